// The storage of script vectors: growth across many sizes, elements moved by inserts and removals
// in the middle, vectors copied after growing, and the values elements own let go exactly once.
#include "run_both_ways.h"
#include "script_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

std::string Text(const scripts::CVector& v) {
    std::string text;
    return v.toString(text);
}

// The text a vector of these element texts shows.
std::string Expected(const Lines& model) {
    std::string text = "scripts::CVector{";
    for (std::size_t i = 0; i < model.size(); ++i)
        text += (i ? "," : "") + model[i];
    return text + "}";
}

// Every third element is text (owned by the vector), the others numbers kept in place.
scripts::CValue* NewElement(int i, std::string& shown) {
    if (i % 3 == 0) {
        shown = "\"e" + std::to_string(i) + "\"";
        return scripts::g_valuePool->newString("e" + std::to_string(i));
    }
    if (i % 3 == 1) {
        shown = std::to_string(i);
        return scripts::g_valuePool->newInt(i);
    }
    scripts::CValue* v = scripts::g_valuePool->newFloat(static_cast<float>(i) + 0.5f);
    shown = v->sourceText();
    return v;
}

TEST(VectorStorage, GrowsInsertsAndRemovesInTheMiddleAtEverySize) {
    test::ScriptRunner runner;
    for (int n : {0, 1, 7, 8, 9, 15, 16, 17, 100, 1000, 2049}) {
        SCOPED_TRACE(n);
        scripts::CVector v;
        Lines model;
        std::string shown;
        for (int i = 0; i < n; ++i) {
            v.pushBack(NewElement(i, shown));
            model.push_back(shown);
        }
        // Inserts at the front, in the middle and at the end, each across a growth when the
        // size is a power of two.
        const std::pair<int, int> inserts[] = {{0, 3}, {n / 2, 6}, {n + 2, 9}, {(n + 3) / 3, 4}};
        for (auto [at, i] : inserts) {
            v.insert(at, NewElement(i, shown));
            model.insert(model.begin() + at, shown);
        }
        // Removals from the middle, the front and next to the end.
        for (int step = 0; step < 3; ++step) {
            const int count = static_cast<int>(model.size());
            const int at = step == 0 ? count / 2 : step == 1 ? 0 : count - 2;
            scripts::ValueHolder removed(v.removeAt(at));
            EXPECT_EQ(removed->sourceText(), model[at]);
            model.erase(model.begin() + at);
        }
        ASSERT_EQ(v.size(), model.size());
        EXPECT_EQ(Text(v), Expected(model));

        // Emptied from the middle, then grown again over the storage it kept.
        while (v.size() > 1) {
            std::size_t at = v.size() / 2;
            scripts::ValueHolder removed(v.removeAt(static_cast<int>(at)));
            model.erase(model.begin() + static_cast<long>(at));
        }
        for (int i = 0; i < n; ++i) {
            v.pushBack(NewElement(i, shown));
            model.push_back(shown);
        }
        EXPECT_EQ(Text(v), Expected(model));
        v.clear();
        EXPECT_TRUE(v.isEmpty());
        v.pushBack(NewElement(3, shown));
        EXPECT_EQ(Text(v), "scripts::CVector{\"e3\"}");
    }
}

// Records when it goes: the tag, and the size of the vector that held it at that moment.
class CWitness : public scripts::CScriptObject {
public:
    CWitness(int tag, scripts::CVector* vector, Lines* log, bool addsOnRelease = false)
        : m_tag(tag), m_vector(vector), m_log(log), m_addsOnRelease(addsOnRelease) {}
    ~CWitness() override {
        m_log->push_back(std::to_string(m_tag) + "@" + std::to_string(m_vector->size()));
        if (m_addsOnRelease)
            m_vector->pushBack(scripts::g_valuePool->newInt(m_tag));
    }

private:
    int m_tag;
    scripts::CVector* m_vector;
    Lines* m_log;
    bool m_addsOnRelease;
};

