#pragma once
// The scripts' model object: a world object that owns a graphic model read from an X file. It
// carries an object id, which keys its collision map, and the integer property "xflag", whose
// bits it passes to the collision maps and terrain shadows. Models, floor rectangles and
// collision maps join it as those parts of the engine are built; until then it has no graphic
// model and no floor.
#include "scripts/scripts.h"
#include "world/world.h"

#include <string>

namespace graphic {
class CGrObjectXFile;
} // namespace graphic

namespace game {

class CXFile : public abstractModel::CAbstractObject {
public:
    // The init function, when given, names the script function that sets the object up.
    explicit CXFile(const std::string& initFunction = {});
    const char* GetClassName() const override { return "game::CXFile"; }
    ~CXFile() override = default;

    // The graphic model, null while none is loaded.
    graphic::CGrObjectXFile* GetGrObject() const { return m_grObject; }
    // 0 when the object has none.
    int GetObjectId() const { return m_objectId; }
    int GetXFlag() const { return m_xflag->value; }
    // The height that the object's floor rectangles give at (x, z) of the level; -1 when none
    // does.
    float GetFloorY(float x, int level, float z) const;

private:
    graphic::CGrObjectXFile* m_grObject = nullptr;
    int m_objectId = 0;
    scripts::CIntValue* m_xflag;
};

} // namespace game
