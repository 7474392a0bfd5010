#pragma once
// The game command set with the game objects started, over a Data folder of the test's own.
// "out"(value) collects texts in Lines().
#include "core/data_folder.h"
#include "objects/objects.h"
#include "services/game_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test {

class ObjectScripts {
public:
    ObjectScripts() { game::StartObjects(); }
    ~ObjectScripts() { game::StopObjects(); }
    ObjectScripts(const ObjectScripts&) = delete;
    ObjectScripts& operator=(const ObjectScripts&) = delete;

    std::string Eval(const std::string& expression) {
        try {
            return scripts.Eval(expression);
        } catch (const COurException& e) {
            return "error: " + e.GetMessage();
        }
    }
    // Runs a script's init; the collected lines, then "error: ..." when it failed.
    std::vector<std::string> Run(const std::string& text) {
        std::string error = scripts.runner.RunError(text);
        std::vector<std::string> lines = scripts.Lines();
        if (error != "<no error>")
            lines.push_back("error: " + error.substr(0, error.find('|')));
        scripts.Lines().clear();
        return lines;
    }

    DataFolder data;
    GameScripts scripts;
};

using Lines = std::vector<std::string>;

} // namespace test
