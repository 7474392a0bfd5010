// Lightmap faces and texel lighting: every lit mesh cut into faces with a square texel grid each,
// and every texel lit by the ambient colour and the lights, less what shadow rays take away.
#include "core/core.h"
#include "platform/gfx/resources.h"
#include "platform/os/clock.h"
#include "renderer/geometry.h"
#include "renderer/graphic.h"
#include "renderer/light.h"
#include "scene/radiosity.h"
#include "scene/vertex_lighter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace graphic {

namespace gfx = plat::gfx;
namespace math = plat::math;
namespace mesh = plat::mesh;
using math::Vector3;

namespace {

// These 32 bytes are the front of LightmapVertex: position (12), normal (12) and texture
// coordinates (8). A frame mesh keeps its lightmap coordinates in a separate buffer, so a frame
// vertex supplies no more than this.
constexpr std::uint32_t kFrameMeshStride = 32;

// A case-sensitive match anywhere in the name: "nolight_01" contains "nolight", "NoLight" does
// not.
bool NameHas(const std::string& name, const char* part) {
    return name.find(part) != std::string::npos;
}

} // namespace

// A null light counts as not served, so callers may pass one. CalculateObjects and LightFace both
// ask here, which keeps their view of a light the same: one that is not served gets no shadow rays
// and adds no colour.
bool LightmapLightServed(const CLight* light) {
    if (!light || light->IsAmbientOnly())
        return false;
    const auto type = light->GetLight().type;
    return type == gfx::LIGHT_POINT || type == gfx::LIGHT_SPOT || type == gfx::LIGHT_DIRECTIONAL;
}

// Takes the square root of the area as the side of an equal square, converts it to texels and
// rounds up to a power of two. With a unit size of 32, an area of 4 gives 2 * 32 = 64 and stays
// 64; an area of 2 gives 45.25, truncated to 45, and ends at 64.
std::int32_t CRadiosity::LightmapSizeFromArea(float area) const {
    const float s = std::sqrt(area) * static_cast<float>(m_settings.LightmapUnitSize);
    // Not a number and negative areas give 0; beyond any texture the largest size follows.
    std::int64_t n = 0;
    // Tested before the cast, because converting a float too large for the integer type is
    // undefined. NaN fails both comparisons and leaves n at 0.
    if (s >= 1073741824.0f)
        n = 1073741824;
    else if (s > 0)
        n = static_cast<std::int64_t>(s);
    // The lowest set bit of n is a power of two not above n, and doubling it reaches the next one:
    // 78 starts at 2 and stops at 128. For n = 0 this is 0 and the loop does not run, so the
    // smallest size decides.
    std::int64_t p = n & -n;
    while (p < n)
        p <<= 1;
    // The lower bound is applied last, so it wins if the two settings contradict each other. The
    // result is a power of two as long as both limits are.
    p = std::min<std::int64_t>(p, m_settings.LargestLightmapSize);
    p = std::max<std::int64_t>(p, m_settings.SmallestLightmapSize);
    return static_cast<std::int32_t>(p);
}

// Appends the faces of the registered objects to m_faces and notes in each collected object which
// index range is its own. The order of m_faces follows the registration order, and within an
// X-file object the frame walk of CollectFrameFaces.
void CRadiosity::CollectFaces() {
    m_faceIndex = 0;
    m_collected.clear();
    for (CGrObjectBase* object : m_objects) {
        // Tested before the mesh is prepared, so unlit and terrain objects keep their meshes as
        // they are. Passing false asks about terrain without adding to the terrain list.
        if (object->m_lightmapSize == 0 || IsTerrainObject(object, false))
            continue;
        // Must come before the collectors: they read face f from vertices 3f to 3f + 2 and rely on
        // the layout the preparation leaves. Without a vertex lighter no object is collected.
        if (!g_vertexLighter || g_vertexLighter->PrepareLightmapMesh(object) != 0)
            continue;
        // The range is inclusive at both ends: with 10 faces present and 12 added, it runs from 10
        // to 21. An object that adds nothing gets a last index one below its first, which reads as
        // an empty range.
        object->m_firstFace = static_cast<std::int32_t>(m_faces.size());
        bool collected = true;
        if (object->GetType() == OBJECT_TRIANGLES)
            collected = CollectTriangleFaces(static_cast<CGrObjectTriangles*>(object));
        else if (object->GetType() == OBJECT_XFILE)
            CollectXFileFaces(static_cast<CGrObjectXFile*>(object));
        else
            collected = false;
        if (collected)
            m_collected.push_back(object);
        object->m_lastFace = static_cast<std::int32_t>(m_faces.size()) - 1;
    }
}

