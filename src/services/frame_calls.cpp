#include "services/frame_calls.h"

namespace game {

void RunFrameCalls() {}
void DestroyFrameCalls() {}

} // namespace game
