#pragma once
// A panel drawn from three textures: a corner (rotated for the four corners), an edge (rotated
// for the four sides) and a back for the inside, on a grid of equal tiles sized so that a whole
// number of corner-sized tiles fills the widget.
#include "forms/form_object_controlable.h"
#include "platform/gfx/device.h"

namespace graphic {

class CFormObjectFrameable : public CFormObjectControlable {
public:
    CFormObjectFrameable(const std::string& name, CFormObjectBase* parent);
    ~CFormObjectFrameable() override;

    // 0, or 18 when a non-empty corner or back name gives no texture.
    virtual int SetTextures(const std::string& corner, const std::string& edge, const std::string& back);
    int SetFrameTextures(const std::string& corner, const std::string& edge);
    int SetBackTexture(const std::string& back);
    const std::string& GetBackTextureName() const { return m_backName; }

    void ReleaseTextures() override;
    void Render(plat::gfx::Sprite* sprite) override;
    void UpdateLayout() override;

    void SetColor(std::uint32_t color) { m_color = color; }
    unsigned GetColumns() const { return m_columns; }
    unsigned GetRows() const { return m_rows; }
    plat::math::Vector2 GetTileSize() const { return m_tileSize; }
    plat::math::Vector2 GetInnerSize() const { return m_innerSize; }
    plat::math::Vector2 GetTileSizeVirtual() const { return m_tileSizeVirtual; }
    plat::math::Vector2 GetInnerSizeVirtual() const { return m_innerSizeVirtual; }
    bool IsBackStretched() const { return m_stretchBack; }

protected:
    // Draws only the frame and back; subclasses draw the children after it.
    void RenderFrame(plat::gfx::Sprite* sprite);
    // Draws the children clipped to the inner area through the renderer's clip stack, the sprite
    // flushed before and after so that the clip applies to the children only.
    void RenderChildrenInside(plat::gfx::Sprite* sprite);

private:
    int LoadFrame();
    int LoadBack();
    void StretchTest();

    std::uint32_t m_color = 0xFFFFFFFFu;
    plat::gfx::Texture* m_corner = nullptr;
    plat::gfx::Texture* m_edge = nullptr;
    plat::gfx::Texture* m_back = nullptr;
    std::string m_cornerName, m_edgeName, m_backName;
    plat::math::Vector2 m_cornerSize;
    plat::math::Vector2 m_backSize;
    bool m_hasBack = true;
    bool m_hasFrame = true;
    bool m_stretchBack = true;
    unsigned m_columns = 0, m_rows = 0;
    plat::math::Vector2 m_tileSize;
    plat::math::Vector2 m_tileSizeVirtual;
    plat::math::Vector2 m_innerSize;
    plat::math::Vector2 m_innerSizeVirtual;
};

// Level-0 size of a texture in texels, (0, 0) for none.
plat::math::Vector2 TextureLevelSize(plat::gfx::Texture* texture);
// Requests and fetches a texture of the forms' options; null when the manager has none.
plat::gfx::Texture* RequestFormTexture(const std::string& name);
void ReleaseFormTexture(const std::string& name);
// Draws a texture (or a rectangle of it) with scaling, a rotation about its top-left corner and a
// translation, in pixels.
void DrawTransformed(plat::gfx::Sprite* sprite, plat::gfx::Texture* texture, const plat::gfx::Rect* source,
                     plat::math::Vector2 scale, float angle, plat::math::Vector2 at, std::uint32_t color);

} // namespace graphic
