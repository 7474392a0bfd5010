// The collision-map table, the covered box of a model, the box and accurate builders, release and
// cell clearing.
#include "world/collision.h"

#include "core/console.h"
#include "renderer/graphic.h"
#include "world/abstract_object.h"
#include "world/collision_cells.h"
#include "world/link_walkability.h"
#include "world/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace CCollision {

CCollisionTable* g_collisionTable = nullptr;

namespace {

using abstractModel::CField;
using abstractModel::CModel;
using plat::math::Vector3;

// Only FindOrCreate comes through here. findCollisionMap reads the global pointer itself, so a
// mere lookup never creates the table.
CCollisionTable& Table() {
    if (!g_collisionTable)
        g_collisionTable = new CCollisionTable();
    return *g_collisionTable;
}

// The casts make a negative value huge: against a range of 2 to 5, -1 becomes 4294967295 and fails
// the upper test.
bool Unsigned(int value, int first, int last) {
    return static_cast<std::uint32_t>(value) >= static_cast<std::uint32_t>(first) &&
           static_cast<std::uint32_t>(value) <= static_cast<std::uint32_t>(last);
}

} // namespace

// Indexing the table inserts a null pointer for a new id, which is filled at once, so the caller
// gets a record with an empty box and no cells. The record lives on the heap, so the reference
// survives later insertions.
CCollisionMap& FindOrCreate(std::int32_t id) {
    std::unique_ptr<CCollisionMap>& map = Table().maps[id];
    if (!map)
        map = std::make_unique<CCollisionMap>();
    return *map;
}

int FloorCell(float value) {
    // Far beyond every grid, and still an int; not-a-number lies below everything.
    constexpr float kFar = 1.0e9f;
    // The negated test also catches not-a-number, for which every comparison is false. Converting
    // such a value, or one beyond int, would be undefined.
    if (!(value > -kFar))
        return -static_cast<int>(kFar);
    if (value > kFar)
        return static_cast<int>(kFar);
    return static_cast<int>(std::floor(value));
}

// Differs from FloorCell below zero: -0.5 becomes 0 here and -1 there.
int TruncateCell(float value) {
    constexpr float kFar = 1.0e9f;
    if (!(value > -kFar))
        return -static_cast<int>(kFar);
    if (value > kFar)
        return static_cast<int>(kFar);
    return static_cast<int>(value);
}

// Contains is asked before the field is looked up, so callers can pass cell numbers outside the
// grid, including the far values of FloorCell.
CField* GridField(int x, int level, int z) {
    CModel* grid = abstractModel::g_model;
    return grid && grid->Contains(x, level, z) ? grid->Field(x, level, z) : nullptr;
}

// The flag changes before the links are recomputed, so that the recomputation works from the new
// state. FreeField keeps the same order.
void BlockField(CField* field) {
    field->SetFlags(field->GetFlags() & ~abstractModel::kFieldWalkable);
    abstractModel::UpdateFieldAndNeighbourLinks(field->x, field->level, field->z);
}

void FreeField(CField* field) {
    field->SetFlags(field->GetFlags() | abstractModel::kFieldWalkable);
    abstractModel::UpdateFieldAndNeighbourLinks(field->x, field->level, field->z);
}

void GridSizes(int& x, int& levels, int& z) {
    const CModel* grid = abstractModel::g_model;
    x = grid ? grid->X : 0;
    levels = grid ? grid->levels : 0;
    z = grid ? grid->Z : 0;
}

bool CCollisionMap::InBox(int x, int level, int z) const {
    return Unsigned(x, x0, x1) && Unsigned(level, level0, level1) && Unsigned(z, z0, z1);
}

