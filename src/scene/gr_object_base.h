#pragma once
// The base of every drawable scene object: its placement (position, rotation angles, scale, or
// rows given by SetOrientation), the world matrix made from it, the bookkeeping that keeps the
// world box and the render groups current whenever the placement changes, the name of an
// optional effect, and the drawing entry point the render groups call. It also holds the two
// drawing rules the kinds share: the fog-of-war stage, and the drawing material, which is the
// stored one tinted by the object's colour (MultiplyMaterialColor, renderer/geometry.h).
#include "platform/gfx/types.h"
#include "platform/math/matrix.h"
#include "scene/groupable_object.h"

#include <cstdint>
#include <string>

namespace graphic {

class CGrObjectBase : public CGroupableObject {
public:
    CGrObjectBase() = default;
    ~CGrObjectBase() override;

    int GetType() override { return OBJECT_BASE; }
    plat::math::Vector3 GetPosition() override { return m_position; }
    // The box spanned by the eight world corners, brought up to date first.
    plat::math::Vector3 GetWorldBoxMin() override;
    plat::math::Vector3 GetWorldBoxMax() override;

    // Frees the kind's device objects.
    virtual void ReleaseResources() = 0;
    // Nothing while hidden or out of view; else Render once, or once per pass of the object's
    // effect.
    void RenderWithShader(plat::gfx::Device* device) override;
    // Draws the object once with the current device state.
    void Render(plat::gfx::Device* device) override = 0;
    virtual void SetPosition(const plat::math::Vector3& position);
    virtual void SetPosition(float x, float y, float z);
    // Wraps the angles, rebuilds the world matrix, the world corners and the face planes.
    virtual void UpdateBounds();
    virtual void UpdateWorldMatrix();

    void Move(float dx, float dy, float dz);
    // x is the pitch, y the yaw, z the roll.
    void SetRotation(float x, float y, float z);
    void SetScale(float x, float y, float z);
    // The three vectors become the first three rows of the world matrix from now on; later
    // angles no longer change them, the scale still does.
    void SetOrientation(const plat::math::Vector3& right, const plat::math::Vector3& up,
                        const plat::math::Vector3& forward);
    // Brings the bounds up to date and grows the groups' boxes; a group may hand the object to
    // another one, and with the move flag the sorted groups re-sort.
    void PropagateBounds(bool moved);

    const plat::math::Vector3& GetRotation() const { return m_rotation; }
    const plat::math::Vector3& GetScale() const { return m_scale; }
    const std::string& GetShaderName() const { return m_shaderName; }
    void SetShaderName(const std::string& name) { m_shaderName = name; }

    // The world matrix, corners and planes are out of date.
    bool m_boundsDirty = true;
    // Read by the frame drawing; taken over by copies.
    bool m_lightmapStage = true;
    std::int32_t m_secondFlag = 0;
    // Texels per side of each face's lightmap; 0 leaves the object unlit.
    std::int32_t m_lightmapSize = 4;
    // The object's faces in the lightmap calculator's list.
    std::int32_t m_firstFace = 0;
    std::int32_t m_lastFace = 0;
    plat::math::Matrix m_worldMatrix;
    bool m_keepOrientation = false;

protected:
    plat::math::Vector3 m_position;
    plat::math::Vector3 m_rotation;
    plat::math::Vector3 m_scale{1, 1, 1};
    std::string m_shaderName;
};

// The fog-of-war stage after the stages an object used (stages 0 to firstFree - 1). With fog of
// war on, every stage from firstFree to 2 passes the colour through and stage 3 gets the fog
// texture of the level the height y lies on; with it off, stage firstFree is disabled.
// The bias is added to y / 2 before the level is taken.
void ApplyFogOfWarStage(plat::gfx::Device* device, unsigned firstFree, float y, float bias = 0);

// Draws the object once through the named shader: once per pass of an effect, once for any other
// shader, and plainly when the name is empty or names no shader.
void RenderThroughShader(CGroupableObject& object, const std::string& shaderName, plat::gfx::Device* device);
// The fog level of a height: trunc(y / 2 + bias), where a level at or past the last texture, and
// any negative one, takes the last.
unsigned FogLevelOfHeight(float y, unsigned levelCount, float bias = 0);

} // namespace graphic
