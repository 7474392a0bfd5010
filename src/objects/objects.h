#pragma once
// The game objects as the application and the other subsystems see them: the script classes of
// text files, packs and message bundles, billboards, colours and sprite effects, and the
// start-up that makes them known to the class table and to the file commands. Code outside src/objects
// includes this header only.
#include "objects/billboard.h"
#include "objects/color.h"
#include "objects/effect.h"
#include "objects/fire_effect.h"
#include "objects/input_file.h"
#include "objects/output_file.h"
#include "objects/resource_bundle_wrapper.h"
#include "objects/script_pack.h"
#include "objects/smoke_effect.h"

namespace game {

// Fills the game objects' rows of the class table (which must exist) and installs the text file
// and pack classes for the file commands. StopObjects takes them back out of the commands.
void StartObjects();
void StopObjects();

} // namespace game
