#pragma once
// The stencil shadow volumes of the objects that cast real-time shadows. The shadows render group
// draws them with one call of Render per frame; the manager draws nothing until volumes are added.
namespace graphic {

class CGrObjectBase;

// The object has no shadow volume.
constexpr int kNoShadowVolume = 51;

class CVolumeManager {
public:
    virtual ~CVolumeManager() = default;
    // The per-frame shadow step: the volumes into the stencil buffer, then the shadowed pixels
    // darkened.
    virtual void Render() {}
    // Drops the object's volume: 0, or 51 when it has none.
    virtual int RemoveVolume(CGrObjectBase*) { return kNoShadowVolume; }
};

// The one manager, or null while there is none (the shadows group then draws nothing).
extern CVolumeManager* g_volumeManager;

} // namespace graphic
