/*
 * Keeps a script-visible object's named properties and turns script calls by name into numbered
 * method calls. A read looks in the object's own table first and then in the interpreter's
 * class-wide table, while assignment reaches only the own table. Method names resolve through
 * tables built once per class name on first need, and a call site remembers the id found so that a
 * later call can skip the lookup. The values getProperty hands out come from the value pool and
 * are the caller's to give back. The class-wide values and method tables live in the interpreter
 * state, so they must be freed while that state is still set.
 */
#include "scripts/script_object.h"

#include "scripts/interpreter_state.h"
#include "scripts/script_exception.h"
#include "scripts/value_pool.h"

#include <algorithm>
#include <memory>

namespace scripts {

namespace {
// The class-wide properties; none while no interpreter is set up, when objects (such as those a
// data file's reader makes) have only their own.
CTextHashMap<CValue*>* ClassWide() {
    return g_interpreter ? &g_interpreter->classWideProperties : nullptr;
}

// Method tables and class-wide properties are the interpreter's: using them needs one.
InterpreterState& Interpreter() {
    if (!g_interpreter)
        throw CScriptException("No script interpreter is set up");
    return *g_interpreter;
}
} // namespace

void ShutdownScriptObjects() {
    if (!g_interpreter)
        return;
    // The map holds plain pointers, so the values are deleted before it is cleared; a second call
    // then finds it empty.
    for (auto& [key, value] : g_interpreter->classWideProperties)
        delete value;
    g_interpreter->classWideProperties.clear();
    g_interpreter->methodTables.clear();
    // Call sites outlive the tables and compare them by address. A new table could land where a
    // freed one was, so the generation moves on and the ids remembered before it no longer match.
    ++g_interpreter->methodTablesGeneration;
}

CScriptObject::CScriptObject() : m_serial(g_interpreter ? ++g_interpreter->lastObjectSerial : 0) {}

CScriptObject::~CScriptObject() {
    // Own values go with the object. Class-wide values stay, since other objects of the class
    // still read them.
    for (auto& [key, entry] : m_properties)
        delete entry.value;
    m_properties.clear();
}

// The class name keeps its case and only the property part is lower case: for this base, "speed"
// becomes "scripts::CScriptObject.speed". GetClassName is virtual, so a derived class with another
// name does not see the class-wide properties of its base.
std::string CScriptObject::classKey(const std::string& lowerName) const {
    std::string key = GetClassName();
    key += '.';
    key += lowerName;
    return key;
}

// Takes over the value once it is stored; when the name is taken, the error leaves the value with
// the caller. Names differing only in case collide, so "Speed" is refused when "speed" exists.
void CScriptObject::addProperty(const std::string& name, CValue* value, bool notify, bool classWide) {
    std::string key = ToLower(name);
    CTextHashMap<CValue*>* shared = ClassWide();
    std::string sharedKey = classKey(key);
    // Only this object and the class-wide table are checked. Another object of the class may
    // already have its own property of this name, and that one then hides the class-wide value for
    // that object.
    if (m_properties.count(key) || (shared && shared->count(sharedKey)))
        throw CScriptException("Property name " + name + " already exists.");
    // A class-wide property has no notify flag and no handler call, and adding one without an
    // interpreter throws.
    if (classWide) {
        Interpreter().classWideProperties.emplace(std::move(sharedKey), value);
        return;
    }
    auto it = m_properties.emplace(key, PropertyEntry{value, notify}).first;
    // The first value is reported whatever the notify flag says; the flag governs later changes
    // only.
    onPropertySet(it->first, value);
}

const CScriptObject::PropertyTable::value_type* CScriptObject::ownByName(const std::string& key) const {
    // Both keys are lower case, so the plain comparison is the table's.
    if (m_lastByName && m_lastByName->first == key)
        return m_lastByName;
    auto it = m_properties.find(key);
    if (it == m_properties.end())
        return nullptr;
    // Only a hit is remembered. A miss leaves the earlier entry in place, which is still good for
    // its own name.
    m_lastByName = &*it;
    return m_lastByName;
}

// Throws when neither table has a value under the name; the message keeps the caller's spelling.
CValue* CScriptObject::getProperty(const std::string& name) const {
    std::string buffer;
    const std::string& key = LowerKey(name, buffer);
    const PropertyTable::value_type* own = ownByName(key);
    if (own && own->second.value)
        return g_valuePool->clone(own->second.value);
    // An own entry whose value pointer is null counts as absent here, so the class-wide property
    // may still answer.
    if (CTextHashMap<CValue*>* shared = ClassWide()) {
        auto sit = shared->find(classKey(key));
        if (sit != shared->end() && sit->second)
            return g_valuePool->clone(sit->second);
    }
    throw CScriptException("Can't read property. " + name + " doesn't exists.");
}

// On success the value has gone back to the pool and the caller must not touch it; on an error it
// is still the caller's. A class-wide property can be read by name but not assigned here.
void CScriptObject::setProperty(const std::string& name, CValue* value) {
    std::string buffer;
    const std::string& key = LowerKey(name, buffer);
    const PropertyTable::value_type* own = ownByName(key);
    if (!own)
        throw CScriptException("Can't set property. " + name + " doesn't exists.");
    // The lookup is shared with the const readers; the object, and so its entry, is not const.
    storeProperty(own->first, const_cast<PropertyEntry&>(own->second), value);
}

void CScriptObject::setPropertyCopy(const std::string& name, const CValue* value) {
    std::string buffer;
    const std::string& key = LowerKey(name, buffer);
    const PropertyTable::value_type* own = ownByName(key);
    if (!own)
        throw CScriptException("Can't set property. " + name + " doesn't exists.");
    auto& entry = const_cast<PropertyEntry&>(own->second);
    // An int 7 stored over an int 5 ends here with no clone made. An int stored over a float goes
    // on to the general path.
    if (storeNumber(own->first, entry, value))
        return;
    // storeProperty gives the copy back when it succeeds; an error leaves it to the holder.
    ValueHolder copy(g_valuePool->clone(value));
    storeProperty(own->first, entry, copy.get());
    copy.release();
}

// The numbers of the stored type are stored in place, which is what the general path below
// comes to for them, without making a value.
bool CScriptObject::storeNumber(const std::string& key, PropertyEntry& entry, const CValue* value) {
    bool changed;
    CValue* stored = entry.value;
    ValueType type = value->getType();
    if (stored && stored->getType() == type && type == VT_FLOAT) {
        auto* f = static_cast<CFloatValue*>(stored);
        float v = static_cast<const CFloatValue*>(value)->value;
        // Negated equality rather than a plain inequality test of the bits: NaN equals nothing, so
        // storing NaN counts as a change even over NaN, while 0.0 over -0.0 does not.
        changed = !(static_cast<double>(f->value) == static_cast<double>(v));
        f->value = v;
    } else if (stored && stored->getType() == type && type == VT_INT) {
        auto* n = static_cast<CIntValue*>(stored);
        std::int32_t v = static_cast<const CIntValue*>(value)->value;
        changed = n->value != v;
        n->value = v;
    } else {
        return false;
    }
    // The handler runs after the store, so it sees the new value, and an error it throws does not
    // bring the old one back.
    if (entry.notify && changed)
        onPropertySet(key, entry.value);
    return true;
}

void CScriptObject::storeProperty(const std::string& key, PropertyEntry& entry, CValue* value) {
    if (!storeNumber(key, entry, value)) {
        bool changed = storeConverted(entry, value);
        if (entry.notify && changed)
            onPropertySet(key, entry.value);
    }
    // The value is the caller's until this returns: a throwing property handler leaves it to
    // the caller's clean-up, so it is given back exactly once.
    g_valuePool->release(value);
}

// The comparison has to come before the store, which overwrites the old value it needs.
bool CScriptObject::storeConverted(PropertyEntry& entry, CValue* value) {
    bool changed = true;
    if (CValue* stored = entry.value) {
        try {
            CValue* result = stored->equal(value);
            changed = !result->toBool();
            // The comparison may answer with one of its operands. Those are not temporary, and
            // releasing one here would free a value still in use.
            if (result != stored && result != value)
                g_valuePool->release(result);
        } catch (const CScriptException&) {
            // Values that can't be compared count as different, so the handler is told rather than
            // missed.
            changed = true;
        }
    }
    // An empty or null property takes a clone and with it the new value's type. Any other keeps
    // its value object, whose assign decides how to take in a value of another type.
    if (!entry.value || entry.value->getType() == VT_NULL) {
        ReleaseValue(entry.value);
        entry.value = g_valuePool->clone(value);
    } else {
        entry.value->assign(*value);
    }
    return changed;
}

// Fills the site's memory for ownEntry, which checks object and serial before trusting it. The
// site's lowerName must be set beforehand.
PropertyEntry* CScriptObject::findOwnEntry(PropertySite& site) {
    auto it = m_properties.find(site.lowerName);
    // A miss is not remembered, because the property may be added before the next evaluation.
    if (it == m_properties.end())
        return nullptr;
    site.object = this;
    site.serial = m_serial;
    site.entry = &it->second;
    site.key = &it->first;
    return &it->second;
}

CValue* CScriptObject::getProperty(PropertySite& site, const std::string& name) {
    PropertyEntry* entry = ownEntry(site);
    if (entry && entry->value)
        return g_valuePool->clone(entry->value);
    // The lookup by name goes on to the class-wide table and raises the error when that has
    // nothing either.
    return getProperty(name);
}

void CScriptObject::setProperty(PropertySite& site, const std::string& name, CValue* value) {
    PropertyEntry* entry = ownEntry(site);
    if (!entry)
        throw CScriptException("Can't set property. " + name + " doesn't exists.");
    storeProperty(*site.key, *entry, value);
}

bool CScriptObject::hasProperty(const std::string& name) const {
    std::string buffer;
    const std::string& key = LowerKey(name, buffer);
    CTextHashMap<CValue*>* shared = ClassWide();
    return ownByName(key) || (shared && shared->count(classKey(key)));
}

// The caller owns the returned vector. The names are lower case and in table order, own ones
// first, and a name that is both an own and a class-wide property appears twice.
std::vector<std::string>* CScriptObject::getPropertyNames() const {
    auto* names = new std::vector<std::string>;
    for (auto& [key, entry] : m_properties)
        names->push_back(key);
    std::string prefix = GetClassName();
    prefix += '.';
    if (CTextHashMap<CValue*>* shared = ClassWide())
        for (auto& [key, value] : *shared)
            if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0)
                names->push_back(key.substr(prefix.size()));
    return names;
}

