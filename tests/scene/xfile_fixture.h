/*
 * Copies the model files and writes two small textures once for the suite, then gives each test an
 * empty file cache of its own through g_fileCache.
 */
#pragma once
// The scene suite over the tank model of tests/data/scene/units: the tank with its shadow
// companion, its textures, and a file cache for the X-file reader.
#include "scene_fixture.h"

#include "core/file_cache.h"

#include <filesystem>

class XFileSuite : public SceneSuite {
public:
    static void SetUpTestSuite() {
        SceneSuite::SetUpTestSuite();
        std::filesystem::create_directories(folder / "Data" / "units");
        for (const char* name : {"tank.x", "tank_shadow.x"})
            std::filesystem::copy_file(std::filesystem::path(QAX_TEST_DATA) / "scene" / "units" / name,
                                       folder / "Data" / "units" / name,
                                       std::filesystem::copy_options::overwrite_existing);
        // The two textures differ in alpha: this one is stored in a format without it, while the
        // glass texel carries 0x80, about half.
        WriteData("units/opaque.dds",
                  sample::Encode({scenetest::kGreen}, 1, 1, plat::image::IFF_DDS, plat::image::FMT_X8R8G8B8));
        WriteData("units/glass.dds", sample::Encode({0x80ff0000u}, 1, 1));
    }

protected:
    void SetUp() override {
        SceneSuite::SetUp();
        g_fileCache = &files;
    }
    // g_fileCache is reset last, after the scene and the templates are gone. It points into this
    // fixture, so it must not outlive the test.
    void TearDown() override {
        SceneSuite::TearDown();
        g_meshCache->ClearXFileTemplates();
        g_fileCache = nullptr;
    }
    graphic::CGrObjectXFile* Tank() {
        return Keep(graphic->CreateXFileObject(graphic::GROUP_TREE, "units\\tank.x", true));
    }

    CFileCache files{1 << 20};
};
