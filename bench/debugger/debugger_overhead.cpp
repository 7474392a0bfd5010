// Runs the script programs with the remote debugger listening and no client connected, as
// "startDebugger"(port, false) leaves it, and without a debugger, and prints each time with the
// ratio: what the debugger costs a game that a developer left ready for debugging. Processor
// time, best of several rounds that take turns; the debugger is started for each listening round
// and gone for each round without.
#include "core/core.h"
#include "script_programs.h"
#include "scripts/scripts.h"
#include "services/message_server.h"
#include "services/script_debugger.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 5;
constexpr int kRuns = 3;

double RunScript(std::string& shown) {
    scripts::CCommandInterface* run = scripts::g_commandRepository->findCommand("run");
    double best = -1.0;
    for (int i = 0; i < kRuns; ++i) {
        const std::clock_t start = std::clock();
        scripts::ValueHolder result(run->call(nullptr));
        const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        if (best < 0 || seconds < best)
            best = seconds;
        shown = result->toString();
    }
    return best;
}

} // namespace

// An argument runs only the programs whose names contain it.
int main(int argc, char** argv) {
    struct Row {
        const char* name;
        double plain;
        double listening;
        bool same;
    };
    std::vector<Row> table;
    for (const bench::Program& p : bench::kPrograms) {
        if (argc > 1 && !std::strstr(p.name, argv[1]))
            continue;
        scripts::g_interpreter = new scripts::InterpreterState();
        scripts::g_valuePool = new scripts::CValuePool();
        scripts::g_commandRepository = new scripts::CCommandRepository();
        scripts::RegisterCommandWrapper(new scripts::CInternalCommandWrapper());
        scripts::RegisterCommandWrapper(new bench::CBenchWrapper());
        std::printf("%s\n", p.name);
        double plain = -1.0, listening = -1.0;
        std::string plainResult, listeningResult;
        try {
            const std::string text = std::string(p.script) + "\r\n";
            CMemoryStream stream;
            stream.Write(text.data(), static_cast<std::uint32_t>(text.size()));
            stream.Seek(0, 0);
            scripts::LoadScript(&stream, p.name);
            for (int round = 0; round < kRounds; ++round) {
                double t = RunScript(plainResult);
                plain = plain < 0 || t < plain ? t : plain;
                game::CScriptDebugger::Script(0, false, server::kDefaultBufferSize);
                t = RunScript(listeningResult);
                listening = listening < 0 || t < listening ? t : listening;
                game::DestroyScriptDebugger();
                server::DestroyServer();
            }
        } catch (const COurException& e) {
            std::printf("    error: %s\n", e.GetMessage().c_str());
        }
        if (plain > 0 && listening > 0)
            std::printf("    none %.4f s, listening %.4f s, ratio %.2f (%s, %s)\n", plain, listening,
                        listening / plain, plainResult.c_str(), listeningResult.c_str());
        table.push_back({p.name, plain, listening, plainResult == listeningResult});
        game::DestroyScriptDebugger();
        server::DestroyServer();
        delete scripts::g_commandRepository;
        scripts::g_commandRepository = nullptr;
        scripts::ShutdownScripts();
        scripts::ClearLoadedScripts();
        delete scripts::g_valuePool;
        scripts::g_valuePool = nullptr;
        delete scripts::g_interpreter;
        scripts::g_interpreter = nullptr;
    }
    std::printf("\n| program | no debugger s | listening s | listening / none | results |\n"
                "|---|---|---|---|---|\n");
    bool allSame = true;
    for (const Row& r : table) {
        if (r.plain > 0 && r.listening > 0)
            std::printf("| %s | %.3f | %.3f | %.2f | %s |\n", r.name, r.plain, r.listening,
                        r.listening / r.plain, r.same ? "same" : "DIFFERENT");
        else
            std::printf("| %s | - | - | - | failed |\n", r.name);
        allSame = allSame && r.plain > 0 && r.listening > 0 && r.same;
    }
    return allSame ? 0 : 1;
}
