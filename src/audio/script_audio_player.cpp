/*
 * Connects a script object to the engine's audio player. Property changes go through onPropertySet
 * to the listener and volume setters, while method calls arrive at invoke, which checks the
 * argument count and turns script values into engine sounds before calling the player. The object
 * holds its own reference in m_player but works through the global Audio::g_audioPlayer, which is
 * tested for null before use. m_ready keeps property changes and the object's own methods idle
 * until the constructor has added the properties. The makers at the end choose between real and
 * silent sound objects.
 */
#include "audio/script_audio_player.h"

#include "audio/audio_player.h"
#include "audio/dumb_sound.h"
#include "audio/manager.h"
#include "audio/player.h"
#include "audio/script_sound.h"
#include "audio/sound_base.h"
#include "core/core.h"
#include "datafiles/datafiles.h"
#include "platform/os/clock.h"

namespace game {

using scripts::CValue;
using scripts::g_valuePool;
using scripts::ValueList;

namespace {

bool PlayerWorks() {
    return Audio::g_audioPlayer && Audio::g_audioPlayer->IsWorking();
}

// Values without an engine sound are skipped, so the result can be shorter than the input; the
// order is kept.
Audio::SoundList EngineSounds(const ValueList& values, std::size_t from = 0) {
    Audio::SoundList sounds;
    for (std::size_t i = from; i < values.size(); ++i)
        if (Audio::CSoundBase* s = EngineSoundOf(values[i]))
            sounds.push_back(s);
    return sounds;
}

Audio::SoundList EngineSoundsOfList(CValue* list) {
    if (list->getType() != scripts::VT_LIST)
        return {};
    scripts::CListWrapper* wrapper = list->toList();
    return wrapper && wrapper->values ? EngineSounds(*wrapper->values) : Audio::SoundList{};
}

} // namespace

CAudioPlayer::CAudioPlayer(const std::string& initFunction, plat::sound::DeviceKind device) {
    m_player = Audio::CPlayer::Create(nullptr, 44100, device);
    for (const char* name : {"x", "y", "z", "vx", "vy", "vz", "angle"})
        addProperty(name, g_valuePool->newFloat(0.0f), true, false);
    addProperty("volume", g_valuePool->newFloat(1.0f), true, false);
    addProperty("distanceFactor", g_valuePool->newFloat(1.0f), true, false);
    addProperty("rolloffFactor", g_valuePool->newFloat(1.5f), true, false);
    // Set before the init function runs, so that properties it assigns already reach the player.
    m_ready = true;
    try {
        CallInitFunction(this, initFunction);
        if (Audio::g_audioPlayer)
            Audio::g_audioPlayer->Apply();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the player's
        // reference is given back here.
        m_player->Release();
        m_player = nullptr;
        throw;
    }
}

CAudioPlayer::~CAudioPlayer() {
    for (auto& [name, data] : m_kept)
        data->Release();
    m_kept.clear();
    if (Audio::IAudioPlayer* player = Audio::g_audioPlayer) {
        try {
            player->StopAll();
            g_console->Print("Waiting for sounds to stop playing", true, true);
            // Fifty rounds of 10 ms block for about half a second, whether or not the sounds end
            // sooner, so that notifications arriving after StopAll still get handled. A
            // COurException cuts the wait short and is dropped, so m_player is still released
            // below.
            for (int i = 0; i < 50; ++i) {
                plat::os::Sleep(10);
                player->ProcessMessages();
            }
            player->StopMessages();
        } catch (const COurException&) {
        }
    }
    if (m_player)
        m_player->Release();
    g_console->Print("Done waiting for messages.", true, true);
}

void CAudioPlayer::registerMethods() {
    registerMethod("addref", METHOD_ADDREF);
    registerMethod("release", METHOD_RELEASE);
    registerMethod("update", METHOD_UPDATE);
    registerMethod("processmessages", METHOD_PROCESS_MESSAGES);
    registerMethod("playstring", METHOD_PLAY_STRING);
    registerMethod("stopstring", METHOD_STOP_STRING);
    registerMethod("contstring", METHOD_CONT_STRING);
    registerMethod("whichplaying", METHOD_WHICH_PLAYING);
    registerMethod("setorientation", METHOD_SET_ORIENTATION);
    scripts::CScriptObject::registerMethods();
}

void CAudioPlayer::update() {
    if (Audio::g_audioPlayer)
        Audio::g_audioPlayer->Apply();
}

void CAudioPlayer::onPropertySet(const std::string& name, CValue* value) {
    Audio::IAudioPlayer* player = Audio::g_audioPlayer;
    if (!m_ready || !player)
        return;
    const float v = value->toFloat();
    // The setters take whole vectors, so the last value of each component is remembered: setting y
    // to 2 after x to 3 sends (3, 2, 0). Names are compared in lower case, so distanceFactor is
    // matched as distancefactor.
    if (name == "x" || name == "y" || name == "z") {
        (name == "x" ? m_x : name == "y" ? m_y : m_z) = v;
        player->SetListenerPos(m_x, m_y, m_z);
    } else if (name == "vx" || name == "vy" || name == "vz") {
        (name == "vx" ? m_vx : name == "vy" ? m_vy : m_vz) = v;
        player->SetListenerVelocity(m_vx, m_vy, m_vz);
    } else if (name == "angle") {
        player->SetListenerAngle(v);
    } else if (name == "volume") {
        player->SetVolume(v);
    } else if (name == "distancefactor") {
        player->SetListenerDistanceFactor(v);
    } else if (name == "rollofffactor") {
        player->SetListenerRolloffFactor(v);
    }
}

// Gives back one reference per call: after two addrefs of the same name, two releases are needed.
// A name that is not in the list yields true and touches no data.
CValue* CAudioPlayer::releaseKept(const std::string& name) {
    // Only what this object kept loaded is given back.
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        if (it->first != name)
            continue;
        // The pointer is copied first because erase invalidates the iterator.
        Audio::CData* data = it->second;
        m_kept.erase(it);
        return g_valuePool->newBool(data->Release());
    }
    return g_valuePool->newBool(true);
}

