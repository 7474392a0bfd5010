/*
 * Joins the script interpreter to C++ tests. Native commands are registered under the numbers 1 to
 * 4, and one execute method tells them apart by that number and hands its results back through the
 * global value pool. The fixture registers the commands when it is built, then runs scripts or
 * calls their functions through its runner. Exceptions derived from COurException come back as
 * strings, so a test can compare a failure like normal output.
 */
#pragma once
// An interpreter over a Data folder of the test's own, with the commands that make the data
// classes: "createObject" for them and the containers, "memoryStream"(text) for a script stream
// over memory, "streamText"(stream) for the bytes a stream holds, and "getType"(value).
#include "core/data_folder.h"
#include "core/memory_stream.h"
#include "datafiles/object_factory.h"
#include "datafiles/script_config.h"
#include "datafiles/script_stream.h"
#include "datafiles/system_config.h"
#include "scripts/map.h"
#include "scripts/script_runner.h"
#include "scripts/vector.h"
#include "scripts/vector_3d.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

class CDataCommands : public scripts::CCommandWrapper {
public:
    // The second argument is the number that execute receives, so the two must change together.
    // Command 1 is registered with -1 where the others have 1, because its second argument may be
    // left out.
    void registerCommands() override {
        scripts::g_commandRepository->addCommand(new scripts::CNativeCommand("createObject", 1, -1, this));
        scripts::g_commandRepository->addCommand(new scripts::CNativeCommand("memoryStream", 2, 1, this));
        scripts::g_commandRepository->addCommand(new scripts::CNativeCommand("streamText", 3, 1, this));
        scripts::g_commandRepository->addCommand(new scripts::CNativeCommand("getType", 4, 1, this));
    }

    scripts::CValue* execute(int id, scripts::ValueList* args) override {
        using scripts::g_valuePool;
        if (id == 2) {
            std::string text = (*args)[0]->toString();
            auto stream = std::make_unique<CMemoryStream>();
            stream->Write(text.data(), static_cast<std::uint32_t>(text.size()));
            return g_valuePool->newObject(new game::CScriptStream(std::move(stream)));
        }
        if (id == 4)
            return g_valuePool->newString((*args)[0]->typeName());
        if (id == 3) {
            auto* script = dynamic_cast<game::CScriptStream*>((*args)[0]->toObject());
            CStream* stream = script->GetStream();
            std::string text(stream->GetSize(), '\0');
            // The stream may stand anywhere, for example at its end after memoryStream has written
            // it, so reading starts from position 0.
            stream->Seek(0, 0);
            stream->Read(text.data(), stream->GetSize());
            return g_valuePool->newString(text);
        }
        // The name is lowered before the comparison, so keys in the table below must be written in
        // lower case.
        std::string name = ToLower((*args)[0]->toString());
        std::string init = args->size() > 1 ? (*args)[1]->toString() : std::string();
        // The table holds functions, so only the matching class is constructed. The second
        // argument reaches CScriptConfig and CObjectFactory; the other classes ignore it.
        const std::pair<const char*, std::function<scripts::CScriptObject*()>> classes[] = {
            {"cscriptobject", [] { return new scripts::CScriptObject(); }},
            {"cvector", [] { return new scripts::CVector(); }},
            {"cmap", [] { return new scripts::CMap(); }},
            {"c3dvector", [] { return new scripts::C3DVector(); }},
            {"cscriptconfig", [&] { return new game::CScriptConfig(init); }},
            {"cobjectfactory", [&] { return new game::CObjectFactory(init); }},
            {"csystemconfig", [] { return new game::CSystemConfig(); }},
        };
        for (const auto& [className, make] : classes)
            if (name == className)
                return g_valuePool->newObject(make());
        throw scripts::CScriptException("Unknown object type " + (*args)[0]->toString());
    }
};

class DataScriptTest : public ::testing::Test {
protected:
    DataScriptTest() { scripts::RegisterCommandWrapper(new CDataCommands()); }

    // Runs the script's init and answers its printed lines; a failure answers its message.
    std::vector<std::string> Run(const std::string& script) {
        try {
            return runner.Run(script);
        } catch (const COurException& e) {
            // Lines printed before the failure are kept, and the error becomes the last one.
            std::vector<std::string> lines = runner.lines;
            lines.push_back("error: " + e.GetMessage());
            return lines;
        }
    }

    // Calls a function of the loaded script; answers its error message, or "<no error>".
    std::string CallError(const std::string& name) {
        try {
            runner.Call(name);
        } catch (const COurException& e) {
            return e.GetMessage();
        }
        return "<no error>";
    }

    // Members are built in this order and before the constructor body, so the commands are
    // registered once the folder and the runner exist.
    DataFolder data;
    test::ScriptRunner runner;
};
