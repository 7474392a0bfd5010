/*
 * Registers makers for the world's script classes and tears down the world's shared data.
 */
#include "world/world.h"

namespace abstractModel {

void StartWorld(ClassRegistrar registerClass) {
    // The makers capture nothing, which lets them convert to the plain function pointer
    // ObjectMaker.
    registerClass("CModel", [](const std::string&) -> scripts::CScriptObject* { return new game::CModel(); });
    registerClass("CAbstractObject",
                  [](const std::string&) -> scripts::CScriptObject* { return new CAbstractObject(0, 0); });
    registerClass("CTerrain", [](const std::string& init) -> scripts::CScriptObject* {
        return new game::CTerrain(init);
    });
}

void ShutdownWorld() {
    CTerrainShadows::ShutdownShadows();
    CCollision::ShutdownCollisionMaps();
    DeleteModel();
}

} // namespace abstractModel
