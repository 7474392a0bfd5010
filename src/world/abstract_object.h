#pragma once
// The base of every script object that stands on fields of the grid: a type the game's scripts
// choose, a flags word (bit 3: the object is the floor of its fields) and the set of fields it
// occupies. Each field holding the object holds one reference of it.
#include "scripts/scripts.h"

#include <cstdint>
#include <set>

namespace abstractModel {

class CField;

class CAbstractObject : public scripts::CScriptObject {
public:
    CAbstractObject(int objectType, int objectFlags) : type(objectType), flags(objectFlags) {}
    const char* GetClassName() const override { return "abstractModel::CAbstractObject"; }
    ~CAbstractObject() override;

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;

    // Called by the fields the object stands on. An override of removeField must still erase
    // the field from the set: Unregister relies on it to end.
    virtual void removeField(CField* field);
    virtual void onFieldVisibilityChanged(float visibility, CField* field);
    virtual void onFieldEnabled(bool enabled);

    // Only CField::AddObject calls this.
    void addField(CField* field) { fields.insert(field); }
    // Takes the object off every field it occupies. The caller holds a reference of its own
    // (a script value does), since the last field may give back the last one.
    void Unregister();
    // Removes the object's visibility rects from its fields and keeps it on them.
    void UnregisterRects();

    const std::set<CField*>& GetFields() const { return fields; }

    std::int32_t type;
    std::int32_t flags;

protected:
    std::set<CField*> fields;
};

} // namespace abstractModel
