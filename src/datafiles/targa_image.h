#pragma once
// The in-memory pictures of the Targa reader and writer: 32-bit colour and 8-bit colour-mapped
// images, with the pixel operations the sprite-sheet builder needs.
#include "core/memory_stream.h"
#include "core/our_object.h"

#include <cstdint>

namespace Image {

// Left and top inclusive, right and bottom exclusive.
struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The largest side of an image read from a file; larger ones are refused before any pixel
// buffer is made.
constexpr std::uint32_t kMaxSide = 16384;

class CDataBase : public COurObject {
public:
    explicit CDataBase(int bytesPerPixel) : m_bytesPerPixel(bytesPerPixel) {}
    CDataBase(const CDataBase&) = delete;
    CDataBase& operator=(const CDataBase&) = delete;

    const char* GetClassName() const override { return "Image::CDataBase"; }
    // The 4-byte colour (blue, green, red, alpha) of a pixel; x from the left, y from the top.
    virtual unsigned char* pixelAt(int x, int y) = 0;
    ~CDataBase() override = default;

    // Resizing keeps the buffer packed row after row; bytes that were not there before are 0.
    void setWidth(int w);
    void setHeight(int h);
    void fill(unsigned char byte);
    CRect alphaBounds();
    // Rectangles must lie inside the images; others are refused rather than clipped.
    void crop(int left, int top, int right, int bottom);
    void paste(CDataBase& source, int x, int y);

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBytesPerPixel() const { return m_bytesPerPixel; }
    CMemoryStream& GetBuffer() { return m_buffer; }
    unsigned char* GetPixels() { return m_buffer.GetBuffer(); }
    std::uint32_t GetByteCount() { return m_buffer.GetSize(); }

protected:
    CMemoryStream m_buffer;
    int m_width = 0;
    int m_height = 0;
    int m_bytesPerPixel;

private:
    void resize(int w, int h);
};

// 4 bytes per pixel in the file's order: blue, green, red, alpha.
class CData : public CDataBase {
public:
    CData() : CDataBase(4) {}
    const char* GetClassName() const override { return "Image::CData"; }
    unsigned char* pixelAt(int x, int y) override;
};

// 1 byte per pixel indexing a palette of 256 32-bit entries; colour tests look through it.
class CMapData : public CDataBase {
public:
    CMapData() : CDataBase(1) {}
    const char* GetClassName() const override { return "Image::CMapData"; }
    unsigned char* pixelAt(int x, int y) override;

    std::uint32_t* GetPalette() { return m_palette; }
    int GetEntrySize() const { return m_entrySize; }
    void SetEntrySize(int bits) { m_entrySize = bits; }

private:
    std::uint32_t m_palette[256] = {};
    int m_entrySize = 32;
};

} // namespace Image
