// Method calls on native objects and stores into their properties, run on the compiled form and on
// the tree alone with the same printed lines and errors: arguments of every type, numbers stored
// into properties of every type, errors in arguments, and objects that script code lets go of
// while their own method or property handler runs.
#include "run_both_ways.h"
#include "scripts/debugger.h"
#include "scripts/script_object.h"
#include "scripts/value_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using scripts::CValue;
using scripts::g_valuePool;
using scripts::ValueList;

// An object whose properties "n" (int) and "f" (float) tell the script function "changed" of
// every change, and whose method "call" calls the script function its first argument names with
// the others. Both run script code while the object's own store or call is in progress.
class CCallbackObject : public scripts::CScriptObject {
public:
    // The properties are added while m_ready is still false, so filling them in does not call
    // "changed". Adding a property does reach onPropertySet, as the pinned line "x=null" shows for
    // one added by a script, and many programs here create this object without defining "changed"
    // at all.
    CCallbackObject() {
        // The third argument turns on the report of later stores: "n" and "f" have it and print
        // through "changed", while stores into "s" and "b" stay silent.
        addProperty("n", g_valuePool->newInt(0), true, false);
        addProperty("f", g_valuePool->newFloat(0.0f), true, false);
        addProperty("s", g_valuePool->newString("text"), false, false);
        addProperty("b", g_valuePool->newBool(false), false, false);
        m_ready = true;
    }
    const char* GetClassName() const override { return "test::CCallbackObject"; }

    // Runs inside the store itself and hands the script function the property's name and its new
    // value. The value has already been converted to the property's type: storing 2.75 into "n"
    // reports 2.
    void onPropertySet(const std::string& name, CValue* value) override {
        if (!m_ready)
            return;
        scripts::ValueListHolder args;
        args.values.push_back(g_valuePool->newString(name));
        // The script gets its own copy of the value, so the list can release what it holds without
        // touching the value passed in.
        args.values.push_back(g_valuePool->clone(value));
        // The holder takes the result, which nobody reads, so it is released on return. An error
        // thrown by the script passes through here and ends the store, and the holders clean up on
        // the way.
        scripts::ValueHolder result(scripts::g_commandRepository->findCommand("changed")->call(&args.values));
        // The object is still there when the handler's script let go of it.
        ++m_changes;
    }
    // Id 1 is what invoke checks for. The base call must stay, because the scripts also use
    // inherited methods such as addProperty, setProperty and getClassName on this object.
    void registerMethods() override {
        registerMethod("call", 1);
        CScriptObject::registerMethods();
    }
    // Runs the script function named by the first argument and gives back its result. The function
    // may drop the last script reference to this object, or come back into this same method,
    // before it returns.
    CValue* invoke(int id, ValueList* args) override {
        if (id != 1)
            return CScriptObject::invoke(id, args);
        scripts::ValueListHolder rest;
        // Starts at 1 because element 0 is the name of the function. The others are cloned, which
        // leaves the caller's list whole for the comparison made after the call.
        for (std::size_t i = 1; i < args->size(); ++i)
            rest.values.push_back(g_valuePool->clone((*args)[i]));
        // A copy of the name taken before the call, so that it can be compared with the argument
        // afterwards.
        std::string name = (*args)[0]->toString();
        CValue* result = scripts::g_commandRepository->findCommand(name)->call(&rest.values);
        // Writes into the object after the script has run, so the object has to outlive its own
        // call even when the script set the last variable holding it to null.
        ++m_calls;
        // The arguments stay the call's own while the script it called runs, whatever that does.
        if (args->size() != rest.values.size() + 1 || (*args)[0]->toString() != name) {
            // The result has no holder at this point, so it must be released by hand before the
            // exception leaves the method.
            g_valuePool->release(result);
            throw scripts::CScriptException("the arguments of call changed");
        }
        // The raw result passes to the caller unchanged, with no copy made.
        return result;
    }

private:
    // False only during the constructor; onPropertySet does nothing until it is set.
    bool m_ready = false;
    // Raised after "changed" returns, so the write itself needs the object to be alive.
    int m_changes = 0;
    int m_calls = 0;
};

