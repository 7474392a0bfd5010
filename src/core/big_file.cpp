/*
 * Reads and writes packs around one shared index of records. Opening a pack parses and checks the
 * whole index at once, and OpenEntry then picks a raw or an inflating stream from the record it
 * finds. For writing, AddFile only queues sources and puts provisional records in the index; Save
 * writes the data, completes those records, then writes the index and the metadata and goes back
 * to fill in the header. An unpacked size of 0 marks an entry stored raw, and reader and writer
 * both depend on that.
 */
#include "core/big_file.h"

#include "core/compressed_stream.h"
#include "core/exceptions.h"
#include "core/file_system.h"
#include "core/memory_stream.h"
#include "core/small_file.h"
#include "core/string_helpers.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace {

// Header layout: signature at 0, version at 4, then the index's offset at 6, stored size at 10 and
// unpacked size at 14, 4 bytes each, which ends at 18.
constexpr std::uint32_t kHeaderSize = 18;
// Three 4-byte fields and a 2-byte name length; the name follows and is not counted here.
constexpr std::uint32_t kRecordSize = 14;
constexpr std::uint16_t kVersion = 3;

// No zlib stream inflates to more than about 1032 times its size: anything beyond is a damaged
// record, and must not become an allocation of that size.
bool PlausibleUnpackedSize(std::uint32_t stored, std::uint32_t unpacked) {
    // 100 stored bytes may claim up to 100 * 1032 + 1024 = 104224. The product needs 64 bits,
    // since 5000000 * 1032 already exceeds 32.
    return static_cast<std::uint64_t>(unpacked) <= static_cast<std::uint64_t>(stored) * 1032 + 1024;
}

std::uint32_t Get32(const unsigned char* p) {
    // Lowest byte first, whatever the byte order of the machine. The casts come before the shifts
    // because a byte promotes to a signed int, which a shift by 24 could overflow.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void Put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool Read32(CStream* s, std::uint32_t& v) {
    unsigned char b[4];
    // A short read leaves v as it was.
    if (s->Read(b, 4) != 4)
        return false;
    v = Get32(b);
    return true;
}

// Every write of a pack is checked: a pack cut short by a full disk must not pass for whole.
void WriteAll(CStream* s, const void* data, std::uint32_t count) {
    if (count > 0 && s->Write(data, count) != count)
        throw CFileSysException("CBigFile::Save::Cannot write " + s->GetName() + ".");
}

void Write32(CStream* s, std::uint32_t v) {
    unsigned char b[4];
    Put32(b, v);
    WriteAll(s, b, 4);
}

void Write16(CStream* s, std::uint16_t v) {
    unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    WriteAll(s, b, 2);
}

} // namespace

// The index is a counted raw pointer, and a constructor that throws never reaches its destructor,
// so the catch block has to release it.
CBigFile::CBigFile(std::unique_ptr<CStream> pack) : m_pack(std::move(pack)), m_index(new CBigIndex) {
    m_name = m_pack->GetName();
    try {
        ReadIndex();
    } catch (...) {
        m_index->Release();
        throw;
    }
}

CBigFile::CBigFile() : m_index(new CBigIndex) {}

CBigFile::~CBigFile() {
    m_index->Release();
}

