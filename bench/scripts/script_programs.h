#pragma once
// The script programs the benchmarks run, each with the same program in Lua.
namespace bench {

struct Program {
    const char* name;
    const char* script;
    const char* lua;
};

const Program kPrograms[] = {
    {"arithmetic loop",
     "run() { int s = 0; for (int i = 0; i < 1000000; i++) { s = (s + (i % 1000) * (i % 1000)) % 1000003; } "
     "return s; }",
     "local s = 0 for i = 0, 999999 do s = (s + (i % 1000) * (i % 1000)) % 1000003 end return s"},
    {"recursive calls",
     "fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }\r\nrun() { return fib(24); }",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(24)"},
    {"float math",
     "run() { float x = 0.0; for (int i = 0; i < 300000; i++) { x = x + SQRT(i) * 0.5; } return x; }",
     "local x = 0.0 for i = 0, 299999 do x = x + math.sqrt(i) * 0.5 end return x"},
    {"string building",
     "run() { string s = \"\"; for (int i = 0; i < 20000; i++) { s += \"ab\"; } return LENGTH(s); }",
     "local t = {} for i = 1, 20000 do t[#t + 1] = 'ab' end return #table.concat(t)"},
    {"list indexing",
     "run() { list l[1000]; int s = 0; for (int k = 0; k < 200; k++) for (int i = 0; i < 1000; i++) { l[i] = "
     "l[i] + i; s += l[i]; } return s; }",
     "local l = {} for i = 0, 999 do l[i] = 0 end local s = 0 for k = 1, 200 do for i = 0, 999 do l[i] = "
     "l[i] + i "
     "s = s + l[i] end end return s"},
    {"map objects",
     "run() { object m = newMap(); for (int i = 0; i < 50000; i++) { m.put(\"k\" + i % 100, i); } return "
     "m.size(); }",
     "local m = {} local n = 0 for i = 0, 49999 do local k = 'k' .. (i % 100) if m[k] == nil then n = n + 1 "
     "end "
     "m[k] = i end return n"},
};

} // namespace bench
