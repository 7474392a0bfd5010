#pragma once
// The audio subsystem as the other subsystems see it: the global audio player, sound data and
// its cache, sounds and 3-D sounds, streamed music, the click sound of buttons and the script
// sound classes. Code outside src/audio includes this header only.
#include "audio/audio_exceptions.h"
#include "audio/audio_player.h"
#include "audio/click_sound.h"
#include "audio/data.h"
#include "audio/dumb_sound.h"
#include "audio/manager.h"
#include "audio/player.h"
#include "audio/script_audio_player.h"
#include "audio/script_sound.h"
#include "audio/sound_3d.h"
#include "audio/sound_base.h"
#include "audio/streamed_data.h"

namespace Audio {

// Offers the script sound classes to "createObject" and has "onFrame" handle the notifications.
// There is no player yet: the scripts' "CAudioPlayer" object makes it.
void StartAudio();
void StopAudio();

// What the idle step calls once per step while the window shows: the notifications collected
// since the last step become segment events, when a player exists.
void ProcessNotifications();

} // namespace Audio