// The first registration wins in both tables: a repeated name keeps its first id, and an id given
// to two names is reported under the first. Names must be lower case, since calls are looked up
// that way.
void CScriptObject::registerMethod(const std::string& name, int id) {
    m_methodNames->emplace(name, id);
    m_methodIds->emplace(id, name);
}

void CScriptObject::makeMethodTables() {
    auto& registry = Interpreter().methodTables;
    auto it = registry.find(GetClassName());
    if (it == registry.end()) {
        auto tables = std::make_unique<MethodTables>();
        m_methodNames = &tables->names;
        m_methodIds = &tables->ids;
        // The tables sit on the heap and the registry holds only a pointer to them, so the member
        // pointers taken above survive the registry's growth.
        registry.emplace(GetClassName(), std::move(tables));
        // Virtual, and reached only on first need instead of from the constructor, so a derived
        // class's own registrations run.
        registerMethods();
        return;
    }
    m_methodNames = &it->second->names;
    m_methodIds = &it->second->ids;
}

// These ids must agree with the cases in invoke and with the tests in invokePlain. An override
// that doesn't call this one leaves these names unknown for its class.
void CScriptObject::registerMethods() {
    registerMethod("addproperty", 1001);
    registerMethod("hasproperty", 1002);
    registerMethod("getproperty", 1003);
    registerMethod("setproperty", 1004);
    registerMethod("getpropertynames", 1005);
    registerMethod("getclassname", 1006);
    registerMethod("hasmethod", 1007);
}

