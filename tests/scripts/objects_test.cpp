// Script objects, their properties and methods, the containers, lifetimes and the value pool.
#include "core/time_utils.h"
#include "script_runner.h"
#include "scripts/timer_keep_alive.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using Lines = std::vector<std::string>;

// Counts its deletions and the notifications it gets.
class CProbe : public scripts::CScriptObject, public event::CEventHandler {
public:
    // The name is kept as a bare pointer, so the text must outlive the probe; the callers pass
    // string literals.
    explicit CProbe(const char* className = "test::CProbe") : m_className(className) {
        // Adding a property already calls onPropertySet. The call reaches this class's override
        // because the base part is complete by now, and notified is ready because members are
        // built before the constructor body runs. The flag true asks for notifications on later
        // changes; the last flag, false here, would make the property class-wide.
        addProperty("Level", new scripts::CIntValue(1), true, false);
        addProperty("quiet", new scripts::CIntValue(1), false, false);
    }
    // The count is static so that a test can still read it after the probe itself is gone.
    ~CProbe() override { ++deleted; }
    const char* GetClassName() const override { return m_className; }
    // The name arrives in lower case, whatever case it was added in: "Level" is recorded as
    // "level=1".
    void onPropertySet(const std::string& name, scripts::CValue* value) override {
        notified.push_back(name + "=" + value->toString());
    }

    static int deleted;
    std::vector<std::string> notified;

private:
    const char* m_className;
};
int CProbe::deleted = 0;

class ObjectTest : public ::testing::Test {
protected:
    // The counter is shared by the whole process, so without this reset the deletions of an
    // earlier test would be counted in the next one.
    void SetUp() override { CProbe::deleted = 0; }
    test::ScriptRunner runner;
};

TEST_F(ObjectTest, PropertiesAndBaseMethods) {
    // A property keeps the type of its first value: count is an int, so 2.7 is stored as 2 and the
    // text "9" as 9, and name stays text when given 5. A property added as null takes over the
    // value assigned to it, here 1.5. Names ignore case and are listed in lower case and sorted.
    // The value p adds with true belongs to the class, so o sees shared as well, although o was
    // created earlier.
    Lines out = runner.Run(R"(
init() {
    object o = create("CScriptObject");
    o.addProperty("Count", 1);
    o.addproperty("name", "n");
    o.addProperty("empty", null);
    o.count = 2.7; print(o.COUNT);
    o.name = 5; print(getTypeOf(o.name));
    o.empty = 1.5; print(o.empty);
    o.setProperty("count", "9"); print(o.getProperty("Count"));
    print(o.hasProperty("NAME")); print(o.hasProperty("other"));
    print(o.getPropertyNames());
    print(o.getClassName()); print(o.hasMethod("HASMETHOD")); print(o.hasMethod("nope"));
    print(o);
    object p = create("CScriptObject");
    p.addProperty("shared", 3, true);
    print(o.shared); print(o.hasproperty("shared"));
    print(p.getPropertyNames());
}
getTypeOf(v) { return v + ""; }
)");
    EXPECT_EQ(out, (Lines{"2", "5", "1.5", "9", "true", "false", "[\"count\",\"empty\",\"name\"]",
                          "scripts::CScriptObject", "true", "false", "scripts::CScriptObject", "3", "true",
                          "[\"shared\"]"}));
}

// Lookups by name remember the last property found; the table growing under it, other names
// and other objects in between must not lead a later lookup astray.
TEST_F(ObjectTest, PropertiesByNameWhileTheTableGrows) {
    // After the first lookup of "a" the loop adds p0 to p39, so the table has grown well past the
    // place that was remembered. Then "a" goes from 1 to 2 in o while q's own "a" goes from 10 to
    // 11, which shows that the two objects don't answer for each other. The loop stops at 39, so
    // p40 must be unknown.
    Lines out = runner.Run(R"(
init() {
    object o = create("CScriptObject"); object q = create("CScriptObject");
    o.addProperty("a", 1); q.addProperty("a", 10);
    print(o.getProperty("A"));
    for (int i = 0; i < 40; i++) o.addProperty("p" + i, i);
    o.setProperty("a", o.getProperty("a") + 1); print(o.a);
    print(o.getProperty("P39")); q.setProperty("A", 11); o.setProperty("p39", 0);
    print(o.getProperty("a")); print(o.p39); print(q.getProperty("a"));
    print(o.hasProperty("p39")); print(o.hasProperty("p40"));
}
)");
    EXPECT_EQ(out, (Lines{"1", "2", "39", "2", "0", "11", "true", "false"}));
}

