#pragma once
// Reader and writer of the Targa subset the game uses: colour-mapped pictures (plain or
// run-length) and 32-bit true colour (run-length), with the version 2 extension area and footer.
#include "core/our_object.h"
#include "datafiles/targa_image.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>

class CStream;

namespace Image {

// An image file format over any stream; the caller opens and closes the streams.
class CFile : public COurObject {
public:
    const char* GetClassName() const override { return "Image::CFile"; }
    virtual void load(CStream& stream) = 0;
    virtual std::unique_ptr<CDataBase> loadData(CStream& stream) = 0;
    virtual void save(CStream& stream, CDataBase& image) = 0;
};

class CTargaFile : public CFile {
public:
    // Row orders of the pixel transfer.
    enum { kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3 };

    const char* GetClassName() const override { return "Image::CTargaFile"; }
    // Reads a file; the new image stays with this object (also when the reading fails) until
    // taken with TakeImage.
    void load(CStream& stream) override;
    // load, then hands the image over.
    std::unique_ptr<CDataBase> loadData(CStream& stream) override;
    // Writes the image with this object's origin and row order; the image becomes the current
    // one but stays the caller's.
    void save(CStream& stream, CDataBase& image) override;
    virtual std::uint32_t readPixels(unsigned char* buffer, std::uint32_t count);
    virtual std::uint32_t writePixels(const unsigned char* buffer, std::uint32_t count);
    virtual bool atEnd();
    virtual void readPalette(CStream& stream);
    virtual void writePalette(CStream& stream);

    CDataBase* GetImage() const { return m_image; }
    std::unique_ptr<CDataBase> TakeImage();

    int GetRowOrder() const { return m_rowOrder; }
    void SetRowOrder(int order) { m_rowOrder = order; }
    std::uint16_t GetXOrigin() const { return m_xOrigin; }
    std::uint16_t GetYOrigin() const { return m_yOrigin; }
    void SetOrigin(std::uint16_t x, std::uint16_t y) {
        m_xOrigin = x;
        m_yOrigin = y;
    }

    // The clock of the extension area's time stamp; the system time unless replaced.
    void SetTimeSource(std::function<std::time_t()> source) { m_timeSource = std::move(source); }

private:
    void positionImage();
    // Refuses a size above kMaxSide or above what the rest of the stream can encode.
    void checkSize(CStream& stream, std::uint32_t width, std::uint32_t height, bool runLength,
                   std::uint32_t headerRest);
    std::uint32_t transfer(unsigned char* buffer, std::uint32_t count, bool toImage);
    void writeExtension(CStream& stream);

    std::unique_ptr<CDataBase> m_loaded;
    CDataBase* m_image = nullptr;
    bool m_done = false;
    std::uint16_t m_xOrigin = 0;
    std::uint16_t m_yOrigin = 0;
    int m_rowOrder = kBottomLeft;
    int m_paletteLength = 0;
    std::function<std::time_t()> m_timeSource;
};

} // namespace Image
