/*
 * Turns decoded video samples into textures by double buffering: a frame is converted into the
 * staging texture, which then changes places with the display texture. CheckMediaType settles the
 * pixel format, SetMediaType the sizes and both textures, and DoRenderSample relies on both having
 * run. The mutex covers just the texture pointers, so the slow conversion does not hold up a
 * thread asking for the display texture. TakeTexture and ReplaceTexture let a display texture
 * outlive its renderer and move into the next one.
 */
#include "forms/animated_texture_renderer.h"

#include "core/console.h"
#include "forms/video_conversion.h"
#include "renderer/graphic.h"
#include "renderer/texture_manager.h"

#include <cstdlib>
#include <cstring>

namespace graphic {

namespace video = plat::video;
namespace gfx = plat::gfx;

namespace {

void Log(const std::string& text) {
    if (g_console)
        g_console->PrintNoRefresh(text, true);
}

} // namespace

// Construction has no failure of its own: the result, if asked for, is S_OK, and null may be
// passed.
CAnimatedTextureRenderer::CAnimatedTextureRenderer(std::uint32_t chromaRowThreshold, bool renderEachFrame,
                                                   video::HRESULT* result)
    : m_chromaRowThreshold(chromaRowThreshold), m_renderEachFrame(renderEachFrame) {
    if (result)
        *result = video::S_OK;
}

CAnimatedTextureRenderer::~CAnimatedTextureRenderer() {
    gfx::SafeRelease(m_texture);
    gfx::SafeRelease(m_bufferTexture);
}

// Accepting a type has a side effect: m_pixelFormat is set here and later picks the converter in
// DoRenderSample, so the last accepted type counts. The format block is tested before the major
// type, which decides the error code when both are wrong.
video::HRESULT CAnimatedTextureRenderer::CheckMediaType(const video::MediaType* type) {
    if (!type)
        return video::E_POINTER;
    if (!(type->formattype == video::FORMAT_VideoInfo) && !(type->formattype == video::FORMAT_VideoInfo2))
        return video::E_INVALIDARG;
    if (!(type->majortype == video::MEDIATYPE_Video))
        return video::E_FAIL;
    if (type->subtype == video::MEDIASUBTYPE_RGB24) {
        m_pixelFormat = 0;
        return video::S_OK;
    }
    if (type->subtype == video::MEDIASUBTYPE_YV12) {
        m_pixelFormat = 1;
        return video::S_OK;
    }
    return video::E_FAIL;
}

video::HRESULT CAnimatedTextureRenderer::SetMediaType(const video::MediaType& type) {
    m_videoWidth = type.bitmap.width;
    // Bitmap heights may be negative to mark top-down rows; just the size matters here.
    m_videoHeight = std::abs(type.bitmap.height);
    // Rows of 24-bit pixels are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and
    // gets a stride of 16.
    m_stride = (m_videoWidth * 3 + 3) & ~3;
    // The sides double from 2 until the video fits, so 640 x 480 gives a 1024 x 512 texture with
    // the picture in part of it. They do not shrink if a smaller type is set later on the same
    // renderer.
    while (m_textureWidth < m_videoWidth)
        m_textureWidth *= 2;
    while (m_textureHeight < m_videoHeight)
        m_textureHeight *= 2;
    const auto w = static_cast<unsigned>(m_textureWidth), h = static_cast<unsigned>(m_textureHeight);
    gfx::Texture* display = nullptr;
    if (!g_textureManager || g_textureManager->CreateTexture(w, h, 1, 0, plat::image::FMT_X8R8G8B8,
                                                             gfx::POOL_MANAGED, &display) != 0) {
        Log("CAnimatedTextureRenderer::SetMediaType - could not create texture");
        return video::E_FAIL;
    }
    gfx::Texture* staging = nullptr;
    if (g_textureManager->CreateTexture(w, h, 1, 0, plat::image::FMT_X8R8G8B8, gfx::POOL_MANAGED, &staging) !=
        0) {
        // The first texture is not yet owned by a member, so it is released by hand; the previous
        // pair remains in use.
        display->Release();
        Log("CAnimatedTextureRenderer::SetMediaType - could not create buffer texture");
        return video::E_FAIL;
    }
    {
        // Both new textures exist by now, and the pair is exchanged under one lock so that no
        // other thread sees a released pointer.
        std::lock_guard lock(m_swapMutex);
        gfx::SafeRelease(m_texture);
        gfx::SafeRelease(m_bufferTexture);
        m_texture = display;
        m_bufferTexture = staging;
    }
    if (gfx::Failed(display->GetLevelDesc(0, &m_desc))) {
        Log("CAnimatedTextureRenderer::SetMediaType - could not get level Description of D3DX texture");
        return video::E_FAIL;
    }
    // The format is read back instead of assumed, as DoRenderSample chooses its converter by it.
    if (m_desc.format != plat::image::FMT_X8R8G8B8 && m_desc.format != plat::image::FMT_A1R5G5B5) {
        Log("CAnimatedTextureRenderer::SetMediaType - texture is format we can't handle");
        return video::VFW_E_TYPE_NOT_ACCEPTED;
    }
    gfx::LockedRect locked;
    if (gfx::Failed(display->LockRect(0, &locked, nullptr, 0)))
        return video::E_FAIL;
    // Blackens the whole texture, including the part beyond the video, so that no leftover memory
    // shows before the first frame. The pitch is used because rows can be longer than their
    // pixels.
    std::memset(locked.bits, 0, static_cast<std::size_t>(locked.pitch) * m_desc.height);
    display->UnlockRect(0);
    return video::S_OK;
}

video::HRESULT CAnimatedTextureRenderer::DoRenderSample(const video::MediaSample* sample) {
    if (!sample)
        return video::E_POINTER;
    gfx::Texture* staging = nullptr;
    {
        // The lock is held just long enough to copy the pointer. A missing display texture means
        // that no media type was set or that TakeTexture has emptied the renderer.
        std::lock_guard lock(m_swapMutex);
        if (!m_texture)
            return video::E_UNEXPECTED;
        staging = m_bufferTexture;
    }
    const std::uint8_t* data = nullptr;
    sample->GetPointer(&data);
    gfx::LockedRect locked;
    if (!staging || gfx::Failed(staging->LockRect(0, &locked, nullptr, 0)))
        return video::E_FAIL;
    auto* target = static_cast<std::uint8_t*>(locked.bits);
    const std::size_t w = static_cast<std::size_t>(m_videoWidth), h = static_cast<std::size_t>(m_videoHeight);
    // A sample shorter than its frame is not read past its end; the texture stays as it was.
    const std::size_t rgbSize = static_cast<std::size_t>(m_stride) * h;
    // One full brightness plane plus two colour planes of half the width and height: 640 x 480
    // needs 307200 + 2 * 76800 = 460800 bytes. Odd sides round down in the colour planes.
    const std::size_t yv12Size = w * h + 2 * ((w / 2) * (h / 2));
    if (data && m_pixelFormat == 0 && sample->size >= rgbSize) {
        if (m_desc.format == plat::image::FMT_X8R8G8B8)
            ConvertRgb24ToX8R8G8B8(data, m_videoWidth, m_videoHeight, m_stride, target, locked.pitch);
        else if (m_desc.format == plat::image::FMT_A1R5G5B5)
            ConvertRgb24ToA1R5G5B5(data, m_videoWidth, m_videoHeight, m_stride, target, locked.pitch);
    } else if (data && m_pixelFormat == 1 && sample->size >= yv12Size &&
               m_desc.format == plat::image::FMT_X8R8G8B8) {
        ConvertYV12ToX8R8G8B8(data, m_videoWidth, m_videoHeight, m_chromaRowThreshold, target, locked.pitch);
    }
    // The staging texture must be unlocked before the swap, since it can be drawn right after it.
    if (gfx::Failed(staging->UnlockRect(0)))
        return video::E_FAIL;
    {
        std::lock_guard lock(m_swapMutex);
        std::swap(m_texture, m_bufferTexture);
    }
    // Stored after the swap, so whoever reads the new time already finds that frame, or a later
    // one, as the display texture.
    m_sampleTime.store(sample->start);
    // The main thread draws the frame at its next idle step: GL belongs to it.
    if (m_renderEachFrame && g_graphic)
        g_graphic->RequestFrame();
    return video::S_OK;
}

// The answer holds for the moment: the next frame turns this texture into the staging one, so ask
// again for each draw.
gfx::Texture* CAnimatedTextureRenderer::GetTexture() const {
    std::lock_guard lock(m_swapMutex);
    return m_texture;
}

// Leaves the display pointer null, which makes DoRenderSample answer E_UNEXPECTED until another
// texture is put in.
gfx::Texture* CAnimatedTextureRenderer::TakeTexture() {
    std::lock_guard lock(m_swapMutex);
    gfx::Texture* t = m_texture;
    m_texture = nullptr;
    return t;
}

// The current texture is released first, so the one passed in must not be the display texture
// itself unless the caller holds a further reference.
void CAnimatedTextureRenderer::ReplaceTexture(gfx::Texture* texture) {
    std::lock_guard lock(m_swapMutex);
    gfx::SafeRelease(m_texture);
    m_texture = texture;
}

} // namespace graphic
