/*
 * Plays one animation of an X file on one frame. Init collects the keys, binds the animator to the
 * frame the animation refers to, and registers with the object's animator. Update turns clock time
 * into a position between the start and end bounds, works out scale, rotation and translation
 * there, and hands them to the frame, whose world matrix update calls it. Scale and translation
 * keys live in a counted key set that copies share, while rotation keys are kept and interpolated
 * here. Stop, Seek and the bound setters only move the position and set m_dirty, which makes the
 * next Update apply the pose even when nothing plays.
 */
#include "scene/gr_object_xfile_frame_animator.h"

#include "core/core.h"
#include "platform/math/matrix.h"
#include "platform/mesh/x_file.h"
#include "platform/mesh/x_file_error.h"
#include "platform/mesh/x_template.h"
#include "platform/os/clock.h"
#include "scene/gr_object_xfile.h"
#include "scene/gr_object_xfile_animator.h"

#include <algorithm>
#include <limits>

namespace graphic {

namespace math = plat::math;
namespace mesh = plat::mesh;
using math::Quaternion;
using math::Vector3;

namespace {

constexpr const char* kPrefix = "graphic::CGrObjectXFileFrameAnimator::Init - ";
// What the parser reads of a name.
constexpr std::size_t kNameBuffer = 512;

void Log(const std::string& text, bool refresh = false) {
    if (g_console)
        g_console->Print(text, refresh, true);
}

void LogInit(const char* text) {
    Log(std::string(kPrefix) + text);
}

enum KeyType : std::uint32_t { KEY_ROTATION = 0, KEY_SCALE = 1, KEY_TRANSLATION = 2, KEY_MATRIX = 4 };

} // namespace

CGrObjectXFileFrameAnimator::CGrObjectXFileFrameAnimator() {
    m_timeBase = Now();
}

CGrObjectXFileFrameAnimator::~CGrObjectXFileFrameAnimator() {
    if (m_keys)
        m_keys->Release();
}

// A replacement clock must count in milliseconds like the system's, since Update divides the
// difference by 1000.
std::uint32_t CGrObjectXFileFrameAnimator::Now() const {
    return m_clock ? m_clock() : plat::os::MultimediaTime();
}

bool CGrObjectXFileFrameAnimator::Bind(CGrObjectXFile* object, const mesh::XFileData& reference) {
    if (!reference.IsResolved()) {
        LogInit("cannot get type of data refered in animation");
        return false;
    }
    if (reference.GetType() != mesh::TID_D3DRMFrame) {
        LogInit("object refered in animation is not frame but should be...");
        return false;
    }
    std::string name = reference.GetName();
    // Longer names are cut to 511 characters, so FindFrame is asked for the cut name.
    if (name.size() >= kNameBuffer)
        name.resize(kNameBuffer - 1);
    if (name.empty()) {
        LogInit("cannot get refered x file frame's name");
        return false;
    }
    CGrObjectXFileFrame* frame = object ? object->FindFrame(name) : nullptr;
    if (!frame) {
        LogInit("cannot find our refered GrObjectXFileFrame's name");
        return false;
    }
    // One animator per frame and one frame per animator: neither may be advanced or owned twice.
    if (m_frame) {
        LogInit("animation refers to more than one frame");
        return false;
    }
    if (frame->GetAnimator()) {
        LogInit("refered frame is animated by another animation already");
        return false;
    }
    m_frame = frame;
    // From here the frame owns this animator and deletes it in FreeResources. Init undoes the
    // binding if a later step fails.
    frame->SetAnimator(this);
    return true;
}

// A block holds the key type and the key count, then for each key its time, a value count and the
// floats. Rotations go straight to m_rotationKeys; scales and translations go to the caller's
// lists, which Init registers once all blocks are read.
void CGrObjectXFileFrameAnimator::ReadKeys(const mesh::XFileData& key, std::vector<mesh::KeyVector3>& scale,
                                           std::vector<mesh::KeyVector3>& translation) {
    mesh::XDataReader reader(key.Lock());
    // The length is the greatest key time met, whatever the kind of key, so the longest track
    // decides it.
    auto raise = [this](std::uint32_t time) { m_length = std::max(m_length, time); };
    try {
        const std::uint32_t type = reader.ReadU32();
        const std::uint32_t count = reader.ReadU32();
        const bool matrix = type == KEY_MATRIX;
        if (type != KEY_ROTATION && type != KEY_SCALE && type != KEY_TRANSLATION && !matrix) {
            LogInit("x file contains unknow type of key");
            // Each way out must unlock the data, this early one included.
            key.Unlock();
            return;
        }
        const char* twice = matrix ? " keys are defined twice in x file (also by matrix) - using last set"
                                   : " keys are defined twice in x file - using last set";
        // A second block of the same kind replaces the first instead of adding to it. A matrix
        // block carries all three kinds, so it clears all three lists.
        if ((type == KEY_ROTATION || matrix) && !m_rotationKeys.empty()) {
            Log(std::string(kPrefix) + "rotation" + twice);
            m_rotationKeys.clear();
        }
        if ((type == KEY_SCALE || matrix) && !scale.empty()) {
            Log(std::string(kPrefix) + "scaling" + twice);
            scale.clear();
        }
        if ((type == KEY_TRANSLATION || matrix) && !translation.empty()) {
            Log(std::string(kPrefix) + "translation" + twice);
            translation.clear();
        }
        // The count is the file's word: the keys are read only as far as the data goes.
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t time = reader.ReadU32();
            reader.ReadU32(); // the value count, fixed by the key type
            const float t = static_cast<float>(time);
            if (type == KEY_ROTATION) {
                const float w = reader.ReadFloat(), x = reader.ReadFloat(), y = reader.ReadFloat(),
                            z = reader.ReadFloat();
                // The file stores w first, while the constructor takes it last.
                m_rotationKeys.push_back({t, Quaternion(x, y, z, w)});
            } else if (type == KEY_SCALE || type == KEY_TRANSLATION) {
                mesh::KeyVector3 v;
                v.Time = t;
                v.Value.x = reader.ReadFloat();
                v.Value.y = reader.ReadFloat();
                v.Value.z = reader.ReadFloat();
                (type == KEY_SCALE ? scale : translation).push_back(v);
            } else {
                math::Matrix m;
                for (int row = 0; row < 4; ++row)
                    for (int column = 0; column < 4; ++column)
                        m.m[row][column] = reader.ReadFloat();
                Vector3 s, tr;
                Quaternion q;
                // A matrix key is split into scale, rotation and translation, so that one path in
                // Update serves both ways of storing keys.
                math::MatrixDecompose(&s, &q, &tr, m);
                scale.push_back({t, s});
                m_rotationKeys.push_back({t, q});
                translation.push_back({t, tr});
            }
            // Reached only after the whole key is read and stored. A key cut off by the end of the
            // data throws before this, so it neither counts for the length nor enters a list, and
            // the keys before it stay.
            raise(time);
        }
    } catch (const mesh::XFileError&) {
        LogInit("failed to lock AnimationFileData, some of SRT keys will not be properly set up");
    }
    key.Unlock();
}

