// The billboard object over a renderer: when its graphic billboard is made, what an update
// applies, its methods, and the colour object.
#include "graphic_objects_fixture.h"

#include <tuple>
#include <utility>

using namespace objtest;

namespace {

// Drives the script-side billboard through property assignments and method calls, then inspects
// the graphic billboard it owns in the renderer. Assignments are collected until "update", which
// makes the graphic object, changes it in place or replaces it, depending on which properties
// changed. GetGraphicObject is therefore null before the first effective update, and a pointer
// taken from it must be fetched again after a change of size or grid. The group helpers look into
// the renderer's scene to show where a billboard was stored.
class Billboards : public GraphicObjectsSuite {
protected:
    game::CBillboard* Billboard() { return Make<game::CBillboard>("CBillboard"); }
    static std::vector<graphic::CGroupableObject*> Members(int group) {
        return graphic->GetScene()->GetGroup(group)->GetMembers();
    }
    // Compares addresses only and never dereferences the object.
    static bool InGroup(int group, graphic::CGroupableObject* object) {
        const auto members = Members(group);
        return std::find(members.begin(), members.end(), object) != members.end();
    }
};

TEST_F(Billboards, TheGraphicBillboardIsMadeByAnUpdateAndMadeAnewOnlyForSizeAndGrid) {
    game::CBillboard* board = Billboard();
    EXPECT_EQ(Call(board, "update"), "null"); // nothing changed yet
    EXPECT_EQ(board->GetGraphicObject(), nullptr);
    Set(board, "texture", S("quads.dds"));
    Set(board, "sizeX", F(2.0f));
    Set(board, "sizeY", F(3.0f));
    Call(board, "update");
    // Kept so that later updates can be told apart: the same address means the billboard was
    // changed in place.
    graphic::CGrObjectBillBoard* first = board->GetGraphicObject();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(InGroup(graphic::GROUP_ALPHA, first));
    EXPECT_FLOAT_EQ(first->GetScale().x, 2.0f);
    EXPECT_EQ(first->GetTextureName(1), "quads.dds");

    // Position, rotation, colour, facing mode and visibility apply to the same billboard.
    Set(board, "x", F(1.0f));
    Set(board, "rotation", F(0.5f));
    Set(board, "g", F(0.25f));
    Set(board, "type", I(2));
    Set(board, "visible", B(false));
    Set(board, "storeInGroup", I(graphic::GROUP_AFTER_FOG));
    Call(board, "update");
    EXPECT_EQ(board->GetGraphicObject(), first);
    EXPECT_FLOAT_EQ(first->GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(first->GetRotation().x, 0.5f);
    EXPECT_FLOAT_EQ(first->m_material.diffuse.g, 0.25f);
    // One script colour feeds both the diffuse and the ambient part of the material.
    EXPECT_FLOAT_EQ(first->m_material.ambient.g, 0.25f);
    EXPECT_EQ(first->GetFacingMode(), 2);
    EXPECT_FALSE(first->m_shown);
    EXPECT_TRUE(InGroup(graphic::GROUP_ALPHA, first)); // the group is read only when one is made

    // Each of these makes a new one: it goes into the group storeInGroup names now and takes what
    // the property gives it. The group alternates, so that a billboard left in place shows even
    // when the new one gets the old one's address.
    using Check = bool (*)(graphic::CGrObjectBillBoard*);
    // Each row holds a property, a maker for its value and an optional check on the new billboard.
    // The rows build on each other: the grid goes from "plain2,1" to "plain2,3", and centring then
    // turns that into "cPlain2,3", so their order matters. "SIZEY" also shows that property names
    // ignore case. The lambdas capture nothing, which is what lets them convert to plain function
    // pointers.
    const std::tuple<const char*, scripts::CValue* (*)(), Check> rebuilding[] = {
        {"sizeX", [] { return F(4.0f); }, [](auto* made) { return made->GetScale().x == 4.0f; }},
        {"SIZEY", [] { return F(5.0f); }, [](auto* made) { return made->GetScale().y == 5.0f; }},
        {"horizontalParts", [] { return I(2); },
         [](auto* made) { return made->GetMeshName() == "plain2,1"; }},
        {"verticalParts", [] { return I(3); }, [](auto* made) { return made->GetMeshName() == "plain2,3"; }},
        {"overFog", [] { return B(true); }, nullptr}, // only the group shows it
        {"centeredGeometry", [] { return B(true); },
         [](auto* made) { return made->GetMeshName() == "cPlain2,3"; }},
    };
    // The billboard is still in the alpha group here, although storeInGroup already names the
    // other one, so the first round has to move it out of alpha.
    int from = graphic::GROUP_ALPHA;
    int to = graphic::GROUP_AFTER_FOG;
    for (const auto& [name, value, made] : rebuilding) {
        // This assignment alone would not move the billboard; the row's own property causes the
        // rebuilding that reads it.
        Set(board, "storeInGroup", I(to));
        Set(board, name, value());
        Call(board, "update");
        graphic::CGrObjectBillBoard* now = board->GetGraphicObject();
        ASSERT_NE(now, nullptr) << name;
        EXPECT_TRUE(InGroup(to, now)) << name;
        EXPECT_FALSE(InGroup(from, now)) << name;
        if (made) {
            EXPECT_TRUE(made(now)) << name;
        }
        // The replacement takes over properties that were not assigned in this round, such as the
        // texture and the visibility.
        EXPECT_EQ(now->GetTextureName(1), "quads.dds") << name;
        EXPECT_FALSE(now->m_shown) << name; // still not visible
        std::swap(from, to);
    }
}

TEST_F(Billboards, TheTextureIsReloadedOnlyForAnotherName) {
    game::CBillboard* board = Billboard();
    Set(board, "texture", S("quads.dds"));
    Call(board, "update");
    graphic::CGrObjectBillBoard* made = board->GetGraphicObject();
    Set(board, "texture", S("QUADS.DDS"));
    Call(board, "update");
    // The name is compared without regard to case, so the old spelling stays and nothing is
    // loaded.
    EXPECT_EQ(made->GetTextureName(1), "quads.dds");
    Set(board, "texture", S("white.dds"));
    Call(board, "update");
    EXPECT_EQ(board->GetGraphicObject(), made);
    EXPECT_EQ(made->GetTextureName(1), "white.dds");
}

TEST_F(Billboards, AFieldThatIsDisabledHidesTheBillboardAtOnce) {
    game::CBillboard* board = Billboard();
    Set(board, "sizeX", F(1.0f));
    Call(board, "update");
    ASSERT_TRUE(board->GetGraphicObject()->m_shown);
    // No update is called in this test after the field changes; the graphic billboard follows the
    // call directly.
    board->onFieldEnabled(false);
    EXPECT_FALSE(board->GetGraphicObject()->m_shown);
    board->onFieldEnabled(true);
    EXPECT_TRUE(board->GetGraphicObject()->m_shown);
}

TEST_F(Billboards, IsDrawnWhereTheCameraSeesIt) {
    game::CBillboard* board = Billboard();
    // With green and blue at zero, the white texture comes out red, a colour that is easy to tell
    // from the background.
    for (auto [name, value] : {std::pair{"sizeX", 4.0f}, {"sizeY", 4.0f}, {"g", 0.0f}, {"b", 0.0f}})
        Set(board, name, F(value));
    Set(board, "texture", S("white.dds"));
    // Puts the middle of the quad at the origin. Without it the quad stands on its position, and
    // the origin would lie on its lower edge.
    Set(board, "centeredGeometry", B(true));
    Set(board, "storeInGroup", I(graphic::GROUP_AFTER_FOG));
    Call(board, "update");
    ASSERT_EQ(Frame(), 0);
    // The origin, where the camera looks, is the centre of the screen.
    const std::uint32_t centre = Pixel(kWidth / 2, kHeight / 2);
    // The pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. Loose limits
    // leave room for lighting and rounding.
    EXPECT_GT((centre >> 16) & 0xff, 0x80u) << std::hex << centre;
    EXPECT_LT((centre >> 8) & 0xff, 0x20u) << std::hex << centre;
    EXPECT_LT(centre & 0xff, 0x20u) << std::hex << centre;
    // A corner pixel must differ, or a frame filled with red would pass as well.
    EXPECT_NE(Pixel(2, 2), centre);
    Set(board, "visible", B(false));
    Call(board, "update");
    ASSERT_EQ(Frame(), 0);
    EXPECT_NE(Pixel(kWidth / 2, kHeight / 2), centre);
}

TEST_F(Billboards, MappingAndPickingWorkOnAnUpdatedBillboardOnly) {
    game::CBillboard* board = Billboard();
    auto vector = [](float x, float y, float z) {
        return scripts::g_valuePool->newObject(new scripts::C3DVector(x, y, z));
    };
    // Without a graphic billboard both methods do nothing and return null, but wrong arguments
    // still throw, as the next two checks show.
    EXPECT_EQ(Call(board, "changetexturemapping", {F(0), F(0), F(0.5f), F(0.5f)}), "null");
    EXPECT_EQ(Call(board, "intersect", {vector(0, 1, -10), vector(0, 0, 1)}), "null");
    EXPECT_THROW(Call(board, "intersect", {F(1), vector(0, 0, 1)}), scripts::CScriptException);
    EXPECT_THROW(Call(board, "changetexturemapping", {F(0)}), scripts::CScriptException);

    Set(board, "sizeX", F(2.0f));
    Set(board, "sizeY", F(2.0f));
    Call(board, "update");
    Call(board, "changetexturemapping", {F(0.25f), F(0), F(0.75f), F(0.5f)});
    // The mapping becomes a scale and an offset: u runs from 0.25 to 0.75, so the offset is 0.25
    // and the scale 0.75 - 0.25 = 0.5.
    EXPECT_FLOAT_EQ(board->GetGraphicObject()->GetTextureMatrix(1).m[2][0], 0.25f);
    EXPECT_FLOAT_EQ(board->GetGraphicObject()->GetTextureMatrix(1).m[0][0], 0.5f);

    // The ray starts at height 1, ten units in front, and runs along z. The quad is 2 high and
    // stands on y = 0, so it is hit in the middle.
    scripts::ValueList args{vector(0, 1, -10), vector(0, 0, 1)};
    scripts::ValueHolder hits(board->invokeByName("intersect", &args));
    scripts::ReleaseValues(args);
    ASSERT_EQ(hits->getType(), scripts::VT_LIST);
    ASSERT_GE(hits->toList()->values->size(), 1u);
    // Borrowed from the list that hits holds, so hits has to outlive it and the lambda below.
    scripts::CScriptObject* hit = (*hits->toList()->values)[0]->toObject();
    auto property = [hit](const char* name) {
        return scripts::ValueHolder(hit->getProperty(name))->toFloat();
    };
    EXPECT_NEAR(property("y"), 1.0f, 1e-4f);
    EXPECT_NEAR(property("z"), 0.0f, 1e-4f);
    EXPECT_NEAR(property("u"), 0.5f, 1e-4f);
    // Picking reports the coordinates of the quad itself: with the mapping set above, v would be
    // half of 0.5, that is 0.25.
    EXPECT_NEAR(property("v"), 0.5f, 1e-4f);
    EXPECT_EQ(Call(board, "intersect", {vector(10, 1, -10), vector(0, 0, 1)}), "null");
}

TEST_F(Billboards, ABillboardTheRendererCannotMakeFailsItsUpdate) {
    game::CBillboard* board = Billboard();
    Set(board, "horizontalParts", I(0));
    try {
        Call(board, "update");
        // ADD_FAILURE lets the test go on, so the state after the update is still checked.
        ADD_FAILURE() << "no error";
    } catch (const scripts::CScriptException& e) {
        EXPECT_EQ(e.GetMessage(), "CBillboard::update::Can't create billboard.");
    }
    EXPECT_EQ(board->GetGraphicObject(), nullptr);
    Set(board, "horizontalParts", I(1));
    Call(board, "update");
    // A failed update does not spoil the object: with a valid grid the next one makes the
    // billboard.
    EXPECT_NE(board->GetGraphicObject(), nullptr);
}

TEST_F(Billboards, AColourReadsBackWhatTheScriptsSet) {
    scripts::ValueHolder held(scripts::g_valuePool->newObject(new game::CColor(1.0f, 0.5f, 0.0f, 1.0f)));
    auto* colour = static_cast<game::CColor*>(held->toObject());
    colour->setProperty("g", F(0.25f));
    float rgba[4];
    colour->getColor(rgba);
    EXPECT_EQ(std::vector<float>(rgba, rgba + 4), (std::vector<float>{1.0f, 0.25f, 0.0f, 1.0f}));
    // Scripts cannot create a colour by class name, as the class table has no entry for it.
    EXPECT_EQ(game::g_classTable->Find("CColor"), nullptr);
}

} // namespace
