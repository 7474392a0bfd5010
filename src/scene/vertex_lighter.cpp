/*
 * Writes a second pair of texture coordinates for mesh vertices, either from the light falling on
 * them or from the shape of their faces. LightObject gathers the lights in m_lights, goes through
 * the triangle or X-file path to LightMesh, and empties the list again, so the inner steps write
 * no coordinates when called without it. PrepareLightmapMesh goes through matching paths to
 * BuildLightmapMesh, which gives each face its own three vertices. Both jobs store their result in
 * the same place, byte 32 of the vertex or the frame's second stream, so the later one replaces
 * the earlier one's coordinates.
 */
#include "scene/vertex_lighter.h"

#include "platform/gfx/device.h"
#include "platform/mesh/mesh.h"
#include "renderer/graphic.h"
#include "renderer/light.h"
#include "renderer/mesh_cache.h"
#include "scene/gr_object_triangles.h"
#include "scene/gr_object_xfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace graphic {

namespace gfx = plat::gfx;
namespace math = plat::math;
namespace mesh = plat::mesh;
using math::Vector2;
using math::Vector3;

CVertexLighter* g_vertexLighter = nullptr;

namespace {
constexpr std::uint32_t kSecondStreamFvf = 0x100;
// The bytes copied for each vertex when a mesh is unshared. Position is read at byte 0 and normal
// at byte 12; in the 40-byte layout the second coordinates start right after these 32.
constexpr std::uint32_t kMeshStride = 32;

// min(1, 1 / (a0 + a1 d + a2 d^2)); a sum that gives no finite reciprocal above 1 is 1.
float Attenuation(const gfx::Light& light, float distance) {
    // With coefficients 1, 0 and 0.25 the sum at distance 2 is 2, giving 0.5. A sum of 1 or less,
    // zero and negative ones included, gives 1, so there is no division by zero and no brightening
    // near the light.
    const float sum =
        light.attenuation0 + light.attenuation1 * distance + light.attenuation2 * distance * distance;
    return sum > 1.0f ? 1.0f / sum : 1.0f;
}

bool EndsWithTerrain(const std::string& name) {
    static constexpr char kTerrain[] = "terrain";
    const std::size_t n = sizeof kTerrain - 1;
    if (name.size() < n)
        return false;
    // The comparison ignores case, so "BigTerrain" matches. The cast to unsigned char is needed
    // because tolower is undefined for negative char values.
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != kTerrain[i])
            return false;
    return true;
}

gfx::Device* Device() {
    return g_graphic ? g_graphic->GetDevice() : nullptr;
}

// A managed second stream of 8 bytes per vertex, or null.
gfx::VertexBuffer* CreateSecondStream(std::uint32_t vertexCount) {
    gfx::Device* device = Device();
    gfx::VertexBuffer* stream = nullptr;
    // Zero vertices count as a failure, so callers that need a stream fail for an empty mesh.
    if (!device || vertexCount == 0 ||
        gfx::Failed(
            device->CreateVertexBuffer(vertexCount * 8, 0, kSecondStreamFvf, gfx::POOL_MANAGED, &stream)))
        return nullptr;
    return stream;
}

// Whether the stream has room for the coordinates of that many vertices.
bool StreamHolds(gfx::VertexBuffer* stream, std::uint32_t vertexCount) {
    gfx::BufferDesc desc{};
    // A description that cannot be read counts as no room. A stream longer than needed is
    // accepted. The product is taken in size_t to keep it from wrapping at 32 bits.
    return gfx::Succeeded(stream->GetDesc(&desc)) && desc.size >= static_cast<std::size_t>(vertexCount) * 8;
}

// The object-space position of a vertex.
Vector3 PositionOf(const std::uint8_t* vertices, std::uint32_t stride, std::uint32_t index) {
    // The position must be the first 12 bytes of the vertex. Copying it out avoids relying on the
    // alignment of the raw buffer.
    Vector3 p;
    std::memcpy(&p, vertices + static_cast<std::size_t>(index) * stride, sizeof p);
    return p;
}
} // namespace

