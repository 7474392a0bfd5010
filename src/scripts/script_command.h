#pragma once
// A function defined in a script, callable through the command repository like a native command.
#include "scripts/command.h"
#include "scripts/compiled_function.h"
#include "scripts/debugger.h"
#include "scripts/namespace.h"

#include <string>
#include <vector>

namespace scripts {

class CBlock;
class CNamespace;
struct ControlRecord;

class CScriptCommand final : public CCommandInterface {
public:
    explicit CScriptCommand(const std::string& name) : m_name(name) {}
    ~CScriptCommand() override;
    const char* GetClassName() const override { return "scripts::CScriptCommand"; }
    CValue* call(ValueList* args) override { return runList(args, false); }
    CValue* callTaking(ValueList* args) override { return runList(args, true); }
    // The call of a call node that holds its argument values in an array of its own: takes them
    // over, leaving null in their places.
    CValue* callTaking(CValue** args, std::size_t count) { return run(args, count, true); }
    const std::string& getName() const override { return m_name; }
    const std::string& getScriptName() const override { return m_scriptName; }

    void setBody(CBlock* body);
    CBlock* getBody() const { return m_body; }
    void addParameter(const std::string& name);
    const std::vector<std::string>& getParameters() const { return m_parameters; }
    const std::vector<PreparedName>& getParameterKeys() const { return m_parameterKeys; }
    // The compiled form a compiled caller may run directly with `count` arguments: made for the
    // statements as they are, keeping the parameters in locals, with no debugger attached; else
    // none, and the call goes the general way.
    CCompiledFunction* directForm(std::size_t count) const {
        CCompiledFunction* f = m_compiled.get();
        if (f && f->usesLocals && count == m_parameters.size() && !g_debugger && !f->isStale() &&
            g_interpreter->compiledForms())
            return f;
        return nullptr;
    }
    void setScriptName(const std::string& name) { m_scriptName = name; }
    void setScriptNamespace(CNamespace* ns) { m_scriptNamespace = ns; }
    CNamespace* getScriptNamespace() const { return m_scriptNamespace; }

private:
    CValue* runList(ValueList* args, bool take);
    // The compiled form a call runs on now, made when there is none or the statements changed;
    // none when the tree runs the function.
    CCompiledFunction* compiledForm();
    // A call; `take` moves the argument values into the call instead of copying them.
    CValue* run(CValue** args, std::size_t count, bool take);
    // The error of a call with the wrong number of arguments.
    void checkCount(std::size_t count) const;

    CBlock* m_body = nullptr;
    std::vector<std::string> m_parameters;
    std::vector<PreparedName> m_parameterKeys;
    std::string m_name;
    std::string m_scriptName;
    CNamespace* m_scriptNamespace = nullptr;
    // The compiled form of the body, made at the first call; forms of statements that changed
    // since are kept until the function goes, as calls in progress may still run them.
    std::unique_ptr<CCompiledFunction> m_compiled;
    // The form with every variable in scopes, for calls made while the debugger is attached,
    // when the other keeps locals.
    std::unique_ptr<CCompiledFunction> m_scoped;
    std::vector<std::unique_ptr<CCompiledFunction>> m_retired;
    // The edit count at which the body was found not to compile, or none.
    std::uint64_t m_uncompiledAt = 0;
    bool m_uncompiled = false;
};

} // namespace scripts
