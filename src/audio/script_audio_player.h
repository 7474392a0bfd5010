#pragma once
// The scripts' audio player object: making it starts sound; its properties drive the listener
// and the master volume; its methods commit the listener, pump the notifications and play,
// stop and continue lists of sounds.
#include "platform/sound/performance.h"
#include "scripts/scripts.h"

#include <string>
#include <utility>
#include <vector>

namespace Audio {
class IAudioPlayer;
class CData;
} // namespace Audio

namespace game {

class CAudioPlayer : public scripts::CScriptObject {
public:
    enum MethodId {
        METHOD_ADDREF = 100001,
        METHOD_RELEASE = 100002,
        METHOD_UPDATE = 100003,
        METHOD_PROCESS_MESSAGES = 100004,
        METHOD_PLAY_STRING = 100005,
        METHOD_STOP_STRING = 100006,
        METHOD_CONT_STRING = 100007,
        METHOD_WHICH_PLAYING = 100008,
        METHOD_SET_ORIENTATION = 100011,
    };

    explicit CAudioPlayer(const std::string& initFunction,
                          plat::sound::DeviceKind device = plat::sound::DeviceKind::Default);
    ~CAudioPlayer() override;
    const char* GetClassName() const override { return "game::CAudioPlayer"; }

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void onPropertySet(const std::string& name, scripts::CValue* value) override;
    void registerMethods() override;
    virtual void update();

private:
    scripts::CValue* releaseKept(const std::string& name);

    bool m_ready = false;
    Audio::IAudioPlayer* m_player = nullptr;
    float m_x = 0, m_y = 0, m_z = 0, m_vx = 0, m_vy = 0, m_vz = 0;
    // The files this object keeps loaded ("addref"), each with the data reference it holds.
    std::vector<std::pair<std::string, Audio::CData*>> m_kept;
};

// The makers "createObject" uses. Without a working player the sound classes are silent ones.
scripts::CScriptObject* MakeAudioPlayer(const std::string& initFunction);
scripts::CScriptObject* MakeAudioSound(const std::string& initFunction);
scripts::CScriptObject* MakeMusic(const std::string& initFunction);
scripts::CScriptObject* MakeAudio3DSound(const std::string& initFunction);

} // namespace game
