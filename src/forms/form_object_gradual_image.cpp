/*
 * Shares a widget among images by portions that add up along one axis, and drives a bar of one or
 * two such images from a single value. The child list and m_portions run in parallel, entry i of
 * one belonging to entry i of the other, so inserts and removals touch both. SetPortion sums the
 * portions before an image to place it and to cut its source rectangle. It lays out that one image
 * and leaves later ones alone, so portions are changed from the lowest index up, or Refresh is
 * called afterwards. The indicator forwards its value to image 0, the fill, and image 1, the back.
 */
#include "forms/form_object_gradual_image.h"

#include "core/console.h"
#include "forms/form_object_image.h"
#include "forms/form_object_indicator.h"

#include <iterator>

namespace graphic {

CFormObjectGradualImage::CFormObjectGradualImage(const std::string& name, CFormObjectBase* parent)
    : CFormObjectBase(name, parent) {}

// Stops at the first texture that fails and returns its code; images added before it stay. Null
// arrays or a count of 0 or less change nothing and still return 0.
int CFormObjectGradualImage::Init(const std::string* textures, const float* portions, int count) {
    if (!textures || !portions || count <= 0)
        return 0;
    for (int i = 0; i < count; ++i)
        if (int r = AddImage(static_cast<std::uint16_t>(i), textures[i], portions[i]); r != 0)
            return r;
    return 0;
}

CFormObjectImage* CFormObjectGradualImage::GetImage(std::uint16_t index) const {
    if (index >= GetChildren().size())
        return nullptr;
    return dynamic_cast<CFormObjectImage*>(*std::next(GetChildren().begin(), index));
}

int CFormObjectGradualImage::AddImage(std::uint16_t index, const std::string& texture, float portion) {
    auto* image = new CFormObjectImage(m_name + texture, this);
    // The load is checked before the insertions below, so a failed texture leaves no portion
    // without an image.
    if (image->SetImage(texture, nullptr) != 0) {
        if (g_console)
            g_console->Print("CFormObjectGradualImage::AddImage - there was error during creation of image",
                             false, true);
        delete image;
        return kGradualImageFailed;
    }
    // Indexes past the end append.
    const std::size_t at = std::min<std::size_t>(index, m_portions.size());
    Children().insert(std::next(Children().begin(), static_cast<std::ptrdiff_t>(at)), image);
    image->SetWindowed(m_windowed);
    image->SetResolution(m_designSize, m_screenSize, GetAbsolutePixelPosition());
    image->SetPosition(0, 0);
    image->SetSize(0, m_size.y);
    // The portion must be in the vector before SetPortion runs, which returns at once for an index
    // past its end.
    m_portions.insert(m_portions.begin() + static_cast<std::ptrdiff_t>(at), portion);
    image->SetColor(m_color);
    SetPortion(static_cast<std::uint16_t>(at), portion);
    return 0;
}

int CFormObjectGradualImage::RemoveImage(std::uint16_t index) {
    if (index >= m_portions.size())
        return 0;
    // GetImage checks the index against the child list, not m_portions, so it still finds the
    // image after this erase.
    m_portions.erase(m_portions.begin() + index);
    if (CFormObjectImage* image = GetImage(index))
        DeleteChild(image);
    return 0;
}

void CFormObjectGradualImage::SetPortion(std::uint16_t index, float v) {
    if (index >= m_portions.size())
        return;
    m_portions[index] = v;
    CFormObjectImage* image = GetImage(index);
    if (!image)
        return;
    // s is where the image starts as a fraction of the widget: with portions 0.25 and 0.5, image 1
    // covers 0.25 to 0.75.
    float s = 0;
    for (std::uint16_t i = 0; i < index; ++i)
        s += m_portions[i];
    // A portion of 0 gives a source rectangle without width or height, which
    // CFormObjectImage::Render skips instead of taking it for the whole texture.
    const plat::math::Vector2 t = image->GetTextureSize();
    const float w = m_size.x, h = m_size.y;
    auto I = [](float f) { return static_cast<std::int32_t>(f); };
    // Modes 0 and 1 stack from the top and from the bottom, 2 and 3 run from the left and from the
    // right. In mode 1 with s = 0, v = 0.25, a texture 64 high and a widget 100 high, the source
    // is texels 48 to 64 and the image sits at y 75 with height 25.
    switch (m_mode) {
    case 0:
        image->SetSourceRect(0, I(t.y * s), I(t.x), I(t.y * (s + v)));
        image->SetPosition(0, h * s);
        image->SetSize(w, h * v);
        break;
    case 1:
        image->SetSourceRect(0, I(t.y * (1 - (s + v))), I(t.x), I(t.y * (1 - s)));
        image->SetPosition(0, h * (1 - (s + v)));
        image->SetSize(w, h * v);
        break;
    case 2:
        image->SetSourceRect(I(t.x * s), 0, I(t.x * (s + v)), I(t.y));
        image->SetPosition(w * s, 0);
        image->SetSize(w * v, h);
        break;
    case 3:
        image->SetSourceRect(I(t.x * (1 - (s + v))), 0, I(t.x * (1 - s)), I(t.y));
        image->SetPosition(w * (1 - (s + v)), 0);
        image->SetSize(w * v, h);
        break;
    default:
        break;
    }
}

float CFormObjectGradualImage::GetPortion(std::uint16_t index) const {
    return index < m_portions.size() ? m_portions[index] : 0;
}

void CFormObjectGradualImage::Refresh() {
    for (std::size_t i = 0; i < m_portions.size(); ++i)
        SetPortion(static_cast<std::uint16_t>(i), m_portions[i]);
}

void CFormObjectGradualImage::SetMode(int mode) {
    m_mode = mode;
    Refresh();
}

CFormObjectIndicator::CFormObjectIndicator(const std::string& name, CFormObjectBase* parent)
    : CFormObjectControlable(name, parent) {}

// Starts with the fill alone at portion 0, so the bar is empty until SetValue.
int CFormObjectIndicator::Init(const std::string& texture) {
    const float portion = 0;
    m_gradual = CreateGradualImage(m_name + "GradImg", &texture, &portion, 1, 0, 0, m_size.x, m_size.y);
    return m_gradual ? 0 : kIndicatorNoImage;
}

void CFormObjectIndicator::SetValue(float value) {
    if (!m_gradual)
        return;
    if (m_gradual->GetImageCount() == 1) {
        m_gradual->SetPortion(0, value);
    } else if (m_gradual->GetImageCount() == 2) {
        // Image 0 goes first because image 1 takes its start from portion 0: a value of 0.3 puts
        // the fill over 0 to 0.3 and the back over 0.3 to 1.
        m_gradual->SetPortion(0, value);
        m_gradual->SetPortion(1, 1 - value);
    }
}

float CFormObjectIndicator::GetValue() const {
    if (!m_gradual || (m_gradual->GetImageCount() != 1 && m_gradual->GetImageCount() != 2))
        return -1;
    return m_gradual->GetPortion(0);
}

void CFormObjectIndicator::SetVertical(bool vertical) {
    if (m_gradual)
        m_gradual->SetMode(vertical ? 1 : 2);
}

bool CFormObjectIndicator::IsVertical() const {
    return m_gradual && m_gradual->GetMode() == 1;
}

int CFormObjectIndicator::SetFillTexture(const std::string& texture) {
    if (!m_gradual)
        return kIndicatorNoGradualImage;
    const int n = m_gradual->GetImageCount();
    if (n != 1 && n != 2)
        return kIndicatorBadImageCount;
    // Read before RemoveImage erases portion 0, so that the new fill takes over the current value
    // and a back image still starts where the fill ends.
    const float v = GetValue();
    m_gradual->RemoveImage(0);
    return m_gradual->AddImage(0, texture, v);
}

int CFormObjectIndicator::SetBackTexture(const std::string& texture) {
    if (!m_gradual)
        return kIndicatorNoGradualImage;
    const int n = m_gradual->GetImageCount();
    if (n == 2)
        m_gradual->RemoveImage(1);
    if (n == 1 || n == 2)
        return m_gradual->AddImage(1, texture, 1.0f);
    return kIndicatorBadImageCount;
}

} // namespace graphic
