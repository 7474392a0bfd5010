#pragma once
// The scripts' sound objects: a sound file on a stereo path ("CAudioSound"), streamed music
// ("CMusic") and a positional sound ("CAudio3DSound"). Each owns one engine sound and can
// register script functions for the start, end and loop of its own playbacks; a registration
// fires once.
#include "core/core.h"
#include "scripts/scripts.h"

#include <string>

namespace Audio {
class CSoundBase;
class C3DSound;
} // namespace Audio

namespace game {

class CAudioSound : public scripts::CScriptObject, public event::CEventHandler {
public:
    enum MethodId {
        METHOD_PLAY = 3900001,
        METHOD_STOP = 3900002,
        METHOD_CONT = 3900003,
        METHOD_QUEUE = 3900004,
        METHOD_REGISTER = 3900005,
        METHOD_UNREGISTER = 3900006,
        METHOD_STOP_ALL = 3900007,
        METHOD_SET_VOLUME = 3900008,
        METHOD_GET_VOLUME = 3900009,
        METHOD_CLEAR_QUEUE = 3900010,
    };

    explicit CAudioSound(const std::string& initFunction);
    ~CAudioSound() override;
    const char* GetClassName() const override { return "game::CAudioSound"; }

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void onPropertySet(const std::string& name, scripts::CValue* value) override;
    void registerMethods() override;

    virtual void continueWith(scripts::CValue* other);
    virtual void queue(scripts::CValue* other);
    virtual void forgetFunctions();
    virtual void registerFunction(int eventNumber, const std::string& name);
    virtual void unregister(int eventNumber);
    virtual scripts::CCommandInterface* findFunction(const std::string& name);
    virtual void callFunction(scripts::CCommandInterface* command);
    virtual bool isMine(event::CEvent* e);
    virtual void clearQueue();

    bool OnSegmentLoop(event::CEvent* e) override { return handle(e, event::EVENT_SEGMENT_LOOP); }
    bool OnSegmentStart(event::CEvent* e) override { return handle(e, event::EVENT_SEGMENT_START); }
    bool OnSegmentEnd(event::CEvent* e) override { return handle(e, event::EVENT_SEGMENT_END); }

    Audio::CSoundBase* GetEngineSound() const { return m_sound; }

protected:
    // For the derived classes, which finish the construction themselves.
    explicit CAudioSound(Audio::CSoundBase* sound);
    void finishConstruction(const std::string& initFunction);
    virtual void loadFile(const std::string& name);
    virtual void setRepeats(std::int32_t repeats);

    bool m_ready = false;

private:
    bool handle(event::CEvent* e, std::uint32_t number);
    scripts::CCommandInterface*& functionFor(int eventNumber);

    scripts::CCommandInterface* m_loopFunction = nullptr;
    scripts::CCommandInterface* m_endFunction = nullptr;
    scripts::CCommandInterface* m_startFunction = nullptr;
    Audio::CSoundBase* m_sound;
};

class CMusic : public CAudioSound {
public:
    explicit CMusic(const std::string& initFunction);
    const char* GetClassName() const override { return "game::CMusic"; }

protected:
    void loadFile(const std::string& name) override;
    void setRepeats(std::int32_t repeats) override;
};

class CAudio3DSound : public CAudioSound {
public:
    explicit CAudio3DSound(const std::string& initFunction);
    const char* GetClassName() const override { return "game::CAudio3DSound"; }
    void onPropertySet(const std::string& name, scripts::CValue* value) override;

private:
    Audio::C3DSound* sound3d() const;

    float m_x = 0, m_y = 0, m_z = 0, m_vx = 0, m_vy = 0, m_vz = 0;
    float m_angle = 0, m_max = 40, m_min = 1;
    std::int32_t m_inner = 360, m_outer = 360;
    float m_outerVolume = 1;
};

// The engine sound of a script value that refers to a sound object; null for anything else.
Audio::CSoundBase* EngineSoundOf(scripts::CValue* value);

} // namespace game