CValue* CAudioPlayer::invoke(int id, ValueList* args) {
    // This first switch sorts out the ids that belong to the base class, whose null result becomes
    // a script null value.
    switch (id) {
    case METHOD_ADDREF:
    case METHOD_RELEASE:
    case METHOD_UPDATE:
    case METHOD_PROCESS_MESSAGES:
    case METHOD_PLAY_STRING:
    case METHOD_STOP_STRING:
    case METHOD_CONT_STRING:
    case METHOD_WHICH_PLAYING:
    case METHOD_SET_ORIENTATION:
        break;
    default: {
        CValue* result = scripts::CScriptObject::invoke(id, args);
        return result ? result : g_valuePool->newNull();
    }
    }
    // whichplaying takes a varying number of arguments. For the others the count is checked here,
    // before the cases below index args without a check of their own.
    if (id != METHOD_WHICH_PLAYING) {
        static const std::pair<int, int> kCounts[] = {{METHOD_ADDREF, 1},      {METHOD_RELEASE, 1},
                                                      {METHOD_UPDATE, 0},      {METHOD_PROCESS_MESSAGES, 0},
                                                      {METHOD_PLAY_STRING, 1}, {METHOD_STOP_STRING, 1},
                                                      {METHOD_CONT_STRING, 2}, {METHOD_SET_ORIENTATION, 2}};
        for (const auto& [method, count] : kCounts)
            if (method == id)
                checkParamCount(count, args, id);
    }
    Audio::IAudioPlayer* player = Audio::g_audioPlayer;
    if (!m_ready || !player)
        return g_valuePool->newNull();
    const bool works = player->IsWorking();
    switch (id) {
    case METHOD_ADDREF: {
        // A file that is not loaded already is ignored; addref does not load it. The reference
        // from getData stays in m_kept until release or the destructor.
        std::string name = (*args)[0]->toString();
        if (works && player->GetManager()->isLoaded(name))
            m_kept.emplace_back(name, player->GetManager()->getData(name));
        return g_valuePool->newNull();
    }
    case METHOD_RELEASE:
        return releaseKept((*args)[0]->toString());
    case METHOD_UPDATE:
        update();
        return g_valuePool->newNull();
    case METHOD_PROCESS_MESSAGES:
        player->ProcessMessages();
        return g_valuePool->newNull();
    case METHOD_PLAY_STRING:
        if (works)
            player->PlaySequence(EngineSoundsOfList((*args)[0]));
        return g_valuePool->newNull();
    case METHOD_STOP_STRING:
        if (works)
            player->StopSequence(EngineSoundsOfList((*args)[0]));
        return g_valuePool->newNull();
    case METHOD_CONT_STRING:
        if (works)
            if (Audio::CSoundBase* other = EngineSoundOf((*args)[1]))
                player->ContinueSequence(EngineSoundsOfList((*args)[0]), other);
        return g_valuePool->newNull();
    case METHOD_WHICH_PLAYING:
        // Returns the first argument that is playing, so the order of the arguments decides when
        // several are. With none, the result is an object value holding null.
        if (works && args)
            for (CValue* v : *args) {
                Audio::CSoundBase* s = EngineSoundOf(v);
                if (s && s->GetData() && s->GetData()->isPlayingSound(s))
                    return g_valuePool->newObject(v->toObject());
            }
        return g_valuePool->newObject(nullptr);
    case METHOD_SET_ORIENTATION: {
        // Both arguments are checked before the listener is touched, so a wrong one throws and
        // leaves the orientation as it was. dynamic_cast gives null for an object of another
        // class.
        scripts::C3DVector* vectors[2] = {};
        for (int i = 0; i < 2; ++i) {
            CValue* v = (*args)[static_cast<std::size_t>(i)];
            if (v->getType() == scripts::VT_OBJECT)
                vectors[i] = dynamic_cast<scripts::C3DVector*>(v->toObject());
            if (!vectors[i])
                throw scripts::CScriptException("CAudioPlayer::setOrientation needs 2 C3DVectors");
        }
        auto front = vectors[0]->get();
        auto top = vectors[1]->get();
        player->SetListenerOrientation({front[0], front[1], front[2]}, {top[0], top[1], top[2]});
        return g_valuePool->newNull();
    }
    default:
        return g_valuePool->newNull();
    }
}

scripts::CScriptObject* MakeAudioPlayer(const std::string& initFunction) {
    return new CAudioPlayer(initFunction);
}

scripts::CScriptObject* MakeAudioSound(const std::string& initFunction) {
    // The choice is made once, at creation: a silent object is not swapped for a real one if a
    // player starts working later.
    if (!PlayerWorks())
        return new CDumbSound();
    return new CAudioSound(initFunction);
}

scripts::CScriptObject* MakeMusic(const std::string& initFunction) {
    if (!PlayerWorks())
        return new CDumbSound();
    return new CMusic(initFunction);
}

scripts::CScriptObject* MakeAudio3DSound(const std::string& initFunction) {
    if (!PlayerWorks())
        return new CDumbSound();
    return new CAudio3DSound(initFunction);
}

} // namespace game
