/*
 * Maps a fixed table of settings to script properties and carries values between those properties
 * and the global configuration. The constructor adds a property for each table row with its
 * initial value and then calls load, which overwrites those it finds a value for; save copies
 * properties back. Scripts reach both through invoke, by the ids that registerMethods pairs with
 * their names. The configuration must exist before an object is made, because the constructor's
 * load throws without it.
 */
#include "datafiles/system_config.h"

#include "core/config.h"
#include "scripts/scripts.h"

#include <iterator>

namespace game {

using scripts::CValue;
using scripts::g_valuePool;

namespace {

enum SettingType { SETTING_INT, SETTING_BOOL, SETTING_STRING };

// number serves integers and booleans, text serves strings; the field that does not fit the row's
// type is ignored.
struct Setting {
    const char* name;
    SettingType type;
    // The value when made; also the value that load sets for a missing key when hasDefault is set.
    int number;
    const char* text;
    // When false, a key missing from the configuration leaves the property as it is: width stays 0
    // after construction, or keeps what a script has set since. When true, load puts the table
    // value back, so a cafunitspeed of 40 returns to 25 if the key is missing.
    bool hasDefault;
};

// The order matters: save covers the first kSavedSettings rows, here 31 of 33, so a new setting
// that is to be saved must go before the subtitle pair.
const Setting kSettings[] = {
    {"antialiaslevel", SETTING_INT, 0, "", false},
    {"btnrepeatdelayfast", SETTING_INT, 0, "", false},
    {"btnrepeatdelayslow", SETTING_INT, 0, "", false},
    {"btnrepeatslowcount", SETTING_INT, 0, "", false},
    {"btnrepeatstartdelay", SETTING_INT, 0, "", false},
    {"compressedtextures", SETTING_BOOL, 0, "", false},
    {"dblclickdelay", SETTING_INT, 0, "", false},
    {"defaultclicksound", SETTING_STRING, 0, "", false},
    {"format", SETTING_INT, 0, "", false},
    {"height", SETTING_INT, 0, "", false},
    {"lightmapdetail", SETTING_INT, 0, "", false},
    {"refreshrate", SETTING_INT, 0, "", false},
    {"scissortesting", SETTING_BOOL, 0, "", false},
    {"scrollspeed", SETTING_INT, 0, "", false},
    {"sensitivity", SETTING_INT, 0, "", false},
    {"texturedetail", SETTING_INT, 0, "", false},
    {"tooltipbacktexture", SETTING_STRING, 0, "", false},
    {"tooltipcornertexture", SETTING_STRING, 0, "", false},
    {"tooltipdelay", SETTING_INT, 0, "", false},
    {"tooltipfont", SETTING_STRING, 0, "", false},
    {"tooltipfontcolor", SETTING_STRING, 0, "", false},
    {"tooltipfontsize", SETTING_INT, 0, "", false},
    {"tooltiptoptexture", SETTING_STRING, 0, "", false},
    {"typeofacceleration", SETTING_INT, 0, "", false},
    {"width", SETTING_INT, 0, "", false},
    {"soundvolume", SETTING_INT, 0, "", false},
    {"musicvolume", SETTING_INT, 0, "", false},
    {"missionbulletspeed", SETTING_INT, 25, "", true},
    {"cafunitspeed", SETTING_INT, 25, "", true},
    {"alienunitspeed", SETTING_INT, 25, "", true},
    {"centercamera", SETTING_BOOL, 1, "", true},
    {"subtitleFont", SETTING_STRING, 0, "arialBlack11_17.vfn", true},
    {"subtitleFontSize", SETTING_INT, 32, "", true},
};

// The subtitle settings (the last two) are read but never written back.
constexpr std::size_t kSavedSettings = std::size(kSettings) - 2;

CValue* InitialValue(const Setting& s) {
    switch (s.type) {
    case SETTING_INT:
        return g_valuePool->newInt(s.number);
    case SETTING_BOOL:
        return g_valuePool->newBool(s.number != 0);
    default:
        return g_valuePool->newString(s.text);
    }
}

// operation completes the message, as in "CSystemConfig::save::The configuration is not loaded."
config::CConfig* Configuration(const char* operation) {
    if (!config::g_config)
        throw scripts::CScriptException(std::string("CSystemConfig::") + operation +
                                        "::The configuration is not loaded.");
    return config::g_config;
}

} // namespace

CSystemConfig::CSystemConfig() {
    for (const Setting& s : kSettings)
        addProperty(s.name, InitialValue(s), false, false);
    load();
}

void CSystemConfig::load() {
    config::CConfig* configuration = Configuration("load");
    for (const Setting& s : kSettings) {
        CValue* value = nullptr;
        if (configuration->hasKey(s.name)) {
            switch (s.type) {
            case SETTING_INT: {
                long number = 0;
                configuration->getInt(s.name, number);
                // The configuration hands out a long, which can be 64 bits wide, while the script
                // value is made from 32 bits, so larger numbers are narrowed.
                value = g_valuePool->newInt(static_cast<std::int32_t>(number));
                break;
            }
            case SETTING_BOOL: {
                bool flag = false;
                value = g_valuePool->newBool(configuration->getBool(s.name, flag));
                break;
            }
            case SETTING_STRING: {
                std::string text;
                configuration->getString(s.name, text);
                value = g_valuePool->newString(text);
                break;
            }
            }
        } else if (s.hasDefault) {
            value = InitialValue(s);
        }
        if (value)
            setProperty(s.name, value);
    }
}

void CSystemConfig::save() {
    config::CConfig* configuration = Configuration("save");
    for (std::size_t i = 0; i < kSavedSettings; ++i) {
        const Setting& s = kSettings[i];
        scripts::ValueHolder value(getProperty(s.name));
        // The row's type, not the property's present value, decides which conversion is applied
        // before storing.
        switch (s.type) {
        case SETTING_INT:
            configuration->setInt(s.name, static_cast<long>(value->toInt()));
            break;
        case SETTING_BOOL:
            configuration->setBool(s.name, value->toBool());
            break;
        case SETTING_STRING:
            configuration->setString(s.name, value->toString());
            break;
        }
    }
}

// Both methods take no arguments, which is checked before any work is done, and return a script
// null. Other ids go to the base class.
scripts::CValue* CSystemConfig::invoke(int id, scripts::ValueList* args) {
    switch (id) {
    case M_LOAD:
        checkParamCount(0, args, id);
        load();
        return g_valuePool->newNull();
    case M_SAVE:
        checkParamCount(0, args, id);
        save();
        return g_valuePool->newNull();
    default:
        return CScriptObject::invoke(id, args);
    }
}

// An id registered here needs its case in invoke, or the call would fall through to the base
// class.
void CSystemConfig::registerMethods() {
    registerMethod("load", M_LOAD);
    registerMethod("save", M_SAVE);
    CScriptObject::registerMethods();
}

} // namespace game