bool CCollisionMap::isSet(int x, int level, int z) const {
    if (!cells || !InBox(x, level, z))
        return false;
    // Cells are stored by level, then z, then x, and set must use the same formula. In a box of x
    // 2 to 4, z 1 to 2 and levels 0 to 1, cell (3, 1, 2) has index (1 * 2 + 1) * 3 + 1 = 10 of 12
    // cells.
    const std::size_t i =
        (static_cast<std::size_t>(level - level0) * SizeZ() + (z - z0)) * SizeX() + (x - x0);
    return cells[i] != 0;
}

void CCollisionMap::set(int x, int level, int z, std::uint8_t value) {
    // The array is sized from the box as it is now and starts out zeroed, so the box has to be set
    // before the first write.
    if (!cells)
        cells = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(SizeX()) * SizeLevels() * SizeZ());
    if (!InBox(x, level, z))
        return;
    const std::size_t i =
        (static_cast<std::size_t>(level - level0) * SizeZ() + (z - z0)) * SizeX() + (x - x0);
    cells[i] = value;
}

void CCollisionMap::SetBox(int firstX, int firstLevel, int firstZ, int lastX, int lastLevel, int lastZ) {
    x0 = firstX;
    level0 = firstLevel;
    z0 = firstZ;
    x1 = lastX;
    level1 = lastLevel;
    z1 = lastZ;
    // The old cells were laid out for the old box and would be indexed wrongly under the new one.
    // No field is freed here: whoever replaces a box releases the map first.
    cells.reset();
}

CCollisionMap* findCollisionMap(std::int32_t id) {
    if (!g_collisionTable)
        return nullptr;
    auto it = g_collisionTable->maps.find(id);
    return it == g_collisionTable->maps.end() ? nullptr : it->second.get();
}

void calculateFieldBounds(float first[3], float last[3], graphic::CGrObjectXFile* object,
                          std::int32_t flags) {
    // The local box is read just below, so pending changes to the bounds have to be worked out
    // first.
    if (object->m_boundsDirty)
        object->UpdateBounds();
    // Two opposite corners are carried into world space. A turn can swap which of them is lower on
    // an axis, so the spans below take the minimum and maximum.
    const Vector3 a = plat::math::Vec3TransformCoord(object->GetLocalBoxMin(), object->m_worldMatrix);
    const Vector3 b = plat::math::Vec3TransformCoord(object->GetLocalBoxMax(), object->m_worldMatrix);
    int sizeX, levels, sizeZ;
    GridSizes(sizeX, levels, sizeZ);
    const bool trim = !(flags & kWholeCells);
    // The first and last cell along x or z.
    auto span = [trim](float low, float high, int size, float& firstCell, float& lastCell) {
        // With trimming, a model from 2.97 to 5.03 covers cells 3 to 4, as it reaches only 0.03
        // into cells 2 and 5. With kWholeCells it covers 2 to 5.
        int c0 = low < 0 ? 0 : FloorCell(low);
        if (trim && low - static_cast<float>(c0) > 0.95f && c0 < size)
            ++c0;
        int c1 = high < 0 ? 0 : FloorCell(high);
        // Comparing with c0 keeps a span lying inside one cell, such as 2.01 to 2.04, from being
        // trimmed away.
        if (trim && high - static_cast<float>(c1) < 0.05f && c1 >= c0 + 1)
            --c1;
        // Only the last cell is clamped. On a grid of 10, a model from 12.5 to 14.5 gives 12 to 9,
        // which the size methods report as empty.
        if (c1 >= size)
            c1 = size - 1;
        firstCell = static_cast<float>(c0);
        lastCell = static_cast<float>(c1);
    };
    span(std::min(a.x, b.x), std::max(a.x, b.x), sizeX, first[0], last[0]);
    span(std::min(a.z, b.z), std::max(a.z, b.z), sizeZ, first[2], last[2]);
    // A level is 2 world units high, so heights are halved. A model from 0 to 4.1 gives 0 to 2.05,
    // and the trim below drops level 2, leaving levels 0 to 1. This trim applies whatever the
    // flags say.
    const float minL = std::min(a.y, b.y) * 0.5f, maxL = std::max(a.y, b.y) * 0.5f;
    int l0 = minL < 0 ? 0 : FloorCell(minL);
    if (minL - static_cast<float>(l0) > 0.9f)
        ++l0;
    if (l0 >= levels)
        l0 = levels - 1;
    int l1 = maxL < 0 ? 0 : FloorCell(maxL);
    if (maxL - static_cast<float>(l1) < 0.1f && l1 >= l0 + 1)
        --l1;
    // A flat model can have its first level trimmed past its last: heights 1.9 to 1.96 give 0.95
    // to 0.98, so l0 is 1 and l1 is 0. Raising l1 keeps one level.
    if (l1 < l0)
        l1 = l0;
    if (l1 >= levels)
        l1 = levels - 1;
    first[1] = static_cast<float>(l0);
    last[1] = static_cast<float>(l1);
}

