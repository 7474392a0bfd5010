#pragma once
// The lightmap file: a 108-byte header ("BLMF") and a body, stored plain or compressed with
// zlib. The body holds the lightmap textures ("LMAP" records with their pixels as locked) and,
// per lit object in registration order, an "OLMR" record followed by one "IDTC" record per lit
// mesh with the mesh's lightmap coordinates. Records carry no object names: a file fits the scene
// whose objects were registered in the same order. All numbers are little-endian.
//
// Versions: 2 is written; 1 has 44-byte map records with names of 32 bytes; 0 has those too and
// stores per face 4 skipped bytes, the three corners' u and then their v, in place of one (u, v)
// per vertex.
#include "platform/math/vector.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace graphic {

constexpr std::uint8_t kLightmapFileVersion = 2;
constexpr std::size_t kLightmapHeaderSize = 108;
constexpr std::size_t kLightmapTextureRecordSize = 44;
constexpr std::size_t kLightmapObjectRecordSize = 32;
constexpr std::size_t kLightmapMapRecordSize = 140;
constexpr std::size_t kLightmapOldMapRecordSize = 44;
constexpr std::size_t kLightmapOldFaceEntrySize = 28;
// The longest name a version 2 map record holds.
constexpr std::size_t kLightmapMapNameLimit = 96;
// The four-character code of DXT1 textures as the format field holds it.
constexpr std::uint32_t kLightmapFormatDxt1 = 0x31545844u;

// Bytes per row of a texture of that width in that format (rows of 4 x 4 blocks for DXT1); 0 for
// a format lightmaps do not use.
std::uint32_t LightmapRowBytes(std::uint32_t format, std::uint32_t width);
// Rows of a texture of that height as they lie when locked.
std::uint32_t LightmapRows(std::uint32_t format, std::uint32_t height);

struct LightmapTextureRecord {
    std::uint32_t width = 0, height = 0, format = 0, pitch = 0, dataSize = 0, key = 0;
    // Where the pixels begin in the body.
    std::size_t pixels = 0;
};

struct LightmapMapRecord {
    std::string name;
    std::uint32_t key = 0;
    // Vertices (versions 1 and 2) or faces (version 0).
    std::uint32_t count = 0;
    // Where the coordinates begin in the body.
    std::size_t coordinates = 0;
};

struct LightmapObjectRecord {
    std::uint32_t objectKey = 0;
    std::uint32_t type = 0;
    std::vector<LightmapMapRecord> maps;
};

// A file read and checked: every record and every byte it names lies inside the body.
struct LightmapFileContents {
    std::uint8_t version = 0;
    std::vector<std::uint8_t> body;
    std::vector<LightmapTextureRecord> textures;
    std::vector<LightmapObjectRecord> objects;

    // The (u, v) of vertex i of a map of version 1 or 2.
    plat::math::Vector2 Pair(const LightmapMapRecord& map, std::uint32_t i) const;
    // The corners' coordinates of face j of a map of version 0.
    void FaceEntry(const LightmapMapRecord& map, std::uint32_t j, float u[3], float v[3]) const;
};

enum class LightmapReadResult { Ok, NotLightmapFile, Damaged };

// Reads a whole file into contents. Otherwise the reason, as the log line's text: a zlib error
// gives its own message, anything else says which record or field does not fit.
LightmapReadResult ReadLightmapFile(const std::uint8_t* data, std::size_t size,
                                    LightmapFileContents& contents, std::string& reason);

// Builds a body record by record, in the order of the format.
class CLightmapBodyWriter {
public:
    void AddTexture(std::uint32_t width, std::uint32_t height, std::uint32_t format, std::uint32_t pitch,
                    std::uint32_t key, const std::uint8_t* pixels, std::uint32_t dataSize);
    void AddObject(std::uint32_t type, std::uint32_t mapCount);
    // The name must not be longer than kLightmapMapNameLimit; pairs holds count (u, v).
    void AddMap(std::uint32_t key, const std::string& name, const plat::math::Vector2* pairs,
                std::uint32_t count);
    const std::vector<std::uint8_t>& Body() const { return m_body; }

private:
    std::vector<std::uint8_t> m_body;
};

// Header and body as they are written: compressed when asked and zlib manages; when it does not,
// the body goes plain and the message says why.
std::vector<std::uint8_t> MakeLightmapFile(const std::vector<std::uint8_t>& body, std::uint32_t objectCount,
                                           std::uint32_t textureCount, bool compress, std::string* message);

} // namespace graphic
