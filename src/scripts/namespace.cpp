#include "scripts/namespace.h"

#include "scripts/script_exception.h"
#include "scripts/value_pool.h"

#include <new>

namespace scripts {

CContext* g_globalContext = nullptr;

namespace {
constexpr std::size_t kScopeBlockStep = 16;
constexpr std::size_t kScopeBlockClasses = 16; // blocks of up to 256 bytes are recycled
constexpr std::size_t kMaxFreeScopeBlocks = 256;

struct FreeBlock {
    FreeBlock* next;
};

bool g_scopeMemoryGone = false;

struct ScopeMemory {
    FreeBlock* free[kScopeBlockClasses] = {};
    std::size_t count[kScopeBlockClasses] = {};
    ~ScopeMemory() {
        for (FreeBlock* block : free)
            while (block) {
                FreeBlock* next = block->next;
                ::operator delete(block);
                block = next;
            }
        // Scopes that outlive the free lists give their memory straight back.
        g_scopeMemoryGone = true;
    }
};

ScopeMemory& Memory() {
    static ScopeMemory memory;
    return memory;
}

std::size_t BlockClass(std::size_t bytes) {
    return (bytes + kScopeBlockStep - 1) / kScopeBlockStep - 1;
}
} // namespace

void* AllocateScopeMemory(std::size_t bytes) {
    std::size_t c = BlockClass(bytes);
    if (c < kScopeBlockClasses && !g_scopeMemoryGone) {
        ScopeMemory& memory = Memory();
        if (FreeBlock* block = memory.free[c]) {
            memory.free[c] = block->next;
            --memory.count[c];
            return block;
        }
        return ::operator new((c + 1) * kScopeBlockStep);
    }
    return ::operator new(bytes);
}

void FreeScopeMemory(void* block, std::size_t bytes) {
    std::size_t c = BlockClass(bytes);
    if (c < kScopeBlockClasses && !g_scopeMemoryGone) {
        ScopeMemory& memory = Memory();
        if (memory.count[c] < kMaxFreeScopeBlocks) {
            auto* b = static_cast<FreeBlock*>(block);
            b->next = memory.free[c];
            memory.free[c] = b;
            ++memory.count[c];
            return;
        }
    }
    ::operator delete(block);
}

PreparedName::PreparedName(const std::string& name)
    : key(ToLower(name)), hash(CStringHashCompare::Hash(key)) {}

CNamespace::~CNamespace() {
    for (std::size_t i = 0; i < m_localCount; ++i) {
        ReleaseValue(local(i).entry.value);
        local(i).~LocalVariable();
    }
    if (m_variables)
        for (auto& [key, variable] : *m_variables)
            ReleaseValue(variable.entry.value);
}

const VariableEntry* CNamespace::find(const PreparedName& key, const CNamespace** where) const {
    for (const CNamespace* ns = this; ns; ns = ns->m_parent) {
        if (const VariableEntry* e = ns->findHere(key)) {
            if (where)
                *where = ns;
            return e;
        }
    }
    return nullptr;
}

void CNamespace::add(const PreparedName& key, const std::string& name, bool byReference, bool readOnly,
                     CValue* value) {
    if (findHere(key))
        throw CScriptException("Variable " + name + " already exists.");
    VariableEntry* entry;
    if (m_localCount < kLocalVariables) {
        LocalVariable* v;
        if (byReference) {
            v = new (&local(m_localCount)) LocalVariable{key.hash, &key.key, VariableEntry(), {}, {}};
            v->entry.name = &name;
        } else {
            v = new (&local(m_localCount)) LocalVariable{key.hash, nullptr, VariableEntry(), key.key, name};
            v->key = &v->ownKey;
            v->entry.name = &v->ownName;
        }
        ++m_localCount;
        entry = &v->entry;
    } else {
        if (!m_variables)
            m_variables = std::make_unique<VariableMap>();
        MappedVariable& v = m_variables->try_emplace(key.key).first->second;
        if (byReference) {
            v.entry.name = &name;
        } else {
            v.ownName = name;
            v.entry.name = &v.ownName;
        }
        entry = &v.entry;
    }
    ++s_declarations;
    entry->readOnly = readOnly;
    entry->value = value;
}

void CNamespace::declareLower(const PreparedName& key, const std::string& name, bool readOnly,
                              CValue* value) {
    add(key, name, false, readOnly, value);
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
    for (std::size_t i = 0; i < m_localCount; ++i)
        names.insert(*local(i).key);
    if (m_variables)
        for (auto& [key, variable] : *m_variables)
            names.insert(key);
}

std::set<std::string>* CNamespace::getVariableNames() const {
    auto* names = new std::set<std::string>;
    addNames(*names);
    return names;
}

} // namespace scripts
