/*
 * Checks how the renderer's camera turns orbit, look-at and projection settings into matrices,
 * frustum planes, screen points and picking rays. Expected values are worked out by hand or with
 * the math library for a screen of 320 x 240. Two tests queue a form callback that runs inside the
 * next frame, to show what camera and render calls do while a frame is being drawn.
 */
#include "renderer_fixture.h"

#include "forms/form.h"
#include "forms/form_callback_delayer.h"

#include <cmath>

namespace math = plat::math;
using math::Vector3;

// Each test starts from the camera defaults: the suite's renderer is made once, so the tests
// that move the camera put the defaults back.
class GraphicCamera : public RendererSuite {
protected:
    void TearDown() override {
        graphic->SetPerspectiveProjection();
        graphic->SetCameraTarget(0, 0, 0);
        graphic->SetCameraOrbit(12, 0.6283185f, 0.6283185f);
        // The view height has to follow the orbit, because SetCameraOrbit scales it with the
        // distance. The other way round, a test that ended at distance 24 would leave 5.5 here and
        // not 11.
        graphic->SetViewHeight(11);
        graphic->SetNearViewPlane(1);
        graphic->SetFarViewPlane(100);
        // A zero vector takes the explicit direction away, and sorting follows the view direction
        // again.
        graphic->SetSortDirection({0, 0, 0});
    }
};

