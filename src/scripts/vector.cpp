/*
 * Keeps script values in one growing raw block: numbers, booleans and nulls lie inside the
 * element, other types are a pointer to a value the vector owns. Take, CopyOf, Copy, Give and Drop
 * carry values across that border and settle who owns them. Script calls come in by method id,
 * either through invoke, which hands the less frequent ones to invokeOther, or through
 * invokePlain, which answers with a plain number where it can. Script arguments stay with the
 * caller, so the vector stores copies of them. Making copies needs g_valuePool to be set.
 */
#include "scripts/vector.h"

#include "scripts/script_exception.h"
#include "scripts/value_pool.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace scripts {

namespace {

// The block comes from realloc, so it has to go back through free, not delete.
struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};

} // namespace

// Doubles the room: 0 becomes 8, then 16, then 32. Elements are moved as raw bytes here and in the
// gap functions, so Element must stay trivially copyable.
void CVector::grow() {
    constexpr std::size_t kFirst = 8;
    // Up to this capacity, doubling and then multiplying by the element size cannot overflow.
    constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max() / sizeof(Element) / 2;
    if (m_capacity > kMost)
        throw std::bad_alloc();
    std::size_t capacity = m_capacity ? m_capacity * 2 : kFirst;
    // The result goes to a local first: when realloc fails the old block is still valid, and
    // m_data must go on pointing at it.
    void* block = std::realloc(m_data, capacity * sizeof(Element));
    if (!block)
        throw std::bad_alloc();
    m_data = static_cast<Element*>(block);
    m_capacity = capacity;
}

// Needs room for one more element. With 5 elements and index 2, three move up to 3..5; the slot at
// 2 then holds stale bytes until the caller writes it.
void CVector::openGap(std::size_t index) {
    std::memmove(m_data + index + 1, m_data + index, (m_size - index) * sizeof(Element));
    ++m_size;
}

// Releases nothing, so the caller must already have taken over the element at index. With 4
// elements and index 1, two move down.
void CVector::closeGap(std::size_t index) {
    std::memmove(m_data + index, m_data + index + 1, (m_size - index - 1) * sizeof(Element));
    --m_size;
}

// Takes ownership of the value, which the caller must not use or release afterwards.
CVector::Element CVector::Take(CValue* value) {
    Element e;
    e.type = value->getType();
    switch (e.type) {
    case VT_INT:
        e.i = static_cast<CIntValue*>(value)->value;
        break;
    case VT_FLOAT:
        e.f = static_cast<CFloatValue*>(value)->value;
        break;
    case VT_BOOL:
        e.b = static_cast<CBoolValue*>(value)->value;
        break;
    case VT_NULL:
        e.value = nullptr;
        break;
    default:
        e.value = value;
        // The element now owns this value, so it must skip the release below, which is for values
        // whose content was copied out.
        return e;
    }
    ReleaseValue(value);
    return e;
}

// Unlike Take, leaves the value with its owner; the element gets its own copy.
CVector::Element CVector::CopyOf(const CValue* value) {
    Element e;
    e.type = value->getType();
    switch (e.type) {
    case VT_INT:
        e.i = static_cast<const CIntValue*>(value)->value;
        break;
    case VT_FLOAT:
        e.f = static_cast<const CFloatValue*>(value)->value;
        break;
    case VT_BOOL:
        e.b = static_cast<const CBoolValue*>(value)->value;
        break;
    case VT_NULL:
        e.value = nullptr;
        break;
    default:
        e.value = g_valuePool->clone(value);
        break;
    }
    return e;
}

// Answers a new value that the caller has to release; the element is unchanged.
CValue* CVector::Copy(const Element& e) {
    switch (e.type) {
    case VT_INT:
        return g_valuePool->newInt(e.i);
    case VT_FLOAT:
        return g_valuePool->newFloat(e.f);
    case VT_BOOL:
        return g_valuePool->newBool(e.b);
    case VT_NULL:
        return g_valuePool->newNull();
    default:
        return g_valuePool->clone(e.value);
    }
}

