#include "forms/video_conversion.h"

#include <algorithm>
#include <cstring>
#include <vector>

// libyuv's matrix layout is declared per architecture; the table below is written for x86's.
#if defined(__x86_64__) || defined(__i386__)
#define QAX_LIBYUV_MATRIX 1
#include <libyuv/convert_argb.h>
#include <libyuv/row.h>
#else
#define QAX_LIBYUV_MATRIX 0
#endif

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

namespace {

// One frame's planes as the renderer receives them: chroma rows are width / 2 samples wide, and
// there are height / 2 of them.
struct Yv12Planes {
    const std::uint8_t* y;
    const std::uint8_t* u;
    const std::uint8_t* v;
    int width, height, half;
};

// The last pixel of an odd-width row takes the row's last chroma sample (none at width 1).
inline std::uint32_t OddColumn(const Yv12Planes& f, const std::uint8_t* y, const std::uint8_t* u,
                               const std::uint8_t* v) {
    const int x = f.width - 1;
    return f.half ? YuvToRgb(298 * (y[x] - 16), u[f.half - 1] - 128, v[f.half - 1] - 128)
                  : YuvToRgb(298 * (y[x] - 16), 0, 0);
}

#if QAX_LIBYUV_MATRIX
// libyuv's own BT.601 table caps the blue weight at 2.0 so that it fits the signed bytes of its
// older SIMD paths, which puts saturated blues two levels off the integer formula. Its matrix entry
// points take the table in the layout row.h declares; this one carries the 2.018 the formula
// uses (129 / 64), and libyuv then stays within one level of it for every Y, U and V.
constexpr std::uint8_t kUB = 129, kUG = 25, kVG = 52, kVR = 102; // weights * 64
constexpr std::int16_t kYG = 18997, kYB = -1160; // 1.164 * 64 * 65536 / 257; -16 * 1.164 * 64 + 32

constexpr libyuv::YuvConstants Bt601() {
    libyuv::YuvConstants k{};
    for (int i = 0; i < 32; i += 2) {
        k.kUVToB[i] = kUB;
        k.kUVToG[i] = kUG;
        k.kUVToG[i + 1] = kVG;
        k.kUVToR[i + 1] = kVR;
    }
    for (int i = 0; i < 16; ++i) {
        k.kYToRgb[i] = kYG;
        k.kYBiasToRgb[i] = kYB;
    }
    return k;
}

alignas(32) constexpr libyuv::YuvConstants kBt601 = Bt601();

// Luma rows [first, first + count): with a chroma stride of 0 all of them take chroma row
// `chroma`, with a stride of half each pair takes the next chroma row from `chroma` on.
void ConvertRows(const Yv12Planes& f, int first, int count, int chroma, int chromaStride,
                 const std::uint8_t* noAlpha, std::uint8_t* target, int pitch) {
    if (count <= 0)
        return;
    const std::uint8_t* y = f.y + static_cast<std::ptrdiff_t>(first) * f.width;
    const std::uint8_t* u = f.u + static_cast<std::ptrdiff_t>(chroma) * f.half;
    const std::uint8_t* v = f.v + static_cast<std::ptrdiff_t>(chroma) * f.half;
    std::uint8_t* t = target + static_cast<std::ptrdiff_t>(f.height - 1 - first) * pitch;
    // libyuv's "ARGB" is X8R8G8B8's byte order; its alpha comes from a row of zeros, so the top
    // byte is 0 as the texture has it. The negative pitch writes the rows bottom-up.
    if (f.half)
        libyuv::I420AlphaToARGBMatrix(y, f.width, u, chromaStride, v, chromaStride, noAlpha, 0, t, -pitch,
                                      &kBt601, 2 * f.half, count, 0);
    if (f.width & 1)
        for (int r = 0; r < count; ++r, y += f.width, t -= pitch) {
            const std::ptrdiff_t c = chromaStride ? static_cast<std::ptrdiff_t>(r / 2) * chromaStride : 0;
            reinterpret_cast<std::uint32_t*>(t)[f.width - 1] = OddColumn(f, y, u + c, v + c);
        }
}
#endif

} // namespace

void ConvertYV12ToX8R8G8B8(const std::uint8_t* source, int width, int height,
                           std::uint32_t chromaRowThreshold, std::uint8_t* target, int pitch) {
    Yv12Planes f;
    f.width = width;
    f.height = height;
    f.half = width / 2;
    f.y = source;
    f.v = source + static_cast<std::ptrdiff_t>(width) * height;
    f.u = f.v + static_cast<std::ptrdiff_t>(f.half) * (height / 2);
#if QAX_LIBYUV_MATRIX
    // The chroma rows move on after each odd row i with i > threshold and i + 2 < height: chroma
    // row 0 serves every row up to the first such i, each later one a pair of rows, and the last
    // one whatever rows remain.
    const std::int64_t threshold = chromaRowThreshold;
    const std::int64_t firstMove = threshold + (threshold % 2 ? 2 : 1);
    const std::int64_t lastMove = height - 3 - (height % 2 ? 1 : 0);
    const int moves = lastMove >= firstMove ? static_cast<int>((lastMove - firstMove) / 2 + 1) : 0;
    const std::vector<std::uint8_t> noAlpha(static_cast<std::size_t>(f.half) * 2, 0);
    if (moves == 0) {
        ConvertRows(f, 0, height, 0, 0, noAlpha.data(), target, pitch);
        return;
    }
    const int head = static_cast<int>(firstMove) + 1;
    ConvertRows(f, 0, head, 0, 0, noAlpha.data(), target, pitch);
    ConvertRows(f, head, 2 * (moves - 1), 1, f.half, noAlpha.data(), target, pitch);
    ConvertRows(f, head + 2 * (moves - 1), height - head - 2 * (moves - 1), moves, 0, noAlpha.data(), target,
                pitch);
#else
    const std::uint8_t* y = f.y;
    const std::uint8_t* v = f.v;
    const std::uint8_t* u = f.u;
    for (int row = 0; row < height; ++row, y += width) {
        auto* t =
            reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(height - 1 - row) * pitch);
        int x = 0;
        for (int i = 0; i < f.half; ++i, x += 2) {
            const Chroma k(u[i] - 128, v[i] - 128);
            t[x] = YuvToRgb(298 * (y[x] - 16), k);
            t[x + 1] = YuvToRgb(298 * (y[x + 1] - 16), k);
        }
        if (x < width)
            t[x] = OddColumn(f, y, u, v);
        // The last chroma row serves the last luma row of an odd height.
        if ((row & 1) && static_cast<std::uint32_t>(row) > chromaRowThreshold && row + 2 < height) {
            u += f.half;
            v += f.half;
        }
    }
#endif
}

} // namespace graphic
