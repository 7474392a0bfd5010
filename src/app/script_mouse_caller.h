#pragma once
// Connects the mouse-to-script bridge to the interpreter: the bridge names a script command and
// its arguments, this calls it through the command repository.
#include "core/mouse_script_caller.h"

class CScriptMouseCaller : public CMouseScriptCaller {
public:
    void CallCommand(const std::string& name, const std::vector<MouseScriptArgument>& arguments) override;
};
