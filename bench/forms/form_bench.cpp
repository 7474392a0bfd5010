// A screen of 500 widgets (images on a framed form) drawn per frame through the forms, against
// the same sprite quads drawn directly. The two take turns for several rounds so that both see
// the same load of a shared machine; prints the median time per frame of both and the median of
// the rounds' ratios.
#include "core/file_system.h"
#include "forms/form.h"
#include "forms/form_object_image.h"
#include "platform/gfx/sprite.h"
#include "platform/image/image.h"
#include "platform/math/matrix.h"
#include "platform/window/message_queue.h"
#include "renderer/graphic.h"
#include "support/renderer_config.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The odd number of rounds makes each median a measured value, not a mean of two. In total each
// way draws 540 timed frames.
constexpr int kWidgets = 500, kFramesPerRound = 60, kRounds = 9;

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes a copy, so sorting leaves the caller's list in round order. The list must not be empty; an
// even count gives the mean of the middle two.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Writes a 16 x 16 texture of one colour. The side of 16 is also the divisor in the quads' scale
// in main, so the two must change together.
void WriteTexture(const std::filesystem::path& path, std::uint32_t color) {
    std::vector<std::uint32_t> pixels(16 * 16, color);
    std::vector<std::uint8_t> bytes;
    plat::image::SaveArgb(plat::image::IFF_DDS, pixels.data(), 16, 16, plat::image::FMT_A8R8G8B8, true,
                          bytes);
    plat::image::WriteFile(path.string(), bytes);
}

} // namespace

int main() {
    const auto folder =
        std::filesystem::temp_directory_path() / ("qax_form_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "Data");
    // Files absent from the source data are skipped here without an error.
    for (const char* name : {"font.vfn", "font.dds", "error.dds"})
        if (std::filesystem::exists(std::filesystem::path(QAX_SOURCE_DIR) / "data" / name))
            std::filesystem::copy_file(std::filesystem::path(QAX_SOURCE_DIR) / "data" / name,
                                       folder / "Data" / name);
    WriteTexture(folder / "Data" / "piece.dds", 0xff8080ffu);
    WriteTexture(folder / "Data" / "frame.dds", 0xff404040u);
    CFileSystem files("Data", (folder / "qax").string());
    // The global points at a local object, so it is cleared before main returns.
    g_fileSystem = &files;
    MemoryConfig config;
    FillRendererConfig(config, 1024, 768);
    // No tooltip textures or click sound in the bench's data folder.
    for (const char* key :
         {"tooltipCornerTexture", "tooltipTopTexture", "tooltipBackTexture", "DefaultClickSound"})
        config.setString(key, "");
    // The settings are installed before the renderer is created, so that they are in place when it
    // starts.
    config.Install();
    graphic::CGraphic* renderer = graphic::CreateGraphic();
    graphic::g_graphic = renderer;
    if (renderer->Init(107, 108) != 0) {
        std::fprintf(stderr, "the renderer did not start\n");
        return 1;
    }
    plat::window::DrainMessages();

    graphic::CForm* form =
        renderer->CreateForm("screen", "frame.dds", "frame.dds", "frame.dds", 0, 0, 1024, 768, false);
    // A grid of 25 columns and 20 rows. The last piece, 499, sits at (960, 722) and ends at (992,
    // 752), inside the 1024 x 768 form; steps of 40 and 38 keep pieces of 32 x 30 from
    // overlapping.
    for (int i = 0; i < kWidgets; ++i)
        form->CreateImage("piece" + std::to_string(i), "piece.dds", nullptr, float(i % 25) * 40,
                          float(i / 25) * 38, 32, 30);
    plat::gfx::Sprite* sprite = renderer->GetSprite();
    plat::gfx::Texture* piece = renderer->GetTexture("piece.dds");
    // The direct quads are worked out once, before timing, from where the form placed its
    // children, so both ways cover the same pixels. A child of 32 x 30 gives a scale of 2 and
    // 1.875 on the 16 x 16 texture.
    std::vector<plat::math::Matrix> quads;
    for (graphic::CFormObjectBase* child : form->GetChildren()) {
        const plat::math::Vector2 at = child->GetAbsolutePixelPosition(), size = child->GetPixelSize();
        const plat::math::Vector2 scale{size.x / 16, size.y / 16};
        quads.push_back(plat::math::MatrixTransformation2D(&scale, 0, &at));
    }

    // Both ways share the same Begin, End and glFinish, so the difference between them is the
    // per-widget work. The children are rendered one by one; the form's own Render is not called.
    auto frame = [&](bool throughForms) {
        sprite->Begin(plat::gfx::SPRITE_ALPHABLEND);
        if (throughForms) {
            for (graphic::CFormObjectBase* child : form->GetChildren())
                child->Render(sprite);
        } else {
            for (const plat::math::Matrix& m : quads) {
                sprite->SetTransform(&m);
                sprite->Draw(piece, nullptr, nullptr, nullptr, 0xffffffffu);
            }
        }
        sprite->End();
        // Waits until the GPU is done. Without it the timer would mostly measure how fast commands
        // are queued, and work could spill into the other side's time.
        glFinish();
    };
    std::vector<double> formTimes, directTimes, ratios;
    for (int round = 0; round < kRounds; ++round) {
        double t0 = Seconds();
        for (int i = 0; i < kFramesPerRound; ++i)
            frame(true);
        const double forms = (Seconds() - t0) / kFramesPerRound;
        t0 = Seconds();
        for (int i = 0; i < kFramesPerRound; ++i)
            frame(false);
        const double direct = (Seconds() - t0) / kFramesPerRound;
        formTimes.push_back(forms);
        directTimes.push_back(direct);
        // Dividing within a round cancels a load that slows both halves: 6 ms against 5 ms and 12
        // ms against 10 ms both give 1.20.
        ratios.push_back(forms / direct);
    }
    // The ratio is the median of the rounds' ratios, so it need not equal the quotient of the two
    // times printed beside it.
    std::printf("%d widgets: forms %.3f ms/frame, direct sprite quads %.3f ms/frame, ratio %.2f\n", kWidgets,
                Median(formTimes) * 1000, Median(directTimes) * 1000, Median(ratios));

    // The form is deleted through the renderer that created it, so this must come before the
    // renderer itself goes.
    renderer->DeleteForm(form);
    delete renderer;
    graphic::g_graphic = nullptr;
    g_fileSystem = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return 0;
}