// Names its methods itself: "takeNames" makes it answer "getClassName" on its own from then on,
// so a call site that met the base's answer before must still reach this class's invokeByName.
class CSwitchObject : public scripts::CScriptObject {
public:
    // Marks the object as one whose calls have to go through invokeByName every time, since the
    // answer to one name can change between two calls.
    CSwitchObject() { namesMethodsItself(); }
    const char* GetClassName() const override { return "test::CSwitchObject"; }
    CValue* invokeByName(const std::string& name, ValueList* args) override {
        // Names are compared in lower case, so the script's "takeNames" matches "takenames" here.
        // The original spelling goes on to the base class.
        std::string key = ToLower(name);
        if (key == "takenames") {
            // Set once and never cleared: each later "getClassName" on this object gets the new
            // answer.
            m_own = true;
            return g_valuePool->newNull();
        }
        if (m_own && key == "getclassname")
            return g_valuePool->newString("own name");
        // Whatever is not handled above, including "getClassName" before the switch and unknown
        // names, is left to the base class, which raises the "Unknown method" error for "missing".
        return CScriptObject::invokeByName(name, args);
    }

private:
    bool m_own = false;
};

// Answers "value" (its argument plus one, or 7) both plainly and through invoke, and "counts" with
// how many calls each way answered.
class CPlainCounter : public scripts::CScriptObject {
public:
    const char* GetClassName() const override { return "test::CPlainCounter"; }
    // The ids 1 and 2 are the ones tested in invokePlain and invoke; the three methods have to
    // agree on them.
    void registerMethods() override {
        registerMethod("value", 1);
        registerMethod("counts", 2);
        CScriptObject::registerMethods();
    }
    // The quick way to answer a call: it reads the arguments in place and returns a number instead
    // of a pool value. Returning true means that result is filled in. It takes only "value" with
    // no argument or with one int, and passes the rest to the base class.
    bool invokePlain(int id, const CValue* const* args, std::size_t count, scripts::Number& result) override {
        // The count is tested before args[0] is read, so a call without arguments never looks into
        // the array. The type test is what allows the cast to CIntValue below.
        if (id != 1 || count > 1 || (count == 1 && args[0]->getType() != scripts::VT_INT))
            return CScriptObject::invokePlain(id, args, count, result);
        ++m_plain;
        // With the argument 4 the result is 5; with no argument it is 7, the same numbers invoke
        // gives, so the way taken shows only in the counters.
        result = scripts::Number::Int(count ? static_cast<const scripts::CIntValue*>(args[0])->value + 1 : 7);
        return true;
    }
    // The general way, open to arguments of other types because toInt converts them: the string
    // "2" gives 3. Asking for "counts" changes neither counter, so the totals cover calls of
    // "value" alone.
    CValue* invoke(int id, ValueList* args) override {
        if (id == 2)
            return g_valuePool->newString(std::to_string(m_plain) + " plain, " + std::to_string(m_general) +
                                          " general");
        if (id != 1)
            return CScriptObject::invoke(id, args);
        ++m_general;
        // A missing list and an empty one are treated alike, and both give 7.
        return g_valuePool->newInt(args && !args->empty() ? (*args)[0]->toInt() + 1 : 7);
    }

private:
    int m_plain = 0;
    int m_general = 0;
};

// Gives the scripts the functions newCallback, newSwitch and newCounter. Each id registered here
// picks the class that execute creates, and every call makes a fresh object.
class CCallbackWrapper : public scripts::CCommandWrapper {
public:
    void registerCommands() override {
        scripts::g_commandRepository->addCommand(new scripts::CNativeCommand("newCallback", 1, 0, this));
        scripts::g_commandRepository->addCommand(new scripts::CNativeCommand("newSwitch", 2, 0, this));
        scripts::g_commandRepository->addCommand(new scripts::CNativeCommand("newCounter", 3, 0, this));
    }
    CValue* execute(int id, ValueList*) override {
        if (id == 2)
            return g_valuePool->newObject(new CSwitchObject());
        if (id == 3)
            return g_valuePool->newObject(new CPlainCounter());
        // Reached for id 1, the only registered id not tested above.
        return g_valuePool->newObject(new CCallbackObject());
    }
};

// The printed lines and the error, one line each, without spaces at the ends of lines.
std::string Joined(const test::Lines& lines) {
    // The entries are first put into one text and then split again, because a single entry can
    // hold several lines, as an error with two stack frames does.
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    std::string text;
    std::size_t at = 0;
    // Each entry was given a line break at its end, so the search finds the end of the last line
    // too and nothing is left over after the loop.
    for (std::size_t end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = all.substr(at, end - at);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        // Lines that are empty once their spaces are gone are dropped, so the pinned texts need no
        // blank lines.
        if (!line.empty())
            text += line + "\n";
    }
    // Drops the last line break to match the raw strings, which end without one. This needs at
    // least one line that is not blank; the pinned results have one, as they end in an error or in
    // "<no error>".
    text.pop_back();
    return text;
}

