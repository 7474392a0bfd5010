// The part files: boxes of corner heights, texture cells and flag bytes, written from any box
// of the terrain and read into any box turned by one of four directions.
#include "world/terrain.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

namespace game {

namespace {

// Where the cell at column k of row j of a box of sx by sz cells lands, turned by the direction;
// for points the sizes are the box's plus one minus one, so callers pass sx - 1 and sz - 1 as the
// last indices.
void Target(int direction, int x0, int z0, int lastK, int lastJ, int k, int j, int& tx, int& tz) {
    // In 64 bits, since the sizes come from a file; a target no int holds is clamped, which
    // keeps it outside the terrain.
    const std::int64_t x = x0, z = z0;
    // Directions 1 and 3 keep the box's axes, 3 with both reversed; 2 and 4 swap them, so a row
    // then runs along z. In a box of 3 by 2 cells (last indices 2 and 1), the cell k = 0, j = 1
    // lands for direction 2 at x0 + 1, z0 + 2.
    std::int64_t rx = 0, rz = 0;
    switch (direction) {
    case 1:
        rx = x + k;
        rz = z + j;
        break;
    case 2:
        rx = x + j;
        rz = z + lastK - k;
        break;
    case 3:
        rx = x + lastK - k;
        rz = z + lastJ - j;
        break;
    default:
        rx = x + lastJ - j;
        rz = z + k;
        break;
    }
    tx = static_cast<int>(std::clamp<std::int64_t>(rx, INT32_MIN, INT32_MAX));
    tz = static_cast<int>(std::clamp<std::int64_t>(rz, INT32_MIN, INT32_MAX));
}

// The text reader gives "EOF" at the end of the input; a line that begins so is taken for it.
bool AtEnd(const std::string& line) {
    return line.compare(0, 3, "EOF") == 0;
}

} // namespace

// Tests the box as it lies after turning. Negative sizes are not refused here, so LoadPartPoints
// tests for them itself and the other loaders stop at HasCells.
bool CTerrain::BoxFits(int x0, int level0, int z0, int direction, int sx, int sl, int sz) const {
    // In 64 bits: sizes from a file may be as large as an int holds.
    const std::int64_t x = x0, l = level0, z = z0;
    if (x < 0 || l < 0 || z < 0 || l + sl > levels)
        return false;
    // A quarter turn swaps the sides. With X = 10, a box with sx = 3 and sz = 2 at x0 = 8 is too
    // wide for direction 1 (11 > 10) but can fit with direction 2 (8 + 2 = 10).
    if (direction == 1 || direction == 3)
        return x + sx <= X && z + sz <= Z;
    return x + sz <= X && z + sx <= Z;
}

namespace {

// The level after the box's last one, for a level count read from a file.
int LevelEnd(int level0, int sl) {
    return static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(level0) + sl, INT32_MAX));
}

// A box without cells has no rows to read: its readers stop after the header, however many
// levels it names.
bool HasCells(int sx, int sl, int sz) {
    return sx > 0 && sl > 0 && sz > 0;
}

} // namespace

// Writes a header with the size in cells, then for each level sz + 1 rows of sx + 1 heights, since
// the points are the corners of the cells. LoadPartPoints depends on this order.
void CTerrain::SavePartPoints(std::string& out, int x0, int level0, int z0, int sx, int sl, int sz) const {
    out += FormatText("%d;%d;%d\r\n", sx, sl, sz);
    // A level is 2 units high. Heights are stored relative to the box's first level, so that the
    // part can be loaded at another one: 5 in a box from level 2 is written as 1.
    const float base = 2.0f * static_cast<float>(level0);
    for (int level = level0; level < LevelEnd(level0, sl); ++level)
        for (int z = z0; z <= z0 + sz; ++z) {
            out += FormatText("// level:%d z:%d\r\n", level, z);
            for (int x = x0; x <= x0 + sx; ++x) {
                // Outside the terrain a point is missing.
                const plat::math::Vector3 p = GetPoint(points, x, level, z);
                // With level0 = 1 a missing point comes out as -1 - 2 = -3. The loader takes a
                // height below 0 as missing, so it is still recognised.
                const float y = (p.y == kMissing ? -1.0f : p.y) - base;
                out += FormatText("%g;", static_cast<double>(y));
            }
            out += "\r\n";
        }
}

