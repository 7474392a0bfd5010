/*
 * Pairs each benchmark program for our interpreter with a Lua text that does the same work, and
 * supplies the native commands that give the script texts their maps, vectors and objects. A
 * runner loads the script text, looks up the command "run" and calls it, while the Lua text
 * becomes the body of a function handed to a Lua interpreter; the two results are then compared as
 * text. The global command repository and value pool must exist before the native commands are
 * registered and used, and registration has to come before a script text calls one of them.
 */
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

// Both texts must return the same value, digit for digit unless it is a float, where the runner
// allows 5 %. Growing sums are therefore cut with % 1000003: "map counters" returns at most
// 1000002 * 1000 + 500 = 1000002500, below the 32-bit limit of 2147483647. The left side of % is
// kept from going negative, because Lua gives -1 % 64 = 63 where C gives -1. So "2-d lists" finds
// the row above row 0 as (0 + 63) % 64 = 63. A change to a loop count or a constant has to be made
// in both texts.
struct Program {
    // Printed as the heading and as a cell of the result table, so it should hold no vertical bar.
    // The runner also passes it to the script loader and matches its argument against any part of
    // it: "map" picks both "map put get" and "map counters".
    const char* name;
    // Must define run() without parameters, since the runner calls it with a null argument list.
    // Functions are separated by "\r\n", and the runner adds the last one. Adjacent literals join
    // with nothing between them, so a continued piece needs its own leading space wherever two
    // words would otherwise run together. In "3d vector properties" v.x counts up by 1.0 to
    // 8000000; a 32-bit float counts by ones exactly only up to 16777216, so a much longer loop
    // would stop advancing x and the results would part.
    const char* script;
    // Goes into a double-quoted shell argument, so strings use single quotes, and a double quote,
    // dollar sign, backtick or backslash would break or change it. It all sits on one line, where
    // a -- comment would swallow the closing "end". The return must come last. Lua tables start at
    // 1 here, so get(i) becomes v[i + 1]. The quicksort midpoint avoids the // operator, which
    // LuaJIT lacks: lo = 0, hi = 5 gives (5 - 1) / 2 + 1 = 3, the element the script reaches as
    // get(2). Division makes a float in Lua 5.4, so a returned quotient would print as 3.0, not 3.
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
    {"objects with methods",
     "moveBall(b, w, h) { b.x += b.vx; b.y += b.vy;"
     " if (b.x < 0 || b.x >= w) { b.vx = -b.vx; b.x += 2 * b.vx; b.hits += 1; }"
     " if (b.y < 0 || b.y >= h) { b.vy = -b.vy; b.y += 2 * b.vy; b.hits += 1; } }\r\n"
     "ballEnergy(b) { return b.vx * b.vx + b.vy * b.vy; }\r\n"
     "makeBall(i) { object b = newObject(); b.addProperty(\"x\", i * 7 % 640);"
     " b.addProperty(\"y\", i * 13 % 480); b.addProperty(\"vx\", i % 5 - 2);"
     " b.addProperty(\"vy\", i % 7 - 3); b.addProperty(\"hits\", 0); return b; }\r\n"
     "run() { list balls[200]; for (int i = 0; i < 200; i++) { balls[i] = makeBall(i); }"
     " int e = 0; for (int step = 0; step < 20000; step++) {"
     " for (int i = 0; i < 200; i++) { object b = balls[i]; if (b != null) { moveBall(b, 640, 480); } }"
     " if (step % 100 == 0) { for (int i = 0; i < 200; i++) { e = (e + ballEnergy(balls[i])) % 1000003; } } }"
     " int hits = 0; for (int i = 0; i < 200; i++) { object b = balls[i]; hits += b.hits + b.x + b.y; }"
     " return hits * 1000 + e % 1000; }",
     "local Ball = {} Ball.__index = Ball"
     " function Ball:move(w, h) self.x = self.x + self.vx self.y = self.y + self.vy"
     " if self.x < 0 or self.x >= w then self.vx = -self.vx self.x = self.x + 2 * self.vx self.hits = "
     "self.hits + 1 end"
     " if self.y < 0 or self.y >= h then self.vy = -self.vy self.y = self.y + 2 * self.vy self.hits = "
     "self.hits + 1 end end"
     " function Ball:energy() return self.vx * self.vx + self.vy * self.vy end"
     " local function makeBall(i) return setmetatable({x = i * 7 % 640, y = i * 13 % 480,"
     " vx = i % 5 - 2, vy = i % 7 - 3, hits = 0}, Ball) end"
     " local balls = {} for i = 0, 199 do balls[i] = makeBall(i) end"
     " local e = 0 for step = 0, 19999 do"
     " for i = 0, 199 do local b = balls[i] if b ~= nil then b:move(640, 480) end end"
     " if step % 100 == 0 then for i = 0, 199 do e = (e + balls[i]:energy()) % 1000003 end end end"
     " local hits = 0 for i = 0, 199 do local b = balls[i] hits = hits + b.hits + b.x + b.y end"
     " return hits * 1000 + e % 1000"},
    {"quicksort on a vector",
     "partition(v, lo, hi) { int pivot = v.get((lo + hi) / 2); int i = lo; int j = hi;"
     " while (i <= j) { while (v.get(i) < pivot) i++; while (v.get(j) > pivot) j--;"
     " if (i <= j) { int t = v.get(i); v.set(i, v.get(j)); v.set(j, t); i++; j--; } }"
     " return i; }\r\n"
     "quicksort(v, lo, hi) { while (lo < hi) { int i = partition(v, lo, hi);"
     " if (i - 1 - lo < hi - i) { quicksort(v, lo, i - 1); lo = i; }"
     " else { quicksort(v, i, hi); hi = i - 1; } } }\r\n"
     "run() { int seed = 7; int s = 0; object v = newVector();"
     " for (int i = 0; i < 20000; i++) { v.add(0); }"
     " for (int k = 0; k < 36; k++) {"
     " for (int i = 0; i < 20000; i++) { seed = (seed * 75 + 74) % 65537; v.set(i, seed); }"
     " quicksort(v, 0, v.size() - 1);"
     " for (int i = 1; i < v.size(); i++) { if (v.get(i - 1) > v.get(i)) return -1; }"
     " for (int i = 0; i < v.size(); i += 97) { s = (s + v.get(i) * (i % 13)) % 1000003; } }"
     " return s; }",
     "local function partition(v, lo, hi) local pivot = v[(lo + hi - (lo + hi) % 2) / 2 + 1]"
     " local i, j = lo, hi"
     " while i <= j do while v[i + 1] < pivot do i = i + 1 end while v[j + 1] > pivot do j = j - 1 end"
     " if i <= j then v[i + 1], v[j + 1] = v[j + 1], v[i + 1] i = i + 1 j = j - 1 end end"
     " return i end"
     " local function quicksort(v, lo, hi) while lo < hi do local i = partition(v, lo, hi)"
     " if i - 1 - lo < hi - i then quicksort(v, lo, i - 1) lo = i"
     " else quicksort(v, i, hi) hi = i - 1 end end end"
     " local seed, s, v = 7, 0, {} for i = 1, 20000 do v[i] = 0 end"
     " for k = 1, 36 do"
     " for i = 1, 20000 do seed = (seed * 75 + 74) % 65537 v[i] = seed end"
     " quicksort(v, 0, #v - 1)"
     " for i = 2, #v do if v[i - 1] > v[i] then return -1 end end"
     " for i = 0, #v - 1, 97 do s = (s + v[i + 1] * (i % 13)) % 1000003 end end"
     " return s"},
    {"2-d lists",
     "run() { list grid[64]; list next[64];"
     " for (int y = 0; y < 64; y++) { list row[64]; list other[64]; grid[y] = row; next[y] = other;"
     " for (int x = 0; x < 64; x++) { if ((x * 7 + y * 3) % 5 == 0 || (x + y) % 11 == 0) row[x] = 1; } }"
     " for (int gen = 0; gen < 1000; gen++) {"
     " for (int y = 0; y < 64; y++) { int up = (y + 63) % 64; int down = (y + 1) % 64;"
     " for (int x = 0; x < 64; x++) { int left = (x + 63) % 64; int right = (x + 1) % 64;"
     " int n = grid[up][left] + grid[up][x] + grid[up][right] + grid[y][left] + grid[y][right]"
     " + grid[down][left] + grid[down][x] + grid[down][right];"
     " if (n == 3 || (n == 2 && grid[y][x] == 1)) next[y][x] = 1; else next[y][x] = 0; } }"
     " list t = grid; grid = next; next = t; }"
     " int alive = 0; for (int y = 0; y < 64; y++) for (int x = 0; x < 64; x++) alive += grid[y][x] * (x + "
     "y);"
     " return alive; }",
     "local grid, nxt = {}, {}"
     " for y = 0, 63 do local row, other = {}, {} grid[y] = row nxt[y] = other"
     " for x = 0, 63 do other[x] = 0 if (x * 7 + y * 3) % 5 == 0 or (x + y) % 11 == 0 then row[x] = 1 else "
     "row[x] = 0 end end end"
     " for gen = 1, 1000 do"
     " for y = 0, 63 do local up, down = (y + 63) % 64, (y + 1) % 64"
     " for x = 0, 63 do local left, right = (x + 63) % 64, (x + 1) % 64"
     " local n = grid[up][left] + grid[up][x] + grid[up][right] + grid[y][left] + grid[y][right]"
     " + grid[down][left] + grid[down][x] + grid[down][right]"
     " if n == 3 or (n == 2 and grid[y][x] == 1) then nxt[y][x] = 1 else nxt[y][x] = 0 end end end"
     " grid, nxt = nxt, grid end"
     " local alive = 0 for y = 0, 63 do for x = 0, 63 do alive = alive + grid[y][x] * (x + y) end end"
     " return alive"},
    {"map counters",
     "run() { object counts = newMap(); int seed = 1;"
     " for (int i = 0; i < 2800000; i++) { seed = (seed * 75 + 74) % 65537;"
     " string word = \"w\" + seed % 500;"
     " if (counts.contains(word)) counts.put(word, counts.get(word) + 1); else counts.put(word, 1); }"
     " int s = 0; for (int j = 0; j < 500; j++) { string key = \"w\" + j;"
     " if (counts.contains(key)) { int c = counts.get(key); s = (s + c * c) % 1000003; } }"
     " return s * 1000 + counts.size(); }",
     "local counts, n, seed = {}, 0, 1"
     " for i = 1, 2800000 do seed = (seed * 75 + 74) % 65537"
     " local word = 'w' .. seed % 500"
     " local c = counts[word] if c ~= nil then counts[word] = c + 1 else counts[word] = 1 n = n + 1 end end"
     " local s = 0 for j = 0, 499 do local c = counts['w' .. j] if c ~= nil then s = (s + c * c) % 1000003 "
     "end end"
     " return s * 1000 + n"},
    {"string search",
     "run() { string text = \"\"; int seed = 3;"
     " for (int i = 0; i < 4000; i++) { seed = (seed * 75 + 74) % 65537;"
     " text += SUBSTRING(\"abcdefgh\", seed % 8, seed % 8 + 1); }"
     " int found = 0; int n = LENGTH(text);"
     " for (int k = 0; k < 1400; k++) { string word = SUBSTRING(text, k * 37 % 3990, k * 37 % 3990 + 3);"
     " int at = INDEXOF(text, word, 0); while (at >= 0) { found++; at = INDEXOF(text, word, at + 1); }"
     " for (int i = 0; i + 2 < n; i++) { if (SUBSTRING(text, i, i + 1) == \"a\") {"
     " if (SUBSTRING(text, i, i + 2) == \"ab\") found += 2; } } }"
     " return found; }",
     "local parts, seed = {}, 3"
     " for i = 1, 4000 do seed = (seed * 75 + 74) % 65537"
     " parts[#parts + 1] = string.sub('abcdefgh', seed % 8 + 1, seed % 8 + 1) end"
     " local text = table.concat(parts) local found, n = 0, #text"
     " for k = 0, 1399 do local word = string.sub(text, k * 37 % 3990 + 1, k * 37 % 3990 + 3)"
     " local at = string.find(text, word, 1, true) while at do found = found + 1"
     " at = string.find(text, word, at + 1, true) end"
     " for i = 0, n - 3 do if string.sub(text, i + 1, i + 1) == 'a' then"
     " if string.sub(text, i + 1, i + 2) == 'ab' then found = found + 2 end end end end"
     " return found"},
    {"calls with several parameters",
     "clampAdd(a, b, low, high) { int s = a + b; if (s < low) return low; if (s > high) return high; return "
     "s; }\r\n"
     "mix(a, b, c, d, e) { return (a * 3 + b * 5 + c * 7 + d + e) % 10007; }\r\n"
     "tak(x, y, z) { if (y >= x) return z; return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y)); "
     "}\r\n"
     "run() { int s = 0; for (int i = 0; i < 5000000; i++) {"
     " s = clampAdd(s, i % 17 - 8, 0, 5000); s = mix(s, i, i % 3, 4, 5); }"
     " return s * 100 + tak(18, 12, 6); }",
     "local function clampAdd(a, b, low, high) local s = a + b if s < low then return low end"
     " if s > high then return high end return s end"
     " local function mix(a, b, c, d, e) return (a * 3 + b * 5 + c * 7 + d + e) % 10007 end"
     " local function tak(x, y, z) if y >= x then return z end"
     " return tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y)) end"
     " local s = 0 for i = 0, 4999999 do"
     " s = clampAdd(s, i % 17 - 8, 0, 5000) s = mix(s, i, i % 3, 4, 5) end"
     " return s * 100 + tak(18, 12, 6)"},
};

