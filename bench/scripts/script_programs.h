#pragma once
// The script programs the benchmarks run, each with the same program in Lua, and the commands
// they call to make the interpreter's own objects.
#include "scripts/command.h"
#include "scripts/map.h"
#include "scripts/script_object.h"
#include "scripts/value_pool.h"
#include "scripts/vector.h"
#include "scripts/vector_3d.h"

namespace bench {

struct Program {
    const char* name;
    const char* script;
    const char* lua;
};

// Each program runs long enough for at least 0.2 s of Lua's time.
const Program kPrograms[] = {
    {"3d vector properties",
     "run() { object v = new3DVector();"
     " for (int i = 0; i < 8000000; i++) { v.x = v.x + 1.0; v.y = v.x * 0.5; v.z = v.z + v.y; }"
     " return v.z; }",
     "local v = {x = 0.0, y = 0.0, z = 0.0}"
     " for i = 0, 7999999 do v.x = v.x + 1.0 v.y = v.x * 0.5 v.z = v.z + v.y end"
     " return v.z"},
    {"vector add size get",
     "run() { int s = 0; for (int k = 0; k < 120; k++) { object v = newVector();"
     " for (int i = 0; i < 50000; i++) { v.add(i); }"
     " for (int i = 0; i < v.size(); i++) { s = (s + v.get(i)) % 1000003; } }"
     " return s; }",
     "local s = 0 for k = 1, 120 do local v = {}"
     " for i = 0, 49999 do v[#v + 1] = i end"
     " local i = 0 while i < #v do s = (s + v[i + 1]) % 1000003 i = i + 1 end end"
     " return s"},
    {"float multiply-add",
     "run() { float x = 0.0; for (int i = 0; i < 25000000; i++) { x = x * 0.999999 + 0.5; } return x; }",
     "local x = 0.0 for i = 0, 24999999 do x = x * 0.999999 + 0.5 end return x"},
    {"int modulo loop",
     "run() { int s = 0; for (int i = 0; i < 30000000; i++) { s = (s + i % 7) % 1000003; } return s; }",
     "local s = 0 for i = 0, 29999999 do s = (s + i % 7) % 1000003 end return s"},
    {"recursive calls",
     "fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\r\n"
     "run() { return fib(34); }",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end"
     " return fib(34)"},
    {"string building",
     "run() { string s = \"\"; for (int i = 0; i < 5000000; i++) { s += \"ab\"; } return LENGTH(s); }",
     "local t = {} for i = 1, 5000000 do t[#t + 1] = 'ab' end return #table.concat(t)"},
    {"list indexing",
     "run() { list l[1000]; int s = 0;"
     " for (int k = 0; k < 10000; k++) for (int i = 0; i < 1000; i++) {"
     " l[i] = (l[i] + i) % 1000003; s = (s + l[i]) % 1000003; }"
     " return s; }",
     "local l = {} for i = 0, 999 do l[i] = 0 end local s = 0"
     " for k = 1, 10000 do for i = 0, 999 do"
     " l[i] = (l[i] + i) % 1000003 s = (s + l[i]) % 1000003 end end"
     " return s"},
    {"map put get",
     "run() { object m = newMap();"
     " for (int i = 0; i < 1200000; i++) { m.put(\"k\" + i % 100, i); }"
     " int s = 0; for (int i = 0; i < 1200000; i++) { s = (s + m.get(\"k\" + i % 100)) % 1000003; }"
     " return s + m.size(); }",
     "local m = {} local n = 0"
     " for i = 0, 1199999 do local k = 'k' .. (i % 100) if m[k] == nil then n = n + 1 end m[k] = i end"
     " local s = 0 for i = 0, 1199999 do s = (s + m['k' .. (i % 100)]) % 1000003 end"
     " return s + n"},
    {"object methods",
     "run() { object o = newObject(); o.addProperty(\"count\", 0);"
     " for (int i = 0; i < 3500000; i++) { o.setProperty(\"count\", o.getProperty(\"count\") + 1); }"
     " return o.count; }",
     "local O = {} O.__index = O"
     " function O:getProperty(n) return self[n] end function O:setProperty(n, v) self[n] = v end"
     " local o = setmetatable({count = 0}, O)"
     " for i = 0, 3499999 do o:setProperty('count', o:getProperty('count') + 1) end"
     " return o.count"},
};

// "newMap", "newVector", "new3DVector" and "newObject" for the programs.
class CBenchWrapper : public scripts::CCommandWrapper {
public:
    void registerCommands() override {
        const char* names[] = {"newMap", "newVector", "new3DVector", "newObject"};
        for (int i = 0; i < 4; ++i)
            scripts::g_commandRepository->addCommand(new scripts::CNativeCommand(names[i], i, 0, this));
    }
    scripts::CValue* execute(int id, scripts::ValueList*) override {
        scripts::CScriptObject* object = nullptr;
        switch (id) {
        case 0:
            object = new scripts::CMap();
            break;
        case 1:
            object = new scripts::CVector();
            break;
        case 2:
            object = new scripts::C3DVector();
            break;
        default:
            object = new scripts::CScriptObject();
            break;
        }
        return scripts::g_valuePool->newObject(object);
    }
};

} // namespace bench
