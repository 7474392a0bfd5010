/*
 * Builds music data from a chain of streams: file, Ogg decoder, wave wrapper and adapter, each
 * taking over the one before it. LoadMusic assembles the chain, load turns it into a downloaded
 * segment, and setLengthSeconds then sets that segment's length.
 */
#include "audio/streamed_data.h"

#include "audio/adapter_to_istream.h"
#include "audio/audio_exceptions.h"
#include "audio/audio_player.h"
#include "audio/music_file_stream.h"
#include "audio/raw_to_wav_stream.h"

namespace Audio {

CStreamedData::CStreamedData(IAudioPlayer* player) : CData(player) {
    m_refCount = 1;
    m_releasesPlayer = true;
}

CStreamedData::~CStreamedData() {
    if (m_adapter)
        m_adapter->Release();
}

// m_segment changes only after both loading and downloading succeed, so a failure keeps the
// earlier segment. The new adapter stays in m_adapter even then, and the next load or the
// destructor releases it.
void CStreamedData::load(std::unique_ptr<CStream> waveStream, plat::sound::Loader* loader) {
    if (m_adapter)
        m_adapter->Release();
    m_adapter = new CAdapterToIStream(std::move(waveStream));
    std::shared_ptr<plat::sound::Segment> segment;
    if (plat::sound::Failed(loader->LoadWaveFromStream(m_adapter, segment)))
        throw CException("CStreamedData::load::Could not load segment.");
    if (plat::sound::Failed(segment->Download(*m_player->GetPerformance())))
        throw CException("CStreamedData::load::Could not download segment.");
    m_segment = segment;
}

void CStreamedData::setLengthSeconds(std::int64_t seconds) {
    // The length scales with the tempo: 10 seconds at tempo 120 give 10 * 768 * 120 / 60 = 15360.
    // Without a segment nothing happens, so load must come first.
    if (m_segment)
        m_segment->SetLength(static_cast<std::int32_t>(seconds * 768 * m_player->GetTempo() / 60));
}

bool CStreamedData::Release() {
    m_player->GetDebugLog()->Print("CStreamedData::Release. value=%i", m_refCount);
    m_player->GetDebugLog()->Print("   that was for: %u", Identity(this));
    // True does not always mean deleted: going from 2 to 1 returns true with the object alive, 3
    // to 2 returns false, and 1 to 0 deletes it and returns true.
    --m_refCount;
    if (m_refCount == 1)
        return true;
    if (m_refCount > 0)
        return false;
    delete this;
    return true;
}

CStreamedData* LoadMusic(const std::string& name, IAudioPlayer* player) {
    std::unique_ptr<CStream> file = CMusicFileStream::Open(name);
    auto raw = std::make_unique<COggToRawStream>(std::move(file), 16, true);
    // These values must be read before raw is moved into the wave stream, which leaves the pointer
    // empty.
    const int channels = raw->GetChannels();
    const long rate = raw->GetSampleRate();
    const std::int64_t total = raw->GetTotalFrames();
    auto wave = std::make_unique<CRawToWavStream>(std::move(raw), static_cast<int>(rate), 16, channels, true);
    auto* data = new CStreamedData(player);
    try {
        data->load(std::move(wave), player->GetLoader());
    } catch (...) {
        delete data;
        throw;
    }
    // Whole seconds only: 100000 frames at 44100 give 2. A rate of 0 gives length 0 instead of a
    // division by zero.
    data->setLengthSeconds(rate > 0 ? total / rate : 0);
    return data;
}

} // namespace Audio