// The result is negative for a surface facing away from the light, and LightRampCoordinates turns
// that into 0. The normal and the light's direction are used as given, so both must have unit
// length for the result to stay within 1.
float LightRampIntensity(const gfx::Light& light, const Vector3& point, const Vector3& normal) {
    switch (light.type) {
    case gfx::LIGHT_POINT: {
        const Vector3 v = light.position - point;
        const float distance = math::Vec3Length(v);
        // Written as a negated test so that a NaN distance is caught along with zero, before the
        // division below.
        if (!(distance > 0))
            return 0;
        float e = math::Vec3Dot(normal, v / distance);
        // Attenuation is applied only to the lit side; a negative value ends up as 0 on the ramp
        // anyway.
        if (e >= 0)
            e *= Attenuation(light, distance);
        return e;
    }
    case gfx::LIGHT_SPOT: {
        float e = -math::Vec3Dot(light.direction, normal);
        if (e >= 0) {
            const Vector3 v = point - light.position;
            const float distance = math::Vec3Length(v);
            if (!(distance > 0))
                return 0;
            const float c = math::Vec3Dot(light.direction, v) / distance;
            const float cosPhi = std::cos(light.phi / 2), cosTheta = std::cos(light.theta / 2);
            float s = 1;
            // Full light inside the inner cone, none outside the outer one, and a falloff curve
            // between. With phi 90 and theta 60 degrees the cosines are about 0.707 and 0.866; c =
            // 0.787 lies halfway, so falloff 1 gives 0.5 and falloff 2 gives 0.25. Testing the
            // outer cone first also keeps the divisor positive: if theta is not smaller than phi,
            // the middle case is never reached.
            if (c <= cosPhi)
                s = 0;
            else if (c <= cosTheta)
                s = std::pow((c - cosPhi) / (cosTheta - cosPhi), light.falloff);
            e = Attenuation(light, distance) * e * s;
        }
        return e;
    }
    case gfx::LIGHT_DIRECTIONAL:
        return -math::Vec3Dot(light.direction, normal);
    }
    return 0;
}

Vector2 LightRampCoordinates(float intensity) {
    // Intensity 0.4 lands at 0.2 and full light at 0.5. Negative and NaN values both fail the
    // comparison and become 0.
    return {0.5f, intensity > 0 ? intensity * 0.5f : 0.0f};
}

void FaceCoordinates(const Vector3 points[3], Vector2 coordinates[3]) {
    const math::Plane plane = math::PlaneFromPoints(points[0], points[1], points[2]);
    const float a = std::fabs(plane.a), b = std::fabs(plane.b), c = std::fabs(plane.c);
    for (int i = 0; i < 3; ++i) {
        const Vector3& p = points[i];
        // The axis in which the normal is largest is dropped, so the projected face keeps the most
        // area. Ties between x and z fall through to the y-z case, as does a face without area,
        // whose normal passes neither test.
        if (c > a && c > b)
            coordinates[i] = {p.x, p.y};
        else if (b > a)
            coordinates[i] = {p.x, p.z};
        else
            coordinates[i] = {p.y, p.z};
    }
    Vector2 lo = coordinates[0], hi = coordinates[0];
    for (int i = 1; i < 3; ++i) {
        lo = {std::min(lo.x, coordinates[i].x), std::min(lo.y, coordinates[i].y)};
        hi = {std::max(hi.x, coordinates[i].x), std::max(hi.y, coordinates[i].y)};
    }
    for (int i = 0; i < 3; ++i) {
        Vector2& t = coordinates[i];
        // The two directions are scaled separately, so proportions are lost. Points (0,0,0),
        // (4,0,0), (0,0,2) have a normal along y, project to (0,0), (4,0), (0,2) and become (0,0),
        // (1,0), (0,1).
        t.x = hi.x > lo.x ? (t.x - lo.x) / (hi.x - lo.x) : 0.0f;
        t.y = hi.y > lo.y ? (t.y - lo.y) / (hi.y - lo.y) : 0.0f;
    }
}

