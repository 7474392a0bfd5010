// The compound billboard on the scout's animation: the pieces of the current frame as parts,
// their names, the parts list and its prefix rule, and a request that cannot be met.
#include "graphic_objects_fixture.h"
#include "support/log_lines.h"

#include <filesystem>

using namespace objtest;

namespace {

class CompoundBillboards : public GraphicObjectsSuite {
public:
    static void SetUpTestSuite() {
        GraphicObjectsSuite::SetUpTestSuite();
        std::filesystem::create_directories(folder / "Data" / "sprites");
        std::filesystem::copy(std::filesystem::path(QAX_SOURCE_DIR) / "data" / "sprites" / "scout",
                              folder / "Data" / "sprites" / "scout",
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }

protected:
    // A compound billboard of the scout whose init function runs the statements on it ("b").
    game::CCompoundBillboard* Scout(const std::string& setup) {
        const std::string number = std::to_string(++m_scripts);
        scripts->runner.Load(
            "initScout" + number +
                "(b) { b.fileName = \"sprites\\\\scout\\\\scout.txt\"; b.character = \"scout\"; " + setup +
                " }\n",
            "scout" + number + ".vscr");
        return Make<game::CCompoundBillboard>("CCompoundBillboard", "initScout" + number);
    }
    static std::vector<std::string> Parts(game::CCompoundBillboard* b) {
        std::vector<std::string> names;
        scripts::ValueHolder parts(b->getProperty("parts"));
        for (scripts::CValue* part : *parts->toList()->values)
            names.push_back(part->toString());
        return names;
    }
    int m_scripts = 0;
};

TEST_F(CompoundBillboards, ThePiecesOfTheFrameBecomeParts) {
    game::CCompoundBillboard* b =
        Scout("b.animation = \"idle\"; b.direction = 0; b.x = 2; b.resolutionX = 8; "
              "b.resolutionY = 8;");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetGraphicObject(), nullptr); // made by the first update
    for (const char* part : {"legs", "body", "arm"})
        Call(b, "addpart", {S(part)});
    Call(b, "update");
    graphic::CGrObjectMultiBillBoard* board = b->GetGraphicObject();
    ASSERT_NE(board, nullptr);
    ASSERT_NE(b->GetAnimation(), nullptr);
    EXPECT_EQ(board->GetPartNames(), (std::vector<std::string>{"arm", "body", "legs"}));
    EXPECT_EQ(board->GetPosition(), (plat::math::Vector3{2, 0, 0}));
    // In the frame's drawing order: legs, body, arm in front.
    EXPECT_EQ(board->GetPartOrder(), (std::vector<std::string>{"legs", "body", "arm"}));
    EXPECT_NE(board->GetPartTexture("arm"), nullptr);

    // The frame alone keeps the animation; the request does not change.
    AnimStruct::CAnimation* animation = b->GetAnimation();
    Set(b, "frame", I(0));
    Call(b, "update");
    EXPECT_EQ(b->GetAnimation(), animation);
    EXPECT_EQ(animation->GetState()->GetFrame(), 0);
    // The resolution counts only when the billboard is made.
    Set(b, "resolutionX", I(100));
    Call(b, "update");
    EXPECT_EQ(b->GetGraphicObject(), board);

    // With two parts asked for and three pieces in the frame, the first two become parts.
    Call(b, "removepart", {S("arm")});
    Call(b, "update");
    EXPECT_EQ(board->GetPartNames(), (std::vector<std::string>{"body", "legs"}));
}

TEST_F(CompoundBillboards, RemovePartTakesEveryPartWithThePrefixInItsCase) {
    game::CCompoundBillboard* b = Scout("");
    ASSERT_NE(b, nullptr);
    for (const char* part : {"arm", "arm.left", "Arm", "armour", "legs"})
        Call(b, "addpart", {S(part)});
    Call(b, "removepart", {S("arm")});
    EXPECT_EQ(Parts(b), (std::vector<std::string>{"Arm", "legs"}));
}

TEST_F(CompoundBillboards, ARequestThatCannotBeMetEmptiesTheParts) {
    // The scout has no direction 1 (the default).
    game::CCompoundBillboard* b = Scout("b.animation = \"idle\";");
    ASSERT_NE(b, nullptr);
    Call(b, "addpart", {S("legs")});
    const int before = qaxtest::CountLogged("direction_1");
    Call(b, "update");
    EXPECT_GT(qaxtest::CountLogged("direction_1"), before);
    EXPECT_EQ(b->GetAnimation(), nullptr);
    EXPECT_TRUE(Parts(b).empty());
    // The billboard exists all the same, empty.
    ASSERT_NE(b->GetGraphicObject(), nullptr);
    EXPECT_TRUE(b->GetGraphicObject()->GetPartNames().empty());
    // A missing description is the file system's error, and makes nothing.
    scripts->runner.Load("initLost(b) { b.fileName = \"sprites\\\\none.txt\"; }\n", "lost.vscr");
    EXPECT_THROW(game::g_classTable->Find("CCompoundBillboard")("initLost"), COurException);
}

TEST(PieceNames, SubPiecesJoinTheirPieceWithADot) {
    AnimStruct::CPieceKeyword body;
    body.SetName("body");
    AnimStruct::CSubPieceKeyword head;
    head.SetName("head");
    head.SetParent(&body);
    AnimStruct::CSubPieceKeyword eye;
    eye.SetName("eye");
    eye.SetParent(&head);
    AnimStruct::CDirectory other;
    body.SetParent(&other);
    EXPECT_EQ(game::PieceName(&body), "body");
    EXPECT_EQ(game::PieceName(&head), "body.head");
    EXPECT_EQ(game::PieceName(&eye), "body.head.eye");
    EXPECT_EQ(game::PieceName(&other), "");
}

} // namespace
