/*
 * Writes PCM wave files byte by byte into strings and turns interleaved stereo samples into
 * numbers a test can compare: loudness, pitch and where a sound starts. Put16 and Put32 build
 * MakeWave's little-endian header, and Tone supplies it with a sine. In the other direction
 * ReadMix decodes a recorded file into a Mix, whose methods measure ranges counted in frames, not
 * in single samples.
 */
#pragma once
// Wave files made in the test, and measurements of mixed stereo sound.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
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
            // Values outside -1..1 are cut first, since 1.5 * 32767 would not fit a 16-bit sample.
            double v = std::clamp(sample(i, c), -1.0, 1.0);
            // 8-bit wave samples are unsigned around 128: -1 gives 1, 0 gives 128 and 1 gives 255.
            // 16-bit samples are signed and reach -32767..32767.
            if (bits == 8)
                pcm.push_back(char(static_cast<unsigned char>(std::lround(v * 127 + 128))));
            else
                Put16(pcm, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
        }
    std::string w = "RIFF";
    // The RIFF size leaves out the first 8 bytes of the file: 44 header bytes minus 8 make the 36.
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
    std::uint32_t rate = 44100;

    std::size_t Frames() const { return samples.size() / 2; }
    // Root mean square of one channel over the frames from..to, with `to` excluded. The default
    // `to` is cut to the length, and an empty range gives 0 instead of dividing by zero.
    double Rms(int channel, std::size_t from = 0, std::size_t to = SIZE_MAX) const {
        to = std::min(to, Frames());
        if (to <= from)
            return 0;
        double s = 0;
        for (std::size_t i = from; i < to; ++i)
            s += double(samples[2 * i + channel]) * samples[2 * i + channel];
        return std::sqrt(s / double(to - from));
    }
    // Averages the power of the two channels, not their amplitudes: RMS 0.5 on the left and
    // silence on the right give about 0.35.
    double Level(std::size_t from = 0, std::size_t to = SIZE_MAX) const {
        double l = Rms(0, from, to), r = Rms(1, from, to);
        return std::sqrt((l * l + r * r) / 2);
    }
    // The frequency from the rising zero crossings of the left channel.
    double Frequency(std::uint32_t sampleRate, std::size_t from = 0, std::size_t to = SIZE_MAX) const {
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
        // A single crossing encloses no period, and last - first would be 0.
        if (crossings < 2)
            return 0;
        // n crossings enclose n - 1 periods: crossings at frames 44, 88 and 132 at 44100 Hz give 2
        // * 44100 / 88, about 1002 Hz.
        return double(crossings - 1) * sampleRate / double(last - first);
    }
    // The first frame from `from` on louder than the threshold, or Frames().
    std::size_t Onset(float threshold = 1e-3f, std::size_t from = 0) const {
        for (std::size_t i = from; i < Frames(); ++i)
            if (std::fabs(samples[2 * i]) > threshold || std::fabs(samples[2 * i + 1]) > threshold)
                return i;
        return Frames();
    }
};

inline double Db(double ratio) {
    return 20 * std::log10(ratio);
}

// A stereo wave file as OpenAL Soft's wave writer leaves it (16-bit, float or extensible).
inline Mix ReadMix(const std::string& bytes) {
    Mix m;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0)
        return m;
    auto le16 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8);
    };
    auto le32 = [&](std::size_t at) { return le16(at) | le16(at + 2) << 16; };
    std::size_t at = 12;
    std::uint32_t tag = 0, channels = 0, bits = 0;
    while (at + 8 <= bytes.size()) {
        std::string id = bytes.substr(at, 4);
        std::uint32_t size = le32(at + 4);
        if (id == "fmt ") {
            tag = le16(at + 8);
            channels = le16(at + 10);
            m.rate = le32(at + 12);
            bits = le16(at + 22);
            // In the extensible format the real tag is the first two bytes of the subformat, 24
            // bytes into the format body.
            if (tag == 0xFFFE)
                tag = le16(at + 8 + 24);
        } else if (id == "data") {
            // The writer fixes the sizes only when it closes; read to the end.
            std::size_t begin = at + 8;
            std::size_t frameBytes = channels * bits / 8;
            // The frame size comes from the format chunk, so that chunk has to precede the data. A
            // frame size of 0 would keep the loop below from ever advancing.
            if (channels < 2 || frameBytes == 0)
                return m;
            for (std::size_t p = begin; p + frameBytes <= bytes.size(); p += frameBytes)
                for (int c = 0; c < 2; ++c) {
                    std::size_t q = p + c * bits / 8;
                    // Stays 0 for an encoding that is neither 32-bit float nor 16-bit.
                    float v = 0;
                    if (tag == 3 && bits == 32) {
                        std::uint32_t u = le32(q);
                        std::memcpy(&v, &u, 4);
                    } else if (bits == 16) {
                        v = float(std::int16_t(le16(q))) / 32768.0f;
                    }
                    m.samples.push_back(v);
                }
            return m;
        }
        // Chunks start on even offsets, so an odd size is followed by one pad byte.
        at += 8 + size + (size & 1);
    }
    return m;
}

} // namespace soundtest