int CVertexLighter::LightObject(CGrObjectBase* object) {
    if (!object)
        return kLightRampFailed;
    if (g_graphic)
        for (unsigned i = 0; i < g_graphic->GetLightCount(); ++i) {
            CLight* light = g_graphic->GetLight(i);
            // The lights are kept in the renderer's order, and LightMesh uses just the first, so
            // that order decides which one wins.
            if (light && light->IsEnabled() && light->IsLightmap() && light->IlluminatesObject(object))
                m_lights.push_back(light);
        }
    int result = kLightRampFailed;
    if (object->GetType() == OBJECT_TRIANGLES)
        result = LightTriangles(static_cast<CGrObjectTriangles*>(object));
    else if (object->GetType() == OBJECT_XFILE)
        result = LightXFile(static_cast<CGrObjectXFile*>(object));
    // The pointers are not owned and must not outlive this call, so the list is emptied on success
    // and failure alike.
    m_lights.clear();
    return result;
}

int CVertexLighter::LightXFile(CGrObjectXFile* object) {
    // LightMesh reads the normal at a fixed offset, so the meshes must be in this layout before
    // the frames are walked.
    if (object->GetMeshFVF() != kMeshVertexFvf && object->ConvertMeshesToFVF(kMeshVertexFvf) != 0)
        return kLightRampFailed;
    // A failure further on does not undo the frames already lit.
    for (CGrObjectXFileFrame* frame : object->GetFrames())
        if (LightFrame(frame) != 0)
            return kLightRampFailed;
    return 0;
}

int CVertexLighter::LightFrame(CGrObjectXFileFrame* frame) {
    if (mesh::Mesh* m = frame->GetMesh()) {
        // A stream made for another mesh of the frame is too short for this one.
        if (frame->m_lightmapCoordinates && !StreamHolds(frame->m_lightmapCoordinates, m->GetNumVertices()))
            gfx::SafeRelease(frame->m_lightmapCoordinates);
        if (!frame->m_lightmapCoordinates) {
            frame->m_lightmapCoordinates = CreateSecondStream(m->GetNumVertices());
            if (!frame->m_lightmapCoordinates)
                return kLightRampFailed;
        }
        // LightMesh works in world space and takes the matrix as it is, so a pending update has to
        // happen first.
        if (frame->m_worldDirty)
            frame->UpdateWorldMatrix();
        std::string texture;
        if (LightMesh(m, frame->m_lightmapCoordinates, texture, frame->m_worldMatrix) != 0)
            return kLightRampFailed;
        frame->SetLightTexture(texture);
    }
    for (CGrObjectXFileFrame* child : frame->GetChildren())
        if (LightFrame(child) != 0)
            return kLightRampFailed;
    return 0;
}

int CVertexLighter::LightTriangles(CGrObjectTriangles* object) {
    if (!object->GetMesh())
        return 0;
    // This layout has room for the second coordinates at byte 32. LightMesh is given no stream
    // here and writes there, which would run past a 32-byte vertex.
    if (object->GetFVF() != kLightmapMeshVertexFvf && object->ConvertFVF(kLightmapMeshVertexFvf) != 0)
        return kLightRampFailed;
    if (object->m_boundsDirty)
        object->UpdateBounds();
    std::string texture;
    if (LightMesh(object->GetMesh(), nullptr, texture, object->m_worldMatrix) != 0)
        return kLightRampFailed;
    object->SetLightTexture(texture);
    return 0;
}

