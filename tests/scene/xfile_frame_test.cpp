/*
 * Checks CGrObjectXFileFrame through its data, without drawing a frame: materials, texture
 * matrices and names, world matrices, mesh ownership and group membership. Most tests hang frames
 * on the fixture's model, since a frame takes its texture folder, position and shadow flag from
 * its owner. The ownership tests count references in the mesh cache, the texture manager and the
 * mesh itself, so the order in which objects are copied, freed and destroyed is part of what they
 * check.
 */
#include "scene_fixture.h"

#include "renderer/render_group_kinds.h"

using namespace graphic;
using plat::math::Vector3;
namespace gfx = plat::gfx;
namespace math = plat::math;
namespace mesh = plat::mesh;

namespace {

// A cube mesh of one unit around the origin, cached under the name with one reference.
mesh::Mesh* CachedCube(const std::string& name) {
    mesh::Mesh* cube = nullptr;
    // The buffers are never filled: the tests need only the pointer, the vertex format and the
    // box.
    EXPECT_EQ(mesh::Mesh::CreateFVF(12, 8, mesh::MESH_MANAGED, kMeshVertexFvf, &cube), 0);
    CMeshCache::MeshData data;
    data.mesh = cube;
    data.boxMin = {-0.5f, -0.5f, -0.5f};
    data.boxMax = {0.5f, 0.5f, 0.5f};
    g_meshCache->StoreMesh(name, data, false);
    return cube;
}

// Emissive is half the colour so that it can be told from diffuse and ambient, and the power is
// not zero so that a copy of it would be noticed.
gfx::Material Coloured(float r, float g, float b, float specular) {
    gfx::Material m{};
    m.diffuse = {r, g, b, 1};
    m.ambient = {r, g, b, 1};
    m.emissive = {r / 2, g / 2, b / 2, 1};
    m.specular = {specular, specular, specular, 1};
    m.power = 8;
    return m;
}

} // namespace

class XFileFrameTest : public SceneSuite {
protected:
    void SetUp() override {
        SceneSuite::SetUp();
        // Gives the model the folder "units\", which bare texture names pick up.
        model.SetFileName("units\\tank.x");
    }
    CGrObjectXFile model;
};

