/*
 * Simulates and draws a cloud of point particles, all driven by Render. Each call measures the
 * time since the last one, ages the particles, moves the dead to a free pool, lets Emit refill the
 * list from that pool, and has DrawParticles write the living into a vertex buffer batch by batch.
 * A particle belongs either to m_particles or to m_freePool and is deleted only by the destructor.
 * Positions are world coordinates, or local ones when m_useTransformations is set, and this choice
 * also decides the start positions, the box and the world matrix. CreateBuffer has to succeed
 * before anything can be drawn.
 */
#include "scene/gr_object_particle_system.h"

#include "core/clock_zero.h"
#include "core/console.h"
#include "core/string_helpers.h"
#include "platform/gfx/device.h"
#include "platform/os/clock.h"
#include "platform/os/random.h"
#include "renderer/fog_of_war.h"
#include "renderer/graphic.h"
#include "renderer/light.h"
#include "renderer/render_state_cache.h"
#include "renderer/texture_manager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace graphic {

namespace gfx = plat::gfx;
namespace math = plat::math;
using math::Vector3;

namespace {
void Log(const char* text) {
    if (g_console)
        g_console->PrintNoRefresh(text, true);
}

// The grid cell of a coordinate, or -1 (no cell: the fog answers 1 there) when it has none.
std::int64_t CellOf(float v) {
    const float cell = std::floor(v);
    // Written so that NaN fails it too. A coordinate of 12.7 lies in cell 12, while -0.2 floors to
    // -1 and has none.
    return cell >= 0.0f && cell < 2147483648.0f ? static_cast<std::int64_t>(cell) : -1;
}

// Counts of a duration, saturated so that any lifetime gives a defined clock reading.
std::int64_t ToCounts(double counts) {
    // Only NaN differs from itself, and converting it to an integer would be undefined.
    if (!(counts == counts))
        return 0;
    // The limit stays well inside the 64-bit range, which leaves room for the clock value it is
    // subtracted from.
    return static_cast<std::int64_t>(std::clamp(counts, -4e18, 4e18));
}
} // namespace

// The frequency comes first because ReadClock chooses its source by it.
CGrObjectParticleSystem::CGrObjectParticleSystem() {
    m_clockFrequency = plat::os::PerformanceFrequency();
    m_lastTime = ReadClock();
}

CGrObjectParticleSystem::~CGrObjectParticleSystem() {
    for (CParticleBase* p : m_particles)
        delete p;
    for (CParticleBase* p : m_freePool)
        delete p;
    if (!m_textureName.empty() && g_graphic)
        g_graphic->ReleasePreloadedTexture(m_textureName);
    m_texture = nullptr;
    ReleaseBuffer();
}

// A set reader wins, then the performance counter, then the millisecond timer. A frequency of 0
// stands for that timer, which is why the users of the clock then count 1000 per second.
std::int64_t CGrObjectParticleSystem::ReadClock() const {
    if (m_clockReader)
        return m_clockReader();
    if (m_clockFrequency != 0)
        return plat::os::PerformanceCounter() - g_clockStart;
    return plat::os::MultimediaTime();
}

void CGrObjectParticleSystem::SetClock(std::int64_t frequency, ClockReader reader) {
    m_clockReader = reader;
    m_clockFrequency = reader ? frequency : plat::os::PerformanceFrequency();
    // Read again from the new source, since a difference between readings of two clocks would be a
    // meaningless time step.
    m_lastTime = ReadClock();
}

// Sets the last reading back by the longest lifetime, so the next Render emits as if the system
// had long been running. With a lifetime of 2 s, a variance of 0.5 and 1000 counts per second it
// goes back 2500 counts. With m_startEffect the system starts empty instead, and a pending
// m_resetClock would undo the shift.
void CGrObjectParticleSystem::PreRun() {
    if (!m_startEffect) {
        const double perSecond = m_clockFrequency != 0 ? static_cast<double>(m_clockFrequency) : 1000.0;
        m_lastTime -= ToCounts((static_cast<double>(m_lifeTime) + m_lifeTimeVariance) * perSecond);
    }
    UpdateParticleBounds();
}

