#pragma once
// What the process knows about itself: the path it was started under and its arguments.
#include <string>
#include <vector>

namespace plat::os {

// Records argv; called once by main before anything asks for the command line.
void SetCommandLine(int argc, char** argv);

// The arguments after the program path, as 8-bit texts.
const std::vector<std::string>& CommandLineArguments();

// Absolute path of the executable as it was started (symbolic links are not followed, so a
// program started through a link in another folder finds the Data folder beside the link).
std::string ExecutablePath();

// Folder part of ExecutablePath(), without a trailing separator.
std::string ExecutableFolder();

// True when no display server is reachable (neither DISPLAY nor WAYLAND_DISPLAY is set).
bool IsHeadless();

} // namespace plat::os
