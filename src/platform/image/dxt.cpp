/*
 * Packs 4x4 texels into DXT blocks and unpacks them, one block per call, with no state kept
 * between calls. The colour half works alike for the three kinds: two stored end points span a
 * small palette, and 2-bit indices pick from it. The encoder builds its palettes with the
 * decoder's own ColourPalette and AlphaPalette, so it measures texels against exactly the values
 * that decoding will give.
 */
#include "platform/image/dxt.h"

#include <algorithm>
#include <cstring>

namespace plat::image {

namespace {

// Copies the top bits into the freed low bits so that the full range is reached: 31 gives 248 | 7
// = 255, and 16 gives 128 | 4 = 132.
std::uint32_t Rgb565ToArgb(std::uint16_t c) {
    std::uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    r = (r << 3) | (r >> 2);
    g = (g << 2) | (g >> 4);
    b = (b << 3) | (b >> 2);
    return 0xff000000u | r << 16 | g << 8 | b;
}

// Adding 127 rounds to the nearest step: 132 gives (4092 + 127) / 255 = 16, which Rgb565ToArgb
// turns back into 132.
std::uint16_t ArgbTo565(std::uint32_t c) {
    std::uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    return std::uint16_t(((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 | ((b * 31 + 127) / 255));
}

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, int wa, int wb, int div) {
    std::uint32_t out = 0xff000000u;
    for (int s = 0; s < 24; s += 8) {
        std::uint32_t ca = (a >> s) & 255, cb = (b >> s) & 255;
        out |= ((ca * wa + cb * wb) / div) << s;
    }
    return out;
}

void ColourPalette(std::uint16_t c0, std::uint16_t c1, bool fourColours, std::uint32_t pal[4]) {
    pal[0] = Rgb565ToArgb(c0);
    pal[1] = Rgb565ToArgb(c1);
    if (fourColours) {
        pal[2] = Mix(pal[0], pal[1], 2, 1, 3);
        pal[3] = Mix(pal[0], pal[1], 1, 2, 3);
    } else {
        pal[2] = Mix(pal[0], pal[1], 1, 1, 2);
        pal[3] = 0; // transparent black
    }
}

void DecodeColour(const std::uint8_t* b, bool dxt1, std::uint32_t out[16]) {
    std::uint16_t c0 = std::uint16_t(b[0] | b[1] << 8), c1 = std::uint16_t(b[2] | b[3] << 8);
    std::uint32_t pal[4];
    // In DXT1 the order of the end points selects the mode: c0 > c1 means four opaque colours,
    // otherwise three and transparent black. The other kinds use four colours whatever the order.
    ColourPalette(c0, c1, !dxt1 || c0 > c1, pal);
    std::uint32_t bits = std::uint32_t(b[4]) | std::uint32_t(b[5]) << 8 | std::uint32_t(b[6]) << 16 |
                         std::uint32_t(b[7]) << 24;
    for (int i = 0; i < 16; ++i)
        out[i] = pal[(bits >> (2 * i)) & 3];
}

// With a0 > a1 six values are interpolated: 70 and 0 give 60, 50, 40, 30, 20, 10. Otherwise only
// four are, and 0 and 255 take the last two entries.
void AlphaPalette(std::uint8_t a0, std::uint8_t a1, std::uint8_t pal[8]) {
    pal[0] = a0;
    pal[1] = a1;
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i)
            pal[i + 1] = std::uint8_t(((7 - i) * a0 + i * a1) / 7);
    } else {
        for (int i = 1; i < 5; ++i)
            pal[i + 1] = std::uint8_t(((5 - i) * a0 + i * a1) / 5);
        pal[6] = 0;
        pal[7] = 255;
    }
}

int ColourDistance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int s = 0; s < 24; s += 8) {
        int x = int((a >> s) & 255) - int((b >> s) & 255);
        d += x * x;
    }
    return d;
}

