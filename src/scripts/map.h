/*
 * Keeps raw CValue pointers in a hash table and offers them two ways: C++ code calls get, set and
 * the like directly, while invoke takes a method id with a value list, and invokePlain does so
 * with a result handed back as a Number.
 */
#pragma once
// A script map from case-insensitive text keys to values.
#include "scripts/script_object.h"

namespace scripts {

class CMap : public CScriptObject {
public:
    CMap() = default;
    const char* GetClassName() const override { return "scripts::CMap"; }
    ~CMap() override;
    CValue* invoke(int id, ValueList* args) override;
    bool invokePlain(int id, const CValue* const* args, std::size_t count, Number& result) override;
    std::string& toString(std::string& text) const override;
    void registerMethods() override;

    CValue* get(const std::string& key) const;
    CValue* set(const std::string& key, CValue* value);
    CValue* remove(const std::string& key);
    bool contains(const std::string& key) const;
    void getKeys(std::vector<std::string>& keys) const;
    void clear();
    std::size_t size() const { return m_values.size(); }

private:
    CTextHashMap<CValue*> m_values;
};

} // namespace scripts
