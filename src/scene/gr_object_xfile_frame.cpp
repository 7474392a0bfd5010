/*
 * Manages one node of a model's frame tree: its materials, its transforms and the textures and
 * meshes it refers to. The placement methods change the local or animation matrix and mark the
 * world matrix stale; UpdateWorldMatrix then brings stale parents up to date first and carries the
 * result down through the children. Material changes go through UpdateDrawingMaterial or
 * ApplyObjectColor, which rebuild the tinted material from the untinted one. Cached meshes and
 * textures are counted by name, so whoever stores such a name must take a reference and later give
 * it back under the same name. CopyTo takes references for a second frame, and FreeResources
 * returns those a frame holds.
 */
#include "scene/gr_object_xfile_frame.h"

#include "core/string_helpers.h"
#include "renderer/geometry.h"
#include "renderer/graphic.h"
#include "renderer/instancing.h"
#include "renderer/mesh_cache.h"
#include "renderer/texture_manager.h"
#include "scene/gr_object_xfile.h"
#include "scene/gr_object_xfile_animator.h"
#include "scene/radiosity.h"

namespace graphic {

namespace gfx = plat::gfx;
namespace math = plat::math;
using math::Vector3;

namespace {

// Gives null for an empty name or without a manager. The request is made under the same name that
// ReleaseFrameTexture later uses, so the two must stay paired.
gfx::Texture* RequestFrameTexture(const std::string& name) {
    if (name.empty() || !g_textureManager)
        return nullptr;
    g_textureManager->RequestTexture(name, false, 0, true, false);
    return g_textureManager->GetTexture(name);
}

void ReleaseFrameTexture(const std::string& name) {
    if (!name.empty() && g_textureManager)
        g_textureManager->ReleaseTexture(name, false);
}

void ReleaseCachedMesh(const std::string& name) {
    if (!name.empty() && g_meshCache)
        g_meshCache->ReleaseMesh(name);
}

// The sizes are compared first, so names of different length are told apart without building two
// lower-case copies.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ToLower(a) == ToLower(b);
}

void AddCachedMeshReference(const std::string& name) {
    if (!name.empty() && g_meshCache)
        g_meshCache->AddMeshReference(name);
}

} // namespace

CGrObjectXFileFrame::CGrObjectXFileFrame(const std::string& name, CGrObjectXFile* owner,
                                         CGrObjectXFileFrame* parent)
    : m_name(name), m_parent(parent), m_owner(owner) {}

// The resources go back before the children are deleted. Each child's destructor does the same for
// its own subtree, so deleting the top frame frees the whole branch.
CGrObjectXFileFrame::~CGrObjectXFileFrame() {
    if (g_radiosity)
        g_radiosity->ForgetFrame(this);
    FreeResources();
    for (CGrObjectXFileFrame* child : m_children)
        delete child;
    m_children.clear();
}

const CGrObjectXFileFrame::Material* CGrObjectXFileFrame::GetMaterialRecord(unsigned n) const {
    return At(n);
}

// The drawing material is always rebuilt from the untouched material, so repeated colour changes
// do not pile up. An owner colour of 0.5 and a material colour of 0.5 leave a quarter of a
// multiplied channel. The second product reads from a copy, which keeps its source apart from its
// destination. Without an owner, white stands in and changes nothing.
void CGrObjectXFileFrame::UpdateDrawingMaterial(Material& m) const {
    const gfx::ColorValue white{1, 1, 1, 1};
    const gfx::ColorValue& owner = m_owner ? m_owner->GetColor() : white;
    MultiplyMaterialColor(m.drawing, m.material, owner);
    gfx::Material tinted = m.drawing;
    MultiplyMaterialColor(m.drawing, tinted, m.color);
}

// Hands out the material as it was set, without the owner's or the material's colour multiplied
// in.
int CGrObjectXFileFrame::GetMaterial(unsigned n, gfx::Material& out) const {
    const Material* m = At(n);
    if (!m)
        return kBadMaterial;
    out = m->material;
    return 0;
}

int CGrObjectXFileFrame::SetMaterial(unsigned n, const gfx::Material& material) {
    Material* m = At(n);
    if (!m)
        return kBadMaterial;
    // The colour set by SetMaterialColor stays in force, so the new material is tinted with it at
    // once.
    m->material = material;
    UpdateDrawingMaterial(*m);
    return 0;
}

int CGrObjectXFileFrame::SetMaterialColor(unsigned n, float r, float g, float b, float a) {
    Material* m = At(n);
    if (!m)
        return kBadMaterial;
    m->color = {r, g, b, a};
    UpdateDrawingMaterial(*m);
    return 0;
}

