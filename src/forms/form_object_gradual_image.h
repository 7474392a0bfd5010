#pragma once
// Several images laid side by side (or stacked) across the widget, each over a portion of it and
// showing the matching part of its own texture: a bar's fill and rest without stretching.
#include "forms/form_object_base.h"

#include <vector>

namespace graphic {

class CFormObjectImage;

constexpr int kGradualImageFailed = 85;

class CFormObjectGradualImage : public CFormObjectBase {
public:
    CFormObjectGradualImage(const std::string& name, CFormObjectBase* parent);
    ~CFormObjectGradualImage() override = default;

    int GetType() const override { return FORM_OBJECT_GRADUALIMAGE; }

    int Init(const std::string* textures, const float* portions, int count);
    int AddImage(std::uint16_t index, const std::string& texture, float portion);
    int RemoveImage(std::uint16_t index);
    void SetPortion(std::uint16_t index, float portion);
    float GetPortion(std::uint16_t index) const;
    void Refresh();
    void SetMode(int mode);
    int GetMode() const { return m_mode; }
    int GetImageCount() const { return static_cast<int>(m_portions.size()); }
    CFormObjectImage* GetImage(std::uint16_t index) const;
    void SetColor(std::uint32_t color) { m_color = color; }

private:
    std::uint32_t m_color = 0xFFFFFFFFu;
    std::vector<float> m_portions;
    int m_mode = 2;
};

} // namespace graphic
