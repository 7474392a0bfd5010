/*
 * Builds, combines, inverts and takes apart 4x4 matrices, and applies them to vectors. Vectors are
 * rows multiplied from the left, so translation sits in the last row and in a product a * b the
 * effect of a comes first. The builders for whole transforms, Combined and the projection helpers
 * all depend on that order. Several builders fill in just a few cells and need a
 * default-constructed Matrix to be the identity. Angles are in radians.
 */
#include "platform/math/matrix.h"

#include <cmath>

namespace plat::math {

Matrix Matrix::operator*(const Matrix& o) const {
    // The product goes into a separate matrix, so both operands stay readable when the caller
    // assigns the result back to one of them.
    Matrix r = MatrixZero();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j] + m[i][3] * o.m[3][j];
    return r;
}

bool MatrixIsIdentity(const Matrix& m) {
    return m == MatrixIdentity();
}

Matrix MatrixMultiply(const Matrix& a, const Matrix& b) {
    return a * b;
}

Matrix MatrixTranspose(const Matrix& m) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m.m[j][i];
    return r;
}

namespace {

// Cofactors of the whole matrix (adjugate transposed), computed with 2x2 sub-determinants.
void Adjugate(const Matrix& mat, float inv[16], float& det) {
    // The 16 values are read as one flat array, row by row. inv receives the inverse still
    // multiplied by the determinant, with the transposition already done, so callers just have to
    // divide.
    const float* m = mat.Data();
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first row of the matrix, whose cofactors lie in the first column of inv:
    // entries 0, 4, 8 and 12.
    det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
}

} // namespace

float MatrixDeterminant(const Matrix& m) {
    float inv[16], det;
    Adjugate(m, inv, det);
    return det;
}

// Divides the adjugate by the determinant. A uniform scaling by 2 has determinant 8 and inv[0] = 2
// * 2 * 1 = 4, which gives 0.5. The work is done in a local array, so out may be the same matrix
// as m.
bool MatrixInverse(Matrix* out, float* determinant, const Matrix& m) {
    float inv[16], det;
    Adjugate(m, inv, det);
    // Written before the check, so the caller gets the determinant even on failure; out is then
    // left unchanged.
    if (determinant)
        *determinant = det;
    // The test is for exactly zero, so a nearly singular matrix still gets an inverse, with large
    // entries. Infinity and NaN are rejected.
    if (det == 0.0f || !std::isfinite(det))
        return false;
    float s = 1.0f / det;
    float* o = out->Data();
    for (int i = 0; i < 16; ++i)
        o[i] = inv[i] * s;
    return true;
}

Matrix MatrixTranslation(float x, float y, float z) {
    Matrix r;
    r.m[3][0] = x, r.m[3][1] = y, r.m[3][2] = z;
    return r;
}

Matrix MatrixScaling(float x, float y, float z) {
    Matrix r;
    r.m[0][0] = x, r.m[1][1] = y, r.m[2][2] = z;
    return r;
}