int CVertexLighter::LightMesh(mesh::Mesh* m, gfx::VertexBuffer* secondStream, std::string& textureName,
                              const math::Matrix& world) {
    // Having no light is not an error. Nothing is written, the coordinates stay as they were, and
    // the callers hand a still empty name to SetLightTexture.
    if (m_lights.empty())
        return 0;
    const CLight* light = m_lights.front();
    void* data = nullptr;
    if (mesh::Failed(m->LockVertexBuffer(0, &data)))
        return kLightRampFailed;
    void* streamData = nullptr;
    // The stream must hold 8 bytes for each vertex; LightFrame makes sure of that before the call.
    // If this lock fails, the vertex buffer already locked has to be released before returning.
    if (secondStream && gfx::Failed(secondStream->Lock(0, m->GetNumVertices() * 8, &streamData, 0))) {
        m->UnlockVertexBuffer();
        return kLightRampFailed;
    }
    textureName = light->GetLightmapName();
    auto* bytes = static_cast<std::uint8_t*>(data);
    const std::uint32_t stride = m->GetNumBytesPerVertex();
    for (std::uint32_t i = 0; i < m->GetNumVertices(); ++i) {
        std::uint8_t* vertex = bytes + static_cast<std::size_t>(i) * stride;
        Vector3 p, n;
        std::memcpy(&p, vertex, sizeof p);
        std::memcpy(&n, vertex + 12, sizeof n);
        p = math::Vec3TransformCoord(p, world);
        // Normalizing again takes out the scale in the world matrix, so that the intensity depends
        // on the angle and not on the object's size.
        n = math::Vec3Normalize(math::Vec3TransformNormal(n, world));
        const Vector2 t = LightRampCoordinates(LightRampIntensity(light->GetLight(), p, n));
        std::uint8_t* target = secondStream
                                   ? static_cast<std::uint8_t*>(streamData) + static_cast<std::size_t>(i) * 8
                                   : vertex + 32;
        std::memcpy(target, &t, sizeof t);
    }
    if (secondStream)
        secondStream->Unlock();
    m->UnlockVertexBuffer();
    return 0;
}

int CVertexLighter::PrepareLightmapMesh(CGrObjectBase* object) {
    if (!object)
        return kLightmapPrepareFailed;
    if (object->GetType() == OBJECT_TRIANGLES)
        return PrepareTriangles(static_cast<CGrObjectTriangles*>(object));
    if (object->GetType() == OBJECT_XFILE)
        return PrepareXFile(static_cast<CGrObjectXFile*>(object));
    return kLightmapPrepareFailed;
}

int CVertexLighter::PrepareXFile(CGrObjectXFile* object) {
    // BuildLightmapMesh copies the first 32 bytes of each vertex unchanged, so the source must
    // already have the layout that the copy is created with.
    if (object->GetMeshFVF() != kMeshVertexFvf && object->ConvertMeshesToFVF(kMeshVertexFvf) != 0)
        return kLightmapPrepareFailed;
    for (CGrObjectXFileFrame* frame : object->GetFrames())
        if (PrepareFrame(frame) != 0)
            return kLightmapPrepareFailed;
    return 0;
}

int CVertexLighter::PrepareFrame(CGrObjectXFileFrame* frame) {
    if (mesh::Mesh* m = frame->GetMesh()) {
        // Prepared before: the name of the mesh it was made from finds the copy again.
        std::string name = frame->GetMeshName();
        // "house/lm" is cut back to "house", so that BuildLightmapMesh looks for "house/lm" and
        // not "house/lm/lm".
        if (name.size() >= 3 && name.compare(name.size() - 3, 3, "/lm") == 0)
            name.erase(name.size() - 3);
        mesh::Mesh* out = nullptr;
        if (BuildLightmapMesh(m, &frame->m_lightmapCoordinates, &out, &name) != 0)
            return kLightmapPrepareFailed;
        // BuildLightmapMesh adds the suffix only when the copy is in the cache. Since it was cut
        // off above, its presence now tells who owns the mesh and which reference must be given
        // up.
        if (name.size() >= 3 && name.compare(name.size() - 3, 3, "/lm") == 0) {
            // The frame holds the copy by its cache name, whose reference BuildLightmapMesh took.
            frame->SetMesh(out, name);
            out->Release();
        } else if (out == m) {
            // A terrain mesh stays as it is; only its stream is new.
            out->Release();
        } else {
            // A copy outside the cache is the frame's own.
            frame->SetMesh(out, std::string());
        }
    }
    for (CGrObjectXFileFrame* child : frame->GetChildren())
        if (PrepareFrame(child) != 0)
            return kLightmapPrepareFailed;
    return 0;
}

int CVertexLighter::PrepareTriangles(CGrObjectTriangles* object) {
    if (!object->GetMesh())
        return 0;
    // The source goes back to 32 bytes a vertex first; the copy then gets its 8 bytes of face
    // coordinates behind them.
    if (object->GetFVF() != kMeshVertexFvf && object->ConvertFVF(kMeshVertexFvf) != 0)
        return kLightmapPrepareFailed;
    mesh::Mesh* out = nullptr;
    // The null name selects the variant with the coordinates inside the vertices, so no stream and
    // no cache entry are involved.
    if (BuildLightmapMesh(object->GetMesh(), nullptr, &out, nullptr) != 0)
        return kLightmapPrepareFailed;
    // The reference that came with the new mesh is not released here; it passes to the object.
    object->ReplaceMesh(out);
    return 0;
}

