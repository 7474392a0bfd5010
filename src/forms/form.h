#pragma once
// The least of the forms the renderer owns and draws: a named top-level form with a frame of
// three textures, laid out in design units and scaled to the screen. Widgets, frames drawn with
// their textures, and input handling belong to the full forms; this keeps the renderer's form
// list working until they exist.
#include "platform/math/vector.h"

#include <string>

namespace plat::gfx {
class Sprite;
}

namespace graphic {

class CFormObjectBase {
public:
    virtual ~CFormObjectBase() = default;
    // Keeps both pointers and lays the form out again.
    virtual void SetResolution(const int* designSize, const float* screenSize, plat::math::Vector2 origin);
    virtual void SetPosition(float x, float y);
    virtual void SetSize(float width, float height);

    const int* GetDesignSize() const { return m_designSize; }
    const float* GetScreenSize() const { return m_screenSize; }
    plat::math::Vector2 GetPosition() const { return m_position; }
    plat::math::Vector2 GetSize() const { return m_size; }

protected:
    const int* m_designSize = nullptr;
    const float* m_screenSize = nullptr;
    plat::math::Vector2 m_origin;
    plat::math::Vector2 m_position;
    plat::math::Vector2 m_size;
};

class CForm : public CFormObjectBase {
public:
    CForm(const std::string& name, CForm* parent, bool modal);
    ~CForm() override = default;
    // 0 on success.
    virtual int InitFrame(const std::string& texture1, const std::string& texture2,
                          const std::string& texture3);
    // Draws the form with the 2-D pass's sprite, once per frame.
    virtual void Render(plat::gfx::Sprite* sprite);

    const std::string& GetName() const { return m_name; }
    bool IsModal() const { return m_modal; }
    CForm* GetParent() const { return m_parent; }
    void SetWindowed(bool windowed) { m_windowed = windowed; }
    bool IsWindowed() const { return m_windowed; }

private:
    std::string m_name;
    CForm* m_parent;
    bool m_modal;
    bool m_windowed = false;
    std::string m_frameTextures[3];
};

} // namespace graphic
