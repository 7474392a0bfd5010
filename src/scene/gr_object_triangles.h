#pragma once
// A scene object drawn from one indexed triangle mesh (one subset) with up to three texture
// slots, a material tinted by a colour, an optional lightmap texture, an optional level limit
// and a ray pick. The renderer's triangle factories build it from vertex and index arrays; the
// billboards build on it with a shared grid plane, the terrain with one object per block that
// it edits in place, the lightmaps by giving it a lightmap texture and coordinates.
//
// Texture slots are numbered 1 to 3; the enabled ones take the texture stages from 0 upwards.
#include "platform/gfx/types.h"
#include "platform/math/matrix.h"
#include "platform/mesh/mesh.h"
#include "renderer/geometry.h"
#include "scene/gr_object_base.h"

#include <cstdint>
#include <string>
#include <vector>

namespace graphic {

// The coloured mesh vertex: position, normal, diffuse colour (ARGB), texture coordinates.
struct ColoredMeshVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    std::uint32_t color = 0xffffffffu;
    float u = 0, v = 0;
};
static_assert(sizeof(ColoredMeshVertex) == 36);
constexpr std::uint32_t kColoredMeshVertexFvf = 0x152;
// Meshes with a second set of texture coordinates (lightmap or light ramp), 40 bytes.
constexpr std::uint32_t kLightmapMeshVertexFvf = 0x212;

// Result codes of the scene objects.
constexpr int kMeshCreationFailed = 9;
constexpr int kVertexLockFailed = 22;
constexpr int kVertexUnlockFailed = 23;
constexpr int kFormatConversionFailed = 50;

class CGrObjectTriangles : public CGrObjectBase {
public:
    static constexpr int kSlots = 3;

    CGrObjectTriangles();
    ~CGrObjectTriangles() override;
    CGrObjectTriangles(const CGrObjectTriangles&) = delete;
    CGrObjectTriangles& operator=(const CGrObjectTriangles&) = delete;

    int GetType() override { return OBJECT_TRIANGLES; }
    // Gives back the slots' texture names, the mesh and the lightmap texture.
    void ReleaseResources() override;
    void Render(plat::gfx::Device* device) override;

    // A managed mesh of the 32-byte (or, coloured, 36-byte) format from the caller's arrays
    // (three indices per face), the normals recomputed when asked, the box of the vertices, and
    // the texture in slot 1: 0, or 9 when the mesh cannot be made.
    int CreateMesh(plat::gfx::Device* device, const MeshVertex* vertices, int vertexCount,
                   const std::uint16_t* indices, int faceCount, const std::string& textureName,
                   bool computeNormals);
    int CreateColoredMesh(plat::gfx::Device* device, const ColoredMeshVertex* vertices, int vertexCount,
                          const std::uint16_t* indices, int faceCount, const std::string& textureName,
                          bool computeNormals);
    // Takes the mesh (its reference with it), the box, a white material and slot 1's texture,
    // and enables slot 1 with an identity texture matrix.
    int InitFromMesh(plat::mesh::Mesh* mesh, const std::string& textureName,
                     const plat::math::Vector3& boxMin, const plat::math::Vector3& boxMax);

    // Slots outside 1 to 3 are ignored (SetTextureRect answers 9 for them).
    void SetTexture(const std::string& name, int slot);
    // A texture held elsewhere (the lightmap); no reference is taken.
    void SetTextureObject(plat::gfx::Texture* texture, int slot);
    void SetTextureMatrix(const plat::math::Matrix& matrix, int slot);
    // The slot's coordinates go untransformed again.
    void ClearTextureMatrix(int slot);
    // Maps texture coordinates (u, v) to (ua + u (ub - ua), va + v (vb - va)).
    int SetTextureRect(float ua, float va, float ub, float vb, int slot);
    void EnableSlot(int slot, bool enabled);
    bool IsSlotEnabled(int slot) const { return ValidSlot(slot) && m_slotEnabled[slot - 1]; }
    plat::gfx::Texture* GetSlotTexture(int slot) const {
        return ValidSlot(slot) ? m_textures[slot - 1] : nullptr;
    }
    const std::string& GetTextureName(int slot) const;
    const plat::math::Matrix& GetTextureMatrix(int slot) const;
    bool HasTextureMatrix(int slot) const { return ValidSlot(slot) && m_textureMatrixFlags[slot - 1]; }

