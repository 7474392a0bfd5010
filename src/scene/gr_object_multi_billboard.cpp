/*
 * Keeps a figure of named rectangles in step with the list its owner passes, and draws each as a
 * textured copy of one shared grid plane. SetParts compares the new list with the stored
 * descriptions by name, reuses matching records, makes the new ones and frees the rest. A part's
 * matrix ends in the object's world matrix, so UpdateBounds remakes the part matrices after the
 * base has rebuilt that one. m_partOrder fixes drawing order and depth, while the two maps hold
 * the data by name, so a name may be in the order without having a record.
 */
#include "scene/gr_object_multi_billboard.h"

#include "core/string_helpers.h"
#include "platform/mesh/mesh_geometry.h"
#include "renderer/geometry.h"
#include "renderer/graphic.h"
#include "renderer/mesh_cache.h"
#include "renderer/render_state_cache.h"
#include "renderer/texture_manager.h"
#include "scene/gr_object_billboard.h"

#include <algorithm>
#include <cstring>

namespace graphic {

namespace gfx = plat::gfx;
namespace math = plat::math;
namespace mesh = plat::mesh;
using math::Vector3;

namespace {

// The name, not the pointer, is what gives the texture back later, so a record has to keep the
// name it requested with.
gfx::Texture* RequestPartTexture(const std::string& name) {
    if (!g_textureManager)
        return nullptr;
    g_textureManager->RequestTexture(name, false, 0, true, false);
    return g_textureManager->GetTexture(name);
}

void ReleasePartTexture(const std::string& name) {
    if (g_textureManager)
        g_textureManager->ReleaseTexture(name, false);
}

bool SameRect(const CGrObjectMultiBillBoard::PartDescription& a,
              const CGrObjectMultiBillBoard::PartDescription& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

bool SameTextureRect(const CGrObjectMultiBillBoard::PartDescription& a,
                     const CGrObjectMultiBillBoard::PartDescription& b) {
    return a.leftU == b.leftU && a.topV == b.topV && a.rightU == b.rightU && a.bottomV == b.bottomV;
}

} // namespace

// ReleaseResources runs here because the base destructor can no longer reach this class's version.
CGrObjectMultiBillBoard::~CGrObjectMultiBillBoard() {
    ReleaseResources();
    m_partOrder.clear();
}

// SetParts divides by the pixel scales and AcquireGrid looks the plane up by m_gridName, so this
// has to come before the first SetParts, and neither scale may be 0.
int CGrObjectMultiBillBoard::Init(gfx::Device*, int pixelsPerUnitX, int pixelsPerUnitY, int gridColumns,
                                  int gridRows) {
    m_pixelsPerUnitX = pixelsPerUnitX;
    m_pixelsPerUnitY = pixelsPerUnitY;
    m_gridColumns = gridColumns;
    m_gridRows = gridRows;
    // Not the billboards' "plain" name: their grid has other v coordinates.
    m_gridName = FormatText("partPlain%d,%d", gridColumns, gridRows);
    InitMaterial(m_material, 1, 1, 1, 1);
    return 0;
}

// Scales the unit plane to the part's size, moves its bottom centre into place and then applies
// the object's world matrix. With 32 pixels per unit, x -16, y -64, width 32 and height 64 give a
// scale of (1, 2) and no shift: the part stands on the origin, from -0.5 to 0.5 across and 2 high.
// Each index brings the part 0.001 further along negative z, which keeps overlapping parts from
// sharing a depth.
math::Matrix CGrObjectMultiBillBoard::PartMatrix(const PartDescription& d, int index) const {
    const float sx = float(m_pixelsPerUnitX), sy = float(m_pixelsPerUnitY);
    const float w = float(d.width), h = float(d.height);
    return math::MatrixScaling(w / sx, h / sy, 1) *
           math::MatrixTranslation((float(d.x) + w / 2) / sx, -(float(d.y) + h) / sy,
                                   -0.001f * float(index)) *
           m_worldMatrix;
}

// Maps the grid's coordinates onto the part's texture rectangle. With topV 0.25 and bottomV 0.75,
// the bottom edge's 0 becomes 0.75 and the top edge's -1 becomes -0.5 + 0.75 = 0.25. The offset
// sits in the third row because two-component coordinates are extended with a 1 in third place.
math::Matrix CGrObjectMultiBillBoard::PartTextureMatrix(const PartDescription& d) {
    math::Matrix m = math::MatrixScaling(d.rightU - d.leftU, d.bottomV - d.topV, 1);
    // The grid's v runs from 0 at the bottom edge to -1 at the top one.
    m.m[2][0] = d.leftU;
    m.m[2][1] = d.bottomV;
    return m;
}

// Each successful call takes one reference that FreePart gives back through the cache, so without
// a cache there is no grid.
mesh::Mesh* CGrObjectMultiBillBoard::AcquireGrid() {
    if (!g_meshCache)
        return nullptr;
    if (CMeshCache::MeshData* cached = g_meshCache->FindMesh(m_gridName)) {
        g_meshCache->AddMeshReference(m_gridName);
        return cached->mesh;
    }
    std::vector<MeshVertex> vertices;
    std::vector<std::uint16_t> indices;
    if (m_gridColumns <= 0 || m_gridRows <= 0 ||
        !BuildGridPlane(unsigned(m_gridColumns), unsigned(m_gridRows), false, 0.0f, vertices, indices))
        return nullptr;
    const auto faces = static_cast<std::uint32_t>(indices.size() / 3);
    const auto count = static_cast<std::uint32_t>(vertices.size());
    // The holder releases the mesh on every early return below; only Detach at the end lets it go
    // on living in the cache.
    mesh::MeshRef grid;
    if (mesh::Failed(mesh::Mesh::CreateFVF(faces, count, mesh::MESH_MANAGED, kMeshVertexFvf,
                                           g_graphic ? g_graphic->GetDevice() : nullptr, grid.Out())))
        return nullptr;
    void* data = nullptr;
    if (mesh::Failed(grid->LockVertexBuffer(0, &data)))
        return nullptr;
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(MeshVertex));
    if (mesh::Failed(grid->UnlockVertexBuffer()) || mesh::Failed(grid->LockIndexBuffer(0, &data)))
        return nullptr;
    std::memcpy(data, indices.data(), indices.size() * sizeof(std::uint16_t));
    std::vector<std::uint32_t> adjacency(indices.size());
    // The plane is built without normals, so they are computed here, and the optimisation needs
    // the adjacency made just before it.
    if (mesh::Failed(grid->UnlockIndexBuffer()) || mesh::Failed(mesh::ComputeNormals(grid.Get(), nullptr)) ||
        mesh::Failed(grid->ConvertPointRepsToAdjacency(nullptr, adjacency.data())) ||
        mesh::Failed(
            grid->OptimizeInplace(mesh::MESHOPT_COMPACT | mesh::MESHOPT_ATTRSORT | mesh::MESHOPT_VERTEXCACHE,
                                  adjacency.data(), nullptr, nullptr, nullptr)))
        return nullptr;
    CMeshCache::MeshData record;
    // The box can be read from the source vertices because the optimisation changes their order,
    // not their positions.
    if (mesh::Failed(mesh::ComputeBoundingBox(reinterpret_cast<const Vector3*>(vertices.data()), count,
                                              sizeof(MeshVertex), &record.boxMin, &record.boxMax)))
        return nullptr;
    record.mesh = grid.Get();
    if (!g_meshCache->StoreMesh(m_gridName, record, false))
        return nullptr;
    return grid.Detach();
}

bool CGrObjectMultiBillBoard::MakePart(const PartDescription& d, int index, PartRecord& part) {
    part.mesh = AcquireGrid();
    if (!part.mesh)
        return false;
    part.textureName = d.textureName;
    part.texture = RequestPartTexture(d.textureName);
    part.textureMatrix = math::MatrixIdentity();
    part.partMatrix = PartMatrix(d, index);
    return true;
}

// The grid goes back by name, once per record. The texture name is released even when the texture
// pointer is null, since the request was made either way.
void CGrObjectMultiBillBoard::FreePart(PartRecord& part) {
    if (part.mesh && g_meshCache)
        g_meshCache->ReleaseMesh(m_gridName);
    part.mesh = nullptr;
    ReleasePartTexture(part.textureName);
    part.texture = nullptr;
}

// Both maps are swapped out first, so whatever is still in the old ones after the loop is a part
// the new list no longer names.
int CGrObjectMultiBillBoard::SetParts(const PartDescription* descriptions, int count) {
    std::map<std::string, PartDescription> oldDescriptions;
    std::map<std::string, PartRecord> oldParts;
    oldDescriptions.swap(m_descriptions);
    oldParts.swap(m_parts);
    m_partOrder.clear();
    m_boxMin = m_boxMax = {0, 0, 0};
    const float sx = float(m_pixelsPerUnitX), sy = float(m_pixelsPerUnitY);

    for (int k = 0; k < count && descriptions; ++k) {
        const PartDescription& d = descriptions[k];
        m_partOrder.push_back(d.name);
        // Stays at the defaults when the name is new. A part whose grid failed last time has an
        // old description but no record, and so goes through MakePart again.
        PartDescription old;
        if (auto it = oldDescriptions.find(d.name); it != oldDescriptions.end()) {
            old = it->second;
            oldDescriptions.erase(it);
        }
        if (auto it = oldParts.find(d.name); it != oldParts.end()) {
            PartRecord part = it->second;
            oldParts.erase(it);
            if (!SameRect(d, old))
                part.partMatrix = PartMatrix(d, k);
            if (!SameTextureRect(d, old))
                part.textureMatrix = PartTextureMatrix(d);
            if (d.textureName != part.textureName) {
                // Only a changed name touches the texture manager; an unchanged part keeps the
                // reference it already holds.
                ReleasePartTexture(part.textureName);
                part.texture = RequestPartTexture(d.textureName);
                part.textureName = d.textureName;
            }
            m_parts[d.name] = part;
        } else {
            PartRecord part;
            // A part whose grid cannot be made is left out of drawing; the next list tries again.
            if (MakePart(d, k, part)) {
                part.textureMatrix = PartTextureMatrix(d);
                m_parts[d.name] = part;
            }
        }
        m_descriptions[d.name] = d;
        // Pixel y runs down and world y runs up, so the part's lower edge y + height becomes the
        // smaller value. The box starts at the origin and only grows, so it contains the origin
        // even when no part does.
        const float x0 = float(d.x) / sx, x1 = float(d.x + d.width) / sx;
        const float y0 = -float(d.y + d.height) / sy, y1 = -float(d.y) / sy;
        m_boxMin = {std::min({m_boxMin.x, x0, x1}), std::min({m_boxMin.y, y0, y1}), m_boxMin.z};
        m_boxMax = {std::max({m_boxMax.x, x0, x1}), std::max({m_boxMax.y, y0, y1}), m_boxMax.z};
    }
    // Leftovers are freed after the new parts have taken their references, so a figure whose parts
    // are all renamed does not drop the shared grid in between.
    for (auto& [name, part] : oldParts)
        FreePart(part);
    PropagateBounds(true);
    m_changed = true;
    return 0;
}

// The base goes first because PartMatrix multiplies by the world matrix it rebuilds. The index
// advances only for parts that have a record, so the depth steps have no gaps.
void CGrObjectMultiBillBoard::UpdateBounds() {
    CGrObjectBase::UpdateBounds();
    int k = 0;
    for (const std::string& name : m_partOrder) {
        auto d = m_descriptions.find(name);
        auto part = m_parts.find(name);
        if (d == m_descriptions.end() || part == m_parts.end())
            continue;
        part->second.partMatrix = PartMatrix(d->second, k++);
    }
}

void CGrObjectMultiBillBoard::UpdateWorldMatrix() {
    if (m_facing.IsFull())
        m_worldMatrix = m_facing.WorldMatrix(m_scale, m_position);
    else
        CGrObjectBase::UpdateWorldMatrix();
}

// Only marks the bounds; the matrices are rebuilt at the next UpdateBounds, for instance from
// Render.
void CGrObjectMultiBillBoard::FaceCamera(const Vector3& eye, const Vector3& lookAt) {
    if (m_facing.Face(m_position, eye, lookAt, m_rotation))
        m_boundsDirty = true;
}

void CGrObjectMultiBillBoard::Render(gfx::Device* device) {
    if (!device)
        return;
    if (m_boundsDirty)
        UpdateBounds();
    CRenderStateCache* cache = g_renderStateCache;
    cache->SetMaterial(device, m_material);
    for (const std::string& name : m_partOrder) {
        auto it = m_parts.find(name);
        if (it == m_parts.end() || !it->second.mesh)
            continue;
        const PartRecord& part = it->second;
        if (g_graphic)
            g_graphic->SetShaderTransforms(part.partMatrix);
        cache->SetTexture(device, 0, part.texture);
        device->SetTransform(gfx::TS_TEXTURE0, &part.textureMatrix);
        cache->SetTextureStageState(device, 0, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_COUNT2);
        cache->SetTextureStageState(device, 0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
        cache->SetTextureStageState(device, 0, gfx::TSS_TEXCOORDINDEX, 0);
        // A part uses stage 0 alone, so the fog may start at stage 1. The height is the object's,
        // so all parts of a figure get the same fog level.
        ApplyFogOfWarStage(device, 1, m_position.y);
        part.mesh->DrawSubset(0);
        // Switched off again after each part, or the next object drawn with stage 0 would have its
        // coordinates moved by this part's matrix.
        cache->SetTextureStageState(device, 0, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_DISABLE);
    }
}

// Leaves m_partOrder as it is; drawing and UpdateBounds skip names without a record, and the next
// SetParts makes all parts anew.
void CGrObjectMultiBillBoard::ReleaseResources() {
    for (auto& [name, part] : m_parts)
        FreePart(part);
    m_parts.clear();
    m_descriptions.clear();
}

int CGrObjectMultiBillBoard::GetPartCorners(const std::string& prefix, Vector3& lowerLeft,
                                            Vector3& upperRight) {
    if (m_boundsDirty)
        UpdateBounds();
    // The map is sorted by name, so the first hit is the lowest matching name, not the first one
    // drawn. An empty prefix matches the first part there is.
    for (const auto& [name, part] : m_parts)
        if (name.compare(0, prefix.size(), prefix) == 0) {
            lowerLeft = math::Vec3TransformCoord({-0.5f, 0, 0}, part.partMatrix);
            upperRight = math::Vec3TransformCoord({0.5f, 1, 0}, part.partMatrix);
            return 0;
        }
    return kNoMatchingPart;
}

std::vector<std::string> CGrObjectMultiBillBoard::GetPartNames() const {
    std::vector<std::string> names;
    names.reserve(m_parts.size());
    for (const auto& [name, part] : m_parts)
        names.push_back(name);
    return names;
}

// The pointer leads into the record and is lost at the next SetParts or ReleaseResources. Unlike
// GetPartCorners this does not refresh the bounds, so after a move the matrix may still be the old
// one.
const math::Matrix* CGrObjectMultiBillBoard::GetPartMatrix(const std::string& name) const {
    auto it = m_parts.find(name);
    return it == m_parts.end() ? nullptr : &it->second.partMatrix;
}

const math::Matrix* CGrObjectMultiBillBoard::GetPartTextureMatrix(const std::string& name) const {
    auto it = m_parts.find(name);
    return it == m_parts.end() ? nullptr : &it->second.textureMatrix;
}

// Null means either an unknown part or a part whose texture could not be had.
gfx::Texture* CGrObjectMultiBillBoard::GetPartTexture(const std::string& name) const {
    auto it = m_parts.find(name);
    return it == m_parts.end() ? nullptr : it->second.texture;
}

} // namespace graphic
