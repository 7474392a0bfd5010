// Reading X files into frame trees: the object's file load through the template cache, the
// frames' transforms and children, the meshes shared by frame path, and the shadow meshes of
// companion files and volume frames.
#include "core/console.h"
#include "core/exceptions.h"
#include "core/file_cache.h"
#include "core/file_system.h"
#include "platform/mesh/mesh_geometry.h"
#include "platform/mesh/x_file.h"
#include "platform/mesh/x_file_error.h"
#include "platform/mesh/x_mesh_loader.h"
#include "renderer/graphic.h"
#include "renderer/mesh_cache.h"
#include "renderer/texture_manager.h"
#include "scene/gr_object_xfile.h"

#include <algorithm>
#include <cstring>

namespace graphic {

namespace gfx = plat::gfx;
namespace math = plat::math;
namespace mesh = plat::mesh;
using math::Vector3;

namespace {

constexpr int kLoadFailed = 10;
constexpr int kConversionFailed = 50;
// What the parser reads of a name.
constexpr std::size_t kNameBuffer = 512;

std::string ReadName(const mesh::XFileData& data) {
    std::string name = data.GetName();
    if (name.size() >= kNameBuffer)
        name.resize(kNameBuffer - 1);
    return name;
}

// Case counts, and a text shorter than the prefix does not match: "Bip01" and "bi" both fail
// against "bip".
bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Meshes of these frames (bones, effect anchors, light helpers) are not drawn.
bool SkipsMeshes(const std::string& frameName) {
    for (const char* prefix : {"bip", "barrel", "jet", "light_source", "light_target"})
        if (StartsWith(frameName, prefix))
            return true;
    return false;
}

bool IsAlphaFormat(gfx::Format format) {
    return format == plat::image::FMT_A8R8G8B8 || format == plat::image::FMT_A1R5G5B5 ||
           format == plat::image::FMT_DXT3 || format == plat::image::FMT_DXT5;
}

} // namespace

// Takes the child objects in file order, which matters: a mesh is keyed by the name the frame has
// at that moment, and a wrapper passes on only a matrix read before its nested frame. The path
// grows by one name a level, so the mesh of "turret" under "hull" in tank.x gets the key
// "tank.x/hull/turret".
int CGrObjectXFileFrame::Load(const std::string& path, const math::Matrix* parentMatrix, gfx::Device* device,
                              const mesh::XFileData& data, const std::string& folder) {
    for (std::size_t i = 0; i < data.GetChildren(); ++i) {
        const mesh::XFileData* child = data.GetChild(i);
        if (!child)
            return mesh::kResultInvalidData;
        const mesh::Guid& type = child->GetType();
        if (type == mesh::TID_D3DRMMesh) {
            // Only the mesh is passed over; the frame keeps its transform and its child frames are
            // still read.
            if (SkipsMeshes(m_name))
                continue;
            if (const int result = LoadMesh(path, device, *child, folder); result != 0)
                return result;
        } else if (type == mesh::TID_D3DRMFrameTransformMatrix) {
            const auto bytes = child->Lock();
            if (bytes.size() < sizeof(math::Matrix))
                return mesh::kResultInvalidData;
            math::Matrix m;
            std::memcpy(m.Data(), bytes.data(), sizeof m);
            child->Unlock();
            // Inside a wrapper the outer matrix is multiplied in on the right, so the one
            // remaining frame carries the transforms of both levels.
            m_localMatrix = parentMatrix ? m * *parentMatrix : m;
        } else if (type == mesh::TID_D3DRMFrame) {
            const std::string childName = ReadName(*child);
            int result = 0;
            if (!StartsWith(m_name, "Axis")) {
                auto* frame = new CGrObjectXFileFrame(childName, m_owner, this);
                // Linked into the tree before it is read, so a child that fails partway is still
                // reached through its parent.
                m_children.push_back(frame);
                result = frame->Load(path + "/" + m_name, nullptr, device, *child, folder);
            } else {
                // A wrapper: the child is read into this frame, its transform after ours.
                m_name = childName;
                // A copy, because the nested call overwrites m_localMatrix while it still reads
                // the wrapper's matrix through the pointer. "Axis01" holding "wheel" ends up as
                // one frame named "wheel"; a further frame in the wrapper then becomes an ordinary
                // child, unless the new name also starts with "Axis".
                const math::Matrix wrapper = m_localMatrix;
                result = Load(path, &wrapper, device, *child, folder);
            }
            // A positive code from a child, such as 10 from its mesh, does not stop this frame:
            // the remaining children are still read. Only a negative one is passed up.
            if (result < 0)
                return result;
        }
    }
    return 0;
}

// Gets the mesh from the cache by frame path, or reads, converts, sorts and measures it and stores
// it there. Both ways end in a filled record, from which the frame's box and materials are set, so
// a shared mesh and a fresh one give the same frame.
int CGrObjectXFileFrame::LoadMesh(const std::string& path, gfx::Device* device, const mesh::XFileData& data,
                                  const std::string& folder) {
    const std::string name = path + "/" + m_name;
    // A second mesh of the frame: the first one stays, without a second reference.
    if (m_mesh && name == m_meshName)
        return 0;
    CMeshCache::MeshData record;
    if (g_meshCache && g_meshCache->AddMeshReference(name)) {
        record = *g_meshCache->FindMesh(name);
    } else {
        // The frame can hold a mesh under another name, since a wrapper takes its child's name
        // between two meshes. With nothing cached under the new name, the mesh it has stays.
        if (m_mesh)
            return 0;
        mesh::MeshRef loaded;
        std::vector<std::uint32_t> adjacency;
        std::vector<mesh::ExtendedMaterial> materials;
        if (mesh::Failed(mesh::LoadMeshFromXof(data, mesh::MESH_MANAGED, device, loaded.Out(), &adjacency,
                                               &materials)))
            return kLoadFailed;
        // Brings whatever the file holds to one common vertex layout before it is cached, so the
        // frames sharing it need not check.
        if (loaded->GetFVF() != kMeshVertexFvf) {
            mesh::MeshRef clone;
            if (mesh::Failed(loaded->CloneMeshFVF(mesh::MESH_MANAGED, kMeshVertexFvf, device, clone.Out())))
                return kConversionFailed;
            loaded = std::move(clone);
        }
        // Sorting by attribute puts the faces of one material next to each other; it needs the
        // adjacency the loader returned.
        if (mesh::Failed(
                loaded->OptimizeInplace(mesh::MESHOPT_ATTRSORT, adjacency.data(), nullptr, nullptr, nullptr)))
            return kLoadFailed;
        void* vertices = nullptr;
        if (mesh::Failed(loaded->LockVertexBuffer(mesh::LOCK_READONLY, &vertices)))
            return kLoadFailed;
        const mesh::HResult box =
            mesh::ComputeBoundingBox(static_cast<const Vector3*>(vertices), loaded->GetNumVertices(),
                                     loaded->GetNumBytesPerVertex(), &record.boxMin, &record.boxMax);
        // The unlock comes first in the test, so the buffer is released even when the box could
        // not be computed.
        if (mesh::Failed(loaded->UnlockVertexBuffer()) || mesh::Failed(box))
            return kLoadFailed;
        // Materials beyond the record's fixed array are dropped.
        record.materialCount =
            static_cast<int>(std::min<std::size_t>(materials.size(), CMeshCache::kMaxMaterials));
        for (int i = 0; i < record.materialCount; ++i) {
            record.materials[i].material = materials[i].material;
            // The record holds 127 characters and the terminator.
            const std::string& file = materials[i].textureFilename;
            const std::size_t length = std::min<std::size_t>(file.size(), CMeshCache::kTextureNameSize - 1);
            std::memcpy(record.materials[i].textureName, file.data(), length);
            record.materials[i].textureName[length] = '\0';
        }
        record.mesh = loaded.Get();
        if (!g_meshCache || !g_meshCache->StoreMesh(name, record, false))
            return kLoadFailed;
        // Given up only after the cache has accepted the record. On every earlier return the local
        // reference still releases the mesh.
        loaded.Detach();
    }
    m_mesh = record.mesh;
    m_meshName = name;
    // The mesh belongs to the cache, which counts its users by name; the frame must not release it
    // as its own.
    m_ownsMesh = false;
    m_boxMin = record.boxMin;
    m_boxMax = record.boxMax;

    AllocateMaterials(static_cast<unsigned>(record.materialCount));
    for (int i = 0; i < record.materialCount; ++i) {
        Material& m = m_materials[static_cast<std::size_t>(i)];
        m.material = record.materials[i].material;
        // The ambient colour follows the diffuse one, and the drawing copy is taken afterwards so
        // that it has the change too.
        m.material.ambient = m.material.diffuse;
        m.drawing = m.material;
        const std::string file = record.materials[i].textureName;
        m.textureName = folder + file;
        if (!file.empty() && g_textureManager) {
            // The request goes before the lookup. A material without a file name skips both, as
            // its path would be the bare folder.
            g_textureManager->RequestTexture(m.textureName, false, 0, true, false);
            m.texture = g_textureManager->GetTexture(m.textureName);
            CTextureManager::TextureEntry entry;
            // Testing m_alpha first lets the frame join the alpha group once, however many of its
            // textures have an alpha format. A texture whose info cannot be had does not count.
            if (!m_alpha && g_textureManager->GetTextureInfo(m.textureName, &entry) == 0 &&
                IsAlphaFormat(entry.format)) {
                m_alpha = true;
                if (g_graphic)
                    g_graphic->AddObjectToGroup(GROUP_ALPHA_XFILE_PARTS, this);
            }
        }
        m.textureMatrix = math::MatrixIdentity();
        m.textureMatrixOn = false;
        m.enabled = true;
        m.color = {1, 1, 1, 1};
    }
    return 0;
}

// Pairs frames by name alone, wherever they stand in the companion's tree. A frame without a
// namesake is passed over, but its children are still tried.
void CGrObjectXFileFrame::AttachShadowMeshes(CGrObjectXFile* companion) {
    if (CGrObjectXFileFrame* namesake = companion->FindFrame(m_name))
        SetShadowMesh(namesake);
    for (CGrObjectXFileFrame* child : m_children)
        child->AttachShadowMeshes(companion);
}

// Finds each frame's volume by name, with p the owner one level up: the object for a root, the
// parent frame below it. "turret" under "hull" first looks for "turretsvolume" among the children
// of "hull", then for "hullsvolume" beside "hull", taking the first frame with a mesh there. A
// root searches the object by path.
void CGrObjectXFileFrame::AttachShadowVolumes(CGroupableObject* p) {
    // The search starts at the second character, so "hullsvolume" is a volume frame but a frame
    // named just "svolume" is not.
    if (m_name.find("svolume", 1) != std::string::npos) {
        // A volume frame is never drawn, lit or picked.
        m_enabled = false;
        for (CGrObjectXFileFrame* child : m_children)
            child->AttachShadowVolumes(this);
        return;
    }
    if (p->GetType() == OBJECT_XFILE_FRAME) {
        auto* parentFrame = static_cast<CGrObjectXFileFrame*>(p);
        if (CGrObjectXFileFrame* volume = parentFrame->FindChild(m_name + "svolume")) {
            SetShadowMesh(volume);
        } else if (m_parent && m_parent->m_parent) {
            if (CGrObjectXFileFrame* uncle = m_parent->m_parent->FindChild(m_parent->m_name + "svolume"))
                SetShadowMesh(uncle->FindFirstFrameWithMesh());
        }
    } else if (p->GetType() == OBJECT_XFILE) {
        if (CGrObjectXFileFrame* volume =
                static_cast<CGrObjectXFile*>(p)->FindFrameByPath(m_name + "svolume"))
            SetShadowMesh(volume->FindFirstFrameWithMesh());
    }
    for (CGrObjectXFileFrame* child : m_children)
        child->AttachShadowVolumes(this);
}

// With the cache, objects are copies of one template per file name. On a hit neither the device
// nor animatorWanted is used: the call that first read the file settled them.
int CGrObjectXFile::Load(gfx::Device* device, const std::string& fileName, bool animatorWanted,
                         bool throughCache) {
    if (!throughCache || !g_meshCache)
        return LoadFile(device, fileName, animatorWanted);
    if (auto* cached = dynamic_cast<CGrObjectXFile*>(g_meshCache->FindXFileTemplate(fileName))) {
        cached->CopyTo(this);
        return 0;
    }
    // The first object of a file reads it into a template that every later one copies; a
    // failed read leaves what it got (the reason is in the log) and is not tried again.
    auto* loaded = new CGrObjectXFile();
    // The template has to bypass the cache: it is not stored yet, so a cached load would miss
    // again and start another template without end.
    loaded->Load(device, fileName, animatorWanted, false);
    if (!g_meshCache->StoreXFileTemplate(fileName, loaded)) {
        delete loaded;
        return kLoadFailed;
    }
    loaded->CopyTo(this);
    loaded->m_shown = false;
    return 0;
}

// Sets of one file share a single object animator, made by the first set that wants one. An
// animation that cannot be set up is dropped and the rest go on, so the file still loads.
int CGrObjectXFile::LoadAnimationSet(const mesh::XFileData& set, bool animatorWanted) {
    if (!m_animator && animatorWanted)
        m_animator = new CGrObjectXFileAnimator();
    for (std::size_t i = 0; i < set.GetChildren(); ++i) {
        const mesh::XFileData* child = set.GetChild(i);
        if (!child)
            return kLoadFailed;
        if (child->GetType() != mesh::TID_D3DRMAnimation)
            continue;
        // Frame animators play even without the object's animator; only the script control
        // through it is then missing.
        auto* animator = new CGrObjectXFileFrameAnimator();
        // Init looks up the named frame in this object, so the frames have to stand before the set
        // in the file. After a success the animator is left to its frame; after a failure it is
        // detached and deleted here.
        if (animator->Init(this, *child) == 0)
            animator->Start(0);
        else
            delete animator;
    }
    return 0;
}

// From the cache's Get to its Release, errors are put in result instead of returned, so the bytes
// are released on each of those paths and stay available while the parser's objects are read.
int CGrObjectXFile::LoadFile(gfx::Device* device, const std::string& fileName, bool animatorWanted) {
    m_fileName = fileName;
    mesh::XFile parser;
    try {
        parser.RegisterStandardTemplates();
    } catch (const mesh::XFileError&) {
        return kLoadFailed;
    }
    if (!g_fileCache)
        return kLoadFailed;
    const unsigned char* bytes = nullptr;
    try {
        bytes = g_fileCache->Get(fileName);
    } catch (const CFileSysException& e) {
        if (g_console)
            g_console->Print(e.GetMessage(), true, true);
        return kLoadFailed;
    }
    const std::uint32_t size = g_fileCache->GetSize(fileName);
    std::unique_ptr<mesh::XFileEnumObject> file;
    int result = 0;
    if (mesh::Failed(parser.CreateEnumObject(std::string_view(reinterpret_cast<const char*>(bytes), size),
                                             &file, nullptr)))
        result = kLoadFailed;
    const std::string folder = GetFolder();
    // Testing result first keeps a failed CreateEnumObject from reaching the empty file pointer,
    // and ends the loop at the first error.
    for (std::size_t i = 0; result == 0 && i < file->GetChildren(); ++i) {
        const mesh::XFileData* object = file->GetChild(i);
        if (!object) {
            result = kLoadFailed;
            break;
        }
        const mesh::Guid& type = object->GetType();
        if (type == mesh::TID_D3DRMFrame) {
            auto* frame = new CGrObjectXFileFrame(ReadName(*object), this, nullptr);
            m_frames.push_back(frame);
            if (frame->Load(fileName, nullptr, device, *object, folder) != 0)
                result = kLoadFailed;
        } else if (type == mesh::TID_D3DRMMesh) {
            // A mesh outside any frame gets a frame of its own; in map.x its cache key is
            // "map.x/frame/terrain".
            auto* frame = new CGrObjectXFileFrame("terrain", this, nullptr);
            m_frames.push_back(frame);
            if (frame->LoadMesh(fileName + "/frame", device, *object, folder) != 0)
                result = kLoadFailed;
        } else if (type == mesh::TID_D3DRMAnimationSet) {
            result = LoadAnimationSet(*object, animatorWanted);
        }
    }
    g_fileCache->Release(fileName);
    if (result != 0)
        return result;

    // Starts inside out, minimum above maximum, so that the first real corner replaces both ends.
    // A file without meshes gives nothing to replace them with.
    m_boxMin = {1e20f, 1e20f, 1e20f};
    m_boxMax = {-1e20f, -1e20f, -1e20f};
    // The box is taken in the first pose of the animation.
    if (m_animator) {
        m_animator->Stop();
        m_animator->Seek(0);
        m_animator->Update();
        m_animator->Play();
    }
    for (CGrObjectXFileFrame* frame : m_frames)
        frame->AccumulateBounds(m_boxMin, m_boxMax, math::MatrixIdentity());
    m_boundsDirty = true;
    // Comes last because shadows are matched by frame name, which needs the finished tree.
    AttachShadows(device);
    return 0;
}

// A companion file wins; only without one are volumes sought among the object's own frames, and
// then only if the file name has "_svolume.x" past its first character.
void CGrObjectXFile::AttachShadows(gfx::Device* device) {
    // The companion's name comes before the name's last ".x": units\tank.x has units\tank_shadow.x.
    const std::size_t dot = m_fileName.rfind(".x");
    std::string companion = m_fileName;
    // Without a ".x" the addition goes in front: "tank" gives "_shadowtank".
    companion.insert(dot == std::string::npos ? 0 : dot, "_shadow");
    if (g_fileSystem && g_fileSystem->FileExists(companion)) {
        CGrObjectXFile shadows;
        // No animator is wanted, and the cache lets later objects reuse the companion. Its first
        // read comes through here as well and looks for tank_shadow_shadow.x, so the chain ends at
        // the first name with no file.
        shadows.Load(device, companion, false, true);
        for (CGrObjectXFileFrame* frame : m_frames)
            frame->AttachShadowMeshes(&shadows);
        m_shadowFlag = true;
        return;
    }
    if (m_fileName.find("_svolume.x", 1) != std::string::npos) {
        m_shadowFlag = true;
        m_volumeFlag = true;
        for (CGrObjectXFileFrame* frame : m_frames)
            frame->AttachShadowVolumes(this);
    }
}

} // namespace graphic
