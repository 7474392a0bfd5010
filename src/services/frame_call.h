#pragma once
// The script object of a frame call: a command run once per frame while the call is started.
#include "scripts/command.h"
#include "scripts/script_object.h"

#include <string>

namespace game {

class CFrameCall : public scripts::CScriptObject {
public:
    enum MethodId { METHOD_START = 300001, METHOD_STOP = 300002 };

    // Resolves the command at once; a name that is no command fails here.
    explicit CFrameCall(const std::string& commandName);
    ~CFrameCall() override;
    const char* GetClassName() const override { return "game::CFrameCall"; }

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    std::string& toString(std::string& text) const override;
    void registerMethods() override;

    void Start();
    void Stop();

    scripts::CCommandInterface* GetCommand() const { return m_command; }
    const std::string& GetCommandName() const { return m_commandName; }

private:
    scripts::CCommandInterface* m_command = nullptr;
    std::string m_commandName;
};

} // namespace game
