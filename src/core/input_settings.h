#pragma once
// The input's settings, read once from the configuration when the input object is initialised.
// The mouse's area is no setting of the input: it is the size of the window the renderer opened,
// handed on at start-up.
#include "core/config.h"
#include "core/settings_table.h"

#include <cstdint>

struct InputSettings {
    // The mouse's motion is scaled by this / 100 (0 counts as 100).
    std::uint32_t sensitivity = 100;
    // The renderer's screen format: 0 is the windowed mode, in which the cursor roams the whole
    // screen; otherwise it is held to the area.
    std::uint32_t format = 0;
};

inline constexpr config::Setting<InputSettings> kInputSettings[] = {
    {"Sensitivity", &InputSettings::sensitivity, config::Missing::IsFatal},
    {"Format", &InputSettings::format, config::Missing::IsFatal},
};

// The input's table read from the configuration of the running pass; without one every key is
// missing (CNotFoundException).
InputSettings ReadInputSettings();
