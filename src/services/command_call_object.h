#pragma once
// The common part of the script objects that call a named command when they fire (frame calls
// and timed calls): the command resolved at construction, the start and stop methods under the
// class's own ids, and the text form naming the command.
#include "scripts/command.h"
#include "scripts/script_object.h"

#include <string>

namespace game {

class CCommandCallObject : public scripts::CScriptObject {
public:
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    std::string& toString(std::string& text) const override;
    void registerMethods() override;

    virtual void Start() = 0;
    virtual void Stop() = 0;

    scripts::CCommandInterface* GetCommand() const { return m_command; }
    const std::string& GetCommandName() const { return m_commandName; }

protected:
    // Resolves the command at once; a name that is no command fails here.
    CCommandCallObject(const std::string& commandName, int startMethodId, int stopMethodId);

private:
    std::string m_commandName;
    scripts::CCommandInterface* m_command = nullptr;
    int m_startMethodId;
    int m_stopMethodId;
};

} // namespace game
