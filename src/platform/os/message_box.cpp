/*
 * Shows a message through SDL when there is a display, and falls back to standard error when there
 * is none or SDL cannot open the box, so the text is not lost.
 */
#include "platform/os/message_box.h"

#include "platform/os/process.h"

#include <SDL.h>
#include <cstdio>

namespace plat::os {

void ShowMessageBox(const std::string& caption, const std::string& text, MessageBoxIcon icon) {
    if (!IsHeadless()) {
        Uint32 flags = icon == MessageBoxIcon::Error         ? SDL_MESSAGEBOX_ERROR
                       : icon == MessageBoxIcon::Exclamation ? SDL_MESSAGEBOX_WARNING
                                                             : SDL_MESSAGEBOX_INFORMATION;
        // SDL returns 0 once the box was shown and dismissed.
        if (SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr) == 0)
            return;
    }
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

} // namespace plat::os
