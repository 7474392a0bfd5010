/*
 * Tests how ReadGraphicSettings turns a configuration into settings and how MakeFormSettings
 * derives the forms' part from them. The table kGraphicSettings drives the checks, so a row added
 * there is covered by the loops. CountingConfig notes each typed read and passes it on to the
 * in-memory configuration.
 */
#include "renderer_fixture.h"

#include "renderer/graphic_settings.h"

#include "renderer/graphic.h"

using graphic::GraphicSettings;
using graphic::ReadGraphicSettings;

namespace {

// Counts how often each key is read.
class CountingConfig : public MemoryConfig {
public:
    // Keyed by the lower-case name, so spellings that differ only in case share one count.
    std::map<std::string, int> reads;

    std::uint32_t getUInt(const std::string& k, std::uint32_t& v) override {
        ++reads[ToLower(k)];
        return MemoryConfig::getUInt(k, v);
    }
    int getInt(const std::string& k, int& v) override {
        ++reads[ToLower(k)];
        return MemoryConfig::getInt(k, v);
    }
    bool getBool(const std::string& k, bool& v) override {
        ++reads[ToLower(k)];
        return MemoryConfig::getBool(k, v);
    }
    void getString(const std::string& k, std::string& v) override {
        ++reads[ToLower(k)];
        MemoryConfig::getString(k, v);
    }
};

} // namespace

TEST(GraphicSettings, EveryKeyIsReadOnceWithItsKind) {
    CountingConfig config;
    FillRendererConfig(config, 800, 600);
    config.values["subtitlefont"] = "sub.vfn";
    config.values["subtitlefontsize"] = "21";
    config.values["format"] = "32";
    // Upper case on purpose: the value must still read as true.
    config.values["compressedtextures"] = "TRUE";
    const GraphicSettings s = ReadGraphicSettings(config);
    EXPECT_EQ(s.width, 800);
    EXPECT_EQ(s.height, 600);
    EXPECT_EQ(s.format, 32);
    EXPECT_EQ(s.refreshRate, 60);
    EXPECT_TRUE(s.scissorTesting);
    EXPECT_TRUE(s.compressedTextures);
    EXPECT_EQ(s.dblClickDelay, 400u);
    const graphic::FormSettings f = graphic::MakeFormSettings(s);
    EXPECT_EQ(f.tooltipDelay, 700.0f);
    // This is 0xffffffff, too large for a signed 32-bit int, so the colour has to be read as
    // unsigned.
    EXPECT_EQ(f.tooltipFontColor, 4294967295u);
    EXPECT_EQ(f.subtitleFont, "sub.vfn");
    EXPECT_EQ(f.subtitleFontSize, 21.0f);
    EXPECT_EQ(f.btnRepeatSlowCount, 5u);
    EXPECT_EQ(f.defaultClickSound, "sounds\\click.wav");

    // Comes before the loop because the loop's operator[] would insert a zero for an unread key.
    // Equal sizes plus one read per row also rule out reads of keys outside the table.
    ASSERT_EQ(config.reads.size(), std::size(graphic::kGraphicSettings));
    for (const auto& row : graphic::kGraphicSettings)
        EXPECT_EQ(config.reads[ToLower(row.key)], 1) << row.key;
}

TEST(GraphicSettings, AbsentOptionalKeysTakeTheirDefaults) {
    CountingConfig config;
    FillRendererConfig(config, 320, 240);
    const graphic::FormSettings f = graphic::MakeFormSettings(ReadGraphicSettings(config));
    EXPECT_EQ(f.subtitleFont, "arialBlack11_17.vfn");
    EXPECT_EQ(f.subtitleFontSize, 32.0f);
    // The default is taken without calling a getter for the absent key.
    EXPECT_EQ(config.reads.count("subtitlefont"), 0u);
}

TEST(GraphicSettings, AMissingRequiredKeyIsTheConfigurationsError) {
    for (const auto& row : graphic::kGraphicSettings) {
        if (row.missing == config::Missing::KeepsDefault)
            continue;
        // A fresh configuration for each row, so exactly one required key is missing at a time.
        MemoryConfig config;
        FillRendererConfig(config, 320, 240);
        config.values.erase(ToLower(row.key));
        EXPECT_THROW(ReadGraphicSettings(config), config::CNotFoundException) << row.key;
    }
}
