// Terrain lightmaps: each terrain frame gets one texture laid over its box from above, texel
// (column j, row k) being the ground point that a vertical ray finds at the matching x and z.
#include "core/core.h"
#include "platform/gfx/device.h"
#include "platform/gfx/resources.h"
#include "platform/mesh/mesh_geometry.h"
#include "platform/os/clock.h"
#include "renderer/geometry.h"
#include "renderer/graphic.h"
#include "renderer/light.h"
#include "renderer/texture_manager.h"
#include "scene/gr_object_xfile.h"
#include "scene/radiosity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace graphic {

namespace gfx = plat::gfx;
namespace math = plat::math;
namespace mesh = plat::mesh;
using math::Vector3;

namespace {

// Bakes a lit texture for each usable frame in m_terrainList. For every texel CalculateTerrain
// drops a ray onto the mesh, interpolates position and normal at the hit, adds up ambient colour
// and lights, and dims lights that IsShadowed finds blocked. The grid is then optionally blurred,
// copied to a texture, registered with the texture manager and attached to the frame together with
// matching planar coordinates. Finished frames go to m_mergeList and m_stats. The light list is
// collected once at the start and cleared at the end. Rays start at this height in the mesh's own
// space, so ground above it is not found.
constexpr float kRayHeight = 30.0f;
constexpr std::uint32_t kSecondStreamFvf = 0x100;

// Copies the bytes instead of casting the pointer, so the vertex data needs no particular
// alignment.
Vector3 ReadVector(const std::uint8_t* p) {
    Vector3 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

// Averages one colour channel, chosen by shift, over the texel and its neighbours. Positions off
// the grid are left out of both sum and count, so edges do not darken: an inner texel averages
// nine values, one on an edge six, a corner four. The division truncates.
std::uint32_t AverageNeighbours(std::int32_t column, std::int32_t row, const std::uint32_t* texels,
                                std::int32_t width, std::int32_t height, int shift) {
    std::uint32_t sum = 0, count = 0;
    for (std::int32_t k = row - 1; k <= row + 1; ++k)
        for (std::int32_t j = column - 1; j <= column + 1; ++j)
            if (k >= 0 && k < height && j >= 0 && j < width) {
                sum += texels[static_cast<std::size_t>(k) * width + j] >> shift & 255;
                ++count;
            }
    return count ? sum / count : 0;
}

// Half the extent times the unit size, truncated, then raised to a power of two: extent 50 with
// unit size 4 gives 100, hence 128. A result of 0 tells the caller to skip the frame.
std::int32_t TerrainLightmapSide(float extent, std::int32_t unitSize) {
    // The test is written so that NaN fails it too, along with zero and negative sizes. The cap of
    // 2 to the 30th keeps the conversion to int in range.
    const double n = std::trunc(static_cast<double>(extent) * unitSize * 0.5);
    if (!(n > 0))
        return 0;
    return NextPowerOfTwo(static_cast<int>(std::min(n, 1073741824.0)));
}

// With shadows false the lights still colour the ground, but no shadow rays are cast. A frame that
// cannot be processed is skipped and keeps the lightmap it had.
void CRadiosity::CalculateTerrain(bool shadows) {
    if (m_terrainList.empty())
        return;
    if (g_console)
        g_console->Print(FormatText("Calculating lightmaps for %d terrain objects",
                                    static_cast<int>(m_terrainList.size())),
                         true, true);
    const Vector3 down{0, -1, 0};
    const std::uint32_t start = plat::os::TickCount();
    std::uint32_t lastProgress = start;
    bool firstProgress = true;
    CollectLights();
    std::vector<std::uint8_t> flags(m_lights.size());
    // Worked out once per light, in the order of m_lights, because the texel loop asks for it at
    // every texel. A light with flag 0 still adds its colour but is never tested for shadows.
    for (std::size_t l = 0; l < m_lights.size(); ++l)
        flags[l] = LightmapLightServed(m_lights[l].light) && m_lights[l].light->m_staticShadow ? 1 : 0;
    const int ambient[3] = {static_cast<int>(m_settings.AmbientColor >> 16 & 255),
                            static_cast<int>(m_settings.AmbientColor >> 8 & 255),
                            static_cast<int>(m_settings.AmbientColor & 255)};
    std::uint32_t total = 0, done = 0;
    bool first = true;

    // A copy: the list may not change while a frame is worked on, but this keeps the walk simple.
    const std::vector<CGrObjectXFileFrame*> frames = m_terrainList;
    for (CGrObjectXFileFrame* frame : frames) {
        // The frame stays disabled while it is worked on; every way out of this loop body must set
        // the flag back to true.
        frame->m_enabled = false;
        // The conversion comes before GetMesh so that m is the mesh in the format the vertex reads
        // below rely on.
        frame->ConvertTreeToFVF(kMeshVertexFvf);
        mesh::Mesh* m = frame->GetMesh();
        frame->UpdateWorldMatrix();
        const Vector3 lo = frame->GetLocalBoxMin(), hi = frame->GetLocalBoxMax();
        const Vector3 worldLo = math::Vec3TransformCoord(lo, frame->m_worldMatrix);
        const Vector3 worldHi = math::Vec3TransformCoord(hi, frame->m_worldMatrix);
        const float ex = hi.x - lo.x, ez = hi.z - lo.z;
        const std::int32_t w = TerrainLightmapSide(ex, m_settings.LightmapUnitSize);
        const std::int32_t h = TerrainLightmapSide(ez, m_settings.LightmapUnitSize);
        // An estimate for the progress text only, taking every frame to be as large as the first:
        // three frames with a first size of 128x64 give 24576.
        if (first) {
            total = static_cast<std::uint32_t>(frames.size() * static_cast<std::uint64_t>(w) * h);
            first = false;
        }
        gfx::Texture* texture = nullptr;
        // The reads below need this vertex layout and 16-bit indices. Creating the texture is the
        // last condition, so when an earlier one fails there is no texture to release.
        if (!m || m->GetFVF() != kMeshVertexFvf || m->Has32BitIndices() || !g_textureManager || w <= 0 ||
            h <= 0 ||
            g_textureManager->CreateTexture(static_cast<unsigned>(w), static_cast<unsigned>(h), 1, 0,
                                            plat::image::FMT_A8R8G8B8, gfx::POOL_MANAGED, &texture) != 0) {
            frame->m_enabled = true;
            continue;
        }
        // Three entries per face. The normals must be computed before the vertex buffer is locked
        // and read, since the lighting interpolates them.
        std::vector<std::uint32_t> adjacency(static_cast<std::size_t>(m->GetNumFaces()) * 3);
        m->GenerateAdjacency(0.01f, adjacency.data());
        mesh::ComputeNormals(m, adjacency.data());
        void* indexData = nullptr;
        void* vertexData = nullptr;
        if (mesh::Failed(m->LockIndexBuffer(mesh::LOCK_READONLY, &indexData))) {
            texture->Release();
            frame->m_enabled = true;
            continue;
        }
        // From here on two things are held, the index lock and the texture, and a failure has to
        // give back both.
        if (mesh::Failed(m->LockVertexBuffer(0, &vertexData))) {
            m->UnlockIndexBuffer();
            texture->Release();
            frame->m_enabled = true;
            continue;
        }
        const auto* indices = static_cast<const std::uint16_t*>(indexData);
        const auto* vertices = static_cast<const std::uint8_t*>(vertexData);
        const std::uint32_t stride = m->GetNumBytesPerVertex();
        auto position = [&](std::uint32_t i) { return ReadVector(vertices + std::size_t{i} * stride); };
        // The normal follows the three floats of the position, hence the offset of 12 bytes.
        auto normal = [&](std::uint32_t i) { return ReadVector(vertices + std::size_t{i} * stride + 12); };

        std::vector<std::uint32_t> grid(static_cast<std::size_t>(w) * h);
        // Offset of the soft shadow samples, in the hit's u and v and not in world units: a width
        // of 128 gives 0.00390625 of a triangle edge.
        const float d = 0.5f / static_cast<float>(w);
        for (std::int32_t j = 0; j < w; ++j)
            for (std::int32_t k = 0; k < h; ++k) {
                const std::uint32_t now = plat::os::TickCount();
                // Reports the first texel and then at most once every two seconds. The unsigned
                // difference stays right when the tick count wraps.
                if (firstProgress || now - lastProgress > 2000) {
                    if (g_console)
                        g_console->Print(FormatText("%u of %u", done, total), true, firstProgress);
                    firstProgress = false;
                    lastProgress = now;
                }
                ++done;
                // Column j stands for the start of its cell, not the middle: with an extent of 64
                // and 128 columns the step is 0.5 and the last column lies at 63.5 from the box's
                // edge.
                const float x = lo.x + static_cast<float>(j) / static_cast<float>(w) * ex;
                const float z = lo.z + static_cast<float>(k) / static_cast<float>(h) * ez;
                bool hit = false;
                std::uint32_t hitFace = 0;
                float u = 0, v = 0;
                mesh::Intersect(m, {x, kRayHeight, z}, down, &hit, &hitFace, &u, &v, nullptr, nullptr,
                                nullptr);
                Vector3 corners[3], q, nq;
                if (hit) {
                    Vector3 normals[3];
                    // The corners are moved to world space because the lights and shadow rays work
                    // there, while the ray above was cast in mesh space.
                    for (int c = 0; c < 3; ++c) {
                        const std::uint16_t index = indices[3 * hitFace + c];
                        corners[c] = math::Vec3TransformCoord(position(index), frame->m_worldMatrix);
                        normals[c] = normal(index);
                    }
                    // u and v weight the second and third corners and the first gets the rest: u
                    // 0.25 and v 0.5 give weights of 0.25, 0.25 and 0.5.
                    q = corners[0] + (corners[1] - corners[0]) * u + (corners[2] - corners[0]) * v;
                    nq = normals[0] + (normals[1] - normals[0]) * u + (normals[2] - normals[0]) * v;
                } else {
                    // No ground under this texel: take the middle height of the box and a normal
                    // pointing up. With all three corners equal to q, the soft shadow samples
                    // below fall on q as well, so the weight there is either 1 or 0.
                    q = {x, (worldLo.y + worldHi.y) * 0.5f, z};
                    nq = {0, 1, 0};
                    corners[0] = corners[1] = corners[2] = q;
                }
                int sum[3] = {ambient[0], ambient[1], ambient[2]};
                for (std::size_t l = 0; l < m_lights.size(); ++l) {
                    CLight* light = m_lights[l].light;
                    if (!LightmapLightServed(light))
                        continue;
                    int channel[3] = {0, 0, 0};
                    light->GetColorAtPoint(q, nq, channel[0], channel[1], channel[2]);
                    // The cheaper conditions stand first, so shadow rays are cast only for lights
                    // that reach the point. Passing no face to IsShadowed means that no candidate
                    // is excluded as the face's owner, whatever the SelfShadowing setting.
                    if (shadows && flags[l] && light->IlluminatesPoint(q)) {
                        if (m_settings.SoftShadows) {
                            // The centre counts for half of the light and each of the four samples
                            // for an eighth. A blocked centre with two blocked samples leaves
                            // 0.25, turning a channel of 200 into 50; all five blocked leave 0.
                            float weight = 1.0f;
                            if (IsShadowed(q, nq, light, nullptr))
                                weight = 0.5f;
                            static constexpr float kSigns[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
                            for (const auto& sign : kSigns) {
                                const Vector3 sample = corners[0] +
                                                       (corners[1] - corners[0]) * (u + sign[0] * d) +
                                                       (corners[2] - corners[0]) * (v + sign[1] * d);
                                if (IsShadowed(sample, nq, light, nullptr))
                                    weight -= 0.125f;
                            }
                            for (int& value : channel)
                                value = static_cast<int>(
                                    std::clamp(static_cast<float>(value) * weight, 0.0f, 255.0f));
                        } else if (IsShadowed(q, nq, light, nullptr)) {
                            channel[0] = channel[1] = channel[2] = 0;
                        }
                    }
                    // Clamped after each light, so a channel cannot spill into its neighbour when
                    // the texel is packed: 200 plus 100 stays at 255.
                    for (int c = 0; c < 3; ++c)
                        sum[c] = std::min(sum[c] + channel[c], 255);
                }
                grid[static_cast<std::size_t>(k) * w + j] =
                    0xFF000000u | static_cast<std::uint32_t>(sum[0]) << 16 |
                    static_cast<std::uint32_t>(sum[1]) << 8 | static_cast<std::uint32_t>(sum[2]);
            }
        if (m_settings.BlurTexels) {
            // Blurred into a second grid, since writing in place would feed already averaged
            // texels into their neighbours.
            std::vector<std::uint32_t> blurred(grid.size());
            for (std::int32_t k = 0; k < h; ++k)
                for (std::int32_t j = 0; j < w; ++j)
                    blurred[static_cast<std::size_t>(k) * w + j] =
                        0xFF000000u | AverageNeighbours(j, k, grid.data(), w, h, 16) << 16 |
                        AverageNeighbours(j, k, grid.data(), w, h, 8) << 8 |
                        AverageNeighbours(j, k, grid.data(), w, h, 0);
            grid.swap(blurred);
        }
        gfx::LockedRect locked;
        if (gfx::Succeeded(texture->LockRect(0, &locked, nullptr, 0))) {
            // Copied row by row because the texture's pitch may be larger than the four bytes per
            // texel of the grid's rows.
            for (std::int32_t k = 0; k < h; ++k)
                std::memcpy(static_cast<std::uint8_t*>(locked.bits) +
                                static_cast<std::size_t>(k) * locked.pitch,
                            &grid[static_cast<std::size_t>(k) * w], static_cast<std::size_t>(w) * 4);
            texture->UnlockRect(0);
        }
        grid = {};
        if (g_graphic && g_graphic->SupportsDXT1() && m_settings.CompressTextures)
            g_textureManager->CompressTexture(texture, 1);
        // The name is made from the pointer that the frame keeps, so a later run can rebuild it
        // from m_lightmapTexture to release the old texture, as happens below.
        const std::string name = CTextureManager::MakePointerName(texture);
        g_textureManager->AddTexture(name, texture);
        g_textureManager->RequestTexture(name, false, 0, false, false);
        g_textureManager->MarkFreeWhenUnused(name);
        if (frame->m_lightmapTexture)
            g_textureManager->ReleaseTexture(CTextureManager::MakePointerName(frame->m_lightmapTexture),
                                             false);
        frame->m_lightmapTexture = texture;

        // Planar coordinates over the frame's box.
        gfx::SafeRelease(frame->m_lightmapCoordinates);
        gfx::Device* device = g_graphic ? g_graphic->GetDevice() : nullptr;
        const std::uint32_t vertexCount = m->GetNumVertices();
        void* data = nullptr;
        // Eight bytes per vertex, two floats, in the order of the mesh's vertices.
        if (device && vertexCount > 0 &&
            gfx::Succeeded(device->CreateVertexBuffer(vertexCount * 8, 0, kSecondStreamFvf, gfx::POOL_MANAGED,
                                                      &frame->m_lightmapCoordinates)) &&
            gfx::Succeeded(frame->m_lightmapCoordinates->Lock(0, 0, &data, 0))) {
            auto* pairs = static_cast<float*>(data);
            for (std::uint32_t i = 0; i < vertexCount; ++i) {
                const Vector3 p = position(i);
                // The same mapping as the texel loop: with lo.x at -32 and an extent of 64, a
                // vertex at x 0 gets 0.5, which is column 64 of 128. Neither extent can be zero
                // here, since that would have given a side of 0 and skipped the frame.
                pairs[2 * i] = (p.x - lo.x) / ex;
                pairs[2 * i + 1] = (p.z - lo.z) / ez;
            }
            frame->m_lightmapCoordinates->Unlock();
        }
        // The vertex lock is held until here because the coordinates above still read positions
        // through it.
        m->UnlockVertexBuffer();
        m->UnlockIndexBuffer();
        frame->m_enabled = true;
        m_mergeList.push_back(frame);
        // The record that WriteLightmapStats logs as TERRAIN. Its area is that of the box seen
        // from above, in mesh units, not the surface of the ground.
        LightmapStats stats;
        stats.kind = kLightmapStatsTerrain;
        stats.faces = static_cast<std::int32_t>(m->GetNumFaces());
        stats.width = w;
        stats.height = h;
        stats.area = ex * ez;
        stats.name = frame->GetOwner() ? frame->GetOwner()->GetFileName() : std::string();
        m_stats.push_back(std::move(stats));
    }
    m_lights.clear();
    if (g_console) {
        g_console->Print(FormatText("%u of %u", done, total), true, false);
        g_console->Printf("Terrain objects lightmaps calculated in %d ms",
                          static_cast<int>(plat::os::TickCount() - start));
    }
}

} // namespace graphic
