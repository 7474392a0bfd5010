#pragma once
// Sound data: a sound file's bytes, the segment made from them with the loop settings applied,
// and the table of its playbacks.
#include "core/core.h"
#include "platform/sound/loader.h"
#include "platform/sound/performance.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace Audio {

class CSoundBase;
class CManager;
class CData;
class IAudioPlayer;

// The loop settings under which a file's data is cached. Undefined: the file's own settings.
struct LoopParams {
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t repeats = 0;
    bool undefined = true;

    bool operator<(const LoopParams& o) const {
        return std::tie(start, end, repeats, undefined) < std::tie(o.start, o.end, o.repeats, o.undefined);
    }
    bool operator==(const LoopParams&) const = default;
};

// One playing (or queued) segment state of a sound's data; the payload of the segment events.
class CPlayback : public COurObject {
public:
    const char* GetClassName() const override { return "Audio::CPlayback"; }

    std::shared_ptr<plat::sound::SegmentState> state;
    CSoundBase* sound = nullptr; // one reference
    CData* data = nullptr;       // one reference
    bool active = true;          // false while it waits in a queue
    plat::sound::SegmentState* after = nullptr;
};

class CData : public COurObject {
public:
    // Takes a reference on the player, which the data uses from then on.
    explicit CData(IAudioPlayer* player);
    const char* GetClassName() const override { return "Audio::CData"; }

    virtual void getLoopPoints(std::int32_t& start, std::int32_t& end);
    virtual void setLoopPoints(std::int32_t start, std::int32_t end);
    virtual void setRepeats(std::int32_t repeats);
    virtual std::int32_t getRepeats();
    virtual float getWaveSeconds();
    virtual void loadFromStream(CStream* source, plat::sound::Loader* loader);
    virtual void stopFirstPlayback(CSoundBase* sound);
    virtual void stopSegment();
    virtual void stopPlaybacks(CSoundBase* sound);
    virtual void stopState(plat::sound::SegmentState* state);
    virtual bool isPlaying();
    virtual bool isPlayingSound(CSoundBase* sound);
    virtual std::int32_t getLength();
    virtual std::uint32_t getSize() { return m_size; }
    virtual void applyLoopParams(const LoopParams& params);
    virtual int AddRef();
    // True when the data went undead or was deleted.
    virtual bool Release();
    ~CData() override;

    void load(CMemoryStream* bytes, plat::sound::Loader* loader);
    CPlayback* addPlayback(const std::shared_ptr<plat::sound::SegmentState>& state, CSoundBase* sound,
                           plat::sound::SegmentState* after);
    CPlayback* find(plat::sound::SegmentState* state);
    void finishPlayback(plat::sound::SegmentState* state);

    const std::string& GetFileName() const { return m_fileName; }
    void SetFileName(const std::string& name) { m_fileName = name; }
    const LoopParams& GetLoopParams() const { return m_loopParams; }
    void SetLoopParams(const LoopParams& p) { m_loopParams = p; }
    int GetRefCount() const { return m_refCount; }
    CMemoryStream* GetBytes() const { return m_bytes.get(); }
    // Loads from a stream over another data's bytes, which the two then share.
    void loadShared(std::unique_ptr<CMemoryStream> bytes, plat::sound::Loader* loader);
    plat::sound::Segment* GetSegment() const { return m_segment.get(); }
    const std::shared_ptr<plat::sound::Segment>& GetSegmentRef() const { return m_segment; }
    // The playbacks in the order of their states.
    const std::map<plat::sound::SegmentState*, std::unique_ptr<CPlayback>>& GetPlaybacks() const {
        return m_playbacks;
    }

    // The data's place in its manager (none for streamed data).
    void SetManager(CManager* manager) { m_manager = manager; }
    std::list<CData*>::iterator m_undeadPosition;

protected:
    void stopOnPerformance(plat::sound::SegmentState* state);
    void unloadSegment();

    std::shared_ptr<plat::sound::Segment> m_segment;
    std::unique_ptr<CMemoryStream> m_bytes;
    int m_refCount = 2;
    std::string m_fileName;
    std::map<plat::sound::SegmentState*, std::unique_ptr<CPlayback>> m_playbacks;
    std::uint32_t m_size = 0;
    LoopParams m_loopParams;
    CManager* m_manager = nullptr;
    IAudioPlayer* m_player;
    // Streamed data gives its player reference back when it goes.
    bool m_releasesPlayer = false;
};

// The playing time in seconds of a wave file in memory; 0 for anything that is not one.
float WaveSeconds(const unsigned char* bytes, std::size_t size);

} // namespace Audio
