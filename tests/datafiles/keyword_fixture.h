#pragma once
// The interpreter's state and a value pool for the test's length, and helpers to read keyword trees
// from text in memory.
#include "core/memory_stream.h"
#include "datafiles/directory.h"
#include "scripts/interpreter_state.h"
#include "scripts/value_pool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class KeywordTest : public ::testing::Test {
protected:
    KeywordTest() {
        scripts::g_interpreter = new scripts::InterpreterState();
        scripts::g_valuePool = new scripts::CValuePool();
    }
    ~KeywordTest() override {
        delete scripts::g_valuePool;
        scripts::g_valuePool = nullptr;
        delete scripts::g_interpreter;
        scripts::g_interpreter = nullptr;
    }

    static std::unique_ptr<CMemoryStream> Stream(const std::string& text,
                                                 const std::string& name = "test.txt") {
        auto stream = std::make_unique<CMemoryStream>();
        stream->Write(text.data(), static_cast<std::uint32_t>(text.size()));
        stream->Seek(0, 0);
        stream->SetName(name);
        return stream;
    }

    // Reads the text into a root of the given class, whose root pointer is itself.
    template <class Root> static std::unique_ptr<Root> Load(const std::string& text) {
        auto root = std::make_unique<Root>();
        root->SetRoot(root.get());
        root->LoadFromFile(Stream(text).get());
        return root;
    }

    // The message of the COurException that reading the text raises; "<no error>" without one.
    template <class Root> static std::string LoadError(const std::string& text) {
        try {
            Load<Root>(text);
        } catch (const COurException& e) {
            return e.GetMessage();
        }
        return "<no error>";
    }

    static std::string Saved(AnimStruct::CDirectory* node) {
        CMemoryStream stream;
        node->save(&stream);
        return std::string(static_cast<const char*>(stream.GetData()), stream.GetSize());
    }

    static std::string Source(AnimStruct::CDirectory* node) {
        return node->GetValue() ? node->GetValue()->sourceText() : std::string("<none>");
    }
};
