/*
 * Joins two kinds of ownership. The adapter lives by its own reference count, while the engine
 * stream belongs to it through a unique_ptr and so goes when the adapter goes. Callers on the
 * sound layer's side see only the SoundStream methods; engine code can still reach the stream
 * inside through GetWrapped.
 */
#pragma once
// The sound layer's stream interface over an engine stream, which it owns.
#include "core/core.h"
#include "platform/sound/sound_stream.h"

#include <atomic>
#include <memory>

namespace Audio {

class CAdapterToIStream final : public plat::sound::SoundStream {
public:
    explicit CAdapterToIStream(std::unique_ptr<CStream> wrapped) : m_wrapped(std::move(wrapped)) {}

    plat::sound::Result QueryInterface(plat::sound::StreamInterface which, SoundStream** out) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    plat::sound::Result Read(void* buffer, std::uint32_t count, std::uint32_t* read) override;
    plat::sound::Result Write(const void*, std::uint32_t, std::uint32_t*) override;
    plat::sound::Result Seek(std::int64_t move, int origin, std::uint64_t* newPosition) override;
    plat::sound::Result SetSize(std::uint64_t) override;
    plat::sound::Result CopyTo(SoundStream*, std::uint64_t) override;
    plat::sound::Result Commit(std::uint32_t) override;
    plat::sound::Result Revert() override;
    plat::sound::Result LockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override;
    plat::sound::Result UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override;
    plat::sound::Result Stat() override;
    plat::sound::Result Clone(SoundStream** out) override;

    // Lent, not given: the pointer dies with the adapter, so use it only while holding a
    // reference.
    CStream* GetWrapped() const { return m_wrapped.get(); }

private:
    // Private, so outside code cannot delete an adapter that others still count on.
    ~CAdapterToIStream() = default;
    // Starts at the creator's own reference; a new adapter needs no AddRef.
    std::atomic<std::uint32_t> m_count{1};
    std::unique_ptr<CStream> m_wrapped;
};

} // namespace Audio
