// Runs equivalent programs through our script interpreter, through lua5.4 and, where it is
// installed, through LuaJIT with its compiler off (`luajit -joff`, a plain interpreter), checks
// that all give the same result and prints each time with the ratios. Lua reports its own elapsed
// CPU time, so its start-up is not counted. Every side measures processor time the same way (the
// C library's clock), and each keeps its best time over several rounds that take turns: the
// machine is shared.
#include "core/memory_stream.h"
#include "script_programs.h"
#include "scripts/command.h"
#include "scripts/internal_command_wrapper.h"
#include "scripts/interpreter_state.h"
#include "scripts/loader.h"
#include "scripts/namespace.h"
#include "scripts/script_exception.h"
#include "scripts/statement.h"
#include "scripts/value_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using bench::CBenchWrapper;
using bench::kPrograms;
using bench::Program;

constexpr int kRounds = 5;
constexpr int kRuns = 1;

double Seconds(std::clock_t from, std::clock_t to) {
    return static_cast<double>(to - from) / CLOCKS_PER_SEC;
}

void LoadProgram(const Program& p) {
    std::string text = std::string(p.script) + "\r\n";
    CMemoryStream stream;
    stream.Write(text.data(), static_cast<std::uint32_t>(text.size()));
    stream.Seek(0, 0);
    scripts::LoadScript(&stream, p.name);
}

// The best time of a few runs of the loaded program's "run"; `shown` takes the result's text.
double RunScript(std::string& shown) {
    scripts::CCommandInterface* run = scripts::g_commandRepository->findCommand("run");
    double best = -1.0;
    for (int i = 0; i < kRuns; ++i) {
        std::clock_t start = std::clock();
        scripts::ValueHolder result(run->call(nullptr));
        double seconds = Seconds(start, std::clock());
        if (best < 0 || seconds < best)
            best = seconds;
        shown = result->toString();
    }
    return best;
}

// The Lua interpreters the programs run on beside ours, by their command lines.
struct LuaSide {
    const char* label;
    const char* command;
};
constexpr LuaSide kLuaSides[] = {{"Lua 5.4", "lua5.4"}, {"LuaJIT -joff", "luajit -joff"}};
constexpr int kLuaCount = 2;

// The program's best time on a Lua interpreter, or a negative time when the interpreter is not
// there or failed.
double RunLua(const LuaSide& side, const Program& p, std::string& shown) {
    std::string code =
        std::string("local f = function() ") + p.lua + " end local best, r for i = 1, " +
        std::to_string(kRuns) +
        " do local t0 = os.clock() r = f() local t = os.clock() - t0 if not best or t < best then "
        "best = t end end io.write(string.format('%.6f %s', best, tostring(r)))";
    std::string command = std::string(side.command) + " -e \"" + code + "\" 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1.0;
    char buffer[256] = {};
    std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, pipe);
    buffer[n] = 0;
    pclose(pipe);
    double seconds = -1.0;
    char result[200] = {};
    if (std::sscanf(buffer, "%lf %199s", &seconds, result) < 2)
        return -1.0;
    shown = result;
    return seconds;
}

// How a Lua result compares with ours. A float result cannot be the same: ours are 32-bit floats
// and Lua's 64-bit, and a long sum drifts apart by a few per cent; such results are near when
// they agree within 5 %. Anything else must be the same text.
enum class Match { Same, Near, Different };
constexpr const char* kMatchNames[] = {"same", "near (floats)", "DIFFERENT"};
constexpr const char* kMatchNotes[] = {"", " (near: 32-bit floats)", " (DIFFERENT RESULT)"};

// The number that a result's whole text is, if it is one.
bool NumberText(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == 0;
}

Match Compare(const std::string& ours, const std::string& lua) {
    if (ours == lua)
        return Match::Same;
    double a = 0.0;
    double b = 0.0;
    const bool floats = (ours + lua).find_first_of(".eE") != std::string::npos;
    if (floats && NumberText(ours, a) && NumberText(lua, b) && std::fabs(a - b) <= 0.05 * std::fabs(b))
        return Match::Near;
    return Match::Different;
}

} // namespace

// An argument runs only the programs whose names contain it (for profiling one of them).
int main(int argc, char** argv) {
    struct Row {
        const char* name;
        double ours;
        double lua[kLuaCount];
        Match match;
    };
    std::vector<Row> table;
    for (const Program& p : kPrograms) {
        if (argc > 1 && !std::strstr(p.name, argv[1]))
            continue;
        scripts::g_interpreter = new scripts::InterpreterState();
        scripts::g_valuePool = new scripts::CValuePool();
        scripts::g_commandRepository = new scripts::CCommandRepository();
        scripts::RegisterCommandWrapper(new scripts::CInternalCommandWrapper());
        scripts::RegisterCommandWrapper(new CBenchWrapper());
        std::printf("%s\n", p.name);
        Row row{p.name, -1.0, {-1.0, -1.0}, Match::Same};
        std::string ourResult;
        std::string luaResult[kLuaCount];
        try {
            LoadProgram(p);
            for (int round = 0; round < kRounds; ++round) {
                double t = RunScript(ourResult);
                row.ours = row.ours < 0 || t < row.ours ? t : row.ours;
                for (int k = 0; k < kLuaCount; ++k) {
                    t = RunLua(kLuaSides[k], p, luaResult[k]);
                    if (t > 0)
                        row.lua[k] = row.lua[k] < 0 || t < row.lua[k] ? t : row.lua[k];
                }
            }
        } catch (const COurException& e) {
            std::printf("    error: %s\n", e.GetMessage().c_str());
            row.ours = -1.0;
        }
        std::printf("    ours %.4f s: %s\n", row.ours, ourResult.c_str());
        for (int k = 0; k < kLuaCount; ++k) {
            if (row.lua[k] < 0) {
                std::printf("    %s unavailable\n", kLuaSides[k].label);
                continue;
            }
            const Match match = Compare(ourResult, luaResult[k]);
            row.match = std::max(row.match, match);
            std::printf("    %s %.4f s: %s%s, ratio %.2f\n", kLuaSides[k].label, row.lua[k],
                        luaResult[k].c_str(), kMatchNotes[static_cast<int>(match)], row.ours / row.lua[k]);
        }
        table.push_back(row);
        delete scripts::g_commandRepository;
        scripts::g_commandRepository = nullptr;
        scripts::ShutdownScripts();
        scripts::ClearLoadedScripts();
        delete scripts::g_valuePool;
        scripts::g_valuePool = nullptr;
        delete scripts::g_interpreter;
        scripts::g_interpreter = nullptr;
    }
    std::printf("\n| program | ours s | Lua 5.4 s | LuaJIT -joff s | ours / Lua 5.4 | ours / LuaJIT -joff | "
                "results |\n|---|---|---|---|---|---|---|\n");
    bool agree = true;
    for (const Row& r : table) {
        std::printf("| %s | %.3f |", r.name, r.ours);
        for (double lua : r.lua) {
            if (lua > 0)
                std::printf(" %.3f |", lua);
            else
                std::printf(" - |");
        }
        for (double lua : r.lua) {
            if (r.ours >= 0 && lua > 0)
                std::printf(" %.2f |", r.ours / lua);
            else
                std::printf(" - |");
        }
        const Match match = r.ours >= 0 ? r.match : Match::Different;
        std::printf(" %s |\n", kMatchNames[static_cast<int>(match)]);
        agree = agree && match != Match::Different;
    }
    return agree ? 0 : 1;
}