int CGrObjectXFileFrame::SetMaterialEnabled(unsigned n, bool enabled) {
    Material* m = At(n);
    if (!m)
        return kBadMaterial;
    m->enabled = enabled;
    return 0;
}

int CGrObjectXFileFrame::GetTextureName(unsigned n, std::string& out) const {
    const Material* m = At(n);
    if (!m)
        return kBadMaterial;
    out = m->textureName;
    return 0;
}

int CGrObjectXFileFrame::SetTexture(unsigned n, const std::string& name) {
    Material* m = At(n);
    if (!m)
        return kBadMaterial;
    ReleaseFrameTexture(m->textureName);
    std::string full = name;
    // Only a bare name is completed: with the folder "data/", "wall.dds" becomes "data/wall.dds",
    // while "walls/wall.dds" stays as given. An empty name also stays empty and leaves the
    // material without a texture.
    if (!name.empty() && name.find_first_of("/\\") == std::string::npos && m_owner)
        full = m_owner->GetFolder() + name;
    m->textureName = full;
    m->texture = RequestFrameTexture(full);
    return 0;
}

// Replaces the texture matrix, as the translate, rotate and mapping calls do. They do not add up:
// scaling and then translating leaves the translation alone.
int CGrObjectXFileFrame::ScaleTexture(unsigned n, float su, float sv) {
    Material* m = At(n);
    if (!m)
        return kBadMaterial;
    m->textureMatrix = math::MatrixScaling(su, sv, 1);
    m->textureMatrixOn = true;
    return 0;
}

int CGrObjectXFileFrame::TranslateTexture(unsigned n, float tu, float tv) {
    Material* m = At(n);
    if (!m)
        return kBadMaterial;
    m->textureMatrix = math::MatrixIdentity();
    // Two-component coordinates are translated by the third row.
    m->textureMatrix.m[2][0] = tu;
    m->textureMatrix.m[2][1] = tv;
    m->textureMatrixOn = true;
    return 0;
}

int CGrObjectXFileFrame::RotateTexture(unsigned n, float angle) {
    Material* m = At(n);
    if (!m)
        return kBadMaterial;
    m->textureMatrix = math::MatrixRotationZ(angle);
    m->textureMatrixOn = true;
    return 0;
}

int CGrObjectXFileFrame::ChangeTextureMapping(unsigned n, float uA, float vA, float uB, float vB) {
    Material* m = At(n);
    if (!m)
        return kBadMaterial;
    math::Matrix shift = math::MatrixIdentity();
    shift.m[2][0] = uA;
    shift.m[2][1] = vA;
    // Coordinates are row vectors, so the left factor acts first: scale, then shift. With uA 0.25
    // and uB 0.75 the scale is 0.5, and u = 1 becomes 0.5 + 0.25 = 0.75. The reverse order would
    // scale the shift too.
    m->textureMatrix = math::MatrixScaling(uB - uA, vB - vA, 1) * shift;
    m->textureMatrixOn = true;
    return 0;
}

// The names are what the references are counted by, so they must be given back before the records
// are cleared.
void CGrObjectXFileFrame::FreeMaterials() {
    for (Material& m : m_materials)
        ReleaseFrameTexture(m.textureName);
    m_materials.clear();
}

void CGrObjectXFileFrame::AllocateMaterials(unsigned count) {
    FreeMaterials();
    m_materials.assign(count, Material{});
}

// Uses the colour passed in instead of asking the owner, and hands the same colour down, so the
// whole subtree is tinted alike. Each material's own colour is multiplied in afterwards.
void CGrObjectXFileFrame::ApplyObjectColor(const gfx::ColorValue& color) {
    for (Material& m : m_materials) {
        MultiplyMaterialColor(m.drawing, m.material, color);
        gfx::Material tinted = m.drawing;
        MultiplyMaterialColor(m.drawing, tinted, m.color);
    }
    for (CGrObjectXFileFrame* child : m_children)
        child->ApplyObjectColor(color);
}

// The matrix product puts the shift in front, so it acts along the frame's own, already turned and
// scaled axes. The summed offset is a plain total of the arguments: after a scale by 2, Move(1, 0,
// 0) shifts by 2 in the parent's space but adds 1 to the offset.
void CGrObjectXFileFrame::Move(float dx, float dy, float dz) {
    m_movedOffset = m_movedOffset + Vector3{dx, dy, dz};
    m_localMatrix = math::MatrixTranslation(dx, dy, dz) * m_localMatrix;
    m_worldDirty = true;
}