// The three messages are warnings only: the settings stay as they are and the buffer is still
// made. An end size of -1 means the same as the start size, so it is not reported.
int CGrObjectParticleSystem::CreateBuffer(gfx::Device* device) {
    if (!m_variablePointSize) {
        if (m_startPointSizeVariance != 0)
            Log("CGrObjectParticleSystem::CreateBuffer - start point size variance has been set to "
                "non-variable particle system - ignoring");
        if (m_endPointSizeVariance != 0)
            Log("CGrObjectParticleSystem::CreateBuffer - end point size variance has been set to "
                "non-variable particle system - ignoring");
        if (m_endPointSize != m_startPointSize && m_endPointSize != -1)
            Log("CGrObjectParticleSystem::CreateBuffer - start and end point sizes are different, although "
                "we "
                "have non-variable particle system");
    }
    // The old buffer goes first, so the call can be repeated after the capacity or the vertex kind
    // has changed.
    ReleaseBuffer();
    const unsigned stride = m_variablePointSize ? sizeof(SizedParticleVertex) : sizeof(ParticleVertex);
    const std::uint32_t fvf = m_variablePointSize ? kSizedParticleVertexFvf : kParticleVertexFvf;
    if (!device || gfx::Failed(device->CreateVertexBuffer(static_cast<unsigned>(m_capacity) * stride,
                                                          gfx::USAGE_WRITEONLY | gfx::USAGE_POINTS, fvf,
                                                          gfx::POOL_DEFAULT, &m_vertexBuffer))) {
        // A null buffer makes the lock in DrawParticles fail cleanly, so a system without one
        // still simulates but draws nothing.
        m_vertexBuffer = nullptr;
        Log("CGrObjectParticleSystem::Init - can not create vertex buffer");
        return kParticleBufferFailed;
    }
    return 0;
}

void CGrObjectParticleSystem::ReleaseBuffer() {
    gfx::SafeRelease(m_vertexBuffer);
}

// Closes the gaps in place and keeps the order. The write index never passes the read position, so
// no unread entry is overwritten. Retired particles are kept for Emit to use again.
template <typename Keep> void CGrObjectParticleSystem::RetireParticles(Keep keep) {
    std::size_t kept = 0;
    for (CParticleBase* p : m_particles) {
        if (keep(p))
            m_particles[kept++] = p;
        else
            m_freePool.push_back(p);
    }
    m_particles.resize(kept);
}

// While disabled the clock is not read, so the time spent off counts towards the next step unless
// m_resetClock is set.
void CGrObjectParticleSystem::Render(gfx::Device* device) {
    if (!m_enabled)
        return;
    if (m_resetClock) {
        m_lastTime = ReadClock();
        m_resetClock = false;
    }
    const std::int64_t now = ReadClock();
    const double perSecond = m_clockFrequency != 0 ? static_cast<double>(m_clockFrequency) : 1000.0;
    float dt = static_cast<float>(static_cast<double>(now - m_lastTime) / perSecond);
    const float longest = m_lifeTime + m_lifeTimeVariance;
    // After a longer gap every old particle would be dead anyway, and the limit also bounds the
    // emission: with a lifetime of 2 s and a variance of 0.5, a pause of 60 s counts as 2.5 s.
    if (dt > longest)
        dt = longest;

    // Ageing comes before Emit, because Emit gives new particles their own part of the step and
    // they must not be aged twice.
    RetireParticles([dt](CParticleBase* p) { return p->Update(dt); });
    Emit(dt);
    m_lastTime = now;
    // Without a device the simulation has still moved on; only the drawing is left out.
    if (!device)
        return;

    device->SetRenderState(gfx::RS_LIGHTING, 0);
    device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 1);
    // 0 adds the particles to the picture, 1 mixes them in by alpha. Any other value leaves the
    // device's current blend factors in force.
    if (m_blending == 0) {
        device->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_ONE);
        device->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ONE);
    } else if (m_blending == 1) {
        device->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
        device->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
    }
    // The state takes the bits of the float, not its integer value. Sized vertices carry their own
    // size, so it is not needed for them.
    if (!m_variablePointSize)
        device->SetRenderState(gfx::RS_POINTSIZE, std::bit_cast<std::uint32_t>(m_startPointSize));
    if (m_boundsDirty)
        UpdateBounds();
    if (g_graphic)
        g_graphic->SetShaderTransforms(m_worldMatrix);
    CRenderStateCache* cache = g_renderStateCache;
    cache->SetTextureStageState(device, 0, gfx::TSS_COLOROP, gfx::TOP_MODULATE);
    cache->SetTextureStageState(device, 0, gfx::TSS_TEXCOORDINDEX, 0);
    // No fog stage is added here; DrawParticles puts the fog of war into the vertex colours.
    cache->SetTextureStageState(device, 1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    cache->SetTexture(device, 0, m_texture);
    const bool sized = m_variablePointSize;
    device->SetStreamSource(0, m_vertexBuffer, 0,
                            sized ? sizeof(SizedParticleVertex) : sizeof(ParticleVertex));
    device->SetFVF(sized ? kSizedParticleVertexFvf : kParticleVertexFvf);

    const bool drawn = DrawParticles(device);
    // Done before the result is looked at, so a failed draw does not leave lighting off for the
    // next object.
    RestoreRenderStates(device);
    if (!drawn)
        return;
    m_boundsCountdown -= dt;
    // Rebuilding lets the box shrink again, since drawing can only make it grow. The negated test
    // also catches a NaN countdown.
    if (!(m_boundsCountdown > 0))
        UpdateParticleBounds();
}

