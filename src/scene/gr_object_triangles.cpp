/*
 * Builds an indexed triangle mesh from vertex arrays, or takes over a finished one, and draws it
 * with several texture slots multiplied together. Both array makers run through CreateFromVertices
 * into InitFromMesh, which sets the box, the material and the first slot. Callers number slots
 * from 1, the arrays from 0. Named textures are references held in the texture manager, and each
 * must be given back when its name is replaced. Render packs the enabled slots into consecutive
 * device stages and afterwards undoes the texture matrices. Area and ray queries read the same
 * mesh on the processor, using the world matrix.
 */
#include "scene/gr_object_triangles.h"

#include "platform/mesh/mesh_geometry.h"
#include "renderer/graphic.h"
#include "renderer/render_state_cache.h"
#include "renderer/texture_manager.h"
#include "scene/volume_manager.h"

#include <cstring>

namespace graphic {

namespace gfx = plat::gfx;
namespace math = plat::math;
namespace mesh = plat::mesh;
using math::Vector2;
using math::Vector3;

namespace {

// Gives back the manager's reference and empties the name, so a second call on the same string
// releases nothing. Without a manager the name is merely cleared.
void ReleaseTextureName(std::string& name) {
    if (!name.empty() && g_textureManager)
        g_textureManager->ReleaseTexture(name, false);
    name.clear();
}

} // namespace

// A zero matrix stays without effect until the slot's flag is raised, since Render passes on only
// flagged matrices.
CGrObjectTriangles::CGrObjectTriangles() {
    for (math::Matrix& m : m_textureMatrices)
        m = math::MatrixZero();
}

CGrObjectTriangles::~CGrObjectTriangles() {
    // The volume may still use the mesh: it goes first.
    if (g_volumeManager)
        g_volumeManager->RemoveVolume(this);
    ReleaseResources();
    // The light texture lies outside the slots, so ReleaseResources does not cover it.
    ReleaseTextureName(m_lightTextureName);
    m_lightTexture = nullptr;
}

// A slot with a name owns one reference in the manager. A slot filled by SetTextureObject has no
// name and so nothing to give back. Nulling the mesh pointer lets this run again without a second
// release, and makes Render return early.
void CGrObjectTriangles::ReleaseResources() {
    for (int i = 0; i < kSlots; ++i)
        if (!m_textureNames[i].empty()) {
            ReleaseTextureName(m_textureNames[i]);
            m_textures[i] = nullptr;
        }
    if (m_mesh)
        m_mesh->Release();
    m_mesh = nullptr;
    gfx::SafeRelease(m_lightmapTexture);
}

// Takes a reference under the name before looking up the pointer; the caller must store the name,
// because that is what later gives the reference back.
gfx::Texture* CGrObjectTriangles::RequestSlotTexture(const std::string& name) {
    if (name.empty() || !g_textureManager)
        return nullptr;
    g_textureManager->RequestTexture(name, false, 0, true, false);
    return g_textureManager->GetTexture(name);
}

int CGrObjectTriangles::CreateMesh(gfx::Device* device, const MeshVertex* vertices, int vertexCount,
                                   const std::uint16_t* indices, int faceCount,
                                   const std::string& textureName, bool computeNormals) {
    return CreateFromVertices(device, kMeshVertexFvf, vertices, vertexCount, indices, faceCount, textureName,
                              computeNormals);
}

int CGrObjectTriangles::CreateColoredMesh(gfx::Device* device, const ColoredMeshVertex* vertices,
                                          int vertexCount, const std::uint16_t* indices, int faceCount,
                                          const std::string& textureName, bool computeNormals) {
    return CreateFromVertices(device, kColoredMeshVertexFvf, vertices, vertexCount, indices, faceCount,
                              textureName, computeNormals);
}

// The format must describe the caller's vertices exactly: they are copied byte for byte, using the
// stride that the mesh derives from the format.
int CGrObjectTriangles::CreateFromVertices(gfx::Device* device, std::uint32_t fvf, const void* vertices,
                                           int vertexCount, const std::uint16_t* indices, int faceCount,
                                           const std::string& textureName, bool computeNormals) {
    if (!vertices || !indices || vertexCount <= 0 || faceCount <= 0)
        return kMeshCreationFailed;
    // This holder owns the new mesh until Detach, so a failure on the way drops the mesh and
    // leaves the object's present mesh and textures untouched.
    mesh::MeshRef made;
    if (mesh::Failed(mesh::Mesh::CreateFVF(static_cast<std::uint32_t>(faceCount),
                                           static_cast<std::uint32_t>(vertexCount), mesh::MESH_MANAGED, fvf,
                                           device, made.Out())))
        return kMeshCreationFailed;
    const std::size_t stride = made->GetNumBytesPerVertex();
    void* data = nullptr;
    if (mesh::Failed(made->LockVertexBuffer(0, &data)))
        return kMeshCreationFailed;
    std::memcpy(data, vertices, stride * static_cast<std::size_t>(vertexCount));
    if (mesh::Failed(made->UnlockVertexBuffer()))
        return kMeshCreationFailed;
    if (mesh::Failed(made->LockIndexBuffer(0, &data)))
        return kMeshCreationFailed;
    // Three 16-bit indices make a face, so 2 faces copy 12 bytes.
    std::memcpy(data, indices, sizeof(std::uint16_t) * 3 * static_cast<std::size_t>(faceCount));
    if (mesh::Failed(made->UnlockIndexBuffer()))
        return kMeshCreationFailed;
    // An index past the vertices would be read by every later use of the mesh.
    if (!made->IndicesValid())
        return kMeshCreationFailed;
    // This must follow the index check, because the computation reaches the vertices through the
    // indices.
    if (computeNormals && mesh::Failed(mesh::ComputeNormals(made.Get(), nullptr)))
        return kMeshCreationFailed;
    Vector3 lo, hi;
    // The position is taken from the start of each vertex, stepping by the stride; a format with
    // anything before the position would give a wrong box.
    if (mesh::Failed(mesh::ComputeBoundingBox(static_cast<const Vector3*>(vertices),
                                              static_cast<std::uint32_t>(vertexCount),
                                              static_cast<std::uint32_t>(stride), &lo, &hi)))
        return kMeshCreationFailed;
    // Detach hands the mesh's reference over to the object, which releases it later.
    return InitFromMesh(made.Detach(), textureName, lo, hi);
}

// Takes over the caller's reference to the mesh without adding one. The box is in the mesh's own
// space, and the dirty flag makes the next Render or Intersect update the bounds from it.
int CGrObjectTriangles::InitFromMesh(mesh::Mesh* mesh, const std::string& textureName, const Vector3& boxMin,
                                     const Vector3& boxMax) {
    m_mesh = mesh;
    m_boxMin = boxMin;
    m_boxMax = boxMax;
    m_boundsDirty = true;
    InitMaterial(m_material, 1, 1, 1, 1);
    // The drawing material is derived from the base material and the colour, so it has to be made
    // again after the base is reset.
    UpdateMaterial();
    ReleaseTextureName(m_textureNames[0]);
    m_textureNames[0] = textureName;
    m_textures[0] = RequestSlotTexture(textureName);
    m_slotEnabled[0] = true;
    m_textureMatrices[0] = m_identity;
    return 0;
}

void CGrObjectTriangles::SetTexture(const std::string& name, int slot) {
    if (!ValidSlot(slot))
        return;
    std::string& current = m_textureNames[slot - 1];
    // An unchanged name keeps its reference and pointer, which spares a release and a new request.
    if (name == current)
        return;
    ReleaseTextureName(current);
    current = name;
    m_textures[slot - 1] = RequestSlotTexture(name);
}

// The slot borrows this texture: no reference is added and none is released later, so the caller
// must keep it alive while the slot uses it.
void CGrObjectTriangles::SetTextureObject(gfx::Texture* texture, int slot) {
    if (!ValidSlot(slot))
        return;
    // The name's reference would otherwise never be given back.
    ReleaseTextureName(m_textureNames[slot - 1]);
    m_textures[slot - 1] = texture;
}

void CGrObjectTriangles::SetTextureMatrix(const math::Matrix& matrix, int slot) {
    if (!ValidSlot(slot))
        return;
    m_textureMatrices[slot - 1] = matrix;
    m_textureMatrixFlags[slot - 1] = true;
}

// Lowers only the flag; the matrix stays stored and GetTextureMatrix still returns it.
void CGrObjectTriangles::ClearTextureMatrix(int slot) {
    if (ValidSlot(slot))
        m_textureMatrixFlags[slot - 1] = false;
}

int CGrObjectTriangles::SetTextureRect(float ua, float va, float ub, float vb, int slot) {
    if (!ValidSlot(slot))
        return kMeshCreationFailed;
    math::Matrix m = math::MatrixScaling(ub - ua, vb - va, 1);
    // Two-component coordinates are translated by the third row.
    m.m[2][0] = ua;
    m.m[2][1] = va;
    SetTextureMatrix(m, slot);
    return 0;
}

void CGrObjectTriangles::EnableSlot(int slot, bool enabled) {
    if (ValidSlot(slot))
        m_slotEnabled[slot - 1] = enabled;
}

const std::string& CGrObjectTriangles::GetTextureName(int slot) const {
    // Static, so that the reference returned for a bad slot stays valid after the call.
    static const std::string none;
    return ValidSlot(slot) ? m_textureNames[slot - 1] : none;
}

const math::Matrix& CGrObjectTriangles::GetTextureMatrix(int slot) const {
    return ValidSlot(slot) ? m_textureMatrices[slot - 1] : m_identity;
}

void CGrObjectTriangles::SetColor(float r, float g, float b, float a) {
    m_color = {r, g, b, a};
    UpdateMaterial();
}

// The product goes to a separate material and the base stays unchanged; otherwise successive
// colours would multiply up and a darkened object could not become bright again.
void CGrObjectTriangles::UpdateMaterial() {
    MultiplyMaterialColor(m_drawingMaterial, m_material, m_color);
}

// Takes over the caller's reference and releases the former one. Setting the same texture again
// must return early, or the release would drop the texture still in use.
void CGrObjectTriangles::SetLightmapTexture(gfx::Texture* texture) {
    if (texture == m_lightmapTexture)
        return;
    gfx::SafeRelease(m_lightmapTexture);
    m_lightmapTexture = texture;
}

void CGrObjectTriangles::SetLightTexture(const std::string& name) {
    ReleaseTextureName(m_lightTextureName);
    m_lightTexture = RequestSlotTexture(name);
    m_lightTextureName = name;
}

void CGrObjectTriangles::Render(gfx::Device* device) {
    // A limited object is drawn only once the current level has reached its own: level 3 is
    // skipped while the current level is 2. A negative level is never skipped.
    if (m_levelLimit && m_level >= 0 && g_graphic && m_level > g_graphic->GetCurrentLevel())
        return;
    if (!m_mesh || !device)
        return;
    if (m_boundsDirty)
        UpdateBounds();
    if (g_graphic)
        g_graphic->SetShaderTransforms(m_worldMatrix);
    CRenderStateCache* cache = g_renderStateCache;
    cache->SetMaterial(device, m_drawingMaterial);

    // The slot index selects the object's data and the stage selects the device's unit. Disabled
    // slots take no stage: with only slots 1 and 3 enabled, they go to stages 0 and 1, leaving no
    // gap that would end the chain.
    unsigned stage = 0;
    for (int i = 0; i < kSlots; ++i) {
        if (!m_slotEnabled[i])
            continue;
        gfx::Texture* texture = m_textures[i];
        // A slot without a texture samples the device's white, not what the last object left.
        cache->SetTexture(device, stage, texture);
        // The lightmap is recognised by its pointer, in whichever slot it sits. It uses the second
        // coordinate set and a doubled product, so a lightmap value of 0.5 leaves the colour as it
        // is (0.5 x 2 = 1) and brighter values lighten it.
        if (texture && texture == m_lightmapTexture) {
            cache->SetTextureStageState(device, stage, gfx::TSS_COLOROP, gfx::TOP_MODULATE2X);
            cache->SetTextureStageState(device, stage, gfx::TSS_COLORARG2, gfx::TA_TEXTURE);
            cache->SetTextureStageState(device, stage, gfx::TSS_COLORARG1, gfx::TA_CURRENT);
            cache->SetTextureStageState(device, stage, gfx::TSS_TEXCOORDINDEX, 1);
        } else {
            cache->SetTextureStageState(device, stage, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
            cache->SetTextureStageState(device, stage, gfx::TSS_TEXCOORDINDEX, 0);
            // From the second stage on, the texture is multiplied by the result of the stages
            // before it.
            if (stage > 0) {
                cache->SetTextureStageState(device, stage, gfx::TSS_COLORARG1, gfx::TA_TEXTURE);
                cache->SetTextureStageState(device, stage, gfx::TSS_COLORARG2, gfx::TA_CURRENT);
            }
        }
        if (m_textureMatrixFlags[i]) {
            device->SetTransform(gfx::TS_TEXTURE0 + stage, &m_textureMatrices[i]);
            cache->SetTextureStageState(device, stage, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_COUNT2);
        }
        ++stage;
    }
    // The stage counter now names the first stage after the slots, which is where the fog of war
    // goes.
    ApplyFogOfWarStage(device, stage, m_position.y);
    m_mesh->DrawSubset(0);

    // Walks the slots with the same skipping as above, so that the stages match. A matrix left on
    // would distort the texture coordinates of whatever is drawn next with that stage.
    stage = 0;
    for (int i = 0; i < kSlots; ++i) {
        if (!m_slotEnabled[i])
            continue;
        if (m_textureMatrixFlags[i]) {
            device->SetTransform(gfx::TS_TEXTURE0 + stage, &m_identity);
            cache->SetTextureStageState(device, stage, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_DISABLE);
        }
        ++stage;
    }
}

// A successful lock must be paired with UnlockVertexBuffer before the mesh is drawn.
int CGrObjectTriangles::LockVertexBuffer(void** data) {
    if (!m_mesh || mesh::Failed(m_mesh->LockVertexBuffer(0, data)))
        return kVertexLockFailed;
    return 0;
}

int CGrObjectTriangles::UnlockVertexBuffer() {
    if (!m_mesh || mesh::Failed(m_mesh->UnlockVertexBuffer()))
        return kVertexUnlockFailed;
    return 0;
}

mesh::HResult CGrObjectTriangles::ComputeNormals() {
    return mesh::ComputeNormals(m_mesh, nullptr);
}

// Changes the vertex format by cloning. The present mesh is replaced only after the clone
// succeeds, so a failed conversion leaves it usable. Having no mesh, or already having the format,
// counts as success.
int CGrObjectTriangles::ConvertFVF(std::uint32_t fvf) {
    if (!m_mesh || m_mesh->GetFVF() == fvf)
        return 0;
    mesh::MeshRef clone;
    gfx::Device* device = g_graphic ? g_graphic->GetDevice() : nullptr;
    if (mesh::Failed(m_mesh->CloneMeshFVF(mesh::MESH_SYSTEMMEM, fvf, device, clone.Out())))
        return kFormatConversionFailed;
    // Gives the clone's vertices opaque white, which is neutral when multiplied, so vertex colours
    // do not tint or blacken the object until real ones are written.
    if (fvf == kColoredMeshVertexFvf) {
        const int offset = clone->ElementOffset(gfx::DECLUSAGE_COLOR, 0);
        void* data = nullptr;
        if (offset >= 0 && mesh::Succeeded(clone->LockVertexBuffer(0, &data))) {
            auto* bytes = static_cast<std::uint8_t*>(data);
            const std::uint32_t white = 0xffffffffu;
            for (std::uint32_t i = 0; i < clone->GetNumVertices(); ++i)
                std::memcpy(bytes + std::size_t{i} * clone->GetNumBytesPerVertex() + offset, &white, 4);
            clone->UnlockVertexBuffer();
        }
    }
    m_mesh->Release();
    m_mesh = clone.Detach();
    return 0;
}

// Takes over the caller's reference. The same mesh must return early, since releasing it first
// could destroy the very mesh being kept.
void CGrObjectTriangles::ReplaceMesh(mesh::Mesh* mesh) {
    if (mesh == m_mesh)
        return;
    if (m_mesh)
        m_mesh->Release();
    m_mesh = mesh;
}

float CGrObjectTriangles::GetWorldArea() {
    if (!m_mesh)
        return 0;
    UpdateBounds();
    const mesh::Mesh& m = *m_mesh;
    const auto vertices = m.VertexData();
    const std::size_t stride = m.GetNumBytesPerVertex();
    // Corners are moved to world space before measuring, so scaling counts: an object scaled
    // evenly by 2 has four times the area.
    auto position = [&](std::uint32_t index) {
        Vector3 p;
        std::memcpy(&p, vertices.data() + stride * index, sizeof p);
        return math::Vec3TransformCoord(p, m_worldMatrix);
    };
    // An index past the vertices would make the lookup above read outside the vertex data.
    if (!m.IndicesValid())
        return 0;
    float area = 0;
    for (std::uint32_t f = 0; f < m.GetNumFaces(); ++f)
        area +=
            TriangleArea(position(m.GetIndex(f, 0)), position(m.GetIndex(f, 1)), position(m.GetIndex(f, 2)));
    return area;
}

// Carries the ray into the mesh's own space, tests it there and carries the hit points back to the
// world. Returns 1 for a hit and 0 otherwise. The outputs may be null; those given are emptied
// first, so an early return leaves no old results.
int CGrObjectTriangles::Intersect(const Vector3& origin, const Vector3& direction,
                                  std::vector<Vector3>* points, std::vector<Vector2>* coordinates,
                                  int* counter) {
    if (points)
        points->clear();
    if (coordinates)
        coordinates->clear();
    if (counter)
        *counter = 0;
    if (direction.x == 0 && direction.y == 0 && direction.z == 0)
        return 0;
    if (m_boundsDirty)
        UpdateBounds();
    math::Matrix inverse;
    // A flattened object (a zero scale) has no inside to carry the ray into.
    if (!math::MatrixInverse(&inverse, nullptr, m_worldMatrix))
        return 0;
    const Vector3 o = math::Vec3TransformCoord(origin, inverse);
    // A direction must not take up the object's translation, so the transformed origin is
    // subtracted. For an object moved by (5,0,0), the direction (0,0,1) becomes (-5,0,1), and less
    // (-5,0,0) it is (0,0,1) again. The length is not normalised, so scaling remains in it.
    const Vector3 d =
        math::Vec3TransformCoord(direction, inverse) - math::Vec3TransformCoord({0, 0, 0}, inverse);
    if (!m_mesh)
        return 0;
    bool hit = false;
    std::uint32_t face = 0, hitCount = 0;
    float u = 0, v = 0, distance = 0;
    std::vector<mesh::IntersectInfo> hits;
    if (mesh::Failed(mesh::Intersect(m_mesh, o, d, &hit, &face, &u, &v, &distance, &hits, &hitCount)))
        return 0;
    std::vector<Vector3> found;
    std::vector<Vector2> pairs;
    // Texture coordinates are gathered only together with points, and in the same order. If the
    // format has no texture coordinates, the offset is negative and that list stays empty while
    // the points are still filled.
    if (hit && points) {
        const mesh::Mesh& m = *m_mesh;
        const int uvOffset = m.ElementOffset(gfx::DECLUSAGE_TEXCOORD, 0);
        const std::size_t stride = m.GetNumBytesPerVertex();
        auto uv = [&](std::uint32_t index) {
            Vector2 t;
            std::memcpy(&t, m.VertexData().data() + stride * index + uvOffset, sizeof t);
            return t;
        };
        for (const mesh::IntersectInfo& info : hits) {
            found.push_back(o + d * info.Dist);
            if (coordinates && uvOffset >= 0) {
                const Vector2 a = uv(m.GetIndex(info.FaceIndex, 0)), b = uv(m.GetIndex(info.FaceIndex, 1)),
                              c = uv(m.GetIndex(info.FaceIndex, 2));
                // U and V weigh the second and third corners, and the first gets the rest: U =
                // 0.25 and V = 0.5 give 0.25a + 0.25b + 0.5c.
                pairs.push_back(a + (b - a) * info.U + (c - a) * info.V);
            }
        }
    }
    // Counts all hits along the ray, even when the caller asked for no points.
    if (counter)
        *counter += static_cast<int>(hits.size());
    if (points)
        for (const Vector3& p : found)
            points->push_back(math::Vec3TransformCoord(p, m_worldMatrix));
    if (coordinates)
        coordinates->insert(coordinates->end(), pairs.begin(), pairs.end());
    return hit ? 1 : 0;
}

} // namespace graphic
