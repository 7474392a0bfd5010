/*
 * Runs functions defined in scripts. A call checks its arguments, then runs the body as compiled
 * code with parameters in locals, as compiled code with parameters in a scope, or by walking the
 * statement tree. compiledForm makes that choice on each call, caching compiled forms and failed
 * attempts until the script changes.
 */
#include "scripts/script_command.h"

#include "core/string_helpers.h"
#include "scripts/compiler.h"
#include "scripts/debugger.h"
#include "scripts/executor.h"
#include "scripts/namespace.h"
#include "scripts/script_exception.h"
#include "scripts/statement.h"
#include "scripts/value_pool.h"

#include <utility>

namespace scripts {

CScriptCommand::~CScriptCommand() {
    // Done in this file because the header only declares CBlock, and deleting an incomplete type
    // would not run its destructor.
    delete m_body;
}

void CScriptCommand::setBody(CBlock* body) {
    m_body = body;
    if (body)
        body->setOwner(this);
}

void CScriptCommand::addParameter(const std::string& name) {
    m_parameters.push_back(name);
    // Kept in step with m_parameters: run() uses one index for both.
    m_parameterKeys.emplace_back(name);
}

CCompiledFunction* CScriptCommand::compiledForm() {
    InterpreterState& state = *g_interpreter;
    if (!state.compiledForms())
        return nullptr;
    if (!m_compiled || m_compiled->isStale()) {
        if (m_compiled)
            m_retired.push_back(std::move(m_compiled));
        // Made from the same statements, so it is retired along with the main form.
        if (m_scoped)
            m_retired.push_back(std::move(m_scoped));
        // A failed compilation is not retried until the edit count moves: after a failure at count
        // 5, calls use the tree until it changes.
        if (!m_uncompiled || m_uncompiledAt != state.scriptEdits) {
            m_compiled = CompileFunction(*this, true);
            m_uncompiled = !m_compiled;
            m_uncompiledAt = state.scriptEdits;
        }
        if (!m_compiled)
            return nullptr;
    }
    // The debugger reads the variables of the calls it sees by name, in their scopes.
    if (g_debugger && m_compiled->usesLocals) [[unlikely]] {
        if (!m_scoped)
            m_scoped = CompileFunction(*this, false);
        return m_scoped.get();
    }
    return m_compiled.get();
}

namespace {
// What a call answers for the way its body ended.
CValue* ResultOf(const ControlRecord& record) {
    if (record.kind == ControlRecord::RETURN)
        return record.value;
    // A body that ends without return answers a script null value; any other ending gives a null
    // pointer.
    if (record.isNone())
        return g_valuePool->newNull();
    return nullptr;
}
} // namespace

CValue* CScriptCommand::runList(ValueList* args, bool take) {
    if (!args) {
        if (!m_parameters.empty())
            throw CScriptException("Missing parameters for command " + m_name);
        return run(nullptr, 0, take);
    }
    return run(args->data(), args->size(), take);
}

CValue* CScriptCommand::run(CValue** args, std::size_t count, bool take) {
    CCompiledFunction* form = m_body ? compiledForm() : nullptr;
    if (form && form->usesLocals) {
        // The parameters are the call's locals: the call makes no scope.
        checkCount(count);
        CContext context(m_scriptNamespace);
        // Passes the parameter count, not count: a function without parameters accepts extra
        // arguments and ignores them.
        return ResultOf(RunCompiled(*form, &context, args, m_parameters.size(), take));
    }
    CNamespace ns(m_scriptNamespace);
    ns.markCallScope();
    CContext context(&ns);
    if (!m_parameters.empty()) {
        checkCount(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Taking leaves null in the caller's slot, so the value has one owner. The holder
            // frees it if the declaration throws.
            ValueHolder copy(take ? std::exchange(args[i], nullptr) : g_valuePool->clone(args[i]));
            // The command outlives its calls, and with it the parameter names.
            ns.declareByReference(m_parameterKeys[i], m_parameters[i], false, copy.get());
            copy.release();
        }
    }
    if (!m_body)
        return g_valuePool->newNull();
    // A form that gets here keeps no locals and finds the parameters in the scope made above.
    return ResultOf(form ? RunCompiled(*form, &context) : m_body->execute(&context));
}

void CScriptCommand::checkCount(std::size_t count) const {
    if (!m_parameters.empty() && count != m_parameters.size())
        throw CScriptException(FormatText("Invalid parameter count for command %s needed:%i found:%i",
                                          m_name.c_str(), static_cast<int>(m_parameters.size()),
                                          static_cast<int>(count)));
}

} // namespace scripts
