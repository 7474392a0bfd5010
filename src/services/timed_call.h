#pragma once
// The scripts' timer: once started, calls a command after "period" milliseconds, once or every
// period, with the timed call itself as the only argument.
#include "core/event.h"
#include "services/command_call_object.h"

#include <cstdint>
#include <string>

namespace game {

class CTimedCall : public CCommandCallObject, public event::CEventHandler {
public:
    enum MethodId { METHOD_START = 400001, METHOD_STOP = 400002 };

    // Resolves the command at once; a name that is no command fails here.
    CTimedCall(const std::string& commandName, std::int32_t period, bool oneshot);
    ~CTimedCall() override;
    const char* GetClassName() const override { return "game::CTimedCall"; }

    void onPropertySet(const std::string& name, scripts::CValue* value) override;

    bool OnTimer(event::CEvent* event) override;
    bool OnPeriodicTimer(event::CEvent* event) override;

    void Start() override;
    void Stop() override;

    std::int32_t GetTimerId() const { return m_timerId; }

private:
    std::int32_t m_timerId = -1;
    scripts::CIntValue* m_period = nullptr;
    scripts::CBoolValue* m_oneshot = nullptr;
};

// The handler of "createTimedCall"(name, period, oneshot): a new timed call, not started.
scripts::CValue* CreateTimedCall(scripts::ValueList* args);

} // namespace game
