#pragma once
// How the mouse-to-script bridge calls script commands. The script interpreter plugs itself in:
// it finds the command by name, hands it the arguments as values and discards its result.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

using MouseScriptArgument = std::variant<std::int32_t, float>;

class CMouseScriptCaller {
public:
    // Calls the named command with the arguments. Errors (an unknown command, a failing
    // handler) are thrown as the interpreter's exceptions and pass through the bridge.
    virtual void CallCommand(const std::string& name, const std::vector<MouseScriptArgument>& arguments) = 0;

protected:
    ~CMouseScriptCaller() = default;
};
