#pragma once
// A sprite character driven by a state machine written in script functions: each frame the
// function named after the character and its state runs, then the character's per-frame
// function; they read queued commands, set flags, switch states and choose the animation.
#include "core/our_object.h"
#include "datafiles/anim_handler.h"
#include "scripts/scripts.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace States {

class CScriptGearbox;
class CScriptAnimation;

// One piece to draw: its sheet and the rectangle of the current frame in it.
struct CRenderRecord {
    std::string partName;
    std::string fileName;
    int frameWidth = 0;
    int frameHeight = 0;
    int partOffsetX = 0;
    int partOffsetY = 0;
    float leftU = 0.0f;
    float rightU = 0.0f;
    float topV = 0.0f;
    float bottomV = 0.0f;
};

class CGearbox : public COurObject {
public:
    // Loads the script (once per file name) and the description, then runs the first step, in
    // the state "init".
    CGearbox(const std::string& scriptFile, const std::string& animationFile, const std::string& character,
             const std::string& direction);
    ~CGearbox() override;
    CGearbox(const CGearbox&) = delete;
    CGearbox& operator=(const CGearbox&) = delete;

    const char* GetClassName() const override { return "Gearbox::CGearbox"; }

    void nextFrame();
    std::string getState() const;
    // Still the gearbox's; valid until the next step.
    scripts::CValue* getFlag(const std::string& name) const;
    void addCommand(const std::string& command);
    void setDirection(const std::string& direction);
    void addPart(const std::string& part);
    // Removes the part and every part below it (names starting with it and a dot).
    void removePart(const std::string& part);
    // The pieces of the current frame in drawing order; the caller's.
    std::vector<CRenderRecord>* getRenderList();

    // Used by the gearbox face.
    std::string getCommand() const;
    void acceptCommand();
    void setNewState(const std::string& state);
    // Takes the value over; a name already set in this step keeps its first value.
    void setFlag(const std::string& name, scripts::CValue* value);

    AnimStruct::CAnimHandler& GetHandler() { return m_handler; }
    CScriptGearbox* GetGearboxFace() const { return m_gearboxFace; }
    CScriptAnimation* GetAnimationFace() const { return m_animationFace; }

private:
    void releaseFlags();
    void callStateFunction(const std::string& name, scripts::ValueList* args);
    void destroy();

    AnimStruct::CAnimHandler m_handler;
    scripts::CStringValue* m_state = nullptr;
    CScriptGearbox* m_gearboxFace = nullptr;
    CScriptAnimation* m_animationFace = nullptr;
    std::deque<std::string> m_commands;
    std::map<std::string, scripts::CValue*> m_flags;
};

} // namespace States
