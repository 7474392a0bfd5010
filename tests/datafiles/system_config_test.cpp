// The settings file seen by scripts as properties.
#include "core/config.h"
#include "core/file_config.h"
#include "script_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Puts a settings file behind the global configuration, so Open must be called before a script
// creates a CSystemConfig.
class SystemConfigTest : public DataScriptTest {
protected:
    void Open(const std::string& ini) {
        data.Put("qax-qv.ini", ini);
        file = std::make_unique<config::CFileConfig>(false);
        // The global is a plain pointer; the fixture keeps the ownership.
        config::g_config = file.get();
    }
    // Runs before the member file is destroyed, so the global does not outlive the object it
    // points to.
    ~SystemConfigTest() override { config::g_config = nullptr; }

    std::unique_ptr<config::CFileConfig> file;
};

TEST_F(SystemConfigTest, PropertiesComeFromTheConfigurationOrTheirDefaults) {
    // Keys and values are in mixed case on purpose. Properties left out of the text, such as
    // antialiaslevel, must show their defaults.
    Open(
        "Width = 1024\r\nheight=768\r\ncompressedTextures=TRUE\r\ntooltipFont=arial\r\ncenterCamera=false\r\n"
        "subtitleFontSize=20\r\n");
    Lines out = Run(R"(
init() {
    object s = createObject("CSystemConfig");
    print("" + s.width + " " + s.height + " " + s.compressedtextures + " " + s.tooltipfont);
    print("" + s.antialiaslevel + " " + s.missionbulletspeed + " " + s.centercamera + " " + s.subtitlefont);
    print("" + s.subtitleFontSize + " " + getType(s.defaultclicksound) + " " + #s.getPropertyNames());
}
)");
    EXPECT_EQ(out, (Lines{"1024 768 true arial", "0 25 false arialBlack11_17.vfn", "20 string 33"}));
}

TEST_F(SystemConfigTest, SaveWritesAllButTheSubtitleSettings) {
    Open("width=800\r\nantialiaslevel=2\r\n");
    Lines out = Run(R"(
init() {
    object s = createObject("CSystemConfig");
    s.width = 1280;
    s.scissortesting = true;
    s.subtitleFont = "other.vfn";
    s.tooltipfontcolor = "ff00ff";
    s.save();
    s.width = 1;
    s.antialiaslevel = 7;
    s.load();
    print("" + s.width + " " + s.antialiaslevel + " " + s.subtitlefont);
}
)");
    // The values 1 and 7 were set after the save, so load brings back 1280 and 2. The subtitle
    // font was not saved and returns to its default.
    EXPECT_EQ(out, (Lines{"1280 2 arialBlack11_17.vfn"}));
    int width = 0;
    // Keys are found regardless of case.
    EXPECT_EQ(file->getInt("WIDTH", width), 1280);
    bool scissor = false;
    EXPECT_TRUE(file->getBool("scissortesting", scissor));
    std::string colour;
    file->getString("tooltipfontcolor", colour);
    EXPECT_EQ(colour, "ff00ff");
    EXPECT_FALSE(file->hasKey("subtitlefont"));
    EXPECT_FALSE(file->hasKey("subtitlefontsize"));
    // Neither the settings text nor the script gave this key, so save also writes properties that
    // hold their defaults.
    EXPECT_TRUE(file->hasKey("missionbulletspeed"));
}

} // namespace
