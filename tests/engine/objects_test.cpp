// The game objects through the real program: the cube model drawn, hidden and lit; the mouse
// cursor's pointer, clip rectangle and jump after played-back mouse input; a door's calls.
#include "support/engine_run.h"
#include "support/six_squares_model.h"
#include "support/text_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

using qaxtest::EngineResult;
using qaxtest::EngineRun;

namespace {

// The printed lines without the texture manager's complaints about the models' folder, which
// materials without a texture request.
std::vector<std::string> PrintedByScript(const std::vector<std::string>& log) {
    // Only lines that begin with the complaint are dropped: rfind with start position 0 can match
    // nowhere but at the front, so a line that merely quotes the text further in is kept. The
    // other lines keep their order, which the tests compare.
    std::vector<std::string> lines;
    for (const std::string& line : qaxtest::Printed(log))
        if (line.rfind("CFileSystem::OpenFile::File not found. models\\", 0) != 0)
            lines.push_back(line);
    return lines;
}

// The pixel (x, y), top row first, of a 24- or 32-bit BMP file, as 0xRRGGBB; 0xdeadbeef when
// the file is no such bitmap.
std::uint32_t BmpPixel(const std::string& bmp, int x, int y) {
    // BMP numbers are stored low byte first. Each byte goes through uint8_t because char may be
    // signed: a byte 0xff would otherwise widen to 0xffffffff and spoil the bits above it. The
    // bytes 0x00 0x03 give 0x0300, which is 768.
    const auto u16 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bmp[at])) | std::uint32_t(std::uint8_t(bmp[at + 1])) << 8;
    };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    // 54 bytes are the 14-byte file header and the 40-byte info header, so every header field read
    // below lies inside the string once this check has passed. It must stay ahead of the first
    // call of u16 or u32, which index without a check of their own.
    if (bmp.size() < 54 || bmp.substr(0, 2) != "BM")
        return 0xdeadbeefu;
    const std::uint32_t offset = u32(10);
    const std::int32_t width = static_cast<std::int32_t>(u32(18));
    // The height is signed: a positive one means the bottom row is stored first, a negative one
    // that the top row is. Read as unsigned, a top-down picture would seem billions of rows high.
    const std::int32_t height = static_cast<std::int32_t>(u32(22));
    // Bits per pixel to bytes per pixel: 24 gives 3 and 32 gives 4. Palette and 16-bit pictures
    // give other values and are turned away by the next check.
    const std::uint32_t bytes = u16(28) / 8;
    if ((bytes != 3 && bytes != 4) || x >= width || y >= std::abs(height))
        return 0xdeadbeefu;
    // Rows are padded to a multiple of four bytes. A 24-bit row of 5 pixels has 15 bytes and takes
    // (15 + 3) / 4 * 4 = 16; one of 1024 pixels has 3072 and needs no padding. Without the
    // rounding, pixels would be read from shifted positions for widths that need padding.
    const std::size_t stride = (static_cast<std::size_t>(width) * bytes + 3) / 4 * 4;
    // Turns the row counted from the top into the row as stored. In a bottom-up picture 768 high,
    // y = 5 is stored row 762.
    const std::size_t row =
        height > 0 ? static_cast<std::size_t>(height - 1 - y) : static_cast<std::size_t>(y);
    const std::size_t at = offset + row * stride + static_cast<std::size_t>(x) * bytes;
    // Guards against a file cut short after its header. Three bytes are enough for both formats,
    // since the fourth byte of a 32-bit pixel is not read.
    if (at + 3 > bmp.size())
        return 0xdeadbeefu;
    // The file holds blue, green, red in that order, so the third byte becomes the top of the
    // result. A blue pixel, stored as ff 00 00, comes out as 0x0000ff.
    return std::uint32_t(std::uint8_t(bmp[at + 2])) << 16 | std::uint32_t(std::uint8_t(bmp[at + 1])) << 8 |
           std::uint8_t(bmp[at]);
}

// Puts the models from the source tree where the scripts look for them. It has to run before the
// engine starts; whether it comes before or after WriteGame makes no difference.
void CopyModels(EngineRun& run) {
    for (const char* name : {"cube.x", "two_frames.x", "box_vehicle.x"})
        run.WriteData(std::string("models/") + name,
                      qaxtest::ReadFile(std::filesystem::path(QAX_SOURCE_DIR) / "data" / "models" / name),
                      true);
}

