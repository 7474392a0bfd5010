// Particle definition files: "Key = value;" lines read into a particle system, which then runs
// a few frames without a device so that what the file set is also simulated.
// Seeds: data/fx/*.par
// Reader: src/scene/particle_definition.cpp src/scene/gr_object_particle_system.cpp
// src/renderer/line_values.cpp
#include "core/core.h"
#include "renderer/graphic.h"
#include "support/fuzz_engine.h"

namespace {
std::int64_t g_now = 0;
std::int64_t FuzzClock() {
    return g_now;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    fuzz::PutDataFile("fuzz.par", data, size);
    graphic::CGrObjectParticleSystemInt system;
    g_now = 0;
    system.SetClock(1000, FuzzClock);
    try {
        system.Reset("fuzz.par");
    } catch (const COurException&) {
        return 0;
    }
    system.AddPlane({0, -1, 0});
    system.m_response = graphic::RESPONSE_BOUNCING;
    system.SetEnabled(true);
    for (int frame = 0; frame < 3; ++frame) {
        g_now += 100;
        system.Render(nullptr);
    }
    return 0;
}
