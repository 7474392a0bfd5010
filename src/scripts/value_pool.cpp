/*
 * Recycles script values through one free list per type: a request takes a parked value first and
 * allocates only when that list is empty. A value that holds text, an object or a list gives it up
 * on release, before it is parked or deleted, so a parked value keeps nothing else alive. Copies
 * are built from the same requests, and objects and lists are shared by the copy rather than
 * duplicated.
 */
#include "scripts/value_pool.h"

#include "core/string_helpers.h"

namespace scripts {

// While this is null, ReleaseValue deletes values instead of parking them.
CValuePool* g_valuePool = nullptr;

// Deletes the parked values only; one still in use is not tracked here and stays with its holder.
CValuePool::~CValuePool() {
    for (auto& q : m_free)
        while (q.count)
            delete q.pop();
}

CStringValue* CValuePool::newString(const std::string& text) {
    if (CValue* v = take(VT_STRING)) {
        auto* s = static_cast<CStringValue*>(v);
        s->value = text;
        return s;
    }
    return new CStringValue(text);
}

CStringValue* CValuePool::newString(std::string&& text) {
    if (CValue* v = take(VT_STRING)) {
        auto* s = static_cast<CStringValue*>(v);
        s->value = std::move(text);
        return s;
    }
    return new CStringValue(std::move(text));
}

CObjectValue* CValuePool::newObject(CScriptObject* object) {
    if (CValue* v = take(VT_OBJECT)) {
        auto* o = static_cast<CObjectValue*>(v);
        o->set(object);
        return o;
    }
    return new CObjectValue(object);
}

CListValue* CValuePool::newList(CListWrapper* wrapper) {
    if (CValue* v = take(VT_LIST)) {
        auto* l = static_cast<CListValue*>(v);
        l->set(wrapper);
        return l;
    }
    return new CListValue(wrapper);
}

CNullValue* CValuePool::newNull() {
    if (CValue* v = take(VT_NULL))
        return static_cast<CNullValue*>(v);
    return new CNullValue();
}

// An id outside ValueType gives a null pointer, which is not the same as a VT_NULL value.
CValue* CValuePool::newValue(int type) {
    switch (type) {
    case VT_INT:
        return newInt(0);
    case VT_FLOAT:
        return newFloat(0.0f);
    case VT_STRING:
        return newString(std::string());
    case VT_BOOL:
        return newBool(false);
    case VT_OBJECT:
        return newObject(nullptr);
    case VT_LIST:
        return newList(nullptr);
    case VT_NULL:
        return newNull();
    default:
        return nullptr;
    }
}

CValue* CValuePool::cloneOther(const CValue* value) {
    if (!value)
        return nullptr;
    // Copy the payload directly where the type is known; the general path is newValue + assign.
    switch (value->getType()) {
    case VT_OBJECT:
        return newObject(value->toObject());
    case VT_LIST:
        return newList(value->toList());
    case VT_NULL:
        return newNull();
    default:
        break;
    }
    CValue* copy = newValue(value->getType());
    if (copy) {
        try {
            copy->assign(*value);
        } catch (...) {
            // Nothing else owns the copy yet, so it would be lost if the exception left without
            // giving it back.
            release(copy);
            throw;
        }
    }
    return copy;
}

void CValuePool::releaseHolder(CValue* value, int type) {
    switch (type) {
    case VT_STRING:
        static_cast<CStringValue*>(value)->value.clear();
        break;
    case VT_OBJECT:
        // Dropping the reference may delete the object, which may in turn release values into this
        // pool, so the full test has to come after this switch.
        static_cast<CObjectValue*>(value)->set(nullptr);
        break;
    case VT_LIST:
        static_cast<CListValue*>(value)->set(nullptr);
        break;
    default:
        break;
    }
    // The range tests guard the index into m_free and must stay first. With ten values of a type
    // parked, an eleventh is deleted.
    if (type < 0 || type >= kValueTypeCount || m_free[type].full()) {
        delete value;
        return;
    }
    m_free[type].push(value);
}

std::string& CValuePool::printStatistics(std::string& text) const {
    // Indexed by type id, so the order must follow ValueType.
    static const char* const kFormats[kValueTypeCount] = {
        "Int values:%d\n",    "Float values:%d\n", "String values:%d\n", "Bool values:%d\n",
        "Object values:%d\n", "List values:%d\n",  "Null values:%d\n"};
    for (int i = 0; i < kValueTypeCount; ++i)
        text += FormatText(kFormats[i], static_cast<int>(m_free[i].count));
    return text;
}

} // namespace scripts
