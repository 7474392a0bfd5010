// Animations built from a numbered description: the pieces of each frame in drawing order,
// repeated frames, and the rectangle of a frame in its sheet.
#include "anim_fixture.h"
#include "datafiles/anim_exceptions.h"

using namespace AnimStruct;

namespace {

// Builds animations through the handler from edited copies of the kSoldier text and checks the
// pieces each frame yields, the frame rectangle and the exact messages of refusals. A test first
// loads a text into the fixture's handler, then asks for an animation with a request from walk and
// reads it with framesOf, which sets a frame, resets the iteration and runs it to its end. The
// variations come from replaced, which changes the first match alone and records a failure when
// there is none, so an edit that no longer applies can't pass unnoticed.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // EXPECT_NE doesn't stop the test, so the position is tested again: replace at npos would
    // throw std::out_of_range.
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Character, direction and state are fixed; a test that needs another state overwrites the field
// afterwards.
CAnimationRequest walk(std::vector<std::string> parts) {
    return CAnimationRequest{"soldier", "direction_0", "walk", std::move(parts)};
}

// The part names drawn in each frame of the state.
std::vector<std::string> framesOf(CAnimation& animation, int count) {
    std::vector<std::string> frames;
    for (int f = 0; f < count; ++f) {
        animation.GetState()->SetFrame(f);
        // The inner loop leaves the iteration at its end, so each frame has to start with a reset.
        animation.reset();
        std::string names;
        while (!animation.isEnd()) {
            CPieceKeyword* piece = animation.next();
            // A null piece is written as "null" instead of being dereferenced, so a hole in a slot
            // list shows up as a mismatch.
            names += (names.empty() ? "" : " ") + (piece ? piece->GetPartName() : std::string("null"));
        }
        frames.push_back(names);
    }
    // The frame number lives in the animation's state, and the loop leaves it at count - 1.
    animation.GetState()->SetFrame(0);
    return frames;
}

std::string createError(CAnimHandler& handler, const CAnimationRequest& request) {
    // CException is caught first because the COurException handler would take it as well. A
    // message is therefore returned only when the exception isn't of the derived class.
    try {
        std::unique_ptr<CAnimation> animation(handler.CreateAnimation(request));
    } catch (const CException&) {
        return "<derived class>";
    } catch (const COurException& e) {
        return e.GetMessage();
    }
    return "<no error>";
}

using Frames = std::vector<std::string>;

} // namespace

TEST_F(AnimTest, FramesDrawTheirPiecesInOrderWhateverTheRequestOrder) {
    Load(kSoldier);
    for (auto parts :
         {std::vector<std::string>{"body", "body.arm"}, std::vector<std::string>{"body.arm", "body"}}) {
        std::unique_ptr<CAnimation> animation(handler->CreateAnimation(walk(parts)));
        // The request never names a reference; it follows from the parts asked for.
        EXPECT_EQ(animation->GetReference(), "pistol");
        EXPECT_EQ(animation->GetSlotCount(), 4u);
        // The frames are [ a, a, b, b ]: a lists body before body.arm and b the reverse. That list
        // decides the drawing order, so both request orders must give the same result.
        EXPECT_EQ(framesOf(*animation, 4),
                  (Frames{"body body.arm", "body body.arm", "body.arm body", "body.arm body"}));
        // Repeated frames share the earlier frame's list.
        EXPECT_EQ(animation->GetSlotList(1), animation->GetSlotList(0));
        EXPECT_EQ(animation->GetSlotList(3), animation->GetSlotList(2));
    }
    // A sub-piece is drawn only when named.
    std::unique_ptr<CAnimation> bodyOnly(handler->CreateAnimation(walk({"body"})));
    EXPECT_EQ(framesOf(*bodyOnly, 4), (Frames{"body", "body", "body", "body"}));
    // The arm took number 1 in frame 0 and 0 in frame 2; alone it leaves an empty entry first.
    std::unique_ptr<CAnimation> armOnly(handler->CreateAnimation(walk({"body.arm"})));
    // The iteration has to step over the empty entry; otherwise framesOf would give "null
    // body.arm" for frame 0.
    EXPECT_EQ(framesOf(*armOnly, 4), (Frames{"body.arm", "body.arm", "body.arm", "body.arm"}));
}

