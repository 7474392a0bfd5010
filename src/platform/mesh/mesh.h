#pragma once
// A triangle mesh in the role the renderer expects of its meshes: vertices in one stream with a
// format code or a declaration, 16- or 32-bit indices, one attribute per face and an attribute
// table of subsets. Data is kept in memory; it is locked for reading and writing as buffers are.
// Meshes are shared by reference count: creation gives a count of one, Release frees at zero.
// A mesh made for a device (which it holds a reference to) also has device buffers, made on first
// use and refreshed from the mesh's data when it changed; a mesh without a device is data only.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/mesh/result_codes.h"
#include "platform/mesh/vertex_format.h"

namespace plat::mesh {

constexpr uint32_t MESH_32BIT = 0x001;
constexpr uint32_t MESH_SYSTEMMEM = 0x110;
constexpr uint32_t MESH_MANAGED = 0x220;
constexpr uint32_t MESH_WRITEONLY = 0x088;

constexpr uint32_t MESHOPT_COMPACT = 0x01000000;
constexpr uint32_t MESHOPT_ATTRSORT = 0x02000000;
constexpr uint32_t MESHOPT_VERTEXCACHE = 0x04000000;
constexpr uint32_t MESHOPT_STRIPREORDER = 0x08000000;
constexpr uint32_t MESHOPT_IGNOREVERTS = 0x10000000;

using gfx::LOCK_READONLY;

// Marks a face edge without a neighbour in adjacency arrays.
constexpr uint32_t kNoAdjacentFace = 0xFFFFFFFF;

struct AttributeRange {
    uint32_t AttribId = 0;
    uint32_t FaceStart = 0;
    uint32_t FaceCount = 0;
    uint32_t VertexStart = 0;
    uint32_t VertexCount = 0;
    bool operator==(const AttributeRange&) const = default;
};

class Mesh {
public:
    static HResult CreateFVF(uint32_t faces, uint32_t vertices, uint32_t options, uint32_t fvf,
                             gfx::Device* device, Mesh** out);
    static HResult CreateFVF(uint32_t faces, uint32_t vertices, uint32_t options, uint32_t fvf, Mesh** out) {
        return CreateFVF(faces, vertices, options, fvf, nullptr, out);
    }
    static HResult Create(uint32_t faces, uint32_t vertices, uint32_t options,
                          std::span<const VertexElement> declaration, gfx::Device* device, Mesh** out);
    static HResult Create(uint32_t faces, uint32_t vertices, uint32_t options,
                          std::span<const VertexElement> declaration, Mesh** out) {
        return Create(faces, vertices, options, declaration, nullptr, out);
    }

    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    uint32_t AddRef();
    uint32_t Release();

    uint32_t GetNumFaces() const { return m_faces; }
    uint32_t GetNumVertices() const { return m_vertices; }
    // 0 when the mesh was made from a declaration that no format code describes.
    uint32_t GetFVF() const { return m_fvf; }
    uint32_t GetNumBytesPerVertex() const { return m_stride; }
    uint32_t GetOptions() const { return m_options; }
    const std::vector<VertexElement>& GetDeclaration() const { return m_declaration; }
    bool Has32BitIndices() const { return m_options & MESH_32BIT; }

    HResult LockVertexBuffer(uint32_t flags, void** data);
    HResult UnlockVertexBuffer();
    HResult LockIndexBuffer(uint32_t flags, void** data);
    HResult UnlockIndexBuffer();
    HResult LockAttributeBuffer(uint32_t flags, uint32_t** data);
    HResult UnlockAttributeBuffer();

    // With a null table only the size is answered.
    HResult GetAttributeTable(AttributeRange* table, uint32_t* size) const;
    HResult SetAttributeTable(const AttributeRange* table, uint32_t size);

    // New elements are zero; elements present in both layouts are copied (float vectors of
    // another width are widened with zeros or cut).
    // The clone is made for the given device; the short forms keep this mesh's device.
    HResult CloneMeshFVF(uint32_t options, uint32_t fvf, gfx::Device* device, Mesh** out) const;
    HResult CloneMesh(uint32_t options, std::span<const VertexElement> declaration, gfx::Device* device,
                      Mesh** out) const;
    HResult CloneMeshFVF(uint32_t options, uint32_t fvf, Mesh** out) const {
        return CloneMeshFVF(options, fvf, m_device, out);
    }
    HResult CloneMesh(uint32_t options, std::span<const VertexElement> declaration, Mesh** out) const {
        return CloneMesh(options, declaration, m_device, out);
    }

