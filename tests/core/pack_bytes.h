/*
 * Builds the bytes of a pack in memory from entries queued by Raw, Packed and Folder. Bytes lays
 * out an 18-byte header, the stored data in entry order, the deflated index and then the metadata
 * as plain length-prefixed pairs. Offsets in the index count from the start of the pack, so header
 * size, data order and index must agree.
 */
#pragma once
// Packs written byte by byte, independent of the pack writer.
#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

namespace pack_bytes {

// Lowest byte first whatever the host's byte order: 18 becomes 12 00 00 00 in hex.
inline void U32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}
inline void U16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v));
    out.push_back(static_cast<char>(v >> 8));
}
inline std::string Deflate(const std::string& text) {
    uLongf n = compressBound(text.size());
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(text.data()),
              text.size(), 9);
    // The buffer was sized for the worst case; compress2 has put the real length in n, and the
    // unused rest must go.
    out.resize(n);
    return out;
}

struct Entry {
    std::string name;
    std::string data;       // as stored
    std::uint32_t unpacked; // 0 raw, 0xFFFFFFFF directory
};

struct Pack {
    std::vector<Entry> entries;
    std::vector<std::pair<std::string, std::string>> metadata;
    // Written at offset 5, right after the 3 at offset 4, so a test can vary it.
    char versionByte5 = 0;

    void Raw(const std::string& name, const std::string& data) { entries.push_back({name, data, 0}); }
    void Packed(const std::string& name, const std::string& text) {
        entries.push_back({name, Deflate(text), static_cast<std::uint32_t>(text.size())});
    }
    void Folder(const std::string& name) { entries.push_back({name, "", 0xFFFFFFFFu}); }

    // The index records in order, before compression.
    std::string Index(std::uint32_t firstOffset) const {
        std::string index;
        std::uint32_t at = firstOffset;
        for (const Entry& e : entries) {
            bool folder = e.unpacked == 0xFFFFFFFFu;
            // Folders store no data: offset and size are all ones and the running offset stays
            // put. Raw entries of 5 and 3 bytes with a folder between them get offsets 18 and 23.
            U32(index, folder ? 0xFFFFFFFFu : at);
            U32(index, folder ? 0xFFFFFFFFu : static_cast<std::uint32_t>(e.data.size()));
            U32(index, e.unpacked);
            U16(index, static_cast<std::uint16_t>(e.name.size()));
            index += e.name;
            if (!folder)
                at += static_cast<std::uint32_t>(e.data.size());
        }
        return index;
    }

    std::string Bytes() const {
        std::string body;
        for (const Entry& e : entries)
            if (e.unpacked != 0xFFFFFFFFu)
                body += e.data;
        // 18 is the header size: 4 bytes of magic, 2 version bytes and three 32-bit numbers. A
        // change to the header must change this and the index position below.
        std::string index = Index(18);
        std::string packed = Deflate(index);
        std::string out = "VBIG";
        out.push_back(3);
        out.push_back(versionByte5);
        // Where the index starts, followed by its compressed and its unpacked size.
        U32(out, static_cast<std::uint32_t>(18 + body.size()));
        U32(out, static_cast<std::uint32_t>(packed.size()));
        U32(out, static_cast<std::uint32_t>(index.size()));
        out += body + packed;
        // No count is written, so the pairs simply run to the end of the pack.
        for (auto& [k, v] : metadata) {
            U32(out, static_cast<std::uint32_t>(k.size()));
            out += k;
            U32(out, static_cast<std::uint32_t>(v.size()));
            out += v;
        }
        return out;
    }
};

} // namespace pack_bytes
