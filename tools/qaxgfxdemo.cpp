// Draws a small lit, textured, fogged scene with a sprite on top and saves a screenshot:
//   qaxgfxdemo [screenshot.png|.bmp|.jpg|.dds] [frames]
// With a display the window is shown for the given number of frames (default 1).
#include "platform/gfx/device.h"
#include "platform/gfx/sprite.h"
#include "platform/gfx/texture_io.h"
#include "platform/math/matrix.h"
#include "platform/window/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

using namespace plat::gfx;
using namespace plat::math;

namespace {

constexpr unsigned kWidth = 320, kHeight = 240;
// Serves as both clear colour and fog colour, so the distant floor fades into the background
// without a visible edge.
constexpr Color kFog = 0xff8090a0;

// The field order has to match the FVF given before drawing: position, normal, one texture
// coordinate pair. The size of the struct is the stride.
struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

// Fills each mip level from the same formula scaled to its own size, so a square is 8 texels wide
// at width 64 and a single texel at width 8. Returns null if the texture cannot be created;
// otherwise the caller has to release it.
Texture* Checker(Device* device, unsigned size, Color a, Color b) {
    Texture* t = nullptr;
    if (Failed(device->CreateTexture(size, size, 0, 0, plat::image::FMT_A8R8G8B8, POOL_MANAGED, &t)))
        return nullptr;
    for (unsigned level = 0; level < t->GetLevelCount(); ++level) {
        SurfaceDesc d;
        t->GetLevelDesc(level, &d);
        LockedRect lr;
        t->LockRect(level, &lr, nullptr, 0);
        for (unsigned y = 0; y < d.height; ++y) {
            // The pitch counts bytes and may exceed width * 4, so the row address is worked out in
            // bytes before the cast.
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch);
            for (unsigned x = 0; x < d.width; ++x)
                row[x] = ((x * 8 / d.width + y * 8 / d.height) & 1) ? a : b;
        }
        t->UnlockRect(level);
    }
    return t;
}

// A single-level texture with an opaque yellow border 4 texels wide around black at alpha 0x40,
// about a quarter opaque, so the scene shows through the middle when blended.
Texture* Frame(Device* device) {
    Texture* t = nullptr;
    if (Failed(device->CreateTexture(32, 32, 1, 0, plat::image::FMT_A8R8G8B8, POOL_MANAGED, &t)))
        return nullptr;
    LockedRect lr;
    t->LockRect(0, &lr, nullptr, 0);
    for (unsigned y = 0; y < 32; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch);
        for (unsigned x = 0; x < 32; ++x)
            row[x] = (x < 4 || y < 4 || x >= 28 || y >= 28) ? 0xffffff00 : 0x40000000;
    }
    t->UnlockRect(0);
    return t;
}

// Splits the quad along a-c into two triangles with one flat normal, which is why corners are not
// shared between quads. For the floor, b - a = (40, 0, 0) and c - a = (40, 0, -45) give a cross
// product of (0, 1800, 0), so it faces up. A uvScale above 1 repeats the texture.
void AddQuad(std::vector<Vertex>& out, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
             float uvScale) {
    // a-b-c-d clockwise seen from the side the normal points to.
    Vector3 n = Vec3Normalize(Vec3Cross(b - a, c - a));
    Vertex va{a.x, a.y, a.z, n.x, n.y, n.z, 0, 0}, vb{b.x, b.y, b.z, n.x, n.y, n.z, uvScale, 0};
    Vertex vc{c.x, c.y, c.z, n.x, n.y, n.z, uvScale, uvScale}, vd{d.x, d.y, d.z, n.x, n.y, n.z, 0, uvScale};
    out.insert(out.end(), {va, vb, vc, va, vc, vd});
}

// A floor and a box without back or bottom: five quads, so 30 vertices. The front faces -z, where
// the camera stands.
std::vector<Vertex> Scene() {
    std::vector<Vertex> v;
    AddQuad(v, {-20, 0, 40}, {20, 0, 40}, {20, 0, -5}, {-20, 0, -5}, 12); // floor
    const float s = 1.0f, h = 2.0f;
    AddQuad(v, {-s, h, -s}, {s, h, -s}, {s, 0, -s}, {-s, 0, -s}, 1); // front
    AddQuad(v, {-s, h, s}, {s, h, s}, {s, h, -s}, {-s, h, -s}, 1);   // top
    AddQuad(v, {s, h, -s}, {s, h, s}, {s, 0, s}, {s, 0, -s}, 1);     // right
    AddQuad(v, {-s, h, s}, {-s, h, -s}, {-s, 0, -s}, {-s, 0, s}, 1); // left
    return v;
}

// Render states take 32-bit integers, but the fog distances are read as floats, so the bit pattern
// has to be passed: 6.0f becomes 0x40c00000. A plain conversion would pass the integer 6.
std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

} // namespace

