// The terrain file: a header "X*Z*levels", then per complete field its four corners and its
// texture cell.
#include "datafiles/datafiles.h"
#include "world/abstract_object_triangles.h"
#include "world/model.h"
#include "world/terrain.h"

#include <cstdio>
#include <cstdlib>

namespace game {

namespace {

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A height of a point of `level`, with one decimal unless that text would put the point on the
// next level when read back.
std::string HeightText(float y, int level) {
    std::string text = FormatText("%1.1f", static_cast<double>(y));
    const double limit = 2.0 * level + 2.0;
    if (std::atof(text.c_str()) >= limit) {
        text = FormatText("%g", static_cast<double>(y));
        if (std::atof(text.c_str()) >= limit)
            text = FormatText("%.9g", static_cast<double>(y));
    }
    return text;
}

// The number truncated towards zero; a value no int holds (or not a number) gives -1, a
// position outside every terrain.
int Truncate(float value) {
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return -1;
    return static_cast<int>(value);
}

// The next line that is not empty after trimming; false when the input ends first.
bool NextFilledLine(CParser& reader, std::string& line) {
    while (!reader.IsEOF()) {
        line = reader.ReadLine();
        if (!Trim(line).empty())
            return true;
    }
    return false;
}

} // namespace

std::string CTerrain::FileText() const {
    std::string text = FormatText("%d*%d*%d\r\n", X, Z, levels);
    static constexpr int kCorners[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int level = 0; level < levels; ++level)
        for (int z = 0; z < Z; ++z)
            for (int x = 0; x < X; ++x) {
                bool complete = true;
                plat::math::Vector3 corner[4];
                for (int c = 0; c < 4; ++c) {
                    corner[c] = GetPoint(points, x + kCorners[c][0], level, z + kCorners[c][1]);
                    complete = complete && corner[c].y != kMissing;
                }
                if (!complete)
                    continue;
                for (int c = 0; c < 4; ++c)
                    text += FormatText("%1.1f;%s;%1.1f\r\n", static_cast<double>(x + kCorners[c][0]),
                                       HeightText(corner[c].y, level).c_str(),
                                       static_cast<double>(z + kCorners[c][1]));
                const TerrainCell cell = GetTextureCell(x, level, z);
                text += FormatText("%d;%s\r\n", cell.orientation, cell.name.c_str());
            }
    return text;
}

void CTerrain::Save(const std::string& fileName) const {
    const std::string text = FileText();
    SaveFileReplacing(fileName, [&](CStream* file) {
        const auto size = static_cast<std::uint32_t>(text.size());
        if (file->Write(text.data(), size) != size)
            throw CFileSysException("CTerrain::Save::Cannot write " + fileName);
    });
}

void CTerrain::Load(const std::string& fileName, bool merge) {
    if (!g_fileSystem)
        throw CFileSysException("CFileSystem::OpenFile::File not found. " + fileName);
    std::unique_ptr<CStream> stream = g_fileSystem->OpenFileForReading(fileName);
    Load(stream.get(), fileName, merge);
}

void CTerrain::Load(CStream* stream, const std::string& fileName, bool merge) {
    CParser reader(stream, fileName);
    std::string line;
    if (!NextFilledLine(reader, line))
        return;
    const std::string header = Trim(line);
    int fileX = 0, fileZ = 0;
    int fileLevels = abstractModel::g_model ? abstractModel::g_model->levels : 0;
    if (std::count(header.begin(), header.end(), '*') <= 1)
        std::sscanf(header.c_str(), "%d*%d", &fileX, &fileZ);
    else
        std::sscanf(header.c_str(), "%d*%d*%d", &fileX, &fileZ, &fileLevels);
    // Nothing is changed when the file's terrain does not fit the grid.
    CheckFitsGrid(fileX, fileLevels, fileZ);
    if (!merge) {
        FreeAll();
        Resize(fileX, fileLevels, fileZ);
    }
    smoothGround = 0;
    while (!reader.IsEOF()) {
        // A record cut by the end of the input is dropped.
        std::string corners[4];
        int read = 0;
        while (read < 4 && NextFilledLine(reader, corners[read]))
            ++read;
        if (read < 4 || reader.IsEOF())
            break;
        const std::string texture = reader.ReadLine();
        int cx = X + 1, cz = Z + 1, cl = 0;
        for (const std::string& text : corners) {
            float px = 0, py = 0, pz = 0;
            std::sscanf(text.c_str(), "%f;%f;%f", &px, &py, &pz);
            const int m = Truncate(px), n = Truncate(pz);
            const int level = Truncate(py * 0.5f);
            if (m < cx || n < cz) {
                cx = m;
                cz = n;
                cl = level;
            }
            if (cz <= Z && cz <= fileZ && cx <= X && cx <= fileX && m >= 0 && n >= 0 && m <= X && n <= Z &&
                level >= 0 && level < levels) {
                SetPoint(points, m, level, n, {px, py, pz});
                if (0 < py && py * 0.5f < 1)
                    smoothGround = 1;
            }
        }
        int orientation = 1;
        std::sscanf(texture.c_str(), "%d;", &orientation);
        const std::size_t semicolon = texture.find(';');
        std::string name = semicolon == std::string::npos ? "invalid texture" : texture.substr(semicolon + 1);
        while (!name.empty() && (name.back() == '\r' || name.back() == '\n'))
            name.pop_back();
        if (!Contains(cx, cl, cz))
            continue; // outside the terrain's extents: skipped
        SetTextureCell(cx, cl, cz, name, orientation);
        if (merge)
            RemoveFieldObject(cx, cl, cz, abstractModel::kTerrainMeshType);
    }
}

} // namespace game