// Sets fixed values rather than the ones found before, so the objects drawn next have to expect
// exactly these.
void CGrObjectParticleSystem::RestoreRenderStates(gfx::Device* device) {
    device->SetRenderState(gfx::RS_LIGHTING, 1);
    device->SetRenderState(gfx::RS_ALPHABLENDENABLE, 0);
    device->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
    device->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
}

// Uses the vertex buffer as a ring of batches: fill one, unlock it, draw it, move on. The same
// pass also drops dead particles from the list and grows the box. False means a lock failed;
// batches finished before that have been drawn.
bool CGrObjectParticleSystem::DrawParticles(gfx::Device* device) {
    const bool sized = m_variablePointSize;
    const unsigned stride = sized ? sizeof(SizedParticleVertex) : sizeof(ParticleVertex);
    auto advance = [this] {
        // Offsets count vertices, not bytes. A capacity of 100 with batches of 25 gives 0, 25, 50,
        // 75 and then 0 again; the capacity has to be a multiple of the batch size, or the last
        // lock would reach past the end.
        m_batchOffset += m_batchSize;
        if (m_batchOffset >= m_capacity)
            m_batchOffset = 0;
    };
    auto lock = [&](std::uint8_t** data) {
        void* locked = nullptr;
        if (!m_vertexBuffer ||
            gfx::Failed(m_vertexBuffer->Lock(static_cast<unsigned>(m_batchOffset) * stride,
                                             static_cast<unsigned>(m_batchSize) * stride, &locked, 0)))
            return false;
        *data = static_cast<std::uint8_t*>(locked);
        return true;
    };
    // Moving on first means that, with more than one batch in the buffer, a frame does not begin
    // by locking the batch the last one drew from.
    advance();
    std::uint8_t* data = nullptr;
    if (!lock(&data)) {
        Log("CGrObjectParticleSystem::Render - vertex buffer can not be locked");
        return false;
    }

    // The fog of the field holding the emitter dims every particle alike.
    float fog = 1.0f;
    if (g_fogOfWar && g_fogOfWar->IsFogOfWarActive()) {
        // A fog level is two units high, so a height of 5 lies on level 2; heights below 0 count
        // as level 0.
        const std::int64_t x = CellOf(m_position.x), level = CellOf(std::max(m_position.y, 0.0f) * 0.5f),
                           z = CellOf(m_position.z);
        fog = g_fogOfWar->GetFogDensity(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(level),
                                        static_cast<std::uint32_t>(z));
    }

    std::uint16_t count = 0;
    std::size_t kept = 0;
    bool failed = false;
    for (std::size_t i = 0; i < m_particles.size(); ++i) {
        CParticleBase* p = m_particles[i];
        // After a failed lock the rest stay as they are.
        if (failed) {
            m_particles[kept++] = p;
            continue;
        }
        // Emit ignores what Update returns for a newborn, so a particle with a very short life can
        // arrive here already dead.
        if (!p->IsAlive()) {
            m_freePool.push_back(p);
            continue;
        }
        m_particles[kept++] = p;
        ExtendBounds(p->m_position);
        HandlePlanes(p);
        // Fog darkens the colour but leaves alpha alone, so with alpha blending a fogged particle
        // still covers what is behind it.
        const std::uint32_t color =
            gfx::ColorArgb(ColorChannelToByte(p->m_color.a), ColorChannelToByte(p->m_color.r * fog),
                           ColorChannelToByte(p->m_color.g * fog), ColorChannelToByte(p->m_color.b * fog));
        std::uint8_t* vertex = data + static_cast<std::size_t>(count) * stride;
        if (sized) {
            const SizedParticleVertex v{p->m_position.x, p->m_position.y, p->m_position.z, p->m_size, color};
            std::memcpy(vertex, &v, sizeof v);
        } else {
            const ParticleVertex v{p->m_position.x, p->m_position.y, p->m_position.z, color};
            std::memcpy(vertex, &v, sizeof v);
        }
        if (++count == m_batchSize) {
            // The order matters: the buffer must be unlocked before the draw, and the draw needs
            // the offset that advance then changes.
            m_vertexBuffer->Unlock();
            device->DrawPrimitive(gfx::PT_POINTLIST, static_cast<unsigned>(m_batchOffset), count);
            advance();
            count = 0;
            if (!lock(&data)) {
                Log("CGrObjectParticleSystem::Render - vertex buffer can not be locked during particle "
                    "rendering");
                failed = true;
            }
        }
    }
    // Needed on the failure path too, or the tail would still hold pointers that have already been
    // moved down or put in the pool.
    m_particles.resize(kept);
    if (failed)
        return false;
    // A batch is still locked here even when it is empty, for instance right after the last full
    // one was drawn.
    m_vertexBuffer->Unlock();
    if (count != 0)
        device->DrawPrimitive(gfx::PT_POINTLIST, static_cast<unsigned>(m_batchOffset), count);
    return true;
}

