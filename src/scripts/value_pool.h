#pragma once
// The one allocator of script values: a short first-in first-out free list per type, so the
// temporaries of expression evaluation are recycled rather than allocated.
#include "scripts/value.h"

#include <string>

namespace scripts {

class CValuePool {
public:
    static constexpr std::size_t kMaxFree = 10;

    CValuePool() = default;
    virtual ~CValuePool();
    virtual const char* GetClassName() const { return "scripts::CValuePool"; }
    CValuePool(const CValuePool&) = delete;
    CValuePool& operator=(const CValuePool&) = delete;

    // The plain number and boolean cases are inline: expression evaluation makes and gives
    // back one of these for nearly every operator.
    CIntValue* newInt(std::int32_t value) {
        if (CValue* v = take(VT_INT)) {
            auto* i = static_cast<CIntValue*>(v);
            i->value = value;
            return i;
        }
        return new CIntValue(value);
    }
    CFloatValue* newFloat(float value) {
        if (CValue* v = take(VT_FLOAT)) {
            auto* f = static_cast<CFloatValue*>(v);
            f->value = value;
            return f;
        }
        return new CFloatValue(value);
    }
    CStringValue* newString(const std::string& text);
    CStringValue* newString(std::string&& text);
    CBoolValue* newBool(bool value) {
        if (CValue* v = take(VT_BOOL)) {
            auto* b = static_cast<CBoolValue*>(v);
            b->value = value;
            return b;
        }
        return new CBoolValue(value);
    }
    CObjectValue* newObject(CScriptObject* object);
    CListValue* newList(CListWrapper* wrapper);
    CNullValue* newNull();
    CValue* newValue(int type);
    // Numbers and booleans are copied inline: containers and properties answer copies of them
    // on every read.
    CValue* clone(const CValue* value) {
        if (value) {
            switch (value->getType()) {
            case VT_INT:
                return newInt(static_cast<const CIntValue*>(value)->value);
            case VT_FLOAT:
                return newFloat(static_cast<const CFloatValue*>(value)->value);
            case VT_BOOL:
                return newBool(static_cast<const CBoolValue*>(value)->value);
            case VT_STRING:
                return newString(static_cast<const CStringValue*>(value)->value);
            default:
                break;
            }
        }
        return cloneOther(value);
    }
    void release(CValue* value) {
        if (!value)
            return;
        int type = value->getType();
        if (type == VT_STRING || type == VT_OBJECT || type == VT_LIST) {
            releaseHolder(value, type);
            return;
        }
        if (type < 0 || type >= kValueTypeCount || m_free[type].full()) {
            delete value;
            return;
        }
        m_free[type].push(value);
    }
    // As release, for a value known to hold no text, object or list.
    void releasePlain(CValue* value) {
        FreeList& q = m_free[value->getType()];
        if (q.full())
            delete value;
        else
            q.push(value);
    }
    std::string& printStatistics(std::string& text) const;

    std::size_t freeCount(int type) const { return m_free[type].count; }

private:
    // A first-in first-out queue of at most kMaxFree values in a ring.
    struct FreeList {
        CValue* items[kMaxFree] = {};
        std::size_t head = 0;
        std::size_t count = 0;
        bool full() const { return count >= kMaxFree; }
        // Wrap-around by comparison: this runs for every temporary, a division is too dear.
        void push(CValue* v) {
            std::size_t tail = head + count;
            if (tail >= kMaxFree)
                tail -= kMaxFree;
            items[tail] = v;
            ++count;
        }
        CValue* pop() {
            CValue* v = items[head];
            if (++head == kMaxFree)
                head = 0;
            --count;
            return v;
        }
    };

    // clone for objects, lists, null and none.
    CValue* cloneOther(const CValue* value);
    // Gives back a value that holds text, an object or a list.
    void releaseHolder(CValue* value, int type);

    CValue* take(int type) {
        FreeList& q = m_free[type];
        return q.count ? q.pop() : nullptr;
    }

    FreeList m_free[kValueTypeCount];
};

extern CValuePool* g_valuePool;

// Gives a value back to the pool, or deletes it when there is no pool.
inline void ReleaseValue(CValue* value) {
    if (g_valuePool)
        g_valuePool->release(value);
    else
        delete value;
}

// Gives back every value of a list and empties it.
inline void ReleaseValues(ValueList& values) {
    for (CValue* v : values)
        ReleaseValue(v);
    values.clear();
}

// Holds a value until it goes out of scope, then gives it back.
class ValueHolder {
public:
    explicit ValueHolder(CValue* value = nullptr) : m_value(value) {}
    ~ValueHolder() { ReleaseValue(m_value); }
    ValueHolder(const ValueHolder&) = delete;
    ValueHolder& operator=(const ValueHolder&) = delete;
    CValue* get() const { return m_value; }
    CValue* operator->() const { return m_value; }
    CValue* release() {
        CValue* v = m_value;
        m_value = nullptr;
        return v;
    }
    void reset(CValue* value) {
        if (value != m_value)
            ReleaseValue(m_value);
        m_value = value;
    }

private:
    CValue* m_value;
};

// Holds an argument list and gives every value back when it goes.
class ValueListHolder {
public:
    ValueListHolder() = default;
    ~ValueListHolder() { ReleaseValues(values); }
    ValueListHolder(const ValueListHolder&) = delete;
    ValueListHolder& operator=(const ValueListHolder&) = delete;
    ValueList values;
};

} // namespace scripts
