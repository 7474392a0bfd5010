#pragma once
// Variable scopes chained through parent links, and the execution context naming the current one.
#include "core/string_helpers.h"
#include "scripts/interpreter_state.h"
#include "scripts/value.h"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace scripts {

// A lower-cased name with its text hash, computed once where a name is used over and over.
struct PreparedName {
    PreparedName() = default;
    explicit PreparedName(const std::string& name);
    std::string key;
    std::size_t hash = 0;
};

// The variables of a scope: the engine's text hash; keys are lower-cased before they get here,
// so equal keys are equal bytes. Lookups may pass a prepared name and skip hashing.
struct VariableKeyHash {
    using is_transparent = void;
    std::size_t operator()(const std::string& key) const { return CStringHashCompare::Hash(key); }
    std::size_t operator()(const PreparedName& name) const { return name.hash; }
};
struct VariableKeyEqual {
    using is_transparent = void;
    bool operator()(const std::string& a, const std::string& b) const { return a == b; }
    bool operator()(const PreparedName& a, const std::string& b) const { return a.key == b; }
    bool operator()(const std::string& a, const PreparedName& b) const { return a == b.key; }
};

// Scopes come and go with every call and every block that declares something; the nodes and
// bucket arrays of their variable maps are recycled through free lists by size instead of going
// back to the general heap each time (the free lists are the interpreter state's). Main thread
// only, like everything that runs scripts.
void* AllocateScopeMemory(std::size_t bytes);
void FreeScopeMemory(void* block, std::size_t bytes);

template <class T> struct ScopeAllocator {
    using value_type = T;
    ScopeAllocator() = default;
    template <class U> ScopeAllocator(const ScopeAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateScopeMemory(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { FreeScopeMemory(p, n * sizeof(T)); }
    template <class U> bool operator==(const ScopeAllocator<U>&) const { return true; }
};

struct VariableEntry {
    bool readOnly = false;
    // The name as declared (the debugger shows it); its text is kept by the scope, or by whoever
    // declared the variable when that outlives the scope.
    const std::string* name = nullptr;
    CValue* value = nullptr;
};

class CNamespace {
public:
    CNamespace() : m_serial(++g_interpreter->lastScopeSerial) {}
    explicit CNamespace(CNamespace* parent) : m_parent(parent), m_serial(++g_interpreter->lastScopeSerial) {}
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

    // The same operations for a prepared name; the name as written is for messages.
    CValue* getValueLower(const PreparedName& key, const std::string& name) const;
    void setValueLower(const PreparedName& key, const std::string& name, CValue* value);
    void declareLower(const PreparedName& key, const std::string& name, bool readOnly, CValue* value);
    // As declareLower, but the scope refers to the key and the name instead of copying them: both
    // must outlive the scope, as a function's parameter names outlive its calls.
    void declareByReference(const PreparedName& key, const std::string& name, bool readOnly, CValue* value) {
        // Every call declares its parameters this way: the first few go in place right here.
        if (m_localCount < kLocalVariables && !findHere(key)) {
            new (&local(m_localCount))
                LocalVariable{key.hash, &key.key, VariableEntry{readOnly, &name, value}, {}, {}};
            ++m_localCount;
            noteDeclaration();
            return;
        }
        add(key, name, true, readOnly, value);
    }

    // The entry of the first scope along the chain that declares the name, or none; lets
    // evaluation read or change a variable in place instead of copying it.
    // `where`, when given, is set to the scope that holds the entry.
    VariableEntry* findEntry(const PreparedName& key, const CNamespace** where = nullptr) const {
        return const_cast<VariableEntry*>(find(key, where));
    }

    // The entry this scope itself declares under the name, or none.
    VariableEntry* findHereEntry(const PreparedName& key) {
        return const_cast<VariableEntry*>(findHere(key));
    }

    // The position of an entry among the scope's first variables, or -1.
    int localIndexOf(const VariableEntry* e) const {
        for (std::size_t i = 0; i < m_localCount; ++i)
            if (&local(i).entry == e)
                return static_cast<int>(i);
        return -1;
    }
    // The entry at that position when it holds the name, else none.
    VariableEntry* localEntryNamed(int index, const PreparedName& key) {
        // A negative index turns into a large one and fails the same test.
        if (static_cast<std::size_t>(index) >= m_localCount)
            return nullptr;
        LocalVariable& v = local(static_cast<std::size_t>(index));
        return v.hash == key.hash && SameKey(*v.key, key.key) ? &v.entry : nullptr;
    }

    CNamespace* getParent() const { return m_parent; }
    void setParent(CNamespace* parent) { m_parent = parent; }
    // Marks the scope as one of a call's own (the call's scope or a block's or loop's in it): only
    // the call itself declares there.
    void markCallScope() { m_callScope = true; }
    // A variable after the first few, with the scope's own copy of its name when it keeps one.
    struct MappedVariable {
        VariableEntry entry;
        std::string ownName;
    };
    using VariableMap = std::unordered_map<std::string, MappedVariable, VariableKeyHash, VariableKeyEqual,
                                           ScopeAllocator<std::pair<const std::string, MappedVariable>>>;
    // Tells scopes apart even when a new one takes the memory of an old one.
    std::uint64_t serial() const { return m_serial; }
    std::size_t variableCount() const { return m_localCount + (m_variables ? m_variables->size() : 0); }
    // Counts declarations in every scope: while it stands still, no lookup's answer can change
    // for a scope that still exists.
    static std::uint64_t declarationCount() { return g_interpreter->declarations; }

private:
    // Calls and blocks come and go all the time and declare a few variables each: the first
    // ones live in the scope itself, searched in order, and only the rest go into a hash table.
    static constexpr std::size_t kLocalVariables = 4;
    struct LocalVariable {
        std::size_t hash;
        const std::string* key;
        VariableEntry entry;
        // The scope's own copies of the key and the name, used unless declared by reference.
        std::string ownKey;
        std::string ownName;
    };
    // Names are short: compared here rather than through a library call.
    static bool SameKey(const std::string& a, const std::string& b) {
        std::size_t n = a.size();
        if (n != b.size())
            return false;
        const char* p = a.data();
        const char* q = b.data();
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] != q[i])
                return false;
        return true;
    }
    const VariableEntry* findHere(const PreparedName& key) const {
        for (std::size_t i = 0; i < m_localCount; ++i) {
            const LocalVariable& v = local(i);
            if (v.hash == key.hash && SameKey(*v.key, key.key))
                return &v.entry;
        }
        if (!m_variables)
            return nullptr;
        auto it = m_variables->find(key);
        return it != m_variables->end() ? &it->second.entry : nullptr;
    }
    const VariableEntry* find(const PreparedName& key, const CNamespace** where = nullptr) const;
    void noteDeclaration() {
        ++g_interpreter->declarations;
        if (!m_callScope)
            for (CallEpoch* e = g_interpreter->callEpochs; e; e = e->outer)
                ++e->epoch;
    }
    // Declares the name after the check that the scope does not declare it yet.
    void add(const PreparedName& key, const std::string& name, bool byReference, bool readOnly,
             CValue* value);
    void addNames(std::set<std::string>& names) const;
    LocalVariable& local(std::size_t i) { return reinterpret_cast<LocalVariable*>(m_local)[i]; }
    const LocalVariable& local(std::size_t i) const {
        return reinterpret_cast<const LocalVariable*>(m_local)[i];
    }

    CNamespace* m_parent = nullptr;
    std::uint64_t m_serial;
    bool m_callScope = false;
    std::size_t m_localCount = 0;
    alignas(LocalVariable) unsigned char m_local[kLocalVariables * sizeof(LocalVariable)];
    // The variables after the first few, made when the first of them comes.
    std::unique_ptr<VariableMap> m_variables;
};

