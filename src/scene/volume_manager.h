#pragma once
// The stencil shadow volumes of the objects that cast real-time shadows. Once per frame the
// shadows render group calls Render: the real-time volumes of objects that moved are rebuilt
// (at most once per tick of the system clock), every volume is drawn into the stencil buffer
// (z-pass: front faces count up, back faces down), and one translucent black quad on the ground
// plane darkens every pixel whose stencil count shows it inside a volume.
#include "platform/math/vector.h"
#include "scene/shadow_volume.h"

#include <cstdint>
#include <deque>

namespace plat::gfx {
class Device;
}

namespace graphic {

class CGrObjectBase;

// The object has no shadow volume.
constexpr int kNoShadowVolume = 51;
// The darkening quad's colour: black, alpha 64.
constexpr std::uint32_t kShadowQuadColor = 0x40000000u;

// A vertex of the darkening quad.
struct ShadowQuadVertex {
    float x, y, z;
    std::uint32_t color;
};
static_assert(sizeof(ShadowQuadVertex) == 16);

class CVolumeManager {
public:
    CVolumeManager() = default;
    virtual ~CVolumeManager();
    CVolumeManager(const CVolumeManager&) = delete;
    CVolumeManager& operator=(const CVolumeManager&) = delete;

    // Once the device exists: the quad's colour and whether the device has two-sided stencil.
    void Init(plat::gfx::Device* device);
    // A new, empty volume for the object; nothing when it has one. Always 0.
    int AddVolume(CGrObjectBase* object, bool realTime);
    // Deletes the object's volume: 0, or 51 when it has none.
    int RemoveVolume(CGrObjectBase* object);
    CShadowVolume* FindVolume(CGrObjectBase* object) const;
    // Rebuilds the volumes whose objects moved from the renderer's real-time-shadow lights, the
    // last of them deciding. Unless forced only real-time volumes of shown objects in view.
    int UpdateVolumes(bool forced);
    // The per-frame shadow step; nothing while there are no volumes.
    virtual void Render();
    // The two halves of the step.
    void RenderVolumes();
    void DrawShadowQuad();

    std::size_t GetVolumeCount() const { return m_volumes.size(); }
    const ShadowQuadVertex* GetQuad() const { return m_quad; }
    bool HasTwoSidedStencil() const { return m_twoSidedStencil; }
    // Chooses the stencil method (the device's capability is read by Init).
    void SetTwoSidedStencil(bool on) { m_twoSidedStencil = on; }

private:
    void DrawVolumes();

    std::deque<CShadowVolume*> m_volumes;
    ShadowQuadVertex m_quad[4] = {};
    bool m_twoSidedStencil = false;
    std::uint32_t m_lastRebuildTick = 0;
    plat::gfx::Device* m_device = nullptr;
};

// The one manager, made by the renderer, or null while there is none (the shadows group then
// draws nothing).
extern CVolumeManager* g_volumeManager;

} // namespace graphic