void SetBoxFromBounds(CCollisionMap& map, graphic::CGrObjectXFile* object, std::int32_t flags) {
    float first[3], last[3];
    calculateFieldBounds(first, last, object, flags);
    map.SetBox(static_cast<int>(first[0]), static_cast<int>(first[1]), static_cast<int>(first[2]),
               static_cast<int>(last[0]), static_cast<int>(last[1]), static_cast<int>(last[2]));
}

// Marks the axis-aligned box around the turned footprint, not the turned shape itself. A 2 by 2
// footprint at x = 5 turned by 45 degrees reaches from about 3.59 to 6.41 and so takes columns 3
// to 6.
CCollisionMap* calculateBoxCollisionMap(std::int32_t id, float x, float level, float z, float rotation,
                                        float sizeX, float, float sizeZ,
                                        abstractModel::CAbstractObject* object, std::int32_t flags) {
    if (id == 0)
        return nullptr;
    // Has to come before SetBox, which drops the old cells: they are the only record of which
    // fields to make walkable again.
    releaseCollisionMap(id, object);
    const plat::math::Matrix turn = plat::math::MatrixRotationY(rotation);
    // The corners lie symmetrically about the origin, so the largest coordinate is never negative
    // and 0 will do as a start for the maxima.
    float minX = 1e20f, minZ = 1e20f, maxX = 0, maxZ = 0;
    for (int i = -1; i <= 1; i += 2)
        for (int j = -1; j <= 1; j += 2) {
            const Vector3 corner = plat::math::Vec3TransformCoord(
                {static_cast<float>(i) * sizeX / 2, 0, static_cast<float>(j) * sizeZ / 2}, turn);
            minX = std::min(minX, corner.x);
            maxX = std::max(maxX, corner.x);
            minZ = std::min(minZ, corner.z);
            maxZ = std::max(maxZ, corner.z);
        }
    CCollisionMap& map = FindOrCreate(id);
    int sizeXCells, levels, sizeZCells;
    GridSizes(sizeXCells, levels, sizeZCells);
    auto span = [](float low, float high, int size, int& c0, int& c1) {
        c0 = low < 0 ? 0 : FloorCell(low);
        if (low - static_cast<float>(c0) > 0.95f && c0 < size)
            ++c0;
        // Unlike in calculateFieldBounds, a negative end stays negative: a footprint from -3 to
        // -1.5 gives 0 to -2, so the loops below mark nothing instead of column 0.
        c1 = FloorCell(high);
        if (high - static_cast<float>(c1) < 0.05f && c1 >= c0 + 1)
            --c1;
        if (c1 >= size)
            c1 = size - 1;
    };
    int x0, x1, z0, z1;
    span(minX + x, maxX + x, sizeXCells, x0, x1);
    span(minZ + z, maxZ + z, sizeZCells, z0, z1);
    const int l = TruncateCell(level);
    map.SetBox(x0, l, z0, x1, l, z1);
    // Either bit alone turns blocking off. The cells are then written as 0 and the fields keep
    // their flags, but the object can still be put on them.
    const bool blocks = !(flags & (kNoBlocking | kNoBlockingToo));
    for (int cz = z0; cz <= z1; ++cz)
        for (int cx = x0; cx <= x1; ++cx) {
            // Cells beyond the grid are left out.
            CField* field = GridField(cx, l, cz);
            if (!field)
                continue;
            map.set(cx, l, cz, blocks ? 1 : 0);
            if (blocks)
                BlockField(field);
            if ((flags & kPutOnFields) && object)
                field->AddObject(object);
        }
    return &map;
}

