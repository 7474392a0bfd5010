// Many small textured, lit meshes per frame: through the device (fixed-function state, buffers,
// transforms) against the same work in plain OpenGL. The two take turns for several rounds, so
// that both see the same load of a shared machine; prints the median time per frame of both and
// the median of the rounds' ratios.
#include "platform/gfx/device.h"
#include "platform/math/matrix.h"
#include "platform/window/window.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace plat::gfx;
using namespace plat::math;

namespace {

constexpr unsigned kWidth = 640, kHeight = 480;

// Position, normal and texture coordinates, eight floats in 32 bytes with no gaps. The device's
// vertex format and the attribute offsets 12 and 24 in the plain half both depend on this order.
struct Vertex {
    float x, y, z, nx, ny, nz, u, v;
};

// Appends a cube of side 1 around the origin: 24 vertices and 36 indices. The faces don't share
// corners, because each corner carries its own face's normal and texture coordinates.
void Cube(std::vector<Vertex>& v, std::vector<std::uint16_t>& idx) {
    const float n[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int f = 0; f < 6; ++f) {
        Vector3 normal(n[f][0], n[f][1], n[f][2]);
        // A helper axis that is not parallel to the normal; a parallel one would make the cross
        // product zero and collapse the face.
        Vector3 a = std::abs(normal.y) > 0.5f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        // Two unit axes that span the face. For the normal (0, 0, -1) they are t = (-1, 0, 0) and
        // b = (0, 1, 0), so the first corner (-1, 1) lands at (0.5, 0.5, -0.5) with texture
        // coordinates (0, 0).
        Vector3 t = Vec3Cross(a, normal), b = Vec3Cross(normal, t);
        auto base = std::uint16_t(v.size());
        const float c[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        for (auto& k : c) {
            Vector3 p = normal * 0.5f + t * (0.5f * k[0]) + b * (0.5f * k[1]);
            v.push_back({p.x, p.y, p.z, normal.x, normal.y, normal.z, (k[0] + 1) / 2, (1 - k[1]) / 2});
        }
        // Two triangles along the diagonal from corner 0 to corner 2. The second face starts at
        // vertex 4 and yields 4, 5, 6, 4, 6, 7.
        for (int i : {0, 1, 2, 0, 2, 3})
            idx.push_back(std::uint16_t(base + i));
    }
}

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sorts its own copy and needs at least one value; main keeps the round count at 1 or more for
// that reason.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

GLuint Compile(GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    // Optional arguments, in order: meshes, frames per round, rounds.
    unsigned meshes = argc > 1 ? unsigned(std::atoi(argv[1])) : 1000;
    unsigned frames = argc > 2 ? unsigned(std::atoi(argv[2])) : 20;
    unsigned rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    if (!plat::window::EnsureVideo())
        return 1;
    plat::window::WindowDesc wd;
    wd.width = int(kWidth);
    wd.height = int(kHeight);
    // The plain half calls OpenGL directly, so the window has to be an OpenGL one.
    wd.native = wd.openGL = true;
    auto* window = plat::window::Window::Create(wd, nullptr);
    PresentParameters pp;
    Device* device = nullptr;
    if (!window || Failed(Device::Create(window, CREATE_HARDWARE_VERTEXPROCESSING, &pp, &device)))
        return 1;

    std::vector<Vertex> verts;
    std::vector<std::uint16_t> idx;
    Cube(verts, idx);
    // Each mesh gets its own buffers although the contents are identical, so that every draw
    // really switches buffers, as a scene of different meshes would.
    std::vector<VertexBuffer*> vbs(meshes);
    std::vector<IndexBuffer*> ibs(meshes);
    std::vector<Texture*> textures(8);
    for (unsigned i = 0; i < textures.size(); ++i) {
        device->CreateTexture(16, 16, 1, 0, plat::image::FMT_A8R8G8B8, POOL_MANAGED, &textures[i]);
        LockedRect lr;
        textures[i]->LockRect(0, &lr, nullptr, 0);
        // Greys that rise with the texture's number, with full blue in the odd texels: texture 3
        // alternates 0xff606060 and 0xff6060ff. The last, 7, reaches 0xe0e0e0, so the product
        // never carries into the alpha byte.
        for (int k = 0; k < 256; ++k)
            static_cast<std::uint32_t*>(lr.bits)[k] = 0xff000000u | (i * 0x202020u) | ((k & 1) ? 0xff : 0);
        textures[i]->UnlockRect(0);
    }
    std::vector<Matrix> worlds(meshes);
    for (unsigned i = 0; i < meshes; ++i) {
        device->CreateVertexBuffer(unsigned(verts.size() * sizeof(Vertex)), USAGE_WRITEONLY, 0x112,
                                   POOL_MANAGED, &vbs[i]);
        device->CreateIndexBuffer(unsigned(idx.size() * 2), USAGE_WRITEONLY, plat::image::FMT_INDEX16,
                                  POOL_MANAGED, &ibs[i]);
        void* p = nullptr;
        // The pointer is good only until Unlock, so the copy sits between the two calls. One
        // pointer variable serves both buffers in turn.
        vbs[i]->Lock(0, 0, &p, 0);
        std::memcpy(p, verts.data(), verts.size() * sizeof(Vertex));
        vbs[i]->Unlock();
        ibs[i]->Lock(0, 0, &p, 0);
        std::memcpy(p, idx.data(), idx.size() * 2);
        ibs[i]->Unlock();
        // Rows of 40 meshes, x from -20 to 19, the first row at z = 5. Mesh 999 stands at x = 19,
        // z = 29; larger counts add rows farther back, towards the far plane at 100.
        float x = float(i % 40) - 20, z = float(i / 40) + 5;
        // With row vectors the left matrix applies first: the cube turns about its own axis by i
        // radians, then moves. Swapped, it would swing around the world's origin.
        worlds[i] = MatrixRotationY(float(i)) * MatrixTranslation(x, -2, z);
    }
    Matrix view = MatrixLookAtLH({0, 3, -10}, {0, 0, 10}, {0, 1, 0});
    Matrix proj = MatrixPerspectiveFovLH(0.8f, float(kWidth) / kHeight, 1, 100);
    // The device takes view and projection separately, while the plain shader gets this product,
    // again in row-vector order.
    Matrix viewProj = view * proj;

    // Through the device.
    Light sun;
    // The direction in which the light travels. The vertex shader of the plain half has the
    // opposite vector, (-0.3, 1, -0.5), written in, so a change here must be made there too.
    sun.direction = {0.3f, -1, 0.5f};
    Material mat;
    mat.diffuse = {1, 1, 1, 1};
    // Sets the whole state again each frame, including what did not change, then makes four state
    // calls and one draw per mesh. That per-mesh path is what the benchmark compares with glFrame.
    auto deviceFrame = [&] {
        device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff203040, 1.0f, 0);
        device->SetTransform(TS_VIEW, &view);
        device->SetTransform(TS_PROJECTION, &proj);
        device->SetLight(0, &sun);
        device->LightEnable(0, true);
        device->SetMaterial(&mat);
        device->SetFVF(0x112);
        for (unsigned i = 0; i < meshes; ++i) {
            device->SetTransform(TS_WORLD, &worlds[i]);
            device->SetTexture(0, textures[i % textures.size()]);
            device->SetStreamSource(0, vbs[i], 0, sizeof(Vertex));
            device->SetIndices(ibs[i]);
            device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, unsigned(verts.size()), 0,
                                         unsigned(idx.size() / 3));
        }
        glFinish();
    };
    // An untimed frame, so that work done only on first use does not fall into the first round.
    deviceFrame();

