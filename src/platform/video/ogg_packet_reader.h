#pragma once
// Splits an Ogg byte stream into the packets of its logical streams, in the order the pages
// come. The bytes come from a callback, so files, memory and fuzz inputs read alike.
#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace plat::video {

struct OggPacket {
    int serial = 0;
    std::vector<std::uint8_t> data;
    std::int64_t granule = -1;
    bool bos = false;
    bool eos = false;
};

class OggPacketReader {
public:
    // Fills the buffer with up to the count of bytes; 0 at the end.
    using Source = std::function<std::size_t(void* buffer, std::size_t count)>;

    explicit OggPacketReader(Source source);
    ~OggPacketReader();
    OggPacketReader(const OggPacketReader&) = delete;
    OggPacketReader& operator=(const OggPacketReader&) = delete;

    // The next packet of any stream; false at the end of the input. Damaged pages and holes in
    // a stream are skipped.
    bool Next(OggPacket& out);
    // Bytes that did not form pages (garbage between or before pages).
    std::size_t SkippedBytes() const { return m_skipped; }

private:
    bool readPage(ogg_page& page);

    Source m_source;
    ogg_sync_state m_sync;
    std::map<int, ogg_stream_state> m_streams;
    std::vector<int> m_pending; // streams that may still hold packets of the last page
    bool m_ended = false;
    std::size_t m_skipped = 0;
};

} // namespace plat::video
