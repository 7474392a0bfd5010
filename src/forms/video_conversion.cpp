#include "forms/video_conversion.h"

#include <algorithm>
#include <cstring>

namespace graphic {

namespace {

inline std::uint32_t Load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline std::uint32_t Clamp255(int v) {
    return static_cast<std::uint32_t>(std::clamp(v, 0, 255));
}

// The integer form of the ITU-R BT.601 conversion, with the chroma terms of a sample (rounding
// included) worked out once for the two pixels it serves.
struct Chroma {
    int red, green, blue;
    Chroma(int d, int e) : red(409 * e + 128), green(-100 * d - 208 * e + 128), blue(516 * d + 128) {}
};

inline std::uint32_t YuvToRgb(int c, const Chroma& k) {
    return Clamp255((c + k.red) >> 8) << 16 | Clamp255((c + k.green) >> 8) << 8 | Clamp255((c + k.blue) >> 8);
}

inline std::uint32_t YuvToRgb(int c, int d, int e) {
    return YuvToRgb(c, Chroma(d, e));
}

} // namespace

void ConvertRgb24ToX8R8G8B8(const std::uint8_t* source, int width, int height, int stride,
                            std::uint8_t* target, int pitch) {
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = source + static_cast<std::ptrdiff_t>(row) * stride;
        auto* t = reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(row) * pitch);
        int x = 0;
        // Four pixels from three 32-bit words.
        for (; x + 4 <= width; x += 4, s += 12, t += 4) {
            std::uint32_t w0 = Load32(s), w1 = Load32(s + 4), w2 = Load32(s + 8);
            t[0] = 0xFF000000u | (w0 & 0xFFFFFFu);
            t[1] = 0xFF000000u | (w0 >> 24) | ((w1 & 0xFFFFu) << 8);
            t[2] = 0xFF000000u | (w1 >> 16) | ((w2 & 0xFFu) << 16);
            t[3] = 0xFF000000u | (w2 >> 8);
        }
        for (; x < width; ++x, s += 3, ++t)
            *t = 0xFF000000u | static_cast<std::uint32_t>(s[2]) << 16 |
                 static_cast<std::uint32_t>(s[1]) << 8 | s[0];
    }
}

void ConvertRgb24ToA1R5G5B5(const std::uint8_t* source, int width, int height, int stride,
                            std::uint8_t* target, int pitch) {
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* s = source + static_cast<std::ptrdiff_t>(row) * stride;
        auto* t = reinterpret_cast<std::uint16_t*>(target + static_cast<std::ptrdiff_t>(row) * pitch);
        for (int x = 0; x < width; ++x, s += 3)
            t[x] = static_cast<std::uint16_t>(0x8000 + (s[2] >> 3) * 1024 + (s[1] >> 3) * 32 + (s[0] >> 3));
    }
}

void ConvertYV12ToX8R8G8B8(const std::uint8_t* source, int width, int height,
                           std::uint32_t chromaRowThreshold, std::uint8_t* target, int pitch) {
    const int half = width / 2;
    const std::uint8_t* y = source;
    const std::uint8_t* v = source + static_cast<std::ptrdiff_t>(width) * height;
    const std::uint8_t* u = v + static_cast<std::ptrdiff_t>(half) * (height / 2);
    for (int row = 0; row < height; ++row, y += width) {
        auto* t =
            reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(height - 1 - row) * pitch);
        int x = 0;
        for (int i = 0; i < half; ++i, x += 2) {
            const Chroma k(u[i] - 128, v[i] - 128);
            t[x] = YuvToRgb(298 * (y[x] - 16), k);
            t[x + 1] = YuvToRgb(298 * (y[x + 1] - 16), k);
        }
        if (x < width) // an odd width: the last pixel takes the row's last chroma sample
            t[x] = half ? YuvToRgb(298 * (y[x] - 16), u[half - 1] - 128, v[half - 1] - 128)
                        : YuvToRgb(298 * (y[x] - 16), 0, 0);
        // The last chroma row serves the last luma row of an odd height.
        if ((row & 1) && static_cast<std::uint32_t>(row) > chromaRowThreshold && row + 2 < height) {
            u += half;
            v += half;
        }
    }
}

} // namespace graphic