// The checks and locks that can fail come before the first face is added, so a false result means
// m_faces is unchanged.
bool CRadiosity::CollectTriangleFaces(CGrObjectTriangles* object) {
    mesh::Mesh* m = object->GetMesh();
    // The vertex format check is what allows the locked bytes to be read as an array of 40-byte
    // LightmapVertex. The index buffer is read as 16-bit values, so a mesh with 32-bit indices is
    // refused.
    if (!m || m->GetFVF() != kLightmapMeshVertexFvf || m->Has32BitIndices())
        return false;
    const std::uint32_t faces = m->GetNumFaces();
    // The collector reads face f from vertices 3f to 3f + 2, as the vertex lighter leaves them.
    if (m->GetNumVertices() < std::uint64_t{faces} * 3)
        return false;
    void* vertexData = nullptr;
    void* indexData = nullptr;
    if (mesh::Failed(m->LockVertexBuffer(mesh::LOCK_READONLY, &vertexData)))
        return false;
    if (mesh::Failed(m->LockIndexBuffer(mesh::LOCK_READONLY, &indexData))) {
        m->UnlockVertexBuffer();
        return false;
    }
    // Pending changes are worked in before the loop reads the world matrix.
    if (object->m_boundsDirty)
        object->UpdateBounds();
    const auto* vertices = static_cast<const LightmapVertex*>(vertexData);
    const auto* indices = static_cast<const std::uint16_t*>(indexData);
    for (std::uint32_t f = 0; f < faces; ++f) {
        LightmapFace face;
        for (int k = 0; k < 3; ++k) {
            face.vertices[k] = vertices[3 * f + k];
            face.indices[k] = indices[3 * f + k];
            // Lights and shadow rays work in world space, while face.vertices keeps the mesh's own
            // values. Normals are normalised again because a scaling matrix changes their length.
            face.worldPositions[k] =
                math::Vec3TransformCoord(face.vertices[k].position, object->m_worldMatrix);
            face.worldNormals[k] = math::Vec3Normalize(
                math::Vec3TransformNormal(face.vertices[k].normal, object->m_worldMatrix));
        }
        face.owner = object;
        face.size = m_settings.SizeFromArea
                        ? LightmapSizeFromArea(TriangleArea(face.worldPositions[0], face.worldPositions[1],
                                                            face.worldPositions[2]))
                        : object->m_lightmapSize;
        // LightFace addresses this grid as row * size + column, so its length must stay size
        // squared. The cast comes before the multiplication so that the product is formed in
        // std::size_t.
        face.texels.assign(static_cast<std::size_t>(face.size) * face.size, 0);
        m_faces.push_back(std::move(face));
    }
    m->UnlockIndexBuffer();
    m->UnlockVertexBuffer();
    return true;
}

void CRadiosity::CollectXFileFaces(CGrObjectXFile* object) {
    if (object->m_boundsDirty)
        object->UpdateBounds();
    for (CGrObjectXFileFrame* frame : object->GetFrames())
        CollectFrameFaces(frame);
}