// Hands an element out for good. A stored pointer is passed on as it is, so the caller must then
// overwrite or close the slot, or the value would have two owners.
CValue* CVector::Give(const Element& e) {
    return InPlace(e.type) ? Copy(e) : e.value;
}

void CVector::Drop(const Element& e) {
    if (!InPlace(e.type))
        ReleaseValue(e.value);
}

CVector::~CVector() {
    clear();
}

// The format must take two ints, the index and then the size.
void CVector::indexFailed(int index, const char* format) const {
    throw CScriptException(FormatText(format, index, static_cast<int>(m_size)));
}

CValue* CVector::get(int index) const {
    checkIndex(index, "Invalid index %d used while getting from vector(%d)");
    const Element& e = m_data[index];
    return e.type == VT_INT ? g_valuePool->newInt(e.i) : Copy(e);
}

CValue* CVector::set(int index, CValue* value) {
    checkIndex(index, "Invalid index %d used while setting to vector(%d)");
    Element& e = m_data[index];
    // The old element leaves before the slot is overwritten, and the caller becomes its owner.
    CValue* old = Give(e);
    e = Take(value);
    return old;
}

CValue* CVector::removeAt(int index) {
    checkIndex(index, "Invalid index %d used for removing from vector(%d)");
    CValue* old = Give(m_data[index]);
    closeGap(static_cast<std::size_t>(index));
    return old;
}

void CVector::insert(int index, CValue* value) {
    checkIndex(index, "Invalid index %d used for inserting to vector(%d)", true);
    // Room comes before Take, so if growing throws, the value still belongs to the caller and the
    // elements have not moved.
    reserveOneMore();
    openGap(static_cast<std::size_t>(index));
    m_data[index] = Take(value);
}

void CVector::pushBack(CValue* value) {
    reserveOneMore();
    append(Take(value));
}

