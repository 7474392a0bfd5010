#pragma once
// 4x4 matrices for row vectors: a point p is transformed as p * M, so M = A * B applies A first.
// Projections and look-at are left-handed with clip depth 0..1; the device converts to its own
// clip space when it draws.
#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

namespace plat::math {

struct Matrix {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    constexpr Matrix() = default;
    constexpr Matrix(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
                     float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44)
        : m{{m11, m12, m13, m14}, {m21, m22, m23, m24}, {m31, m32, m33, m34}, {m41, m42, m43, m44}} {}

    // One-based row and column, as the element names _11.._44.
    constexpr float& operator()(int row, int col) { return m[row][col]; }
    constexpr float operator()(int row, int col) const { return m[row][col]; }
    Matrix operator*(const Matrix& o) const;
    bool operator==(const Matrix&) const = default;
    const float* Data() const { return &m[0][0]; }
    float* Data() { return &m[0][0]; }
};

constexpr Matrix MatrixIdentity() {
    return Matrix{};
}
constexpr Matrix MatrixZero() {
    return Matrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}
bool MatrixIsIdentity(const Matrix& m);
Matrix MatrixMultiply(const Matrix& a, const Matrix& b);
Matrix MatrixTranspose(const Matrix& m);
float MatrixDeterminant(const Matrix& m);
// False (and out untouched) when m is singular.
bool MatrixInverse(Matrix* out, float* determinant, const Matrix& m);
Matrix MatrixTranslation(float x, float y, float z);
Matrix MatrixScaling(float x, float y, float z);
Matrix MatrixRotationX(float angle);
Matrix MatrixRotationY(float angle);
Matrix MatrixRotationZ(float angle);
Matrix MatrixRotationAxis(const Vector3& axis, float angle);
// Roll about z, then pitch about x, then yaw about y.
Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);
Matrix MatrixRotationQuaternion(const Quaternion& q);
// Scaling, then rotation, then translation; null pointers leave a factor out.
Matrix MatrixTransformation(const Vector3* scaling, const Quaternion* rotation, const Vector3* translation);
// 2-D: scaling, rotation by angle about the origin, translation (in the x-y plane).
Matrix MatrixTransformation2D(const Vector2* scaling, float angle, const Vector2* translation);
// Splits an affine matrix into scale, rotation and translation; false when a scale is zero.
bool MatrixDecompose(Vector3* scale, Quaternion* rotation, Vector3* translation, const Matrix& m);
Matrix MatrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up);
Matrix MatrixLookAtRH(const Vector3& eye, const Vector3& at, const Vector3& up);
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
Matrix MatrixPerspectiveLH(float width, float height, float zNear, float zFar);
Matrix MatrixOrthoLH(float width, float height, float zNear, float zFar);
Matrix MatrixOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar);

// (x, y, z, 1) * M divided by w.
Vector3 Vec3TransformCoord(const Vector3& v, const Matrix& m);
// (x, y, z, 0) * M.
Vector3 Vec3TransformNormal(const Vector3& v, const Matrix& m);
// (x, y, z, 1) * M.
Vector4 Vec3Transform(const Vector3& v, const Matrix& m);
Vector4 Vec4Transform(const Vector4& v, const Matrix& m);
Vector2 Vec2TransformCoord(const Vector2& v, const Matrix& m);

struct Viewport {
    unsigned x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
    bool operator==(const Viewport&) const = default;
};

// Object space to viewport pixels (z in minZ..maxZ); null matrices count as identity.
Vector3 Vec3Project(const Vector3& v, const Viewport& viewport, const Matrix* projection, const Matrix* view,
                    const Matrix* world);
Vector3 Vec3Unproject(const Vector3& v, const Viewport& viewport, const Matrix* projection,
                      const Matrix* view, const Matrix* world);

} // namespace plat::math