// A camera looking at the origin from -z, a blue background, the cube, and a light the
// setup lines make ("light"); every few frames a step runs and may save the screen.
std::string CubeScene(const std::string& lightSetup, const std::string& steps) {
    // The two arguments are pasted into the bodies of setLight(l) and frame(), so lightSetup
    // speaks of the light as "l", while steps uses the globals cube, light and frames. The counter
    // rises before the steps run, so the first call sees frames == 1. The camera is created before
    // project3DPoint is called, because the projection depends on it. The steps must call exit(0)
    // at some point, as nothing else in the script ends the program.
    return "object cube;\nobject light;\nobject camera;\nint frames = 0;\n"
           "setCube(c)\n{\n  c.fileName = \"models\\\\cube.x\";\n}\n"
           "setCamera(c)\n{\n  c.r = 10.0;\n  c.a = TOF(0);\n  c.b = TOF(0);\n  c.height = 6.0;\n"
           "  c.perspective = false;\n}\n"
           "setLight(l)\n{\n" +
           lightSetup +
           "}\n"
           "frame()\n{\n  frames++;\n" +
           steps +
           "}\n"
           "init()\n{\n  setBackgroundColor(0, 0, 1);\n"
           "  camera = createObject(\"CCamera\", \"setCamera\");\n"
           "  light = createObject(\"CLight\", \"setLight\");\n"
           "  cube = createObject(\"CXFile\", \"setCube\");\n"
           "  object p = project3DPoint(create3DVector(0, 0, 0));\n"
           "  print(\"centre \" + p.x + \" \" + p.y);\n"
           "  createObject(\"CFrameCall\", \"frame\").start();\n}\n";
}

// A screen position in whole pixels, as BmpPixel takes it. It stays at (0, 0) when the log has no
// "centre " line.
struct Centre {
    int x = 0, y = 0;
};

// Reads back the line CubeScene prints from init. The coordinates are scanned as floats because
// the script may print a fraction, and the cast then cuts it off: 512.5 becomes pixel 512. With
// several such lines the last one counts.
Centre CentreOf(const EngineResult& r) {
    Centre c;
    for (const std::string& line : qaxtest::LinesStartingWith(r.log, "centre ")) {
        float x = 0, y = 0;
        std::sscanf(line.c_str(), "centre %f %f", &x, &y);
        c = {static_cast<int>(x), static_cast<int>(y)};
    }
    return c;
}

// One pixel is looked at twice, in a picture saved before the cube is hidden and in one saved
// three frames later. In frame 3 the picture is saved first and the cube hidden afterwards, so the
// order of these script lines matters. The gap up to frame 6 gives the engine time to draw the
// scene without the cube.
TEST(EngineObjects, TheCubeIsDrawnWhereItIsProjectedAndNotOnceHidden) {
    EngineRun run;
    CopyModels(run);
    run.WriteGame(
        CubeScene("  l.type = \"ambient\";\n  l.hardware = true;\n",
                  "  if (frames == 3)\n  {\n    saveScreenToFile(\"shown.bmp\", 0, 0, 1024, 768);\n"
                  "    cube.visible = false;\n    cube.update();\n  }\n"
                  "  if (frames == 6)\n  {\n    saveScreenToFile(\"hidden.bmp\", 0, 0, 1024, 768);\n"
                  "    exit(0);\n  }\n"));
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << run.ReadFile("console.txt") << r.stderrText;
    const Centre c = CentreOf(r);
    // The camera looks at the origin, so the origin must fall on the middle of the 1024 by 768
    // screen: 1024 / 2 = 512 and 768 / 2 = 384.
    EXPECT_EQ(c.x, 512);
    EXPECT_EQ(c.y, 384);
    const std::string shown = run.ReadFile("Data/shown.bmp");
    const std::string hidden = run.ReadFile("Data/hidden.bmp");
    // A pixel near the corner lies outside the cube and shows the background,
    // setBackgroundColor(0, 0, 1), as 0x0000ff. It also proves that the cube does not simply fill
    // the screen.
    EXPECT_EQ(BmpPixel(shown, 5, 5), 0x0000ffu);
    EXPECT_EQ(BmpPixel(shown, c.x, c.y), 0xffffffu) << "a white cube in white ambient light";
    // The place where the cube stood now has the background colour.
    EXPECT_EQ(BmpPixel(hidden, c.x, c.y), 0x0000ffu);
}

