/*
 * Serves the bytes of one music file from a descriptor of its own or from a block in memory. Open
 * finds out where the bytes lie, as a plain file or raw inside a pack, and reads them all at once
 * when neither gives a handle. Read works from m_offset plus m_position and moves no shared file
 * position, so clones do not disturb each other. Handle and block are shared by pointer and go
 * with the last stream that uses them.
 */
#include "audio/music_file_stream.h"

#include "platform/os/files.h"

#include <algorithm>
#include <cstring>

namespace Audio {

CMusicFileStream::Handle::~Handle() {
    plat::os::CloseFile(fd);
}

std::unique_ptr<CMusicFileStream> CMusicFileStream::Open(const std::string& name) {
    std::unique_ptr<CStream> opened = g_fileSystem->OpenFileForReading(name);
    std::unique_ptr<CMusicFileStream> music(new CMusicFileStream());
    music->SetName(opened->GetName());
    std::string path;
    std::uint64_t offset = 0;
    if (auto* file = dynamic_cast<CFileStream*>(opened.get())) {
        path = file->GetPath();
    } else {
        // A pack member: the first pack that holds the name answered it; stored raw, its bytes
        // lie in the pack file at the member's offset.
        for (const auto& pack : g_fileSystem->GetPacks()) {
            const CBigIndexRecord* record = pack->GetIndex().Find(CFileSystem::NormalizePath(name));
            if (!record || record->IsDirectory())
                continue;
            if (record->unpackedSize == 0) {
                path = pack->GetName();
                offset = record->offset;
            }
            // The first pack that holds the file ends the search even when the member is
            // compressed; path then stays empty and the memory copy below is used.
            break;
        }
    }
    const std::uint32_t size = opened->GetSize();
    if (!path.empty()) {
        int error = 0;
        int fd = plat::os::OpenFile(path, plat::os::kFileRead, error);
        if (fd >= 0) {
            music->m_handle = std::make_shared<Handle>(fd);
            music->m_offset = offset;
            music->m_size = size;
            return music;
        }
    }
    // Compressed members (or a handle that cannot be had again) are read into memory once.
    auto bytes = std::make_shared<std::vector<unsigned char>>(size);
    opened->Seek(0, 0);
    // A short read shrinks the block, so the m_size taken from it matches the bytes really held.
    bytes->resize(opened->Read(bytes->data(), size));
    music->m_size = static_cast<std::uint32_t>(bytes->size());
    music->m_bytes = std::move(bytes);
    return music;
}

std::uint32_t CMusicFileStream::Read(void* buffer, std::uint32_t count) {
    if (m_position >= m_size)
        return 0;
    // The check above keeps this subtraction from wrapping. With size 100 and position 90, a
    // request for 50 becomes 10.
    count = std::min(count, m_size - m_position);
    std::uint32_t got = 0;
    if (m_bytes) {
        std::memcpy(buffer, m_bytes->data() + m_position, count);
        got = count;
    } else {
        auto* out = static_cast<unsigned char*>(buffer);
        while (got < count) {
            std::int64_t n =
                plat::os::ReadFileAt(m_handle->fd, out + got, count - got, m_offset + m_position + got);
            // End of file or an error ends the loop, and the caller gets the shorter count.
            if (n <= 0)
                break;
            got += static_cast<std::uint32_t>(n);
        }
    }
    m_position += got;
    return got;
}

std::uint32_t CMusicFileStream::Write(const void*, std::uint32_t) {
    throw CFileSysException("CMusicFileStream::Write::Not implemented.");
}

std::uint32_t CMusicFileStream::Seek(std::int32_t offset, int origin) {
    m_position = SeekTarget(offset, origin);
    return m_position;
}

std::unique_ptr<CStream> CMusicFileStream::Clone() {
    std::unique_ptr<CMusicFileStream> copy(new CMusicFileStream());
    copy->SetName(m_name);
    copy->m_handle = m_handle;
    copy->m_bytes = m_bytes;
    copy->m_offset = m_offset;
    copy->m_size = m_size;
    copy->m_position = m_position;
    return copy;
}

} // namespace Audio
