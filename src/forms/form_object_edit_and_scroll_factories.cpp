// The child factories of the text-entry and scrolling widgets: edit boxes, scroll areas and list
// boxes, each made as the last child of this widget.
#include "forms/form_object_base.h"
#include "forms/form_object_edit_box.h"
#include "forms/form_object_list_box.h"
#include "forms/form_object_scroll_area.h"

namespace graphic {

// Returns null when Init fails to load the frame or background. The order of the later steps
// matters: ChangeText reads the tile and inner sizes that come from the layout, so the box must be
// placed first, and SetCursor uses the text height and offset that ChangeText works out.
CFormObjectEditBox* CFormObjectBase::CreateEditBox(const std::string& name, const std::string& corner,
                                                   const std::string& edge, const std::string& back,
                                                   const std::string& caret, const std::string& text,
                                                   const std::string& font, float fontSize, float caretWidth,
                                                   float caretFrequency, float x, float y, float width,
                                                   float height) {
    auto* box = new CFormObjectEditBox(name, this);
    Adopt(box);
    if (box->Init(corner, edge, back, fontSize) != 0) {
        delete box;
        return nullptr;
    }
    Place(box, x, y, width, height);
    box->ChangeText(text, font);
    // Coming after ChangeText also makes the caret a later child than the label, so it is drawn
    // over the text.
    box->SetCursor(caret, caretWidth, caretFrequency);
    return box;
}

CFormObjectEditBox* CFormObjectBase::CreateEditBox(const std::string& name, const std::string& corner,
                                                   const std::string& edge, const std::string& back,
                                                   const std::string& text, const std::string& font, float x,
                                                   float y, float width, float height) {
    // A caret width of 0 makes SetCursor return at once, so this box gets no caret image, and a
    // font size of 0 makes the text as high as the inner area.
    return CreateEditBox(name, corner, edge, back, "", text, font, 0, 0, 0, x, y, width, height);
}

// The content size goes to Init along with the textures, while the outer rectangle is set by Place
// after Init has succeeded. A non-zero result deletes the area and gives null, so callers must
// test the pointer.
CFormObjectScrollArea* CFormObjectBase::CreateScrollArea(
    const std::string& name, const std::string& corner, const std::string& edge, const std::string& back,
    const std::string& arrow, const std::string& pressedArrow, const std::string& thumb,
    const std::string& track, float x, float y, float width, float height, float contentWidth,
    float contentHeight, float scrollbarWidth, float thumbLength, float step) {
    auto* area = new CFormObjectScrollArea(name, this);
    Adopt(area);
    if (area->Init(corner, edge, back, arrow, pressedArrow, thumb, track, scrollbarWidth, thumbLength, step,
                   contentWidth, contentHeight) != 0) {
        delete area;
        return nullptr;
    }
    Place(area, x, y, width, height);
    return area;
}

// This factory has no null return, unlike the two above. items is a bare pointer, so count must
// not exceed the number of strings behind it.
CFormObjectListBox* CFormObjectBase::CreateListBox(
    const std::string& name, CFormCallbackObject* listener, const std::string* items, int count,
    const std::string& font, float itemHeight, const std::string& corner, const std::string& edge,
    const std::string& back, const std::string& arrow, const std::string& pressedArrow,
    const std::string& thumb, const std::string& track, float x, float y, float width, float height,
    float scrollbarWidth, float thumbLength, float step) {
    auto* list = new CFormObjectListBox(name, this);
    Adopt(list);
    list->Init(listener, font, itemHeight, corner, edge, back, arrow, pressedArrow, thumb, track,
               scrollbarWidth, thumbLength, step);
    Place(list, x, y, width, height);
    // The items go in last, when the font and item height from Init and the rectangle from Place
    // are set.
    list->AddItems(items, count);
    return list;
}

} // namespace graphic
