/*
 * Plays a video inside a widget and shows its subtitles. Init builds the video texture and loads
 * the optional subtitle file; each Render checks the playback status, draws the current frame and
 * gives the subtitle label the text for the current sample time. The playback requests pass
 * straight to the texture and do nothing once it has been released. Failures during set-up are
 * logged, so the widget exists either way.
 */
#include "forms/form_object_animation.h"

#include "core/console.h"
#include "core/exceptions.h"
#include "forms/form_object_frameable.h"
#include "forms/form_object_label.h"
#include "renderer/graphic.h"

namespace graphic {

namespace {

// Without a console the text is dropped.
void Log(const std::string& text) {
    if (g_console)
        g_console->PrintNoRefresh(text, true);
}

// The subtitle label: a fixed size, centred over the width of the screen near its foot.
constexpr float kSubtitleSize = 20;
constexpr int kSubtitleAlignment = 2;
constexpr float kSubtitleY = 550;
constexpr float kSubtitleWidth = 1024;

} // namespace

CFormObjectAnimation* CFormObjectBase::CreateAnimation(const std::string& name, const std::string& fileName,
                                                       float x, float y, float width, float height, bool keep,
                                                       bool play, bool fileSystemSourceRequest,
                                                       std::uint32_t chromaRowThreshold, bool renderEachFrame,
                                                       const std::string& subtitleFileName) {
    auto* animation = new CFormObjectAnimation(name, this);
    // The child needs the design and screen references before it is sized, or its pixel values
    // would come out as 0. Place comes after Init and enters the widget in the child list, so it
    // is not drawn before it is set up.
    Adopt(animation);
    animation->SetPosition(x, y);
    animation->SetSize(width, height);
    animation->Init(fileName, keep, play, fileSystemSourceRequest, chromaRowThreshold, renderEachFrame,
                    subtitleFileName);
    Place(animation, x, y, width, height);
    return animation;
}

CFormObjectAnimation::CFormObjectAnimation(const std::string& name, CFormObjectBase* parent)
    : CFormObjectControlable(name, parent) {}

CFormObjectAnimation::~CFormObjectAnimation() {
    CFormObjectAnimation::ReleaseTextures();
}

int CFormObjectAnimation::Init(const std::string& fileName, bool keep, bool play,
                               bool fileSystemSourceRequest, std::uint32_t chromaRowThreshold,
                               bool renderEachFrame, const std::string& subtitleFileName) {
    m_texture = std::make_unique<CAnimatedTexture>();
    // A failure is only logged. The renderer and its texture are then checked separately, because
    // either can be absent, and Render tests the same two before drawing.
    if (m_texture->Init(fileName, keep, play, fileSystemSourceRequest, chromaRowThreshold, renderEachFrame) !=
        0)
        Log("CFormObjectAnimation::Init - errors during initialization of AnimationTexture: " + fileName);
    CAnimatedTextureRenderer* renderer = m_texture->GetRenderer();
    if (!renderer) {
        Log("CFormObjectAnimation::Init - AnimationTexture->AnimatedTextureRenderer is NULL");
    } else if (plat::gfx::Texture* display = renderer->GetTexture(); !display) {
        Log("CFormObjectAnimation::Init - AnimationTexture->AnimatedTextureRenderer->Texture is NULL");
    } else {
        // The size of the texture, which is separate from the video size that Render reads from
        // the renderer. It stays 0 by 0 when there is no texture.
        const plat::math::Vector2 size = TextureLevelSize(display);
        m_textureWidth = size.x;
        m_textureHeight = size.y;
    }
    if (!subtitleFileName.empty()) {
        // A subtitle file that cannot be read costs the subtitles, not the video.
        try {
            // If the constructor throws, the pointer stays null and Render skips the subtitles.
            m_subtitles = std::make_unique<CSubtitles>(subtitleFileName);
        } catch (const CFileSysException& e) {
            Log(e.GetMessage());
        }
    }
    return 0;
}

// Afterwards the widget draws nothing and the playback methods have no effect until Init runs
// again. The subtitle label is an ordinary child and is not deleted here.
void CFormObjectAnimation::ReleaseTextures() {
    // Stops the graph and joins its streaming thread before anything it writes goes.
    m_texture.reset();
    m_subtitles.reset();
    CFormObjectControlable::ReleaseTextures();
}

void CFormObjectAnimation::OnBeforeReset() {
    if (m_texture)
        m_texture->OnBeforeReset();
    CFormObjectControlable::OnBeforeReset();
}

void CFormObjectAnimation::OnAfterReset() {
    if (m_texture)
        m_texture->OnAfterReset();
    CFormObjectControlable::OnAfterReset();
}

// A non-null result also proves that m_texture is set, which Render and IsPlaying rely on when
// they use it without a further test.
CAnimatedTextureRenderer* CFormObjectAnimation::DrawableRenderer() const {
    CAnimatedTextureRenderer* renderer = m_texture ? m_texture->GetRenderer() : nullptr;
    return renderer && renderer->GetTexture() ? renderer : nullptr;
}

// There are two ways to get null: no handle means the label was never made, and a handle that
// reads null means it was deleted.
CFormObjectLabel* CFormObjectAnimation::GetSubtitleLabel() const {
    return m_subtitleLabel ? static_cast<CFormObjectLabel*>(*m_subtitleLabel) : nullptr;
}

void CFormObjectAnimation::Render(plat::gfx::Sprite* sprite) {
    if (!m_visible)
        return;
    CAnimatedTextureRenderer* renderer = DrawableRenderer();
    if (!renderer)
        return;
    m_texture->CheckAnimationStatus();
    const std::int32_t vw = renderer->GetVideoWidth(), vh = renderer->GetVideoHeight();
    // Skips the frame while the video size is unknown, which would otherwise divide by zero below.
    // Subtitles and children are still handled.
    if (vw > 0 && vh > 0) {
        // The frame lies bottom-up in the texture: a negative height scale stands it upright.
        const plat::math::Vector2 at = GetAbsolutePixelPosition();
        const plat::gfx::Rect source{0, 0, vw, vh};
        // The negative scale draws upwards, so the origin is moved down by the widget's height.
        // For a widget at y 100, 240 pixels high, and a video of 480 rows, the scale is -0.5 and
        // the origin 340: row 0 lands at 340 and the last row's edge at 340 - 240 = 100.
        DrawTransformed(sprite, renderer->GetTexture(), &source,
                        {m_pixelSize.x / static_cast<float>(vw), -m_pixelSize.y / static_cast<float>(vh)}, 0,
                        {at.x, at.y + m_pixelSize.y}, m_color);
    }
    // Done before the base class renders, so that the label has this frame's text when it is
    // drawn.
    if (m_subtitles)
        ShowSubtitles(*renderer);
    CFormObjectControlable::Render(sprite);
}

// Makes the label on the first draw that has subtitles and tries again on the next draw if that
// fails. Once made, its handle is kept even after the label is deleted, which is what stops a
// second one from being created. The text is looked up by sample time divided by 10000: a sample
// time of 25000000 asks for the text at 2500.
void CFormObjectAnimation::ShowSubtitles(const CAnimatedTextureRenderer& renderer) {
    if (!m_subtitleLabel) {
        const std::string font = g_graphic ? g_graphic->GetFormSettings().subtitleFont : std::string();
        CFormObjectLabel* label = CreateLabel("subtitle", "", font, kSubtitleSize, kSubtitleAlignment,
                                              -m_pixelPosition.x, kSubtitleY, kSubtitleWidth, kSubtitleWidth);
        if (!label)
            return;
        m_subtitleLabel = label->GetHandle();
    }
    // A label that a script deleted stays gone.
    if (CFormObjectLabel* label = GetSubtitleLabel())
        label->SetText(m_subtitles->GetText(static_cast<std::int32_t>(renderer.GetSampleTime() / 10000)),
                       kSubtitleWidth);
}

// Only the video is changed: the subtitles and the stored texture size remain those of Init. The
// result is 27 when there is no texture object.
int CFormObjectAnimation::ChangeAnimation(const std::string& fileName, bool play) {
    return m_texture ? m_texture->ChangeAnimation(fileName, play) : 27;
}

void CFormObjectAnimation::Play() {
    if (m_texture)
        m_texture->Play();
}

void CFormObjectAnimation::Pause() {
    if (m_texture)
        m_texture->Pause();
}

void CFormObjectAnimation::Stop() {
    if (m_texture)
        m_texture->Stop();
}

void CFormObjectAnimation::StepFrames(int count) {
    if (m_texture)
        m_texture->StepFrames(count);
}

void CFormObjectAnimation::Seek(float seconds) {
    if (m_texture)
        m_texture->Seek(static_cast<double>(seconds));
}

int CFormObjectAnimation::IsPlaying() {
    if (!DrawableRenderer())
        return 0;
    // In this mode the status is brought up to date here as well, so the answer does not depend on
    // a Render having run, which a hidden widget skips.
    if (m_texture->GetRenderEachFrame())
        m_texture->CheckAnimationStatus();
    return m_texture->IsPlaying() ? 1 : 0;
}

} // namespace graphic
