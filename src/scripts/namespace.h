#pragma once
// Variable scopes chained through parent links, and the execution context naming the current one.
#include "core/string_helpers.h"
#include "scripts/value.h"

#include <set>
#include <string>

namespace scripts {

struct VariableEntry {
    bool readOnly = false;
    std::string name;
    CValue* value = nullptr;
};

class CNamespace {
public:
    CNamespace() = default;
    explicit CNamespace(CNamespace* parent) : m_parent(parent) {}
    virtual ~CNamespace();
    virtual const char* GetClassName() const { return "scripts::CNamespace"; }
    CNamespace(const CNamespace&) = delete;
    CNamespace& operator=(const CNamespace&) = delete;

    void declareVariable(const std::string& name, bool readOnly, CValue* value);
    bool hasVariable(const std::string& name) const;
    bool isReadOnly(const std::string& name) const;
    CValue* getValue(const std::string& name) const;
    void setValue(const std::string& name, CValue* value);
    std::set<std::string>* getVariableNames() const;

    // The same operations for a name already lower-cased; the name as written is for messages.
    CValue* getValueLower(const std::string& key, const std::string& name) const;
    void setValueLower(const std::string& key, const std::string& name, CValue* value);
    void declareLower(const std::string& key, const std::string& name, bool readOnly, CValue* value);

    CNamespace* getParent() const { return m_parent; }
    void setParent(CNamespace* parent) { m_parent = parent; }
    const CTextHashMap<VariableEntry>& variables() const { return m_variables; }

private:
    const VariableEntry* find(const std::string& key) const;
    void addNames(std::set<std::string>& names) const;

    CNamespace* m_parent = nullptr;
    CTextHashMap<VariableEntry> m_variables;
};

class CContext {
public:
    CContext() = default;
    explicit CContext(CNamespace* ns) : m_namespace(ns) {}
    virtual ~CContext() = default;
    virtual const char* GetClassName() const { return "scripts::CContext"; }

    CNamespace* getNamespace() const { return m_namespace; }
    void setNamespace(CNamespace* ns) { m_namespace = ns; }

private:
    CNamespace* m_namespace = nullptr;
};

// The application's context; its root namespace holds the start-up globals.
extern CContext* g_globalContext;

} // namespace scripts
