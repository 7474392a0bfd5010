/*
 * Holds pictures as tightly packed rows in a memory stream and changes their size and content. A
 * row starts at y * width * bytes per pixel, a layout that crop, paste and pixelAt all share.
 * alphaBounds serves both picture kinds through pixelAt, which gives the pixel itself in CData and
 * its palette entry in CMapData.
 */
#include "datafiles/targa_image.h"

#include "datafiles/image_exceptions.h"

#include <cstring>
#include <limits>

namespace Image {

void CDataBase::resize(int w, int h) {
    if (w < 0 || h < 0)
        throw CException("CDataBase::resize::Negative image size.");
    // Worked out in 64 bits: 40000 x 40000 x 4 is 6400000000, which would wrap to 2105032704 in 32
    // bits and pass the check below.
    std::uint64_t bytes = static_cast<std::uint64_t>(m_bytesPerPixel) * static_cast<std::uint64_t>(w) *
                          static_cast<std::uint64_t>(h);
    if (bytes > std::numeric_limits<std::int32_t>::max())
        throw CException("CDataBase::resize::Image too large.");
    std::uint32_t oldSize = m_buffer.GetSize();
    m_buffer.SetSize(static_cast<std::uint32_t>(bytes));
    // Only the bytes past the old size are zeroed; existing rows are not rearranged for a new
    // width.
    if (bytes > oldSize)
        std::memset(m_buffer.GetBuffer() + oldSize, 0, static_cast<std::size_t>(bytes - oldSize));
    m_width = w;
    m_height = h;
}

void CDataBase::setWidth(int w) {
    resize(w, m_height);
}

void CDataBase::setHeight(int h) {
    resize(m_width, h);
}

void CDataBase::fill(unsigned char byte) {
    if (m_buffer.GetSize() > 0)
        std::memset(m_buffer.GetBuffer(), byte, m_buffer.GetSize());
}

CRect CDataBase::alphaBounds() {
    // Starts inverted so that visible pixels pull the sides in. Visible pixels at (2, 3) and (5,
    // 4) give 2, 3, 6, 5, since right and bottom end one past the last pixel. A fully transparent
    // 8x8 picture gives 8, 8, 1, 1, which crop refuses.
    CRect r{m_width, m_height, 0, 0};
    for (int x = 0; x < m_width; ++x) {
        for (int y = 0; y < m_height; ++y) {
            if (pixelAt(x, y)[3] == 0)
                continue;
            if (x < r.left)
                r.left = x;
            if (x > r.right)
                r.right = x;
            if (y < r.top)
                r.top = y;
            if (y > r.bottom)
                r.bottom = y;
        }
    }
    ++r.right;
    ++r.bottom;
    return r;
}

void CDataBase::crop(int left, int top, int right, int bottom) {
    if (left < 0 || top < 0 || right < left || bottom < top || right > m_width || bottom > m_height)
        throw CException("CDataBase::crop::Rectangle outside the image.");
    int w = right - left;
    int h = bottom - top;
    std::size_t rowBytes = static_cast<std::size_t>(w) * m_bytesPerPixel;
    // The rows are gathered apart because m_buffer is emptied before it is refilled. With 10
    // pixels of 4 bytes per row, crop(2, 1, 5, 3) keeps 2 rows of 12 bytes, the first from offset
    // (10 + 2) * 4 = 48.
    CMemoryStream kept(static_cast<std::uint32_t>(rowBytes * h));
    for (int row = 0; row < h; ++row) {
        const unsigned char* from =
            m_buffer.GetBuffer() + (static_cast<std::size_t>(top + row) * m_width + left) * m_bytesPerPixel;
        std::memcpy(kept.GetBuffer() + row * rowBytes, from, rowBytes);
    }
    m_buffer.SetSize(0);
    m_buffer.Seek(0, 0);
    if (rowBytes * h > 0)
        m_buffer.Write(kept.GetBuffer(), static_cast<std::uint32_t>(rowBytes * h));
    m_buffer.Seek(0, 0);
    m_width = w;
    m_height = h;
}

void CDataBase::paste(CDataBase& source, int x, int y) {
    if (source.m_bytesPerPixel != m_bytesPerPixel)
        throw CException("CDataBase::paste::Images differ in pixel size.");
    if (x < 0 || y < 0 || x + source.m_width > m_width || y + source.m_height > m_height)
        throw CException("CDataBase::paste::Rectangle outside the image.");
    // A plain byte copy: alpha is not blended, and mapped pictures pass on their indices without
    // the palette.
    std::size_t rowBytes = static_cast<std::size_t>(source.m_width) * m_bytesPerPixel;
    for (int i = 0; i < source.m_height; ++i) {
        std::memcpy(m_buffer.GetBuffer() + (static_cast<std::size_t>(y + i) * m_width + x) * m_bytesPerPixel,
                    source.m_buffer.GetBuffer() + i * rowBytes, rowBytes);
    }
}

unsigned char* CData::pixelAt(int x, int y) {
    return m_buffer.GetBuffer() + (static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * m_width) * 4;
}

unsigned char* CMapData::pixelAt(int x, int y) {
    unsigned char index =
        m_buffer.GetBuffer()[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * m_width];
    // Points into the palette, so a write through it changes every pixel with the same index.
    return reinterpret_cast<unsigned char*>(&m_palette[index]);
}

} // namespace Image