// Shared by the pinned tests: compares by the joined text and registers the wrapper as the setup
// step, without which the scripts would not know newCallback and the other two functions.
void ExpectPinned(const std::vector<test::Pinned>& programs) {
    test::ExpectPinned(programs, Joined,
                       [](test::Lines*) { scripts::RegisterCommandWrapper(new CCallbackWrapper()); });
}

// A property keeps its type and the stored value is converted to it: "n" turns 2.75 into 2, true
// into 1 and "12" into 12. The second store of 5 prints nothing, as the value did not change. The
// property "x", added as null, takes the type of the first value stored, so 4 makes it an int and
// 1.5 then becomes 1.
TEST(ObjectCallsTest, NumbersStoredIntoPropertiesOfEveryType) {
    // A store used as a value gives the right-hand side and not what the property kept: show(c.n =
    // 9.5) reports "n=9" but prints 9.5. In the loop the type of the stored value changes on the
    // third pass, where a string goes into places that took ints before. The last store fails
    // because an int cannot become an object.
    ExpectPinned({
        {R"(changed(name, v) { show(name + "=" + v); }
init() {
    object c = newCallback();
    c.n = 5; c.n = 5; c.n = 2.75; c.n = true; c.n = "12"; show(c.n);
    c.f = 1.5; c.f = 1.5; c.f = 4; c.f = false; show(c.f);
    c.s = 3; show(c.s); c.s = 2.5; show(c.s); c.b = 7; show(c.b); c.b = 0.0; show(c.b);
    object o = newCallback(); o.addProperty("x", null); o.x = 4; show(o.x); o.x = 1.5; show(o.x);
    o.addProperty("t", "a"); o.t = 1; show(o.t); o.t = o; show(o.t); o.t = 2; show(o.t);
    show((c.n = 8) + (c.f = 0.25)); show(c.n = 9.5); show(c.f = 3);
    for (int i = 0; i < 4; i++) { c.n = i; c.f = i * 0.5; o.x = i; if (i == 2) { o.x = "text"; c.n = "7"; } }
    show(c.n); show(c.f); show(o.x);
    o.addProperty("obj", newCallback()); o.obj = 3;
})",
         R"(string "n=5"
string "n=2"
string "n=1"
string "n=12"
int 12
string "f=1.5"
string "f=4"
string "f=0"
float 0
string "3"
string "2.5"
boolean true
boolean false
string "x=null"
int 4
int 1
string "t=a"
string "1"
string "test::CCallbackObject"
string "2"
string "n=8"
string "f=0.25"
float 8.25
string "n=9"
float 9.5
string "f=3"
int 3
string "n=0"
string "f=0"
string "n=1"
string "f=0.5"
string "n=2"
string "f=1"
string "n=7"
string "n=3"
string "f=1.5"
int 3
float 1.5
int 3
string "obj=test::CCallbackObject"
Can't convert int to object.(test.vscr 12:48) |    init (test.vscr 12:42))"},
    });
}