// Walks the subtree children first, so a parent's faces follow those of its descendants in
// m_faces. A "nolight" name ends the walk there and leaves out the whole subtree, not just the one
// frame.
void CRadiosity::CollectFrameFaces(CGrObjectXFileFrame* frame) {
    if (NameHas(frame->GetName(), "nolight"))
        return;
    for (CGrObjectXFileFrame* child : frame->GetChildren())
        CollectFrameFaces(child);
    mesh::Mesh* m = frame->GetMesh();
    // A frame that fails here adds no faces itself, but its children have already been collected
    // above.
    if (!m || !frame->m_lightmapCoordinates || m->GetNumBytesPerVertex() < kFrameMeshStride ||
        m->Has32BitIndices())
        return;
    const std::uint32_t faces = m->GetNumFaces();
    const std::uint32_t vertexCount = m->GetNumVertices();
    // The loop reads three vertices per face and one pair of floats, 8 bytes, per vertex. The
    // products are formed in 64 bits so that a large count cannot wrap and pass the test.
    if (vertexCount < std::uint64_t{faces} * 3 ||
        frame->m_lightmapCoordinates->Desc().size < std::uint64_t{vertexCount} * 8)
        return;
    void* coordinateData = nullptr;
    if (gfx::Failed(
            frame->m_lightmapCoordinates->Lock(0, vertexCount * 8, &coordinateData, gfx::LOCK_READONLY)))
        return;
    if (frame->m_worldDirty)
        frame->UpdateWorldMatrix();
    void* vertexData = nullptr;
    void* indexData = nullptr;
    // Three buffers are locked in turn, and each failing exit has to unlock those taken before it.
    if (mesh::Failed(m->LockVertexBuffer(mesh::LOCK_READONLY, &vertexData))) {
        frame->m_lightmapCoordinates->Unlock();
        return;
    }
    if (mesh::Failed(m->LockIndexBuffer(mesh::LOCK_READONLY, &indexData))) {
        m->UnlockVertexBuffer();
        frame->m_lightmapCoordinates->Unlock();
        return;
    }
    const auto* vertices = static_cast<const std::uint8_t*>(vertexData);
    const auto* indices = static_cast<const std::uint16_t*>(indexData);
    const auto* pairs = static_cast<const float*>(coordinateData);
    const std::uint32_t stride = m->GetNumBytesPerVertex();
    CGrObjectBase* owner = frame->GetOwner();
    for (std::uint32_t f = 0; f < faces; ++f) {
        LightmapFace face;
        for (int k = 0; k < 3; ++k) {
            // Vertices are addressed by their place, three per face, and not through the index
            // buffer; the indices are just recorded in the face. Face 2, corner 1 is vertex 7,
            // whose pair is at floats 14 and 15.
            const std::uint32_t v = 3 * f + k;
            // The mesh stride may be larger than 32, so the source advances by the stride while
            // the copy takes the common front part. The lightmap coordinates then come from the
            // frame's own buffer.
            std::memcpy(static_cast<void*>(&face.vertices[k]), vertices + std::size_t{v} * stride,
                        kFrameMeshStride);
            face.vertices[k].lu = pairs[2 * v];
            face.vertices[k].lv = pairs[2 * v + 1];
            face.indices[k] = indices[v];
            face.worldPositions[k] =
                math::Vec3TransformCoord(face.vertices[k].position, frame->m_worldMatrix);
            face.worldNormals[k] =
                math::Vec3Normalize(math::Vec3TransformNormal(face.vertices[k].normal, frame->m_worldMatrix));
        }
        face.owner = owner;
        face.frame = frame;
        // A frame without an owner has no registered size to fall back on, so its faces are sized
        // by area even when SizeFromArea is off.
        face.size = m_settings.SizeFromArea || !owner
                        ? LightmapSizeFromArea(TriangleArea(face.worldPositions[0], face.worldPositions[1],
                                                            face.worldPositions[2]))
                        : owner->m_lightmapSize;
        face.texels.assign(static_cast<std::size_t>(face.size) * face.size, 0);
        m_faces.push_back(std::move(face));
    }
    frame->m_lightmapCoordinates->Unlock();
    m->UnlockIndexBuffer();
    m->UnlockVertexBuffer();
}

// Takes the enabled lights marked for lightmaps, whatever their type. Types that are not served
// stay in the list and are passed over later, so an index into m_lights and one into the flags
// mean the same light.
std::size_t CRadiosity::CollectLights() {
    m_lights.clear();
    if (g_graphic)
        for (unsigned i = 0; i < g_graphic->GetLightCount(); ++i) {
            CLight* light = g_graphic->GetLight(i);
            if (light && light->IsEnabled() && light->IsLightmap()) {
                LightmapLight entry;
                entry.light = light;
                m_lights.push_back(entry);
            }
        }
    return m_lights.size();
}

