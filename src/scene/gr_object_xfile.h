#pragma once
// The scene object of a model read from an X file: a tree of frames, each with an optional mesh
// and its materials. Loading goes through the mesh cache's X-file templates (one loaded object
// per file name that every later object of the file copies) and its frame meshes (one per frame
// path, shared by reference count).
#include "scene/gr_object_base.h"
#include "scene/gr_object_xfile_animator.h"
#include "scene/gr_object_xfile_frame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace graphic {

class CGrObjectXFile : public CGrObjectBase {
public:
    CGrObjectXFile() = default;
    // Deletes the animator and the frames with their subtrees.
    ~CGrObjectXFile() override;
    CGrObjectXFile(const CGrObjectXFile&) = delete;
    CGrObjectXFile& operator=(const CGrObjectXFile&) = delete;

    int GetType() override { return OBJECT_XFILE; }
    // The frames hold the device resources.
    void ReleaseResources() override {}
    void Render(plat::gfx::Device* device) override;
    // The base's bounds, then the world matrices of every frame.
    void UpdateBounds() override;

    // Loads the file: through the template cache (always 0), or, without it, by reading the
    // file (0, or 10 with the frames read before the failure).
    int Load(plat::gfx::Device* device, const std::string& fileName, bool animatorWanted, bool throughCache);
    // The first frame of that name anywhere in the tree, depth first, without regard to case.
    CGrObjectXFileFrame* FindFrame(const std::string& name) const;
    // Frame paths: names joined by "/" from a top-level frame (the last of that name), each
    // further name the first child of that name; case is ignored, empty names are skipped.
    CGrObjectXFileFrame* FindFrameByPath(const std::string& path) const;

    // Operations on the frame at a path: 0, 26 when no frame has the path, 19 for a material
    // number outside the frame's materials.
    int GetFrameTexture(const std::string& path, unsigned n, std::string& name) const;
    int SetFrameTexture(const std::string& path, unsigned n, const std::string& name);
    int GetFrameMaterial(const std::string& path, unsigned n, plat::gfx::Material& material) const;
    int SetFrameMaterial(const std::string& path, unsigned n, const plat::gfx::Material& material);
    int GetFrameMaterialCount(const std::string& path, unsigned* count) const;
    int ScaleFrameTexture(const std::string& path, unsigned n, float su, float sv);
    int TranslateFrameTexture(const std::string& path, unsigned n, float tu, float tv);
    int RotateFrameTexture(const std::string& path, unsigned n, float angle);
    int ChangeFrameTextureMapping(const std::string& path, unsigned n, float uA, float vA, float uB,
                                  float vB);
    int RotateFrame(const std::string& path, float yaw, float pitch, float roll);
    int MoveFrame(const std::string& path, float dx, float dy, float dz);
    int ScaleFrame(const std::string& path, float sx, float sy, float sz);
    int TransformFramePoint(const std::string& path, const plat::math::Vector3* point,
                            plat::math::Vector3* out);
    int EnableFrame(const std::string& path, bool enabled);
    // "*" tints material n of every frame that has one.
    int SetFrameMaterialColor(const std::string& path, unsigned n, float r, float g, float b, float a);
    // Every frame's path, a frame before its descendants.
    std::vector<std::string> GetFrameNames() const;
    // Appends a line per frame: its name and the world centre of its box.
    void GetInfo(std::string& text) const;
    // The ray's hits on the frames' meshes in world space, nearest first, with the texture
    // coordinates there; the count, reset first, grows by the hits. 1 on a hit, else 0.
    int Intersect(const plat::math::Vector3& origin, const plat::math::Vector3& direction,
                  std::vector<plat::math::Vector3>* points, std::vector<plat::math::Vector2>* coordinates,
                  int* count);

    // Makes the target a copy of this object (a template): frames, materials and transforms its
    // own, meshes and textures shared.
    void CopyTo(CGrObjectXFile* target);
    // The file name up to and including its last backslash; empty without one.
    std::string GetFolder() const;
    const plat::gfx::ColorValue& GetColor() const { return m_color; }
    // Tints every frame's drawing materials.
    void SetColor(float r, float g, float b, float a);
    // The vertex format of the first top-level frame's mesh; 0 without one.
    std::uint32_t GetMeshFVF() const;
    // Every frame's mesh in the vertex format: 0, or 48 when a frame's conversion failed.
    int ConvertMeshesToFVF(std::uint32_t fvf);
    // Tangent frames for every frame's mesh: 0, or 114 when a top-level frame answered nonzero.
    int ComputeTangents();
    // Every mesh in the lit layout, its colours baked from the "vertex" lights: 0, or 48.
    int CalculateVertexLighting();

    void AddFrame(CGrObjectXFileFrame* frame) { m_frames.push_back(frame); }
    const std::vector<CGrObjectXFileFrame*>& GetFrames() const { return m_frames; }
    const std::string& GetFileName() const { return m_fileName; }
    // Plays, stops and seeks the whole model; null when no animator was wanted.
    CGrObjectXFileAnimator* GetAnimator() const { return m_animator; }
    void SetFileName(const std::string& name) { m_fileName = name; }

    // Set by the game objects; read by the renderer's batching.
    bool m_noBatching = false;
    // The object has shadow meshes of its own: a frame without one casts no shadow.
    bool m_shadowFlag = false;
    // The shadow meshes come from the file's own volume frames.
    bool m_volumeFlag = false;
    // The fog-of-war level of every frame comes from the object's position.
    bool m_floorFromPosition = false;

private:
    int LoadFile(plat::gfx::Device* device, const std::string& fileName, bool animatorWanted);
    int LoadAnimationSet(const plat::mesh::XFileData& set, bool animatorWanted);
    void AttachShadows(plat::gfx::Device* device);

    CGrObjectXFileAnimator* m_animator = nullptr;
    std::vector<CGrObjectXFileFrame*> m_frames;
    std::string m_fileName;
    plat::gfx::ColorValue m_color{1, 1, 1, 1};
};

} // namespace graphic
