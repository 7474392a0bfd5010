/*
 * Runs config::ReadSettings over a four-row table that ties key names to members of Sample, and
 * checks conversion by member type and the handling of absent keys. MemoryConfig supplies the key
 * and value pairs.
 */
#include "core/settings_table.h"
#include "support/memory_config.h"

#include <gtest/gtest.h>

namespace {

// The initial values serve as the defaults: a KeepsDefault row whose key is absent leaves its
// member as set here.
struct Sample {
    std::uint32_t count = 7;
    std::int32_t offset = -1;
    bool flag = false;
    std::string name = "fallback";
};

constexpr config::Setting<Sample> kSample[] = {
    {"Count", &Sample::count, config::Missing::IsFatal},
    {"Offset", &Sample::offset, config::Missing::KeepsDefault},
    {"Flag", &Sample::flag, config::Missing::IsFatal},
    {"Name", &Sample::name, config::Missing::KeepsDefault},
};

TEST(SettingsTable, ReadsEachRowByTheTypeOfItsMember) {
    // Keys differ in case from the table's names, and "TRUE" from "true", yet each one is matched.
    MemoryConfig c{{"count", "12"}, {"OFFSET", "-40"}, {"flag", "TRUE"}, {"name", "Arial"}};
    const Sample s = config::ReadSettings(c, kSample);
    EXPECT_EQ(s.count, 12u);
    EXPECT_EQ(s.offset, -40);
    EXPECT_TRUE(s.flag);
    EXPECT_EQ(s.name, "Arial");
}

TEST(SettingsTable, OptionalRowsKeepTheirDefaultsAndFatalOnesThrowInTableOrder) {
    MemoryConfig c{{"count", "3"}, {"flag", "false"}};
    const Sample s = config::ReadSettings(c, kSample);
    EXPECT_EQ(s.count, 3u);
    EXPECT_EQ(s.offset, -1);
    EXPECT_EQ(s.name, "fallback");

    // Count and Flag are both absent, so the message shows which row is examined first.
    MemoryConfig missing{{"name", "x"}};
    try {
        config::ReadSettings(missing, kSample);
        FAIL() << "a fatal key was missing";
    } catch (const config::CNotFoundException& e) {
        EXPECT_EQ(e.GetMessage(), "missing Count"); // the first row is reported, not "Flag"
    }
}

} // namespace
