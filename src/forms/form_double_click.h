#pragma once
// Set by a widget when a button press completed a double click on it; the mouse bridge reads it
// on every press and clears it on every release.

namespace graphic {
extern bool g_formDoubleClick;
}