// Reduces each face to its centre in world space and marks the cell holding it, so a large face
// marks one cell, not all those it crosses. Frames whose buffers cannot be locked are reported and
// skipped, and the rest still count.
CCollisionMap* calculateAccCollisionMap(std::int32_t id, float, float, float, float, float, float, float,
                                        graphic::CGrObjectXFile* grObject,
                                        abstractModel::CAbstractObject* object, std::int32_t flags) {
    if (id == 0)
        return nullptr;
    releaseCollisionMap(id, object);
    CCollisionMap& map = FindOrCreate(id);
    SetBoxFromBounds(map, grObject, flags);
    bool added = false;
    for (const std::string& path : grObject->GetFrameNames()) {
        graphic::CGrObjectXFileFrame* frame = grObject->FindFrameByPath(path);
        if (!frame || frame->GetName().find("nocollision") != std::string::npos || !frame->GetMesh())
            continue;
        plat::mesh::Mesh* mesh = frame->GetMesh();
        const std::uint32_t faces = mesh->GetNumFaces(), vertexCount = mesh->GetNumVertices();
        const std::uint32_t stride = mesh->GetNumBytesPerVertex();
        // The face centres are transformed with this matrix, so it must be current before the
        // loop.
        if (frame->m_worldDirty)
            frame->UpdateWorldMatrix();
        void* vertexData = nullptr;
        void* indexData = nullptr;
        if (plat::mesh::Failed(mesh->LockVertexBuffer(plat::mesh::LOCK_READONLY, &vertexData))) {
            g_console->Print("CCollision::calculateAccCollisionMap Can't lock mesh vertices", false, true);
            continue;
        }
        if (plat::mesh::Failed(mesh->LockIndexBuffer(plat::mesh::LOCK_READONLY, &indexData))) {
            // The vertex lock is already held at this point and has to be given back before the
            // frame is skipped.
            mesh->UnlockVertexBuffer();
            g_console->Print("CCollision::calculateAccCollisionMap Can't lock mesh indices", false, true);
            continue;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(vertexData);
        auto position = [&](std::uint32_t i) {
            Vector3 p;
            // The position is read from the first bytes of the vertex, whatever else the stride
            // covers. Copying avoids relying on the buffer's alignment.
            std::memcpy(&p, bytes + static_cast<std::size_t>(i) * stride, sizeof p);
            return p;
        };
        for (std::uint32_t f = 0; f < faces; ++f) {
            const std::uint32_t i0 = mesh->GetIndex(f, 0), i1 = mesh->GetIndex(f, 1),
                                i2 = mesh->GetIndex(f, 2);
            // An index past the vertex count would read outside the locked buffer.
            if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
                continue;
            Vector3 c = (position(i0) + position(i1)) + position(i2);
            c = plat::math::Vec3TransformCoord(c * 0.33333334f, frame->m_worldMatrix);
            const int cx = FloorCell(c.x), cl = FloorCell(c.y * 0.5f), cz = FloorCell(c.z);
            if (!map.InBox(cx, cl, cz))
                continue;
            // Offsets inside the cell: fx and fz run from 0 to 1, fy from 0 to 2 because of the
            // level height. A centre at y = 3.4 lies on level 1 with fy = 1.4.
            const float fx = c.x - static_cast<float>(cx), fy = c.y - 2.0f * static_cast<float>(cl),
                        fz = c.z - static_cast<float>(cz);
            if (!(flags & kWholeCells)) {
                // Centres near a cell's border are ignored, so a wall running along the border
                // does not mark the cells beside it.
                if (!(fx >= 0.15f && fx <= 0.85f && fz >= 0.15f && fz <= 0.85f))
                    continue;
                // For blocking maps, faces near the bottom or top of a level do not count: a floor
                // face at height 0.1 leaves its field walkable.
                if ((flags & kBlockWalking) && !(fy >= 0.5f && fy <= 1.8f))
                    continue;
            }
            // Many faces can share a cell. Remembering whether it was marked before lets only the
            // first of them add the object.
            const bool wasSet = map.isSet(cx, cl, cz);
            if (!wasSet)
                map.set(cx, cl, cz, 1);
            if ((flags & kPutOnFields) && !wasSet && object)
                if (CField* field = GridField(cx, map.level0, cz)) {
                    field->AddObject(object);
                    added = true;
                }
            // Testing the walkable bit spares the link update for each further face in a field
            // already blocked.
            if (flags & kBlockWalking)
                if (CField* field = GridField(cx, cl, cz);
                    field && (field->GetFlags() & abstractModel::kFieldWalkable))
                    BlockField(field);
        }
        mesh->UnlockIndexBuffer();
        mesh->UnlockVertexBuffer();
    }
    // The flag also stays false when kPutOnFields is missing or there is no object, so those maps
    // mark their first cell too, whatever the faces gave.
    if (!added)
        // The first cell stands for the whole object, when it lies in the grid.
        if (CField* field = GridField(map.x0, map.level0, map.z0);
            field && map.InBox(map.x0, map.level0, map.z0)) {
            map.set(map.x0, map.level0, map.z0, 1);
            if ((flags & kPutOnFields) && object)
                field->AddObject(object);
        }
    return &map;
}

// Undoes the marked cells only, so a second call finds no cells and returns at once. The object is
// deleted at the end if the fields held its last references; a caller that goes on using it, as
// the builders do, needs a reference of its own.
void releaseCollisionMap(std::int32_t id, abstractModel::CAbstractObject* object) {
    CCollisionMap* map = findCollisionMap(id);
    if (!map || !map->cells)
        return;
    // Our own reference keeps the object alive through the loop; an object nobody holds any
    // more (it is being destroyed) is not touched.
    const bool held = object && object->isReferenced();
    if (held)
        object->addRef();
    for (int l = map->level0; l <= map->level1; ++l)
        for (int z = map->z0; z <= map->z1; ++z)
            for (int x = map->x0; x <= map->x1; ++x) {
                if (!map->isSet(x, l, z))
                    continue;
                CField* field = GridField(x, l, z);
                if (!field)
                    continue;
                // Cleared first, so that the object's leaving the field finds nothing more to give.
                map->set(x, l, z, 0);
                FreeField(field);
                if (held)
                    field->RemoveObject(object);
            }
    map->cells.reset();
    if (held) {
        object->release();
        if (!object->isReferenced())
            delete object;
    }
}

void clearCollisionCell(std::int32_t id, const abstractModel::CField* field) {
    CCollisionMap* map = findCollisionMap(id);
    if (!map || !field)
        return;
    // The cell is all that remembers what the map took from the field, so the field gets it back
    // now: a later release no longer sees the cell.
    const bool wasSet = map->isSet(field->x, field->level, field->z);
    map->set(field->x, field->level, field->z, 0);
    // Without this test, a field blocked for another reason would become walkable although this
    // map never marked it. The field is looked up again by its coordinates because the parameter
    // is const.
    if (wasSet)
        if (CField* own = GridField(field->x, field->level, field->z))
            FreeField(own);
}

void deleteAllCollisionMaps() {
    if (g_collisionTable)
        g_collisionTable->maps.clear();
}

void ShutdownCollisionMaps() {
    delete g_collisionTable;
    // With the pointer null, lookups find nothing and the next builder starts a new table.
    g_collisionTable = nullptr;
}

} // namespace CCollision
