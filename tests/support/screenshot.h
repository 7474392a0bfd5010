#pragma once
// A screenshot a run saved, read back for pixel checks.
#include "platform/image/image.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qaxtest {

class Screenshot {
public:
    // Empty (0 by 0) when the file cannot be read.
    explicit Screenshot(const std::filesystem::path& path) {
        plat::image::Image image;
        plat::image::ImageInfo info;
        std::string error;
        if (!plat::image::LoadImageFile(path.string(), &image, &info, &error))
            return;
        m_width = image.width;
        m_height = image.height;
        m_argb = image.ToArgb();
    }
    unsigned Width() const { return m_width; }
    unsigned Height() const { return m_height; }
    // The colour without alpha; 0xDEADBEEF outside the picture.
    std::uint32_t Rgb(unsigned x, unsigned y) const {
        if (x >= m_width || y >= m_height)
            return 0xDEADBEEFu;
        return m_argb[static_cast<std::size_t>(y) * m_width + x] & 0xFFFFFFu;
    }

private:
    unsigned m_width = 0, m_height = 0;
    std::vector<std::uint32_t> m_argb;
};

} // namespace qaxtest