// One light goes through three states in a single run, and each picture is saved before the light
// is changed for the next. The three frames between a change and the next picture let the change
// reach the screen.
TEST(EngineObjects, TheLitCubeFollowsTheLightsColourAndKind) {
    EngineRun run;
    CopyModels(run);
    // A red ambient light, then a green directional one shining along +z onto the face the
    // camera sees, then that light switched off.
    run.WriteGame(
        CubeScene("  l.type = \"ambient\";\n  l.hardware = true;\n  l.g = TOF(0);\n  l.b = TOF(0);\n",
                  "  if (frames == 3)\n  {\n    saveScreenToFile(\"red.bmp\", 0, 0, 1024, 768);\n"
                  "    light.r = TOF(0);\n    light.g = 1.0;\n    light.z = 1.0;\n"
                  "    light.type = \"directional\";\n  }\n"
                  "  if (frames == 6)\n  {\n    saveScreenToFile(\"green.bmp\", 0, 0, 1024, 768);\n"
                  "    light.enabled = false;\n  }\n"
                  "  if (frames == 9)\n  {\n    saveScreenToFile(\"off.bmp\", 0, 0, 1024, 768);\n"
                  "    exit(0);\n  }\n"));
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << run.ReadFile("console.txt") << r.stderrText;
    const Centre c = CentreOf(r);
    // The setup takes green and blue from the light and leaves red alone, so the white cube shows
    // pure red.
    EXPECT_EQ(BmpPixel(run.ReadFile("Data/red.bmp"), c.x, c.y), 0xff0000u);
    EXPECT_EQ(BmpPixel(run.ReadFile("Data/green.bmp"), c.x, c.y), 0x00ff00u);
    // Black and not the blue of the background: the cube is still drawn, but no light falls on it.
    EXPECT_EQ(BmpPixel(run.ReadFile("Data/off.bmp"), c.x, c.y), 0x000000u);
}

// Script steps and mouse moves are interleaved by time. The moves at 0 and 20 are over before the
// first step after 300; the rectangle set there is in force when the move at 600 comes; the step
// after 900 reads the result. If the times are changed, each step must still come after the move
// it reads and before the next one. The step variable makes every branch run once, though frame()
// is called again and again.
TEST(EngineObjects, TheCursorReadsRestrictsAndMovesThePointer) {
    EngineRun run;
    // The steps go by the clock, as the played-back input does.
    run.WriteGame(
        "object cursor;\nint step = 0;\n"
        "show(text)\n{\n  print(text + \" \" + cursor.getpointerx() + \" \" + cursor.getpointery());\n}\n"
        "int t0 = -1;\n"
        "frame()\n{\n  if (t0 < 0)\n  {\n    t0 = now();\n  }\n  int t = now() - t0;\n"
        "  if (step == 0 && t > 300)\n  {\n    step = 1;\n    show(\"moved\");\n"
        "    cursor.restrictcursor(100, 50, 300, 200);\n  }\n"
        "  if (step == 1 && t > 900)\n  {\n    step = 2;\n    show(\"restricted\");\n"
        "    cursor.unrestrictcursor();\n    cursor.jumppointerto(700, 500);\n  }\n"
        "  if (step == 2 && t > 1200)\n  {\n    show(\"jumped\");\n    print(\"end\");\n    exit(0);\n  "
        "}\n}\n"
        "init()\n{\n  print(\"start\");\n  cursor = createObject(\"CMouseCursor\");\n"
        "  print(\"resolution \" + cursor.getresolutionx() + \" \" + cursor.getresolutiony());\n"
        "  createObject(\"CFrameCall\", \"frame\").start();\n}\n");
    // Into the top-left corner, to (400, 300); once restricted far to the right and down.
    EngineResult r = qaxtest::RunWithInput(run, "0 move -100000 -100000\n20 move 400 300\n"
                                       "600 move 100000 100000\n");
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    // The moves are relative. The first one is stopped at (0, 0), so the second lands exactly on
    // (400, 300). The huge move at 600 is stopped at the rectangle's far corner, (300, 200). The
    // jump to (700, 500) lies outside that rectangle and so shows that the restriction is gone.
    const std::vector<std::string> expected = {"resolution 1024 768", "moved 400 300", "restricted 300 200",
                                               "jumped 700 500"};
    std::vector<std::string> printed;
    // The lines are gathered one prefix after another, which leaves out whatever else the engine
    // logs. A line printed twice would make the list longer and fail the comparison.
    for (const char* start : {"resolution ", "moved ", "restricted ", "jumped "})
        for (const std::string& line : qaxtest::LinesStartingWith(r.log, start))
            printed.push_back(line);
    EXPECT_EQ(printed, expected) << run.ReadFile("console.txt");
}

