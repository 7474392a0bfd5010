// Floor and float rectangles, lines and the commands that make them, and the drop area's slot
// grid.
#include "graphic_objects_fixture.h"

using namespace objtest;

namespace {

class SmallObjects : public GraphicObjectsSuite {
protected:
    // Evaluates and holds the object an expression makes.
    template <typename T> T* Made(const std::string& expression) {
        // The value goes into held before the cast, so the object stays alive for the test and the
        // raw pointer returned here needs no release. When the object is of another type the cast
        // gives null, which is why callers assert on the result first.
        scripts::CValue* value = scripts::EvaluateExpression(expression, scripts::g_globalContext);
        held.push_back(std::make_unique<scripts::ValueHolder>(value));
        return dynamic_cast<T*>(value->toObject());
    }
    // The error text of a method call, or "<no error>".
    static std::string CallError(scripts::CScriptObject* object, const std::string& method,
                                 scripts::ValueList args) {
        // The arguments move into Call, so the caller's list must not be used afterwards. Only
        // script exceptions become text; an exception of another type leaves the helper and fails
        // the test.
        try {
            Call(object, method, std::move(args));
        } catch (const scripts::CScriptException& e) {
            return e.GetMessage();
        }
        return "<no error>";
    }
    static std::string Prop(scripts::CScriptObject* object, const char* name) {
        scripts::ValueHolder v(object->getProperty(name));
        return v->toString();
    }
    // Reads the color of the first vertex straight from the buffer of the drawing. The line must
    // already have a wireframe, since the pointer is followed without a check.
    static std::uint32_t LineColor(game::CLine* line) {
        const auto* buffer = line->GetWireframe()->GetVertexBuffer();
        const auto* vertices = reinterpret_cast<const graphic::LineVertex*>(buffer->Data());
        return vertices[0].color;
    }
};

TEST_F(SmallObjects, RectanglesCarryTheirCorners) {
    auto* floor = Made<game::CFloorRect>("createFloorRect(1, 2, 3, 4, 5, 6)");
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(floor->GetCorners(), (std::array<float, 6>{1, 2, 3, 4, 5, 6}));
    // An object made without corner values reads as six zeros rather than failing.
    auto* plain = Make<game::CFloorRect>("CFloorRect");
    EXPECT_EQ(plain->GetCorners(), (std::array<float, 6>{}));
    // The assignment of a map is accepted; the type is checked when GetCorners reads the property.
    // The inner try compares the message and throws again, so that EXPECT_THROW still sees the
    // exception.
    Set(plain, "v1", scripts::g_valuePool->newObject(new scripts::CMap()));
    EXPECT_THROW(
        {
            try {
                plain->GetCorners();
            } catch (const scripts::CScriptException& e) {
                EXPECT_EQ(e.GetMessage(), "Invalid type of input object.");
                throw;
            }
        },
        scripts::CScriptException);

    auto* rect = Made<game::CRect>("createFloatRect(1.5, 2, 3, 4)");
    ASSERT_NE(rect, nullptr);
    // The four sides are joined into one string, so a swapped pair shows up in a single
    // comparison.
    EXPECT_EQ(Prop(rect, "left") + " " + Prop(rect, "top") + " " + Prop(rect, "right") + " " +
                  Prop(rect, "bottom"),
              "1.5 2 3 4");
}

TEST_F(SmallObjects, LinesTurnTheirChannelsIntoBytesAndRedrawOnEveryAssignment) {
    // 1.2, 0.5, -1, 1 -> red 255, green 128, blue 0, alpha 255.
    auto* line = Made<game::CLine>("drawLine(1, 2, 3, 4, 2, 3, 1.2, 0.5, -1, 1)");
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->GetWireframe(), nullptr);
    // The bytes are packed as alpha, red, green, blue from the top: ff, ff, 80, 00. Red 1.2 and
    // blue -1 are clamped to the ends of the range, and 0.5 * 255 = 127.5 rounds up to 128.
    EXPECT_EQ(LineColor(line), 0xffff8000u);
    EXPECT_FLOAT_EQ(line->GetWireframe()->GetPosition().x, 1.0f);
    // The property reads back the rounded byte as a fraction, not the 0.5 that was passed in.
    EXPECT_EQ(Prop(line, "g"), "0.501961"); // 128 / 255

