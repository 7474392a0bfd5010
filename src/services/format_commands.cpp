// Formatted texts for the scripts, and the switch of the renderer's statistics text.
#include "core/core.h"
#include "renderer/graphic.h"
#include "scripts/scripts.h"
#include "services/game_command_table.h"
#include "services/script_printf.h"

namespace game {

using scripts::CValue;
using scripts::ValueList;

namespace {

// Both callers are listed with -1, so the check for a missing format text sits here; the command
// name serves only that error. Argument 0 is the format, and the values to insert start at index
// 1.
std::string Format(const char* command, ValueList* args) {
    if (!args || args->empty())
        throw scripts::CScriptException(
            FormatText("Invalid parameter count for command %s needed:1 found:0", command));
    return FormatScriptText((*args)[0]->toString(), *args, 1);
}

CValue* Fstr(ValueList* args) {
    return scripts::g_valuePool->newString(Format("fstr", args));
}

CValue* Printf(ValueList* args) {
    g_console->Print(Format("printf", args), false, true);
    return nullptr;
}

CValue* SetPrintStatus(ValueList* args) {
    const bool on = (*args)[0]->toBool();
    // Without a renderer the switch does nothing and raises no error.
    if (graphic::g_graphic)
        graphic::g_graphic->ExecuteConsoleCommand(on ? "StatusON" : "StatusOFF");
    return nullptr;
}

// Formatted commands take a varying number of arguments; only the status switch has a fixed count.
const GameCommand kCommands[] = {
    {"printf", CMD_PRINTF, -1, &Printf},
    {"setPrintStatus", CMD_SET_PRINT_STATUS, 1, &SetPrintStatus},
    {"fstr", CMD_FSTR, -1, &Fstr},
};

} // namespace

std::span<const GameCommand> FormatCommands() {
    return kCommands;
}

} // namespace game
