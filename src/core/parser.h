#pragma once
// The engine's one text reader: physical lines as stored, logical lines with comments removed
// and "#include" directives followed (each file at most once), and non-empty logical lines with
// "EOF" at the end. It knows the current file and line, also inside included files.
#include "core/our_object.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

class CStream;

class CParser : public COurObject {
public:
    // The deepest chain of included files a reader follows; a longer one is refused.
    static constexpr int kMaxIncludeDepth = 16;

    // No source yet: attach one with SetSource (the line counter then starts at 1).
    CParser();
    // Reads stream (not owned) under a name used in messages; the line counter starts at 0.
    CParser(CStream* stream, const std::string& fileName);
    ~CParser() override;
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;

    const char* GetClassName() const override { return "CParser"; }

    void SetSource(CStream* stream);
    void SetFileName(const std::string& name) { m_fileName = name; }

    // The next physical line; "EOF" when the input is at its end and the line is empty.
    std::string ReadRawLine();
    // The next logical line; empty for a line that held only a line comment and at the end.
    std::string ReadLine();
    // The next logical line that is not empty; "EOF" when the input is exhausted.
    std::string ReadNonEmptyLine();
    // True when no include is active and the source and the line buffer are read to their ends.
    bool IsEOF();

    // The line counter and the name of the innermost file being read.
    int GetLineNumber() const;
    const std::string& GetFileName() const;

private:
    bool SourceExhausted();
    bool MoreInput();
    bool IncludeActive() const { return m_include != nullptr; }
    void FillBuffer();
    std::string ReadPhysicalLine();
    std::string ReadStrippedLine();
    bool OpenInclude(const std::string& name);
    bool ReadFromInclude(std::string& line);
    void CloseInclude();

    CStream* m_source = nullptr;
    bool m_sourceKnown = false;
    std::uint32_t m_sourceSize = 0;
    std::uint32_t m_sourcePosition = 0;
    // Bytes taken from the source and not yet returned; it begins with the next line, and
    // m_scanned tells how far that line has been searched for its end.
    std::string m_buffer;
    std::size_t m_scanned = 0;
    bool m_inBlockComment = false;
    int m_lineCounter = 0;
    std::unique_ptr<CParser> m_include;
    std::unique_ptr<CStream> m_includeStream;
    std::string m_fileName;
    CParser* m_parent = nullptr;
    // The files included so far, shared by the whole chain of parsers of one top-level file.
    std::shared_ptr<std::set<std::string>> m_includedFiles;
};