void CBigFile::ReadIndex() {
    auto damaged = [this](const std::string& why) {
        return CFileSysException("CBigFile::CBigFile::Damaged pack " + m_name + ": " + why);
    };
    unsigned char header[kHeaderSize];
    m_pack->Seek(0, 0);
    std::uint32_t got = m_pack->Read(header, kHeaderSize);
    if (got < 6 || std::memcmp(header, "VBIG", 4) != 0 || header[4] != kVersion)
        throw CFileSysException("CBigFile::CBigFile::Invalid header or version.\n");
    if (got < kHeaderSize)
        throw damaged("the header is cut short.");
    // The numbers in the header are not relied on until they are compared with the real size of
    // the stream.
    std::uint32_t indexOffset = Get32(header + 6);
    std::uint32_t indexStored = Get32(header + 10);
    std::uint32_t indexUnpacked = Get32(header + 14);
    std::uint64_t packSize = m_pack->GetSize();
    // The sum is made in 64 bits: in 32 bits, offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10
    // and pass.
    if (indexOffset < kHeaderSize || static_cast<std::uint64_t>(indexOffset) + indexStored > packSize ||
        !PlausibleUnpackedSize(indexStored, indexUnpacked))
        throw damaged("the index lies outside the pack.");
    // A pack without entries ends here with an empty index.
    if (indexUnpacked == 0)
        return;
    std::unique_ptr<CCompressedSmallFile> index;
    try {
        index = std::make_unique<CCompressedSmallFile>(m_pack.get(), indexOffset, indexStored, indexUnpacked);
    } catch (const CFileSysException& e) {
        throw damaged(e.GetMessage());
    }
    const unsigned char* data = index->GetBuffer();
    std::uint32_t size = index->GetSize();
    std::uint32_t at = 0;
    while (at < size) {
        // at never exceeds size, so the subtraction cannot wrap, while adding a length to at
        // could.
        if (size - at < kRecordSize)
            throw damaged("an index record is cut short.");
        CBigIndexRecord record;
        record.offset = Get32(data + at);
        record.storedSize = Get32(data + at + 4);
        record.unpackedSize = Get32(data + at + 8);
        record.nameLength = static_cast<std::uint16_t>(data[at + 12] | data[at + 13] << 8);
        at += kRecordSize;
        if (size - at < record.nameLength)
            throw damaged("an index record is cut short.");
        std::string name(reinterpret_cast<const char*>(data + at), record.nameLength);
        at += record.nameLength;
        // The directory mark sits in unpackedSize, so directories must be set apart before that
        // field is judged as a size.
        if (!record.IsDirectory()) {
            if (static_cast<std::uint64_t>(record.offset) + record.storedSize > packSize)
                throw damaged("the entry " + name + " lies outside the pack.");
            if (record.unpackedSize != 0 && !PlausibleUnpackedSize(record.storedSize, record.unpackedSize))
                throw damaged("the entry " + name + " has an impossible size.");
        }
        // AddFile keeps the letter case it is given; names are lowered here, when a pack is read,
        // and OpenEntry looks them up in normalised form.
        if (!name.empty()) // a nameless record can be neither found nor listed
            m_index->Insert(ToLower(name), record);
    }
}

// A pack made for writing has no stream to read from and gives null, as do unknown names and
// directories.
std::unique_ptr<CStream> CBigFile::OpenEntry(const std::string& name) {
    if (!m_pack)
        return nullptr;
    const CBigIndexRecord* record = m_index->Find(CFileSystem::NormalizePath(name));
    if (!record || record->IsDirectory())
        return nullptr;
    if (record->unpackedSize != 0)
        return std::make_unique<CCompressedSmallFile>(m_pack.get(), record->offset, record->storedSize,
                                                      record->unpackedSize);
    return std::make_unique<CSmallFile>(m_pack.get(), record->offset, record->storedSize);
}

bool CBigFile::Contains(const std::string& normalisedName) const {
    return m_index->Find(normalisedName) != nullptr;
}

