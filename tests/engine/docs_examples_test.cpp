// Every script example of the reference pages (docs/*.md, fenced as ```vscr) runs as the start
// script of a game: it ends normally, or, when its first line says "// expect error: <text>",
// with that error in the log.
#include "support/engine_run.h"
#include "support/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using qaxtest::EngineRun;

namespace {

struct Example {
    std::string where; // page:line of the fence
    std::string script;
    std::string expectedError; // empty: the example ends normally
};

std::vector<Example> ReadExamples() {
    std::vector<Example> examples;
    const std::filesystem::path docs = std::filesystem::path(QAX_SOURCE_DIR) / "docs";
    for (const auto& entry : std::filesystem::directory_iterator(docs)) {
        if (entry.path().extension() != ".md")
            continue;
        std::istringstream in(qaxtest::ReadFile(entry.path()));
        std::string line;
        int number = 0;
        Example* open = nullptr;
        while (std::getline(in, line)) {
            ++number;
            if (!open && line == "```vscr") {
                examples.push_back({entry.path().filename().string() + ":" + std::to_string(number), "", ""});
                open = &examples.back();
            } else if (open && line == "```") {
                open = nullptr;
            } else if (open) {
                const std::string marker = "// expect error: ";
                if (open->script.empty() && line.rfind(marker, 0) == 0)
                    open->expectedError = line.substr(marker.size());
                open->script += line + "\n";
            }
        }
    }
    return examples;
}

bool LogContains(const std::vector<std::string>& log, const std::string& text) {
    for (const std::string& line : log)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(DocsExamples, EveryExampleRunsAsThePageSays) {
    const std::vector<Example> examples = ReadExamples();
    ASSERT_GE(examples.size(), 10u);
    for (const Example& example : examples) {
        SCOPED_TRACE(example.where);
        EngineRun run;
        run.WriteGame(example.script);
        const auto result = run.Run({}, std::chrono::seconds(30));
        ASSERT_FALSE(result.timedOut);
        if (example.expectedError.empty()) {
            EXPECT_EQ(result.exitCode, 0) << qaxtest::CrashText(run);
            EXPECT_TRUE(qaxtest::LogHas(result.log, "Exiting OK"));
        } else {
            // A pass that ends with an error leaves its log in the crash copy.
            EXPECT_EQ(result.exitCode, 1);
            const auto copies = run.CrashCopies();
            ASSERT_EQ(copies.size(), 1u);
            const auto log = EngineRun::StripStamps(run.ReadFile(copies[0]));
            EXPECT_TRUE(LogContains(log, example.expectedError)) << qaxtest::CrashText(run);
            EXPECT_TRUE(qaxtest::LogHas(log, "Exiting with error"));
        }
    }
}

} // namespace