void CGrObjectXFileFrame::Rotate(float yaw, float pitch, float roll) {
    m_localMatrix = math::MatrixRotationYawPitchRoll(yaw, pitch, roll) * m_localMatrix;
    m_worldDirty = true;
}

void CGrObjectXFileFrame::Scale(float sx, float sy, float sz) {
    m_localMatrix = math::MatrixScaling(sx, sy, sz) * m_localMatrix;
    m_worldDirty = true;
}

// The pose is kept apart from the local matrix, so each call replaces the last pose and nothing
// accumulates over time.
void CGrObjectXFileFrame::SetAnimationTransform(const Vector3& translation, const math::Quaternion& rotation,
                                                const Vector3& scale) {
    m_animationMatrix = math::MatrixTransformation(&scale, &rotation, &translation);
    m_worldDirty = true;
}

// The reset also happens for null: taking an animator off leaves the identity and does not bring
// an earlier transform back.
void CGrObjectXFileFrame::SetAnimator(CGrObjectXFileFrameAnimator* animator) {
    m_animator = animator;
    m_localMatrix = math::MatrixIdentity();
}

void CGrObjectXFileFrame::UpdateWorldMatrixFrom(const math::Matrix& parentWorld) {
    // For an alpha frame each recalculation counts as a move, which GetMovedFlag reports until the
    // flag is cleared.
    if (m_alpha)
        m_moved = true;
    m_worldMatrix = m_localMatrix * parentWorld;
    if (m_animator) {
        // The animator must run before the product, since it writes m_animationMatrix through
        // SetAnimationTransform. That call also sets m_worldDirty again, so a frame whose
        // animation is running is recalculated at the next query as well.
        m_animator->Update();
        m_worldMatrix = m_animationMatrix * m_worldMatrix;
    }
    UpdateChildren(m_worldMatrix);
}

void CGrObjectXFileFrame::UpdateChildren(const math::Matrix& world) {
    for (CGrObjectXFileFrame* child : m_children)
        child->UpdateWorldMatrixFrom(world);
}

// Works upward first: a stale parent updates itself, which recurses as far as the stale chain
// reaches. The flag is cleared at the start because a running animator may set it again further
// down, and clearing it last would lose that.
void CGrObjectXFileFrame::UpdateWorldMatrix() {
    m_worldDirty = false;
    if (m_parent) {
        if (m_parent->m_worldDirty)
            m_parent->UpdateWorldMatrix();
        // A parent that was just updated has already passed through this frame once. The second
        // pass does no harm to the animation, as its time base has moved and hardly any time has
        // elapsed.
        UpdateWorldMatrixFrom(m_parent->m_worldMatrix);
        return;
    }
    if (!m_owner) {
        UpdateWorldMatrixFrom(math::MatrixIdentity());
        return;
    }
    // The bounds are brought up to date before the owner's world matrix is read, so the frames
    // start from the matrix as it stands after that step.
    if (m_owner->m_boundsDirty)
        m_owner->UpdateBounds();
    const math::Matrix ownerWorld = m_owner->m_worldMatrix;
    UpdateWorldMatrixFrom(ownerWorld);
}

void CGrObjectXFileFrame::TransformPoint(const Vector3* point, Vector3* out) {
    if (!out)
        return;
    if (m_worldDirty)
        UpdateWorldMatrix();
    *out = math::Vec3TransformCoord(point ? *point : Vector3{}, m_worldMatrix);
}

void CGrObjectXFileFrame::GetCenter(Vector3* center) {
    if (m_worldDirty)
        UpdateWorldMatrix();
    // The middle is found in local space and only then transformed: a box from x = 2 to x = 6
    // gives 2 + 4 * 0.5 = 4.
    const Vector3 middle = m_boxMin + (m_boxMax - m_boxMin) * 0.5f;
    if (center)
        *center = math::Vec3TransformCoord(middle, m_worldMatrix);
}

