#include "core/input_settings.h"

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
    throw config::CNotFoundException("CFileConfig::findOrThrow::" + key + " not found");
}
