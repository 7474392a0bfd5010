#pragma once
// The silent sound object the factories make while no working audio player exists: it has the
// properties and methods of every sound class and does nothing.
#include "scripts/scripts.h"

namespace game {

class CDumbSound : public scripts::CScriptObject {
public:
    CDumbSound();
    const char* GetClassName() const override { return "game::CDumbSound"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;
};

} // namespace game
