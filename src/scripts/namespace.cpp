#include "scripts/namespace.h"

#include "scripts/script_exception.h"
#include "scripts/value_pool.h"

namespace scripts {

CContext* g_globalContext = nullptr;

PreparedName::PreparedName(const std::string& name)
    : key(ToLower(name)), hash(CStringHashCompare::Hash(key)) {}

CNamespace::~CNamespace() {
    for (auto& [key, entry] : m_variables)
        ReleaseValue(entry.value);
    m_variables.clear();
}

const VariableEntry* CNamespace::find(const PreparedName& key, const CNamespace** where) const {
    for (const CNamespace* ns = this; ns; ns = ns->m_parent) {
        // Most block scopes declare nothing; skip them without hashing into their buckets.
        if (ns->m_variables.empty())
            continue;
        auto it = ns->m_variables.find(key);
        if (it != ns->m_variables.end()) {
            if (where)
                *where = ns;
            return &it->second;
        }
    }
    return nullptr;
}

void CNamespace::declareLower(const PreparedName& key, const std::string& name, bool readOnly,
                              CValue* value) {
    if (m_variables.find(key) != m_variables.end())
        throw CScriptException("Variable " + name + " already exists.");
    auto it = m_variables.try_emplace(key.key).first;
    it->second.readOnly = readOnly;
    it->second.name = name;
    it->second.value = value;
}

void CNamespace::declareVariable(const std::string& name, bool readOnly, CValue* value) {
    declareLower(PreparedName(name), name, readOnly, value);
}

bool CNamespace::hasVariable(const std::string& name) const {
    return find(PreparedName(name)) != nullptr;
}

bool CNamespace::isReadOnly(const std::string& name) const {
    const VariableEntry* e = find(PreparedName(name));
    return e && e->readOnly;
}

CValue* CNamespace::getValueLower(const PreparedName& key, const std::string& name) const {
    const VariableEntry* e = find(key);
    if (!e)
        throw CScriptException(FormatText("Undeclared variable %s", name.c_str()));
    return g_valuePool->clone(e->value);
}

CValue* CNamespace::getValue(const std::string& name) const {
    return getValueLower(PreparedName(name), name);
}

void CNamespace::setValueLower(const PreparedName& key, const std::string& name, CValue* value) {
    auto* e = const_cast<VariableEntry*>(find(key));
    if (!e)
        throw CScriptException("Can't set value, unknown variable " + name);
    if (e->readOnly)
        throw CScriptException("Can't set value, variable " + name + " is readonly");
    CValue* old = e->value;
    e->value = value;
    ReleaseValue(old);
}

void CNamespace::setValue(const std::string& name, CValue* value) {
    setValueLower(PreparedName(name), name, value);
}

void CNamespace::addNames(std::set<std::string>& names) const {
    if (m_parent)
        m_parent->addNames(names);
    for (auto& [key, entry] : m_variables)
        names.insert(key);
}

std::set<std::string>* CNamespace::getVariableNames() const {
    auto* names = new std::set<std::string>;
    addNames(*names);
    return names;
}

} // namespace scripts
