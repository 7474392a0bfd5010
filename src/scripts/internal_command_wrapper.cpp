/*
 * Implements the script language's built-in functions: arithmetic, random numbers and dice, text
 * and lists. One table ties each name to an id and an argument count; registration makes a command
 * from each row that refers back to the wrapper, and a call is then dispatched by that id.
 * Arguments arrive as values, are converted to numbers or text, and the result is made by the
 * value pool, which must therefore exist before a call. A few functions from number to number are
 * kept apart from the dispatch so that they can also be fetched and called without values.
 */
#include "scripts/internal_command_wrapper.h"

#include "core/string_helpers.h"
#include "platform/os/random.h"
#include "scripts/call_stack.h"
#include "scripts/script_exception.h"
#include "scripts/value_pool.h"

#include <cmath>
#include <cstring>

namespace scripts {

namespace {

// The id selects the code in execute(), so a new row needs a case there or it yields a null value.
// The code indexes as many arguments as `args` says without checking the count itself; the rows
// with -1 index none.
struct BuiltIn {
    const char* name;
    int id;
    int args;
};

// In registration order: VAL comes after FLOOR.
const BuiltIn kBuiltIns[] = {
    {"SQRT", 1, 1},      {"POW", 2, 2},        {"MIN", 3, 2},          {"MAX", 4, 2},
    {"ABS", 5, 1},       {"SIN", 6, 1},        {"COS", 7, 1},          {"TAN", 8, 1},
    {"ASIN", 9, 1},      {"ACOS", 10, 1},      {"ATAN", 11, 2},        {"EXP", 12, 1},
    {"LOG", 13, 1},      {"LOG10", 14, 1},     {"RAND", 15, 1},        {"TOF", 16, 1},
    {"TRUNC", 17, 1},    {"ROUND", 18, 1},     {"CEIL", 19, 1},        {"FLOOR", 20, 1},
    {"VAL", 23, 1},      {"SUBSTRING", 21, 3}, {"INDEXOF", 22, 3},     {"TOKENIZE", 24, 2},
    {"SGN", 25, 1},      {"LENGTH", 26, 1},    {"MERGELISTS", 27, -1}, {"GETSTACKTRACE", 28, -1},
    {"STRSUBST", 29, 3}, {"LOWERCASE", 30, 1}, {"UPPERCASE", 31, 1},   {"TRIM", 32, 1},
    {"CLAMP01", 33, 1},  {"CLAMP11", 34, 1},   {"CLAMP", 35, 3},       {"SQR", 36, 1},
    {"DICE", 37, 1},     {"DICEMAX", 38, 1},   {"DICEMIN", 39, 1},     {"LERP", 40, 3}};

CValue* Float(double v) {
    return g_valuePool->newFloat(static_cast<float>(v));
}
CValue* Int(std::int32_t v) {
    return g_valuePool->newInt(v);
}
CValue* Text(std::string&& v) {
    return g_valuePool->newString(std::move(v));
}

// Arguments come in as floats and are computed on as doubles; Float() narrows the result again.
double F(const ValueList& a, int i) {
    return static_cast<double>(a[i]->toFloat());
}

// The values compare themselves, and the chosen one is cloned so the result is separate from the
// arguments. When the comparison is false the second is taken, so MIN of two equal values gives a
// copy of the second.
CValue* Choose(CValue* a, CValue* b, bool takeLess) {
    CValue* result = takeLess ? a->less(b) : a->greater(b);
    // A comparison may answer in one of its operands, which stay the caller's.
    ValueHolder owned(result != a && result != b ? result : nullptr);
    return g_valuePool->clone(result->toBool() ? a : b);
}

// For -2.5 the whole part is -2 and the fraction 0.5, so the result is -3; floor(x + 0.5) would
// give -2.
std::int32_t Round(double x) {
    // Halves round away from zero, on both sides of zero.
    double whole = std::trunc(x);
    double fraction = std::fabs(x - whole);
    if (fraction >= 0.5)
        whole += x < 0 ? -1.0 : 1.0;
    return FloatToInt(whole);
}

int Random() {
    return plat::os::Rand();
}

// The parts of a text such as "2d6+3": count 2, sides 6, bonus 3.
struct Dice {
    std::int32_t count = 0, sides = 0, bonus = 0;
    bool hasD = false;
};

Dice ParseDice(const std::string& text) {
    Dice d;
    d.count = ParseLeadingInt(text);
    std::size_t at = text.find('d');
    // Without a 'd' the text is a plain number, and a bonus is not looked for.
    if (at == std::string::npos)
        return d;
    d.hasD = true;
    d.sides = ParseLeadingInt(text.substr(at + 1));
    std::size_t plus = text.find('+');
    if (plus != std::string::npos)
        d.bonus = ParseLeadingInt(text.substr(plus + 1));
    return d;
}

// Keeps the low 32 bits, so a sum of 2147483648 becomes -2147483648.
std::int32_t WrapAdd(std::int64_t a) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a));
}

