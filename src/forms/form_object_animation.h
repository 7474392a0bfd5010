#pragma once
// The widget that shows a video: its video texture's current frame stretched over the widget,
// upright, with the subtitles of the moment in a label of its own, and the play, pause, stop,
// step and change requests of the scripts.
#include "forms/animated_texture.h"
#include "forms/form_object_controlable.h"
#include "forms/subtitles.h"

#include <cstdint>
#include <memory>
#include <string>

namespace graphic {

class CFormObjectLabel;

class CFormObjectAnimation : public CFormObjectControlable {
public:
    CFormObjectAnimation(const std::string& name, CFormObjectBase* parent);
    ~CFormObjectAnimation() override;

    int GetType() const override { return FORM_OBJECT_ANIMATION; }
    void ReleaseTextures() override;
    void OnBeforeReset() override;
    void OnAfterReset() override;
    void Render(plat::gfx::Sprite* sprite) override;

    // Always 0: a video that cannot be set up is logged and leaves a widget that draws nothing;
    // a subtitle file that cannot be read is logged and leaves the video without subtitles.
    int Init(const std::string& fileName, bool keep, bool play, bool fileSystemSourceRequest,
             std::uint32_t chromaRowThreshold, bool renderEachFrame, const std::string& subtitleFileName);
    int ChangeAnimation(const std::string& fileName, bool play);
    void Play();
    void Pause();
    void Stop();
    void StepFrames(int count);
    void Seek(float seconds);
    // 1 while the video plays, else 0 (also without a video).
    int IsPlaying();

    CAnimatedTexture* GetAnimatedTexture() const { return m_texture.get(); }
    plat::math::Vector2 GetTextureSize() const { return {m_textureWidth, m_textureHeight}; }
    // The label of the subtitles: null before the first draw with subtitles and once deleted.
    CFormObjectLabel* GetSubtitleLabel() const;
    const CSubtitles* GetSubtitles() const { return m_subtitles.get(); }

private:
    // The renderer when it has a texture to draw, else null.
    CAnimatedTextureRenderer* DrawableRenderer() const;
    void ShowSubtitles(const CAnimatedTextureRenderer& renderer);

    std::uint32_t m_color = 0xFFFFFFFFu;
    std::unique_ptr<CAnimatedTexture> m_texture;
    float m_textureWidth = 0, m_textureHeight = 0;
    // The label is a child like any other, so a script may delete it: kept through its handle.
    std::shared_ptr<CFormObjectBase*> m_subtitleLabel;
    std::unique_ptr<CSubtitles> m_subtitles;
};

} // namespace graphic
