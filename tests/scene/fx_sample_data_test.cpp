// The particle effects of the sample data: the smoke sprite is made by this generator (run the
// test program with QAX_WRITE_SAMPLE_DATA=1 to write it again), and every definition file reads
// without an unknown line into a system that draws.
#include "scene_fixture.h"

#include "support/log_lines.h"

#include <cmath>
#include <cstdlib>

using namespace graphic;

namespace {
// A soft white puff: opaque in the middle, fading to clear at the rim.
std::vector<std::uint32_t> SmokePixels() {
    constexpr int kSize = 32;
    std::vector<std::uint32_t> pixels(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const double dx = (x + 0.5) / kSize * 2 - 1, dy = (y + 0.5) / kSize * 2 - 1;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double fade = r >= 1 ? 0 : (1 - r) * (1 - r);
            const auto alpha = static_cast<std::uint32_t>(std::lround(fade * 255));
            pixels[static_cast<std::size_t>(y) * kSize + x] = alpha << 24 | 0xffffffu;
        }
    return pixels;
}

const char* const kEffects[] = {"fx/smoke.par", "fx/sparks.par", "fx/fire.par", "fx/dust.par", "fx/rain.par"};
} // namespace

TEST(FxSampleData, SmokeSpriteIsTheGeneratedOne) {
    const std::vector<std::uint8_t> bytes = sample::Encode(SmokePixels(), 32, 32);
    const std::string path = std::string(QAX_SOURCE_DIR) + "/data/fx/smoke.dds";
    if (std::getenv("QAX_WRITE_SAMPLE_DATA")) {
        ASSERT_TRUE(plat::image::WriteFile(path, bytes)) << path;
    }
    std::vector<std::uint8_t> stored;
    ASSERT_TRUE(plat::image::ReadFile(path, stored)) << path;
    EXPECT_EQ(stored, bytes);
}

class FxSampleTest : public SceneSuite {
public:
    static void SetUpTestSuite() {
        SceneSuite::SetUpTestSuite();
        std::filesystem::copy(std::filesystem::path(QAX_SOURCE_DIR) / "data" / "fx", folder / "Data" / "fx");
    }
};

TEST_F(FxSampleTest, EveryEffectReadsAndDraws) {
    const int unknown = qaxtest::CountLogged("unknow parameter");
    for (const char* file : kEffects) {
        CGrObjectParticleSystem* s = Keep(graphic->CreateParticleSystem(file));
        ASSERT_NE(s, nullptr) << file;
        EXPECT_EQ(s->GetTextureName(), "fx\\smoke.dds") << file;
        EXPECT_NE(s->GetTexture(), g_textureManager->GetTexture("error.dds")) << file;
        s->SetEnabled(true);
    }
    CGrObjectParticleSystemInt* rain =
        Keep(graphic->CreateParticleSystemInt("fx/rain.par", RESPONSE_BOUNCING));
    ASSERT_NE(rain, nullptr);
    rain->AddPlane({0, 0, 0});
    rain->SetEnabled(true);
    ASSERT_EQ(Frame(), 0);
    EXPECT_EQ(qaxtest::CountLogged("unknow parameter"), unknown);
    for (CGroupableObject* object : made)
        EXPECT_GT(static_cast<CGrObjectParticleSystem*>(object)->GetParticleCount(), 0);
}
