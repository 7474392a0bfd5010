/*
 * Turns the bytes of a lightmap file into checked records, and builds such files from textures and
 * coordinates. ReadLightmapFile tests the header, brings the body into contents.body, inflated if
 * need be, and walks it with CBodyReader so that a record is bounds-checked before its fields are
 * read. The records keep offsets into that body instead of copies, and Pair and FaceEntry fetch
 * coordinates through them. For writing, CLightmapBodyWriter appends records to one buffer,
 * textures first and then each object followed by its maps, and MakeLightmapFile puts the header
 * in front.
 */
#include "scene/lightmap_file.h"

#include "core/core.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace graphic {

using plat::math::Vector2;

namespace {

constexpr char kFileMagic[4] = {'B', 'L', 'M', 'F'};
constexpr char kBlockName[] = "DEFAULTBLOCK";
constexpr const char* kPrefix = "graphic::CRadiosity::LoadLightmaps - ";
// zlib's deflate never shrinks data by more than this factor; a larger claimed body is damage.
constexpr std::uint64_t kLargestInflation = 1032;

// Each byte is widened to 32 unsigned bits before its shift, so a high top byte cannot run into
// the sign bit of an int.
std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutBytes(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

void PutZeros(std::vector<std::uint8_t>& out, std::size_t count) {
    out.insert(out.end(), count, 0);
}

// The text of a fixed field up to its first zero byte.
std::string FieldText(const std::uint8_t* p, std::size_t size) {
    const auto* end = std::find(p, p + size, std::uint8_t{0});
    return std::string(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end));
}

std::string ZlibMessage(int code, const char* action, const char* what) {
    switch (code) {
    case Z_MEM_ERROR:
        return FormatText("%s - there was not enough memory during %s", what, action);
    case Z_BUF_ERROR:
        return FormatText("%s - there was not enough room in the output buffer during %s", what, action);
    case Z_DATA_ERROR:
        return FormatText("%s - the compressed input data was corrupted or incomplete", what);
    default:
        return FormatText("%s - zlib error %d during %s", what, code, action);
    }
}

// A cursor over the body that refuses to move past its end.
class CBodyReader {
public:
    explicit CBodyReader(const std::vector<std::uint8_t>& body) : m_body(body) {}
    std::size_t Position() const { return m_position; }
    std::size_t Left() const { return m_body.size() - m_position; }
    // The next n bytes, or null when fewer are left.
    const std::uint8_t* Take(std::uint64_t n) {
        // Comparing n with what is left, instead of adding it to the position, cannot wrap around.
        // Once it passes, n fits std::size_t and the cast below loses nothing; a failed call does
        // not move the position.
        if (n > Left())
            return nullptr;
        const std::uint8_t* p = m_body.data() + m_position;
        m_position += static_cast<std::size_t>(n);
        return p;
    }

private:
    const std::vector<std::uint8_t>& m_body;
    std::size_t m_position = 0;
};

} // namespace

// DXT1 stores a 4 x 4 block in 8 bytes, and a partly covered block still takes a whole one: width
// 5 gives (5 + 3) / 4 * 8 = 16 bytes.
std::uint32_t LightmapRowBytes(std::uint32_t format, std::uint32_t width) {
    switch (format) {
    case 21: // A8R8G8B8
    case 22: // X8R8G8B8
        return width * 4;
    case kLightmapFormatDxt1:
        return (width + 3) / 4 * 8;
    default:
        return 0;
    }
}

std::uint32_t LightmapRows(std::uint32_t format, std::uint32_t height) {
    return format == kLightmapFormatDxt1 ? (height + 3) / 4 : height;
}

Vector2 LightmapFileContents::Pair(const LightmapMapRecord& map, std::uint32_t i) const {
    Vector2 t;
    // The offset counts from the start of this body, so map must come from the same contents, and
    // i must be below map.count, which is not checked here. memcpy is used because the offset need
    // not be aligned for floats.
    std::memcpy(&t, body.data() + map.coordinates + std::size_t{i} * 8, sizeof t);
    return t;
}

void LightmapFileContents::FaceEntry(const LightmapMapRecord& map, std::uint32_t j, float u[3],
                                     float v[3]) const {
    // An entry is 28 bytes: 4 skipped, 12 for the three u and 12 for the three v. Face 2 thus has
    // its u values 2 * 28 + 4 = 60 bytes past map.coordinates.
    const std::uint8_t* p = body.data() + map.coordinates + std::size_t{j} * kLightmapOldFaceEntrySize + 4;
    std::memcpy(u, p, 12);
    std::memcpy(v, p + 12, 12);
}

