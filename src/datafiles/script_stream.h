#pragma once
// The script handle of a byte stream: owns it, closes it, and copies its whole content to a file.
#include "scripts/scripts.h"

#include <memory>

class CStream;

namespace game {

class CScriptStream : public scripts::CScriptObject {
public:
    enum MethodId { M_CLOSE = 4300001, M_SAVETOFILE };

    // Takes the stream over.
    explicit CScriptStream(std::unique_ptr<CStream> stream);
    ~CScriptStream() override;

    const char* GetClassName() const override { return "game::CScriptStream"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;

    // Null once closed.
    CStream* GetStream() const { return m_stream.get(); }

private:
    std::unique_ptr<CStream> m_stream;
};

} // namespace game
