/*
 * Ties the script methods "start" and "stop" to the Start and Stop of a derived class, around a
 * command looked up once by name. The derived class passes in the two method ids; registerMethods
 * publishes them and invoke compares against the same pair, handing other ids to the base class.
 */
#include "services/command_call_object.h"

#include "scripts/value_pool.h"

namespace game {

CCommandCallObject::CCommandCallObject(const std::string& commandName, int startMethodId, int stopMethodId)
    : m_commandName(commandName), m_startMethodId(startMethodId), m_stopMethodId(stopMethodId) {
    m_command = scripts::g_commandRepository->findCommand(commandName);
}

scripts::CValue* CCommandCallObject::invoke(int id, scripts::ValueList* args) {
    if (id == m_startMethodId || id == m_stopMethodId) {
        checkParamCount(0, args, id);
        if (id == m_startMethodId)
            Start();
        else
            Stop();
        return scripts::g_valuePool->newNull();
    }
    scripts::CValue* result = scripts::CScriptObject::invoke(id, args);
    // A nullptr from the base class becomes a script null.
    return result ? result : scripts::g_valuePool->newNull();
}

std::string& CCommandCallObject::toString(std::string& text) const {
    text += GetClassName();
    text += " command: ";
    text += m_commandName;
    return text;
}

void CCommandCallObject::registerMethods() {
    registerMethod("start", m_startMethodId);
    registerMethod("stop", m_stopMethodId);
    scripts::CScriptObject::registerMethods();
}

} // namespace game
