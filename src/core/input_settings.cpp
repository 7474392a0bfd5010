/*
 * Fills the settings from the running configuration; without one, the exception names the table's
 * first key, "Sensitivity".
 */
#include "core/input_settings.h"

#include "core/exceptions.h"

InputSettings ReadInputSettings() {
    if (!config::g_config)
        throw config::CNotFoundException(std::string("CFileConfig::findOrThrow::") + kInputSettings[0].key +
                                         " not found");
    return config::ReadSettings(*config::g_config, kInputSettings);
}
