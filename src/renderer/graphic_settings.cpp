#include "renderer/graphic_settings.h"

#include "core/config.h"
#include "core/console.h"
#include "core/string_helpers.h"

#include <cstdlib>
#include <iterator>

namespace graphic {

namespace {

using S = GraphicSettings;
using V = SettingValue;
using K = SettingKind;

float AsFloat(const V& v) {
    return static_cast<float>(static_cast<std::uint32_t>(v.number));
}
std::uint32_t AsUnsigned(const V& v) {
    return static_cast<std::uint32_t>(v.number);
}

// The tooltip, subtitle, button-repeat and click-sound values are process-wide settings that the
// renderer reads for the form widgets, video forms and their sounds.
constexpr SettingRow kRows[] = {
    {"Width", K::Integer, nullptr, [](S& s, const V& v) { s.width = static_cast<int>(v.number); }},
    {"Height", K::Integer, nullptr, [](S& s, const V& v) { s.height = static_cast<int>(v.number); }},
    {"Format", K::Integer, nullptr, [](S& s, const V& v) { s.format = static_cast<int>(v.number); }},
    {"TypeOfAcceleration", K::Unsigned, nullptr,
     [](S& s, const V& v) { s.typeOfAcceleration = AsUnsigned(v); }},
    {"RefreshRate", K::Integer, nullptr,
     [](S& s, const V& v) { s.refreshRate = static_cast<int>(v.number); }},
    {"ScissorTesting", K::Boolean, nullptr, [](S& s, const V& v) { s.scissorTesting = v.flag; }},
    {"CompressedTextures", K::Boolean, nullptr, [](S& s, const V& v) { s.compressedTextures = v.flag; }},
    {"AntialiasLevel", K::Integer, nullptr,
     [](S& s, const V& v) { s.antialiasLevel = static_cast<int>(v.number); }},
    {"TextureDetail", K::Integer, nullptr,
     [](S& s, const V& v) { s.textureDetail = static_cast<int>(v.number); }},
    {"DblClickDelay", K::Unsigned, nullptr, [](S& s, const V& v) { s.dblClickDelay = AsUnsigned(v); }},
    {"TooltipDelay", K::Unsigned, nullptr, [](S& s, const V& v) { s.forms.tooltipDelay = AsFloat(v); }},
    {"tooltipFont", K::Text, nullptr, [](S& s, const V& v) { s.forms.tooltipFont = v.text; }},
    {"tooltipFontSize", K::Unsigned, nullptr, [](S& s, const V& v) { s.forms.tooltipFontSize = AsFloat(v); }},
    {"tooltipCornerTexture", K::Text, nullptr,
     [](S& s, const V& v) { s.forms.tooltipCornerTexture = v.text; }},
    {"tooltipTopTexture", K::Text, nullptr, [](S& s, const V& v) { s.forms.tooltipTopTexture = v.text; }},
    {"tooltipBackTexture", K::Text, nullptr, [](S& s, const V& v) { s.forms.tooltipBackTexture = v.text; }},
    {"tooltipFontColor", K::Unsigned, nullptr,
     [](S& s, const V& v) { s.forms.tooltipFontColor = AsUnsigned(v); }},
    {"tooltipMaxTime", K::Unsigned, nullptr,
     [](S& s, const V& v) { s.forms.tooltipMaxTime = AsUnsigned(v); }},
    {"subtitleFont", K::Text, "arialBlack11_17.vfn", [](S& s, const V& v) { s.forms.subtitleFont = v.text; }},
    {"subtitleFontSize", K::Unsigned, "32", [](S& s, const V& v) { s.forms.subtitleFontSize = AsFloat(v); }},
    {"btnRepeatStartDelay", K::Unsigned, nullptr,
     [](S& s, const V& v) { s.forms.btnRepeatStartDelay = AsFloat(v); }},
    {"btnRepeatDelaySlow", K::Unsigned, nullptr,
     [](S& s, const V& v) { s.forms.btnRepeatDelaySlow = AsFloat(v); }},
    {"btnRepeatDelayFast", K::Unsigned, nullptr,
     [](S& s, const V& v) { s.forms.btnRepeatDelayFast = AsFloat(v); }},
    {"btnRepeatSlowCount", K::Unsigned, nullptr,
     [](S& s, const V& v) { s.forms.btnRepeatSlowCount = AsUnsigned(v); }},
    {"DefaultClickSound", K::Text, nullptr, [](S& s, const V& v) { s.forms.defaultClickSound = v.text; }},
};

V Read(config::CConfig& config, const SettingRow& row) {
    V v;
    if (row.fallback && !config.hasKey(row.key)) {
        v.text = row.fallback;
        v.number = std::strtoll(row.fallback, nullptr, 10);
        v.flag = ToLower(v.text) == "true";
        return v;
    }
    switch (row.kind) {
    case K::Integer: {
        int n = 0;
        v.number = config.getInt(row.key, n);
        break;
    }
    case K::Unsigned: {
        std::uint32_t n = 0;
        v.number = config.getUInt(row.key, n);
        break;
    }
    case K::Boolean: {
        bool b = false;
        v.flag = config.getBool(row.key, b);
        break;
    }
    case K::Text:
        config.getString(row.key, v.text);
        break;
    }
    return v;
}

} // namespace

const SettingRow* GraphicSettingRows(std::size_t& count) {
    count = std::size(kRows);
    return kRows;
}

GraphicSettings ReadGraphicSettings(config::CConfig& config) {
    GraphicSettings settings;
    for (const SettingRow& row : kRows)
        row.store(settings, Read(config, row));
    if (settings.textureDetail < 1) {
        // The texture manager divides texture sizes by this value.
        if (g_console)
            g_console->PrintfNoRefresh("CGraphic::Init - TextureDetail %d is below 1, using 1",
                                       settings.textureDetail);
        settings.textureDetail = 1;
    }
    return settings;
}

} // namespace graphic
