#pragma once
// The ground and the floors of the tactical world: one height surface per level over the field
// grid, with a texture cell and a flag byte per field, a subdivided copy of the heights from
// which the meshes are built and heights are answered, and one triangle object per textured
// field standing on that field. Scripts make it with "createObject"("CTerrain") and keep it in
// the global variable "terrain"; the decal manager cuts decal geometry from it.
//
// Heights are absolute (the base of level L lies at 2L); heights answered to callers are level
// relative, except the floor height.
#include "core/core.h"
#include "platform/math/vector.h"
#include "renderer/decal_source.h"
#include "scripts/scripts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CParser;

namespace abstractModel {
class CField;
}
namespace graphic {
class CGrObjectTriangles;
struct MeshVertex;
} // namespace graphic

namespace game {

struct TerrainCell {
    std::int32_t orientation = 1;
    std::string name;
};

// Blocks of n by n points (a row per x within the block, n points along z), made on first write.
struct TerrainPointTable {
    int n = 15;
    std::vector<std::unique_ptr<plat::math::Vector3[]>> blocks;
};

// Fields per block edge of the height and cell tables.
constexpr int kTerrainBlock = 15;
// A point that was never written.
constexpr float kMissing = -1.0f;

class CTerrain : public scripts::CScriptObject, public graphic::CDecalSource {
public:
    // Runs the init function (when named) with the new terrain as its one argument.
    explicit CTerrain(const std::string& initFunction = {});
    const char* GetClassName() const override { return "game::CTerrain"; }
    ~CTerrain() override;

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void onPropertySet(const std::string& name, scripts::CValue* value) override;
    void registerMethods() override;

    // The decal source: the surface of fields x1..x2, z1..z2 of one level.
    void GetGeometry(int level, int x1, int z1, int x2, int z2, float*& vertices, std::uint16_t*& indices,
                     int& vertexCount, int& triangleCount) override;
    void GetGridSize(float& x, float& levels, float& z) override;
    // The same geometry as a mesh of the decal group (the caller owns it); null when the
    // renderer cannot make it.
    graphic::CGrObjectTriangles* CreatePartObject(int level, int x1, int z1, int x2, int z2);

    // Heights and flags.
    float GetTerrainY(float x, int level, float z) const;
    float GetFloorY(float x, int level, float z) const;
    std::uint8_t GetFlag(int x, int level, int z) const;
    void SetFlag(int x, int level, int z, std::uint8_t value);
    TerrainCell GetTextureCell(int x, int level, int z) const;
    void SetTextureCell(int x, int level, int z, const std::string& name, int orientation);
    bool HasPoints() const { return !points.blocks.empty(); }

    // Life cycle.
    void FreeSubdivision();
    void FreeAll();

    // The terrain file.
    std::string FileText() const;
    // Written to a temporary file that replaces the named one when it is complete.
    void Save(const std::string& fileName) const;
    void Load(const std::string& fileName, bool merge);
    void Load(CStream* stream, const std::string& fileName, bool merge);

    // Subdivision and meshes.
    void Subdivide();
    void BuildMeshes(int x, int level, int z);
    void SmoothBorderNormals(graphic::CGrObjectTriangles* mesh, int x, int z);
    void SmoothBorderNormals(graphic::MeshVertex* vertices, std::uint32_t count, int x, int z) const;
    // The vertices and indices of the mesh of one field, as BuildMeshes gives them to the
    // renderer (normals left to it).
    void MakeFieldMesh(int x, int level, int z, std::vector<graphic::MeshVertex>& vertices,
                       std::vector<std::uint16_t>& indices) const;
    void UpdateMaterials();
    void UpdateCornerVertices(int x, int z);
    static void SetMeshVertexHeight(graphic::CGrObjectTriangles* mesh, float localX, float y, float localZ);

    // Editing.
    void Generate(int sizeX, int levelCount, int sizeZ, const std::string& texture);
    void Raise(int x, int z, float amount);
    void Lower(int x, int z, float amount);
    void CreateFloor(int x, int level, int z, const std::string& texture);
    void RemoveFloor(int x, int level, int z);
    void SetTexture(int x, int level, int z, const std::string& name);
    void SetOrientation(int x, int level, int z, int orientation);
    int GetOrientation(int x, int level, int z) const;
    // The script's flag setter: the byte, then the field's mesh anew.
    void SetFieldFlag(int x, int level, int z, std::uint8_t value);
    void SetBorder(float height, float fade, const std::string& texture);
    void UpdateLinks();
    void BuildRects(int level);

    // Export: every block of 15 by 15 fields of each level of the box becomes a binary X file and
    // a texture atlas under the data folder, and a new X-file object in the list (the caller's).
    // Quality above 16 is refused (16-bit indices).
    scripts::ValueList* Export(const std::string& name, int x0, int level0, int z0, int sizeX, int levelCount,
                               int sizeZ);

