#pragma once
// The node every widget of the game's screens is: a name, a user text, visibility, a position
// and size in design units with their pixel equivalents, the parent link and the owned children.
// Positions are relative to the parent; the design and screen sizes are referenced, so a whole
// tree can be laid out again for another screen (or a texture) by pointing them elsewhere.
#include "platform/math/vector.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace plat::gfx {
class Sprite;
}

namespace graphic {

class CFormCallbackObject;
class CFormObjectAnimation;
class CFormObjectButton;
class CFormObjectEditBox;
class CFormObjectGradualImage;
class CFormObjectImage;
class CFormObjectIndicator;
class CFormObjectLabel;
class CFormObjectListBox;
class CFormObjectScrollArea;
class CFormObjectScroller;

// The kinds of widget, as GetType answers them.
enum FormObjectType {
    FORM_OBJECT_BASE = 1,
    FORM_OBJECT_BUTTON = 2,
    FORM_OBJECT_EDITBOX = 3,
    FORM_OBJECT_IMAGE = 4,
    FORM_OBJECT_LABEL = 5,
    FORM_OBJECT_LISTBOX = 6,
    FORM_OBJECT_SCROLLAREA = 7,
    FORM_OBJECT_SCROLLBAR = 8,
    FORM_OBJECT_ANIMATION = 9,
    FORM_OBJECT_INDICATOR = 10,
    FORM_OBJECT_GRADUALIMAGE = 11,
    FORM_OBJECT_SCROLLER = 12,
};

// Result of the child-list operations when the widget or name is not a child.
constexpr int kFormChildNotFound = 16;

class CFormObjectBase {
public:
    CFormObjectBase(const std::string& name, CFormObjectBase* parent);
    virtual ~CFormObjectBase();
    CFormObjectBase(const CFormObjectBase&) = delete;
    CFormObjectBase& operator=(const CFormObjectBase&) = delete;

    virtual int GetType() const { return FORM_OBJECT_BASE; }
    virtual void ReleaseTextures() {}
    virtual void OnBeforeReset();
    virtual void OnAfterReset();
    virtual void Render(plat::gfx::Sprite* sprite);
    virtual void SetVisible(bool visible);
    virtual plat::math::Vector2 ContentToView(plat::math::Vector2 p) const { return p; }
    virtual plat::math::Vector2 ViewToContent(plat::math::Vector2 p) const { return p; }
    virtual void UpdateLayout();

    void SetPosition(float x, float y);
    plat::math::Vector2 GetPosition() const;
    plat::math::Vector2 GetStoredPosition() const { return m_position; }
    plat::math::Vector2 GetPixelPosition() const { return m_pixelPosition; }
    void SetSize(float width, float height);
    plat::math::Vector2 GetSize() const { return m_size; }
    plat::math::Vector2 GetPixelSize() const { return m_pixelSize; }
    // Screen origin + pixel position: the top-left corner on the screen.
    plat::math::Vector2 GetAbsolutePixelPosition() const;
    plat::math::Vector2 GetScreenOrigin() const { return m_origin; }
    void MoveBy(float dx, float dy);
    void ScaleSize(float sx, float sy);

    float VirtualToPixelX(float v) const;
    float VirtualToPixelY(float v) const;
    float PixelToVirtualX(float p) const;
    float PixelToVirtualY(float p) const;

    void SetResolution(const float* designSize, const float* screenSize, plat::math::Vector2 origin);
    const float* GetDesignSize() const { return m_designSize; }
    const float* GetScreenSize() const { return m_screenSize; }

    CFormObjectBase* FindChild(const std::string& name) const;
    int DeleteChildrenByName(const std::string& name);
    int DeleteChild(CFormObjectBase* child);
    int RemoveChild(CFormObjectBase* child);
    void DeleteAllChildren();
    // 0, or 16 when the widget has no parent or the new parent is the widget or one of its
    // descendants; nothing changes then.
    int SetParent(CFormObjectBase* parent);
    bool IsAncestorOf(const CFormObjectBase* widget) const;

