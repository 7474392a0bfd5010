/*
 * Turns lines of timed input into a list of events and injects them when their times come. The
 * constructor parses the whole stream up front through ParsePlaybackLine, so Step only walks the
 * list with m_next. Times count from the clock reading of the first Step. Events go out in the
 * order of the lines, so one with a late time holds back those after it, even if they are due.
 */
#include "app/input_playback.h"

#include "core/console.h"
#include "core/string_helpers.h"
#include "platform/input/injection.h"
#include "platform/os/clock.h"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

// Reads into 64 bits so that a number too large for its 32-bit or smaller target fails the range
// test and does not wrap; both bounds are allowed values.
bool ReadNumber(std::istringstream& in, std::int64_t& value, std::int64_t low, std::int64_t high) {
    if (!(in >> value))
        return false;
    return value >= low && value <= high;
}

bool ReadDirection(std::istringstream& in, bool& down) {
    std::string word;
    if (!(in >> word))
        return false;
    if (word != "down" && word != "up")
        return false;
    down = word == "down";
    return true;
}

} // namespace

bool ParsePlaybackLine(const std::string& line, PlaybackEvent& out) {
    std::istringstream in(line);
    std::int64_t time = 0, a = 0, b = 0;
    std::string kind;
    constexpr std::int64_t kInt = std::numeric_limits<std::int32_t>::max();
    if (!ReadNumber(in, time, 0, std::numeric_limits<std::uint32_t>::max()) || !(in >> kind))
        return false;
    PlaybackEvent e;
    e.time = static_cast<std::uint32_t>(time);
    if (kind == "key") {
        if (!ReadNumber(in, a, 0, 255) || !ReadDirection(in, e.down))
            return false;
        e.kind = PlaybackEvent::KEY;
    } else if (kind == "move") {
        if (!ReadNumber(in, a, -kInt, kInt) || !ReadNumber(in, b, -kInt, kInt))
            return false;
        e.kind = PlaybackEvent::MOVE;
    } else if (kind == "wheel") {
        if (!ReadNumber(in, a, -kInt, kInt))
            return false;
        e.kind = PlaybackEvent::WHEEL;
    } else if (kind == "button") {
        if (!ReadNumber(in, a, 0, 2) || !ReadDirection(in, e.down))
            return false;
        e.kind = PlaybackEvent::BUTTON;
    } else {
        return false;
    }
    // Extra words make the line invalid: "5 wheel 120 1" reads its time and delta, then fails on
    // the "1".
    std::string rest;
    if (in >> rest)
        return false;
    e.a = static_cast<std::int32_t>(a);
    e.b = static_cast<std::int32_t>(b);
    // Written only after the whole line has passed, so a failed parse leaves the caller's event as
    // it was.
    out = e;
    return true;
}

CInputPlayback::CInputPlayback(std::istream& in) {
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // FromEnvironment opens the file as binary, so a CRLF ending leaves its '\r' here; kept,
        // it would make a blank line count as text and be logged.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        PlaybackEvent e;
        if (ParsePlaybackLine(line, e))
            m_events.push_back(e);
        else if (g_console)
            g_console->Print(FormatText("Input playback: line %d not understood", number), false, true);
    }
}

std::unique_ptr<CInputPlayback> CInputPlayback::FromEnvironment() {
    const char* path = std::getenv("QAX_INPUT_PLAYBACK");
    if (!path || !*path)
        return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (g_console)
            g_console->Print(FormatText("Input playback: cannot open %s", path), false, true);
        return nullptr;
    }
    return std::make_unique<CInputPlayback>(in);
}

void CInputPlayback::Step() {
    const std::uint32_t now = plat::os::MultimediaTime();
    if (!m_started) {
        m_started = true;
        m_start = now;
    }
    // Unsigned subtraction survives a wrap of the clock: a start of 0xFFFFFF00 and a now of 0x100
    // give 512 ms.
    const std::uint32_t elapsed = now - m_start;
    // One step can inject several events: with times 0, 40 and 100 and 50 ms elapsed, the first
    // two go out and the third waits.
    while (m_next < m_events.size() && m_events[m_next].time <= elapsed) {
        const PlaybackEvent& e = m_events[m_next++];
        switch (e.kind) {
        case PlaybackEvent::KEY:
            plat::input::InjectKey(static_cast<std::uint8_t>(e.a), e.down);
            break;
        case PlaybackEvent::MOVE:
            plat::input::InjectMouseMotion(e.a, e.b);
            break;
        case PlaybackEvent::WHEEL:
            plat::input::InjectMouseWheel(e.a);
            break;
        case PlaybackEvent::BUTTON:
            plat::input::InjectMouseButton(e.a, e.down);
            break;
        }
    }
}
