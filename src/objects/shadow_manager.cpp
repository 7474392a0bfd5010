/*
 * Turns script calls into operations on the renderer's volume manager, with the model's mesh as
 * the key by which a volume is added, found and removed. The object itself stores nothing, so a
 * volume belongs to the mesh and not to this handle or to the script model. The calls differ in
 * how they take a missing volume manager: adding, updating and modifying throw, while removing
 * quietly does nothing.
 */
#include "objects/shadow_manager.h"

#include "objects/xfile.h"
#include "renderer/graphic.h"

namespace game {

namespace {

// The mesh of a loaded model; null for anything else, which casts no shadow.
graphic::CGrObjectXFile* CasterOf(const scripts::CValue* value) {
    // A model whose mesh is not loaded also gives null, so callers need one test for both cases.
    // CVehicle derives from CXFile and passes the cast too.
    const auto* model =
        value->getType() == scripts::VT_OBJECT ? dynamic_cast<const CXFile*>(value->toObject()) : nullptr;
    return model ? model->GetGrObject() : nullptr;
}

// For the calls that cannot go on without the manager; the others test the pointer themselves.
graphic::CVolumeManager& Volumes() {
    if (!graphic::g_volumeManager)
        throw scripts::CScriptException("game::CShadowManager Can't update shadows.");
    return *graphic::g_volumeManager;
}

} // namespace

scripts::CValue* CShadowManager::invoke(int id, scripts::ValueList* args) {
    switch (id) {
    case M_ADDSHADOW: {
        checkParamCount(2, args, id);
        // The caster is checked before the manager, so a wrong object is reported as such even
        // when there is no renderer.
        graphic::CGrObjectXFile* mesh = CasterOf((*args)[0]);
        if (!mesh)
            throw scripts::CScriptException("game::CShadowManager Invalid shadow casting object.");
        // A result other than 0 means failure and becomes a script error.
        if (Volumes().AddVolume(mesh, (*args)[1]->toBool()) != 0)
            throw scripts::CScriptException("game::CShadowManager Can't update shadows.");
        break;
    }
    case M_UPDATESHADOWS:
        checkParamCount(1, args, id);
        if (Volumes().UpdateVolumes((*args)[0]->toBool()) != 0)
            throw scripts::CScriptException("game::CShadowManager Can't update shadows.");
        break;
    case M_MODIFYSHADOW: {
        checkParamCount(2, args, id);
        graphic::CGrObjectXFile* mesh = CasterOf((*args)[0]);
        if (!mesh)
            throw scripts::CScriptException("game::CShadowManager Invalid shadow casting object.");
        // Only a mesh that was given a volume before can be modified. A missing manager and a
        // missing volume give the same error.
        graphic::CShadowVolume* volume =
            graphic::g_volumeManager ? graphic::g_volumeManager->FindVolume(mesh) : nullptr;
        if (!volume)
            throw scripts::CScriptException("game::CShadowManager Can't modify shadow.");
        // Only the flag is changed here; the volume is not rebuilt by this call.
        volume->m_realTime = (*args)[1]->toBool();
        break;
    }
    case M_REMOVESHADOW: {
        checkParamCount(1, args, id);
        graphic::CGrObjectXFile* mesh = CasterOf((*args)[0]);
        if (!mesh)
            throw scripts::CScriptException(
                "game::CShadowManager::RemoveShadow::Invalid shadow casting object.");
        // With no manager there can be no volume left to remove, so this is not an error.
        if (graphic::g_volumeManager)
            graphic::g_volumeManager->RemoveVolume(mesh);
        break;
    }
    default:
        return CScriptObject::invoke(id, args);
    }
    return scripts::g_valuePool->newNull();
}

void CShadowManager::registerMethods() {
    registerMethod("addshadow", M_ADDSHADOW);
    registerMethod("updateshadows", M_UPDATESHADOWS);
    registerMethod("modifyshadow", M_MODIFYSHADOW);
    registerMethod("removeshadow", M_REMOVESHADOW);
    CScriptObject::registerMethods();
}

} // namespace game