TEST_F(AnimTest, FramesPastTheFramesListRepeatTheLastListedFrame) {
    struct Case {
        // Has three names, while the state is set to five frames below, so frames 3 and 4 have no
        // name of their own.
        const char* frames;
        Frames drawn;
    };
    // In a repeat table -1 marks a frame with a list of its own, and another number is the earlier
    // frame whose list it shares. A frame past the list follows the last entry: to that frame
    // itself if it holds -1, else to the frame it points at.
    const Case cases[] = {
        // RLE -1, 0, -1: frames 3 and 4 repeat frame 2.
        {"[ a, a, b ]",
         {"body body.arm", "body body.arm", "body.arm body", "body.arm body", "body.arm body"}},
        // RLE -1, 0, 0: they repeat frame 0.
        {"[ a, a, a ]",
         {"body body.arm", "body body.arm", "body body.arm", "body body.arm", "body body.arm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        Load(replaced(replaced(kSoldier, "[ a, a, b, b ]", c.frames), "frameCount 4", "frameCount 5"));
        auto* direction =
            At<CDirectionKeyword>(handler->GetRootEntry(), "soldier.animation.walk.direction_0");
        // A copy, not a pointer: if creating the animation extended the description's own table to
        // five entries, the comparison at the end of the loop would show it.
        std::vector<int> before = *direction->GetRle("pistol");
        std::unique_ptr<CAnimation> animation(handler->CreateAnimation(walk({"body", "body.arm"})));
        EXPECT_EQ(framesOf(*animation, 5), c.drawn);
        EXPECT_EQ(*direction->GetRle("pistol"), before);
    }
}

TEST_F(AnimTest, RequestWithoutPartsHasNoFrames) {
    Load(kSoldier);
    std::unique_ptr<CAnimation> animation(handler->CreateAnimation(walk({})));
    EXPECT_EQ(animation->GetSlotCount(), 0u);
    EXPECT_TRUE(animation->isEnd());
    // With no slots there is nothing to index, so isEnd has to answer true even after a negative
    // frame is set.
    animation->GetState()->SetFrame(-3);
    EXPECT_TRUE(animation->isEnd());
}

TEST_F(AnimTest, FailuresLeaveNoAnimationAndComeAsTheBaseClass) {
    // Closes the rifle block early and opens a hat block after it; the brace that closed rifle now
    // closes hat. No order list names hat.
    std::string text = replaced(kSoldier, "                        order rifle\n",
                                "                        order rifle\n                    }\n"
                                "                    hat\n                    {\n"
                                "                        filename hat.tga\n");
    // Changes the first piece with this width, which is body, so that it states the pistol
    // reference outright.
    text =
        replaced(text, "                        frameWidth 30\n", "                        order pistol\n");
    Load(text);
    struct Case {
        std::vector<std::string> parts;
        const char* state;
        std::string message;
    };
    // In turn: two references in one request, a reference without a repeat table, a piece that no
    // order list names, and two unknown names. The last case asks for "Run" and the message says
    // "run", so the state name is lowered before the lookup.
    const Case cases[] = {
        {{"body", "rifle"}, "walk", "CAnimHandler::getReference::duplicate referencing."},
        {{"rifle"},
         "walk",
         "CAnimHandler::CreateAnimation::Can't find RLE in direction direction_0 state walk ref rifle"},
        {{"hat"}, "walk", "CAnimation::add::Wrong ordering pistol for piece hat"},
        {{"body", "leg"}, "walk", "CDirectory::GetSub::Cannot find leg"},
        {{"body"}, "Run", "CDirectory::GetSub::Cannot find run"},
    };
    for (const Case& c : cases) {
        CAnimationRequest request = walk(c.parts);
        request.state = c.state;
        EXPECT_EQ(createError(*handler, request), c.message);
    }
    // Two parts of the same reference are fine.
    std::unique_ptr<CAnimation> animation(handler->CreateAnimation(walk({"body", "body.arm"})));
    EXPECT_EQ(animation->GetReference(), "pistol");

    // Reference names are exact: "Pistol" finds no table.
    Load(replaced(kSoldier, "                        frameWidth 30\n",
                  "                        order Pistol\n"));
    EXPECT_EQ(createError(*handler, walk({"body"})),
              "CAnimHandler::CreateAnimation::Can't find RLE in direction direction_0 state walk ref Pistol");
}

TEST_F(AnimTest, AFramePieceHasOrderValuesForEveryFrame) {
    // Frame 1 lists only the rifle, which belongs to another reference: the arm has no number there.
    Load(replaced(kSoldier, "[ a, a, b, b ]",
                  "[ b, c ]\n                        c\n                        {\n"
                  "                            rifle\n                        }"));
    // Frame 0 uses b and does give the arm a number, so the refusal is due to frame 1 alone.
    EXPECT_EQ(createError(*handler, walk({"body.arm"})),
              "CAnimation::add::Input piece armhas not a proper order value.");
}

TEST_F(AnimTest, FrameRectangleInsideTheSheetGrid) {
    Load(kSoldier);
    std::unique_ptr<CAnimation> animation(handler->CreateAnimation(walk({"body"})));
    auto* body = At<CPieceKeyword>(handler->GetRootEntry(), "soldier.animation.walk.direction_0.body");
    // The state has four frames, yet 5 is taken as it is. In the 4 x 2 grid it is column 5 % 4 = 1
    // and row 5 / 4 = 1; wrapped to frame 1 it would lie in the top row.
    animation->GetState()->SetFrame(5);
    CFrameRect r = animation->getFrameRect(body);
    // Each side is moved inwards. The horizontal inset is 1 / (4 columns * width 30) = 1/120, so
    // left is 1/4 + 1/120 and right is 2/4 - 1/120.
    EXPECT_FLOAT_EQ(r.left, 1.0f / 4 + 1.0f / 120);
    EXPECT_FLOAT_EQ(r.right, 2.0f / 4 - 1.0f / 120);
    EXPECT_FLOAT_EQ(r.top, 1.0f / 2 + 1.0f / 60);
    EXPECT_FLOAT_EQ(r.bottom, 1.0f - 1.0f / 60);
    EXPECT_FLOAT_EQ(body->m_reciprocals[2], 1.0f / 120);
    // A piece without a grid has an empty rectangle rather than a division by zero.
    auto* arm = At<CPieceKeyword>(handler->GetRootEntry(), "soldier.animation.walk.direction_0.body.arm");
    CFrameRect none = animation->getFrameRect(arm);
    EXPECT_EQ(none.right, 0.0f);
}

TEST_F(AnimTest, DescriptionWithoutEntryIsRefused) {
    EXPECT_EQ(LoadError("// nothing here\n"), "CAnimHandler::load::No description in anim.txt.");
}

namespace {

// A frame count beyond what the sheets hold is refused before a slot is made for each frame (two
// billion frames once took 3 GiB).
TEST_F(AnimTest, FrameCountsTheSheetsCannotHoldAreRefused) {
    // body's sheet holds 4 x 2 frames.
    Load(replaced(kSoldier, "frameCount 4", "frameCount 8"));
    // Eight is exactly what body's sheet holds and is still accepted. The arm has no grid and must
    // not lower the limit.
    std::unique_ptr<CAnimation> eight(handler->CreateAnimation(walk({"body", "body.arm"})));
    EXPECT_EQ(eight->GetSlotCount(), 8u);
    Load(replaced(kSoldier, "frameCount 4", "frameCount 2000000000"));
    try {
        std::unique_ptr<CAnimation> animation(handler->CreateAnimation(walk({"body", "body.arm"})));
        // Records a failure without throwing a COurException, so the handler below can't hide it.
        ADD_FAILURE() << "no error";
    } catch (const COurException& e) {
        EXPECT_EQ(e.GetMessage(), "CAnimHandler::CreateAnimation::State walk of anim.txt has 2000000000 "
                                  "frames, more than its sheets hold (8).");
    }
}

} // namespace
