#pragma once
// A world object that carries one triangle mesh: the terrain puts one of type 1 on every textured
// field (that field only) and one of type 10 on the edge fields a border strip spans. The mesh
// follows the field's visibility and enabled state and goes with the object.
#include "world/abstract_object.h"

namespace graphic {
class CGrObjectTriangles;
}

namespace abstractModel {

// The object types the terrain uses.
constexpr int kTerrainMeshType = 1;
constexpr int kTerrainBorderType = 10;
// An object of this type on a field keeps the terrain mesh's colour as it is.
constexpr int kKeepsTerrainColorType = 2;

class CAbstractObjectTriangles : public CAbstractObject {
public:
    // Takes over the mesh.
    CAbstractObjectTriangles(int objectType, int objectFlags, graphic::CGrObjectTriangles* carried)
        : CAbstractObject(objectType, objectFlags), mesh(carried) {}
    const char* GetClassName() const override { return "abstractModel::CAbstractObjectTriangles"; }
    ~CAbstractObjectTriangles() override;

    void onFieldVisibilityChanged(float visibility, CField* field) override;
    void onFieldEnabled(bool enabled) override;

    graphic::CGrObjectTriangles* mesh;
};

} // namespace abstractModel
