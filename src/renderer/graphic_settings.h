#pragma once
// The settings the renderer reads at start-up: each key once, in the order of one table of key,
// kind (the member's type) and default. Only the renderer's own files and its tests include this
// header.
#include "core/settings_table.h"

#include <cstdint>
#include <string>

namespace graphic {

struct FormSettings;

// The values as the configuration holds them.
struct GraphicSettings {
    // The window (windowed) or back buffer (full screen) size, and the display mode.
    std::int32_t width = 0, height = 0;
    std::int32_t format = 0; // 0 windowed, 32 full screen X8R8G8B8, else full screen R5G6B5
    std::uint32_t typeOfAcceleration = 0;
    std::int32_t refreshRate = 0;
    bool scissorTesting = false;
    bool compressedTextures = false;
    std::int32_t antialiasLevel = 0;
    std::int32_t textureDetail = 1; // the divisor of loaded texture sizes, at least 1
    std::uint32_t dblClickDelay = 500;
    // Process-wide values the renderer reads for the form widgets, video forms and their sounds.
    std::uint32_t tooltipDelay = 0;
    std::string tooltipFont;
    std::uint32_t tooltipFontSize = 0;
    std::string tooltipCornerTexture, tooltipTopTexture, tooltipBackTexture;
    std::uint32_t tooltipFontColor = 0;
    std::uint32_t tooltipMaxTime = 0;
    std::string subtitleFont = "arialBlack11_17.vfn";
    std::uint32_t subtitleFontSize = 32;
    std::uint32_t btnRepeatStartDelay = 0, btnRepeatDelaySlow = 0, btnRepeatDelayFast = 0;
    std::uint32_t btnRepeatSlowCount = 0;
    std::string defaultClickSound;
};

// Every key but the two subtitle keys is required: a missing one ends start-up through the
// configuration's own error.
inline constexpr config::Setting<GraphicSettings> kGraphicSettings[] = {
    {"Width", &GraphicSettings::width},
    {"Height", &GraphicSettings::height},
    {"Format", &GraphicSettings::format},
    {"TypeOfAcceleration", &GraphicSettings::typeOfAcceleration},
    {"RefreshRate", &GraphicSettings::refreshRate},
    {"ScissorTesting", &GraphicSettings::scissorTesting},
    {"CompressedTextures", &GraphicSettings::compressedTextures},
    {"AntialiasLevel", &GraphicSettings::antialiasLevel},
    {"TextureDetail", &GraphicSettings::textureDetail},
    {"DblClickDelay", &GraphicSettings::dblClickDelay},
    {"TooltipDelay", &GraphicSettings::tooltipDelay},
    {"tooltipFont", &GraphicSettings::tooltipFont},
    {"tooltipFontSize", &GraphicSettings::tooltipFontSize},
    {"tooltipCornerTexture", &GraphicSettings::tooltipCornerTexture},
    {"tooltipTopTexture", &GraphicSettings::tooltipTopTexture},
    {"tooltipBackTexture", &GraphicSettings::tooltipBackTexture},
    {"tooltipFontColor", &GraphicSettings::tooltipFontColor},
    {"tooltipMaxTime", &GraphicSettings::tooltipMaxTime},
    {"subtitleFont", &GraphicSettings::subtitleFont, config::Missing::KeepsDefault},
    {"subtitleFontSize", &GraphicSettings::subtitleFontSize, config::Missing::KeepsDefault},
    {"btnRepeatStartDelay", &GraphicSettings::btnRepeatStartDelay},
    {"btnRepeatDelaySlow", &GraphicSettings::btnRepeatDelaySlow},
    {"btnRepeatDelayFast", &GraphicSettings::btnRepeatDelayFast},
    {"btnRepeatSlowCount", &GraphicSettings::btnRepeatSlowCount},
    {"DefaultClickSound", &GraphicSettings::defaultClickSound},
};

// Reads the table. A texture detail below 1 is logged and taken as 1.
GraphicSettings ReadGraphicSettings(config::CConfig& config);

// The form widgets' values, the delays and sizes as floats.
FormSettings MakeFormSettings(const GraphicSettings& settings);

} // namespace graphic
