// The script compiler: the lexer, the parser and the top level of a script file, compiled and run
// by a fresh interpreter for each input (built-in commands only, no engine commands).
// Seeds: data/*.vscr fuzz/seeds/script_compiler/*
// Reader: src/scripts/lexer.cpp src/scripts/parser.cpp src/scripts/input_source.cpp src/scripts/loader.cpp
#include "core/core.h"
#include "scripts/scripts.h"
#include "support/fuzz_engine.h"

namespace {

// Scripts run while they load (global initialisers call functions), and a mutation easily makes
// a loop that never ends. The debugger hook sees every statement before it runs: past the bound,
// each one fails as a script error, so the run unwinds through the interpreter's own error
// paths and releases what it holds.
class CStatementBound : public scripts::CDebuggerInterface {
public:
    void onStatement(scripts::CExecutable*, scripts::CContext*) override {
        if (++m_statements > kStatementLimit)
            throw scripts::CScriptException("the input ran more statements than the fuzz target allows");
    }

private:
    static constexpr long kStatementLimit = 200000;
    long m_statements = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    CStatementBound bound;
    scripts::g_debugger = &bound;
    // A whole interpreter of its own for each input, as a new game pass has (the value pool is
    // the input's own already).
    scripts::InterpreterState* sharedState = scripts::g_interpreter;
    scripts::g_interpreter = new scripts::InterpreterState();
    scripts::g_commandRepository = new scripts::CCommandRepository();
    scripts::RegisterCommandWrapper(new scripts::CInternalCommandWrapper());
    scripts::g_globalContext = new scripts::CContext();
    scripts::g_globalContext->setNamespace(new scripts::CNamespace());
    try {
        scripts::LoadScript(fuzz::InputStream(data, size, "fuzz.vscr").get(), "fuzz.vscr");
    } catch (const COurException&) {
    }
    delete scripts::g_globalContext->getNamespace();
    scripts::g_globalContext->setNamespace(nullptr);
    delete scripts::g_commandRepository;
    scripts::g_commandRepository = nullptr;
    scripts::ShutdownScripts();
    scripts::ClearLoadedScripts();
    scripts::ClearStatementMap();
    delete scripts::g_globalContext;
    scripts::g_globalContext = nullptr;
    delete scripts::g_interpreter;
    scripts::g_interpreter = sharedState;
    scripts::g_debugger = nullptr;
    return 0;
}