// The fraction of a particle left over is carried to the next call, so low rates work at any frame
// rate. At 30 per second and steps of 0.05 s the first call has 1.5, emits 1 and carries 0.5; the
// second has 2.0 and emits 2.
void CGrObjectParticleSystem::Emit(float dt) {
    const Vector3 path = m_position - m_previousEmitterPosition;
    const float s = (m_emitPerSecondVariance * SignedRandom() + m_emitPerSecond) * dt + m_emissionCarry;
    int n = 0;
    if (!std::isfinite(s)) {
        // Without this a single infinite or NaN value would stay in the carry and stop emission
        // for good.
        m_emissionCarry = 0;
    } else {
        const float whole = std::floor(s);
        m_emissionCarry = s - whole;
        if (whole > static_cast<float>(kMostParticlesPerEmission)) {
            // The flag keeps the message to one per system, as the limit may be hit frame after
            // frame.
            if (!m_emissionLimited)
                Log(FormatText("CGrObjectParticleSystem::Emit - %g particles in one frame, emitting %d",
                               static_cast<double>(whole), kMostParticlesPerEmission)
                        .c_str());
            m_emissionLimited = true;
            n = kMostParticlesPerEmission;
            // The surplus is dropped, not saved up for later frames.
            m_emissionCarry = 0;
        } else if (whole > 0) {
            n = static_cast<int>(whole);
        }
    }
    for (int i = 0; i < n; ++i) {
        CParticleBase* p = nullptr;
        // Init gives a reused particle its new values below, so the pool spares an allocation for
        // each birth.
        if (!m_freePool.empty()) {
            p = m_freePool.back();
            m_freePool.pop_back();
        } else {
            p = CreateParticle();
        }
        Vector3 velocity;
        velocity.x = m_speedVariance.x * SignedRandom() + m_speed.x;
        velocity.y = m_speedVariance.y * SignedRandom() + m_speed.y;
        velocity.z = m_speedVariance.z * SignedRandom() + m_speed.z;
        Vector3 start;
        if (m_useTransformations) {
            // Local coordinates: the world matrix adds the emitter's place when drawing, so it
            // must not be added here.
            start.x = m_positionVariance.x * SignedRandom();
            start.y = m_positionVariance.y * SignedRandom();
            start.z = m_positionVariance.z * SignedRandom();
        } else {
            // Spread along the path the emitter travelled since the last emission.
            const float t = UnitRandom();
            start.x = path.x * t + m_previousEmitterPosition.x + m_positionVariance.x * SignedRandom();
            start.y = path.y * t + m_previousEmitterPosition.y + m_positionVariance.y * SignedRandom();
            start.z = path.z * t + m_previousEmitterPosition.z + m_positionVariance.z * SignedRandom();
        }
        Vector3 acceleration;
        acceleration.x = m_accelerationVariance.x * SignedRandom() + m_acceleration.x;
        acceleration.y = m_accelerationVariance.y * SignedRandom() + m_acceleration.y;
        acceleration.z = m_accelerationVariance.z * SignedRandom() + m_acceleration.z;
        // The births are spread over the step, so they do not all expire together: with 4
        // particles in 0.1 s the lifetimes are cut by 0, 0.025, 0.05 and 0.075 s before the
        // variance.
        const float lifetime = m_lifeTime - static_cast<float>(i) * dt / static_cast<float>(n) +
                               SignedRandom() * m_lifeTimeVariance;
        gfx::ColorValue startColor, endColor;
        startColor.r = m_startColorVariance.r * SignedRandom() + m_startColor.r;
        startColor.g = m_startColorVariance.g * SignedRandom() + m_startColor.g;
        startColor.b = m_startColorVariance.b * SignedRandom() + m_startColor.b;
        startColor.a = m_startColorVariance.a * SignedRandom() + m_startColor.a;
        endColor.r = m_endColorVariance.r * SignedRandom() + m_endColor.r;
        endColor.g = m_endColorVariance.g * SignedRandom() + m_endColor.g;
        endColor.b = m_endColorVariance.b * SignedRandom() + m_endColor.b;
        endColor.a = m_endColorVariance.a * SignedRandom() + m_endColor.a;
        // While the list is shorter than m_sourceParticles, new particles start at zero without
        // speed; acceleration, colours and lifetime stay as drawn above.
        if (m_particles.size() < m_sourceParticles) {
            start = {};
            velocity = {};
        }
        float startSize = 0, endSize = 0;
        if (m_variablePointSize) {
            startSize = m_startPointSizeVariance * SignedRandom() + m_startPointSize;
            // With -1 the end size copies the start size already drawn, variance included, so the
            // particle keeps one size for life.
            endSize =
                m_endPointSize == -1 ? startSize : m_endPointSizeVariance * SignedRandom() + m_endPointSize;
        }
        p->Init(start, velocity, acceleration, lifetime, startColor, endColor, startSize, endSize);
        m_particles.push_back(p);
        // Born somewhere within the frame.
        p->Update(UnitRandom() * dt);
    }
    // Moved on even when nothing was emitted, so the next path covers one step only.
    m_previousEmitterPosition = m_position;
}

