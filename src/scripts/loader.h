#pragma once
// Script loading, evaluation of an expression given as text, the record of loaded scripts and
// the interpreter's teardown.
#include <set>
#include <string>

class CStream;

namespace scripts {

class CValue;
class CContext;

// Compiles and runs the top level of a script file under its name. Errors leave as COurException.
void LoadScript(CStream* stream, const std::string& name);
bool IsScriptLoaded(const std::string& name);
void ClearLoadedScripts();
// Parses one expression (commas allowed) and evaluates it; the value is the caller's.
CValue* EvaluateExpression(const std::string& text, CContext* context);
// Deletes the command wrappers, the per-class method tables and class-wide properties, and the
// statement map.
void ShutdownScripts();

} // namespace scripts
