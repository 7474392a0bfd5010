#include "forms/form_double_click.h"

namespace graphic {
bool g_formDoubleClick = false;
}
