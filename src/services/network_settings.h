#pragma once
// The settings of the message server and the debugger, read by each from one table when it
// starts: "ServerAddress" (the IPv4 address the server binds, loopback when absent) and
// "DebuggerRemoteCalls" (whether the debugger's client may run calls and assignments in the
// game, off when absent).
#include <string>

namespace server {

std::string ReadServerAddressSetting();
bool ReadDebuggerRemoteCallsSetting();

} // namespace server