// Builds its own chain of matrices from m instead of reading the world matrices, and does not
// advance the animators. The box is only ever widened, so the caller must give it suitable
// starting values.
void CGrObjectXFileFrame::AccumulateBounds(Vector3& boxMin, Vector3& boxMax, const math::Matrix& m) {
    math::Matrix a = m_localMatrix * m;
    if (m_animator)
        a = m_animationMatrix * a;
    if (m_mesh)
        for (int k = 0; k < 8; ++k) {
            // The bits of k choose the corner: k = 5 takes the greatest x, the least y and the
            // greatest z. All eight are needed, since a rotation can make any of them the
            // outermost.
            const Vector3 c = math::Vec3TransformCoord({(k & 1) ? m_boxMax.x : m_boxMin.x,
                                                        (k & 2) ? m_boxMax.y : m_boxMin.y,
                                                        (k & 4) ? m_boxMax.z : m_boxMin.z},
                                                       a);
            boxMin = math::Vec3Minimize(boxMin, c);
            boxMax = math::Vec3Maximize(boxMax, c);
        }
    for (CGrObjectXFileFrame* child : m_children)
        child->AccumulateBounds(boxMin, boxMax, a);
}

CGrObjectXFileFrame* CGrObjectXFileFrame::FindChild(const std::string& name) const {
    for (CGrObjectXFileFrame* child : m_children)
        if (SameName(child->m_name, name))
            return child;
    return nullptr;
}

// Searches depth first: a child's whole subtree comes before its next sibling. With duplicate
// names, a deep match in an early branch wins over a direct child further on.
CGrObjectXFileFrame* CGrObjectXFileFrame::FindDescendant(const std::string& name) const {
    for (CGrObjectXFileFrame* child : m_children) {
        if (SameName(child->m_name, name))
            return child;
        if (CGrObjectXFileFrame* found = child->FindDescendant(name))
            return found;
    }
    return nullptr;
}

CGrObjectXFileFrame* CGrObjectXFileFrame::FindFirstFrameWithMesh() {
    if (m_mesh)
        return this;
    for (CGrObjectXFileFrame* child : m_children)
        if (CGrObjectXFileFrame* found = child->FindFirstFrameWithMesh())
            return found;
    return nullptr;
}

void CGrObjectXFileFrame::SetMesh(plat::mesh::Mesh* mesh, const std::string& name) {
    // The reference of the current mesh goes back: by name for a cached one, once for our own.
    if (!m_meshName.empty())
        ReleaseCachedMesh(m_meshName);
    else if (m_ownsMesh && m_mesh && m_mesh != mesh)
        m_mesh->Release();
    m_ownsMesh = false;
    // The same name given again: the release above returned the old reference and the caller's new
    // one takes its place, so one remains and the pointer stays.
    if (!name.empty() && name == m_meshName)
        return;
    m_mesh = mesh;
    m_meshName = name;
    m_ownsMesh = mesh && name.empty();
}

plat::mesh::Mesh* CGrObjectXFileFrame::GetShadowMesh() const {
    if (m_shadowMesh)
        return m_shadowMesh;
    if (m_owner && m_owner->m_shadowFlag)
        return nullptr;
    return m_mesh;
}

void CGrObjectXFileFrame::SetShadowMesh(CGrObjectXFileFrame* frame) {
    // Every shadow mesh set took a reference of its name, the frame's own mesh included: it
    // goes back whenever the shadow mesh is replaced.
    if (m_shadowMesh)
        ReleaseCachedMesh(m_shadowMeshName);
    // A missing frame, or one without a mesh, just takes the shadow mesh off; its reference has
    // gone back by now.
    if (!frame || !frame->m_mesh) {
        m_shadowMeshName.clear();
        m_shadowMesh = nullptr;
        return;
    }
    m_shadowMeshName = frame->m_meshName;
    m_shadowMesh = frame->m_mesh;
    // A mesh without a cache name gets no reference here, so its pointer holds only as long as the
    // source frame keeps that mesh.
    AddCachedMeshReference(m_shadowMeshName);
    if (m_owner && m_owner->m_volumeFlag)
        m_shadowSource = frame;
}

// The name is used as given, with no folder put in front. An empty one only removes the current
// light texture.
void CGrObjectXFileFrame::SetLightTexture(const std::string& name) {
    if (!m_lightTextureName.empty()) {
        ReleaseFrameTexture(m_lightTextureName);
        m_lightTexture = nullptr;
    }
    m_lightTexture = RequestFrameTexture(name);
    m_lightTextureName = name;
}

