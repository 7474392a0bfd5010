#include "forms/form.h"

namespace graphic {

void CFormObjectBase::SetResolution(const int* designSize, const float* screenSize,
                                    plat::math::Vector2 origin) {
    m_designSize = designSize;
    m_screenSize = screenSize;
    m_origin = origin;
}

void CFormObjectBase::SetPosition(float x, float y) {
    m_position = {x, y};
}

void CFormObjectBase::SetSize(float width, float height) {
    m_size = {width, height};
}

CForm::CForm(const std::string& name, CForm* parent, bool modal)
    : m_name(name), m_parent(parent), m_modal(modal) {}

int CForm::InitFrame(const std::string& texture1, const std::string& texture2, const std::string& texture3) {
    m_frameTextures[0] = texture1;
    m_frameTextures[1] = texture2;
    m_frameTextures[2] = texture3;
    return 0;
}

void CForm::Render(plat::gfx::Sprite*) {}

} // namespace graphic
