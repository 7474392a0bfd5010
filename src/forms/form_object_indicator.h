#pragma once
// A progress or health bar: one value between 0 and 1 drives a gradual image of a fill and an
// optional back texture.
#include "forms/form_object_controlable.h"

namespace graphic {

class CFormObjectGradualImage;

constexpr int kIndicatorNoImage = 86;
constexpr int kIndicatorNoGradualImage = 87;
constexpr int kIndicatorBadImageCount = 88;

class CFormObjectIndicator : public CFormObjectControlable {
public:
    CFormObjectIndicator(const std::string& name, CFormObjectBase* parent);
    ~CFormObjectIndicator() override = default;

    int GetType() const override { return FORM_OBJECT_INDICATOR; }

    int Init(const std::string& texture);
    void SetValue(float value);
    float GetValue() const;
    void SetVertical(bool vertical);
    bool IsVertical() const;
    int SetFillTexture(const std::string& texture);
    int SetBackTexture(const std::string& texture);
    CFormObjectGradualImage* GetGradualImage() const { return m_gradual; }

private:
    CFormObjectGradualImage* m_gradual = nullptr;
};

} // namespace graphic
