/*
 * Pulls bytes from the source through libogg's three stages: sync buffer, pages, packets. Next
 * first empties the stream that got the last page and then asks readPage for another one, which
 * reads more input when the sync buffer holds no whole page. A packet that spans pages comes out
 * with the page that completes it.
 */
#include "platform/video/ogg_packet_reader.h"

#include <utility>

namespace plat::video {

namespace {
constexpr std::size_t kReadSize = 16384;
constexpr std::size_t kMaxStreams = 32;
} // namespace

OggPacketReader::OggPacketReader(Source source) : m_source(std::move(source)) {
    ogg_sync_init(&m_sync);
}

OggPacketReader::~OggPacketReader() {
    for (auto& [serial, stream] : m_streams)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&m_sync);
}

bool OggPacketReader::readPage(ogg_page& page) {
    for (;;) {
        long r = ogg_sync_pageout(&m_sync, &page);
        if (r == 1)
            return true;
        if (r < 0) {
            ++m_skipped;
            continue;
        }
        if (m_ended)
            return false;
        char* buffer = ogg_sync_buffer(&m_sync, static_cast<long>(kReadSize));
        if (!buffer)
            return false;
        // Short reads are fine, since the loop tries for a page after each one. Zero sets m_ended,
        // and the next round without a page returns false.
        std::size_t n = m_source(buffer, kReadSize);
        if (n == 0)
            m_ended = true;
        ogg_sync_wrote(&m_sync, static_cast<long>(n));
    }
}

bool OggPacketReader::Next(OggPacket& out) {
    for (;;) {
        while (!m_pending.empty()) {
            auto it = m_streams.find(m_pending.back());
            ogg_packet packet;
            int r = it == m_streams.end() ? 0 : ogg_stream_packetout(&it->second, &packet);
            if (r == 0) {
                m_pending.pop_back();
                continue;
            }
            // The serial stays in m_pending, so the same stream is asked again.
            if (r < 0)
                continue; // a hole: the next packet follows
            out.serial = it->first;
            // Copied because libogg's packet points into stream memory that later pages reuse.
            out.data.assign(packet.packet, packet.packet + packet.bytes);
            out.granule = packet.granulepos;
            out.bos = packet.b_o_s != 0;
            out.eos = packet.e_o_s != 0;
            return true;
        }
        ogg_page page;
        if (!readPage(page))
            return false;
        int serial = ogg_page_serialno(&page);
        auto it = m_streams.find(serial);
        if (it == m_streams.end()) {
            // Pages of a 33rd stream are dropped, while the 32 known streams go on.
            if (m_streams.size() >= kMaxStreams)
                continue;
            it = m_streams.emplace(serial, ogg_stream_state{}).first;
            ogg_stream_init(&it->second, serial);
        }
        if (ogg_stream_pagein(&it->second, &page) == 0)
            m_pending.push_back(serial);
    }
}

} // namespace plat::video
