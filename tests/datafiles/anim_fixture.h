/*
 * Gives animation tests a fixture that parses a description from a string, finds entries by path
 * and writes them back to text. Load replaces the handler; At and Saved then work on the tree
 * reached from the root it returned. A sample description for shared use follows the class.
 */
#pragma once
// The interpreter's state and a value pool for the test's length, and animation descriptions read
// from text in memory.
#include "core/exceptions.h"
#include "core/memory_stream.h"
#include "datafiles/anim_handler.h"
#include "datafiles/anim_keywords.h"
#include "scripts/interpreter_state.h"
#include "scripts/value_pool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class AnimTest : public ::testing::Test {
protected:
    // Both globals are created before a test can load anything, and they stay the same for the
    // whole test.
    AnimTest() {
        scripts::g_interpreter = new scripts::InterpreterState();
        scripts::g_valuePool = new scripts::CValuePool();
    }
    ~AnimTest() override {
        // The handler goes first, while the pool and the interpreter state still exist; those two
        // are then deleted in reverse order of creation and their pointers cleared.
        handler.reset();
        delete scripts::g_valuePool;
        scripts::g_valuePool = nullptr;
        delete scripts::g_interpreter;
        scripts::g_interpreter = nullptr;
    }

    static std::unique_ptr<CMemoryStream> Stream(const std::string& text,
                                                 const std::string& name = "anim.txt") {
        auto stream = std::make_unique<CMemoryStream>();
        stream->Write(text.data(), static_cast<std::uint32_t>(text.size()));
        stream->Seek(0, 0);
        stream->SetName(name);
        return stream;
    }

    // Loads into the fixture's handler; the root entry.
    AnimStruct::CRootKeyword* Load(const std::string& text, bool number = true) {
        handler = std::make_unique<AnimStruct::CAnimHandler>();
        // The stream is a temporary that lives until load returns. Assigning the new handler above
        // has already destroyed the one from an earlier Load.
        return handler->load(Stream(text).get(), number);
    }

    // Catches COurException alone, so another exception type ends the test. The fixed text for
    // success makes an unexpected clean load visible in a comparison.
    std::string LoadError(const std::string& text, bool number = true) {
        try {
            Load(text, number);
        } catch (const COurException& e) {
            return e.GetMessage();
        }
        return "<no error>";
    }

    // A path that resolves to nothing and an entry of another type both give null. EXPECT_TRUE
    // records the failure with the path but does not stop the test, so the caller still receives
    // the null pointer.
    template <class T> static T* At(AnimStruct::CDirectory* from, const std::string& path) {
        auto* node = dynamic_cast<T*>(from->resolvePath(path, from));
        EXPECT_TRUE(node) << path;
        return node;
    }

    // Builds the string from the buffer and its size, not from a terminator, so it holds exactly
    // the bytes that save wrote.
    static std::string Saved(AnimStruct::CDirectory* node) {
        CMemoryStream stream;
        node->save(&stream);
        return std::string(static_cast<const char*>(stream.GetData()), stream.GetSize());
    }

    // Empty until the first Load, and kept after it so that the loaded entries can be examined.
    std::unique_ptr<AnimStruct::CAnimHandler> handler;
};

// The soldier of the documentation: body with an arm, a rifle of its own reference, and the
// pistol reference drawing body first in frames a and the arm first in frames b.
inline const char* const kSoldier = R"(root
{
    soldier
    {
        animation
        {
            walk
            {
                frameCount 4
                xOrigin 32
                yOrigin 60
                direction_0
                {
                    body
                    {
                        filename src\walk0\body*.tga
                        frameWidth 30
                        frameHeight 30
                        xCount 4
                        yCount 2
                        arm
                        {
                            filename src\walk0\arm*.tga
                        }
                    }
                    rifle
                    {
                        filename src\walk0\rifle*.tga
                        order rifle
                    }
                }
            }
        }
        order
        {
            walk
            {
                direction_0
                {
                    pistol
                    {
                        frames [ a, a, b, b ]
                        a
                        {
                            body
                        }
                        b
                        {
                            body.arm
                            body
                        }
                    }
                }
            }
        }
    }
}
)";