    void SetColor(float r, float g, float b, float a);
    const plat::gfx::ColorValue& GetColor() const { return m_color; }
    // The drawing material from the stored material and the colour; call it after changing
    // m_material directly.
    void UpdateMaterial();
    const plat::gfx::Material& GetDrawingMaterial() const { return m_drawingMaterial; }

    // The lightmap texture (one reference taken over) and the vertex lighter's light texture.
    void SetLightmapTexture(plat::gfx::Texture* texture);
    plat::gfx::Texture* GetLightmapTexture() const { return m_lightmapTexture; }
    void SetLightTexture(const std::string& name);
    plat::gfx::Texture* GetLightTexture() const { return m_lightTexture; }

    // Drawn only while the renderer's current level is at least the object's level (a negative
    // level draws always).
    void SetLevelLimit(bool on, int level) {
        m_levelLimit = on;
        m_level = level;
    }

    // Direct access to the mesh.
    int LockVertexBuffer(void** data);
    int UnlockVertexBuffer();
    std::uint32_t GetNumVertices() const { return m_mesh ? m_mesh->GetNumVertices() : 0; }
    std::uint32_t GetFVF() const { return m_mesh ? m_mesh->GetFVF() : 0; }
    plat::mesh::HResult ComputeNormals();
    // Clones the mesh into another vertex format (a coloured one comes out opaque white): 0, or
    // 50 with the old mesh kept.
    int ConvertFVF(std::uint32_t fvf);
    // Releases the mesh and takes the given one (its reference with it).
    void ReplaceMesh(plat::mesh::Mesh* mesh);
    plat::mesh::Mesh* GetMesh() const { return m_mesh; }
    // The area of the faces carried to world space.
    float GetWorldArea();

    // The ray's hits in world space with the texture coordinates there, when the lists are
    // given; the counter, reset first, grows by the number of hits. 1 on a hit, else 0.
    int Intersect(const plat::math::Vector3& origin, const plat::math::Vector3& direction,
                  std::vector<plat::math::Vector3>* points, std::vector<plat::math::Vector2>* coordinates,
                  int* counter);

    // The stored material; its drawing copy is tinted by the colour.
    plat::gfx::Material m_material{};

protected:
    static bool ValidSlot(int slot) { return slot >= 1 && slot <= kSlots; }
    int CreateFromVertices(plat::gfx::Device* device, std::uint32_t fvf, const void* vertices,
                           int vertexCount, const std::uint16_t* indices, int faceCount,
                           const std::string& textureName, bool computeNormals);
    // Requests a slot texture by name; an empty name leaves the slot without a texture.
    static plat::gfx::Texture* RequestSlotTexture(const std::string& name);

    plat::gfx::Texture* m_lightmapTexture = nullptr;
    plat::mesh::Mesh* m_mesh = nullptr;
    plat::math::Matrix m_textureMatrices[kSlots];
    bool m_slotEnabled[kSlots] = {false, false, false};
    bool m_textureMatrixFlags[kSlots] = {false, false, false};
    plat::gfx::Material m_drawingMaterial{};
    std::string m_textureNames[kSlots];
    plat::gfx::Texture* m_textures[kSlots] = {nullptr, nullptr, nullptr};
    plat::math::Matrix m_identity;
    plat::gfx::ColorValue m_color{1, 1, 1, 1};
    plat::gfx::Texture* m_lightTexture = nullptr;
    std::string m_lightTextureName;
    bool m_levelLimit = false;
    std::int32_t m_level = -1;
};

} // namespace graphic
