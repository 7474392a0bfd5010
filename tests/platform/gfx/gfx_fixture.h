/*
 * Gives each test its own 64 by 64 window and device, so device state from one test can't reach
 * the next. A test draws through the device or the helpers, then reads pixels back and compares
 * them exactly or with a tolerance. The device is released before its window is destroyed.
 */
#pragma once
// A headless window with a device on it, and helpers to draw and read pixels.
#include "platform/gfx/device.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace gfxtest {

using namespace plat::gfx;

struct ColorVertex {
    float x, y, z;
    std::uint32_t color;
};

// The field order matches FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1, which DrawScreenQuad sets.
struct ScreenVertex {
    float x, y, z, rhw;
    std::uint32_t color;
    float u, v;
};

struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
};

class GfxTest : public ::testing::Test {
protected:
    // Tests use fixed pixel positions such as (32, 32) for the centre, so changing the size breaks
    // them.
    static constexpr unsigned kWidth = 64, kHeight = 64;

    void SetUp() override {
        ASSERT_TRUE(plat::window::EnsureVideo());
        plat::window::WindowDesc desc;
        desc.title = "gfx test";
        desc.width = int(kWidth);
        desc.height = int(kHeight);
        desc.native = true;
        desc.openGL = true;
        m_window = plat::window::Window::Create(desc, nullptr);
        ASSERT_NE(m_window, nullptr);
        PresentParameters pp;
        pp.windowed = true;
        ASSERT_EQ(Device::Create(m_window, CREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), S_OK);
    }

    void TearDown() override {
        // TearDown also runs after a failed SetUp, when either pointer may still be null.
        if (device) {
            // A count above zero means that something still holds a reference to the device.
            EXPECT_EQ(device->Release(), 0u);
        }
        if (m_window)
            m_window->Destroy();
    }

    // Copies the whole back buffer on each call; at() throws if the position lies past its end.
    std::uint32_t Pixel(unsigned x, unsigned y) {
        std::vector<std::uint32_t> px;
        unsigned w = 0, h = 0;
        EXPECT_TRUE(device->ReadBackBuffer(px, w, h));
        return px.at(std::size_t(y) * w + x);
    }

    // Two triangles covering the screen in pre-transformed coordinates.
    void DrawScreenQuad(std::uint32_t color, float z = 0.5f, float x0 = 0, float y0 = 0, float x1 = kWidth,
                        float y1 = kHeight) {
        // Pixel centres lie on whole coordinates, so edges at -0.5 and 63.5 cover pixels 0 to 63
        // exactly.
        ScreenVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, z, 1, color, 0, 0},
                             {x1 - 0.5f, y0 - 0.5f, z, 1, color, 1, 0},
                             {x0 - 0.5f, y1 - 0.5f, z, 1, color, 0, 1},
                             {x1 - 0.5f, y1 - 0.5f, z, 1, color, 1, 1}};
        device->SetFVF(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1);
        ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)), S_OK);
    }

    // The caller owns the returned texture and must release it; the surface reference is dropped
    // here.
    Texture* SolidTexture(std::uint32_t argb, unsigned size = 4, Format format = plat::image::FMT_A8R8G8B8) {
        Texture* t = nullptr;
        EXPECT_EQ(device->CreateTexture(size, size, 1, 0, format, POOL_MANAGED, &t), S_OK);
        Surface* s = nullptr;
        t->GetSurfaceLevel(0, &s);
        s->WriteArgb(std::vector<std::uint32_t>(std::size_t(size) * size, argb));
        s->Release();
        return t;
    }

    Device* device = nullptr;
    plat::window::Window* m_window = nullptr;
};

// Channel-wise comparison with a tolerance.
inline ::testing::AssertionResult ColorNear(std::uint32_t actual, std::uint32_t expected, int tolerance = 2) {
    // Compares blue, green, red and alpha in turn: with a tolerance of 2, 0x82 matches 0x80 and
    // 0x83 does not.
    for (int s = 0; s < 32; s += 8) {
        int a = int((actual >> s) & 255), e = int((expected >> s) & 255);
        if (std::abs(a - e) > tolerance) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "0x%08x vs expected 0x%08x", actual, expected);
            return ::testing::AssertionFailure() << buf;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace gfxtest