void EncodeColour(const std::uint32_t in[16], bool dxt1, std::uint8_t* out) {
    bool transparent = false;
    // The end points are the two texels farthest apart.
    int opaque[16], count = 0;
    for (int i = 0; i < 16; ++i) {
        if (dxt1 && (in[i] >> 24) < 128)
            transparent = true;
        else
            opaque[count++] = i;
    }
    if (count == 0) { // every texel transparent
        // Equal end points select the three-colour mode, and index bits of all ones pick entry 3,
        // transparent black, for the 16 texels.
        std::memset(out, 0, 4);
        std::memset(out + 4, 0xff, 4);
        return;
    }
    std::uint32_t cMax = in[opaque[0]], cMin = in[opaque[0]];
    int far = -1;
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j) {
            int d = ColourDistance(in[opaque[i]], in[opaque[j]]);
            if (d > far)
                far = d, cMax = in[opaque[i]], cMin = in[opaque[j]];
        }
    std::uint16_t c0 = ArgbTo565(cMax), c1 = ArgbTo565(cMin);
    // The order stored here is what DecodeColour reads the mode from: a transparent texel needs c0
    // <= c1 to have entry 3, and a fully opaque block needs c0 > c1 to get four colours.
    if (transparent) {
        if (c0 > c1)
            std::swap(c0, c1);
    } else {
        if (c0 < c1)
            std::swap(c0, c1);
        if (c0 == c1) { // a flat block: every index 0 in four-colour mode needs c0 > c1
            // For black, c0 becomes 1 and c1 stays 0, so the search below picks index 1 and black
            // stays exact.
            if (c1 > 0)
                --c1;
            else
                ++c0;
        }
    }
    std::uint32_t pal[4];
    ColourPalette(c0, c1, c0 > c1, pal);
    std::uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        int best = 0;
        if (transparent && (in[i] >> 24) < 128) {
            best = 3;
        } else {
            int bestD = 1 << 30;
            // Entry 3 is left out in three-colour mode: ColourDistance ignores alpha, so a dark
            // opaque texel could match it and decode as transparent.
            int count = (c0 > c1) ? 4 : 3;
            for (int p = 0; p < count; ++p) {
                int d = ColourDistance(in[i], pal[p]);
                if (d < bestD)
                    bestD = d, best = p;
            }
        }
        bits |= std::uint32_t(best) << (2 * i);
    }
    out[0] = std::uint8_t(c0), out[1] = std::uint8_t(c0 >> 8);
    out[2] = std::uint8_t(c1), out[3] = std::uint8_t(c1 >> 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = std::uint8_t(bits >> (8 * i));
}

} // namespace

void DecodeDxtBlock(DxtKind kind, const std::uint8_t* block, std::uint32_t out[16]) {
    if (kind == DxtKind::Dxt1) {
        DecodeColour(block, true, out);
        return;
    }
    // The 16-byte kinds keep alpha in the first 8 bytes and colour in the last 8. DecodeColour
    // fills whole words, so it must run before alpha is put into their top bytes.
    DecodeColour(block + 8, false, out);
    if (kind == DxtKind::Dxt3) {
        for (int i = 0; i < 16; ++i) {
            std::uint32_t a = (block[i / 2] >> ((i & 1) * 4)) & 15;
            out[i] = (out[i] & 0xffffff) | (a * 17) << 24;
        }
        return;
    }
    std::uint8_t pal[8];
    AlphaPalette(block[0], block[1], pal);
    // The 3-bit indices cross byte borders (texel 2 has bits 6 to 8), so the six bytes are joined
    // first.
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= std::uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        out[i] = (out[i] & 0xffffff) | std::uint32_t(pal[(bits >> (3 * i)) & 7]) << 24;
}

void EncodeDxtBlock(DxtKind kind, const std::uint32_t in[16], std::uint8_t* block) {
    if (kind == DxtKind::Dxt1) {
        EncodeColour(in, true, block);
        return;
    }
    EncodeColour(in, false, block + 8);
    if (kind == DxtKind::Dxt3) {
        std::memset(block, 0, 8);
        for (int i = 0; i < 16; ++i) {
            // Rounds to the nearest of 16 steps: 136 gives (2040 + 127) / 255 = 8, which decodes
            // as 8 * 17 = 136.
            std::uint32_t a = ((in[i] >> 24) * 15 + 127) / 255;
            block[i / 2] |= std::uint8_t(a << ((i & 1) * 4));
        }
        return;
    }
    std::uint8_t aMin = 255, aMax = 0;
    for (int i = 0; i < 16; ++i) {
        std::uint8_t a = std::uint8_t(in[i] >> 24);
        aMin = std::min(aMin, a);
        aMax = std::max(aMax, a);
    }
    // Eight-level mode (a0 > a1); equal extremes use the six-level mode, which holds them exactly.
    std::uint8_t a0 = aMax, a1 = aMin;
    std::uint8_t pal[8];
    AlphaPalette(a0, a1, pal);
    std::uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        // Takes the nearest entry, the lowest index on a tie. With extremes 70 and 0, alpha 33
        // picks entry 5, whose value is 30.
        int a = int(in[i] >> 24), best = 0, bestD = 1 << 30;
        for (int p = 0; p < 8; ++p) {
            int d = std::abs(a - int(pal[p]));
            if (d < bestD)
                bestD = d, best = p;
        }
        bits |= std::uint64_t(best) << (3 * i);
    }
    block[0] = a0;
    block[1] = a1;
    for (int i = 0; i < 6; ++i)
        block[2 + i] = std::uint8_t(bits >> (8 * i));
}

} // namespace plat::image
