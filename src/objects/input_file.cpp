/*
 * Lets scripts read a text file line by line through calls dispatched by method id. The stream
 * feeds the parser, and readline and checknextline share one held line, so a line that was only
 * peeked at is still handed out. Once Close has dropped the parser, the file methods throw.
 */
#include "objects/input_file.h"

namespace game {

using scripts::g_valuePool;

// The parser takes its pointer from m_stream because the argument has been moved from by then;
// this needs m_stream declared first.
CInputFile::CInputFile(std::unique_ptr<CStream> stream, const std::string& name)
    : m_stream(std::move(stream)), m_parser(std::make_unique<CParser>(m_stream.get(), name)) {}

CInputFile::~CInputFile() = default;

void CInputFile::Close() {
    // The parser goes first since it was given a raw pointer to the stream.
    m_parser.reset();
    m_stream.reset();
}

void CInputFile::CheckOpen() const {
    if (!m_parser)
        throw scripts::CScriptException("File is not open.");
}

scripts::CValue* CInputFile::invoke(int id, scripts::ValueList* args) {
    switch (id) {
    case M_READLINE:
        CheckOpen();
        if (m_hasLookAhead) {
            m_hasLookAhead = false;
            return g_valuePool->newString(std::move(m_lookAhead));
        }
        return g_valuePool->newString(m_parser->ReadLine());
    case M_HASMORELINES:
        CheckOpen();
        return g_valuePool->newBool(!m_parser->IsEOF());
    case M_GETLINENUMBER:
        CheckOpen();
        return g_valuePool->newInt(m_parser->GetLineNumber());
    case M_GETFILENAME:
        CheckOpen();
        return g_valuePool->newString(m_parser->GetFileName());
    case M_CHECKNEXTLINE: {
        checkParamCount(1, args, id);
        CheckOpen();
        // Repeated checks compare the same held line until readline takes it.
        if (!m_hasLookAhead) {
            m_lookAhead = m_parser->ReadLine();
            m_hasLookAhead = true;
        }
        return g_valuePool->newBool(m_lookAhead == (*args)[0]->toString());
    }
    default: {
        // A null pointer from the base class becomes a script null value.
        scripts::CValue* result = CScriptObject::invoke(id, args);
        return result ? result : g_valuePool->newNull();
    }
    }
}

void CInputFile::registerMethods() {
    registerMethod("readline", M_READLINE);
    registerMethod("hasmorelines", M_HASMORELINES);
    registerMethod("getlinenumber", M_GETLINENUMBER);
    registerMethod("getfilename", M_GETFILENAME);
    registerMethod("checknextline", M_CHECKNEXTLINE);
    CScriptObject::registerMethods();
}

} // namespace game