void CTerrain::SavePartTextures(std::string& out, int x0, int level0, int z0, int sx, int sl, int sz) const {
    out += FormatText("%d;%d;%d\r\n", sx, sl, sz);
    for (int level = level0; level < LevelEnd(level0, sl); ++level)
        for (int z = z0; z < z0 + sz; ++z) {
            out += FormatText("//// level:%d z:%d\r\n", level, z);
            for (int x = x0; x < x0 + sx; ++x) {
                // Outside the terrain a cell is the one never written.
                const TerrainCell cell = GetTextureCell(x, level, z);
                out += FormatText("%u;%s\r\n", static_cast<unsigned>(cell.orientation), cell.name.c_str());
            }
        }
}

void CTerrain::SavePartFlags(std::string& out, int x0, int level0, int z0, int sx, int sl, int sz) const {
    out += FormatText("%d;%d;%d\r\n", sx, sl, sz);
    for (int level = level0; level < LevelEnd(level0, sl); ++level) {
        out += FormatText("// level:%d\r\n", level);
        for (int z = z0; z < z0 + sz; ++z) {
            // Two digits per cell with no separator, so a row is 2 * sx characters long, the
            // length by which LoadPartFlags recognises this format.
            for (int x = x0; x < x0 + sx; ++x)
                out += FormatText("%02x", static_cast<unsigned>(GetFlag(x, level, z)));
            out += "\r\n";
        }
    }
}

// Puts each height where Target sends it. The sizes are checked before the first point is written,
// but a row that proves short or absent later throws with the earlier rows already in the terrain.
void CTerrain::LoadPartPoints(CParser& reader, int x0, int level0, int z0, int direction, bool keepBase,
                              bool wholeTerrain) {
    const std::string file = reader.GetFileName();
    if (direction < 1 || direction > 4)
        throw COurException(FormatText("Can't load part points. Invalid direction %d. %s", direction, file.c_str()));
    std::string line = reader.ReadNonEmptyLine();
    if (AtEnd(line))
        throw COurException("Can't load part points. Unexpected end of file " + file);
    int sx = 0, sl = 0, sz = 0;
    std::sscanf(line.c_str(), "%d;%d;%d", &sx, &sl, &sz);
    // For a whole terrain the base and direction are left out of the test, and sx is compared with
    // X and sz with Z, unswapped.
    const bool fits = wholeTerrain ? sx >= 0 && sl >= 0 && sz >= 0 && sx <= X && sl <= levels && sz <= Z
                                   : sx >= 0 && sl >= 0 && sz >= 0 && BoxFits(x0, level0, z0, direction, sx, sl, sz);
    if (!fits)
        throw COurException(FormatText("Can't load part points. Base (%d,%d,%d) size (%d,%d,%d) %s", x0, level0, z0,
                                       sx, sl, sz, file.c_str()));
    const float base = 2.0f * static_cast<float>(level0);
    for (int level = level0; level < LevelEnd(level0, sl); ++level)
        for (int j = 0; j <= sz; ++j) {
            line = reader.ReadNonEmptyLine();
            if (AtEnd(line))
                throw COurException("Can't load part points. Unexpected end of file " + file);
            // The row is skipped only once it has been read, or the next level would start on the
            // wrong line.
            if (keepBase && level == level0)
                continue;
            std::vector<std::string> pieces;
            std::size_t start = 0;
            // Empty pieces are dropped, so the semicolon that ends a saved row adds none: "0;1.5;"
            // gives two pieces.
            while (start <= line.size()) {
                std::size_t end = line.find(';', start);
                if (end == std::string::npos)
                    end = line.size();
                if (end > start)
                    pieces.push_back(line.substr(start, end - start));
                start = end + 1;
            }
            for (int k = 0; k <= sx; ++k) {
                if (static_cast<std::size_t>(k) >= pieces.size())
                    throw COurException(FormatText("Can't load part points. Missing input data at (%d,%d,%d) %s", k,
                                                   level - level0, j, file.c_str()));
                float h = 0;
                std::sscanf(pieces[static_cast<std::size_t>(k)].c_str(), "%f", &h);
                // Missing points become exactly -1 again, whatever was subtracted on saving; the
                // others regain the base: 0.5 read with level0 = 1 is stored as 2.5.
                const float y = h < 0 ? -1.0f : h + base;
                int tx = 0, tz = 0;
                Target(direction, x0, z0, sx, sz, k, j, tx, tz);
                SetPoint(points, tx, level, tz, {static_cast<float>(tx), y, static_cast<float>(tz)});
                if (level == 0 && y > 0)
                    smoothGround = 1;
            }
        }
}

