#pragma once
// A sound: one sound data bound to an audio path of its own, played, queued, continued and
// stopped. The path exists while playbacks use it.
#include "audio/data.h"

#include <cstdint>
#include <memory>

namespace Audio {

class IAudioPlayer;

class CSoundBase : public COurObject {
public:
    // Binds the data (or none); the caller keeps its own reference on it. Takes a reference on the
    // global player.
    explicit CSoundBase(CData* data);
    const char* GetClassName() const override { return "Audio::CSoundBase"; }

    virtual void createAudioPath() {}
    // True when the path was released.
    virtual bool releaseAudioPath();
    virtual CPlayback* subPlay(CPlayback* previous, bool queue, std::uint32_t flags);
    virtual void setQueued(CSoundBase* sound);
    virtual void playQueued();
    virtual CPlayback* play();
    virtual void SetVolume(float volume);
    virtual float GetVolume() { return m_volume; }
    virtual void setData(CData* data);
    virtual CData* GetData() { return m_data; }
    virtual void detachData();
    virtual CPlayback* continueWith(CSoundBase* other);
    virtual CPlayback* queue(CSoundBase* other);
    virtual void clearQueue();
    virtual void SetRepeats(std::int32_t repeats);
    virtual std::int32_t getRepeats() { return m_loopParams.repeats; }
    ~CSoundBase() override;

    int AddRef();
    // True when the sound was deleted.
    bool Release();
    int GetPathUses() const { return m_pathUses; }
    IAudioPlayer* GetPlayer() const { return m_player; }
    const std::shared_ptr<plat::sound::AudioPath>& GetAudioPath() const { return m_audioPath; }
    const LoopParams& GetLoopParams() const { return m_loopParams; }

protected:
    void setPathVolume();
    std::string fileName() const { return m_data ? m_data->GetFileName() : std::string(); }

    std::shared_ptr<plat::sound::AudioPath> m_audioPath;
    float m_volume = 1.0f;
    int m_refCount = 1;
    LoopParams m_loopParams;
    CData* m_data = nullptr;
    int m_pathUses = 0;
    CSoundBase* m_queued = nullptr;
    IAudioPlayer* m_player; // the global player when the sound was made
};

// A sound on a stereo path.
class CSound : public CSoundBase {
public:
    explicit CSound(CData* data) : CSoundBase(data) {}
    const char* GetClassName() const override { return "Audio::CSound"; }
    void createAudioPath() override;
};

} // namespace Audio
