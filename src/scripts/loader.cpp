/*
 * Runs script files, compiles expressions given as text and keeps the record of loaded scripts.
 * LoadScript parses and runs a file in a context of its own, whose namespace comes from the
 * command repository when there is one. EvaluateExpression builds on CompileExpression and deletes
 * the compiled tree after use.
 */
#include "scripts/loader.h"

#include "core/string_helpers.h"
#include "scripts/command.h"
#include "scripts/expression.h"
#include "scripts/input_source.h"
#include "scripts/interpreter_state.h"
#include "scripts/namespace.h"
#include "scripts/parser.h"
#include "scripts/script_exception.h"
#include "scripts/script_object.h"
#include "scripts/statement.h"

#include <memory>
#include <set>

namespace scripts {

void LoadScript(CStream* stream, const std::string& name) {
    CContext context;
    CNamespace* ns = nullptr;
    if (g_commandRepository) {
        // A name loaded before keeps the namespace registered first, so a second load of a
        // script declares into the same globals rather than into a namespace nobody owns.
        ns = g_commandRepository->findNamespace(name);
        if (!ns) {
            ns = new CNamespace();
            g_commandRepository->addScriptNamespace(name, ns);
        }
    }
    // Without a repository to register with, the namespace lasts only for this call.
    std::unique_ptr<CNamespace> unowned(g_commandRepository ? nullptr : new CNamespace());
    context.setNamespace(ns ? ns : unowned.get());
    try {
        CSynAn parser(new CInputSource(stream, name));
        parser.parseProgram(&context);
    } catch (const COurException& e) {
        // The new exception carries only the message, so a derived type does not reach the caller.
        throw COurException(e.GetMessage());
    }
    // Reached only without an error, so a script that failed is not recorded as loaded.
    g_interpreter->loadedScripts.insert(name);
}

bool IsScriptLoaded(const std::string& name) {
    return g_interpreter && g_interpreter->loadedScripts.count(name) > 0;
}

void ClearLoadedScripts() {
    if (g_interpreter)
        g_interpreter->loadedScripts.clear();
}

CValue* EvaluateExpression(const std::string& text, CContext* context) {
    std::unique_ptr<CExpression> expression(CompileExpression(text));
    return expression->evaluate(context);
}

CExpression* CompileExpression(const std::string& text) {
    CSynAn parser(new CInputSource(text));
    return parser.parseExpression(true);
}

void ShutdownScripts() {
    DeleteCommandWrappers();
    ShutdownScriptObjects();
    ClearStatementMap();
}

} // namespace scripts
