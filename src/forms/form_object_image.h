#pragma once
// One texture, or a rectangle of it, stretched over the widget.
#include "forms/form_object_controlable.h"
#include "platform/gfx/device.h"

namespace graphic {

struct FormSourceRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool IsEmpty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};

class CFormObjectImage : public CFormObjectControlable {
public:
    CFormObjectImage(const std::string& name, CFormObjectBase* parent);
    ~CFormObjectImage() override;

    int GetType() const override { return FORM_OBJECT_IMAGE; }
    void ReleaseTextures() override;
    void Render(plat::gfx::Sprite* sprite) override;
    // Made not dragable, an image takes no mouse events at all.
    void SetDragable(bool dragable) override;

    // 0, 18 (no texture) or 32 (no texture description).
    int SetImage(const std::string& texture, const std::int32_t* rect);
    void SetSourceRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
    FormSourceRect GetSourceRect() const { return m_source; }
    plat::math::Vector2 GetImageSize() const { return m_imageSize; }
    plat::math::Vector2 GetTextureSize() const { return m_textureSize; }
    const std::string& GetTextureName() const { return m_textureName; }
    void SetColor(std::uint32_t color) { m_color = color; }
    std::uint32_t GetColor() const { return m_color; }

protected:
    std::uint32_t m_color = 0xFFFFFFFFu;
    plat::gfx::Texture* m_texture = nullptr;
    std::string m_textureName;
    plat::math::Vector2 m_textureSize;
    plat::math::Vector2 m_imageSize;
    FormSourceRect m_source;
};

// A strip: an end image at each end and the own texture repeated between them, each piece
// scaled to the strip's thickness with its aspect kept.
class CFormObjectScroller : public CFormObjectImage {
public:
    CFormObjectScroller(const std::string& name, CFormObjectBase* parent);
    ~CFormObjectScroller() override;

    int GetType() const override { return FORM_OBJECT_SCROLLER; }
    void ReleaseTextures() override;
    void Render(plat::gfx::Sprite* sprite) override;
    void UpdateLayout() override;

    int SetImages(const std::string& first, const std::string& middle, const std::string& last,
                  bool horizontal);
    CFormObjectImage* GetFirstImage() const { return m_first; }
    CFormObjectImage* GetLastImage() const { return m_last; }

private:
    CFormObjectImage* m_first = nullptr;
    CFormObjectImage* m_last = nullptr;
    bool m_horizontal = true;
};

} // namespace graphic
