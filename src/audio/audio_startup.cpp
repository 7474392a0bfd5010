/*
 * Ties audio to the scripts and the frame loop: starting registers the creatable classes and hooks
 * ProcessNotifications in after each frame's calls, and stopping takes only the hook away.
 */
#include "audio/audio.h"

#include "services/services.h"

namespace Audio {

namespace {

const game::CreatableClass kScriptClasses[] = {
    {"CAudioPlayer", &game::MakeAudioPlayer},
    {"CAudioSound", &game::MakeAudioSound},
    {"CMusic", &game::MakeMusic},
    {"CAudio3DSound", &game::MakeAudio3DSound},
};

} // namespace

void ProcessNotifications() {
    // Frames can pass before a script has made the player.
    if (g_audioPlayer)
        g_audioPlayer->ProcessMessages();
}

void StartAudio() {
    game::g_classTable->Register(kScriptClasses);
    game::SetAfterFrameCallsHook(&ProcessNotifications);
}

void StopAudio() {
    game::SetAfterFrameCallsHook(nullptr);
}

} // namespace Audio
