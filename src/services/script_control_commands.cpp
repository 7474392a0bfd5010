// Assertions, commands called by a computed name, object identities, and the message server and
// remote debugger started by scripts.
#include "core/core.h"
#include "scripts/scripts.h"
#include "services/game_command_table.h"
#include "services/message_server.h"
#include "services/script_debugger.h"

namespace game {

using scripts::CValue;
using scripts::g_valuePool;
using scripts::ValueList;

namespace {

// A null argument list counts as empty, so the commands that check their own count can report it
// instead of dereferencing it.
int ArgCount(const ValueList* args) {
    return args ? static_cast<int>(args->size()) : 0;
}

CValue* Assert(ValueList* args) {
    // The message comes first and the condition second, as in assert("no ship", ship != null).
    if ((*args)[1]->toBool())
        return nullptr;
    throw scripts::CScriptException(FormatText("Assertion failed: %s", (*args)[0]->toString().c_str()));
}

CValue* Invoke(ValueList* args) {
    // This check must come before the name is read and the iterators are formed, since both need
    // at least one argument.
    if (ArgCount(args) < 1)
        throw scripts::CScriptException(
            FormatText("Invalid parameter count for command invoke needed:1 found:%i", ArgCount(args)));
    scripts::CCommandInterface* command = scripts::g_commandRepository->findCommand((*args)[0]->toString());
    // The rest of the arguments, still the caller's to give back.
    ValueList rest(args->begin() + 1, args->end());
    // invoke("f", 1, 2) passes f the list (1, 2). The list is local and holds the caller's own
    // value pointers, so it is good for the length of this call.
    return command->call(&rest);
}

CValue* InvokeParams(ValueList* args) {
    scripts::CCommandInterface* command = scripts::g_commandRepository->findCommand((*args)[0]->toString());
    scripts::CListWrapper* list = (*args)[1]->toList();
    ValueList none;
    // A null list, or a wrapper without values, is replaced by an empty list, so the command is
    // not handed a null pointer here.
    return command->call(list && list->values ? list->values : &none);
}

CValue* GetAddres(ValueList* args) {
    const CValue* value = (*args)[0];
    if (value->getType() != scripts::VT_OBJECT)
        return g_valuePool->newString("0");
    // Hexadecimal without a prefix: an address of 255 would read "ff". A null object also gives
    // "0", the same text as a value that is not an object.
    const auto address = reinterpret_cast<std::uintptr_t>(value->toObject());
    return g_valuePool->newString(FormatText("%llx", static_cast<unsigned long long>(address)));
}

CValue* StartServer(ValueList* args) {
    const int count = ArgCount(args);
    if (count < 1 || count > 2)
        throw scripts::CScriptException(
            FormatText("Invalid parameter count for command startServer needed:1 or 2 found:%i", count));
    const int port = (*args)[0]->toInt();
    // The second argument is read when two were given; otherwise the server's default size is
    // used.
    const int bufferSize = count == 2 ? (*args)[1]->toInt() : server::kDefaultBufferSize;
    server::StartServer(port, bufferSize);
    return nullptr;
}

CValue* StartDebugger(ValueList* args) {
    const int count = ArgCount(args);
    if (count < 2 || count > 3)
        throw scripts::CScriptException(
            FormatText("Invalid parameter count for command startDebugger expected  2 or 3 found:%i", count));
    const int port = (*args)[0]->toInt();
    const bool wait = (*args)[1]->toBool();
    // The buffer size is third here, after the port and the wait flag.
    const int bufferSize = count == 3 ? (*args)[2]->toInt() : server::kDefaultBufferSize;
    CScriptDebugger::Script(port, wait, bufferSize);
    return nullptr;
}

CValue* ReceiveMessage(ValueList* args) {
    server::CServer* s = server::GetServer();
    // Without a client the result is null, and the type argument is not even converted.
    if (!s->isConnected())
        return nullptr;
    // Message types are 16 bits wide, so a larger number is cut down: 65538 selects type 2.
    const auto type = static_cast<std::uint16_t>((*args)[0]->toInt());
    return g_valuePool->newObject(s->popMessage(type));
}

// The three entries with -1 take a varying number of arguments and check the count themselves; the
// others rely on the number given here before they index their list.
const GameCommand kCommands[] = {
    {"assert", CMD_ASSERT, 2, &Assert},
    {"invoke", CMD_INVOKE, -1, &Invoke},
    {"invokeParams", CMD_INVOKE_PARAMS, 2, &InvokeParams},
    {"getAddres", CMD_GET_ADDRES, 1, &GetAddres},
    {"startServer", CMD_START_SERVER, -1, &StartServer},
    {"startDebugger", CMD_START_DEBUGGER, -1, &StartDebugger},
    {"receiveMessage", CMD_RECEIVE_MESSAGE, 1, &ReceiveMessage},
};

} // namespace

std::span<const GameCommand> ScriptControlCommands() {
    return kCommands;
}

} // namespace game