    auto* line2 = Made<game::CLine>(
        "DrawLine2(create3DVector(0, 0, 0), create3DVector(1, 1, 1), 1.2, 0.5, -1, 1, true)");
    ASSERT_NE(line2, nullptr);
    EXPECT_EQ(LineColor(line2), 0xffff8000u);
    EXPECT_TRUE(line2->GetWireframe()->m_ignoreZBuffer);
    EXPECT_EQ(Prop(line2, "IgnoreZBuffer"), "true");
    // A first argument that is a number and no vector is refused, and the message ends with the
    // name of the function called.
    EXPECT_EQ(scripts->EvalError("DrawLine2(1, create3DVector(1, 1, 1), 1, 1, 1, 1, false)"),
              "Invalid type of input object: DrawLine2");

    // Each channel assigned draws a new line from the properties: what was done to the old
    // drawing is gone, even when the new one gets the old one's address.
    const std::pair<float, std::uint32_t> reds[] = {{0.5f, 0x80}, {1.7f, 0xff}, {-3.0f, 0x00}};
    for (auto [r, red] : reds) {
        // The moved position serves as a mark. If the assignment below only recolored the old
        // drawing, x would stay 9; a new drawing starts at the x of the first point, which is 1.
        line->GetWireframe()->SetPosition(9.0f, 9.0f, 9.0f);
        Set(line, "r", F(r));
        EXPECT_FLOAT_EQ(line->GetWireframe()->GetPosition().x, 1.0f) << r;
        // Alpha ff and green 80 stay from the first drawing and only red changes: 0.5 gives
        // 0xff808000, 1.7 gives 0xffff8000 and -3 gives 0xff008000.
        EXPECT_EQ(LineColor(line), 0xff008000u | red << 16) << r;
    }
    // A point that is no vector fails and keeps the line.
    graphic::CGrObjectWireframe* kept = line->GetWireframe();
    scripts::CValue* map = scripts::g_valuePool->newObject(new scripts::CMap());
    try {
        line->setProperty("point1", map);
        FAIL() << "no error";
    } catch (const scripts::CScriptException& e) {
        // An assignment that throws has not taken the value over, so the test still has to release
        // the map itself.
        scripts::ReleaseValue(map);
        EXPECT_EQ(e.GetMessage(), "Invalid object type found for line point, expected 3DVector.");
    }
    EXPECT_EQ(line->GetWireframe(), kept);
}

// Adds calls on a drop area whose results are compared as text: a slot rectangle becomes
// "left,top,right,bottom" and any other result its own string, such as "null".
class DropAreas : public SmallObjects {
protected:
    std::string Drop(game::CDropArea* area, const std::string& method, float x, float y, int w, int h) {
        return Rect(area, method, {F(x), F(y), I(w), I(h)});
    }
    std::string Rect(game::CDropArea* area, const std::string& method, scripts::ValueList args) {
        // The arguments are passed by address and stay owned here. The guard releases them on
        // leaving the function, also when the invoked method throws. It is declared before the
        // result holder and so runs after it.
        struct Release {
            scripts::ValueList& values;
            ~Release() { scripts::ReleaseValues(values); }
        } release{args};
        scripts::ValueHolder result(area->invokeByName(method, &args));
        // The type is tested before toObject, so that a null result is never treated as an object.
        auto* rect = result->getType() == scripts::VT_OBJECT ? dynamic_cast<game::CRect*>(result->toObject())
                                                             : nullptr;
        if (!rect)
            return result->toString();
        return Prop(rect, "left") + "," + Prop(rect, "top") + "," + Prop(rect, "right") + "," +
               Prop(rect, "bottom");
    }
    // Registers the item over the slot rectangle.
    void Register(game::CDropArea* area, int l, int t, int r, int b, scripts::CValue* item) {
        Call(
            area, "registeritem",
            {scripts::g_valuePool->newObject(new game::CRect(float(l), float(t), float(r), float(b))), item});
    }
    // Takes column and row, both counted from 0, and gives the item as text, or "null" for a free
    // slot.
    std::string Item(game::CDropArea* area, int c, int r) { return Call(area, "getitem", {I(c), I(r)}); }
};

