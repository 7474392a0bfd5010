#pragma once
// The two script objects a gearbox hands to its state functions: the gearbox face (commands,
// flags, state switches) and the animation face (properties choosing state, frame, direction).
#include "datafiles/anim_handler.h"
#include "scripts/scripts.h"

#include <memory>
#include <string>

namespace States {

class CGearbox;

class CScriptGearbox : public scripts::CScriptObject {
public:
    CScriptGearbox() { namesMethodsItself(); }
    const char* GetClassName() const override { return "game::CScriptGearbox"; }
    scripts::CValue* invokeByName(const std::string& name, scripts::ValueList* args) override;
    virtual void assignGearbox(CGearbox* gearbox) { m_gearbox = gearbox; }
    void detach() { m_gearbox = nullptr; }

private:
    CGearbox& gearbox();

    CGearbox* m_gearbox = nullptr;
};

class CScriptAnimation : public scripts::CScriptObject {
public:
    CScriptAnimation(CGearbox* gearbox, AnimStruct::CAnimHandler* handler, const std::string& character,
                     const std::string& direction);
    ~CScriptAnimation() override;
    const char* GetClassName() const override { return "game::CScriptAnimation"; }
    void onPropertySet(const std::string& name, scripts::CValue* value) override;

    // Deletes the current animation and builds the one the request asks for now.
    void rebuild();
    // Cuts the face off its gearbox (whose tree its animation points into).
    void detach();

    AnimStruct::CAnimationRequest& GetRequest() { return m_request; }
    AnimStruct::CAnimation* GetAnimation() const { return m_animation.get(); }

private:
    CGearbox* m_gearbox;
    AnimStruct::CAnimHandler* m_handler;
    AnimStruct::CAnimationRequest m_request;
    std::unique_ptr<AnimStruct::CAnimation> m_animation;
    bool m_ready = false;
};

} // namespace States
