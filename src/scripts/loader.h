#pragma once
// Script loading, evaluation of an expression given as text, the record of loaded scripts and
// the interpreter's teardown.
#include <set>
#include <string>

class CStream;

namespace scripts {

class CValue;
class CContext;
class CExpression;

// Compiles and runs the top level of a script file under its name. Errors leave as COurException.
void LoadScript(CStream* stream, const std::string& name);
bool IsScriptLoaded(const std::string& name);
void ClearLoadedScripts();
// Parses one expression (commas allowed) and evaluates it; the value is the caller's.
CValue* EvaluateExpression(const std::string& text, CContext* context);
// Parses one expression (commas allowed) to be evaluated later; the expression is the caller's.
// Syntax errors leave as CScriptException.
CExpression* CompileExpression(const std::string& text);
// Whether evaluating the expression only reads: variables, properties, list elements, constants
// and operators, with no call of a command, function or method and no assignment or increment.
bool IsReadOnlyExpression(const CExpression* expression);
// Deletes the command wrappers, the per-class method tables and class-wide properties, and the
// statement map.
void ShutdownScripts();

} // namespace scripts
