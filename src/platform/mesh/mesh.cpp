/*
 * Keeps an indexed triangle mesh in memory, with one attribute per face, and copies it to device
 * buffers on demand. The create and clone calls all build through Make. Locks hand out the memory
 * arrays themselves and mark them dirty; SyncBuffers uploads dirty arrays before a buffer is
 * handed out or a subset drawn. Lock holders can write any index, so optimising and adjacency ask
 * IndicesValid first. OptimizeInplace reorders the arrays and can rebuild the attribute table,
 * which DrawSubset prefers to scanning the faces.
 */
#include "platform/mesh/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <unordered_map>

namespace plat::mesh {

namespace {
// The highest 16-bit index is 65535, so exactly this many vertices can be addressed.
constexpr uint32_t kMax16BitVertices = 65536;

// Copies the elements before the end marker (stream 0xFF), or the whole span when it has none.
// Make would refuse the marker as a foreign stream.
std::vector<VertexElement> Trimmed(std::span<const VertexElement> declaration) {
    std::vector<VertexElement> out;
    for (const auto& e : declaration) {
        if (e.stream == 0xFF)
            break;
        out.push_back(e);
    }
    return out;
}

// Relies on the float types being the lowest type values. CloneTo uses it to decide which elements
// of different types may be copied into each other.
bool IsFloatType(uint8_t type) {
    return type <= DECLTYPE_FLOAT4;
}
} // namespace

// The buffers and the declaration go before the device they were created from.
Mesh::~Mesh() {
    gfx::SafeRelease(m_vertexBuffer);
    gfx::SafeRelease(m_indexBuffer);
    gfx::SafeRelease(m_vertexDeclaration);
    gfx::SafeRelease(m_device);
}

HResult Mesh::Make(uint32_t faces, uint32_t vertices, uint32_t options,
                   std::vector<VertexElement> declaration, gfx::Device* device, Mesh** out) {
    if (!out)
        return kResultInvalidCall;
    *out = nullptr;
    if (faces == 0 || vertices == 0 || declaration.empty())
        return kResultInvalidCall;
    if (!(options & MESH_32BIT) && vertices > kMax16BitVertices)
        return kResultInvalidCall;
    // The vertex data is one interleaved array, so elements of other streams, or of a type without
    // a size, have no place in it.
    for (const auto& e : declaration)
        if (e.stream != 0 || DeclTypeSize(e.type) == 0)
            return kResultInvalidCall;
    uint32_t stride = GetDeclVertexSize(declaration, 0);
    uint64_t vertexBytes = uint64_t{stride} * vertices;
    // Computed in 64 bits so that the cap below sees the true size. 500 million faces with 32-bit
    // indices need 6,000,000,000 bytes, which would wrap to 1,705,032,704 in 32 bits and pass. The
    // cap also lets SyncBuffers narrow the sizes to uint32_t without loss.
    uint64_t indexBytes = uint64_t{faces} * 3 * ((options & MESH_32BIT) ? 4 : 2);
    if (vertexBytes > (uint64_t{1} << 31) || indexBytes > (uint64_t{1} << 31))
        return kResultOutOfMemory;
    Mesh* mesh = new (std::nothrow) Mesh();
    if (!mesh)
        return kResultOutOfMemory;
    try {
        mesh->m_faces = faces;
        mesh->m_vertices = vertices;
        mesh->m_options = options;
        mesh->m_stride = stride;
        // Must come before the move below, which takes the elements out of the parameter.
        mesh->m_fvf = FVFFromDeclarator(declaration);
        mesh->m_declaration = std::move(declaration);
        mesh->m_vertexData.assign(static_cast<size_t>(vertexBytes), 0);
        mesh->m_indexData.assign(static_cast<size_t>(indexBytes), 0);
        mesh->m_attributes.assign(faces, 0);
        // The device is optional. Without one the mesh can still be locked, cloned and optimised,
        // but SyncBuffers refuses, and with it drawing. The reference is taken after the
        // allocations that can throw.
        if (device) {
            device->AddRef();
            mesh->m_device = device;
        }
    } catch (const std::bad_alloc&) {
        delete mesh;
        return kResultOutOfMemory;
    }
    *out = mesh;
    return kResultOk;
}

HResult Mesh::CreateFVF(uint32_t faces, uint32_t vertices, uint32_t options, uint32_t fvf,
                        gfx::Device* device, Mesh** out) {
    std::vector<VertexElement> declaration;
    // Make is not reached on this path, so the output has to be cleared here.
    if (!DeclaratorFromFVF(fvf, declaration)) {
        if (out)
            *out = nullptr;
        return kResultInvalidCall;
    }
    return Make(faces, vertices, options, std::move(declaration), device, out);
}

HResult Mesh::Create(uint32_t faces, uint32_t vertices, uint32_t options,
                     std::span<const VertexElement> declaration, gfx::Device* device, Mesh** out) {
    return Make(faces, vertices, options, Trimmed(declaration), device, out);
}

uint32_t Mesh::AddRef() {
    return ++m_refs;
}

uint32_t Mesh::Release() {
    // The count is copied first because the object may be deleted before the return.
    uint32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HResult Mesh::LockVertexBuffer(uint32_t flags, void** data) {
    if (!data)
        return kResultInvalidCall;
    // Locks are counted, so they may nest, and each needs its own unlock.
    ++m_vertexLocks;
    // Writes through the pointer cannot be observed, so asking for write access already counts as
    // a change.
    if (!(flags & LOCK_READONLY))
        m_vertexDirty = true;
    *data = m_vertexData.data();
    return kResultOk;
}

HResult Mesh::UnlockVertexBuffer() {
    // Refusing an unmatched unlock keeps the unsigned count from wrapping below zero.
    if (m_vertexLocks == 0)
        return kResultInvalidCall;
    --m_vertexLocks;
    return kResultOk;
}

HResult Mesh::LockIndexBuffer(uint32_t flags, void** data) {
    if (!data)
        return kResultInvalidCall;
    ++m_indexLocks;
    if (!(flags & LOCK_READONLY)) {
        m_indexDirty = true;
        // -1 means unknown, and makes the next IndicesValid scan the indices again.
        m_indicesValid = -1;
    }
    *data = m_indexData.data();
    return kResultOk;
}

HResult Mesh::UnlockIndexBuffer() {
    if (m_indexLocks == 0)
        return kResultInvalidCall;
    --m_indexLocks;
    return kResultOk;
}

// The flags are ignored and nothing is marked dirty, because attributes are not uploaded to the
// device. An existing attribute table is not updated by writes made here, and DrawSubset follows
// the table when there is one.
HResult Mesh::LockAttributeBuffer(uint32_t, uint32_t** data) {
    if (!data)
        return kResultInvalidCall;
    ++m_attributeLocks;
    *data = m_attributes.data();
    return kResultOk;
}

HResult Mesh::UnlockAttributeBuffer() {
    if (m_attributeLocks == 0)
        return kResultInvalidCall;
    --m_attributeLocks;
    return kResultOk;
}

// Call with a null table to learn the count, then again with an array. The size is only written,
// not read as a capacity, so the array must have room for every range.
HResult Mesh::GetAttributeTable(AttributeRange* table, uint32_t* size) const {
    if (!table && !size)
        return kResultInvalidCall;
    if (size)
        *size = static_cast<uint32_t>(m_table.size());
    if (table)
        std::copy(m_table.begin(), m_table.end(), table);
    return kResultOk;
}

HResult Mesh::SetAttributeTable(const AttributeRange* table, uint32_t size) {
    if (size > 0 && !table)
        return kResultInvalidCall;
    for (uint32_t i = 0; i < size; ++i) {
        const AttributeRange& r = table[i];
        // The sums are taken in 64 bits so that a large start plus count cannot wrap back into
        // range. The whole input is checked before the old table is replaced; a size of 0 clears
        // it and sends DrawSubset back to scanning attributes.
        if (uint64_t{r.FaceStart} + r.FaceCount > m_faces ||
            uint64_t{r.VertexStart} + r.VertexCount > m_vertices)
            return kResultInvalidCall;
    }
    m_table.assign(table, table + size);
    return kResultOk;
}

// Reads through memcpy because the indices are stored as plain bytes of either width. Face 2,
// corner 1 is index 7, at byte 14 with 16-bit indices and byte 28 with 32-bit ones. The arguments
// are not checked, so face must be below m_faces and corner below 3.
uint32_t Mesh::GetIndex(uint32_t face, uint32_t corner) const {
    size_t i = size_t{face} * 3 + corner;
    if (m_options & MESH_32BIT) {
        uint32_t v;
        std::memcpy(&v, m_indexData.data() + i * 4, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, m_indexData.data() + i * 2, 2);
    return v;
}

bool Mesh::IndicesValid() const {
    // The cached answer is not used while an index lock is open, since its holder may still be
    // writing.
    if (m_indicesValid < 0 || m_indexLocks > 0) {
        m_indicesValid = 1;
        for (uint32_t f = 0; f < m_faces && m_indicesValid; ++f)
            for (uint32_t c = 0; c < 3; ++c)
                if (GetIndex(f, c) >= m_vertices) {
                    m_indicesValid = 0;
                    break;
                }
    }
    return m_indicesValid == 1;
}

// Returns the byte offset within a vertex, or -1 when the declaration has no such element; type is
// then left untouched.
int Mesh::ElementOffset(uint8_t usage, uint8_t index, uint8_t* type) const {
    for (const auto& e : m_declaration) {
        if (e.usage == usage && e.usageIndex == index) {
            if (type)
                *type = e.type;
            return e.offset;
        }
    }
    return -1;
}

// Builds a mesh of the same face and vertex counts in the new layout, then carries the contents
// over. Vertex and face numbers do not change, which is why the attributes and the table can be
// copied as they are.
HResult Mesh::CloneTo(uint32_t options, std::vector<VertexElement> declaration, gfx::Device* device,
                      Mesh** out) const {
    if (!out)
        return kResultInvalidCall;
    *out = nullptr;
    if (!(options & MESH_32BIT) && (m_options & MESH_32BIT) && m_vertices > kMax16BitVertices)
        return kResultInvalidCall;
    Mesh* copy = nullptr;
    HResult r = Make(m_faces, m_vertices, options, std::move(declaration), device, &copy);
    if (Failed(r))
        return r;
    // Plan the copy once: for each new element, the matching old one.
    struct Copy {
        int from;
        int to;
        uint32_t bytes;
    };
    std::vector<Copy> plan;
    // Elements match by usage and usage index. A new element with no match, or whose type differs
    // when either one is not a float type, keeps the zeros that Make filled in.
    for (const auto& n : copy->m_declaration) {
        for (const auto& o : m_declaration) {
            if (o.usage != n.usage || o.usageIndex != n.usageIndex)
                continue;
            // Float types of different width share their leading components. Three floats into two
            // copies 8 bytes; two into three also copies 8 and leaves the third component zero.
            if (o.type == n.type)
                plan.push_back({o.offset, n.offset, DeclTypeSize(n.type)});
            else if (IsFloatType(o.type) && IsFloatType(n.type))
                plan.push_back({o.offset, n.offset, std::min(DeclTypeSize(o.type), DeclTypeSize(n.type))});
            break;
        }
    }
    for (uint32_t v = 0; v < m_vertices; ++v) {
        const uint8_t* src = m_vertexData.data() + size_t{v} * m_stride;
        uint8_t* dst = copy->m_vertexData.data() + size_t{v} * copy->m_stride;
        for (const Copy& c : plan)
            std::memcpy(dst + c.to, src + c.from, c.bytes);
    }
    for (uint32_t f = 0; f < m_faces; ++f) {
        for (uint32_t c = 0; c < 3; ++c) {
            // Indices go one at a time because the two meshes may use different widths.
            uint32_t index = GetIndex(f, c);
            size_t i = size_t{f} * 3 + c;
            if (options & MESH_32BIT) {
                std::memcpy(copy->m_indexData.data() + i * 4, &index, 4);
            } else {
                // A 16-bit clone has at most 65536 vertices, so an index within the mesh fits.
                uint16_t small = static_cast<uint16_t>(index);
                std::memcpy(copy->m_indexData.data() + i * 2, &small, 2);
            }
        }
    }
    copy->m_attributes = m_attributes;
    copy->m_table = m_table;
    *out = copy;
    return kResultOk;
}

HResult Mesh::CloneMeshFVF(uint32_t options, uint32_t fvf, gfx::Device* device, Mesh** out) const {
    std::vector<VertexElement> declaration;
    if (!DeclaratorFromFVF(fvf, declaration)) {
        if (out)
            *out = nullptr;
        return kResultInvalidCall;
    }
    return CloneTo(options, std::move(declaration), device, out);
}

HResult Mesh::CloneMesh(uint32_t options, std::span<const VertexElement> declaration, gfx::Device* device,
                        Mesh** out) const {
    return CloneTo(options, Trimmed(declaration), device, out);
}

// Reorders faces by attribute and drops unused vertices, each only when its flag is set; otherwise
// the remaps are the identity. Invalid indices or adjacency are refused before anything changes.
// The arrays are replaced, so pointers from earlier locks no longer refer to the mesh's data
// afterwards.
HResult Mesh::OptimizeInplace(uint32_t flags, const uint32_t* adjacencyIn, uint32_t* adjacencyOut,
                              uint32_t* faceRemap, std::vector<uint32_t>* vertexRemap) {
    if (!IndicesValid())
        return kResultInvalidData;
    // Neighbour numbers are used below to index newFaceOf, so they have to be in range.
    if (adjacencyIn)
        for (size_t i = 0; i < size_t{m_faces} * 3; ++i)
            if (adjacencyIn[i] != kNoAdjacentFace && adjacencyIn[i] >= m_faces)
                return kResultInvalidCall;
    // Faces: stable order by attribute.
    std::vector<uint32_t> order(m_faces);
    std::iota(order.begin(), order.end(), 0u);
    if (flags & MESHOPT_ATTRSORT)
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return m_attributes[a] < m_attributes[b]; });
    // order maps new faces to old ones, and newFaceOf is its inverse. Attributes 2, 0, 1 give
    // order 1, 2, 0 and newFaceOf 2, 0, 1.
    std::vector<uint32_t> newFaceOf(m_faces);
    for (uint32_t n = 0; n < m_faces; ++n)
        newFaceOf[order[n]] = n;

    // Vertices: unused ones dropped when compacting, the rest in their order.
    std::vector<uint32_t> newVertexOf(m_vertices);
    std::iota(newVertexOf.begin(), newVertexOf.end(), 0u);
    std::vector<uint32_t> oldVertexOf(newVertexOf);
    if (flags & MESHOPT_COMPACT) {
        std::vector<bool> used(m_vertices, false);
        for (uint32_t f = 0; f < m_faces; ++f)
            for (uint32_t c = 0; c < 3; ++c)
                used[GetIndex(f, c)] = true;
        oldVertexOf.clear();
        for (uint32_t v = 0; v < m_vertices; ++v) {
            // With vertices 0, 2 and 4 used out of five, oldVertexOf becomes 0, 2, 4 and the used
            // vertices are renumbered 0, 1, 2. The marker given to unused vertices is not looked
            // up later, because no face refers to them.
            newVertexOf[v] = used[v] ? static_cast<uint32_t>(oldVertexOf.size()) : kNoAdjacentFace;
            if (used[v])
                oldVertexOf.push_back(v);
        }
        if (oldVertexOf.empty())
            return kResultInvalidData;
    }

    std::vector<uint8_t> indices(m_indexData.size());
    std::vector<uint32_t> attributes(m_faces);
    for (uint32_t n = 0; n < m_faces; ++n) {
        uint32_t old = order[n];
        attributes[n] = m_attributes[old];
        for (uint32_t c = 0; c < 3; ++c) {
            // GetIndex still reads the old array here, so the new indices are collected apart and
            // moved in later.
            uint32_t index = newVertexOf[GetIndex(old, c)];
            size_t i = size_t{n} * 3 + c;
            if (m_options & MESH_32BIT) {
                std::memcpy(indices.data() + i * 4, &index, 4);
            } else {
                uint16_t small = static_cast<uint16_t>(index);
                std::memcpy(indices.data() + i * 2, &small, 2);
            }
        }
    }
    // Compaction changes the size of the vertex data, which SyncBuffers notices and answers with a
    // new device buffer. The face count, and with it the size of the index data, stays the same.
    if (oldVertexOf.size() != m_vertices) {
        std::vector<uint8_t> vertexData(oldVertexOf.size() * m_stride);
        for (size_t n = 0; n < oldVertexOf.size(); ++n)
            std::memcpy(vertexData.data() + n * m_stride,
                        m_vertexData.data() + size_t{oldVertexOf[n]} * m_stride, m_stride);
        m_vertexData = std::move(vertexData);
        m_vertices = static_cast<uint32_t>(oldVertexOf.size());
    }
    // The result is gathered in a temporary, so adjacencyIn and adjacencyOut may be the same
    // array. Both the slot and the value change: order finds the old row, newFaceOf renumbers the
    // neighbour. Without adjacencyIn every entry is kNoAdjacentFace.
    if (adjacencyOut) {
        std::vector<uint32_t> adjacency(size_t{m_faces} * 3, kNoAdjacentFace);
        if (adjacencyIn)
            for (uint32_t n = 0; n < m_faces; ++n)
                for (uint32_t c = 0; c < 3; ++c) {
                    uint32_t a = adjacencyIn[size_t{order[n]} * 3 + c];
                    adjacency[size_t{n} * 3 + c] = a == kNoAdjacentFace ? a : newFaceOf[a];
                }
        std::copy(adjacency.begin(), adjacency.end(), adjacencyOut);
    }
    m_indexData = std::move(indices);
    m_attributes = std::move(attributes);
    m_vertexDirty = m_indexDirty = true;
    m_indicesValid = -1;
    // Both remaps give the old number for each new one. vertexRemap is resized to the vertices
    // that are left.
    if (faceRemap)
        std::copy(order.begin(), order.end(), faceRemap);
    if (vertexRemap)
        *vertexRemap = oldVertexOf;

    // Only sorting makes each attribute one unbroken run, which a single range can describe. The
    // loop reads the new indices and attributes, so it must follow the moves above.
    if (flags & MESHOPT_ATTRSORT) {
        m_table.clear();
        for (uint32_t f = 0; f < m_faces;) {
            AttributeRange range;
            range.AttribId = m_attributes[f];
            range.FaceStart = f;
            uint32_t lo = std::numeric_limits<uint32_t>::max(), hi = 0;
            // The inner loop moves f past the whole run, which is why the outer one has no step of
            // its own.
            while (f < m_faces && m_attributes[f] == range.AttribId) {
                for (uint32_t c = 0; c < 3; ++c) {
                    uint32_t v = GetIndex(f, c);
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
                ++f;
            }
            range.FaceCount = f - range.FaceStart;
            // The range spans the lowest to the highest vertex used. A run using vertices 4, 6 and
            // 9 gets start 4 and count 6, including vertices in between that it does not use.
            range.VertexStart = lo;
            range.VertexCount = hi - lo + 1;
            m_table.push_back(range);
        }
    }
    return kResultOk;
}

// Finds the neighbouring face across each edge by pairing edges that join the same two corners in
// opposite directions. For the faces (0, 1, 2) and (2, 1, 3), edge 1 of the first runs 1 to 2 and
// edge 0 of the second runs 2 to 1, so adjacency[1] = 1 and adjacency[3] = 0.
HResult Mesh::ConvertPointRepsToAdjacency(const uint32_t* pointReps, uint32_t* adjacency) const {
    if (!adjacency)
        return kResultInvalidCall;
    if (!IndicesValid())
        return kResultInvalidData;
    if (pointReps)
        for (uint32_t v = 0; v < m_vertices; ++v)
            if (pointReps[v] >= m_vertices)
                return kResultInvalidCall;
    // Representatives let faces meet where vertices share a place but are stored separately.
    // Without them each vertex stands for itself.
    auto rep = [&](uint32_t v) { return pointReps ? pointReps[v] : v; };
    std::fill(adjacency, adjacency + size_t{m_faces} * 3, kNoAdjacentFace);
    // Edges grouped by their lower corner (a counting sort keeps face order); within a group,
    // in face order, each edge takes the first earlier edge between the same corners that runs
    // the other way on another face.
    struct Edge {
        uint32_t higher;
        uint32_t faceEdge; // face * 3 + edge
        bool forward;      // runs from the lower corner to the higher
        bool open;
    };
    // Each count is stored one slot up, so that after the running sum group v spans start[v] to
    // start[v + 1]. Two edges for corner 0 and one for corner 1 give 0, 2, 3.
    std::vector<uint32_t> start(size_t{m_vertices} + 1, 0);
    for (uint32_t f = 0; f < m_faces; ++f)
        for (uint32_t e = 0; e < 3; ++e) {
            uint32_t a = rep(GetIndex(f, e)), b = rep(GetIndex(f, (e + 1) % 3));
            // An edge whose ends share a representative has collapsed and pairs with nothing. Both
            // passes must skip the same edges, or the groups would overflow.
            if (a != b)
                ++start[std::min(a, b) + 1];
        }
    for (uint32_t v = 0; v < m_vertices; ++v)
        start[v + 1] += start[v];
    std::vector<Edge> edges(start[m_vertices]);
    // A separate write position per group, because start is still needed for the group bounds.
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (uint32_t f = 0; f < m_faces; ++f)
        for (uint32_t e = 0; e < 3; ++e) {
            uint32_t a = rep(GetIndex(f, e)), b = rep(GetIndex(f, (e + 1) % 3));
            if (a != b)
                edges[fill[std::min(a, b)]++] = {std::max(a, b), f * 3 + e, a < b, true};
        }
    for (uint32_t v = 0; v < m_vertices; ++v) {
        for (uint32_t k = start[v]; k < start[v + 1]; ++k) {
            Edge& edge = edges[k];
            for (uint32_t m = start[v]; m < k; ++m) {
                Edge& other = edges[m];
                // A paired edge is closed, so a third face on the same edge finds no partner there
                // and keeps kNoAdjacentFace for it.
                if (!other.open || other.higher != edge.higher || other.forward == edge.forward ||
                    other.faceEdge / 3 == edge.faceEdge / 3)
                    continue;
                adjacency[edge.faceEdge] = other.faceEdge / 3;
                adjacency[other.faceEdge] = edge.faceEdge / 3;
                other.open = edge.open = false;
                break;
            }
        }
    }
    return kResultOk;
}

HResult Mesh::GenerateAdjacency(float epsilon, uint32_t* adjacency) const {
    // The negated comparison refuses a NaN epsilon as well as a negative one.
    if (!adjacency || !(epsilon >= 0))
        return kResultInvalidCall;
    int position = ElementOffset(DECLUSAGE_POSITION, 0);
    if (position < 0)
        return kResultInvalidCall;
    auto read = [&](uint32_t v, float* p) {
        std::memcpy(p, m_vertexData.data() + size_t{v} * m_stride + position, 12);
    };
    // Vertices close together share the representative with the lowest index. A grid of cells
    // one epsilon wide finds the candidates.
    std::vector<uint32_t> reps(m_vertices);
    // With epsilon 0 only equal positions match; the cell width then just has to be non-zero for
    // the division.
    const float cell = epsilon > 0 ? epsilon : 1.0f;
    auto cellOf = [&](float x) -> int64_t {
        float c = std::floor(x / cell);
        // A NaN or very large cell number goes to cell 0 instead of through the integer
        // conversion. The comparison of positions still decides whether two vertices match.
        if (!(c > -1e15f && c < 1e15f))
            return 0;
        return static_cast<int64_t>(c);
    };
    auto hash = [](int64_t x, int64_t y, int64_t z) {
        return static_cast<uint64_t>(x * 73856093) ^ static_cast<uint64_t>(y * 19349663) ^
               static_cast<uint64_t>(z * 83492791);
    };
    std::unordered_multimap<uint64_t, uint32_t> grid;
    grid.reserve(m_vertices);
    for (uint32_t v = 0; v < m_vertices; ++v) {
        float p[3];
        read(v, p);
        int64_t cx = cellOf(p[0]), cy = cellOf(p[1]), cz = cellOf(p[2]);
        uint32_t found = v;
        // A match lies at most one cell away on each axis, so 27 cells are searched. With epsilon
        // 0.1, x = 0.25 is in cell 2 and its matches from 0.15 to 0.35 are in cells 1 to 3.
        for (int64_t dx = -1; dx <= 1 && found == v; ++dx)
            for (int64_t dy = -1; dy <= 1 && found == v; ++dy)
                for (int64_t dz = -1; dz <= 1 && found == v; ++dz) {
                    auto range = grid.equal_range(hash(cx + dx, cy + dy, cz + dz));
                    for (auto it = range.first; it != range.second; ++it) {
                        float q[3];
                        read(it->second, q);
                        // Different cells can share a hash, so each candidate is compared by
                        // position. The test is per axis, a box rather than a sphere.
                        if (std::fabs(p[0] - q[0]) <= epsilon && std::fabs(p[1] - q[1]) <= epsilon &&
                            std::fabs(p[2] - q[2]) <= epsilon) {
                            found = reps[it->second];
                            break;
                        }
                    }
                }
        reps[v] = found;
        // Only representatives enter the grid, so closeness does not chain. With epsilon 1 and x
        // at 0, 0.8 and 1.6, the second joins the first, while the third is too far from 0 and
        // represents itself.
        if (found == v)
            grid.emplace(hash(cx, cy, cz), v);
    }
    return ConvertPointRepsToAdjacency(reps.data(), adjacency);
}

HResult Mesh::GetDevice(gfx::Device** device) const {
    if (!device || !m_device)
        return kResultInvalidCall;
    // The caller receives a reference of its own and has to release it.
    m_device->AddRef();
    *device = m_device;
    return kResultOk;
}

// Creates missing device buffers and uploads whatever is dirty. It can be const because the
// buffers only mirror the arrays in memory.
HResult Mesh::SyncBuffers() const {
    if (!m_device)
        return kResultInvalidCall;
    const uint32_t vertexBytes = static_cast<uint32_t>(m_vertexData.size());
    const uint32_t indexBytes = static_cast<uint32_t>(m_indexData.size());
    // Compared with the whole mask, so having only some of its bits set does not select system
    // memory.
    const gfx::Pool pool =
        (m_options & MESH_SYSTEMMEM) == MESH_SYSTEMMEM ? gfx::POOL_SYSTEMMEM : gfx::POOL_MANAGED;
    if (m_vertexBuffer && m_vertexBuffer->Desc().size != vertexBytes)
        gfx::SafeRelease(m_vertexBuffer);
    if (!m_vertexBuffer) {
        HResult hr = m_device->CreateVertexBuffer(vertexBytes, 0, m_fvf, pool, &m_vertexBuffer);
        if (Failed(hr))
            return hr;
        // A new buffer has to be filled even if the array has not changed since the last upload.
        m_vertexDirty = true;
    }
    if (!m_indexBuffer) {
        HResult hr = m_device->CreateIndexBuffer(
            indexBytes, 0, (m_options & MESH_32BIT) ? image::FMT_INDEX32 : image::FMT_INDEX16, pool,
            &m_indexBuffer);
        if (Failed(hr))
            return hr;
        m_indexDirty = true;
    }
    void* data = nullptr;
    // The mark is cleared only after a successful copy, so a failed lock is tried again on the
    // next call.
    if (m_vertexDirty && Succeeded(m_vertexBuffer->Lock(0, 0, &data, 0))) {
        std::memcpy(data, m_vertexData.data(), vertexBytes);
        m_vertexBuffer->Unlock();
        m_vertexDirty = false;
    }
    if (m_indexDirty && Succeeded(m_indexBuffer->Lock(0, 0, &data, 0))) {
        std::memcpy(data, m_indexData.data(), indexBytes);
        m_indexBuffer->Unlock();
        m_indexDirty = false;
    }
    return kResultOk;
}

HResult Mesh::GetVertexBuffer(gfx::VertexBuffer** buffer) const {
    if (!buffer)
        return kResultInvalidCall;
    HResult hr = SyncBuffers();
    if (Failed(hr))
        return hr;
    m_vertexBuffer->AddRef();
    *buffer = m_vertexBuffer;
    return kResultOk;
}

HResult Mesh::GetIndexBuffer(gfx::IndexBuffer** buffer) const {
    if (!buffer)
        return kResultInvalidCall;
    HResult hr = SyncBuffers();
    if (Failed(hr))
        return hr;
    m_indexBuffer->AddRef();
    *buffer = m_indexBuffer;
    return kResultOk;
}

HResult Mesh::DrawSubset(uint32_t attribId) const {
    HResult hr = SyncBuffers();
    if (Failed(hr))
        return hr;
    // A layout with an FVF code uses it directly. Others need a declaration object, made on the
    // first draw and kept until the mesh is destroyed, since the layout of a mesh does not change.
    if (m_fvf) {
        hr = m_device->SetFVF(m_fvf);
    } else {
        if (!m_vertexDeclaration) {
            std::vector<VertexElement> elements = m_declaration;
            // The stored elements carry no end marker, because Make accepts stream 0 only, so it
            // is added for the device.
            elements.push_back(DeclEnd());
            hr = m_device->CreateVertexDeclaration(elements.data(), &m_vertexDeclaration);
            if (Failed(hr))
                return hr;
        }
        hr = m_device->SetVertexDeclaration(m_vertexDeclaration);
    }
    if (Failed(hr))
        return hr;
    if (Failed(hr = m_device->SetStreamSource(0, m_vertexBuffer, 0, m_stride)) ||
        Failed(hr = m_device->SetIndices(m_indexBuffer)))
        return hr;
    // Indices count from the start of the vertex buffer, so the base vertex is 0. Faces turn into
    // index positions by three: face 4 starts at index 12.
    auto draw = [&](uint32_t faceStart, uint32_t faceCount, uint32_t vertexStart, uint32_t vertexCount) {
        return m_device->DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, 0, vertexStart, vertexCount,
                                              faceStart * 3, faceCount);
    };
    // With a table, the first non-empty range of the attribute is the one drawn. An attribute
    // without a range draws nothing and still succeeds.
    if (!m_table.empty()) {
        for (const AttributeRange& range : m_table)
            if (range.AttribId == attribId && range.FaceCount > 0)
                return draw(range.FaceStart, range.FaceCount, range.VertexStart, range.VertexCount);
        return kResultOk;
    }
    // Without a table, each run of matching faces is a draw of its own. Attributes 0, 1, 1, 0 need
    // two draws for attribute 0. The vertices a run uses are not known here, so the whole buffer
    // is given as the range.
    for (uint32_t f = 0; f < m_faces;) {
        if (m_attributes[f] != attribId) {
            ++f;
            continue;
        }
        uint32_t start = f;
        while (f < m_faces && m_attributes[f] == attribId)
            ++f;
        if (Failed(hr = draw(start, f - start, 0, m_vertices)))
            return hr;
    }
    return kResultOk;
}

} // namespace plat::mesh
