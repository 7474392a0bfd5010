#pragma once
// How billboards and multi-billboards turn towards the camera. Modes 0 and 1 turn about the
// vertical axis only, modes 2 and 3 fully; modes 0 and 2 face along the view direction (the
// picture lies parallel to the view plane), modes 1 and 3 face the camera's position. The front
// of a plane (its normals, negative z in its own axes) ends up looking back along the direction.
#include "platform/math/matrix.h"
#include "platform/math/vector.h"

namespace graphic {

struct CameraFacing {
    int mode = 0;
    // Full-facing modes: unit vectors along the facing direction, up and right.
    plat::math::Vector3 forward, up, right;

    // Modes 0 and 1 set the yaw of the rotation, modes 2 and 3 the three vectors. A direction
    // that gives no orientation (zero, or straight up or down) changes nothing: false.
    bool Face(const plat::math::Vector3& position, const plat::math::Vector3& eye,
              const plat::math::Vector3& lookAt, plat::math::Vector3& rotation);
    bool IsFull() const { return mode == 2 || mode == 3; }
    // Full facing: scaling x (right, up, forward) x translation.
    plat::math::Matrix WorldMatrix(const plat::math::Vector3& scale,
                                   const plat::math::Vector3& position) const;
};

} // namespace graphic
