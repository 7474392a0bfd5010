// The child factories of every widget: each makes a widget as the last child of this one.
#include "forms/form_object_base.h"
#include "forms/form_object_button.h"
#include "forms/form_object_gradual_image.h"
#include "forms/form_object_image.h"
#include "forms/form_object_indicator.h"
#include "forms/form_object_label.h"

namespace graphic {

// The image is adopted before its texture is loaded, and a non-zero result from SetImage deletes
// it again and gives null. rect may be null, as it is for the edit box's caret.
CFormObjectImage* CFormObjectBase::CreateImage(const std::string& name, const std::string& texture,
                                               const std::int32_t* rect, float x, float y, float width,
                                               float height) {
    auto* image = new CFormObjectImage(name, this);
    Adopt(image);
    if (image->SetImage(texture, rect) != 0) {
        delete image;
        return nullptr;
    }
    Place(image, x, y, width, height);
    return image;
}

// Has no failure path, so the label is returned whatever the text or font. width and wrapWidth go
// to Init and are not the rectangle of the widget.
CFormObjectLabel* CFormObjectBase::CreateLabel(const std::string& name, const std::string& text,
                                               const std::string& font, float size, int alignment, float x,
                                               float y, float width, float wrapWidth) {
    auto* label = new CFormObjectLabel(name, this);
    Adopt(label);
    label->Init(text, font, size, alignment, width, wrapWidth);
    // The label's size is read back from the label itself, so Init has to come first.
    Place(label, x, y, label->GetSize().x, label->GetSize().y);
    return label;
}

// Passes 0 for the alignment, the width and the wrap width. The edit box makes its text with this
// one and then scrolls it by moving the label.
CFormObjectLabel* CFormObjectBase::CreateLabel(const std::string& name, const std::string& text,
                                               const std::string& font, float size, float x, float y) {
    return CreateLabel(name, text, font, size, 0, x, y, 0, 0);
}

// The state textures decide success: if they fail, the button is deleted before a caption or
// listener is set. The caption comes after Place, when the button has its rectangle.
CFormObjectButton* CFormObjectBase::CreateButton(const std::string& name, CFormCallbackObject* listener,
                                                 const std::string& normal, const std::string& over,
                                                 const std::string& pressed, const std::string& disabled,
                                                 const std::string& caption, const std::string& font,
                                                 float fontSize, bool centred, float x, float y, float width,
                                                 float height) {
    auto* button = new CFormObjectButton(name, this);
    Adopt(button);
    if (button->SetStateTextures(normal, over, pressed, disabled) != 0) {
        delete button;
        return nullptr;
    }
    Place(button, x, y, width, height);
    button->SetCaption(caption, font, fontSize, centred);
    button->SetOnClick(listener);
    return button;
}

CFormObjectButton* CFormObjectBase::CreateButton(const std::string& name, CFormCallbackObject* listener,
                                                 const std::string& normal, const std::string& pressed,
                                                 float x, float y, float width, float height) {
    // Passes empty names for the over and disabled states, the caption and the font, and leaves
    // the null result on failure to the full version.
    return CreateButton(name, listener, normal, "", pressed, "", "", "", 0, false, x, y, width, height);
}

// Returns null when Init reports a failure, after deleting the indicator.
CFormObjectIndicator* CFormObjectBase::CreateIndicator(const std::string& name, const std::string& texture,
                                                       float x, float y, float width, float height) {
    auto* indicator = new CFormObjectIndicator(name, this);
    Adopt(indicator);
    // Unlike the image, the indicator gets its position and size before Init, so Init runs with
    // the requested geometry already stored. Place then applies the same rectangle once the
    // texture is there.
    indicator->SetPosition(x, y);
    indicator->SetSize(width, height);
    if (indicator->Init(texture) != 0) {
        delete indicator;
        return nullptr;
    }
    Place(indicator, x, y, width, height);
    return indicator;
}

// textures and portions are bare pointers that share one count, so the caller must keep all three
// in step.
CFormObjectGradualImage* CFormObjectBase::CreateGradualImage(const std::string& name,
                                                             const std::string* textures,
                                                             const float* portions, int count, float x,
                                                             float y, float width, float height) {
    auto* gradual = new CFormObjectGradualImage(name, this);
    Adopt(gradual);
    // Position and size are set ahead of Init, as for the indicator, and Place repeats them after
    // success.
    gradual->SetPosition(x, y);
    gradual->SetSize(width, height);
    if (gradual->Init(textures, portions, count) != 0) {
        delete gradual;
        return nullptr;
    }
    Place(gradual, x, y, width, height);
    return gradual;
}

// Returns null if the three images cannot be set. The rectangle is applied only after they are.
CFormObjectScroller* CFormObjectBase::CreateScroller(const std::string& name, const std::string& first,
                                                     const std::string& middle, const std::string& last,
                                                     bool vertical, float x, float y, float width,
                                                     float height) {
    auto* scroller = new CFormObjectScroller(name, this);
    Adopt(scroller);
    // The flag is turned round on the way: SetImages is given true for a horizontal scroller, so
    // vertical = true arrives as false.
    if (scroller->SetImages(first, middle, last, !vertical) != 0) {
        delete scroller;
        return nullptr;
    }
    Place(scroller, x, y, width, height);
    return scroller;
}

} // namespace graphic
