/*
 * Builds groups of fake frames, lets the instancing manager batch them, and checks how many
 * instances land in each batch and what the batches draw. Frames enter through Add,
 * GenerateBatches sorts them into batches, and the manager reads frame data and reports
 * assignments through the FakeFrames hook installed in SetUp. The last test renders the same five
 * tiles twice, singly and instanced, and compares the pixels. Batches and the group refer to
 * frames the fixture owns, so Reset has to run between scenarios and before the frames die.
 */
#include "renderer_fixture.h"

#include "renderer/instancing.h"
#include "renderer/render_group.h"
#include "renderer/shader_manager.h"

#include <fstream>
#include <sstream>

namespace gfx = plat::gfx;
using namespace graphic;
using plat::math::Matrix;
using plat::math::Vector3;

namespace {

// A group member whose answers the test sets directly. FakeFrames reads info and world from it and
// writes back the batch it was given; batch stays null for a frame left out.
struct FakeFrame : CGroupableObject {
    int GetType() override { return OBJECT_XFILE_FRAME; }
    CInstancingFrames::FrameInfo info;
    Matrix world = plat::math::MatrixIdentity();
    CInstancingBatch* batch = nullptr;
};

// The casts are unchecked, so only FakeFrame objects may go into the group while this hook is
// installed.
class FakeFrames : public CInstancingFrames {
public:
    bool Describe(CGroupableObject* o, FrameInfo& info) override {
        info = static_cast<FakeFrame*>(o)->info;
        return true;
    }
    Matrix GetWorldMatrix(CGroupableObject* o) override { return static_cast<FakeFrame*>(o)->world; }
    void SetBatch(CGroupableObject* o, CInstancingBatch* b) override {
        static_cast<FakeFrame*>(o)->batch = b;
    }
};

// A square of one unit on the ground; more faces repeat its two triangles, more vertices stay unused.
plat::mesh::Mesh* MakeMesh(unsigned faces = 2, unsigned vertices = 4) {
    // The caller receives the reference and must release it. Indices reach up to 3, so at least
    // four vertices are needed.
    plat::mesh::Mesh* mesh = nullptr;
    EXPECT_EQ(plat::mesh::Mesh::CreateFVF(faces, vertices, 0, 0x112, &mesh), 0);
    float* v = nullptr;
    std::uint16_t* i = nullptr;
    mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&i));
    for (unsigned k = 0; k < vertices; ++k) {
        // Bit 0 of k gives x and bit 1 gives z, so vertices 0 to 3 are (0,0), (1,0), (0,1) and
        // (1,1); vertex 4 starts over at the first corner.
        const float x = float(k & 1), z = float((k >> 1) & 1);
        // Eight floats a vertex: position, a normal pointing up, and texture coordinates equal to
        // x and z. That makes the 32-byte stride used when drawing.
        const float values[8] = {x, 0, z, 0, 1, 0, x, z};
        std::copy(values, values + 8, v + k * 8);
    }
    const std::uint16_t tri[2][3] = {{0, 2, 1}, {1, 2, 3}};
    for (unsigned f = 0; f < faces; ++f)
        for (int c = 0; c < 3; ++c)
            i[f * 3 + c] = tri[f % 2][c];
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    return mesh;
}

} // namespace

class InstancingTest : public RendererSuite {
protected:
    void SetUp() override {
        ASSERT_EQ(initResult, 0);
        // The hook is global and points into this fixture, so TearDown has to take it out again.
        SetInstancingFrames(&access);
        manager.SetDevice(graphic->GetDevice());
        mesh = MakeMesh();
        texture = reinterpret_cast<gfx::Texture*>(&texture); // a key only, until a real one is needed
    }
    void TearDown() override {
        // Frames and batches go first, while the hook is still installed and the meshes they refer
        // to are still held.
        Reset();
        SetInstancingFrames(nullptr);
        for (plat::mesh::Mesh* m : meshes)
            m->Release();
        mesh->Release();
    }

    // Returns the frame so a test can change its info before GenerateBatches reads it. The pointer
    // stays good until Reset, since the vector may move its unique_ptrs but not the frames
    // themselves.
    FakeFrame* Add(const char* cacheName, float x, float height, plat::mesh::Mesh* m = nullptr) {
        auto frame = std::make_unique<FakeFrame>();
        frame->info.materialCount = 1;
        frame->info.mesh = m ? m : mesh;
        frame->info.hasTextures = true;
        frame->info.texture = texture;
        frame->info.meshCacheName = cacheName;
        frame->info.name = "frame";
        frame->info.boxCenter = {x, height, 0};
        frame->world = plat::math::MatrixTranslation(x, height, 0);
        group.AddObject(frame.get(), nullptr, nullptr);
        frames.push_back(std::move(frame));
        return frames.back().get();
    }
    std::vector<int> BatchSizes() {
        std::vector<int> sizes;
        for (CInstancingBatch* b : manager.GetBatches())
            sizes.push_back(b->m_instances);
        // Sorted so that expectations don't depend on the order in which batches are made.
        std::sort(sizes.begin(), sizes.end());
        return sizes;
    }
    // Batches are cleared and frames leave the group before they are destroyed, so neither is left
    // with dangling pointers. Calling it again with no frames is harmless, which the destructor
    // relies on after TearDown.
    void Reset() {
        manager.ClearBatches();
        for (auto& f : frames)
            group.RemoveObject(f.get());
        frames.clear();
    }