void CGrObjectXFileFrameAnimator::ReadOptions(const mesh::XFileData& options) {
    mesh::XDataReader reader(options.Lock());
    try {
        const std::uint32_t openClosed = reader.ReadU32();
        // Any value other than 1 leaves m_loop as it is. The second number is only reported, not
        // used.
        if (openClosed == 1)
            m_loop = false;
        if (reader.ReadU32() != 0)
            Log("CGrObjectXFileAnimator::Init - there are some non-default animation options "
                "(PositionQuality) - skipping",
                true);
    } catch (const mesh::XFileError&) {
        LogInit(
            "failed to lock AnimationFileData, some of animation options keys will not be properly set up");
    }
    options.Unlock();
}

int CGrObjectXFileFrameAnimator::Init(CGrObjectXFile* object, const mesh::XFileData& animation) {
    std::vector<mesh::KeyVector3> scale, translation;
    m_rotationKeys.clear();
    // Takes the frame's pointer to this animator away again, so that a failed Init does not leave
    // the frame holding an animator it would run and delete.
    auto refuse = [this] {
        if (m_frame)
            m_frame->SetAnimator(nullptr);
        m_frame = nullptr;
        return kAnimationFailed;
    };
    // The frame reference and the key blocks may come in any order, because the keys are only
    // collected here and registered after the loop. An empty child is skipped, but a bad reference
    // ends the whole Init.
    for (std::size_t i = 0; i < animation.GetChildren(); ++i) {
        const mesh::XFileData* child = animation.GetChild(i);
        if (!child) {
            LogInit("cannot get type of data in Animation part");
            continue;
        }
        if (child->IsReference()) {
            if (!Bind(object, *child))
                return refuse();
            continue;
        }
        const mesh::Guid& type = child->GetType();
        if (type == mesh::TID_D3DRMAnimationKey)
            ReadKeys(*child, scale, translation);
        else if (type == mesh::TID_D3DRMAnimationOptions)
            ReadOptions(*child);
    }
    if (!m_frame) {
        LogInit("animation refers to no frame");
        return refuse();
    }
    // The search of Update walks the keys in time order.
    std::stable_sort(m_rotationKeys.begin(), m_rotationKeys.end(),
                     [](const RotationKey& a, const RotationKey& b) { return a.time < b.time; });

    const std::string& name = m_frame->GetName();
    mesh::KeyframedAnimationSet* set = nullptr;
    std::uint32_t index = 0;
    // No rotation keys are passed, as RotationAt handles those. With one tick per second, a time
    // given to GetSRT is the key time itself, so Update can pass its position unconverted.
    if (mesh::Failed(mesh::KeyframedAnimationSet::Create(name, 1.0, mesh::PLAY_LOOP, 1, &set)) ||
        mesh::Failed(set->RegisterAnimationSRTKeys(name, static_cast<std::uint32_t>(scale.size()), 0,
                                                   static_cast<std::uint32_t>(translation.size()),
                                                   scale.data(), nullptr, translation.data(), &index))) {
        // Registration can fail after the set was made, and that set must then be released.
        if (set)
            set->Release();
        Log("CGrObjectXFileAnimator::Init - cannot not create KeyFrameInterpolator", true);
        return refuse();
    }
    if (index != 0)
        LogInit("second animation in one file? something really strange is happening");
    if (m_keys)
        m_keys->Release();
    m_keys = set;
    // The end is first this animation's own length. Registering below can move it further out,
    // since the animators of one object share the end of the longest.
    m_end = m_length;
    if (object && object->GetAnimator())
        object->GetAnimator()->AddFrameAnimator(this, m_length);
    return 0;
}

