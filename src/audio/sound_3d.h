#pragma once
// A sound on a 3-D path. Its position, velocity, cone and distances live in the path's 3-D buffer
// while it plays (deferred until the player's Apply) and in the sound itself otherwise.
#include "audio/sound_base.h"

namespace Audio {

class C3DSound : public CSoundBase {
public:
    explicit C3DSound(CData* data) : CSoundBase(data) {}
    ~C3DSound() override;
    const char* GetClassName() const override { return "Audio::C3DSound"; }

    void createAudioPath() override;
    bool releaseAudioPath() override;

    void SetPos(const plat::sound::Vector3& position);
    void SetVelocity(float x, float y, float z);
    void SetMinDist(float distance);
    void SetMaxDistance(float distance);
    void SetConeSize(std::uint32_t inside, std::uint32_t outside);
    void SetConeAngle(float angle);
    void SetOutsideVolume(float volume);

    const plat::sound::Buffer3DParams& GetStoredParams() const { return m_params; }
    plat::sound::Buffer3D* GetBuffer() const { return m_buffer.get(); }

private:
    template <class Set, class Store> void change(const char* failure, Set&& set, Store&& store);

    std::shared_ptr<plat::sound::Buffer3D> m_buffer;
    plat::sound::Buffer3DParams m_params;
};

} // namespace Audio