TEST(VectorStorage, ObjectElementsGoExactlyOnceAndInOrder) {
    test::ScriptRunner runner;
    scripts::CValuePool& pool = *scripts::g_valuePool;
    Lines log;
    {
        scripts::CVector v;
        // Enough elements that the storage grows several times while it holds objects.
        for (int i = 0; i < 40; ++i)
            v.pushBack(pool.newObject(new CWitness(i, &v, &log, i == 39)));
        {
            scripts::ValueHolder removed(v.removeAt(20));
            scripts::ValueHolder replaced(v.set(5, pool.newInt(0)));
            EXPECT_TRUE(log.empty());
        }
        EXPECT_EQ(log, (Lines{"5@39", "20@39"}));
        v.insert(10, pool.newObject(new CWitness(100, &v, &log)));
        EXPECT_EQ(v.size(), 40u);
        log.clear();
        // Clear lets the elements go after the vector is emptied, first to last; the last one
        // adds to the vector while it goes, and what it adds stays.
        v.clear();
        ASSERT_EQ(log.size(), 39u);
        EXPECT_EQ(log[0], "0@0");
        EXPECT_EQ(log[9], "100@0");
        EXPECT_EQ(log[20], "21@0");
        EXPECT_EQ(log[38], "39@0");
        EXPECT_EQ(Text(v), "scripts::CVector{39}");
        log.clear();
        v.pushBack(pool.newObject(new CWitness(7, &v, &log)));
    }
    // The destructor lets go of what is left, with the vector empty by then.
    EXPECT_EQ(log, Lines{"7@0"});
}

// Joins the lines with line breaks.
std::string Joined(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

// w copies v element by element; erase(2.5) compares as the element does, so the int 2 goes
// before the float 2.5 is met.
TEST(VectorStorage, ScriptsGrowCopyAndShrinkVectorsBothWays) {
    test::ExpectPinned(
        {
            {R"(init() {
    list sizes = {0, 1, 7, 8, 9, 17, 300, 2049};
    for (int k = 0; k < 8; k++) {
        int n = sizes[k];
        object v = create("CVector");
        for (int i = 0; i < n; i++) { if (i % 3 == 0) v.add("t" + i); else v.add(i); }
        v.insert(n / 2, -1); v.insert(0, "first"); v.insert(v.size(), 2.5);
        show(v.remove(n / 2 + 1)); show(v.remove(0));
        object w = create("CVector");
        for (int i = 0; i < v.size(); i++) w.add(v.get(i));
        w.set(0, "w"); w.erase(2.5); v.add(v.size());
        if (n < 10) { show(v); show(w); }
        else { show(v.size()); show(v.get(n / 2)); show(v.get(n - 1)); show(w.size()); show(w.get(n - 2)); }
        while (w.size() > 2) w.remove(w.size() / 2);
        for (int i = 0; i < 3; i++) w.add(w.size());
        show(w);
    }
})",
             R"(int -1
string "first"
object scripts::CVector{2.5,1}
object scripts::CVector{"w"}
object scripts::CVector{"w",1,2,3}
int -1
string "first"
object scripts::CVector{"t0",2.5,2}
object scripts::CVector{"w"}
object scripts::CVector{"w",1,2,3}
int -1
string "first"
object scripts::CVector{"t0",1,2,"t3",4,5,"t6",2.5,8}
object scripts::CVector{"w",1,"t3",4,5,"t6",2.5}
object scripts::CVector{"w",2.5,2,3,4}
int -1
string "first"
object scripts::CVector{"t0",1,2,"t3",4,5,"t6",7,2.5,9}
object scripts::CVector{"w",1,"t3",4,5,"t6",7,2.5}
object scripts::CVector{"w",2.5,2,3,4}
int -1
string "first"
object scripts::CVector{"t0",1,2,"t3",4,5,"t6",7,8,2.5,10}
object scripts::CVector{"w",1,"t3",4,5,"t6",7,8,2.5}
object scripts::CVector{"w",2.5,2,3,4}
int -1
string "first"
int 19
int 8
int 16
int 17
int 16
object scripts::CVector{"w",2.5,2,3,4}
int -1
string "first"
int 302
string "t150"
int 299
int 300
int 299
object scripts::CVector{"w",2.5,2,3,4}
int -1
string "first"
int 2051
int 1024
int 2048
int 2049
int 2048
object scripts::CVector{"w",2.5,2,3,4}
<no error>)"},
        },
        Joined);
}

} // namespace
