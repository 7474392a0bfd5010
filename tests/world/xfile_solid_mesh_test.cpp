#include "world_fixture.h"

#include "core/core.h"

#include <filesystem>

using namespace worldtest;
using plat::math::Vector3;

namespace {

// Models read from the test data, without a device: the file system over a folder of their
// own, with the file and mesh caches the loading goes through.
class XFileSolidMeshTest : public GridTest {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   ("qax-solid-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder / "Data" / "units");
        for (const char* name : {"tank.x", "crate.x"})
            std::filesystem::copy_file(std::filesystem::path(QAX_TEST_DATA) / "scene" / "units" / name,
                                       m_folder / "Data" / "units" / name,
                                       std::filesystem::copy_options::overwrite_existing);
        m_fileSystem = std::make_unique<CFileSystem>("Data", (m_folder / "qax").string());
        g_fileSystem = m_fileSystem.get();
        g_fileCache = &m_files;
        g_meshCache = &m_meshes;
    }
    void TearDown() override {
        m_models.clear();
        g_meshCache = nullptr;
        g_fileCache = nullptr;
        g_fileSystem = nullptr;
        std::filesystem::remove_all(m_folder);
        GridTest::TearDown();
    }
    graphic::CGrObjectXFile& Model(const std::string& name) {
        m_models.push_back(std::make_unique<graphic::CGrObjectXFile>());
        EXPECT_EQ(m_models.back()->Load(nullptr, name, true, false), 0);
        return *m_models.back();
    }

    std::filesystem::path m_folder;
    std::unique_ptr<CFileSystem> m_fileSystem;
    CFileCache m_files{1 << 20};
    CMeshCache m_meshes;
    std::vector<std::unique_ptr<graphic::CGrObjectXFile>> m_models;
};

TEST_F(XFileSolidMeshTest, TheModelsBoxAndRayHitsInTheWorld) {
    graphic::CGrObjectXFile& tank = Model("units\\tank.x");
    tank.SetPosition(10, 0, 5);
    abstractModel::CXFileSolidMesh solid(tank);
    Vector3 first, second;
    solid.GetWorldBoxCorners(first, second);
    EXPECT_EQ(first, tank.GetLocalBoxMin() + Vector3(10, 0, 5));
    EXPECT_EQ(second, tank.GetLocalBoxMax() + Vector3(10, 0, 5));
    // The body's quad at the model's z = 0 (off the diagonal its two triangles share), and behind
    // the ray's origin nothing.
    EXPECT_EQ(solid.Intersect({10.5f, 0.25f, 0}, {0, 0, 1}), (std::vector<Vector3>{{10.5f, 0.25f, 5}}));
    EXPECT_TRUE(solid.Intersect({10.5f, 0.25f, 0}, {0, 0, -1}).empty());
}

TEST_F(XFileSolidMeshTest, ASolidModelFillsTheFieldsItStandsOn) {
    Build(4, 1, 2);
    auto* owner = new CRecorder(&log, "crate");
    F(1, 0, 0)->AddObject(owner);
    F(2, 0, 0)->AddObject(owner);
    abstractModel::CXFileSolidMesh solid(Model("units\\crate.x"));
    abstractModel::CRectBuilder(g_model).BuildRectsFromMesh(solid, 2, owner, true);
    // Along x the spans 1.0 to 3.0 give the planes 0 and 0.5 of both cells on 8 rays; along z
    // the span 0 to 1 gives the planes 0 and 0.5 of the one row of fields, on 2 x 4 rays each.
    for (int x : {1, 2}) {
        const abstractModel::CVisibilityRects* r = F(x, 0, 0)->visibilityRects.get();
        ASSERT_NE(r, nullptr) << x;
        EXPECT_EQ(r->xWalls.size(), 16u) << x;
        EXPECT_EQ(r->zWalls.size(), 16u) << x;
        EXPECT_TRUE(r->floors.empty()) << x;
    }
    EXPECT_EQ(F(3, 0, 0)->visibilityRects, nullptr);
    EXPECT_EQ(F(1, 0, 1)->visibilityRects, nullptr);
}

} // namespace