    CFormObjectImage* CreateImage(const std::string& name, const std::string& texture,
                                  const std::int32_t* rect, float x, float y, float width, float height);
    CFormObjectLabel* CreateLabel(const std::string& name, const std::string& text, const std::string& font,
                                  float size, int alignment, float x, float y, float width, float wrapWidth);
    CFormObjectLabel* CreateLabel(const std::string& name, const std::string& text, const std::string& font,
                                  float size, float x, float y);
    CFormObjectButton* CreateButton(const std::string& name, CFormCallbackObject* listener,
                                    const std::string& normal, const std::string& over,
                                    const std::string& pressed, const std::string& disabled,
                                    const std::string& caption, const std::string& font, float fontSize,
                                    bool centred, float x, float y, float width, float height);
    CFormObjectButton* CreateButton(const std::string& name, CFormCallbackObject* listener,
                                    const std::string& normal, const std::string& pressed, float x, float y,
                                    float width, float height);
    CFormObjectIndicator* CreateIndicator(const std::string& name, const std::string& texture, float x,
                                          float y, float width, float height);
    CFormObjectGradualImage* CreateGradualImage(const std::string& name, const std::string* textures,
                                                const float* portions, int count, float x, float y,
                                                float width, float height);
    // The widget is made also when its video cannot be set up; it then draws nothing.
    CFormObjectAnimation* CreateAnimation(const std::string& name, const std::string& fileName, float x,
                                          float y, float width, float height, bool keep, bool play,
                                          bool fileSystemSourceRequest, std::uint32_t chromaRowThreshold,
                                          bool renderEachFrame, const std::string& subtitleFileName);
    CFormObjectScroller* CreateScroller(const std::string& name, const std::string& first,
                                        const std::string& middle, const std::string& last, bool vertical,
                                        float x, float y, float width, float height);
    CFormObjectEditBox* CreateEditBox(const std::string& name, const std::string& corner,
                                      const std::string& edge, const std::string& back,
                                      const std::string& caret, const std::string& text,
                                      const std::string& font, float fontSize, float caretWidth,
                                      float caretFrequency, float x, float y, float width, float height);
    // Without a caret, fitting the text to the inner height.
    CFormObjectEditBox* CreateEditBox(const std::string& name, const std::string& corner,
                                      const std::string& edge, const std::string& back,
                                      const std::string& text, const std::string& font, float x, float y,
                                      float width, float height);
    CFormObjectScrollArea* CreateScrollArea(const std::string& name, const std::string& corner,
                                            const std::string& edge, const std::string& back,
                                            const std::string& arrow, const std::string& pressedArrow,
                                            const std::string& thumb, const std::string& track, float x,
                                            float y, float width, float height, float contentWidth,
                                            float contentHeight, float scrollbarWidth, float thumbLength,
                                            float step);
    CFormObjectListBox* CreateListBox(const std::string& name, CFormCallbackObject* listener,
                                      const std::string* items, int count, const std::string& font,
                                      float itemHeight, const std::string& corner, const std::string& edge,
                                      const std::string& back, const std::string& arrow,
                                      const std::string& pressedArrow, const std::string& thumb,
                                      const std::string& track, float x, float y, float width, float height,
                                      float scrollbarWidth, float thumbLength, float step);

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetUserString() const { return m_userString; }
    void SetUserString(const std::string& text) { m_userString = text; }
    bool IsVisible() const { return m_visible; }
    CFormObjectBase* GetParent() const { return m_parent; }
    const std::list<CFormObjectBase*>& GetChildren() const { return m_children; }
    void SetWindowed(bool windowed) { m_windowed = windowed; }
    bool IsWindowed() const { return m_windowed; }

    // A handle that reads null once the widget is deleted: script wrappers keep it.
    std::shared_ptr<CFormObjectBase*> GetHandle() const { return m_handle; }

protected:
    // Gives a new child this widget's flag, references and origin (before its initialisation).
    void Adopt(CFormObjectBase* child) const;
    // Enters a made child, places it and lays it out.
    void Place(CFormObjectBase* child, float x, float y, float width, float height);
    std::list<CFormObjectBase*>& Children() { return m_children; }

    bool m_windowed = false;
    std::string m_name;
    std::string m_userString;
    bool m_visible = true;
    CFormObjectBase* m_parent;
    plat::math::Vector2 m_position;
    plat::math::Vector2 m_pixelPosition;
    plat::math::Vector2 m_size;
    plat::math::Vector2 m_pixelSize;
    plat::math::Vector2 m_origin;
    const float* m_designSize = nullptr;
    const float* m_screenSize = nullptr;

private:
    std::list<CFormObjectBase*> m_children;
    std::shared_ptr<CFormObjectBase*> m_handle;
};

} // namespace graphic
