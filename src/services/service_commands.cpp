// Small services of the renderer and the file system: the decals laid, the colour and state of
// a texel or colour object, the display modes and the listing of a folder.
#include "core/file_system.h"
#include "renderer/graphic.h"
#include "scripts/script_exception.h"
#include "scripts/value_pool.h"
#include "scripts/vector.h"
#include "services/game_command_table.h"
#include "services/screen_commands.h"
#include "services/state_texture.h"

#include <vector>

namespace game {

using scripts::CValue;
using scripts::ValueList;

namespace {

void AddInt(scripts::CScriptObject& object, const char* name, std::int32_t value) {
    object.addProperty(name, scripts::g_valuePool->newInt(value), false, false);
}

void AddFloat(scripts::CScriptObject& object, const char* name, float value) {
    object.addProperty(name, scripts::g_valuePool->newFloat(value), false, false);
}

// Flattens the manager's per-texture lists into one script vector with a record per decal. The
// texture name comes from the decal itself, not from the key of its list. No decals gives an empty
// vector, while a missing manager throws.
CValue* GetAllDecals(ValueList*) {
    if (!graphic::g_decalManager)
        throw scripts::CScriptException("Decals are not initialized.");
    auto* decals = new scripts::CVector();
    CValue* result = scripts::g_valuePool->newObject(decals);
    for (const auto& [texture, list] : graphic::g_decalManager->GetDecals()) {
        for (const graphic::CDecalManager::Decal& decal : list) {
            auto* record = new scripts::CScriptObject();
            // The record joins the vector first and is filled through the raw pointer afterwards,
            // so both must refer to the same object.
            decals->pushBack(scripts::g_valuePool->newObject(record));
            AddFloat(*record, "x", decal.x);
            AddFloat(*record, "z", decal.z);
            AddFloat(*record, "sizex", decal.sizeX);
            AddFloat(*record, "sizez", decal.sizeZ);
            AddFloat(*record, "rotation", decal.rotation);
            AddInt(*record, "level", decal.level);
            AddInt(*record, "life", decal.lifetime);
            record->addProperty("texturename", scripts::g_valuePool->newString(decal.textureName), false,
                                false);
        }
    }
    return result;
}

// Only the red channel decides the state; the other channels are not looked at. An argument that
// gives no object, or an object without "r", yields -1 instead of an exception.
CValue* GetStateFromARGB(ValueList* args) {
    const scripts::CScriptObject* colour = (*args)[0]->toObject();
    if (!colour || !colour->hasProperty("r"))
        return scripts::g_valuePool->newInt(-1);
    scripts::ValueHolder red(colour->getProperty("r"));
    return scripts::g_valuePool->newInt(StateFromRed(red->toInt()));
}

// Looks up one texel at the texture coordinates u and v and returns its channels as an object with
// a, r, g and b, each from 0 to 255. The texture is held only for the duration of the read.
CValue* GetARGBFromUV(ValueList* args) {
    const std::string name = (*args)[0]->toString();
    const float u = (*args)[1]->toFloat();
    const float v = (*args)[2]->toFloat();
    if (!g_textureManager)
        throw scripts::CScriptException("Texture manager is not initialized.");
    // Requested as the state textures are, so that the texels are exact.
    g_textureManager->RequestTexture(name, true, 0, false, false);
    std::uint8_t a = 0, r = 0, g = 0, b = 0;
    const int error = g_textureManager->GetPixelFromUV(name, u, v, a, r, g, b);
    // Released before the error is looked at, so a failed read does not leave the request made
    // above outstanding.
    g_textureManager->ReleaseTexture(name, false);
    if (error != 0)
        throw scripts::CScriptException("Can't read a texel of the texture " + name);
    auto* colour = new scripts::CScriptObject();
    CValue* result = scripts::g_valuePool->newObject(colour);
    AddInt(*colour, "a", a);
    AddInt(*colour, "r", r);
    AddInt(*colour, "g", g);
    AddInt(*colour, "b", b);
    return result;
}

CValue* ListGraphicModes(ValueList*) {
    graphic::CGraphic& renderer = Renderer();
    auto* modes = new scripts::CVector();
    CValue* result = scripts::g_valuePool->newObject(modes);
    // The first call, with null, only asks for the number of modes; the second fills the records.
    // It is passed no capacity, so it relies on the number being the same both times.
    const int count = renderer.ListGraphicModes(nullptr);
    // A negative count must not reach the vector below, where the cast to size_t would make it
    // enormous. The script gets an empty vector instead.
    if (count <= 0)
        return result;
    std::vector<graphic::GraphicMode> records(static_cast<std::size_t>(count));
    renderer.ListGraphicModes(records.data());
    for (const graphic::GraphicMode& record : records) {
        auto* mode = new scripts::CScriptObject();
        modes->pushBack(scripts::g_valuePool->newObject(mode));
        AddInt(*mode, "width", record.width);
        AddInt(*mode, "height", record.height);
        AddInt(*mode, "format", record.bits);
    }
    return result;
}

CValue* ListFiles(ValueList* args) {
    const std::string folder = (*args)[0]->toString();
    const std::string extension = (*args)[1]->toString();
    const bool recursive = (*args)[2]->toBool();
    if (!g_fileSystem)
        throw scripts::CScriptException("File system is not initialized.");
    auto* names = new ValueList();
    // The wrapper is given the list while it is still empty, and the names are added through the
    // same pointer. This works only as long as the wrapper refers to that list and not to a copy.
    CValue* result = scripts::g_valuePool->newList(new scripts::CListWrapper(names));
    for (const std::string& name : g_fileSystem->ListFiles(folder, extension, recursive))
        names->push_back(scripts::g_valuePool->newString(name));
    return result;
}

// The handlers index their arguments without checking how many there are, so the number in each
// row must cover the highest index read: GetARGBFromUV reads 0 to 2 and has 3.
const GameCommand kCommands[] = {
    {"getAllDecals", CMD_GET_ALL_DECALS, 0, &GetAllDecals},
    {"GetStateFromARGB", CMD_GET_STATE_FROM_ARGB, 1, &GetStateFromARGB},
    {"GetARGBFromUV", CMD_GET_ARGB_FROM_UV, 3, &GetARGBFromUV},
    {"listGraphicModes", CMD_LIST_GRAPHIC_MODES, 0, &ListGraphicModes},
    {"listFiles", CMD_LIST_FILES, 3, &ListFiles},
};

} // namespace

// The span only views the table, which has static storage and so stays valid for the whole run.
std::span<const GameCommand> ServiceCommands() {
    return kCommands;
}

} // namespace game
