/*
 * Loads the renderer's start-up values through the key table, corrects the one that serves as a
 * divisor, and derives the form widgets' values from the result.
 */
#include "renderer/graphic_settings.h"

#include "core/console.h"
#include "renderer/graphic.h"

namespace graphic {

GraphicSettings ReadGraphicSettings(config::CConfig& config) {
    GraphicSettings settings = config::ReadSettings(config, kGraphicSettings);
    // Zero and negative values both land here: a configured 0 or -3 comes back as 1, while 2
    // passes unchanged. Without a console the message is skipped but the correction still happens.
    if (settings.textureDetail < 1) {
        // The texture manager divides texture sizes by this value.
        if (g_console)
            g_console->PrintfNoRefresh("CGraphic::Init - TextureDetail %d is below 1, using 1",
                                       settings.textureDetail);
        settings.textureDetail = 1;
    }
    return settings;
}

FormSettings MakeFormSettings(const GraphicSettings& s) {
    FormSettings f;
    // The configuration holds the delays and sizes as whole numbers, hence the explicit casts.
    f.tooltipDelay = static_cast<float>(s.tooltipDelay);
    f.tooltipFont = s.tooltipFont;
    f.tooltipFontSize = static_cast<float>(s.tooltipFontSize);
    f.tooltipCornerTexture = s.tooltipCornerTexture;
    f.tooltipTopTexture = s.tooltipTopTexture;
    f.tooltipBackTexture = s.tooltipBackTexture;
    f.tooltipFontColor = s.tooltipFontColor;
    f.tooltipMaxTime = s.tooltipMaxTime;
    f.subtitleFont = s.subtitleFont;
    f.subtitleFontSize = static_cast<float>(s.subtitleFontSize);
    f.btnRepeatStartDelay = static_cast<float>(s.btnRepeatStartDelay);
    f.btnRepeatDelaySlow = static_cast<float>(s.btnRepeatDelaySlow);
    f.btnRepeatDelayFast = static_cast<float>(s.btnRepeatDelayFast);
    f.btnRepeatSlowCount = s.btnRepeatSlowCount;
    f.defaultClickSound = s.defaultClickSound;
    return f;
}

} // namespace graphic
