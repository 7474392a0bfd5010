#pragma once
// The game objects' classes that the world model makes or tells apart: the script copy of a
// visibility rectangle, X-file objects, vehicles, characters, particle systems and X-file floors,
// and the scripts' text files. The game objects library installs itself here at start-up, so that
// the world model needs nothing of it but this interface.
#include "scripts/scripts.h"

#include <cstdint>
#include <string>

class CParser;
namespace graphic {
class CGrObjectXFile;
}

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
    // The floor height that an X-file object's floor rectangles give at (x, z) of the level;
    // false for any other object.
    virtual bool FloorYOf(const CAbstractObject* object, float x, int level, float z, float& y) const = 0;
    // The text reader of a script input file; null for any other object.
    virtual CParser* TextReaderOf(scripts::CScriptObject* object) const = 0;
    virtual bool IsOutputFile(const scripts::CScriptObject* object) const = 0;
    // A new X-file object without an init function (the terrain export places one per block).
    virtual scripts::CScriptObject* NewXFile() const = 0;
    // For an X-file object: true, with its graphic model (null while none is loaded) and its
    // object id (0 without one); false for any other object.
    virtual bool XFileOf(scripts::CScriptObject* object, graphic::CGrObjectXFile*& model,
                         std::int32_t& objectId) const = 0;
    // Appends the text to a script output file; a failed write throws.
    virtual void WriteText(scripts::CScriptObject* outputFile, const std::string& text) const = 0;
    // Lets a particle-system object emit again as its script's "enable" does; false for any
    // other object.
    virtual bool EnableParticleSystem(CAbstractObject*) const { return false; }
};

// Installed by the game objects from their start-up to their shutdown.
extern CGameObjectClasses* g_gameObjectClasses;

// The installed classes; COurException when the game objects are not started.
CGameObjectClasses& GameObjectClasses();

} // namespace abstractModel