class CLazyScope;

// The variables a compiled call keeps in registers of its own instead of in a scope. Readers
// that look a call's variables up by name (a dump, the debugger) get copies of them in a scope.
class CLocalsView {
public:
    // Declares a copy of every variable declared now into the scope; of two of one name, the
    // inner one.
    virtual void copyInto(CNamespace& scope) const = 0;

protected:
    ~CLocalsView() = default;
};

class CContext {
public:
    CContext() = default;
    explicit CContext(CNamespace* ns) : m_namespace(ns) {}
    virtual ~CContext() = default;
    virtual const char* GetClassName() const { return "scripts::CContext"; }

    CNamespace* getNamespace() const { return m_namespace; }
    void setNamespace(CNamespace* ns) { m_namespace = ns; }
    // The innermost block scope not made yet, if any.
    CLazyScope* getLazyScope() const { return m_lazyScope; }
    void setLazyScope(CLazyScope* scope) { m_lazyScope = scope; }
    // The variables the call keeps beside its scopes, if any.
    const CLocalsView* getLocals() const { return m_locals; }
    void setLocals(const CLocalsView* locals) { m_locals = locals; }

private:
    CNamespace* m_namespace = nullptr;
    CLazyScope* m_lazyScope = nullptr;
    const CLocalsView* m_locals = nullptr;
};

// The scope a call ran in as its readers see it: the scope itself, or a scope under it holding
// copies of the variables the call keeps in registers. Lives while the reader reads.
class CCallerScope {
public:
    CCallerScope(CNamespace* ns, const CLocalsView* locals) : m_ns(ns) {
        if (!locals)
            return;
        m_view.emplace(ns);
        m_view->markCallScope();
        locals->copyInto(*m_view);
        m_ns = &*m_view;
    }
    CCallerScope(const CCallerScope&) = delete;
    CCallerScope& operator=(const CCallerScope&) = delete;
    CNamespace* get() const { return m_ns; }

private:
    CNamespace* m_ns;
    std::optional<CNamespace> m_view;
};

// A block's scope, made only when the block first declares something: until then a scope of its
// own would hold nothing and hide nothing. Lives on the stack for one execution of the block.
class CLazyScope {
public:
    explicit CLazyScope(CContext* context)
        : m_context(context), m_base(context->getNamespace()), m_outer(context->getLazyScope()) {
        context->setLazyScope(this);
    }
    ~CLazyScope() {
        if (m_ns)
            m_context->setNamespace(m_base);
        m_context->setLazyScope(m_outer);
    }
    CLazyScope(const CLazyScope&) = delete;
    CLazyScope& operator=(const CLazyScope&) = delete;

    // Makes the scope and its current one.
    void open() {
        if (m_ns)
            return;
        m_ns.emplace(m_base);
        m_ns->markCallScope();
        m_context->setNamespace(&*m_ns);
    }
    // Opens the scope when a declaration is about to go into the block's own level (and not
    // into a scope opened inside the block, such as a for statement's).
    void openFor(const CNamespace* current) {
        if (!m_ns && current == m_base)
            open();
    }

private:
    CContext* m_context;
    CNamespace* m_base;
    CLazyScope* m_outer;
    std::optional<CNamespace> m_ns;
};

// The application's context; its root namespace holds the start-up globals.
extern CContext* g_globalContext;

} // namespace scripts