CValue* CScriptObject::invokeByName(const std::string& name, ValueList* args) {
    buildMethodTables();
    // The site is taken once: calls made while this one runs set their own.
    InterpreterState& state = *g_interpreter;
    MethodCallSite* site = state.currentCallSite;
    state.currentCallSite = nullptr;
    // The name is compared by address, not by text: an override that passes another string down to
    // this base must not be answered with the site's id.
    if (site && site->name == &name && site->table == m_methodNames &&
        site->generation == state.methodTablesGeneration)
        return invoke(site->id, args);
    return invokeLookedUp(name, args, site);
}

CValue* CScriptObject::invokeLookedUp(const std::string& name, ValueList* args, MethodCallSite* site) {
    if (site && site->name == &name) {
        auto it = m_methodNames->find(site->lowerName);
        if (it == m_methodNames->end())
            throw CScriptException(FormatText("Unknown method %s.%s", GetClassName(), name.c_str()));
        // Table, generation and id are valid only together. An object of another class has another
        // table, so it misses and overwrites all three.
        site->table = m_methodNames;
        site->generation = g_interpreter->methodTablesGeneration;
        site->id = it->second;
        return invoke(it->second, args);
    }
    // Without a matching site the name is lower-cased on each call and nothing is remembered.
    auto it = m_methodNames->find(ToLower(name));
    if (it == m_methodNames->end())
        throw CScriptException(FormatText("Unknown method %s.%s", GetClassName(), name.c_str()));
    return invoke(it->second, args);
}

void CScriptObject::paramCountFailed(int needed, const ValueList* args, int id) {
    int found = args ? static_cast<int>(args->size()) : 0;
    // A call by id may come before any call by name, so the tables may not exist yet. An id
    // without a name gives an empty one in the message.
    buildMethodTables();
    auto it = m_methodIds->find(id);
    std::string name = it == m_methodIds->end() ? std::string() : it->second;
    throw CScriptException(FormatText("Invalid parameter count for method %s.%s needed:%i found:%i",
                                      GetClassName(), name.c_str(), needed, found));
}