void CBigFile::ReadMetadata(CStream* stream, std::map<std::string, std::string>& map) {
    std::uint32_t size = stream->GetSize();
    std::uint32_t indexOffset = 0, indexStored = 0;
    // Skips the signature and version to reach the index's offset and stored size. The trailer
    // begins where the index ends: offset 1000 and stored size 200 put it at 1200.
    stream->Seek(6, 0);
    if (!Read32(stream, indexOffset) || !Read32(stream, indexStored))
        return;
    std::uint64_t start = static_cast<std::uint64_t>(indexOffset) + indexStored;
    if (start > size)
        return;
    stream->Seek(static_cast<std::int32_t>(static_cast<std::uint32_t>(start)), 0);
    std::uint32_t at = static_cast<std::uint32_t>(start);
    // Every length is checked against what is left before anything is allocated for it.
    auto readText = [&](std::string& text) {
        std::uint32_t length = 0;
        // at follows the stream position by hand, so size - at is what remains. At the exact end
        // fewer than 4 bytes are left, which is how the loop normally finishes.
        if (size - at < 4 || !Read32(stream, length))
            return false;
        at += 4;
        if (length > size - at)
            return false;
        text.resize(length);
        if (length > 0 && stream->Read(text.data(), length) != length)
            return false;
        at += length;
        return true;
    };
    while (true) {
        std::string key, value;
        if (!readText(key) || !readText(value))
            return;
        // emplace keeps the first value of a repeated key, and also a value the caller's map
        // already held.
        map.emplace(std::move(key), std::move(value));
    }
}

void CBigFile::AddFile(CStream* source, const std::string& name, bool compress) {
    std::string entry = name;
    std::replace(entry.begin(), entry.end(), '\\', '/');
    CBigIndexRecord record;
    // Sizes and offset are provisional; SaveTo sets the final ones through the pointer kept in the
    // queue. The index must therefore not move its records when more are inserted.
    record.unpackedSize = compress ? source->GetSize() : 0;
    record.nameLength = static_cast<std::uint16_t>(entry.size());
    CBigIndexRecord* kept = m_index->Insert(entry, record);
    std::size_t slash = entry.rfind('/');
    // Adds the immediate parent only: "a/b/c.txt" yields "a/b/" with length 4, but no "a/". A name
    // whose only slash comes first gets no folder.
    if (slash != std::string::npos && slash > 0) {
        CBigIndexRecord folder;
        folder.unpackedSize = CBigIndexRecord::kDirectory;
        folder.nameLength = static_cast<std::uint16_t>(slash + 1);
        m_index->Insert(entry.substr(0, slash + 1), folder);
    }
    m_queue.push_back({source, entry, compress, kept});
}

std::unique_ptr<CMemoryStream> CBigFile::Compress(CStream* source, bool forced) {
    source->Seek(0, 0);
    std::unique_ptr<CMemoryStream> copy;
    const unsigned char* data = static_cast<const unsigned char*>(source->GetData());
    std::uint32_t size = source->GetSize();
    // A source that offers no direct pointer to its bytes is copied into memory first, because
    // compress2 needs the whole input in one block.
    if (!data) {
        copy = std::make_unique<CMemoryStream>();
        copy->CopyFrom(source, 0);
        data = copy->GetBuffer();
        size = copy->GetSize();
    }
    // For 100000 bytes this gives 100000 + 24 + 6 + 11 = 100041. The larger of this and zlib's own
    // bound is used, so the output buffer is never below what zlib asks for.
    std::uint64_t bound = static_cast<std::uint64_t>(size) + size / 4096 + size / 16384 + 11;
    bound = std::max<std::uint64_t>(bound, compressBound(size));
    // Stream sizes are 32-bit, so a larger bound could not be passed on whole.
    if (bound > 0xFFFFFFFFULL)
        throw CCantCompressException("There was not enough memory during compression.");
    std::unique_ptr<CMemoryStream> out;
    try {
        out = std::make_unique<CMemoryStream>(static_cast<std::uint32_t>(bound));
    } catch (const CFileSysException&) {
        throw CCantCompressException("There was not enough memory during compression.");
    }
    static const unsigned char kNothing = 0;
    uLongf length = static_cast<uLongf>(bound);
    // An empty source may have no buffer, so compress2 is given the address of a dummy byte with
    // size 0.
    int r = compress2(out->GetBuffer(), &length, data ? data : &kNothing, size, 9);
    if (r == Z_MEM_ERROR)
        throw CCantCompressException("There was not enough memory during compression.");
    if (r != Z_OK)
        throw CCantCompressException("There was not enough space in the output buffer.");
    // Of 1000 bytes, a result of 940 is kept and 960 is refused. An empty source is refused too,
    // since zlib's output is never empty, and so ends up stored raw.
    if (!forced && static_cast<double>(length) > 0.95 * static_cast<double>(size))
        throw CCantCompressException("Compression is not efficient enough.");
    // The buffer was made at the full bound; this cuts it down to the bytes zlib produced.
    out->SetSize(static_cast<std::uint32_t>(length));
    return out;
}

