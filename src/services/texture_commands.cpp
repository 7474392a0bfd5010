// The texture cache as scripts steer it: loading ahead, forcing out, unloading by prefix, texture
// sets and memory figures; and the state textures, whose red bytes hold states and owners.
#include "renderer/graphic.h"
#include "scripts/script_exception.h"
#include "scripts/value_pool.h"
#include "services/game_command_table.h"
#include "services/screen_commands.h"
#include "services/state_texture.h"

#include <algorithm>
#include <limits>

namespace game {

using scripts::CValue;
using scripts::ValueList;

namespace {

constexpr int kRedByte = 2;

CTextureManager& TextureManager() {
    if (!g_textureManager)
        throw scripts::CScriptException("Texture manager is not initialized.");
    return *g_textureManager;
}

// A memory figure in bytes as a script integer; a figure beyond its range reads as the largest.
CValue* NewMemoryFigure(unsigned bytes) {
    const unsigned largest = static_cast<unsigned>(std::numeric_limits<std::int32_t>::max());
    return scripts::g_valuePool->newInt(static_cast<std::int32_t>(std::min(bytes, largest)));
}

CValue* PreloadTexture(ValueList* args) {
    const std::string name = (*args)[0]->toString();
    graphic::CGraphic& renderer = Renderer();
    // Loaded when absent, and the request given back at once: the use count stays as it was.
    renderer.PreloadTexture(name);
    renderer.ReleasePreloadedTexture(name);
    return nullptr;
}

CValue* PreloadTextureEx(ValueList* args) {
    const std::string name = (*args)[0]->toString();
    const std::int32_t detail = (*args)[1]->toInt();
    const bool compressed = (*args)[2]->toBool();
    // The request is kept: the texture stays referenced.
    if (g_textureManager)
        g_textureManager->RequestTexture(name, false, static_cast<unsigned>(detail), compressed, false);
    return nullptr;
}

CValue* DeleteTexture(ValueList* args) {
    const std::string name = (*args)[0]->toString();
    Renderer().DeleteTexture(name);
    return nullptr;
}

CValue* UnloadObjects(ValueList* args) {
    const std::string prefix = (*args)[0]->toString();
    if (!g_meshCache)
        throw scripts::CScriptException("Mesh cache is not initialized.");
    CTextureManager& textures = TextureManager();
    g_meshCache->UnloadMeshes(prefix);
    textures.UnloadTextures(prefix.c_str());
    return nullptr;
}

CValue* GetAvailTextureMemory(ValueList*) {
    return NewMemoryFigure(TextureManager().GetAvailableTextureMemory());
}

CValue* GetUsedTextureMemory(ValueList*) {
    return NewMemoryFigure(TextureManager().ComputeUsedTextureMemory());
}

CValue* LoadTextureSetFromFile(ValueList* args) {
    const std::string setName = (*args)[0]->toString();
    const std::string fileName = (*args)[1]->toString();
    const bool preload = (*args)[2]->toBool();
    return scripts::g_valuePool->newInt(TextureManager().LoadTextureSetFromFile(setName, fileName, preload));
}

CValue* PreloadTextureSet(ValueList* args) {
    const std::string setName = (*args)[0]->toString();
    const std::int32_t limit = (*args)[1]->toInt();
    return scripts::g_valuePool->newInt(
        TextureManager().PreloadTextureSet(setName, static_cast<std::uint32_t>(limit)));
}

CValue* FreeTextureSet(ValueList* args) {
    const std::string setName = (*args)[0]->toString();
    return scripts::g_valuePool->newInt(TextureManager().FreeTextureSet(setName));
}

CValue* ChangeStateOwner(ValueList* args) {
    const std::string name = (*args)[0]->toString();
    const std::int32_t state = (*args)[1]->toInt();
    const std::int32_t owner = (*args)[2]->toInt();
    // Byte arithmetic, as the texels hold it: every owner's value of the state becomes the new
    // owner's. The manager logs why it could not.
    const auto from = static_cast<std::uint8_t>(9 * (state + 1));
    const auto to = static_cast<std::uint8_t>(9 * (state + 1 + 9 * owner));
    TextureManager().ReplaceChannelValue(name, kRedByte, from, to);
    return nullptr;
}

CValue* GetStateFromUV(ValueList* args) {
    const std::string name = (*args)[0]->toString();
    const float u = (*args)[1]->toFloat();
    const float v = (*args)[2]->toFloat();
    CTextureManager& textures = TextureManager();
    // Loaded, if it must be, with its exact colours.
    textures.RequestTexture(name, true, 0, false, false);
    std::uint8_t a = 0, r = 0, g = 0, b = 0;
    const int result = textures.GetPixelFromUV(name, u, v, a, r, g, b);
    textures.ReleaseTexture(name, false);
    // A texel that could not be read (the manager has logged why) holds no state.
    return scripts::g_valuePool->newInt(result == 0 ? StateFromRed(r) : -1);
}

CValue* GetStateTextureValue(ValueList* args) {
    const std::int32_t state = (*args)[0]->toInt();
    const std::int32_t owner = (*args)[1]->toInt();
    return scripts::g_valuePool->newInt(StateTextureValue(state, owner));
}

const GameCommand kCommands[] = {
    {"preloadTexture", CMD_PRELOAD_TEXTURE, 1, &PreloadTexture},
    {"preloadTextureEx", CMD_PRELOAD_TEXTURE_EX, 3, &PreloadTextureEx},
    {"deleteTexture", CMD_DELETE_TEXTURE, 1, &DeleteTexture},
    {"unloadObjects", CMD_UNLOAD_OBJECTS, 1, &UnloadObjects},
    {"GetAvailTextureMemory", CMD_GET_AVAIL_TEXTURE_MEMORY, 0, &GetAvailTextureMemory},
    {"GetUsedTextureMemory", CMD_GET_USED_TEXTURE_MEMORY, 0, &GetUsedTextureMemory},
    {"LoadTextureSetFromFile", CMD_LOAD_TEXTURE_SET_FROM_FILE, 3, &LoadTextureSetFromFile},
    {"PreloadTextureSet", CMD_PRELOAD_TEXTURE_SET, 2, &PreloadTextureSet},
    {"FreeTextureSet", CMD_FREE_TEXTURE_SET, 1, &FreeTextureSet},
    {"ChangeStateOwner", CMD_CHANGE_STATE_OWNER, 3, &ChangeStateOwner},
    {"GetStateFromUV", CMD_GET_STATE_FROM_UV, 3, &GetStateFromUV},
    {"GetStateTextureValue", CMD_GET_STATE_TEXTURE_VALUE, 2, &GetStateTextureValue},
};

} // namespace

std::span<const GameCommand> TextureCommands() {
    return kCommands;
}

} // namespace game
