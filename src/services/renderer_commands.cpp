// The depth test of the transparent groups, the instancing batches, the graphic caches of a
// mission and the multisample types of the adapter.
#include "renderer/graphic.h"
#include "scripts/script_exception.h"
#include "scripts/value_pool.h"
#include "scripts/vector.h"
#include "services/game_command_table.h"
#include "services/screen_commands.h"

namespace game {

using scripts::CValue;
using scripts::ValueList;

namespace {

// Multisample types the adapter is asked about; 16 is not tried.
constexpr std::uint32_t kLastMultiSampleType = 15;

CValue* AlphaGroupZBuffer(ValueList* args) {
    // Relies on the argument count of 1 in this command's table row.
    const bool on = (*args)[0]->toBool();
    Renderer().SetAlphaGroupZBuffer(on);
    return nullptr;
}

CValue* AfterFogAGroupZBuffer(ValueList* args) {
    const bool on = (*args)[0]->toBool();
    Renderer().SetAfterFogAGroupZBuffer(on);
    return nullptr;
}

CValue* GenerateBatches(ValueList*) {
    Renderer().GenerateBatches();
    return nullptr;
}

CValue* DeleteMissionGraphic(ValueList*) {
    // All three are checked before the first is cleared, so a missing one raises the exception
    // with nothing yet changed.
    if (!graphic::g_decalManager || !graphic::g_instancingManager || !g_meshCache)
        throw scripts::CScriptException("Renderer is not initialized.");
    graphic::g_decalManager->Clear();
    graphic::g_instancingManager->ClearBatches();
    g_meshCache->ClearXFileTemplates();
    return nullptr;
}

CValue* GetAntialiasingCaps(ValueList*) {
    graphic::CGraphic& renderer = Renderer();
    auto* types = new scripts::CVector();
    // The vector is handed to its value while still empty; `types` goes on pointing at it and
    // fills it through the loop.
    CValue* result = scripts::g_valuePool->newObject(types);
    // 0 is listed without asking the adapter, so the result has at least one entry. An adapter
    // supporting 2 and 4 gives 0, 2, 4.
    types->pushBack(scripts::g_valuePool->newInt(0));
    for (std::uint32_t type = 1; type <= kLastMultiSampleType; ++type)
        if (renderer.SupportsMultiSampleType(type))
            types->pushBack(scripts::g_valuePool->newInt(static_cast<std::int32_t>(type)));
    return result;
}

// Each row ties a script name to its command id, argument count and handler. Handlers run only for
// their effect return null.
const GameCommand kCommands[] = {
    {"alphaGroupZBuffer", CMD_ALPHA_GROUP_Z_BUFFER, 1, &AlphaGroupZBuffer},
    {"AfterFogAGroupZBuffer", CMD_AFTER_FOG_A_GROUP_Z_BUFFER, 1, &AfterFogAGroupZBuffer},
    {"GenerateBatches", CMD_GENERATE_BATCHES, 0, &GenerateBatches},
    {"DeleteMissionGraphic", CMD_DELETE_MISSION_GRAPHIC, 0, &DeleteMissionGraphic},
    {"GetAntialiasingCaps", CMD_GET_ANTIALIASING_CAPS, 0, &GetAntialiasingCaps},
};

} // namespace

// The span views the static table without copying it, so it stays valid after the call.
std::span<const GameCommand> RendererCommands() {
    return kCommands;
}

} // namespace game
