#pragma once
// Keeps a script object that is the target of a timer alive while the timer exists.
namespace scripts {

// Installs the hook into the timer queue (at start-up, after the value pool exists).
void InstallTimerKeepAlive();

} // namespace scripts