// Storing 13 makes "changed" clear the global "held", often the last reference to the object being
// written.
TEST(ObjectCallsTest, HandlersThatLetGoOfTheObjectOrFail) {
    // The stores go through a variable, through setProperty, through the result of getHeld() and
    // through a property of another object. With "keep" also holding the object, 13 can still be
    // read back afterwards. The second program stores 5 under "N" after "n" and prints nothing,
    // since names ignore case and the value is the same. In the last one the division error inside
    // "changed" stops the script before "not here" is shown.
    ExpectPinned({
        {R"(object held;
changed(name, v) { show(v); if (v == 13) held = null; }
init() {
    held = newCallback(); held.n = 13; show(held);
    held = newCallback(); object keep = held; keep.f = 13; show(held); show(keep.f);
    held = newCallback(); for (int i = 12; held != null; i++) held.n = i;
    show(held);
})",
         R"(int 13
null null
float 13
null null
float 13
int 12
int 13
null null
<no error>)"},
        {R"(object held;
changed(name, v) { show(name + "=" + v); if (v == 13) held = null; }
init() {
    object c = newCallback(); c.setProperty("n", 5); c.setProperty("N", 5); c.setProperty("n", 2.5);
    c.setProperty("f", 4); c.setProperty("f", 0.5); c.setProperty("s", 7); show(c.s); show(c.getProperty("n"));
    held = newCallback(); held.setProperty("n", 13); show(held);
    c.setProperty("missing", 1);
})",
         R"(string "n=5"
string "n=2"
string "f=4"
string "f=0.5"
string "7"
int 2
string "n=13"
null null
Can't set property. missing doesn't exists.|    init (test.vscr 7:18))"},
        {R"(object held;
changed(name, v) { show(name + "=" + v); if (v == 13) held = null; }
getHeld() { return held; }
init() {
    held = newCallback(); getHeld().n = 13; show(held);
    held = newCallback(); getHeld().f = 2.5; show(getHeld().f); show(getHeld().n = 4); show(getHeld().n);
    getHeld().n = 4; getHeld().n = 1.5; getHeld().s = 3; show(getHeld().s); show(getHeld().b);
    object o = create("CScriptObject"); o.addProperty("inner", newCallback()); o.inner.n = 13; show(o.inner.n);
    show(create("C3DVector").y = 7); show(create("C3DVector").z); show(o.inner.f = 0.5);
})",
         R"(string "n=13"
null null
string "f=2.5"
float 2.5
string "n=4"
int 4
int 4
string "n=1"
string "3"
boolean false
string "n=13"
int 13
int 7
float 0
string "f=0.5"
float 0.5
<no error>)"},
        {R"(changed(name, v) { show(v); int zero = 0; if (v == 99) show(1 / zero); }
init() { object c = newCallback(); c.f = 98; c.f = 99; show("not here"); })",
         R"(float 98
float 99
Division by zero(test.vscr 2:50) |    changed (test.vscr 1:60))"},
    });
}

// Passes variables, constants and computed values, since each kind can reach the method in its own
// way.
TEST(ObjectCallsTest, NativeMethodArgumentsOfEveryType) {
    // A stored string is a copy, so s += "u" leaves the element "t", while a list is shared, so
    // l[0] = 2 shows up as [2]. Indexes are converted to int: 1.9 reads element 1, "2" element 2
    // and true element 1. After erase(true) the later elements move down by one, which is why
    // get(3) gives the list. set returns the value it replaced, and map keys ignore case.
    ExpectPinned({
        {R"(init() {
    object v = create("CVector"); int i = 3; float f = 2.5; bool b = true; string s = "t"; list l = {1};
    object m = create("CMap"); object n = null;
    v.add(i); v.add(f); v.add(b); v.add(s); v.add(l); v.add(m); v.add(n);
    v.add(7); v.add(1.25); v.add(false); v.add("c"); v.add(null); show(v);
    s += "u"; l[0] = 2; show(v.get(3)); show(v.get(4));
    v.add(i + 1); v.add(f * 2); v.add(s + "x"); v.add(-i); show(v.size());
    show(v.contains(2.5)); show(v.contains(i)); show(v.erase(true)); show(v.get(i));
    m.put(s, i); m.put("k", f); show(m.get(s)); show(m.get("K")); i = 4; show(m.get(s));
    show(v.get(1.9)); show(v.get("2")); show(v.set(0, s)); show(v.get(0)); show(v.get(b));
    for (int k = 0; k < 3; k++) { m.put("k" + k, k * f); v.set(k, k); }
    show(m.get("k2")); show(v.get(2)); show(m.size());
})",
         R"(object scripts::CVector{3,2.5,true,"t",[1],scripts::CMap{},null,7,1.25,false,"c",null}
string "t"
list [2]
int 16
boolean true
boolean true
boolean true
list [2]
int 3
float 2.5
int 3
float 2.5
string "t"
int 3
string "tu"
float 2.5
float 5
int 2
int 5
<no error>)"},
        {R"(init() {
    object m = create("CMap"); string k = "a key longer than any short text"; string v = k + "!";
    m.put(k, v); m.put("another key longer than short texts", k); m.put(k + "?", "a value longer than short texts");
    show(m.get(k)); show(m.get("ANOTHER key longer than short texts")); show(m.get(k + "?")); show(m.contains(v));
})",
         R"(string "a key longer than any short text!"
