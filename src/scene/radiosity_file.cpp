// Saving the registered objects' lightmaps to a lightmap file and loading them back.
#include "core/core.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/texture_io.h"
#include "renderer/graphic.h"
#include "renderer/texture_manager.h"
#include "scene/gr_object_triangles.h"
#include "scene/gr_object_xfile.h"
#include "scene/radiosity.h"
#include "scene/vertex_lighter.h"

#include <algorithm>
#include <cstring>

namespace graphic {

namespace gfx = plat::gfx;
namespace mesh = plat::mesh;
using plat::math::Vector2;

namespace {

bool NameHas(const std::string& name, const char* part) {
    return name.find(part) != std::string::npos;
}

// A frame whose maps are saved and loaded: enabled and without "nolight" (its subtree follows it).
bool FrameSaved(const CGrObjectXFileFrame* frame) {
    return frame->m_enabled && !NameHas(frame->GetName(), "nolight");
}

// The frames of the subtree that have a lightmap, children before their parent.
void CollectMappedFrames(CGrObjectXFileFrame* frame, std::vector<CGrObjectXFileFrame*>& out) {
    // A frame that is not saved ends the walk, so its children are left out even if they have
    // lightmaps.
    if (!FrameSaved(frame))
        return;
    // This order decides the order of the maps in the file. ApplyToFrame walks children first too
    // and takes the maps one after another, so the two walks must stay alike.
    for (CGrObjectXFileFrame* child : frame->GetChildren())
        CollectMappedFrames(child, out);
    if (frame->m_lightmapTexture && frame->GetMesh())
        out.push_back(frame);
}

// Whether a map record can hold the frame's name and its coordinates.
bool MapWritable(const CGrObjectXFileFrame* frame) {
    // Expects a frame from CollectMappedFrames, since the mesh is used without a test. The buffer
    // must hold 8 bytes, a pair of floats, for each mesh vertex.
    const gfx::VertexBuffer* buffer = frame->m_lightmapCoordinates;
    return frame->GetName().size() <= kLightmapMapNameLimit && buffer &&
           buffer->Desc().size >= std::uint64_t{frame->GetMesh()->GetNumVertices()} * 8;
}

// The row count comes from LightmapRows because it depends on the format; the pitch is the length
// of one such row in bytes.
std::uint32_t LightmapDataSize(std::uint32_t format, std::uint32_t height, std::uint32_t pitch) {
    return LightmapRows(format, height) * pitch;
}

// The textures of a lit object, in the order its maps name them.
void AppendObjectTextures(CGrObjectBase* object, std::vector<gfx::Texture*>& out) {
    if (object->GetType() == OBJECT_TRIANGLES) {
        if (gfx::Texture* t = static_cast<CGrObjectTriangles*>(object)->GetLightmapTexture())
            out.push_back(t);
    } else if (object->GetType() == OBJECT_XFILE) {
        std::vector<CGrObjectXFileFrame*> frames;
        for (CGrObjectXFileFrame* frame : static_cast<CGrObjectXFile*>(object)->GetFrames())
            CollectMappedFrames(frame, frames);
        // Leaves out frames whose map could not be written, so that they alone do not bring a
        // texture into the file.
        for (CGrObjectXFileFrame* frame : frames)
            if (MapWritable(frame))
                out.push_back(frame->m_lightmapTexture);
    }
}

// Adds a texture once, compared by pointer. One that is null or cannot be described or locked is
// left out, and KeyOf then gives 0 for it.
void AddTableEntry(std::vector<LightmapTextureEntry>& table, gfx::Texture* texture) {
    if (!texture || std::any_of(table.begin(), table.end(),
                                [&](const LightmapTextureEntry& e) { return e.texture == texture; }))
        return;
    gfx::SurfaceDesc desc;
    gfx::LockedRect locked;
    // The lock serves to learn the pitch, which the level description does not supply, and is
    // given back at once.
    if (gfx::Failed(texture->GetLevelDesc(0, &desc)) ||
        gfx::Failed(texture->LockRect(0, &locked, nullptr, gfx::LOCK_READONLY)))
        return;
    texture->UnlockRect(0);
    LightmapTextureEntry entry;
    entry.width = desc.width;
    entry.height = desc.height;
    entry.format = static_cast<std::uint32_t>(desc.format);
    entry.pitch = static_cast<std::uint32_t>(locked.pitch);
    entry.dataSize = LightmapDataSize(entry.format, entry.height, entry.pitch);
    // Keys count up from 1 in table order, which leaves 0 free to mean that a texture is not in
    // the table. A texture rejected above uses up no key.
    entry.key = static_cast<std::uint32_t>(table.size() + 1);
    entry.name = CTextureManager::MakePointerName(texture);
    entry.texture = texture;
    table.push_back(std::move(entry));
}

std::uint32_t KeyOf(const std::vector<LightmapTextureEntry>& table, const gfx::Texture* texture) {
    for (const LightmapTextureEntry& e : table)
        if (e.texture == texture)
            return e.key;
    return 0;
}

// The lightmap coordinates of a triangle object's 40-byte vertices.
std::vector<Vector2> TriangleCoordinates(mesh::Mesh* m) {
    std::vector<Vector2> pairs;
    void* data = nullptr;
    // The format check guarantees the 40-byte vertices that the offsets below assume. A mesh of
    // another format, or one that cannot be locked, gives an empty list, and the caller then
    // writes the object without a map.
    if (m->GetFVF() != kLightmapMeshVertexFvf ||
        mesh::Failed(m->LockVertexBuffer(mesh::LOCK_READONLY, &data)))
        return pairs;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    pairs.resize(m->GetNumVertices());
    // The pair is the last 8 bytes of the vertex: that of vertex 2 starts at 2 * 40 + 32 = 112.
    for (std::uint32_t i = 0; i < m->GetNumVertices(); ++i)
        std::memcpy(&pairs[i], bytes + std::size_t{i} * 40 + 32, sizeof(Vector2));
    m->UnlockVertexBuffer();
    return pairs;
}

// A frame's lightmap coordinates, one pair per mesh vertex; empty when its buffer is short.
std::vector<Vector2> FrameCoordinates(CGrObjectXFileFrame* frame) {
    std::vector<Vector2> pairs;
    const std::uint32_t count = frame->GetMesh()->GetNumVertices();
    gfx::VertexBuffer* buffer = frame->m_lightmapCoordinates;
    void* data = nullptr;
    // The size is checked in 64 bits before the 32-bit length is passed to Lock. A failure leaves
    // the list empty, which SaveLightmaps takes as no map for this frame.
    if (!buffer || buffer->Desc().size < std::uint64_t{count} * 8 ||
        gfx::Failed(buffer->Lock(0, count * 8, &data, gfx::LOCK_READONLY)))
        return pairs;
    pairs.resize(count);
    std::memcpy(pairs.data(), data, std::size_t{count} * 8);
    buffer->Unlock();
    return pairs;
}

} // namespace

// Uses the same filter as the object loop of SaveLightmaps, a lightmap size other than 0, so that
// the maps written there find their textures in this table.
void CRadiosity::CollectSavedTextures(std::vector<LightmapTextureEntry>& table) {
    table.clear();
    std::vector<gfx::Texture*> textures;
    for (CGrObjectBase* object : m_objects)
        if (object->m_lightmapSize != 0)
            AppendObjectTextures(object, textures);
    for (gfx::Texture* texture : textures)
        AddTableEntry(table, texture);
}

// Numbers the merge list's textures before those of the triangle list. Frames that share a merged
// texture lead to one entry.
void CRadiosity::CollectLightmapTextures(std::vector<LightmapTextureEntry>& table) {
    table.clear();
    for (CGrObjectXFileFrame* frame : m_mergeList)
        AddTableEntry(table, frame->m_lightmapTexture);
    for (CGrObjectTriangles* object : m_triangleList)
        AddTableEntry(table, object->GetLightmapTexture());
}

// Builds the body in memory, textures first and then one record per lit object in registration
// order. Loading pairs records with objects by that order alone, so the same objects must be
// registered in the same order then.
int CRadiosity::SaveLightmaps(const std::string& fileName, bool compress) {
    CollectSavedTextures(m_textureTable);
    CLightmapBodyWriter writer;
    for (const LightmapTextureEntry& entry : m_textureTable) {
        gfx::LockedRect locked;
        if (gfx::Failed(entry.texture->LockRect(0, &locked, nullptr, gfx::LOCK_READONLY))) {
            // Written without pixels so that the maps still find their key.
            std::vector<std::uint8_t> none(entry.dataSize, 0);
            writer.AddTexture(entry.width, entry.height, entry.format, entry.pitch, entry.key, none.data(),
                              entry.dataSize);
            continue;
        }
        writer.AddTexture(entry.width, entry.height, entry.format, entry.pitch, entry.key,
                          static_cast<const std::uint8_t*>(locked.bits), entry.dataSize);
        entry.texture->UnlockRect(0);
    }

    std::uint32_t objectCount = 0;
    for (CGrObjectBase* object : m_objects) {
        // Unlit objects are neither written nor counted; ApplyLoadedLightmaps passes over them in
        // the same way, which keeps the positions in step.
        if (object->m_lightmapSize == 0)
            continue;
        ++objectCount;
        const auto type = static_cast<std::uint32_t>(object->GetType());
        if (type == OBJECT_TRIANGLES) {
            auto* triangles = static_cast<CGrObjectTriangles*>(object);
            std::vector<Vector2> pairs;
            if (triangles->GetLightmapTexture() && triangles->GetMesh())
                pairs = TriangleCoordinates(triangles->GetMesh());
            // An object without usable coordinates still gets its record, with no maps, because
            // leaving it out would shift the objects after it onto the wrong records. The count
            // must equal the AddMap calls that follow.
            writer.AddObject(type, pairs.empty() ? 0 : 1);
            if (!pairs.empty())
                writer.AddMap(KeyOf(m_textureTable, triangles->GetLightmapTexture()), "triangle",
                              pairs.data(), static_cast<std::uint32_t>(pairs.size()));
        } else if (type == OBJECT_XFILE) {
            std::vector<CGrObjectXFileFrame*> frames;
            for (CGrObjectXFileFrame* frame : static_cast<CGrObjectXFile*>(object)->GetFrames())
                CollectMappedFrames(frame, frames);
            // The maps are gathered before anything is written, since the object record states
            // their number first and frames may still drop out here.
            std::vector<std::pair<CGrObjectXFileFrame*, std::vector<Vector2>>> maps;
            for (CGrObjectXFileFrame* frame : frames) {
                if (frame->GetName().size() > kLightmapMapNameLimit) {
                    if (g_console)
                        g_console->Print(FormatText("CRadiosity::SaveMap Error: Frame name too long! '%s'",
                                                    frame->GetName().c_str()),
                                         false, true);
                    // The frame is left out and saving goes on. When loading, its name does not
                    // match the next map, so it is passed over there too.
                    continue;
                }
                std::vector<Vector2> pairs = FrameCoordinates(frame);
                if (!pairs.empty())
                    maps.emplace_back(frame, std::move(pairs));
            }
            writer.AddObject(type, static_cast<std::uint32_t>(maps.size()));
            for (const auto& [frame, pairs] : maps)
                writer.AddMap(KeyOf(m_textureTable, frame->m_lightmapTexture), frame->GetName(), pairs.data(),
                              static_cast<std::uint32_t>(pairs.size()));
        } else {
            // Other types get an empty record as a placeholder that holds their position in the
            // list.
            writer.AddObject(type, 0);
        }
    }

    std::string message;
    const std::vector<std::uint8_t> file = MakeLightmapFile(
        writer.Body(), objectCount, static_cast<std::uint32_t>(m_textureTable.size()), compress, &message);
    if (!message.empty() && g_console)
        g_console->Print(message, false, true);
    if (!g_fileSystem)
        return kLightmapSaveFailed;
    // The file is complete in memory before the output is opened. Commit comes last, so an
    // exception while writing leaves the existing file in place.
    try {
        std::unique_ptr<CReplacingFile> out = g_fileSystem->CreateReplacing(fileName);
        out->Write(file.data(), static_cast<std::uint32_t>(file.size()));
        out->Commit();
    } catch (const CFileSysException&) {
        return kLightmapSaveFailed;
    }
    return 0;
}

// Reads and checks the whole file before an object is touched, then creates the textures, hands
// them to the objects and drops those without a user. A texture that cannot be made is skipped and
// does not fail the load.
int CRadiosity::LoadLightmaps(const std::string& fileName) {
    // The absence of a file system is reported like a missing file.
    if (!g_fileSystem || !g_fileSystem->FileExists(fileName))
        return kLightmapFileMissing;
    std::vector<std::uint8_t> data;
    try {
        std::unique_ptr<CStream> in = g_fileSystem->OpenFileForReading(fileName);
        data.resize(in->GetSize());
        // A short read counts as a failure, since the parser is to see the complete file.
        if (in->Read(data.data(), static_cast<std::uint32_t>(data.size())) != data.size())
            return kLightmapReadFailed;
    } catch (const CFileSysException&) {
        return kLightmapReadFailed;
    }
    LightmapFileContents contents;
    std::string reason;
    if (ReadLightmapFile(data.data(), data.size(), contents, reason) != LightmapReadResult::Ok) {
        if (g_console)
            g_console->Print(reason + " (" + fileName + ")", false, true);
        return kLightmapFileDamaged;
    }
    // From here on the pixels are read from contents.body, so the raw file need not stay in memory
    // while the textures are made.
    data = {};

    // The textures, registered under their pointer names and freed with their last user.
    m_textureTable.clear();
    m_loadedTextures.clear();
    const std::int32_t detail = m_settings.LightmapDetail;
    for (const LightmapTextureRecord& record : contents.textures) {
        // A format for which no row length is known is passed over. Maps that name the key of such
        // a record get a null texture from LoadedTexture.
        if (LightmapRowBytes(record.format, record.width) == 0 || !g_textureManager)
            continue;
        const auto format = static_cast<gfx::Format>(record.format);
        gfx::Texture* texture = nullptr;
        if (g_textureManager->CreateTexture(record.width, record.height, 1, 0, format, gfx::POOL_MANAGED,
                                            &texture) != 0)
            continue;
        gfx::LockedRect locked;
        if (gfx::Failed(texture->LockRect(0, &locked, nullptr, 0))) {
            texture->Release();
            continue;
        }
        // Limits the rows to those the record has bytes for: 8192 bytes at a pitch of 256 are 32
        // rows, even if the height asks for 64. A pitch of 0 gives no rows and avoids the
        // division.
        const std::uint32_t rows = std::min(LightmapRows(record.format, record.height),
                                            record.pitch ? record.dataSize / record.pitch : 0);
        // The file's pitch and that of the new texture may differ. The copy takes the shorter one,
        // and source and target advance by their own, so no row runs into the next.
        const std::uint32_t rowBytes =
            std::min<std::uint32_t>(record.pitch, static_cast<std::uint32_t>(locked.pitch));
        for (std::uint32_t r = 0; r < rows; ++r)
            std::memcpy(static_cast<std::uint8_t*>(locked.bits) + std::size_t{r} * locked.pitch,
                        contents.body.data() + record.pixels + std::size_t{r} * record.pitch, rowBytes);
        texture->UnlockRect(0);

        LightmapTextureEntry entry;
        entry.width = record.width;
        entry.height = record.height;
        entry.format = record.format;
        entry.pitch = record.pitch;
        entry.dataSize = record.dataSize;
        // A detail of 2 or more divides both sides by it: 256 x 128 at detail 4 becomes 64 x 32.
        // The full-size texture is then just the source of a filtered copy.
        if (detail >= 2) {
            const std::uint32_t w = record.width / detail, h = record.height / detail;
            gfx::Texture* small = nullptr;
            gfx::Surface *from = nullptr, *to = nullptr;
            // A side smaller than the detail divides to 0; no texture is made and the record is
            // skipped.
            const bool made =
                w > 0 && h > 0 &&
                g_textureManager->CreateTexture(w, h, 1, 0, format, gfx::POOL_MANAGED, &small) == 0;
            // The chain stops at the first failure, so later calls do not run on missing surfaces
            // and the pointers not reached stay null for the releases below.
            bool copied = made && gfx::Succeeded(texture->GetSurfaceLevel(0, &from)) &&
                          gfx::Succeeded(small->GetSurfaceLevel(0, &to)) &&
                          gfx::Succeeded(
                              gfx::LoadSurfaceFromSurface(to, nullptr, from, nullptr, gfx::FILTER_LINEAR, 0));
            gfx::SafeRelease(from);
            gfx::SafeRelease(to);
            // The large texture goes whether or not the copy succeeded. On failure the record is
            // left without a texture and does not fall back to full size.
            texture->Release();
            texture = nullptr;
            // Locked to read the pitch of the smaller texture, which the table entry needs
            // together with its new sides.
            if (copied && gfx::Succeeded(small->LockRect(0, &locked, nullptr, gfx::LOCK_READONLY))) {
                small->UnlockRect(0);
                entry.width = w;
                entry.height = h;
                entry.pitch = static_cast<std::uint32_t>(locked.pitch);
                entry.dataSize = LightmapDataSize(record.format, h, entry.pitch);
                texture = small;
            } else {
                gfx::SafeRelease(small);
                continue;
            }
        }
        entry.key = record.key;
        entry.texture = texture;
        entry.name = CTextureManager::MakePointerName(texture);
        // The name is made from the pointer, so ApplyToFrame can build it again from the texture
        // and request it from the manager.
        g_textureManager->AddTexture(entry.name, texture);
        g_textureManager->MarkFreeWhenUnused(entry.name);
        // Kept under the key from the file, not a new number, because the maps refer to their
        // texture by that key.
        m_loadedTextures.emplace_back(record.key, texture);
        m_textureTable.push_back(std::move(entry));
    }

    ApplyLoadedLightmaps(contents);

    // A texture no frame asked for lives on in the triangle objects that hold it, or goes.
    for (const LightmapTextureEntry& entry : m_textureTable) {
        // The table has entries only if there is a texture manager, because the loop above skips
        // the records without one; the manager needs no further test here.
        CTextureManager::TextureEntry info;
        if (g_textureManager->GetTextureInfo(entry.name, &info) == 0 && info.refCount == 0)
            g_textureManager->DeleteTexture(entry.name);
    }
    // Both lists hold plain pointers without a reference of their own, so they must not outlive
    // the load.
    m_textureTable.clear();
    m_loadedTextures.clear();
    return 0;
}

// Pairs the i-th lit object with the i-th record and stops at the shorter list. Surplus objects
// keep the lightmaps they have, and surplus records are ignored.
int CRadiosity::ApplyLoadedLightmaps(const LightmapFileContents& contents) {
    std::vector<CGrObjectBase*> lit;
    for (CGrObjectBase* object : m_objects)
        if (object->m_lightmapSize != 0)
            lit.push_back(object);
    const std::size_t n = std::min(lit.size(), contents.objects.size());
    for (std::size_t i = 0; i < n; ++i) {
        CGrObjectBase* object = lit[i];
        const LightmapObjectRecord& record = contents.objects[i];
        // A type that differs skips this pair alone; the following ones still go by position.
        if (static_cast<std::uint32_t>(object->GetType()) != record.type)
            continue;
        if (record.type == OBJECT_TRIANGLES) {
            auto* triangles = static_cast<CGrObjectTriangles*>(object);
            // The coordinates in the file belong to the vertices of a prepared mesh. A mesh
            // already in that format is not prepared again; one that cannot be prepared is passed
            // over.
            if (triangles->GetFVF() != kLightmapMeshVertexFvf &&
                (!g_vertexLighter || g_vertexLighter->PrepareLightmapMesh(object) != 0))
                continue;
            ApplyToTriangles(triangles, record, contents);
        } else if (record.type == OBJECT_XFILE) {
            auto* xfile = static_cast<CGrObjectXFile*>(object);
            if (xfile->GetMeshFVF() != kLightmapMeshVertexFvf &&
                (!g_vertexLighter || g_vertexLighter->PrepareLightmapMesh(object) != 0))
                continue;
            // One counter runs through all top frames of the object, as their maps follow each
            // other in a single record.
            std::size_t counter = 0;
            for (CGrObjectXFileFrame* frame : xfile->GetFrames())
                ApplyToFrame(frame, record, counter, contents);
        }
    }
    return 0;
}

namespace {

gfx::Texture* LoadedTexture(const std::vector<std::pair<std::uint32_t, gfx::Texture*>>& loaded,
                            std::uint32_t key) {
    for (const auto& [k, texture] : loaded)
        if (k == key)
            return texture;
    return nullptr;
}

} // namespace

// Sets the texture first and then writes the coordinates into the mesh vertices. When the
// coordinates do not fit the mesh, the texture is set and the vertices keep what they had.
void CRadiosity::ApplyToTriangles(CGrObjectTriangles* object, const LightmapObjectRecord& record,
                                  const LightmapFileContents& contents) {
    mesh::Mesh* m = object->GetMesh();
    if (record.maps.empty() || !m)
        return;
    const LightmapMapRecord& map = record.maps.front();
    gfx::Texture* texture = LoadedTexture(m_loadedTextures, map.key);
    // The object gets a reference of its own for a new texture. If it already has this one, the
    // block is skipped so that no second reference is added.
    if (texture != object->GetLightmapTexture()) {
        if (texture)
            texture->AddRef();
        object->SetLightmapTexture(texture);
    }
    object->SetTextureObject(texture, 2);
    object->EnableSlot(2, true);

    // From version 1 on a map has one pair per vertex; before that it has one entry per face with
    // three corners. A mesh of 12 faces and 36 vertices needs a count of 36 in the first case and
    // 12 in the second.
    const bool pairs = contents.version >= 1;
    if (m->GetFVF() != kLightmapMeshVertexFvf ||
        map.count != (pairs ? m->GetNumVertices() : m->GetNumFaces()))
        return;
    void* vertexData = nullptr;
    void* indexData = nullptr;
    if (mesh::Failed(m->LockVertexBuffer(0, &vertexData)))
        return;
    if (mesh::Failed(m->LockIndexBuffer(mesh::LOCK_READONLY, &indexData))) {
        m->UnlockVertexBuffer();
        return;
    }
    auto* vertices = static_cast<std::uint8_t*>(vertexData);
    const auto* indices = static_cast<const std::uint16_t*>(indexData);
    const std::uint32_t vertexCount = m->GetNumVertices();
    if (pairs) {
        for (std::uint32_t i = 0; i < map.count; ++i) {
            const Vector2 t = contents.Pair(map, i);
            // Overwrites bytes 32 to 39 of the vertex and leaves position, normal and texture
            // coordinates alone.
            std::memcpy(vertices + std::size_t{i} * 40 + 32, &t, sizeof t);
        }
    } else {
        for (std::uint32_t j = 0; j < map.count; ++j) {
            float u[3], v[3];
            contents.FaceEntry(map, j, u, v);
            for (int k = 0; k < 3; ++k) {
                // Face entries reach their vertices through the index buffer, so a vertex used by
                // several faces ends with the pair written last. An index beyond the vertex count
                // is skipped to keep the write inside the buffer.
                const std::uint16_t corner = indices[3 * j + k];
                if (corner >= vertexCount)
                    continue;
                const float t[2] = {u[k], v[k]};
                std::memcpy(vertices + std::size_t{corner} * 40 + 32, t, sizeof t);
            }
        }
    }
    m->UnlockIndexBuffer();
    m->UnlockVertexBuffer();
}

// Takes the maps of the record in turn, in the children-first order in which they were saved. The
// counter is shared by the whole walk and moves on once a frame has received its coordinates.
void CRadiosity::ApplyToFrame(CGrObjectXFileFrame* frame, const LightmapObjectRecord& record,
                              std::size_t& counter, const LightmapFileContents& contents) {
    if (NameHas(frame->GetName(), "nolight"))
        return;
    for (CGrObjectXFileFrame* child : frame->GetChildren())
        ApplyToFrame(child, record, counter, contents);
    mesh::Mesh* m = frame->GetMesh();
    if (record.maps.empty() || counter >= record.maps.size() || !m)
        return;
    const LightmapMapRecord& map = record.maps[counter];
    // A frame without a saved map does not match the next name and leaves the counter alone. With
    // maps "roof" and "wall", a frame "door" visited first is passed over and "roof" is still
    // next.
    if (frame->GetName() != map.name)
        return;
    gfx::Texture* texture = LoadedTexture(m_loadedTextures, map.key);
    // Frames count their use through the texture manager, unlike triangle objects, which reference
    // the texture directly. The old texture is given back and the new one requested, and that
    // request is what keeps LoadLightmaps from deleting it afterwards.
    if (g_textureManager) {
        if (frame->m_lightmapTexture)
            g_textureManager->ReleaseTexture(CTextureManager::MakePointerName(frame->m_lightmapTexture),
                                             false);
        if (texture)
            g_textureManager->RequestTexture(CTextureManager::MakePointerName(texture), false, 0, false,
                                             false);
    }
    frame->m_lightmapTexture = texture;

    const bool pairs = contents.version >= 1;
    const std::uint32_t vertexCount = m->GetNumVertices();
    if (map.count != (pairs ? vertexCount : m->GetNumFaces()))
        return;
    gfx::VertexBuffer* buffer = frame->m_lightmapCoordinates;
    // The writes below cover 8 bytes for each vertex and read 16-bit indices, so both are made
    // sure of before locking.
    if (!buffer || buffer->Desc().size < std::uint64_t{vertexCount} * 8 || m->Has32BitIndices())
        return;
    void* indexData = nullptr;
    void* coordinateData = nullptr;
    if (mesh::Failed(m->LockIndexBuffer(mesh::LOCK_READONLY, &indexData)))
        return;
    if (gfx::Failed(buffer->Lock(0, vertexCount * 8, &coordinateData, 0))) {
        m->UnlockIndexBuffer();
        return;
    }
    auto* out = static_cast<float*>(coordinateData);
    const auto* indices = static_cast<const std::uint16_t*>(indexData);
    if (pairs) {
        for (std::uint32_t i = 0; i < map.count; ++i) {
            const Vector2 t = contents.Pair(map, i);
            // The frame's buffer holds nothing but pairs of floats, so vertex i is at floats 2i
            // and 2i + 1 with no stride to add.
            out[2 * i] = t.x;
            out[2 * i + 1] = t.y;
        }
    } else {
        for (std::uint32_t j = 0; j < map.count; ++j) {
            float u[3], v[3];
            contents.FaceEntry(map, j, u, v);
            for (int k = 0; k < 3; ++k) {
                const std::uint16_t corner = indices[3 * j + k];
                // The index comes from the mesh, and one past the last vertex would write outside
                // the locked range.
                if (corner < vertexCount) {
                    out[2 * corner] = u[k];
                    out[2 * corner + 1] = v[k];
                }
            }
        }
    }
    buffer->Unlock();
    m->UnlockIndexBuffer();
    ++counter;
}

} // namespace graphic
