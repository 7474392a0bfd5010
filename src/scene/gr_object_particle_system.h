#pragma once
// A point-sprite particle system: an emitter that gives birth to short-lived particles at a
// rate, ages them along their trajectories and draws them as textured points (smoke, fire,
// sparks, dust). It is configured by a particle definition file (Reset) and afterwards by its
// script object, which reads and writes the plain parameters below directly.
//
// The simulation advances inside Render, by the time since the previous Render: a system that
// is disabled, hidden or out of view does not age. Particles live in world space, or with
// m_useTransformations in the object's own space under its world matrix. Dead particles wait in
// a free pool for reuse, so a system in its steady state allocates nothing.
//
// The points go through a ring of four 512-point batches in one 2048-point vertex buffer; every
// lock takes the next batch, so more than 2048 live particles simply take more draw calls.
#include "platform/gfx/types.h"
#include "platform/math/vector.h"
#include "scene/gr_object_base.h"
#include "scene/particle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat::gfx {
class Texture;
class VertexBuffer;
} // namespace plat::gfx

namespace graphic {

// The particle vertex buffer cannot be made.
constexpr int kParticleBufferFailed = 89;
// The most particles one emission gives birth to; a larger count is cut to it (and logged once).
constexpr int kMostParticlesPerEmission = 65536;

// A point: position and colour, or position, size and colour.
struct ParticleVertex {
    float x, y, z;
    std::uint32_t color;
};
struct SizedParticleVertex {
    float x, y, z;
    float size;
    std::uint32_t color;
};
static_assert(sizeof(ParticleVertex) == 16 && sizeof(SizedParticleVertex) == 20);
constexpr std::uint32_t kParticleVertexFvf = 0x042;
constexpr std::uint32_t kSizedParticleVertexFvf = 0x062;

class CGrObjectParticleSystem : public CGrObjectBase {
public:
    // Reads the system's clock: counts per second of the reader, 0 for the multimedia timer's
    // milliseconds.
    using ClockReader = std::int64_t (*)();

    static constexpr int kCapacity = 2048;
    static constexpr int kBatchSize = 512;

    CGrObjectParticleSystem();
    ~CGrObjectParticleSystem() override;
    CGrObjectParticleSystem(const CGrObjectParticleSystem&) = delete;
    CGrObjectParticleSystem& operator=(const CGrObjectParticleSystem&) = delete;

    int GetType() override { return OBJECT_PARTICLE_SYSTEM; }
    // The buffer is the business of ReleaseBuffer.
    void ReleaseResources() override {}
    // Ages, emits and draws; called by the particle group with point sprites set up.
    void Render(plat::gfx::Device* device) override;
    using CGrObjectBase::SetPosition;
    void SetPosition(float x, float y, float z) override;
    void UpdateWorldMatrix() override;

    virtual void SetEmitterPosition(const plat::math::Vector3& position);
    virtual CParticleBase* CreateParticle() { return new CParticleBase(); }
    virtual void HandlePlanes(CParticleBase*) {}

    // Reads the particle definition file, then pre-runs.
    void Reset(const std::string& fileName);
    // Unless the system starts as an effect, winds the clock back by a whole lifetime, so that
    // the first frame drawn fills the system.
    void PreRun();
    int Init(plat::gfx::Device* device) { return CreateBuffer(device); }
    // 0, or 89 when the vertex buffer cannot be made.
    int CreateBuffer(plat::gfx::Device* device) override;
    void ReleaseBuffer() override;

    // Switching on trims the frozen particles, at random, to the steady-state count.
    void SetEnabled(bool on);
    bool IsEnabled() const { return m_enabled; }
    // The next Render restarts the clock first.
    void ResetOldTime() { m_resetClock = true; }
    void SetTexture(const std::string& name);
    const std::string& GetTextureName() const { return m_textureName; }
    plat::gfx::Texture* GetTexture() const { return m_texture; }