// Unlike with the points, a box that does not fit only gives a warning, if there is a console.
// Loading goes on, and cells beyond the far edges or outside the levels are left out.
void CTerrain::LoadPartTextures(CParser& reader, int x0, int level0, int z0, int direction) {
    const std::string file = reader.GetFileName();
    if (direction < 1 || direction > 4)
        throw COurException(
            FormatText("Can't load part textures. Invalid direction %d. %s", direction, file.c_str()));
    std::string line = reader.ReadNonEmptyLine();
    if (AtEnd(line))
        throw COurException("Can't load part textures. Unexpected end of file " + file);
    int sx = 0, sl = 0, sz = 0;
    std::sscanf(line.c_str(), "%d;%d;%d", &sx, &sl, &sz);
    if (!BoxFits(x0, level0, z0, direction, sx, sl, sz) && g_console)
        g_console->Printf("Warning: Can't load part textures. Base (%d,%d,%d) size (%d,%d,%d) %s", x0, level0, z0,
                          sx, sl, sz, file.c_str());
    if (!HasCells(sx, sl, sz))
        return;
    const int q = MeshQuality();
    const float fq = static_cast<float>(q);
    for (int level = level0; level < LevelEnd(level0, sl); ++level)
        for (int j = 0; j < sz; ++j)
            for (int k = 0; k < sx; ++k) {
                line = reader.ReadNonEmptyLine();
                if (AtEnd(line))
                    throw COurException(FormatText("Can't load part textures. Unexpected end of file (%d,%d,%d) %s",
                                                   k, level - level0, j, file.c_str()));
                unsigned orientation = 1;
                std::sscanf(line.c_str(), "%u;", &orientation);
                // Orientations run from 1 to 4 and each step of direction adds one, wrapping
                // round: 3 with direction 4 gives (3 + 4 - 2) % 4 + 1 = 2. For direction 1 the
                // number stays as read, even outside that range.
                if (direction != 1)
                    orientation = (orientation + static_cast<unsigned>(direction) - 2) % 4 + 1;
                const std::size_t semicolon = line.find(';');
                const std::string name =
                    semicolon == std::string::npos ? "invalid texture" : line.substr(semicolon + 1);
                int tx = 0, tz = 0;
                Target(direction, x0, z0, sx - 1, sz - 1, k, j, tx, tz);
                if (tx >= X || tz >= Z || level < 0 || level >= levels)
                    continue;
                SetTextureCell(tx, level, tz, name, static_cast<int>(orientation));
                // A textured cell must have ground: if one corner is missing, all four are laid
                // flat at the level's base, including those that had a height. Points should be
                // loaded first, since a later LoadPartPoints can write missing points over this.
                bool hole = false;
                for (int dx = 0; dx <= 1; ++dx)
                    for (int dz = 0; dz <= 1; ++dz)
                        hole = hole || GetPoint(points, tx + dx, level, tz + dz).y < 0;
                if (!hole)
                    continue;
                const float levelBase = 2.0f * static_cast<float>(level);
                for (int dx = 0; dx <= 1; ++dx)
                    for (int dz = 0; dz <= 1; ++dz)
                        SetPoint(points, tx + dx, level, tz + dz,
                                 {static_cast<float>(tx + dx), levelBase, static_cast<float>(tz + dz)});
                // The finer mesh has q steps per cell and needs the same flat surface, edges
                // included. With q = 4, tx = 3 and i = 2 the index is 14 and the position 3.5. If
                // subPoints is points itself, the loops above have done the work.
                if (subPoints && subPoints != &points)
                    for (int i = 0; i <= q; ++i)
                        for (int kk = 0; kk <= q; ++kk)
                            SetPoint(*subPoints, q * tx + i, level, q * tz + kk,
                                     {static_cast<float>(tx) + static_cast<float>(i) / fq, levelBase,
                                      static_cast<float>(tz) + static_cast<float>(kk) / fq});
            }
}