LightmapReadResult ReadLightmapFile(const std::uint8_t* data, std::size_t size,
                                    LightmapFileContents& contents, std::string& reason) {
    // Whatever contents held before is dropped. After a Damaged result it may hold the records
    // read up to that point, so it is complete only on Ok.
    contents = LightmapFileContents{};
    auto damaged = [&](const std::string& why) {
        reason = kPrefix + why;
        return LightmapReadResult::Damaged;
    };
    if (size < sizeof kFileMagic || std::memcmp(data, kFileMagic, sizeof kFileMagic) != 0) {
        reason = std::string(kPrefix) + "the file is not a lightmap file";
        return LightmapReadResult::NotLightmapFile;
    }
    if (size < kLightmapHeaderSize)
        return damaged(FormatText("the file ends inside its header (%zu bytes)", size));
    // The offsets mirror what MakeLightmapFile writes: magic at 0, block name in 8 to 39,
    // compression flag at 40, the two sizes at 44 and 48, texture count at 52, version at 56, then
    // zeros up to 108.
    const std::uint32_t objectCount = ReadU32(data + 4);
    const bool compressed = data[40] != 0;
    const std::uint32_t bodySize = ReadU32(data + 44);
    const std::uint32_t compressedSize = ReadU32(data + 48);
    const std::uint32_t textureCount = ReadU32(data + 52);
    contents.version = data[56];
    const std::size_t stored = size - kLightmapHeaderSize;
    const std::uint8_t* after = data + kLightmapHeaderSize;

    if (compressed) {
        if (compressedSize > stored)
            return damaged(
                FormatText("the compressed body of %u bytes is longer than the %zu bytes that follow "
                           "the header",
                           compressedSize, stored));
        // Keeps a damaged size field from causing a huge allocation in the resize below. For 10
        // compressed bytes the limit is 10 * 1032 + 64 = 10384, computed in 64 bits so that it
        // cannot wrap.
        if (bodySize > std::uint64_t{compressedSize} * kLargestInflation + 64)
            return damaged(FormatText("a body of %u bytes cannot come from %u compressed bytes", bodySize,
                                      compressedSize));
        contents.body.resize(bodySize);
        // uncompress takes the room in the buffer through produced and hands back the bytes
        // written. These may be fewer than the header claims, so the body is cut to them and the
        // later bounds checks see real data only.
        uLongf produced = bodySize;
        const int code = uncompress(contents.body.data(), &produced, after, compressedSize);
        if (code != Z_OK) {
            reason = ZlibMessage(code, "decompression", "graphic::CRadiosity::LoadLightmaps");
            return LightmapReadResult::Damaged;
        }
        contents.body.resize(produced);
    } else {
        if (bodySize > stored)
            return damaged(
                FormatText("the body of %u bytes is longer than the %zu bytes that follow the header",
                           bodySize, stored));
        contents.body.assign(after, after + bodySize);
    }

    CBodyReader reader(contents.body);
    // The count comes from the file, so no memory is reserved for it. Each pass uses up at least
    // 44 bytes, and so even an absurd count stops at the end of the body.
    for (std::uint32_t t = 0; t < textureCount; ++t) {
        const std::uint8_t* p = reader.Take(kLightmapTextureRecordSize);
        if (!p)
            return damaged(
                FormatText("texture record %u of %u runs past the end of the body", t + 1, textureCount));
        LightmapTextureRecord record;
        record.width = ReadU32(p + 4);
        record.height = ReadU32(p + 8);
        record.format = ReadU32(p + 12);
        record.pitch = ReadU32(p + 16);
        record.dataSize = ReadU32(p + 20);
        record.key = ReadU32(p + 24);
        record.pixels = reader.Position();
        const std::uint32_t rowBytes = LightmapRowBytes(record.format, record.width);
        // A row size of 0, from an unlisted format or a zero width, skips the shape check and
        // leaves only the bounds check on dataSize. A 64 x 64 DXT1 texture with a pitch of 128
        // must hold 16 * 128 = 2048 bytes.
        if (rowBytes != 0) {
            // The pixels must be exactly the record's rows, each at least a row of texels long.
            const std::uint64_t rows = LightmapRows(record.format, record.height);
            if (record.pitch < rowBytes || rows * record.pitch != record.dataSize)
                return damaged(
                    FormatText("texture record %u of %u x %u texels holds %u bytes with a pitch of %u", t + 1,
                               record.width, record.height, record.dataSize, record.pitch));
        }
        if (!reader.Take(record.dataSize))
            return damaged(FormatText("the %u pixel bytes of texture record %u run past the end of the body",
                                      record.dataSize, t + 1));
        contents.textures.push_back(record);
    }

    const bool pairs = contents.version >= 1;
    const std::size_t mapRecordSize =
        contents.version >= 2 ? kLightmapMapRecordSize : kLightmapOldMapRecordSize;
    for (std::uint32_t o = 0; o < objectCount; ++o) {
        const std::uint8_t* p = reader.Take(kLightmapObjectRecordSize);
        if (!p)
            return damaged(
                FormatText("object record %u of %u runs past the end of the body", o + 1, objectCount));
        LightmapObjectRecord object;
        const std::uint32_t mapCount = ReadU32(p + 4);
        object.type = ReadU32(p + 8);
        object.objectKey = ReadU32(p + 12);
        for (std::uint32_t m = 0; m < mapCount; ++m) {
            const std::uint8_t* q = reader.Take(mapRecordSize);
            if (!q)
                return damaged(FormatText("map record %u of object record %u runs past the end of the body",
                                          m + 1, o + 1));
            LightmapMapRecord map;
            map.key = ReadU32(q + 4);
            map.count = ReadU32(q + 8);
            map.name = FieldText(q + 12, mapRecordSize - 12);
            map.coordinates = reader.Position();
            // In 64 bits even the largest count cannot wrap to a small size that would pass Take.
            // 300 vertices need 2400 bytes, and 100 faces of version 0 need 2800.
            const std::uint64_t bytes = std::uint64_t{map.count} * (pairs ? 8 : kLightmapOldFaceEntrySize);
            if (!reader.Take(bytes))
                return damaged(
                    FormatText("the %u coordinates of map record %u of object record %u run past the "
                               "end of the body",
                               map.count, m + 1, o + 1));
            object.maps.push_back(std::move(map));
        }
        contents.objects.push_back(std::move(object));
    }
    return LightmapReadResult::Ok;
}

