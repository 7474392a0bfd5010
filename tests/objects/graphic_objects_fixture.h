#pragma once
// A renderer over a data folder of its own with the game command set and the game objects
// started, for the objects that own scene objects. Objects are made through the class table
// and held by an object value, as "createObject" holds them.
#include "objects/objects.h"
#include "platform/os/random.h"
#include "renderer/renderer_fixture.h"
#include "renderer/scene_membership.h"
#include "services/game_scripts.h"

#include <memory>
#include <string>

class GraphicObjectsSuite : public RendererSuite {
public:
    static void SetUpTestSuite() {
        RendererSuite::SetUpTestSuite();
        // Top row red, green; bottom row blue, white.
        WriteData("quads.dds", sample::Encode({0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xffffffffu}, 2, 2));
        WriteData("white.dds", sample::Encode({0xffffffffu}, 1, 1));
    }

protected:
    void SetUp() override {
        ASSERT_EQ(initResult, 0);
        graphic->SetCameraLookAt({0, 0, -10}, {0, 0, 0});
        graphic->GetDevice()->SetRenderState(plat::gfx::RS_AMBIENT, 0xffffffffu);
        scripts = std::make_unique<test::GameScripts>();
        game::StartObjects();
        plat::os::Srand(12345);
    }
    void TearDown() override {
        held.clear();
        game::StopObjects();
        scripts.reset();
        graphic->GetDevice()->SetRenderState(plat::gfx::RS_AMBIENT, 0xff000000u);
    }

    // Makes an object of a "createObject" class with its init function, held until the test ends.
    template <typename T> T* Make(const char* className, const std::string& init = std::string()) {
        game::ObjectMaker make = game::g_classTable->Find(className);
        if (!make)
            return nullptr;
        scripts::CScriptObject* object = make(init);
        held.push_back(std::make_unique<scripts::ValueHolder>(scripts::g_valuePool->newObject(object)));
        return dynamic_cast<T*>(object);
    }
    // Lets go of the value that holds the object, which deletes it.
    void Drop(scripts::CScriptObject* object) {
        std::erase_if(held, [object](const auto& value) { return (*value)->toObject() == object; });
    }
    // Sets a property as a script assignment does (the value is given away).
    static void Set(scripts::CScriptObject* object, const std::string& name, scripts::CValue* value) {
        object->setProperty(name, value);
    }
    static std::string Call(scripts::CScriptObject* object, const std::string& method,
                            scripts::ValueList args = {}) {
        struct Release {
            scripts::ValueList& values;
            ~Release() { scripts::ReleaseValues(values); }
        } release{args};
        scripts::ValueHolder result(object->invokeByName(method, &args));
        return result.get() ? result->toString() : "<none>";
    }

    std::unique_ptr<test::GameScripts> scripts;
    std::vector<std::unique_ptr<scripts::ValueHolder>> held;
};

namespace objtest {
inline scripts::CValue* F(float v) {
    return scripts::g_valuePool->newFloat(v);
}
inline scripts::CValue* I(std::int32_t v) {
    return scripts::g_valuePool->newInt(v);
}
inline scripts::CValue* B(bool v) {
    return scripts::g_valuePool->newBool(v);
}
inline scripts::CValue* S(const std::string& v) {
    return scripts::g_valuePool->newString(v);
}
} // namespace objtest