string "a key longer than any short text"
string "a value longer than short texts"
boolean false
<no error>)"},
    });
}

// Pins the message and the reported position for each failure, and so also which error comes
// first.
TEST(ObjectCallsTest, ErrorsInTheArgumentsOfNativeMethods) {
    // In the first program k is 0, so the declaration of w is skipped and its use fails. In the
    // script function "fail", 1 / (1 - 1) raises the error two calls deep, and both frames are
    // listed. In the last program the first pass succeeds with get(0); on the second the vector
    // has two elements and get(2) is out of range, so the failure comes at a call site that has
    // already worked once.
    ExpectPinned({
        {R"(init() { object v = create("CVector"); int k = 0; if (k) int w = 1; v.add(w); })",
         R"(Undeclared variable w(test.vscr 1:76) |    init (test.vscr 1:74))"},
        {R"(init() { object v = create("CVector"); list l = {1}; v.add(1); show(v.get(l)); })",
         R"(Can't convert list to int.|    init (test.vscr 1:74))"},
        {R"(init() { object v = create("CVector"); int i = 1; v.add(i, 2); })",
         R"(Invalid parameter count for method scripts::CVector.add needed:1 found:2|    init (test.vscr 1:56))"},
        {R"(init() { object v = null; int i = 1; v.add(i); })",
         R"(Object is null|    init (test.vscr 1:43))"},
        {R"(init() { int i = 3; i.add(1.5); })", R"(Can't convert int to object.|    init (test.vscr 1:21))"},
        {R"(init() { object v = create("CVector"); int zero = 0; v.get(5 / zero); })",
         R"(Division by zero|    init (test.vscr 1:59))"},
        {R"(init() { object v = create("CVector"); v.add(1); v.get(v.size()); })",
         R"(Invalid index 1 used while getting from vector(1)|    init (test.vscr 1:55))"},
        {R"(init() { object v = create("CVector"); v.add(1, 2, 3, 4, 5, 6, 7, 8, 9); })",
         R"(Invalid parameter count for method scripts::CVector.add needed:1 found:9|    init (test.vscr 1:45))"},
        {R"(fail(x) { return x / (x - x); }
init() { object c = newCallback(); int i = 1; show(c.call("fail", i)); })",
         R"(Division by zero|    fail (test.vscr 1:11)
    init (test.vscr 2:58))"},
        {R"(init() { object v = create("CVector"); for (int i = 0; i < 5; i++) { v.add(i); show(v.get(i * 2)); } })",
         R"(int 0
Invalid index 2 used while getting from vector(2)|    init (test.vscr 1:90))"},
    });
}

// A call site reached again while its own call is in progress, with arguments read by the call
// and arguments evaluated before it.
TEST(ObjectCallsTest, ACallSiteReachedAgainDuringItsOwnCall) {
    // Each level must keep its own arguments while the levels below use the same call site.
    // down(5) adds 1 on each of five returns and gives 5. downBy(6) goes through 4 and 2 to 0,
    // gets "end" and appends 2, 4 and 6 on the way back; a level that saw another's n would change
    // the digits.
    ExpectPinned({
        {R"(object c;
down(n) { if (n == 0) return 0; int m = n - 1; return c.call("down", m) + 1; }
downBy(n) { if (n <= 0) return "end"; return c.call("downBy", n - 2) + n; }
init() { c = newCallback(); show(down(5)); show(downBy(6)); show(c.call("down", 3)); c = null; })",
         R"(int 5
string "end246"
int 3
<no error>)"},
    });
}

// Here "held" is the only variable with the object, and the called function clears it, so the
// running call must keep the object alive until it has finished.
TEST(ObjectCallsTest, MethodsOnObjectsTheirOwnCallLetsGo) {
    // The result has to survive as well, whether it came from a constant, a variable or a computed
    // argument. The loop repeats this at one call site with a new object each time. In the last
    // line the object is its own argument and also the result, and no reference is dropped.
    ExpectPinned({
        {R"(object held;
drop() { held = null; return 5; }
dropWith(x) { held = null; return x; }
init() {
    held = newCallback(); show(held.call("drop")); show(held);
    held = newCallback(); int i = 7; show(held.call("dropWith", i)); show(held);
    held = newCallback(); show(held.call("dropWith", i * 2)); show(held);
    held = newCallback(); held.call("drop"); show(held);
    for (int k = 0; k < 3; k++) { held = newCallback(); show(held.call("dropWith", k)); }
    object c = newCallback(); show(c.call("dropWith", c));
})",
         R"(int 5
null null
int 7
null null
int 14
null null
null null
int 0
int 1
int 2
object test::CCallbackObject
<no error>)"},
    });
}