// The door gets its functions by name, and open passes its two arguments on after the door itself.
// The function "never", named on creation, must not run, so its line is missing from the expected
// list. The flag isOpened is set by "opening" and read by "closing", which is why the second line
// says true.
TEST(EngineObjects, ADoorCallsItsOpenAndCloseFunctions) {
    EngineRun run;
    run.WriteGame(
        "opening(d, a, b)\n{\n  print(\"open \" + a + \" \" + b + \" \" + d.gettype());\n  d.isOpened = "
        "true;\n}\n"
        "closing(d)\n{\n  print(\"close \" + d.isOpened);\n}\n"
        "never(d)\n{\n  print(\"never\");\n}\n"
        "init()\n{\n  print(\"start\");\n  object door = createObject(\"CDoor\", \"never\");\n"
        "  door.openFunction = \"opening\";\n  door.closeFunction = \"closing\";\n"
        "  door.fileName = \"models\\\\cube.x\";\n  door.update();\n"
        "  door.open(true, false);\n  door.close();\n"
        "  print(\"materials \" + door.getnumofmaterials(\"cube\"));\n  print(\"end\");\n  exit(0);\n}\n");
    CopyModels(run);
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << run.ReadFile("console.txt") << r.stderrText;
    EXPECT_EQ(PrintedByScript(r.log),
              (std::vector<std::string>{"open true false 9", "close true", "materials 1"}));
}

// The cube is 2 wide, from -1 to 1. With sizeX = 4 and x = 1 it reaches from 1 - 2 = -1 to 1 + 2 =
// 3, the two x values in the "bounds" line. An object without a file answers 0 or null instead of
// ending the script. The model with two frames is playing as soon as it is created, so it is
// stopped before seek(5); the frame read back is then exactly 5.
TEST(EngineObjects, ModelsAnswerTheirSizesFramesMaterialsAndAnimation) {
    EngineRun run;
    CopyModels(run);
    run.WriteGame(
        "setCube(c)\n{\n  c.fileName = \"models\\\\cube.x\";\n}\n"
        "setArm(c)\n{\n  c.fileName = \"models\\\\two_frames.x\";\n}\n"
        "init()\n{\n  print(\"start\");\n"
        "  object cube = createObject(\"CXFile\", \"setCube\");\n"
        "  print(\"size \" + cube.originalSizeX + \" \" + cube.corner1.x + \" \" + cube.corner2.y);\n"
        "  cube.sizeX = 4.0;\n  cube.x = 1.0;\n  cube.update();\n"
        "  object low = cube.getlowerleftbound();\n  object high = cube.getupperrightbound();\n"
        "  print(\"bounds \" + low.x + \" \" + low.y + \" \" + high.x + \" \" + high.z);\n"
        "  print(\"materials \" + cube.getnumofmaterials(\"cube\") + \" \" + "
        "cube.getnumofmaterials(\"leg\"));\n"
        "  object empty = createObject(\"CXFile\");\n"
        "  print(\"empty \" + empty.getframe() + \" \" + empty.isplaying() + \" \" + "
        "empty.getnumofmaterials(\"cube\"));\n"
        "  object arm = createObject(\"CXFile\", \"setArm\");\n"
        "  print(\"frames \" + arm.getframenames() + \" \" + arm.findframe(\"arm\"));\n"
        "  print(\"playing \" + arm.isplaying());\n"
        "  arm.stop();\n  arm.seek(5);\n"
        "  print(\"stopped \" + arm.isplaying() + \" \" + arm.getframe());\n"
        "  print(\"end\");\n  exit(0);\n}\n");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << run.ReadFile("console.txt");
    // The warning stands before the "materials" line because the script works out the whole text,
    // including the count for the unknown frame "leg", before it prints. That count is 0 and the
    // script goes on.
    EXPECT_EQ(PrintedByScript(r.log),
              (std::vector<std::string>{
                  "size 2 -1 1", "bounds -1 0 3 0",
                  "WARNING CXFile::Can't get count of materials. File:models\\cube.x FramePath:leg",
                  "materials 1 0", "empty 0 null null", "frames [\"base\",\"base/arm\"] base/arm",
                  "playing true", "stopped false 5"}))
        << run.ReadFile("console.txt");
}