// The target must be newly made: its mesh and shadow mesh fields are overwritten without giving
// back anything they held.
void CGrObjectXFileFrame::CopyTo(CGrObjectXFileFrame* f) {
    f->m_alpha = m_alpha;
    f->m_worldMatrix = m_worldMatrix;
    for (int k = 0; k < 8; ++k)
        f->m_corners[k] = m_corners[k];
    for (int k = 0; k < 6; ++k)
        f->m_planes[k] = m_planes[k];
    f->m_worldDirty = m_worldDirty;
    f->m_animationMatrix = m_animationMatrix;
    f->m_lightTexture = m_lightTexture;
    f->m_enabled = m_enabled;
    f->m_boxMin = m_boxMin;
    f->m_boxMax = m_boxMax;
    f->m_meshName = m_meshName;
    f->m_movedOffset = m_movedOffset;
    f->m_moved = m_moved;
    f->m_changed = m_changed;
    f->m_shown = m_shown;
    f->m_inView = m_inView;
    f->m_localMatrix = m_localMatrix;
    if (m_animator) {
        // Each frame needs an animator of its own, because the play position lives there. It is
        // also entered in the new owner's list, so that settings for that whole object reach it.
        auto* animator = new CGrObjectXFileFrameAnimator();
        m_animator->CopyTo(animator, f);
        f->SetAnimator(animator);
        if (f->m_owner && f->m_owner->GetAnimator())
            f->m_owner->GetAnimator()->AddFrameAnimator(animator, animator->GetLength());
    }

    f->AllocateMaterials(GetMaterialCount());
    for (unsigned i = 0; i < m_materials.size(); ++i) {
        // Copying the record copies the texture pointer but takes no reference. The request below
        // adds the one that the new frame's FreeMaterials will give back.
        f->m_materials[i] = m_materials[i];
        // A material without a texture still has a name (the folder): it is not asked for.
        if (m_materials[i].texture)
            RequestFrameTexture(m_materials[i].textureName);
    }
    if (m_alpha && g_graphic)
        g_graphic->AddObjectToGroup(GROUP_ALPHA_XFILE_PARTS, f);
    f->m_lightmapTexture = m_lightmapTexture;
    // The lightmap is known to the manager by a name made from its pointer; FreeResources builds
    // the same name to release it.
    if (m_lightmapTexture && g_textureManager)
        RequestFrameTexture(CTextureManager::MakePointerName(m_lightmapTexture));
    // Assigned directly, not through SetMesh: m_meshName is already filled in, so SetMesh would
    // release a reference under that name and return before storing the pointer.
    f->m_mesh = m_mesh;
    if (m_mesh) {
        // A mesh of our own has no name to share by: the copy takes a reference of its own.
        if (m_meshName.empty()) {
            m_mesh->AddRef();
            f->m_ownsMesh = true;
        } else {
            AddCachedMeshReference(m_meshName);
        }
    }
    f->m_shadowMesh = m_shadowMesh;
    f->m_shadowMeshName = m_shadowMeshName;
    if (m_shadowMesh)
        AddCachedMeshReference(m_shadowMeshName);
    for (CGrObjectXFileFrame* child : m_children) {
        auto* copy = new CGrObjectXFileFrame(child->m_name, f->m_owner, f);
        child->CopyTo(copy);
        f->m_children.push_back(copy);
    }
}

// Pointers and names are cleared as their references go back, so the destructor can call this
// again after an earlier call without releasing them twice. The children are left alone.
void CGrObjectXFileFrame::FreeResources() {
    if (m_instancingBatch) {
        m_instancingBatch->m_members.erase(this);
        m_instancingBatch = nullptr;
    }
    if (m_animator) {
        // The object's list holds bare pointers, so the animator must leave it before it is
        // deleted.
        if (m_owner && m_owner->GetAnimator())
            m_owner->GetAnimator()->RemoveFrameAnimator(m_animator);
        delete m_animator;
        m_animator = nullptr;
    }
    if (m_alpha && g_graphic && !m_groups.empty())
        g_graphic->RemoveObjectFromGroups(this);
    FreeMaterials();
    if (m_lightmapTexture && g_textureManager)
        ReleaseFrameTexture(CTextureManager::MakePointerName(m_lightmapTexture));
    m_lightmapTexture = nullptr;
    ReleaseFrameTexture(m_lightTextureName);
    m_lightTextureName.clear();
    m_lightTexture = nullptr;
    if (m_shadowMesh)
        ReleaseCachedMesh(m_shadowMeshName);
    m_shadowMesh = nullptr;
    m_shadowMeshName.clear();
    // A named mesh goes back to the cache and an owned one is released directly. Mixing the two
    // would upset the count of a mesh that other frames share.
    if (m_mesh) {
        if (!m_meshName.empty())
            ReleaseCachedMesh(m_meshName);
        else if (m_ownsMesh)
            m_mesh->Release();
    }
    m_mesh = nullptr;
    m_meshName.clear();
    m_ownsMesh = false;
    gfx::SafeRelease(m_lightmapCoordinates);
}

} // namespace graphic
