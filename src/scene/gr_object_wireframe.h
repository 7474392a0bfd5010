#pragma once
// Unlit, untextured coloured line segments from a vertex buffer of their own: vertices 2i and
// 2i + 1 form segment i. The renderer's wireframe factory makes one for a single line.
#include "scene/gr_object_base.h"

#include <cstdint>

namespace plat::gfx {
class VertexBuffer;
}

namespace graphic {

// A line vertex: position and colour (ARGB), 16 bytes.
struct LineVertex {
    float x = 0, y = 0, z = 0;
    std::uint32_t color = 0;
};
static_assert(sizeof(LineVertex) == 16);
constexpr std::uint32_t kLineVertexFvf = 0x042;

// No vertices, or an odd number of them.
constexpr int kBadLineVertexCount = 20;

class CGrObjectWireframe : public CGrObjectBase {
public:
    CGrObjectWireframe() = default;
    ~CGrObjectWireframe() override;
    CGrObjectWireframe(const CGrObjectWireframe&) = delete;
    CGrObjectWireframe& operator=(const CGrObjectWireframe&) = delete;

    int GetType() override { return OBJECT_WIREFRAME; }
    void ReleaseResources() override;
    void Render(plat::gfx::Device* device) override;

    // The segments and the box around them: 0, 20 for no or an odd number of vertices (nothing
    // made), 9 when the buffer cannot be made, 22 or 23 when it cannot be filled.
    int CreateLines(plat::gfx::Device* device, const LineVertex* vertices, int vertexCount);
    // One segment, stored relative to its first point, where the object is placed.
    int CreateLine(plat::gfx::Device* device, float x0, float y0, float z0, float x1, float y1, float z1,
                   std::uint32_t color);

    int GetLineCount() const { return m_lineCount; }
    plat::gfx::VertexBuffer* GetVertexBuffer() const { return m_vertexBuffer; }

    // Drawn over whatever stands in front of it (the depth test passes always).
    bool m_ignoreZBuffer = false;

private:
    plat::gfx::VertexBuffer* m_vertexBuffer = nullptr;
    std::int32_t m_lineCount = 0;
};

} // namespace graphic