static void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST_F(GraphicCamera, DefaultOrbitGivesTheEyeAndFieldsOfView) {
    ASSERT_EQ(initResult, 0);
    // Both angles are 36 degrees. The height is 12 * sin 36 = 7.053, the distance on the ground 12
    // * cos 36 = 9.708, and that splits into 9.708 * cos 36 = 7.854 for x and 9.708 * sin 36 =
    // 5.706 for z.
    ExpectNear(graphic->GetCameraEye(), {7.854f, 7.053f, 5.706f});
    ExpectNear(graphic->GetCameraLookAt(), {0, 0, 0});
    // Half the view height over the distance is 5.5 / 12 = 11 / 24. The width is 11 * 320 / 240 =
    // 14.6667.
    EXPECT_NEAR(graphic->GetVerticalFov(), 2 * std::atan(11.0f / 24.0f), 1e-5f);
    EXPECT_NEAR(graphic->GetHorizontalFov(), 2 * std::atan(14.6667f / 24.0f), 1e-4f);
    math::Matrix view = math::MatrixLookAtLH(graphic->GetCameraEye(), {0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(graphic->GetViewMatrix(), view);
    math::Matrix proj = math::MatrixPerspectiveFovLH(graphic->GetVerticalFov(), 320.0f / 240.0f, 1, 100);
    EXPECT_EQ(graphic->GetProjectionMatrix(), proj);
    math::Matrix onDevice;
    graphic->GetDevice()->GetTransform(plat::gfx::TS_PROJECTION, &onDevice);
    EXPECT_EQ(onDevice, proj);
}

TEST_F(GraphicCamera, OrbitKeepsTheFieldOfViewAndRefusesNonPositiveValues) {
    graphic->SetCameraOrbit(24, 0.6283185f, 0.6283185f);
    // Doubling the distance from 12 to 24 doubles the view height from 11 to 22, which leaves the
    // angle unchanged.
    EXPECT_NEAR(graphic->GetViewHeight(), 22.0f, 1e-4f);
    EXPECT_NEAR(graphic->GetVerticalFov(), 2 * std::atan(11.0f / 24.0f), 1e-5f);
    Vector3 eye = graphic->GetCameraEye();
    // A distance of zero and a negative height are ignored, and the earlier values stay.
    graphic->SetCameraOrbit(0, 1, 1);
    graphic->SetViewHeight(-1);
    EXPECT_EQ(graphic->GetCameraEye(), eye);
    EXPECT_NEAR(graphic->GetViewHeight(), 22.0f, 1e-4f);
}

TEST_F(GraphicCamera, OrthographicProjectionHasItsOwnNearPlane) {
    // This near plane belongs to the perspective projection. The orthographic matrix below still
    // starts at -5, behind the eye, while the far plane of 100 is shared.
    graphic->SetNearViewPlane(3);
    graphic->SetIsometricProjection();
    EXPECT_EQ(graphic->GetProjectionMode(), 1);
    EXPECT_EQ(graphic->GetProjectionMatrix(), math::MatrixOrthoLH(11 * 320.0f / 240.0f, 11, -5, 100));
}

TEST_F(GraphicCamera, LookAtThenOrbitTurnsAroundTheFormerEye) {
    Vector3 direction = graphic->GetViewDirection();
    graphic->SetCameraLookAt({1, 2, 3}, {4, 2, 3});
    EXPECT_EQ(graphic->GetCameraEye(), (Vector3{1, 2, 3}));
    EXPECT_EQ(graphic->GetViewDirection(), direction); // kept from the orbit
    EXPECT_EQ(graphic->GetCameraTarget(), (Vector3{1, 2, 3}));
    // Setting a plane rebuilds the camera from its orbit. The look-at call had made its eye the
    // orbit's target, so the new eye moves to 12 units away from (1, 2, 3).
    graphic->SetNearViewPlane(1);
    Vector3 eye = graphic->GetCameraEye();
    EXPECT_NEAR(math::Vec3Length(eye - Vector3{1, 2, 3}), 12.0f, 1e-4f);
    ExpectNear(graphic->GetCameraLookAt(), {1, 2, 3});
}

TEST_F(GraphicCamera, SortDirectionFallsBackToTheViewDirection) {
    EXPECT_EQ(graphic->GetSortDirection(), graphic->GetViewDirection());
    graphic->SetSortDirection({0, 0, 1});
    EXPECT_EQ(graphic->GetSortDirection(), (Vector3{0, 0, 1}));
}

TEST_F(GraphicCamera, FrustumPlanesPointInwards) {
    const math::Plane* planes = graphic->GetFrustumPlanes();
    // The target lies inside, a point behind the eye outside the near plane.
    for (int i = 0; i < 6; ++i)
        EXPECT_GT(math::PlaneDotCoord(planes[i], {0, 0, 0}), 0.0f) << i;
    // The default target is the origin, so 1.5 times the eye is 18 units out, 6 behind the eye.
    Vector3 behind = graphic->GetCameraEye() * 1.5f;
    EXPECT_LT(math::PlaneDotCoord(planes[0], behind), 0.0f);
    // Near corners lie one unit from the eye along the view.
    Vector3 nearCentre = (graphic->GetFrustumCorners()[0] + graphic->GetFrustumCorners()[3]) * 0.5f;
    // Corners 0 and 3 lie diagonally across the near face, so their middle is its centre.
    EXPECT_NEAR(math::Vec3Length(nearCentre - graphic->GetCameraEye()), 1.0f, 1e-3f);
}

TEST_F(GraphicCamera, ProjectAndUnprojectRoundTrip) {
    math::Vector2 centre = graphic->Project3DPoint({0, 0, 0});
    EXPECT_NEAR(centre.x, 160.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 120.0f, 1e-3f);
    // Virtual coordinates refer to a screen of 1024 x 768, whatever the real size, so the centre
    // is 512, 384.
    math::Vector2 virt = graphic->Project3DPointVirtual({0, 0, 0});
    EXPECT_NEAR(virt.x, 512.0f, 1e-2f);
    EXPECT_NEAR(virt.y, 384.0f, 1e-2f);
    const Vector3 points[] = {{1, 0, 0}, {0, 2, -1}, {-3, 1, 2}};
    for (const Vector3& p : points) {
        math::Vector2 s = graphic->Project3DPoint(p);
        Vector3 origin, direction;
        graphic->UnProjectPoint(s, origin, direction);
        // p lies on the ray through the pixel.
        Vector3 toPoint = p - origin;
        // With a direction of length 1, the length of the cross product is the distance of p from
        // the ray.
        Vector3 cross = math::Vec3Cross(math::Vec3Normalize(direction), toPoint);
        EXPECT_LT(math::Vec3Length(cross), 1e-3f);
        // The ray starts at depth 0, on the near plane, and not at the eye.
        ExpectNear(origin,
                   math::Vec3Unproject({s.x, s.y, 0}, graphic->GetViewport(), &graphic->GetProjectionMatrix(),
                                       &graphic->GetViewMatrix(), nullptr));
    }
}

TEST_F(GraphicCamera, MouseAtTheCentrePicksTheTarget) {
    graphic->SetCameraTarget(2, 0, -1);
    plat::window::Rect client = graphic->GetClientRect();
    // The cursor is set in desktop coordinates, so the corner of the client area is added; reading
    // it back gives client coordinates.
    graphic->SetCursorPosition(client.left + 160, client.top + 120);
    int x = 0, y = 0;
    graphic->GetCursorScreenPos(x, y);
    EXPECT_EQ(x, 160);
    EXPECT_EQ(y, 120);
    // The 9s make the check fail if the point is not written.
    Vector3 point{9, 9, 9};
    graphic->GetMousePosition(point, 0);
    ExpectNear(point, {2, 0, -1});
}

TEST_F(GraphicCamera, ChangesDuringAFrameWaitForItsEnd) {
    // A script run from a form callback moves the camera while the frame draws.
    struct Listener : graphic::CFormCallbackObject {
        Vector3 eyeDuringFrame;
        void OnClick(graphic::CFormObjectBase*) override {
            graphic->SetCameraOrbit(20, 0.5f, 0.5f);
            graphic->SetCameraLookAt({1, 1, 1}, {0, 0, 0}); // the last kind asked for wins
            // The orbit and the target are both applied after the frame, while the look-at between
            // them is dropped. The result is a camera 20 units from (3, 0, 0).
            graphic->SetCameraTarget(3, 0, 0);
            // Inside the frame the getter still answers the old eye, so everything drawn in one
            // frame uses the same camera.
            eyeDuringFrame = graphic->GetCameraEye();
        }
    } listener;
    Vector3 eye = graphic->GetCameraEye();
    // The queue gets a pointer to a local object, so the frame that calls it has to run before the
    // test returns.
    graphic::CFormCallbackDelayer::Enqueue(graphic::FORM_CALLBACK_CLICK, &listener, nullptr);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(listener.eyeDuringFrame, eye);
    ExpectNear(graphic->GetCameraLookAt(), {3, 0, 0});
    EXPECT_NEAR(math::Vec3Length(graphic->GetCameraEye() - Vector3{3, 0, 0}), 20.0f, 1e-3f);
    EXPECT_FALSE(graphic->HasCameraChanged());
}

TEST_F(GraphicCamera, ConsoleLinesLoggedDuringAFrameDoNotNestFrames) {
    struct Listener : graphic::CFormCallbackObject {
        int nested = -1;
        void OnClick(graphic::CFormObjectBase*) override {
            g_console->Print("logged from a form callback", true, true);
            // A frame is already being drawn, so this call has to turn back at once and not start
            // a second one inside it.
            nested = graphic->RenderFrame();
        }
    } listener;
    g_console->SwitchToGraphic(graphic); // draws a frame for its own line
    graphic::CFormCallbackDelayer::Enqueue(graphic::FORM_CALLBACK_CLICK, &listener, nullptr);
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(listener.nested, graphic::kFrameSkipped);
    // The console is detached from the renderer again, so that lines logged by later tests do not
    // draw frames.
    g_console->SwitchToWindow(nullptr, nullptr, nullptr);
}
