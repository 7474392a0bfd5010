/*
 * Turns a facing direction into a yaw angle or three perpendicular unit vectors, from which the
 * world matrix is built. Face must have succeeded once in a full mode before WorldMatrix is
 * meaningful.
 */
#include "scene/camera_facing.h"

#include <cmath>

namespace graphic {

namespace math = plat::math;
using math::Vector3;

bool CameraFacing::Face(const Vector3& position, const Vector3& eye, const Vector3& lookAt,
                        Vector3& rotation) {
    const Vector3 d = (mode == 1 || mode == 3) ? position - eye : lookAt - eye;
    if (!IsFull()) {
        if (d.x == 0 && d.z == 0)
            return false;
        // pi/2 - atan(z / x) for x > 0, -atan(z / x) - pi/2 otherwise, without the step at x = 0.
        rotation = {0, std::atan2(d.x, d.z), 0};
        return true;
    }
    if (math::Vec3Length(d) == 0)
        return false;
    const Vector3 f = math::Vec3Normalize(d);
    // The cross product of the vertical axis (0, 1, 0) and f; it vanishes when f is vertical. The
    // members are written only after this check, so a failure keeps the previous orientation.
    const Vector3 r{f.z, 0, -f.x};
    if (math::Vec3Length(r) == 0)
        return false;
    forward = f;
    right = math::Vec3Normalize(r);
    up = math::Vec3Normalize(math::Vec3Cross(forward, right));
    return true;
}

math::Matrix CameraFacing::WorldMatrix(const Vector3& scale, const Vector3& position) const {
    const math::Matrix rotation{right.x,   right.y,   right.z,   0, up.x, up.y, up.z, 0,
                                forward.x, forward.y, forward.z, 0, 0,    0,    0,    1};
    return math::MatrixScaling(scale.x, scale.y, scale.z) * rotation *
           math::MatrixTranslation(position.x, position.y, position.z);
}

} // namespace graphic
