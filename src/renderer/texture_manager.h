#pragma once
// The one cache of textures of the process: loaded once by file name and shared by reference
// counts, scaled by the texture detail, optionally compressed, with the colour key. Also makes
// textures at run time under generated names, reads texels for scripts and saves textures.
#include "core/string_helpers.h"
#include "platform/gfx/device.h"
#include "renderer/texture_atlas.h"

#include <cstdint>
#include <map>
#include <string>

class CTextureManager {
public:
    struct TextureEntry {
        plat::gfx::Texture* texture = nullptr; // one reference held by the entry
        std::int32_t refCount = 0;
        std::int32_t keep = 0;
        float width = 0, height = 0;             // level 0 as created
        float sourceWidth = 0, sourceHeight = 0; // the image in the file
        plat::gfx::Format format = plat::image::FMT_UNKNOWN;
        std::int32_t freeOnLastRelease = 0;
    };

    struct BlitImage {
        unsigned width = 0, height = 0, bytesPerPixel = 0;
        int pitch = 0;
        std::uint8_t* bits = nullptr;
    };

    static constexpr std::uint32_t kColorKey = 0xff00d8f4u;

    CTextureManager() = default;
    ~CTextureManager();
    CTextureManager(const CTextureManager&) = delete;
    CTextureManager& operator=(const CTextureManager&) = delete;

    void Init(plat::gfx::Device* device, bool compressed);

    void RequestTexture(const std::string& name, bool keep, unsigned divisor, bool allowCompression,
                        bool mipMaps);
    // The cached texture, or the fallback (possibly null) for a name that is not cached.
    plat::gfx::Texture* GetTexture(const std::string& name);
    int GetTextureInfo(const std::string& name, TextureEntry* out);
    void ReleaseTexture(const std::string& name, bool clearKeep);
    void DeleteTexture(const std::string& name);
    void MarkFreeWhenUnused(const std::string& name);
    // Erases the entry without releasing its texture; the caller takes the reference over.
    void RemoveTextureEntry(const std::string& name);
    // A null prefix selects only the entries flagged free-on-last-release.
    void UnloadTextures(const char* prefix);
    int AddTexture(const std::string& name, plat::gfx::Texture* texture);
    int CreateDynamicTexture(unsigned width, unsigned height, plat::gfx::Format format, float r, float g,
                             float b, float a, std::string* name, plat::gfx::Texture** texture);
    static std::string MakePointerName(const void* pointer);

    int CreateTexture(unsigned width, unsigned height, unsigned levels, std::uint32_t usage,
                      plat::gfx::Format format, plat::gfx::Pool pool, plat::gfx::Texture** out);
    int CopyTexture(plat::gfx::Texture* source, plat::gfx::Texture** copy, plat::gfx::Format format);
    int CopySurface(plat::gfx::Surface* surface, plat::gfx::Surface** copy, plat::gfx::Format format);
    int CopyTextureRect(plat::gfx::Texture* source, plat::gfx::Texture* destination, int sx, int sy,
                        int width, int height, int dx, int dy);
    static void BlitRect(const BlitImage& source, BlitImage& destination, int sx, int sy, int width,
                         int height, int dx, int dy);

    unsigned GetAvailableTextureMemory();
    unsigned ComputeUsedTextureMemory();
    static unsigned GetLevelSize(unsigned width, unsigned height, plat::gfx::Format format);
    int CompressTexture(plat::gfx::Texture*& texture, int kind);
    static plat::gfx::Format GetCompressedFormat(plat::gfx::Format format);

    int ReplaceChannelValue(const std::string& name, int channel, int value, int replacement);
    int GetPixelFromUV(const std::string& name, float u, float v, std::uint8_t& alpha, std::uint8_t& red,
                       std::uint8_t& green, std::uint8_t& blue);
    int SaveTextureToFile(const std::string& name, plat::gfx::Texture* texture, plat::gfx::Format format);

    plat::gfx::HRESULT LoadTextureFile(const std::string& name, plat::gfx::Texture** texture,
                                       float* textureSize, float* sourceSize, plat::gfx::Format* format,
                                       unsigned divisor, bool allowCompression, bool mipMaps);

    // Texture sets and the atlas combiner (texture_set.h, texture_atlas.h).
    int LoadTextureSetFromFile(const std::string& setName, const std::string& fileName, bool preloadNow);
    int PreloadTextureSet(const std::string& setName, std::uint32_t limitMs);
    int FreeTextureSet(const std::string& setName);
    int CombineTextures(CTextureAtlas::AtlasTile* tiles, int count, plat::gfx::Texture** atlas);

    plat::gfx::Texture* GetFallbackTexture() const { return m_fallback; }
    std::size_t GetEntryCount() const { return m_cache.size(); }
    unsigned GetDynamicCounter() const { return m_dynamicCounter; }

private:
    void FreeEntry(CTextHashMap<TextureEntry>::iterator it);
    // The texture of a cached entry in a 32-bit format, or null with the cause logged.
    plat::gfx::Texture* TexelTexture(const std::string& name, const char* prefix);

    plat::gfx::Texture* m_fallback = nullptr;
    float m_fallbackSize[2] = {0, 0};
    CTextHashMap<TextureEntry> m_cache;
    plat::gfx::Device* m_device = nullptr;
    std::uint32_t m_dynamicCounter = 1;
    std::int32_t m_compressed = 0;
    unsigned m_availableMemory = 0;
    unsigned m_usedMemory = 0;
};

extern CTextureManager* g_textureManager;
