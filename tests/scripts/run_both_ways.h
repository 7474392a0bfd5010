#pragma once
// Runs a program on the compiled form and on the statement tree alone, for
// tests that hold the two to the same printed lines and error texts. UseFastForms is the one place
// that says which forms stand beside the tree.
#include "script_runner.h"
#include "scripts/interpreter_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace test {

using Lines = std::vector<std::string>;

// On: script functions run on their compiled forms; off: the statement tree runs everything.
inline void UseFastForms(bool on) {
    scripts::g_interpreter->setCompiledForms(on);
}

// "show" prints a value as its type name and source text ("int 3", "string \"3\""), so that
// results of the same text but another type tell apart.
class CShowWrapper : public scripts::CCommandWrapper {
public:
    explicit CShowWrapper(Lines* lines) : m_lines(lines) {}
    void registerCommands() override {
        scripts::g_commandRepository->addCommand(new scripts::CNativeCommand("show", 1, 1, this));
    }
    scripts::CValue* execute(int, scripts::ValueList* args) override {
        const scripts::CValue* v = (*args)[0];
        m_lines->push_back(std::string(v->typeName()) + " " + v->sourceText());
        return nullptr;
    }

private:
    Lines* m_lines;
};

// Registers further commands of a test for each run.
using SetUp = std::function<void(Lines*)>;

// The printed lines, then the error text (or "<no error>").
inline Lines RunBothWays(const std::string& program, bool fast, const SetUp& setUp = {}) {
    ScriptRunner runner;
    scripts::RegisterCommandWrapper(new CShowWrapper(&runner.lines));
    if (setUp)
        setUp(&runner.lines);
    UseFastForms(fast);
    std::string error = runner.RunError(program);
    Lines out = runner.lines;
    out.push_back(error);
    return out;
}

// Runs the program both ways, expects the same output, and answers it.
inline Lines RunComparing(const std::string& program, const SetUp& setUp = {}) {
    Lines fast = RunBothWays(program, true, setUp);
    Lines tree = RunBothWays(program, false, setUp);
    EXPECT_EQ(fast, tree) << program;
    return fast;
}

// A program with its output pinned, as a test's `shown` writes the lines RunComparing answers.
struct Pinned {
    const char* program;
    const char* output;
};
using Shown = std::function<std::string(const Lines&)>;

inline void ExpectPinned(const std::vector<Pinned>& programs, const Shown& shown, const SetUp& setUp = {}) {
    for (const Pinned& p : programs)
        EXPECT_EQ(shown(RunComparing(p.program, setUp)), p.output) << p.program;
}

} // namespace test
