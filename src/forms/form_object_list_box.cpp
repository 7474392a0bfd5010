/*
 * Keeps a column of labels in a scroll area and lets a mouse press select one. m_items holds
 * shared handles to the labels; a handle whose pointer has become null stands for a deleted label
 * and is dropped before the list is indexed or counted. Adding, inserting, removing or changing a
 * row updates m_widestItem and then the content size the scroll area works with. Selection is an
 * index plus a colour: rows are painted in the item colour and the selected one is painted over
 * it.
 */
#include "forms/form_object_list_box.h"

#include "forms/form_object_label.h"

#include <algorithm>
#include <cstdio>

namespace graphic {

using plat::math::Vector2;

CFormObjectListBox::CFormObjectListBox(const std::string& name, CFormObjectBase* parent)
    : CFormObjectScrollArea(name, parent) {}

// Null handles are dropped first, so the loop passes only live labels to DeleteChild.
CFormObjectListBox::~CFormObjectListBox() {
    DropDeletedItems();
    for (const auto& handle : m_items)
        DeleteChild(*handle);
    m_items.clear();
}

int CFormObjectListBox::Init(CFormCallbackObject* listener, const std::string& font, float itemHeight,
                             const std::string& corner, const std::string& edge, const std::string& back,
                             const std::string& arrow, const std::string& pressedArrow,
                             const std::string& thumb, const std::string& track, float scrollbarWidth,
                             float thumbLength, float step) {
    // Height and font are stored for MakeRow, which reads them for later rows, so Init comes
    // before the first AddItem.
    m_itemHeight = itemHeight;
    m_fontName = font;
    SetOnChange(listener);
    RegisterMouseHandlers();
    CFormObjectScrollArea::Init(corner, edge, back, arrow, pressedArrow, thumb, track, scrollbarWidth,
                                thumbLength, step, 0, 0);
    return 0;
}

// Const so that the getters can call it; dropping dead handles shifts the indexes of the rows
// after them.
void CFormObjectListBox::DropDeletedItems() const {
    std::erase_if(m_items, [](const std::shared_ptr<CFormObjectBase*>& h) { return *h == nullptr; });
}

CFormObjectLabel* CFormObjectListBox::GetItem(int index) const {
    DropDeletedItems();
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
        return nullptr;
    return static_cast<CFormObjectLabel*>(*m_items[static_cast<std::size_t>(index)]);
}

int CFormObjectListBox::GetItemCount() const {
    DropDeletedItems();
    return static_cast<int>(m_items.size());
}

std::string CFormObjectListBox::GetItemText(int index) const {
    const CFormObjectLabel* item = GetItem(index);
    return item ? item->GetText() : std::string();
}

// Creates the label below the top frame tile: with a tile of 8 and rows of 20, row 3 sits at y 68.
// The caller stores the handle, and does so only if a label came back.
CFormObjectLabel* CFormObjectListBox::MakeRow(int row, const std::string& text) {
    // Names count the rows made so far, so they do not follow the rows after removals.
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "Item%u", static_cast<unsigned>(m_items.size()));
    const Vector2 tile = GetTileSizeVirtual();
    CFormObjectLabel* label = CreateLabel(m_name + suffix, text, m_fontName, m_itemHeight, tile.x,
                                          tile.y + static_cast<float>(row) * m_itemHeight);
    if (label)
        label->SetColor(m_itemColor);
    return label;
}

void CFormObjectListBox::AddItem(const std::string& text) {
    DropDeletedItems();
    CFormObjectLabel* label = MakeRow(static_cast<int>(m_items.size()), text);
    if (!label)
        return;
    m_items.push_back(label->GetHandle());
    WidenForItem(static_cast<int>(m_items.size()) - 1);
    UpdateContentSize();
}

void CFormObjectListBox::AddItems(const std::string* texts, int count) {
    for (int i = 0; i < count; ++i)
        AddItem(texts[i]);
}

// An index equal to the item count appends; other indexes outside the list are ignored. Rows from
// the index on move down by one height to open the gap that MakeRow fills.
void CFormObjectListBox::InsertItem(int index, const std::string& text) {
    DropDeletedItems();
    if (index < 0 || static_cast<std::size_t>(index) > m_items.size())
        return;
    for (std::size_t i = static_cast<std::size_t>(index); i < m_items.size(); ++i)
        (*m_items[i])->MoveBy(0, m_itemHeight);
    CFormObjectLabel* label = MakeRow(index, text);
    if (!label)
        return;
    m_items.insert(m_items.begin() + index, label->GetHandle());
    m_widestItem = std::max(m_widestItem, label->GetTextWidth());
    UpdateContentSize();
}

