#include "forms/subtitles.h"

#include "core/file_system.h"
#include "core/parser.h"
#include "core/stream.h"

#include <cstdio>
#include <limits>

namespace graphic {

namespace {

std::string Trim(const std::string& text) {
    const char* space = " \t\r\n\f\v";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

} // namespace

CSubtitles::CSubtitles(const std::string& fileName) {
    std::unique_ptr<CStream> stream = g_fileSystem->OpenFileForReading(fileName);
    CParser parser(stream.get(), fileName);
    Read(parser);
}

void CSubtitles::Read(CParser& parser) {
    m_track.emplace(0, std::string());
    std::int32_t previousEnd = -1;
    // The next line; false at the end of the file, where the reader answers "EOF".
    auto next = [&parser](std::string& line) {
        if (parser.IsEOF())
            return false;
        line = parser.ReadRawLine();
        return !(line == "EOF" && parser.IsEOF());
    };
    std::string line;
    bool more = next(line);
    for (;;) {
        // The cue number, after any blank lines.
        while (more && Trim(line).empty())
            more = next(line);
        std::string timing;
        if (!more || !next(timing))
            return;
        int h1, m1, s1, ms1, h2, m2, s2, ms2;
        bool timed = std::sscanf(timing.c_str(), "%d:%d:%d,%d --> %d:%d:%d,%d", &h1, &m1, &s1, &ms1, &h2, &m2,
                                 &s2, &ms2) == 8;
        std::int32_t start = 0, end = 0;
        // A time past what the track's milliseconds can hold counts as a timing that cannot be read.
        const auto millis = [](long long h, long long m, long long s, long long ms, std::int32_t& out) {
            const long long value = ((h * 60 + m) * 60 + s) * 1000 + ms;
            if (value < std::numeric_limits<std::int32_t>::min() ||
                value >= std::numeric_limits<std::int32_t>::max())
                return false;
            out = static_cast<std::int32_t>(value);
            return true;
        };
        if (timed)
            timed = millis(h1, m1, s1, ms1, start) && millis(h2, m2, s2, ms2, end);
        if (timed) {
            if (start <= previousEnd)
                start = previousEnd + 1;
            previousEnd = end;
        }
        // The text lines, up to a blank line or the end of the file (whose last line is kept).
        std::string text;
        while ((more = next(line))) {
            line = Trim(line);
            if (line.empty())
                break;
            text += (text.empty() ? "" : "\n\n") + line;
        }
        // A cue whose timing cannot be read is left out.
        if (timed) {
            // A cue from the very start is shown from the first frame.
            if (start == 0)
                m_track[0] = text;
            else
                m_track.emplace(start, text);
            m_track.emplace(end, std::string());
        }
        if (!more)
            return;
    }
}

std::string CSubtitles::GetText(std::int32_t milliseconds) const {
    auto it = m_track.upper_bound(milliseconds);
    if (it == m_track.begin())
        return {};
    return std::prev(it)->second;
}

} // namespace graphic
