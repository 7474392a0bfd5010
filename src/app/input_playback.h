#pragma once
// Recorded input played back through the input devices, for tests and scripted runs: the
// environment variable QAX_INPUT_PLAYBACK names a text file of timed key, mouse motion, wheel and
// button lines, fed to the devices as the window system would, before the devices are read.
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

struct PlaybackEvent {
    enum Kind { KEY, MOVE, WHEEL, BUTTON } kind = KEY;
    std::uint32_t time = 0;    // ms from the first idle step
    std::int32_t a = 0, b = 0; // scan code / button, or dx, dy, or the wheel delta
    bool down = false;
};

// One line: "<ms> key <scan code> down|up", "<ms> move <dx> <dy>", "<ms> wheel <delta>" or
// "<ms> button <0|1|2> down|up". False for anything else (blank and "#" lines are the caller's).
bool ParsePlaybackLine(const std::string& line, PlaybackEvent& out);

class CInputPlayback {
public:
    // Reads the file; lines that do not parse are logged once each and skipped.
    explicit CInputPlayback(std::istream& in);
    // The playback the environment asks for, or null.
    static std::unique_ptr<CInputPlayback> FromEnvironment();

    // Injects every event due at this idle step (the first step is time 0).
    void Step();
    std::size_t PendingCount() const { return m_events.size() - m_next; }

private:
    std::vector<PlaybackEvent> m_events;
    std::size_t m_next = 0;
    bool m_started = false;
    std::uint32_t m_start = 0;
};
