#pragma once
// The world model as the other subsystems see it: the field grid with its links and text file,
// the path finder, the world-object base, visibility rectangles with their builder, the sight
// engine with its traces and throws, the terrain with its shadows, the collision maps of models,
// the script faces of the grid and its fields, and the vector helpers.
// Code outside src/world includes this header only.
#include "world/abstract_object.h"
#include "world/abstract_object_triangles.h"
#include "world/b_spline.h"
#include "world/collision.h"
#include "world/field_wrapper.h"
#include "world/game_object_classes.h"
#include "world/link_walkability.h"
#include "world/model.h"
#include "world/model_face.h"
#include "world/model_file.h"
#include "world/path_finder.h"
#include "world/rect_builder.h"
#include "world/terrain.h"
#include "world/terrain_shadows.h"
#include "world/throw_interpolator.h"
#include "world/vector_helpers.h"
#include "world/visibility_explorer.h"
#include "world/visibility_rect.h"
#include "world/xfile_solid_mesh.h"

#include <string>

namespace abstractModel {

// Makes one script object by class name for the object-creation command.
using ObjectMaker = scripts::CScriptObject* (*)(const std::string& argument);
// Files one creatable class with the object-creation command.
using ClassRegistrar = void (*)(const char* name, ObjectMaker make);

// Start of a pass: files "CModel", "CAbstractObject" and "CTerrain" through the registrar.
void StartWorld(ClassRegistrar registerClass);
// End of a pass: deletes the terrain shadows, the collision maps and the grid, taking every
// object off its fields.
void ShutdownWorld();

} // namespace abstractModel
