// The particle simulation on a clock the test drives (1000 counts a second) and a seeded rand,
// without a device: Render then ages and emits but draws nothing.
#include "platform/os/random.h"
#include "renderer/graphic.h"
#include "support/log_lines.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace graphic;
using plat::math::Vector3;

namespace {

std::int64_t g_now = 0;
std::int64_t TestClock() {
    return g_now;
}

class ParticleSimulation : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1000000;
        plat::os::Srand(7);
    }
    // A system on the test clock, started as an effect (no pre-run) unless asked.
    template <typename System = CGrObjectParticleSystem> static void Prepare(System& s, bool preRun = false) {
        s.SetClock(1000, TestClock);
        s.m_startEffect = !preRun;
        s.PreRun();
    }
    // Advances the clock and runs one frame.
    static void Frame(CGrObjectParticleSystem& s, double seconds) {
        g_now += static_cast<std::int64_t>(std::llround(seconds * 1000));
        s.Render(nullptr);
    }
};

} // namespace

TEST_F(ParticleSimulation, EmissionCarriesTheFraction) {
    CGrObjectParticleSystem s;
    s.m_emitPerSecond = 2.5f;
    s.SetLifeTime(10);
    Prepare(s);
    s.SetEnabled(true);
    const int expected[] = {2, 3, 2, 3, 2};
    int total = 0;
    for (int births : expected) {
        Frame(s, 1);
        total += births;
        EXPECT_EQ(s.GetParticleCount(), total);
        EXPECT_GE(s.GetEmissionCarry(), 0.0f);
        EXPECT_LT(s.GetEmissionCarry(), 1.0f);
    }
}

TEST_F(ParticleSimulation, NeitherAgesNorEmitsWhileDisabled) {
    CGrObjectParticleSystem s;
    s.m_emitPerSecond = 10;
    s.SetLifeTime(2);
    Prepare(s, true);
    Frame(s, 1);
    EXPECT_EQ(s.GetParticleCount(), 0);
    // The pre-run fills a whole lifetime on the first frame drawn (the disabled second counts
    // too, clamped to the lifetime).
    s.SetEnabled(true);
    Frame(s, 0.001);
    EXPECT_EQ(s.GetParticleCount(), 20);
}

TEST_F(ParticleSimulation, FrameTimeIsClampedToTheLongestLifetime) {
    struct Case {
        float lifeTime, variance;
        double pause;
        int count;
    };
    // A long pause counts as one lifetime; with no lifetime at all nothing happens.
    const Case cases[] = {{2, 0, 10, 8}, {2, 1, 10, 12}, {0, 0, 10, 0}, {2, 0, 0.5, 2}};
    for (const Case& c : cases) {
        CGrObjectParticleSystem s;
        s.m_emitPerSecond = 4;
        s.SetLifeTime(c.lifeTime);
        s.SetLifeTimeVariance(c.variance);
        Prepare(s);
        s.SetEnabled(true);
        Frame(s, c.pause);
        EXPECT_EQ(s.GetParticleCount(), c.count) << c.lifeTime << " " << c.variance << " " << c.pause;
    }
    // The particles of the first lifetime have died after a long pause; the next ones fill in.
    CGrObjectParticleSystem s;
    s.m_emitPerSecond = 4;
    s.SetLifeTime(2);
    Prepare(s);
    s.SetEnabled(true);
    Frame(s, 1);
    ASSERT_EQ(s.GetParticleCount(), 4);
    Frame(s, 10);
    EXPECT_EQ(s.GetParticleCount(), 8);
    EXPECT_EQ(s.GetFreeCount(), 0u);
    for (CParticleBase* p : s.GetParticles())
        EXPECT_LE(p->m_age, 2.0f);
}