// The body runs inside init() with a fresh CScriptObject in o; the error is the expected message
// without the call stack that may follow it.
struct ErrorCase {
    const char* body;
    const char* error;
};

TEST(ObjectErrorTest, ErrorTexts) {
    // Errors from property nodes carry a position and errors from setProperty calls do not. The
    // column is that of the token after the property name: the text before the body takes 40
    // columns, so in print(o.Missing); the closing bracket stands at 40 + 16 = 56, giving 2:56.
    const ErrorCase cases[] = {
        {"o.addProperty(\"a\", 1); o.addProperty(\"A\", 2);", "Property name A already exists."},
        {"o.addProperty(\"s\", 1, true); o.setProperty(\"s\", 2);", "Can't set property. s doesn't exists."},
        {"o.addProperty(\"s\", 1, true); o.s = 2;", "Can't set property. s doesn't exists.(test.vscr 2:74) "},
        {"o.addProperty(\"s\", 1, true); o.addProperty(\"S\", 2);", "Property name S already exists."},
        {"print(o.Missing);", "Can't read property. Missing doesn't exists.(test.vscr 2:56) "},
        {"o.addProperty(\"i\", 1); o.i = o;", "Can't convert object to int.(test.vscr 2:68) "},
        {"o.Frob();", "Unknown method scripts::CScriptObject.Frob"},
        {"o.getClassName(1);",
         "Invalid parameter count for method scripts::CScriptObject.getclassname needed:0 found:1"},
        {"o.addProperty(\"a\");",
         "Invalid parameter count for method scripts::CScriptObject.addProperty needed:2 or 3"},
        {"int i = o;", "Can't convert object to int."},
        {"if (o) {}", "Can't convert object to bool."},
        {"print(1 + o);", "Can't convert object to int."},
        {"object m = create(\"CMap\"); m.get();",
         "Invalid parameter count for method scripts::CMap.get needed:1 found:0"},
        {"object v = create(\"CVector\"); v.insert(1, 0);",
         "Invalid index 1 used for inserting to vector(0)"},
        {"object v = create(\"CVector\"); v.get(-1);", "Invalid index -1 used while getting from vector(0)"},
        {"object v = create(\"CVector\"); v.set(0, 1);", "Invalid index 0 used while setting to vector(0)"},
        {"object v = create(\"CVector\"); v.remove(0);", "Invalid index 0 used for removing from vector(0)"},
        {"object v = create(\"CVector\"); v.get(o);", "Can't convert object to int."},
    };
    for (const ErrorCase& c : cases) {
        // Several cases add a class-wide "s", so each needs a runner that starts without it;
        // otherwise the first addProperty would already report that the name exists.
        test::ScriptRunner runner;
        std::string script =
            std::string("init() {\r\n    object o = create(\"CScriptObject\"); ") + c.body + "\r\n}";
        std::string error = runner.RunError(script);
        // The message ends at the first '|', where the call stack begins. If there is none, find
        // returns npos and substr keeps the whole text.
        EXPECT_EQ(error.substr(0, error.find('|')), c.error) << c.body;
    }
}

