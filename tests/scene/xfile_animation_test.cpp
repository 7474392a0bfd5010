#include "scene_fixture.h"
#include "support/log_lines.h"

#include "core/file_cache.h"

#include <cmath>
#include <filesystem>
#include <numbers>

using namespace graphic;
using plat::math::Vector3;
namespace math = plat::math;

namespace {

// The animations' millisecond clock, driven by the tests.
std::uint32_t g_now = 1000;
std::uint32_t TestClock() {
    return g_now;
}

::testing::AssertionResult NearMatrix(const math::Matrix& a, const math::Matrix& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::abs(a.m[r][c] - b.m[r][c]) > 1e-4f)
                return ::testing::AssertionFailure()
                       << "element " << r << "," << c << ": " << a.m[r][c] << " is not " << b.m[r][c];
    return ::testing::AssertionSuccess();
}

} // namespace

class XFileAnimationTest : public SceneSuite {
public:
    static void SetUpTestSuite() {
        SceneSuite::SetUpTestSuite();
        std::filesystem::create_directories(folder / "Data" / "units");
        for (const char* name : {"walker.x", "bad_animations.x"})
            std::filesystem::copy_file(std::filesystem::path(QAX_TEST_DATA) / "scene" / "units" / name,
                                       folder / "Data" / "units" / name,
                                       std::filesystem::copy_options::overwrite_existing);
        // The demo's model with its textures, as the sample data has it.
        std::filesystem::create_directories(folder / "Data" / "models");
        for (const char* name : {"beacon.x", "beacon_stone.dds", "beacon_mast.dds"})
            std::filesystem::copy_file(std::filesystem::path(QAX_SOURCE_DIR) / "data" / "models" / name,
                                       folder / "Data" / "models" / name,
                                       std::filesystem::copy_options::overwrite_existing);
    }

protected:
    void SetUp() override {
        SceneSuite::SetUp();
        g_fileCache = &files;
    }
    void TearDown() override {
        SceneSuite::TearDown();
        g_meshCache->ClearXFileTemplates();
        g_fileCache = nullptr;
    }
    // A walker on the test clock, stopped at frame 0.
    CGrObjectXFile* Walker() {
        CGrObjectXFile* walker = Keep(graphic->CreateXFileObject(GROUP_TREE, "units\\walker.x", true));
        if (walker && walker->GetAnimator()) {
            walker->GetAnimator()->SetClock(&TestClock);
            walker->GetAnimator()->Stop();
        }
        return walker;
    }
    static CGrObjectXFileFrameAnimator* Of(CGrObjectXFile* object, const char* path) {
        CGrObjectXFileFrame* frame = object->FindFrameByPath(path);
        return frame ? frame->GetAnimator() : nullptr;
    }
    // Moves the clock on and advances the model.
    static void Advance(CGrObjectXFile* object, std::uint32_t ms) {
        g_now += ms;
        object->GetAnimator()->Update();
    }

    CFileCache files{1 << 20};
};

TEST_F(XFileAnimationTest, AnimationsBindTheirFramesAndShareTheLongestEnd) {
    CGrObjectXFile* walker = Walker();
    ASSERT_NE(walker, nullptr);
    CGrObjectXFileAnimator* animator = walker->GetAnimator();
    ASSERT_NE(animator, nullptr);
    ASSERT_EQ(animator->GetFrameAnimators().size(), 3u);
    EXPECT_EQ(animator->GetLength(), 100u);
    CGrObjectXFileFrameAnimator* hip = Of(walker, "hip");
    CGrObjectXFileFrameAnimator* arm = Of(walker, "hip/arm");
    CGrObjectXFileFrameAnimator* leg = Of(walker, "leg");
    ASSERT_TRUE(hip && arm && leg);
    EXPECT_EQ(Of(walker, "crate"), nullptr);
    EXPECT_EQ(hip->GetLength(), 40u);
    EXPECT_EQ(hip->GetEnd(), 100u);
    EXPECT_EQ(arm->GetEnd(), 100u);
    // The animation alone places an animated frame: the file's transform is dropped.
    EXPECT_EQ(walker->FindFrameByPath("hip")->m_localMatrix, math::MatrixIdentity());
    EXPECT_TRUE(hip->GetLoop());
    // The leg's options open its animation, and a position quality is reported.
    EXPECT_FALSE(leg->GetLoop());
    EXPECT_TRUE(qaxtest::Logged("CGrObjectXFileAnimator::Init - there are some non-default animation options "
                                "(PositionQuality) - skipping"));
    // Copies of the template have animators of their own, bound to their own frames.
    CGrObjectXFile* second = Walker();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Of(second, "hip")->GetAnimatedFrame(), second->FindFrameByPath("hip"));
    EXPECT_NE(Of(second, "hip"), hip);
}

