#pragma once
// A model that drives over the fields: always put on the field a script gives it.
#include "objects/xfile.h"

namespace game {

class CVehicle : public CXFile {
public:
    explicit CVehicle(const std::string& initFunction = {}) : CXFile(initFunction) {}
    const char* GetClassName() const override { return "game::CVehicle"; }
};

} // namespace game