TEST_F(ObjectTest, MapAndVector) {
    // The map ignores the case of keys and hands back the value it replaces or removes, or null:
    // the first put of "Abc" prints null, the put of "ABC" prints 1. In the vector, erase(1) takes
    // out just the first element equal to 1, so {1,"s",1} becomes {"s",1}, while remove(0) goes by
    // index and returns the element. An int 5 counts as equal to "5". The list is added by
    // reference, so setting l[0] to 2 shows in v.get(2).
    Lines out = runner.Run(R"(
init() {
    object m = create("CMap");
    print(m.put("Abc", 1)); print(m.put("ABC", 2)); print(m.get("aBc")); print(m.size());
    print(m.getKeys()); print(m.get("none")); print(m.contains("ABC")); print(m.remove("none"));
    print(m); print(m.remove("abc")); print(m.size()); print(m.isEmpty());
    m.put("x", 1); print(m.clear()); print(m.size());
    object v = create("CVector");
    v.add(true); v.add(false); print(v.contains(false)); print(v);
    v.clear(); v.insert(0, 1); v.insert(1, 1); v.insert(1, "s"); print(v); print(v.size());
    print(v.erase(1)); print(v); print(v.set(0, 7)); print(v.get(0)); print(v.remove(0)); print(v);
    print(v.contains("5")); v.add(5); print(v.contains("5"));
    object e = create("CVector"); print(e.erase(1)); print(e.isEmpty());
    list l = {1}; v.add(l); l[0] = 2; print(v.get(2));
}
)");
    EXPECT_EQ(out, (Lines{"null",
                          "1",
                          "2",
                          "1",
                          "[\"abc\"]",
                          "null",
                          "true",
                          "null",
                          "scripts::CMap{abc=2}",
                          "2",
                          "0",
                          "true",
                          "null",
                          "0",
                          "true",
                          "scripts::CVector{true,false}",
                          "scripts::CVector{1,\"s\",1}",
                          "3",
                          "true",
                          "scripts::CVector{\"s\",1}",
                          "s",
                          "7",
                          "7",
                          "scripts::CVector{1}",
                          "false",
                          "true",
                          "false",
                          "true",
                          "[2]"}));
}

// Numbers, booleans and null are stored apart from the values they came in; text, objects and
// lists as values: every kind must read back as a copy, objects and lists still shared.
TEST_F(ObjectTest, VectorElementsOfEveryKind) {
    // i, f and s are changed after being read, and the three elements must still print 3, 2.5 and
    // s. The changes to o.n and l[0], on the other hand, must show through the vector. set and
    // remove return the former element: 3, "s" and null. Neither "t", false nor 2.5 equals true,
    // so erase(true) passes over them and takes out the boolean, leaving six of seven elements.
    Lines out = runner.Run(R"(
init() {
    object o = create("CScriptObject"); o.addProperty("n", 1);
    list l = {1};
    object v = create("CVector");
    v.add(3); v.add(2.5); v.add(true); v.add(null); v.add("s"); v.add(o); v.add(l);
    print(v);
    int i = v.get(0); i++; float f = v.get(1); f = f * 2.0; string s = v.get(4); s += "x";
    print(v.get(0)); print(v.get(1)); print(v.get(4));
    o.n = 2; l[0] = 5; print(v.get(5).n); print(v.get(6));
    print(v.set(0, "t")); print(v.set(4, 9)); print(v.remove(3)); print(v);
    v.insert(1, false); print(v.contains(2.5)); print(v.erase(true));
    print(v.size()); print(v);
}
)");
    EXPECT_EQ(out, (Lines{"scripts::CVector{3,2.5,true,null,\"s\",scripts::CScriptObject,[1]}", "3", "2.5",
                          "s", "2", "[5]", "3", "s", "null",
                          "scripts::CVector{\"t\",2.5,true,9,scripts::CScriptObject,[5]}", "true", "true",
                          "6", "scripts::CVector{\"t\",false,2.5,9,scripts::CScriptObject,[5]}"}));
}