TEST_F(XFileAnimationTest, TheBoxIsTakenInTheFirstPose) {
    CGrObjectXFile* walker = Walker();
    ASSERT_NE(walker, nullptr);
    // Hip raised to y 2 (its quad reaches 3), the leg moved by its matrix key to x 3, the crate
    // down at y -5.
    EXPECT_EQ(walker->GetLocalBoxMin(), (Vector3{-1, -6, 0}));
    EXPECT_EQ(walker->GetLocalBoxMax(), (Vector3{4, 3, 0}));
}

TEST_F(XFileAnimationTest, RotationsAreInterpolatedThenInverted) {
    CGrObjectXFile* walker = Walker();
    ASSERT_NE(walker, nullptr);
    walker->GetAnimator()->Seek(5);
    walker->GetAnimator()->Update();
    // Half-way between no turn and a quarter turn about y is an eighth; the pose turns back.
    const float eighth = std::numbers::pi_v<float> / 4;
    EXPECT_TRUE(NearMatrix(walker->FindFrameByPath("hip")->m_animationMatrix,
                           math::MatrixRotationY(-eighth) * math::MatrixTranslation(0, 2.25f, 0)));
    // The child follows its parent's pose: 5 of 100 frames of a 10-unit slide, turned with the hip.
    math::Vector3 armCentre;
    walker->FindFrameByPath("hip/arm")->GetCenter(&armCentre);
    EXPECT_NEAR(armCentre.x, 0.5f * std::cos(eighth), 1e-4f);
    EXPECT_NEAR(armCentre.y, 2.25f, 1e-4f);
    EXPECT_NEAR(armCentre.z, 0.5f * std::sin(eighth), 1e-4f);
    // The shorter animation holds its last key until the longest one ends.
    walker->GetAnimator()->Seek(70);
    walker->GetAnimator()->Update();
    EXPECT_TRUE(NearMatrix(walker->FindFrameByPath("hip")->m_animationMatrix,
                           math::MatrixRotationY(-2 * eighth) * math::MatrixTranslation(0, 4, 0)));
}

TEST_F(XFileAnimationTest, SeekAndBoundsClamp) {
    CGrObjectXFile* walker = Walker();
    ASSERT_NE(walker, nullptr);
    CGrObjectXFileAnimator* animator = walker->GetAnimator();
    struct Case {
        std::uint32_t start, end, seek;
        int frame;
    } cases[] = {
        {0, 100, 50, 50}, {0, 100, 200, 100}, {0, 100, 0xffffffffu, 100}, {10, 60, 5, 10}, {10, 60, 61, 60},
    };
    for (const Case& c : cases) {
        animator->SetBoundaries(c.start, c.end);
        animator->Seek(c.seek);
        EXPECT_EQ(animator->GetFrame(), c.frame) << c.start << ".." << c.end << " seek " << c.seek;
    }
    // Narrowing the bounds pulls the current frame in.
    animator->SetBoundaries(0, 100);
    animator->Seek(80);
    animator->SetBoundaries(0, 30);
    EXPECT_EQ(animator->GetFrame(), 30);
}

TEST_F(XFileAnimationTest, PlaysLoopsAndStopsOnTheClock) {
    CGrObjectXFile* walker = Walker();
    ASSERT_NE(walker, nullptr);
    CGrObjectXFileAnimator* animator = walker->GetAnimator();
    CGrObjectXFileFrameAnimator* hip = Of(walker, "hip");

    // 30 frames a second by default; the wrap drops the overshoot.
    animator->Play();
    Advance(walker, 1000);
    EXPECT_EQ(animator->GetFrame(), 30);
    Advance(walker, 430);
    EXPECT_NEAR(hip->GetCurrentFrame(), 42.9f, 1e-3f);
    EXPECT_EQ(animator->GetFrame(), 42);
    Advance(walker, 2000);
    EXPECT_EQ(animator->GetFrame(), 0);
    EXPECT_TRUE(animator->IsPlaying());

    // Without the loop it stops exactly at the end bound.
    animator->SetLoop(false);
    animator->SetFps(60);
    Advance(walker, 5000);
    EXPECT_EQ(hip->GetCurrentFrame(), 100.0f);
    EXPECT_FALSE(animator->IsPlaying());

    // Backward it stops exactly at the start bound; stopping rewinds to the end bound.
    animator->SetDirection(1);
    animator->Play();
    Advance(walker, 1000);
    EXPECT_EQ(animator->GetFrame(), 40);
    animator->Stop();
    EXPECT_EQ(animator->GetFrame(), 100);
    animator->Play();
    Advance(walker, 5000);
    EXPECT_EQ(hip->GetCurrentFrame(), 0.0f);
    EXPECT_FALSE(animator->IsPlaying());
    // Forward again, stopping rewinds to the start bound.
    animator->SetDirection(0);
    animator->Seek(50);
    animator->Stop();
    EXPECT_EQ(animator->GetFrame(), 0);
}