TEST_F(DropAreas, ItemsSnapToTheGridStayInsideAndNeedTheArea) {
    // The grid has its corner at (100, 100) and 5 by 4 slots of 39 units, so it ends at x = 100 +
    // 5 * 39 = 295.
    auto* area = Made<game::CDropArea>("createDropArea(\"bag\", 100, 100, 5, 4, 5, 4)");
    ASSERT_NE(area, nullptr);
    struct Case {
        float x, y;
        int w, h;
        const char* result;
    };
    // The distance from the corner is divided by 39 and rounded to a slot. At x = 227 a 2 wide
    // item ends at 227 + 78 = 305, which is 10 past the edge and allowed; at 266 it ends at 344,
    // 49 past the edge, and is refused. To the left an overhang of 15 passes and one of 20 does
    // not.
    const Case cases[] = {
        {120, 100, 2, 1, "1,0,3,1"},    // 20 / 39 rounds up
        {119, 100, 2, 1, "0,0,2,1"},    // 19 / 39 rounds down
        {119.5f, 100, 2, 1, "1,0,3,1"}, // exactly a half rounds up
        {227, 100, 2, 1, "3,0,5,1"},    // overhanging within the border: pushed back
        {266, 100, 2, 1, "null"},       // beyond the border
        {85, 85, 1, 1, "0,0,1,1"},      // within the top-left border
        {80, 100, 1, 1, "null"},        {100, 100, 6, 1, "null"}, // wider than the area
        {100, 100, 5, 4, "0,0,5,4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Drop(area, "trydropitem", c.x, c.y, c.w, c.h), c.result) << c.x << "," << c.y;
    EXPECT_EQ(Call(area, "getposition"), Call(area, "getposition"));
    EXPECT_EQ(Call(area, "issingleslot"), "false");

    // Wider borders: an item can fit and still lie only in the border.
    Call(area, "setborders", {F(50), F(50), F(50), F(50)});
    // The item starts at 300, past the grid's end at 295, so it covers no slot although the border
    // of 50 would hold it. Starting at 290 it still touches the grid: 190 / 39 = 4.87 rounds to 5
    // and is pushed back to the last column, 4.
    EXPECT_EQ(Drop(area, "trydropitem", 300, 100, 1, 1), "null");
    EXPECT_EQ(Drop(area, "checkplacing", 300, 100, 1, 1), "null");
    EXPECT_EQ(Drop(area, "trydropitem", 290, 100, 1, 1), "4,0,5,1");
    // -1 keeps a border: only the right one goes.
    Call(area, "setborders", {F(-1), F(-1), F(0), F(-1)});
    // With the right border at 0 the overhang of 10 that passed above is now too much.
    EXPECT_EQ(Drop(area, "trydropitem", 227, 100, 2, 1), "null");
    // The left border is still 50. From 70 the item reaches 109 and touches the grid; from 60 it
    // ends at 99, just short of it.
    EXPECT_EQ(Drop(area, "trydropitem", 70, 70, 1, 1), "0,0,1,1");
    EXPECT_EQ(Drop(area, "trydropitem", 60, 60, 1, 1), "null"); // only in the border
    // Conversion errors are caught too.
    EXPECT_EQ(Rect(area, "trydropitem", {S("a"), F(0), scripts::g_valuePool->newNull(), I(1)}), "null");
}

TEST_F(DropAreas, SlotsShareTheirItemAndOnlyFreeSlotsTakeDrops) {
    auto* area = Made<game::CDropArea>("createDropArea(\"bag\", 0, 0, 5, 4, 5, 4)");
    // Right and bottom are exclusive, so this rectangle covers columns 1, 2 and 3 of row 0.
    Register(area, 1, 0, 4, 1, S("sword"));
    // 39 / 39 is column 1, which is taken. trydropitem looks at the items and refuses, while
    // checkplacing answers for the position alone.
    EXPECT_EQ(Drop(area, "trydropitem", 39, 0, 1, 1), "null");
    EXPECT_EQ(Drop(area, "checkplacing", 39, 0, 1, 1), "1,0,2,1");
    for (int c : {1, 2, 3})
        EXPECT_EQ(Item(area, c, 0), "sword") << c;
    EXPECT_EQ(Item(area, 0, 0), "null");

    // Freeing one slot keeps the item in the others.
    Call(area, "unregisteritem", {I(2), I(0), I(1), I(1)});
    EXPECT_EQ(Item(area, 2, 0), "null");
    EXPECT_EQ(Item(area, 1, 0), "sword");
    EXPECT_EQ(Item(area, 3, 0), "sword");
    // 78 / 39 is column 2, the slot just freed, so the drop is accepted between two slots that are
    // still taken.
    EXPECT_EQ(Drop(area, "trydropitem", 78, 0, 1, 1), "2,0,3,1");

    // A rectangle reaching outside the grid changes nothing.
    EXPECT_EQ(CallError(area, "registeritem",
                        {scripts::g_valuePool->newObject(new game::CRect(3, 0, 6, 1)), S("axe")}),
              "CDropArea::registerItem::Coords outside size of area.");
    // Columns 3 and 4 lie inside the grid and only column 5 does not. Both keep their state, so
    // the whole rectangle is checked before a slot is written.
    EXPECT_EQ(Item(area, 3, 0), "sword");
    EXPECT_EQ(Item(area, 4, 0), "null");
    // 3 + 3 = 6 passes the 5 columns, and the item in column 3 survives the refused call.
    EXPECT_EQ(CallError(area, "unregisteritem", {I(3), I(0), I(3), I(1)}),
              "CDropArea::unregisterItem::Coords outside size of area.");
    EXPECT_EQ(Item(area, 3, 0), "sword");
    // The columns run from 0 to 4, so 5 is the first one outside.
    EXPECT_EQ(CallError(area, "getitem", {I(5), I(0)}), "CDropArea::getItem::Coords outside size of area.");
    EXPECT_EQ(CallError(area, "registeritem", {I(1), S("axe")}),
              "CDropArea::registerItem::A CRect object required (what you get in call to tryDropItem)");

    Call(area, "clearitems");
    // Column 2 was freed earlier, which leaves 1 and 3 to show that the clearing worked.
    for (int c : {1, 3})
        EXPECT_EQ(Item(area, c, 0), "null");
}

TEST_F(DropAreas, ASingleSlotAreaHoldsOneItemOfAnySizeAtTheOrigin) {
    // The last two arguments make one slot, while 2 and 3 give the area a size of its own. That
    // combination switches the area to single slot behavior.
    auto* area = Made<game::CDropArea>("createDropArea(\"hand\", 0, 0, 2, 3, 1, 1)");
    EXPECT_EQ(Call(area, "issingleslot"), "true");
    // Neither the position nor the item's size of 2 by 2 shows in the result: the answer is the
    // one slot at the origin.
    EXPECT_EQ(Drop(area, "trydropitem", 10, 40, 2, 2), "0,0,1,1");
    Register(area, 0, 0, 1, 1, S("rifle"));
    EXPECT_EQ(Item(area, 0, 0), "rifle");
    EXPECT_EQ(Drop(area, "trydropitem", 0, 0, 1, 1), "null");
    // Any other corner is outside the one slot.
    EXPECT_EQ(CallError(area, "registeritem",
                        {scripts::g_valuePool->newObject(new game::CRect(1, 0, 2, 1)), S("axe")}),
              "CDropArea::registerItem::Coords outside size of area.");
    EXPECT_EQ(Item(area, 0, 0), "rifle");
    // A width and height of 2 by 3 would pass the edge of a one slot grid, but in a single slot
    // area they are accepted and free the slot.
    Call(area, "unregisteritem", {I(0), I(0), I(2), I(3)});
    EXPECT_EQ(Item(area, 0, 0), "null");
}

} // namespace
