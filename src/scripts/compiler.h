#pragma once
// Makes the compiled form of a script function from its statement tree.
#include "scripts/compiled_function.h"

#include <memory>

namespace scripts {

class CScriptCommand;

// The function's compiled form; none when the function has no body. Without `locals`, every
// variable stays in scopes.
std::unique_ptr<CCompiledFunction> CompileFunction(const CScriptCommand& function, bool locals);

} // namespace scripts
