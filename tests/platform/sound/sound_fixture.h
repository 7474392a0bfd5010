#pragma once
// Wave files made in the test, and measurements of what a loopback device rendered.
#include "platform/sound/performance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace soundtest {

inline void Put16(std::string& s, std::uint32_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}

inline void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A wave file; the generator gives each sample in -1..1 for (frame, channel).
inline std::string MakeWave(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits,
                            std::uint32_t frames, const std::function<double(std::uint32_t, int)>& sample,
                            std::uint16_t formatTag = 1) {
    std::string pcm;
    for (std::uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            double v = std::clamp(sample(i, c), -1.0, 1.0);
            if (bits == 8)
                pcm.push_back(char(static_cast<unsigned char>(std::lround(v * 127 + 128))));
            else
                Put16(pcm, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
        }
    std::string w = "RIFF";
    Put32(w, static_cast<std::uint32_t>(36 + pcm.size()));
    w += "WAVEfmt ";
    Put32(w, 16);
    Put16(w, formatTag);
    Put16(w, channels);
    Put32(w, rate);
    Put32(w, rate * channels * bits / 8);
    Put16(w, static_cast<std::uint16_t>(channels * bits / 8));
    Put16(w, bits);
    w += "data";
    Put32(w, static_cast<std::uint32_t>(pcm.size()));
    return w + pcm;
}

inline std::string Tone(double hz, double seconds, double amplitude = 0.5, std::uint32_t rate = 44100,
                        std::uint16_t channels = 1) {
    auto frames = static_cast<std::uint32_t>(seconds * rate);
    return MakeWave(rate, channels, 16, frames,
                    [=](std::uint32_t i, int) { return amplitude * std::sin(2 * M_PI * hz * i / rate); });
}

// Interleaved stereo frames.
struct Mix {
    std::vector<float> samples;
    std::size_t Frames() const { return samples.size() / 2; }
    double Rms(int channel, std::size_t from = 0, std::size_t to = SIZE_MAX) const {
        to = std::min(to, Frames());
        if (to <= from)
            return 0;
        double s = 0;
        for (std::size_t i = from; i < to; ++i)
            s += double(samples[2 * i + channel]) * samples[2 * i + channel];
        return std::sqrt(s / double(to - from));
    }
    double Level(std::size_t from = 0, std::size_t to = SIZE_MAX) const {
        return std::sqrt((Rms(0, from, to) * Rms(0, from, to) + Rms(1, from, to) * Rms(1, from, to)) / 2);
    }
    // The frequency from the rising zero crossings of the left channel.
    double Frequency(std::uint32_t rate, std::size_t from = 0, std::size_t to = SIZE_MAX) const {
        to = std::min(to, Frames());
        int crossings = 0;
        std::size_t first = 0, last = 0;
        for (std::size_t i = from + 1; i < to; ++i)
            if (samples[2 * (i - 1)] < 0 && samples[2 * i] >= 0) {
                if (crossings == 0)
                    first = i;
                last = i;
                ++crossings;
            }
        if (crossings < 2)
            return 0;
        return double(crossings - 1) * rate / double(last - first);
    }
};

inline double Db(double ratio) {
    return 20 * std::log10(ratio);
}

inline Mix Render(plat::sound::Performance& p, double seconds) {
    Mix m;
    auto frames = static_cast<std::uint32_t>(seconds * p.GetSampleRate());
    m.samples.resize(std::size_t(frames) * 2);
    p.RenderLoopback(m.samples.data(), frames);
    return m;
}

} // namespace soundtest