void CScriptObject::checkParamCountNamed(int needed, const ValueList* args, const std::string& name) {
    int found = args ? static_cast<int>(args->size()) : 0;
    if (found != needed)
        throw CScriptException(FormatText("Invalid parameter count for method %s.%s needed:%i found:%i",
                                          GetClassName(), name.c_str(), needed, found));
}

std::string& CScriptObject::toString(std::string& text) const {
    text += GetClassName();
    return text;
}

void CScriptObject::onPropertySet(const std::string&, CValue*) {}

// getProperty of an own property that holds a plain value, and setProperty of an int or float
// into an own property of its type that tells no handler of the change.
bool CScriptObject::invokePlain(int id, const CValue* const* args, std::size_t count, Number& result) {
    // The argument count follows from the id: 1003 needs one and 1004 needs two. It is tested
    // before args[0] is read, so a call without arguments is declined without touching the array.
    if ((id != 1003 && id != 1004) || count != static_cast<std::size_t>(id - 1002) ||
        args[0]->getType() != VT_STRING)
        return false;
    std::string buffer;
    const PropertyTable::value_type* own =
        ownByName(LowerKey(static_cast<const CStringValue*>(args[0])->value, buffer));
    // Declined so that invoke can try the class-wide table or raise the error, which may not
    // happen here.
    if (!own || !own->second.value)
        return false;
    CValue* stored = own->second.value;
    if (id == 1003)
        return PlainOf(stored, result);
    const CValue* value = args[1];
    ValueType type = value->getType();
    if (stored->getType() != type)
        return false;
    if (type == VT_INT) {
        auto* n = static_cast<CIntValue*>(stored);
        std::int32_t v = static_cast<const CIntValue*>(value)->value;
        // Tested before the store: after it, invoke would find the values equal and the handler
        // would never hear of the change.
        if (n->value != v && own->second.notify && m_hasPropertyHandler)
            return false;
        n->value = v;
    } else if (type == VT_FLOAT) {
        auto* f = static_cast<CFloatValue*>(stored);
        float v = static_cast<const CFloatValue*>(value)->value;
        if (!(static_cast<double>(f->value) == static_cast<double>(v)) && own->second.notify &&
            m_hasPropertyHandler)
            return false;
        f->value = v;
    } else {
        return false;
    }
    result.type = VT_NULL;
    return true;
}

CValue* CScriptObject::invoke(int id, ValueList* args) {
    // A name argument that is a string is read in place.
    std::string text;
    switch (id) {
    case 1001: {
        if (!args || args->size() < 2 || args->size() > 3)
            throw CScriptException(FormatText(
                "Invalid parameter count for method %s.addProperty needed:2 or 3", GetClassName()));
        std::string name = (*args)[0]->toString();
        bool classWide = args->size() == 3 ? (*args)[2]->toBool() : false;
        // The name is checked first: once stored, the value belongs to the object.
        if (hasProperty(name))
            throw CScriptException("Property name " + name + " already exists.");
        // Cloned only after the argument and name checks, so that a refused call leaves no clone
        // behind. Properties added by scripts never have the notify flag.
        addProperty(name, g_valuePool->clone((*args)[1]), false, classWide);
        return g_valuePool->newNull();
    }
    case 1002:
        checkParamCount(1, args, id);
        return g_valuePool->newBool(hasProperty(TextOf((*args)[0], text)));
    case 1003:
        checkParamCount(1, args, id);
        return getProperty(TextOf((*args)[0], text));
    case 1004:
        checkParamCount(2, args, id);
        setPropertyCopy(TextOf((*args)[0], text), (*args)[1]);
        return g_valuePool->newNull();
    case 1005: {
        checkParamCount(0, args, id);
        std::unique_ptr<std::vector<std::string>> names(getPropertyNames());
        // The names come in hash-table order; sorting gives scripts a stable list.
        std::sort(names->begin(), names->end());
        auto* values = new ValueList;
        values->reserve(names->size());
        for (auto& n : *names)
            values->push_back(g_valuePool->newString(n));
        return g_valuePool->newList(new CListWrapper(values));
    }
    case 1006:
        checkParamCount(0, args, id);
        return g_valuePool->newString(GetClassName());
    case 1007: {
        checkParamCount(1, args, id);
        // The object may have been called by id only, with no tables built so far.
        buildMethodTables();
        return g_valuePool->newBool(m_methodNames->count(ToLower((*args)[0]->toString())) > 0);
    }
    default:
        // An override that passes its unhandled ids down to this base ends here for an unknown
        // one.
        throw CScriptException(FormatText("Invalid method id %d for class %s", id, GetClassName()));
    }
}

} // namespace scripts