// The opposite case: a local still holds the object after "held" is cleared, so getClassName works
// afterwards.
TEST(ObjectCallsTest, AnObjectALocalHoldsOutlivesTheOtherReferencesItsCallDrops) {
    // In "twice" the parameter is set to null first, leaving "held" as the only variable, so the
    // function returns null. The line e = e.call("drop") replaces the local with the result 5 of a
    // call on the object it held. The two short programs call methods on a string and on an int,
    // which fail in the conversion to object.
    ExpectPinned({
        {R"(object held;
drop() { held = null; return 5; }
twice(o) { held = o; o = null; show(held.call("drop")); return held; }
init() {
    object c = newCallback(); held = c; show(c.call("drop")); show(held); show(c.getClassName());
    for (int k = 0; k < 2; k++) { object d = newCallback(); held = d; d.call("drop"); show(d.getClassName()); }
    show(twice(newCallback()));
    object e = newCallback(); held = e; e = e.call("drop"); show(e); show(held);
    object f; f.call("drop");
})",
         R"(int 5
null null
string "test::CCallbackObject"
string "test::CCallbackObject"
string "test::CCallbackObject"
int 5
null null
int 5
null null
Object is null|    init (test.vscr 9:21))"},
        {R"(string t = "text";
init() { show(t.size()); })",
         R"(Can't convert string to object.|    init (test.vscr 2:14))"},
        {R"(init() { int n = 3; for (int i = 0; i < 2; i++) n.size(); })",
         R"(Can't convert int to object.|    init (test.vscr 1:49))"},
    });
}

// add, insert and clear return nothing, yet show() needs a value, so null must be supplied.
TEST(ObjectCallsTest, MethodsThatAnswerNothingGiveNullToACallThatUsesTheResult) {
    // In v.add(v.size()) the argument is worked out before the element goes in: the cleared vector
    // stores 0, and then n = 0 + 1 = 1.
    ExpectPinned({
        {R"(init() {
    object v = create("CVector"); show(v.add(1)); show(v.insert(0, 2)); v.add(3); show(v.size());
    show(v.clear()); show(v.size()); v.add(v.size()); int n = v.get(0) + v.size(); show(n);
})",
         R"(null null
null null
int 3
null null
int 0
int 1
<no error>)"},
    });
}

TEST(ObjectCallsTest, AClassThatNamesItsMethodsItselfSeesEveryCall) {
    // The call inside show() is one call site met four times. takeNames runs at the end of the
    // second pass, so passes three and four must print "own name"; a site that kept its earlier
    // answer would go on printing the class name.
    ExpectPinned({
        {R"(init() {
    object s = newSwitch();
    for (int i = 0; i < 4; i++) { show(s.getClassName()); if (i == 1) s.takeNames(); }
    show(s.hasMethod("getClassName"));
    s.missing();
})",
         R"(string "test::CSwitchObject"
string "test::CSwitchObject"
string "own name"
string "own name"
boolean true
Unknown method test::CSwitchObject.missing|    init (test.vscr 5:14))"},
    });
}

// Calls of the containers' and properties' common methods, answered plainly where the object can,
// give what the general call gives: every type of element and value, values that change type in
// the middle of a loop, the errors the plain answer leaves to the general call, and objects held
// only by the call's temporaries.
const std::vector<test::Pinned> kPlainCalls = {
    {R"(init() {
    object v = create("CVector"); float f = 0.5; bool b = true; string s = "t"; object n = null; list l = {1};
    v.add(1); v.add(f); v.add(b); v.add(s); v.add(n); v.add(l); v.add(v.size()); v.add(null); v.add(2.5);
    for (int i = 0; i < v.size(); i++) show(v.get(i));
    int k = 1; show(v.get(k)); show(v.get(f)); show(v.get(b)); show(v.get("3")); show(v.size(1));
})",
     R"(int 1
float 0.5
boolean true
string "t"
null null
list [1]
int 6
null null
float 2.5
float 0.5
int 1
float 0.5
string "t"
Invalid parameter count for method scripts::CVector.size needed:0 found:1|    init (test.vscr 5:93))"},
    {R"(init() {
    object v = create("CVector"); int s = 0;
    for (int i = 0; i < 8; i++) { if (i == 3) v.add("x"); else if (i == 5) v.add(null); else v.add(i); }
    for (int i = 0; i < 10; i++) { show(v.get(i)); }
})",
     R"(int 0
