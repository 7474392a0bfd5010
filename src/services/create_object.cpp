#include "core/string_helpers.h"
#include "datafiles/object_factory.h"
#include "datafiles/script_config.h"
#include "datafiles/system_config.h"
#include "scripts/map.h"
#include "scripts/script_exception.h"
#include "scripts/value_pool.h"
#include "scripts/vector.h"
#include "scripts/vector_3d.h"
#include "services/frame_call.h"
#include "services/game_command_wrapper.h"
#include "services/timed_call.h"

namespace game {

namespace {

// The creatable classes, tried in order; the comparison ignores case.
struct CreatableClass {
    const char* name;
    scripts::CScriptObject* (*make)(const std::string& init);
};

const CreatableClass kClasses[] = {
    {"CScriptObject",
     [](const std::string&) -> scripts::CScriptObject* { return new scripts::CScriptObject(); }},
    {"CFrameCall",
     [](const std::string& command) -> scripts::CScriptObject* { return new CFrameCall(command); }},
    {"CVector", [](const std::string&) -> scripts::CScriptObject* { return new scripts::CVector(); }},
    {"CMap", [](const std::string&) -> scripts::CScriptObject* { return new scripts::CMap(); }},
    {"CScriptConfig",
     [](const std::string& init) -> scripts::CScriptObject* { return new CScriptConfig(init); }},
    {"CObjectFactory",
     [](const std::string& init) -> scripts::CScriptObject* { return new CObjectFactory(init); }},
    {"C3DVector", [](const std::string&) -> scripts::CScriptObject* { return new scripts::C3DVector(); }},
    {"CSystemConfig", [](const std::string&) -> scripts::CScriptObject* { return new CSystemConfig(); }},
};

const GameCommand kCommands[] = {
    {"createObject", CMD_CREATE_OBJECT, -1, &CreateObject},
    {"createTimedCall", CMD_CREATE_TIMED_CALL, 3, &CreateTimedCall},
};

} // namespace

std::span<const GameCommand> CallCommands() {
    return kCommands;
}

scripts::CValue* CreateObject(scripts::ValueList* args) {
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
            return scripts::g_valuePool->newObject(c.make(init));
    throw scripts::CScriptException("Unknown object type " + name);
}

} // namespace game
