// Split collision maps: every frame mesh of a model is cut at the borders of the columns, rows
// and slabs it covers, the pieces become the attribute ranges of one merged mesh per frame, each
// drawn with a material of its own, and the occupied cells block their fields.
#include "core/console.h"
#include "core/string_helpers.h"
#include "renderer/graphic.h"
#include "scripts/scripts.h"
#include "world/abstract_object.h"
#include "world/collision_cells.h"
#include "world/model.h"

#include <algorithm>

namespace CCollision {

namespace {

using plat::math::Vector3;
using plat::mesh::Mesh;

// The pieces of every listed mesh by slot, and every mesh the cuts made (each released once at
// the end: the frames' own meshes are never among them).
class CPieces {
public:
    CPieces(std::size_t meshCount, std::size_t slotCount)
        : m_slots(meshCount, std::vector<Mesh*>(slotCount, nullptr)) {}
    ~CPieces() {
        for (Mesh* mesh : m_made)
            mesh->Release();
    }
    CPieces(const CPieces&) = delete;
    CPieces& operator=(const CPieces&) = delete;

    std::vector<Mesh*>& Slots(std::size_t mesh) { return m_slots[mesh]; }
    bool Occupied(std::size_t slot) const {
        return std::any_of(m_slots.begin(), m_slots.end(),
                           [slot](const std::vector<Mesh*>& slots) { return slots[slot] != nullptr; });
    }
    // Cuts m by the plane (given in world space, carried into the mesh's space) into the part
    // on or behind it and the rest; a failed cut throws the script error.
    void Cut(Mesh* m, const Vector3& p1, const Vector3& p2, const Vector3& p3,
             const plat::math::Matrix& toLocal, Mesh*& below, Mesh*& above) {
        const plat::math::Plane plane = plat::math::PlaneFromPoints(
            plat::math::Vec3TransformCoord(p1, toLocal), plat::math::Vec3TransformCoord(p2, toLocal),
            plat::math::Vec3TransformCoord(p3, toLocal));
        below = above = nullptr;
        if (const int result = graphic::SplitMeshByPlane(&below, &above, m, plane); result != 0)
            throw scripts::CScriptException(FormatText("Can't perform SplitMesh, error code:%X", result));
        for (Mesh* piece : {below, above})
            if (piece && piece != m)
                m_made.push_back(piece);
    }

private:
    std::vector<std::vector<Mesh*>> m_slots;
    std::vector<Mesh*> m_made;
};

// The cuts of one mesh across a run of planes: piece i goes to slot(i) and the rest after the
// last plane to slot(count). plane(i) gives the plane's three world points.
template <typename Plane, typename Slot>
void CutRun(CPieces& pieces, std::vector<Mesh*>& slots, Mesh* m, int count, const plat::math::Matrix& toLocal,
            Plane plane, Slot slot) {
    for (int i = 0; i < count && m; ++i) {
        Vector3 p[3];
        plane(i, p);
        Mesh *below = nullptr, *above = nullptr;
        pieces.Cut(m, p[0], p[1], p[2], toLocal, below, above);
        slots[slot(i)] = below;
        m = above;
    }
    if (m)
        slots[slot(count)] = m;
}

} // namespace

void collectFrameMeshes(std::vector<CFrameMesh>& list, graphic::CGrObjectXFileFrame* frame,
                        const std::string& parentPath) {
    const std::string path = parentPath.empty() ? frame->GetName() : parentPath + "/" + frame->GetName();
    if (frame->GetMesh()) {
        if (frame->m_worldDirty)
            frame->UpdateWorldMatrix();
        CFrameMesh entry;
        entry.mesh = frame->GetMesh();
        entry.path = path;
        if (!plat::math::MatrixInverse(&entry.toLocal, nullptr, frame->m_worldMatrix))
            entry.toLocal = plat::math::MatrixIdentity();
        list.push_back(std::move(entry));
    }
    for (graphic::CGrObjectXFileFrame* child : frame->GetChildren())
        collectFrameMeshes(list, child, path);
}

CCollisionMap* calculateSplitCollisionMap(std::int32_t id, float, float, float, float, float, float, float,
                                          graphic::CGrObjectXFile* grObject,
                                          abstractModel::CAbstractObject* object, std::int32_t flags) {
    if (id == 0)
        return nullptr;
    releaseCollisionMap(id, object);
    CCollisionMap& map = FindOrCreate(id);
    SetBoxFromBounds(map, grObject, flags);
    std::vector<CFrameMesh> list;
    for (graphic::CGrObjectXFileFrame* frame : grObject->GetFrames())
        collectFrameMeshes(list, frame, {});

    const int nx = map.SizeX(), ny = map.SizeLevels(), nz = map.SizeZ();
    const int ns = (ny + 1) / 2;
    // A model outside the grid covers no cell: nothing is cut or changed.
    if (nx == 0 || ny == 0 || nz == 0)
        return &map;
    const std::size_t count = static_cast<std::size_t>(nx) * nz * ns;
    const int x0 = map.x0, z0 = map.z0, l0 = map.level0;
    const auto fx = static_cast<float>(x0), fz = static_cast<float>(z0), fl = static_cast<float>(l0);
    CPieces pieces(list.size(), count);
    std::vector<Mesh*> merged(list.size(), nullptr);
    try {
        for (std::size_t m = 0; m < list.size(); ++m) {
            const CFrameMesh& entry = list[m];
            std::vector<Mesh*>& slots = pieces.Slots(m);
            graphic::DumpMesh(entry.mesh);
            // Columns: planes x = x0 + 1 ... x1, normals along +x.
            CutRun(
                pieces, slots, entry.mesh, nx - 1, entry.toLocal,
                [&](int i, Vector3* p) {
                    const float x = fx + static_cast<float>(i + 1);
                    p[0] = {x, fl, fz};
                    p[1] = {x, fl + 1, fz};
                    p[2] = {x, fl, fz + 1};
                },
                [](int i) { return static_cast<std::size_t>(i); });
            // Rows of each column: planes z = z0 + 1 ... z1, normals along +z.
            for (int xi = 0; xi < nx; ++xi) {
                Mesh* column = slots[static_cast<std::size_t>(xi)];
                if (!column)
                    continue;
                slots[static_cast<std::size_t>(xi)] = nullptr;
                CutRun(
                    pieces, slots, column, nz - 1, entry.toLocal,
                    [&](int i, Vector3* p) {
                        const float z = fz + static_cast<float>(i + 1);
                        p[0] = {fx, fl, z};
                        p[1] = {fx + 1, fl, z};
                        p[2] = {fx, fl + 1, z};
                    },
                    [&](int i) { return static_cast<std::size_t>(i) * nx + xi; });
            }
            // Slabs of each piece: planes at world height 2 (level0 + s), s = 1 ... ns - 1, normals
            // along +y; the part below plane s goes to slab s - 1, the rest to the last slab.
            for (int zi = 0; zi < nz && ns > 1; ++zi)
                for (int xi = 0; xi < nx; ++xi) {
                    const std::size_t first = static_cast<std::size_t>(zi) * nx + xi;
                    Mesh* piece = slots[first];
                    if (!piece)
                        continue;
                    slots[first] = nullptr;
                    CutRun(
                        pieces, slots, piece, ns - 1, entry.toLocal,
                        [&](int i, Vector3* p) {
                            const float y = 2.0f * (fl + static_cast<float>(i + 1));
                            p[0] = {fx, y, fz};
                            p[1] = {fx, y, fz + 1};
                            p[2] = {fx + 1, y, fz};
                        },
                        [&](int s) { return (static_cast<std::size_t>(s) * nz + zi) * nx + xi; });
                }
        }
        // Every cut is made before any frame changes.
        for (std::size_t m = 0; m < list.size(); ++m)
            if (const int result =
                    graphic::MergeMeshes(&merged[m], pieces.Slots(m).data(), static_cast<unsigned>(count));
                result != 0)
                throw scripts::CScriptException(
                    FormatText("Can't perform MergeMeshes, error code:%X", result));
    } catch (...) {
        for (Mesh* mesh : merged)
            if (mesh)
                mesh->Release();
        throw;
    }
    for (std::size_t m = 0; m < list.size(); ++m) {
        graphic::CGrObjectXFileFrame* frame = grObject->FindFrameByPath(list[m].path);
        if (!frame) {
            merged[m]->Release();
            continue;
        }
        plat::gfx::Material material{};
        std::string texture;
        frame->GetMaterial(1, material);
        frame->GetTextureName(1, texture);
        // The frame owns the merged mesh from now on (no cache name).
        frame->SetMesh(merged[m], {});
        frame->AllocateMaterials(static_cast<unsigned>(count));
        const std::vector<Mesh*>& slots = pieces.Slots(m);
        for (std::size_t k = 1; k <= count; ++k)
            if (slots[k - 1]) {
                const auto n = static_cast<unsigned>(k);
                frame->SetMaterial(n, material);
                frame->SetTexture(n, texture);
                frame->SetMaterialEnabled(n, true);
            }
    }
    for (int xi = 0; xi < nx; ++xi)
        for (int zi = 0; zi < nz; ++zi)
            for (int s = 0; s < ns; ++s) {
                const std::size_t slot = (static_cast<std::size_t>(s) * nz + zi) * nx + xi;
                const bool occupied = pieces.Occupied(slot);
                const int x = x0 + xi, level = l0 + s, z = z0 + zi;
                map.set(x, level, z, occupied ? 1 : 0);
                if (!occupied)
                    continue;
                if (abstractModel::CField* field = GridField(x, level, z)) {
                    BlockField(field);
                    if ((flags & kPutOnFields) && object)
                        field->AddObject(object);
                }
            }
    for (int z = map.z0; z <= map.z1; ++z) {
        std::string line;
        for (int x = map.x0; x <= map.x1; ++x)
            line += map.level0 == 0 && map.isSet(x, 0, z) ? '*' : '.';
        g_console->Print(line, false, true);
    }
    return &map;
}

} // namespace CCollision
