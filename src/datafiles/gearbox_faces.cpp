/*
 * Lets state functions act on a gearbox through two script objects. One maps method names to
 * gearbox calls; the other turns property changes into changes of the animation request and
 * rebuilds the animation from it. Both can outlive their gearbox when a script value holds them,
 * so detach clears their pointers and later use that needs the gearbox or its handler throws.
 */
#include "datafiles/gearbox_faces.h"

#include "core/string_helpers.h"
#include "datafiles/anim_keywords.h"
#include "datafiles/gearbox.h"
#include "datafiles/states_exceptions.h"
#include "scripts/scripts.h"

namespace States {

using scripts::g_valuePool;

CGearbox& CScriptGearbox::gearbox() {
    if (!m_gearbox)
        throw CException("CScriptGearbox::The gearbox of this object no longer exists.");
    return *m_gearbox;
}

scripts::CValue* CScriptGearbox::invokeByName(const std::string& name, scripts::ValueList* args) {
    // Method names match in any letter case; names not handled here go to the base class.
    const std::string key = ToLower(name);
    if (key == "getcommand") {
        checkParamCountNamed(0, args, "getCommand");
        return g_valuePool->newString(gearbox().getCommand());
    }
    if (key == "acceptcommand") {
        checkParamCountNamed(0, args, "acceptCommand");
        gearbox().acceptCommand();
        return g_valuePool->newNull();
    }
    if (key == "setnewstate") {
        checkParamCountNamed(1, args, "setNewState");
        gearbox().setNewState((*args)[0]->toString());
        return g_valuePool->newNull();
    }
    if (key == "setflag") {
        checkParamCountNamed(2, args, "setFlag");
        std::string flag = (*args)[0]->toString();
        // setFlag takes its value over, while the argument still belongs to the list, so the flag
        // gets a copy.
        gearbox().setFlag(flag, g_valuePool->clone((*args)[1]));
        return g_valuePool->newNull();
    }
    if (key == "getstate") {
        checkParamCountNamed(0, args, "getState");
        return g_valuePool->newString(gearbox().getState());
    }
    return scripts::CScriptObject::invokeByName(name, args);
}

CScriptAnimation::CScriptAnimation(CGearbox* gearbox, AnimStruct::CAnimHandler* handler,
                                   const std::string& character, const std::string& direction)
    : m_gearbox(gearbox), m_handler(handler) {
    m_request.character = character;
    m_request.direction = direction;
    m_request.state = "error";
    addProperty("frame", g_valuePool->newInt(0), true, false);
    addProperty("anim", g_valuePool->newString("error"), true, false);
    addProperty("direction", g_valuePool->newString(direction), true, false);
    // From here on property changes act on the request. No animation exists yet; the first rebuild
    // makes it.
    m_ready = true;
}

CScriptAnimation::~CScriptAnimation() = default;

void CScriptAnimation::detach() {
    m_animation.reset();
    m_handler = nullptr;
    m_gearbox = nullptr;
}

void CScriptAnimation::rebuild() {
    // The old animation goes first, so if building the new one throws, none is left and the render
    // list is empty.
    m_animation.reset();
    if (!m_handler)
        throw CException("CScriptAnimation::The gearbox of this object no longer exists.");
    m_animation.reset(m_handler->CreateAnimation(m_request));
    // Showing the direction in use is no change request of its own.
    m_ready = false;
    // m_ready has to return to true on both ways out; left false, later script changes to frame,
    // anim and direction would be ignored.
    try {
        setProperty("direction", g_valuePool->newString(m_request.direction));
    } catch (...) {
        m_ready = true;
        throw;
    }
    m_ready = true;
}

void CScriptAnimation::onPropertySet(const std::string& name, scripts::CValue* value) {
    if (!m_ready)
        return;
    const std::string key = ToLower(name);
    if (key == "frame") {
        // A frame change moves within the current animation without a rebuild, and has nothing to
        // move while there is none.
        if (m_animation && m_animation->GetState())
            m_animation->GetState()->SetFrame(value->toInt());
    } else if (key == "anim") {
        m_request.state = value->toString();
        rebuild();
    } else if (key == "direction") {
        m_request.direction = value->toString();
        rebuild();
    }
}

} // namespace States
