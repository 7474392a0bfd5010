#pragma once
// Runs the compiled form of a script function.
#include "scripts/compiled_function.h"
#include "scripts/statement.h"

namespace scripts {

class CContext;

// Runs the function's body in the context of its call and reports how the body ended, as the
// body's statements would. A function that keeps its parameters in locals takes the `count`
// arguments (moved out of `args` with `take`, else copied); for any other, the context's scope
// holds them.
ControlRecord RunCompiled(CCompiledFunction& function, CContext* context, CValue** args = nullptr,
                          std::size_t count = 0, bool take = false);

// A debugger attached: the calls in progress on code without statement hooks go on in the code
// with them from their next instruction on.
void TurnToHookedCode();
// The debugger went: calls begin in the code without statement hooks again, and those in
// progress on it go on there.
void TurnToQuickCode();

} // namespace scripts
