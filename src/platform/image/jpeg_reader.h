#pragma once
// JPEG files decoded through libjpeg: the header first, so that the caller can refuse the size it
// gives before anything is allocated for the pixels, then the pixels.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace plat::image {

struct JpegState; // libjpeg's decoder with what its callbacks need

class JpegReader {
public:
    // The data begins with the start-of-image marker and outlives the reader.
    JpegReader(const std::uint8_t* data, std::size_t size);
    ~JpegReader();
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    // Reads the markers up to the first scan. False, with the reason, when they cannot be read or
    // describe colours other than grey, RGB, YCbCr, CMYK or YCCK.
    bool ReadHeader(std::string* error);
    unsigned Width() const;
    unsigned Height() const;
    // After ReadHeader: writes Width() x Height() pixels to bgra as blue, green, red and an
    // opaque alpha byte, rows top first. False, with the reason, for data that is corrupt or cut
    // short, and for files of more scans than real encoders write.
    bool Decode(std::uint8_t* bgra, std::string* error);

private:
    std::unique_ptr<JpegState> m_state;
};

} // namespace plat::image
