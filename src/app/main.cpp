/*
 * Stores the command line before the entry point, whose passes read it.
 */
#include "app/entry_point.h"

#include "platform/os/process.h"

int main(int argc, char** argv) {
    plat::os::SetCommandLine(argc, argv);
    return RunEntryPoint();
}
