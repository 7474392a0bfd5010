// The classes of animation descriptions: what each line becomes, the order numbering, saving,
// and the file-collecting pass.
#include "anim_fixture.h"
#include "datafiles/anim_exceptions.h"
#include "datafiles/anim_request.h"

#include <regex>

using namespace AnimStruct;

namespace {

// Reads descriptions into keyword trees and checks the classes and values of the nodes, the order
// numbers, the repeat tables, the saved text and the files a request selects. With false as its
// second argument Load leaves the tree as it was read; otherwise it also numbers the pieces, which
// empties the order lists, so tests that look at those names or save them pass false. At reaches a
// node by a dotted path, in which body.arm is the arm block inside body. Variations of kSoldier
// come from replaced, which edits the first match and records a failure when there is none.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Skipped without a match, since std::string::replace throws for a position past the end.
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

using Numbers = std::vector<int>;

} // namespace

TEST_F(AnimTest, ReadsTheLevelsIntoTheirClasses) {
    CRootKeyword* root = Load(kSoldier, false);
    EXPECT_EQ(root->GetName(), "root");
    auto* state = At<CStateKeyword>(root, "soldier.animation.walk");
    EXPECT_EQ(state->GetFrameCount(), 4);
    EXPECT_EQ(state->GetXOrigin(), 32);
    EXPECT_EQ(state->GetYOrigin(), 60);
    EXPECT_EQ(state->findNode("frameCount"), nullptr); // consumed
    auto* arm = At<CSubPieceKeyword>(root, "soldier.animation.walk.direction_0.body.arm");
    EXPECT_EQ(arm->GetPartName(), "body.arm");
    EXPECT_EQ(arm->GetFileName(), "src\\walk0\\arm*.tga");
    auto* body = At<CPieceKeyword>(root, "soldier.animation.walk.direction_0.body");
    // The arm can be fetched as a CPieceKeyword too, so a successful At doesn't tell a piece from
    // a sub-piece; the class name does.
    EXPECT_STREQ(body->GetClassName(), "AnimStruct::CPieceKeyword");
    EXPECT_EQ(body->GetFrameWidth(), 30);
    EXPECT_EQ(body->GetXCount(), 4);
    EXPECT_EQ(At<CPieceKeyword>(root, "soldier.animation.walk.direction_0.rifle")->GetOrder(), "rifle");
    auto* list = At<COrderListKeyword>(root, "soldier.order.walk.direction_0.pistol.b");
    // An order list reports the name CKeyword, so code that goes by GetClassName can't tell it
    // from a plain keyword.
    EXPECT_STREQ(list->GetClassName(), "AnimStruct::CKeyword");
    // The names keep the order of their lines, from which the drawing order is numbered.
    EXPECT_EQ(list->GetNames(), (std::vector<std::string>{"body.arm", "body"}));
    EXPECT_TRUE(At<COrderRefKeyword>(root, "soldier.order.walk.direction_0.pistol")->GetFrames());
}

TEST_F(AnimTest, KeysOfACharacterAreCaseSensitive) {
    // "Animation" with a value is an option leaf; without one it is wrong.
    CRootKeyword* root = Load("root\n{\n    soldier\n    {\n        Animation 5\n    }\n}\n", false);
    EXPECT_STREQ(root->GetSub("soldier")->GetSub("Animation")->GetClassName(), "AnimStruct::COptiKeyword");
    // The bare name stands on the fifth line of this text, while the message gives 6, the line
    // after it.
    EXPECT_EQ(LoadError("root\n{\n    soldier\n    {\n        Animation\n    }\n}\n"),
              "CCharKeyword::createNew::Wrong syntax. in file anim.txt at line 6");
    // "animation" with a value still opens the block and keeps the value.
    root = Load(replaced(kSoldier, "        animation\n", "        animation 7\n"));
    CDirectory* animation = root->GetSub("soldier")->GetSub("animation");
    EXPECT_TRUE(dynamic_cast<CAnimKeyword*>(animation));
    // Stops the test on a missing value, which the next line would dereference.
    ASSERT_TRUE(animation->GetValue());
    EXPECT_EQ(animation->GetValue()->toInt(), 7);
}