void CBigFile::Save(CStream* output) {
    m_output = output;
    try {
        SaveTo(output);
    } catch (...) {
        m_output = nullptr;
        throw;
    }
    m_output = nullptr;
}

// Offsets come from Tell and the header is filled in by an absolute seek, so the output must be
// seekable and start at position 0.
void CBigFile::SaveTo(CStream* output) {
    WriteAll(output, "VBIG", 4);
    Write16(output, kVersion);
    // Holds the place of the three index fields, whose values are known only after the data and
    // index are written.
    for (int i = 0; i < 3; ++i)
        Write32(output, 0);
    for (QueuedFile& file : m_queue) {
        bool stored = false;
        if (file.compress) {
            try {
                // Compression finishes in memory before anything reaches the output, so a refusal
                // leaves no partial data and the file falls through to raw storage. Write errors
                // are not caught here and end the save.
                std::unique_ptr<CMemoryStream> packed = Compress(file.source, false);
                file.record->unpackedSize = file.source->GetSize();
                file.record->storedSize = packed->GetSize();
                file.record->offset = output->Tell();
                WriteAll(output, packed->GetBuffer(), packed->GetSize());
                stored = true;
            } catch (const CCantCompressException&) {
            }
        }
        if (!stored) {
            // Clears the size AddFile set for a file meant to be compressed; otherwise OpenEntry
            // would try to inflate raw bytes.
            file.record->unpackedSize = 0;
            file.record->storedSize = file.source->GetSize();
            file.record->offset = output->Tell();
            output->CopyFrom(file.source, 0);
            // The distance the output position moved shows whether the whole source was copied.
            if (output->Tell() - file.record->offset != file.record->storedSize)
                throw CFileSysException("CBigFile::Save::Cannot write " + output->GetName() + ".");
        }
    }
    std::uint32_t indexOffset = output->Tell();
    CMemoryStream index;
    // This must follow the file loop, which fills in the offsets and sizes written here. The field
    // order and widths have to match what ReadIndex parses.
    for (const CBigIndex::Entry& e : m_index->Entries()) {
        Write32(&index, e.second.offset);
        Write32(&index, e.second.storedSize);
        Write32(&index, e.second.unpackedSize);
        Write16(&index, static_cast<std::uint16_t>(e.first.size()));
        WriteAll(&index, e.first.data(), static_cast<std::uint32_t>(e.first.size()));
    }
    // Forced, because the reader expects a compressed index even when packing makes a small one
    // larger.
    std::unique_ptr<CMemoryStream> packedIndex = Compress(&index, true);
    WriteAll(output, packedIndex->GetBuffer(), packedIndex->GetSize());
    // Position 6 follows the 4-byte signature and 2-byte version. The second seek returns to the
    // end, or the metadata would overwrite the first entry's data.
    output->Seek(6, 0);
    Write32(output, indexOffset);
    Write32(output, packedIndex->GetSize());
    Write32(output, index.GetSize());
    output->Seek(0, 2);
    // No count is written: the pairs run to the end of the stream, and ReadMetadata finds their
    // start from the index's offset and stored size.
    for (const auto& [key, value] : m_metadata) {
        Write32(output, static_cast<std::uint32_t>(key.size()));
        WriteAll(output, key.data(), static_cast<std::uint32_t>(key.size()));
        Write32(output, static_cast<std::uint32_t>(value.size()));
        WriteAll(output, value.data(), static_cast<std::uint32_t>(value.size()));
    }
}
