#pragma once
// The scripts' copy of a visibility rectangle: the properties x1, x2, y1, y2, z and flag show
// the rectangle it was made from. Assigning them later changes only the properties: a field
// that takes the rectangle copies the one held inside.
#include "scripts/scripts.h"
#include "world/world.h"

namespace game {

class CRectWrapper : public scripts::CScriptObject {
public:
    explicit CRectWrapper(const abstractModel::CVisibilityRect& rect);
    const char* GetClassName() const override { return "game::CRectWrapper"; }
    ~CRectWrapper() override = default;

    // Copies the named property into the rectangle; runs as each property is added.
    void onPropertySet(const std::string& name, scripts::CValue* value) override;

    const abstractModel::CVisibilityRect& GetRect() const { return m_rect; }

private:
    abstractModel::CVisibilityRect m_rect;
};

} // namespace game
