#pragma once
// The OpenAL objects of a performance, and the scope in which its lock is held with its context
// current on the calling thread. Private to the sound layer.
#include "platform/sound/performance.h"

#include <AL/alc.h>
#include <AL/alext.h>

#include <mutex>

namespace plat::sound {

struct Performance::Impl {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    PFNALCSETTHREADCONTEXTPROC setThreadContext = nullptr;
    LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
};

// Holds the performance's lock with its context current on this thread.
class PerformanceScope {
public:
    explicit PerformanceScope(const Performance& p, Performance::Impl* impl)
        : m_lock(p.m_mutex), m_impl(impl) {
        if (m_impl && m_impl->context)
            m_impl->setThreadContext(m_impl->context);
    }
    ~PerformanceScope() {
        if (m_impl && m_impl->context)
            m_impl->setThreadContext(nullptr);
    }
    PerformanceScope(const PerformanceScope&) = delete;
    PerformanceScope& operator=(const PerformanceScope&) = delete;

private:
    std::unique_lock<std::recursive_mutex> m_lock;
    Performance::Impl* m_impl;
};

} // namespace plat::sound
