#pragma once
// Textures and surfaces from and to image files: decoding, resampling, the colour key, format
// conversion (compression included) and saving.
#include "platform/gfx/resources.h"
#include "platform/image/image.h"

#include <string>

namespace plat::gfx {

using image::FileFormat;
using image::ImageInfo;

constexpr unsigned kDefault = 0xffffffffu;        // sizes rounded up to powers of two; full mip chain
constexpr unsigned kDefaultNonPow2 = 0xfffffffeu; // the file's size
constexpr unsigned kFromFile = 0xfffffffdu;       // the file's size, levels or format

enum Filter : std::uint32_t {
    FILTER_NONE = 1,
    FILTER_POINT = 2,
    FILTER_LINEAR = 3,
    FILTER_TRIANGLE = 4,
    FILTER_BOX = 5,
};

HRESULT GetImageInfoFromFileInMemory(const void* data, std::size_t size, ImageInfo* info);

// width/height 0: the file's size. mipLevels 0 or kDefault: a full chain. format FMT_UNKNOWN or
// kFromFile: the file's format. colorKey: an opaque ARGB colour that becomes transparent black
// (0: none).
HRESULT CreateTextureFromFileInMemoryEx(Device* device, const void* data, std::size_t size, unsigned width,
                                        unsigned height, unsigned mipLevels, std::uint32_t usage,
                                        Format format, Pool pool, std::uint32_t filter,
                                        std::uint32_t mipFilter, Color colorKey, ImageInfo* sourceInfo,
                                        Texture** texture);

// Copies a rectangle of one surface into a rectangle of another (null: the whole surface),
// resampling and converting as needed.
HRESULT LoadSurfaceFromSurface(Surface* destination, const Rect* destinationRect, Surface* source,
                               const Rect* sourceRect, std::uint32_t filter, Color colorKey);

HRESULT SaveTextureToFile(const std::string& path, FileFormat kind, Texture* texture);
HRESULT SaveSurfaceToFile(const std::string& path, FileFormat kind, Surface* surface, const Rect* rect);
HRESULT SaveSurfaceToMemory(std::vector<std::uint8_t>& out, FileFormat kind, Surface* surface,
                            const Rect* rect);

} // namespace plat::gfx
