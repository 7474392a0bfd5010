/*
 * Turns the bytes of a sound file into a segment downloaded to the performance, and keeps a record
 * for each of its playbacks. A load must come before the loop methods, which throw without a
 * segment. addPlayback opens a record and takes a reference on the data; finishPlayback closes it
 * and gives that reference back. The count therefore covers users, running playbacks and the cache
 * together, and Release decides between keeping the data undead and deleting it.
 */
#include "audio/data.h"

#include "audio/audio_exceptions.h"
#include "audio/audio_player.h"
#include "audio/manager.h"
#include "audio/sound_base.h"
#include "platform/sound/riff_reader.h"

#include <cstring>

namespace Audio {

// Walks the RIFF chunks and divides the size of the "data" chunk by the byte rate of the "fmt "
// chunk: 88200 bytes at 44100 bytes per second give 2.0.
float WaveSeconds(const unsigned char* bytes, std::size_t size) {
    using namespace plat::sound;
    std::optional<RiffChunk> form = FindWaveForm(bytes, size);
    if (!form)
        return 0;
    const std::size_t end = form->offset + form->size;
    std::optional<RiffChunk> fmt = FindRiffChunk(bytes, form->offset, end, "fmt ");
    // ReadWaveFormat needs the 16 basic bytes, so both the chunk's stated size and the real end of
    // the buffer are tested first.
    if (!fmt || fmt->size < 16 || fmt->offset + 16 > size)
        return 0;
    WaveFormat format = ReadWaveFormat(bytes + fmt->offset);
    // Tag 1 is plain PCM, which needs no extra bytes.
    if (format.formatTag != 1) {
        // Other formats carry extra bytes, which must be there.
        if (fmt->offset + 18 > size)
            return 0;
        // A little-endian 16-bit count: the bytes 22 and 0 give 22, so the buffer must reach at
        // least 40 bytes past the chunk's start.
        std::size_t extra = bytes[fmt->offset + 16] | bytes[fmt->offset + 17] << 8;
        if (fmt->offset + 18 + extra > size)
            return 0;
    }
    // A header that gives no rate or no block size is not a wave that can be timed.
    if (format.avgBytesPerSecond == 0 || format.blockAlign == 0)
        return 0;
    std::optional<RiffChunk> data = FindRiffChunk(bytes, form->offset, end, "data");
    if (!data)
        return 0;
    return static_cast<float>(data->size) / static_cast<float>(format.avgBytesPerSecond);
}

CData::CData(IAudioPlayer* player) : m_bytes(std::make_unique<CMemoryStream>()), m_player(player) {
    m_player->AddRef();
}

CData::~CData() {
    // Comes first, while the segment still exists to be unloaded.
    unloadSegment();
    m_bytes.reset();
    m_segment.reset();
    m_player->GetDebugLog()->Print("Deleting a CData.");
    m_player->GetDebugLog()->Print("   that was for: %u", Identity(this));
    m_playbacks.clear();
    // Not set for cached data, whose player reference the manager has already returned in undie.
    // The player is used for the trace above, so its release has to be last.
    if (m_releasesPlayer)
        m_player->Release();
}

// Takes the segment back out of the performance it was downloaded to, before a load replaces it or
// the destructor drops it. Without a segment or a performance there is nothing to do.
void CData::unloadSegment() {
    if (m_segment && m_player->GetPerformance())
        m_segment->Unload(*m_player->GetPerformance());
}

void CData::getLoopPoints(std::int32_t& start, std::int32_t& end) {
    if (!m_segment || plat::sound::Failed(m_segment->GetLoopPoints(start, end)))
        throw CException("CData::getLoopPoints::Unsuccessful.");
}

void CData::setLoopPoints(std::int32_t start, std::int32_t end) {
    if (!m_segment || plat::sound::Failed(m_segment->SetLoopPoints(start, end)))
        throw CException("CData::setLoopPoints::Unsuccessful.");
}

void CData::setRepeats(std::int32_t repeats) {
    // The sound layer counts repeats unsigned: -1 goes over as 4294967295, and getRepeats casts
    // such a value back to -1.
    if (!m_segment || plat::sound::Failed(m_segment->SetRepeats(static_cast<std::uint32_t>(repeats))))
        throw CException("CData::setRepeats::Unsuccessful.");
}

std::int32_t CData::getRepeats() {
    std::uint32_t repeats = 0;
    if (!m_segment || plat::sound::Failed(m_segment->GetRepeats(repeats)))
        throw CException("CData::getRepeats::Unsuccessful.");
    return static_cast<std::int32_t>(repeats);
}

float CData::getWaveSeconds() {
    return WaveSeconds(m_bytes->GetBuffer(), m_bytes->GetSize());
}

// Copies the whole source, whatever its position was, so the source may be closed afterwards.
// Emptying and rewinding the buffer first makes a second load replace the old bytes instead of
// adding to them.
void CData::loadFromStream(CStream* source, plat::sound::Loader* loader) {
    unloadSegment();
    m_bytes->SetSize(0);
    m_bytes->Seek(0, 0);
    source->Seek(0, 0);
    m_bytes->CopyFrom(source, source->GetSize());
    load(m_bytes.get(), loader);
}

void CData::loadShared(std::unique_ptr<CMemoryStream> bytes, plat::sound::Loader* loader) {
    unloadSegment();
    m_bytes = std::move(bytes);
    m_bytes->Seek(0, 0);
    load(m_bytes.get(), loader);
}

void CData::load(CMemoryStream* bytes, plat::sound::Loader* loader) {
    m_size = bytes->GetSize();
    std::shared_ptr<plat::sound::Segment> segment;
    if (!bytes->GetBuffer() ||
        plat::sound::Failed(loader->LoadWaveFromMemory(bytes->GetBuffer(), m_size, segment)))
        throw CException("CData::load::Could not load segment.");
    if (plat::sound::Failed(segment->Download(*m_player->GetPerformance())))
        throw CException("CData::load::Could not download segment.");
    // Kept only after both loading and downloading have succeeded; on a throw the local reference
    // lets the new segment go.
    m_segment = segment;
    std::int32_t length = 0;
    m_segment->GetLength(length);
    // A segment that reports length 1 gets one worked out from the wave's playing time, at 768
    // units to the beat. Two seconds at tempo 120 give 2 * 768 * 120 / 60 = 3072.
    if (length == 1)
        m_segment->SetLength(static_cast<std::int32_t>(getWaveSeconds() * 768 * m_player->GetTempo() / 60));
}

void CData::stopOnPerformance(plat::sound::SegmentState* state) {
    if (m_player->GetPerformance())
        m_player->GetPerformance()->Stop(nullptr, state, 0, 0);
}

// Stops one playback of the sound, the first in the order of the state pointers, which need not be
// the oldest. The record stays in the table until finishPlayback.
void CData::stopFirstPlayback(CSoundBase* sound) {
    for (auto& [state, record] : m_playbacks)
        if (record->sound == sound) {
            stopOnPerformance(state);
            m_player->GetDebugLog()->Print("stopping %s on state %d", m_fileName.c_str(),
                                           static_cast<int>(Identity(state)));
            return;
        }
}

void CData::stopSegment() {
    if (m_player->GetPerformance())
        m_player->GetPerformance()->Stop(m_segment.get(), nullptr, 0, 0);
}

void CData::stopPlaybacks(CSoundBase* sound) {
    // The states are gathered before any is stopped, so that a record erased in the course of a
    // stop cannot break the walk over the map.
    std::vector<plat::sound::SegmentState*> states;
    for (auto& [state, record] : m_playbacks)
        if (record->sound == sound)
            states.push_back(state);
    for (plat::sound::SegmentState* state : states) {
        stopOnPerformance(state);
        m_player->GetDebugLog()->Print("stopping %s on state %d", m_fileName.c_str(),
                                       static_cast<int>(Identity(state)));
    }
}

void CData::stopState(plat::sound::SegmentState* state) {
    // States that belong to other data are ignored.
    if (m_playbacks.count(state))
        stopOnPerformance(state);
}

// Asks the performance about the segment as a whole, whichever sound started it; isPlayingSound
// looks at the records of one sound and skips those waiting in a queue.
bool CData::isPlaying() {
    return m_player->GetPerformance() && m_segment &&
           m_player->GetPerformance()->IsPlaying(m_segment.get(), nullptr) == plat::sound::kOk;
}

bool CData::isPlayingSound(CSoundBase* sound) {
    for (auto& [state, record] : m_playbacks)
        if (record->sound == sound && record->active)
            return true;
    return false;
}

std::int32_t CData::getLength() {
    std::int32_t length = 0;
    if (m_segment)
        m_segment->GetLength(length);
    return length;
}

void CData::applyLoopParams(const LoopParams& params) {
    setRepeats(params.repeats);
    setLoopPoints(params.start, params.end);
}

int CData::AddRef() {
    m_player->GetDebugLog()->Print("CData::AddRef. value=%i", m_refCount);
    m_player->GetDebugLog()->Print("   that was for: %u", Identity(this));
    return ++m_refCount;
}

// The count starts at 2, one for the creator and one for the cache. With a manager, the step from
// 2 to 1 makes the data undead and the step from 1 to 0 deletes it; without one, only reaching 0
// has an effect. After true the caller must not use the pointer again.
bool CData::Release() {
    m_player->GetDebugLog()->Print("CData::Release. value=%i", m_refCount);
    m_player->GetDebugLog()->Print("   that was for: %u", Identity(this));
    --m_refCount;
    if (m_refCount == 1 && m_manager) {
        // May delete this object at once if it does not fit in the manager's memory limit, so no
        // member may be touched afterwards.
        m_manager->undie(this);
        return true;
    }
    if (m_refCount > 0)
        return false;
    // Before the delete, because the manager finds the table entry by this object's file name and
    // loop settings.
    if (m_manager)
        m_manager->removeData(this);
    delete this;
    return true;
}

// Takes no reference on the sound: the caller must bring the one that finishPlayback releases.
CPlayback* CData::addPlayback(const std::shared_ptr<plat::sound::SegmentState>& state, CSoundBase* sound,
                              plat::sound::SegmentState* after) {
    auto record = std::make_unique<CPlayback>();
    record->state = state;
    record->sound = sound;
    record->data = this;
    record->active = true;
    record->after = after;
    CPlayback* raw = record.get();
    m_playbacks[state.get()] = std::move(record);
    // Keeps the data from going undead while the playback lasts.
    AddRef();
    m_player->AddPlayback(state.get(), raw);
    return raw;
}

CPlayback* CData::find(plat::sound::SegmentState* state) {
    auto it = m_playbacks.find(state);
    if (it == m_playbacks.end())
        throw CSegmentStateNotFoundException("CData::find::Cannot find SegmentState.");
    return it->second.get();
}

// Ends a playback and undoes what was taken for it: the sound's audio path, the sound reference,
// the record, the player's entry and the data reference. A state without a record here makes find
// throw, after the performance has been told to stop it.
void CData::finishPlayback(plat::sound::SegmentState* state) {
    m_player->GetDebugLog()->Print("stop called, a is %u", Identity(state));
    m_player->GetDebugLog()->Print("   that was for: %u", Identity(this));
    stopOnPerformance(state);
    CPlayback* record = find(state);
    record->active = false;
    CSoundBase* sound = record->sound;
    sound->releaseAudioPath();
    // Read before the sound is released, which may delete it.
    m_player->GetDebugLog()->Print("audiopathovo reference kleslo na %i...", sound->GetPathUses());
    sound->Release();
    record->state.reset();
    m_playbacks.erase(state);
    m_player->RemovePlayback(state);
    // Last, since it may delete this data; until here the playback's reference keeps the members
    // valid, even if the sound has just dropped its own.
    Release();
}

} // namespace Audio
