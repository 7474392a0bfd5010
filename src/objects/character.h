#pragma once
// A figure of the tactical game: put on a field only with the types of figures that occupy one.
#include "world/world.h"

namespace game {

class CCharacter : public abstractModel::CAbstractObject {
public:
    CCharacter() : CAbstractObject(0, 0) {}
    const char* GetClassName() const override { return "game::CCharacter"; }
};

} // namespace game
