// The vector, plane and projection commands: hand values, the type tests of their arguments,
// and the projections of the renderer's camera.
#include "core/input.h"
#include "platform/input/injection.h"
#include "renderer/renderer_fixture.h"
#include "services/game_scripts.h"

#include <cmath>

namespace {

using test::GameScripts;

// Failures become text, so a test can compare a result and an error message in the same way.
// Exceptions of other types still pass through.
std::string Evaluate(GameScripts& s, const std::string& expression) {
    try {
        return s.Eval(expression);
    } catch (const COurException& e) {
        return "error: " + e.GetMessage();
    }
}

// The components of a vector the expression makes, by float conversion of their texts.
plat::math::Vector3 Vec(GameScripts& s, const std::string& expression) {
    // The whole expression is evaluated again for each component, three times per vector, so it
    // has to give the same vector each time.
    auto part = [&](const char* name) {
        const std::string text = Evaluate(s, expression + "." + name);
        try {
            return std::stof(text);
        } catch (const std::exception&) {
            // An "error: ..." text is no number and makes stof throw. The failure is recorded with
            // that text, and 0 is returned so that the other components are still read.
            ADD_FAILURE() << expression << "." << name << ": " << text;
            return 0.0f;
        }
    };
    return {part("x"), part("y"), part("z")};
}

// The tolerance holds for each component by itself, not for the distance between the two vectors.
void ExpectNear(const plat::math::Vector3& got, const plat::math::Vector3& want, float tolerance,
                const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// std::to_string writes six decimals and no exponent, so 0.1f becomes 0.100000 and anything finer
// is rounded away before the script sees it.
std::string V(float x, float y, float z) {
    return "create3DVector(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + ")";
}

TEST(VectorCommands, HandValues) {
    GameScripts s;
    // The quarter turn about y takes the x axis to -z. The second normal is the cross product (0,
    // 0, -6) scaled to length 1, so swapping the arguments flips its sign. In the first
    // LineIntersectsPlane row the plane is y = 2: from (0, 5, 0) along (1, -1, 0) it takes 3
    // steps, which gives (3, 2, 0).
    const struct {
        std::string expression;
        plat::math::Vector3 want;
    } vectors[] = {
        {"rotateVector(3.14159265 / 2, " + V(1, 0, 0) + ", " + V(0, 1, 0) + ")", {0, 0, -1}},
        {"rotateVector(3.14159265, " + V(0, 0, 2) + ", " + V(1, 0, 0) + ")", {0, 0, -2}},
        {"getPlaneNormalVector(" + V(1, 0, 0) + ", " + V(0, 1, 0) + ")", {0, 0, 1}},
        {"getPlaneNormalVector(" + V(0, 3, 0) + ", " + V(2, 0, 0) + ")", {0, 0, -1}},
        {"getPlaneLineIntersection(" + V(0, 1, 0) + ", " + V(0, 5, 0) + ", " + V(1, -1, 0) + ")",
         {1000, 0, 0}},
        // A line parallel to the plane meets it nowhere: the zero vector.
        {"getPlaneLineIntersection(" + V(0, 1, 0) + ", " + V(0, 5, 0) + ", " + V(1, 0, 0) + ")", {0, 0, 0}},
        {"LineIntersectsPlane(" + V(0, 2, 0) + ", " + V(0, 1, 0) + ", " + V(0, 5, 0) + ", " + V(1, -1, 0) +
             ")",
         {3, 2, 0}},
        {"LineIntersectsPlane(" + V(0, 2, 0) + ", " + V(0, 1, 0) + ", " + V(0, 5, 0) + ", " + V(0, 0, 1) +
             ")",
         {0, 0, 0}},
    };
    for (const auto& c : vectors)
        ExpectNear(Vec(s, c.expression), c.want, 1e-5f, c.expression);

    // The plane distance is the dot product of the normal with the point's offset from the plane,
    // not divided by the normal's length: normal (0, 2, 0) and offset (0, 3, 0) give 6. It is
    // negative behind the plane. In the last angle row the vectors are parallel, where rounding
    // can lift the cosine just above 1 and acos would give NaN.
    const struct {
        std::string expression;
        float want;
    } floats[] = {
        {"getPlaneDistance(" + V(0, 2, 0) + ", " + V(0, 0, 0) + ", " + V(0, 3, 0) + ")", 6}, // not 3
        {"getPlaneDistance(" + V(0, 2, 0) + ", " + V(0, 0, 0) + ", " + V(0, -3, 0) + ")", -6},
        {"getPlaneDistance(" + V(1, 0, 0) + ", " + V(4, 0, 0) + ", " + V(1, 9, 9) + ")", -3},
        {"getVectorAngle(" + V(1, 2, 3) + ", " + V(1, 2, 3) + ")", 0},
        {"getVectorAngle(" + V(1, 0, 0) + ", " + V(-2, 0, 0) + ")", 3.1415927f},
        {"getVectorAngle(" + V(1, 0, 0) + ", " + V(0, 0, 5) + ")", 1.5707964f},
        {"getVectorAngle(" + V(0.1f, 0.7f, 0.3f) + ", " + V(0.3f, 2.1f, 0.9f) + ")", 0}, // clamped
    };
    // Angles near 0 need the wider tolerance, because acos magnifies rounding there: a cosine
    // short of 1 by 1e-7 already gives about 4.5e-4.
    for (const auto& c : floats)
        EXPECT_NEAR(std::stof(Evaluate(s, c.expression)), c.want, 1e-3f) << c.expression;
}

TEST(VectorCommands, ArgumentsThatAreNoVectorsFailWithTheCommandsName) {
    GameScripts s;
    // This object has x and y but no z, so it passes as an object and has to fail on its missing
    // component.
    s.runner.Load("noZ() { object o = createObject(\"CScriptObject\"); o.addProperty(\"x\", 1);"
                  " o.addProperty(\"y\", 2); return o; }\n");
    const std::string v = V(1, 2, 3);
    // The bad argument stands in different positions, with valid vectors in the others. The second
    // string is the name in the message, which for getVectorAngle begins with a capital G.
    const std::pair<std::string, std::string> cases[] = {
        {"rotateVector(1, noZ(), " + v + ")", "rotateVector"},
        {"rotateVector(1, " + v + ", createObject(\"CMap\"))", "rotateVector"},
        {"getPlaneNormalVector(" + v + ", noZ())", "getPlaneNormalVector"},
        {"getVectorAngle(noZ(), " + v + ")", "GetVectorAngle"},
        {"getPlaneLineIntersection(" + v + ", " + v + ", null)", "getPlaneLineIntersection"},
        {"LineIntersectsPlane(" + v + ", " + v + ", " + v + ", noZ())", "LineIntersectsPlane"},
        {"getPlaneDistance(createObject(\"CMap\"), " + v + ", " + v + ")", "getPlaneDistance"},
        {"project3DPoint(noZ())", "project3DPoint"},
        {"project3DPointVirtual(createObject(\"CVector\"))", "project3DPointVirtual"},
    };
    // A null argument gets past the conversion to an object and fails in this type test, unlike
    // the int below.
    for (const auto& [expression, name] : cases)
        EXPECT_EQ(Evaluate(s, expression), "error: Invalid type of input object: " + name) << expression;
    // A value that is no object at all fails its conversion first.
    EXPECT_EQ(Evaluate(s, "getVectorAngle(1, " + v + ")"), "error: Can't convert int to object.");
}

class ProjectionCommands : public RendererSuite {
protected:
    static void SetUpTestSuite() {
        // The mouse's settings beside the renderer's.
        configure = [](MemoryConfig& c) { c.values["sensitivity"] = "100"; };
        // The hook has to be set before the base set-up runs, and is cleared after it so that the
        // mouse setting does not carry over to another suite.
        RendererSuite::SetUpTestSuite();
        configure = nullptr;
    }
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
    // renderer that did not start.
    void SetUp() override { ASSERT_EQ(initResult, 0); }
    test::GameScripts s;
};

// Each point is projected to the screen and the screen position turned back into a ray. Depth is
// lost on the way, so the check is that the point lies on the ray, not that it comes back.
TEST_F(ProjectionCommands, ProjectedPointsLieOnTheirUnprojectedRay) {
    const plat::math::Vector3 points[] = {{0, 0, 0}, {1.5f, 0.5f, -2}, {-3, 1, 2}};
    for (const auto& p : points) {
        const std::string point = V(p.x, p.y, p.z);
        const plat::math::Vector3 screen = Vec(s, "project3DPoint(" + point + ")");
        EXPECT_EQ(screen.z, 0.0f);
        const plat::math::Vector3 design = Vec(s, "project3DPointVirtual(" + point + ")");
        // The virtual form is the same position on a 1024 x 768 grid: a point at half the window's
        // width has x = 512.
        EXPECT_NEAR(design.x, screen.x * 1024 / kWidth, 1e-2f);
        EXPECT_NEAR(design.y, screen.y * 768 / kHeight, 1e-2f);
        const std::string ray =
            "UnProjectPoint(" + std::to_string(screen.x) + ", " + std::to_string(screen.y) + ")";
        const plat::math::Vector3 origin = Vec(s, ray + "[0]");
        const plat::math::Vector3 direction = Vec(s, ray + "[1]");
        // The distance of the point from the line through origin along direction.
        const plat::math::Vector3 offset = p - origin;
        // Dividing by the squared length lets direction have any length but zero. With offset (2,
        // 0, 0) and direction (4, 0, 0), along is 8 / 16 = 0.5, and 0.5 times direction gives the
        // offset back. What remains after the subtraction is the perpendicular part.
        const float along =
            plat::math::Vec3Dot(offset, direction) / plat::math::Vec3Dot(direction, direction);
        EXPECT_LT(plat::math::Vec3Length(offset - direction * along), 1e-3f) << point;
    }
}

TEST_F(ProjectionCommands, TheMouseRayFollowsInjectedMotion) {
    graphic->GetWindowHandle()->SetFocusedFlag(true);
    g_inputRendererTarget = graphic;
    TInput input;
    ASSERT_EQ(input.Init(), kInputOk);
    ASSERT_EQ(input.CreateMouse(graphic->GetWindowHandle()), kInputOk);
    TInputMouse* mouse = input.GetMouse();
    mouse->SetArea(kWidth, kHeight);
    ASSERT_EQ(mouse->Activate(), kInputOk);
    TInputMouse::SetFirstUpdatePending(false);
    mouse->SetCursor(100, 80);
    // This update comes before the injection, so that the start position (100, 80) is settled when
    // the motion arrives.
    mouse->Update();
    plat::input::InjectMouseMotion(20, 10);
    mouse->Update();
    // At sensitivity 100 the injected 20 and 10 move the cursor by as many pixels, to (120, 90).
    ASSERT_EQ(mouse->GetCursorX(), 120);
    // In a window the position is the client area's.
    const plat::window::Rect client = graphic->GetWindowHandle()->GetClientRectOnScreen();
    // With a client area starting at (40, 30), the cursor at (120, 90) would be at (80, 60) inside
    // it.
    const int x = 120 - client.left, y = 90 - client.top;
    EXPECT_EQ(Evaluate(s, "GetCursorScreenPos()"), "[" + std::to_string(x) + "," + std::to_string(y) + "]");
    const std::string ray = "UnProjectPoint(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    // The mouse ray has to match the one UnProjectPoint makes for the same client position, origin
    // in element 0 and direction in element 1.
    ExpectNear(Vec(s, "getMouseLine()[0]"), Vec(s, ray + "[0]"), 1e-3f, "origin");
    ExpectNear(Vec(s, "getMouseLine()[1]"), Vec(s, ray + "[1]"), 1e-3f, "direction");
    // The target is a global that outlives this test, so it is cleared for those that follow.
    g_inputRendererTarget = nullptr;
}

} // namespace
