#pragma once
// An owner's settings as one table: each row names a key of the configuration, the member of the
// owner's settings value that receives it (the member's type says how the value is read) and what
// a missing key gives. The owner reads its table once, when it starts, and keeps the values.
//
//     struct MouseSettings {
//         std::uint32_t sensitivity = 100;
//     };
//     constexpr config::Setting<MouseSettings> kMouseSettings[] = {
//         {"Sensitivity", &MouseSettings::sensitivity, config::Missing::IsFatal},
//     };
//     MouseSettings s = config::ReadSettings(*config::g_config, kMouseSettings);
#include "core/config.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace config {

enum class Missing {
    // The installation is damaged: the getter reports it and throws CNotFoundException, as every
    // lookup of a key the configuration lacks does.
    IsFatal,
    // The member keeps the default it was given in the settings value.
    KeepsDefault,
};

template <class Values> struct Setting {
    // unsigned (getUInt), signed (getInt), flag (getBool), text (getString).
    using Field =
        std::variant<std::uint32_t Values::*, std::int32_t Values::*, bool Values::*, std::string Values::*>;

    const char* key;
    Field field;
    Missing missing = Missing::IsFatal;
};

// Reads every row, in the table's order (so the first missing fatal key is the one reported),
// into a copy of the defaults.
template <class Values, std::size_t N>
Values ReadSettings(CConfig& configuration, const Setting<Values> (&table)[N], Values values = {}) {
    for (const Setting<Values>& row : table) {
        if (row.missing == Missing::KeepsDefault && !configuration.hasKey(row.key))
            continue;
        std::visit(
            [&](auto member) {
                auto& target = values.*member;
                using Type = std::remove_reference_t<decltype(target)>;
                if constexpr (std::is_same_v<Type, std::uint32_t>) {
                    configuration.getUInt(row.key, target);
                } else if constexpr (std::is_same_v<Type, std::int32_t>) {
                    int value = 0;
                    target = configuration.getInt(row.key, value);
                } else if constexpr (std::is_same_v<Type, bool>) {
                    configuration.getBool(row.key, target);
                } else {
                    configuration.getString(row.key, target);
                }
            },
            row.field);
    }
    return values;
}

} // namespace config