    FakeFrames access;
    CInstancingManager manager;
    CGroupBase group; // members are owned by the test, taken out before it goes
    std::vector<std::unique_ptr<FakeFrame>> frames;
    std::vector<plat::mesh::Mesh*> meshes;
    plat::mesh::Mesh* mesh = nullptr;
    gfx::Texture* texture = nullptr;

public:
    ~InstancingTest() override { Reset(); }
};

TEST_F(InstancingTest, BatchSizesByCountFloorAndFilters) {
    for (int i = 0; i < 3; ++i)
        Add("three", float(i), 0);
    manager.GenerateBatches(&group);
    // Three alike are too few for a batch; the floors case below shows that four are enough.
    EXPECT_TRUE(manager.GetBatches().empty());
    Reset();

    for (int i = 0; i < 40; ++i)
        Add("forty", float(i), 0);
    manager.GenerateBatches(&group);
    // Batches fill up to 16 instances: 40 splits into 16 + 16 + 8.
    EXPECT_EQ(BatchSizes(), (std::vector<int>{8, 16, 16}));
    for (auto& f : frames)
        EXPECT_NE(f->batch, nullptr);
    Reset();

    for (int i = 0; i < 17; ++i)
        Add("seventeen", float(i), 0);
    manager.GenerateBatches(&group);
    // 17 fills one batch of 16, and the single frame left over is too few for another.
    EXPECT_EQ(BatchSizes(), (std::vector<int>{16}));
    int unbatched = 0;
    for (auto& f : frames)
        unbatched += f->batch == nullptr;
    EXPECT_EQ(unbatched, 1);
    Reset();

    // Two floors of four.
    for (int i = 0; i < 8; ++i)
        Add("floors", float(i), i < 4 ? 0.5f : 2.5f);
    manager.GenerateBatches(&group);
    // Same mesh, texture and cache name, yet heights 0.5 and 2.5 don't mix: eight frames give two
    // batches of four rather than one of eight.
    EXPECT_EQ(BatchSizes(), (std::vector<int>{4, 4}));
    Reset();

    // Never batched: the terrain, big meshes, alpha frames, frames with a shader or two textures' worth.
    plat::mesh::Mesh* big = MakeMesh(7001, 4);
    // Handed to TearDown for release, because frames hold only a plain pointer to their mesh.
    meshes.push_back(big);
    // Four of each kind would be enough to make a batch, so an empty result comes from the filters
    // and not from the count.
    for (int i = 0; i < 4; ++i) {
        Add("terrain", float(i), 0)->info.name = "terrain";
        Add("big", float(i), 0, big);
        Add("alpha", float(i), 0)->info.alpha = true;
        Add("shaded", float(i), 0)->info.ownerShader = "water.fxs";
        Add("noBatch", float(i), 0)->info.ownerDoNotBatch = true;
        Add("materials", float(i), 0)->info.materialCount = 2;
    }
    manager.GenerateBatches(&group);
    EXPECT_TRUE(manager.GetBatches().empty());
}

TEST_F(InstancingTest, BatchesStayWithinSixteenBitIndices) {
    plat::mesh::Mesh* wide = MakeMesh(2, 5000);
    meshes.push_back(wide);
    for (int i = 0; i < 16; ++i)
        Add("wide", float(i), 0, wide);
    manager.GenerateBatches(&group);
    // 13 x 5000 = 65000 vertices still fit 16-bit indices, while 14 would need 70000. The three
    // frames left over are too few for a second batch.
    EXPECT_EQ(BatchSizes(), (std::vector<int>{13}));
    for (CInstancingBatch* b : manager.GetBatches())
        EXPECT_LE(b->m_vertexCount, 65535u);
    Reset();

    plat::mesh::Mesh* huge = MakeMesh(2, 20000);
    meshes.push_back(huge);
    for (int i = 0; i < 8; ++i)
        Add("huge", float(i), 0, huge);
    manager.GenerateBatches(&group);
    // Only three of these meshes fit (60000 vertices), which is below the smallest batch, so none
    // is made.
    EXPECT_TRUE(manager.GetBatches().empty());
}

