#pragma once
// A script vector: a growable sequence of values.
#include "scripts/script_object.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace scripts {

class CVector : public CScriptObject {
public:
    CVector() = default;
    const char* GetClassName() const override { return "scripts::CVector"; }
    ~CVector() override;
    CValue* invoke(int id, ValueList* args) override;
    bool invokePlain(int id, const CValue* const* args, std::size_t count, Number& result) override;
    std::string& toString(std::string& text) const override;
    void registerMethods() override;

    std::size_t size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    CValue* get(int index) const;
    CValue* set(int index, CValue* value);
    CValue* removeAt(int index);
    void insert(int index, CValue* value);
    void pushBack(CValue* value);
    bool contains(CValue* value) const;
    bool removeValue(CValue* value);
    void clear();

    // The methods a loop over a vector calls, answered as invokePlain answers them (false, with
    // nothing done, where it does not): get of a number, boolean or null element at an int index
    // in range; set and remove of such an element, which answer it (set stores a copy of any value
    // in its place); add of a copy of any value; and size.
    bool getPlain(const CValue* index, Number& result) const {
        if (index->getType() != VT_INT)
            return false;
        auto i = static_cast<std::uint32_t>(static_cast<const CIntValue*>(index)->value);
        return i < m_size && PlainElement(m_data[i], result);
    }
    bool setPlain(const CValue* index, const CValue* value, Number& old) {
        Element* e = plainElement(index, old);
        if (!e)
            return false;
        switch (value->getType()) {
        case VT_INT:
            e->type = VT_INT;
            e->i = static_cast<const CIntValue*>(value)->value;
            return true;
        case VT_FLOAT:
            e->type = VT_FLOAT;
            e->f = static_cast<const CFloatValue*>(value)->value;
            return true;
        default:
            *e = CopyOf(value);
            return true;
        }
    }
    [[gnu::noinline]] bool removePlain(const CValue* index, Number& old);
    [[gnu::noinline]] bool addPlain(const CValue* value);

private:
    // invoke for the methods it does not answer itself.
    [[gnu::noinline]] CValue* invokeOther(int id, ValueList* args);

    // One element. Numbers, booleans and null are kept in place, so a vector of numbers is one
    // block of memory and storing or reading one allocates nothing; text, objects and lists are
    // kept as the value itself, owned by the vector.
    struct Element {
        ValueType type;
        union {
            std::int32_t i;
            float f;
            bool b;
            CValue* value;
        };
    };
    static bool InPlace(ValueType type) {
        return type == VT_INT || type == VT_FLOAT || type == VT_BOOL || type == VT_NULL;
    }
    // The element for a value taken over: one kept in place goes back to the pool at once.
    static Element Take(CValue* value);
    // The element for a copy of the value, as the script methods store it.
    static Element CopyOf(const CValue* value);
    // A new value equal to the element (the caller owns it).
    static CValue* Copy(const Element& e);
    // The element's value handed over to the caller: made anew for one kept in place.
    static CValue* Give(const Element& e);
    // Gives back what the element owns.
    static void Drop(const Element& e);
    // The number, boolean or null of an element kept in place; false for any other.
    static bool PlainElement(const Element& e, Number& result) {
        result.type = e.type;
        switch (e.type) {
        case VT_INT:
            result.i = e.i;
            return true;
        case VT_FLOAT:
            result.f = e.f;
            return true;
        case VT_BOOL:
            result.i = e.b ? 1 : 0;
            return true;
        case VT_NULL:
            return true;
        default:
            return false;
        }
    }
    // The element an int index in range names, when it is kept in place, with its number in
    // `number`; none otherwise.
    Element* plainElement(const CValue* index, Number& number) {
        if (index->getType() != VT_INT)
            return nullptr;
        auto i = static_cast<std::uint32_t>(static_cast<const CIntValue*>(index)->value);
        return i < m_size && PlainElement(m_data[i], number) ? m_data + i : nullptr;
    }

    int find(CValue* value) const;
    // Throws the message of the format, with the index and the count, when the index is not
    // that of an element (for an insertion: not up to the count).
    void checkIndex(int index, const char* format, bool forInsert = false) const {
        std::size_t limit = m_size + (forInsert ? 1 : 0);
        if (index < 0 || static_cast<std::size_t>(index) >= limit)
            indexFailed(index, format);
    }
    [[noreturn]] void indexFailed(int index, const char* format) const;

    // The elements are one block of m_capacity, the first m_size in use. It grows by doubling
    // through realloc, which extends the block in place where the memory after it is free (as
    // it mostly is for a vector filled by adds) instead of copying it into fresh pages and
    // giving the old ones back. Elements are moved as bytes: none knows its own address.
    static_assert(std::is_trivially_copyable_v<Element>, "elements are moved as bytes");
    // Room for one more element: throws std::bad_alloc, with the vector unchanged, when there
    // is none to be had.
    void reserveOneMore() {
        if (m_size == m_capacity) [[unlikely]]
            grow();
    }
    void grow();
    // Appends an element; there is room for it.
    void append(const Element& e) { m_data[m_size++] = e; }
    // Moves the elements from index on one place up or down.
    void openGap(std::size_t index);
    void closeGap(std::size_t index);

    Element* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace scripts
