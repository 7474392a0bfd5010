#pragma once
// printf-style formatting over script values. Each conversion takes the next value and converts
// it as its letter asks (c d i o u x X an integer, e E f g G a float, s a text), with printf's
// flags, width and precision. Nothing is read beyond the values given and nothing is written
// through one: a conversion without a value prints 0 (nothing for s), and the pointer, write-back
// and '*' forms are copied as written without taking a value.
#include "scripts/scripts.h"

#include <cstddef>
#include <string>

namespace game {

// Widths and precisions beyond this are cut to it, so that no format asks for gigabytes.
constexpr int kMaxFieldWidth = 4096;

// The format's values start at args[first]. Throws scripts::CScriptException "Invalid formating
// string " + format when a '%' is followed by no conversion letter at all.
std::string FormatScriptText(const std::string& format, const scripts::ValueList& args, std::size_t first);

} // namespace game
