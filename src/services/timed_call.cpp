#include "services/timed_call.h"

#include "core/exceptions.h"
#include "core/time_utils.h"
#include "scripts/script_exception.h"
#include "scripts/value_pool.h"

#include <memory>

namespace game {

CTimedCall::CTimedCall(const std::string& commandName, std::int32_t period, bool oneshot)
    : CCommandCallObject(commandName, METHOD_START, METHOD_STOP) {
    m_period = new scripts::CIntValue(period);
    addProperty("period", m_period, true, false);
    m_oneshot = new scripts::CBoolValue(oneshot);
    addProperty("oneshot", m_oneshot, true, false);
}

CTimedCall::~CTimedCall() {
    // The queue keeps its target alive, so a timer is normally gone by now; without the
    // keep-alive hook this keeps the queue from calling a deleted object.
    if (m_timerId != -1 && g_timeUtils)
        g_timeUtils->RemoveTimer(m_timerId);
}

void CTimedCall::Start() {
    if (m_timerId != -1)
        return;
    const auto period = static_cast<std::uint32_t>(m_period->value);
    m_timerId =
        m_oneshot->value ? g_timeUtils->AddTimer(period, this) : g_timeUtils->AddPeriodicTimer(period, this);
}

void CTimedCall::Stop() {
    if (m_timerId == -1)
        return;
    // Cleared first: removing the timer may drop the last reference to this object.
    const std::int32_t id = m_timerId;
    m_timerId = -1;
    g_timeUtils->RemoveTimer(id);
}

bool CTimedCall::OnTimer(event::CEvent* event) {
    m_timerId = -1;
    return OnPeriodicTimer(event);
}

bool CTimedCall::OnPeriodicTimer(event::CEvent*) {
    scripts::ValueListHolder args;
    args.values.push_back(scripts::g_valuePool->newObject(this));
    scripts::ValueHolder result(GetCommand()->call(&args.values));
    // Nothing of this object is touched from here: giving the argument back may delete it.
    return true;
}

void CTimedCall::onPropertySet(const std::string& name, scripts::CValue*) {
    if (name == "period" || name == "oneshot")
        Stop();
}

scripts::CValue* CreateTimedCall(scripts::ValueList* args) {
    const std::string name = (*args)[0]->toString();
    // From here on the errors reach the script as engine errors with the same text.
    try {
        if (name.empty())
            throw scripts::CScriptException("Update command name is unknown.");
        const std::int32_t period = (*args)[1]->toInt();
        const bool oneshot = (*args)[2]->toBool();
        return scripts::g_valuePool->newObject(new CTimedCall(name, period, oneshot));
    } catch (const scripts::CScriptException& e) {
        throw COurException(e.GetMessage());
    }
}

} // namespace game
