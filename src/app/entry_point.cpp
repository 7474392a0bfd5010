#include "app/entry_point.h"

#include "core/console.h"

int RunEntryPoint() {
    g_console->SetVisible(false);
    return 0;
}
