#pragma once
// The scripts' text file for writing: "writeline" appends a line ended by CR LF. The lines go to
// a temporary file that replaces the named file when it is closed, and only when every line was
// written; a line that cannot be written is reported to the script at once.
#include "objects/replacing_file.h"
#include "scripts/scripts.h"

#include <memory>
#include <string>

namespace game {

// Writes the text's bytes, nothing added, with one Write of the stream; answers what Write did.
std::uint32_t WriteStringToStream(CStream* stream, const std::string& text);

class COutputFile : public scripts::CScriptObject {
public:
    enum MethodId { M_WRITELINE = 1100001 };

    // Creates the temporary file of the name; CFileSysException when it cannot be created.
    explicit COutputFile(const std::string& name);
    // Closes the file as Close does; a failure is logged.
    ~COutputFile() override;

    const char* GetClassName() const override { return "game::COutputFile"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;
    virtual void update() {}

    // Writes the bytes of the text; a write that fails, or a closed file, throws
    // scripts::CScriptException.
    void Write(const std::string& text);
    // Puts the written file in place of the named one; a second call does nothing. Throws
    // scripts::CScriptException when the file could not be completed.
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

private:
    std::unique_ptr<CReplacingFile> m_file;
};

} // namespace game
