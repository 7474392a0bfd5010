/*
 * Reduces a raw list of display modes by sorting it so that entries differing just in refresh rate
 * stand side by side, then keeping the last of each such run.
 */
#include "renderer/graphic_mode.h"

#include <algorithm>

namespace graphic {

namespace {
using plat::gfx::DisplayMode;

bool IsListedFormat(plat::gfx::Format f) {
    return f == plat::image::FMT_X8R8G8B8 || f == plat::image::FMT_R5G6B5;
}

bool ModeLess(const DisplayMode& a, const DisplayMode& b) {
    bool la = IsListedFormat(a.format), lb = IsListedFormat(b.format);
    if (la != lb)
        return la;
    if (a.width != b.width)
        return a.width < b.width;
    if (a.height != b.height)
        return a.height < b.height;
    bool a16 = a.format == plat::image::FMT_R5G6B5, b16 = b.format == plat::image::FMT_R5G6B5;
    // Two unlisted formats fall back to their numeric order, which still keeps equal formats
    // together.
    if (a.format != b.format)
        return a16 && !b16 ? true : (!a16 && b16 ? false : a.format < b.format);
    return a.refreshRate < b.refreshRate;
}
} // namespace

std::vector<DisplayMode> SelectGraphicModes(std::vector<DisplayMode> modes) {
    std::stable_sort(modes.begin(), modes.end(), ModeLess);
    std::vector<DisplayMode> kept;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const DisplayMode& m = modes[i];
        // Sorted by refresh rate last, so the last of a run of equal modes has the highest rate.
        bool lastOfRun = i + 1 == modes.size() || modes[i + 1].width != m.width ||
                         modes[i + 1].height != m.height || modes[i + 1].format != m.format;
        // For one format at 1024 x 768, rates of 60, 75 and 85 leave the 85 entry; 1280 x 720
        // fails on its height.
        if (lastOfRun && m.width >= 1024 && m.height >= 768)
            kept.push_back(m);
    }
    std::stable_sort(kept.begin(), kept.end(), ModeLess);
    return kept;
}

} // namespace graphic
