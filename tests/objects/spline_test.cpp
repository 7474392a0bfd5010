// The spline object: samples, arc length, velocities and the parameter lookup, and its errors.
#include "objects/objects.h"
#include "services/game_scripts.h"

#include <gtest/gtest.h>

namespace {

using plat::math::Vector3;

// The scripts member is built before SetUp and destroyed after TearDown, so the script environment
// exists for as long as the objects are started.
class Splines : public ::testing::Test {
protected:
    void SetUp() override { game::StartObjects(); }
    void TearDown() override { game::StopObjects(); }

    test::GameScripts scripts;
};

TEST_F(Splines, ALineOfTwoPointsIsWalkedAtConstantSpeed) {
    game::CSplineWrapper spline;
    EXPECT_EQ(spline.GetPoint(0.5f), Vector3{}); // before init
    const Vector3 points[] = {{0, 0, 0}, {10, 0, 0}};
    spline.Init(points, 2, 11, 3);
    // With two points the parameter runs from 0 to 1. Values outside are clamped to the nearer
    // end: -1 gives the start and 2 gives the end.
    const std::pair<float, float> pointAt[] = {{0.5f, 5.0f},  {1.0f, 10.0f}, {0.0f, 0.0f},
                                               {0.25f, 2.5f}, {-1.0f, 0.0f}, {2.0f, 10.0f}};
    for (auto [t, x] : pointAt)
        EXPECT_NEAR(spline.GetPoint(t).x, x, 1e-4f) << t;
    // The line is 10 long and is walked in one unit of the parameter, so the velocity is 10 at
    // each place, ends included.
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f})
        EXPECT_NEAR(spline.GetVelocity(t).x, 10.0f, 1e-3f) << t;
    // Unlike the position, the velocity is not clamped; outside the range it is zero.
    EXPECT_EQ(spline.GetVelocity(-1.0f), Vector3{});
    EXPECT_EQ(spline.GetVelocity(2.0f), Vector3{});
}

TEST_F(Splines, ThreePointsMapTheParameterOntoTheArcLength) {
    game::CSplineWrapper spline;
    const Vector3 points[] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}};
    spline.Init(points, 3, 50, 2);
    EXPECT_EQ(spline.GetPoint(0.0f), (Vector3{0, 0, 0}));
    // Three points stretch the range to 0 to 2, one unit per segment, so 2 is the last point.
    EXPECT_NEAR(spline.GetPoint(2.0f).x, 10.0f, 1e-4f);
    EXPECT_NEAR(spline.GetPoint(2.0f).z, 10.0f, 1e-4f);
    // The curve is symmetric about x = 10 - z: its middle by length lies on that line.
    const Vector3 middle = spline.GetPoint(1.0f);
    EXPECT_NEAR(middle.x + middle.z, 10.0f, 0.05f);
    // The straight way between the ends is 10 * sqrt(2) = 14.142 long and the way over the middle
    // point is 20, so a smooth curve must lie between them.
    EXPECT_GT(spline.GetTotalLength(), 14.14f);
    EXPECT_LT(spline.GetTotalLength(), 20.0f);
    // Halfway it runs along the diagonal.
    const Vector3 v = spline.GetVelocity(1.0f);
    EXPECT_GT(v.x, 0.0f);
    EXPECT_NEAR(v.x, v.z, 0.1f);
}

TEST_F(Splines, InitErrorsKeepTheOldCurveAndACurveOfLengthZeroStandsStill) {
    // Only the first 47 characters, the length of the expected text, are compared; what follows
    // them is ignored.
    EXPECT_EQ(scripts.runner
                  .RunError("init() {\n"
                            "  object s = createObject(\"CSpline\");\n"
                            "  object v = createObject(\"CVector\");\n"
                            "  v.add(createObject(\"C3DVector\"));\n"
                            "  v.add(createObject(\"CMap\"));\n"
                            "  s.init(v, 10, 2);\n"
                            "}\n")
                  .substr(0, 47),
              "Invalid source object type, expecting C3DVector");
    scripts.Lines().clear();
    game::CSplineWrapper spline;
    const Vector3 line[] = {{0, 0, 0}, {10, 0, 0}};
    spline.Init(line, 2, 11, 1);
    // One point, one sample, and neither points nor samples. After each refusal the midpoint is
    // still 5, so Init checks its arguments before it touches the stored curve.
    for (auto [count, samples] : {std::pair{1, 10}, {2, 1}, {0, 0}}) {
        try {
            spline.Init(line, count, samples, 1);
            ADD_FAILURE() << count << " " << samples;
        } catch (const scripts::CScriptException& e) {
            EXPECT_EQ(e.GetMessage(),
                      "CSpline::init::At least two control points and two samples are needed.");
        }
        EXPECT_NEAR(spline.GetPoint(0.5f).x, 5.0f, 1e-4f);
    }
    const Vector3 still[] = {{3, 4, 5}, {3, 4, 5}, {3, 4, 5}};
    spline.Init(still, 3, 5, -4);
    // Coinciding points leave an arc length of 0 to divide by, yet the point and a velocity of
    // exactly zero must come out.
    EXPECT_EQ(spline.GetPoint(1.0f), (Vector3{3, 4, 5}));
    EXPECT_EQ(spline.GetVelocity(1.0f), Vector3{});
}

} // namespace