void CTerrain::LoadPartFlags(CParser& reader, int x0, int level0, int z0, int direction, bool keepBase) {
    const std::string file = reader.GetFileName();
    if (direction < 1 || direction > 4)
        throw COurException(FormatText("Can't load part flags. Invalid direction %d. %s", direction, file.c_str()));
    std::string line = reader.ReadNonEmptyLine();
    if (AtEnd(line))
        throw COurException("Can't load part flags. Unexpected end of file " + file);
    int sx = 0, sl = 0, sz = 0;
    std::sscanf(line.c_str(), "%d;%d;%d", &sx, &sl, &sz);
    if (!BoxFits(x0, level0, z0, direction, sx, sl, sz) && g_console)
        g_console->Printf("Warning: Can't load part flags. Base (%d,%d,%d) size (%d,%d,%d) %s", x0, level0, z0, sx,
                          sl, sz, file.c_str());
    if (!HasCells(sx, sl, sz))
        return;
    // Expects lower case, which is why each row is lowered first: 'f' is 102 and gives 15, while
    // 'F' would give -17.
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : static_cast<unsigned char>(c) - 87; };
    // Mode 3 is two hex digits per cell, mode 2 one hex digit, and mode 1 a 1 for all four low
    // bits or another character for none. After a row of sx characters, mode 3 does not come back.
    int mode = 3;
    for (int level = level0; level < LevelEnd(level0, sl); ++level)
        for (int j = 0; j < sz; ++j) {
            line = reader.ReadNonEmptyLine();
            if (AtEnd(line))
                throw COurException("Can't load part flags. Unexpected end of file " + file);
            std::transform(line.begin(), line.end(), line.begin(),
                           [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
            const std::size_t n = line.size();
            // With sx = 4, 0110 contains 11 and is read in mode 1 as 0, 15, 15, 0, while 0f10 is
            // read in mode 2 as 0, 15, 1, 0. Each row of this length chooses anew; in mode 1
            // longer rows pass too and their tail is ignored.
            if (n == static_cast<std::size_t>(sx))
                mode = line.find("11") != std::string::npos ? 1 : 2;
            else if (mode == 3 ? n != 2 * static_cast<std::size_t>(sx) : mode == 2 || n < static_cast<std::size_t>(sx))
                throw COurException("Can't load part flags from file " + file);
            for (int k = 0; k < sx; ++k) {
                int v = 0;
                if (mode == 1) {
                    v = line[static_cast<std::size_t>(k)] == '1' ? 15 : 0;
                } else if (mode == 2) {
                    const char c = line[static_cast<std::size_t>(k)];
                    v = digit(c);
                    if (v < 0 || v > 15)
                        throw COurException(FormatText("Invalid part flag %c from file %s", c, file.c_str()));
                } else {
                    const char c = line[2 * static_cast<std::size_t>(k)];
                    const int high = digit(c), low = digit(line[2 * static_cast<std::size_t>(k) + 1]);
                    v = high * 16 + low;
                    if (v < 0 || v > 255)
                        throw COurException(FormatText("Invalid part flag %c from file %s", c, file.c_str()));
                }
                // Only the low four bits turn with the box; the high four are copied as they are.
                const std::uint8_t value =
                    static_cast<std::uint8_t>((v & 0xF0) | TurnQuadrantMask(direction, static_cast<std::uint8_t>(v & 0x0F)));
                int tx = 0, tz = 0;
                Target(direction, x0, z0, sx - 1, sz - 1, k, j, tx, tz);
                if (tx >= X || tz >= Z || level < 0 || level >= levels)
                    continue;
                // On the box's first level the terrain keeps its own low bits and takes only the
                // high ones: hex 2f over a stored 35 leaves 25.
                if (keepBase && level == level0)
                    SetFlag(tx, level, tz, static_cast<std::uint8_t>((value & 0xF0) | (GetFlag(tx, level, tz) & 0x0F)));
                else
                    SetFlag(tx, level, tz, value);
            }
        }
}

} // namespace game
