/*
 * Bytes pass from the stream through FillBuffer into m_buffer; ReadPhysicalLine cuts lines from
 * it, ReadStrippedLine removes comments, and ReadLine hands over to a nested parser at each new
 * include. When the nested parser runs out, the outer one goes on after the directive. ReadRawLine
 * bypasses comment and include handling. The stream must outlive the parser, and nothing else may
 * move it during reading, because its size and position are cached.
 */
#include "core/parser.h"

#include "core/exceptions.h"
#include "core/file_system.h"
#include "core/stream.h"
#include "core/string_helpers.h"

#include <algorithm>

namespace {
constexpr std::uint32_t kChunkSize = 100;
} // namespace

CParser::CParser() = default;

CParser::CParser(CStream* stream, const std::string& fileName) : m_source(stream), m_fileName(fileName) {}

CParser::~CParser() = default;

void CParser::SetSource(CStream* stream) {
    m_source = stream;
    m_sourceKnown = false;
    m_buffer.clear();
    m_scanned = 0;
    m_lineCounter = 1;
}

bool CParser::SourceExhausted() {
    if (!m_source)
        return true;
    // The size and position are asked once: the reader is the source's only user while it
    // reads, and asking a disk file on every test would cost two system calls per test.
    if (!m_sourceKnown) {
        m_sourceSize = m_source->GetSize();
        m_sourcePosition = m_source->Tell();
        m_sourceKnown = true;
    }
    return m_sourcePosition >= m_sourceSize;
}

bool CParser::MoreInput() {
    return IncludeActive() || !SourceExhausted() || m_scanned < m_buffer.size();
}

// Between calls m_scanned is 0, so the last test asks whether unreturned bytes remain. An open
// include counts as input even when it is used up, because only the next ReadLine closes it.
bool CParser::IsEOF() {
    return !IncludeActive() && SourceExhausted() && m_scanned >= m_buffer.size();
}

int CParser::GetLineNumber() const {
    return m_include ? m_include->GetLineNumber() : m_lineCounter;
}

const std::string& CParser::GetFileName() const {
    return m_include ? m_include->GetFileName() : m_fileName;
}

void CParser::FillBuffer() {
    // Callers check SourceExhausted first, so the subtraction cannot wrap. A 250-byte source
    // arrives as 100, 100 and 50 bytes.
    std::uint32_t n = std::min(kChunkSize, m_sourceSize - m_sourcePosition);
    std::size_t old = m_buffer.size();
    m_buffer.resize(old + n);
    std::uint32_t got = m_source->Read(m_buffer.data() + old, n);
    m_buffer.resize(old + got);
    m_sourcePosition += got;
    // A source that gives less than its size claims counts as exhausted from here on.
    if (got < n)
        m_sourcePosition = m_sourceSize;
}

std::string CParser::ReadPhysicalLine() {
    while (true) {
        if (m_scanned >= m_buffer.size()) {
            if (SourceExhausted()) {
                // An unterminated last line, or the empty text. It is handed out once, so a
                // read past the end gives nothing more.
                std::string last;
                last.swap(m_buffer);
                m_scanned = 0;
                return last;
            }
            FillBuffer();
            continue;
        }
        std::size_t lf = m_buffer.find('\n', m_scanned);
        if (lf == std::string::npos) {
            // Remembering how far the search got means the next pass looks only at newly added
            // bytes, however long the line is.
            m_scanned = m_buffer.size();
            continue;
        }
        ++m_lineCounter;
        // The byte before the line feed goes only when it is the carriage return of CR LF.
        std::size_t length = (lf > 0 && m_buffer[lf - 1] == '\r') ? lf - 1 : lf;
        // For "ab\r\n" the line feed is at 3 and length is 2: "ab" is returned and four bytes are
        // erased.
        std::string line = m_buffer.substr(0, length);
        m_buffer.erase(0, lf + 1);
        m_scanned = 0;
        return line;
    }
}