// Engine code hands values over and gets owned values back, whatever the kind.
TEST_F(ObjectTest, VectorTakesValuesOverAndHandsThemOut) {
    scripts::CValuePool& pool = *scripts::g_valuePool;
    // The vector is a plain local here; no script value refers to it, so it ends with the scope
    // and not with a reference count.
    scripts::CVector v;
    // The vector takes ownership of the values passed to it, so they are not released here. After
    // the four calls it holds 0.5, 1, "a" and null; inserting at 3 while the size is 3 appends.
    v.pushBack(pool.newInt(1));
    v.pushBack(pool.newString("a"));
    v.insert(0, pool.newFloat(0.5f));
    v.insert(3, pool.newNull());
    EXPECT_EQ(v.size(), 4u);
    // set gives the replaced value back to the caller, who must release it; the holder does that.
    scripts::ValueHolder old(v.set(0, pool.newBool(true)));
    EXPECT_EQ(old->getType(), scripts::VT_FLOAT);
    EXPECT_EQ(old->toString(), "0.5");
    scripts::ValueHolder removed(v.removeAt(2));
    EXPECT_EQ(removed->toString(), "a");
    // Taking out "a" moved the null from index 3 to 2, so the same index now removes the next
    // element and leaves {true, 1}.
    scripts::ValueHolder last(v.removeAt(2));
    EXPECT_EQ(last->getType(), scripts::VT_NULL);
    // get builds a new value for the caller. Writing 7 into it must leave the stored 1 as it is,
    // which the second get confirms.
    scripts::ValueHolder copy(v.get(1));
    static_cast<scripts::CIntValue*>(copy.get())->value = 7;
    scripts::ValueHolder again(v.get(1));
    EXPECT_EQ(again->toInt(), 1);
    // Equality is the element's: true equals 1, so the first element goes.
    scripts::ValueHolder one(pool.newInt(1));
    // Unlike pushBack, removeValue just compares with its argument; the holder still owns it and
    // it is used again below.
    EXPECT_TRUE(v.removeValue(one.get()));
    std::string text;
    EXPECT_EQ(v.toString(text), "scripts::CVector{1}");
    // One element is left, so index 1 is out of range. The holder still owns the value, so set
    // must throw before taking it over, or it would be released twice.
    EXPECT_THROW(v.set(1, one.get()), scripts::CScriptException);
}

TEST_F(ObjectTest, VectorThreeD) {
    auto* v = new scripts::C3DVector();
    // The raw pointer v stays usable below because this holder keeps a reference to the object for
    // the whole test.
    scripts::ValueHolder value(scripts::g_valuePool->newObject(v));
    v->set(1, 2, 3);
    // The namespace takes over the value it is given, so it gets a clone and the holder keeps its
    // own.
    scripts::g_globalContext->getNamespace()->declareVariable("v", false,
                                                              scripts::g_valuePool->clone(value.get()));
    EXPECT_EQ(runner.Eval("v.x"), "1");
    // An assignment yields its right-hand side, so the text comes back with its quotes, while the
    // component itself has been converted to the float 2.5.
    EXPECT_EQ(runner.Eval("v.y = \"2.5\""), "\"2.5\"");
    EXPECT_EQ(v->get()[1], 2.5f);
    EXPECT_EQ(runner.Eval("v.getClassName()"), "\"script::C3DVector\"");
    EXPECT_EQ(runner.Eval("v"), "script::C3DVector");
}

TEST_F(ObjectTest, NotificationsOnlyOnChange) {
    auto* probe = new CProbe();
    EXPECT_EQ(probe->notified, (Lines{"level=1", "quiet=1"})); // each property once as it is added
    scripts::ValueHolder value(scripts::g_valuePool->newObject(probe));
    scripts::g_globalContext->getNamespace()->declareVariable("p", false,
                                                              scripts::g_valuePool->clone(value.get()));
    // The comma runs all four assignments. Level is already 1, so the first changes nothing; the
    // second goes from 1 to 2 and notifies; quiet was added without notifications; 2.0 becomes the
    // int 2, which is no change. One new entry is left.
    runner.Eval("p.level = 1, p.LEVEL = 2, p.quiet = 5, p.level = 2.0");
    EXPECT_EQ(probe->notified, (Lines{"level=1", "quiet=1", "level=2"}));
}

