// The summary a calculation leaves in its log: a line per assembled object and frame, the sizes
// of the assembled and merged lightmaps with their memory, and a histogram of the face areas.
#include "core/core.h"
#include "renderer/geometry.h"
#include "renderer/graphic.h"
#include "scene/radiosity.h"

#include <cmath>

namespace graphic {

namespace {

// Turns the records in m_stats and the faces in m_faces into log text. WriteLightmapStats logs the
// records one by one, adding the memory of each to a running total and its dimensions to a tally,
// then logs the tallies, the merged textures if merging is on, and the histogram. CountSize keeps
// the tallies and LightmapAreaClass picks the histogram row. Both lists must already be filled
// when it runs.
struct SizeCount {
    std::int32_t width = 0, height = 0, count = 0;
};

// A linear search on the exact pair, so 64x32 and 32x64 are separate entries; entries stay in the
// order in which their sizes first appear.
void CountSize(std::vector<SizeCount>& table, std::int32_t width, std::int32_t height) {
    for (SizeCount& entry : table)
        if (entry.width == width && entry.height == height) {
            ++entry.count;
            return;
        }
    table.push_back({width, height, 1});
}

// The upper bounds of the area classes; the last class has none.
constexpr float kAreaBounds[10] = {0.001f, 0.01f, 0.1f, 0.2f, 0.5f, 0.75f, 1.0f, 2.0f, 5.0f, 20.0f};

} // namespace

// Bounds are exclusive: 0.0005 gives class 0, 0.001 gives class 1, and 20 or more gives the open
// class 10.
int LightmapAreaClass(float area) {
    // NaN fails every comparison below and would otherwise be counted in the last class.
    if (std::isnan(area))
        return -1;
    for (int i = 0; i < 10; ++i)
        if (area < kAreaBounds[i])
            return i;
    return 10;
}

void CRadiosity::WriteLightmapStats() {
    const bool compressed = g_graphic && g_graphic->SupportsDXT1() && m_settings.CompressTextures;
    // Half a byte per texel when compressed, four bytes otherwise: 256x256 is 32768 B or 262144 B.
    // The 64-bit parameters keep the product from overflowing.
    auto memory = [&](std::int64_t w, std::int64_t h) { return compressed ? w * h / 2 : w * h * 4; };
    Log("Object stats:");
    std::vector<SizeCount> assembled;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < m_stats.size(); ++i) {
        const LightmapStats& s = m_stats[i];
        const int index = static_cast<int>(i);
        std::int64_t used = 0;
        if (s.kind == OBJECT_TRIANGLES) {
            used = memory(s.width, s.height);
            Log(FormatText("%d. Type: TRIANGLE  NumFaces: %d Lightmap size: %dx%d Area: %f Memory: %d B",
                           index, s.faces, s.width, s.height, s.area, static_cast<int>(used)));
            CountSize(assembled, s.width, s.height);
        } else if (s.kind == kLightmapStatsTerrain) {
            used = memory(s.width, s.height);
            Log(FormatText(
                "%d. Type: TERRAIN  Name: %s NumFaces: %d Lightmap size: %dx%d Area: %f Memory: %d B", index,
                s.name.c_str(), s.faces, s.width, s.height, s.area, static_cast<int>(used)));
            CountSize(assembled, s.width, s.height);
        } else if (s.kind == OBJECT_XFILE) {
            // The frames are summed first because the object's line, with its total, is logged
            // ahead of the lines of its frames.
            for (const LightmapFrameStats& f : s.frames)
                used += memory(f.width, f.height);
            Log(FormatText("%d. Type: XFILE  Name: %s NumFrames: %d Total Memory: %d B", index,
                           s.name.c_str(), static_cast<int>(s.frames.size()), static_cast<int>(used)));
            for (std::size_t j = 0; j < s.frames.size(); ++j) {
                const LightmapFrameStats& f = s.frames[j];
                // The first and last frames are marked with a backslash, those between with a bar;
                // a single frame is both first and last.
                const char* prefix = j == 0 || j + 1 == s.frames.size() ? "\\" : "|";
                const double bytes = static_cast<double>(f.width) * f.height * (compressed ? 0.5 : 4.0);
                Log(FormatText(
                    "    %s %d. Name: %s NumFaces: %d Lightmap size: %dx%d Area: %f Memory: %.0f B", prefix,
                    static_cast<int>(j), f.name.c_str(), f.faces, f.width, f.height, f.area, bytes));
                CountSize(assembled, f.width, f.height);
            }
        }
        total += used;
    }
    Log("\n\n--------------------------------------------");
    Log("\n\nGlobal stats:");
    Log("Assembled lightmaps:");
    Log(FormatText("  Total memory used: %d KB", static_cast<int>(total / 1024)));
    for (const SizeCount& entry : assembled)
        Log(FormatText("  Lightmap size: %dx%d Count: %d", entry.width, entry.height, entry.count));
    // These figures come from the texture table, not from m_stats, so they describe the textures
    // after merging, with the data size each entry records.
    if (m_settings.MergeTextures) {
        std::vector<LightmapTextureEntry> table;
        CollectLightmapTextures(table);
        std::int64_t merged = 0;
        std::vector<SizeCount> sizes;
        for (const LightmapTextureEntry& entry : table) {
            merged += entry.dataSize;
            CountSize(sizes, static_cast<std::int32_t>(entry.width), static_cast<std::int32_t>(entry.height));
        }
        Log("Merged lightmaps:");
        Log(FormatText("  Total memory used: %d KB", static_cast<int>(merged / 1024)));
        for (const SizeCount& entry : sizes)
            Log(FormatText("  Lightmap size: %s Count: %d",
                           FormatText("%dx%d", entry.width, entry.height).c_str(), entry.count));
    }
    // Ten bounded classes and the open one, indexed by the result of LightmapAreaClass.
    int classes[11] = {};
    for (const LightmapFace& face : m_faces) {
        const int c = LightmapAreaClass(
            TriangleArea(face.worldPositions[0], face.worldPositions[1], face.worldPositions[2]));
        // Faces with a NaN area are left out, so the classes can add up to less than the polygon
        // total logged below.
        if (c >= 0)
            ++classes[c];
    }
    Log(FormatText("Total number of polygons: %d", static_cast<int>(m_faces.size())));
    float low = 0;
    for (int i = 0; i < 10; ++i) {
        Log(FormatText("  Polygons: Area: %f - %f  Count: %d", low, kAreaBounds[i], classes[i]));
        // Each row starts where the previous one ended; after the loop low is 20, the start of the
        // open row.
        low = kAreaBounds[i];
    }
    Log(FormatText("  Polygons: Area: %f - inf  Count: %d", low, classes[10]));
}

} // namespace graphic
