#include "scripts/vector.h"

#include "scripts/script_exception.h"
#include "scripts/value_pool.h"

namespace scripts {

CVector::~CVector() {
    clear();
}

void CVector::checkIndex(int index, const char* format, bool forInsert) const {
    int count = static_cast<int>(m_values.size());
    if (index < 0 || index > count || (!forInsert && index == count))
        throw CScriptException(FormatText(format, index, count));
}

CValue* CVector::get(int index) const {
    checkIndex(index, "Invalid index %d used while getting from vector(%d)");
    return g_valuePool->clone(m_values[index]);
}

CValue* CVector::set(int index, CValue* value) {
    checkIndex(index, "Invalid index %d used while setting to vector(%d)");
    CValue* old = m_values[index];
    m_values[index] = value;
    return old;
}

CValue* CVector::removeAt(int index) {
    checkIndex(index, "Invalid index %d used for removing from vector(%d)");
    CValue* old = m_values[index];
    m_values.erase(m_values.begin() + index);
    return old;
}

void CVector::insert(int index, CValue* value) {
    checkIndex(index, "Invalid index %d used for inserting to vector(%d)", true);
    m_values.insert(m_values.begin() + index, value);
}

int CVector::find(CValue* value) const {
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        CValue* element = m_values[i];
        // The comparison works on a copy so the stored element stays as it is (bool == changes
        // its left operand).
        ValueHolder left(g_valuePool->clone(element));
        CValue* result = left->equal(value);
        ValueHolder owned(result != left.get() && result != value ? result : nullptr);
        if (result->toBool())
            return static_cast<int>(i);
    }
    return -1;
}

bool CVector::contains(CValue* value) const {
    return find(value) >= 0;
}

bool CVector::removeValue(CValue* value) {
    int i = find(value);
    if (i < 0)
        return false;
    CValue* old = m_values[i];
    m_values.erase(m_values.begin() + i);
    ReleaseValue(old);
    return true;
}

void CVector::clear() {
    ValueList old;
    old.swap(m_values);
    ReleaseValues(old);
}

void CVector::registerMethods() {
    registerMethod("add", 2003);
    registerMethod("clear", 2007);
    registerMethod("contains", 2009);
    registerMethod("get", 2001);
    registerMethod("insert", 2008);
    registerMethod("isempty", 2005);
    registerMethod("remove", 2004);
    registerMethod("set", 2002);
    registerMethod("size", 2006);
    registerMethod("erase", 2010);
    CScriptObject::registerMethods();
}

CValue* CVector::invoke(int id, ValueList* args) {
    switch (id) {
    case 2001:
        checkParamCount(1, args, id);
        return get((*args)[0]->toInt());
    case 2002: {
        checkParamCount(2, args, id);
        ValueHolder copy(g_valuePool->clone((*args)[1]));
        CValue* old = set((*args)[0]->toInt(), copy.get());
        copy.release();
        return old;
    }
    case 2003:
        checkParamCount(1, args, id);
        pushBack(g_valuePool->clone((*args)[0]));
        return g_valuePool->newNull();
    case 2004:
        checkParamCount(1, args, id);
        return removeAt((*args)[0]->toInt());
    case 2005:
        checkParamCount(0, args, id);
        return g_valuePool->newBool(m_values.empty());
    case 2006:
        checkParamCount(0, args, id);
        return g_valuePool->newInt(static_cast<std::int32_t>(m_values.size()));
    case 2007:
        checkParamCount(0, args, id);
        clear();
        return g_valuePool->newNull();
    case 2008: {
        checkParamCount(2, args, id);
        ValueHolder copy(g_valuePool->clone((*args)[1]));
        insert((*args)[0]->toInt(), copy.get());
        copy.release();
        return g_valuePool->newNull();
    }
    case 2009:
        checkParamCount(1, args, id);
        return g_valuePool->newBool(contains((*args)[0]));
    case 2010:
        checkParamCount(1, args, id);
        return g_valuePool->newBool(removeValue((*args)[0]));
    default:
        return CScriptObject::invoke(id, args);
    }
}

std::string& CVector::toString(std::string& text) const {
    text += "scripts::CVector{";
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        if (i)
            text += ',';
        m_values[i]->appendSourceText(text);
    }
    text += '}';
    return text;
}

} // namespace scripts
