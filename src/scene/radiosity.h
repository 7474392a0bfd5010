#pragma once
// The lightmap calculator: the one object that bakes the renderer's lights into lightmap
// textures for the triangle objects and X-file objects registered with it. A calculation cuts
// every registered mesh into faces with a small square grid of texels each, lights the texels
// with shadow rays through a quadtree over the ground, packs the grids of one object or frame
// into one texture, merges small frame textures into shared ones and gives terrain frames a
// lightmap projected from above. The result lives in the objects; it can be saved to a lightmap
// file and loaded again without calculating (scene/lightmap_file.h holds the format).
//
// Registered objects are not owned; an object that is destroyed leaves every list here.
#include "platform/gfx/types.h"
#include "platform/math/vector.h"
#include "scene/lightmap_file.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace plat::gfx {
class Texture;
}

namespace graphic {

class CGrObjectBase;
class CGrObjectTriangles;
class CGrObjectXFile;
class CGrObjectXFileFrame;
class CLight;

// Results of the lightmap file operations.
constexpr int kLightmapSaveFailed = 67;
constexpr int kLightmapReadFailed = 68;
constexpr int kLightmapFileMissing = 69;
constexpr int kLightmapFileDamaged = 70;

// The kind code of terrain frames in the statistics.
constexpr int kLightmapStatsTerrain = 1024;

// One vertex of a lightmap face: position, normal, texture and lightmap coordinates.
struct LightmapVertex {
    plat::math::Vector3 position;
    plat::math::Vector3 normal;
    float u = 0, v = 0;
    float lu = 0, lv = 0;
};
static_assert(sizeof(LightmapVertex) == 40);

struct PackNode;

// One triangle to be lightmapped, with its texel grid (row r at lightmap v = r / size, column c
// at u = c / size).
struct LightmapFace {
    LightmapVertex vertices[3];
    plat::math::Vector3 worldPositions[3];
    plat::math::Vector3 worldNormals[3];
    std::vector<std::uint32_t> texels;
    std::uint16_t indices[3] = {0, 0, 0};
    CGrObjectBase* owner = nullptr;
    CGrObjectXFileFrame* frame = nullptr;
    std::int32_t size = 0;
    PackNode* node = nullptr;
};

// One light of a lighting pass with its channels at the three corners of the face being lit.
struct LightmapLight {
    CLight* light = nullptr;
    int red[3] = {0, 0, 0};
    int green[3] = {0, 0, 0};
    int blue[3] = {0, 0, 0};
};

// A node of the ray-test tree: a square over x and z with its height narrowed to the objects
// below it. Only leaves hold objects.
struct RayTreeNode {
    std::unique_ptr<RayTreeNode> children[4];
    std::vector<CGrObjectBase*> objects;
    bool hasChildren = false;
    std::int32_t size = 0;
    plat::math::Vector3 boxMin, boxMax, centre;
};

// A rectangle of a packing tree; a node with children is never taken itself.
struct PackNode {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool free = true;
    std::unique_ptr<PackNode> children[2];
};

struct LightmapFrameStats {
    std::int32_t faces = 0, width = 0, height = 0;
    float area = 0;
    std::string name;
};

// One assembled object (kind 2 triangles, 6 X file, 1024 terrain frame).
struct LightmapStats {
    std::int32_t kind = 0, faces = 0, width = 0, height = 0;
    float area = 0;
    std::string name;
    std::vector<LightmapFrameStats> frames;
};

// A distinct lightmap texture being saved or just loaded.
struct LightmapTextureEntry {
    std::uint32_t width = 0, height = 0, dataSize = 0, format = 0, pitch = 0;
    std::uint32_t key = 0;
    std::string name;
    plat::gfx::Texture* texture = nullptr;
};

// Packing trees: a node made free with its rectangle; the children below a node dropped.
void InitPackNode(PackNode& node, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
void FreePackTree(PackNode& node);
// The free node of exactly w x h that the rectangle takes, splitting larger ones; null when
// nothing is left that large.
PackNode* PackTexture(PackNode& node, std::int32_t w, std::int32_t h);
// A face's square of size + 2 texels; the node is remembered in the face.
PackNode* PackFace(PackNode& node, LightmapFace& face);
// The face's grid into its square of a locked X8R8G8B8 texture, framed by its edge texels.
void CopyFaceIntoTexture(const LightmapFace& face, std::uint8_t* bits, std::int32_t pitch);
// The face's corners' lightmap coordinates made to address its place in a width x height
// texture, written at the offset of each corner vertex (vertices of the stride given).
void RemapFaceUVs(const LightmapFace& face, std::uint8_t* vertices, std::uint32_t stride,
                  std::uint32_t offset, std::uint32_t vertexCount, std::int32_t width, std::int32_t height);
// Whether a light gives texels colour and casts shadow rays (point, spot and directional lights).
bool LightmapLightServed(const CLight* light);
// The class of a face area in the log's histogram: 0 to 10, -1 for an area that is not a number.
int LightmapAreaClass(float area);
// Texels of a terrain lightmap along an extent: half the unit size per unit, truncated, as the
// next power of two (0 for less than one texel).
std::int32_t TerrainLightmapSide(float extent, std::int32_t unitSize);
// The mean of the channel (at the bit shift) over the texel and its neighbours inside the grid.
std::uint32_t AverageNeighbours(std::int32_t column, std::int32_t row, const std::uint32_t* texels,
                                std::int32_t width, std::int32_t height, int shift);

class CRadiosity {
public:
    // The calculator's settings, fixed when it is made (tests and benchmarks change them).
    struct Settings {
        bool TestAllObjects = false;
        std::int32_t LightmapDetail = 1;
        std::uint32_t AmbientColor = 0xff202020u;
        bool SoftShadows = true;
        bool BlurTexels = true;
        bool QuickShadowTest = true;
        bool SelfShadowing = false;
        bool CompressTextures = true;
        bool SizeFromArea = true;
        std::int32_t LightmapUnitSize = 32;
        std::int32_t LargestLightmapSize = 2048;
        std::int32_t SmallestLightmapSize = 4;
        bool MergeTextures = true;
        bool DetectTerrain = true;
        bool TreeUsesBoxes = true;
    };

    // LightmapDetail comes from the configuration when there is one.
    CRadiosity();
    ~CRadiosity();
    CRadiosity(const CRadiosity&) = delete;
    CRadiosity& operator=(const CRadiosity&) = delete;

    // Registers a triangle or X-file object with the side of its faces' texel grids (used when
    // the sizes do not come from the faces' areas; 0 leaves it unlit). A second registration of
    // the same object changes nothing.
    void AddObject(CGrObjectBase* object, std::int32_t size);
    // Forgets the registered objects; they keep their lightmaps.
    void ClearObjects();
    // A whole calculation, with or without shadow rays; always 0.
    int Calculate(bool shadows);
    // 0, or 67 when the file cannot be written (an old file of that name stays as it was).
    int SaveLightmaps(const std::string& fileName, bool compress);
    // 0; 68 when reading failed, 69 when there is no such file, 70 when it is not a lightmap file
    // or is damaged (then nothing is applied and one line says why).
    int LoadLightmaps(const std::string& fileName);

    // An X-file object of one top frame named "terrain" or with a mesh of 7200 faces; with
    // append its frame joins the terrain list.
    bool IsTerrainObject(CGrObjectBase* object, bool append);
    // The face grid side for a world area: sqrt(area) texels per unit, the next power of two,
    // within the smallest and largest size.
    std::int32_t LightmapSizeFromArea(float area) const;
    // Whether something blocks the light between the point and the light; the face's own object
    // counts only with SelfShadowing.
    bool IsShadowed(const plat::math::Vector3& point, const plat::math::Vector3& normal, const CLight* light,
                    const LightmapFace* face);

    // Called by the scene objects' and frames' destructors.
    void ForgetObject(CGrObjectBase* object);
    void ForgetFrame(CGrObjectXFileFrame* frame);

    // Read by the tests.
    const std::vector<CGrObjectBase*>& GetObjects() const { return m_objects; }
    const std::vector<CGrObjectXFileFrame*>& GetTerrainList() const { return m_terrainList; }
    const std::vector<CGrObjectXFileFrame*>& GetMergeList() const { return m_mergeList; }
    const std::vector<CGrObjectTriangles*>& GetTriangleList() const { return m_triangleList; }
    const std::vector<LightmapFace>& GetFaces() const { return m_faces; }
    const RayTreeNode& GetRayTreeRoot() const { return m_rayTreeRoot; }

    Settings m_settings;

    // The steps of a calculation, public for the tests and the benchmark.
    void CollectFaces();
    void BuildRayTree();
    void FreeRayTree(RayTreeNode& node);
    void CalculateObjects(bool shadows);
    void AssembleLightmaps();
    void CalculateTerrain(bool shadows);
    void WriteLightmapStats();

private:
    // Faces and lighting.
    bool CollectTriangleFaces(CGrObjectTriangles* object);
    void CollectXFileFaces(CGrObjectXFile* object);
    void CollectFrameFaces(CGrObjectXFileFrame* frame);
    std::size_t CollectLights();
    void LightFace(LightmapFace& face, bool shadows, const std::vector<std::uint8_t>& flags);

    // The ray-test tree.
    struct RayTreeCandidate;
    void BuildRayTreeNode(RayTreeNode& node, const std::vector<RayTreeCandidate>& candidates);
    static void InitRayTreeNode(RayTreeNode& node);
    bool CandidateInNode(const RayTreeCandidate& candidate, const RayTreeNode& node) const;
    // Whether `blocks` holds for an object of a leaf the ray passes.
    struct RayWalk;
    template <class Blocks> bool RayTreeBlocks(const RayTreeNode& node, const RayWalk& ray, Blocks& blocks);
    bool TrianglesBlockRay(const plat::math::Vector3& origin, const plat::math::Vector3& direction,
                           CGrObjectTriangles* object, const plat::math::Vector3& reference);
    bool XFileBlocksRay(const plat::math::Vector3& origin, const plat::math::Vector3& direction,
                        CGrObjectXFile* object, const plat::math::Vector3& reference);
    bool FrameBlocksRay(const plat::math::Vector3& origin, const plat::math::Vector3& direction,
                        CGrObjectXFileFrame* frame, const plat::math::Vector3& reference);

    // Packing and assembling.
    void AssembleTriangleObject(CGrObjectTriangles* object);
    void AssembleXFileObject(CGrObjectXFile* object);
    void AssembleFrame(CGrObjectXFileFrame* frame);
    // Packs `count` faces from the running face index into a texture whose sides start at
    // `start`; false when they do not fit into the largest size.
    bool PackFaces(std::uint32_t count, std::int32_t start, std::int32_t& width, std::int32_t& height,
                   std::vector<LightmapFace*>& sorted, PackNode& root);
    void MergeLightmaps();
    void FinishSharedTexture(plat::gfx::Texture* texture, const std::vector<CGrObjectXFileFrame*>& members,
                             bool compress);
    void CompressSingleLightmap(CGrObjectXFileFrame* frame);

    // The lightmap file.
    // The distinct textures the registered objects and frames hold, numbered from 1.
    void CollectSavedTextures(std::vector<LightmapTextureEntry>& table);
    // The textures of the last calculation's merge and triangle lists.
    void CollectLightmapTextures(std::vector<LightmapTextureEntry>& table);
    int ApplyLoadedLightmaps(const LightmapFileContents& contents);
    void ApplyToTriangles(CGrObjectTriangles* object, const LightmapObjectRecord& record,
                          const LightmapFileContents& contents);
    void ApplyToFrame(CGrObjectXFileFrame* frame, const LightmapObjectRecord& record, std::size_t& counter,
                      const LightmapFileContents& contents);

    void Log(const std::string& line);

    std::vector<CGrObjectBase*> m_objects;
    // The objects whose faces this calculation collected.
    std::vector<CGrObjectBase*> m_collected;
    std::vector<LightmapFace> m_faces;
    std::uint32_t m_faceIndex = 0;
    RayTreeNode m_rayTreeRoot;
    std::vector<CGrObjectXFileFrame*> m_mergeList;
    std::vector<CGrObjectTriangles*> m_triangleList;
    std::vector<LightmapTextureEntry> m_textureTable;
    std::vector<CGrObjectXFileFrame*> m_terrainList;
    std::vector<LightmapLight> m_lights;
    // The textures loaded for the file being read, by the key of their record.
    std::vector<std::pair<std::uint32_t, plat::gfx::Texture*>> m_loadedTextures;
    std::vector<LightmapStats> m_stats;
    LightmapStats m_currentStats;
    std::FILE* m_log = nullptr;
};

// The one calculator, made by the renderer.
extern CRadiosity* g_radiosity;

} // namespace graphic
