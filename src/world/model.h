#pragma once
// The tactical field grid: levels of X columns by Z rows of fields, each with up to ten directed
// links to its neighbours and the ordered list of world objects standing on it. There is one
// grid at a time, reached through g_model.
#include "core/core.h"
#include "world/visibility_rect.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace abstractModel {

class CAbstractObject;
class CField;
class CModel;

// Link directions: 0 to 7 counter-clockwise from +x (odd ones diagonal), 8 up, 9 down.
constexpr int kLinkCount = 10;
constexpr int kLinkUp = 8;
constexpr int kLinkDown = 9;
constexpr int kDirectionDx[kLinkCount] = {1, 1, 0, -1, -1, -1, 0, 1, 0, 0};
constexpr int kDirectionDz[kLinkCount] = {0, -1, -1, -1, 0, 1, 1, 1, 0, 0};

constexpr int OppositeDirection(int direction) {
    if (direction == kLinkUp)
        return kLinkDown;
    if (direction == kLinkDown)
        return kLinkUp;
    return (direction + 4) % 8;
}

// Field flags.
constexpr std::int32_t kFieldWalkable = 0x1;
constexpr std::int32_t kFieldNoFloor = 0x80;
// Link flags.
constexpr std::int32_t kLinkPassable = 0x1;
constexpr std::int32_t kLinkAir = 0x2;
constexpr std::int32_t kLinkWide = 0x4;
// World-object flag: the object is the floor of the fields it stands on.
constexpr std::int32_t kObjectFloor = 0x8;

// A link as a search reads it, kept by the grid beside the link: bits 0 to 2 are those of the
// link's flags (passable, air, wide), bit 3 is set where the field has the link, and the bits
// from kSearchTypeShift on hold its type, or kSearchTypeBeyond for a type that does not fit.
constexpr std::uint32_t kSearchLinkExists = 0x8;
constexpr int kSearchTypeShift = 4;
constexpr std::uint32_t kSearchTypeBeyond = 0x0FFFFFFF;

// The distance of a field that the last search did not reach.
constexpr std::int32_t kUnreached = 1 << 30;

class CLink : public COurObject {
public:
    CLink() = default;
    virtual int GetType() const { return type; }
    void SetType(int value);
    std::int32_t GetFlags() const { return flags; }
    // Bits 0 and 2 follow from the fields around: setting them by hand holds until the owner's
    // links are next recomputed, which the change asks for.
    void SetFlags(std::int32_t value);

    CField* owner = nullptr;
    CField* target = nullptr;

private:
    std::int32_t type = 0;
    // The recomputation writes the bits that it owns without asking for itself again.
    friend void UpdateFieldLinks(int x, int level, int z);
    std::int32_t flags = 0;
};

class CField : public COurObject {
public:
    explicit CField(CModel* owner = nullptr) : model(owner) {}
    const char* GetClassName() const override { return "abstractModel::CField"; }
    ~CField() override;
    CField(const CField&) = delete;
    CField& operator=(const CField&) = delete;

    // Puts the object on the field (floor objects in front) and gives it one reference.
    void AddObject(CAbstractObject* object);
    // Takes the first entry of the object off the field; deletes the object when nobody else
    // holds it.
    void RemoveObject(CAbstractObject* object);
    // Takes every object off the field, in list order, and frees the list.
    void ClearObjects();
    bool HasObject(const CAbstractObject* object) const;
    CAbstractObject* FindObjectByType(int type) const;
    // The list, or null when the field never had an object.
    const std::vector<CAbstractObject*>* GetObjects() const { return objects.get(); }
    // Drops the entry of an object being destroyed, without calling it back.
    void ForgetObject(const CAbstractObject* object);

    void SetVisibility(float value);
    float GetVisibility() const { return visibility; }
    void SetEnabled(bool value);
    bool IsEnabled() const { return enabled != 0; }

    std::int32_t GetFlags() const { return flags; }
    // A change of the walkable or floor bit marks the links that read them for recomputation.
    void SetFlags(std::int32_t value);
    // Empties a link slot; the links that looked at the link are recomputed before the next search.
    void RemoveLink(int direction);

    CModel* model;
    std::int32_t x = 0;
    std::int32_t level = 0;
    std::int32_t z = 0;
    // Null where there is no neighbour; the grid holds the links' storage.
    CLink* links[kLinkCount] = {};
    std::unique_ptr<std::vector<CAbstractObject*>> objects;

    // Scratch of the path finder: the bucket list, the search distance, the link through which
    // the search arrived and the direction a unit faces here.
    CField* bucketNext = nullptr;
    CField* bucketPrev = nullptr;
    std::int32_t distance = kUnreached;
    std::int32_t arrivalLink = 0;
    std::int32_t facing = 0;

    // The field's rectangles, made on first use.
    CVisibilityRects* GetVisibilityRects();