TEST_F(AnimTest, NumbersThePiecesOfEachFrameAndBuildsTheRepeatTable) {
    CRootKeyword* root = Load(kSoldier);
    const std::string dir = "soldier.animation.walk.direction_0.";
    auto* direction = At<CDirectionKeyword>(root, "soldier.animation.walk.direction_0");
    ASSERT_TRUE(direction->GetRle("pistol"));
    // For [ a, a, b, b ]: frame 0 is the first a and frame 2 the first b, so both hold -1; frame 1
    // repeats frame 0 and frame 3 repeats frame 2.
    EXPECT_EQ(*direction->GetRle("pistol"), (Numbers{-1, 0, -1, 2}));
    EXPECT_EQ(direction->GetRle("Pistol"), nullptr);
    // One number for each frame, the piece's place in that frame's list: body comes first in a and
    // second in b. The arm has the opposite numbers.
    EXPECT_EQ(At<CPieceKeyword>(root, dir + "body")->GetOrderNumbers()["pistol"], (Numbers{0, 0, 1, 1}));
    EXPECT_EQ(At<CPieceKeyword>(root, dir + "body.arm")->GetOrderNumbers()["pistol"], (Numbers{1, 1, 0, 0}));
    // The map must not be indexed with [] before this check, as that would add an empty entry for
    // the name.
    EXPECT_TRUE(At<CPieceKeyword>(root, dir + "rifle")->GetOrderNumbers().empty());
    // The numbering consumes the order lists' names.
    EXPECT_TRUE(At<COrderListKeyword>(root, "soldier.order.walk.direction_0.pistol.b")->GetNames().empty());
}

TEST_F(AnimTest, RepeatTablesOfVariousFrameLists) {
    struct Case {
        const char* frames;
        Numbers rle;
    };
    // A repeat need not follow its original directly: in [a, b, a] frame 2 points back to frame 0
    // past b. Spaces around names and commas make no difference.
    const Case cases[] = {
        {"[ a ]", {-1}},
        {"[a, b, a]", {-1, -1, 0}},
        {"[ a,b ,  a , b]", {-1, -1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        // frameCount stays 4 in all three cases, so the expected sizes show that the table is as
        // long as the frames list, not as the state: [ a ] gives one entry.
        Load(replaced(kSoldier, "[ a, a, b, b ]", c.frames));
        auto* direction =
            At<CDirectionKeyword>(handler->GetRootEntry(), "soldier.animation.walk.direction_0");
        EXPECT_EQ(*direction->GetRle("pistol"), c.rle);
    }
    // An order list used by two frames is prepared once and numbers both.
    CRootKeyword* root = Load(replaced(kSoldier, "[ a, a, b, b ]", "[a, b, a]"));
    // Body is first in a and second in b, hence 0, 1, 0. The names of a are gone after frame 0, so
    // frame 2 can't be numbered by reading them again.
    EXPECT_EQ(At<CPieceKeyword>(root, "soldier.animation.walk.direction_0.body")->GetOrderNumbers()["pistol"],
              (Numbers{0, 1, 0}));
}

TEST_F(AnimTest, PiecesOfAnotherReferenceKeepTheirNumberFree) {
    // The rifle sits under body here; its own reference is rifle, so in pistol it takes no
    // number but still counts, and the next listed piece starts after it.
    std::string text = R"(root
{
    c
    {
        animation
        {
            s
            {
                d
                {
                    body
                    {
                        filename b.tga
                        rifle
                        {
                            filename r.tga
                            order rifle
                        }
                        hand
                        {
                            filename h.tga
                        }
                    }
                    empty
                    {
                        nothing
                        {
                            xCount 3
                        }
                    }
                    head
                    {
                        filename h.tga
                    }
                }
            }
        }
        order
        {
            s
            {
                d
                {
                    pistol
                    {
                        frames [ x ]
                        x
                        {
                            body
                            empty
                            head
                        }
                    }
                }
            }
        }
    }
}
)";
    CRootKeyword* root = Load(text);
    auto number = [&](const std::string& path) {
        auto& numbers = At<CPieceKeyword>(root, "c.animation.s.d." + path)->GetOrderNumbers();
        // Tests with count first, because [] would add an empty entry to the piece's map.
        return numbers.count("pistol") ? numbers["pistol"] : Numbers{};
    };
    // The list x names only body, but the pieces below body are numbered along with it, right
    // after it.
    EXPECT_EQ(number("body"), (Numbers{0}));
    EXPECT_EQ(number("body.hand"), (Numbers{1})); // key order: hand before rifle
    EXPECT_EQ(number("body.rifle"), (Numbers{}));
    // Body is 0, hand 1, and the rifle uses up 2. The block empty and its child have no filename
    // and use up nothing, so head gets 3.
    EXPECT_EQ(number("head"), (Numbers{3}));
}

TEST_F(AnimTest, NumberingFailures) {
    std::string noOrder = R"(root
{
    soldier
    {
        animation
        {
        }
    }
}
)";
    // The empty animation block doesn't excuse the missing order block; numbering still looks for
    // it.
    EXPECT_EQ(LoadError(noOrder), "CDirectory::GetSub::Cannot find order");
    EXPECT_EQ(LoadError(replaced(kSoldier, "frames [ a, a, b, b ]", "")),
              "COrderRefKeyword::SetNumbers::Missing frames entry at pistol");
    EXPECT_EQ(LoadError(replaced(kSoldier, "frames [ a, a, b, b ]", "frames [ a, c ]")),
              "CDirectory::GetSub::Cannot find c");
    // The first match is in list a. The path is followed step by step: body is found, so the
    // message names only the missing last step.
    EXPECT_EQ(LoadError(replaced(kSoldier, "                            body.arm\n",
                                 "                            body.leg\n")),
              "CDirectory::GetSub::Cannot find leg");
}

