/*
 * Script text goes through Write into the stream of a temporary file, and Close, or the destructor
 * in its place, settles what becomes of it. The m_file pointer is the open state, so null means
 * closed. The failed mark kept inside the file decides whether Close commits or discards it.
 */
#include "objects/output_file.h"

namespace game {

std::uint32_t WriteStringToStream(CStream* stream, const std::string& text) {
    return stream->Write(text.data(), static_cast<std::uint32_t>(text.size()));
}

COutputFile::COutputFile(const std::string& name) : m_file(std::make_unique<CReplacingFile>(name)) {}

// Nothing may leave a destructor, so the script error thrown by Close ends here as a log line.
COutputFile::~COutputFile() {
    try {
        Close();
    } catch (const COurException& e) {
        g_console->Print(e.GetMessage(), false, true);
    }
}

void COutputFile::Write(const std::string& text) {
    if (!m_file)
        throw scripts::CScriptException("File is not open.");
    const bool failedBefore = m_file->HasFailed();
    // The stream is written directly, past CReplacingFile::Write, so a short write has to be
    // marked with Fail here. After one failure each later call throws again without touching the
    // stream.
    if (failedBefore || WriteStringToStream(m_file->GetStream(), text) != text.size()) {
        m_file->Fail();
        throw scripts::CScriptException("COutputFile::writeline::Cannot write " + m_file->GetName() +
                                        ", the file is left as it was.");
    }
}

void COutputFile::Close() {
    if (!m_file)
        return;
    // Moving the pointer out first leaves the object closed even when Commit fails and this method
    // throws.
    std::unique_ptr<CReplacingFile> file = std::move(m_file);
    // A failed write was reported when it happened; the file is dropped without a second word.
    if (file->HasFailed()) {
        file->Discard();
        return;
    }
    std::string error;
    if (!file->Commit(error))
        throw scripts::CScriptException("COutputFile::Close::" + error);
}

scripts::CValue* COutputFile::invoke(int id, scripts::ValueList* args) {
    if (id == M_WRITELINE) {
        checkParamCount(1, args, id);
        if (!m_file)
            throw scripts::CScriptException("File is not open.");
        Write((*args)[0]->toString() + "\r\n");
        return scripts::g_valuePool->newNull();
    }
    scripts::CValue* result = CScriptObject::invoke(id, args);
    return result ? result : scripts::g_valuePool->newNull();
}

void COutputFile::registerMethods() {
    registerMethod("writeline", M_WRITELINE);
    CScriptObject::registerMethods();
}

} // namespace game
