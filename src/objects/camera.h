#pragma once
// The scripts' handle on the renderer's one camera: an orbit about a target point, the kind of
// projection, the clip planes, the view height and the direction sorted groups order by. The
// properties reach the renderer only when the object is applied after a change ("update"), so
// several cameras can be kept and switched between.
#include "scripts/scripts.h"

#include <string>

namespace game {

class CCamera : public scripts::CScriptObject {
public:
    enum MethodId { M_UPDATE = 500001, M_GETDIRECTION, M_LOOKATUPDATE };

    // Calls the init function (when named) with the new camera, then applies it.
    explicit CCamera(const std::string& initFunction);
    const char* GetClassName() const override { return "game::CCamera"; }
    ~CCamera() override = default;

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void onPropertySet(const std::string& name, scripts::CValue* value) override;
    void registerMethods() override;

    // Pushes every setting into the renderer when any changed since the last time.
    virtual void apply();

private:
    scripts::CValue* m_x;
    scripts::CValue* m_y;
    scripts::CValue* m_z;
    scripts::CValue* m_r;
    scripts::CValue* m_a;
    scripts::CValue* m_b;
    scripts::CValue* m_height;
    scripts::CValue* m_farViewPlane;
    scripts::CValue* m_nearViewPlane;
    scripts::CValue* m_perspective;
    scripts::CValue* m_sortDirection;
    bool m_dirty = false;
};

} // namespace game
