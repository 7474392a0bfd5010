#pragma once
// Terrain shadows: a flat shadow texture laid on the terrain under an object, drawn on a copy of
// the terrain's surface over the fields it covers (a mesh of the decal group) through a texture
// transform. One global registry keeps the shadows by id; -1 asks for a new id. The geometry is
// copied from the terrain only when the covered fields change; moving a shadow within them
// changes only its texture matrix.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace graphic {
class CGrObjectTriangles;
}

namespace CTerrainShadows {

// Anchors of the size factor (bits of the caller's "xflag").
constexpr std::int32_t kKeepPlusX = 0x40;
constexpr std::int32_t kKeepMinusX = 0x80;
constexpr std::int32_t kKeepPlusZ = 0x100;
constexpr std::int32_t kKeepMinusZ = 0x200;

// How far above the terrain the shadow floats.
constexpr float kShadowLift = 0.04f;

struct CShadow {
    CShadow() = default;
    // Deletes the mesh through the renderer.
    ~CShadow();
    CShadow(const CShadow&) = delete;
    CShadow& operator=(const CShadow&) = delete;
    void DeleteObject();

    graphic::CGrObjectTriangles* object = nullptr;
    std::int32_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    std::int32_t level = 0;
};

struct CShadowTable {
    std::map<std::int32_t, std::unique_ptr<CShadow>> shadows;
    std::int32_t lastId = 0;
};
// Made on first use, deleted with the world at the end of a pass.
extern CShadowTable* g_shadowTable;

// Lays or moves the shadow with the whole texture; the id (a new one for -1) comes back.
std::int32_t drawShadow(std::int32_t id, std::int32_t level, float x, float z, float rotation, float sizeX,
                        float sizeZ, float sizeFactor, const std::string& texture, bool unused,
                        std::int32_t flags);
// The same with the part (uStart, vStart) to (uEnd, vEnd) of the texture. Sizes that come out
// at 0 or below (or not numbers) are a script error.
std::int32_t drawShadowUV(std::int32_t id, std::int32_t level, float x, float z, float rotation, float sizeX,
                          float sizeZ, float sizeFactor, const std::string& texture, float uStart,
                          float vStart, float uEnd, float vEnd, bool unused, std::int32_t flags);
// Nothing for an unknown id.
void deleteShadow(std::int32_t id);
// The numbering goes on afterwards.
void deleteAllShadows();
std::int32_t newShadowId();
CShadow* FindShadow(std::int32_t id);
// deleteAllShadows, and the registry goes (end of a pass: the next starts again at id 1).
void ShutdownShadows();

} // namespace CTerrainShadows
