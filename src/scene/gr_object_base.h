#pragma once
// The scene-object base: a groupable object with a world matrix and its dirty flag. The least
// the lights need until the scene objects are built.
#include "platform/math/matrix.h"
#include "scene/groupable_object.h"

namespace graphic {

class CGrObjectBase : public CGroupableObject {
public:
    // Brings the world matrix up to date.
    virtual void UpdateWorldMatrix() { m_worldMatrixDirty = false; }

    plat::math::Matrix m_worldMatrix;
    bool m_worldMatrixDirty = false;
};

} // namespace graphic
