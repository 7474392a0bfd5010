#pragma once
// A script vector: a growable sequence of values.
#include "scripts/script_object.h"

namespace scripts {

class CVector : public CScriptObject {
public:
    CVector() = default;
    const char* GetClassName() const override { return "scripts::CVector"; }
    ~CVector() override;
    CValue* invoke(int id, ValueList* args) override;
    std::string& toString(std::string& text) const override;
    void registerMethods() override;

    std::size_t size() const { return m_values.size(); }
    bool isEmpty() const { return m_values.empty(); }
    CValue* get(int index) const;
    CValue* set(int index, CValue* value);
    CValue* removeAt(int index);
    void insert(int index, CValue* value);
    void pushBack(CValue* value) { m_values.push_back(value); }
    bool contains(CValue* value) const;
    bool removeValue(CValue* value);
    void clear();

private:
    int find(CValue* value) const;
    void checkIndex(int index, const char* format, bool forInsert = false) const;

    ValueList m_values;
};

} // namespace scripts
