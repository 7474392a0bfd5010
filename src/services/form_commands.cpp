// Top-level forms made and deleted by the scripts, and dragging form widgets.
#include "renderer/graphic.h"
#include "scripts/script_exception.h"
#include "scripts/script_object.h"
#include "scripts/value_pool.h"
#include "services/game_command_table.h"

namespace game {

using scripts::CValue;
using scripts::ValueList;

namespace {

CValue* CreateForm(ValueList* args) {
    auto S = [&](std::size_t i) { return (*args)[i]->toString(); };
    auto F = [&](std::size_t i) { return (*args)[i]->toFloat(); };
    scripts::CScriptObject* form = CreateScriptForm(S(0), S(1), S(2), S(3), F(4), F(5), F(6), F(7));
    // A form whose frame textures cannot be loaded is never made: the scripts get null.
    return form ? static_cast<CValue*>(scripts::g_valuePool->newObject(form))
                : scripts::g_valuePool->newNull();
}

CValue* DeleteForm(ValueList* args) {
    scripts::CScriptObject* object = (*args)[0]->toObject();
    if (object && !DestroyScriptForm(object))
        throw scripts::CScriptException("Can't delete form, invalid object type.");
    return nullptr;
}

CValue* StartDragCommand(ValueList* args) {
    return scripts::g_valuePool->newBool(StartDrag((*args)[0]->toObject()));
}

CValue* StopDraggingCommand(ValueList*) {
    StopDragging();
    return nullptr;
}

const GameCommand kCommands[] = {
    {"createForm", CMD_CREATE_FORM, 8, &CreateForm},
    {"deleteForm", CMD_DELETE_FORM, 1, &DeleteForm},
    {"startDrag", CMD_START_DRAG, 1, &StartDragCommand},
    {"stopDragging", CMD_STOP_DRAGGING, 0, &StopDraggingCommand},
};

} // namespace

std::span<const GameCommand> FormCommands() {
    return kCommands;
}

} // namespace game
