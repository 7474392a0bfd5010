/*
 * Defines the shared double-click flag and its dispatch number, initially clear.
 */
#include "forms/form_double_click.h"

namespace graphic {
bool g_formDoubleClick = false;
std::uint64_t g_formDoubleClickDispatch = 0;
} // namespace graphic
