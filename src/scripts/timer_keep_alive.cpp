/*
 * Keeps a timer's script object target alive by wrapping it in a CObjectValue, whose counted
 * reference lasts until Drop releases the token.
 */
#include "scripts/timer_keep_alive.h"

#include "core/time_utils.h"
#include "scripts/script_object.h"
#include "scripts/value_pool.h"

namespace scripts {

namespace {

class CScriptTimerKeepAlive final : public CTimerKeepAlive {
public:
    void* Hold(event::CEventHandler* target) override {
        auto* object = dynamic_cast<CScriptObject*>(target);
        // Targets that are not script objects get a null token, so no reference is taken.
        if (!object)
            return nullptr;
        return g_valuePool ? static_cast<CValue*>(g_valuePool->newObject(object)) : new CObjectValue(object);
    }
    void Drop(void* token) override { ReleaseValue(static_cast<CValue*>(token)); }
};

CScriptTimerKeepAlive s_keepAlive;

} // namespace

void InstallTimerKeepAlive() {
    CTimeUtils::SetKeepAlive(&s_keepAlive);
}

} // namespace scripts
