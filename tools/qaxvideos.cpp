// qaxvideos <data folder>: writes the sample videos of the game's data:
//   videos/bands.ogg   320 x 240, 2 s at 10 fps: the upper half red, the lower half blue; two
//                      coded frames, each followed by nine repeats (zero-byte packets)
//   videos/grey.ogg    64 x 48, 8 frames at 10 fps stepping from dark to light grey
//   videos/tone.ogg    160 x 120, 2 s at 10 fps of grey with a 1 kHz Vorbis track
//   videos/bands.srt   subtitles for bands.ogg, lines ending in CR LF
// Each file is written beside its place and renamed over it once it is complete.
#include "theora_writer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr theorawriter::Yuv kRed{81, 90, 240};
constexpr theorawriter::Yuv kBlue{41, 240, 110};

bool WriteFile(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    fs::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            std::fprintf(stderr, "qaxvideos: cannot write %s\n", temporary.string().c_str());
            fs::remove(temporary, ec);
            return false;
        }
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        std::fprintf(stderr, "qaxvideos: cannot rename %s: %s\n", temporary.string().c_str(),
                     ec.message().c_str());
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qaxvideos <data folder>\n");
        return 2;
    }
    const fs::path videos = fs::path(argv[1]) / "videos";
    bool ok = true;

    theorawriter::Clip bands;
    bands.pixel = [](int, int, int y) { return y < 120 ? kRed : kBlue; };
    bands.repeats = [](int frame) { return frame % 10 != 0; };
    std::string b = theorawriter::Encode(bands);
    ok &= !b.empty() && WriteFile(videos / "bands.ogg", b);

    theorawriter::Clip grey;
    grey.width = 64;
    grey.height = 48;
    grey.frames = 8;
    grey.pixel = [](int frame, int, int) {
        return theorawriter::Yuv{static_cast<std::uint8_t>(16 + 28 * frame), 128, 128};
    };
    std::string g = theorawriter::Encode(grey);
    ok &= !g.empty() && WriteFile(videos / "grey.ogg", g);

    theorawriter::Clip tone;
    tone.width = 160;
    tone.height = 120;
    tone.pixel = [](int, int, int) { return theorawriter::Yuv{128, 128, 128}; };
    tone.sound = [](std::uint32_t i) { return 0.5 * std::sin(2 * M_PI * 1000.0 * i / 44100); };
    std::string t = theorawriter::Encode(tone);
    ok &= !t.empty() && WriteFile(videos / "tone.ogg", t);

    ok &= WriteFile(videos / "bands.srt", "1\r\n"
                                          "00:00:00,000 --> 00:00:00,500\r\n"
                                          "Red above\r\n"
                                          "\r\n"
                                          "2\r\n"
                                          "00:00:00,500 --> 00:00:01,000\r\n"
                                          "Blue below\r\n"
                                          "\r\n"
                                          "3\r\n"
                                          "00:00:01,200 --> 00:00:01,800\r\n"
                                          "Two lines\r\n"
                                          "  of text  \r\n");
    return ok ? 0 : 1;
}