TEST_F(ObjectTest, ClassWideNamesStayWithTheirClass) {
    // One class name is the beginning of the other, so a class-wide name found by comparing just
    // the beginning of its key would leak from the first class into the second.
    scripts::ValueHolder a(scripts::g_valuePool->newObject(new CProbe("test::CThing")));
    scripts::ValueHolder b(scripts::g_valuePool->newObject(new CProbe("test::CThingy")));
    a->toObject()->addProperty("wide", new scripts::CIntValue(1), false, true);
    // The caller owns the returned list. Its two names are the level and quiet that the probe adds
    // for itself.
    std::unique_ptr<std::vector<std::string>> names(b->toObject()->getPropertyNames());
    EXPECT_EQ(names->size(), 2u);
    EXPECT_FALSE(b->toObject()->hasProperty("wide"));
    EXPECT_TRUE(a->toObject()->hasProperty("WIDE"));
}

TEST_F(ObjectTest, ObjectsLiveWhileValuesReferToThem) {
    auto* probe = new CProbe();
    // Each value that refers to the object holds one reference, and a clone is a second value for
    // the same object. Releasing the last of them deletes the probe, so the raw pointer must not
    // be used after that.
    scripts::CValue* first = scripts::g_valuePool->newObject(probe);
    scripts::CValue* second = scripts::g_valuePool->clone(first);
    EXPECT_EQ(probe->getRefCount(), 2);
    scripts::g_valuePool->release(first);
    EXPECT_EQ(CProbe::deleted, 0);
    scripts::g_valuePool->release(second);
    EXPECT_EQ(CProbe::deleted, 1);

    // A script that drops its last reference deletes the object; one kept in a list survives.
    scripts::g_globalContext->getNamespace()->declareVariable("p", false,
                                                              scripts::g_valuePool->newObject(new CProbe()));
    runner.Eval("p = null");
    EXPECT_EQ(CProbe::deleted, 2);

    // An object whose method runs stays until the call is over, even when the call drops the
    // last value that refers to it, or only a temporary ever held it.
    Lines out = runner.Run(R"(init() {
    object m = create("CMap"); m.put("a", 1); print(m.put("a", m = null)); print(m);
    print(create("CMap").size()); object v = create("CVector"); v.add(v = 5); print(v);
})");
    // The put returns the old 1 although its own argument has just set m to null, and the
    // temporary map still answers size() with 0.
    EXPECT_EQ(out, (Lines{"1", "null", "0", "5"}));
}

TEST_F(ObjectTest, TimersKeepTheirTargetAlive) {
    // The hook has to be in place before AddTimer, since that is where the timer would take its
    // reference to the target.
    scripts::InstallTimerKeepAlive();
    {
        CTimeUtils timers;
        auto* probe = new CProbe();
        scripts::CValue* value = scripts::g_valuePool->newObject(probe);
        timers.AddTimer(1000, probe);
        // From here on the timer alone keeps the probe alive; Clear drops the timer and with it
        // the last reference.
        scripts::g_valuePool->release(value);
        EXPECT_EQ(CProbe::deleted, 0);
        timers.Clear();
        EXPECT_EQ(CProbe::deleted, 1);
    }
    // The hook is static and would otherwise stay installed for the tests that run after this one.
    CTimeUtils::SetKeepAlive(nullptr);
}

TEST_F(ObjectTest, PoolKeepsTenPerTypeFirstInFirstOut) {
    scripts::CValuePool& pool = *scripts::g_valuePool;
    // Earlier work may have left free ints in the pool. Taking them out and deleting them, rather
    // than releasing them, empties the list so that the counts below start from zero.
    while (pool.freeCount(scripts::VT_INT) > 0)
        delete pool.newInt(0);
    std::vector<scripts::CValue*> values;
    // With the free list empty, all eleven values are newly made and alive at once. On release the
    // pool keeps ten, so the count stops at 10.
    for (int i = 0; i < 11; ++i)
        values.push_back(pool.newInt(i));
    for (scripts::CValue* v : values)
        pool.release(v);
    EXPECT_EQ(pool.freeCount(scripts::VT_INT), 10u);
    scripts::CValue* reused = pool.newInt(5);
    // The value released first is handed out first. Only addresses are compared, because not all
    // of the pointers in the vector are still valid.
    EXPECT_EQ(reused, values[0]);
    pool.release(reused);
    EXPECT_EQ(pool.newValue(7), nullptr);
    EXPECT_EQ(pool.clone(nullptr), nullptr);
    std::string stats;
    pool.printStatistics(stats);
    // After the release above there are ten free ints again. "Int values:10" and the line break
    // take 14 characters, and the 15th shows that the next line has begun.
    EXPECT_EQ(stats.substr(0, 15), "Int values:10\nF");
    EXPECT_NE(stats.find("Null values:"), std::string::npos);
}

} // namespace