int CVector::find(CValue* value) const {
    for (std::size_t i = 0; i < m_size; ++i) {
        // The comparison works on a copy so the stored element stays as it is (bool == changes
        // its left operand).
        ValueHolder left(Copy(m_data[i]));
        CValue* result = left->equal(value);
        // An operator may answer either operand or a new value, and only a new one is released
        // here: left has its own holder, and value belongs to the caller. For a bool element the
        // answer can be left itself.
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
    // Dropped only after the gap is closed, for the same reason as in clear: a release that
    // reaches this vector must not find the dead element.
    Element old = m_data[i];
    closeGap(static_cast<std::size_t>(i));
    Drop(old);
    return true;
}

void CVector::clear() {
    // The elements go back after the vector is emptied, so a value whose release reaches this
    // vector again finds it consistent.
    std::unique_ptr<Element, FreeBlock> old(m_data);
    std::size_t count = m_size;
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
    for (std::size_t i = 0; i < count; ++i)
        Drop(old.get()[i]);
}

// These ids are the case labels in invoke, invokePlain and invokeOther, so a changed id has to
// change there too.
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

// get, add and size are what loops over vectors call: they are answered here, in a function
// small enough to need little of a frame, and the others in invokeOther. add answers nothing: a
// call that uses the result gets null.
CValue* CVector::invoke(int id, ValueList* args) {
    switch (id) {
    case 2001: {
        checkParamCount(1, args, id);
        const CValue* index = (*args)[0];
        // An int index is read directly, which saves the virtual toInt call.
        return get(index->getType() == VT_INT ? static_cast<const CIntValue*>(index)->value : index->toInt());
    }
    case 2003:
        checkParamCount(1, args, id);
        addPlain((*args)[0]);
        return nullptr;
    case 2006:
        checkParamCount(0, args, id);
        return g_valuePool->newInt(static_cast<std::int32_t>(m_size));
    default:
        return invokeOther(id, args);
    }
}

// get of a number, boolean or null element at an int index in range, set and remove of such an
// element (both answer it: set stores a copy of any value in its place), add (which takes a copy
// of any value), and size.
bool CVector::invokePlain(int id, const CValue* const* args, std::size_t count, Number& result) {
    switch (id) {
    case 2001:
        return count == 1 && getPlain(args[0], result);
    case 2002:
        return count == 2 && setPlain(args[0], args[1], result);
    case 2003:
        if (count != 1)
            return false;
        // Stands for the null that a script gets from add.
        result.type = VT_NULL;
        return addPlain(args[0]);
    case 2004:
        return count == 1 && removePlain(args[0], result);
    case 2006:
        if (count != 0)
            return false;
        result = Number::Int(static_cast<std::int32_t>(m_size));
        return true;
    default:
        return CScriptObject::invokePlain(id, args, count, result);
    }
}

bool CVector::removePlain(const CValue* index, Number& old) {
    Element* e = plainElement(index, old);
    if (!e)
        return false;
    // The element's distance from the start of the block is its index. Nothing needs a release, as
    // a plain element owns no value.
    closeGap(static_cast<std::size_t>(e - m_data));
    return true;
}

bool CVector::addPlain(const CValue* value) {
    // Growing first matters: if it threw after CopyOf, a copied string or object value would have
    // no owner. The answer is true in each case, so invokePlain can pass it on.
    reserveOneMore();
    append(CopyOf(value));
    return true;
}

CValue* CVector::invokeOther(int id, ValueList* args) {
    switch (id) {
    case 2002: {
        checkParamCount(2, args, id);
        // The holder gives the copy back if the index conversion or the range check throws.
        ValueHolder copy(g_valuePool->clone((*args)[1]));
        CValue* old = set((*args)[0]->toInt(), copy.get());
        // The vector has taken the copy over by now, and Take may even have returned it to the
        // pool, so the holder must let go without releasing it.
        copy.release();
        return old;
    }
    case 2004:
        checkParamCount(1, args, id);
        return removeAt((*args)[0]->toInt());
    case 2005:
        checkParamCount(0, args, id);
        return g_valuePool->newBool(m_size == 0);
    // clear and insert answer nothing, as add does.
    case 2007:
        checkParamCount(0, args, id);
        clear();
        return nullptr;
    case 2008: {
        checkParamCount(2, args, id);
        // Guarded as in set: the holder owns the copy until insert has returned.
        ValueHolder copy(g_valuePool->clone((*args)[1]));
        insert((*args)[0]->toInt(), copy.get());
        copy.release();
        return nullptr;
    }
    case 2009:
        checkParamCount(1, args, id);
        return g_valuePool->newBool(contains((*args)[0]));
    case 2010:
        checkParamCount(1, args, id);
        return g_valuePool->newBool(removeValue((*args)[0]));
    default:
        // Ids not handled here belong to the base class.
        return CScriptObject::invoke(id, args);
    }
}

std::string& CVector::toString(std::string& text) const {
    text += "scripts::CVector{";
    // Lives until the function returns, so it covers the text of all the elements. A vector met
    // again inside itself is written as "scripts::CVector{...}".
    CContainerText nesting(this);
    if (nesting.isRepeat()) {
        text += "...}";
        return text;
    }
    for (std::size_t i = 0; i < m_size; ++i) {
        if (i)
            text += ',';
        const Element& e = m_data[i];
        switch (e.type) {
        case VT_INT:
            // A temporary on the stack writes the text, so the pool is not used for elements kept
            // in place.
            CIntValue(e.i).appendSourceText(text);
            break;
        case VT_FLOAT:
            CFloatValue(e.f).appendSourceText(text);
            break;
        case VT_BOOL:
            CBoolValue(e.b).appendSourceText(text);
            break;
        case VT_NULL:
            CNullValue().appendSourceText(text);
            break;
        default:
            e.value->appendSourceText(text);
            break;
        }
    }
    text += '}';
    return text;
}

} // namespace scripts
