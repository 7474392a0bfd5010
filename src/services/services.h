#pragma once
// The game services as the other subsystems see them: the game's command set, the class table of
// "createObject", the hook of the text file and pack classes, the scripts' keyboard state, the
// per-frame and timed calls, the state dump, the formatter of script texts, the message server
// and the script debugger, the allocated-units set, vector arguments and the motion on the globe,
// and the services' start-up and shutdown. Code outside src/services includes this header only.
#include "services/allocated_units.h"
#include "services/class_table.h"
#include "services/file_objects.h"
#include "services/frame_call.h"
#include "services/frame_calls.h"
#include "services/game_command_wrapper.h"
#include "services/globe_motion.h"
#include "services/keyboard.h"
#include "services/scene_object_classes.h"
#include "services/script_dump.h"
#include "services/script_printf.h"
#include "services/timed_call.h"
#include "services/vector_properties.h"

namespace game {

// The table of the classes that "createObject" makes, then the game's command set registered with
// the interpreter (after its built-in functions).
void StartGameServices();
// Lets go of the per-frame calls and the class table, then deletes the script debugger (and takes it out of
// the interpreter) and the message server.
void StopGameServices();

} // namespace game
