#pragma once
// One node of an X-file model's frame tree: a transform relative to its parent and the world
// matrix made from it, an optional mesh shared through the mesh cache with up to ten materials
// and their textures, the settings scripts change per material (colour, enabled flag, texture
// transform), a shadow mesh, and the textures of baked lighting. A frame whose textures are see
// through (an alpha frame) is a member of render group 2, which draws it sorted after the
// opaque scene; every other frame is drawn by its object.
//
// Material n is addressed with n from 1 to the material count.
#include "platform/gfx/types.h"
#include "platform/math/matrix.h"
#include "platform/math/quaternion.h"
#include "platform/mesh/mesh.h"
#include "scene/groupable_object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat::gfx {
class Texture;
class VertexBuffer;
} // namespace plat::gfx

namespace graphic {

class CGrObjectXFile;
class CGrObjectXFileFrameAnimator;
class CInstancingBatch;
} // namespace graphic

namespace plat::mesh {
class XFileData;
}

namespace graphic {

// A bad material number.
constexpr int kBadMaterial = 19;

class CGrObjectXFileFrame : public CGroupableObject {
public:
    // What a frame keeps per material.
    struct Material {
        plat::gfx::Material material{};
        plat::gfx::Material drawing{};
        std::string textureName;
        plat::gfx::Texture* texture = nullptr;
        plat::math::Matrix textureMatrix;
        bool textureMatrixOn = false;
        bool enabled = false;
        plat::gfx::ColorValue color{1, 1, 1, 1};
    };

    CGrObjectXFileFrame(const std::string& name, CGrObjectXFile* owner, CGrObjectXFileFrame* parent);
    // Gives back the resources, then deletes the children.
    ~CGrObjectXFileFrame() override;
    CGrObjectXFileFrame(const CGrObjectXFileFrame&) = delete;
    CGrObjectXFileFrame& operator=(const CGrObjectXFileFrame&) = delete;

    int GetType() override { return OBJECT_XFILE_FRAME; }
    // The sum of the offsets given to Move.
    plat::math::Vector3 GetPosition() override { return m_movedOffset; }
    bool GetMovedFlag() override { return m_moved; }
    void ClearMovedFlag() override { m_moved = false; }
    // The centre of the local box in world space.
    void GetCenter(plat::math::Vector3* center) override;

    // Materials: 0, or 19 for a number outside 1 to the count.
    int GetMaterial(unsigned n, plat::gfx::Material& out) const;
    int SetMaterial(unsigned n, const plat::gfx::Material& material);
    int SetMaterialColor(unsigned n, float r, float g, float b, float a);
    int SetMaterialEnabled(unsigned n, bool enabled);
    int GetTextureName(unsigned n, std::string& out) const;
    // A name without a folder takes the owner's.
    int SetTexture(unsigned n, const std::string& name);
    int ScaleTexture(unsigned n, float su, float sv);
    int TranslateTexture(unsigned n, float tu, float tv);
    int RotateTexture(unsigned n, float angle);
    // (u, v) becomes (uA + u (uB - uA), vA + v (vB - vA)).
    int ChangeTextureMapping(unsigned n, float uA, float vA, float uB, float vB);
    // Frees the per-material arrays (giving back their textures) and makes count empty ones.
    void AllocateMaterials(unsigned count);
    // Drawing material = material x colour x material colour, for this frame and its subtree.
    void ApplyObjectColor(const plat::gfx::ColorValue& color);
    unsigned GetMaterialCount() const { return static_cast<unsigned>(m_materials.size()); }
    const Material* GetMaterialRecord(unsigned n) const;

    // Placement, each in front of the local matrix.
    void Move(float dx, float dy, float dz);
    void Rotate(float yaw, float pitch, float roll);
    void Scale(float sx, float sy, float sz);
    void SetAnimationTransform(const plat::math::Vector3& translation, const plat::math::Quaternion& rotation,
                               const plat::math::Vector3& scale);
    // Stores the frame animator (owned; a previous one is not deleted) and resets the local
    // matrix: an animated frame is placed by its animation alone.
    void SetAnimator(CGrObjectXFileFrameAnimator* animator);
    CGrObjectXFileFrameAnimator* GetAnimator() const { return m_animator; }
    // Brings this frame (after its parent or owner) and its subtree up to date.
    void UpdateWorldMatrix();
    void UpdateWorldMatrixFrom(const plat::math::Matrix& parentWorld);
    void UpdateChildren(const plat::math::Matrix& world);
    // The point (the origin without one) in world space; nothing without an out point.
    void TransformPoint(const plat::math::Vector3* point, plat::math::Vector3* out);
    // Widens the box by the mesh boxes of the subtree carried by the frames' transforms and m.
    void AccumulateBounds(plat::math::Vector3& boxMin, plat::math::Vector3& boxMax,
                          const plat::math::Matrix& m);

    // By name, without regard to case.
    CGrObjectXFileFrame* FindChild(const std::string& name) const;
    CGrObjectXFileFrame* FindDescendant(const std::string& name) const;
    CGrObjectXFileFrame* FindFirstFrameWithMesh();