// The half unit of margin saves work: a point at 10.2 beyond a limit of 10 moves it to 10.7, and
// the box then stays unchanged until something passes 10.7. NaN fails both comparisons and so
// never enters the box.
void CGrObjectParticleSystem::ExtendBounds(const Vector3& p) {
    float* lo[3] = {&m_boxMin.x, &m_boxMin.y, &m_boxMin.z};
    float* hi[3] = {&m_boxMax.x, &m_boxMax.y, &m_boxMax.z};
    const float v[3] = {p.x, p.y, p.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (*lo[axis] > v[axis]) {
            *lo[axis] = v[axis] - 0.5f;
            m_boundsDirty = m_changed = true;
        }
        if (*hi[axis] < v[axis]) {
            *hi[axis] = v[axis] + 0.5f;
            m_boundsDirty = m_changed = true;
        }
    }
}

// Local particles get a fixed box from 0 to 128. For world particles the box shrinks to the
// emitter and is grown again from the settings and the living particles. The flags are set only on
// a real change.
void CGrObjectParticleSystem::UpdateParticleBounds() {
    if (m_useTransformations) {
        const Vector3 lo{0, 0, 0}, hi{128, 128, 128};
        if (!(m_boxMin == lo && m_boxMax == hi)) {
            m_boxMin = lo;
            m_boxMax = hi;
            m_boundsDirty = m_changed = true;
        }
    } else {
        m_boundsCountdown = 3.0f;
        if (!(m_boxMin == m_position && m_boxMax == m_position)) {
            m_boxMin = m_boxMax = m_position;
            m_boundsDirty = m_changed = true;
        }
        // The two extreme end points follow p + v t + a t² / 2 over the longest life. With a speed
        // of 3, an acceleration of -10 and t = 2, the shift is 6 - 20 = -14.
        const float t = m_lifeTime + m_lifeTimeVariance;
        const float half = t * t * 0.5f;
        ExtendBounds(m_position + m_positionVariance + (m_speed + m_speedVariance) * t +
                     (m_acceleration + m_accelerationVariance) * half);
        ExtendBounds(m_position - m_positionVariance + (m_speed - m_speedVariance) * t +
                     (m_acceleration - m_accelerationVariance) * half);
        // A path can curve outside its two end points, and older particles may have started
        // elsewhere, so the living ones are added one by one.
        for (CParticleBase* p : m_particles)
            ExtendBounds(p->m_position);
    }
    // Done at once rather than at the next draw, so the world box is already right for whoever
    // asks before then.
    if (m_boundsDirty)
        UpdateBounds();
}

