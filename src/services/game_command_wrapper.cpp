#include "services/game_command_wrapper.h"

#include "core/console.h"
#include "datafiles/object_factory.h"
#include "datafiles/script_config.h"
#include "datafiles/system_config.h"
#include "core/string_helpers.h"
#include "platform/window/message_queue.h"
#include "scripts/map.h"
#include "scripts/namespace.h"
#include "scripts/script_exception.h"
#include "scripts/value_pool.h"
#include "scripts/vector.h"
#include "scripts/vector_3d.h"

#include <memory>

namespace game {

using scripts::CValue;
using scripts::g_valuePool;
using scripts::ValueList;

namespace {

enum CommandId {
    CMD_PRINT = 1,
    CMD_GET_GLOBAL_VARIABLE = 6,
    CMD_CREATE_OBJECT = 8,
    CMD_GET_TYPE = 28,
    CMD_EXIT = 95
};

struct GameCommand {
    const char* name;
    int id;
    int args;
};

const GameCommand kCommands[] = {{"print", CMD_PRINT, 1},
                                 {"getGlobalVariable", CMD_GET_GLOBAL_VARIABLE, 1},
                                 {"createObject", CMD_CREATE_OBJECT, -1},
                                 {"getType", CMD_GET_TYPE, 1},
                                 {"exit", CMD_EXIT, 1}};

// The creatable classes, tried in order; the comparison ignores case.
struct CreatableClass {
    const char* name;
    scripts::CScriptObject* (*make)(const std::string& init);
};

const CreatableClass kClasses[] = {
    {"CScriptObject",
     [](const std::string&) -> scripts::CScriptObject* { return new scripts::CScriptObject(); }},
    {"CVector", [](const std::string&) -> scripts::CScriptObject* { return new scripts::CVector(); }},
    {"CMap", [](const std::string&) -> scripts::CScriptObject* { return new scripts::CMap(); }},
    {"C3DVector", [](const std::string&) -> scripts::CScriptObject* { return new scripts::C3DVector(); }},
    {"CScriptConfig", [](const std::string& init) -> scripts::CScriptObject* { return new CScriptConfig(init); }},
    {"CObjectFactory", [](const std::string& init) -> scripts::CScriptObject* { return new CObjectFactory(init); }},
    {"CSystemConfig", [](const std::string&) -> scripts::CScriptObject* { return new CSystemConfig(); }},
};

} // namespace

CValue* CreateObject(ValueList* args) {
    int count = args ? static_cast<int>(args->size()) : 0;
    if (count != 1 && count != 2)
        throw scripts::CScriptException(
            FormatText("Invalid parameter count for command createObject needed:1 or 2 found:%i", count));
    std::string name = (*args)[0]->toString();
    std::string init = count == 2 ? (*args)[1]->toString() : std::string();
    if (name.empty())
        throw scripts::CScriptException("Object name is unknown.");
    std::string key = ToLower(name);
    for (const CreatableClass& c : kClasses)
        if (ToLower(c.name) == key)
            return g_valuePool->newObject(c.make(init));
    throw scripts::CScriptException("Unknown object type " + name);
}

void CGameCommandWrapper::registerCommands() {
    for (const GameCommand& c : kCommands) {
        auto* command = new scripts::CNativeCommand(c.name, c.id, c.args, this);
        try {
            scripts::g_commandRepository->addCommand(command);
        } catch (...) {
            delete command;
            throw;
        }
    }
}

CValue* CGameCommandWrapper::execute(int id, ValueList* args) {
    switch (id) {
    case CMD_PRINT:
        g_console->Print((*args)[0]->toString(), false, true);
        return nullptr;
    case CMD_GET_GLOBAL_VARIABLE: {
        std::string name = (*args)[0]->toString();
        scripts::CNamespace* ns =
            scripts::g_globalContext ? scripts::g_globalContext->getNamespace() : nullptr;
        if (!ns)
            throw scripts::CScriptException(FormatText("Undeclared variable %s", name.c_str()));
        return ns->getValue(name);
    }
    case CMD_CREATE_OBJECT:
        return CreateObject(args);
    case CMD_GET_TYPE:
        return g_valuePool->newString((*args)[0]->typeName());
    case CMD_EXIT:
        plat::window::PostQuitMessage((*args)[0]->toInt());
        return nullptr;
    default:
        return nullptr;
    }
}

} // namespace game