// Sets the direction but not the position, so play goes on from where it stands.
void CGrObjectXFileFrameAnimator::Start(int direction) {
    m_direction = direction;
    m_playing = true;
    m_timeBase = Now();
}

void CGrObjectXFileFrameAnimator::Play() {
    m_playing = true;
    // Without a new time base, the time spent stopped would count as elapsed and the animation
    // would jump at the next Update.
    m_timeBase = Now();
}

// Goes back to where play begins for the current direction: with bounds 10 and 50 that is 10
// forward and 50 backward.
void CGrObjectXFileFrameAnimator::Stop() {
    m_playing = false;
    m_dirty = true;
    m_current = static_cast<float>(Backward() ? m_end : m_start);
}

void CGrObjectXFileFrameAnimator::Seek(std::uint32_t frame) {
    // With bounds 10 and 50, a request for 5 gives 10, 70 gives 50 and 30 stays. Whether the
    // animation is playing does not change.
    m_current = static_cast<float>(frame < m_start ? m_start : frame > m_end ? m_end : frame);
    m_dirty = true;
}

void CGrObjectXFileFrameAnimator::SetEnd(std::uint32_t end) {
    m_end = end;
    // Only a position beyond the new end is pulled back; one inside the range keeps its place and
    // needs no new pose.
    if (m_current > static_cast<float>(end)) {
        m_current = static_cast<float>(end);
        m_dirty = true;
    }
}

void CGrObjectXFileFrameAnimator::SetBoundaries(std::uint32_t start, std::uint32_t end) {
    m_start = start;
    if (m_current < static_cast<float>(start)) {
        m_current = static_cast<float>(start);
        m_dirty = true;
    }
    SetEnd(end);
}

// Needs at least one key and keys sorted by time; Update checks the first and Init sorts them.
Quaternion CGrObjectXFileFrameAnimator::RotationAt(float frame) const {
    const std::vector<RotationKey>& keys = m_rotationKeys;
    // Also guards the search below: with a single key there is no keys[1], and a frame before the
    // last key's time makes sure that the loop stops inside the list.
    if (keys.size() == 1 || frame >= keys.back().time)
        return keys.back().rotation;
    std::size_t i = 1;
    // With keys at 0, 10 and 20 and frame 12, i ends at 2, so the pair is 10 and 20 and the
    // fraction 0.2. Keys of equal time at or before the frame are passed over together, so once
    // the first key is reached the divisor is above zero.
    while (keys[i].time <= frame)
        ++i;
    const RotationKey& a = keys[i - 1];
    const RotationKey& b = keys[i];
    // Before the first key the first key holds.
    const float fraction = std::max(0.0f, (frame - a.time) / (b.time - a.time));
    return math::QuaternionSlerp(a.rotation, b.rotation, fraction);
}