    // Part files: boxes of points, texture cells and flag bytes, appended to the text; read
    // into a box of the terrain turned by a direction 1 to 4. The points and textures writers
    // write missing values for a box reaching outside the terrain.
    void SavePartPoints(std::string& out, int x0, int level0, int z0, int sx, int sl, int sz) const;
    void SavePartTextures(std::string& out, int x0, int level0, int z0, int sx, int sl, int sz) const;
    void SavePartFlags(std::string& out, int x0, int level0, int z0, int sx, int sl, int sz) const;
    // The whole-terrain form checks only the sizes against the terrain.
    void LoadPartPoints(CParser& reader, int x0, int level0, int z0, int direction, bool keepBase,
                        bool wholeTerrain = false);
    void LoadPartTextures(CParser& reader, int x0, int level0, int z0, int direction);
    void LoadPartFlags(CParser& reader, int x0, int level0, int z0, int direction, bool keepBase);

    // Points of a table: a missing point (all -1) where its block was never written or the
    // position lies outside the table.
    plat::math::Vector3 GetPoint(const TerrainPointTable& table, int x, int level, int z) const;
    void SetPoint(TerrainPointTable& table, int x, int level, int z, const plat::math::Vector3& point);
    // The subdivided point (k, level, l), missing before the first build.
    plat::math::Vector3 GetSubPoint(int k, int level, int l) const;

    // The quality property, a negative value counting as 0; and at least 1 for the meshes.
    int Quality() const;
    int MeshQuality() const { return Quality() > 0 ? Quality() : 1; }

    // Extents in fields and blocks.
    std::int32_t X = 0;
    std::int32_t levels = 0;
    std::int32_t Z = 0;
    std::int32_t blocksX = 0;
    std::int32_t blocksZ = 0;
    std::int32_t blockCount = 0;

    TerrainPointTable points;
    std::vector<std::unique_ptr<TerrainCell[]>> cells;
    std::vector<std::uint8_t> flags;
    std::int32_t subX = 0;
    std::int32_t subZ = 0;
    // Null before the first build, &points at quality 0, else &m_subdivided.
    TerrainPointTable* subPoints = nullptr;
    std::uint8_t constructing = 0;
    std::int32_t builtQuality = 1;
    std::uint8_t smoothGround = 0;

    // The property values, read whenever they are needed.
    scripts::CValue* quality = nullptr;
    scripts::CValue* r = nullptr;
    scripts::CValue* g = nullptr;
    scripts::CValue* b = nullptr;
    scripts::CValue* a = nullptr;
    scripts::CValue* emissiveR = nullptr;
    scripts::CValue* emissiveG = nullptr;
    scripts::CValue* emissiveB = nullptr;

private:
    // Sets the extents, empty tables and zero flags for a new terrain of that size.
    void Resize(int sizeX, int levelCount, int sizeZ);
    // Refuses a terrain that does not fit the field grid (or without a grid).
    static void CheckFitsGrid(int sizeX, int levelCount, int sizeZ);
    // Whether a part-file box of the sizes, turned by the direction, lies within the terrain.
    bool BoxFits(int x0, int level0, int z0, int direction, int sx, int sl, int sz) const;
    scripts::CValue* LoadPart(int id, scripts::ValueList* args);
    // One block of the export; xEnd and zEnd end the box within the terrain.
    void ExportBlock(int xc, int level, int zc, int x0, int level0, int z0, int xEnd, int zEnd,
                     const std::string& folder, const std::string& base, const std::string& name,
                     std::vector<graphic::MeshVertex>& vertices, std::vector<std::uint16_t>& indices,
                     scripts::ValueList& result);
    scripts::CValue* SavePart(int id, scripts::ValueList* args);
    bool Contains(int x, int level, int z) const {
        return x >= 0 && x < X && level >= 0 && level < levels && z >= 0 && z < Z;
    }
    // The grid field, null without a grid or outside it.
    static abstractModel::CField* GridField(int x, int level, int z);
    // Removes the field's object of the type (its mesh or strip), if any.
    static void RemoveFieldObject(int x, int level, int z, int type);
    graphic::CGrObjectTriangles* FieldMesh(int x, int level, int z) const;
    void SetMaterial(graphic::CGrObjectTriangles* mesh) const;
    // The subdivided grid, built when it is missing.
    void EnsureSubdivided();
    void BuildFieldMesh(int x, int level, int z, const TerrainCell& cell);
    void RaiseOrLower(int x, int z, float amount, bool raise);
    void Brush(int x, int z, float amount, bool raise);
    void SetSubPointsOfField(int x, int level, int z, bool missing);

    TerrainPointTable m_subdivided;
};

// The terrain held by the global script variable "terrain": "Can't find terrain in global
// namespace." when it holds no terrain (the undeclared-variable error when there is none).
CTerrain& GlobalTerrain();

// Turns a quadrant mask (bits 0 to 3) by a direction 1 to 4.
std::uint8_t TurnQuadrantMask(int direction, std::uint8_t mask);

} // namespace game