    // The mesh and its cache name; the caller took the reference of a named mesh. A mesh given
    // without a name is the frame's own, released once when it is replaced or freed.
    void SetMesh(plat::mesh::Mesh* mesh, const std::string& name);
    // The mesh replaced by a copy in the vertex format, shared through the mesh cache under the
    // mesh name + "/" + the format in decimal (a lit copy starts white): 0, or 50 when the copy
    // cannot be made. The tree form converts the subtree too.
    int ConvertToFVF(std::uint32_t fvf);
    int ConvertTreeToFVF(std::uint32_t fvf);
    // The shadow mesh; without one, none when the owner has shadow meshes, else the mesh.
    plat::mesh::Mesh* GetShadowMesh() const;
    void SetShadowMesh(CGrObjectXFileFrame* frame);
    void SetLightTexture(const std::string& name);
    // Makes the new frame (of another object) a copy of this one with its subtree.
    void CopyTo(CGrObjectXFileFrame* frame);
    void FreeResources();

    // Loading from the X file: the frame's children, transform and meshes; path is the parent's
    // path (the file name for a top-level frame), folder completes texture names. 0 or a code.
    int Load(const std::string& path, const plat::math::Matrix* parentMatrix, plat::gfx::Device* device,
             const plat::mesh::XFileData& data, const std::string& folder);
    // The mesh of the frame path, from the cache or read once: 0, 10, or 50 when it cannot be
    // brought to the 32-byte layout.
    int LoadMesh(const std::string& path, plat::gfx::Device* device, const plat::mesh::XFileData& data,
                 const std::string& folder);
    // Shadow meshes from the frames of the same name in a companion model, or from the volume
    // frames of this model ("svolume" in their names).
    void AttachShadowMeshes(CGrObjectXFile* companion);
    void AttachShadowVolumes(CGroupableObject* p);

    // Drawing: the frame and its subtree (alpha and disabled frames skip theirs), through the
    // owner's shader, and as a member of the alpha parts group.
    void Render(plat::gfx::Device* device) override;
    void RenderWithShader(plat::gfx::Device* device) override;
    void RenderByGroup(plat::gfx::Device* device) override;
    // One material's faces from the mesh's buffers, with the lightmap coordinates as a second
    // stream when wanted and present: 0, or 101.
    int DrawSubset(unsigned subset, bool lightmapCoordinates, plat::gfx::Device* device);

    // Tangent frames for the mesh of this frame (after its children's): 0, or 114 without a mesh
    // or when they cannot be made. The copies are shared by the name + "/tangent".
    int ComputeTangents();
    // The "vertex" lights baked into the vertex colours of the lit layout: 0, or 48 when the
    // mesh is in another layout or cannot be locked. Disabled frames and their subtrees are left.
    int CalculateVertexLighting();
    int CalculateTreeVertexLighting();
    // The world area of the mesh's triangles; 0 without a mesh.
    float GetArea();

    // Picking with the ray in the parent's space: the hits of this frame and its subtree carried
    // into the parent's space. Disabled frames, alpha frames without "intersect" in their name
    // and frames with "nointersect" in it are not hit.
    int Intersect(const plat::math::Vector3& origin, const plat::math::Vector3& direction,
                  std::vector<plat::math::Vector3>* points, std::vector<plat::math::Vector2>* coordinates,
                  int* count);
    // The information line of this frame and its subtree.
    void AppendInfo(std::string& text) const;

    void AddChild(CGrObjectXFileFrame* child) { m_children.push_back(child); }
    const std::vector<CGrObjectXFileFrame*>& GetChildren() const { return m_children; }
    const std::string& GetName() const { return m_name; }
    CGrObjectXFileFrame* GetParent() const { return m_parent; }
    CGrObjectXFile* GetOwner() const { return m_owner; }
    plat::mesh::Mesh* GetMesh() const { return m_mesh; }
    const std::string& GetMeshName() const { return m_meshName; }
    const std::string& GetShadowMeshName() const { return m_shadowMeshName; }
    CGrObjectXFileFrame* GetShadowSource() const { return m_shadowSource; }

    bool m_moved = false;
    bool m_worldDirty = true;
    plat::gfx::Texture* m_lightmapTexture = nullptr;
    plat::gfx::VertexBuffer* m_lightmapCoordinates = nullptr;
    plat::math::Matrix m_localMatrix;
    plat::math::Matrix m_worldMatrix;
    plat::math::Matrix m_animationMatrix;
    bool m_enabled = true;
    bool m_alpha = false;
    bool m_tangent = false;
    plat::gfx::Texture* m_lightTexture = nullptr;
    // Set by the instancing manager: while set, the batch draws this frame.
    CInstancingBatch* m_instancingBatch = nullptr;

private:
    Material* At(unsigned n) { return n >= 1 && n <= m_materials.size() ? &m_materials[n - 1] : nullptr; }
    const Material* At(unsigned n) const {
        return n >= 1 && n <= m_materials.size() ? &m_materials[n - 1] : nullptr;
    }
    void UpdateDrawingMaterial(Material& m) const;
    void FreeMaterials();

    std::vector<CGrObjectXFileFrame*> m_children;
    std::string m_meshName;
    std::string m_shadowMeshName;
    std::string m_name;
    CGrObjectXFileFrame* m_parent;
    CGrObjectXFile* m_owner;
    CGrObjectXFileFrameAnimator* m_animator = nullptr;
    plat::math::Vector3 m_movedOffset;
    plat::mesh::Mesh* m_mesh = nullptr;
    // The mesh came without a cache name: the frame holds its one reference.
    bool m_ownsMesh = false;
    plat::mesh::Mesh* m_shadowMesh = nullptr;
    CGrObjectXFileFrame* m_shadowSource = nullptr;
    std::vector<Material> m_materials;
    std::string m_lightTextureName;
};

} // namespace graphic
