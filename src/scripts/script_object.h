#pragma once
// The base through which engine and game classes become visible to scripts: named properties,
// methods numbered per class and called by name, and the count of object values referring to it.
#include "core/our_object.h"
#include "core/string_helpers.h"
#include "scripts/interpreter_state.h"
#include "scripts/number.h"
#include "scripts/value.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace scripts {

// The key as property and map tables keep it, lower-cased: a key that already is comes back as
// it is, and only one that is not is lower-cased into `buffer`.
inline const std::string& LowerKey(const std::string& key, std::string& buffer) {
    for (char c : key)
        if (c >= 'A' && c <= 'Z') {
            buffer = ToLower(key);
            return buffer;
        }
    return key;
}

struct PropertyEntry {
    CValue* value = nullptr;
    bool notify = false;
};

using MethodNameTable = CTextHashMap<int>;
using MethodIdTable = std::map<int, std::string>;

// The methods of one class, shared by all its objects.
struct MethodTables {
    MethodNameTable names;
    MethodIdTable ids;
};

// What a method-call node remembers between calls: its name lower-cased once, and the id the
// name had in the method table of the class it called last.
struct MethodCallSite {
    const std::string* name = nullptr;
    std::string lowerName;
    const MethodNameTable* table = nullptr;
    std::uint64_t generation = 0;
    int id = 0;
};

// Lets the base invokeByName use a call site's memory while still calling through the virtual,
// so classes overriding invokeByName keep seeing every call. Set only for the duration of a call.
class MethodCallSiteScope {
public:
    explicit MethodCallSiteScope(MethodCallSite* site) : m_previous(g_interpreter->currentCallSite) {
        g_interpreter->currentCallSite = site;
    }
    ~MethodCallSiteScope() { g_interpreter->currentCallSite = m_previous; }
    MethodCallSiteScope(const MethodCallSiteScope&) = delete;
    MethodCallSiteScope& operator=(const MethodCallSiteScope&) = delete;

private:
    MethodCallSite* m_previous;
};

// What a property node remembers between evaluations: its name lower-cased once, and the entry
// the name had in the object it reached last. Objects never lose a property, so the entry stands
// while the same object lives; the serial tells a new object at a reused address from the old.
struct PropertySite {
    std::string lowerName;
    const void* object = nullptr;
    std::uint64_t serial = 0;
    PropertyEntry* entry = nullptr;
    const std::string* key = nullptr;
};

class CScriptObject : public COurObject {
public:
    CScriptObject();
    CScriptObject(const CScriptObject&) = delete;
    CScriptObject& operator=(const CScriptObject&) = delete;

    const char* GetClassName() const override { return "scripts::CScriptObject"; }
    ~CScriptObject() override;

    virtual CValue* invoke(int id, ValueList* args);
    // A class that overrides this calls namesMethodsItself() in its constructor, so that every
    // call by name reaches its override.
    virtual CValue* invokeByName(const std::string& name, ValueList* args);
    // Calls the method a call site names: straight to invoke when the site's memory answers for
    // this object's class and the class leaves the names to this base, otherwise through
    // invokeByName with the site's memory at hand.
    CValue* invokeAt(MethodCallSite& site, const std::string& name, ValueList* args) {
        if (site.table == m_directTable && m_directTable && site.name == &name &&
            site.generation == g_interpreter->methodTablesGeneration) [[likely]]
            return invoke(site.id, args);
        MethodCallSiteScope scope(&site);
        return invokeByName(name, args);
    }
    // Answers a call of method `id` when it can without making a value: the arguments are read
    // in place, and the result is an int, a float, a boolean or null (type VT_NULL, also for a
    // method that answers nothing). It runs no script code, throws nothing and lets go of no
    // object or list, so a caller may skip what a call needs for those (its call frame, holding
    // the object). False, with nothing done, leaves the call to invoke, which answers every call,
    // errors included; this base answers none. A class that answers a method here answers it
    // exactly as its invoke does, and a class that overrides invoke for a method its base
    // answers here overrides this too.
    virtual bool invokePlain(int id, const CValue* const* args, std::size_t count, Number& result);
    // invokePlain for the method a call site names, when the site's memory answers for this
    // object's class and the class leaves the names to this base (as invokeAt calls invoke). The
    // site's memory is that of its own name: no other name is looked up into it.
    bool invokePlainAt(const MethodCallSite& site, const CValue* const* args, std::size_t count,
                       Number& result) {
        return site.table == m_directTable && m_directTable &&
               site.generation == g_interpreter->methodTablesGeneration &&
               invokePlain(site.id, args, count, result);
    }
    virtual std::string& toString(std::string& text) const;
    // The count of object values referring to the object; no class counts its own way, so values
    // that are made and given back all the time count inline.
    void addRef() { ++m_refCount; }
    void release() { --m_refCount; }
    bool isReferenced() const { return m_refCount > 0; }
    // Told of every change of a property added with the notify flag; this base's does nothing.
    virtual void onPropertySet(const std::string& name, CValue* value);
    // Whether a change needs telling: false for a class whose onPropertySet is this base's.
    bool hasPropertyHandler() const { return m_hasPropertyHandler; }
    virtual void registerMethods();

