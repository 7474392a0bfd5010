#include "services/frame_call.h"

#include "scripts/value_pool.h"
#include "services/frame_calls.h"

namespace game {

CFrameCall::CFrameCall(const std::string& commandName) : m_commandName(commandName) {
    m_command = scripts::g_commandRepository->findCommand(commandName);
}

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

scripts::CValue* CFrameCall::invoke(int id, scripts::ValueList* args) {
    switch (id) {
    case METHOD_START:
        checkParamCount(0, args, id);
        Start();
        return scripts::g_valuePool->newNull();
    case METHOD_STOP:
        checkParamCount(0, args, id);
        Stop();
        return scripts::g_valuePool->newNull();
    default: {
        scripts::CValue* result = scripts::CScriptObject::invoke(id, args);
        return result ? result : scripts::g_valuePool->newNull();
    }
    }
}

std::string& CFrameCall::toString(std::string& text) const {
    text += GetClassName();
    text += " command: ";
    text += m_commandName;
    return text;
}

void CFrameCall::registerMethods() {
    registerMethod("start", METHOD_START);
    registerMethod("stop", METHOD_STOP);
    scripts::CScriptObject::registerMethods();
}

} // namespace game
