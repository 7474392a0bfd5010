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
constexpr uint32_t kMax16BitVertices = 65536;

std::vector<VertexElement> Trimmed(std::span<const VertexElement> declaration) {
    std::vector<VertexElement> out;
    for (const auto& e : declaration) {
        if (e.stream == 0xFF)
            break;
        out.push_back(e);
    }
    return out;
}

bool IsFloatType(uint8_t type) {
    return type <= DECLTYPE_FLOAT4;
}
} // namespace

Mesh::~Mesh() {
    gfx::SafeRelease(vertexBuffer_);
    gfx::SafeRelease(indexBuffer_);
    gfx::SafeRelease(vertexDeclaration_);
    gfx::SafeRelease(device_);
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
    for (const auto& e : declaration)
        if (e.stream != 0 || DeclTypeSize(e.type) == 0)
            return kResultInvalidCall;
    uint32_t stride = GetDeclVertexSize(declaration, 0);
    uint64_t vertexBytes = uint64_t{stride} * vertices;
    uint64_t indexBytes = uint64_t{faces} * 3 * ((options & MESH_32BIT) ? 4 : 2);
    if (vertexBytes > (uint64_t{1} << 31) || indexBytes > (uint64_t{1} << 31))
        return kResultOutOfMemory;
    Mesh* mesh = new (std::nothrow) Mesh();
    if (!mesh)
        return kResultOutOfMemory;
    try {
        mesh->faces_ = faces;
        mesh->vertices_ = vertices;
        mesh->options_ = options;
        mesh->stride_ = stride;
        mesh->fvf_ = FVFFromDeclarator(declaration);
        mesh->declaration_ = std::move(declaration);
        mesh->vertexData_.assign(static_cast<size_t>(vertexBytes), 0);
        mesh->indexData_.assign(static_cast<size_t>(indexBytes), 0);
        mesh->attributes_.assign(faces, 0);
        if (device) {
            device->AddRef();
            mesh->device_ = device;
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
    return ++refs_;
}

uint32_t Mesh::Release() {
    uint32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

HResult Mesh::LockVertexBuffer(uint32_t flags, void** data) {
    if (!data)
        return kResultInvalidCall;
    ++vertexLocks_;
    if (!(flags & LOCK_READONLY))
        vertexDirty_ = true;
    *data = vertexData_.data();
    return kResultOk;
}

HResult Mesh::UnlockVertexBuffer() {
    if (vertexLocks_ == 0)
        return kResultInvalidCall;
    --vertexLocks_;
    return kResultOk;
}

HResult Mesh::LockIndexBuffer(uint32_t flags, void** data) {
    if (!data)
        return kResultInvalidCall;
    ++indexLocks_;
    if (!(flags & LOCK_READONLY)) {
        indexDirty_ = true;
        indicesValid_ = -1;
    }
    *data = indexData_.data();
    return kResultOk;
}

HResult Mesh::UnlockIndexBuffer() {
    if (indexLocks_ == 0)
        return kResultInvalidCall;
    --indexLocks_;
    return kResultOk;
}

HResult Mesh::LockAttributeBuffer(uint32_t, uint32_t** data) {
    if (!data)
        return kResultInvalidCall;
    ++attributeLocks_;
    *data = attributes_.data();
    return kResultOk;
}

HResult Mesh::UnlockAttributeBuffer() {
    if (attributeLocks_ == 0)
        return kResultInvalidCall;
    --attributeLocks_;
    return kResultOk;
}

HResult Mesh::GetAttributeTable(AttributeRange* table, uint32_t* size) const {
    if (!table && !size)
        return kResultInvalidCall;
    if (size)
        *size = static_cast<uint32_t>(table_.size());
    if (table)
        std::copy(table_.begin(), table_.end(), table);
    return kResultOk;
}

HResult Mesh::SetAttributeTable(const AttributeRange* table, uint32_t size) {
    if (size > 0 && !table)
        return kResultInvalidCall;
    for (uint32_t i = 0; i < size; ++i) {
        const AttributeRange& r = table[i];
        if (uint64_t{r.FaceStart} + r.FaceCount > faces_ ||
            uint64_t{r.VertexStart} + r.VertexCount > vertices_)
            return kResultInvalidCall;
    }
    table_.assign(table, table + size);
    return kResultOk;
}

uint32_t Mesh::GetIndex(uint32_t face, uint32_t corner) const {
    size_t i = size_t{face} * 3 + corner;
    if (options_ & MESH_32BIT) {
        uint32_t v;
        std::memcpy(&v, indexData_.data() + i * 4, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, indexData_.data() + i * 2, 2);
    return v;
}

bool Mesh::IndicesValid() const {
    if (indicesValid_ < 0 || indexLocks_ > 0) {
        indicesValid_ = 1;
        for (uint32_t f = 0; f < faces_ && indicesValid_; ++f)
            for (uint32_t c = 0; c < 3; ++c)
                if (GetIndex(f, c) >= vertices_) {
                    indicesValid_ = 0;
                    break;
                }
    }
    return indicesValid_ == 1;
}

int Mesh::ElementOffset(uint8_t usage, uint8_t index, uint8_t* type) const {
    for (const auto& e : declaration_) {
        if (e.usage == usage && e.usageIndex == index) {
            if (type)
                *type = e.type;
            return e.offset;
        }
    }
    return -1;
}

HResult Mesh::CloneTo(uint32_t options, std::vector<VertexElement> declaration, gfx::Device* device,
                      Mesh** out) const {
    if (!out)
        return kResultInvalidCall;
    *out = nullptr;
    if (!(options & MESH_32BIT) && (options_ & MESH_32BIT) && vertices_ > kMax16BitVertices)
        return kResultInvalidCall;
    Mesh* copy = nullptr;
    HResult r = Make(faces_, vertices_, options, std::move(declaration), device, &copy);
    if (Failed(r))
        return r;
    // Plan the copy once: for each new element, the matching old one.
    struct Copy {
        int from;
        int to;
        uint32_t bytes;
    };
    std::vector<Copy> plan;
    for (const auto& n : copy->declaration_) {
        for (const auto& o : declaration_) {
            if (o.usage != n.usage || o.usageIndex != n.usageIndex)
                continue;
            if (o.type == n.type)
                plan.push_back({o.offset, n.offset, DeclTypeSize(n.type)});
            else if (IsFloatType(o.type) && IsFloatType(n.type))
                plan.push_back({o.offset, n.offset, std::min(DeclTypeSize(o.type), DeclTypeSize(n.type))});
            break;
        }
    }
    for (uint32_t v = 0; v < vertices_; ++v) {
        const uint8_t* src = vertexData_.data() + size_t{v} * stride_;
        uint8_t* dst = copy->vertexData_.data() + size_t{v} * copy->stride_;
        for (const Copy& c : plan)
            std::memcpy(dst + c.to, src + c.from, c.bytes);
    }
    for (uint32_t f = 0; f < faces_; ++f) {
        for (uint32_t c = 0; c < 3; ++c) {
            uint32_t index = GetIndex(f, c);
            size_t i = size_t{f} * 3 + c;
            if (options & MESH_32BIT) {
                std::memcpy(copy->indexData_.data() + i * 4, &index, 4);
            } else {
                uint16_t small = static_cast<uint16_t>(index);
                std::memcpy(copy->indexData_.data() + i * 2, &small, 2);
            }
        }
    }
    copy->attributes_ = attributes_;
    copy->table_ = table_;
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

HResult Mesh::OptimizeInplace(uint32_t flags, const uint32_t* adjacencyIn, uint32_t* adjacencyOut,
                              uint32_t* faceRemap, std::vector<uint32_t>* vertexRemap) {
    if (!IndicesValid())
        return kResultInvalidData;
    if (adjacencyIn)
        for (size_t i = 0; i < size_t{faces_} * 3; ++i)
            if (adjacencyIn[i] != kNoAdjacentFace && adjacencyIn[i] >= faces_)
                return kResultInvalidCall;
    // Faces: stable order by attribute.
    std::vector<uint32_t> order(faces_);
    std::iota(order.begin(), order.end(), 0u);
    if (flags & MESHOPT_ATTRSORT)
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return attributes_[a] < attributes_[b]; });
    std::vector<uint32_t> newFaceOf(faces_);
    for (uint32_t n = 0; n < faces_; ++n)
        newFaceOf[order[n]] = n;

    // Vertices: unused ones dropped when compacting, the rest in their order.
    std::vector<uint32_t> newVertexOf(vertices_);
    std::iota(newVertexOf.begin(), newVertexOf.end(), 0u);
    std::vector<uint32_t> oldVertexOf(newVertexOf);
    if (flags & MESHOPT_COMPACT) {
        std::vector<bool> used(vertices_, false);
        for (uint32_t f = 0; f < faces_; ++f)
            for (uint32_t c = 0; c < 3; ++c)
                used[GetIndex(f, c)] = true;
        oldVertexOf.clear();
        for (uint32_t v = 0; v < vertices_; ++v) {
            newVertexOf[v] = used[v] ? static_cast<uint32_t>(oldVertexOf.size()) : kNoAdjacentFace;
            if (used[v])
                oldVertexOf.push_back(v);
        }
        if (oldVertexOf.empty())
            return kResultInvalidData;
    }

    std::vector<uint8_t> indices(indexData_.size());
    std::vector<uint32_t> attributes(faces_);
    for (uint32_t n = 0; n < faces_; ++n) {
        uint32_t old = order[n];
        attributes[n] = attributes_[old];
        for (uint32_t c = 0; c < 3; ++c) {
            uint32_t index = newVertexOf[GetIndex(old, c)];
            size_t i = size_t{n} * 3 + c;
            if (options_ & MESH_32BIT) {
                std::memcpy(indices.data() + i * 4, &index, 4);
            } else {
                uint16_t small = static_cast<uint16_t>(index);
                std::memcpy(indices.data() + i * 2, &small, 2);
            }
        }
    }
    if (oldVertexOf.size() != vertices_) {
        std::vector<uint8_t> vertexData(oldVertexOf.size() * stride_);
        for (size_t n = 0; n < oldVertexOf.size(); ++n)
            std::memcpy(vertexData.data() + n * stride_,
                        vertexData_.data() + size_t{oldVertexOf[n]} * stride_, stride_);
        vertexData_ = std::move(vertexData);
        vertices_ = static_cast<uint32_t>(oldVertexOf.size());
    }
    if (adjacencyOut) {
        std::vector<uint32_t> adjacency(size_t{faces_} * 3, kNoAdjacentFace);
        if (adjacencyIn)
            for (uint32_t n = 0; n < faces_; ++n)
                for (uint32_t c = 0; c < 3; ++c) {
                    uint32_t a = adjacencyIn[size_t{order[n]} * 3 + c];
                    adjacency[size_t{n} * 3 + c] = a == kNoAdjacentFace ? a : newFaceOf[a];
                }
        std::copy(adjacency.begin(), adjacency.end(), adjacencyOut);
    }
    indexData_ = std::move(indices);
    attributes_ = std::move(attributes);
    vertexDirty_ = indexDirty_ = true;
    indicesValid_ = -1;
    if (faceRemap)
        std::copy(order.begin(), order.end(), faceRemap);
    if (vertexRemap)
        *vertexRemap = oldVertexOf;

    if (flags & MESHOPT_ATTRSORT) {
        table_.clear();
        for (uint32_t f = 0; f < faces_;) {
            AttributeRange range;
            range.AttribId = attributes_[f];
            range.FaceStart = f;
            uint32_t lo = std::numeric_limits<uint32_t>::max(), hi = 0;
            while (f < faces_ && attributes_[f] == range.AttribId) {
                for (uint32_t c = 0; c < 3; ++c) {
                    uint32_t v = GetIndex(f, c);
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
                ++f;
            }
            range.FaceCount = f - range.FaceStart;
            range.VertexStart = lo;
            range.VertexCount = hi - lo + 1;
            table_.push_back(range);
        }
    }
    return kResultOk;
}

HResult Mesh::ConvertPointRepsToAdjacency(const uint32_t* pointReps, uint32_t* adjacency) const {
    if (!adjacency)
        return kResultInvalidCall;
    if (!IndicesValid())
        return kResultInvalidData;
    if (pointReps)
        for (uint32_t v = 0; v < vertices_; ++v)
            if (pointReps[v] >= vertices_)
                return kResultInvalidCall;
    auto rep = [&](uint32_t v) { return pointReps ? pointReps[v] : v; };
    std::fill(adjacency, adjacency + size_t{faces_} * 3, kNoAdjacentFace);
    // Edges grouped by their lower corner (a counting sort keeps face order); within a group,
    // in face order, each edge takes the first earlier edge between the same corners that runs
    // the other way on another face.
    struct Edge {
        uint32_t higher;
        uint32_t faceEdge; // face * 3 + edge
        bool forward;      // runs from the lower corner to the higher
        bool open;
    };
    std::vector<uint32_t> start(size_t{vertices_} + 1, 0);
    for (uint32_t f = 0; f < faces_; ++f)
        for (uint32_t e = 0; e < 3; ++e) {
            uint32_t a = rep(GetIndex(f, e)), b = rep(GetIndex(f, (e + 1) % 3));
            if (a != b)
                ++start[std::min(a, b) + 1];
        }
    for (uint32_t v = 0; v < vertices_; ++v)
        start[v + 1] += start[v];
    std::vector<Edge> edges(start[vertices_]);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (uint32_t f = 0; f < faces_; ++f)
        for (uint32_t e = 0; e < 3; ++e) {
            uint32_t a = rep(GetIndex(f, e)), b = rep(GetIndex(f, (e + 1) % 3));
            if (a != b)
                edges[fill[std::min(a, b)]++] = {std::max(a, b), f * 3 + e, a < b, true};
        }
    for (uint32_t v = 0; v < vertices_; ++v) {
        for (uint32_t k = start[v]; k < start[v + 1]; ++k) {
            Edge& edge = edges[k];
            for (uint32_t m = start[v]; m < k; ++m) {
                Edge& other = edges[m];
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
    if (!adjacency || !(epsilon >= 0))
        return kResultInvalidCall;
    int position = ElementOffset(DECLUSAGE_POSITION, 0);
    if (position < 0)
        return kResultInvalidCall;
    auto read = [&](uint32_t v, float* p) {
        std::memcpy(p, vertexData_.data() + size_t{v} * stride_ + position, 12);
    };
    // Vertices close together share the representative with the lowest index. A grid of cells
    // one epsilon wide finds the candidates.
    std::vector<uint32_t> reps(vertices_);
    const float cell = epsilon > 0 ? epsilon : 1.0f;
    auto cellOf = [&](float x) -> int64_t {
        float c = std::floor(x / cell);
        if (!(c > -1e15f && c < 1e15f))
            return 0;
        return static_cast<int64_t>(c);
    };
    auto hash = [](int64_t x, int64_t y, int64_t z) {
        return static_cast<uint64_t>(x * 73856093) ^ static_cast<uint64_t>(y * 19349663) ^
               static_cast<uint64_t>(z * 83492791);
    };
    std::unordered_multimap<uint64_t, uint32_t> grid;
    grid.reserve(vertices_);
    for (uint32_t v = 0; v < vertices_; ++v) {
        float p[3];
        read(v, p);
        int64_t cx = cellOf(p[0]), cy = cellOf(p[1]), cz = cellOf(p[2]);
        uint32_t found = v;
        for (int64_t dx = -1; dx <= 1 && found == v; ++dx)
            for (int64_t dy = -1; dy <= 1 && found == v; ++dy)
                for (int64_t dz = -1; dz <= 1 && found == v; ++dz) {
                    auto range = grid.equal_range(hash(cx + dx, cy + dy, cz + dz));
                    for (auto it = range.first; it != range.second; ++it) {
                        float q[3];
                        read(it->second, q);
                        if (std::fabs(p[0] - q[0]) <= epsilon && std::fabs(p[1] - q[1]) <= epsilon &&
                            std::fabs(p[2] - q[2]) <= epsilon) {
                            found = reps[it->second];
                            break;
                        }
                    }
                }
        reps[v] = found;
        if (found == v)
            grid.emplace(hash(cx, cy, cz), v);
    }
    return ConvertPointRepsToAdjacency(reps.data(), adjacency);
}

HResult Mesh::GetDevice(gfx::Device** device) const {
    if (!device || !device_)
        return kResultInvalidCall;
    device_->AddRef();
    *device = device_;
    return kResultOk;
}

HResult Mesh::SyncBuffers() const {
    if (!device_)
        return kResultInvalidCall;
    const uint32_t vertexBytes = static_cast<uint32_t>(vertexData_.size());
    const uint32_t indexBytes = static_cast<uint32_t>(indexData_.size());
    const gfx::Pool pool =
        (options_ & MESH_SYSTEMMEM) == MESH_SYSTEMMEM ? gfx::POOL_SYSTEMMEM : gfx::POOL_MANAGED;
    if (vertexBuffer_ && vertexBuffer_->Desc().size != vertexBytes)
        gfx::SafeRelease(vertexBuffer_);
    if (!vertexBuffer_) {
        HResult hr = device_->CreateVertexBuffer(vertexBytes, 0, fvf_, pool, &vertexBuffer_);
        if (Failed(hr))
            return hr;
        vertexDirty_ = true;
    }
    if (!indexBuffer_) {
        HResult hr = device_->CreateIndexBuffer(
            indexBytes, 0, (options_ & MESH_32BIT) ? image::FMT_INDEX32 : image::FMT_INDEX16, pool,
            &indexBuffer_);
        if (Failed(hr))
            return hr;
        indexDirty_ = true;
    }
    void* data = nullptr;
    if (vertexDirty_ && Succeeded(vertexBuffer_->Lock(0, 0, &data, 0))) {
        std::memcpy(data, vertexData_.data(), vertexBytes);
        vertexBuffer_->Unlock();
        vertexDirty_ = false;
    }
    if (indexDirty_ && Succeeded(indexBuffer_->Lock(0, 0, &data, 0))) {
        std::memcpy(data, indexData_.data(), indexBytes);
        indexBuffer_->Unlock();
        indexDirty_ = false;
    }
    return kResultOk;
}

HResult Mesh::GetVertexBuffer(gfx::VertexBuffer** buffer) const {
    if (!buffer)
        return kResultInvalidCall;
    HResult hr = SyncBuffers();
    if (Failed(hr))
        return hr;
    vertexBuffer_->AddRef();
    *buffer = vertexBuffer_;
    return kResultOk;
}

HResult Mesh::GetIndexBuffer(gfx::IndexBuffer** buffer) const {
    if (!buffer)
        return kResultInvalidCall;
    HResult hr = SyncBuffers();
    if (Failed(hr))
        return hr;
    indexBuffer_->AddRef();
    *buffer = indexBuffer_;
    return kResultOk;
}

HResult Mesh::DrawSubset(uint32_t attribId) const {
    HResult hr = SyncBuffers();
    if (Failed(hr))
        return hr;
    if (fvf_) {
        hr = device_->SetFVF(fvf_);
    } else {
        if (!vertexDeclaration_) {
            std::vector<VertexElement> elements = declaration_;
            elements.push_back(DeclEnd());
            hr = device_->CreateVertexDeclaration(elements.data(), &vertexDeclaration_);
            if (Failed(hr))
                return hr;
        }
        hr = device_->SetVertexDeclaration(vertexDeclaration_);
    }
    if (Failed(hr))
        return hr;
    if (Failed(hr = device_->SetStreamSource(0, vertexBuffer_, 0, stride_)) ||
        Failed(hr = device_->SetIndices(indexBuffer_)))
        return hr;
    auto draw = [&](uint32_t faceStart, uint32_t faceCount, uint32_t vertexStart, uint32_t vertexCount) {
        return device_->DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, 0, vertexStart, vertexCount, faceStart * 3,
                                             faceCount);
    };
    if (!table_.empty()) {
        for (const AttributeRange& range : table_)
            if (range.AttribId == attribId && range.FaceCount > 0)
                return draw(range.FaceStart, range.FaceCount, range.VertexStart, range.VertexCount);
        return kResultOk;
    }
    for (uint32_t f = 0; f < faces_;) {
        if (attributes_[f] != attribId) {
            ++f;
            continue;
        }
        uint32_t start = f;
        while (f < faces_ && attributes_[f] == attribId)
            ++f;
        if (Failed(hr = draw(start, f - start, 0, vertices_)))
            return hr;
    }
    return kResultOk;
}

} // namespace plat::mesh
