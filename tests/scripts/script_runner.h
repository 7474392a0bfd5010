#pragma once
// Runs script texts from memory through a freshly set up interpreter and collects what they
// print. Each runner owns a whole interpreter pass: state, pool, repository, built-ins, global
// context.
#include "core/memory_stream.h"
#include "scripts/call_stack.h"
#include "scripts/command.h"
#include "scripts/internal_command_wrapper.h"
#include "scripts/interpreter_state.h"
#include "scripts/loader.h"
#include "scripts/map.h"
#include "scripts/namespace.h"
#include "scripts/script_exception.h"
#include "scripts/statement.h"
#include "scripts/value_pool.h"
#include "scripts/vector.h"
#include "scripts/vector_3d.h"

#include <string>
#include <vector>

namespace test {

// "print" appends the text of its argument to the runner's lines; "create" makes the
// interpreter's own classes by name.
class CPrintWrapper : public scripts::CCommandWrapper {
public:
    explicit CPrintWrapper(std::vector<std::string>* lines) : m_lines(lines) {}
    void registerCommands() override {
        scripts::g_commandRepository->addCommand(new scripts::CNativeCommand("print", 1, 1, this));
        scripts::g_commandRepository->addCommand(new scripts::CNativeCommand("create", 2, 1, this));
    }
    scripts::CValue* execute(int id, scripts::ValueList* args) override {
        if (id == 1) {
            m_lines->push_back((*args)[0]->toString());
            return nullptr;
        }
        std::string name = (*args)[0]->toString();
        scripts::CScriptObject* object = nullptr;
        if (name == "CMap")
            object = new scripts::CMap();
        else if (name == "CVector")
            object = new scripts::CVector();
        else if (name == "C3DVector")
            object = new scripts::C3DVector();
        else
            object = new scripts::CScriptObject();
        return scripts::g_valuePool->newObject(object);
    }

private:
    std::vector<std::string>* m_lines;
};

class ScriptRunner {
public:
    ScriptRunner() {
        scripts::g_interpreter = new scripts::InterpreterState();
        scripts::g_valuePool = new scripts::CValuePool();
        scripts::g_commandRepository = new scripts::CCommandRepository();
        scripts::RegisterCommandWrapper(new scripts::CInternalCommandWrapper());
        scripts::RegisterCommandWrapper(new CPrintWrapper(&lines));
        scripts::g_globalContext = new scripts::CContext();
        scripts::g_globalContext->setNamespace(new scripts::CNamespace());
    }

    ~ScriptRunner() {
        delete scripts::g_globalContext->getNamespace();
        scripts::g_globalContext->setNamespace(nullptr);
        delete scripts::g_commandRepository;
        scripts::g_commandRepository = nullptr;
        scripts::ShutdownScripts();
        scripts::ClearLoadedScripts();
        scripts::ClearStatementMap();
        delete scripts::g_valuePool;
        scripts::g_valuePool = nullptr;
        delete scripts::g_globalContext;
        scripts::g_globalContext = nullptr;
        delete scripts::g_interpreter;
        scripts::g_interpreter = nullptr;
    }

    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Script files are CR LF text.
    static std::string WithCrLf(const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        return out;
    }

    // Loads the text as a script; throws what loading throws.
    void Load(const std::string& text, const std::string& name = "test.vscr") {
        std::string bytes = WithCrLf(text);
        CMemoryStream stream;
        stream.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        stream.Seek(0, 0);
        scripts::LoadScript(&stream, name);
    }

    // Calls a command with no argument list, as the engine calls "init"; the result's source text.
    std::string Call(const std::string& name) {
        scripts::ValueHolder result(scripts::g_commandRepository->findCommand(name)->call(nullptr));
        return result.get() ? result->sourceText() : std::string("<none>");
    }

    // Loads the text, calls "init" when the script has it, answers the printed lines.
    std::vector<std::string> Run(const std::string& text) {
        Load(text);
        if (scripts::g_commandRepository->hasCommand("init"))
            Call("init");
        return lines;
    }

    // As Run, but answers the error text ("message" then, when there is one, "|trace").
    std::string RunError(const std::string& text) {
        try {
            Load(text);
            if (scripts::g_commandRepository->hasCommand("init"))
                Call("init");
        } catch (const scripts::CScriptException& e) {
            return e.GetTrace().empty() ? e.GetMessage() : e.GetMessage() + "|" + e.GetTrace();
        } catch (const COurException& e) {
            return e.GetMessage();
        }
        return "<no error>";
    }

    // The source text of an expression evaluated in the global context.
    std::string Eval(const std::string& expression) {
        scripts::ValueHolder v(scripts::EvaluateExpression(expression, scripts::g_globalContext));
        return v->sourceText();
    }

    std::string EvalError(const std::string& expression) {
        try {
            Eval(expression);
        } catch (const COurException& e) {
            return e.GetMessage();
        }
        return "<no error>";
    }

    std::vector<std::string> lines;
};

} // namespace test