// For the formats LightmapRowBytes knows, dataSize must be pitch times the number of rows, or
// ReadLightmapFile rejects the record. Add all textures before the first object, since the reader
// expects them at the front of the body.
void CLightmapBodyWriter::AddTexture(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                     std::uint32_t pitch, std::uint32_t key, const std::uint8_t* pixels,
                                     std::uint32_t dataSize) {
    PutBytes(m_body, "LMAP", 4);
    PutU32(m_body, width);
    PutU32(m_body, height);
    PutU32(m_body, format);
    PutU32(m_body, pitch);
    PutU32(m_body, dataSize);
    PutU32(m_body, key);
    PutZeros(m_body, 16);
    PutBytes(m_body, pixels, dataSize);
}

// mapCount must equal the number of AddMap calls that follow for this object, as the reader takes
// exactly that many map records.
void CLightmapBodyWriter::AddObject(std::uint32_t type, std::uint32_t mapCount) {
    PutBytes(m_body, "OLMR", 4);
    PutU32(m_body, mapCount);
    PutU32(m_body, type);
    PutU32(m_body, 0);
    PutZeros(m_body, 16);
}

void CLightmapBodyWriter::AddMap(std::uint32_t key, const std::string& name, const Vector2* pairs,
                                 std::uint32_t count) {
    PutBytes(m_body, "IDTC", 4);
    PutU32(m_body, key);
    PutU32(m_body, count);
    // A longer name is cut to 96 bytes. The field has 128, so at least 32 zeros follow and
    // FieldText finds the end.
    const std::size_t n = std::min(name.size(), kLightmapMapNameLimit);
    PutBytes(m_body, name.data(), n);
    PutZeros(m_body, kLightmapMapRecordSize - 12 - n);
    PutBytes(m_body, pairs, std::size_t{count} * 8);
}

// The counts must match the AddTexture and AddObject calls that built the body, because only they
// tell the reader where textures end and objects begin.
std::vector<std::uint8_t> MakeLightmapFile(const std::vector<std::uint8_t>& body, std::uint32_t objectCount,
                                           std::uint32_t textureCount, bool compress, std::string* message) {
    std::vector<std::uint8_t> packed;
    if (compress) {
        // compressBound gives the worst case, so even a body that does not shrink has room. length
        // goes in as that room and comes back as the size used.
        uLongf length = compressBound(body.size());
        packed.resize(length);
        const int code = compress2(packed.data(), &length, body.data(), body.size(), 9);
        if (code == Z_OK) {
            packed.resize(length);
        } else {
            if (message)
                *message = ZlibMessage(code, "compression", "graphic::CRadiosity::SaveLightmaps");
            compress = false;
        }
    }
    std::vector<std::uint8_t> file;
    file.reserve(kLightmapHeaderSize + (compress ? packed.size() : body.size()));
    PutBytes(file, kFileMagic, 4);
    PutU32(file, objectCount);
    PutBytes(file, kBlockName, sizeof kBlockName);
    PutZeros(file, 32 - sizeof kBlockName);
    file.push_back(compress ? 1 : 0);
    PutZeros(file, 3);
    PutU32(file, static_cast<std::uint32_t>(body.size()));
    PutU32(file, compress ? static_cast<std::uint32_t>(packed.size()) : 0);
    PutU32(file, textureCount);
    file.push_back(kLightmapFileVersion);
    PutZeros(file, 51);
    if (compress)
        PutBytes(file, packed.data(), packed.size());
    else
        PutBytes(file, body.data(), body.size());
    return file;
}

} // namespace graphic
