#pragma once
// The shadow volume of one object: the silhouette of its mesh as a light sees it, extruded away
// from the light into a world-space triangle list that the volume manager draws into the stencil
// buffer. It remembers the object's world matrix at the last comparison (for an X-file object,
// the world matrix of every frame with a shadow mesh), so that a real-time volume is rebuilt only
// after its object moved.
#include "platform/math/matrix.h"
#include "platform/math/vector.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace plat::gfx {
class Device;
}
namespace plat::mesh {
class Mesh;
}

namespace graphic {

class CGrObjectBase;
class CGrObjectXFileFrame;
class CShadowVolume;

// A frame of an X-file object that casts a shadow, with its world matrix at the last comparison
// (none before the first).
struct CShadowFrameRecord {
    CGrObjectXFileFrame* frame = nullptr;
    std::optional<plat::math::Matrix> matrix;
    CShadowVolume* volume = nullptr;
};

// A shadow volume without an object.
constexpr int kVolumeWithoutObject = 53;
// How far the silhouette is pulled away from the light, in world units.
constexpr float kShadowExtrusion = 20.0f;
// The volume's box reaches no lower than this.
constexpr float kShadowFloor = -1.0f;

class CShadowVolume {
public:
    CShadowVolume() = default;
    virtual ~CShadowVolume() = default;

    // Takes the object and the real-time flag, makes a record for every frame with a shadow mesh
    // (an X-file object's tree depth first), records the object's world matrix and clears.
    void Init(CGrObjectBase* object, bool realTime);
    // No vertices, the box empty.
    void Clear();
    // Clears and builds the volume for light falling along the direction: 0, or 53 without an
    // object. Kinds without a mesh stay empty.
    int Rebuild(const plat::math::Vector3& lightDirection);
    // Appends the extruded silhouette of the mesh's faces turned away from the light.
    void BuildFromMesh(plat::mesh::Mesh* mesh, const plat::math::Vector3& direction,
                       const plat::math::Matrix& world);
    // Appends the shadow mesh of the frame and of its subtree; a disabled or alpha frame casts
    // nothing, nor does anything below it.
    void BuildFromFrame(CGrObjectXFileFrame* frame, const plat::math::Vector3& direction);
    // Whether the object (an X-file object: one of its shadow frames) moved since the last
    // comparison, which records it; false while the volume is out of view.
    bool HasMoved();
    // Whether some corner of the box lies in front of each plane of the view frustum.
    bool IsInView() const;
    // Draws the triangles while the object is shown and in view and the volume is in view.
    void Draw(plat::gfx::Device* device) const;

    CGrObjectBase* GetObject() const { return m_object; }
    const std::vector<plat::math::Vector3>& GetVertices() const { return m_vertices; }
    std::uint32_t GetVertexCount() const { return m_vertexCount; }
    const plat::math::Vector3& GetBoxMin() const { return m_boxMin; }
    const plat::math::Vector3& GetBoxMax() const { return m_boxMax; }
    const std::vector<CShadowFrameRecord>& GetFrameRecords() const { return m_frameRecords; }

    // Rebuilt automatically when set; switched by the game's shadow manager.
    bool m_realTime = false;

private:
    void Grow(const plat::math::Vector3& p);
    void AddFrameRecords(CGrObjectXFileFrame* frame);

    std::vector<plat::math::Vector3> m_vertices;
    std::uint32_t m_vertexCount = 0;
    plat::math::Vector3 m_boxMin{1e20f, 1e20f, 1e20f};
    plat::math::Vector3 m_boxMax{-1e20f, -1e20f, -1e20f};
    plat::math::Matrix m_recordedMatrix = plat::math::MatrixIdentity();
    std::vector<CShadowFrameRecord> m_frameRecords;
    CGrObjectBase* m_object = nullptr;
};

} // namespace graphic
