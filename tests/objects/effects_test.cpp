// The fire and smoke effects: their sprites, the order of their random draws, their states and
// the values outside what the effects can use.
#include "graphic_objects_fixture.h"

using namespace objtest;

namespace {

// A uniform draw of [0, range] and of [-range / 2, range / 2] as the effects make them, for the
// expectations of a seeded run.
float R(float range) {
    return static_cast<float>(plat::os::Rand() * range / 32767.0);
}
float J(float range) {
    return R(range) - 0.5f * range;
}

class Effects : public GraphicObjectsSuite {
protected:
    // An effect whose init function runs the given statements on it ("e").
    template <typename T> T* Made(const char* className, const std::string& setup) {
        try {
            // Each in a script of its own, so that the init functions do not clash.
            scripts->runner.Load("initEffect" + std::to_string(++m_scripts) + "(e) { " + setup + " }\n",
                                 "effect" + std::to_string(m_scripts) + ".vscr");
            return Make<T>(className, "initEffect" + std::to_string(m_scripts));
        } catch (const COurException& e) {
            ADD_FAILURE() << e.GetMessage();
            throw;
        }
    }
    game::CFireEffect* Fire(const std::string& setup) {
        auto* fire = Made<game::CFireEffect>("CFireEffect", setup);
        fire->SetClock(&test::TestClock);
        return fire;
    }
    game::CSmokeEffect* Smoke(const std::string& setup) {
        auto* smoke = Made<game::CSmokeEffect>("CSmokeEffect", setup);
        smoke->SetClock(&test::TestClock);
        return smoke;
    }
    int m_scripts = 0;
    static plat::math::Vector3 Position(game::CEffect* effect, std::size_t i) {
        return effect->GetSprite(i)->GetPosition();
    }
};

TEST_F(Effects, ANewFireShowsNothingAndFillsToItsDensityInItsFirstFrame) {
    game::CFireEffect* fire = Fire("e.density = 5; e.variation = 2.0; e.maxSizeX = 1.0; e.maxSizeY = 1.0;"
                                   " e.x = 10.0; e.texture = \"quads.dds\";");
    scripts->Frame();
    EXPECT_EQ(fire->GetSpriteCount(), 0u);
    EXPECT_TRUE(fire->IsStopped());
    EXPECT_EQ(Call(fire, "start"), "null");
    scripts->Frame(); // the registration applies after this run
    EXPECT_EQ(fire->GetSpriteCount(), 0u);
    scripts->Frame();
    ASSERT_EQ(fire->GetSpriteCount(), 5u);
    EXPECT_EQ(fire->GetSprite(0)->GetTextureName(1), "quads.dds");
    EXPECT_EQ(fire->GetSprite(0)->GetGroups().size(), 1u);

    // Lowering the density drops the oldest sprites, raising it adds new ones.
    graphic::CGrObjectBillBoard* third = fire->GetSprite(2);
    Set(fire, "density", I(3));
    scripts->Frame();
    ASSERT_EQ(fire->GetSpriteCount(), 3u);
    EXPECT_EQ(fire->GetSprite(0), third);
    Set(fire, "density", I(4));
    scripts->Frame();
    EXPECT_EQ(fire->GetSpriteCount(), 4u);
}

TEST_F(Effects, TheFireDrawsItsRandomNumbersInItsOrder) {
    game::CFireEffect* fire = Fire("e.minSizeX = 1.0; e.maxSizeX = 3.0; e.minSizeY = 2.0; e.maxSizeY = 6.0;"
                                   " e.minOpacity = 0.2; e.maxOpacity = 0.8; e.variation = 4.0;"
                                   " e.displacement = 0.5; e.x = 1.0; e.y = 2.0; e.z = 3.0;"
                                   " e.xFrameCount = 2; e.yFrameCount = 2; e.speed = 100;");
    fire->Start();
    plat::os::Srand(99);
    fire->OnFrame();
    const int after = plat::os::Rand();

    plat::os::Srand(99);
    R(4.0f);          // height of the new sprite
    R(2.0f);          // width
    plat::os::Rand(); // its sheet frame
    const float dx = J(4.0f), dz = J(4.0f);
    const float ddx = J(0.5f), ddz = J(0.5f);
    const float height = 2.0f + R(4.0f), width = 1.0f + R(2.0f);
    const float alpha = 0.2f + R(0.6f);
    // Nothing else was drawn.
    EXPECT_EQ(after, plat::os::Rand());

    ASSERT_EQ(fire->GetSpriteCount(), 1u);
    graphic::CGrObjectBillBoard* sprite = fire->GetSprite(0);
    const plat::math::Vector3 p = sprite->GetPosition();
    EXPECT_FLOAT_EQ(p.x, 1.0f + dx + ddx);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    EXPECT_FLOAT_EQ(p.z, 3.0f + dz + ddz);
    EXPECT_FLOAT_EQ(sprite->GetScale().x, width);
    EXPECT_FLOAT_EQ(sprite->GetScale().y, height);
    EXPECT_FLOAT_EQ(sprite->m_material.diffuse.a, alpha);
    EXPECT_FLOAT_EQ(sprite->m_material.ambient.a, alpha);
    // The colour is the emissive only.
    EXPECT_FLOAT_EQ(sprite->m_material.diffuse.r, 0.0f);
    EXPECT_FLOAT_EQ(sprite->m_material.emissive.r, 1.0f);
}

TEST_F(Effects, FireSpritesStayInsideTheSquareAroundTheEmitter) {
    game::CFireEffect* fire = Fire("e.density = 20; e.variation = 2.0; e.displacement = 1.5;"
                                   " e.x = 5.0; e.z = -5.0;");
    fire->Start();
    auto inside = [&](float x, float z) {
        for (std::size_t i = 0; i < fire->GetSpriteCount(); ++i) {
            const plat::math::Vector3 p = Position(fire, i);
            if (p.x < x - 1.0f - 1e-4f || p.x > x + 1.0f + 1e-4f || p.z < z - 1.0f - 1e-4f ||
                p.z > z + 1.0f + 1e-4f)
                return false;
        }
        return true;
    };
    for (int frame = 0; frame < 50; ++frame) {
        fire->OnFrame();
        ASSERT_TRUE(inside(5.0f, -5.0f)) << "frame " << frame;
    }
    // Moved far along x, the sprites are outside the square there and hold still along x only.
    Set(fire, "x", F(100.0f));
    std::vector<plat::math::Vector3> before;
    for (std::size_t i = 0; i < fire->GetSpriteCount(); ++i)
        before.push_back(Position(fire, i));
    fire->OnFrame();
    int movedAlongZ = 0;
    for (std::size_t i = 0; i < fire->GetSpriteCount(); ++i) {
        EXPECT_FLOAT_EQ(Position(fire, i).x, before[i].x);
        movedAlongZ += Position(fire, i).z != before[i].z;
    }
    EXPECT_GT(movedAlongZ, 0);
}

TEST_F(Effects, FireSpritesStepTheirSheetFrameOnlyWithinSpeed) {
    game::CFireEffect* fire = Fire("e.density = 1; e.xFrameCount = 2; e.yFrameCount = 2; e.speed = 100;");
    fire->Start();
    fire->OnFrame(); // made now and stepped at once: its time is now
    graphic::CGrObjectBillBoard* sprite = fire->GetSprite(0);
    ASSERT_TRUE(sprite->HasTextureMatrix(1));
    auto corner = [&] {
        const plat::math::Matrix& m = sprite->GetTextureMatrix(1);
        EXPECT_FLOAT_EQ(m.m[0][0], 0.5f);
        EXPECT_FLOAT_EQ(m.m[1][1], 0.5f);
        return std::pair(m.m[2][0], m.m[2][1]);
    };
    auto first = corner();
    test::g_testClock += 50;
    fire->OnFrame();
    auto second = corner();
    EXPECT_NE(first, second);
    test::g_testClock += 100; // not less than speed after the last step: no step
    fire->OnFrame();
    EXPECT_EQ(corner(), second);
    test::g_testClock += 10;
    fire->OnFrame();
    EXPECT_EQ(corner(), second); // its time stays that of its last step

    // With speed 0 a sprite never steps and shows the whole sheet.
    game::CFireEffect* still = Fire("e.density = 3; e.xFrameCount = 2; e.yFrameCount = 2;");
    still->Start();
    for (int i = 0; i < 3; ++i) {
        still->OnFrame();
        test::g_testClock += 1;
    }
    for (std::size_t i = 0; i < still->GetSpriteCount(); ++i)
        EXPECT_FALSE(still->GetSprite(i)->HasTextureMatrix(1));
}

TEST_F(Effects, SmokeEmitsAtItsRateSpreadsABatchAlongThePathFadesAndExpires) {
    game::CSmokeEffect* smoke = Smoke("e.duration = 1000.0; e.density = 10.0; e.minSizeX = 1.0;"
                                      " e.maxSizeX = 3.0; e.minSizeY = 1.0; e.maxSizeY = 2.0;"
                                      " e.minOpacity = 1.0; e.maxOpacity = 0.0; e.vy = 10.0;"
                                      " e.xFrameCount = 2; e.yFrameCount = 1; e.texture = \"white.dds\";");
    smoke->Start();
    smoke->OnFrame();
    ASSERT_EQ(smoke->GetSpriteCount(), 1u); // one at the emitter
    EXPECT_FLOAT_EQ(Position(smoke, 0).x, 0.0f);
    EXPECT_FLOAT_EQ(smoke->GetSprite(0)->m_material.emissive.a, 1.0f);

    // 300 ms at 10 per second: three new ones, along the way from the last emission to (3, 0, 0).
    Set(smoke, "x", F(3.0f));
    test::g_testClock += 300;
    smoke->OnFrame();
    ASSERT_EQ(smoke->GetSpriteCount(), 4u);
    EXPECT_FLOAT_EQ(Position(smoke, 1).x, 3.0f);
    EXPECT_FLOAT_EQ(Position(smoke, 2).x, 2.0f);
    EXPECT_FLOAT_EQ(Position(smoke, 3).x, 1.0f);
    // The first one rose by 10 x 0.3, grew and faded by its age.
    graphic::CGrObjectBillBoard* oldest = smoke->GetSprite(0);
    EXPECT_FLOAT_EQ(oldest->GetPosition().y, 3.0f);
    EXPECT_FLOAT_EQ(oldest->GetScale().x, 1.6f);
    EXPECT_FLOAT_EQ(oldest->GetScale().y, 1.3f);
    EXPECT_FLOAT_EQ(oldest->m_material.diffuse.a, 0.7f);
    EXPECT_FLOAT_EQ(oldest->m_material.emissive.a, 0.7f);
    // The emission counter cycles through the two sheet frames.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(smoke->GetSprite(i)->GetTextureMatrix(1).m[2][0], i % 2 ? 0.5f : 0.0f) << i;

    // Stop: no more emission; each lives out its duration, then the effect is stopped.
    smoke->Stop();
    EXPECT_TRUE(smoke->IsStopping());
    test::g_testClock += 700;
    smoke->OnFrame();
    EXPECT_EQ(smoke->GetSpriteCount(), 3u);
    EXPECT_FALSE(smoke->IsStopped());
    test::g_testClock += 300;
    smoke->OnFrame();
    EXPECT_EQ(smoke->GetSpriteCount(), 0u);
    EXPECT_TRUE(smoke->IsStopped());
    // Start runs it again from an empty queue.
    smoke->Start();
    smoke->OnFrame();
    EXPECT_EQ(smoke->GetSpriteCount(), 1u);
}

TEST_F(Effects, StartPauseStopAndHaltFollowTheStateTable) {
    game::CFireEffect* fire = Fire("e.density = 2;");
    // Stop and halt of a stopped effect do nothing.
    fire->Stop();
    fire->Halt();
    EXPECT_TRUE(fire->IsStopped());
    fire->Start();
    scripts->Frame();
    scripts->Frame();
    EXPECT_EQ(fire->GetSpriteCount(), 2u);
    // Paused: the sprites stand still and start alone does not resume it.
    fire->Pause();
    fire->Start();
    Set(fire, "density", I(5));
    scripts->Frame();
    scripts->Frame();
    EXPECT_EQ(fire->GetSpriteCount(), 2u);
    // Stop and start resume it.
    fire->Stop();
    fire->Start();
    scripts->Frame();
    scripts->Frame();
    EXPECT_EQ(fire->GetSpriteCount(), 5u);
    // Stop with sprites: all go together in the next frame.
    fire->Stop();
    EXPECT_TRUE(fire->IsStopping());
    EXPECT_EQ(fire->GetSpriteCount(), 5u);
    scripts->Frame();
    EXPECT_EQ(fire->GetSpriteCount(), 0u);
    EXPECT_TRUE(fire->IsStopped());
    // Halt: at once.
    fire->Start();
    scripts->Frame();
    scripts->Frame();
    fire->Halt();
    EXPECT_EQ(fire->GetSpriteCount(), 0u);
    EXPECT_TRUE(fire->IsStopped());
    EXPECT_FALSE(fire->IsStopping());
    // Methods take no arguments.
    scripts::ValueList args{I(1)};
    EXPECT_THROW(Call(fire, "start", args), scripts::CScriptException);
}

TEST_F(Effects, AnEffectStartedAgainRunsOncePerFrame) {
    // Stopping, then started: still registered, it keeps running.
    game::CSmokeEffect* smoke = Smoke("e.duration = 1000.0; e.density = 1.0; e.vx = 1000.0;");
    smoke->Start();
    scripts->Frame();
    scripts->Frame();
    ASSERT_EQ(smoke->GetSpriteCount(), 1u);
    smoke->Stop();
    smoke->Start();
    test::g_testClock += 100;
    scripts->Frame();
    EXPECT_FLOAT_EQ(Position(smoke, 0).x, 100.0f);
    smoke->Halt();

    // Stopped at once and started in the same step: one frame call, ten draws for one sprite.
    game::CFireEffect* fire = Fire("e.density = 0;");
    fire->Start();
    scripts->Frame();
    scripts->Frame();
    fire->Stop();
    EXPECT_TRUE(fire->IsStopped());
    fire->Start();
    Set(fire, "density", I(1));
    plat::os::Srand(5);
    scripts->Frame();
    ASSERT_EQ(fire->GetSpriteCount(), 1u);
    const int after = plat::os::Rand();
    plat::os::Srand(5);
    for (int i = 0; i < 10; ++i)
        plat::os::Rand();
    EXPECT_EQ(after, plat::os::Rand());
}

TEST_F(Effects, ValuesOutsideTheirRangeAreSafe) {
    // A negative density counts as 0, sheet counts below 1 as 1.
    game::CFireEffect* fire = Fire("e.density = -3; e.xFrameCount = 0; e.yFrameCount = -2; e.speed = 10;");
    fire->Start();
    fire->OnFrame();
    EXPECT_EQ(fire->GetSpriteCount(), 0u);
    Set(fire, "density", I(2));
    fire->OnFrame();
    ASSERT_EQ(fire->GetSpriteCount(), 2u);
    EXPECT_FLOAT_EQ(fire->GetSprite(0)->GetTextureMatrix(1).m[0][0], 1.0f);

    // A smoke without a positive duration emits nothing and its sprites expire at once.
    game::CSmokeEffect* smoke = Smoke("e.duration = 500.0; e.xFrameCount = 0;");
    smoke->Start();
    smoke->OnFrame();
    ASSERT_EQ(smoke->GetSpriteCount(), 1u);
    for (float duration : {0.0f, -10.0f}) {
        Set(smoke, "duration", F(duration));
        test::g_testClock += 10;
        smoke->OnFrame();
        EXPECT_EQ(smoke->GetSpriteCount(), 0u);
    }
    smoke->Stop();
    EXPECT_TRUE(smoke->IsStopped());
}

TEST_F(Effects, DeletingARunningEffectRemovesItsSpritesAndItsCallback) {
    game::CFireEffect* fire = Fire("e.density = 3;");
    fire->Start();
    scripts->Frame();
    scripts->Frame();
    ASSERT_EQ(fire->GetSpriteCount(), 3u);
    const std::size_t members = graphic->GetScene()->GetGroup(graphic::GROUP_PARTICLES)->GetMembers().size();
    Drop(fire);
    EXPECT_EQ(graphic->GetScene()->GetGroup(graphic::GROUP_PARTICLES)->GetMembers().size(), members - 3);
    scripts->Frame(); // would call the deleted effect if it were still registered
    scripts->Frame();
}

TEST_F(Effects, OverFogSpritesGoToTheCursorGroupAndAnInitErrorMakesNoEffect) {
    game::CFireEffect* fire = Fire("e.overFog = true;");
    fire->Start();
    fire->OnFrame();
    ASSERT_EQ(fire->GetSpriteCount(), 1u);
    const auto& members = graphic->GetScene()->GetGroup(graphic::GROUP_GAME_CURSORS)->GetMembers();
    EXPECT_NE(std::find(members.begin(), members.end(), fire->GetSprite(0)), members.end());
    EXPECT_THROW(game::g_classTable->Find("CSmokeEffect")("noSuchFunction"), scripts::CScriptException);
}

} // namespace
