#pragma once
// Scene objects for the group tests: a box at a position that draws a screen rectangle in one
// colour and records, in the log the test gives it, what the groups asked of it.
#include "platform/gfx/device.h"
#include "renderer/render_group.h"
#include "scene/volume_manager.h"

#include <string>
#include <vector>

// What the groups drew, in order, and how often they turned an object to the camera.
struct DrawLog {
    std::vector<std::string> drawn;
    int faced = 0;
};

struct TestObject : graphic::CGroupableObject {
    TestObject(std::string n, plat::math::Vector3 p, int t = 1) : name(std::move(n)), type(t) { MoveTo(p); }
    ~TestObject() override { ++destroyed; }
    int GetType() override { return type; }
    plat::math::Vector3 GetPosition() override { return position; }
    void MoveTo(plat::math::Vector3 p) {
        position = p;
        SetBox(p - plat::math::Vector3{0.5f, 0.5f, 0.5f}, p + plat::math::Vector3{0.5f, 0.5f, 0.5f});
        m_changed = true;
    }

    void Render(plat::gfx::Device* device) override;
    void FaceCamera(const plat::math::Vector3&, const plat::math::Vector3&) override {
        if (log)
            ++log->faced;
    }
    int GetFacingMode() override { return facing; }
    void SetFacingMode(int f) override { facing = f; }
    void RenderByGroup(plat::gfx::Device* device) override { Render(device); }
    bool GetMovedFlag() override { return moved; }
    void ClearMovedFlag() override { moved = false; }
    void GetCenter(plat::math::Vector3* center) override { *center = position; }

    std::string name;
    int type;
    plat::math::Vector3 position;
    std::uint32_t color = 0xffffffff;
    int rect[4] = {0, 0, 0, 0}; // x, y, width, height on screen; empty draws nothing
    int facing = 0;
    bool moved = false;
    static inline int destroyed = 0;
    // Where every test object records; null records nothing.
    static inline DrawLog* log = nullptr;
};

// The shadow step records itself in the log while the test installs it.
class RecordingVolumes : public graphic::CVolumeManager {
public:
    explicit RecordingVolumes(DrawLog& log) : m_log(log) {}
    void Render() override { m_log.drawn.push_back("shadows"); }

private:
    DrawLog& m_log;
};

inline void TestObject::Render(plat::gfx::Device* device) {
    if (log)
        log->drawn.push_back(name);
    if (rect[2] <= 0 || !device)
        return;
    struct V {
        float x, y, z, rhw;
        std::uint32_t c;
    };
    const float x0 = float(rect[0]), y0 = float(rect[1]);
    const float x1 = x0 + float(rect[2]), y1 = y0 + float(rect[3]);
    const V v[4] = {{x0, y0, 0.5f, 1, color},
                    {x1, y0, 0.5f, 1, color},
                    {x0, y1, 0.5f, 1, color},
                    {x1, y1, 0.5f, 1, color}};
    device->SetTexture(0, nullptr);
    device->SetFVF(plat::gfx::FVF_XYZRHW | plat::gfx::FVF_DIFFUSE);
    device->DrawPrimitiveUP(plat::gfx::PT_TRIANGLESTRIP, 2, v, sizeof(V));
}