// A positive quarter turn takes the Y axis to Z, as row 1 becomes (0, 0, 1).
Matrix MatrixRotationX(float a) {
    float c = std::cos(a), s = std::sin(a);
    return Matrix(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}

// The minus sign sits in row 0 here, unlike in the other two: a positive quarter turn takes Z to
// X, and X to -Z.
Matrix MatrixRotationY(float a) {
    float c = std::cos(a), s = std::sin(a);
    return Matrix(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}

Matrix MatrixRotationZ(float a) {
    float c = std::cos(a), s = std::sin(a);
    return Matrix(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

// Rodrigues' rotation formula, laid out for row vectors. It needs a unit axis, hence the
// normalising; with the axis (0, 0, 1) it reduces to MatrixRotationZ.
Matrix MatrixRotationAxis(const Vector3& axis, float a) {
    Vector3 v = Vec3Normalize(axis);
    float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    return Matrix(t * v.x * v.x + c, t * v.x * v.y + s * v.z, t * v.x * v.z - s * v.y, 0, //
                  t * v.x * v.y - s * v.z, t * v.y * v.y + c, t * v.y * v.z + s * v.x, 0, //
                  t * v.x * v.z + s * v.y, t * v.y * v.z - s * v.x, t * v.z * v.z + c, 0, //
                  0, 0, 0, 1);
}

Matrix MatrixRotationYawPitchRoll(float yaw, float pitch, float roll) {
    // Roll is applied first, then pitch, then yaw. Rotations do not commute, so another order
    // gives another orientation.
    return MatrixRotationZ(roll) * MatrixRotationX(pitch) * MatrixRotationY(yaw);
}

Matrix MatrixRotationQuaternion(const Quaternion& q) {
    // The quaternion is not normalised here and must have unit length, or the matrix is no pure
    // rotation. A turn by a about Z is z = sin(a/2), w = cos(a/2), and row 0 becomes (cos a, sin
    // a, 0).
    float x = q.x, y = q.y, z = q.z, w = q.w;
    return Matrix(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0, //
                  2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0, //
                  2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0, //
                  0, 0, 0, 1);
}

// Scales, then rotates, then moves; a null part is skipped. With scale 2 and translation 5, x = 1
// goes to 1 * 2 + 5 = 7, whereas moving first would give 12.
Matrix MatrixTransformation(const Vector3* scaling, const Quaternion* rotation, const Vector3* translation) {
    Matrix r;
    if (scaling)
        r = MatrixScaling(scaling->x, scaling->y, scaling->z);
    if (rotation)
        r = r * MatrixRotationQuaternion(*rotation);
    if (translation)
        r = r * MatrixTranslation(translation->x, translation->y, translation->z);
    return r;
}

Matrix MatrixTransformation2D(const Vector2* scaling, float angle, const Vector2* translation) {
    Matrix r;
    if (scaling)
        r = MatrixScaling(scaling->x, scaling->y, 1.0f);
    if (angle != 0.0f)
        r = r * MatrixRotationZ(angle);
    if (translation)
        r = r * MatrixTranslation(translation->x, translation->y, 0.0f);
    return r;
}

// Undoes MatrixTransformation: the row lengths are the scale, and the rows divided by them the
// rotation. This needs the three rows at right angles to each other. Each output may be null.
bool MatrixDecompose(Vector3* scale, Quaternion* rotation, Vector3* translation, const Matrix& m) {
    Vector3 rows[3];
    for (int i = 0; i < 3; ++i)
        rows[i] = Vector3(m.m[i][0], m.m[i][1], m.m[i][2]);
    Vector3 s(Vec3Length(rows[0]), Vec3Length(rows[1]), Vec3Length(rows[2]));
    // A negative triple product means a mirrored basis, which no quaternion can express. Scaling
    // (2, -3, 4) comes back as scale (-2, 3, 4) with a half turn about Z.
    if (Vec3Dot(Vec3Cross(rows[0], rows[1]), rows[2]) < 0.0f)
        s.x = -s.x; // a mirrored basis keeps a proper rotation
    if (translation)
        *translation = Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    if (scale)
        *scale = s;
    // A zero length can't be divided out. Translation and scale have been written by then, but
    // rotation is left as it was.
    if (s.x == 0.0f || s.y == 0.0f || s.z == 0.0f)
        return false;
    if (rotation) {
        Matrix r;
        const float f[3] = {s.x, s.y, s.z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i][j] = m.m[i][j] / f[i];
        *rotation = QuaternionRotationMatrix(r);
    }
    return true;
}

namespace {

// The axes form the columns, so multiplying a point takes its dot product with each; the last row
// shifts the eye to the origin. zaxis must be normalised, which makes y unit length without
// another step. up must not be parallel to zaxis, or their cross product is zero.
Matrix LookAt(const Vector3& eye, const Vector3& zaxis, const Vector3& up) {
    Vector3 x = Vec3Normalize(Vec3Cross(up, zaxis));
    Vector3 y = Vec3Cross(zaxis, x);
    return Matrix(x.x, y.x, zaxis.x, 0, x.y, y.y, zaxis.y, 0, x.z, y.z, zaxis.z, 0, -Vec3Dot(x, eye),
                  -Vec3Dot(y, eye), -Vec3Dot(zaxis, eye), 1);
}

} // namespace

Matrix MatrixLookAtLH(const Vector3& eye, const Vector3& at, const Vector3& up) {
    // The view looks along +Z here; the right-handed variant swaps the subtraction and looks along
    // -Z.
    return LookAt(eye, Vec3Normalize(at - eye), up);
}

Matrix MatrixLookAtRH(const Vector3& eye, const Vector3& at, const Vector3& up) {
    return LookAt(eye, Vec3Normalize(eye - at), up);
}

// Copies z into w for the later divide and maps depth zn to 0 and zf to 1. With zn = 1 and zf =
// 101, q is 1.01, and z = 101 gives (102.01 - 1.01) / 101 = 1. The planes must differ and aspect
// must not be 0.
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float zn, float zf) {
    float ys = 1.0f / std::tan(fovY * 0.5f);
    float xs = ys / aspect;
    float q = zf / (zf - zn);
    return Matrix(xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
}

Matrix MatrixPerspectiveLH(float w, float h, float zn, float zf) {
    // w and h measure the view at the near plane: x = w / 2 at z = zn gives zn, and dividing by w
    // = zn yields 1.
    float q = zf / (zf - zn);
    return Matrix(2 * zn / w, 0, 0, 0, 0, 2 * zn / h, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
}

Matrix MatrixOrthoLH(float w, float h, float zn, float zf) {
    return Matrix(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
}

// With l = 0 and r = 800, x = 0 maps to -1 and x = 800 to 2 - 1 = 1. Passing b larger than t turns
// Y around. w stays 1, so there is no perspective.
Matrix MatrixOrthoOffCenterLH(float l, float r, float b, float t, float zn, float zf) {
    return Matrix(2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zf - zn), 0, (l + r) / (l - r),
                  (t + b) / (b - t), zn / (zn - zf), 1);
}

Vector4 Vec4Transform(const Vector4& v, const Matrix& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2],
            v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3]};
}

Vector4 Vec3Transform(const Vector3& v, const Matrix& m) {
    return Vec4Transform(Vector4(v, 1.0f), m);
}

Vector3 Vec3TransformCoord(const Vector3& v, const Matrix& m) {
    Vector4 r = Vec3Transform(v, m);
    // With w at 0 there is no finite point, so the undivided values are returned.
    if (r.w == 0.0f)
        return {r.x, r.y, r.z};
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}

Vector3 Vec3TransformNormal(const Vector3& v, const Matrix& m) {
    // w = 0 cancels the translation row. The result is not normalised, so a scaling matrix changes
    // its length.
    Vector4 r = Vec4Transform(Vector4(v, 0.0f), m);
    return {r.x, r.y, r.z};
}

Vector2 Vec2TransformCoord(const Vector2& v, const Matrix& m) {
    Vector3 r = Vec3TransformCoord(Vector3(v.x, v.y, 0.0f), m);
    return {r.x, r.y};
}

namespace {

// World comes first, then view, then projection; a null matrix counts as the identity.
Matrix Combined(const Matrix* projection, const Matrix* view, const Matrix* world) {
    Matrix m;
    if (world)
        m = *world;
    if (view)
        m = m * *view;
    if (projection)
        m = m * *projection;
    return m;
}

} // namespace

Vector3 Vec3Project(const Vector3& v, const Viewport& vp, const Matrix* projection, const Matrix* view,
                    const Matrix* world) {
    Vector3 c = Vec3TransformCoord(v, Combined(projection, view, world));
    // Maps -1..1 to the viewport, with Y flipped because screen rows grow downwards. In an 800 by
    // 600 viewport at the origin, (0.5, 0.5) lands at (1.5 * 400, 0.5 * 300) = (600, 150).
    return {vp.x + (1.0f + c.x) * vp.width * 0.5f, vp.y + (1.0f - c.y) * vp.height * 0.5f,
            vp.minZ + c.z * (vp.maxZ - vp.minZ)};
}

Vector3 Vec3Unproject(const Vector3& v, const Viewport& vp, const Matrix* projection, const Matrix* view,
                      const Matrix* world) {
    Matrix inv;
    // A combined matrix that can't be inverted yields a default vector, which the caller can't
    // tell from a real result.
    if (!MatrixInverse(&inv, nullptr, Combined(projection, view, world)))
        return {};
    // Reverses Vec3Project: x = 600 in a width of 800 gives 1200 / 800 - 1 = 0.5. A viewport with
    // equal depth limits carries no depth, so 0 is used instead of dividing by zero; width and
    // height must not be 0.
    float depth = vp.maxZ - vp.minZ;
    Vector3 c(2.0f * (v.x - vp.x) / vp.width - 1.0f, 1.0f - 2.0f * (v.y - vp.y) / vp.height,
              depth != 0.0f ? (v.z - vp.minZ) / depth : 0.0f);
    return Vec3TransformCoord(c, inv);
}

} // namespace plat::math