// For each face it first settles which lights need shadow rays per texel, then lets LightFace fill
// the grid. CollectFaces must have run, and the ray tree must be built when shadows are wanted.
void CRadiosity::CalculateObjects(bool shadows) {
    CollectLights();
    // One flag per light, reused from face to face, so each path through the light loop has to
    // write its entry. A value of 1 tells LightFace to send rays for that light.
    std::vector<std::uint8_t> flags(m_lights.size(), 0);
    if (g_console)
        g_console->Printf("Calculating lightmaps for %d objects.", static_cast<int>(m_objects.size()));
    const std::uint32_t start = plat::os::TickCount();
    std::uint32_t lastProgress = start;
    const std::size_t n = m_faces.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t now = plat::os::TickCount();
        // Reports the first face, the last one and otherwise at most one line in two seconds. The
        // unsigned difference stays right when the tick counter wraps around.
        if (i == 0 || now - lastProgress > 2000 || i + 1 == n) {
            if (g_console)
                g_console->Print(
                    FormatText("%u of %u", static_cast<unsigned>(i + 1), static_cast<unsigned>(n)), true,
                    i == 0);
            lastProgress = now;
        }
        LightmapFace& face = m_faces[i];
        for (std::size_t l = 0; l < m_lights.size(); ++l) {
            CLight* light = m_lights[l].light;
            if (!LightmapLightServed(light)) {
                flags[l] = 0;
                continue;
            }
            // The quick test probes the three corners and the centroid, at most four calls of
            // IsShadowed per light, and spares the face its per-texel rays if none is blocked. A
            // shadow lying wholly between the probes is therefore not drawn. One blocked probe is
            // enough to test the texels in full.
            if (shadows && m_settings.QuickShadowTest) {
                flags[l] = 0;
                if (!light->m_staticShadow)
                    continue;
                bool shadowed = false;
                for (int k = 0; k < 3 && !shadowed; ++k)
                    shadowed = IsShadowed(face.worldPositions[k], face.worldNormals[k], light, &face);
                if (!shadowed) {
                    const Vector3 centroid =
                        (face.worldPositions[0] + face.worldPositions[1] + face.worldPositions[2]) *
                        0.33333334f;
                    const Vector3 normal =
                        (face.worldNormals[0] + face.worldNormals[1] + face.worldNormals[2]) * 0.33333334f;
                    shadowed = IsShadowed(centroid, normal, light, &face);
                }
                flags[l] = shadowed ? 1 : 0;
            } else {
                // Without the quick test, a light that casts static shadows is tested at the
                // texels of each face. When shadows is false, LightFace does not look at the
                // flags.
                flags[l] = light->m_staticShadow ? 1 : 0;
            }
        }
        LightFace(face, shadows, flags);
    }
    m_lights.clear();
    if (g_console)
        g_console->Printf("Lightmaps calculated in %u ms", plat::os::TickCount() - start);
}

