#pragma once
// The sound a button plays when clicked.
#include <string>

namespace Audio {

class CSound;

// A new sound over the named file at the configured "ClickSoundVolume" (0 to 100), with one
// reference for the caller; none while no working player exists or for an empty name.
CSound* CreateClickSound(const std::string& name);

} // namespace Audio