TEST_F(ParticleSimulation, ParticlesFollowTheirTrajectory) {
    CGrObjectParticleSystem s;
    s.m_emitPerSecond = 1;
    s.SetLifeTime(4);
    s.SetSpeed({1, 0, 0});
    s.SetAcceleration({0, -2, 0});
    s.SetEmitterPosition({5, 5, 5});
    s.m_startColor = {1, 0, 0, 1};
    s.m_startColorVariance = {0, 0, 0, 0};
    s.m_endColor = {0, 0, 1, 0};
    s.m_endColorVariance = {0, 0, 0, 0};
    Prepare(s);
    s.SetEnabled(true);
    Frame(s, 1);
    ASSERT_EQ(s.GetParticleCount(), 1);
    Frame(s, 1);
    const CParticleBase* p = s.GetParticles()[0];
    const float age = p->m_age;
    EXPECT_GT(age, 1.0f);
    EXPECT_NEAR(p->m_position.x, 5 + age, 1e-4);
    EXPECT_NEAR(p->m_position.y, 5 - age * age, 1e-4);
    EXPECT_NEAR(p->m_color.r, 1 - age / 4, 1e-5);
    EXPECT_NEAR(p->m_color.b, age / 4, 1e-5);
    // The box holds the emitter and every particle.
    EXPECT_LE(s.GetLocalBoxMin().y, p->m_position.y);
    EXPECT_GE(s.GetLocalBoxMax().x, p->m_position.x);
}

TEST_F(ParticleSimulation, PointSizes) {
    struct Case {
        float start, startVariance, end, endVariance;
        bool variable;
    };
    const Case cases[] = {{4, 2, -1, 3, true}, {4, 0, 8, 0, true}, {4, 2, 8, 1, false}};
    for (const Case& c : cases) {
        CGrObjectParticleSystem s;
        s.m_emitPerSecond = 5;
        s.SetLifeTime(4);
        s.m_startPointSize = c.start;
        s.m_startPointSizeVariance = c.startVariance;
        s.m_endPointSize = c.end;
        s.m_endPointSizeVariance = c.endVariance;
        s.SetVariablePointSize(c.variable);
        Prepare(s);
        s.SetEnabled(true);
        Frame(s, 1);
        Frame(s, 1);
        ASSERT_EQ(s.GetParticleCount(), 10);
        for (CParticleBase* p : s.GetParticles()) {
            if (!c.variable) {
                // Without a size of their own the particles carry none.
                EXPECT_EQ(p->m_size, 0);
            } else if (c.end == -1) {
                // Each keeps its start size, which the variance spreads.
                EXPECT_EQ(p->m_sizeChange, 0);
                EXPECT_NEAR(p->m_size, c.start, c.startVariance * 1.001f);
            } else {
                EXPECT_NEAR(p->m_size, c.start + p->m_age / p->m_lifetime * (c.end - c.start), 1e-4);
            }
        }
    }
}

TEST_F(ParticleSimulation, SourceParticlesAreBornMotionlessAtTheOrigin) {
    CGrObjectParticleSystem s;
    s.m_emitPerSecond = 5;
    s.m_sourceParticles = 3;
    s.SetLifeTime(10);
    s.SetSpeed({0, 1, 0});
    s.SetEmitterPosition({2, 0, 0});
    Prepare(s);
    s.SetEnabled(true);
    Frame(s, 1);
    const auto& particles = s.GetParticles();
    ASSERT_EQ(particles.size(), 5u);
    for (std::size_t i = 0; i < particles.size(); ++i) {
        const bool source = i < 3;
        EXPECT_EQ(particles[i]->m_velocity, source ? Vector3{} : Vector3(0, 1, 0)) << i;
        EXPECT_EQ(particles[i]->m_startPosition, source ? Vector3{} : Vector3(2, 0, 0)) << i;
    }
}

TEST_F(ParticleSimulation, EmissionSpreadsAlongThePathTravelled) {
    CGrObjectParticleSystem s;
    s.m_emitPerSecond = 50;
    s.SetLifeTime(10);
    Prepare(s);
    s.SetEnabled(true);
    // While enabled the previous position stays, so the next emission lies on the segment.
    s.SetEmitterPosition({10, 0, 0});
    Frame(s, 1);
    float lo = 1e9f, hi = -1e9f;
    for (CParticleBase* p : s.GetParticles()) {
        lo = std::fmin(lo, p->m_startPosition.x);
        hi = std::fmax(hi, p->m_startPosition.x);
    }
    EXPECT_GE(lo, 0.0f);
    EXPECT_LT(lo, 2.0f);
    EXPECT_LE(hi, 10.0f);
    EXPECT_GT(hi, 8.0f);
    // Moved while disabled, the system starts from its new place.
    s.SetEnabled(false);
    s.SetEmitterPosition({20, 0, 0});
    s.SetEnabled(true);
    const std::size_t before = s.GetParticles().size();
    Frame(s, 0.1);
    for (std::size_t i = before; i < s.GetParticles().size(); ++i)
        EXPECT_EQ(s.GetParticles()[i]->m_startPosition.x, 20);
}

