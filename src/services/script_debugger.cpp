#include "services/script_debugger.h"

namespace game {

void DestroyScriptDebugger() {}

} // namespace game
