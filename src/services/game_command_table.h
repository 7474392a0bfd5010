/*
 * Joins the script commands' names to the C++ functions behind them. Each command group hands out
 * rows, and the wrapper registers their names with the script engine and files their handlers by
 * id. When a script calls a command, the id and the argument list come back to the wrapper, and
 * the id alone picks the handler. Ids, rows and table size therefore have to agree: an id must lie
 * within the table, and without a row that has a handler it does nothing.
 */
#pragma once
// The game commands: their ids (the program's own numbering, which Execute dispatches on), and
// the rows each command group adds to the table (name, id, argument count, handler).
#include "scripts/value.h"

#include <cstddef>
#include <span>

namespace game {

// The values are written out, so an enumerator can be moved or inserted without shifting the
// others. Each value is also a slot position: CMD_PRINT, 1, uses slot 0 and
// CMD_CHECK_VISION_INTERNAL, 135, uses slot 134. If two rows carried the same value, the one
// registered later would replace the other's handler, so a new command needs an unused number.
enum GameCommandId {
    CMD_PRINT = 1,
    CMD_ASSERT = 2,
    CMD_KEY_PRESSED = 3,
    CMD_GET_TERRAIN_Y = 4,
    CMD_CREATE_GLOBAL_VARIABLE = 5,
    CMD_GET_GLOBAL_VARIABLE = 6,
    CMD_SET_GLOBAL_VARIABLE = 7,
    CMD_CREATE_OBJECT = 8,
    CMD_CREATE_TIMED_CALL = 9,
    CMD_PRELOAD_TEXTURE = 10,
    CMD_LIST_PROPERTIES = 11,
    CMD_NOW = 12,
    CMD_MOUSE_CLICKED = 13,
    CMD_GET_MOUSE_POSITION = 14,
    CMD_OPEN_FILE = 15,
    CMD_CLOSE_FILE = 16,
    CMD_LIST_FILES = 17,
    CMD_CREATE_3D_VECTOR = 18,
    CMD_BOOTPRINT = 19,
    CMD_TEST_GLOBAL_VARIABLE = 20,
    CMD_CREATE_FORM = 22,
    CMD_DELETE_FORM = 23,
    // Stands after 23 although its value is 21; the position in the list has no effect, because
    // the value is explicit.
    CMD_KEY_PRESSED_BUFFERED = 21,
    CMD_DRAW_DECAL = 24,
    CMD_INVOKE = 25,
    CMD_INVOKE_PARAMS = 26,
    CMD_GET_GLOBAL_NAMES = 27,
    CMD_GET_TYPE = 28,
    CMD_CREATE_RECT = 29,
    CMD_DELETE_SHADOWS_AND_COLLISIONS = 30,
    CMD_CREATE_FLOOR_RECT = 31,
    CMD_DRAW_LINE = 32,
    CMD_REGISTER_MOUSE_WHEEL = 33,
    CMD_ENABLE_FOG_OF_WAR = 34,
    CMD_DISABLE_FOG_OF_WAR = 35,
    CMD_SET_FOG_DENSITY = 36,
    CMD_GET_FOG_DENSITY = 37,
    CMD_SET_MINIMAL_FOG_DENSITY = 38,
    CMD_OPEN_PACK = 39,
    CMD_CLOSE_PACK = 40,
    CMD_START_SERVER = 41,
    CMD_RECEIVE_MESSAGE = 42,
    CMD_SEND_MESSAGE = 43,
    CMD_ENABLE_3D_RENDERING = 44,
    CMD_SLEEP = 45,
    CMD_CREATE_RESOURCE_BUNDLE = 46,
    CMD_CREATE_DROP_AREA = 47,
    CMD_CREATE_FLOAT_RECT = 48,
    CMD_RENDER = 49,
    CMD_RENAME_FILE = 50,
    CMD_MAKE_DIRECTORY = 51,
    CMD_DELETE_FILE = 52,
    CMD_DELETE_DIRECTORY = 53,
    CMD_PRINTF = 54,
    CMD_SET_PRINT_STATUS = 55,
    CMD_FSTR = 56,
    CMD_UPDATE_DECALS = 57,
    CMD_DRAW_SHADOW = 58,
    CMD_DELETE_SHADOW = 59,
    CMD_PRELOAD_TEXTURE_EX = 60,
    CMD_CHANGE_STATE_OWNER = 61,
    CMD_STOP_DRAGGING = 62,
    CMD_GET_MOUSE_LINE = 63,
    CMD_SET_CURSOR = 64,
    CMD_GET_STATE_FROM_UV = 65,
    CMD_GET_AVAIL_TEXTURE_MEMORY = 66,
    CMD_GET_USED_TEXTURE_MEMORY = 67,
    CMD_ALPHA_GROUP_Z_BUFFER = 68,
    CMD_ROTATE_VECTOR = 69,
    CMD_SHOW_DEBUG_AXIS = 70,
    CMD_SET_BACKGROUND = 71,
    CMD_GET_BUTTON_STATE = 72,
    CMD_REGISTER_MOUSE_BUTTON_PRESS = 73,
    CMD_REGISTER_MOUSE_BUTTON_RELEASE = 74,
    CMD_GET_PLANE_NORMAL_VECTOR = 75,
    CMD_GET_VECTOR_ANGLE = 76,
    CMD_UPDATE_SHIP_POSITION_ON_GLOBE = 77,
    CMD_PROJECT_3D_POINT = 78,
    CMD_PROJECT_3D_POINT_VIRTUAL = 79,
    CMD_SAVE_SCREEN_TO_FILE = 80,
    CMD_DELETE_TEXTURE = 81,
    CMD_SET_CONSOLE_VISIBLE = 82,
    CMD_GET_PREDICTED_SHIP_POSITION_ON_GLOBE = 83,
    CMD_GET_PREDICTED_TARGET_SHIP_POSITION_ON_GLOBE = 84,
    CMD_GET_STATE_TEXTURE_VALUE = 85,
    CMD_GENERATE_BATCHES = 86,
    CMD_CLEAR_MOUSE_CLICKED = 87,
    CMD_START_DRAG = 88,
    CMD_FILE_EXISTS = 89,
    CMD_UPDATE_PROJECTILE_POSITION_ON_GLOBE = 90,
    CMD_TEST_COMMAND = 91,
    CMD_GET_ARGB_FROM_UV = 92,
    CMD_SET_BACKGROUND_COLOR = 93,
    CMD_BREAKPOINT = 94,
    CMD_EXIT = 95,
    CMD_DUMP = 96,
    CMD_GET_PLANE_LINE_INTERSECTION = 97,
    CMD_DELETE_MISSION_GRAPHIC = 98,
    CMD_SET_CURRENT_LEVEL = 99,
    CMD_REGISTER_MOUSE_REL_MOVE = 100,
    CMD_DUMP_VALUE = 101,
    CMD_START_DEBUGGER = 102,
    CMD_PATTERN_MATCH = 103,
    CMD_GET_PLANE_DISTANCE = 104,
    CMD_GET_STATE_FROM_ARGB = 105,
    CMD_AFTER_FOG_A_GROUP_Z_BUFFER = 106,
    CMD_DRAW_LINE_2 = 107,
    CMD_LINE_INTERSECTS_PLANE = 108,
    CMD_UN_PROJECT_POINT = 109,
    CMD_GET_CURSOR_SCREEN_POS = 110,
    CMD_GET_ADDRES = 111,
    CMD_CREATE_MEMORY_STREAM = 112,
    CMD_CREATE_EMPTY_PACK = 113,
    CMD_READ_METADATA_FROM_FILE = 114,
    CMD_LOAD_TEXTURE_SET_FROM_FILE = 115,
    CMD_PRELOAD_TEXTURE_SET = 116,
    CMD_FREE_TEXTURE_SET = 117,
    CMD_ANY_KEY_PRESSED_BUFFERED = 118,
    CMD_UPDATE_SHIP_POSITION_AVOID = 119,
    CMD_GET_ALL_DECALS = 120,
    CMD_GET_ALLOCATED_UNITS = 121,
    CMD_RESET_ALLOCATED_UNITS = 122,
    CMD_UNLOAD_OBJECTS = 123,
    CMD_SEND_MOUSE_EVENTS_TO_SCRIPTS_ONLY = 124,
    CMD_ON_FRAME = 125,
    CMD_SET_QUIT_ON_ESC = 126,
    CMD_UPDATE_FIELDS_Y_VISIBLE_INTERNAL = 127,
    CMD_CREATE_STREAM_FROM_FILE = 128,
    CMD_GET_ANTIALIASING_CAPS = 129,
    CMD_SHIFT_PRESSED = 130,
    CMD_ENABLE_RENDERING = 131,
    CMD_WAIT_FOR_REFRESH = 132,
    CMD_GET_FPS = 133,
    CMD_LIST_GRAPHIC_MODES = 134,
    CMD_CHECK_VISION_INTERNAL = 135,
    // The highest id, belonging to the last slot, 299. Anything larger needs a larger
    // kCommandTableSize first. No enumerator uses 136 to 299.
    CMD_CHECK_VISION_INTERNAL_NIGHT_E = 300,
};

// Ids 1 to 300 are positions of the dispatch table; the rest select nothing.
constexpr int kCommandTableSize = 300;

// Reads its arguments (which stay the caller's) and answers a new value or null for nothing.
using CommandHandler = scripts::CValue* (*)(scripts::ValueList* args);

// Rows are read once, during registration: name, id and count go into the engine's command object,
// id and handler into the wrapper's slots.
struct GameCommand {
    const char* name;
    // Must be from 1 to kCommandTableSize: registerCommands uses id - 1 as an array index without
    // a range check of its own.
    int id;
    // Handlers with a fixed count index their list without looking at its size, so the count must
    // cover the highest index they read: a handler that uses (*args)[9] needs 10 here.
    int args;               // -1: any number, the handler checks
    CommandHandler handler; // null: the command does nothing
};

// The groups of the table, one per source file.
std::span<const GameCommand> ControlCommands();
// Declaring a group here is not enough to make its commands known: registerCommands walks its own
// list of these functions, and a new group has to be added there too.
std::span<const GameCommand> ScreenCommands();
std::span<const GameCommand> FogCommands();
std::span<const GameCommand> InputCommands();
std::span<const GameCommand> CallCommands();
std::span<const GameCommand> FileCommands();
std::span<const GameCommand> DumpCommands();
std::span<const GameCommand> FormatCommands();
std::span<const GameCommand> ScriptControlCommands();
std::span<const GameCommand> TextureCommands();
std::span<const GameCommand> RendererCommands();
std::span<const GameCommand> VectorCommands();
std::span<const GameCommand> GlobeCommands();
std::span<const GameCommand> ServiceCommands();
std::span<const GameCommand> UnitCommands();
std::span<const GameCommand> SceneObjectCommands();
std::span<const GameCommand> TerrainCommands();
std::span<const GameCommand> VisionCommands();
std::span<const GameCommand> FormCommands();

} // namespace game