TEST_F(InstancingTest, InstancedPixelsMatchTheMeshesDrawnOneByOne) {
    // A texture of four colours and the sample instancing effect.
    std::vector<std::uint32_t> pixels(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels[y * 16 + x] =
                x < 8 ? (y < 8 ? 0xffff0000u : 0xff00ff00u) : (y < 8 ? 0xff0000ffu : 0xffffff00u);
    WriteData("tile.dds", sample::Encode(pixels, 16, 16));
    g_textureManager->RequestTexture("tile.dds", false, 0, false, false);
    // Set before the frames are added, because Add copies the pointer into their info.
    texture = g_textureManager->GetTexture("tile.dds");
    std::ifstream in(std::string(QAX_SOURCE_DIR) + "/data/Shaders/instancing.fxs", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string fx = text.str();
    // Copied from the source tree into the suite's own data folder, where the shader manager loads
    // it from.
    WriteData("Shaders/instancing.fxs", std::vector<std::uint8_t>(fx.begin(), fx.end()));
    CShaderManager shaders;
    shaders.SetDevice(graphic->GetDevice());
    shaders.SetShadersSupported(true);
    // The global points at a local here, so it is cleared again at the end of the test.
    g_shaderManager = &shaders;
    ASSERT_NE(shaders.LoadShader("Shaders\\instancing.fxs"), nullptr);

    graphic->SetCameraTarget(2, 0, 0.5f);
    // Unit squares starting at x = -0.5, 0.7, 1.9, 3.1 and 4.3, leaving gaps of 0.2 so that a
    // misplaced instance shows up.
    for (int i = 0; i < 5; ++i)
        Add("tiles", float(i) * 1.2f - 0.5f, 0);
    manager.GenerateBatches(&group);
    ASSERT_EQ(BatchSizes(), (std::vector<int>{5}));

    gfx::Device* d = graphic->GetDevice();
    // Both passes start from the same clear colour and states, so any difference comes from the
    // way of drawing.
    auto begin = [&] {
        d->BeginScene();
        d->Clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xff202020u, 1.0f, 0);
        d->SetRenderState(gfx::RS_LIGHTING, 0);
        d->SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
    };
    auto read = [&] {
        std::vector<std::uint32_t> out;
        unsigned w = 0, h = 0;
        d->ReadBackBuffer(out, w, h);
        return out;
    };
    // One by one through the fixed-function stages.
    begin();
    void* v = nullptr;
    void* idx = nullptr;
    // The buffers stay locked through the loop because the draw call takes its vertices and
    // indices from these pointers.
    mesh->LockVertexBuffer(0, &v);
    mesh->LockIndexBuffer(0, &idx);
    d->SetTexture(0, texture);
    d->SetFVF(0x112);
    for (auto& f : frames) {
        d->SetTransform(gfx::TS_WORLD, &f->world);
        d->DrawIndexedPrimitiveUP(gfx::PT_TRIANGLELIST, 0, 4, 2, idx, plat::image::FMT_INDEX16, v, 32);
    }
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    d->EndScene();
    const std::vector<std::uint32_t> single = read();

    // The same frames, marked as drawn, in one instanced call.
    begin();
    // RenderBatches draws only what was marked since the last call, so this has to come first.
    for (auto& f : frames)
        EXPECT_TRUE(f->batch->MarkVisible(f.get()));
    manager.RenderBatches();
    d->SetVertexDeclaration(nullptr);
    d->EndScene();
    const std::vector<std::uint32_t> batched = read();
    ASSERT_EQ(single.size(), batched.size());
    int differing = 0, lit = 0;
    for (std::size_t i = 0; i < single.size(); ++i) {
        // Counts pixels that differ from the clear colour, so two blank images can't pass as
        // equal.
        lit += single[i] != 0xff202020u;
        // Compares blue, green and red but not alpha. A channel may be off by 2, and the break
        // counts a pixel once even if several channels differ.
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = int((single[i] >> shift) & 0xff), b = int((batched[i] >> shift) & 0xff);
            if (std::abs(a - b) > 2) {
                ++differing;
                break;
            }
        }
    }
    EXPECT_GT(lit, 1000);
    // A 320 x 240 back buffer has 76800 pixels, which allows 76 to differ.
    EXPECT_LE(differing, static_cast<int>(single.size() / 1000)); // edge pixels may round differently
    // Rendering clears the mark, which is why the next pass draws nothing without new MarkVisible
    // calls.
    EXPECT_FALSE(manager.GetBatches()[0]->m_drawnThisFrame);

    // Not marked this frame: the batch is skipped and nothing is drawn.
    begin();
    manager.RenderBatches();
    d->SetVertexDeclaration(nullptr);
    d->EndScene();
    for (std::uint32_t p : read())
        ASSERT_EQ(p, 0xff202020u);
    g_shaderManager = nullptr;
    g_textureManager->ReleaseTexture("tile.dds", false);
}
