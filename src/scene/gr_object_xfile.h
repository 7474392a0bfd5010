#pragma once
// The scene object of a model read from an X file: a tree of frames, each with an optional mesh
// and its materials. Loading goes through the mesh cache's X-file templates (one loaded object
// per file name that every later object of the file copies) and its frame meshes (one per frame
// path, shared by reference count).
#include "scene/gr_object_base.h"
#include "scene/gr_object_xfile_frame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace graphic {

class CGrObjectXFile : public CGrObjectBase {
public:
    CGrObjectXFile() = default;
    // Deletes the frames with their subtrees.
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
    // The last top-level frame of that name.
    CGrObjectXFileFrame* FindTopFrame(const std::string& name) const;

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

    void AddFrame(CGrObjectXFileFrame* frame) { m_frames.push_back(frame); }
    const std::vector<CGrObjectXFileFrame*>& GetFrames() const { return m_frames; }
    const std::string& GetFileName() const { return m_fileName; }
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
    int LoadFile(plat::gfx::Device* device, const std::string& fileName);
    void AttachShadows(plat::gfx::Device* device);

    std::vector<CGrObjectXFileFrame*> m_frames;
    std::string m_fileName;
    plat::gfx::ColorValue m_color{1, 1, 1, 1};
};

} // namespace graphic
