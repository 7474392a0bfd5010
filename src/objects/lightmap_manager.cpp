/*
 * Passes script calls on to the renderer's one radiosity calculator. Objects are added by way of
 * MeshOf, which finds the mesh behind a script value, and the calculator then works on what it has
 * been given. Adding, calculating and saving throw when there is no calculator, while loading and
 * clearing then do nothing. The commands handled here return a script null value when they
 * succeed.
 */
#include "objects/lightmap_manager.h"

#include "objects/xfile.h"
#include "renderer/graphic.h"
#include "world/world.h"

namespace game {

namespace {

graphic::CRadiosity& Calculator() {
    if (!graphic::g_radiosity)
        throw scripts::CScriptException("game::CLightmapManager Can't calculate lightmaps.");
    return *graphic::g_radiosity;
}

// The mesh of a model or of a terrain piece.
graphic::CGrObjectBase* MeshOf(const scripts::CValue* value) {
    // A value that is not an object becomes null here, fails both casts and ends at the last
    // throw.
    scripts::CScriptObject* object = value->getType() == scripts::VT_OBJECT ? value->toObject() : nullptr;
    if (const auto* model = dynamic_cast<const CXFile*>(object)) {
        if (!model->GetGrObject())
            throw scripts::CScriptException("game::CLightmapManager Object has no mesh.");
        return model->GetGrObject();
    }
    // A terrain piece without a mesh falls through to the same error as a wrong type, unlike a
    // model without one, which has its own message.
    if (const auto* piece = dynamic_cast<const abstractModel::CAbstractObjectTriangles*>(object))
        if (piece->mesh)
            return piece->mesh;
    throw scripts::CScriptException("game::CLightmapManager Invalid object type for lightmaps.");
}

} // namespace

scripts::CValue* CLightmapManager::invoke(int id, scripts::ValueList* args) {
    switch (id) {
    case M_ADDOBJECT: {
        checkParamCount(2, args, id);
        // The mesh is found before the calculator is asked for, so an unsuitable object is
        // reported even when no calculator exists.
        graphic::CGrObjectBase* mesh = MeshOf((*args)[0]);
        Calculator().AddObject(mesh, (*args)[1]->toInt());
        break;
    }
    case M_CALCULATE:
        checkParamCount(1, args, id);
        // Any result other than 0 counts as failure; the code itself is not passed on to the
        // script.
        if (Calculator().Calculate((*args)[0]->toBool()) != 0)
            throw scripts::CScriptException("game::CLightmapManager Can't calculate lightmaps.");
        break;
    case M_SAVELIGHTMAPS: {
        checkParamCount(2, args, id);
        const std::string name = (*args)[0]->toString();
        if (Calculator().SaveLightmaps(name, (*args)[1]->toBool()) != 0)
            throw scripts::CScriptException("game::CLightmapManager Can't save lightmaps.");
        break;
    }
    case M_LOADLIGHTMAPS:
        checkParamCount(1, args, id);
        // A missing or damaged file leaves the objects without lightmaps.
        if (graphic::g_radiosity)
            graphic::g_radiosity->LoadLightmaps((*args)[0]->toString());
        break;
    case M_CLEAROBJECTS:
        checkParamCount(0, args, id);
        if (graphic::g_radiosity)
            graphic::g_radiosity->ClearObjects();
        break;
    default:
        return CScriptObject::invoke(id, args);
    }
    return scripts::g_valuePool->newNull();
}

void CLightmapManager::registerMethods() {
    registerMethod("addobject", M_ADDOBJECT);
    registerMethod("calculate", M_CALCULATE);
    registerMethod("savelightmaps", M_SAVELIGHTMAPS);
    registerMethod("loadlightmaps", M_LOADLIGHTMAPS);
    registerMethod("clearobjects", M_CLEAROBJECTS);
    CScriptObject::registerMethods();
}

} // namespace game