    void SetPositionVariance(const plat::math::Vector3& v);
    void SetSpeed(const plat::math::Vector3& v);
    void SetSpeedVariance(const plat::math::Vector3& v);
    void SetAcceleration(const plat::math::Vector3& v);
    void SetAccelerationVariance(const plat::math::Vector3& v);
    void SetLifeTime(float seconds);
    void SetLifeTimeVariance(float seconds);
    const plat::math::Vector3& GetPositionVariance() const { return m_positionVariance; }
    const plat::math::Vector3& GetSpeed() const { return m_speed; }
    const plat::math::Vector3& GetSpeedVariance() const { return m_speedVariance; }
    const plat::math::Vector3& GetAcceleration() const { return m_acceleration; }
    const plat::math::Vector3& GetAccelerationVariance() const { return m_accelerationVariance; }
    float GetLifeTime() const { return m_lifeTime; }
    float GetLifeTimeVariance() const { return m_lifeTimeVariance; }
    bool IsVariablePointSize() const { return m_variablePointSize; }
    void SetVariablePointSize(bool on) { m_variablePointSize = on; }
    bool IsStartEffect() const { return m_startEffect; }

    float GetParticleCount() const { return static_cast<float>(m_particles.size()); }
    const std::vector<CParticleBase*>& GetParticles() const { return m_particles; }
    std::size_t GetFreeCount() const { return m_freePool.size(); }
    plat::gfx::VertexBuffer* GetVertexBuffer() const { return m_vertexBuffer; }
    float GetEmissionCarry() const { return m_emissionCarry; }

    // Replaces the clock (a null reader restores the engine's) and restarts it.
    void SetClock(std::int64_t frequency, ClockReader reader);

    // Plain parameters, read and written directly by the script object.
    plat::gfx::ColorValue m_startColor{1, 1, 1, 1};
    plat::gfx::ColorValue m_startColorVariance{1, 1, 1, 1};
    plat::gfx::ColorValue m_endColor{1, 1, 1, 1};
    plat::gfx::ColorValue m_endColorVariance{1, 1, 1, 1};
    float m_startPointSize = 0;
    // -1: the end size is the start size.
    float m_endPointSize = -1;
    float m_startPointSizeVariance = 0;
    float m_endPointSizeVariance = 0;
    // Particles per second.
    float m_emitPerSecond = 0;
    float m_emitPerSecondVariance = 0;
    // Starts empty instead of pre-run.
    bool m_startEffect = false;
    // 0 additive, 1 alpha blending; other values leave the blend factors as they are.
    std::uint16_t m_blending = 0;
    // While fewer particles live, new ones are born motionless at the origin of the system.
    std::uint16_t m_sourceParticles = 0;
    bool m_useTransformations = false;

protected:
    // The clock reading now, in the clock's counts.
    std::int64_t ReadClock() const;
    // Moves the particles that answer false to the pool, keeping the others' order.
    template <typename Keep> void RetireParticles(Keep keep);
    void Emit(float dt);
    void UpdateParticleBounds();
    void ExtendBounds(const plat::math::Vector3& p);
    // Draws the live particles into the ring of batches; false when a lock failed (logged).
    bool DrawParticles(plat::gfx::Device* device);
    void RestoreRenderStates(plat::gfx::Device* device);

    plat::gfx::VertexBuffer* m_vertexBuffer = nullptr;
    std::int32_t m_capacity = kCapacity;
    // The first point of the batch being filled.
    std::int32_t m_batchOffset = kCapacity;
    std::int32_t m_batchSize = kBatchSize;
    std::vector<CParticleBase*> m_particles;
    // Dead particles; the last one in is taken first.
    std::vector<CParticleBase*> m_freePool;
    std::int64_t m_clockFrequency = 0;
    // The clock at the previous frame.
    std::int64_t m_lastTime = 0;
    bool m_resetClock = false;
    // Seconds until the box is made afresh.
    float m_boundsCountdown = 0;
    bool m_variablePointSize = false;
    plat::math::Vector3 m_previousEmitterPosition;
    plat::math::Vector3 m_positionVariance, m_speed, m_speedVariance, m_acceleration, m_accelerationVariance;
    float m_lifeTime = 0;
    float m_lifeTimeVariance = 0;
    plat::gfx::Texture* m_texture = nullptr;
    std::string m_textureName;
    // The fraction of a particle left over from the last emission.
    float m_emissionCarry = 0;
    bool m_enabled = false;
    ClockReader m_clockReader = nullptr;
    // An emission was cut to the limit (logged once).
    bool m_emissionLimited = false;
};

} // namespace graphic
