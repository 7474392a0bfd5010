/*
 * Combines a 3-D cursor model with script access to the system pointer. The constructor sets the
 * model's defaults and then runs the init function, update places the mesh, and invoke answers the
 * pointer methods or hands other ids to CXFile. Positions from scripts are scaled from the design
 * size to the screen and shifted by the client area's corner, because the mouse works in screen
 * coordinates. Without a renderer or mouse, the methods that move or restrict the pointer do
 * nothing.
 */
#include "objects/mouse_cursor.h"

#include "core/core.h"
#include "core/settings_table.h"
#include "renderer/graphic.h"
#include "services/services.h"

namespace game {

namespace {

struct CursorSettings {
    std::uint32_t scrollSpeed = 0;
};
constexpr config::Setting<CursorSettings> kCursorSettings[] = {
    {"ScrollSpeed", &CursorSettings::scrollSpeed, config::Missing::IsFatal},
};

// The top-left corner of the graphic window's client area on the screen.
plat::window::Rect ClientArea() {
    return graphic::g_graphic ? graphic::g_graphic->GetClientRect() : plat::window::Rect{};
}

// A design value (of 1024 or 768) in pixels of the screen size.
int ToPixels(int value, float design, float screen) {
    // The cast cuts the fraction off: 512 of 1024 on a screen 1920 wide gives 0.5 * 1920 = 960,
    // while 1 gives 1.875 and so 1.
    return static_cast<int>(static_cast<float>(value) / design * screen);
}

TInputMouse* Mouse() {
    return g_input ? g_input->GetMouse() : nullptr;
}

} // namespace

CMouseCursor::CMouseCursor(const std::string& initFunction) : CXFile(std::string()) {
    const CursorSettings settings = config::ReadSettings(*config::g_config, kCursorSettings);
    // Dividing by 100.0 keeps the fraction of the whole-number setting: 250 becomes 2.5.
    m_scrollSpeed = scripts::g_valuePool->newFloat(static_cast<float>(settings.scrollSpeed / 100.0));
    addProperty("scrollSpeed", m_scrollSpeed, false, false);
    setProperty("sizeX", scripts::g_valuePool->newFloat(1.0f));
    setProperty("sizeY", scripts::g_valuePool->newFloat(2.0f));
    setProperty("sizeZ", scripts::g_valuePool->newFloat(1.0f));
    setProperty("storeInGroup", scripts::g_valuePool->newInt(graphic::GROUP_GAME_CURSORS));
    SetReload();
    // Runs last so that the script function can replace the defaults set above.
    callInitFunction(initFunction);
}

void CMouseCursor::update() {
    // Read before the base update, which may clear the flag.
    const bool wasDirty = IsDirty();
    CXFile::update();
    // The position names a corner, so the mesh is moved by half its size along x and z: x = 10
    // with sizeX = 1 puts it at 10.5. The y value is not shifted.
    if (wasDirty && m_mesh)
        m_mesh->SetPosition(m_x->toFloat() + m_sizeX->toFloat() * 0.5f, m_y->toFloat(),
                            m_z->toFloat() + m_sizeZ->toFloat() * 0.5f);
}

scripts::CValue* CMouseCursor::invoke(int id, scripts::ValueList* args) {
    auto& pool = *scripts::g_valuePool;
    graphic::CGraphic* g = graphic::g_graphic;
    switch (id) {
    case M_UPDATE:
        checkParamCount(0, args, id);
        update();
        return pool.newNull();
    case M_GETPOINTERX:
        checkParamCount(0, args, id);
        // A cursor at screen x 700 over a client area that starts at 100 gives 600; left of the
        // client area the result is negative.
        return pool.newInt((g_console ? g_console->GetCursorX() : 0) - ClientArea().left);
    case M_GETPOINTERY:
        checkParamCount(0, args, id);
        return pool.newInt((g_console ? g_console->GetCursorY() : 0) - ClientArea().top);
    case M_GETRESOLUTIONX:
        checkParamCount(0, args, id);
        return pool.newInt(g ? g->GetScreenWidth() : 0);
    case M_GETRESOLUTIONY:
        checkParamCount(0, args, id);
        return pool.newInt(g ? g->GetScreenHeight() : 0);
    case M_TRANSFORMPOINT: {
        checkParamCount(3, args, id);
        const scripts::ValueList& a = *args;
        const plat::math::Vector2 p =
            g ? g->Project3DPointVirtual({a[0]->toFloat(), a[1]->toFloat(), a[2]->toFloat()})
              : plat::math::Vector2{};
        return pool.newObject(new scripts::C3DVector(p.x, p.y, 0));
    }
    case M_RESTRICTCURSOR: {
        checkParamCount(4, args, id);
        const scripts::ValueList& a = *args;
        const int left = a[0]->toInt(), top = a[1]->toInt(), right = a[2]->toInt(), bottom = a[3]->toInt();
        if (g && Mouse()) {
            const float* design = g->GetDesignSize();
            const float* screen = g->GetScreenSize();
            const plat::window::Rect client = ClientArea();
            // A right edge of 1024 on a screen 1280 wide, with the client area starting at 100,
            // becomes 1280 + 100 = 1380.
            Mouse()->SetClipRect(ToPixels(left, design[0], screen[0]) + client.left,
                                 ToPixels(top, design[1], screen[1]) + client.top,
                                 ToPixels(right, design[0], screen[0]) + client.left,
                                 ToPixels(bottom, design[1], screen[1]) + client.top);
        }
        return pool.newNull();
    }
    case M_UNRESTRICTCURSOR:
        checkParamCount(0, args, id);
        if (Mouse())
            Mouse()->ClearClipRect();
        return pool.newNull();
    case M_JUMPPOINTERTO: {
        checkParamCount(2, args, id);
        const int x = (*args)[0]->toInt(), y = (*args)[1]->toInt();
        if (g && Mouse()) {
            const float* design = g->GetDesignSize();
            const float* screen = g->GetScreenSize();
            const plat::window::Rect client = ClientArea();
            // Design units go in here while getpointerx gives pixels, so on a screen 2048 wide a
            // jump to x = 512 aims at pixel 1024 of the client area.
            Mouse()->SetPosition(ToPixels(x, design[0], screen[0]) + client.left,
                                 ToPixels(y, design[1], screen[1]) + client.top);
        }
        return pool.newNull();
    }
    default:
        return CXFile::invoke(id, args);
    }
}

void CMouseCursor::registerMethods() {
    static constexpr const char* kNames[] = {"update",         "getpointerx",      "getpointery",
                                             "getresolutionx", "getresolutiony",   "transformpoint",
                                             "restrictcursor", "unrestrictcursor", "jumppointerto"};
    // The ids count up from M_UPDATE, so the names must stay in the order of MethodId: the third,
    // getpointery, gets 1300003. A name out of place would call another method.
    int id = M_UPDATE;
    for (const char* name : kNames)
        registerMethod(name, id++);
    CXFile::registerMethods();
}

} // namespace game