TEST_F(ParticleSimulation, EnablingTrimsFrozenParticlesToTheSteadyState) {
    CGrObjectParticleSystem s;
    s.m_emitPerSecond = 500;
    s.SetLifeTime(10);
    Prepare(s);
    s.SetEnabled(true);
    Frame(s, 1);
    ASSERT_EQ(s.GetParticleCount(), 500);
    const std::vector<CParticleBase*> frozen = s.GetParticles();
    s.SetEnabled(false);
    s.m_emitPerSecond = 10;
    // Enabling twice trims once.
    s.SetEnabled(true);
    s.SetEnabled(true);
    EXPECT_EQ(s.GetParticleCount(), 100);
    EXPECT_EQ(s.GetFreeCount(), 400u);
    // The survivors keep their order; they are not simply the first or the last hundred.
    std::size_t at = 0;
    for (CParticleBase* p : s.GetParticles()) {
        while (at < frozen.size() && frozen[at] != p)
            ++at;
        ASSERT_LT(at, frozen.size());
    }
    EXPECT_NE(s.GetParticles().front(), frozen.front());
    EXPECT_NE(s.GetParticles().back(), frozen.back());
    // Pooled particles are taken again before new ones are made.
    Frame(s, 1);
    EXPECT_EQ(s.GetFreeCount(), 390u);
}

TEST_F(ParticleSimulation, HugeEmissionIsLimitedAndLoggedOnce) {
    CGrObjectParticleSystem s;
    s.m_emitPerSecond = 1e30f;
    s.SetLifeTime(10);
    Prepare(s);
    s.SetEnabled(true);
    const int before = qaxtest::CountLogged("CGrObjectParticleSystem::Emit");
    Frame(s, 0.5);
    Frame(s, 0.5);
    EXPECT_EQ(s.GetParticleCount(), 2 * kMostParticlesPerEmission);
    EXPECT_EQ(qaxtest::CountLogged("CGrObjectParticleSystem::Emit"), before + 1);
    EXPECT_EQ(s.GetEmissionCarry(), 0);
    // Not a number emits nothing.
    CGrObjectParticleSystem n;
    n.m_emitPerSecond = std::nanf("");
    n.SetLifeTime(1);
    Prepare(n);
    n.SetEnabled(true);
    Frame(n, 0.5);
    EXPECT_EQ(n.GetParticleCount(), 0);
    EXPECT_EQ(n.GetEmissionCarry(), 0);
}

TEST_F(ParticleSimulation, ResetOldTimeRestartsTheClock) {
    CGrObjectParticleSystem s;
    s.m_emitPerSecond = 1;
    s.SetLifeTime(100);
    Prepare(s);
    s.SetEnabled(true);
    // The frame after the reset starts the clock afresh: it takes no time.
    g_now += 50000;
    s.ResetOldTime();
    Frame(s, 1);
    EXPECT_EQ(s.GetParticleCount(), 0);
    Frame(s, 1);
    EXPECT_EQ(s.GetParticleCount(), 1);
    g_now += 50000;
    Frame(s, 1);
    EXPECT_EQ(s.GetParticleCount(), 52);
}