TEST_F(XFileFrameTest, MaterialsByNumberAndTheDrawingMaterialRule) {
    CGrObjectXFileFrame frame("hull", &model, nullptr);
    frame.AllocateMaterials(2);
    gfx::Material m;
    // Material numbers start at 1: with two allocated, 1 and 2 are valid, and 0 and 3 are the
    // nearest bad ones.
    const unsigned bad[] = {0, 3, 100};
    for (unsigned n : bad) {
        EXPECT_EQ(frame.GetMaterial(n, m), kBadMaterial) << n;
        EXPECT_EQ(frame.SetMaterial(n, m), kBadMaterial) << n;
        EXPECT_EQ(frame.SetMaterialColor(n, 1, 1, 1, 1), kBadMaterial) << n;
        EXPECT_EQ(frame.SetMaterialEnabled(n, true), kBadMaterial) << n;
        EXPECT_EQ(frame.SetTexture(n, "wall.dds"), kBadMaterial) << n;
        EXPECT_EQ(frame.ScaleTexture(n, 1, 1), kBadMaterial) << n;
        EXPECT_EQ(frame.ChangeTextureMapping(n, 0, 0, 1, 1), kBadMaterial) << n;
    }
    // A new material starts disabled, with white as its colour factor, which leaves the material's
    // own colours unchanged when multiplied in.
    EXPECT_FALSE(frame.GetMaterialRecord(1)->enabled);
    EXPECT_EQ(frame.GetMaterialRecord(1)->color, (gfx::ColorValue{1, 1, 1, 1}));

    // The drawing material keeps the specular colour and power it had.
    ASSERT_EQ(frame.SetMaterial(1, Coloured(1, 0.5f, 0.25f, 0.75f)), 0);
    ASSERT_EQ(frame.GetMaterial(1, m), 0);
    EXPECT_EQ(m.specular.r, 0.75f);
    // Held by reference, so the checks below see the same record recomputed in place after each
    // colour change.
    const gfx::Material& drawing = frame.GetMaterialRecord(1)->drawing;
    EXPECT_EQ(drawing.diffuse, (gfx::ColorValue{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(drawing.specular.r, 0.0f);
    EXPECT_EQ(drawing.power, 0.0f);
    ASSERT_EQ(frame.SetMaterialColor(1, 0.5f, 0.5f, 0.5f, 1), 0);
    // Each channel is the material's value times the factor: 1, 0.5 and 0.25 times 0.5. The
    // emissive starts at half of those and so ends at 0.25, 0.125 and 0.0625.
    EXPECT_EQ(drawing.diffuse, (gfx::ColorValue{0.5f, 0.25f, 0.125f, 1}));
    EXPECT_EQ(drawing.ambient, (gfx::ColorValue{0.5f, 0.25f, 0.125f, 1}));
    EXPECT_EQ(drawing.emissive, (gfx::ColorValue{0.25f, 0.125f, 0.0625f, 1}));
    // The owner's colour multiplies in as well, through the whole subtree.
    auto* child = new CGrObjectXFileFrame("turret", &model, &frame);
    frame.AddChild(child);
    child->AllocateMaterials(1);
    child->SetMaterial(1, Coloured(1, 1, 1, 0));
    frame.ApplyObjectColor({0, 1, 0.5f, 1});
    // Three factors now: green is 0.5 * 0.5 * 1 = 0.25 and blue is 0.25 * 0.5 * 0.5 = 0.0625. The
    // material's own factor of 0.5 survives the object colour.
    EXPECT_EQ(drawing.diffuse, (gfx::ColorValue{0, 0.25f, 0.0625f, 1}));
    EXPECT_EQ(child->GetMaterialRecord(1)->drawing.diffuse, (gfx::ColorValue{0, 1, 0.5f, 1}));
}

TEST_F(XFileFrameTest, TextureMatricesReplaceEachOther) {
    CGrObjectXFileFrame frame("hull", &model, nullptr);
    frame.AllocateMaterials(1);
    auto apply = [&frame](float u, float v) {
        // The third component is 1 so that the matrix's third row, which holds the 2D translation,
        // is added in.
        const math::Vector4 r = math::Vec4Transform({u, v, 1, 0}, frame.GetMaterialRecord(1)->textureMatrix);
        return plat::math::Vector2{r.x, r.y};
    };
    ASSERT_EQ(frame.ScaleTexture(1, 2, 2), 0);
    ASSERT_EQ(frame.TranslateTexture(1, 0.5f, 0), 0);
    EXPECT_TRUE(frame.GetMaterialRecord(1)->textureMatrixOn);
    // Only the translation is left: 1 + 0.5 = 1.5. Had the earlier scale by 2 been kept, v would
    // not be 1.
    EXPECT_EQ(apply(1, 1), (plat::math::Vector2{1.5f, 1}));
    ASSERT_EQ(frame.ChangeTextureMapping(1, 0.5f, 0, 1, 0.5f), 0);
    // The mapping takes the unit square to the rectangle from (0.5, 0) to (1, 0.5), so its corners
    // land on those two points.
    EXPECT_EQ(apply(0, 0), (plat::math::Vector2{0.5f, 0}));
    EXPECT_EQ(apply(1, 1), (plat::math::Vector2{1, 0.5f}));
    ASSERT_EQ(frame.RotateTexture(1, 1.5707964f), 0);
    EXPECT_NEAR(apply(1, 0).y, 1, 1e-6);
}

TEST_F(XFileFrameTest, TextureNamesTakeTheOwnersFolder) {
    CGrObjectXFileFrame frame("hull", &model, nullptr);
    frame.AllocateMaterials(1);
    EXPECT_EQ(model.GetFolder(), "units\\");
    // A bare name gets the folder in front, a name with either kind of slash is kept as given, and
    // an empty name clears the texture.
    const struct {
        const char* given;
        const char* stored;
    } names[] = {{"wall.dds", "units\\wall.dds"},
                 {"textures/wall.dds", "textures/wall.dds"},
                 {"maps\\wall.dds", "maps\\wall.dds"},
                 {"", ""}};
    std::string name;
    for (const auto& n : names) {
        ASSERT_EQ(frame.SetTexture(1, n.given), 0);
        ASSERT_EQ(frame.GetTextureName(1, name), 0);
        EXPECT_EQ(name, n.stored);
        EXPECT_EQ(frame.GetMaterialRecord(1)->texture != nullptr, *n.stored != 0) << n.given;
    }
    // The previous name's reference went back each time.
    EXPECT_EQ(ReferencesOf("units\\wall.dds"), 0);

    CGrObjectXFile slashed;
    slashed.SetFileName("units/tank.x");
    // Only a backslash ends the folder part of a model's name, although a forward slash is enough
    // to mark a texture name as having a path.
    EXPECT_EQ(slashed.GetFolder(), "");
}

TEST_F(XFileFrameTest, WorldMatricesFollowOwnerParentAndMoves) {
    auto* hull = new CGrObjectXFileFrame("hull", &model, nullptr);
    model.AddFrame(hull);
    auto* turret = new CGrObjectXFileFrame("turret", &model, hull);
    hull->AddChild(turret);
    hull->m_localMatrix = math::MatrixTranslation(1, 0, 0);
    turret->m_localMatrix = math::MatrixScaling(2, 2, 2) * math::MatrixTranslation(0, 1, 0);
    turret->m_boxMin = {0, 0, 0};
    turret->m_boxMax = {1, 1, 1};
    model.SetPosition(10, 0, 0);

    Vector3 p;
    // A null point stands for the frame's origin. It goes through the turret, the hull and then
    // the model: (0, 1, 0), (1, 1, 0), (11, 1, 0).
    turret->TransformPoint(nullptr, &p);
    EXPECT_EQ(p, (Vector3{11, 1, 0}));
    const Vector3 corner{1, 1, 1};
    turret->TransformPoint(&corner, &p);
    // The scale comes before the translations: (1, 1, 1) becomes (2, 2, 2), then (2, 3, 2), (3, 3,
    // 2) and (13, 3, 2).
    EXPECT_EQ(p, (Vector3{13, 3, 2}));
    turret->GetCenter(&p);
    EXPECT_EQ(p, (Vector3{12, 2, 1}));

    hull->Move(1, 0, 0);
    hull->Move(1, 0, 0);
    // Moves add up and are reported apart from the local matrix, whose own x of 1 is not in this
    // position.
    EXPECT_EQ(hull->GetPosition(), (Vector3{2, 0, 0}));
    EXPECT_TRUE(hull->m_worldDirty);
    // The turret is marked by hand, so the next call has to rebuild its matrix: 10 from the model,
    // 1 from the hull's matrix and 2 from its moves make 13.
    turret->m_worldDirty = true;
    turret->TransformPoint(nullptr, &p);
    EXPECT_EQ(p, (Vector3{13, 1, 0}));
    // The owner's bounds update carries every frame.
    model.SetPosition(0, 0, 0);
    // Read straight from the matrix, with no call on the turret that could refresh it first: 0 + 1
    // + 2 = 3.
    EXPECT_EQ(turret->m_worldMatrix.m[3][0], 3);

    // Frame names are matched without regard to case, and a name that is not found gives null.
    EXPECT_EQ(hull->FindChild("TURRET"), turret);
    EXPECT_EQ(hull->FindDescendant("Turret"), turret);
    EXPECT_EQ(hull->FindChild("gun"), nullptr);
}

TEST_F(XFileFrameTest, MeshesSharedByNameAndCopies) {
    // Without a folder in the model's name, "white.dds" is stored as it is, which the reference
    // counts below rely on.
    model.SetFileName("tank.x");
    mesh::Mesh* cube = CachedCube("units\\tank.x/hull");
    auto* hull = new CGrObjectXFileFrame("hull", &model, nullptr);
    model.AddFrame(hull);
    hull->SetMesh(cube, "units\\tank.x/hull"); // takes the store's reference
    hull->m_boxMin = {-0.5f, -0.5f, -0.5f};
    hull->m_boxMax = {0.5f, 0.5f, 0.5f};
    hull->AllocateMaterials(1);
    hull->SetTexture(1, "white.dds");
    hull->m_localMatrix = math::MatrixTranslation(0, 2, 0);
    EXPECT_EQ(hull->FindFirstFrameWithMesh(), hull);
    EXPECT_EQ(model.GetMeshFVF(), kMeshVertexFvf);

    // Starts inside out, so the first box replaces both corners. The cube's y range of -0.5 to
    // 0.5, moved up by 2, becomes 1.5 to 2.5.
    Vector3 lo{1e20f, 1e20f, 1e20f}, hi{-1e20f, -1e20f, -1e20f};
    hull->AccumulateBounds(lo, hi, math::MatrixIdentity());
    EXPECT_EQ(lo, (Vector3{-0.5f, 1.5f, -0.5f}));
    EXPECT_EQ(hi, (Vector3{0.5f, 2.5f, 0.5f}));

    // No shadow meshes of its own: the mesh casts the shadow.
    EXPECT_EQ(hull->GetShadowMesh(), cube);
    model.m_shadowFlag = true;
    // With the flag set the drawn mesh no longer stands in, so there is no shadow until a shadow
    // mesh is given.
    EXPECT_EQ(hull->GetShadowMesh(), nullptr);
    hull->SetShadowMesh(hull);
    EXPECT_EQ(hull->GetShadowMesh(), cube);
    // The shadow mesh is shared by name and holds a reference of its own, so one frame counts
    // twice here. Setting null gives that one back.
    EXPECT_EQ(g_meshCache->GetReferenceCount("units\\tank.x/hull"), 2);
    hull->SetShadowMesh(nullptr);
    EXPECT_EQ(hull->GetShadowMeshName(), "");
    EXPECT_EQ(g_meshCache->GetReferenceCount("units\\tank.x/hull"), 1);

    auto copy = std::make_unique<CGrObjectXFile>();
    model.CopyTo(copy.get());
    ASSERT_EQ(copy->GetFrames().size(), 1u);
    CGrObjectXFileFrame* twin = copy->GetFrames()[0];
    EXPECT_EQ(twin->GetMesh(), cube);
    EXPECT_EQ(twin->GetOwner(), copy.get());
    // The copy shares the mesh and the texture and adds one reference to each. The shadow mesh was
    // cleared above, so it adds none.
    EXPECT_EQ(g_meshCache->GetReferenceCount("units\\tank.x/hull"), 2);
    EXPECT_EQ(ReferencesOf("white.dds"), 2);
    // Materials are the copy's own.
    twin->SetMaterialColor(1, 0, 0, 0, 1);
    EXPECT_EQ(hull->GetMaterialRecord(1)->color, (gfx::ColorValue{1, 1, 1, 1}));
    EXPECT_TRUE(copy->m_shown);

    // The template goes; the copy keeps the mesh and the texture.
    for (CGrObjectXFileFrame* frame : model.GetFrames())
        frame->FreeResources();
    EXPECT_EQ(g_meshCache->GetReferenceCount("units\\tank.x/hull"), 1);
    EXPECT_EQ(ReferencesOf("white.dds"), 1);
    // Drops the last references: the mesh leaves the cache, and cube must not be used from here
    // on.
    copy.reset();
    EXPECT_EQ(g_meshCache->FindMesh("units\\tank.x/hull"), nullptr);
    EXPECT_EQ(ReferencesOf("white.dds"), 0);
}

TEST_F(XFileFrameTest, AMeshWithoutANameIsReleasedOnce) {
    mesh::Mesh* own = nullptr;
    ASSERT_EQ(mesh::Mesh::CreateFVF(1, 3, mesh::MESH_MANAGED, kMeshVertexFvf, &own), 0);
    own->AddRef(); // the test's own reference
    {
        CGrObjectXFileFrame frame("piece", &model, nullptr);
        frame.SetMesh(own, "");
        EXPECT_EQ(frame.GetMesh(), own);
        EXPECT_EQ(frame.GetMeshName(), "");
        frame.SetMesh(own, ""); // the same mesh again keeps its one reference
        // AddRef returns the new count, so 3 means two references before it: the test's and the
        // frame's. The Release after it undoes the probe.
        EXPECT_EQ(own->AddRef(), 3u);
        own->Release();
        mesh::Mesh* cube = CachedCube("cube");
        frame.SetMesh(cube, "cube");
        // Now only the test's reference was there before the probe, so replacing the mesh released
        // the frame's one.
        EXPECT_EQ(own->AddRef(), 2u);
        own->Release();
    }
    EXPECT_EQ(g_meshCache->FindMesh("cube"), nullptr);
    // Zero shows that the test held the last reference and the frame's destructor did not touch
    // the mesh it had already let go.
    EXPECT_EQ(own->Release(), 0u);
}

TEST_F(XFileFrameTest, AlphaFramesJoinTheAlphaPartsGroupAndLeaveIt) {
    auto* glass = new CGrObjectXFileFrame("glass", &model, nullptr);
    model.AddFrame(glass);
    // Set before the copy is made, because the twin is expected in the group as soon as CopyTo
    // returns.
    glass->m_alpha = true;
    auto copy = std::make_unique<CGrObjectXFile>();
    model.CopyTo(copy.get());
    CGrObjectXFileFrame* twin = copy->GetFrames()[0];
    CGroupBase* parts = graphic->GetScene()->GetGroup(GROUP_ALPHA_XFILE_PARTS);
    ASSERT_EQ(twin->GetGroups().size(), 1u);
    EXPECT_EQ(twin->GetGroups()[0], parts);
    // An alpha frame's world update asks the group to re-sort.
    twin->UpdateWorldMatrix();
    EXPECT_TRUE(twin->GetMovedFlag());
    copy.reset();
    // The template's own glass frame is still alive here, so an empty group also shows that it
    // never stayed a member.
    EXPECT_TRUE(parts->GetMembers().empty());
}
