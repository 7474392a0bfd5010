/*
 * Hands out a script's characters from a current line, which is refilled from the text reader when
 * used up; a text held in memory has no reader and is its own single line. A zero character marks
 * the end. Line number and file name are updated with each line read, so an error names the place
 * reached.
 */
#include "scripts/input_source.h"

#include "core/parser.h"
#include "core/stream.h"
#include "core/string_helpers.h"
#include "scripts/script_exception.h"

namespace scripts {

namespace {
const char* const kConsoleName = "<console>";
}

CInputSource::CInputSource(CStream* stream, const std::string& name)
    : m_sourceName(name), m_currentFile(name), m_reader(new CParser()) {
    // Whether the file's last line lacks its line end (see currentLineNumber).
    std::uint32_t start = stream->Tell();
    if (stream->GetSize() > start) {
        stream->Seek(-1, 2);
        char last = 0;
        stream->Read(&last, 1);
        m_unterminated = last != '\n';
        stream->Seek(static_cast<std::int32_t>(start), 0);
    }
    m_reader->SetSource(stream);
    m_reader->SetFileName(name);
    try {
        m_currentLine = m_reader->ReadLine();
    } catch (...) {
        // The destructor does not run when a constructor throws, so the reader is freed here.
        delete m_reader;
        throw;
    }
    m_line = currentLineNumber();
}

CInputSource::CInputSource(const std::string& text)
    : m_sourceName(kConsoleName), m_currentFile(kConsoleName), m_currentLine(text) {}

CInputSource::~CInputSource() {
    delete m_reader;
}

int CInputSource::currentLineNumber() {
    // The reader counts line ends, so the last line of a file that ends without one would get
    // the number of the line before it.
    int line = m_reader->GetLineNumber() - 1;
    // The flag describes only the stream given at construction, hence the check of the file name.
    if (m_unterminated && m_reader->IsEOF() && m_reader->GetFileName() == m_sourceName)
        ++line;
    return line;
}

char CInputSource::getChar() {
    if (m_position < static_cast<int>(m_currentLine.size()))
        return m_currentLine[m_position++];
    if (!m_reader)
        return 0;
    // Empty lines are passed over, as they have no character to return.
    do {
        if (m_reader->IsEOF())
            return 0;
        m_currentLine = m_reader->ReadLine();
        m_line = currentLineNumber();
        m_currentFile = m_reader->GetFileName();
        m_position = 0;
    } while (m_currentLine.empty());
    m_position = 1;
    return m_currentLine[0];
}

void CInputSource::raiseError(const std::string& message) const {
    // The position is already past the last character delivered: after two characters it is 2 and
    // the error says 1. At 0 it stays 0 instead of wrapping as unsigned.
    throw CScriptException(
        FormatText("Syntax error:%s at %u:%u %s", message.c_str(), static_cast<unsigned>(m_line),
                   static_cast<unsigned>(m_position > 0 ? m_position - 1 : 0), m_currentFile.c_str()));
}

} // namespace scripts
