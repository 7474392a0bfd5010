/*
 * Draws small meshes through a device and reads pixels back to see which faces arrived. MakeHalves
 * fills the vertex, index and attribute buffers with one quad per half of the window, and the
 * tests pick a half with DrawSubset. The pixels at x = 8 and x = 56 then tell whether the left or
 * right half was drawn. The last test covers a mesh created without a device.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/gfx_fixture.h"
#include "platform/mesh/mesh.h"

using namespace plat::gfx;
using plat::mesh::AttributeRange;
using plat::mesh::Mesh;
using plat::mesh::MeshRef;

namespace {

// The field order must match FVF_XYZRHW | FVF_DIFFUSE, because the array is copied into the vertex
// buffer as raw bytes: four floats and a colour, 20 bytes.
struct ScreenColorVertex {
    float x, y, z, rhw;
    uint32_t color;
};

// Two quads side by side in screen pixels: the left one red (attribute 0), the right one green
// (attribute 1).
MeshRef MakeHalves(Device* device) {
    // Creation is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    MeshRef mesh;
    EXPECT_EQ(Mesh::CreateFVF(4, 8, plat::mesh::MESH_MANAGED, FVF_XYZRHW | FVF_DIFFUSE, device, mesh.Out()),
              S_OK);
    const float w = 64, h = 64, m = w / 2; // the fixture's window
    const ScreenColorVertex v[8] = {{0, 0, 0.5f, 1, 0xffff0000}, {m, 0, 0.5f, 1, 0xffff0000},
                                    {0, h, 0.5f, 1, 0xffff0000}, {m, h, 0.5f, 1, 0xffff0000},
                                    {m, 0, 0.5f, 1, 0xff00ff00}, {w, 0, 0.5f, 1, 0xff00ff00},
                                    {m, h, 0.5f, 1, 0xff00ff00}, {w, h, 0.5f, 1, 0xff00ff00}};
    void* data = nullptr;
    mesh->LockVertexBuffer(0, &data);
    std::memcpy(data, v, sizeof v);
    mesh->UnlockVertexBuffer();
    // Two triangles for each quad; the second quad starts at vertex 4 and shares no vertices with
    // the first, so each can have its own colour.
    const uint16_t idx[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    mesh->LockIndexBuffer(0, &data);
    std::memcpy(data, idx, sizeof idx);
    mesh->UnlockIndexBuffer();
    uint32_t* attributes = nullptr;
    mesh->LockAttributeBuffer(0, &attributes);
    // One attribute per face, not per vertex: faces 0 and 1 form the left quad, faces 2 and 3 the
    // right.
    const uint32_t a[4] = {0, 0, 1, 1};
    std::memcpy(attributes, a, sizeof a);
    mesh->UnlockAttributeBuffer();
    return mesh;
}

class MeshDrawTest : public gfxtest::GfxTest {};

TEST_F(MeshDrawTest, DrawsOnlyTheFacesOfTheSubset) {
    MeshRef mesh = MakeHalves(device);
    device->SetRenderState(RS_LIGHTING, 0);
    // With culling off, the result does not depend on the winding of the triangles.
    device->SetRenderState(RS_CULLMODE, CULL_NONE);
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), S_OK);
    ASSERT_EQ(mesh->DrawSubset(1), S_OK);
    device->EndScene();
    // The mask drops the top byte, so only red, green and blue are compared. Black is the clear
    // colour and means that nothing was drawn there.
    EXPECT_EQ(Pixel(8, 32) & 0xffffff, 0x000000u);
    EXPECT_EQ(Pixel(56, 32) & 0xffffff, 0x00ff00u);

    // With an attribute table the ranges decide; changed vertex data reaches the device.
    AttributeRange table[2] = {{0, 0, 2, 0, 4}, {1, 2, 2, 4, 4}};
    // An entry holds the attribute, first face, face count, first vertex and vertex count:
    // attribute 1 covers faces 2 to 3 and vertices 4 to 7.
    ASSERT_EQ(mesh->SetAttributeTable(table, 2), S_OK);
    void* data = nullptr;
    mesh->LockVertexBuffer(0, &data);
    // The left quad turns from red to blue after the mesh has already been drawn once, so stale
    // device data would show up as red.
    for (int i = 0; i < 4; ++i)
        static_cast<ScreenColorVertex*>(data)[i].color = 0xff0000ff;
    mesh->UnlockVertexBuffer();
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->BeginScene();
    ASSERT_EQ(mesh->DrawSubset(0), S_OK);
    device->EndScene();
    EXPECT_EQ(Pixel(8, 32) & 0xffffff, 0x0000ffu);
    EXPECT_EQ(Pixel(56, 32) & 0xffffff, 0x000000u);

    VertexBuffer* vb = nullptr;
    ASSERT_EQ(mesh->GetVertexBuffer(&vb), S_OK);
    EXPECT_EQ(vb->Desc().size, 8u * 20u);
    // GetVertexBuffer hands the caller a reference, which must be released here.
    vb->Release();
}

TEST_F(MeshDrawTest, DrawsAMeshMadeFromADeclaration) {
    MeshRef halves = MakeHalves(device);
    // An extra element no format code describes: the mesh draws through a vertex declaration.
    const VertexElement layout[] = {{0, 0, DECLTYPE_FLOAT4, 0, DECLUSAGE_POSITIONT, 0},
                                    {0, 16, DECLTYPE_D3DCOLOR, 0, DECLUSAGE_COLOR, 0},
                                    {0, 20, DECLTYPE_FLOAT3, 0, DECLUSAGE_TANGENT, 0},
                                    kDeclEnd};
    MeshRef mesh;
    ASSERT_EQ(halves->CloneMesh(plat::mesh::MESH_MANAGED, layout, mesh.Out()), S_OK);
    // Zero means that no format code fits the layout.
    EXPECT_EQ(mesh->GetFVF(), 0u);
    device->SetRenderState(RS_LIGHTING, 0);
    device->SetRenderState(RS_CULLMODE, CULL_NONE);
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->BeginScene();
    ASSERT_EQ(mesh->DrawSubset(0), S_OK);
    device->EndScene();
    // Red on the left only shows that the clone kept both the colours and the face attributes.
    EXPECT_EQ(Pixel(8, 32) & 0xffffff, 0xff0000u);
    EXPECT_EQ(Pixel(56, 32) & 0xffffff, 0x000000u);
}

TEST(MeshWithoutDevice, HasNoBuffersToDraw) {
    MeshRef mesh;
    // This overload takes no device. Creation still succeeds, but the calls that need device
    // buffers are refused.
    ASSERT_EQ(Mesh::CreateFVF(1, 3, plat::mesh::MESH_MANAGED, 0x112, mesh.Out()), S_OK);
    VertexBuffer* vb = nullptr;
    EXPECT_EQ(mesh->GetVertexBuffer(&vb), ERR_INVALIDCALL);
    EXPECT_EQ(mesh->DrawSubset(0), ERR_INVALIDCALL);
}

} // namespace
