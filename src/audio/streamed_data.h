#pragma once
// Music: sound data whose segment streams a wave from the decoder chain instead of holding the
// file in memory. It never enters the data cache.
#include "audio/data.h"

#include <memory>
#include <string>

namespace Audio {

class CAdapterToIStream;

class CStreamedData : public CData {
public:
    explicit CStreamedData(IAudioPlayer* player);
    ~CStreamedData() override;

    void load(std::unique_ptr<CStream> waveStream, plat::sound::Loader* loader);
    void setLengthSeconds(std::int64_t seconds);
    bool Release() override;

    CAdapterToIStream* GetAdapter() const { return m_adapter; }

private:
    CAdapterToIStream* m_adapter = nullptr;
};

// Opens a music file and decodes it into a wave stream for the player: the data with one
// reference for the caller. The file's errors and CVorbisException leave.
CStreamedData* LoadMusic(const std::string& name, IAudioPlayer* player);

} // namespace Audio
