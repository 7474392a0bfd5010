#pragma once
// Collision maps: which fields of the grid a model occupies, applied to the grid at once. The
// occupied fields can lose their walkable bit, so that paths go round the model, and can hold
// the model's world object, so that floors, sight and field visibility reach it. One global
// table keeps a map per object id (id 0 has none); the builders read the model's footprint (box
// maps) or its meshes (accurate and split maps), steered by the bits of the model's "xflag".
#include "platform/math/matrix.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace graphic {
class CGrObjectXFile;
class CGrObjectXFileFrame;
} // namespace graphic
namespace plat::mesh {
class Mesh;
}

namespace abstractModel {
class CAbstractObject;
class CField;
} // namespace abstractModel

namespace CCollision {

// The bits of "xflag" that the builders read.
constexpr std::int32_t kBlockWalking = 0x1;
constexpr std::int32_t kNoBlocking = 0x4;
constexpr std::int32_t kPutOnFields = 0x8;
constexpr std::int32_t kNoBlockingToo = 0x800;
constexpr std::int32_t kWholeCells = 0x1000;

// The box of cells (x0, level0, z0) to (x1, level1, z1), inclusive, and one byte per cell.
// Coordinates are compared as unsigned numbers, so a negative one lies outside every box.
struct CCollisionMap {
    std::int32_t x0 = 0, level0 = 0, z0 = 0;
    std::int32_t x1 = -1, level1 = -1, z1 = -1;
    // Null until the first cell is written, and again after a release.
    std::unique_ptr<std::uint8_t[]> cells;

    // Cells per axis; 0 for an empty box.
    int SizeX() const { return x1 >= x0 ? x1 - x0 + 1 : 0; }
    int SizeLevels() const { return level1 >= level0 ? level1 - level0 + 1 : 0; }
    int SizeZ() const { return z1 >= z0 ? z1 - z0 + 1 : 0; }
    bool InBox(int x, int level, int z) const;
    bool isSet(int x, int level, int z) const;
    // Makes the cells (all 0) when there are none, then stores the byte when the cell lies in
    // the box.
    void set(int x, int level, int z, std::uint8_t value);
    // Sets the box and forgets the cells.
    void SetBox(int firstX, int firstLevel, int firstZ, int lastX, int lastLevel, int lastZ);
};

// The table of maps by object id, owned by the global pointer below.
struct CCollisionTable {
    std::map<std::int32_t, std::unique_ptr<CCollisionMap>> maps;
};
// Made on first use, deleted with the world at the end of a pass.
extern CCollisionTable* g_collisionTable;

CCollisionMap* findCollisionMap(std::int32_t id);

// The cells a model covers, as whole numbers in floats: first (x, level, z), last (x, level, z).
// Columns and rows it only grazes are left out unless the flags ask for whole cells.
void calculateFieldBounds(float first[3], float last[3], graphic::CGrObjectXFile* object, std::int32_t flags);

// The rotated footprint sizeX by sizeZ centred at world (x, z) on one level (sizeY unread).
CCollisionMap* calculateBoxCollisionMap(std::int32_t id, float x, float level, float z, float rotation,
                                        float sizeX, float sizeY, float sizeZ,
                                        abstractModel::CAbstractObject* object, std::int32_t flags);
// The cells holding the centres of the model's faces (frames with "nocollision" in their names
// left out). The seven floats are not read.
CCollisionMap* calculateAccCollisionMap(std::int32_t id, float x, float y, float z, float rotation,
                                        float sizeX, float sizeY, float sizeZ,
                                        graphic::CGrObjectXFile* grObject,
                                        abstractModel::CAbstractObject* object, std::int32_t flags);
// As the accurate map, and every frame mesh is cut into one piece per covered field, drawn with
// a material of its own (slot k with material k + 1). A failed cut throws a script error and
// leaves every frame as it was. The seven floats are not read.
CCollisionMap* calculateSplitCollisionMap(std::int32_t id, float x, float y, float z, float rotation,
                                          float sizeX, float sizeY, float sizeZ,
                                          graphic::CGrObjectXFile* grObject,
                                          abstractModel::CAbstractObject* object, std::int32_t flags);

// Makes every marked field walkable again and takes the object off it once; the map keeps its
// box and loses its cells.
void releaseCollisionMap(std::int32_t id, abstractModel::CAbstractObject* object);
// Writes 0 into the cell of the field (the object left it); a field the cell marked is made
// walkable again, as a release would.
void clearCollisionCell(std::int32_t id, const abstractModel::CField* field);
// Frees every map; the grid is left as it is.
void deleteAllCollisionMaps();
// deleteAllCollisionMaps, and the table goes (end of a pass).
void ShutdownCollisionMaps();

// A frame with a mesh, as the split map lists them: the mesh (the frame's), the frame's path and
// the matrix from world space into the mesh's space.
struct CFrameMesh {
    plat::mesh::Mesh* mesh = nullptr;
    std::string path;
    plat::math::Matrix toLocal;
};
// Lists the frame (when it has a mesh) and then its subtree, depth first.
void collectFrameMeshes(std::vector<CFrameMesh>& list, graphic::CGrObjectXFileFrame* frame,
                        const std::string& parentPath);

} // namespace CCollision
