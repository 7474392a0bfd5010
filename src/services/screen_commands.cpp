// The renderer's switches, background, cursor, current level, frame rate and screenshots.
#include "services/screen_commands.h"
#include "core/exceptions.h"
#include "core/file_system.h"
#include "core/string_helpers.h"
#include "platform/gfx/types.h"
#include "platform/image/image.h"
#include "renderer/graphic.h"
#include "scripts/script_exception.h"
#include "scripts/value_pool.h"
#include "services/game_command_table.h"

namespace game {

using scripts::CValue;
using scripts::ValueList;

graphic::CGraphic& Renderer() {
    // Tested on every call, so a command that runs without a renderer ends in a script error
    // instead of a null dereference.
    if (!graphic::g_graphic)
        throw scripts::CScriptException("Renderer is not initialized.");
    return *graphic::g_graphic;
}

// The searches are case-sensitive, so the caller must pass the name in lower case. "shot.png"
// gives PNG, "a.dds.png" gives DDS because that test comes first, and a name with none of the
// three extensions becomes a BMP.
int ScreenshotFormat(const std::string& lowerName) {
    // The extension may stand anywhere after the first character; the tests go in this order.
    if (lowerName.find(".dds", 1) != std::string::npos)
        return plat::image::IFF_DDS;
    if (lowerName.find(".jpg", 1) != std::string::npos)
        return plat::image::IFF_JPG;
    if (lowerName.find(".png", 1) != std::string::npos)
        return plat::image::IFF_PNG;
    return plat::image::IFF_BMP;
}

namespace {

CValue* Enable3DRendering(ValueList* args) {
    // Converted before the renderer is touched, so a conversion that throws changes nothing there.
    const bool on = (*args)[0]->toBool();
    Renderer().Enable3DRendering(on);
    return nullptr;
}

CValue* EnableRendering(ValueList* args) {
    const bool on = (*args)[0]->toBool();
    Renderer().EnableRendering(on);
    return nullptr;
}

CValue* WaitForRefresh(ValueList* args) {
    const bool on = (*args)[0]->toBool();
    Renderer().SetWaitForRefresh(on);
    return nullptr;
}

CValue* ShowDebugAxis(ValueList*) {
    Renderer().ExecuteConsoleCommand("AxisON");
    return nullptr;
}

CValue* SetBackground(ValueList* args) {
    const std::string texture = (*args)[0]->toString();
    Renderer().SetBackground(texture);
    return nullptr;
}

CValue* SetBackgroundColor(ValueList* args) {
    const float r = (*args)[0]->toFloat();
    const float g = (*args)[1]->toFloat();
    const float b = (*args)[2]->toFloat();
    // Scripts pass three channels; the fourth argument is fixed at 1.
    Renderer().SetBackgroundColor(r, g, b, 1.0f);
    return nullptr;
}

CValue* SetCursor(ValueList* args) {
    const std::string texture = (*args)[0]->toString();
    const int x = (*args)[1]->toInt();
    const int y = (*args)[2]->toInt();
    Renderer().SetCurs(texture, x, y);
    return nullptr;
}

CValue* SetCurrentLevel(ValueList* args) {
    const int level = (*args)[0]->toInt();
    Renderer().SetCurrentLevel(level);
    return nullptr;
}

CValue* GetFPS(ValueList*) {
    return scripts::g_valuePool->newFloat(Renderer().GetFPS());
}

CValue* SaveScreenToFile(ValueList* args) {
    // The lower-cased name serves both the format test and the disk path, so the path is built
    // from lower case whatever the script wrote.
    const std::string name = ToLower((*args)[0]->toString());
    plat::gfx::Rect rect;
    // The last four arguments are the edges left, top, right and bottom, not a corner with a width
    // and height.
    rect.left = (*args)[1]->toInt();
    rect.top = (*args)[2]->toInt();
    rect.right = (*args)[3]->toInt();
    rect.bottom = (*args)[4]->toInt();
    graphic::CGraphic& renderer = Renderer();
    // Without a file system the test stops at once and the renderer is not called. That case and a
    // non-zero result from the renderer end in the same exception.
    if (!g_fileSystem ||
        renderer.SaveScreenToFile(g_fileSystem->GetDiskPath(name), ScreenshotFormat(name), &rect) != 0)
        throw COurException("Can't save screen to file. " + name);
    return nullptr;
}

CValue* UpdateDecals(ValueList*) {
    // The decal manager is a separate global from the renderer, so it needs its own null check.
    if (!graphic::g_decalManager)
        throw scripts::CScriptException("Decals are not initialized.");
    graphic::g_decalManager->UpdateDecals();
    return nullptr;
}

// The functions read their arguments by index without looking at the list's size, so the count in
// an entry must cover the highest index used: saveScreenToFile reads 0 to 4 and is listed with 5.
const GameCommand kCommands[] = {
    {"enable3DRendering", CMD_ENABLE_3D_RENDERING, 1, &Enable3DRendering},
    {"enableRendering", CMD_ENABLE_RENDERING, 1, &EnableRendering},
    {"waitForRefresh", CMD_WAIT_FOR_REFRESH, 1, &WaitForRefresh},
    {"showDebugAxis", CMD_SHOW_DEBUG_AXIS, 0, &ShowDebugAxis},
    {"setBackground", CMD_SET_BACKGROUND, 1, &SetBackground},
    {"setBackgroundColor", CMD_SET_BACKGROUND_COLOR, 3, &SetBackgroundColor},
    {"SetCursor", CMD_SET_CURSOR, 3, &SetCursor},
    {"SetCurrentLevel", CMD_SET_CURRENT_LEVEL, 1, &SetCurrentLevel},
    {"GetFPS", CMD_GET_FPS, 0, &GetFPS},
    {"saveScreenToFile", CMD_SAVE_SCREEN_TO_FILE, 5, &SaveScreenToFile},
    {"updateDecals", CMD_UPDATE_DECALS, 0, &UpdateDecals},
};

} // namespace

// The span points into a static table, so it stays valid after the call.
std::span<const GameCommand> ScreenCommands() {
    return kCommands;
}

} // namespace game
