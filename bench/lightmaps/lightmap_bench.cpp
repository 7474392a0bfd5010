// Lightmaps with shadows: scenes of 16, 64 and 256 unit boxes standing on a ground of 8 x 8
// triangle objects, lit by two shadow-casting lights. Prints per scene the time of a calculation
// and the lit texels per second, the growth from one scene to the next (four times the boxes),
// and the ratio of the same calculation with every shadow ray tested against every object (the
// ray-test tree bypassed) to the one through the tree.
#include "core/file_system.h"
#include "platform/window/message_queue.h"
#include "renderer/graphic.h"
#include "scene/radiosity.h"
#include "support/renderer_config.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using plat::math::Vector3;

// Odd, so the median is one of the measured runs.
constexpr int kTreeRuns = 3;

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Works on a copy and needs a list that is not empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// A box of side 1 around the origin: 24 vertices, 12 faces.
void Box(std::vector<graphic::MeshVertex>& vertices, std::vector<std::uint16_t>& indices) {
    const float n[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (const auto& f : n) {
        const Vector3 normal{f[0], f[1], f[2]};
        // Picks an axis that can't be parallel to the normal, so the cross products below stay at
        // length 1.
        const Vector3 a = std::abs(normal.y) > 0.5f ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
        // For the top face, normal (0, 1, 0), this gives t = (0, 0, 1) and b = (1, 0, 0); the
        // first corner then lies at (0.5, 0.5, -0.5).
        const Vector3 t = plat::math::Vec3Cross(a, normal), b = plat::math::Vec3Cross(normal, t);
        // Indices count from the face's first vertex, so the list may already hold vertices when
        // Box is called.
        const auto base = static_cast<std::uint16_t>(vertices.size());
        const float c[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        for (const auto& k : c) {
            const Vector3 p = normal * 0.5f + t * (0.5f * k[0]) + b * (0.5f * k[1]);
            graphic::MeshVertex v;
            v.x = p.x, v.y = p.y, v.z = p.z;
            v.nx = normal.x, v.ny = normal.y, v.nz = normal.z;
            v.u = (k[0] + 1) / 2, v.v = (1 - k[1]) / 2;
            vertices.push_back(v);
        }
        for (int i : {0, 1, 2, 0, 2, 3})
            indices.push_back(static_cast<std::uint16_t>(base + i));
    }
}

// The objects of one scene, tiles first and boxes after them. It does not free them: main hands
// each back to the renderer.
struct Scene {
    std::vector<graphic::CGrObjectTriangles*> objects;
};

// Builds the objects but does not register them for lighting; main does that with AddObject.
Scene MakeScene(graphic::CGraphic& renderer, int boxes) {
    Scene scene;
    // The ground: 8 x 8 tiles of 8 units over x, z in [0, 64], at height 0.
    std::vector<graphic::MeshVertex> tile(4);
    // A tile is centred on its own origin and reaches 4 units each way; its position moves it into
    // place.
    const float corners[4][2] = {{-4, -4}, {-4, 4}, {4, -4}, {4, 4}};
    for (int i = 0; i < 4; ++i) {
        tile[i].x = corners[i][0];
        tile[i].z = corners[i][1];
        tile[i].ny = 1;
        tile[i].u = corners[i][0] > 0 ? 1.0f : 0.0f;
        tile[i].v = corners[i][1] > 0 ? 1.0f : 0.0f;
    }
    // Two triangles that share the edge between corners 1 and 2.
    const std::uint16_t tileFaces[6] = {0, 1, 2, 2, 1, 3};
    for (int x = 0; x < 8; ++x)
        for (int z = 0; z < 8; ++z) {
            auto* t =
                renderer.CreateTrianglesObject(graphic::GROUP_TREE, tile.data(), 4, tileFaces, 2, "", false);
            // Centres at 4, 12, up to 60, so tiles of 8 units meet edge to edge and cover 0 to 64.
            t->SetPosition(4.0f + 8 * x, 0, 4.0f + 8 * z);
            scene.objects.push_back(t);
        }
    std::vector<graphic::MeshVertex> box;
    std::vector<std::uint16_t> boxFaces;
    Box(box, boxFaces);
    // Seeding with the box count makes each scene the same on every run, though a larger scene
    // does not contain the boxes of a smaller one.
    std::mt19937 random(static_cast<unsigned>(boxes));
    // With half a side of 0.5, this range keeps each box at least 1.5 units inside the ground's
    // edge. Nothing keeps boxes from overlapping one another.
    std::uniform_real_distribution<float> place(2.0f, 62.0f);
    for (int i = 0; i < boxes; ++i) {
        auto* b = renderer.CreateTrianglesObject(
            graphic::GROUP_TREE, box.data(), static_cast<int>(box.size()), boxFaces.data(), 12, "", false);
        // A height of half the side puts the underside on the ground.
        b->SetPosition(place(random), 0.5f, place(random));
        scene.objects.push_back(b);
    }
    return scene;
}

} // namespace

int main() {
    const auto folder =
        std::filesystem::temp_directory_path() / ("qax_lightmap_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "Data");
    for (const char* name : {"font.vfn", "font.dds", "error.dds"})
        if (std::filesystem::exists(std::filesystem::path(QAX_SOURCE_DIR) / "data" / name))
            std::filesystem::copy_file(std::filesystem::path(QAX_SOURCE_DIR) / "data" / name,
                                       folder / "Data" / name);
    // From here on relative paths resolve inside the temporary folder.
    std::filesystem::current_path(folder);
    CFileSystem files("Data", (folder / "qax").string());
    g_fileSystem = &files;
    MemoryConfig config;
    FillRendererConfig(config, 320, 240);
    // No tooltip textures or click sound in the bench's data folder.
    for (const char* key :
         {"tooltipCornerTexture", "tooltipTopTexture", "tooltipBackTexture", "DefaultClickSound"})
        config.setString(key, "");
    // The renderer is created after the settings are installed, so it starts with them.
    config.Install();
    graphic::CGraphic* renderer = graphic::CreateGraphic();
    graphic::g_graphic = renderer;
    if (renderer->Init(107, 108) != 0) {
        std::fprintf(stderr, "the renderer did not start\n");
        return 1;
    }
    plat::window::DrainMessages();
    graphic::CRadiosity& radiosity = *graphic::g_radiosity;
    // Two texels a unit keep the whole-list comparison of the largest scene within a minute.
    radiosity.m_settings.LightmapUnitSize = 2;
    // Both lights slant downwards, so boxes cast shadows onto the ground. They are created once
    // and serve all three scenes.
    for (const Vector3& d : {Vector3{0.4f, -1, 0.3f}, Vector3{-0.5f, -1, 0.2f}}) {
        graphic::CLight* light = renderer->CreateLight();
        light->SetDirectional(d.x, d.y, d.z, 0.5f, 0.5f, 0.5f);
        light->SetDynamicLightmap(true);
        light->m_staticShadow = true;
    }

    // Zero means that there is no earlier scene, so the first line prints no growth.
    double previous = 0;
    for (int boxes : {16, 64, 256}) {
        Scene scene = MakeScene(*renderer, boxes);
        // The order matters: the old objects go, the new ones are added, and CollectFaces runs
        // before the faces are counted and the calculation is timed.
        radiosity.ClearObjects();
        for (graphic::CGrObjectTriangles* o : scene.objects)
            radiosity.AddObject(o, 4);
        radiosity.CollectFaces();
        double texels = 0;
        // A face's map is square, so one of size 16 counts 256 texels. The cast comes before the
        // multiplication, which is therefore done in double.
        for (const graphic::LightmapFace& face : radiosity.GetFaces())
            texels += static_cast<double>(face.size) * face.size;
        std::vector<double> times;
        for (int run = 0; run < kTreeRuns; ++run) {
            const double t0 = Seconds();
            radiosity.Calculate(true);
            times.push_back(Seconds() - t0);
        }
        const double tree = Median(times);
        // The same scene again with the tree bypassed. This is timed once, being the slow way, and
        // the flag is put back so that the next scene's runs use the tree.
        radiosity.m_settings.TestAllObjects = true;
        const double t0 = Seconds();
        radiosity.Calculate(true);
        const double all = Seconds() - t0;
        radiosity.m_settings.TestAllObjects = false;
        // As an example of the rate, 500000 texels in 0.25 s print as 2.00 M.
        std::printf("%3d boxes, %zu objects, %.0f texels: %.1f ms, %.2f M lit texels/s", boxes,
                    scene.objects.size(), texels, tree * 1000, texels / tree / 1e6);
        // The boxes grow fourfold, but with the 64 ground tiles the objects go from 80 to 128 to
        // 320, that is 1.6 and 2.5 times. Read the growth against those figures as well.
        if (previous > 0)
            std::printf(", growth %.2f", tree / previous);
        std::printf(", every object tested %.1f ms (ratio %.1f)\n", all * 1000, all / tree);
        // Shows each scene's line as soon as it is ready, even when the output goes to a pipe or a
        // file.
        std::fflush(stdout);
        previous = tree;
        // The lightmap calculation lets go of the objects before the renderer deletes them, so it
        // never holds pointers to deleted ones.
        radiosity.ClearObjects();
        for (graphic::CGrObjectTriangles* o : scene.objects)
            renderer->DeleteGrObject(o);
    }
    delete renderer;
    graphic::g_graphic = nullptr;
    g_fileSystem = nullptr;
    // Steps out of the folder before removing it, since some systems refuse to delete a current
    // directory.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
