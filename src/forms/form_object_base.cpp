/*
 * Keeps the widget tree and its layout. Positions and sizes are stored in design units;
 * UpdateLayout turns them into pixels and passes the references and the screen corner down to the
 * children, so every change of geometry ends with it. A parent owns the widgets in its child list
 * and deletes them with itself. The list order is also the drawing order, later children lying on
 * top.
 */
#include "forms/form_object_base.h"

#include "core/string_helpers.h"

#include <algorithm>

namespace graphic {

CFormObjectBase::CFormObjectBase(const std::string& name, CFormObjectBase* parent)
    : m_name(name), m_parent(parent), m_handle(std::make_shared<CFormObjectBase*>(this)) {}

// The handle is cleared first, so that script wrappers already read null while the children are
// being destroyed.
CFormObjectBase::~CFormObjectBase() {
    *m_handle = nullptr;
    DeleteAllChildren();
}

void CFormObjectBase::OnBeforeReset() {
    for (CFormObjectBase* child : m_children)
        child->OnBeforeReset();
}

void CFormObjectBase::OnAfterReset() {
    for (CFormObjectBase* child : m_children)
        child->OnAfterReset();
}

void CFormObjectBase::Render(plat::gfx::Sprite* sprite) {
    if (!m_visible)
        return;
    for (CFormObjectBase* child : m_children)
        child->Render(sprite);
}

// Overwrites the flag of the whole subtree: a child hidden on its own becomes visible again when
// its parent is shown.
void CFormObjectBase::SetVisible(bool visible) {
    m_visible = visible;
    for (CFormObjectBase* child : m_children)
        child->SetVisible(visible);
}

// Works from the top down, because a child's origin is this widget's finished corner. With a
// design width of 800 and a screen width of 1600, x = 100 becomes pixel 100 / 800 * 1600 = 200, to
// which the origin is added.
void CFormObjectBase::UpdateLayout() {
    m_pixelSize = {VirtualToPixelX(m_size.x), VirtualToPixelY(m_size.y)};
    m_pixelPosition = {VirtualToPixelX(m_position.x), VirtualToPixelY(m_position.y)};
    const plat::math::Vector2 corner = GetAbsolutePixelPosition();
    for (CFormObjectBase* child : m_children) {
        child->m_designSize = m_designSize;
        child->m_screenSize = m_screenSize;
        child->m_origin = corner;
        child->UpdateLayout();
    }
}

// The caller's position is in the parent's content coordinates, while m_position holds the view
// position. GetPosition converts back. The two are equal unless the parent's class overrides the
// conversions.
void CFormObjectBase::SetPosition(float x, float y) {
    m_position = m_parent ? m_parent->ContentToView({x, y}) : plat::math::Vector2{x, y};
    UpdateLayout();
}

plat::math::Vector2 CFormObjectBase::GetPosition() const {
    return m_parent ? m_parent->ViewToContent(m_position) : m_position;
}

void CFormObjectBase::SetSize(float width, float height) {
    m_size = {width, height};
    UpdateLayout();
}

plat::math::Vector2 CFormObjectBase::GetAbsolutePixelPosition() const {
    return m_origin + m_pixelPosition;
}

// Shifts the stored view position directly, without the parent's conversion.
void CFormObjectBase::MoveBy(float dx, float dy) {
    m_position = m_position + plat::math::Vector2{dx, dy};
    UpdateLayout();
}

void CFormObjectBase::ScaleSize(float sx, float sy) {
    m_size = {m_size.x * sx, m_size.y * sy};
    UpdateLayout();
}

// Without both references a widget is not laid out yet: conversions give 0 instead of dividing
// through a missing size.
float CFormObjectBase::VirtualToPixelX(float v) const {
    return m_designSize && m_screenSize && m_designSize[0] != 0 ? v / m_designSize[0] * m_screenSize[0] : 0;
}

float CFormObjectBase::VirtualToPixelY(float v) const {
    return m_designSize && m_screenSize && m_designSize[1] != 0 ? v / m_designSize[1] * m_screenSize[1] : 0;
}

float CFormObjectBase::PixelToVirtualX(float p) const {
    return m_designSize && m_screenSize && m_screenSize[0] != 0 ? p / m_screenSize[0] * m_designSize[0] : 0;
}

float CFormObjectBase::PixelToVirtualY(float p) const {
    return m_designSize && m_screenSize && m_screenSize[1] != 0 ? p / m_screenSize[1] * m_designSize[1] : 0;
}

// The two arrays are referenced, not copied: they must outlive the tree, and a change to their
// values shows only after the next UpdateLayout.
void CFormObjectBase::SetResolution(const float* designSize, const float* screenSize,
                                    plat::math::Vector2 origin) {
    m_designSize = designSize;
    m_screenSize = screenSize;
    m_origin = origin;
    UpdateLayout();
}

// Ignores case and looks at direct children only. Of several with the same name, the first in the
// list wins.
CFormObjectBase* CFormObjectBase::FindChild(const std::string& name) const {
    const std::string key = ToLower(name);
    for (CFormObjectBase* child : m_children)
        if (ToLower(child->m_name) == key)
            return child;
    return nullptr;
}

int CFormObjectBase::DeleteChildrenByName(const std::string& name) {
    const std::string key = ToLower(name);
    bool found = false;
    for (auto it = m_children.begin(); it != m_children.end();) {
        if (ToLower((*it)->m_name) == key) {
            CFormObjectBase* child = *it;
            // Taken out of the list before the delete, so the child's destructor never finds
            // itself there.
            it = m_children.erase(it);
            delete child;
            found = true;
        } else {
            ++it;
        }
    }
    return found ? 0 : kFormChildNotFound;
}

int CFormObjectBase::DeleteChild(CFormObjectBase* child) {
    // Anything that is not a direct child is left alone and not deleted.
    if (RemoveChild(child) != 0)
        return kFormChildNotFound;
    delete child;
    return 0;
}

// Hands ownership to the caller. The widget's own parent link is not changed.
int CFormObjectBase::RemoveChild(CFormObjectBase* child) {
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end())
        return kFormChildNotFound;
    m_children.erase(it);
    return 0;
}

