#pragma once
// The per-frame script calls. Nothing registers frame calls yet, so both operations work on an
// empty registry.
namespace game {

void RunFrameCalls();
void DestroyFrameCalls();

} // namespace game
