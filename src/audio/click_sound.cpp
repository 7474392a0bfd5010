/*
 * Builds a button's sound from cached data and sets its volume from the configuration, giving the
 * caller the only reference this code keeps alive.
 */
#include "audio/click_sound.h"

#include "audio/audio_player.h"
#include "audio/manager.h"
#include "audio/sound_base.h"
#include "core/core.h"

namespace Audio {

namespace {

struct ClickSettings {
    std::uint32_t volume = 100;
};

// Read each time a click sound is made; a missing key is fatal then.
constexpr config::Setting<ClickSettings> kClickSettings[] = {
    {"ClickSoundVolume", &ClickSettings::volume, config::Missing::IsFatal},
};

} // namespace

CSound* CreateClickSound(const std::string& name) {
    if (!g_audioPlayer || !g_audioPlayer->IsWorking() || name.empty())
        return nullptr;
    CData* data = g_audioPlayer->GetManager()->getData(name);
    auto* sound = new CSound(data);
    // getData gave this function a reference of its own. It ends only now, so the data stays in
    // use while the sound is being built over it.
    data->Release();
    try {
        ClickSettings settings = config::ReadSettings(*config::g_config, kClickSettings);
        // The setting is a percentage: 75 becomes 0.75.
        sound->SetVolume(static_cast<float>(settings.volume) / 100.0f);
    } catch (...) {
        sound->Release();
        throw;
    }
    return sound;
}

} // namespace Audio