// Answers "describe" under an id of its own choosing, so one call site meets different ids.
class CNumbered : public scripts::CScriptObject {
public:
    CNumbered(const char* className, int id, const char* answer)
        : m_className(className), m_id(id), m_answer(answer) {}
    const char* GetClassName() const override { return m_className; }
    // The base methods are registered first so that getClassName and the others remain callable
    // beside describe.
    void registerMethods() override {
        scripts::CScriptObject::registerMethods();
        registerMethod("describe", m_id);
    }
    // The own id is tested before the base class sees it, so it must differ from the ids the base
    // uses. The caller owns the returned value.
    scripts::CValue* invoke(int id, scripts::ValueList* args) override {
        if (id == m_id)
            return scripts::g_valuePool->newString(m_answer);
        return scripts::CScriptObject::invoke(id, args);
    }

private:
    const char* m_className;
    int m_id;
    const char* m_answer;
};

// Resolves "describe" itself, the way engine classes with by-name methods do.
class CByName : public scripts::CScriptObject {
public:
    // This announces that names are resolved in invokeByName, so describe needs no registration
    // and no id.
    CByName() { namesMethodsItself(); }
    const char* GetClassName() const override { return "test::CByName"; }
    scripts::CValue* invokeByName(const std::string& name, scripts::ValueList* args) override {
        // The name comes as the script wrote it, "Describe" in the test, so it is lowered before
        // comparing. Names not handled here, such as GetClassName, go on to the base class.
        if (ToLower(name) == "describe")
            return scripts::g_valuePool->newString("by name");
        return scripts::CScriptObject::invokeByName(name, args);
    }
};

TEST_F(ObjectTest, OneCallSiteMeetsManyClasses) {
    runner.Load("describe(o) { return o.Describe(); }\nname(o) { return o.GetClassName(); }\n");
    // The holder's reference ends with the call, so afterwards the variable alone keeps the object
    // alive.
    auto declare = [](const char* name, scripts::CScriptObject* object) {
        scripts::ValueHolder value(scripts::g_valuePool->newObject(object));
        scripts::g_globalContext->getNamespace()->declareVariable(name, false,
                                                                  scripts::g_valuePool->clone(value.get()));
    };
    declare("a", new CNumbered("test::CFirst", 2001, "first"));
    declare("b", new CNumbered("test::CSecond", 2002, "second"));
    declare("c", new CByName());
    declare("d", new scripts::CScriptObject());
    Lines out;
    // The calls go back to the first class after each different one, so an id remembered at the
    // call site for one class would give a wrong answer or an error for the next. The name calls
    // do the same with a base method, reached by name for c and by id for a.
    for (const char* call : {"describe(a)", "describe(b)", "describe(a)", "describe(c)", "describe(a)",
                             "name(c)", "name(a)", "name(c)"})
        out.push_back(runner.Eval(call));
    EXPECT_EQ(out, (Lines{"\"first\"", "\"second\"", "\"first\"", "\"by name\"", "\"first\"",
                          "\"test::CByName\"", "\"test::CFirst\"", "\"test::CByName\""}));
    EXPECT_EQ(runner.EvalError("describe(d)"), "Unknown method scripts::CScriptObject.Describe");
    // A failed call at the same place must not spoil the calls that follow it.
    EXPECT_EQ(runner.Eval("describe(b)"), "\"second\"");
}