// An integer argument is its own result for all three dice functions, as is the leading number of
// a text without a 'd'.
CValue* DiceValue(int id, CValue* arg) {
    if (arg->getType() == VT_INT)
        return Int(arg->toInt());
    Dice d = ParseDice(arg->toString());
    if (!d.hasD)
        return Int(d.count);
    switch (id) {
    case 37: {
        // The sum is kept in 64 bits and cut down only at the end. A remainder of 0 counts as a
        // roll of 1.
        std::int64_t total = d.bonus;
        // A die without sides adds nothing.
        if (d.sides > 0)
            for (std::int32_t i = 0; i < d.count; ++i)
                total += Random() % d.sides + 1;
        return Int(WrapAdd(total));
    }
    // Every die at its highest: "2d6+3" gives 3 + 2 * 6 = 15.
    case 38:
        return Int(
            WrapAdd(static_cast<std::int64_t>(d.bonus) + static_cast<std::int64_t>(d.count) * d.sides));
    // Every die showing 1: "2d6+3" gives 2 + 3 = 5.
    default:
        return Int(WrapAdd(static_cast<std::int64_t>(d.count) + d.bonus));
    }
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// `to` is exclusive: "script" from 1 to 4 gives "cri". The length is taken before a negative
// `from` is raised to 0, and in 64 bits so the subtraction cannot overflow.
std::string Substring(const std::string& s, std::int32_t from, std::int32_t to) {
    std::int64_t count = static_cast<std::int64_t>(to) - from;
    std::int64_t start = from < 0 ? 0 : from;
    if (count < 0)
        count = 0;
    // substr throws for a start beyond the end; a length that reaches too far it cuts itself.
    if (start >= static_cast<std::int64_t>(s.size()))
        return std::string();
    return s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count));
}

std::int32_t IndexOf(const std::string& s, const std::string& search, std::int32_t start) {
    // A start equal to the size is allowed, and an empty search text is found there.
    if (start < 0 || start > static_cast<std::int32_t>(s.size()))
        return -1;
    std::size_t at = s.find(search, static_cast<std::size_t>(start));
    return at == std::string::npos ? -1 : static_cast<std::int32_t>(at);
}

std::string Substitute(std::string s, const std::string& search, const std::string& replacement) {
    // An empty search text matches nothing.
    if (search.empty())
        return s;
    std::size_t pos = 0;
    while ((pos = s.find(search, pos)) != std::string::npos) {
        s.replace(pos, search.size(), replacement);
        // Continues after the inserted text; otherwise replacing "a" with "aa" would find its own
        // output and never end.
        pos += replacement.size();
    }
    return s;
}

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b]))
        ++b;
    while (e > b && IsSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// A run of separators counts as one and no empty tokens arise: ",a,,b," split at "," gives "a" and
// "b".
CValue* Tokenize(const std::string& s, const std::string& separators) {
    auto* values = new ValueList;
    CValue* list = g_valuePool->newList(new CListWrapper(values));
    auto isSeparator = [&](char c) { return separators.find(c) != std::string::npos; };
    std::size_t p = 0;
    while (p < s.size()) {
        while (p < s.size() && isSeparator(s[p]))
            ++p;
        if (p >= s.size())
            break;
        std::size_t end = p;
        while (end < s.size() && !isSeparator(s[end]))
            ++end;
        values->push_back(g_valuePool->newString(s.substr(p, end - p)));
        // Steps over the separator that ended the token; after the last token this may pass the
        // size, which ends the loop.
        p = end + 1;
    }
    return list;
}

CValue* MergeLists(const ValueList* args) {
    auto* values = new ValueList;
    // The holder frees the unfinished list if a clone throws.
    ValueHolder list(g_valuePool->newList(new CListWrapper(values)));
    if (args)
        for (CValue* arg : *args) {
            CListWrapper* source = arg->toList();
            if (!source)
                continue;
            // Elements are cloned so that the merged list does not share them with its sources;
            // arguments that are not lists are skipped.
            for (CValue* v : *source->values)
                values->push_back(g_valuePool->clone(v));
        }
    return list.release();
}

} // namespace

void CInternalCommandWrapper::registerCommands() {
    for (const BuiltIn& b : kBuiltIns) {
        auto* command = new CNativeCommand(b.name, b.id, b.args, this);
        try {
            g_commandRepository->addCommand(command);
        } catch (...) {
            // A command that could not be added is still ours to delete; those added before it
            // stay registered.
            delete command;
            throw;
        }
    }
}

