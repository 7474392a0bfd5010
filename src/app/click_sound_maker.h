#pragma once
// The click sounds of form buttons, made by the audio: the application plugs the audio into the
// forms' click-sound hook.
#include "renderer/graphic.h"

class CAudioClickSoundMaker : public game::CClickSoundMaker {
public:
    std::unique_ptr<game::CClickSound> MakeClickSound(const std::string& name) override;
};