// Every object of this class lives in the same place, so a property node meets a new object at
// the address of the one it read last.
class CPlaced : public scripts::CScriptObject {
public:
    // An odd base puts "pad" in before "a", an even one adds "a" alone. Two objects at the same
    // address thus differ in their properties, and a remembered place for "a" need not fit the
    // next object.
    explicit CPlaced(int base) {
        if (base % 2)
            addProperty("pad", new scripts::CIntValue(0), false, false);
        addProperty("a", new scripts::CIntValue(base), false, false);
    }
    // All objects share one buffer, so the previous one must be deleted before another is created.
    // The check reports a class that has outgrown the buffer.
    static void* operator new(std::size_t size) {
        EXPECT_LE(size, sizeof(s_place));
        return s_place;
    }
    // The memory is static, so nothing is freed; the destructor still runs before this.
    static void operator delete(void*) {}

private:
    alignas(std::max_align_t) static unsigned char s_place[512];
};
alignas(std::max_align_t) unsigned char CPlaced::s_place[512];

TEST_F(ObjectTest, PropertyNodesFollowTheObjectTheyReach) {
    runner.Load("get(o) { return o.a; }\nbump(o) { o.a = o.a + 1; return o.a; }\n");
    auto* first = new CPlaced(1);
    {
        scripts::ValueHolder value(scripts::g_valuePool->newObject(first));
        // release() hands the holder's value over, so p has the sole reference and the assignment
        // of 0 below really deletes the object.
        scripts::g_globalContext->getNamespace()->declareVariable("p", false, value.release());
        EXPECT_EQ(runner.Eval("get(p)"), "1");
        EXPECT_EQ(runner.Eval("bump(p)"), "2");
        // The last value referring to it goes: the object is deleted.
        runner.Eval("p = 0");
    }
    auto* second = new CPlaced(10);
    // The test means nothing unless the new object has the old address, so it stops here if that
    // fails.
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    scripts::ValueHolder value(scripts::g_valuePool->newObject(second));
    runner.Eval("p = 0");
    scripts::g_globalContext->getNamespace()->setValue("p", scripts::g_valuePool->clone(value.get()));
    // The function was last run with an object at this very address whose "a" was 2. Reading 10
    // shows that the node looked the property up again.
    EXPECT_EQ(runner.Eval("get(p)"), "10");
    EXPECT_EQ(runner.Eval("bump(p)"), "11");
    // Reading the property from the object directly shows that the script wrote to the object and
    // not to some remembered value.
    scripts::ValueHolder stored(second->getProperty("a"));
    EXPECT_EQ(stored->toString(), "11");
}

TEST_F(ObjectTest, PropertyReadsAndWritesThroughOneNode) {
    // Odd turns of the loop add "b" first, so "a" is reached in objects of different make-up. In
    // o.a + change(o) the left side is read as 1 before change sets 100 and returns 1, hence 2 and
    // then 100. The int property turns "text" into 0, and adding 1 gives 1. The last read finds no
    // "a" in a C3DVector and ends the script.
    std::string error = runner.RunError(R"(
// One node meets objects with and without the property, of other classes, and temporaries.
read(o) { return o.a; }
write(o, v) { o.a = v; }
change(o) { o.a = 100; return 1; }
init() {
    for (int i = 0; i < 4; i++) {
        object o = create("CScriptObject");
        if (i % 2) o.addProperty("b", 0);
        o.addProperty("a", i);
        write(o, read(o) * 10); print(read(o));
    }
    object v = create("C3DVector"); print(create("C3DVector").x + 1); v.x = 1.5; print(v.x * 2);
    object o = create("CScriptObject"); o.addProperty("a", 1);
    print(o.a + change(o)); print(o.a);
    o.a = "text"; o.a += 1; print(o.a);
    // A class-wide value answers for objects without one of their own.
    object w = create("CScriptObject"); w.addProperty("c", 5, true);
    print(w.c); print(create("CScriptObject").c);
    print(read(v));
}
)");
    // The lines printed before the failure are kept in the runner, so output and error can both be
    // checked.
    EXPECT_EQ(runner.lines, (Lines{"0", "10", "20", "30", "1", "3", "2", "100", "1", "5", "5"}));
    EXPECT_EQ(error, "Can't read property. a doesn't exists.(test.vscr 3:21) |    read (test.vscr 3:11) \n"
                     "    init (test.vscr 20:15) \n");
}
