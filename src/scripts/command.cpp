/*
 * Stores callable commands under lower-cased names and passes native calls to their wrapper by id.
 * A wrapper is handed to RegisterCommandWrapper, which has it add its commands. The repository
 * deletes its commands and namespaces, but wrappers belong to the interpreter state, so a native
 * command must not be called after DeleteCommandWrappers. That state must also exist before a
 * repository is constructed.
 */
#include "scripts/command.h"

#include "scripts/interpreter_state.h"
#include "scripts/namespace.h"
#include "scripts/script_command.h"
#include "scripts/script_exception.h"

namespace scripts {

CCommandRepository* g_commandRepository = nullptr;

const std::string& CNativeCommand::getScriptName() const {
    static const std::string kNative = "native";
    return kNative;
}

CValue* CNativeCommand::call(ValueList* args) {
    // A count of -1 accepts any number of arguments, and a null list counts as 0. A command that
    // needs 2 thus fails on null, while one that needs 0 runs and its wrapper receives the null.
    if (m_argCount != -1 && (args ? static_cast<int>(args->size()) : 0) != m_argCount)
        argumentsFailed(args);
    return m_wrapper->execute(m_id, args);
}

void CNativeCommand::argumentsFailed(const ValueList* args) const {
    // No list at all where arguments are needed is reported apart from a list of the wrong length.
    if (!args)
        throw CScriptException("Missing parameters for command " + m_name);
    throw CScriptException(FormatText("Invalid parameter count for command %s needed:%i found:%i",
                                      m_name.c_str(), m_argCount, static_cast<int>(args->size())));
}

// A number taken from the interpreter's counter, unlike an address, does not come back when a
// later repository reuses the memory.
CCommandRepository::CCommandRepository() : m_generation(++g_interpreter->lastRepositoryGeneration) {
    // The call sites that run script functions directly look for their commands again.
    ++g_interpreter->directCalls;
}

CCommandRepository::~CCommandRepository() {
    // Moves the count before any command is deleted, so that a call site's remembered direct form
    // no longer matches. The interpreter may already be gone here.
    if (g_interpreter)
        ++g_interpreter->directCalls;
    for (auto& [key, command] : m_commands)
        delete command;
    m_commands.clear();
    for (auto& [key, ns] : m_namespaces)
        delete ns;
    m_namespaces.clear();
}

void CCommandRepository::addCommand(CCommandInterface* command) {
    std::string key = ToLower(command->getName());
    // On a duplicate, which includes names differing only in case, the command is not stored and
    // stays the caller's to delete.
    if (m_commands.count(key))
        throw CScriptException("Duplicate command name " + command->getName());
    if (auto* scriptCommand = dynamic_cast<CScriptCommand*>(command)) {
        // The namespace is linked only if addScriptNamespace ran first; adding it later does not
        // reach commands already stored.
        auto it = m_namespaces.find(scriptCommand->getScriptName());
        if (it != m_namespaces.end())
            scriptCommand->setScriptNamespace(it->second);
    }
    m_commands.emplace(std::move(key), command);
}

CCommandInterface* CCommandRepository::findLower(const std::string& key) const {
    auto it = m_commands.find(key);
    return it == m_commands.end() ? nullptr : it->second;
}

CCommandInterface* CCommandRepository::findCommand(const std::string& name) const {
    CCommandInterface* command = findLower(ToLower(name));
    if (!command)
        throw CScriptException("Command not found " + name);
    return command;
}

bool CCommandRepository::hasCommand(const std::string& name) const {
    return findLower(ToLower(name)) != nullptr;
}

void CCommandRepository::addScriptNamespace(const std::string& scriptName, CNamespace* ns) {
    // The first namespace for a name wins. A later one is neither stored nor owned here, and the
    // script name is not lower-cased as command names are.
    m_namespaces.try_emplace(scriptName, ns);
}

CNamespace* CCommandRepository::findNamespace(const std::string& scriptName) const {
    auto it = m_namespaces.find(scriptName);
    return it == m_namespaces.end() ? nullptr : it->second;
}

// The caller must delete the returned vector. It holds the lower-cased keys, not the names as
// declared.
std::vector<std::string>* CCommandRepository::getCommandNames() const {
    auto* names = new std::vector<std::string>;
    for (auto& [key, command] : m_commands)
        names->push_back(key);
    return names;
}

void RegisterCommandWrapper(CCommandWrapper* wrapper) {
    // Kept first, so a duplicate name that aborts registration leaves no wrapper behind unowned.
    g_interpreter->commandWrappers.push_back(wrapper);
    wrapper->registerCommands();
}

void DeleteCommandWrappers() {
    if (!g_interpreter)
        return;
    for (CCommandWrapper* w : g_interpreter->commandWrappers)
        delete w;
    g_interpreter->commandWrappers.clear();
}

} // namespace scripts
