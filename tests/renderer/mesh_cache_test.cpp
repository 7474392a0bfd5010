/*
 * Checks who owns cached meshes and templates and when they are freed. Names match without regard
 * to case, storing counts as the first reference, and the keep flag lets a mesh outlive its last
 * one until it is unloaded by prefix. Template destructors bump a counter, which shows exactly
 * when the cache deletes them.
 */
#include "renderer/mesh_cache.h"
#include "scene/groupable_object.h"

#include <gtest/gtest.h>

namespace {

// The mesh comes with one reference, which passes to the cache only if StoreMesh accepts it.
CMeshCache::MeshData NewMesh() {
    CMeshCache::MeshData data;
    EXPECT_EQ(plat::mesh::Mesh::CreateFVF(1, 3, 0, 0x112, &data.mesh), 0);
    data.materialCount = 1;
    return data;
}

struct Template : graphic::CGroupableObject {
    explicit Template(int* count) : deleted(count) {}
    ~Template() override { ++*deleted; }
    int* deleted;
};

} // namespace

TEST(MeshCache, ReferenceCountsAndTheKeepFlag) {
    CMeshCache cache;
    ASSERT_TRUE(cache.StoreMesh("tree.x/frame", NewMesh(), false));
    CMeshCache::MeshData second = NewMesh();
    EXPECT_FALSE(cache.StoreMesh("TREE.X/frame", second, false)); // the first record stays
    // The refused mesh still belongs to the test.
    second.mesh->Release();
    // The result says whether the name was found, not the count, which is 2 by now.
    EXPECT_EQ(cache.AddMeshReference("tree.x/FRAME"), 1);
    EXPECT_EQ(cache.AddMeshReference("other"), 0);
    EXPECT_EQ(cache.GetReferenceCount("tree.x/frame"), 2);
    cache.ReleaseMesh("tree.x/frame");
    EXPECT_NE(cache.FindMesh("tree.x/frame"), nullptr);
    cache.ReleaseMesh("tree.x/frame");
    EXPECT_EQ(cache.FindMesh("tree.x/frame"), nullptr);
    // Releasing an unknown name does nothing.
    cache.ReleaseMesh("unknown");

    ASSERT_TRUE(cache.StoreMesh("kept", NewMesh(), true));
    cache.ReleaseMesh("kept");
    ASSERT_NE(cache.FindMesh("kept"), nullptr);
    // The count reaches zero but the record stays because of the keep flag.
    EXPECT_EQ(cache.GetReferenceCount("kept"), 0);
    cache.UnloadMeshes("KE");
    EXPECT_EQ(cache.FindMesh("kept"), nullptr);
}

TEST(MeshCache, UnloadByPlainTextPrefixReachesMeshesAndTemplates) {
    // Declared outside the block, since the cache's destructor still deletes templates that count
    // here.
    int deleted = 0;
    {
        CMeshCache cache;
        for (const char* name : {"units\\tank.x", "units2\\jeep.x", "houses\\hut.x"})
            cache.StoreMesh(name, NewMesh(), true);
        cache.StoreXFileTemplate("units\\tank.x", new Template(&deleted));
        cache.StoreXFileTemplate("houses\\hut.x", new Template(&deleted));
        // Refused, and the hut template already stored is untouched, as the lookup below shows.
        EXPECT_FALSE(cache.StoreXFileTemplate("houses\\hut.x", nullptr));
        cache.UnloadMeshes("UNITS");
        EXPECT_EQ(cache.GetMeshCount(), 1u); // the longer folder name matched too
        EXPECT_EQ(cache.FindXFileTemplate("units\\tank.x"), nullptr);
        EXPECT_EQ(deleted, 1);
        EXPECT_NE(cache.FindXFileTemplate("HOUSES\\hut.x"), nullptr);
        cache.StoreXFileTemplate("a.x", new Template(&deleted));
        cache.ClearXFileTemplates();
        // One from the unload, plus the hut and "a.x" templates now.
        EXPECT_EQ(deleted, 3);
        cache.StoreXFileTemplate("b.x", new Template(&deleted));
        cache.StoreMesh("left", NewMesh(), false);
    }
    // The destructor drops the templates and every mesh, whatever their counts.
    EXPECT_EQ(deleted, 4);
}
