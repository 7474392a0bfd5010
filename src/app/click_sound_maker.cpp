/*
 * Wraps a sound from the audio in the forms' click-sound interface, so its owner can play and free
 * it without knowing the audio types.
 */
#include "app/click_sound_maker.h"

#include "audio/audio.h"

namespace {

class CAudioClickSound : public game::CClickSound {
public:
    explicit CAudioClickSound(Audio::CSound* sound) : m_sound(sound) {}
    ~CAudioClickSound() override { m_sound->Release(); }
    CAudioClickSound(const CAudioClickSound&) = delete;
    CAudioClickSound& operator=(const CAudioClickSound&) = delete;
    void Play() override { m_sound->play(); }

private:
    // Given back by the destructor; copying is deleted so that Release runs once.
    Audio::CSound* m_sound;
};

} // namespace

std::unique_ptr<game::CClickSound> CAudioClickSoundMaker::MakeClickSound(const std::string& name) {
    Audio::CSound* sound = Audio::CreateClickSound(name);
    if (!sound)
        return nullptr;
    return std::make_unique<CAudioClickSound>(sound);
}
