/*
 * Reads and writes pictures as Targa data, with one routine, transfer, moving pixel bytes in both
 * directions. load checks the header, sizes the image, places the buffer at the first stored row
 * and feeds the data to writePixels; save makes the same walk through readPixels and ends with the
 * extension area and footer. The walk's state is m_rowOrder, m_done and the pixel buffer's own
 * position, so positionImage must run and m_done must be cleared before pixels move. Header and
 * palette reads throw when data runs out, while pixel data that ends early just stops.
 */
#include "datafiles/targa_file.h"

#include "core/stream.h"
#include "core/string_helpers.h"
#include "datafiles/image_exceptions.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Image {

namespace {

void readExact(CStream& stream, void* buffer, std::uint32_t count) {
    if (stream.Read(buffer, count) != count)
        throw CException("CTargaFile::load::Unexpected end of file.");
}

std::uint8_t readByte(CStream& stream) {
    std::uint8_t b = 0;
    readExact(stream, &b, 1);
    return b;
}

std::uint16_t readWord(CStream& stream) {
    std::uint8_t b[2];
    readExact(stream, b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

// A short write would leave a truncated file that claims to be complete.
void writeExact(CStream& stream, const void* buffer, std::uint32_t count) {
    if (count > 0 && stream.Write(buffer, count) != count)
        throw CException("CTargaFile::save::Cannot write to the stream.");
}

void putWord(unsigned char* at, std::uint32_t value) {
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

void putLong(unsigned char* at, std::uint32_t value) {
    putWord(at, value & 0xFFFF);
    putWord(at + 2, value >> 16);
}

// Whole bytes per entry: 24 bits give 3 and 32 give 4, while 40 gives 5 and throws. The limit also
// keeps readPalette inside its four-byte raw buffer.
int paletteEntryBytes(int entrySize, const char* origin) {
    int bytes = entrySize / 8;
    if (bytes < 0 || bytes > 4)
        throw CException(std::string("CTargaFile::") + origin +
                         "::Palette entries above 32 bits not supported.");
    return bytes;
}

} // namespace

// m_image is cleared only when it points at the loaded image; after a save it points at the
// caller's picture and is left alone. A second call in a row returns null.
std::unique_ptr<CDataBase> CTargaFile::TakeImage() {
    if (m_image == m_loaded.get())
        m_image = nullptr;
    return std::move(m_loaded);
}

void CTargaFile::load(CStream& stream) {
    std::uint8_t idLength = readByte(stream);
    std::uint8_t mapType = readByte(stream);
    std::uint8_t imageType = readByte(stream);
    // Types 1 and 9 are the plain and run-length colour-mapped forms, and 10 is run-length true
    // colour. Run-length types lie above 8, which the later comparisons with 8 rely on.
    if (mapType == 1 && (imageType == 1 || imageType == 9))
        m_loaded = std::make_unique<CMapData>();
    else if (mapType == 0 && imageType == 10)
        m_loaded = std::make_unique<CData>();
    else
        throw CException("CTargaFile::load::Unsupported image data format.");
    m_image = m_loaded.get();

    std::uint16_t firstEntry = readWord(stream);
    if (firstEntry != 0)
        throw CException("CTargaFile::load::Image map indexing shift is not supported.");
    std::uint16_t mapLength = readWord(stream);
    if (mapLength > 256)
        throw CException("CTargaFile::load::More than 256 entries in palette not supported.");
    std::uint8_t entrySize = readByte(stream);
    auto* mapped = dynamic_cast<CMapData*>(m_image);
    if (mapped)
        mapped->SetEntrySize(entrySize);

    m_xOrigin = readWord(stream);
    m_yOrigin = readWord(stream);
    const std::uint16_t width = readWord(stream);
    const std::uint16_t height = readWord(stream);

    // The whole header is checked before the pixel buffer is made, so a header of a few bytes
    // cannot make the reader allocate gigabytes.
    std::uint8_t depth = readByte(stream);
    if (depth / 8 != m_image->GetBytesPerPixel())
        throw CException("CTargaFile::load::Loaded file doesn't match in pixel size.");
    std::uint8_t descriptor = readByte(stream);
    checkSize(stream, width, height, imageType >= 8, idLength + mapLength * (entrySize / 8));
    m_image->setWidth(width);
    m_image->setHeight(height);

    static const int kOrderOfDescriptor[4] = {kBottomLeft, kBottomRight, kTopLeft, kTopRight};
    // Bits 4 and 5 of the descriptor name the corner where the pixel data starts: 0x00 gives
    // kBottomLeft, and 0x20 gives index 2, kTopLeft.
    m_rowOrder = kOrderOfDescriptor[(descriptor >> 4) & 3];
    positionImage();
    if (descriptor & 0xC0)
        throw CException("CTargaFile::load::Loaded file is interleaved.");

    std::string id(idLength, '\0');
    if (idLength > 0)
        readExact(stream, id.data(), idLength);
    m_image->SetName(id);

    m_paletteLength = mapLength;
    if (mapped)
        readPalette(stream);

    // transfer leaves the flag set at the end of a bottom-up image, so a second load on this
    // object would otherwise drop its pixels.
    m_done = false;
    const std::uint32_t bpp = static_cast<std::uint32_t>(m_image->GetBytesPerPixel());
    if (imageType < 8) {
        unsigned char chunk[4096];
        std::uint32_t got;
        // Reads to the end of the stream, including whatever follows the pixels, such as an
        // extension area; transfer drops the bytes that no longer fit.
        while ((got = stream.Read(chunk, sizeof chunk)) > 0)
            writePixels(chunk, got);
        return;
    }
    std::vector<unsigned char> packetData(128 * bpp);
    while (!atEnd()) {
        std::uint8_t packet = 0;
        if (stream.Read(&packet, 1) != 1)
            break;
        // The low seven bits hold the count less one and the high bit marks a run: 0x83 repeats
        // the next pixel 4 times, while 0x03 is followed by 4 separate pixels.
        std::uint32_t n = (packet & 0x7Fu) + 1;
        if (packet & 0x80) {
            if (stream.Read(packetData.data(), bpp) != bpp)
                break;
            for (std::uint32_t k = 0; k < n && !atEnd(); ++k)
                writePixels(packetData.data(), bpp);
        } else {
            std::uint32_t got = stream.Read(packetData.data(), n * bpp);
            writePixels(packetData.data(), got);
            if (got < n * bpp)
                break;
        }
    }
}

void CTargaFile::checkSize(CStream& stream, std::uint32_t width, std::uint32_t height, bool runLength,
                           std::uint32_t headerRest) {
    const std::uint32_t position = stream.Tell();
    const std::uint32_t size = stream.GetSize();
    // headerRest counts the id and palette, which are still unread here. If they alone would use
    // up the stream the result is 0, because the unsigned subtraction would otherwise wrap to a
    // huge allowance.
    const std::uint64_t left = size > position + headerRest ? size - position - headerRest : 0;
    const std::uint64_t bytesPerPixel = static_cast<std::uint64_t>(m_image->GetBytesPerPixel());
    // A raw pixel takes its bytes in the file; a run packet of one byte and one pixel gives at
    // most 128 of them.
    const std::uint64_t most = runLength ? left / (1 + bytesPerPixel) * 128 : left / bytesPerPixel;
    // With 10 bytes left, run-length data of 4 bytes per pixel allows 10 / 5 * 128 = 256 pixels,
    // and raw data of 1 byte per pixel allows 10.
    if (width > kMaxSide || height > kMaxSide || static_cast<std::uint64_t>(width) * height > most)
        throw CException(FormatText("CTargaFile::load::Image of %ux%u pixels in %s is larger than %d on a "
                                    "side or than its data can hold.",
                                    width, height, stream.GetName().c_str(), static_cast<int>(kMaxSide)));
}

std::unique_ptr<CDataBase> CTargaFile::loadData(CStream& stream) {
    load(stream);
    return TakeImage();
}

void CTargaFile::readPalette(CStream& stream) {
    auto* mapped = dynamic_cast<CMapData*>(m_image);
    if (!mapped)
        return;
    // Only the entries the file holds are read; the rest stay 0.
    int bytes = paletteEntryBytes(mapped->GetEntrySize(), "load");
    for (int i = 0; i < m_paletteLength; ++i) {
        unsigned char raw[4] = {0, 0, 0, 0};
        readExact(stream, raw, static_cast<std::uint32_t>(bytes));
        // Entries without alpha bits are opaque.
        std::uint32_t entry = bytes < 4 ? 0xFF000000u : 0u;
        // The low byte comes first, so the three bytes 01 02 03 become 0xFF030201.
        for (int k = 0; k < bytes; ++k)
            entry |= static_cast<std::uint32_t>(raw[k]) << (8 * k);
        mapped->GetPalette()[i] = entry;
    }
}

void CTargaFile::writePalette(CStream& stream) {
    auto* mapped = dynamic_cast<CMapData*>(m_image);
    if (!mapped)
        return;
    int bytes = paletteEntryBytes(mapped->GetEntrySize(), "writePalette");
    std::vector<unsigned char> out(256 * static_cast<std::size_t>(bytes));
    // All 256 entries go out whatever m_paletteLength says, because save puts 256 into the header.
    for (int i = 0; i < 256; ++i) {
        std::uint32_t entry = mapped->GetPalette()[i];
        for (int k = 0; k < bytes; ++k)
            out[i * bytes + k] = static_cast<unsigned char>((entry >> (8 * k)) & 0xFF);
    }
    writeExact(stream, out.data(), static_cast<std::uint32_t>(out.size()));
}

// Bottom-up data begins with the last row in memory: with 10 pixels of 4 bytes and 3 rows,
// rowBytes is 40 and the start is 80.
void CTargaFile::positionImage() {
    if (!m_image)
        return;
    std::uint32_t rowBytes = static_cast<std::uint32_t>(m_image->GetWidth() * m_image->GetBytesPerPixel());
    std::uint32_t start = 0;
    if (m_rowOrder == kBottomLeft && m_image->GetHeight() > 0)
        start = rowBytes * static_cast<std::uint32_t>(m_image->GetHeight() - 1);
    m_image->GetBuffer().Seek(static_cast<std::int32_t>(start), 0);
}

// Moves up to count bytes from where the pixel buffer stands and returns how many were moved.
// Top-down is a single copy cut off at the buffer's end. Bottom-up goes row by row and jumps back
// at each row end: with 3 rows of 40 bytes, 50 bytes from position 100 cover 100 to 119 and then
// 40 to 69.
std::uint32_t CTargaFile::transfer(unsigned char* buffer, std::uint32_t count, bool toImage) {
    if (!m_image)
        return 0;
    CMemoryStream& pixels = m_image->GetBuffer();
    const std::uint32_t size = pixels.GetSize();
    std::uint32_t pos = pixels.Tell();
    auto move = [&](std::uint32_t n) {
        if (n == 0)
            return;
        if (toImage)
            std::memcpy(pixels.GetBuffer() + pos, buffer, n);
        else
            std::memcpy(buffer, pixels.GetBuffer() + pos, n);
        buffer += n;
        pos += n;
    };
    std::uint32_t total = 0;
    if (m_rowOrder == kTopLeft) {
        total = pos >= size ? 0 : std::min(count, size - pos);
        move(total);
    } else if (m_rowOrder == kBottomLeft) {
        const std::uint32_t rowBytes =
            static_cast<std::uint32_t>(m_image->GetWidth() * m_image->GetBytesPerPixel());
        if (rowBytes == 0 || pos >= size)
            m_done = true;
        while (!m_done && total < count) {
            std::uint32_t rowStart = pos - pos % rowBytes;
            std::uint32_t rowEnd = rowStart + rowBytes;
            std::uint32_t n = std::min(count - total, rowEnd - pos);
            move(n);
            total += n;
            if (pos == rowEnd) {
                if (rowStart == 0) {
                    // The position now stands at the end of the first row in memory, which is also
                    // the start of the second, so this flag is what stops later calls from going
                    // over finished rows.
                    m_done = true;
                    break;
                }
                pos = rowStart - rowBytes;
            }
        }
    }
    // Stored back so that the next call, atEnd and the packet loop in save go on from here.
    pixels.Seek(static_cast<std::int32_t>(pos), 0);
    return total;
}

std::uint32_t CTargaFile::readPixels(unsigned char* buffer, std::uint32_t count) {
    return transfer(buffer, count, false);
}

std::uint32_t CTargaFile::writePixels(const unsigned char* buffer, std::uint32_t count) {
    // The transfer only reads from the caller's buffer in this direction.
    return transfer(const_cast<unsigned char*>(buffer), count, true);
}

bool CTargaFile::atEnd() {
    if (m_rowOrder == kBottomLeft)
        return m_done;
    if (!m_image)
        return true;
    return m_image->GetBuffer().Tell() >= m_image->GetBuffer().GetSize();
}

void CTargaFile::save(CStream& stream, CDataBase& image) {
    // An earlier walk may have left the flag set, and the packet loop below would then write no
    // pixels.
    m_done = false;
    m_image = &image;
    auto* mapped = dynamic_cast<CMapData*>(&image);
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    // The header holds 16-bit sizes; a larger image would be written wrongly.
    if (width > 0xFFFF || height > 0xFFFF)
        throw CException("CTargaFile::save::Image too large for the file format.");

    unsigned char header[18] = {};
    header[1] = mapped ? 1 : 0;
    header[2] = mapped ? 1 : 10;
    putWord(header + 5, mapped ? 256 : 0);
    header[7] = static_cast<unsigned char>(mapped ? mapped->GetEntrySize() : 0);
    putWord(header + 8, m_xOrigin);
    putWord(header + 10, m_yOrigin);
    putWord(header + 12, static_cast<std::uint32_t>(width));
    putWord(header + 14, static_cast<std::uint32_t>(height));
    header[16] = static_cast<unsigned char>(image.GetBytesPerPixel() * 8);
    writeExact(stream, header, 17);
    // load's descriptor table turns these values back into the same row orders: bits 4 and 5 of
    // 0x28 give 2, those of 0x08 give 0.
    if (m_rowOrder == kTopLeft)
        header[17] = 0x28;
    else if (m_rowOrder == kBottomLeft)
        header[17] = 0x08;
    else
        throw CException("CTargaFile::Unsupported origin.");
    writeExact(stream, header + 17, 1);
    positionImage();

    if (mapped)
        writePalette(stream);

    if (width > 0 && height > 0) {
        const std::uint32_t bpp = static_cast<std::uint32_t>(image.GetBytesPerPixel());
        if (bpp == 4) {
            const std::uint32_t rowBytes = static_cast<std::uint32_t>(width) * bpp;
            unsigned char packet[1 + 128 * 4];
            while (!atEnd()) {
                // Packets stop at row ends, so a row of 300 pixels becomes packets of 128, 128 and
                // 44.
                std::uint32_t left = (rowBytes - image.GetBuffer().Tell() % rowBytes) / bpp;
                std::uint32_t want = std::min<std::uint32_t>(left, 128);
                std::uint32_t pixels = readPixels(packet + 1, want * bpp) / bpp;
                if (pixels == 0)
                    break;
                // The count is stored less one, so 128 becomes 127 and the high bit stays clear:
                // these are literal packets, with no search for runs.
                packet[0] = static_cast<unsigned char>(pixels - 1);
                writeExact(stream, packet, 1 + pixels * bpp);
            }
        } else {
            std::vector<unsigned char> indices(static_cast<std::size_t>(width) * height * bpp);
            std::uint32_t got = readPixels(indices.data(), static_cast<std::uint32_t>(indices.size()));
            writeExact(stream, indices.data(), got);
        }
    }
    writeExtension(stream);
}

void CTargaFile::writeExtension(CStream& stream) {
    // Taken before anything is written, because the footer points back to this position. The
    // offset counts from the stream's start, so the picture has to begin there for a reader to
    // find the area.
    const std::uint32_t offset = stream.Tell();
    unsigned char ext[495];
    std::memset(ext, 0, sizeof ext);
    putWord(ext, 495);
    auto blanks = [&](int at, int count) { std::memset(ext + at, ' ', static_cast<std::size_t>(count)); };
    blanks(2, 40); // author name
    // A comment line takes 81 bytes, 80 blanks and a closing zero left by the memset: the first
    // covers 43 to 122, and byte 123 stays 0.
    for (int i = 0; i < 4; ++i)
        blanks(43 + i * 81, 80); // author comments
    std::time_t now = m_timeSource ? m_timeSource() : std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // tm counts months from 0 and years from 1900, while the file holds the plain numbers: 11 and
    // 100 become 12 and 2000.
    const int stamp[6] = {utc.tm_mon + 1, utc.tm_mday, utc.tm_year + 1900,
                          utc.tm_hour,    utc.tm_min,  utc.tm_sec};
    for (int i = 0; i < 6; ++i)
        putWord(ext + 367 + i * 2, static_cast<std::uint32_t>(stamp[i]));
    blanks(379, 40); // job name; job time stays 0
    blanks(426, 40); // software id
    ext[469] = ' ';  // software version letter
    ext[494] = 3;    // attributes type: alpha
    writeExact(stream, ext, sizeof ext);

    unsigned char footer[26] = {};
    putLong(footer, offset);
    // The 18 bytes are the text's 17 characters and its closing zero, which fill the footer
    // exactly. Bytes 4 to 7 stay 0, meaning no developer area.
    std::memcpy(footer + 8, "TRUEVISION-XFILE.", 18);
    writeExact(stream, footer, sizeof footer);
}

} // namespace Image