// Script lines that give field (column, 0, row) the visibility 1 - 0.125 k, k = 3 row + column,
// and print where the middle of its square lies on the screen.
std::string TintPieces() {
    // The lines need a variable m, holding a grid of at least 3 by 1 by 2 fields, and a camera
    // already set up, so they must follow both in init.
    std::string lines;
    for (int k = 0; k < 6; ++k) {
        // k runs along a row first: k = 4 is column 1, row 1, with visibility 1 - 0.5 = 0.5 and
        // the middle at (1.5, 1.5, 1.5).
        const int column = k % 3, row = k / 3;
        char text[320];
        // The number k is also part of the variable's name, p0 to p5, since all six pieces are
        // declared in the same function. It is printed with the position too, so that the test can
        // tell which tint to expect there.
        std::snprintf(text, sizeof text,
                      "  m.getfield(%d, 0, %d).setvisibility(%g);\n"
                      "  object p%d = project3DPoint(create3DVector(%g, %g, %g));\n"
                      "  print(\"piece %d \" + p%d.x + \" \" + p%d.y);\n",
                      column, row, 1.0 - 0.125 * k, k, column + 0.5, row + 0.5, row + 0.5, k, k, k);
        lines += text;
    }
    return lines;
}

// A model split by the fields it covers is drawn, each piece in the tint of its own field.
TEST(EngineObjects, EveryPieceOfASplitModelIsDrawnInTheTintOfItsOwnField) {
    // The grid is created and stored as the global "grid" before the model is made. The fields get
    // their visibility after that, still within init, so the picture saved in frame 3 already has
    // the tints.
    EngineRun run;
    run.WriteData("models/squares.x", qaxtest::SixSquares(), true);
    run.WriteGame("object model;\nobject light;\nobject camera;\nint frames = 0;\n"
                  "setModel(c)\n{\n  c.fileName = \"models\\\\squares.x\";\n  c.objectId = 5;\n"
                  "  c.xflag = 1033;\n}\n"
                  // From -z, so that the columns lie side by side and the rows one above the other.
                  "setCamera(c)\n{\n  c.r = 10.0;\n  c.a = TOF(0);\n  c.b = -1.5707963;\n  c.height = 6.0;\n"
                  "  c.perspective = false;\n}\n"
                  "setLight(l)\n{\n  l.type = \"ambient\";\n  l.hardware = true;\n}\n"
                  "frame()\n{\n  frames++;\n  if (frames == 3)\n  {\n"
                  "    saveScreenToFile(\"pieces.bmp\", 0, 0, 1024, 768);\n    exit(0);\n  }\n}\n"
                  "init()\n{\n  setBackgroundColor(0, 0, 1);\n"
                  "  object m = createObject(\"CModel\");\n  m.create(3, 1, 2);\n"
                  "  createGlobalVariable(\"grid\", m);\n"
                  "  camera = createObject(\"CCamera\", \"setCamera\");\n"
                  "  light = createObject(\"CLight\", \"setLight\");\n"
                  "  model = createObject(\"CXFile\", \"setModel\");\n" +
                  TintPieces() + "  createObject(\"CFrameCall\", \"frame\").start();\n}\n");
    EngineResult r = run.Run();
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << run.ReadFile("console.txt") << r.stderrText;
    const std::vector<std::string> pieces = qaxtest::LinesStartingWith(r.log, "piece ");
    // Without this check, missing "piece" lines would shorten the loop below and the test could
    // pass with nothing compared.
    ASSERT_EQ(pieces.size(), 6u) << run.ReadFile("console.txt");
    const std::string shot = run.ReadFile("Data/pieces.bmp");
    for (const std::string& line : pieces) {
        int k = 0;
        float x = 0, y = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "piece %d %f %f", &k, &x, &y), 3) << line;
        // The tint scales white, rounded to the nearest whole number: k = 1 gives 0.875 * 255 =
        // 223.1, so 223, and k = 5 gives 95.6, so 96. Neighbouring pieces differ by about 32, far
        // more than the tolerance of 2, so a piece with its neighbour's tint fails.
        const int grey = static_cast<int>((1.0f - 0.125f * static_cast<float>(k)) * 255.0f + 0.5f);
        const std::uint32_t pixel = BmpPixel(shot, static_cast<int>(x), static_cast<int>(y));
        EXPECT_NEAR(static_cast<int>(pixel >> 16), grey, 2) << line << std::hex << " pixel " << pixel;
        // Blue is checked as well as red because the background is blue. A white piece blended
        // with it at half strength would keep blue at 255, while a darkened piece has about 128 in
        // both.
        EXPECT_NEAR(static_cast<int>(pixel & 0xff), grey, 2) << line << std::hex << " pixel " << pixel;
    }
}

} // namespace
