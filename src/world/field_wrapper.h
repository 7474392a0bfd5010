#pragma once
// The script view of one field of the grid: its visibility, enabled state, flags and links, the
// world objects standing on it and its visibility rectangles. Deleting a wrapper never touches the field; a
// wrapper whose grid has been deleted refuses its methods.
#include "scripts/scripts.h"
#include "world/model.h"

#include <memory>

namespace game {

class CFieldWrapper : public scripts::CScriptObject {
public:
    explicit CFieldWrapper(abstractModel::CField* wrapped);
    const char* GetClassName() const override { return "game::CFieldWrapper"; }
    ~CFieldWrapper() override = default;

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;

    // The field while its grid exists, else null.
    abstractModel::CField* GetField() const { return m_lifetime.expired() ? nullptr : field; }

private:
    abstractModel::CField& LiveField() const;
    abstractModel::CLink* Link(const scripts::CValue* index) const;

    scripts::CValue* AddObject(scripts::ValueList* args);
    scripts::CValue* RemoveObject(scripts::ValueList* args);
    scripts::CValue* GetObjects() const;
    scripts::CValue* GetRects() const;
    scripts::CValue* AddRect(scripts::ValueList* args);
    scripts::CValue* DeleteRect(scripts::ValueList* args);

    abstractModel::CField* field;
    std::weak_ptr<const void> m_lifetime;
    // Kept for the message of a wrapper that outlived its grid.
    int m_x;
    int m_level;
    int m_z;
};

// The floor height of the field at (x, z): at least 2 * level, the terrain's floor height there
// when higher. Fails as "getfloory" does without a terrain.
float GetFieldFloorY(abstractModel::CField* field, float x, float z);

} // namespace game
