// Particle systems drawn by the renderer, their definition files, and device loss through the
// particle group.
#include "scene_fixture.h"

#include "platform/os/random.h"
#include "renderer/render_group_kinds.h"
#include "support/log_lines.h"

using namespace graphic;
using namespace scenetest;
using plat::math::Vector3;
namespace gfx = plat::gfx;

namespace {
// Time in counts that TestClock hands to a system set to 1000 counts a second. Only SetUp writes
// it, so no time passes between the frames of a test that uses it, and particles placed by hand
// neither age nor move.
std::int64_t g_now = 0;
std::int64_t TestClock() {
    return g_now;
}

// Copies the text byte for byte, so the \r\n and \n line ends in a definition reach the parser as
// written.
void WriteText(const std::string& name, const std::string& text) {
    RendererSuite::WriteData(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A system whose particles the test places by hand.
struct PlacedParticles : CGrObjectParticleSystem {
    // Speed, acceleration and sizes are zero and both colours are the same, so the particle keeps
    // its place and look. Call it after SetEnabled(true): enabling cuts the particles already
    // there to emission rate times lifetime, as EnablingTrimsFrozenParticlesToTheSteadyState
    // shows, and could drop placed ones.
    void Place(const Vector3& at, const gfx::ColorValue& color) {
        auto* p = new CParticleBase();
        p->Init(at, {}, {}, 100, color, color, 0, 0);
        m_particles.push_back(p);
    }
};
} // namespace

// Tests here either read pixels back with At after a Frame, or call Render on a system directly
// and inspect the device's states and the log.
class ParticleRenderTest : public SceneSuite {
protected:
    // The fixed seed makes each test draw the same random numbers whichever tests ran before it,
    // and the clock starts again at the same count.
    void SetUp() override {
        SceneSuite::SetUp();
        plat::os::Srand(11);
        g_now = 5000;
    }
    // The file must exist before the factory runs, since a missing one throws. Keep enters the
    // object in the fixture's list, so a test that deletes it early must also take it off that
    // list.
    CGrObjectParticleSystem* System(const std::string& file, const std::string& text) {
        WriteText(file, text);
        return Keep(graphic->CreateParticleSystem(file));
    }
};

// The text mixes the accepted spellings: vectors with and without brackets, spaces around key and
// value, TRUE beside true, and a comment line that must not count as an unknown key.
TEST_F(ParticleRenderTest, DefinitionFileSetsTheParameters) {
    WriteText("fx/all.par", "TextureName = \"white.dds\";\r\n"
                            "Position = (1, 2, 3);\r\n"
                            "PositionVariance = 0.5, 0.5, 0.5;\r\n"
                            "Speed = 0, 1, 0;\r\n"
                            "SpeedVariance = 0.1, 0.2, 0.3;\r\n"
                            "Acceleration = 0, -9.8, 0;\r\n"
                            "AccelerationVariance = 1, 1, 1;\r\n"
                            "  LifeTime   =   2.5  ;\r\n"
                            "LifeTimeVariance = 0.5;\r\n"
                            "StartColor = 1, 0.5, 0.25, 1;\r\n"
                            "StartColorVariance = 0, 0, 0, 0;\r\n"
                            "EndColor = (0, 0, 0, 0);\r\n"
                            "EndColorVariance = 0.1, 0.1, 0.1, 0.1;\r\n"
                            "StartPointSize = 8;\r\n"
                            "StartPointSizeVariance = 2;\r\n"
                            "EndPointSize = 16;\r\n"
                            "EndPointSizeVariance = 1;\r\n"
                            "EmitPerSecond = 40;\r\n"
                            "EmitPerSecondVariance = 5;\r\n"
                            "VariablePointSize = TRUE;\r\n"
                            "StartEffect = true;\r\n"
                            "SourceParticles = 3;\r\n"
                            "Blending = 1;\r\n"
                            "// a comment\r\n"
                            "Blending = 0;\r\n");
    // No device and no Init: Reset alone has to fill in the parameters, find the texture and work
    // out the box.
    CGrObjectParticleSystem s;
    s.Reset("fx/all.par");
    EXPECT_EQ(s.GetTextureName(), "white.dds");
    EXPECT_EQ(s.GetTexture(), g_textureManager->GetTexture("white.dds"));
    EXPECT_EQ(s.GetPosition(), (Vector3{1, 2, 3}));
    EXPECT_EQ(s.GetPositionVariance(), (Vector3{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(s.GetSpeed(), (Vector3{0, 1, 0}));
    EXPECT_EQ(s.GetSpeedVariance(), (Vector3{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(s.GetAcceleration(), (Vector3{0, -9.8f, 0}));
    EXPECT_EQ(s.GetAccelerationVariance(), (Vector3{1, 1, 1}));
    EXPECT_EQ(s.GetLifeTime(), 2.5f);
    EXPECT_EQ(s.GetLifeTimeVariance(), 0.5f);
    EXPECT_EQ(s.m_startColor, (gfx::ColorValue{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(s.m_startColorVariance, (gfx::ColorValue{0, 0, 0, 0}));
    EXPECT_EQ(s.m_endColor, (gfx::ColorValue{0, 0, 0, 0}));
    EXPECT_EQ(s.m_endColorVariance, (gfx::ColorValue{0.1f, 0.1f, 0.1f, 0.1f}));
    EXPECT_EQ(s.m_startPointSize, 8);
    EXPECT_EQ(s.m_startPointSizeVariance, 2);
    EXPECT_EQ(s.m_endPointSize, 16);
    EXPECT_EQ(s.m_endPointSizeVariance, 1);
    EXPECT_EQ(s.m_emitPerSecond, 40);
    EXPECT_EQ(s.m_emitPerSecondVariance, 5);
    EXPECT_TRUE(s.IsVariablePointSize());
    EXPECT_TRUE(s.IsStartEffect());
    EXPECT_EQ(s.m_sourceParticles, 3);
    // The last of two lines wins.
    EXPECT_EQ(s.m_blending, 0);
    // The box reaches from the emitter to the ends of the extreme trajectories, half a unit out.
    EXPECT_NEAR(s.GetLocalBoxMin().y, 2 - 0.5f + 0.8f * 3 - 10.8f * 4.5f - 0.5f, 1e-4);
    // The highest trajectory end is 2 + 0.5 + 1.2 * 3 - 8.8 * 4.5 + 0.5 = -33, far below the
    // emitter, so the emitter's own y of 2 is the upper bound. The half unit is added to
    // trajectory ends, not to the emitter.
    EXPECT_EQ(s.GetLocalBoxMax().y, 2);
    // The longest life is 2.5 + 0.5 = 3, so the acceleration of 0 + 1 adds 3 * 3 / 2 = 4.5 and the
    // speed of 0 + 0.1 adds 0.3, which gives 6.8.
    EXPECT_NEAR(s.GetLocalBoxMax().x, 1 + 0.5f + 0.1f * 3 + 4.5f + 0.5f, 1e-4);
}

TEST_F(ParticleRenderTest, DefinitionLinesThatDoNotMatch) {
    // What Reset must leave behind for one text. An unknownLine of 0 means that nothing may be
    // logged for the file.
    struct Case {
        const char* text;
        bool startEffect;
        float lifeTime;
        int unknownLine;
    };
    const Case cases[] = {
        // Keys count their letter case; the line number is the file's.
        {"LifeTime = 3;\r\nstartcolor = 0,0,0,0;\r\n", false, 3, 2},
        {"LifeTime 3;\r\n", false, 0, 1},
        // A line of its own "EOF" ends the file.
        {"LifeTime = 3;\r\nEOF\r\nLifeTime = 9;\r\nBogus = 1;\r\n", false, 3, 0},
        {"StartEffect = yes;\r\nLifeTime = abc;\r\n", false, 0, 0},
        {"StartEffect = True;\n\n\nFoo = 1;\n", true, 0, 4},
        {"", false, 0, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case needs a file name of its own because the check for silence counts matches in
        // the whole log, where an earlier case's error would otherwise be found.
        const std::string name = "fx/case" + std::to_string(index++) + ".par";
        WriteText(name, c.text);
        CGrObjectParticleSystem s;
        s.Reset(name);
        EXPECT_EQ(s.IsStartEffect(), c.startEffect) << c.text;
        EXPECT_EQ(s.GetLifeTime(), c.lifeTime) << c.text;
        // The prefix stops before the number, so the check for silence catches an error on any
        // line of this file.
        const std::string logged = "CGrObjectParticleSystem::Reset - error at file " + name + " line ";
        if (c.unknownLine)
            EXPECT_TRUE(qaxtest::LoggedLast(logged + std::to_string(c.unknownLine) + " - unknow parameter"))
                << c.text;
        else
            EXPECT_EQ(qaxtest::CountLogged(logged), 0) << c.text;
    }
    // A file that is not there is the caller's to handle, also through the factory.
    CGrObjectParticleSystem s;
    EXPECT_THROW(s.Reset("fx/missing.par"), COurException);
    EXPECT_THROW(graphic->CreateParticleSystem("fx/missing.par"), COurException);
}

TEST_F(ParticleRenderTest, FactoriesFileTheSystemInTheParticleGroup) {
    CGrObjectParticleSystem* plain = System("fx/plain.par", "LifeTime = 1;\r\n");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetType(), OBJECT_PARTICLE_SYSTEM);
    ASSERT_EQ(plain->GetGroups().size(), 1u);
    EXPECT_EQ(plain->GetGroups()[0], graphic->GetScene()->GetGroup(GROUP_PARTICLES));
    EXPECT_NE(plain->GetVertexBuffer(), nullptr);
    // The same definition file serves both kinds of system; the second argument ends up in
    // m_response, where 2 is RESPONSE_BOUNCING.
    CGrObjectParticleSystemInt* bouncing = Keep(graphic->CreateParticleSystemInt("fx/plain.par", 2));
    ASSERT_NE(bouncing, nullptr);
    EXPECT_EQ(bouncing->GetType(), OBJECT_PARTICLE_SYSTEM_INT);
    EXPECT_EQ(bouncing->m_response, RESPONSE_BOUNCING);
    // Room for 2048 points, which is four batches of 512. A fixed-size point takes 16 bytes;
    // BufferWarningsForFixedSizeSystems shows the 20-byte form with a size.
    EXPECT_EQ(bouncing->GetVertexBuffer()->Desc().size, 2048u * 16);

    // A lost device takes the buffers, the reset gives them back; the particles stay.
    plain->m_emitPerSecond = 10;
    plain->SetEnabled(true);
    ASSERT_EQ(Frame(), 0);
    // This system is not on the test clock, so the count is only required to be positive and is
    // remembered for comparison.
    const float count = plain->GetParticleCount();
    EXPECT_GT(count, 0);
    // One call on the group must reach both kinds of system in it. The buffers have to be made
    // again before the next frame can draw the particles.
    graphic->GetScene()->GetParticles()->ReleaseParticleBuffers();
    EXPECT_EQ(plain->GetVertexBuffer(), nullptr);
    EXPECT_EQ(bouncing->GetVertexBuffer(), nullptr);
    graphic->GetScene()->GetParticles()->CreateParticleBuffers(device);
    EXPECT_NE(plain->GetVertexBuffer(), nullptr);
    EXPECT_NE(bouncing->GetVertexBuffer(), nullptr);
    EXPECT_GE(plain->GetParticleCount(), count);
    ASSERT_EQ(Frame(), 0);
}

TEST_F(ParticleRenderTest, BufferWarningsForFixedSizeSystems) {
    const char* warnings[] = {"start point size variance has been set to non-variable particle system",
                              "end point size variance has been set to non-variable particle system",
                              "start and end point sizes are different, although we have non-variable"};
    // A new system has fixed-size points. The three settings below each give cause for one of the
    // warnings, in the order of the array.
    CGrObjectParticleSystem s;
    s.m_startPointSizeVariance = 1;
    s.m_endPointSizeVariance = 1;
    s.m_endPointSize = 3;
    // Other tests may have logged the same texts, so only the increase is checked: one of each
    // from Init, then none from the later CreateBuffer.
    int before[3];
    for (int i = 0; i < 3; ++i)
        before[i] = qaxtest::CountLogged(warnings[i]);
    EXPECT_EQ(s.Init(device), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(qaxtest::CountLogged(warnings[i]), before[i] + 1) << warnings[i];
    // With sizes of their own, none applies and the points are 20 bytes.
    s.SetVariablePointSize(true);
    EXPECT_EQ(s.CreateBuffer(device), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(qaxtest::CountLogged(warnings[i]), before[i] + 1) << warnings[i];
    EXPECT_EQ(s.GetVertexBuffer()->Desc().size, 2048u * 20);
    EXPECT_EQ(s.CreateBuffer(nullptr), kParticleBufferFailed);
    // CreateBuffer itself logs this text, so a direct call without a device shows it as well as
    // returning the error code.
    EXPECT_TRUE(qaxtest::LoggedLast("CGrObjectParticleSystem::Init - can not create vertex buffer"));
}

TEST_F(ParticleRenderTest, RedPointSpritesAtTheEmitterAdditiveAgainstAlpha) {
    // A green quad behind the emitter: additive red on it gives yellow, opaque alpha red.
    ASSERT_NE(Quad("green.dds", 3, 2), nullptr);
    // With the colour variances at zero every particle is pure red. Many may lie on one spot:
    // additive red saturates, so green 0x00ff00 becomes 0xffff00 however many overlap.
    const std::string definition = "TextureName = white.dds;\r\nPosition = 0.5, 0.5, 0;\r\n"
                                   "LifeTime = 10;\r\nEmitPerSecond = 5;\r\nStartPointSize = 0.5;\r\n"
                                   "EndPointSize = -1;\r\nStartColor = 1, 0, 0, 1;\r\n"
                                   "StartColorVariance = 0, 0, 0, 0;\r\nEndColor = 1, 0, 0, 1;\r\n"
                                   "EndColorVariance = 0, 0, 0, 0;\r\n";
    const struct {
        const char* blending;
        std::uint32_t color;
    } cases[] = {{"0", 0xffff00}, {"1", 0xff0000}};
    for (const auto& c : cases) {
        CGrObjectParticleSystem* s = System(std::string("fx/red") + c.blending + ".par",
                                            definition + "Blending = " + c.blending + ";\r\n");
        ASSERT_NE(s, nullptr);
        s->SetEnabled(true);
        ASSERT_EQ(Frame(), 0);
        ASSERT_GT(s->GetParticleCount(), 0);
        EXPECT_TRUE(Near(At({0.5f, 0.5f, 0}), c.color)) << c.blending;
        // Away from the emitter the quad shows.
        EXPECT_TRUE(Near(At({-2, -2, 2}), 0x00ff00)) << c.blending;
        // Both start at the opposite of the expected value, so a GetRenderState that wrote nothing
        // could not pass the checks.
        std::uint32_t lighting = 0, blend = 1;
        device->GetRenderState(gfx::RS_LIGHTING, &lighting);
        device->GetRenderState(gfx::RS_ALPHABLENDENABLE, &blend);
        EXPECT_EQ(lighting, 1u);
        EXPECT_EQ(blend, 0u);
        // The additive system must be gone before the alpha case is drawn over the same spot. It
        // was the last one kept, so pop_back removes exactly its entry and the fixture holds no
        // dangling pointer.
        graphic->DeleteGrObject(s);
        made.pop_back();
    }
}

TEST_F(ParticleRenderTest, MoreThanTheRingInOneFrame) {
    // Five batches: the fifth takes the first slot again after its points were drawn. Each batch
    // lies in its own column of the screen.
    PlacedParticles s;
    s.SetClock(1000, TestClock);
    s.m_blending = 1;
    s.m_startPointSize = 0.3f;
    ASSERT_EQ(s.Init(device), 0);
    s.SetTexture("white.dds");
    // 2148 particles: four full batches of 512 and a fifth of 100.
    const int total = 4 * 512 + 100;
    // Enabled before the particles are placed, because enabling trims those already present to the
    // steady state.
    s.SetEnabled(true);
    // The integer division gives each batch one x: particles 0 to 511 lie at -3.2, 512 to 1023 at
    // -1.6, and the last 100 at 3.2. A batch overwritten before it was drawn would leave its
    // column empty.
    for (int i = 0; i < total; ++i)
        s.Place({-3.2f + 1.6f * static_cast<float>(i / 512), 0, 0}, {1, 0, 0, 1});
    ASSERT_EQ(graphic->AddObjectToGroup(GROUP_PARTICLES, &s), 0);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(s.GetParticleCount(), total);
    for (int batch = 0; batch < 5; ++batch)
        EXPECT_TRUE(Near(At({-3.2f + 1.6f * static_cast<float>(batch), 0, 0}), 0xff0000)) << batch;
    // The group refers to an object on the stack, so it has to let go before the test returns.
    graphic->RemoveObjectFromGroups(&s);
}

TEST_F(ParticleRenderTest, LockFailureRestoresTheStates) {
    PlacedParticles s;
    s.SetClock(1000, TestClock);
    ASSERT_EQ(s.Init(device), 0);
    s.SetEnabled(true);
    s.Place({0, 0, 0}, {1, 0, 0, 1});
    void* held = nullptr;
    // Holding the buffer locked makes the lock inside Render fail, which takes its error path
    // after the states were changed.
    ASSERT_EQ(s.GetVertexBuffer()->Lock(0, 0, &held, 0), gfx::S_OK);
    s.Render(device);
    EXPECT_TRUE(qaxtest::LoggedLast("CGrObjectParticleSystem::Render - vertex buffer can not be locked"));
    std::uint32_t lighting = 0, blend = 1, src = 0;
    device->GetRenderState(gfx::RS_LIGHTING, &lighting);
    device->GetRenderState(gfx::RS_ALPHABLENDENABLE, &blend);
    device->GetRenderState(gfx::RS_SRCBLEND, &src);
    EXPECT_EQ(lighting, 1u);
    EXPECT_EQ(blend, 0u);
    EXPECT_EQ(src, gfx::BLEND_SRCALPHA);
    s.GetVertexBuffer()->Unlock();
    // A frame that could not draw must not cost the system its particles.
    EXPECT_EQ(s.GetParticleCount(), 1);
}

TEST_F(ParticleRenderTest, BlendingValues) {
    // Reads the blend factors while the points are being drawn.
    struct Spy : PlacedParticles {
        // Render calls this hook for a particle while it draws, after the blend factors are set
        // and before they are put back, so it is the place to read them.
        void HandlePlanes(CParticleBase*) override {
            device->GetRenderState(gfx::RS_SRCBLEND, &src);
            device->GetRenderState(gfx::RS_DESTBLEND, &dst);
        }
        gfx::Device* device = nullptr;
        std::uint32_t src = 0, dst = 0;
    };
    // 0 adds the source to the target, 1 mixes by the source's alpha, and 2 multiplies the target
    // by the source colour.
    const struct {
        std::uint16_t blending;
        std::uint32_t src, dst;
    } cases[] = {{0, gfx::BLEND_ONE, gfx::BLEND_ONE},
                 {1, gfx::BLEND_SRCALPHA, gfx::BLEND_INVSRCALPHA},
                 {2, gfx::BLEND_ZERO, gfx::BLEND_SRCCOLOR}};
    for (const auto& c : cases) {
        Spy s;
        s.device = device;
        s.SetClock(1000, TestClock);
        ASSERT_EQ(s.Init(device), 0);
        s.SetEnabled(true);
        s.Place({0, 0, 0}, {1, 0, 0, 1});
        s.m_blending = c.blending;
        // For 0 and 1 this pair differs from the expected one, so Render has to set both factors
        // itself.
        device->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_ZERO);
        device->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_SRCCOLOR);
        s.Render(device);
        EXPECT_EQ(s.src, c.src) << c.blending;
        EXPECT_EQ(s.dst, c.dst) << c.blending;
        std::uint32_t src = 0;
        device->GetRenderState(gfx::RS_SRCBLEND, &src);
        // Render leaves SRCALPHA behind as a fixed value; it does not bring back the ZERO set
        // before the call.
        EXPECT_EQ(src, gfx::BLEND_SRCALPHA);
    }
}