int 1
int 2
string "x"
int 4
null null
int 6
int 7
Invalid index 8 used while getting from vector(8)|    init (test.vscr 4:46))"},
    {R"(init() {
    object m = create("CMap"); int i = 1; string k = "Key"; float f = 1.5; object o = create("CVector");
    show(m.put(k, i)); show(m.put("key", f)); show(m.put("KEY", k)); show(m.put(k, i)); show(m.get("kEy"));
    show(m.contains(k)); show(m.contains("other")); show(m.get("other")); show(m.size());
    for (int j = 0; j < 4; j++) { show(m.put("k" + j % 2, j * f)); show(m.get("K" + j % 2)); }
    show(m.put("o", o)); show(m.put("o", 3)); m.put("n", null); show(m.put("n", true)); show(m.get("n"));
    show(m.put(i, "one")); show(m.get(1)); show(m.get(i)); show(m.contains(i)); show(m.size());
    m.put("a");
})",
     R"(null null
int 1
float 1.5
string "Key"
int 1
boolean true
boolean false
null null
int 1
null null
float 0
null null
float 1.5
float 0
float 3
float 1.5
float 4.5
null null
object scripts::CVector{}
null null
boolean true
null null
string "one"
string "one"
boolean true
int 6
Invalid parameter count for method scripts::CMap.put needed:2 found:1|    init (test.vscr 8:10))"},
    {R"(init() {
    object m = create("CMap");
    for (int i = 0; i < 6; i++) { if (i == 3) m.put("a", "text"); show(m.get("a")); show(m.put("a", i)); }
    show(m.get());
})",
     R"(null null
null null
int 0
int 0
int 1
int 1
string "text"
string "text"
int 3
int 3
int 4
int 4
Invalid parameter count for method scripts::CMap.get needed:1 found:0|    init (test.vscr 4:15))"},
    {R"(changed(name, v) { show(name + "=" + v); }
init() {
    object o = create("CScriptObject"); o.addProperty("count", 0); o.addProperty("t", "x"); o.addProperty("n", null);
    for (int i = 0; i < 3; i++) o.setProperty("count", o.getProperty("count") + 1);
    show(o.count); o.setProperty("count", 2.5); show(o.count); o.setProperty("COUNT", "7"); show(o.getProperty("Count"));
    show(o.getProperty("t")); show(o.getProperty("n")); o.setProperty("n", 4); show(o.n);
    o.addProperty("shared", 5, true); show(o.getProperty("shared"));
    object c = newCallback(); c.setProperty("n", 0); c.setProperty("n", 3); c.setProperty("f", 0.0);
    c.setProperty("f", 1.5); show(c.getProperty("n")); show(c.getProperty("f"));
    float x = 2.5; for (int i = 0; i < 3; i++) { c.setProperty("f", x); c.setProperty("n", i); }
    object w = create("C3DVector"); w.setProperty("x", 1.5); show(w.getProperty("x")); show(w.x);
    show(o.setProperty("count", 1)); o.setProperty("missing", 1);
})",
     R"(int 3
int 2
int 7
string "x"
null null
int 4
int 5
string "n=3"
string "f=1.5"
int 3
float 1.5
string "f=2.5"
string "n=0"
string "n=1"
string "n=2"
float 1.5
float 1.5
null null
Can't set property. missing doesn't exists.|    init (test.vscr 12:51))"},
    {R"(make() { return create("CVector"); }
init() {
    show(make().size()); show(create("CMap").put("a", 1)); object m = create("CMap");
    for (int i = 0; i < 3; i++) { m.put("v" + i, make()); show(make().size() + i); }
    show(m.size()); show(m.get("v1")); show(m.put("v1", 2));
})",
     R"(int 0
null null
int 0
int 1
int 2
int 3
object scripts::CVector{}
object scripts::CVector{}
<no error>)"},
};

