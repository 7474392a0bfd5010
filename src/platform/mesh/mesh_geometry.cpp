/*
 * Computes vertex normals, tangent frames, bounding boxes and ray hits straight from a mesh's
 * vertex bytes. The mesh functions first look up element offsets and refuse layouts they can't
 * read, then check the indices, because vertex indices are turned into byte offsets without
 * further tests. Normals and tangent frames share one pattern: walk the faces, add angle-weighted
 * directions to a sum per vertex or vertex group, then normalize the sums and write them back into
 * the same vertices. Normals come first where both are wanted, since tangents are made
 * perpendicular to them. The bounding box needs no mesh, just a pointer, a count and a stride.
 */
#include "platform/mesh/mesh_geometry.h"

#include <cmath>
#include <cstring>
#include <numeric>

namespace plat::mesh {

using math::Vector3;

namespace {
// Copies bytes instead of casting the pointer, so a position may sit at any offset in the vertex
// whatever its alignment.
Vector3 ReadVector(const uint8_t* p) {
    Vector3 v;
    std::memcpy(&v, p, 12);
    return v;
}

void WriteVector(uint8_t* p, const Vector3& v) {
    std::memcpy(p, &v, 12);
}

// Follows parents up to the entry that is its own parent, which stands for the whole group. On the
// way, entries are pointed at their grandparent to shorten later walks: with the chain 3 to 2 to 1
// to 0, a search from 3 leaves 3 pointing at 1 and returns 0. Roots are never changed here, so a
// root already found stays valid during another search.
uint32_t FindRoot(std::vector<uint32_t>& parent, uint32_t v) {
    while (parent[v] != v) {
        parent[v] = parent[parent[v]];
        v = parent[v];
    }
    return v;
}

float CornerAngle(const Vector3& at, const Vector3& a, const Vector3& b) {
    Vector3 e1 = math::Vec3Normalize(a - at), e2 = math::Vec3Normalize(b - at);
    float c = math::Vec3Dot(e1, e2);
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN;
    // one NaN would spoil the sum of the whole vertex group.
    c = c < -1 ? -1 : (c > 1 ? 1 : c);
    return std::acos(c);
}

// Angle-weighted face normals summed per group of vertices; groups[v] names v's group.
HResult SmoothNormals(Mesh* mesh, int positionOffset, int normalOffset, std::vector<uint32_t>& groups) {
    const uint32_t stride = mesh->GetNumBytesPerVertex();
    // The non-const VertexData also marks the vertices as changed, so the device buffer gets
    // refreshed. Callers must have checked the indices already.
    uint8_t* data = mesh->VertexData().data();
    std::vector<Vector3> sums(mesh->GetNumVertices());
    for (uint32_t f = 0; f < mesh->GetNumFaces(); ++f) {
        uint32_t idx[3] = {mesh->GetIndex(f, 0), mesh->GetIndex(f, 1), mesh->GetIndex(f, 2)};
        Vector3 p[3];
        for (int c = 0; c < 3; ++c)
            p[c] = ReadVector(data + size_t{idx[c]} * stride + positionOffset);
        Vector3 n = math::Vec3Normalize(math::Vec3Cross(p[1] - p[0], p[2] - p[0]));
        // A face without area has no direction to contribute.
        if (n == Vector3{})
            continue;
        for (int c = 0; c < 3; ++c) {
            // Weighting by corner angle keeps the triangulation from skewing the result: a
            // square's corner counts 90 degrees whether one triangle covers it or the diagonal
            // splits it into two of 45.
            float angle = CornerAngle(p[c], p[(c + 1) % 3], p[(c + 2) % 3]);
            sums[FindRoot(groups, idx[c])] += n * angle;
        }
    }
    for (uint32_t v = 0; v < mesh->GetNumVertices(); ++v)
        WriteVector(data + size_t{v} * stride + normalOffset, math::Vec3Normalize(sums[FindRoot(groups, v)]));
    return kResultOk;
}

bool HasFloat3(const Mesh* mesh, uint8_t usage, uint8_t index, int& offset) {
    uint8_t type = 0;
    offset = mesh->ElementOffset(usage, index, &type);
    return offset >= 0 && type == DECLTYPE_FLOAT3;
}
} // namespace

// Without adjacency a vertex is smoothed just over the faces that index it. With adjacency,
// vertices that meet across a shared edge are merged into one group first, so duplicates at the
// same place receive the same normal. Bad adjacency is refused before any normal is written.
HResult ComputeNormals(Mesh* mesh, const uint32_t* adjacency) {
    int position = 0, normal = 0;
    if (!mesh || !HasFloat3(mesh, DECLUSAGE_POSITION, 0, position) ||
        !HasFloat3(mesh, DECLUSAGE_NORMAL, 0, normal))
        return kResultInvalidCall;
    if (!mesh->IndicesValid())
        return kResultInvalidData;
    const uint32_t faces = mesh->GetNumFaces();
    std::vector<uint32_t> groups(mesh->GetNumVertices());
    std::iota(groups.begin(), groups.end(), 0u);
    if (adjacency) {
        for (uint32_t f = 0; f < faces; ++f) {
            for (uint32_t e = 0; e < 3; ++e) {
                uint32_t g = adjacency[size_t{f} * 3 + e];
                if (g == kNoAdjacentFace)
                    continue;
                // Must come before g is used to index the adjacency array below.
                if (g >= faces)
                    return kResultInvalidCall;
                // The neighbour runs along the shared edge the other way.
                for (uint32_t k = 0; k < 3; ++k) {
                    if (adjacency[size_t{g} * 3 + k] != f)
                        continue;
                    uint32_t a = mesh->GetIndex(f, e), b = mesh->GetIndex(f, (e + 1) % 3);
                    uint32_t c = mesh->GetIndex(g, k), d = mesh->GetIndex(g, (k + 1) % 3);
                    // Since the edges run in opposite directions, the start of one meets the end
                    // of the other. If f has edge 0 to 1 and g has edge 3 to 4 there, vertex 0
                    // joins 4 and vertex 1 joins 3.
                    groups[FindRoot(groups, a)] = FindRoot(groups, d);
                    groups[FindRoot(groups, b)] = FindRoot(groups, c);
                    break;
                }
            }
        }
    }
    return SmoothNormals(mesh, position, normal, groups);
}

HResult ComputeBoundingBox(const Vector3* firstPosition, uint32_t count, uint32_t stride, Vector3* min,
                           Vector3* max) {
    if (!firstPosition || !min || !max || count == 0 || stride < 12)
        return kResultInvalidCall;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(firstPosition);
    // Starting from the first point, not from zero, keeps the origin out of the box: the single
    // point (5,5,5) gives that point as both corners. This is why a count of zero is refused.
    Vector3 lo = ReadVector(p), hi = lo;
    for (uint32_t i = 1; i < count; ++i) {
        Vector3 v = ReadVector(p + size_t{i} * stride);
        lo = math::Vec3Minimize(lo, v);
        hi = math::Vec3Maximize(hi, v);
    }
    *min = lo;
    *max = hi;
    return kResultOk;
}

HResult ComputeTangentFrameEx(Mesh* mesh, uint32_t texCoordIndex, uint32_t tangentIndex,
                              uint32_t binormalIndex, uint32_t normalIndex, uint32_t options, const uint32_t*,
                              float, float, float) {
    // The index limit guards the narrowing to 8 bits below, where 256 would turn into 0 and
    // silently pick another element.
    if (!mesh || !(options & TANGENT_GENERATE_IN_PLACE) || texCoordIndex > 255)
        return kResultInvalidCall;
    int position = 0, normal = -1, tangent = -1, binormal = -1;
    uint8_t texType = 0;
    int tex = mesh->ElementOffset(DECLUSAGE_TEXCOORD, static_cast<uint8_t>(texCoordIndex), &texType);
    if (!HasFloat3(mesh, DECLUSAGE_POSITION, 0, position) || tex < 0 || texType != DECLTYPE_FLOAT2)
        return kResultInvalidCall;
    // An output that isn't wanted passes and keeps its offset at -1, which later skips its write;
    // one that is wanted must exist as three floats.
    auto output = [&](uint32_t index, uint8_t usage, int& offset) {
        if (index == kNoTangentOutput)
            return true;
        return index <= 255 && HasFloat3(mesh, usage, static_cast<uint8_t>(index), offset);
    };
    if (!output(normalIndex, DECLUSAGE_NORMAL, normal) || !output(tangentIndex, DECLUSAGE_TANGENT, tangent) ||
        !output(binormalIndex, DECLUSAGE_BINORMAL, binormal))
        return kResultInvalidCall;
    if (!mesh->IndicesValid())
        return kResultInvalidData;
    const uint32_t stride = mesh->GetNumBytesPerVertex();
    const uint32_t vertices = mesh->GetNumVertices();
    uint8_t* data = mesh->VertexData().data();
    std::vector<Vector3> normals(vertices);
    if (options & TANGENT_CALCULATE_NORMALS) {
        std::vector<uint32_t> groups(vertices);
        std::iota(groups.begin(), groups.end(), 0u);
        if (normal >= 0) {
            // Each vertex is its own group here, so duplicated vertices keep separate normals. The
            // result goes into the mesh and is read back below, replacing the normals stored
            // before.
            SmoothNormals(mesh, position, normal, groups);
        } else {
            return kResultInvalidCall;
        }
    }
    if (normal >= 0)
        for (uint32_t v = 0; v < vertices; ++v)
            normals[v] = ReadVector(data + size_t{v} * stride + normal);

    std::vector<Vector3> tangents(vertices), binormals(vertices);
    for (uint32_t f = 0; f < mesh->GetNumFaces(); ++f) {
        uint32_t idx[3] = {mesh->GetIndex(f, 0), mesh->GetIndex(f, 1), mesh->GetIndex(f, 2)};
        Vector3 p[3];
        float uv[3][2];
        for (int c = 0; c < 3; ++c) {
            const uint8_t* vertex = data + size_t{idx[c]} * stride;
            p[c] = ReadVector(vertex + position);
            std::memcpy(uv[c], vertex + tex, 8);
        }
        // Solves for the directions in which u and v grow across the face. With texture
        // coordinates (0,0), (1,0), (0,1) the determinant is 1, the tangent follows e1 and the
        // binormal e2; with the second at (-1,0) it is -1 and the tangent turns to -e1, so
        // mirrored textures keep their direction.
        Vector3 e1 = p[1] - p[0], e2 = p[2] - p[0];
        float du1 = uv[1][0] - uv[0][0], dv1 = uv[1][1] - uv[0][1];
        float du2 = uv[2][0] - uv[0][0], dv2 = uv[2][1] - uv[0][1];
        float det = du1 * dv2 - du2 * dv1;
        if (std::fabs(det) < 1e-12f)
            continue; // the texture is degenerate on this face: it says nothing about directions
        Vector3 t = math::Vec3Normalize((e1 * dv2 - e2 * dv1) / det);
        Vector3 b = math::Vec3Normalize((e2 * du1 - e1 * du2) / det);
        for (int c = 0; c < 3; ++c) {
            float angle = CornerAngle(p[c], p[(c + 1) % 3], p[(c + 2) % 3]);
            tangents[idx[c]] += t * angle;
            binormals[idx[c]] += b * angle;
        }
    }
    for (uint32_t v = 0; v < vertices; ++v) {
        const Vector3& n = normals[v];
        // Takes the normal's part out of the tangent, then the normal's and tangent's parts out of
        // the binormal. The order matters, as the binormal relies on the finished tangent. Removal
        // is complete for normals of unit length; without a normal element n is zero and nothing
        // is subtracted for it.
        Vector3 t = math::Vec3Normalize(tangents[v] - n * math::Vec3Dot(n, tangents[v]));
        Vector3 b = binormals[v] - n * math::Vec3Dot(n, binormals[v]);
        b = math::Vec3Normalize(b - t * math::Vec3Dot(t, b));
        // When nothing is left of the binormal, one perpendicular to both normal and tangent takes
        // its place.
        if (b == Vector3{} && t != Vector3{})
            b = math::Vec3Normalize(math::Vec3Cross(n, t));
        uint8_t* vertex = data + size_t{v} * stride;
        if (tangent >= 0)
            WriteVector(vertex + tangent, t);
        if (binormal >= 0)
            WriteVector(vertex + binormal, b);
    }
    return kResultOk;
}

// Tests the ray against every face and reports the nearest hit, with the full list and count on
// request. Distance is measured in lengths of the direction vector, so doubling the direction
// halves it. Faces are hit from both sides, as the determinant's sign is not tested.
HResult Intersect(const Mesh* mesh, const Vector3& origin, const Vector3& direction, bool* hit,
                  uint32_t* faceIndex, float* u, float* v, float* distance,
                  std::vector<IntersectInfo>* allHits, uint32_t* hitCount) {
    int position = 0;
    if (!mesh || !HasFloat3(mesh, DECLUSAGE_POSITION, 0, position))
        return kResultInvalidCall;
    if (!mesh->IndicesValid())
        return kResultInvalidData;
    if (allHits)
        allHits->clear();
    const uint32_t stride = mesh->GetNumBytesPerVertex();
    const uint8_t* data = mesh->VertexData().data();
    bool any = false;
    IntersectInfo nearest;
    uint32_t count = 0;
    for (uint32_t f = 0; f < mesh->GetNumFaces(); ++f) {
        Vector3 p0 = ReadVector(data + size_t{mesh->GetIndex(f, 0)} * stride + position);
        Vector3 p1 = ReadVector(data + size_t{mesh->GetIndex(f, 1)} * stride + position);
        Vector3 p2 = ReadVector(data + size_t{mesh->GetIndex(f, 2)} * stride + position);
        Vector3 e1 = p1 - p0, e2 = p2 - p0;
        Vector3 pv = math::Vec3Cross(direction, e2);
        float det = math::Vec3Dot(e1, pv);
        if (det == 0.0f)
            continue; // the ray runs in the triangle's plane
        float inv = 1.0f / det;
        Vector3 s = origin - p0;
        // The hit point is p0 + u * e1 + v * e2. For the triangle (0,0,0), (1,0,0), (0,1,0) and a
        // ray from (0.25,0.5,-2) along (0,0,1), the determinant is -1, u is 0.25, v is 0.5 and the
        // distance is 2. Borders belong to the triangle, so a ray through a shared edge can count
        // for both faces.
        float fu = math::Vec3Dot(s, pv) * inv;
        if (fu < 0.0f || fu > 1.0f)
            continue;
        Vector3 q = math::Vec3Cross(s, e1);
        float fv = math::Vec3Dot(direction, q) * inv;
        if (fv < 0.0f || fu + fv > 1.0f)
            continue;
        float t = math::Vec3Dot(e2, q) * inv;
        // Written as a negated test so that NaN is rejected along with hits behind the origin.
        if (!(t >= 0.0f))
            continue;
        IntersectInfo info{f, fu, fv, t};
        ++count;
        if (allHits)
            allHits->push_back(info);
        // Among equally distant hits the lowest face index wins.
        if (!any || t < nearest.Dist) {
            nearest = info;
            any = true;
        }
    }
    if (hit)
        *hit = any;
    // On a miss these outputs keep the caller's old values, so hit or hitCount has to be looked at
    // first.
    if (any) {
        if (faceIndex)
            *faceIndex = nearest.FaceIndex;
        if (u)
            *u = nearest.U;
        if (v)
            *v = nearest.V;
        if (distance)
            *distance = nearest.Dist;
    }
    if (hitCount)
        *hitCount = count;
    return kResultOk;
}

} // namespace plat::mesh