    // Plain OpenGL with the same buffers' contents.
    const char* vsText = R"(#version 330 core
layout(location = 0) in vec3 aPos; layout(location = 1) in vec3 aNormal; layout(location = 2) in vec2 aUv;
uniform mat4 uWorld, uViewProj; out vec2 vUv; out float vLight;
void main() { vec4 w = vec4(aPos, 1.0) * uWorld; gl_Position = w * uViewProj;
  vec3 n = normalize((vec4(aNormal, 0.0) * uWorld).xyz); vLight = max(dot(n, normalize(vec3(-0.3, 1.0, -0.5))), 0.0);
  vUv = aUv; gl_Position.z = 2.0 * gl_Position.z - gl_Position.w; })";
    const char* fsText = R"(#version 330 core
uniform sampler2D uTex; in vec2 vUv; in float vLight; out vec4 color;
void main() { color = texture(uTex, vUv) * vec4(vec3(vLight), 1.0); })";
    GLuint program = glCreateProgram();
    GLuint vs = Compile(GL_VERTEX_SHADER, vsText), fs = Compile(GL_FRAGMENT_SHADER, fsText);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Two buffers per mesh: vertices at 2 * i, indices at 2 * i + 1.
    std::vector<GLuint> vaos(meshes), buffers(meshes * 2), glTextures(textures.size());
    glGenVertexArrays(GLsizei(meshes), vaos.data());
    glGenBuffers(GLsizei(meshes * 2), buffers.data());
    glGenTextures(GLsizei(glTextures.size()), glTextures.data());
    // The plain textures match the device's in number and size, but all hold the same solid grey.
    std::vector<std::uint32_t> texels(256, 0xff808080u);
    for (GLuint t : glTextures) {
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        // The default minifying filter needs a full mipmap chain. With level 0 alone the texture
        // would be incomplete and sample as black, hence this filter and the maximum level of 0.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    for (unsigned i = 0; i < meshes; ++i) {
        // The vertex array has to be bound first, since it records the index buffer and the
        // attribute setup that follow; glFrame then gets them all back with one bind.
        glBindVertexArray(vaos[i]);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[2 * i]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(Vertex)), verts.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2 * i + 1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 2), idx.data(), GL_STATIC_DRAW);
        for (GLuint a = 0; a < 3; ++a)
            glEnableVertexAttribArray(a);
        // Each pointer call captures the buffer bound to GL_ARRAY_BUFFER at that moment, so the
        // vertex buffer must already be bound.
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(12));
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(24));
    }
    GLint worldLoc = glGetUniformLocation(program, "uWorld"),
          vpLoc = glGetUniformLocation(program, "uViewProj");
    // Sets no depth or culling state of its own, so it draws with whatever is current in the
    // context after the device's frames.
    auto glFrame = [&] {
        glClearColor(0.125f, 0.19f, 0.25f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        // The matrices are laid out by rows for row vectors. GL_TRUE transposes them on upload,
        // and the shader multiplies with the vector on the left to match. The shader's last step,
        // 2 * z - w, stretches depth from 0..w, which the projection produces, to OpenGL's -w..w.
        glUniformMatrix4fv(vpLoc, 1, GL_TRUE, viewProj.Data());
        glActiveTexture(GL_TEXTURE0);
        for (unsigned i = 0; i < meshes; ++i) {
            glUniformMatrix4fv(worldLoc, 1, GL_TRUE, worlds[i].Data());
            glBindTexture(GL_TEXTURE_2D, glTextures[i % glTextures.size()]);
            glBindVertexArray(vaos[i]);
            glDrawElements(GL_TRIANGLES, GLsizei(idx.size()), GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    };
    // The same untimed first frame for the plain half, which also lets the driver finish preparing
    // the program.
    glFrame();

    std::vector<double> deviceTimes, glTimes, ratios;
    for (unsigned r = 0; r < rounds; ++r) {
        // The plain half bound its own objects; the device must not trust what it bound before.
        device->InvalidateBindings();
        double t0 = Seconds();
        for (unsigned f = 0; f < frames; ++f)
            deviceFrame();
        deviceTimes.push_back((Seconds() - t0) / frames);
        t0 = Seconds();
        for (unsigned f = 0; f < frames; ++f)
            glFrame();
        glTimes.push_back((Seconds() - t0) / frames);
        // The ratio is taken within the round, so load that hits both halves alike drops out.
        // Above 1 means that the device is slower.
        ratios.push_back(deviceTimes.back() / glTimes.back());
    }
    std::printf("%u meshes, %u rounds of %u frames: device %.3f ms/frame, plain OpenGL %.3f ms/frame, "
                "ratio %.2f\n",
                meshes, rounds, frames, Median(deviceTimes) * 1000, Median(glTimes) * 1000, Median(ratios));

    // The plain objects live in the window's context, so they are deleted while the device and the
    // window still exist.
    glDeleteVertexArrays(GLsizei(meshes), vaos.data());
    glDeleteBuffers(GLsizei(meshes * 2), buffers.data());
    glDeleteTextures(GLsizei(glTextures.size()), glTextures.data());
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    glBindVertexArray(0);
    for (auto* p : vbs)
        p->Release();
    for (auto* p : ibs)
        p->Release();
    for (auto* t : textures)
        t->Release();
    // The device goes after the buffers and textures it created, and the window it draws to goes
    // last.
    device->Release();
    window->Destroy();
    return 0;
}
