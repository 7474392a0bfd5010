/*
 * Implements the script language's map object, from text keys to values that the map owns. Keys
 * pass through LowerKey before each lookup or insertion, so all methods agree on their stored
 * form. Scripts reach the operations by numeric id through invoke, which works with pool values,
 * or through invokePlain, which answers simple cases as a Number and returns false for those it
 * does not take.
 */
#include "scripts/map.h"

#include "scripts/value_pool.h"

namespace scripts {

CMap::~CMap() {
    clear();
}

// Answers a clone that belongs to the caller, so the map keeps its own value; null means no such
// key.
CValue* CMap::get(const std::string& key) const {
    std::string buffer;
    auto it = m_values.find(LowerKey(key, buffer));
    return it == m_values.end() ? nullptr : g_valuePool->clone(it->second);
}

// Takes over value. A value it displaces passes to the caller, who must release it; null means the
// key was new.
CValue* CMap::set(const std::string& key, CValue* value) {
    std::string buffer;
    auto [it, inserted] = m_values.try_emplace(LowerKey(key, buffer), value);
    if (inserted)
        return nullptr;
    CValue* old = it->second;
    it->second = value;
    return old;
}

// Ownership of the removed value passes to the caller, with null for an absent key.
CValue* CMap::remove(const std::string& key) {
    std::string buffer;
    auto it = m_values.find(LowerKey(key, buffer));
    if (it == m_values.end())
        return nullptr;
    CValue* old = it->second;
    m_values.erase(it);
    return old;
}

bool CMap::contains(const std::string& key) const {
    std::string buffer;
    return m_values.count(LowerKey(key, buffer)) > 0;
}

// Appends to whatever keys already holds, giving the stored form of each key.
void CMap::getKeys(std::vector<std::string>& keys) const {
    for (auto& [key, value] : m_values)
        keys.push_back(key);
}

void CMap::clear() {
    // Values go back one by one after the map is emptied, so a value whose release reaches this map
    // again finds it consistent.
    CTextHashMap<CValue*> old;
    old.swap(m_values);
    for (auto& [key, value] : old)
        ReleaseValue(value);
}

// These ids must match the cases in invoke and invokePlain.
void CMap::registerMethods() {
    registerMethod("get", 3001);
    registerMethod("put", 3002);
    registerMethod("remove", 3003);
    registerMethod("isempty", 3004);
    registerMethod("clear", 3006);
    registerMethod("size", 3005);
    registerMethod("getkeys", 3007);
    registerMethod("contains", 3008);
    CScriptObject::registerMethods();
}

namespace {
// Turns the null pointer by which get, set and remove say "nothing there" into a script null.
CValue* OrNull(CValue* v) {
    return v ? v : g_valuePool->newNull();
}
} // namespace

CValue* CMap::invoke(int id, ValueList* args) {
    // A key argument that is a string is read in place.
    std::string text;
    switch (id) {
    case 3001:
        checkParamCount(1, args, id);
        return OrNull(get(TextOf((*args)[0], text)));
    case 3002: {
        checkParamCount(2, args, id);
        // The holder keeps the clone until set takes it over, so an exception while the key is
        // read does not leak it.
        ValueHolder copy(g_valuePool->clone((*args)[1]));
        const std::string& key = TextOf((*args)[0], text);
        return OrNull(set(key, copy.release()));
    }
    case 3003:
        checkParamCount(1, args, id);
        return OrNull(remove(TextOf((*args)[0], text)));
    case 3004:
        checkParamCount(0, args, id);
        return g_valuePool->newBool(m_values.empty());
    case 3005:
        checkParamCount(0, args, id);
        return g_valuePool->newInt(static_cast<std::int32_t>(m_values.size()));
    case 3006:
        checkParamCount(0, args, id);
        clear();
        return g_valuePool->newNull();
    case 3007: {
        checkParamCount(0, args, id);
        auto* values = new ValueList;
        for (auto& [key, value] : m_values)
            values->push_back(g_valuePool->newString(key));
        return g_valuePool->newList(new CListWrapper(values));
    }
    case 3008:
        checkParamCount(1, args, id);
        return g_valuePool->newBool(contains(TextOf((*args)[0], text)));
    default:
        return CScriptObject::invoke(id, args);
    }
}

// get and contains by a text key, put by a text key of a key that holds no value or a plain one
// (put answers the value it replaces), and size.
bool CMap::invokePlain(int id, const CValue* const* args, std::size_t count, Number& result) {
    switch (id) {
    case 3001:
    case 3002:
    case 3008: {
        // The count is tested first, so args[0] is read only when it exists.
        if (count != (id == 3002 ? 2u : 1u) || args[0]->getType() != VT_STRING)
            return false;
        std::string buffer;
        const std::string& key = LowerKey(static_cast<const CStringValue*>(args[0])->value, buffer);
        auto it = m_values.find(key);
        bool found = it != m_values.end();
        if (id == 3008) {
            result = Number::Bool(found);
            return true;
        }
        if (id == 3001) {
            // A stored value that PlainOf cannot express as a Number makes the call return false.
            if (found)
                return PlainOf(it->second, result);
            result.type = VT_NULL;
            return true;
        }
        if (!found) {
            result.type = VT_NULL;
            m_values.emplace(key, g_valuePool->clone(args[1]));
            return true;
        }
        // Copies the old value into result before it is replaced, and returns false with the map
        // unchanged if it is not plain.
        if (!PlainOf(it->second, result))
            return false;
        CValue* old = it->second;
        it->second = g_valuePool->clone(args[1]);
        g_valuePool->releasePlain(old);
        return true;
    }
    case 3005:
        if (count != 0)
            return false;
        result = Number::Int(static_cast<std::int32_t>(m_values.size()));
        return true;
    default:
        return CScriptObject::invokePlain(id, args, count, result);
    }
}

std::string& CMap::toString(std::string& text) const {
    text += "scripts::CMap{";
    // Marks this map as being written, so a map reached again through its own values ends in
    // "...}" instead of recursing without end.
    CContainerText nesting(this);
    if (nesting.isRepeat()) {
        text += "...}";
        return text;
    }
    bool first = true;
    for (auto& [key, value] : m_values) {
        if (!first)
            text += ',';
        first = false;
        text += key;
        text += '=';
        value->appendSourceText(text);
    }
    text += '}';
    return text;
}

} // namespace scripts
