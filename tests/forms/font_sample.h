/*
 * Builds a small bitmap font in memory, so tests need no outside font data. A table of shapes
 * feeds both the pixel image and the text description, and both place their glyphs through the
 * same cell calculation, which keeps the rectangles in step with the pixels. Characters without a
 * shape are left out of both, except the space, which has a description line but no pixels.
 */
#pragma once
// The sample font: a 3 x 5 pixel alphabet doubled into 8 x 12 cells of a 128 x 128 texture
// (white glyphs on transparent texels), with its ".vfn" description. Lower case letters share
// the capitals' shapes.
#include "platform/image/image.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sample {

// A texture row holds 128 / 8 = 16 cells. The design size equals the cell height, so text drawn at
// size 12 maps one texel to one unit.
constexpr unsigned kFontTexture = 128, kCellWidth = 8, kCellHeight = 12, kFontDesignSize = 12;

// Five rows of three pixels per glyph, '#' set.
inline const char* GlyphRows(char c) {
    // Each string holds 15 marks, read left to right and top to bottom. The L, "#..#..#..#..###",
    // is four rows with only the left pixel set and then a full bar.
    static const std::pair<char, const char*> table[] = {
        {'0', "####.##.##.####"}, {'1', ".#.##..#..#.###"}, {'2', "###..#####..###"},
        {'3', "###..####..####"}, {'4', "#.##.####..#..#"}, {'5', "####..###..####"},
        {'6', "####..####.####"}, {'7', "###..#..#..#..#"}, {'8', "####.#####.####"},
        {'9', "####.####..####"}, {'A', ".#.#.#####.##.#"}, {'B', "##.#.###.#.###."},
        {'C', "####..#..#..###"}, {'D', "##.#.##.##.###."}, {'E', "####..##.#..###"},
        {'F', "####..##.#..#.."}, {'G', "####..#.##.####"}, {'H', "#.##.#####.##.#"},
        {'I', "###.#..#..#.###"}, {'J', "..#..#..##.####"}, {'K', "#.##.###.#.##.#"},
        {'L', "#..#..#..#..###"}, {'M', "#.########.##.#"}, {'N', "##.#.##.##.##.#"},
        {'O', "####.##.##.####"}, {'P', "####.#####..#.."}, {'Q', "####.##.####..#"},
        {'R', "##.#.###.#.##.#"}, {'S', "####..###..####"}, {'T', "###.#..#..#..#."},
        {'U', "#.##.##.##.####"}, {'V', "#.##.##.##.#.#."}, {'W', "#.##.########.#"},
        {'X', "#.##.#.#.#.##.#"}, {'Y', "#.##.#.#..#..#."}, {'Z', "###..#.#.#..###"},
        {'.', ".............#."}, {',', "..........#.#.."}, {':', "....#.....#...."},
        {';', "....#.....#.#.."}, {'-', "......###......"}, {'+', "....#.###.#...."},
        {'(', ".#.#..#..#...#."}, {')', ".#...#..#..#.#."}, {'/', "..#..#.#.#..#.."},
        {'%', "#.#..#.#.#..#.#"}, {'!', ".#..#..#.....#."}, {'?', "###..#.#.....#."},
        {'=', "...###...###..."}, {'_', "............###"}, {'\'', ".#..#.........."},
        {'"', "#.##.#........."}, {'*', "#.#.#.#.#......"}, {'<', "..#.#.#...#...#"},
        {'>', "#...#...#.#.#.."}, {'[', "##.#..#..#..##."}, {']', ".##..#..#..#.##"},
        {'#', "#.#####.#####.#"}, {'@', "####.#####..###"}, {'\\', "#..#...#...#..#"},
        {'&', ".#.#.#.#.#.#.##"},
    };
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    for (const auto& [ch, rows] : table)
        if (ch == c)
            return rows;
    return nullptr;
}

// Glyph k covers the cell of character 32 + k: 16 cells to a row.
inline void GlyphCell(char c, unsigned& left, unsigned& top) {
    // The character must be 32 or higher, or the subtraction wraps round. For 'A', 65 - 32 = 33
    // gives column 1 of row 2, so left is 8 and top is 24.
    const unsigned k = static_cast<unsigned char>(c) - 32u;
    left = (k % 16) * kCellWidth;
    top = (k / 16) * kCellHeight;
}

inline std::vector<std::uint32_t> FontPixels() {
    // The empty texels are white with zero alpha, so filtering at a glyph's edge blends in no dark
    // colour.
    std::vector<std::uint32_t> pixels(kFontTexture * kFontTexture, 0x00ffffffu);
    for (int c = 32; c < 127; ++c) {
        const char* rows = GlyphRows(static_cast<char>(c));
        if (!rows || std::strlen(rows) < 15)
            continue;
        unsigned left = 0, top = 0;
        GlyphCell(static_cast<char>(c), left, top);
        // Halving x and y doubles each source pixel. The offset of 1 puts the 6 x 10 shape in the
        // middle of its 8 x 12 cell, leaving one clear texel on every side against bleeding from
        // neighbours.
        for (unsigned y = 0; y < 10; ++y)
            for (unsigned x = 0; x < 6; ++x)
                if (rows[(y / 2) * 3 + x / 2] == '#')
                    pixels[(top + 1 + y) * kFontTexture + left + 1 + x] = 0xffffffffu;
    }
    return pixels;
}

// The description: the texture and design size, then one line per glyph, the space first.
inline std::string FontDescription(const std::string& texture) {
    std::string text = texture + " " + std::to_string(kFontDesignSize) + "\r\n";
    for (int c = 32; c < 127; ++c) {
        // The space has no shape but still needs a line, because its width comes from there.
        if (c != ' ' && !GlyphRows(static_cast<char>(c)))
            continue;
        unsigned left = 0, top = 0;
        GlyphCell(static_cast<char>(c), left, top);
        // The right and bottom edges are exclusive: 'A' becomes "A(8,24,16,36)".
        text += static_cast<char>(c);
        text += "(" + std::to_string(left) + "," + std::to_string(top) + "," +
                std::to_string(left + kCellWidth) + "," + std::to_string(top + kCellHeight) + ")\r\n";
    }
    return text;
}

} // namespace sample
