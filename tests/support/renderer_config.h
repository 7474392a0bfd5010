/*
 * Writes a fixed set of settings into an in-memory configuration, with the width and height taken
 * from the caller and turned into text. The values go straight into the public map, past the typed
 * setters, so the keys are lower-cased on the way in. Entries already there under the same keys
 * are overwritten and others stay, so a test can change single values afterwards. The
 * configuration is not installed here; that is left to the caller.
 */
#pragma once
// The settings a renderer reads when it starts, for a headless window of the given size: the
// renderer tests' values, shared with the benchmarks that start a renderer of their own.
#include "support/memory_config.h"

#include <string>
#include <utility>

inline void FillRendererConfig(MemoryConfig& c, int width, int height) {
    // The values are std::string so that the texts made from width and height live as long as the
    // array. A value such as 4294967295 is too large for int, so it has to be read with getUInt.
    const std::pair<const char*, std::string> keys[] = {{"Width", std::to_string(width)},
                                                        {"Height", std::to_string(height)},
                                                        {"Format", "0"},
                                                        {"TypeOfAcceleration", "0"},
                                                        {"RefreshRate", "60"},
                                                        {"ScissorTesting", "true"},
                                                        {"CompressedTextures", "false"},
                                                        {"AntialiasLevel", "0"},
                                                        {"TextureDetail", "1"},
                                                        {"DblClickDelay", "400"},
                                                        {"TooltipDelay", "700"},
                                                        {"tooltipFont", "font.vfn"},
                                                        {"tooltipFontSize", "17"},
                                                        {"tooltipCornerTexture", "c.dds"},
                                                        {"tooltipTopTexture", "t.dds"},
                                                        {"tooltipBackTexture", "b.dds"},
                                                        {"tooltipFontColor", "4294967295"},
                                                        {"tooltipMaxTime", "5000"},
                                                        {"btnRepeatStartDelay", "400"},
                                                        {"btnRepeatDelaySlow", "150"},
                                                        {"btnRepeatDelayFast", "50"},
                                                        {"btnRepeatSlowCount", "5"},
                                                        {"DefaultClickSound", "sounds\\click.wav"}};
    // Without ToLower a key such as "DblClickDelay" would be stored but never found, since the
    // getters look for "dblclickdelay".
    for (auto& [k, v] : keys)
        c.values[ToLower(k)] = v;
}
