/*
 * Turns the global grid into text and back. Saving builds the whole text in memory first and then
 * hands it to the file writer. Loading deletes the present grid, takes the first line that holds
 * words as the header, builds a grid of that size and lets the later lines fill in fields by their
 * own coordinates. Link data is refreshed once, after the last line. An error on the way deletes
 * the half-filled grid and passes on to the caller.
 */
#include "world/model_file.h"

#include "datafiles/datafiles.h"
#include "scripts/scripts.h"
#include "world/link_walkability.h"
#include "world/model.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace abstractModel {

namespace {

constexpr int kNoLink = 999;
constexpr int kHeaderNumbers = 3;
// Coordinates and flags make four numbers, then come two per link: with ten links a field line
// needs 24.
constexpr int kFieldNumbers = 4 + 2 * kLinkCount;

void AppendNumber(std::string& text, int value) {
    text += std::to_string(value);
    text += ' ';
}

// Runs of blanks, tabs and carriage returns count as one gap, so the blank and CR that end a saved
// line give no empty word: "3 1  4 \r" yields three words.
std::vector<std::string> SplitBlanks(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Reads one line of the file and says where it came from when it is refused.
class CLineReader {
public:
    CLineReader(CStream* stream, const std::string& fileName) : m_parser(stream, fileName) {}

    // The next line that holds anything after comments are removed; false at the end.
    bool Next() {
        while (!m_parser.IsEOF()) {
            std::string line = m_parser.ReadLine();
            if (line.empty())
                continue;
            m_words = SplitBlanks(line);
            if (m_words.empty())
                continue;
            // Name and line number are kept with the words, so Fail reports the line that these
            // words came from.
            m_file = m_parser.GetFileName();
            m_line = m_parser.GetLineNumber();
            return true;
        }
        return false;
    }

    std::size_t Count() const { return m_words.size(); }

    // The index must be below Count(); the callers check the count first.
    int Int(std::size_t index) const {
        const std::string& word = m_words[index];
        // strtol reports overflow through errno but does not reset it on success, so an old ERANGE
        // would refuse a good number. The check of end refuses trailing characters, as in "12x";
        // the int limits matter where long is wider than int.
        errno = 0;
        char* end = nullptr;
        long value = std::strtol(word.c_str(), &end, 10);
        if (end == word.c_str() || *end != '\0' || errno == ERANGE ||
            value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            Fail("Not a number: " + word);
        return static_cast<int>(value);
    }

    double Real(std::size_t index) const {
        const std::string& word = m_words[index];
        char* end = nullptr;
        double value = std::strtod(word.c_str(), &end);
        if (end == word.c_str() || *end != '\0')
            Fail("Not a number: " + word);
        return value;
    }

    [[noreturn]] void Fail(const std::string& what) const {
        throw CModelFileException(
            FormatText("LoadModel::%s in %s line %d", what.c_str(), m_file.c_str(), m_line));
    }

private:
    CParser m_parser;
    std::vector<std::string> m_words;
    std::string m_file;
    int m_line = 0;
};

void ReadHeader(CLineReader& reader, std::int64_t maxFields) {
    if (reader.Count() < kHeaderNumbers)
        reader.Fail(FormatText("Expected %d numbers, found %zu", kHeaderNumbers, reader.Count()));
    const int x = reader.Int(0), levels = reader.Int(1), z = reader.Int(2);
    // The product is taken in 64 bits, since three sizes that each fit an int can exceed one
    // together. The test comes before BuildModel, so a refused size builds nothing.
    if (!IsValidModelSize(x, levels, z) || static_cast<std::int64_t>(x) * levels * z > maxFields)
        reader.Fail(FormatText("Invalid grid size %d %d %d", x, levels, z));
    BuildModel(x, levels, z);
}

// Words beyond the needed count are ignored. Fields without a line keep what BuildModel gave them,
// and a second line for the same field overwrites the first.
void ReadField(CLineReader& reader, CModel& model) {
    if (reader.Count() < kFieldNumbers)
        reader.Fail(FormatText("Expected %d numbers, found %zu", kFieldNumbers, reader.Count()));
    const int x = reader.Int(0), level = reader.Int(1), z = reader.Int(2);
    const int flags = reader.Int(3);
    double types[kLinkCount];
    int linkFlags[kLinkCount];
    for (int d = 0; d < kLinkCount; ++d) {
        // Type and flags alternate from word 4 on: direction 0 uses words 4 and 5, direction 9
        // uses 22 and 23.
        types[d] = reader.Real(4 + 2 * static_cast<std::size_t>(d));
        linkFlags[d] = reader.Int(5 + 2 * static_cast<std::size_t>(d));
    }
    if (!model.Contains(x, level, z))
        reader.Fail(FormatText("Field %d,%d,%d lies outside the grid", x, level, z));
    CField* field = model.Field(x, level, z);
    field->SetFlags(flags);
    for (int d = 0; d < kLinkCount; ++d) {
        // Values for a direction in which the field has no link have nothing to go to.
        CLink* link = field->links[d];
        if (!link)
            continue;
        // A type may be written with a fraction, which is cut off: 2.7 becomes 2. A 999 leaves the
        // link's present value, separately for type and flags.
        if (types[d] != kNoLink)
            link->SetType(scripts::FloatToInt(std::trunc(types[d])));
        if (linkFlags[d] != kNoLink)
            link->SetFlags(linkFlags[d]);
    }
}

} // namespace

std::string ModelFileText() {
    const CModel* model = g_model;
    if (!model)
        return {};
    std::string text;
    // The size is an estimate to spare reallocations; longer text still fits, as the string grows.
    text.reserve(static_cast<std::size_t>(model->FieldCount()) * 64 + 16);
    AppendNumber(text, model->X);
    AppendNumber(text, model->levels);
    AppendNumber(text, model->Z);
    text += "\r\n";
    for (int l = 0; l < model->levels; ++l) {
        for (int x = 0; x < model->X; ++x) {
            for (int z = 0; z < model->Z; ++z) {
                const CField* field = model->Field(x, l, z);
                AppendNumber(text, field->x);
                AppendNumber(text, field->level);
                AppendNumber(text, field->z);
                AppendNumber(text, field->GetFlags());
                for (const CLink* link : field->links) {
                    AppendNumber(text, link ? link->GetType() : kNoLink);
                    AppendNumber(text, link ? link->GetFlags() : kNoLink);
                }
                text += "\r\n";
            }
        }
    }
    return text;
}

void SaveModel(const std::string& fileName) {
    if (!g_model)
        return;
    const std::string text = ModelFileText();
    game::SaveFileReplacing(fileName, [&](CStream* file) {
        const auto size = static_cast<std::uint32_t>(text.size());
        // A short write must throw, because that is how the replacing writer learns that the old
        // file has to stay.
        if (file->Write(text.data(), size) != size)
            throw CFileSysException("SaveModel::Cannot write " + fileName);
    });
}

void LoadModel(const std::string& fileName) {
    // Deleting before the file is opened ensures that a failed open leaves no grid either.
    DeleteModel();
    if (!g_fileSystem)
        throw CFileSysException("CFileSystem::OpenFile::File not found. " + fileName);
    std::unique_ptr<CStream> stream = g_fileSystem->OpenFileForReading(fileName);
    // The stream stays owned here; the overload borrows it for the call.
    LoadModel(stream.get(), fileName);
}

void LoadModel(CStream* stream, const std::string& fileName, std::int64_t maxFields) {
    DeleteModel();
    CLineReader reader(stream, fileName);
    try {
        if (!reader.Next())
            return;
        ReadHeader(reader, maxFields);
        while (reader.Next())
            ReadField(reader, *g_model);
    } catch (...) {
        DeleteModel();
        throw;
    }
    // Runs after the last line, when flags and link values from the whole file are in place.
    UpdateAllFieldLinks();
}

} // namespace abstractModel
