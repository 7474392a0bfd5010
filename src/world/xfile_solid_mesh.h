#pragma once
// A model as the rect builder reads it: the box of an X-file object carried into the world and
// the hits of a ray on its meshes, in the current pose of its animation.
#include "renderer/graphic.h"
#include "world/rect_builder.h"

namespace abstractModel {

class CXFileSolidMesh : public CSolidMesh {
public:
    explicit CXFileSolidMesh(graphic::CGrObjectXFile& model) : m_model(model) {}

    void GetWorldBoxCorners(plat::math::Vector3& first, plat::math::Vector3& second) override;
    std::vector<plat::math::Vector3> Intersect(const plat::math::Vector3& origin,
                                               const plat::math::Vector3& direction) override;

private:
    graphic::CGrObjectXFile& m_model;
};

} // namespace abstractModel
