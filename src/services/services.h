#pragma once
// The game services as the other subsystems see them: the game command set, the class table of
// "createObject", the hook of the text file and pack classes, frame and timed calls, the
// keyboard state, the state dump and the formatter of script texts.
// Code outside src/services includes this header only.
#include "services/class_table.h"
#include "services/file_objects.h"
#include "services/frame_call.h"
#include "services/frame_calls.h"
#include "services/game_command_wrapper.h"
#include "services/keyboard.h"
#include "services/script_dump.h"
#include "services/script_printf.h"
#include "services/timed_call.h"
