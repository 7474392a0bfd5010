#pragma once
// The game objects as the application and the other subsystems see them: the script classes of
// text files, packs and message bundles, rect copies, floor and float rectangles, lines, drop
// areas, models, doors, the mouse cursor, vehicles and characters, camera and lights, billboards
// and compound billboards, colours, sprite effects, particle systems and splines, the editor
// preview, the lightmap, shader and shadow managers, and the start-up that makes them known to
// the class table, the game commands and the world model. Code outside src/objects includes this
// header only.
#include "objects/billboard.h"
#include "objects/camera.h"
#include "objects/character.h"
#include "objects/color.h"
#include "objects/compound_billboard.h"
#include "objects/door.h"
#include "objects/drop_area.h"
#include "objects/editor_preview.h"
#include "objects/effect.h"
#include "objects/fire_effect.h"
#include "objects/floor_rect.h"
#include "objects/input_file.h"
#include "objects/light.h"
#include "objects/lightmap_manager.h"
#include "objects/line.h"
#include "objects/mouse_cursor.h"
#include "objects/output_file.h"
#include "objects/particle_system.h"
#include "objects/rect.h"
#include "objects/rect_wrapper.h"
#include "objects/resource_bundle_wrapper.h"
#include "objects/script_pack.h"
#include "objects/script_shader_manager.h"
#include "objects/shadow_manager.h"
#include "objects/smoke_effect.h"
#include "objects/spline_wrapper.h"
#include "objects/vehicle.h"
#include "objects/xfile.h"

namespace game {

// Fills the game objects' rows of the class table (which must exist), installs the text file
// and pack classes for the file commands, the small scene objects for the scene object and globe
// commands, and the rect, vehicle and character classes for the world model. StopObjects takes
// them back out.
void StartObjects();
void StopObjects();

} // namespace game