// Null means the id has no such form. An id answered here never reaches the switch in execute().
CInternalCommandWrapper::NumberFunction CInternalCommandWrapper::PureNumberFunction(int id) {
    switch (id) {
    case 1:
        return [](double x) { return std::sqrt(x); };
    case 5:
        return [](double x) { return std::fabs(x); };
    case 6:
        return [](double x) { return std::sin(x); };
    case 7:
        return [](double x) { return std::cos(x); };
    case 8:
        return [](double x) { return std::tan(x); };
    default:
        return nullptr;
    }
}

CValue* CInternalCommandWrapper::execute(int id, ValueList* args) {
    static const ValueList kNone;
    const ValueList& a = args ? *args : kNone;
    if (NumberFunction f = PureNumberFunction(id))
        return Float(f(F(a, 0)));
    // Text arguments are read in place where they are strings already; the buffers hold the text
    // of the others.
    switch (id) {
    case 2:
        return Float(std::pow(F(a, 0), F(a, 1)));
    case 3:
        return Choose(a[0], a[1], true);
    case 4:
        return Choose(a[0], a[1], false);
    case 9: {
        double x = F(a, 0);
        // Outside the interval asin would give NaN, so the script gets an error instead. A NaN
        // argument passes both comparisons and comes out as NaN.
        if (x < -1.0 || x > 1.0)
            throw CScriptException("asin parameter out of interval <-1,1>");
        return Float(std::asin(x));
    }
    case 10: {
        double x = F(a, 0);
        if (x < -1.0 || x > 1.0)
            throw CScriptException("acos parameter out of interval <-1,1>");
        return Float(std::acos(x));
    }
    case 11:
        // The signs of both arguments choose the quadrant: ATAN(1, -1) is about 2.356, and a
        // second argument of 0 needs no special case.
        return Float(std::atan2(F(a, 0), F(a, 1)));
    case 12:
        return Float(std::exp(F(a, 0)));
    case 13:
        return Float(std::log(F(a, 0)));
    case 14:
        return Float(std::log10(F(a, 0)));
    case 15: {
        std::int32_t n = a[0]->toInt();
        // Avoids a division by zero: RAND(0) answers 0.
        if (n <= 0)
            n = 1;
        return Int(Random() % n);
    }
    case 16:
        return g_valuePool->newFloat(a[0]->toFloat());
    case 17:
        return Int(a[0]->toInt());
    case 18:
        return Int(Round(F(a, 0)));
    case 19:
        return Int(FloatToInt(std::ceil(F(a, 0))));
    case 20:
        return Int(FloatToInt(std::floor(F(a, 0))));
    case 21: {
        std::string text;
        return Text(Substring(TextOf(a[0], text), a[1]->toInt(), a[2]->toInt()));
    }
    case 22: {
        // Both texts are in use at once, so each needs its own buffer.
        std::string text, other;
        return Int(IndexOf(TextOf(a[0], text), TextOf(a[1], other), a[2]->toInt()));
    }
    case 23: {
        std::string text;
        return Float(ParseLeadingFloat(TextOf(a[0], text)));
    }
    case 24: {
        std::string text, other;
        return Tokenize(TextOf(a[0], text), TextOf(a[1], other));
    }
    case 25: {
        float x = a[0]->toFloat();
        // NaN fails both comparisons and gives 1.
        return Int(x < 0.0f ? -1 : (x == 0.0f ? 0 : 1));
    }
    case 26: {
        std::string text;
        return Int(static_cast<std::int32_t>(TextOf(a[0], text).size()));
    }
    case 27:
        return MergeLists(args);
    case 28:
        return Text(CallStackText(nullptr));
    case 29:
        return Text(Substitute(a[0]->toString(), a[1]->toString(), a[2]->toString()));
    case 30: {
        std::string text;
        return Text(ToLower(TextOf(a[0], text)));
    }
    case 31: {
        std::string text;
        return Text(ToUpper(TextOf(a[0], text)));
    }
    case 32: {
        std::string text;
        return Text(Trim(TextOf(a[0], text)));
    }
    case 33: {
        float x = a[0]->toFloat();
        return g_valuePool->newFloat(x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x));
    }
    case 34: {
        float x = a[0]->toFloat();
        return g_valuePool->newFloat(x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x));
    }
    case 35: {
        float x = a[0]->toFloat(), low = a[1]->toFloat(), high = a[2]->toFloat();
        // The upper limit is applied last and wins when the limits cross: CLAMP(5, 10, 1) raises 5
        // to 10, then answers 1.
        float m = low > x ? low : x;
        return g_valuePool->newFloat(high < m ? high : m);
    }
    case 36: {
        double x = F(a, 0);
        return Float(x * x);
    }
    case 37:
    case 38:
    case 39:
        return DiceValue(id, a[0]);
    case 40: {
        double x = F(a, 0), y = F(a, 1), t = F(a, 2);
        // The factor is not limited to 0 to 1: LERP(10, 20, 1.5) gives 25.
        return Float(x + (y - x) * t);
    }
    default:
        return g_valuePool->newNull();
    }
}

} // namespace scripts
