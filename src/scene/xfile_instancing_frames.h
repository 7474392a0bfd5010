#pragma once
// What the instancing manager reads and writes of X-file frames: their meshes, textures,
// lightmaps, placement and owners, and the batch that draws a frame in its place.
#include "renderer/instancing.h"

namespace graphic {

class CXFileInstancingFrames : public CInstancingFrames {
public:
    void CollectFrames(CGroupableObject* object, std::vector<CGroupableObject*>& frames) override;
    bool Describe(CGroupableObject* frame, FrameInfo& info) override;
    void UpdateWorldMatrix(CGroupableObject* frame) override;
    plat::math::Matrix GetWorldMatrix(CGroupableObject* frame) override;
    void SetBatch(CGroupableObject* frame, CInstancingBatch* batch) override;
};

// The one instance the renderer installs; it holds no state.
CXFileInstancingFrames& XFileInstancingFrames();

} // namespace graphic
