// The camera and light objects over a renderer: what reaches the renderer and when.
#include "graphic_objects_fixture.h"

using namespace objtest;

namespace {

// Checks when script properties of cameras and lights take effect in the renderer. The two work
// differently: a camera gathers its changes until "update", or until its init function has run,
// while a light passes each assignment on to its graphic light at once. The tests read the result
// back from the shared renderer or from the graphic light. Lights take slots from a limited supply
// there, so a test that uses them up must give them back.
class CameraAndLights : public GraphicObjectsSuite {};

TEST_F(CameraAndLights, CameraPropertiesReachTheRendererOnlyWhenApplied) {
    graphic->SetCameraTarget(0, 0, 0);
    // A height set behind the camera's back serves as a marker: while it reads 7, the camera has
    // written nothing.
    graphic->SetViewHeight(7.0f);
    game::CCamera* camera = Make<game::CCamera>("CCamera");
    ASSERT_NE(camera, nullptr);
    // Created clean: nothing changed.
    EXPECT_FLOAT_EQ(graphic->GetViewHeight(), 7.0f);
    Call(camera, "update");
    EXPECT_FLOAT_EQ(graphic->GetViewHeight(), 7.0f);

    Set(camera, "x", F(3.0f));
    Set(camera, "height", F(12.0f));
    Set(camera, "farViewPlane", F(250.0f));
    Set(camera, "nearViewPlane", F(0.5f));
    Set(camera, "perspective", B(true));
    EXPECT_FLOAT_EQ(graphic->GetViewHeight(), 7.0f);
    EXPECT_FLOAT_EQ(graphic->GetCameraTarget().x, 0.0f);
    Call(camera, "update");
    EXPECT_FLOAT_EQ(graphic->GetCameraTarget().x, 3.0f);
    EXPECT_FLOAT_EQ(graphic->GetViewHeight(), 12.0f);
    EXPECT_FLOAT_EQ(graphic->GetFarViewPlane(), 250.0f);
    EXPECT_FLOAT_EQ(graphic->GetNearViewPlane(), 0.5f);

    // A sort direction that is no vector is skipped; the rest applies.
    Set(camera, "sortDirection", scripts::g_valuePool->newObject(new scripts::CMap()));
    // A valid change next to the bad one shows that the update carries on past the sort direction.
    Set(camera, "height", F(20.0f));
    Call(camera, "update");
    EXPECT_FLOAT_EQ(graphic->GetViewHeight(), 20.0f);

    // The look-at bypasses the properties and leaves the camera clean.
    Call(camera, "lookatupdate", {F(0), F(0), F(-10), F(0), F(0), F(0)});
    // A camera that still counted as changed would write its own 20 over this 5 at the next
    // update.
    graphic->SetViewHeight(5.0f);
    Call(camera, "update");
    EXPECT_FLOAT_EQ(graphic->GetViewHeight(), 5.0f);
}

TEST_F(CameraAndLights, AnInitFunctionMakesTheCameraAppliedAtOnce) {
    // The function has to be loaded before the camera is made, because Make passes only its name.
    ASSERT_EQ(scripts->runner.RunError("setUp(c) { c.height = 33.0; }\n"), "<no error>");
    Make<game::CCamera>("CCamera", "setUp");
    EXPECT_FLOAT_EQ(graphic->GetViewHeight(), 33.0f);
}

TEST_F(CameraAndLights, TheLightIsReconfiguredAtEveryAssignment) {
    game::CLight* light = Make<game::CLight>("CLight");
    ASSERT_NE(light, nullptr);
    graphic::CLight* g = light->GetGraphicLight();
    ASSERT_NE(g, nullptr);
    // Configured once: an enabled directional light from the defaults.
    EXPECT_EQ(g->GetLight().type, plat::gfx::LIGHT_DIRECTIONAL);
    EXPECT_TRUE(g->IsEnabled());
    // A light that is enabled is not yet registered; that takes the "hardware" property, set
    // further down.
    EXPECT_FALSE(g->IsRegistered());

    // The kind is matched without regard to case, as "Point" here and "SPOT" below show.
    Set(light, "type", S("Point"));
    EXPECT_EQ(g->GetLight().type, plat::gfx::LIGHT_POINT);
    Set(light, "range", F(8.0f));
    EXPECT_FLOAT_EQ(g->GetLight().range, 8.0f);
    Set(light, "r", F(0.25f));
    EXPECT_FLOAT_EQ(g->GetLight().diffuse.r, 0.25f);
    Set(light, "hardware", B(true));
    EXPECT_TRUE(g->IsRegistered());

    // Disabling only switches it off.
    Set(light, "enabled", B(false));
    EXPECT_FALSE(g->IsEnabled());
    EXPECT_EQ(g->GetLight().type, plat::gfx::LIGHT_POINT);

    // An unknown kind: the flags before the switch apply, the kind and enabled stay.
    Set(light, "enabled", B(true));
    // Made outside the try block so that the handler can reach it: when setProperty throws, the
    // value still belongs to the caller and has to be released there.
    scripts::CValue* laser = S("laser");
    try {
        light->setProperty("vertex", B(true));
        light->setProperty("type", laser);
        FAIL() << "no error";
    } catch (const scripts::CScriptException& e) {
        scripts::ReleaseValue(laser);
        EXPECT_EQ(e.GetMessage(), "CLight::Invalid light type laser");
    }
    EXPECT_EQ(g->GetLight().type, plat::gfx::LIGHT_POINT);
    EXPECT_TRUE(g->IsEnabled());
    EXPECT_TRUE(g->m_vertex);

    Set(light, "type", S("SPOT"));
    EXPECT_EQ(g->GetLight().type, plat::gfx::LIGHT_SPOT);
    Set(light, "type", S("ambient"));
    EXPECT_TRUE(g->IsAmbientOnly());
}

TEST_F(CameraAndLights, ABadTypeInTheInitFunctionFailsTheCreation) {
    ASSERT_EQ(scripts->runner.RunError("setUp(l) { l.type = \"laser\"; }\n"), "<no error>");
    // Taken before the attempt, since the renderer may already hold lights.
    const unsigned before = graphic->GetLightCount();
    try {
        Make<game::CLight>("CLight", "setUp");
        FAIL() << "no error";
    } catch (const scripts::CScriptException& e) {
        EXPECT_EQ(e.GetMessage(), "CLight::Invalid light type laser");
    }
    // The init function fails after the graphic light was taken, so an unchanged count means that
    // the light was given back.
    EXPECT_EQ(graphic->GetLightCount(), before);
}

TEST_F(CameraAndLights, ALightBeyondTheRenderersHundredFailsItsCreation) {
    std::vector<graphic::CLight*> taken;
    // Takes lights until CreateLight returns null, so the test works however many were in use
    // before.
    while (graphic::CLight* l = graphic->CreateLight())
        taken.push_back(l);
    EXPECT_EQ(scripts->EvalError("createObject(\"CLight\")"), "CLight::Can't create light.");
    // Frees the slots again; without this the creation below would fail too.
    for (graphic::CLight* l : taken)
        graphic->RemoveLight(l);
    EXPECT_NE(Make<game::CLight>("CLight"), nullptr);
}

} // namespace