void CFormObjectListBox::RemoveItem(int index) {
    DropDeletedItems();
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
        return;
    const auto at = static_cast<std::size_t>(index);
    // The width is computed anew without the removed row, as that row may have been the widest.
    m_widestItem = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (i != at)
            m_widestItem =
                std::max(m_widestItem, static_cast<CFormObjectLabel*>(*m_items[i])->GetTextWidth());
    for (std::size_t i = at; i < m_items.size(); ++i)
        (*m_items[i])->MoveBy(0, -m_itemHeight);
    // The pointer is copied out and the handle erased before the label is deleted, so m_items does
    // not refer to it while DeleteChild runs.
    CFormObjectBase* removed = *m_items[at];
    m_items.erase(m_items.begin() + index);
    DeleteChild(removed);
    UpdateContentSize();
}

void CFormObjectListBox::SetItemText(int index, const std::string& text) {
    CFormObjectLabel* item = GetItem(index);
    if (!item)
        return;
    item->SetText(text, 0);
    // The new text may be narrower than the old, and WidenForItem can only raise the maximum, so
    // the rows are measured afresh.
    RecomputeWidth();
    UpdateContentSize();
}

void CFormObjectListBox::WidenForItem(int index) {
    if (const CFormObjectLabel* item = GetItem(index))
        m_widestItem = std::max(m_widestItem, item->GetTextWidth());
}

void CFormObjectListBox::RecomputeWidth() {
    DropDeletedItems();
    m_widestItem = 0;
    for (const auto& handle : m_items)
        m_widestItem = std::max(m_widestItem, static_cast<CFormObjectLabel*>(*handle)->GetTextWidth());
}

// When the content is wider than the box, the height adds the scrollbar width below the rows
// instead of a second tile. With tile 8, bar 16, widest item 100 and five rows of 20, d is 124: a
// box 120 wide gives height 16 + 8 + 100 = 124, a box 200 wide gives 100 + 16 = 116.
void CFormObjectListBox::UpdateContentSize() {
    DropDeletedItems();
    const Vector2 tile = GetTileSizeVirtual();
    const float rows = static_cast<float>(m_items.size()) * m_itemHeight;
    const float d = GetScrollbarWidth() + tile.x + m_widestItem;
    if (m_size.x < d)
        SetContentSize(d, GetScrollbarWidth() + tile.y + rows);
    else
        SetContentSize(d, rows + 2 * tile.y);
}

void CFormObjectListBox::SetSelectedColor(std::uint32_t color) {
    DropDeletedItems();
    m_selectedColor = color;
    // Pulls the index back to the last row if rows have gone. An empty list makes it -1, for which
    // GetItem returns null.
    m_selectedIndex = std::min(m_selectedIndex, static_cast<int>(m_items.size()) - 1);
    if (CFormObjectLabel* item = GetItem(m_selectedIndex))
        item->SetColor(color);
}

void CFormObjectListBox::SetItemColor(std::uint32_t color) {
    DropDeletedItems();
    m_itemColor = color;
    for (const auto& handle : m_items)
        static_cast<CFormObjectLabel*>(*handle)->SetColor(color);
    // Must follow the loop, which has just painted over the selected row as well.
    SetSelectedColor(m_selectedColor);
}

void CFormObjectListBox::SetSelection(int index) {
    if (index < 0 || index >= GetItemCount())
        return;
    m_selectedIndex = index;
    // Repainting the rows in their present colour clears the old highlight and sets the new one.
    // No change callback is queued here, unlike for a mouse press.
    SetItemColor(m_itemColor);
}

bool CFormObjectListBox::OnMouseDown(event::CEvent*) {
    if (!m_visible)
        return true;
    DropDeletedItems();
    Vector2 c{static_cast<float>(m_lastCursor[0]), static_cast<float>(m_lastCursor[1])};
    // In windowed mode the cursor is taken relative to the client area, to compare with the
    // widgets' pixel positions.
    if (m_windowed)
        c = c - ClientOrigin();
    const Vector2 a = GetAbsolutePixelPosition();
    // Rows scrolled out of view still have positions, so a press outside the box must end here
    // before the rows are tested.
    if (c.x < a.x || c.y < a.y || c.x > a.x + m_pixelSize.x || c.y > a.y + m_pixelSize.y)
        return true;
    bool changed = false;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        auto* item = static_cast<CFormObjectLabel*>(*m_items[i]);
        const Vector2 p = item->GetAbsolutePixelPosition(), s = item->GetPixelSize();
        // There is no test against the right edge, so a press beside a short text still selects
        // its row. The comparisons are strict: a press exactly on the line between two rows hits
        // neither.
        if (c.x > p.x && c.y > p.y && c.y < p.y + s.y) {
            item->SetColor(m_selectedColor);
            m_selectedText = item->GetText();
            m_selectedIndex = static_cast<int>(i);
            changed = true;
        } else {
            item->SetColor(m_itemColor);
        }
    }
    // Queued once after the loop, when the colours, index and text are all up to date.
    if (changed)
        Queue(FORM_CALLBACK_CHANGE, m_onChange);
    return true;
}

} // namespace graphic
