#pragma once
// Runs the compiled form of a script function.
#include "scripts/compiled_function.h"
#include "scripts/statement.h"

namespace scripts {

class CContext;

// Runs the function's body in the context of its call (its scope holds the parameters) and
// reports how the body ended, as the body's statements would.
ControlRecord RunCompiled(CCompiledFunction& function, CContext* context);

} // namespace scripts
