#include "services/frame_call.h"

#include "services/frame_calls.h"

namespace game {

CFrameCall::CFrameCall(const std::string& commandName)
    : CCommandCallObject(commandName, METHOD_START, METHOD_STOP) {}

CFrameCall::~CFrameCall() {
    // A call that was only ever stopped is not held; its requests must not outlive it.
    ForgetFrameCall(this);
}

void CFrameCall::Start() {
    StartFrameCall(this);
}

void CFrameCall::Stop() {
    StopFrameCall(this);
}

} // namespace game