// Asks each served light for its colour at the three corners only and interpolates between them
// over the grid; just the shadow rays are worked out per texel. The blur then runs over the
// finished grid.
void CRadiosity::LightFace(LightmapFace& face, bool shadows, const std::vector<std::uint8_t>& flags) {
    // The default ambient colour 0xff202020 gives 32 in each channel; the top byte is not used.
    const int ambient[3] = {static_cast<int>(m_settings.AmbientColor >> 16 & 255),
                            static_cast<int>(m_settings.AmbientColor >> 8 & 255),
                            static_cast<int>(m_settings.AmbientColor & 255)};
    for (LightmapLight& entry : m_lights)
        for (int k = 0; k < 3; ++k) {
            // The entries are shared by all faces of the pass, so the colours of the previous face
            // have to go before this one is lit.
            entry.red[k] = entry.green[k] = entry.blue[k] = 0;
            if (LightmapLightServed(entry.light))
                entry.light->GetColorAtPoint(face.worldPositions[k], face.worldNormals[k], entry.red[k],
                                             entry.green[k], entry.blue[k]);
        }

    const std::int32_t size = face.size;
    const double u0 = face.vertices[0].lu, v0 = face.vertices[0].lv;
    const double u1 = face.vertices[1].lu, v1 = face.vertices[1].lv;
    const double u2 = face.vertices[2].lu, v2 = face.vertices[2].lv;
    // Twice the signed area of the triangle in lightmap coordinates. Its sign cancels out in the
    // weights, so the winding does not matter; zero would divide by zero and is caught below.
    const double det = (u1 - u0) * (v2 - v0) - (v1 - v0) * (u2 - u0);
    const Vector3* p = face.worldPositions;
    const Vector3* nrm = face.worldNormals;
    // Half a grid step, 0.0625 for a size of 8. The soft shadow samples add it to the corner
    // weights, so the distance in the world grows with the face.
    const float d = 0.5f / static_cast<float>(size);
    for (std::int32_t r = 0; r < size; ++r)
        for (std::int32_t c = 0; c < size; ++c) {
            // Solves for the weights of corners 1 and 2 at this texel; corner 0 has the rest. With
            // corners at (0,0), (1,0) and (0,1) and a size of 4, row 1 and column 2 give u = 0.5,
            // v = 0.25 and weights 0.5 and 0.25. The grid is square, so texels beyond the
            // triangle's edge continue the same plane.
            const double u = static_cast<double>(c) / size, v = static_cast<double>(r) / size;
            const double du = u - u0, dv = v - v0;
            // A face without extent in its lightmap coordinates is lit at its first corner.
            const double w1 = det != 0 ? ((v2 - v0) * du - (u2 - u0) * dv) / det : 0;
            const double w2 = det != 0 ? ((u1 - u0) * dv - (v1 - v0) * du) / det : 0;
            const float fw1 = static_cast<float>(w1), fw2 = static_cast<float>(w2);
            int sum[3] = {ambient[0], ambient[1], ambient[2]};
            for (std::size_t l = 0; l < m_lights.size(); ++l) {
                const LightmapLight& entry = m_lights[l];
                int channel[3] = {static_cast<int>(entry.red[0] + w1 * (entry.red[1] - entry.red[0]) +
                                                   w2 * (entry.red[2] - entry.red[0])),
                                  static_cast<int>(entry.green[0] + w1 * (entry.green[1] - entry.green[0]) +
                                                   w2 * (entry.green[2] - entry.green[0])),
                                  static_cast<int>(entry.blue[0] + w1 * (entry.blue[1] - entry.blue[0]) +
                                                   w2 * (entry.blue[2] - entry.blue[0]))};
                if (shadows && flags[l] == 1) {
                    const Vector3 q = p[0] + (p[1] - p[0]) * fw1 + (p[2] - p[0]) * fw2;
                    const Vector3 nq = nrm[0] + (nrm[1] - nrm[0]) * fw1 + (nrm[2] - nrm[0]) * fw2;
                    // A point the light does not reach needs no rays, and its interpolated colour
                    // is left as it is.
                    if (entry.light->IlluminatesPoint(q)) {
                        if (m_settings.SoftShadows) {
                            // The centre ray counts for half and the four around it for an eighth
                            // each, so five blocked rays bring the weight to 0. With the centre
                            // and two samples blocked it is 0.5 - 0.25 = 0.25, and a channel of
                            // 200 becomes 50.
                            float weight = 1.0f;
                            if (IsShadowed(q, nq, entry.light, &face))
                                weight = 0.5f;
                            static constexpr float kSigns[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
                            for (const auto& sign : kSigns) {
                                const float a = fw1 + sign[0] * d, b = fw2 + sign[1] * d;
                                const Vector3 sample = p[0] + (p[1] - p[0]) * a + (p[2] - p[0]) * b;
                                if (IsShadowed(sample, nq, entry.light, &face))
                                    weight -= 0.125f;
                            }
                            for (int& value : channel)
                                value = static_cast<int>(
                                    std::clamp(static_cast<float>(value) * weight, 0.0f, 255.0f));
                        } else if (IsShadowed(q, nq, entry.light, &face)) {
                            // The hard shadow removes this light's share alone; the ambient colour
                            // and the other lights remain in the sum.
                            channel[0] = channel[1] = channel[2] = 0;
                        }
                    }
                }
                // Capped after each light, so bright lights saturate at 255 and do not spill into
                // the neighbouring channel when packed.
                for (int k = 0; k < 3; ++k)
                    sum[k] = std::min(sum[k] + channel[k], 255);
            }
            face.texels[static_cast<std::size_t>(r) * size + c] = static_cast<std::uint32_t>(sum[0]) << 16 |
                                                                  static_cast<std::uint32_t>(sum[1]) << 8 |
                                                                  static_cast<std::uint32_t>(sum[2]);
        }

    if (!m_settings.BlurTexels)
        return;
    // The grid framed by a copy of its edge texels, then every texel the mean of its 3 x 3 block.
    const std::int32_t side = size + 2;
    std::vector<std::uint32_t> framed(static_cast<std::size_t>(side) * side);
    for (std::int32_t r = 0; r < size; ++r) {
        std::uint32_t* row = &framed[static_cast<std::size_t>(r + 1) * side];
        const std::uint32_t* from = &face.texels[static_cast<std::size_t>(r) * size];
        std::copy(from, from + size, row + 1);
        row[0] = from[0];
        row[size + 1] = from[size - 1];
    }
    // Copies the finished rows 1 and size, side columns included, which fills the four corners of
    // the frame as well. This has to follow the loop above.
    std::copy_n(&framed[side], side, &framed[0]);
    std::copy_n(&framed[static_cast<std::size_t>(size) * side], side,
                &framed[static_cast<std::size_t>(size + 1) * side]);
    for (std::int32_t r = 0; r < size; ++r)
        for (std::int32_t c = 0; c < size; ++c) {
            std::uint32_t result = 0;
            for (int shift : {16, 8, 0}) {
                std::uint32_t total = 0;
                // Texel (r, c) sits at (r + 1, c + 1) in the framed copy, so its block starts at
                // (r, c). Reading the copy while writing the grid keeps blurred values out of the
                // neighbours' means.
                for (int dr = 0; dr < 3; ++dr)
                    for (int dc = 0; dc < 3; ++dc)
                        total += framed[static_cast<std::size_t>(r + dr) * side + c + dc] >> shift & 255;
                // The sum is at most 9 * 255 = 2295, so the mean fits its 8 bits and the channels
                // can be joined with OR.
                result |= (total / 9) << shift;
            }
            face.texels[static_cast<std::size_t>(r) * size + c] = result;
        }
}

} // namespace graphic