    void addProperty(const std::string& name, CValue* value, bool notify, bool classWide);
    CValue* getProperty(const std::string& name) const;
    void setProperty(const std::string& name, CValue* value);
    // As setProperty, storing a copy of the value (a number of the stored type in place).
    void setPropertyCopy(const std::string& name, const CValue* value);
    // The same for a property node, through what it remembers; the errors are those above.
    CValue* getProperty(PropertySite& site, const std::string& name);
    void setProperty(PropertySite& site, const std::string& name, CValue* value);
    // The object's own value of the site's property, read in place; none when the object has no
    // value of its own under the name.
    const CValue* peekProperty(PropertySite& site) {
        PropertyEntry* entry = ownEntry(site);
        return entry ? entry->value : nullptr;
    }
    // The object's own entry of the site's property when it holds an int or float of the given
    // type, which a number of that type is stored into in place; none otherwise.
    PropertyEntry* numberEntry(PropertySite& site, ValueType type) {
        PropertyEntry* entry = ownEntry(site);
        return entry && entry->value && entry->value->getType() == type ? entry : nullptr;
    }
    bool hasProperty(const std::string& name) const;
    std::vector<std::string>* getPropertyNames() const;
    void registerMethod(const std::string& name, int id);
    void checkParamCount(int needed, const ValueList* args, int id) {
        if ((args ? static_cast<int>(args->size()) : 0) != needed)
            paramCountFailed(needed, args, id);
    }
    void checkParamCountNamed(int needed, const ValueList* args, const std::string& name);
    [[noreturn]] void paramCountFailed(int needed, const ValueList* args, int id);

    std::int32_t getRefCount() const { return m_refCount; }

protected:
    void namesMethodsItself() {
        m_namesByBase = false;
        m_directTable = nullptr;
    }
    // For a final class that keeps this base's onPropertySet: its notifying properties change
    // without a call to it.
    void keepsNoPropertyHandler() { m_hasPropertyHandler = false; }

private:
    void buildMethodTables() {
        if (!m_methodNames)
            makeMethodTables();
    }
    void makeMethodTables();
    std::string classKey(const std::string& lowerName) const;
    using PropertyTable = CTextHashMap<PropertyEntry>;
    // The object's own property under a lower-cased name, or none.
    const PropertyTable::value_type* ownByName(const std::string& key) const;
    // The object's own entry for the site's name, or none.
    PropertyEntry* ownEntry(PropertySite& site) {
        if (site.object == this && site.serial == m_serial && m_serial)
            return site.entry;
        return findOwnEntry(site);
    }
    PropertyEntry* findOwnEntry(PropertySite& site);
    // Stores the value in the entry under its key, as setProperty does once it found the entry.
    void storeProperty(const std::string& key, PropertyEntry& entry, CValue* value);
    // The store of a number of the stored type, in place; false, with nothing done, for any
    // other value.
    bool storeNumber(const std::string& key, PropertyEntry& entry, const CValue* value);
    // The store of a value that is not a number of the stored type; answers whether the stored
    // value changed.
    bool storeConverted(PropertyEntry& entry, CValue* value);
    // invokeByName once the call site's memory did not answer; kept apart so that the common
    // path stays a few instructions and a jump.
    [[gnu::noinline]] CValue* invokeLookedUp(const std::string& name, ValueList* args, MethodCallSite* site);

    PropertyTable m_properties;
    // The property the last lookup by name found: scripts that reach properties by name mostly
    // read and write one property several times in a row. The table never loses an entry and its
    // nodes stay where they are, so the one pointed at lives as long as the object.
    mutable const PropertyTable::value_type* m_lastByName = nullptr;
    MethodNameTable* m_methodNames = nullptr;
    MethodIdTable* m_methodIds = nullptr;
    std::int32_t m_refCount = 0;
    // Whether invokeByName is this base's: a call site that knows the method's id may then call
    // invoke itself.
    bool m_namesByBase = true;
    // The method table a call site's memory must name for the site to call invoke itself: the
    // class's own once it is built, none for a class that names its methods itself.
    const MethodNameTable* m_directTable = nullptr;
    bool m_hasPropertyHandler = true;
    // Tells objects apart for the property nodes' memory; 0 (never remembered) for an object made
    // without an interpreter.
    std::uint64_t m_serial;
};

// Frees the class-wide property values and the method tables of every class (at shutdown).
void ShutdownScriptObjects();

} // namespace scripts
