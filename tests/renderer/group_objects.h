#pragma once
// Scene objects for the group tests: a box at a position that draws a screen rectangle in one
// colour, and the calls the groups make on it, which also record the drawing order.
#include "platform/gfx/device.h"
#include "renderer/render_group.h"
#include "renderer/render_group_calls.h"

#include <string>
#include <vector>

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

    std::string name;
    int type;
    plat::math::Vector3 position;
    std::uint32_t color = 0xffffffff;
    int rect[4] = {0, 0, 0, 0}; // x, y, width, height on screen; empty draws nothing
    int facing = 0;
    bool moved = false;
    static inline int destroyed = 0;
};

class RecordingCalls : public graphic::CSceneObjectCalls {
public:
    std::vector<std::string> drawn;

    void RenderWithShader(graphic::CGroupableObject* object, plat::gfx::Device* device) override {
        if (!object->m_inView || !object->m_shown)
            return;
        Draw(static_cast<TestObject*>(object), device);
    }
    void FaceCamera(graphic::CGroupableObject*, const plat::math::Vector3&,
                    const plat::math::Vector3&) override {
        ++faced;
    }
    int GetFacingMode(graphic::CGroupableObject* o) override { return static_cast<TestObject*>(o)->facing; }
    void SetFacingMode(graphic::CGroupableObject* o, int f) override {
        static_cast<TestObject*>(o)->facing = f;
    }
    bool IsXFileFrame(graphic::CGroupableObject* o) override {
        return o->GetType() == graphic::OBJECT_XFILE_FRAME;
    }
    void RenderByGroup(graphic::CGroupableObject* o, plat::gfx::Device* device) override {
        Draw(static_cast<TestObject*>(o), device);
    }
    bool GetMovedFlag(graphic::CGroupableObject* o) override { return static_cast<TestObject*>(o)->moved; }
    void ClearMovedFlag(graphic::CGroupableObject* o) override { static_cast<TestObject*>(o)->moved = false; }
    plat::math::Vector3 GetFrameSortPosition(graphic::CGroupableObject* o) override {
        return static_cast<TestObject*>(o)->position;
    }
    void RenderShadowVolumes() override { drawn.push_back("shadows"); }

    int faced = 0;

private:
    void Draw(TestObject* o, plat::gfx::Device* device);
};

inline void RecordingCalls::Draw(TestObject* o, plat::gfx::Device* device) {
    drawn.push_back(o->name);
    if (o->rect[2] <= 0 || !device)
        return;
    struct V {
        float x, y, z, rhw;
        std::uint32_t c;
    };
    const float x0 = float(o->rect[0]), y0 = float(o->rect[1]);
    const float x1 = x0 + float(o->rect[2]), y1 = y0 + float(o->rect[3]);
    const V v[4] = {{x0, y0, 0.5f, 1, o->color},
                    {x1, y0, 0.5f, 1, o->color},
                    {x0, y1, 0.5f, 1, o->color},
                    {x1, y1, 0.5f, 1, o->color}};
    device->SetTexture(0, nullptr);
    device->SetFVF(plat::gfx::FVF_XYZRHW | plat::gfx::FVF_DIFFUSE);
    device->DrawPrimitiveUP(plat::gfx::PT_TRIANGLESTRIP, 2, v, sizeof(V));
}
