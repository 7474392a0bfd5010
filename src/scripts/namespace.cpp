/*
 * Implements variable scopes and the memory recycling behind their overflow maps. Names are
 * lower-cased and hashed into a PreparedName, then looked up in one scope after another towards
 * the root, so an inner declaration hides an outer one. New variables fill the scope's in-place
 * slots first and spill into a map afterwards. A scope releases the values it holds when they are
 * replaced or when it is destroyed.
 */
#include "scripts/namespace.h"

#include "scripts/script_exception.h"
#include "scripts/value_pool.h"

#include <new>

namespace scripts {

CContext* g_globalContext = nullptr;

namespace {
using Blocks = ScopeBlockLists;

std::size_t BlockClass(std::size_t bytes) {
    // Rounds up to whole steps, counted from zero: with a step of 16, 16 bytes give class 0 and 17
    // give class 1. Zero bytes wrap to the largest size_t, which fails the class limit and goes to
    // the general heap.
    return (bytes + Blocks::kStep - 1) / Blocks::kStep - 1;
}
} // namespace

void* AllocateScopeMemory(std::size_t bytes) {
    std::size_t c = BlockClass(bytes);
    if (c >= Blocks::kClasses)
        return ::operator new(bytes);
    if (g_interpreter) {
        Blocks& blocks = g_interpreter->scopeBlocks;
        if (Blocks::Block* block = blocks.free[c]) {
            blocks.free[c] = block->next;
            --blocks.count[c];
            return block;
        }
    }
    // Always the whole size of the class: a block made while no interpreter was set up may go
    // to a free list later.
    return ::operator new((c + 1) * Blocks::kStep);
}

// The size must be the one given to AllocateScopeMemory, since it alone picks the list the block
// joins.
void FreeScopeMemory(void* block, std::size_t bytes) {
    std::size_t c = BlockClass(bytes);
    // Scopes that outlive the interpreter's state give their memory straight back.
    if (c < Blocks::kClasses && g_interpreter) {
        Blocks& blocks = g_interpreter->scopeBlocks;
        if (blocks.count[c] < Blocks::kMaxFree) {
            // The link is written into the freed block itself, so the lists need no memory of
            // their own.
            auto* b = static_cast<Blocks::Block*>(block);
            b->next = blocks.free[c];
            blocks.free[c] = b;
            ++blocks.count[c];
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
        // The slots are raw bytes, so their strings are destroyed by hand; the map destroys its
        // own nodes.
        local(i).~LocalVariable();
    }
    if (m_variables)
        for (auto& [key, variable] : *m_variables)
            ReleaseValue(variable.entry.value);
}

// On a miss, where is left unwritten.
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
    // Only this scope is checked, so hiding a parent's variable is allowed. A throw here leaves
    // the value unstored and unreleased.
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
            // These pointers aim into the slot itself, so they can be set only once it is built,
            // and slots must never move.
            v->key = &v->ownKey;
            v->entry.name = &v->ownName;
        }
        ++m_localCount;
        entry = &v->entry;
    } else {
        if (!m_variables)
            m_variables = std::make_unique<VariableMap>();
        // Map nodes stay put on a rehash, which keeps the pointer to ownName valid.
        MappedVariable& v = m_variables->try_emplace(key.key).first->second;
        if (byReference) {
            v.entry.name = &name;
        } else {
            v.ownName = name;
            v.entry.name = &v.ownName;
        }
        entry = &v.entry;
    }
    noteDeclaration();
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
    // Callers get a clone, so changing it leaves the variable as it was.
    return g_valuePool->clone(e->value);
}

CValue* CNamespace::getValue(const std::string& name) const {
    return getValueLower(PreparedName(name), name);
}

void CNamespace::setValueLower(const PreparedName& key, const std::string& name, CValue* value) {
    // Assignment changes the nearest declaration in place and never creates a variable.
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
    // The set merges names that several scopes declare; they come out lower-cased, not as written.
    for (std::size_t i = 0; i < m_localCount; ++i)
        names.insert(*local(i).key);
    if (m_variables)
        for (auto& [key, variable] : *m_variables)
            names.insert(key);
}

std::set<std::string>* CNamespace::getVariableNames() const {
    // The caller owns the returned set and must delete it.
    auto* names = new std::set<std::string>;
    addNames(*names);
    return names;
}

} // namespace scripts