TEST_F(AnimTest, SavesSettingsAsLinesOfTheirBlock) {
    std::string text = R"(root
{
    c
    {
        animation
        {
            s
            {
                xOrigin 5
                d
                {
                    p
                    {
                        filename sheet.tga
                        frameWidth 12
                        partOffsetY -3
                        order rifle
                    }
                    q
                    {
                        frameWidth 12
                    }
                }
            }
        }
        order
        {
        }
    }
}
)";
    CRootKeyword* root = Load(text, false);
    std::string state = Saved(At<CStateKeyword>(root, "c.animation.s"));
    // Compares the text up to the direction block. frameCount is written as 0 although the
    // description has none, while the yOrigin that wasn't given is left out.
    EXPECT_EQ(state.substr(0, state.find("d \r\n")), "s \r\n{\r\nframeCount 0\r\nxOrigin 5\r\n");
    std::string piece = Saved(At<CPieceKeyword>(root, "c.animation.s.d.p"));
    EXPECT_EQ(
        piece,
        "p \r\n{\r\nfilename sheet.tga\r\nframeWidth 12\r\npartOffsetY -3\r\norder rifle\r\n}  //p \r\n");
    // Without a filename the piece is saved as an empty block; its frameWidth is not written.
    EXPECT_EQ(Saved(At<CPieceKeyword>(root, "c.animation.s.d.q")), "q \r\n{\r\n}  //q \r\n");

    // Loaded without numbering, because the names in the order lists have to be still there to be
    // saved.
    root = Load(kSoldier, false);
    std::string reference = Saved(At<COrderRefKeyword>(root, "soldier.order.walk.direction_0.pistol"));
    // The list is written anew rather than copied: the source has a space before the closing
    // bracket, the saved text has none.
    EXPECT_NE(reference.find("\r\nframes [ a, a, b, b]\r\n"), std::string::npos) << reference;
    EXPECT_NE(reference.find("{\r\nbody.arm\r\nbody\r\n}"), std::string::npos) << reference;

    // A saved description reads back into the same numbering.
    std::string whole = Saved(root);
    Load(whole);
    // Fetched through the handler, since root came from the earlier load.
    auto* direction = At<CDirectionKeyword>(handler->GetRootEntry(), "soldier.animation.walk.direction_0");
    EXPECT_EQ(*direction->GetRle("pistol"), (Numbers{-1, 0, -1, 2}));
}

TEST_F(AnimTest, CollectsTheFilesARequestSelects) {
    CRootKeyword* root = Load(kSoldier);
    struct Case {
        CAnimationRequest request;
        std::vector<std::string> files;
    };
    const std::string body = "src\\walk0\\body*.tga", arm = "src\\walk0\\arm*.tga",
                      rifle = "src\\walk0\\rifle*.tga";
    // An empty field matches everything, and so does an empty part list. The arm's file comes
    // before that of body, which contains it. Names that match nothing give an empty list, not an
    // error, whereas CreateAnimation refuses an unknown state.
    const Case cases[] = {
        {{"", "", "", {}}, {arm, body, rifle}},
        {{"soldier", "direction_0", "walk", {}}, {arm, body, rifle}},
        {{"soldier", "direction_0", "walk", {"body.arm", "rifle"}}, {arm, rifle}},
        {{"soldier", "direction_1", "", {}}, {}},
        {{"", "", "run", {}}, {}},
        {{"pilot", "", "", {}}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> files;
        // The cast is needed because CollectFiles takes a non-const pointer. It must not write to
        // the request: changing a const object is undefined.
        root->CollectFiles(files, const_cast<CAnimationRequest*>(&c.request));
        EXPECT_EQ(files, c.files);
    }
}

TEST_F(AnimTest, StateFramesWrap) {
    CStateKeyword state;
    state.SetFrameCount(3);
    for (int i = 0; i < 3; ++i)
        state.AdvanceFrame();
    // Three steps from frame 0 go 1, 2 and back to 0, which counts as one wrap.
    EXPECT_EQ(state.GetFrame(), 0);
    EXPECT_EQ(state.GetWrapCount(), 1);
    // A frame past the count is not reduced modulo 3: the next step goes to 0, not to 8 % 3 = 2,
    // and adds a wrap to the one counted before.
    state.SetFrame(7);
    state.AdvanceFrame();
    EXPECT_EQ(state.GetFrame(), 0);
    EXPECT_EQ(state.GetWrapCount(), 2);
}
