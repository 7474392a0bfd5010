#pragma once
// The scripts' timer: once started, calls a command after "period" milliseconds, once or every
// period, with the timed call itself as the only argument.
#include "core/event.h"
#include "scripts/command.h"
#include "scripts/script_object.h"

#include <cstdint>
#include <string>

namespace game {

class CTimedCall : public scripts::CScriptObject, public event::CEventHandler {
public:
    enum MethodId { METHOD_START = 400001, METHOD_STOP = 400002 };

    // Resolves the command at once; a name that is no command fails here.
    CTimedCall(const std::string& commandName, std::int32_t period, bool oneshot);
    ~CTimedCall() override;
    const char* GetClassName() const override { return "game::CTimedCall"; }

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    std::string& toString(std::string& text) const override;
    void onPropertySet(const std::string& name, scripts::CValue* value) override;
    void registerMethods() override;

    bool OnTimer(event::CEvent* event) override;
    bool OnPeriodicTimer(event::CEvent* event) override;

    void Start();
    void Stop();

    std::int32_t GetTimerId() const { return m_timerId; }
    const std::string& GetCommandName() const { return m_commandName; }

private:
    std::int32_t m_timerId = -1;
    std::string m_commandName;
    scripts::CCommandInterface* m_command = nullptr;
    scripts::CIntValue* m_period = nullptr;
    scripts::CBoolValue* m_oneshot = nullptr;
};

// The handler of "createTimedCall"(name, period, oneshot): a new timed call, not started.
scripts::CValue* CreateTimedCall(scripts::ValueList* args);

} // namespace game
