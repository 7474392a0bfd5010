/*
 * Lets scripts close a stream they hold or copy it to a file; both calls throw once the stream is
 * closed.
 */
#include "datafiles/script_stream.h"

#include "core/stream.h"
#include "datafiles/script_stream_save.h"
#include "scripts/scripts.h"

namespace game {

CScriptStream::CScriptStream(std::unique_ptr<CStream> stream) : m_stream(std::move(stream)) {}

// CStream is incomplete in the header, so its deletion has to be compiled here.
CScriptStream::~CScriptStream() = default;

scripts::CValue* CScriptStream::invoke(int id, scripts::ValueList* args) {
    switch (id) {
    case M_CLOSE:
        if (!m_stream)
            throw scripts::CScriptException("CScriptStream::SaveToFile::Stream is already closed.");
        // Destroys the stream at once, while the script object lives on with a null pointer that
        // later calls test for.
        m_stream.reset();
        return scripts::g_valuePool->newNull();
    case M_SAVETOFILE: {
        checkParamCount(1, args, id);
        if (!m_stream)
            throw scripts::CScriptException("CScriptStream::SaveToFile::Stream is closed.");
        std::string fileName = (*args)[0]->toString();
        // The lambda only borrows the stream, which stays open and owned here after saving.
        CStream* source = m_stream.get();
        SaveFileReplacing(fileName, [source](CStream* file) { file->CopyFrom(source, 0); });
        return scripts::g_valuePool->newNull();
    }
    default:
        return CScriptObject::invoke(id, args);
    }
}

void CScriptStream::registerMethods() {
    registerMethod("close", M_CLOSE);
    registerMethod("savetofile", M_SAVETOFILE);
    CScriptObject::registerMethods();
}

} // namespace game
