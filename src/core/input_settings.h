#pragma once
// The configuration values the input devices read ("Width", "Height", "Sensitivity", "Format").
#include <cstdint>
#include <functional>
#include <string>

// Reads an unsigned configuration value by key; throws config::CNotFoundException for a key the
// configuration lacks.
using InputSettingReader = std::function<std::uint32_t(const std::string& key)>;

// Replaces where the values come from (null restores the default, the running pass's
// configuration).
void SetInputSettingReader(InputSettingReader reader);
std::uint32_t ReadInputSetting(const std::string& key);
