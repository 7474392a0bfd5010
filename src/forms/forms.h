#pragma once
// What the game services and the application use of the forms beyond the renderer's form list:
// the script side of top-level forms and of dragging, the listener registry's shutdown and the
// click-sound hook. Reached through renderer/graphic.h, the face of the graphics library.
#include "forms/script_form_listener.h"

#include <string>

namespace scripts {
class CScriptObject;
}

namespace game {

// A new top-level form wrapped in its script object, or null when the renderer made none.
scripts::CScriptObject* CreateScriptForm(const std::string& name, const std::string& corner,
                                         const std::string& edge, const std::string& back, float x, float y,
                                         float width, float height);
// Destroys the form of a script form object; false (nothing done) for an object of another class.
bool DestroyScriptForm(scripts::CScriptObject* object);
// Ends a running drag (cancelled) and starts dragging the object's widget; false for an object
// that is not a controllable widget's. True when the drag manager took the widget.
bool StartDrag(scripts::CScriptObject* object);
// Drops the dragged widget, if any, as a release would.
void StopDragging();

} // namespace game
