#pragma once
// The video renderer of the forms: receives the decoded frames on the graph's streaming thread,
// converts each into the staging texture and swaps it with the display texture, which the
// animation widget draws on the main thread. It never touches GL: a texture unlocked here is
// uploaded by the device before its next use.
#include "platform/gfx/device.h"
#include "platform/video/filter.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace graphic {

class CAnimatedTextureRenderer : public plat::video::VideoRenderer {
public:
    CAnimatedTextureRenderer(std::uint32_t chromaRowThreshold, bool renderEachFrame,
                             plat::video::HRESULT* result);
    ~CAnimatedTextureRenderer() override;
    CAnimatedTextureRenderer(const CAnimatedTextureRenderer&) = delete;
    CAnimatedTextureRenderer& operator=(const CAnimatedTextureRenderer&) = delete;

    plat::video::HRESULT CheckMediaType(const plat::video::MediaType* type) override;
    plat::video::HRESULT SetMediaType(const plat::video::MediaType& type) override;
    plat::video::HRESULT DoRenderSample(const plat::video::MediaSample* sample) override;

    // The texture to draw now (no reference added; it stays valid while the renderer lives
    // and no one takes it away).
    plat::gfx::Texture* GetTexture() const;
    // Hands the display texture over to the caller with its reference; the renderer keeps none.
    plat::gfx::Texture* TakeTexture();
    // Puts a texture in place of the display texture (whose reference is released); the
    // renderer takes over the texture's reference.
    void ReplaceTexture(plat::gfx::Texture* texture);

    std::int32_t GetTextureWidth() const { return m_textureWidth; }
    std::int32_t GetTextureHeight() const { return m_textureHeight; }
    std::int32_t GetVideoWidth() const { return m_videoWidth; }
    std::int32_t GetVideoHeight() const { return m_videoHeight; }
    std::int32_t GetPixelFormat() const { return m_pixelFormat; }
    // Start of the last frame drawn, in 100 ns; -1 before the first.
    std::int64_t GetSampleTime() const { return m_sampleTime.load(); }

    // Device resets: the textures are managed, so nothing is to be done.
    void OnBeforeReset() {}
    void OnAfterReset() {}

private:
    // Guards the two texture pointers: the swap against the main thread's reads.
    mutable std::mutex m_swapMutex;
    plat::gfx::Texture* m_texture = nullptr;
    plat::gfx::Texture* m_bufferTexture = nullptr;
    std::int32_t m_textureWidth = 2;
    std::int32_t m_textureHeight = 2;
    plat::gfx::SurfaceDesc m_desc;
    std::int32_t m_videoWidth = 0;
    std::int32_t m_videoHeight = 0;
    std::int32_t m_stride = 0;
    std::int32_t m_pixelFormat = 0; // 0 RGB24, 1 YV12
    std::uint32_t m_chromaRowThreshold;
    bool m_renderEachFrame;
    std::atomic<std::int64_t> m_sampleTime{-1};
};

} // namespace graphic
