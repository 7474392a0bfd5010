#pragma once
// The script class of the video widget, and the form method that makes one.
#include "forms/script_form_controlable.h"

namespace graphic {
class CFormObjectAnimation;
}

namespace game {

class CScriptFormAnimation : public CScriptFormControlable {
public:
    enum {
        M_CHANGEANIMATION = 2300001,
        M_PLAY,
        M_PAUSE,
        M_STOP,
        M_STEPFRAMES,
        M_SEEK,
        M_ISPLAYING,
    };

    explicit CScriptFormAnimation(graphic::CFormObjectAnimation* animation);
    ~CScriptFormAnimation() override = default;
    const char* GetClassName() const override { return "game::CScriptFormAnimation"; }
    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;

    // "createanimation": a video widget made as a child of the parent from 11 or 12 arguments
    // (the last, the subtitle file, may be left out), wrapped; the null value when none was made.
    static scripts::CValue* Create(graphic::CFormObjectBase* parent, scripts::ValueList* args);

private:
    graphic::CFormObjectAnimation* Animation() const;
};

} // namespace game
