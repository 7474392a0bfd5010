/*
 * Lets scripts control buttons, labels, images, indicators and gradual images. Constructors copy
 * the widget's state into script properties with m_ready off, and later writes come back through
 * onPropertySet. Where the widget's setter wants a full set of values, as for button textures and
 * label text, the wrapper keeps the property values in fields and sends them all again. Method
 * calls go through invoke, which checks the argument count, acts on the widget, and leaves unknown
 * ids to the base class.
 */
#include "forms/script_form_widgets.h"

#include "core/string_helpers.h"
#include "forms/form_object_button.h"
#include "forms/form_object_gradual_image.h"
#include "forms/form_object_image.h"
#include "forms/form_object_indicator.h"
#include "forms/form_object_label.h"
#include "forms/script_form_listener.h"

namespace game {

using scripts::CValue;
using scripts::g_valuePool;
using scripts::ValueList;

namespace {
// The order is the button's state index, 0 to 3. It must match GetStateTextureName, m_textures and
// the argument order of SetStateTextures.
constexpr const char* kTextureProperties[4] = {"normalTexture", "overTexture", "clickedTexture",
                                               "disabledTexture"};
} // namespace

// Button.

CScriptFormButton::CScriptFormButton(graphic::CFormObjectButton* button) : CScriptFormControlable(button) {
    // Keeps onPropertySet from acting until all four entries of m_textures are set, because it
    // reads them together.
    m_ready = false;
    for (int i = 0; i < 4; ++i) {
        m_textures[i] = g_valuePool->newString(button->GetStateTextureName(i));
        addProperty(kTextureProperties[i], m_textures[i], true, false);
    }
    addProperty("repeating", g_valuePool->newBool(button->IsRepeating()), true, false);
    addProperty("pressSound", g_valuePool->newString(button->GetClickSoundName()), true, false);
    // Takes over the click listener the button already has. If that is not a script listener, the
    // cast gives null.
    SetPrimaryListener(dynamic_cast<CScriptFormListener*>(button->GetOnClick()));
    m_ready = true;
}

graphic::CFormObjectButton* CScriptFormButton::Button() const {
    return static_cast<graphic::CFormObjectButton*>(Control());
}

// Narrower than the base version: a primary listener that cannot play sounds is reported as null.
CScriptFormListener* CScriptFormButton::getPrimaryListener() const {
    return dynamic_cast<CScriptFormSoundPlayingListener*>(CScriptFormControlable::getPrimaryListener());
}

void CScriptFormButton::onPropertySet(const std::string& name, CValue* value) {
    if (!m_ready || !GetWidget())
        return;
    graphic::CFormObjectButton* b = Button();
    if (name == "repeating") {
        b->SetRepeat(value->toBool());
    } else if (name == "presssound") {
        // The name is stored on the button in any case, but a sound is made only if the primary
        // listener is one that plays sounds.
        b->SetClickSoundName(value->toString());
        if (auto* l =
                dynamic_cast<CScriptFormSoundPlayingListener*>(CScriptFormControlable::getPrimaryListener()))
            l->SetClickSound(value->toString());
    } else {
        // Any name other than the two above ends here, inherited properties included. The setter
        // takes all four textures at once, so the unchanged ones are sent again from their stored
        // values.
        b->SetStateTextures(m_textures[0]->toString(), m_textures[1]->toString(), m_textures[2]->toString(),
                            m_textures[3]->toString());
    }
    CScriptFormControlable::onPropertySet(name, value);
}

CValue* CScriptFormButton::invoke(int id, ValueList* args) {
    // The button's ids form two runs. Those between M_CHANGECOLORS and M_GETCLICKEDBUTTON are left
    // to the base class.
    if (id < M_SETSWITCHING || id > M_SETDISABLED || (id > M_CHANGECOLORS && id < M_GETCLICKEDBUTTON))
        return CScriptFormControlable::invoke(id, args);
    // Indexed by distance from M_SETSWITCHING, so ids skipped between the two runs take up slots
    // as well: there are 13 entries for 11 methods. Removing the fillers would shift the counts of
    // the second run.
    static const int kCounts[] = {1, 0, 1, 3, 3, 3, 0, 0, 0, 0, 4, 4, 1};
    checkParamCount(kCounts[id - M_SETSWITCHING], args, id);
    graphic::CFormObjectButton* b = Button();
    auto S = [&](std::size_t i) { return (*args)[i]->toString(); };
    auto U = [&](std::size_t i) { return static_cast<std::uint32_t>((*args)[i]->toInt()); };
    switch (id) {
    case M_SETSWITCHING:
        b->SetToggleMode((*args)[0]->toBool());
        return nullptr;
    case M_GETDOWN:
        return g_valuePool->newBool(b->IsToggled());
    case M_SETDOWN:
        // A disabled button keeps its toggle state; the call is ignored without an error.
        if (!b->IsDisabled())
            b->SetToggled((*args)[0]->toBool());
        return nullptr;
    case M_CHANGECAPTION:
        b->SetCaption(S(0), S(1), (*args)[2]->toFloat(), true);
        return nullptr;
    case M_CHANGETEXTURES:
        // This form takes three textures, so the disabled state gets an empty name.
        // changetextures2 takes all four.
        b->SetStateTextures(S(0), S(1), S(2), "");
        return nullptr;
    case M_CHANGECOLORS:
        // The fourth colour is fixed with all bits set, while changecolors2 lets the script choose
        // it.
        b->SetStateColors(U(0), U(1), U(2), 0xFFFFFFFFu);
        return nullptr;
    case M_GETCLICKEDBUTTON:
        return g_valuePool->newInt(b->GetClickedButton());
    case M_GETMOUSEHOVER:
        return g_valuePool->newBool(b->IsHovered());
    case M_CHANGETEXTURES2:
        b->SetStateTextures(S(0), S(1), S(2), S(3));
        return nullptr;
    case M_CHANGECOLORS2:
        b->SetStateColors(U(0), U(1), U(2), U(3));
        return nullptr;
    // M_SETDISABLED is what remains after the range test.
    default:
        b->SetDisabled((*args)[0]->toBool());
        return nullptr;
    }
}

// The names are registered in lower case. The order of rows does not matter here, but the ids must
// agree with the order of kCounts in invoke.
void CScriptFormButton::registerMethods() {
    static const std::pair<const char*, int> kMethods[] = {
        {"setswitching", M_SETSWITCHING},
        {"getdown", M_GETDOWN},
        {"setdown", M_SETDOWN},
        {"changecaption", M_CHANGECAPTION},
        {"changetextures", M_CHANGETEXTURES},
        {"changecolors", M_CHANGECOLORS},
        {"getclickedbutton", M_GETCLICKEDBUTTON},
        {"getmousehover", M_GETMOUSEHOVER},
        {"changetextures2", M_CHANGETEXTURES2},
        {"changecolors2", M_CHANGECOLORS2},
        {"setdisabled", M_SETDISABLED},
    };
    for (const auto& [name, id] : kMethods)
        registerMethod(name, id);
    CScriptFormControlable::registerMethods();
}

// Label.

CScriptFormLabel::CScriptFormLabel(graphic::CFormObjectLabel* label) : CScriptFormControlable(label) {
    m_ready = false;
    // All six values are kept in fields because Init takes them together.
    addProperty("text", m_text = g_valuePool->newString(label->GetText()), true, false);
    addProperty("font", m_font = g_valuePool->newString(label->GetFontName()), true, false);
    addProperty("size", m_size = g_valuePool->newFloat(label->GetFontSize()), true, false);
    addProperty("horAlign", m_align = g_valuePool->newInt(label->GetAlignment()), true, false);
    addProperty("width", m_width = g_valuePool->newFloat(label->GetSize().x), true, false);
    addProperty("breakWidth", m_breakWidth = g_valuePool->newFloat(label->GetWrapWidth()), true, false);
    m_ready = true;
}

graphic::CFormObjectLabel* CScriptFormLabel::Label() const {
    return static_cast<graphic::CFormObjectLabel*>(Control());
}

// Sets the label up again from the six stored values. The textures are released first, since Init
// runs here on a label that is already in use.
void CScriptFormLabel::ApplyProperties() {
    graphic::CFormObjectLabel* l = Label();
    l->ReleaseTextures();
    l->Init(m_text->toString(), m_font->toString(), m_size->toFloat(), m_align->toInt(), m_width->toFloat(),
            m_breakWidth->toFloat());
}

void CScriptFormLabel::onPropertySet(const std::string& name, CValue* value) {
    if (!m_ready || !GetWidget())
        return;
    // Runs for every property name, inherited ones too, so each write to a label property costs a
    // full Init.
    ApplyProperties();
    CScriptFormControlable::onPropertySet(name, value);
}

CValue* CScriptFormLabel::invoke(int id, ValueList* args) {
    if (id < M_SETCOLOR || id > M_GETFONTSIZE)
        return CScriptFormControlable::invoke(id, args);
    // The two setters take one argument and the two getters none.
    checkParamCount(id == M_SETCOLOR || id == M_SETFONTSIZE ? 1 : 0, args, id);
    graphic::CFormObjectLabel* l = Label();
    switch (id) {
    case M_SETCOLOR:
        l->SetColor(static_cast<std::uint32_t>((*args)[0]->toInt()));
        return nullptr;
    case M_GETTEXTWIDTH:
        // Handed over as a whole number; the cast cuts off any fraction, so 12.9 would become 12.
        return g_valuePool->newInt(static_cast<std::int32_t>(l->GetTextWidth()));
    case M_SETFONTSIZE:
        l->SetFontSize((*args)[0]->toFloat());
        return nullptr;
    default:
        return g_valuePool->newFloat(l->GetFontSize());
    }
}

void CScriptFormLabel::registerMethods() {
    registerMethod("setcolor", M_SETCOLOR);
    registerMethod("gettextwidth", M_GETTEXTWIDTH);
    registerMethod("setfontsize", M_SETFONTSIZE);
    registerMethod("getfontsize", M_GETFONTSIZE);
    CScriptFormControlable::registerMethods();
}

// Image and scroller.

CScriptFormImage::CScriptFormImage(graphic::CFormObjectImage* image) : CScriptFormControlable(image) {}

CValue* CScriptFormImage::invoke(int id, ValueList* args) {
    // Relies on the image's ids lying next to each other, from M_CHANGEIMAGE to M_GETIMAGESIZE.
    if (id < M_CHANGEIMAGE || id > M_GETIMAGESIZE)
        return CScriptFormControlable::invoke(id, args);
    checkParamCount(id == M_CHANGEIMAGE ? 1 : id == M_CHANGEIMAGERECT ? 5 : 0, args, id);
    auto* image = static_cast<graphic::CFormObjectImage*>(Control());
    switch (id) {
    case M_CHANGEIMAGE: {
        // The script gives no rectangle in this form, so four zeros are passed in its place.
        const std::int32_t whole[4] = {0, 0, 0, 0};
        image->SetImage((*args)[0]->toString(), whole);
        return nullptr;
    }
    case M_CHANGEIMAGERECT: {
        // Argument 0 is the image name; 1 to 4 fill the rectangle in the order given, with no
        // range check here.
        const std::int32_t rect[4] = {(*args)[1]->toInt(), (*args)[2]->toInt(), (*args)[3]->toInt(),
                                      (*args)[4]->toInt()};
        image->SetImage((*args)[0]->toString(), rect);
        return nullptr;
    }
    default: {
        // The size comes in pixels and is converted per axis to virtual units. A vector with z = 0
        // lets the script receive both numbers as one result.
        const plat::math::Vector2 s = image->GetImageSize();
        return g_valuePool->newObject(
            new scripts::C3DVector(image->PixelToVirtualX(s.x), image->PixelToVirtualY(s.y), 0));
    }
    }
}

void CScriptFormImage::registerMethods() {
    registerMethod("changeimage", M_CHANGEIMAGE);
    registerMethod("changeimagerect", M_CHANGEIMAGERECT);
    registerMethod("getimagesize", M_GETIMAGESIZE);
    CScriptFormControlable::registerMethods();
}

// Adds nothing to the image wrapper at construction; calls go through the image's handling.
CScriptFormScroller::CScriptFormScroller(graphic::CFormObjectScroller* scroller)
    : CScriptFormImage(scroller) {}

// Indicator.

CScriptFormIndicator::CScriptFormIndicator(graphic::CFormObjectIndicator* indicator)
    : CScriptFormControlable(indicator) {
    m_ready = false;
    // Unlike the label's, these values need no fields: each has a setter of its own, so
    // onPropertySet can use the value it is given.
    addProperty("part", g_valuePool->newFloat(indicator->GetValue()), true, false);
    addProperty("vertical", g_valuePool->newBool(indicator->IsVertical()), true, false);
    m_ready = true;
}

graphic::CFormObjectIndicator* CScriptFormIndicator::Indicator() const {
    return static_cast<graphic::CFormObjectIndicator*>(Control());
}

// A name that matches neither property changes nothing here and simply goes on to the base class.
void CScriptFormIndicator::onPropertySet(const std::string& name, CValue* value) {
    if (!m_ready || !GetWidget())
        return;
    if (name == "part")
        Indicator()->SetValue(value->toFloat());
    else if (name == "vertical")
        Indicator()->SetVertical(value->toBool());
    CScriptFormControlable::onPropertySet(name, value);
}

CValue* CScriptFormIndicator::invoke(int id, ValueList* args) {
    // The two ids are compared one by one, so they need not be neighbours.
    if (id != M_SETACTIVETEXTURE && id != M_SETINACTIVETEXTURE)
        return CScriptFormControlable::invoke(id, args);
    checkParamCount(1, args, id);
    if (id == M_SETACTIVETEXTURE)
        Indicator()->SetFillTexture((*args)[0]->toString());
    else
        Indicator()->SetBackTexture((*args)[0]->toString());
    return nullptr;
}

void CScriptFormIndicator::registerMethods() {
    registerMethod("setactivetexture", M_SETACTIVETEXTURE);
    registerMethod("setinactivetexture", M_SETINACTIVETEXTURE);
    CScriptFormControlable::registerMethods();
}

// Gradual image.

CScriptFormGradualImage::CScriptFormGradualImage(graphic::CFormObjectGradualImage* gradual)
    : CScriptFormBase(gradual) {}

// This wrapper derives straight from CScriptFormBase, so unknown ids go there and the widget is
// fetched with Widget() instead of Control().
CValue* CScriptFormGradualImage::invoke(int id, ValueList* args) {
    if (id != M_SETPART && id != M_UPDATE)
        return CScriptFormBase::invoke(id, args);
    checkParamCount(id == M_SETPART ? 2 : 0, args, id);
    auto* gradual = static_cast<graphic::CFormObjectGradualImage*>(Widget());
    // setpart does not call Refresh itself; a script asks for that separately through update.
    if (id == M_UPDATE) {
        gradual->Refresh();
        return nullptr;
    }
    const std::int32_t index = (*args)[0]->toInt();
    // With 4 images, 0 to 3 pass and -1 or 4 throws. The check has to precede the cast to 16 bits
    // below, which would turn -1 into 65535.
    if (index < 0 || index >= gradual->GetImageCount())
        throw scripts::CScriptException(
            FormatText("Invalid index %d for method CScriptFormGradualImage.setpart", index));
    gradual->SetPortion(static_cast<std::uint16_t>(index), (*args)[1]->toFloat());
    return nullptr;
}

void CScriptFormGradualImage::registerMethods() {
    registerMethod("setpart", M_SETPART);
    registerMethod("update", M_UPDATE);
    CScriptFormBase::registerMethods();
}

} // namespace game
