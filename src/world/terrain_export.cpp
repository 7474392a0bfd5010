// The terrain written out as ordinary models: every block of 15 by 15 fields of a level becomes a
// binary X file with one material and one texture atlas, and a new X-file script object placed
// where the block lies.
#include "core/console.h"
#include "core/file_system.h"
#include "core/string_helpers.h"
#include "platform/mesh/mesh_geometry.h"
#include "platform/mesh/x_mesh_writer.h"
#include "renderer/graphic.h"
#include "world/game_object_classes.h"
#include "world/terrain.h"

#include <algorithm>
#include <set>
#include <utility>

namespace game {

namespace {

using graphic::MeshVertex;
using plat::math::Vector3;

// 16-bit indices: (q + 1)² · 225 vertices fit up to this quality.
constexpr int kMaxExportQuality = 16;

// One block's texture atlas, released when it goes.
struct CAtlas {
    // Holds one reference. ExportBlock may exchange the texture for a converted copy, and must
    // release the old one itself when it does.
    plat::gfx::Texture* texture = nullptr;
    ~CAtlas() { plat::gfx::SafeRelease(texture); }
};

// The block's temporary mesh object, deleted when it goes.
struct CBlockMesh {
    graphic::CGrObjectTriangles* object = nullptr;
    ~CBlockMesh() {
        if (object && graphic::g_graphic)
            graphic::g_graphic->DeleteGrObject(object);
    }
};

// Script values made so far, given back unless the list is handed on.
struct CResultList {
    // Owned until the pointer is set to null, which is how Export hands the list to its caller. An
    // exception on the way releases the objects made so far.
    scripts::ValueList* values = new scripts::ValueList();
    ~CResultList() {
        if (values) {
            scripts::ReleaseValues(*values);
            delete values;
        }
    }
};

// A property that was never set counts as 0.
float Number(const scripts::CValue* value) {
    return value ? value->toFloat() : 0.0f;
}

} // namespace

// Exports the part of the given box that lies on the terrain and returns one object per block
// written, in a list the caller owns. When a block fails the exception releases the objects
// already made, but files written for earlier blocks stay on disk.
scripts::ValueList* CTerrain::Export(const std::string& name, int x0, int level0, int z0, int sizeX,
                                     int levelCount, int sizeZ) {
    const int q = MeshQuality();
    // Quality 16 gives 17² · 225 = 65025 vertices, quality 17 would give 72900.
    if (q > kMaxExportQuality)
        throw COurException(
            FormatText("Can't export terrain of quality %d, the most is %d.", q, kMaxExportQuality));
    // The folder keeps its trailing backslash so that a file name can be appended directly:
    // "maps\a\b" splits into "maps\a\" and "b". Without a backslash the folder is empty.
    const std::size_t slash = name.rfind('\\');
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    EnsureSubdivided();
    CResultList result;
    std::vector<MeshVertex> vertices;
    std::vector<std::uint16_t> indices;
    // Room for a full block, kept from block to block. With q = 4 that is 5625 vertices and 21600
    // indices.
    vertices.reserve(static_cast<std::size_t>(q + 1) * (q + 1) * kTerrainBlock * kTerrainBlock);
    indices.reserve(static_cast<std::size_t>(q) * q * 2 * 3 * kTerrainBlock * kTerrainBlock);
    // Widened before adding, so that a large start and size cannot overflow an int.
    const std::int64_t xEnd = std::int64_t{x0} + sizeX, zEnd = std::int64_t{z0} + sizeZ;
    // Blocks wholly before the terrain are passed over, keeping their alignment with the box.
    auto firstBlock = [](int start) {
        std::int64_t first = start;
        // A start of -20 becomes -5, so that block covers -5 to 9 and its negative fields are
        // skipped later. A start of -30 becomes 0.
        if (first < 0)
            first += kTerrainBlock * ((-first) / kTerrainBlock);
        return first;
    };
    for (std::int64_t level = std::max<std::int64_t>(level0, 0);
         level < std::min<std::int64_t>(std::int64_t{level0} + levelCount, levels); ++level)
        for (std::int64_t zc = firstBlock(z0); zc < zEnd && zc < Z; zc += kTerrainBlock)
            for (std::int64_t xc = firstBlock(x0); xc < xEnd && xc < X; xc += kTerrainBlock)
                ExportBlock(static_cast<int>(xc), static_cast<int>(level), static_cast<int>(zc), x0, level0,
                            z0, static_cast<int>(std::min<std::int64_t>(xEnd, X)),
                            static_cast<int>(std::min<std::int64_t>(zEnd, Z)), folder, base, name, vertices,
                            indices, *result.values);
    scripts::ValueList* list = result.values;
    // Takes the list away from the guard, which would otherwise release it on return.
    result.values = nullptr;
    return list;
}

// Exports one block in stages: collect its textures, save the atlas, build the geometry, optimise
// and save the mesh, then make the script object. The atlas comes before the geometry because the
// vertices need the tiles' places in it. The two vectors are only working space lent by Export.
void CTerrain::ExportBlock(int xc, int level, int zc, int x0, int level0, int z0, int xEnd, int zEnd,
                           const std::string& folder, const std::string& base, const std::string& name,
                           std::vector<MeshVertex>& vertices, std::vector<std::uint16_t>& indices,
                           scripts::ValueList& result) {
    const int q = MeshQuality();
    const int half = q / 2;
    const float fq = static_cast<float>(q);
    auto exported = [&](int x, int z) { return x >= 0 && z >= 0 && x < xEnd && z < zEnd; };
    // A terrain without flags has no drawn quarters, so none of its blocks are exported.
    auto maskOf = [&](int x, int z) { return flags.empty() ? 0 : GetFlag(x, level, z) & 0x0F; };

    // The distinct (texture, orientation) pairs, by name and then orientation.
    std::set<std::pair<std::string, int>> textures;
    bool drawn = false;
    for (int z = zc; z < std::min(zc + kTerrainBlock, zEnd); ++z)
        for (int x = xc; x < std::min(xc + kTerrainBlock, xEnd); ++x) {
            if (!exported(x, z))
                continue;
            const TerrainCell cell = GetTextureCell(x, level, z);
            if (cell.name.empty())
                continue;
            // A textured field counts here even if all its quarters are hidden, so the atlas may
            // hold a tile that no vertex uses. The set keeps each pair once.
            textures.emplace(cell.name, cell.orientation);
            drawn = drawn || maskOf(x, z) != 0;
        }
    // A block without a drawn field makes no files and no object.
    if (textures.empty() || !drawn)
        return;

    std::vector<CTextureAtlas::AtlasTile> tiles;
    for (const auto& [texture, orientation] : textures) {
        CTextureAtlas::AtlasTile tile;
        tile.rotation = orientation;
        tile.textureName = texture;
        tiles.push_back(tile);
    }
    CAtlas atlas;
    // Any result other than 0 is a failure. The tiles are kept after this call, because their uv
    // values are read when the vertices are made.
    if (!g_textureManager ||
        g_textureManager->CombineTextures(tiles.data(), static_cast<int>(tiles.size()), &atlas.texture) !=
            0 ||
        !atlas.texture)
        throw COurException("Can't combine terrain textures.");
    plat::gfx::Texture* copy = nullptr;
    // The conversion may fail without harm to the export, in which case the atlas is saved in the
    // format it has. On success the old texture is released before the copy takes its place in the
    // guard.
    if (g_textureManager->CopyTexture(atlas.texture, &copy, plat::image::FMT_X8R8G8B8) == 0 && copy) {
        atlas.texture->Release();
        atlas.texture = copy;
    }
    // Offsets from the box and not from the terrain, used for file names and positions alike. With
    // x0 = 10, the block at xc = 25 gets 15.
    const int bl = level - level0, bx = xc - x0, bz = zc - z0;
    const std::string textureFile = FormatText("%s%d_%d_%d.dds", base.c_str(), bl, bx, bz);
    if (g_textureManager->SaveTextureToFile(folder + textureFile, atlas.texture, plat::image::FMT_UNKNOWN) !=
        0)
        throw COurException("Can't save texture " + folder + textureFile);

    // Heights relative to the level's floor; missing points and points under it lie on it.
    const float floor = 2.0f * static_cast<float>(level);
    vertices.clear();
    indices.clear();
    for (int lz = 0; lz < kTerrainBlock; ++lz)
        for (int lx = 0; lx < kTerrainBlock; ++lx) {
            const int x = xc + lx, z = zc + lz;
            if (x < 0 || z < 0 || x >= X || z >= Z || !exported(x, z))
                continue;
            const TerrainCell cell = GetTextureCell(x, level, z);
            int mask = maskOf(x, z);
            if (cell.name.empty() || mask == 0)
                continue;
            // The pair was collected in the first pass, so it is normally found. The fallback
            // spans the whole atlas.
            const auto it = std::find_if(tiles.begin(), tiles.end(), [&](const CTextureAtlas::AtlasTile& t) {
                return t.textureName == cell.name && t.rotation == cell.orientation;
            });
            // The tile's rectangle is read from two opposite corners, the first and third pairs of
            // uv.
            const float u0 = it == tiles.end() ? 0 : it->uv[0], v0 = it == tiles.end() ? 0 : it->uv[1];
            const float u1 = it == tiles.end() ? 1 : it->uv[4], v1 = it == tiles.end() ? 1 : it->uv[5];
            // Skipped fields add no vertices, so a field's first index must come from the current
            // size and not from its place in the block.
            const auto first = static_cast<int>(vertices.size());
            for (int j = 0; j <= q; ++j)
                for (int i = 0; i <= q; ++i) {
                    const int xq = x * q + i, zq = z * q + j;
                    MeshVertex v;
                    v.x = static_cast<float>(lx) + static_cast<float>(i) / fq;
                    // On level 2 the floor is at 4, so a point at 4.5 is written as 0.5. The
                    // level's height returns as the object's y position below.
                    v.y = GetSubPoint(xq, level, zq).y - floor;
                    v.z = static_cast<float>(lz) + static_cast<float>(j) / fq;
                    if (v.y < 0) {
                        g_console->PrintfNoRefresh("Warning: invalid point coordinates (%d,%d,%d) (%f,%f,%f)",
                                                   xq, level, zq, v.x, v.y, v.z);
                        v.y = 0;
                    }
                    const float si = static_cast<float>(i) / fq, sj = static_cast<float>(j) / fq;
                    // For orientations 1 and 3 u follows z and v follows x; for the others it is
                    // the reverse. With u0 = 0.5, u1 = 1, q = 4 and j = 2, orientation 1 gives u =
                    // 0.75.
                    if (cell.orientation == 1 || cell.orientation == 3) {
                        v.u = u0 + sj * (u1 - u0);
                        v.v = v0 + si * (v1 - v0);
                    } else {
                        v.u = u0 + si * (u1 - u0);
                        v.v = v0 + sj * (v1 - v0);
                    }
                    // The normal from the four neighbours one sub-step away; beyond the terrain's
                    // inner sub-points the floor, and a missing point takes the vertex's height.
                    auto neighbour = [&](bool inside, int nxq, int nzq) {
                        if (!inside)
                            return 0.0f;
                        const float absolute = GetSubPoint(nxq, level, nzq).y;
                        // Using the vertex's own height makes the ground look level towards a
                        // missing point, so a hole does not tilt the normal.
                        return absolute < 0 ? v.y : absolute - floor;
                    };
                    const float step = 1.0f / fq;
                    const Vector3 p{v.x, v.y, v.z};
                    const Vector3 a{v.x - step, neighbour(xq >= 2, xq - 1, zq), v.z};
                    const Vector3 b{v.x, neighbour(zq <= Z * q - 3, xq, zq + 1), v.z + step};
                    const Vector3 c{v.x + step, neighbour(xq <= X * q - 3, xq + 1, zq), v.z};
                    const Vector3 d{v.x, neighbour(zq >= 2, xq, zq - 1), v.z - step};
                    // The neighbours are taken in turn round the vertex: -x, +z, +x, -z. Keeping
                    // this order for all four products makes each normal point up; on flat ground
                    // each is (0, 1, 0).
                    const Vector3 n1 = plat::math::Vec3Normalize(plat::math::Vec3Cross(a - p, b - p));
                    const Vector3 n2 = plat::math::Vec3Normalize(plat::math::Vec3Cross(b - p, c - p));
                    const Vector3 n3 = plat::math::Vec3Normalize(plat::math::Vec3Cross(c - p, d - p));
                    const Vector3 n4 = plat::math::Vec3Normalize(plat::math::Vec3Cross(d - p, a - p));
                    const Vector3 n = plat::math::Vec3Normalize((n1 + n2 + n3 + n4) * 0.25f);
                    v.nx = n.x;
                    v.ny = n.y;
                    v.nz = n.z;
                    vertices.push_back(v);
                }
            // With q = 1 half is 0 and only bit 8 would be tested. This stands after the test for
            // an empty mask, so a wholly hidden field is still left out, while GetGeometry draws
            // it at this quality.
            if (q == 1)
                mask = 15;
            for (int r = 0; r < q; ++r)
                for (int c = 0; c < q; ++c) {
                    // The same division into quarters as in GetGeometry, with rows along z and
                    // columns along x.
                    const int quarter = r < half ? (c < half ? 1 : 2) : (c < half ? 4 : 8);
                    if (!(mask & quarter))
                        continue;
                    const int b = first + r * (q + 1);
                    // With q = 4, first = 25, r = 1 and c = 2, b is 30 and the triangles are 32,
                    // 37, 33 and 33, 37, 38.
                    for (int index :
                         {b + c, b + q + 1 + c, b + c + 1, b + c + 1, b + q + 1 + c, b + q + 2 + c})
                        indices.push_back(static_cast<std::uint16_t>(index));
                }
        }

    CBlockMesh block;
    // The renderer's object is needed only for the mesh inside it; the guard deletes it on each
    // way out. Without a renderer the mesh stays null and the export throws.
    if (graphic::g_graphic)
        block.object = graphic::g_graphic->CreateTrianglesObject(
            graphic::GROUP_TREE, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
            static_cast<int>(indices.size() / 3), folder + textureFile, false);
    plat::mesh::Mesh* mesh = block.object ? block.object->GetMesh() : nullptr;
    if (!mesh)
        throw COurException("Can't create the mesh of terrain block " + textureFile);
    // Three entries per face, one for each edge.
    std::vector<std::uint32_t> adjacency(static_cast<std::size_t>(mesh->GetNumFaces()) * 3);
    std::vector<std::uint32_t> optimised(adjacency.size());
    mesh->ConvertPointRepsToAdjacency(nullptr, adjacency.data());
    mesh->OptimizeInplace(plat::mesh::MESHOPT_COMPACT | plat::mesh::MESHOPT_ATTRSORT |
                              plat::mesh::MESHOPT_VERTEXCACHE,
                          adjacency.data(), optimised.data(), nullptr, nullptr);
    void* data = nullptr;
    if (plat::mesh::Failed(mesh->LockVertexBuffer(plat::mesh::LOCK_READONLY, &data)))
        throw COurException("Can't lock vertex buffer.");
    Vector3 low, high;
    // The positions are read from the start of each vertex, stepping by the vertex size. The box
    // is taken from the final vertices and gives the object its size below.
    plat::mesh::ComputeBoundingBox(static_cast<const Vector3*>(data), mesh->GetNumVertices(),
                                   mesh->GetNumBytesPerVertex(), &low, &high);
    mesh->UnlockVertexBuffer();
    // Optimising may reorder faces, so the adjacency is computed again from the final mesh before
    // it is saved.
    mesh->ConvertPointRepsToAdjacency(nullptr, adjacency.data());

    const std::string meshFile = FormatText("%s%d_%d_%d.x", name.c_str(), bl, bx, bz);
    // Serves the error message, and is the place written to only when there is no file system.
    const std::string path = (g_fileSystem ? g_fileSystem->GetRootPath() : std::string()) + "\\" + meshFile;
    plat::mesh::ExtendedMaterial material;
    material.material.diffuse = {Number(r), Number(g), Number(b), Number(a)};
    material.material.ambient = material.material.diffuse;
    material.material.specular = {0, 0, 0, 0};
    material.material.emissive = {Number(emissiveR), Number(emissiveG), Number(emissiveB), 0};
    material.material.power = 0;
    // The bare name, without the folder, because the texture is saved in the same folder as the
    // mesh.
    material.textureFilename = textureFile;
    // Written through the file layer's form of the name, so that reads find it again.
    const std::string diskPath = g_fileSystem ? g_fileSystem->GetDiskPath(ToLower(meshFile)) : path;
    if (plat::mesh::Failed(plat::mesh::SaveMeshToX(diskPath, mesh, adjacency.data(), &material, 1,
                                                   plat::mesh::XFILE_FORMAT_BINARY)))
        throw COurException("Can't save xfile " + path);

    // A flat block has no height, and a size of 0 is replaced by 1.
    auto size = [](float extent) { return extent == 0 ? 1.0f : extent; };
    scripts::CValuePool* pool = scripts::g_valuePool;
    // The holder keeps the object until it is complete and passes it to the list at the end.
    scripts::ValueHolder object(pool->newObject(abstractModel::GameObjectClasses().NewXFile()));
    scripts::CScriptObject* xfile = object->toObject();
    xfile->setProperty("fileName", pool->newString(meshFile));
    xfile->setProperty("x", pool->newFloat(static_cast<float>(bx)));
    // Block level 1 is placed at 2.03. The extra 0.03 equals the height of the border's upper edge
    // in SetBorder.
    xfile->setProperty("y", pool->newFloat(2.0f * static_cast<float>(bl) + 0.03f));
    xfile->setProperty("z", pool->newFloat(static_cast<float>(bz)));
    xfile->setProperty("sizex", pool->newFloat(size(high.x - low.x)));
    xfile->setProperty("sizey", pool->newFloat(size(high.y - low.y)));
    xfile->setProperty("sizez", pool->newFloat(size(high.z - low.z)));
    result.push_back(object.release());
}

} // namespace game
