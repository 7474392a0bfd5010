/*
 * Lets libvorbisfile pull Ogg Vorbis bytes from a CStream through four callbacks and gives out the
 * decoded samples. The callbacks run inside the library's C code, so a read error is kept in
 * m_pendingError and thrown by the method that called the library, once it has returned. The
 * constructor opens the decoder and notes channels, rate and length, which GetSize and SeekFrame
 * rely on.
 */
#include "audio/ogg_to_raw_stream.h"

#include "audio/audio_exceptions.h"

#include <algorithm>

namespace Audio {

namespace {

std::string OpenErrorText(int error) {
    switch (error) {
    case OV_EREAD:
        return "Can't read from source stream ";
    case OV_ENOTVORBIS:
        return "Source stream is not a ogg vorbis file ";
    case OV_EVERSION:
        return "Source stream is wrong version ";
    case OV_EBADHEADER:
        return "Source stream has invalid header ";
    case OV_EFAULT:
        return "Internal error when opening ogg file ";
    default:
        return "";
    }
}

// Bounds offsets to 1073741824 either way, which fits the signed 32-bit offset that CStream::Seek
// takes.
constexpr ogg_int64_t kSeekLimit = ogg_int64_t(1) << 30;

} // namespace

COggToRawStream::COggToRawStream(std::unique_ptr<CStream> source, int wordBits, bool isSigned)
    : m_source(std::move(source)), m_wordBits(wordBits), m_signed(isSigned) {
    m_startOffset = m_source->Tell();
    m_name = m_source->GetName();
    ov_callbacks callbacks{&readCallback, &seekCallback, &closeCallback, &tellCallback};
    int r = ov_open_callbacks(this, &m_file, nullptr, 0, callbacks);
    if (r != 0) {
        // A failed open leaves the source to us.
        std::string name = m_source->GetName();
        m_source.reset();
        throw CVorbisException(OpenErrorText(r) + name);
    }
    m_open = true;
    // The open can succeed although a callback noted an error. No destructor runs for a
    // constructor that throws, so the decoder is cleared here.
    if (!m_pendingError.empty()) {
        std::string text = m_pendingError;
        ov_clear(&m_file);
        m_open = false;
        throw CVorbisException(text);
    }
    vorbis_info* info = ov_info(&m_file, -1);
    m_channels = info ? info->channels : 0;
    m_rate = info ? info->rate : 0;
    ogg_int64_t total = ov_pcm_total(&m_file, -1);
    // A length the library cannot tell comes back negative and is kept as 0; GetSize then answers
    // 0 and SeekFrame goes to frame 0.
    m_total = total > 0 ? total : 0;
}

COggToRawStream::~COggToRawStream() {
    if (m_open)
        ov_clear(&m_file);
}

std::size_t COggToRawStream::readCallback(void* out, std::size_t size, std::size_t count, void* self) {
    auto* s = static_cast<COggToRawStream*>(self);
    if (!s->m_source || size == 0)
        return 0;
    std::size_t bytes = size * count;
    if (bytes > 0x7FFFFFFF)
        bytes = 0x7FFFFFFF;
    try {
        return s->m_source->Read(out, static_cast<std::uint32_t>(bytes)) / size;
    } catch (const COurException& e) {
        s->m_pendingError = e.GetMessage();
        // Zero items looks like the end of the data to the decoder; the kept message lets
        // throwPending tell the two apart afterwards.
        return 0;
    }
}

int COggToRawStream::seekCallback(void* self, ogg_int64_t offset, int origin) {
    auto* s = static_cast<COggToRawStream*>(self);
    if (!s->m_source)
        return -1;
    if (offset < -kSeekLimit || offset > kSeekLimit) {
        s->m_pendingError = "Too large seek";
        return -1;
    }
    try {
        if (origin == SEEK_END) {
            std::uint32_t size = s->m_source->GetSize();
            // An offset from the end becomes one from the start: size 1000 and offset -100 seek to
            // 900.
            s->m_source->Seek(static_cast<std::int32_t>(static_cast<ogg_int64_t>(size) + offset), 0);
        } else {
            s->m_source->Seek(static_cast<std::int32_t>(offset), origin);
        }
    } catch (const COurException&) {
        return -1;
    }
    return 0;
}

int COggToRawStream::closeCallback(void* self) {
    // ov_clear calls this, so the source is gone once the decoder is cleared.
    static_cast<COggToRawStream*>(self)->m_source.reset();
    return 0;
}

long COggToRawStream::tellCallback(void* self) {
    auto* s = static_cast<COggToRawStream*>(self);
    return s->m_source ? static_cast<long>(s->m_source->Tell()) : -1;
}

void COggToRawStream::throwPending() {
    if (m_pendingError.empty())
        return;
    std::string text;
    text.swap(m_pendingError);
    throw CVorbisException(text);
}

std::uint32_t COggToRawStream::Read(void* buffer, std::uint32_t count) {
    auto* out = static_cast<char*>(buffer);
    std::uint32_t got = 0;
    while (got < count) {
        // One call may give fewer bytes than asked, hence the loop. The cap of 1048576 bytes keeps
        // the length within int, and 16-bit samples pass a word size of 2.
        long n = ov_read(&m_file, out + got, static_cast<int>(std::min<std::uint32_t>(count - got, 1 << 20)),
                         0, m_wordBits / 8, m_signed ? 1 : 0, &m_bitstream);
        if (n <= 0)
            break;
        got += static_cast<std::uint32_t>(n);
    }
    throwPending();
    return got;
}

std::uint32_t COggToRawStream::Write(const void*, std::uint32_t) {
    throw CException("COggToRawStream::Write::Not implemented.");
}

std::uint32_t COggToRawStream::GetSize() {
    // 1000 frames of 16-bit stereo make 2 * 1000 * 2 = 4000 bytes.
    return static_cast<std::uint32_t>(std::int64_t(m_wordBits / 8) * m_total * m_channels);
}

std::unique_ptr<CStream> COggToRawStream::Clone() {
    std::unique_ptr<CStream> source = m_source->Clone();
    // The constructor takes the source's current position as the start of the music, so the cloned
    // source is moved there first.
    source->Seek(static_cast<std::int32_t>(m_startOffset), 0);
    auto clone = std::make_unique<COggToRawStream>(std::move(source), m_wordBits, m_signed);
    clone->SetName(m_name);
    return clone;
}

void COggToRawStream::SeekFrame(std::int64_t frame) {
    if (frame < 0)
        frame = 0;
    if (frame > m_total)
        frame = m_total;
    ov_pcm_seek(&m_file, frame);
    throwPending();
}

} // namespace Audio
