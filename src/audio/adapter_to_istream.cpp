/*
 * Presents a CStream as a SoundStream that can be read, moved and cloned. Read, Seek and Clone
 * catch what the wrapped stream throws and answer with a result code, so no exception from it
 * reaches the caller. A reference count governs the adapter's lifetime, and the operations that
 * would write, resize, copy or lock answer kNotImplemented.
 */
#include "audio/adapter_to_istream.h"

#include <new>

namespace Audio {

using namespace plat::sound;

namespace {
constexpr std::int64_t kSeekLimit = std::int64_t(1) << 30;
}

Result CAdapterToIStream::QueryInterface(StreamInterface which, SoundStream** out) {
    if (!out)
        return kPointer;
    switch (which) {
    case StreamInterface::Unknown:
    case StreamInterface::SequentialStream:
    case StreamInterface::Stream:
        // The caller receives a reference of its own and has to Release it.
        AddRef();
        *out = this;
        return kOk;
    }
    *out = nullptr;
    return kNoInterface;
}

std::uint32_t CAdapterToIStream::AddRef() {
    return ++m_count;
}

std::uint32_t CAdapterToIStream::Release() {
    // Kept in a local because m_count no longer exists after the delete.
    std::uint32_t left = --m_count;
    if (left == 0)
        delete this;
    return left;
}

Result CAdapterToIStream::Read(void* buffer, std::uint32_t count, std::uint32_t* read) {
    std::uint32_t got = 0;
    try {
        got = m_wrapped->Read(buffer, count);
    } catch (...) {
        if (read)
            *read = 0;
        return kFail;
    }
    if (read)
        *read = got;
    // A short read counts as a failure although its bytes were delivered: 60 of 100 sets read to
    // 60 and returns kFail.
    return got == count ? kOk : kFail;
}

Result CAdapterToIStream::Write(const void*, std::uint32_t, std::uint32_t*) {
    return kNotImplemented;
}

Result CAdapterToIStream::Seek(std::int64_t move, int origin, std::uint64_t* newPosition) {
    // Checked before the stream moves; within 2^30 either way the cast to 32 bits loses nothing.
    if (move < -kSeekLimit || move > kSeekLimit)
        return kFail;
    try {
        m_wrapped->Seek(static_cast<std::int32_t>(move), origin);
        if (newPosition)
            *newPosition = m_wrapped->Tell();
    } catch (...) {
        return kFail;
    }
    return kOk;
}

Result CAdapterToIStream::SetSize(std::uint64_t) {
    return kNotImplemented;
}

Result CAdapterToIStream::CopyTo(SoundStream*, std::uint64_t) {
    return kNotImplemented;
}

Result CAdapterToIStream::Commit(std::uint32_t) {
    return kNotImplemented;
}

Result CAdapterToIStream::Revert() {
    return kNotImplemented;
}

Result CAdapterToIStream::LockRegion(std::uint64_t, std::uint64_t, std::uint32_t) {
    return kNotImplemented;
}

Result CAdapterToIStream::UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t) {
    return kNotImplemented;
}

Result CAdapterToIStream::Stat() {
    return kNotImplemented;
}

Result CAdapterToIStream::Clone(SoundStream** out) {
    if (!out)
        return kPointer;
    *out = nullptr;
    std::unique_ptr<CStream> clone;
    try {
        clone = m_wrapped->Clone();
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    } catch (...) {
        return kFail;
    }
    // The nothrow form gives null when memory runs out, so the failure becomes a result code and
    // *out stays null.
    auto* adapter = new (std::nothrow) CAdapterToIStream(std::move(clone));
    if (!adapter)
        return kOutOfMemory;
    *out = adapter;
    return kOk;
}

} // namespace Audio
