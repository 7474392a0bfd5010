#pragma once
// The settings the renderer reads at start-up: each key once, in the order of one table of key,
// kind and default. Only the renderer's own files and its tests include this header.
#include "renderer/graphic.h"

#include <cstdint>
#include <string>

namespace config {
class CConfig;
}

namespace graphic {

struct GraphicSettings {
    // The window (windowed) or back buffer (full screen) size, and the display mode.
    int width = 0, height = 0;
    int format = 0; // 0 windowed, 32 full screen X8R8G8B8, else full screen R5G6B5
    std::uint32_t typeOfAcceleration = 0;
    int refreshRate = 0;
    bool scissorTesting = false;
    bool compressedTextures = false;
    int antialiasLevel = 0;
    int textureDetail = 1; // the divisor of loaded texture sizes, at least 1
    std::uint32_t dblClickDelay = 500;
    FormSettings forms;
};

enum class SettingKind { Integer, Unsigned, Boolean, Text };

// A value as read, before it is stored in its field.
struct SettingValue {
    long long number = 0;
    bool flag = false;
    std::string text;
};

// One row of the table: the key (any letter case), how it is read, the value taken when the key
// is absent (null: the key is required, and a missing one ends start-up through the
// configuration's own error) and the field it goes to.
struct SettingRow {
    const char* key;
    SettingKind kind;
    const char* fallback;
    void (*store)(GraphicSettings& settings, const SettingValue& value);
};

// The table, in reading order.
const SettingRow* GraphicSettingRows(std::size_t& count);

// Reads every row from the configuration. A texture detail below 1 is logged and taken as 1.
GraphicSettings ReadGraphicSettings(config::CConfig& config);

} // namespace graphic
