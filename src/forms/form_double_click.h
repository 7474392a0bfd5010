#pragma once
// Set by a widget when a button press completed a double click on it; the mouse bridge reads it
// on every press and clears it on every release.

#include <cstdint>

namespace graphic {
extern bool g_formDoubleClick;
// The dispatch of the press that set the flag: the older widgets that the same press reaches
// (the form behind a button) must not clear it again.
extern std::uint64_t g_formDoubleClickDispatch;
} // namespace graphic
