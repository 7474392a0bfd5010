#pragma once
// A scroll area holding a column of text rows (labels); a press on a row selects it, colours it
// and tells the change listener.
#include "forms/form_object_scroll_area.h"

#include <memory>
#include <vector>

namespace graphic {

class CFormObjectLabel;

class CFormObjectListBox : public CFormObjectScrollArea {
public:
    CFormObjectListBox(const std::string& name, CFormObjectBase* parent);
    ~CFormObjectListBox() override;

    bool OnMouseDown(event::CEvent* event) override;
    int GetType() const override { return FORM_OBJECT_LISTBOX; }

    // Always 0: the scroll area's result is not passed on.
    int Init(CFormCallbackObject* listener, const std::string& font, float itemHeight,
             const std::string& corner, const std::string& edge, const std::string& back,
             const std::string& arrow, const std::string& pressedArrow, const std::string& thumb,
             const std::string& track, float scrollbarWidth, float thumbLength, float step);
    void AddItem(const std::string& text);
    void AddItems(const std::string* texts, int count);
    // Indexes outside the rows (0 .. count, for an insertion) are ignored.
    void InsertItem(int index, const std::string& text);
    void RemoveItem(int index);
    void SetItemText(int index, const std::string& text);
    int GetItemCount() const;
    // The empty text for an index outside the rows.
    std::string GetItemText(int index) const;
    CFormObjectLabel* GetItem(int index) const;
    void SetSelectedColor(std::uint32_t color);
    void SetItemColor(std::uint32_t color);
    std::uint32_t GetSelectedColor() const { return m_selectedColor; }
    std::uint32_t GetItemColor() const { return m_itemColor; }
    void SetSelection(int index);
    int GetSelectedIndex() const { return m_selectedIndex; }
    const std::string& GetSelectedText() const { return m_selectedText; }
    float GetItemHeight() const { return m_itemHeight; }
    float GetWidestItem() const { return m_widestItem; }

    void UpdateContentSize();
    void WidenForItem(int index);
    void RecomputeWidth();

private:
    // Rows a script deleted as children (deletesubobject, clearsubobjects) leave the list.
    void DropDeletedItems() const;
    CFormObjectLabel* MakeRow(int row, const std::string& text);

    std::string m_selectedText;
    float m_itemHeight = 0;
    std::string m_fontName;
    // The rows are children of the list box, held by their handles.
    mutable std::vector<std::shared_ptr<CFormObjectBase*>> m_items;
    float m_widestItem = 0;
    std::uint32_t m_itemColor = 0xFF000000u;
    std::uint32_t m_selectedColor = 0xFFFFFFFFu;
    int m_selectedIndex = 0;
};

} // namespace graphic
