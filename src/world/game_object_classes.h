#pragma once
// The game objects' classes that the world model makes or tells apart: the script copy of a
// visibility rectangle, vehicles and characters. The game objects library installs itself here
// at start-up, so that the world model needs nothing of it but this interface.
#include "scripts/scripts.h"

namespace abstractModel {

class CAbstractObject;
struct CVisibilityRect;

class CGameObjectClasses {
public:
    virtual ~CGameObjectClasses() = default;

    // A new script copy of the rectangle, with its owner.
    virtual scripts::CScriptObject* NewRectWrapper(const CVisibilityRect& rect) = 0;
    // The rectangle that a script copy holds; null for any other object.
    virtual const CVisibilityRect* RectOf(const scripts::CScriptObject* object) const = 0;
    virtual bool IsVehicle(const CAbstractObject* object) const = 0;
    virtual bool IsCharacter(const CAbstractObject* object) const = 0;
};

// Installed by the game objects from their start-up to their shutdown.
extern CGameObjectClasses* g_gameObjectClasses;

// The installed classes; COurException when the game objects are not started.
CGameObjectClasses& GameObjectClasses();

} // namespace abstractModel
