#pragma once
// The subtitles of a video: a text file of numbered cues, each with its start and end time and
// its lines, read once into a track from time to text.
#include <cstdint>
#include <map>
#include <string>

class CParser;

namespace graphic {

class CSubtitles {
public:
    // Reads the file through the engine's file system; a file that cannot be opened raises the
    // file system's exception.
    explicit CSubtitles(const std::string& fileName);
    virtual ~CSubtitles() = default;

    // The text shown at a time of the video (milliseconds); empty before any cue.
    std::string GetText(std::int32_t milliseconds) const;

    const std::map<std::int32_t, std::string>& GetTrack() const { return m_track; }

private:
    void Read(CParser& parser);

    std::map<std::int32_t, std::string> m_track;
};

} // namespace graphic
