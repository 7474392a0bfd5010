#include "platform/image/jpeg_reader.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>
// After jpeglib.h: which messages there are depends on its configuration.
#include <jerror.h>

namespace plat::image {

namespace {

// Each scan of a progressive file refines the whole image, so a file of a few kilobytes made of
// thousands of scans would keep the decoder busy for minutes. Real encoders write a dozen.
constexpr int kMostScans = 500;

} // namespace

// libjpeg reports errors through a callback that must not return. It jumps back to the setjmp of
// Guarded below; the frames in between (libjpeg's, the callback's and the step's) hold no objects
// with destructors, which is what makes the jump defined.
struct JpegState {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::uint8_t* out = nullptr;
    bool headerRead = false;
    jpeg_decompress_struct decoder{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf escape{};
    char reason[JMSG_LENGTH_MAX] = {};
};

namespace {

[[noreturn]] void Escape(j_common_ptr common) {
    auto* state = static_cast<JpegState*>(common->client_data);
    (*common->err->format_message)(common, state->reason);
    std::longjmp(state->escape, 1);
}

// Warnings of lost image data end the decoding; the others (unknown marker contents, bytes
// between markers, a missing end marker after complete data) are harmless and go unsaid.
void Warn(j_common_ptr common, int level) {
    if (level >= 0)
        return; // trace messages
    switch (common->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
        Escape(common);
    default:
        break;
    }
}

void Quiet(j_common_ptr) {}

void CountScans(j_common_ptr common) {
    auto* decoder = reinterpret_cast<j_decompress_ptr>(common);
    if (decoder->input_scan_number <= kMostScans)
        return;
    auto* state = static_cast<JpegState*>(common->client_data);
    std::snprintf(state->reason, sizeof state->reason, "the JPEG file has more than %d scans", kMostScans);
    std::longjmp(state->escape, 1);
}

bool Refuse(const char* reason, std::string* error) {
    if (error)
        *error = std::string("cannot decode image: ") + reason;
    return false;
}

bool Guarded(JpegState& state, void (*step)(JpegState&), std::string* error) {
    if (setjmp(state.escape) != 0)
        return Refuse(state.reason, error);
    step(state);
    return true;
}

void ReadHeaderStep(JpegState& s) {
    jpeg_create_decompress(&s.decoder);
    s.decoder.progress = &s.progress; // after creating: that clears the structure
    jpeg_mem_src(&s.decoder, s.data, static_cast<unsigned long>(s.size));
    jpeg_read_header(&s.decoder, TRUE);
    const J_COLOR_SPACE space = s.decoder.jpeg_color_space;
    if (space != JCS_GRAYSCALE && space != JCS_RGB && space != JCS_YCbCr && space != JCS_CMYK &&
        space != JCS_YCCK) {
        std::snprintf(s.reason, sizeof s.reason, "JPEG files of %d colour components are not supported",
                      s.decoder.num_components);
        std::longjmp(s.escape, 1);
    }
}

// Adobe's writers store CMYK inverted; the colour is the ink's complement darkened by black.
std::uint8_t Darken(unsigned ink, unsigned black) {
    const unsigned t = ink * black + 128;
    return std::uint8_t((t + (t >> 8)) >> 8);
}

void DecodeStep(JpegState& s) {
    jpeg_decompress_struct& d = s.decoder;
    const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
    d.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA; // the alpha byte comes out opaque
    jpeg_start_decompress(&d);
    const std::size_t pitch = std::size_t(d.output_width) * 4;
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = s.out + d.output_scanline * pitch;
        if (jpeg_read_scanlines(&d, &row, 1) != 1)
            ERREXIT(&d, JERR_INPUT_EMPTY); // cannot happen with data in memory, but must not loop
        if (cmyk) {
            for (std::uint8_t* p = row; p < row + pitch; p += 4) {
                const unsigned c = p[0], m = p[1], y = p[2], k = p[3];
                p[0] = Darken(y, k);
                p[1] = Darken(m, k);
                p[2] = Darken(c, k);
                p[3] = 255;
            }
        }
    }
    // Not finished: the pixels are complete, and what may follow them (even nothing, not even the
    // end marker) does not matter.
}

} // namespace

JpegReader::JpegReader(const std::uint8_t* data, std::size_t size) : m_state(std::make_unique<JpegState>()) {
    JpegState& s = *m_state;
    s.data = data;
    s.size = size;
    s.decoder.err = jpeg_std_error(&s.errors);
    s.errors.error_exit = Escape;
    s.errors.emit_message = Warn;
    s.errors.output_message = Quiet;
    s.decoder.client_data = &s;
    s.progress.progress_monitor = CountScans;
}

JpegReader::~JpegReader() {
    jpeg_destroy_decompress(&m_state->decoder); // also after a failed start: it frees what there is
}

bool JpegReader::ReadHeader(std::string* error) {
    if (!Guarded(*m_state, ReadHeaderStep, error))
        return false;
    m_state->headerRead = true;
    return true;
}

unsigned JpegReader::Width() const {
    return m_state->headerRead ? m_state->decoder.image_width : 0;
}

unsigned JpegReader::Height() const {
    return m_state->headerRead ? m_state->decoder.image_height : 0;
}

bool JpegReader::Decode(std::uint8_t* bgra, std::string* error) {
    if (!m_state->headerRead || !bgra)
        return Refuse("the JPEG header was not read", error);
    m_state->out = bgra;
    return Guarded(*m_state, DecodeStep, error);
}

} // namespace plat::image
