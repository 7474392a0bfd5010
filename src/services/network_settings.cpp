/*
 * Looks up two settings through a table that gives each its key, type and default, and passes them
 * on as text, which the second reader compares with "true".
 */
#include "services/network_settings.h"

#include "core/core.h"

namespace server {

namespace {

enum SettingType { SETTING_STRING, SETTING_BOOL };

struct Setting {
    const char* key;
    SettingType type;
    const char* fallback;
};

// These ids index kSettings, so both must keep the same order.
enum SettingId { SERVER_ADDRESS, DEBUGGER_REMOTE_CALLS };

constexpr Setting kSettings[] = {
    {"ServerAddress", SETTING_STRING, "127.0.0.1"},
    {"DebuggerRemoteCalls", SETTING_BOOL, "false"},
};

// The setting's text from the running pass's configuration, or its default.
std::string Read(const Setting& s) {
    config::CConfig* c = config::g_config;
    // A missing configuration and a missing key both lead to the default.
    if (!c || !c->hasKey(s.key))
        return s.fallback;
    if (s.type == SETTING_BOOL) {
        bool flag = false;
        return c->getBool(s.key, flag) ? "true" : "false";
    }
    std::string text;
    c->getString(s.key, text);
    return text;
}

} // namespace

std::string ReadServerAddressSetting() {
    return Read(kSettings[SERVER_ADDRESS]);
}

bool ReadDebuggerRemoteCallsSetting() {
    return Read(kSettings[DEBUGGER_REMOTE_CALLS]) == "true";
}

} // namespace server
