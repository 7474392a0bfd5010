/*
 * Provides float vectors of two, three and four components with component-wise arithmetic, and
 * free functions for products, lengths, normalisation and blending. Lengths are built on dot
 * products and the normalise functions on lengths. Results come back by value; only the compound
 * assignments of Vector3 change an operand. Functions that take a square root are inline rather
 * than constexpr.
 */
#pragma once
// Vectors in the engine's row-vector convention. Plain aggregates so that vertex data and file
// records can be copied byte for byte.
#include <cmath>

namespace plat::math {

struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x, float y) : x(x), y(y) {}
    constexpr Vector2 operator+(const Vector2& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(const Vector2& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vector2&) const = default;
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
    constexpr Vector3() = default;
    constexpr Vector3(float x, float y, float z) : x(x), y(y), z(z) {}
    constexpr Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vector3& operator+=(const Vector3& o) {
        x += o.x, y += o.y, z += o.z;
        return *this;
    }
    constexpr Vector3& operator-=(const Vector3& o) {
        x -= o.x, y -= o.y, z -= o.z;
        return *this;
    }
    constexpr Vector3& operator*=(float s) {
        x *= s, y *= s, z *= s;
        return *this;
    }
    // The comparison is exact, without a tolerance: 0 equals -0, and a vector holding a NaN is
    // unequal to itself.
    constexpr bool operator==(const Vector3&) const = default;
};
constexpr Vector3 operator*(float s, const Vector3& v) {
    return v * s;
}

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vector4() = default;
    constexpr Vector4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    // With row vectors, w = 1 lets the translation row of a matrix act on v, and w = 0 leaves it
    // out.
    constexpr Vector4(const Vector3& v, float w) : x(v.x), y(v.y), z(v.z), w(w) {}
    constexpr Vector4 operator+(const Vector4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Vector4 operator-(const Vector4& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr Vector4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr bool operator==(const Vector4&) const = default;
};

inline float Vec2Length(const Vector2& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}
constexpr float Vec2Dot(const Vector2& a, const Vector2& b) {
    return a.x * b.x + a.y * b.y;
}

constexpr float Vec3Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Operand order sets the sign: x cross y is (0, 0, 1), y cross x is (0, 0, -1). PlaneFromPoints
// takes the side its normal faces from this.
constexpr Vector3 Vec3Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Enough for comparing distances, without the square root.
constexpr float Vec3LengthSq(const Vector3& v) {
    return Vec3Dot(v, v);
}
inline float Vec3Length(const Vector3& v) {
    return std::sqrt(Vec3Dot(v, v));
}
// A zero vector stays zero.
inline Vector3 Vec3Normalize(const Vector3& v) {
    float len = Vec3Length(v);
    // A NaN length also fails this test and gives the zero vector.
    return len > 0.0f ? v * (1.0f / len) : Vector3{};
}
// t is not clamped, so values outside 0..1 extrapolate. From 2 to 6 with t = 0.25 gives 3.
constexpr Vector3 Vec3Lerp(const Vector3& a, const Vector3& b, float t) {
    return a + (b - a) * t;
}
// Works per component, so the result may be neither input: (1, 5, 0) and (2, 3, 0) give (1, 3, 0).
constexpr Vector3 Vec3Minimize(const Vector3& a, const Vector3& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
constexpr Vector3 Vec3Maximize(const Vector3& a, const Vector3& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}

constexpr float Vec4Dot(const Vector4& a, const Vector4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
inline float Vec4Length(const Vector4& v) {
    return std::sqrt(Vec4Dot(v, v));
}
// w counts towards the length; this is not a division by w.
inline Vector4 Vec4Normalize(const Vector4& v) {
    float len = Vec4Length(v);
    return len > 0.0f ? v * (1.0f / len) : Vector4{};
}

} // namespace plat::math