TEST_F(XFileAnimationTest, HiddenObjectsCatchUpWhenAsked) {
    CGrObjectXFile* walker = Walker();
    ASSERT_NE(walker, nullptr);
    CGrObjectXFileAnimator* animator = walker->GetAnimator();
    animator->SetLoop(false);
    animator->Play();
    walker->m_shown = false;
    // Nobody draws it; asking still runs the animation out.
    g_now += 2000;
    EXPECT_EQ(animator->GetFrame(), 60);
    g_now += 2000;
    EXPECT_FALSE(animator->IsPlaying());
    EXPECT_EQ(animator->GetFrame(), 100);
    // A drawn object is advanced by its drawing, not by the question.
    walker->m_shown = true;
    animator->Seek(0);
    animator->Play();
    g_now += 1000;
    EXPECT_EQ(animator->GetFrame(), 0);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(animator->GetFrame(), 30);
}

TEST_F(XFileAnimationTest, BadAnimationsAreRefusedOrReadInPart) {
    const char* prefix = "graphic::CGrObjectXFileFrameAnimator::Init - ";
    const char* messages[] = {
        "animation refers to no frame",
        "animation refers to more than one frame",
        "cannot get type of data refered in animation",
        "object refered in animation is not frame but should be...",
        "x file contains unknow type of key",
        "translation keys are defined twice in x file - using last set",
        "failed to lock AnimationFileData, some of SRT keys will not be properly set up",
        "refered frame is animated by another animation already",
    };
    std::vector<int> before;
    for (const char* m : messages)
        before.push_back(qaxtest::CountLogged(std::string(prefix) + m));
    CGrObjectXFile* object = Keep(graphic->CreateXFileObject(GROUP_TREE, "units\\bad_animations.x", true));
    ASSERT_NE(object, nullptr);
    for (std::size_t i = 0; i < std::size(messages); ++i)
        EXPECT_EQ(qaxtest::CountLogged(std::string(prefix) + messages[i]), before[i] + 1) << messages[i];

    // The frame of a refused animation is detached again, left at identity.
    CGrObjectXFileFrame* a = object->FindFrameByPath("a");
    EXPECT_EQ(a->GetAnimator(), nullptr);
    EXPECT_EQ(a->m_localMatrix, math::MatrixIdentity());
    // What could be read stays: the last translation key set, no rotation.
    ASSERT_EQ(object->GetAnimator()->GetFrameAnimators().size(), 1u);
    CGrObjectXFileFrameAnimator* b = object->FindFrameByPath("b")->GetAnimator();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetLength(), 5u);
    b->SetClock(&TestClock);
    b->Seek(0);
    b->Update();
    EXPECT_TRUE(
        NearMatrix(object->FindFrameByPath("b")->m_animationMatrix, math::MatrixTranslation(2, 2, 2)));
}

TEST_F(XFileAnimationTest, TheDemoBeaconTurnsItsLamp) {
    const int missing = qaxtest::CountLogged("File not found");
    CGrObjectXFile* beacon = Keep(graphic->CreateXFileObject(GROUP_TREE, "models\\beacon.x", true));
    ASSERT_NE(beacon, nullptr);
    EXPECT_EQ(beacon->GetFrameNames(), (std::vector<std::string>{"tower", "tower/mast", "tower/mast/lamp"}));
    EXPECT_EQ(qaxtest::CountLogged("File not found"), missing);
    std::string texture;
    ASSERT_EQ(beacon->GetFrameTexture("tower", 1, texture), 0);
    EXPECT_EQ(texture, "models\\beacon_stone.dds");
    CGrObjectXFileAnimator* animator = beacon->GetAnimator();
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->GetLength(), 120u);
    animator->SetClock(&TestClock);
    animator->Stop();
    animator->Seek(30);
    animator->Update();
    // A quarter turn, inverted, on top of the mast.
    EXPECT_TRUE(NearMatrix(beacon->FindFrameByPath("tower/mast/lamp")->m_animationMatrix,
                           math::MatrixRotationY(-std::numbers::pi_v<float> / 2) *
                               math::MatrixTranslation(0, 2.5f, 0)));
}
