#pragma once
// Delivers the characters of one script source one at a time: a script file read line by line
// through the text reader, or a single text held in memory ("<console>").
#include <memory>
#include <string>

class CStream;
class CParser;

namespace scripts {

class CInputSource {
public:
    CInputSource(CStream* stream, const std::string& name);
    explicit CInputSource(const std::string& text);
    virtual ~CInputSource();
    virtual const char* GetClassName() const { return "scripts::CInputSource"; }
    CInputSource(const CInputSource&) = delete;
    CInputSource& operator=(const CInputSource&) = delete;

    char getChar();
    [[noreturn]] void raiseError(const std::string& message) const;

    const std::string& getSourceName() const { return m_sourceName; }
    const std::string& getCurrentFile() const { return m_currentFile; }
    int getLine() const { return m_line; }
    int getPosition() const { return m_position; }

private:
    int currentLineNumber();

    std::string m_sourceName;
    std::string m_currentFile;
    int m_position = 0;
    int m_line = 1;
    std::string m_currentLine;
    CParser* m_reader = nullptr;
    bool m_unterminated = false;
};

} // namespace scripts
