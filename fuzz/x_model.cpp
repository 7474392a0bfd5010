// Models read from X files: the frame tree with its transforms, meshes and materials, and the
// animation sets, which then play a few steps, are picked with a ray and list their frames.
// Seeds: tests/data/scene/units/*.x tests/data/xfiles/*.x tests/data/xfiles/*.X data/models/*.x
// Reader: src/scene/gr_object_xfile_load.cpp src/scene/gr_object_xfile_frame_animator.cpp
// src/scene/gr_object_xfile_frame.cpp src/scene/gr_object_xfile_paths.cpp
// Options: -max_len=16384
#include "core/core.h"
#include "renderer/graphic.h"
#include "support/fuzz_engine.h"

namespace {
std::uint32_t g_now = 0;
std::uint32_t FuzzClock() {
    return g_now;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InputServices services;
    fuzz::PutDataFile("fuzz.x", data, size);
    CFileCache files(1 << 24);
    CMeshCache meshes;
    g_fileCache = &files;
    g_meshCache = &meshes;
    {
        graphic::CGrObjectXFile model;
        model.Load(nullptr, "fuzz.x", true, false);
        if (graphic::CGrObjectXFileAnimator* animator = model.GetAnimator()) {
            animator->SetClock(FuzzClock);
            animator->Play();
            for (int step = 0; step < 3; ++step) {
                g_now += 700;
                animator->Update();
            }
            animator->SetDirection(1);
            animator->Seek(0xffffffffu);
            animator->Update();
            (void)animator->GetFrame();
        }
        std::vector<plat::math::Vector3> points;
        std::vector<plat::math::Vector2> coordinates;
        int count = 0;
        model.Intersect({0, 0, -100}, {0, 0, 1}, &points, &coordinates, &count);
        (void)model.GetFrameNames();
    }
    g_meshCache = nullptr;
    g_fileCache = nullptr;
    return 0;
}
