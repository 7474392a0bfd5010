#pragma once
// A renderer on a small headless window over a data folder of its own, shared by the tests of a
// suite (making a device is the slow part).
#include "core/config.h"
#include "core/console.h"
#include "core/exceptions.h"
#include "core/file_system.h"
#include "platform/window/message_queue.h"
#include "renderer/graphic.h"
#include "renderer/texture_manager.h"
#include "sample_images.h"
#include "support/memory_config.h"
#include "support/renderer_config.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

// Keeps the GL driver libraries mapped until exit, so that the leak checker can name (and the
// suppression list can match) allocations the driver never frees.
inline void PinGraphicsLibraries() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && *name &&
                (std::strstr(name, "mesa") || std::strstr(name, "gallium") || std::strstr(name, "dri") ||
                 std::strstr(name, "EGL") || std::strstr(name, "GL") || std::strstr(name, "LLVM")))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

class RendererSuite : public ::testing::Test {
public:
    static constexpr int kWidth = 320, kHeight = 240;

    static void SetUpTestSuite() {
        folder = std::filesystem::temp_directory_path() /
                 ("qax_render1_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_suite()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "Data");
        if (withErrorImage)
            WriteData("error.dds", sample::Encode(sample::ErrorPixels(), 32, 32));
        WriteData("cursor.dds", sample::Encode(sample::CursorPixels(), 32, 32));
        if (withDefaultFont)
            for (const char* name : {"font.vfn", "font.dds"})
                std::filesystem::copy_file(std::filesystem::path(QAX_SOURCE_DIR) / "data" / name,
                                           folder / "Data" / name);
        fileSystem = new CFileSystem("Data", (folder / "qax").string());
        g_fileSystem = fileSystem;
        config = new MemoryConfig();
        FillRendererConfig(*config, kWidth, kHeight);
        if (configure)
            configure(*config);
        config::g_config = config;
        graphic = graphic::CreateGraphic();
        graphic::g_graphic = graphic;
        initResult = graphic->Init(107, 108);
        PinGraphicsLibraries();
    }

    static void TearDownTestSuite() {
        delete graphic;
        graphic = nullptr;
        config::g_config = nullptr;
        delete config;
        g_fileSystem = nullptr;
        delete fileSystem;
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    static void WriteData(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        auto path = folder / "Data" / name;
        std::filesystem::create_directories(path.parent_path());
        plat::image::WriteFile(path.string(), bytes);
    }

    // Draws a frame and reads the back buffer.
    static int Frame() {
        plat::window::DrainMessages();
        return graphic->RenderFrame();
    }
    static std::uint32_t Pixel(int x, int y) {
        std::vector<std::uint32_t> pixels;
        unsigned w = 0, h = 0;
        graphic->GetDevice()->ReadBackBuffer(pixels, w, h);
        if (x < 0 || y < 0 || unsigned(x) >= w || unsigned(y) >= h)
            return 0xdeadbeefu;
        return pixels[static_cast<std::size_t>(y) * w + x];
    }

    static inline std::filesystem::path folder;
    static inline CFileSystem* fileSystem = nullptr;
    static inline MemoryConfig* config = nullptr;
    static inline graphic::CGraphic* graphic = nullptr;
    static inline int initResult = -1;
    // Changes the configuration of the next suite's renderer.
    static inline void (*configure)(MemoryConfig&) = nullptr;
    static inline bool withErrorImage = true;
    // The sample data's "font.vfn", without which the renderer does not start.
    static inline bool withDefaultFont = true;
};
