// qaxsounds <data folder>: writes the sample sounds and music of the game's data:
//   sounds/notfound.wav  what plays in place of a sound file that is missing
//   sounds/click.wav     the buttons' click (DefaultClickSound)
//   sounds/tone.wav      a second of a 1 kHz tone at half amplitude
//   music/theme.ogg      a short Ogg Vorbis piece in stereo
// Each file is written beside its place and renamed over it once it is complete.
#include "ogg_writer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

void Put16(std::string& s, std::uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A mono 16-bit wave file.
std::string Wave(std::uint32_t rate, std::uint32_t frames, const oggwriter::Generator& sample) {
    std::string pcm;
    for (std::uint32_t i = 0; i < frames; ++i) {
        double v = std::fmax(-1.0, std::fmin(1.0, sample(i, 0)));
        Put16(pcm, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
    }
    std::string w = "RIFF";
    Put32(w, static_cast<std::uint32_t>(36 + pcm.size()));
    w += "WAVEfmt ";
    Put32(w, 16);
    Put16(w, 1);
    Put16(w, 1);
    Put32(w, rate);
    Put32(w, rate * 2);
    Put16(w, 2);
    Put16(w, 16);
    w += "data";
    Put32(w, static_cast<std::uint32_t>(pcm.size()));
    return w + pcm;
}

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
            std::fprintf(stderr, "qaxsounds: cannot write %s\n", temporary.string().c_str());
            fs::remove(temporary, ec);
            return false;
        }
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        std::fprintf(stderr, "qaxsounds: cannot rename %s: %s\n", temporary.string().c_str(),
                     ec.message().c_str());
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

constexpr double kTwoPi = 6.283185307179586;

// The notes of the theme (Hz) and how long each lasts (seconds).
struct Note {
    double hz;
    double seconds;
};
constexpr Note kTheme[] = {{392.0, 0.5},  {523.25, 0.5}, {659.25, 0.5}, {587.33, 0.5},
                           {523.25, 0.5}, {440.0, 0.5},  {493.88, 0.5}, {523.25, 1.0}};

double ThemeSample(std::uint32_t frame, int channel, long rate) {
    double t = double(frame) / rate;
    for (const Note& n : kTheme) {
        if (t < n.seconds) {
            double envelope = std::fmin(1.0, t * 50) * std::exp(-2.5 * t);
            double tone = std::sin(kTwoPi * n.hz * t) + 0.3 * std::sin(kTwoPi * 2 * n.hz * t);
            // The second channel a little softer, for some width.
            double pan = channel == 0 ? 1.0 : 0.8;
            return 0.35 * envelope * tone * pan;
        }
        t -= n.seconds;
    }
    return 0.0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qaxsounds <data folder>\n");
        return 2;
    }
    const fs::path data = argv[1];
    bool ok = true;
    ok &= WriteFile(data / "sounds" / "notfound.wav", Wave(22050, 22050 / 5, [](std::uint32_t i, int) {
                        return 0.4 * std::sin(kTwoPi * 330.0 * i / 22050) * (i % 4410 < 3300 ? 1 : 0);
                    }));
    ok &= WriteFile(data / "sounds" / "click.wav", Wave(44100, 44100 * 3 / 100, [](std::uint32_t i, int) {
                        double t = i / 44100.0;
                        return 0.6 * std::sin(kTwoPi * 2000.0 * t) * std::exp(-t * 150);
                    }));
    ok &= WriteFile(data / "sounds" / "tone.wav", Wave(44100, 44100, [](std::uint32_t i, int) {
                        return 0.5 * std::sin(kTwoPi * 1000.0 * i / 44100);
                    }));
    double themeSeconds = 0;
    for (const Note& n : kTheme)
        themeSeconds += n.seconds;
    const long rate = 44100;
    std::string theme = oggwriter::Encode(
        2, rate, static_cast<std::uint32_t>(themeSeconds * rate),
        [](std::uint32_t f, int c) { return ThemeSample(f, c, rate); }, 0.3f);
    ok &= !theme.empty() && WriteFile(data / "music" / "theme.ogg", theme);
    return ok ? 0 : 1;
}