int main(int argc, char** argv) {
    std::string out = argc > 1 ? argv[1] : "gfxdemo.png";
    // atoi gives 0 for text that is not a number, so that, 0 and negative counts all become one
    // frame. The save below relies on at least one pass of the loop.
    int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    if (!plat::window::EnsureVideo()) {
        std::fprintf(stderr, "no video\n");
        return 1;
    }
    plat::window::WindowDesc wd;
    wd.title = "Qax graphics demo";
    wd.width = int(kWidth);
    wd.height = int(kHeight);
    wd.native = true;
    wd.openGL = true;
    wd.visible = !plat::window::IsOffscreen();
    plat::window::Window* window = plat::window::Window::Create(wd, nullptr);
    if (!window) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    PresentParameters pp;
    pp.windowed = true;
    Device* device = nullptr;
    HRESULT hr = Device::Create(window, CREATE_HARDWARE_VERTEXPROCESSING, &pp, &device);
    if (Failed(hr)) {
        std::fprintf(stderr, "device creation failed: %x\n", unsigned(hr));
        window->Destroy();
        return 1;
    }
    Texture* checker = Checker(device, 64, 0xffd0d0d0, 0xff406080);
    Texture* frame = Frame(device);
    Sprite* sprite = nullptr;
    Sprite::Create(device, &sprite);
    std::vector<Vertex> scene = Scene();

    for (int i = 0; i < frames; ++i) {
        device->BeginScene();
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, kFog, 1.0f, 0);
        // One matrix turns floor and box together, by 0.02 radians more each frame.
        Matrix world = MatrixRotationY(0.4f + 0.02f * float(i));
        Matrix view = MatrixLookAtLH({0, 3, -7}, {0, 0.5f, 0}, {0, 1, 0});
        // The cast matters: 320 / 240 in integers would be 1 instead of 4/3.
        Matrix proj = MatrixPerspectiveFovLH(std::numbers::pi_v<float> / 4, float(kWidth) / kHeight, 1, 60);
        device->SetTransform(TS_WORLD, &world);
        device->SetTransform(TS_VIEW, &view);
        device->SetTransform(TS_PROJECTION, &proj);
        Light sun;
        sun.type = LIGHT_DIRECTIONAL;
        sun.diffuse = {1, 0.95f, 0.85f, 1};
        sun.direction = {-0.4f, -1, 0.6f};
        device->SetLight(0, &sun);
        device->LightEnable(0, true);
        device->SetRenderState(RS_AMBIENT, 0xff404040);
        Material m;
        m.diffuse = {1, 1, 1, 1};
        m.ambient = {1, 1, 1, 1};
        device->SetMaterial(&m);
        device->SetRenderState(RS_FOGENABLE, 1);
        device->SetRenderState(RS_FOGCOLOR, kFog);
        device->SetRenderState(RS_FOGTABLEMODE, FOG_LINEAR);
        // The point looked at is about 7.4 units from the eye, so it gets only some 4% fog: (7.4 -
        // 6) / 34. From 40 units on, only the fog colour is left.
        device->SetRenderState(RS_FOGSTART, Bits(6));
        device->SetRenderState(RS_FOGEND, Bits(40));
        device->SetTexture(0, checker);
        for (SamplerState s : {SAMP_MINFILTER, SAMP_MAGFILTER, SAMP_MIPFILTER})
            device->SetSamplerState(0, s, TEXF_LINEAR);
        device->SetFVF(FVF_XYZ | FVF_NORMAL | FVF_TEX1);
        device->DrawPrimitiveUP(PT_TRIANGLELIST, unsigned(scene.size() / 3), scene.data(), sizeof(Vertex));

        // Drawn after the scene but inside the same BeginScene and EndScene pair, which puts it on
        // top.
        sprite->Begin(SPRITE_ALPHABLEND);
        Vector3 at(8, 8, 0);
        sprite->Draw(frame, nullptr, nullptr, &at, 0xffffffff);
        sprite->End();
        device->EndScene();
        // The last frame is saved before Present, since the back buffer's contents need not
        // survive presenting.
        if (i + 1 == frames) {
            Surface* bb = nullptr;
            device->GetBackBuffer(0, 0, 0, &bb);
            std::string ext = out.size() >= 4 ? out.substr(out.size() - 4) : "";
            // Compares the last four characters, case included: "shot.PNG", "shot.jpeg" and names
            // without an extension are all saved as DDS.
            FileFormat kind = ext == ".bmp"   ? plat::image::IFF_BMP
                              : ext == ".png" ? plat::image::IFF_PNG
                              : ext == ".jpg" ? plat::image::IFF_JPG
                                              : plat::image::IFF_DDS;
            hr = SaveSurfaceToFile(out, kind, bb, nullptr);
            bb->Release();
        }
        device->Present();
    }
    // Device objects go before the device, and the device before the window it draws to.
    sprite->Release();
    frame->Release();
    checker->Release();
    device->Release();
    window->Destroy();
    // By now hr holds the result of the save, reported only after everything has been released.
    if (Failed(hr)) {
        std::fprintf(stderr, "cannot save %s\n", out.c_str());
        return 1;
    }
    std::printf("saved %s\n", out.c_str());
    return 0;
}
