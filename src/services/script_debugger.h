#pragma once
// Teardown of the remote script debugger; none is ever started yet.
namespace game {

void DestroyScriptDebugger();

} // namespace game
