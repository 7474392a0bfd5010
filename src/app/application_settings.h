#pragma once
// The application's own settings, read once per pass after the renderer has started.
#include "core/core.h"

#include <cstdint>

struct ApplicationSettings {
    // The size of the renderer's window, the mouse's area.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

inline constexpr config::Setting<ApplicationSettings> kApplicationSettings[] = {
    {"Width", &ApplicationSettings::width, config::Missing::IsFatal},
    {"Height", &ApplicationSettings::height, config::Missing::IsFatal},
};