    float visibility = 1.0f;
    std::uint8_t enabled = 1;
    // Watcher numbers 0 to 63 that see this field, and that can shoot at it.
    std::uint64_t seenBy = 0;
    std::uint64_t shootTo = 0;
    // Null until the field first has rectangles.
    std::unique_ptr<CVisibilityRects> visibilityRects;

private:
    std::int32_t flags = kFieldWalkable;
};

class CModel : public COurObject {
public:
    // A grid of the sizes without levels yet.
    CModel(int sizeX, int sizeZ);
    const char* GetClassName() const override { return "abstractModel::CModel"; }
    ~CModel() override;
    CModel(const CModel&) = delete;
    CModel& operator=(const CModel&) = delete;

    // No bounds check: callers with coordinates from outside test Contains first.
    CField* Field(int x, int level, int z) const {
        return &m_levels[static_cast<std::size_t>(level)].fields[static_cast<std::size_t>(x) * Z + z];
    }
    bool Contains(int x, int level, int z) const {
        return x >= 0 && x < X && level >= 0 && level < levels && z >= 0 && z < Z;
    }
    int FieldCount() const { return X * levels * Z; }

    // Expires when the grid is deleted: holders of fields or of the grid test it before use,
    // since a later grid may be made at the same address.
    std::weak_ptr<const void> Lifetime() const { return m_lifetime; }

    // Appends a level of fresh fields (walkable, without links) on top; levels grows by one.
    void AppendLevel();
    // Which sides of the field its rects close (kClosedSide bits), kept by the field's rect
    // container: a vision pass reads them for every field round the watcher without visiting
    // the fields.
    std::uint8_t ClosedSides(int x, int level, int z) const {
        return m_levels[static_cast<std::size_t>(level)].closedSides[static_cast<std::size_t>(x) * Z + z];
    }
    void SetClosedSides(const CField& field, std::uint8_t sides) {
        m_levels[static_cast<std::size_t>(field.level)]
            .closedSides[static_cast<std::size_t>(field.x) * Z + field.z] = sides;
    }

    // Links whose passable and wide bits may no longer follow from the fields around them are
    // marked stale, and a search recomputes only those; a new grid (built or loaded) and an
    // added level have every field stale.
    // The field's walkable or floor bit changed: every field whose links read it.
    void FieldFlagsChanged(const CField& field);
    // Bits 0 or 2 of a link changed, or it went: its owner, and for a link up or down the fields
    // whose wide moves read it.
    void LinkChanged(const CLink& link, int direction);
    // The passable bit of the field's link up or down changed: the fields whose wide moves read it.
    void VerticalLinkChanged(const CField& owner);
    // The stale fields in grid order (level, x, z), as indexes (level * X + x) * Z + z; their
    // marks are cleared.
    std::vector<int> TakeStaleFields();

    // The search words of the field's ten link slots, in direction order.
    const std::uint32_t* SearchLinks(const CField& field) const {
        const std::size_t i = static_cast<std::size_t>(field.x) * Z + field.z;
        return &m_levels[static_cast<std::size_t>(field.level)].searchLinks[i * kLinkCount];
    }
    // Writes the search word of the field's link slot from the link, or empties it.
    void SyncSearchLink(const CField& field, int direction);

    // The storage of the field's link in the direction, whether the field uses it or not.
    CLink* LinkSlot(const CField& field, int direction) const {
        const std::size_t i = static_cast<std::size_t>(field.x) * Z + field.z;
        return &m_levels[static_cast<std::size_t>(field.level)].links[i * kLinkCount + direction];
    }

    std::int32_t X;
    std::int32_t levels = 0;
    std::int32_t Z;

private:
    // The fields of a level, x-major, and ten link slots per field, each in one block: a search
    // walks every field and link of the grid, and neighbours then lie close together.
    struct Level {
        std::unique_ptr<CField[]> fields;
        std::unique_ptr<CLink[]> links;
        std::unique_ptr<std::uint8_t[]> closedSides;
        // A search reads these instead of the links themselves, which lie ten cache lines apart.
        std::unique_ptr<std::uint32_t[]> searchLinks;
    };
    void MarkStale(int x, int level, int z);

    std::vector<Level> m_levels;
    std::shared_ptr<const void> m_lifetime;
    bool m_allLinksStale = true;
    // One mark per field, and the marked fields in the order they were marked.
    std::vector<std::uint8_t> m_linkStale;
    std::vector<int> m_staleFields;
};

// The one grid, or null.
extern CModel* g_model;

// The largest grid that BuildModel makes, in fields.
constexpr std::int64_t kMaxFieldCount = 1 << 20;
// Whether BuildModel accepts the sizes: each at least 1, at most kMaxFieldCount fields in all.
bool IsValidModelSize(int sizeX, int levelCount, int sizeZ);

// Replaces the global grid by a new one of the sizes (checked with IsValidModelSize by callers).
void BuildModel(int sizeX, int levelCount, int sizeZ);
// Adds a level on top of the global grid; nothing without a grid.
void AddModelLevel();
// Deletes the global grid; nothing without a grid.
void DeleteModel();

} // namespace abstractModel
