/*
 * Calls the script methods of the base world object by name and compares what comes back as text.
 * A helper returns either the result's text or the message of a script exception, so one table can
 * list values and errors side by side. A second test puts two recording objects on one field and
 * checks that changing an object's flags or unregistering it leaves the rest of the field alone.
 */
#include "scripts/script_runner.h"
#include "world_fixture.h"

using namespace worldtest;

namespace {

class WorldObjectTest : public GridTest {
protected:
    // The text of a method's result, or its error.
    std::string Call(abstractModel::CAbstractObject& object, const std::string& method,
                     std::vector<int> arguments = {}) {
        scripts::ValueListHolder args;
        for (int a : arguments)
            args.values.push_back(scripts::g_valuePool->newInt(a));
        try {
            scripts::ValueHolder result(object.invokeByName(method, &args.values));
            return result->toString();
        } catch (const scripts::CScriptException& e) {
            return e.GetMessage();
        }
    }

    // The interpreter the objects' methods run in.
    test::ScriptRunner m_runner;
};

TEST_F(WorldObjectTest, TypeAndFlagsMethods) {
    abstractModel::CAbstractObject object(0, 0);
    struct Step {
        const char* method;
        std::vector<int> arguments;
        const char* result;
    };
    // The steps share one object and run in order: "gettype" gives 5 only because "settype" ran
    // before it.
    const Step steps[] = {
        {"gettype", {}, "0"},
        {"getflags", {}, "0"},
        {"settype", {5}, "null"},
        {"gettype", {}, "5"},
        {"setflags", {8}, "null"},
        {"getflags", {}, "8"},
        {"unregister", {}, "null"},
        {"unregisterrects", {}, "null"},
        {"gettype",
         {1},
         "Invalid parameter count for method abstractModel::CAbstractObject.gettype needed:0 found:1"},
        {"settype",
         {},
         "Invalid parameter count for method abstractModel::CAbstractObject.settype needed:1 found:0"},
        {"getclassname", {}, "abstractModel::CAbstractObject"},
    };
    for (const Step& s : steps)
        EXPECT_EQ(Call(object, s.method, s.arguments), s.result) << s.method;
}

TEST_F(WorldObjectTest, SetFlagsNeitherReordersNorChangesFields) {
    Build(1, 1, 1);
    auto* a = new CRecorder(&log, "a");
    auto* b = new CRecorder(&log, "b");
    CField* f = F(0, 0, 0);
    f->SetFlags(0x81);
    f->AddObject(a);
    f->AddObject(b);
    // The flag goes to the second object, so a field that sorted its objects by flags would show
    // up as a changed order.
    Call(*b, "setflags", {abstractModel::kObjectFloor});
    EXPECT_EQ(*f->GetObjects(), (std::vector<abstractModel::CAbstractObject*>{a, b}));
    EXPECT_EQ(f->GetFlags(), 0x81);
    // Unregister keeps the object alive while the caller holds it.
    a->addRef();
    EXPECT_EQ(Call(*a, "unregister"), "null");
    EXPECT_TRUE(a->GetFields().empty());
    EXPECT_EQ(*f->GetObjects(), (std::vector<abstractModel::CAbstractObject*>{b}));
    // release() lowers the count without freeing the object, so the test deletes it itself.
    a->release();
    delete a;
}

} // namespace