void CGrObjectXFileFrameAnimator::Update() {
    if (!m_playing && !m_dirty)
        return;
    const std::uint32_t now = Now();
    // The unsigned difference stays right when the millisecond counter wraps: from 4294967196 to
    // 100 it is 200, or 0.2 seconds.
    const float elapsed = static_cast<float>(now - m_timeBase) / 1000.0f;
    m_timeBase = now;
    if (m_playing) {
        const float start = static_cast<float>(m_start), end = static_cast<float>(m_end);
        // The overshoot is dropped at a wrap.
        if (!Backward()) {
            // At 30 frames a second, 0.2 seconds add 6 frames. From 98 with an end of 100 that
            // gives 104: a loop goes on from the start bound, otherwise the position stays at 100
            // and play ends.
            m_current += m_fps * elapsed;
            if (m_current >= end) {
                m_current = m_loop ? start : end;
                m_playing = m_loop;
            }
        } else {
            m_current -= m_fps * elapsed;
            if (m_current <= start) {
                m_current = m_loop ? end : start;
                m_playing = m_loop;
            }
        }
    }
    // The key set loops, so asking for its full length would give the first pose again instead of
    // the last. A length of 100 is therefore read at 99.99999.
    const double t = m_current < static_cast<float>(m_length) ? m_current : m_length - 0.00001;
    Vector3 scale(1, 1, 1), translation;
    Quaternion rotation;
    if (m_keys)
        m_keys->GetSRT(t, 0, &scale, &rotation, &translation);
    // Replaces whatever rotation GetSRT gave. The position needs no limit here, as RotationAt
    // holds the last key past its time. Without rotation keys the earlier value stands.
    if (!m_rotationKeys.empty())
        rotation = math::QuaternionNormalize(math::QuaternionInverse(RotationAt(m_current)));
    if (m_frame)
        m_frame->SetAnimationTransform(translation, rotation, scale);
    // Once play has ended and this is cleared, further calls return at once until the position is
    // changed from outside.
    m_dirty = false;
}

// The animation normally advances with the frame's world matrix. An object that is hidden or out
// of view may not get that far, so asking moves its time on, and an animation without a loop can
// still come to its end.
bool CGrObjectXFileFrameAnimator::IsPlaying() {
    if (m_playing && m_frame && m_frame->GetOwner() &&
        (!m_frame->GetOwner()->m_shown || !m_frame->GetOwner()->m_inView))
        Update();
    return m_playing;
}

int CGrObjectXFileFrameAnimator::GetFrame() {
    // Called for its effect, not its answer: it brings the position of an unseen object up to date
    // first.
    IsPlaying();
    // Key times are unsigned 32-bit numbers in the file: a frame past what an int holds reads as
    // the last one that fits.
    constexpr double kLastFrame = std::numeric_limits<int>::max();
    // The limit is applied in double because a float cannot hold 2147483647 and would round it up
    // past the range of int. The fraction is cut off, so 12.9 reads as 12.
    return static_cast<int>(std::clamp(static_cast<double>(m_current), 0.0, kLastFrame));
}

// The position and time base go over together, so a running copy carries on in step with its
// source. The target is bound to the frame here, but the caller must still give it to the frame
// with SetAnimator.
void CGrObjectXFileFrameAnimator::CopyTo(CGrObjectXFileFrameAnimator* target,
                                         CGrObjectXFileFrame* frame) const {
    target->m_loop = m_loop;
    target->m_direction = m_direction;
    target->m_fps = m_fps;
    target->m_current = m_current;
    target->m_timeBase = m_timeBase;
    target->m_playing = m_playing;
    target->m_dirty = m_dirty;
    target->m_length = m_length;
    target->m_start = m_start;
    target->m_end = m_end;
    target->m_rotationKeys = m_rotationKeys;
    target->m_clock = m_clock;
    // The new reference is taken before the target's old one is released; if both hold the same
    // set, its count never drops to zero in between.
    if (m_keys)
        m_keys->AddRef();
    if (target->m_keys)
        target->m_keys->Release();
    target->m_keys = m_keys;
    target->m_frame = frame;
}

} // namespace graphic
