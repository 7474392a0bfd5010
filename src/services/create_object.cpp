/*
 * Builds script objects from a type name and an optional init text, and exposes this command
 * together with the timed call command as a view over a static table. A maker found by name does
 * the construction; each failed check leaves as a script exception.
 */
#include "core/core.h"
#include "scripts/scripts.h"
#include "services/class_table.h"
#include "services/game_command_wrapper.h"
#include "services/timed_call.h"

namespace game {

namespace {

// The -1 goes with a command that counts its own arguments, as CreateObject does.
const GameCommand kCommands[] = {
    {"createObject", CMD_CREATE_OBJECT, -1, &CreateObject},
    {"createTimedCall", CMD_CREATE_TIMED_CALL, 3, &CreateTimedCall},
};

} // namespace

std::span<const GameCommand> CallCommands() {
    return kCommands;
}

scripts::CValue* CreateObject(scripts::ValueList* args) {
    // A null list counts as zero arguments, so it is refused before anything dereferences it.
    int count = args ? static_cast<int>(args->size()) : 0;
    if (count != 1 && count != 2)
        throw scripts::CScriptException(
            FormatText("Invalid parameter count for command createObject needed:1 or 2 found:%i", count));
    std::string name = (*args)[0]->toString();
    std::string init = count == 2 ? (*args)[1]->toString() : std::string();
    if (name.empty())
        throw scripts::CScriptException("Object name is unknown.");
    ObjectMaker make = g_classTable ? g_classTable->Find(name) : nullptr;
    if (make)
        return scripts::g_valuePool->newObject(make(init));
    throw scripts::CScriptException("Unknown object type " + name);
}

} // namespace game
