#pragma once
// The interpreter's start-up and shutdown for one application pass. Its shutdown comes in two
// steps because every subsystem above it may hold script values: first the scripts let go of
// theirs while everything still stands, then, once those subsystems have stopped, the interpreter
// itself goes.
namespace scripts {

// "Initializing scripts": the interpreter's state, the value pool, the command repository with the built-in
// functions, the execution context with its global namespace, and the timer queue's keep-alive.
void StartScripts();
// The first step of shutdown: logs the value pool's statistics, deletes the global namespace
// (and with it every script value and object that only the scripts held) and forgets the loaded
// scripts: "scripts done".
void EndScripts();
// The second step, after the subsystems that hold script values: the command repository with its
// wrappers, the object tables, the statement map, the value pool, the context and last the
// interpreter's state.
void StopScripts();

} // namespace scripts