void CGrObjectParticleSystem::SetEnabled(bool on) {
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (!on)
        return;
    // Particles frozen while off beyond what the system holds in its steady state go, at random.
    const double steady =
        std::trunc((static_cast<double>(m_emitPerSecondVariance) + m_emitPerSecond) * m_lifeTime);
    // With a rate of 20, a variance of 5 and a lifetime of 2 s the limit is 50. A negative or NaN
    // result gives 0, so all particles go, and the cap keeps the conversion in range.
    const std::size_t limit = steady > 0 ? static_cast<std::size_t>(std::min(steady, 1e15)) : 0;
    while (m_particles.size() > limit) {
        // The list is in order of birth, so cutting one end would remove only the oldest or only
        // the newest. It cannot be empty here, because its size is above the limit.
        const std::size_t index = static_cast<std::size_t>(plat::os::Rand()) % m_particles.size();
        m_freePool.push_back(m_particles[index]);
        m_particles.erase(m_particles.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

// The same name returns early, which avoids releasing a texture only to request it again. An empty
// name just gives the old one back; without a texture manager the name is stored but the texture
// stays null.
void CGrObjectParticleSystem::SetTexture(const std::string& name) {
    if (name == m_textureName)
        return;
    if (!m_textureName.empty() && g_textureManager)
        g_textureManager->ReleaseTexture(m_textureName, false);
    m_textureName = name;
    m_texture = nullptr;
    if (!name.empty() && g_textureManager) {
        g_textureManager->RequestTexture(name, false, 0, true, false);
        m_texture = g_textureManager->GetTexture(name);
    }
}

// This and the following setters rebuild the box because their values feed its end points.
void CGrObjectParticleSystem::SetPositionVariance(const Vector3& v) {
    m_positionVariance = v;
    UpdateParticleBounds();
}
void CGrObjectParticleSystem::SetSpeed(const Vector3& v) {
    m_speed = v;
    UpdateParticleBounds();
}
void CGrObjectParticleSystem::SetSpeedVariance(const Vector3& v) {
    m_speedVariance = v;
    UpdateParticleBounds();
}
void CGrObjectParticleSystem::SetAcceleration(const Vector3& v) {
    m_acceleration = v;
    UpdateParticleBounds();
}
void CGrObjectParticleSystem::SetAccelerationVariance(const Vector3& v) {
    m_accelerationVariance = v;
    UpdateParticleBounds();
}
// The lifetime also caps the time step in Render, and with the emission rate it sets how many
// particles survive switching on.
void CGrObjectParticleSystem::SetLifeTime(float seconds) {
    m_lifeTime = seconds;
    UpdateParticleBounds();
}
void CGrObjectParticleSystem::SetLifeTimeVariance(float seconds) {
    m_lifeTimeVariance = seconds;
    UpdateParticleBounds();
}

// The base stores the position first, as the box is built around it. While the system is off the
// previous position follows along, or the first emission after switching on would be strewn over
// the whole way moved in between.
void CGrObjectParticleSystem::SetPosition(float x, float y, float z) {
    CGrObjectBase::SetPosition(x, y, z);
    UpdateParticleBounds();
    if (!m_enabled)
        m_previousEmitterPosition = m_position;
}

// The same steps as SetPosition for a vector, with the same order and reason.
void CGrObjectParticleSystem::SetEmitterPosition(const Vector3& position) {
    CGrObjectBase::SetPosition(position);
    UpdateParticleBounds();
    if (!m_enabled)
        m_previousEmitterPosition = m_position;
}

// World particles already hold their final coordinates, so any matrix but the identity would move
// them a second time.
void CGrObjectParticleSystem::UpdateWorldMatrix() {
    if (m_useTransformations)
        CGrObjectBase::UpdateWorldMatrix();
    else
        m_worldMatrix = math::MatrixIdentity();
}

} // namespace graphic
