// The operations of X-file models on single frames named by path, the listing of frame paths
// and information lines, and picking the model with a ray.
#include "core/string_helpers.h"
#include "platform/mesh/mesh_geometry.h"
#include "renderer/instancing.h"
#include "scene/gr_object_xfile.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace graphic {

namespace gfx = plat::gfx;
namespace math = plat::math;
namespace mesh = plat::mesh;
using math::Vector2;
using math::Vector3;

namespace {

// Paths such as "body/arm" are resolved to one frame of the model's tree, and the get, set or move
// request is handed to that frame; a path that leads nowhere is answered with code 26, while
// otherwise the frame's own result or 0 comes back. Picking goes down the same tree: the ray is
// carried into each frame's space on the way down, and the hits are carried back one level at a
// time on the way up. The model's Intersect then brings them to world space and sorts them.
// Operations that depend on placement refresh dirty bounds first.
constexpr int kNoFrameAtPath = 26;

// Splits at slashes and drops empty parts, so "/a//b/" and "a/b" both give a, b. An empty path or
// one of slashes only gives an empty list, which FindFrameByPath treats as no frame.
std::vector<std::string> PathNames(const std::string& path) {
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < path.size()) {
        // When no slash is left, find returns npos and the minimum turns it into the end of the
        // string, so the last name is taken and the loop ends.
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (end > at)
            names.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

// Frame names compare without regard to case; the size test spares the two lowered copies when the
// lengths already differ.
bool Same(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ToLower(a) == ToLower(b);
}

// The ray carried into the space of a matrix's source: the origin as a point, the direction
// without the translation. False when the matrix has no inverse.
bool IntoSpace(const math::Matrix& m, const Vector3& origin, const Vector3& direction, Vector3& o,
               Vector3& d) {
    math::Matrix inverse;
    if (!math::MatrixInverse(&inverse, nullptr, m))
        return false;
    o = math::Vec3TransformCoord(origin, inverse);
    // Subtracting the transformed zero point removes the translation. The direction is not
    // normalised again, so o + d * t is the image of the same point for the same t in both spaces,
    // which the hit distances rely on.
    d = math::Vec3TransformCoord(direction, inverse) - math::Vec3TransformCoord({0, 0, 0}, inverse);
    return true;
}

// Writes a frame's path before those of its children, each child extending the parent's path:
// "body", then "body/arm", then "body/arm/hand". The empty prefix keeps top-level paths free of a
// leading slash.
void Visit(const CGrObjectXFileFrame* frame, const std::string& prefix, std::vector<std::string>& names) {
    const std::string path = prefix.empty() ? frame->GetName() : prefix + "/" + frame->GetName();
    names.push_back(path);
    for (const CGrObjectXFileFrame* child : frame->GetChildren())
        Visit(child, path, names);
}

void CollectAll(CGrObjectXFileFrame* frame, std::vector<CGrObjectXFileFrame*>& out) {
    out.push_back(frame);
    for (CGrObjectXFileFrame* child : frame->GetChildren())
        CollectAll(child, out);
}

} // namespace

// Searches one top-level frame and everything below it before going on to the next, so when a name
// occurs more than once the earlier branch wins.
CGrObjectXFileFrame* CGrObjectXFile::FindFrame(const std::string& name) const {
    for (CGrObjectXFileFrame* frame : m_frames) {
        if (Same(frame->GetName(), name))
            return frame;
        if (CGrObjectXFileFrame* found = frame->FindDescendant(name))
            return found;
    }
    return nullptr;
}

CGrObjectXFileFrame* CGrObjectXFile::FindFrameByPath(const std::string& path) const {
    const std::vector<std::string> names = PathNames(path);
    if (names.empty())
        return nullptr;
    CGrObjectXFileFrame* frame = nullptr;
    // The loop runs to the end without stopping at a match, so among top-level frames of equal
    // name the last one is taken.
    for (CGrObjectXFileFrame* top : m_frames)
        if (Same(top->GetName(), names[0]))
            frame = top;
    // Each further name must be found by FindChild on the frame reached so far; the first miss
    // makes the frame null, which ends the loop and is returned.
    for (std::size_t i = 1; frame && i < names.size(); ++i)
        frame = frame->FindChild(names[i]);
    return frame;
}

int CGrObjectXFile::GetFrameTexture(const std::string& path, unsigned n, std::string& name) const {
    CGrObjectXFileFrame* frame = FindFrameByPath(path);
    return frame ? frame->GetTextureName(n, name) : kNoFrameAtPath;
}

// A result other than 26 is whatever the frame's SetTexture answers; the texture, material and
// mapping calls here pass the frame's code on in the same way.
int CGrObjectXFile::SetFrameTexture(const std::string& path, unsigned n, const std::string& name) {
    CGrObjectXFileFrame* frame = FindFrameByPath(path);
    return frame ? frame->SetTexture(n, name) : kNoFrameAtPath;
}

int CGrObjectXFile::GetFrameMaterial(const std::string& path, unsigned n, gfx::Material& material) const {
    CGrObjectXFileFrame* frame = FindFrameByPath(path);
    return frame ? frame->GetMaterial(n, material) : kNoFrameAtPath;
}

int CGrObjectXFile::SetFrameMaterial(const std::string& path, unsigned n, const gfx::Material& material) {
    CGrObjectXFileFrame* frame = FindFrameByPath(path);
    if (!frame)
        return kNoFrameAtPath;
    const int result = frame->SetMaterial(n, material);
    // The object's colour is put on again after the material has been replaced, so that the new
    // material carries it too. The result is saved beforehand because this call must not change
    // the answer.
    frame->ApplyObjectColor(m_color);
    return result;
}

int CGrObjectXFile::GetFrameMaterialCount(const std::string& path, unsigned* count) const {
    CGrObjectXFileFrame* frame = FindFrameByPath(path);
    if (!frame)
        return kNoFrameAtPath;
    // A null count is allowed, which makes the call a plain test of whether the path exists. For
    // an unknown path the caller's value is left untouched.
    if (count)
        *count = frame->GetMaterialCount();
    return 0;
}

int CGrObjectXFile::ScaleFrameTexture(const std::string& path, unsigned n, float su, float sv) {
    CGrObjectXFileFrame* frame = FindFrameByPath(path);
    return frame ? frame->ScaleTexture(n, su, sv) : kNoFrameAtPath;
}

int CGrObjectXFile::TranslateFrameTexture(const std::string& path, unsigned n, float tu, float tv) {
    CGrObjectXFileFrame* frame = FindFrameByPath(path);
    return frame ? frame->TranslateTexture(n, tu, tv) : kNoFrameAtPath;
}

int CGrObjectXFile::RotateFrameTexture(const std::string& path, unsigned n, float angle) {
    CGrObjectXFileFrame* frame = FindFrameByPath(path);
    return frame ? frame->RotateTexture(n, angle) : kNoFrameAtPath;
}

int CGrObjectXFile::ChangeFrameTextureMapping(const std::string& path, unsigned n, float uA, float vA,
                                              float uB, float vB) {
    CGrObjectXFileFrame* frame = FindFrameByPath(path);
    return frame ? frame->ChangeTextureMapping(n, uA, vA, uB, vB) : kNoFrameAtPath;
}

int CGrObjectXFile::RotateFrame(const std::string& path, float yaw, float pitch, float roll) {
    CGrObjectXFileFrame* frame = FindFrameByPath(path);
    if (!frame)
        return kNoFrameAtPath;
    frame->Rotate(yaw, pitch, roll);
    return 0;
}

int CGrObjectXFile::MoveFrame(const std::string& path, float dx, float dy, float dz) {
    CGrObjectXFileFrame* frame = FindFrameByPath(path);
    if (!frame)
        return kNoFrameAtPath;
    frame->Move(dx, dy, dz);
    return 0;
}

int CGrObjectXFile::ScaleFrame(const std::string& path, float sx, float sy, float sz) {
    CGrObjectXFileFrame* frame = FindFrameByPath(path);
    if (!frame)
        return kNoFrameAtPath;
    frame->Scale(sx, sy, sz);
    return 0;
}

int CGrObjectXFile::TransformFramePoint(const std::string& path, const Vector3* point, Vector3* out) {
    CGrObjectXFileFrame* frame = FindFrameByPath(path);
    if (!frame)
        return kNoFrameAtPath;
    // Placement changes are gathered behind the dirty flag, so the pending update has to run
    // before the frame transforms the point.
    if (m_boundsDirty)
        UpdateBounds();
    frame->TransformPoint(point, out);
    return 0;
}

int CGrObjectXFile::EnableFrame(const std::string& path, bool enabled) {
    CGrObjectXFileFrame* frame = FindFrameByPath(path);
    if (!frame)
        return kNoFrameAtPath;
    // Only this frame's flag changes, yet its whole subtree is affected: both Render and Intersect
    // return on a disabled frame before they reach its children.
    frame->m_enabled = enabled;
    return 0;
}

int CGrObjectXFile::SetFrameMaterialColor(const std::string& path, unsigned n, float r, float g, float b,
                                          float a) {
    // Exactly "*" stands for every frame at every depth, not for a pattern within a path. This
    // form answers 0 even for a model without frames.
    if (path == "*") {
        std::vector<CGrObjectXFileFrame*> all;
        for (CGrObjectXFileFrame* frame : m_frames)
            CollectAll(frame, all);
        for (CGrObjectXFileFrame* frame : all)
            frame->SetMaterialColor(n, r, g, b, a);
        return 0;
    }
    CGrObjectXFileFrame* frame = FindFrameByPath(path);
    if (!frame)
        return kNoFrameAtPath;
    frame->SetMaterialColor(n, r, g, b, a);
    return 0;
}

// The paths come parents first and can be handed back to the calls that take a path.
std::vector<std::string> CGrObjectXFile::GetFrameNames() const {
    std::vector<std::string> names;
    for (const CGrObjectXFileFrame* frame : m_frames)
        Visit(frame, "", names);
    return names;
}

void CGrObjectXFile::GetInfo(std::string& text) const {
    for (const CGrObjectXFileFrame* frame : m_frames)
        frame->AppendInfo(text);
}

void CGrObjectXFileFrame::AppendInfo(std::string& text) const {
    // The middle of the local box is taken before the transform: a box from 0 to 4 on an axis
    // gives 2, which the world matrix then places in the scene.
    const Vector3 middle = m_boxMin + (m_boxMax - m_boxMin) * 0.5f;
    const Vector3 c = math::Vec3TransformCoord(middle, m_worldMatrix);
    text += FormatText("    %s center (%f,%f,%f)", m_name.c_str(), double(c.x), double(c.y), double(c.z));
    if (m_instancingBatch)
        text += FormatText(" batch Y:%f", double(m_instancingBatch->m_height));
    text += "\n";
    for (const CGrObjectXFileFrame* child : m_children)
        child->AppendInfo(text);
}

// Answers 1 when some frame was hit, otherwise 0. Each output may be null, and those given are
// reset before the first early return, so a miss leaves no old results. Texture coordinates are
// gathered only together with points; asked for alone, they come back empty.
int CGrObjectXFile::Intersect(const Vector3& origin, const Vector3& direction, std::vector<Vector3>* points,
                              std::vector<Vector2>* coordinates, int* count) {
    if (points)
        points->clear();
    if (coordinates)
        coordinates->clear();
    if (count)
        *count = 0;
    // A zero direction describes no ray, so it counts as a miss.
    if (direction.x == 0 && direction.y == 0 && direction.z == 0)
        return 0;
    if (m_boundsDirty)
        UpdateBounds();
    Vector3 o, d;
    if (!IntoSpace(m_worldMatrix, origin, direction, o, d))
        return 0;
    int answer = 0;
    // The frames append to the same lists and add to the same count, so hits behind the first one
    // are kept as well.
    for (CGrObjectXFileFrame* frame : m_frames)
        answer |= frame->Intersect(o, d, points, coordinates, count);
    if (!points)
        return answer;
    // The frames answer in the model's space. The points are moved to world space before sorting,
    // because a scaled model could order the distances differently.
    for (Vector3& p : *points)
        p = math::Vec3TransformCoord(p, m_worldMatrix);
    // Nearest first; equal distances keep their order, the coordinates follow their points.
    auto distance = [&origin](const Vector3& p) { return math::Vec3LengthSq(p - origin); };
    const bool paired = coordinates && coordinates->size() == points->size();
    // Each pass carries the farthest remaining point to the end. Squared distances 9, 4, 4 become
    // 4, 4, 9 in the first pass, and the strict comparison never swaps the two equal ones.
    for (std::size_t end = points->size(); end > 1; --end)
        for (std::size_t j = 0; j + 1 < end; ++j)
            if (distance((*points)[j + 1]) < distance((*points)[j])) {
                std::swap((*points)[j], (*points)[j + 1]);
                if (paired)
                    std::swap((*coordinates)[j], (*coordinates)[j + 1]);
            }
    return answer;
}

// Takes the ray in the parent's space and returns points in the parent's space. Leaving early
// skips the children too.
int CGrObjectXFileFrame::Intersect(const Vector3& origin, const Vector3& direction,
                                   std::vector<Vector3>* points, std::vector<Vector2>* coordinates,
                                   int* count) {
    if (!m_enabled)
        return 0;
    // Alpha frames are left out unless their name contains "intersect", and "nointersect" excludes
    // opaque ones as well. The second test is needed because "nointersect" itself contains
    // "intersect". Unlike path lookup, these searches heed case.
    if ((m_alpha && m_name.find("intersect") == std::string::npos) ||
        m_name.find("nointersect") != std::string::npos)
        return 0;
    // This must be the same matrix for the way in and the way out, or the hits would land in the
    // wrong place; the animation's part enters only when there is an animator.
    const math::Matrix m = m_animator ? m_animationMatrix * m_localMatrix : m_localMatrix;
    Vector3 o, d;
    if (!IntoSpace(m, origin, direction, o, d))
        return 0;
    int answer = 0;
    std::vector<Vector3> own;
    std::vector<Vector2> ownCoordinates;
    if (m_mesh) {
        bool hit = false;
        std::uint32_t face = 0, hitCount = 0;
        float u = 0, v = 0, distance = 0;
        std::vector<mesh::IntersectInfo> hits;
        if (mesh::Succeeded(
                mesh::Intersect(m_mesh, o, d, &hit, &face, &u, &v, &distance, &hits, &hitCount)) &&
            hit) {
            answer = 1;
            if (count)
                *count += static_cast<int>(hits.size());
            if (points) {
                const int uvOffset = m_mesh->ElementOffset(gfx::DECLUSAGE_TEXCOORD, 0);
                const std::size_t stride = m_mesh->GetNumBytesPerVertex();
                const auto vertices = std::as_const(*m_mesh).VertexData();
                auto uv = [&](std::uint32_t index) {
                    Vector2 t;
                    // The vertices are raw bytes with a layout known only at run time, so the pair
                    // is copied out at stride * index + offset instead of being read through a
                    // typed pointer.
                    std::memcpy(&t, vertices.data() + stride * index + uvOffset, sizeof t);
                    return t;
                };
                for (const mesh::IntersectInfo& info : hits) {
                    // Dist is applied as a multiple of d, whatever the length of d.
                    own.push_back(o + d * info.Dist);
                    if (!coordinates)
                        continue;
                    // Without coordinates in the layout the hit still gets a pair, so that the
                    // two lists stay in step.
                    Vector2 t{0, 0};
                    if (uvOffset >= 0) {
                        const Vector2 a = uv(m_mesh->GetIndex(info.FaceIndex, 0));
                        const Vector2 b = uv(m_mesh->GetIndex(info.FaceIndex, 1));
                        const Vector2 c = uv(m_mesh->GetIndex(info.FaceIndex, 2));
                        // U and V weigh the second and third corners, and the first gets the rest.
                        // With corners (0,0), (1,0), (0,1), U 0.25 and V 0.5 the result is (0.25,
                        // 0.5).
                        t = a + (b - a) * info.U + (c - a) * info.V;
                    }
                    ownCoordinates.push_back(t);
                }
            }
        }
    }
    // The children receive the ray in this frame's space and add to this frame's own lists, so
    // their points share one space with the mesh hits above and need only the one transform below.
    for (CGrObjectXFileFrame* child : m_children)
        answer |=
            child->Intersect(o, d, points ? &own : nullptr, coordinates ? &ownCoordinates : nullptr, count);
    if (points) {
        for (const Vector3& p : own)
            points->push_back(math::Vec3TransformCoord(p, m));
        if (coordinates)
            coordinates->insert(coordinates->end(), ownCoordinates.begin(), ownCoordinates.end());
    }
    return answer;
}

} // namespace graphic