TEST_F(ParticleSimulation, PlanesKillStickOrBounce) {
    // A plane through the origin facing the emitter above it: y = 0, normal up.
    CGrObjectParticleSystemInt s;
    s.SetEmitterPosition({0, 5, 0});
    s.AddPlane({0, 0, 0});
    ASSERT_EQ(s.GetPlanes().size(), 1u);
    EXPECT_NEAR(s.GetPlanes()[0].b, 1, 1e-6);
    EXPECT_NEAR(s.GetPlanes()[0].d, 0, 1e-6);

    auto falling = [] {
        CParticleInt p;
        p.Init({0, 0.5f, 0}, {1, -1, 0}, {0, -2, 0}, 5, {1, 0, 0, 1}, {0, 1, 0, 1}, 4, 8);
        p.Update(0.25f);
        return p;
    };
    // Above the plane one frame ahead: nothing happens.
    CParticleInt high;
    high.Init({0, 3, 0}, {0, -1, 0}, {}, 5, {}, {}, 0, 0);
    high.Update(0.25f);
    s.m_response = RESPONSE_DYING;
    s.HandlePlanes(&high);
    EXPECT_TRUE(high.IsAlive());

    CParticleInt dying = falling();
    s.HandlePlanes(&dying);
    EXPECT_FALSE(dying.IsAlive());

    CParticleInt sticking = falling();
    s.m_response = RESPONSE_STICKING;
    s.HandlePlanes(&sticking);
    EXPECT_EQ(sticking.m_acceleration, Vector3{});
    // From then on it moves on the straight line of its start velocity.
    sticking.Update(1);
    EXPECT_NEAR(sticking.m_position.x, 1.25f, 1e-5);
    EXPECT_NEAR(sticking.m_position.y, 0.5f - 1.25f, 1e-5);

    CParticleInt bouncing = falling();
    const Vector3 at = bouncing.m_position;
    const plat::gfx::ColorValue color = bouncing.m_color;
    s.m_response = RESPONSE_BOUNCING;
    s.HandlePlanes(&bouncing);
    // The current velocity (1, -1.5, 0) turns up, the acceleration too; lengths stay.
    EXPECT_NEAR(bouncing.m_velocity.x, 1, 1e-5);
    EXPECT_NEAR(bouncing.m_velocity.y, 1.5f, 1e-5);
    EXPECT_NEAR(bouncing.m_acceleration.y, 2, 1e-5);
    EXPECT_EQ(bouncing.m_startPosition, at);
    EXPECT_EQ(bouncing.m_startColor, color);
    EXPECT_EQ(bouncing.m_endColor, (plat::gfx::ColorValue{0, 1, 0, 1}));
    EXPECT_EQ(bouncing.m_age, 0);
    EXPECT_NEAR(bouncing.m_lifetime, 4.75f, 1e-6);
    // The size goes on to the same end size.
    EXPECT_NEAR(bouncing.m_startSize + bouncing.m_sizeChange, 8, 1e-5);

    // Scattered with zero spreads it bounces the same, drawing six numbers.
    CParticleInt scattered = falling();
    s.SetBounceConstants({}, {});
    EXPECT_EQ(s.m_response, RESPONSE_BOUNCING);
    plat::os::Srand(3);
    s.HandlePlanes(&scattered);
    EXPECT_NEAR(scattered.m_velocity.y, 1.5f, 1e-5);
    plat::os::Srand(3);
    for (int i = 0; i < 6; ++i)
        plat::os::Rand();
    const int next = plat::os::Rand();
    plat::os::Srand(3);
    CParticleInt again = falling();
    s.HandlePlanes(&again);
    EXPECT_EQ(plat::os::Rand(), next);

    // Any other response leaves the particle alone; without planes nothing acts.
    CParticleInt other = falling();
    s.m_response = 7;
    s.HandlePlanes(&other);
    EXPECT_EQ(other.m_acceleration, (Vector3{0, -2, 0}));
    s.RemovePlanes();
    s.m_response = RESPONSE_DYING;
    CParticleInt free = falling();
    s.HandlePlanes(&free);
    EXPECT_TRUE(free.IsAlive());
}

TEST_F(ParticleSimulation, InteractingSystemBouncesOffTheGround) {
    CGrObjectParticleSystemInt s;
    s.SetEmitterPosition({0, 1, 0});
    s.AddPlane({0, 0, 0});
    s.m_response = RESPONSE_BOUNCING;
    s.m_emitPerSecond = 20;
    s.SetLifeTime(10);
    s.SetSpeed({0, -2, 0});
    Prepare(s);
    s.SetEnabled(true);
    // Planes are met while drawing, so a device-less frame moves them through the ground;
    // with the plane handled by hand each frame they stay above it.
    for (int frame = 0; frame < 40; ++frame) {
        Frame(s, 0.05);
        for (CParticleBase* p : s.GetParticles())
            s.HandlePlanes(p);
    }
    ASSERT_GT(s.GetParticleCount(), 0);
    for (CParticleBase* p : s.GetParticles())
        EXPECT_GT(p->m_position.y, -0.2f);
}
