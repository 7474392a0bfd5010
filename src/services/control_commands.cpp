// Script output, global variables, values and commands, waiting, the end of the program and one
// step of the main loop from inside a script.
#include "core/console.h"
#include "core/string_helpers.h"
#include "core/time_utils.h"
#include "platform/os/clock.h"
#include "platform/window/message_queue.h"
#include "renderer/graphic.h"
#include "scripts/command.h"
#include "scripts/namespace.h"
#include "scripts/script_exception.h"
#include "scripts/script_object.h"
#include "scripts/value_pool.h"
#include "scripts/vector_3d.h"
#include "services/frame_calls.h"
#include "services/game_command_table.h"
#include "services/keyboard.h"
#include "services/screen_commands.h"

#include <memory>

namespace game {

using scripts::CValue;
using scripts::g_valuePool;
using scripts::ValueList;

namespace {

// Gives the namespace of the global context and does not return null: without a context or a
// namespace it throws, naming the variable the script asked for. Commands that need another
// message or no exception do the lookup themselves.
scripts::CNamespace* Globals(const std::string& name) {
    scripts::CNamespace* ns = scripts::g_globalContext ? scripts::g_globalContext->getNamespace() : nullptr;
    if (!ns)
        throw scripts::CScriptException(FormatText("Undeclared variable %s", name.c_str()));
    return ns;
}

CValue* Print(ValueList* args) {
    g_console->Print((*args)[0]->toString(), false, true);
    return nullptr;
}

CValue* BootPrint(ValueList* args) {
    g_console->Print((*args)[0]->toString(), true, true);
    return nullptr;
}

CValue* ListProperties(ValueList* args) {
    scripts::CScriptObject* object = (*args)[0]->toObject();
    if (!object)
        throw scripts::CScriptException("Can't list the properties of a null object.");
    // The returned collection is owned here, so it is freed even when reading a property throws
    // halfway through the loop.
    std::unique_ptr<std::vector<std::string>> names(object->getPropertyNames());
    for (const std::string& name : *names) {
        // Each property becomes one line: the name and " = " first, then the value's source text
        // appended to the same string.
        std::string line = FormatText("%s = ", name.c_str());
        scripts::ValueHolder value(object->getProperty(name));
        value->appendSourceText(line);
        g_console->Print(line, true, true);
    }
    return nullptr;
}

CValue* GetType(ValueList* args) {
    return g_valuePool->newString((*args)[0]->typeName());
}

CValue* CreateGlobalVariable(ValueList* args) {
    const std::string name = (*args)[0]->toString();
    // The variable gets a clone, so it does not share the value object that belongs to the
    // argument list.
    scripts::ValueHolder copy(g_valuePool->clone((*args)[1]));
    Globals(name)->declareVariable(name, false, copy.get());
    // Let go only after declareVariable has returned. If that call or Globals throws, the holder
    // still owns the clone and gives it back; releasing it sooner would leak it.
    copy.release();
    return nullptr;
}

CValue* GetGlobalVariable(ValueList* args) {
    const std::string name = (*args)[0]->toString();
    return Globals(name)->getValue(name);
}

CValue* SetGlobalVariable(ValueList* args) {
    const std::string name = (*args)[0]->toString();
    // Looked up here rather than through Globals because a failed assignment has its own message.
    scripts::CNamespace* ns = scripts::g_globalContext ? scripts::g_globalContext->getNamespace() : nullptr;
    if (!ns)
        throw scripts::CScriptException("Can't set value, unknown variable " + name);
    scripts::ValueHolder copy(g_valuePool->clone((*args)[1]));
    ns->setValue(name, copy.get());
    // As in CreateGlobalVariable, the holder keeps the clone until setValue has gone through.
    copy.release();
    return nullptr;
}

CValue* TestGlobalVariable(ValueList* args) {
    const std::string name = (*args)[0]->toString();
    scripts::CNamespace* ns = scripts::g_globalContext ? scripts::g_globalContext->getNamespace() : nullptr;
    // Without a global namespace the answer is false, not an exception, so a script can ask before
    // it reads.
    return g_valuePool->newBool(ns && ns->hasVariable(name));
}

CValue* GetGlobalNames(ValueList*) {
    auto* values = new ValueList;
    scripts::CNamespace* ns = scripts::g_globalContext ? scripts::g_globalContext->getNamespace() : nullptr;
    // Without a namespace the list stays empty. Otherwise the names come sorted and without
    // duplicates, since they are read from a std::set.
    if (ns) {
        std::unique_ptr<std::set<std::string>> names(ns->getVariableNames());
        for (const std::string& name : *names)
            values->push_back(g_valuePool->newString(name));
    }
    return g_valuePool->newList(new scripts::CListWrapper(values));
}

CValue* TestCommand(ValueList* args) {
    return g_valuePool->newBool(scripts::g_commandRepository->hasCommand((*args)[0]->toString()));
}

CValue* PatternMatchCommand(ValueList* args) {
    const std::string text = (*args)[0]->toString();
    const std::string pattern = (*args)[1]->toString();
    return g_valuePool->newBool(PatternMatch(text, pattern));
}

CValue* Create3DVector(ValueList* args) {
    // The three conversions come before the object is made, so one that throws leaves no vector
    // behind.
    const float x = (*args)[0]->toFloat();
    const float y = (*args)[1]->toFloat();
    const float z = (*args)[2]->toFloat();
    return g_valuePool->newObject(new scripts::C3DVector(x, y, z));
}

CValue* Now(ValueList*) {
    return g_valuePool->newInt(static_cast<std::int32_t>(CTimeUtils::GetTime()));
}

CValue* SleepCommand(ValueList* args) {
    // A negative wait is no wait.
    const std::int32_t milliseconds = (*args)[0]->toInt();
    // The test has to come before the cast: -1 turned straight into an unsigned number would be
    // 4294967295 milliseconds, about 49 days, instead of 0.
    plat::os::Sleep(milliseconds > 0 ? static_cast<std::uint32_t>(milliseconds) : 0u);
    return nullptr;
}

CValue* Exit(ValueList* args) {
    // This posts the quit message with the argument as exit code and then returns, so script
    // statements after the call can still run.
    plat::window::PostQuitMessage((*args)[0]->toInt());
    return nullptr;
}

// Draws one frame and nothing more: the clock, the frame calls and the buffered keys are left to
// OnFrame.
CValue* Render(ValueList*) {
    Renderer().RenderFrame();
    return nullptr;
}

CValue* OnFrame(ValueList*) {
    // The time is updated first, so that frame calls reading it see this step's time and not that
    // of the step before.
    g_timeUtils->Update();
    try {
        // A script exception ends here as console text, with its trace if it has one, so the hook
        // and the key expiry below still run and the calling script goes on. Other exception types
        // pass through and skip both.
        RunFrameCalls();
    } catch (const scripts::CScriptException& e) {
        g_console->Print("Error from frame call " + e.GetMessage(), false, true);
        if (e.HasTrace())
            g_console->Print(e.GetTrace(), false, true);
    }
    RunAfterFrameCallsHook();
    // Comes last, so keys still buffered at the start of the step can be read by the frame calls
    // and the hook before they expire.
    g_keyboard->ExpireBufferedKeys();
    return nullptr;
}

// The number in each row matches how many arguments its function reads. The functions index args
// without checking its size, so a function that starts reading another argument needs its number
// raised too.
const GameCommand kCommands[] = {
    {"print", CMD_PRINT, 1, &Print},
    {"bootprint", CMD_BOOTPRINT, 1, &BootPrint},
    {"listProperties", CMD_LIST_PROPERTIES, 1, &ListProperties},
    {"getType", CMD_GET_TYPE, 1, &GetType},
    {"createGlobalVariable", CMD_CREATE_GLOBAL_VARIABLE, 2, &CreateGlobalVariable},
    {"getGlobalVariable", CMD_GET_GLOBAL_VARIABLE, 1, &GetGlobalVariable},
    {"setGlobalVariable", CMD_SET_GLOBAL_VARIABLE, 2, &SetGlobalVariable},
    {"testGlobalVariable", CMD_TEST_GLOBAL_VARIABLE, 1, &TestGlobalVariable},
    {"getGlobalNames", CMD_GET_GLOBAL_NAMES, 0, &GetGlobalNames},
    {"testCommand", CMD_TEST_COMMAND, 1, &TestCommand},
    {"patternMatch", CMD_PATTERN_MATCH, 2, &PatternMatchCommand},
    {"create3DVector", CMD_CREATE_3D_VECTOR, 3, &Create3DVector},
    {"now", CMD_NOW, 0, &Now},
    {"sleep", CMD_SLEEP, 1, &SleepCommand},
    {"exit", CMD_EXIT, 1, &Exit},
    {"render", CMD_RENDER, 0, &Render},
    {"onFrame", CMD_ON_FRAME, 0, &OnFrame},
    // Registered so that scripts may call them; they do nothing.
    {"sendMessage", CMD_SEND_MESSAGE, 2, nullptr},
    {"breakpoint", CMD_BREAKPOINT, 1, nullptr},
};

} // namespace

// The span views a static array, so it stays valid for the whole run and the caller frees nothing.
std::span<const GameCommand> ControlCommands() {
    return kCommands;
}

} // namespace game
