#pragma once
// The scripts' text file for reading: logical lines through the engine's text reader, so that
// comments are removed and "#include" lines followed as in every other text file, with one
// line of look-ahead for "checknextline".
#include "core/core.h"
#include "scripts/scripts.h"

#include <memory>
#include <string>

namespace game {

class CInputFile : public scripts::CScriptObject {
public:
    enum MethodId {
        M_READLINE = 1000001,
        M_HASMORELINES,
        M_GETLINENUMBER,
        M_GETFILENAME,
        M_CHECKNEXTLINE,
    };

    // Reads the stream, which it takes over, under the name.
    CInputFile(std::unique_ptr<CStream> stream, const std::string& name);
    ~CInputFile() override;

    const char* GetClassName() const override { return "game::CInputFile"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;
    virtual void update() {}

    // Drops the reader and the stream; a second call does nothing.
    void Close();
    bool IsOpen() const { return m_parser != nullptr; }
    // The text reader, null once closed; the terrain's part files are read from it.
    CParser* GetParser() const { return m_parser.get(); }

private:
    void CheckOpen() const;

    // The reader is declared after the stream it reads, so it goes first.
    std::unique_ptr<CStream> m_stream;
    std::unique_ptr<CParser> m_parser;
    std::string m_lookAhead;
    bool m_hasLookAhead = false;
};

} // namespace game
