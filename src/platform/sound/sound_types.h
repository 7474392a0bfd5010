#pragma once
// The values the sound layer shares with its callers: result codes, play flags, notification
// kinds, audio path types and the 3-D parameter records. Result codes and flags keep the
// numbers the engine tests for.
#include <cstdint>

namespace plat::sound {

using Result = std::int32_t;

constexpr Result kOk = 0;
constexpr Result kFalse = 1;
constexpr Result kNotImplemented = static_cast<Result>(0x80004001);
constexpr Result kNoInterface = static_cast<Result>(0x80004002);
constexpr Result kPointer = static_cast<Result>(0x80004003);
constexpr Result kFail = static_cast<Result>(0x80004005);
constexpr Result kUnexpected = static_cast<Result>(0x8000FFFF);
constexpr Result kOutOfMemory = static_cast<Result>(0x8007000E);
constexpr Result kInvalidArg = static_cast<Result>(0x80070057);
// The requested start time has passed.
constexpr Result kTimePast = static_cast<Result>(0x88781165);
// Nothing was started.
constexpr Result kNothingStarted = static_cast<Result>(0x88781229);

constexpr bool Failed(Result r) {
    return r < 0;
}

// Play flags.
constexpr std::uint32_t kSegmentSecondary = 0x80;
constexpr std::uint32_t kSegmentQueue = 0x100;

// Repeat count that never ends.
constexpr std::uint32_t kRepeatForever = 0xFFFFFFFFu;

// Music time runs at 768 ticks per beat and 120 beats per minute.
constexpr std::int32_t kMusicTicksPerSecond = 1536;

// What a segment notification reports about its state.
enum NotificationOption : std::uint32_t {
    kSegmentStart = 0,
    kSegmentEnd = 1,
    kSegmentAlmostEnd = 2,
    kSegmentLoop = 3,
    kSegmentAbort = 4,
};

enum class PathType : std::uint32_t {
    Dynamic3D = 6,
    DynamicStereo = 8,
};

// Whether a 3-D setting takes effect at once or at the listener's commit.
enum class Apply { Immediate, Deferred };

struct Vector3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vector3&) const = default;
};

// The parameters of a 3-D buffer. Volumes are in hundredths of a decibel, angles in degrees.
struct Buffer3DParams {
    Vector3 position;
    Vector3 velocity;
    std::uint32_t insideConeAngle = 360;
    std::uint32_t outsideConeAngle = 360;
    Vector3 coneOrientation{0, 0, 1};
    std::int32_t coneOutsideVolume = 0;
    float minDistance = 1.0f;
    float maxDistance = 40.0f;
    std::uint32_t mode = 0; // 0 normal, 1 relative to the listener, 2 not positioned
    bool operator==(const Buffer3DParams&) const = default;
};

struct ListenerParams {
    Vector3 position;
    Vector3 velocity;
    Vector3 front{0, 0, 1};
    Vector3 top{0, 1, 0};
    float distanceFactor = 1.0f;
    float rolloffFactor = 1.0f;
    float dopplerFactor = 1.0f;
    bool operator==(const ListenerParams&) const = default;
};

// Linear gain of a volume in hundredths of a decibel.
float GainFromMillibels(double millibels);

} // namespace plat::sound