std::string CParser::ReadStrippedLine() {
    while (true) {
        if (SourceExhausted() && m_scanned >= m_buffer.size())
            return {};
        std::string line = ReadPhysicalLine();
        std::string result;
        std::size_t i = 0;
        while (i < line.size()) {
            // The flag is a member, so a block comment can run over several lines.
            if (m_inBlockComment) {
                if (line.compare(i, 2, "*/") == 0) {
                    m_inBlockComment = false;
                    i += 2;
                } else {
                    ++i;
                }
                continue;
            }
            if (line.compare(i, 2, "//") == 0)
                return result;
            if (line.compare(i, 2, "/*") == 0) {
                m_inBlockComment = true;
                i += 2;
                continue;
            }
            result.push_back(line[i++]);
        }
        // A line left without text, whether blank or all block comment, is skipped here, whereas a
        // line comment returns at once, even with an empty result.
        if (!result.empty())
            return result;
    }
}

std::string CParser::ReadLine() {
    std::string line;
    bool directive = false;
    // Each pass either returns or follows a directive, so the loop runs again only after an
    // include line.
    while ((MoreInput() && line.empty()) || directive) {
        if (ReadFromInclude(line))
            return line;
        line = ReadStrippedLine();
        std::size_t space = line.find(' ');
        // A directive must start in the first column and be followed by a space; anything else is
        // returned as ordinary text.
        if (line.empty() || space == std::string::npos || line.compare(0, space, "#include") != 0 ||
            space != 8)
            return line;
        std::string name = line.substr(space + 1);
        const char* blanks = " \t\r\n\v\f";
        std::size_t first = name.find_first_not_of(blanks);
        std::size_t last = name.find_last_not_of(blanks);
        name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
        // Slashes and case are unified so that the set of included files sees one spelling:
        // "Data/Menu.txt" becomes "data\menu.txt".
        std::replace(name.begin(), name.end(), '/', '\\');
        // The result can be ignored: for a file already included nothing opens, and the next pass
        // reads on in this file.
        OpenInclude(ToLower(name));
        directive = true;
        line.clear();
    }
    return line;
}

std::string CParser::ReadNonEmptyLine() {
    while (true) {
        std::string line = ReadLine();
        if (!line.empty())
            return line;
        if (IsEOF())
            return "EOF";
    }
}

std::string CParser::ReadRawLine() {
    std::string line = ReadPhysicalLine();
    if (line.empty() && IsEOF())
        return "EOF";
    return line;
}

bool CParser::OpenInclude(const std::string& name) {
    if (!m_includedFiles)
        m_includedFiles = std::make_shared<std::set<std::string>>();
    // The name is entered before the file is opened, so an included file that includes itself,
    // directly or through others, finds its name here and is skipped.
    if (!m_includedFiles->insert(name).second)
        return false;
    // The top-level parser has no parent and opens at depth 1. A parser 16 includes deep computes
    // 17 and throws.
    int depth = 1;
    for (const CParser* parent = m_parent; parent; parent = parent->m_parent)
        ++depth;
    if (depth > kMaxIncludeDepth)
        throw CFileSysException(FormatText("CParser::OpenInclude::Includes nest deeper than %d at %s in %s",
                                           kMaxIncludeDepth, name.c_str(), m_fileName.c_str()));
    if (!g_fileSystem)
        throw CFileSysException("CFileSystem::OpenFile::File not found. " + name);
    std::unique_ptr<CStream> stream = g_fileSystem->OpenFileForReading(name);
    auto nested = std::make_unique<CParser>();
    nested->SetFileName(name);
    nested->m_parent = this;
    nested->SetSource(stream.get());
    nested->m_includedFiles = m_includedFiles;
    m_include = std::move(nested);
    // Moving the pointer leaves the stream object where it is, so the source set in the nested
    // parser stays valid.
    m_includeStream = std::move(stream);
    return true;
}

bool CParser::ReadFromInclude(std::string& line) {
    if (!IncludeActive())
        return false;
    if (!m_include->IsEOF()) {
        line = m_include->ReadLine();
        return true;
    }
    // Returning false after closing lets ReadLine take a line of its own source in the same pass.
    CloseInclude();
    return false;
}

void CParser::CloseInclude() {
    // The nested parser goes first because it holds a plain pointer to the stream.
    m_include.reset();
    m_includeStream.reset();
}
