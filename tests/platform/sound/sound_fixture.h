#pragma once
// What a loopback device rendered, with the wave files and measurements of wave_fixture.h.
#include "platform/sound/performance.h"
#include "platform/sound/wave_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace soundtest {

inline Mix Render(plat::sound::Performance& p, double seconds) {
    Mix m;
    auto frames = static_cast<std::uint32_t>(seconds * p.GetSampleRate());
    m.samples.resize(std::size_t(frames) * 2);
    p.RenderLoopback(m.samples.data(), frames);
    return m;
}

} // namespace soundtest