    // Attribute sorting is stable and keeps the vertex order; compacting drops unused vertices
    // and keeps the order of the others. Vertex-cache and strip ordering leave the order as it
    // is. Remaps give, for each new face (vertex), the old one. Adjacency arrays hold 3 entries
    // per face.
    HResult OptimizeInplace(uint32_t flags, const uint32_t* adjacencyIn, uint32_t* adjacencyOut,
                            uint32_t* faceRemap, std::vector<uint32_t>* vertexRemap);
    // Faces are neighbours across an edge when its two corners lie within epsilon of each other
    // in every coordinate.
    HResult GenerateAdjacency(float epsilon, uint32_t* adjacency) const;
    // Null point representatives mean each vertex stands for itself.
    HResult ConvertPointRepsToAdjacency(const uint32_t* pointReps, uint32_t* adjacency) const;

    // Each adds a reference for the caller. The buffers fail without a device.
    HResult GetDevice(gfx::Device** device) const;
    HResult GetVertexBuffer(gfx::VertexBuffer** buffer) const;
    HResult GetIndexBuffer(gfx::IndexBuffer** buffer) const;

    // Sets the layout, stream 0 and the indices on the device and draws the faces of the
    // attribute: the attribute table's range when the table has one, else every run of faces
    // with that attribute.
    HResult DrawSubset(uint32_t attribId) const;

    // Direct access for the mesh functions and the drawing code.
    uint32_t GetIndex(uint32_t face, uint32_t corner) const;
    // False when any index is outside the vertex range (the data came from a caller).
    bool IndicesValid() const;
    std::span<const uint8_t> VertexData() const { return m_vertexData; }
    std::span<uint8_t> VertexData() {
        m_vertexDirty = true;
        return m_vertexData;
    }
    std::span<const uint8_t> IndexData() const { return m_indexData; }
    std::span<const uint32_t> Attributes() const { return m_attributes; }
    // Offset of an element in a vertex, or -1 when the layout has none of that usage and index.
    int ElementOffset(uint8_t usage, uint8_t index, uint8_t* type = nullptr) const;

private:
    Mesh() = default;
    ~Mesh();
    static HResult Make(uint32_t faces, uint32_t vertices, uint32_t options,
                        std::vector<VertexElement> declaration, gfx::Device* device, Mesh** out);
    HResult CloneTo(uint32_t options, std::vector<VertexElement> declaration, gfx::Device* device,
                    Mesh** out) const;
    HResult SyncBuffers() const;

    uint32_t m_refs = 1;
    uint32_t m_faces = 0;
    uint32_t m_vertices = 0;
    uint32_t m_options = 0;
    uint32_t m_fvf = 0;
    uint32_t m_stride = 0;
    std::vector<VertexElement> m_declaration;
    std::vector<uint8_t> m_vertexData;
    std::vector<uint8_t> m_indexData;
    std::vector<uint32_t> m_attributes;
    std::vector<AttributeRange> m_table;
    int m_vertexLocks = 0;
    int m_indexLocks = 0;
    int m_attributeLocks = 0;

    gfx::Device* m_device = nullptr;
    mutable gfx::VertexBuffer* m_vertexBuffer = nullptr;
    mutable gfx::IndexBuffer* m_indexBuffer = nullptr;
    mutable gfx::VertexDeclaration* m_vertexDeclaration = nullptr;
    mutable bool m_vertexDirty = true;
    mutable bool m_indexDirty = true;
    // Whether the indices were checked since they last changed (picking asks per ray).
    mutable int m_indicesValid = -1;
};

// Holds one reference to a mesh and releases it when it goes.
class MeshRef {
public:
    MeshRef() = default;
    explicit MeshRef(Mesh* mesh) : m_mesh(mesh) {}
    MeshRef(const MeshRef&) = delete;
    MeshRef& operator=(const MeshRef&) = delete;
    MeshRef(MeshRef&& o) noexcept : m_mesh(o.m_mesh) { o.m_mesh = nullptr; }
    MeshRef& operator=(MeshRef&& o) noexcept {
        if (this != &o) {
            Reset();
            m_mesh = o.m_mesh;
            o.m_mesh = nullptr;
        }
        return *this;
    }
    ~MeshRef() { Reset(); }
    void Reset(Mesh* mesh = nullptr) {
        if (m_mesh)
            m_mesh->Release();
        m_mesh = mesh;
    }
    Mesh* Detach() {
        Mesh* m = m_mesh;
        m_mesh = nullptr;
        return m;
    }
    Mesh** Out() {
        Reset();
        return &m_mesh;
    }
    Mesh* Get() const { return m_mesh; }
    Mesh* operator->() const { return m_mesh; }
    Mesh& operator*() const { return *m_mesh; }
    explicit operator bool() const { return m_mesh != nullptr; }

private:
    Mesh* m_mesh = nullptr;
};

} // namespace plat::mesh