// "newMap", "newVector", "new3DVector" and "newObject" for the programs.
class CBenchWrapper : public scripts::CCommandWrapper {
public:
    // Adds one native command per name to the global repository, which is used without a check and
    // so must already have been created. The runner makes a new repository and a new wrapper for
    // every program, so these names have to be registered again each time, before the program's
    // run() is called.
    void registerCommands() override {
        // The position in this array is the command's id, and execute() switches on the same
        // numbers: "newVector" is 1 and makes a CVector. Reordering the names without the cases
        // would hand scripts the wrong kind of object. The array itself ends with the function,
        // but the literals it points to last for the whole program.
        const char* names[] = {"newMap", "newVector", "new3DVector", "newObject"};
        // The bound is written out by hand, so a fifth name needs a 5 here as well as its own case
        // in execute(). All four commands are given this one wrapper, which tells them apart by id
        // alone.
        for (int i = 0; i < 4; ++i)
            scripts::g_commandRepository->addCommand(new scripts::CNativeCommand(names[i], i, 0, this));
    }
    // Makes a fresh object on every call, so two calls of newVector() in a script never share
    // elements; "vector add size get" relies on this to start each of its 120 passes with an empty
    // vector. The argument list is not looked at, because none of the four commands takes anything
    // from the script.
    scripts::CValue* execute(int id, scripts::ValueList*) override {
        // Held by the base type so that the four kinds can share the single return below; each
        // class converts to it.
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
        // Takes id 3, "newObject", and also any id without a case of its own, so the pointer is
        // never null when it reaches the pool. A new command that lacks a case would quietly
        // produce a plain object here.
        default:
            object = new scripts::CScriptObject();
            break;
        }
        // Scripts handle values, not bare objects, so the pool wraps the new object in a CValue.
        // The pool must be the one made for the current program: the runner deletes it after each
        // program and creates another before the next.
        return scripts::g_valuePool->newObject(object);
    }
};

} // namespace bench