// Keys made of a text and an int, and operands of other types in the same place.
TEST(ObjectCallsTest, KeysMadeOfATextAndANumber) {
    // The operands of one + change type from pass to pass: "k" + 0 is "k0", 1 + 1 is 2 and 2.5 + 2
    // is 4.5. With true + 4 the error comes while the key for put is being made, so the fifth pass
    // prints nothing. In the second program "" + i + i works from the left and gives "77", not
    // "14", and t stays "k" until it is assigned.
    ExpectPinned({
        {R"(init() {
    object m = create("CMap"); list keys = {"k", 1, 2.5, "K", true, null};
    for (int i = 0; i < 6; i++) { m.put(keys[i] + i, i); show(keys[i] + i); show(m.size()); }
})",
         R"(string "k0"
int 1
int 2
int 2
float 4.5
int 3
string "K3"
int 4
Operator + unsupported for types boolean and int|    init (test.vscr 3:40))"},
        {R"(init() {
    int big = 1234567; string t = "k"; show(t + big); show(t + -5); show(t); int i = 7; show("" + i + i); t = t + i;
    show(t); string u = t + 1.5; show(u);
})",
         R"(string "k1234567"
string "k-5"
string "k"
string "77"
string "k7"
string "k71.5"
<no error>)"},
    });
}

TEST(ObjectCallsTest, PlainAnswersOfContainersAndPropertiesAreThoseOfTheGeneralCall) {
    // The pinned lines cover what a shortcut could get wrong. For instance, put returns the value
    // it replaces: in the fourth program "text" is stored just before the fourth pass, so that
    // pass prints "text" twice and the next one prints 3 twice.
    ExpectPinned(kPlainCalls);
}

// Does nothing but is there: calls run on the form that keeps every variable in scopes.
class CQuietDebugger : public scripts::CDebuggerInterface {
public:
    // Left empty on purpose, since only the presence of a debugger matters to the test.
    void onStatement(scripts::CExecutable*, scripts::CContext*) override {}
};

// Compares the two runs with each other, line by line, and not with the pinned text, which the
// test before this one checks.
TEST(ObjectCallsTest, PlainAnswersWithTheDebuggerAttached) {
    CQuietDebugger debugger;
    for (const test::Pinned& p : kPlainCalls) {
        // The tree run comes first, before the debugger is set for this program, and serves as the
        // reference.
        test::Lines tree = test::RunBothWays(
            p.program, false, [](test::Lines*) { scripts::RegisterCommandWrapper(new CCallbackWrapper()); });
        test::Lines attached = test::RunBothWays(p.program, true, [&](test::Lines*) {
            scripts::RegisterCommandWrapper(new CCallbackWrapper());
            // Set in the setup step, so the debugger is in place for the second run only.
            scripts::g_debugger = &debugger;
        });
        // Cleared before the next program's tree run, and because the pointer leads to a local
        // that ends with this test.
        scripts::g_debugger = nullptr;
        EXPECT_EQ(attached, tree) << p.program;
    }
}

// The compiled form takes a plain answer once its call site knows the method; the tree always
// calls invoke.
TEST(ObjectCallsTest, CallSitesThatKnowTheirMethodTakeThePlainAnswer) {
    // Nine calls in the loop, value("2") and counts() print eleven lines, and the closing line
    // about the error makes twelve.
    const char* program = R"(init() {
    object p = newCounter(); int i = 4;
    for (int k = 0; k < 3; k++) { show(p.value()); show(p.value(i)); show(p.value(k + 1)); }
    show(p.value("2")); show(p.counts());
})";
    auto setUp = [](test::Lines*) { scripts::RegisterCommandWrapper(new CCallbackWrapper()); };
    test::Lines compiled = test::RunBothWays(program, true, setUp);
    test::Lines tree = test::RunBothWays(program, false, setUp);
    // Stops the test here if lines are missing, as the checks below index into both lists.
    ASSERT_EQ(compiled.size(), 12u);
    ASSERT_EQ(tree.size(), 12u);
    EXPECT_EQ(compiled[9], "int 3");
    // The three call sites in the loop go the general way on the first pass, while they get to
    // know the method, and the plain way on the next two: 3 * 2 = 6 plain. The string argument
    // adds the fourth general call.
    EXPECT_EQ(compiled[10], "string \"6 plain, 4 general\"");
    EXPECT_EQ(tree[10], "string \"0 plain, 10 general\"");
    // The line with the counters differs between the two forms by design, so it is taken out of
    // both before the rest is compared.
    compiled.erase(compiled.begin() + 10);
    tree.erase(tree.begin() + 10);
    EXPECT_EQ(compiled, tree);
}

} // namespace