int CVertexLighter::BuildLightmapMesh(mesh::Mesh* source, gfx::VertexBuffer** secondStream, mesh::Mesh** out,
                                      std::string* name) {
    if (out)
        *out = nullptr;
    // Indices are read as 16-bit values and 32 bytes are copied from each source vertex, so other
    // meshes are refused before a buffer is locked.
    if (!source || !out || source->Has32BitIndices() || source->GetNumBytesPerVertex() < kMeshStride)
        return kLightmapPrepareFailed;
    if (name && EndsWithTerrain(*name)) {
        // The vertices of a terrain mesh stay shared between faces, so no face coordinates are
        // computed. The new stream is only allocated here, not filled.
        if (secondStream) {
            gfx::SafeRelease(*secondStream);
            *secondStream = CreateSecondStream(source->GetNumVertices());
        }
        source->AddRef();
        *out = source;
        return 0;
    }
    const std::uint32_t faces = source->GetNumFaces();
    // Three vertices a face, counted by 16-bit indices.
    if (faces == 0 || faces > 65535 / 3)
        return kLightmapMeshFailed;
    const bool inVertex = name == nullptr;
    const std::uint32_t stride = inVertex ? 40 : kMeshStride;
    mesh::MeshRef copy;
    bool fill = true;
    if (!inVertex && g_meshCache && g_meshCache->FindMesh(*name + "/lm")) {
        // Prepared before: the cached copy.
        g_meshCache->AddMeshReference(*name + "/lm");
        mesh::Mesh* cached = g_meshCache->FindMesh(*name + "/lm")->mesh;
        if (!cached)
            return kLightmapMeshFailed;
        cached->AddRef();
        copy = mesh::MeshRef(cached);
        *name += "/lm";
        // The cached vertices are left alone, but the face coordinates are still computed below,
        // because the second stream belongs to the caller and is not part of the cache entry.
        fill = false;
    } else {
        if (mesh::Failed(mesh::Mesh::CreateFVF(faces, faces * 3, mesh::MESH_MANAGED,
                                               inVertex ? kLightmapMeshVertexFvf : kMeshVertexFvf, Device(),
                                               copy.Out())))
            return kLightmapMeshFailed;
        // The copy is cached only if the original has an entry, whose other fields it takes over.
        // Otherwise, or if storing fails, the name keeps no suffix and PrepareFrame treats the
        // mesh as the frame's own. The entry points to this same mesh, so the filling below
        // reaches it too.
        if (!inVertex && g_meshCache) {
            if (CMeshCache::MeshData* record = g_meshCache->FindMesh(*name)) {
                CMeshCache::MeshData stored = *record;
                stored.mesh = copy.Get();
                if (g_meshCache->StoreMesh(*name + "/lm", stored, false)) {
                    // The cache owns one reference, the caller the other.
                    copy->AddRef();
                    *name += "/lm";
                }
            }
        }
    }

    // The face coordinates, from the source's object-space positions.
    void* sourceVertices = nullptr;
    void* sourceIndices = nullptr;
    if (mesh::Failed(source->LockVertexBuffer(mesh::LOCK_READONLY, &sourceVertices)))
        return kLightmapMeshFailed;
    if (mesh::Failed(source->LockIndexBuffer(mesh::LOCK_READONLY, &sourceIndices))) {
        source->UnlockVertexBuffer();
        return kLightmapMeshFailed;
    }
    const auto* from = static_cast<const std::uint8_t*>(sourceVertices);
    const auto* indices = static_cast<const std::uint16_t*>(sourceIndices);
    const std::uint32_t sourceStride = source->GetNumBytesPerVertex();
    std::vector<Vector2> coordinates(static_cast<std::size_t>(faces) * 3);
    std::vector<std::uint16_t> corners(static_cast<std::size_t>(faces) * 3);
    bool valid = true;
    for (std::uint32_t f = 0; f < faces; ++f) {
        Vector3 points[3];
        for (int k = 0; k < 3; ++k) {
            corners[3 * f + k] = indices[3 * f + k];
            // Once an index is out of range, valid stays false and the remaining points are zero,
            // so nothing is read outside the vertex buffer. The error is returned only after the
            // source is unlocked.
            valid = valid && corners[3 * f + k] < source->GetNumVertices();
            points[k] = valid ? PositionOf(from, sourceStride, corners[3 * f + k]) : Vector3{};
        }
        FaceCoordinates(points, &coordinates[3 * f]);
    }
    int result = valid ? 0 : kLightmapMeshFailed;
    if (result == 0 && fill) {
        void* toVertices = nullptr;
        void* toIndices = nullptr;
        std::uint32_t* sourceAttributes = nullptr;
        std::uint32_t* toAttributes = nullptr;
        if (mesh::Succeeded(copy->LockVertexBuffer(0, &toVertices)) &&
            mesh::Succeeded(copy->LockIndexBuffer(0, &toIndices))) {
            auto* to = static_cast<std::uint8_t*>(toVertices);
            auto* toIndex = static_cast<std::uint16_t*>(toIndices);
            // Vertex v is a copy of the source vertex at corner v, and index v is simply v. Faces
            // (0,1,2) and (2,1,3) become six vertices copied from 0, 1, 2, 2, 1, 3 with indices 0
            // to 5.
            for (std::uint32_t v = 0; v < faces * 3; ++v) {
                std::uint8_t* target = to + static_cast<std::size_t>(v) * stride;
                std::memcpy(target, from + static_cast<std::size_t>(corners[v]) * sourceStride, kMeshStride);
                if (inVertex)
                    std::memcpy(target + 32, &coordinates[v], sizeof(Vector2));
                toIndex[v] = static_cast<std::uint16_t>(v);
            }
            copy->UnlockIndexBuffer();
            copy->UnlockVertexBuffer();
        } else {
            result = kLightmapMeshFailed;
        }
        // Faces keep their order in the copy, so the attribute numbers carry over one to one. The
        // sort at the end groups by them. Failing to lock either attribute buffer is not treated
        // as an error.
        if (result == 0 &&
            mesh::Succeeded(source->LockAttributeBuffer(mesh::LOCK_READONLY, &sourceAttributes))) {
            if (mesh::Succeeded(copy->LockAttributeBuffer(0, &toAttributes))) {
                std::copy(sourceAttributes, sourceAttributes + faces, toAttributes);
                copy->UnlockAttributeBuffer();
            }
            source->UnlockAttributeBuffer();
        }
    }
    // The source is unlocked before the result is checked, so the error path leaves no lock on it.
    source->UnlockIndexBuffer();
    source->UnlockVertexBuffer();
    if (result != 0)
        return result;

    if (!inVertex && secondStream) {
        gfx::SafeRelease(*secondStream);
        *secondStream = CreateSecondStream(copy->GetNumVertices());
        void* data = nullptr;
        // A size of 0 locks the whole buffer.
        if (!*secondStream || gfx::Failed((*secondStream)->Lock(0, 0, &data, 0)))
            return kLightmapPrepareFailed;
        // A copy from the cache may differ in size from this source, so the smaller count limits
        // the write.
        const std::size_t count = std::min<std::size_t>(coordinates.size(), copy->GetNumVertices());
        std::memcpy(data, coordinates.data(), count * sizeof(Vector2));
        (*secondStream)->Unlock();
    }
    // The optimizer needs three neighbours for each face. As the faces no longer share vertices,
    // neighbours are found by position, within 0.001. The results of both calls are ignored, so a
    // failed sort still returns the mesh.
    std::vector<std::uint32_t> adjacency(static_cast<std::size_t>(faces) * 3);
    copy->GenerateAdjacency(0.001f, adjacency.data());
    copy->OptimizeInplace(mesh::MESHOPT_ATTRSORT, adjacency.data(), nullptr, nullptr, nullptr);
    *out = copy.Detach();
    return 0;
}

} // namespace graphic
