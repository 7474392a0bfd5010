/*
 * Lets scripts create and drive edit boxes, scroll areas, list boxes and scrollbars through
 * wrapper objects. A script call reaches invoke with a method id; each class handles its own block
 * of ids and hands the rest to its base class. A property write reaches onPropertySet, which
 * passes the new value to the widget and then calls the base. Constructors go the other way and
 * fill the properties from the widget's present state, with m_ready off meanwhile. Two free
 * functions make the wrappers, one for a widget that exists and one for a child it has just
 * created.
 */
#include "forms/script_form_edit_and_scroll.h"

#include "core/core.h"
#include "forms/form_object_edit_box.h"
#include "forms/form_object_label.h"
#include "forms/form_object_list_box.h"
#include "forms/form_object_scroll_area.h"
#include "forms/form_object_scrollbar.h"
#include "forms/script_form_listener.h"

namespace game {

using scripts::CValue;
using scripts::g_valuePool;
using scripts::ValueList;

namespace {

// Turns a missing wrapper into the script null value, so the create methods and scrollbar getters
// give the script a value in either case.
CValue* ObjectOrNull(scripts::CScriptObject* object) {
    return object ? static_cast<CValue*>(g_valuePool->newObject(object)) : g_valuePool->newNull();
}

} // namespace

// Chooses the wrapper by the type the widget reports, and the static casts rely on that type
// matching the real class. Each call makes a new wrapper, so wrapping one widget twice gives two
// objects.
scripts::CScriptObject* WrapEditOrScrollObject(graphic::CFormObjectBase* widget) {
    if (!widget)
        return nullptr;
    switch (widget->GetType()) {
    case graphic::FORM_OBJECT_EDITBOX:
        return new CScriptFormEdit(static_cast<graphic::CFormObjectEditBox*>(widget));
    case graphic::FORM_OBJECT_LISTBOX:
        return new CScriptFormListBox(static_cast<graphic::CFormObjectListBox*>(widget));
    case graphic::FORM_OBJECT_SCROLLAREA:
        return new CScriptFormScrollArea(static_cast<graphic::CFormObjectScrollArea*>(widget));
    case graphic::FORM_OBJECT_SCROLLBAR:
        return new CScriptFormScrollbar(static_cast<graphic::CFormObjectScrollbar*>(widget));
    default:
        return nullptr;
    }
}

// Each case checks the argument count before it reads an argument, because S and F index the list
// without a check of their own. An id that belongs to none of the cases gives the null value
// rather than an error.
CValue* CreateEditOrScrollChild(CScriptFormBase& wrapper, graphic::CFormObjectBase* widget, int id,
                                ValueList* args) {
    auto S = [&](std::size_t i) { return (*args)[i]->toString(); };
    auto F = [&](std::size_t i) { return (*args)[i]->toFloat(); };
    switch (id) {
    case CScriptFormBase::M_CREATEEDIT: {
        wrapper.checkParamCount(10, args, id);
        graphic::CFormObjectEditBox* box =
            widget->CreateEditBox(S(0), S(1), S(2), S(3), S(4), S(5), F(6), F(7), F(8), F(9));
        return ObjectOrNull(box ? new CScriptFormEdit(box) : nullptr);
    }
    case CScriptFormBase::M_CREATEEDIT2: {
        // The script gives the caret's width and blink frequency right after its texture.
        wrapper.checkParamCount(14, args, id);
        // The factory takes its arguments in another order than the script gives them: 0 to 4,
        // then 7, 8 and 9, then 5 and 6 for the caret, then 10 to 13.
        graphic::CFormObjectEditBox* box = widget->CreateEditBox(
            S(0), S(1), S(2), S(3), S(4), S(7), S(8), F(9), F(5), F(6), F(10), F(11), F(12), F(13));
        return ObjectOrNull(box ? new CScriptFormEdit(box) : nullptr);
    }
    case CScriptFormBase::M_CREATESCROLLAREA: {
        wrapper.checkParamCount(17, args, id);
        // Eight strings (0 to 7) are followed by nine numbers (8 to 16), which makes the 17
        // arguments checked above.
        graphic::CFormObjectScrollArea* area =
            widget->CreateScrollArea(S(0), S(1), S(2), S(3), S(4), S(5), S(6), S(7), F(8), F(9), F(10), F(11),
                                     F(12), F(13), F(14), F(15), F(16));
        return ObjectOrNull(area ? new CScriptFormScrollArea(area) : nullptr);
    }
    case CScriptFormBase::M_CREATELISTBOX: {
        wrapper.checkParamCount(19, args, id);
        CScriptFormListener* listener = nullptr;
        // With an empty method name the listener stays null: the list box is created without one
        // and nothing is filed in the registry.
        if (const std::string method = S(1); !method.empty()) {
            listener = new CScriptFormListener();
            listener->SetOnChangeMethod(method);
            // Filed under the parent's name: it goes with the parent's form.
            RegisterFormListener(widget->GetName(), listener);
        }
        // Kept in a local because the factory gets a bare pointer and a count, so the strings must
        // live until the call returns. An empty list gives a count of 0.
        const std::vector<std::string> items = ListTexts((*args)[2]);
        graphic::CFormObjectListBox* list = widget->CreateListBox(
            S(0), listener, items.data(), static_cast<int>(items.size()), S(3), F(4), S(5), S(6), S(7), S(8),
            S(9), S(10), S(11), F(12), F(13), F(14), F(15), F(16), F(17), F(18));
        return ObjectOrNull(list ? new CScriptFormListBox(list) : nullptr);
    }
    default:
        return g_valuePool->newNull();
    }
}

// Edit box.

CScriptFormEdit::CScriptFormEdit(graphic::CFormObjectEditBox* box) : CScriptFormFrameable(box) {
    // While this is false, onPropertySet returns at once. It must stay so until m_font is set,
    // since ApplyFont reads m_font without a null check.
    m_ready = false;
    // A box may have no text label, in which case the font property starts as an empty string.
    const graphic::CFormObjectLabel* label = box->GetTextLabel();
    addProperty("font", m_font = g_valuePool->newString(label ? label->GetFontName() : std::string()), true,
                false);
    addProperty("alwaysFocused", g_valuePool->newBool(box->IsAlwaysFocused()), true, false);
    m_ready = true;
    // Comes last because it needs m_font. It means that wrapping a box also calls ChangeText on
    // it, with the text it already holds.
    ApplyFont();
}

graphic::CFormObjectEditBox* CScriptFormEdit::Box() const {
    return static_cast<graphic::CFormObjectEditBox*>(Widget());
}

// ChangeText takes text and font together, so the present text is read back and passed in again.
// The font comes from m_font, not from the value given to onPropertySet, so a property write has
// to change that same value object before this runs.
void CScriptFormEdit::ApplyFont() {
    graphic::CFormObjectEditBox* box = Box();
    box->ChangeText(box->GetText(), m_font->toString());
}

// Names are compared in lower case although the constructor adds alwaysFocused in mixed case. The
// base class is called for every name, including those handled here.
void CScriptFormEdit::onPropertySet(const std::string& name, CValue* value) {
    if (!m_ready || !GetWidget())
        return;
    if (name == "font")
        ApplyFont();
    else if (name == "alwaysfocused")
        Box()->SetAlwaysFocused(value->toBool());
    CScriptFormControlable::onPropertySet(name, value);
}

CValue* CScriptFormEdit::invoke(int id, ValueList* args) {
    // The test works because the ids run without a gap from M_SETTEXT to M_SETFOCUS; a new id has
    // to keep that run unbroken.
    if (id < M_SETTEXT || id > M_SETFOCUS)
        return CScriptFormFrameable::invoke(id, args);
    // Argument counts in the order of the enum. M_SETCURSOR is 2700007, so its index is 2700007 -
    // 2700001 = 6 and its count is 3.
    static const int kCounts[] = {1, 0, 1, 1, 0, 1, 3, 1};
    // The result is not used. The call stands ahead of the count check, so whatever Widget() does
    // about a wrapper without a widget comes before a complaint about the arguments.
    Widget();
    checkParamCount(kCounts[id - M_SETTEXT], args, id);
    graphic::CFormObjectEditBox* box = Box();
    switch (id) {
    case M_SETTEXT:
        box->ChangeText((*args)[0]->toString(), m_font->toString());
        // Methods without a result return nullptr, not a null value from the pool.
        return nullptr;
    case M_GETTEXT:
        return g_valuePool->newString(box->GetText());
    case M_SETCOLOR:
        // Script integers are signed, and the cast keeps the bits of the colour: -1 becomes
        // 0xFFFFFFFF.
        box->SetTextColor(static_cast<std::uint32_t>((*args)[0]->toInt()));
        return nullptr;
    case M_SETMAXTEXTLENGTH:
        box->SetMaxLength((*args)[0]->toInt());
        return nullptr;
    case M_GETMAXTEXTLENGTH:
        return g_valuePool->newInt(box->GetMaxLength());
    case M_ACCEPTCHARTYPE:
        box->SetMode((*args)[0]->toInt());
        return nullptr;
    case M_SETCURSOR:
        box->SetCursor((*args)[0]->toString(), (*args)[1]->toFloat(), (*args)[2]->toFloat());
        return nullptr;
    // After the range test M_SETFOCUS is the one id left. A new id without a case of its own would
    // end up here.
    default:
        box->Activate((*args)[0]->toBool());
        return nullptr;
    }
}

// Ties script names to the ids that invoke handles. A new method needs an enum entry, a row here,
// a count in kCounts and a case in the switch.
void CScriptFormEdit::registerMethods() {
    static const std::pair<const char*, int> kMethods[] = {
        {"settext", M_SETTEXT},
        {"gettext", M_GETTEXT},
        {"setcolor", M_SETCOLOR},
        {"setmaxtextlength", M_SETMAXTEXTLENGTH},
        {"getmaxtextlength", M_GETMAXTEXTLENGTH},
        {"acceptchartype", M_ACCEPTCHARTYPE},
        {"setcursor", M_SETCURSOR},
        {"setfocus", M_SETFOCUS},
    };
    for (const auto& [name, id] : kMethods)
        registerMethod(name, id);
    CScriptFormFrameable::registerMethods();
}

// Scroll area.

CScriptFormScrollArea::CScriptFormScrollArea(graphic::CFormObjectScrollArea* area)
    : CScriptFormFrameable(area) {
    m_ready = false;
    // Both sides are kept in fields because SetContentSize takes them as a pair, and a write to
    // one property has to supply the other as well.
    addProperty("scrollableWidth", m_width = g_valuePool->newFloat(area->GetContentSize().x), true, false);
    addProperty("scrollableHeight", m_height = g_valuePool->newFloat(area->GetContentSize().y), true, false);
    addProperty("step", g_valuePool->newFloat(area->GetStep()), true, false);
    addProperty("panelSize", g_valuePool->newFloat(area->GetThumbLength()), true, false);
    addProperty("scrollbarSize", g_valuePool->newFloat(area->GetScrollbarWidth()), true, false);
    m_ready = true;
}

graphic::CFormObjectScrollArea* CScriptFormScrollArea::Area() const {
    return static_cast<graphic::CFormObjectScrollArea*>(Widget());
}

// Writing scrollableWidth = 500 while the stored height is 300 calls SetContentSize(500, 300). The
// other three properties have setters of their own and use the value passed in.
void CScriptFormScrollArea::onPropertySet(const std::string& name, CValue* value) {
    if (!m_ready || !GetWidget())
        return;
    graphic::CFormObjectScrollArea* area = Area();
    if (name == "scrollablewidth" || name == "scrollableheight")
        area->SetContentSize(m_width->toFloat(), m_height->toFloat());
    else if (name == "step")
        area->SetStep(value->toFloat());
    else if (name == "panelsize")
        area->SetThumbLength(value->toFloat());
    else if (name == "scrollbarsize")
        area->SetScrollbarWidth(value->toFloat());
    CScriptFormControlable::onPropertySet(name, value);
}

CValue* CScriptFormScrollArea::invoke(int id, ValueList* args) {
    if (id < M_GETSCROLLABLEWIDTH || id > M_GETUPPERLEFTCORNERY)
        return CScriptFormFrameable::invoke(id, args);
    Widget();
    // The two size setters take one argument, setupperleftcorner takes two, and the getters take
    // none.
    checkParamCount(id == M_SETSCROLLABLEWIDTH || id == M_SETSCROLLABLEHEIGHT ? 1
                    : id == M_SETUPPERLEFTCORNER                              ? 2
                                                                              : 0,
                    args, id);
    graphic::CFormObjectScrollArea* area = Area();
    // Read from the widget, so that setting one side through a method keeps the other as the
    // widget has it now.
    const plat::math::Vector2 content = area->GetContentSize();
    switch (id) {
    case M_GETSCROLLABLEWIDTH:
        return g_valuePool->newFloat(content.x);
    case M_GETSCROLLABLEHEIGHT:
        return g_valuePool->newFloat(content.y);
    case M_SETSCROLLABLEWIDTH:
        area->SetContentSize((*args)[0]->toFloat(), content.y);
        return nullptr;
    case M_SETSCROLLABLEHEIGHT:
        area->SetContentSize(content.x, (*args)[0]->toFloat());
        return nullptr;
    case M_GETHORIZONTALSCROLLBAR:
    case M_GETVERTICALSCROLLBAR: {
        graphic::CFormObjectScrollbar* bar =
            id == M_GETHORIZONTALSCROLLBAR ? area->GetHorizontalScrollbar() : area->GetVerticalScrollbar();
        // An area without this scrollbar gives the script null. Otherwise each call wraps the bar
        // anew.
        return ObjectOrNull(bar ? new CScriptFormScrollbar(bar) : nullptr);
    }
    case M_SETUPPERLEFTCORNER:
        area->SetScroll((*args)[0]->toFloat(), (*args)[1]->toFloat());
        return nullptr;
    case M_GETUPPERLEFTCORNERX:
        return g_valuePool->newFloat(area->GetScroll().x);
    // M_GETUPPERLEFTCORNERY is the id that remains.
    default:
        return g_valuePool->newFloat(area->GetScroll().y);
    }
}

void CScriptFormScrollArea::registerMethods() {
    static const std::pair<const char*, int> kMethods[] = {
        {"getscrollablewidth", M_GETSCROLLABLEWIDTH},
        {"getscrollableheight", M_GETSCROLLABLEHEIGHT},
        {"setscrollablewidth", M_SETSCROLLABLEWIDTH},
        {"setscrollableheight", M_SETSCROLLABLEHEIGHT},
        {"gethorizontalscrollbar", M_GETHORIZONTALSCROLLBAR},
        {"getverticalscrollbar", M_GETVERTICALSCROLLBAR},
        {"setupperleftcorner", M_SETUPPERLEFTCORNER},
        {"getupperleftcornerx", M_GETUPPERLEFTCORNERX},
        {"getupperleftcornery", M_GETUPPERLEFTCORNERY},
    };
    for (const auto& [name, id] : kMethods)
        registerMethod(name, id);
    CScriptFormFrameable::registerMethods();
}

// List box.

CScriptFormListBox::CScriptFormListBox(graphic::CFormObjectListBox* list) : CScriptFormScrollArea(list) {
    // The scroll area's constructor has already set this to true, so it must be switched off again
    // while the colours are added.
    m_ready = false;
    // Stored as a signed script integer with the same bits; onPropertySet casts it back to
    // unsigned.
    addProperty("color", g_valuePool->newInt(static_cast<std::int32_t>(list->GetItemColor())), true, false);
    addProperty("selectedColor", g_valuePool->newInt(static_cast<std::int32_t>(list->GetSelectedColor())),
                true, false);
    m_ready = true;
}

graphic::CFormObjectListBox* CScriptFormListBox::List() const {
    return static_cast<graphic::CFormObjectListBox*>(Area());
}

// Passes each name on to the scroll area's handler, so step, panelSize and the other inherited
// properties work on a list box too.
void CScriptFormListBox::onPropertySet(const std::string& name, CValue* value) {
    if (!m_ready || !GetWidget())
        return;
    if (name == "color")
        List()->SetItemColor(static_cast<std::uint32_t>(value->toInt()));
    else if (name == "selectedcolor")
        List()->SetSelectedColor(static_cast<std::uint32_t>(value->toInt()));
    CScriptFormScrollArea::onPropertySet(name, value);
}

CValue* CScriptFormListBox::invoke(int id, ValueList* args) {
    // These ids start at 3300001 and the scroll area's at 3400001, so the two blocks stay apart
    // and an inherited method is found by the base call.
    if (id < M_GETCOUNT || id > M_CHANGE)
        return CScriptFormScrollArea::invoke(id, args);
    // Indexed by distance from the first id: M_INSERT is 3300005, so index 4 gives 2 arguments,
    // the row and the text.
    static const int kCounts[] = {0, 1, 1, 1, 2, 0, 1, 2};
    Widget();
    checkParamCount(kCounts[id - M_GETCOUNT], args, id);
    graphic::CFormObjectListBox* list = List();
    // An index outside the rows fails before anything changes; an insertion may also append.
    auto index = [&](const char* method, bool insertion) {
        const std::int32_t i = (*args)[0]->toInt();
        const int count = list->GetItemCount();
        // With 3 rows, 0 to 2 always pass, 3 passes for an insertion alone, and -1 or 4 throws. On
        // an empty list the one accepted index is 0, for an insertion.
        if (i < 0 || i > count || (i == count && !insertion))
            throw scripts::CScriptException(
                FormatText("Invalid index %d for method CScriptFormListBox.%s", i, method));
        return i;
    };
    switch (id) {
    case M_GETCOUNT:
        return g_valuePool->newInt(list->GetItemCount());
    case M_ADD:
        list->AddItem((*args)[0]->toString());
        return nullptr;
    case M_AT:
        return g_valuePool->newString(list->GetItemText(index("at", false)));
    case M_REMOVE:
        list->RemoveItem(index("remove", false));
        return nullptr;
    case M_INSERT: {
        // Taken into a local first: C++ does not fix the order in which call arguments are
        // evaluated, and the index has to be checked before the text is converted.
        const std::int32_t i = index("insert", true);
        list->InsertItem(i, (*args)[1]->toString());
        return nullptr;
    }
    case M_GETSELECTED:
        return g_valuePool->newInt(list->GetSelectedIndex());
    case M_SETSELECTED:
        // Negative numbers are refused here too, so a script cannot pass -1 to clear the
        // selection.
        list->SetSelection(index("setselected", false));
        return nullptr;
    default: {
        const std::int32_t i = index("change", false);
        list->SetItemText(i, (*args)[1]->toString());
        return nullptr;
    }
    }
}

void CScriptFormListBox::registerMethods() {
    static const std::pair<const char*, int> kMethods[] = {
        {"getcount", M_GETCOUNT},       {"add", M_ADD},       {"at", M_AT},
        {"remove", M_REMOVE},           {"insert", M_INSERT}, {"getselected", M_GETSELECTED},
        {"setselected", M_SETSELECTED}, {"change", M_CHANGE},
    };
    for (const auto& [name, id] : kMethods)
        registerMethod(name, id);
    // Adds the scroll area's methods, and through it those of its own bases, to the list box.
    CScriptFormScrollArea::registerMethods();
}

// Scrollbar.

CScriptFormScrollbar::CScriptFormScrollbar(graphic::CFormObjectScrollbar* scrollbar)
    : CScriptFormControlable(scrollbar) {}

// Handles one id of its own. The static cast below holds because the constructor accepts nothing
// but a scrollbar.
CValue* CScriptFormScrollbar::invoke(int id, ValueList* args) {
    if (id != M_CHANGEPANELWIDGET)
        return CScriptFormControlable::invoke(id, args);
    Widget();
    checkParamCount(1, args, id);
    static_cast<graphic::CFormObjectScrollbar*>(Control())->SetThumbImage((*args)[0]->toString());
    return nullptr;
}

void CScriptFormScrollbar::registerMethods() {
    registerMethod("changepanelwidget", M_CHANGEPANELWIDGET);
    CScriptFormControlable::registerMethods();
}

} // namespace game
