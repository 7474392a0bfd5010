// The billboard object through the real program, seen by the camera object: drawn where its
// point projects, and hidden at once when its field is switched off.
#include "support/engine_run.h"
#include "support/text_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>

using qaxtest::EngineResult;
using qaxtest::EngineRun;

namespace {

// The pixel (x, y), top row first, of a 24- or 32-bit BMP file, as 0xRRGGBB.
std::uint32_t BmpPixel(const std::string& bmp, int x, int y) {
    // BMP numbers are stored low byte first. The cast to uint8_t matters where char is signed: a
    // byte such as 0xc8 would otherwise widen to a negative number and set all the upper bits.
    const auto u16 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bmp[at])) | std::uint32_t(std::uint8_t(bmp[at + 1])) << 8;
    };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    // 54 bytes are the 14-byte file header and the 40-byte info header, which hold all fields read
    // below. The value returned on failure has its top byte set, so it can't equal any 0xRRGGBB
    // colour.
    if (bmp.size() < 54 || bmp.substr(0, 2) != "BM")
        return 0xdeadbeefu;
    const std::int32_t width = static_cast<std::int32_t>(u32(18));
    const std::int32_t height = static_cast<std::int32_t>(u32(22));
    const std::uint32_t bytes = u16(28) / 8;
    if ((bytes != 3 && bytes != 4) || x >= width || y >= std::abs(height))
        return 0xdeadbeefu;
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes make 15, stored as 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * bytes + 3) / 4 * 4;
    // A positive height means that the bottom row is stored first, so with 768 rows y = 0 is row
    // 767; a negative height means top row first.
    const std::size_t row =
        height > 0 ? static_cast<std::size_t>(height - 1 - y) : static_cast<std::size_t>(y);
    const std::size_t at = u32(10) + row * stride + static_cast<std::size_t>(x) * bytes;
    if (at + 3 > bmp.size())
        return 0xdeadbeefu;
    return std::uint32_t(std::uint8_t(bmp[at + 2])) << 16 | std::uint32_t(std::uint8_t(bmp[at + 1])) << 8 |
           std::uint8_t(bmp[at]);
}

// Saves the screen in frame 3, with the board visible, then switches its field off and saves again
// in frame 5. The script logs where the board's centre projects, and the same pixel is compared in
// both pictures.
TEST(EngineBillboards, DrawnWhereItsPointProjectsAndHiddenWithItsField) {
    EngineRun run;
    run.WriteData("textures/sign.tga",
                  qaxtest::ReadFile(std::filesystem::path(QAX_SOURCE_DIR) / "data" / "textures" / "sign.tga"),
                  true);
    run.WriteGame(
        "object board;\nobject camera;\nobject light;\nobject field;\nint frames = 0;\n"
        "setCamera(c)\n{\n  c.r = 10.0;\n  c.a = TOF(0);\n  c.b = TOF(0);\n  c.height = 6.0;\n"
        "  c.perspective = false;\n}\n"
        "setLight(l)\n{\n  l.type = \"ambient\";\n  l.hardware = true;\n}\n"
        "setBoard(b)\n{\n  b.texture = \"textures\\\\sign.tga\";\n  b.sizeX = 2.0;\n  b.sizeY = 2.0;\n"
        "  b.x = 1.0;\n  b.centeredGeometry = true;\n}\n"
        "frame()\n{\n  frames++;\n"
        "  if (frames == 3)\n  {\n    saveScreenToFile(\"shown.bmp\", 0, 0, 1024, 768);\n"
        "    field.enable(false);\n  }\n"
        "  if (frames == 5)\n  {\n    saveScreenToFile(\"hidden.bmp\", 0, 0, 1024, 768);\n"
        "    exit(0);\n  }\n}\n"
        "init()\n{\n  setBackgroundColor(0, 0, 1);\n"
        "  object m = createObject(\"CModel\");\n  m.create(2, 1, 2);\n"
        "  field = m.getfield(1, 0, 0);\n"
        "  camera = createObject(\"CCamera\", \"setCamera\");\n"
        "  light = createObject(\"CLight\", \"setLight\");\n"
        "  board = createObject(\"CBillboard\", \"setBoard\");\n"
        "  field.addobject(board, 100, 0);\n  board.update();\n"
        "  object p = project3DPoint(create3DVector(1, 0, 0));\n"
        "  print(\"centre \" + p.x + \" \" + p.y);\n"
        "  createObject(\"CFrameCall\", \"frame\").start();\n}\n");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << run.ReadFile("console.txt") << r.stderrText;
    int x = 0, y = 0;
    for (const std::string& line : qaxtest::LinesStartingWith(r.log, "centre ")) {
        float fx = 0, fy = 0;
        std::sscanf(line.c_str(), "centre %f %f", &fx, &fy);
        x = static_cast<int>(fx), y = static_cast<int>(fy);
    }
    // Without a "centre" line both stay 0 and fail here. The bounds are those of the saved
    // picture, so the pixel reads below stay inside it.
    ASSERT_TRUE(x > 0 && x < 1024 && y > 0 && y < 768) << x << " " << y;
    const std::string shown = run.ReadFile("Data/shown.bmp");
    // Near the corner, away from the board, the background set by setBackgroundColor(0, 0, 1) must
    // show, which is pure blue.
    EXPECT_EQ(BmpPixel(shown, 5, 5), 0x0000ffu);
    // The middle of the sign, in white ambient light.
    EXPECT_EQ(BmpPixel(shown, x, y), 0x286ec8u) << std::hex << BmpPixel(shown, x, y);
    // With the field off, the pixel that showed the sign must be background again.
    EXPECT_EQ(BmpPixel(run.ReadFile("Data/hidden.bmp"), x, y), 0x0000ffu);
}

} // namespace
