#pragma once
// Modal message boxes. Without a display the caption and text go to standard error and the call
// returns at once, so a headless run that ends in error never hangs.
#include <string>

namespace plat::os {

enum class MessageBoxIcon { Error, Exclamation, Information };

void ShowMessageBox(const std::string& caption, const std::string& text, MessageBoxIcon icon);

} // namespace plat::os
