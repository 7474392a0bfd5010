/*
 * Makes script assignments that an object's property handler rejects by throwing, and checks the
 * value pool afterwards. Two script functions assign to the same property, one as a plain
 * statement and one inside a declaration. Each is called with a new object and must end in the
 * handler's error, after which the pool is asked for two more values.
 */
#include "script_runner.h"
#include "scripts/script_object.h"
#include "scripts/value_pool.h"

#include <gtest/gtest.h>

namespace {

// An object whose property handler refuses every change, as engine objects do for bad values.
class CRefusingObject : public scripts::CScriptObject {
public:
    CRefusingObject() {
        addProperty("state", scripts::g_valuePool->newString("idle"), true, false);
        // Set last, so a handler call made while the property is being added would pass; from here
        // on every set throws.
        m_ready = true;
    }
    void onPropertySet(const std::string&, scripts::CValue* value) override {
        if (m_ready)
            throw scripts::CScriptException("refused " + value->toString());
    }

private:
    bool m_ready = false;
};

TEST(PropertyHandler, ARefusedAssignmentGivesTheValueBackOnce) {
    test::ScriptRunner runner;
    try {
        runner.Load("set(o)\n{\n  o.state = \"run\" + \"ning\";\n}\n"
                    "setUnused(o)\n{\n  string s = o.state = \"walk\";\n}\n");
    } catch (const COurException& e) {
        FAIL() << e.GetMessage();
    }
    for (const char* function : {"set", "setUnused"}) {
        scripts::ValueListHolder args;
        args.values.push_back(scripts::g_valuePool->newObject(new CRefusingObject()));
        try {
            scripts::ValueHolder r(scripts::g_commandRepository->findCommand(function)->call(&args.values));
            ADD_FAILURE() << function << " was not refused";
        } catch (const COurException& e) {
            // With position 0, rfind can match only at the start, so 0 means the message begins
            // with the prefix.
            EXPECT_EQ(e.GetMessage().rfind("refused ", 0), 0u) << e.GetMessage();
        }
    }
    // The pool hands out distinct values afterwards: no value was given back twice.
    scripts::CValue* a = scripts::g_valuePool->newString("a");
    // Made while a is still held; had a been released first, getting the same pointer again would
    // prove nothing.
    scripts::CValue* b = scripts::g_valuePool->newString("b");
    EXPECT_NE(a, b);
    scripts::g_valuePool->release(a);
    scripts::g_valuePool->release(b);
}

} // namespace
