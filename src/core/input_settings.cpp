#include "core/input_settings.h"

#include "core/config.h"
#include "core/exceptions.h"

#include <utility>

namespace {
InputSettingReader& Reader() {
    static InputSettingReader reader;
    return reader;
}
} // namespace

void SetInputSettingReader(InputSettingReader reader) {
    Reader() = std::move(reader);
}

std::uint32_t ReadInputSetting(const std::string& key) {
    if (Reader())
        return Reader()(key);
    if (config::g_config) {
        std::uint32_t value = 0;
        return config::g_config->getUInt(key, value);
    }
    // Start-up makes the configuration before the input devices; without one nothing is set.
    throw config::CNotFoundException("CFileConfig::findOrThrow::" + key + " not found");
}