void CFormObjectBase::DeleteAllChildren() {
    // A child's destruction may look at its parent's list (a tooltip, a caption): take each out
    // before deleting it.
    while (!m_children.empty()) {
        CFormObjectBase* child = m_children.front();
        m_children.pop_front();
        delete child;
    }
}

// A widget counts as its own ancestor, which is how SetParent refuses to put a widget inside
// itself.
bool CFormObjectBase::IsAncestorOf(const CFormObjectBase* widget) const {
    for (const CFormObjectBase* w = widget; w; w = w->m_parent)
        if (w == this)
            return true;
    return false;
}

int CFormObjectBase::SetParent(CFormObjectBase* parent) {
    // The removal comes last because it is the only test that changes anything.
    if (!m_parent || !parent || IsAncestorOf(parent) || m_parent->RemoveChild(this) != 0)
        return kFormChildNotFound;
    const plat::math::Vector2 before = GetAbsolutePixelPosition();
    // Enters at the end of the list, so the widget is drawn after its new siblings. Passing the
    // current parent therefore brings it to the front.
    parent->m_children.push_back(this);
    m_parent = parent;
    m_designSize = parent->m_designSize;
    m_screenSize = parent->m_screenSize;
    m_origin = parent->GetAbsolutePixelPosition();
    UpdateLayout();
    // Keeps the widget where it was on the screen. Say it stood at pixel 300 and has x = 50 at two
    // pixels per unit: under a parent at 100 it lands at 200, the shift is 100 pixels or 50 units,
    // and x = 100 puts it back at 300.
    const plat::math::Vector2 shift = before - GetAbsolutePixelPosition();
    m_position = m_position + plat::math::Vector2{PixelToVirtualX(shift.x), PixelToVirtualY(shift.y)};
    UpdateLayout();
    return 0;
}

void CFormObjectBase::Adopt(CFormObjectBase* child) const {
    child->m_windowed = m_windowed;
    child->m_designSize = m_designSize;
    child->m_screenSize = m_screenSize;
    child->m_origin = GetAbsolutePixelPosition();
}

void CFormObjectBase::Place(CFormObjectBase* child, float x, float y, float width, float height) {
    // Entered once only, since a widget listed twice would be drawn and deleted twice.
    if (std::find(m_children.begin(), m_children.end(), child) == m_children.end())
        m_children.push_back(child);
    Adopt(child);
    child->SetPosition(x, y);
    child->SetSize(width, height);
}

} // namespace graphic
