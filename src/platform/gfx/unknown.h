#pragma once
// Reference counting of device objects: created with one reference, destroyed by the last Release.
#include <atomic>

namespace plat::gfx {

class Unknown {
public:
    Unknown() = default;
    Unknown(const Unknown&) = delete;
    Unknown& operator=(const Unknown&) = delete;

    unsigned long AddRef() { return static_cast<unsigned long>(++m_refs); }
    unsigned long Release() {
        long left = --m_refs;
        if (left == 0)
            delete this;
        return static_cast<unsigned long>(left < 0 ? 0 : left);
    }

protected:
    virtual ~Unknown() = default;

private:
    std::atomic<long> m_refs{1};
};

// Releases a pointer and clears it.
template <class T> void SafeRelease(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}

} // namespace plat::gfx
