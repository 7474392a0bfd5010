/*
 * Holds the field grid and keeps its links, its search words and its list of stale fields in step
 * with each other. A level is appended as blocks of fields and link slots, and only then are its
 * links pointed at their neighbours, since wiring needs the target level to exist. Later changes
 * pass through the setters of links and fields, which mark the fields whose passable and wide bits
 * depend on them and rewrite the packed word that searches read. TakeStaleFields hands those marks
 * to the recomputation in link_walkability.cpp. Objects enter and leave through the fields, which
 * hold one reference per list entry.
 */
#include "world/model.h"

#include "world/abstract_object.h"
#include "world/visibility_rect.h"

#include <algorithm>
#include <numeric>

namespace abstractModel {

CModel* g_model = nullptr;

namespace {

// Direction 9 is odd as well but leads down, hence the bound.
bool IsDiagonal(int direction) {
    return direction < 8 && (direction & 1) != 0;
}

// The link types a builder gives, by kind of direction.
struct LinkTypes {
    int orthogonal;
    int diagonal;
    int vertical;
    int For(int direction) const {
        if (direction >= 8)
            return vertical;
        return IsDiagonal(direction) ? diagonal : orthogonal;
    }
};

constexpr LinkTypes kGroundTypes = {1, 2, 5};
constexpr LinkTypes kUpperTypes = {3, 4, 5};
// AddModelLevel uses these for the new level and for the one below it, so the former top level
// loses the types it was built with.
constexpr LinkTypes kAddedLevelTypes = {4, 6, 8};

// New links may be used by air units; on the ground only the way up is an air link.
int InitialLinkFlags(int level, int direction) {
    if (level == 0 && direction != kLinkUp)
        return kLinkPassable;
    return kLinkPassable | kLinkAir;
}

bool NeighbourOutside(const CModel& model, const CField& field, int direction) {
    if (direction == kLinkUp)
        return field.level + 1 >= model.levels;
    if (direction == kLinkDown)
        return field.level == 0;
    const int nx = field.x + kDirectionDx[direction];
    const int nz = field.z + kDirectionDz[direction];
    return nx < 0 || nx >= model.X || nz < 0 || nz >= model.Z;
}

CField* Neighbour(const CModel& model, const CField& field, int direction) {
    if (direction == kLinkUp)
        return model.Field(field.x, field.level + 1, field.z);
    if (direction == kLinkDown)
        return model.Field(field.x, field.level - 1, field.z);
    return model.Field(field.x + kDirectionDx[direction], field.level, field.z + kDirectionDz[direction]);
}

// Gives the field a link in every empty slot, then points each link at its neighbour with the
// builder's type, or empties the slot where the neighbour lies outside the grid.
void LinkField(CModel& model, CField& field, const LinkTypes& types) {
    // Only empty slots get fresh flags, so linking a level a second time keeps the bits its links
    // already have. This is also how a former top level gains its way up: that slot was emptied
    // while nothing lay above.
    for (int d = 0; d < kLinkCount; ++d) {
        if (!field.links[d]) {
            CLink* link = model.LinkSlot(field, d);
            link->owner = &field;
            // The link is not in its slot yet, so the setters find no direction for it and neither
            // mark nor sync anything.
            link->SetFlags(InitialLinkFlags(field.level, d));
            link->target = nullptr;
            link->SetType(0);
            field.links[d] = link;
        }
    }
    for (int d = 0; d < kLinkCount; ++d) {
        if (NeighbourOutside(model, field, d)) {
            // No stale mark is needed here: both builders append a level first, which makes every
            // field stale. The link's storage stays in the level's block and can be used again.
            field.links[d] = nullptr;
            continue;
        }
        field.links[d]->target = Neighbour(model, field, d);
        field.links[d]->SetType(types.For(d));
    }
    // SetType has synced the links that stayed; this pass also writes zero for the slots just
    // emptied, which no setter reported.
    for (int d = 0; d < kLinkCount; ++d)
        model.SyncSearchLink(field, d);
}

void LinkLevel(CModel& model, int level, const LinkTypes& types) {
    for (int x = 0; x < model.X; ++x)
        for (int z = 0; z < model.Z; ++z)
            LinkField(model, *model.Field(x, level, z), types);
}

} // namespace

// ---- CLink ----

void CLink::SetFlags(std::int32_t value) {
    // The new value is stored before anyone is told, because SyncSearchLink reads it back from the
    // link.
    const std::int32_t changed = flags ^ value;
    flags = value;
    if (!(changed & (kLinkPassable | kLinkAir | kLinkWide)) || !owner || !owner->model)
        return;
    // A link does not know its own direction, so it is looked up in the owner's slots; a link that
    // was taken out of its slot tells nobody.
    for (int d = 0; d < kLinkCount; ++d) {
        if (owner->links[d] != this)
            continue;
        // The air bit is not recomputed from the fields around, so a change from 0x1 to 0x3
        // rewrites the search word and marks nothing.
        if (changed & (kLinkPassable | kLinkWide))
            owner->model->LinkChanged(*this, d);
        owner->model->SyncSearchLink(*owner, d);
    }
}

// The type has no part in the passable and wide bits, so the search word is updated without a
// stale mark.
void CLink::SetType(int value) {
    type = value;
    if (!owner || !owner->model)
        return;
    for (int d = 0; d < kLinkCount; ++d)
        if (owner->links[d] == this)
            owner->model->SyncSearchLink(*owner, d);
}

// ---- CField ----

void CField::SetFlags(std::int32_t value) {
    const std::int32_t changed = flags ^ value;
    flags = value;
    if ((changed & (kFieldWalkable | kFieldNoFloor)) && model)
        model->FieldFlagsChanged(*this);
}

void CField::RemoveLink(int direction) {
    CLink* link = links[direction];
    if (!link)
        return;
    // The slot must be empty before the sync, which then writes a zero word. The link itself lives
    // on in the level's block, so LinkChanged can still read its owner.
    links[direction] = nullptr;
    if (model) {
        model->LinkChanged(*link, direction);
        model->SyncSearchLink(*this, direction);
    }
}

CField::~CField() {
    ClearObjects();
    visibilityRects.reset();
}

CVisibilityRects* CField::GetVisibilityRects() {
    if (!visibilityRects)
        visibilityRects = std::make_unique<CVisibilityRects>(this);
    return visibilityRects.get();
}

// There is no test for an object already present: a second call makes a second entry with its own
// reference, and RemoveObject takes back one entry at a time.
void CField::AddObject(CAbstractObject* object) {
    if (!objects)
        objects = std::make_unique<std::vector<CAbstractObject*>>();
    object->addField(this);
    if (object->flags & kObjectFloor) {
        objects->insert(objects->begin(), object);
        // Going through SetFlags marks the links that read the floor bit, if the bit was set until
        // now.
        SetFlags(flags & ~kFieldNoFloor);
    } else {
        objects->push_back(object);
    }
    object->addRef();
}

void CField::RemoveObject(CAbstractObject* object) {
    if (!objects)
        return;
    auto it = std::find(objects->begin(), objects->end(), object);
    if (it == objects->end())
        return;
    // The entry goes before the object is told, so a call back into the field no longer finds it
    // there. The reference is given up last, as the object may be deleted right after.
    objects->erase(it);
    object->removeField(this);
    object->release();
    if (!object->isReferenced())
        delete object;
}

void CField::ClearObjects() {
    if (!objects)
        return;
    // The list goes first, so that nothing an object does while leaving sees a half-empty one.
    std::unique_ptr<std::vector<CAbstractObject*>> leaving = std::move(objects);
    // The field has no list during this loop, so ForgetObject called from a dying object returns
    // at once and cannot disturb the iteration.
    for (CAbstractObject* object : *leaving) {
        object->removeField(this);
        object->release();
        if (!object->isReferenced())
            delete object;
    }
}

bool CField::HasObject(const CAbstractObject* object) const {
    return objects && std::find(objects->begin(), objects->end(), object) != objects->end();
}

CAbstractObject* CField::FindObjectByType(int type) const {
    if (!objects)
        return nullptr;
    // The first match in list order wins, so a floor object is found before any other object of
    // the same type.
    for (CAbstractObject* object : *objects)
        if (object->type == type)
            return object;
    return nullptr;
}

void CField::ForgetObject(const CAbstractObject* object) {
    if (!objects)
        return;
    auto it = std::find(objects->begin(), objects->end(), object);
    if (it != objects->end())
        objects->erase(it);
}

// Objects are told on every call, even when the value is the same, unlike SetEnabled, which
// returns early.
void CField::SetVisibility(float value) {
    visibility = value;
    if (!objects)
        return;
    // A copy: an object may leave the field while it is told.
    const std::vector<CAbstractObject*> told = *objects;
    for (CAbstractObject* object : told)
        object->onFieldVisibilityChanged(value, this);
}

void CField::SetEnabled(bool value) {
    if ((enabled != 0) == value)
        return;
    enabled = value ? 1 : 0;
    if (!objects)
        return;
    const std::vector<CAbstractObject*> told = *objects;
    for (CAbstractObject* object : told)
        object->onFieldEnabled(value);
}

// ---- CModel ----

CModel::CModel(int sizeX, int sizeZ) : X(sizeX), Z(sizeZ), m_lifetime(std::make_shared<int>(0)) {}

CModel::~CModel() {
    // Every object leaves while all fields still exist.
    for (int l = 0; l < levels; ++l)
        for (int x = 0; x < X; ++x)
            for (int z = 0; z < Z; ++z)
                Field(x, l, z)->ClearObjects();
}

void CModel::AppendLevel() {
    // Sizes below 1 make levels without fields.
    const std::size_t count =
        static_cast<std::size_t>(std::max(X, 0)) * static_cast<std::size_t>(std::max(Z, 0));
    Level level{std::make_unique<CField[]>(count), std::make_unique<CLink[]>(count * kLinkCount),
                std::make_unique<std::uint8_t[]>(count),
                std::make_unique<std::uint32_t[]>(count * kLinkCount)};
    for (int x = 0; x < X; ++x) {
        for (int z = 0; z < Z; ++z) {
            // Same x-major index as in Field: with X = 3 and Z = 4, field (2, 1) is entry 2 * 4 +
            // 1 = 9 of 12.
            CField& field = level.fields[static_cast<std::size_t>(x) * Z + z];
            field.model = this;
            field.x = x;
            field.level = levels;
            field.z = z;
        }
    }
    // Moving a Level moves only its pointers, so the addresses of existing fields and links
    // survive a growing vector.
    m_levels.push_back(std::move(level));
    ++levels;
    // Indexes of older fields stay valid, because the level is their most significant part and new
    // levels go on top.
    m_linkStale.resize(m_linkStale.size() + count);
    m_allLinksStale = true;
}

void CModel::SyncSearchLink(const CField& field, int direction) {
    std::uint32_t word = 0;
    if (const CLink* link = field.links[direction]) {
        // The qualified call reads the stored type without virtual dispatch. With type 5 and the
        // passable and air bits the word becomes 0x50 | 0x8 | 0x3 = 0x5B; a negative or too large
        // type is stored as kSearchTypeBeyond.
        const int type = link->CLink::GetType();
        const std::uint32_t stored = type >= 0 && static_cast<std::uint32_t>(type) < kSearchTypeBeyond
                                         ? static_cast<std::uint32_t>(type)
                                         : kSearchTypeBeyond;
        word = (static_cast<std::uint32_t>(link->GetFlags()) & (kLinkPassable | kLinkAir | kLinkWide)) |
               kSearchLinkExists | stored << kSearchTypeShift;
    }
    const std::size_t i = static_cast<std::size_t>(field.x) * Z + field.z;
    m_levels[static_cast<std::size_t>(field.level)].searchLinks[i * kLinkCount + direction] = word;
}

void CModel::MarkStale(int x, int level, int z) {
    // Callers pass neighbours without clipping them, so coordinates outside the grid are dropped
    // here. While everything is stale, single marks would add nothing.
    if (m_allLinksStale || !Contains(x, level, z))
        return;
    const int index = (level * X + x) * Z + z;
    std::uint8_t& mark = m_linkStale[static_cast<std::size_t>(index)];
    if (!mark) {
        mark = 1;
        m_staleFields.push_back(index);
    }
}

// The offsets are those of the reading window turned round: a field reads from -1 to 2, so a
// change at x = 5 concerns the fields at x = 3 to 6. At most 16 fields on the level and 9 on each
// adjacent one are marked.
void CModel::FieldFlagsChanged(const CField& field) {
    // On its own level a field's links and wide moves look one field back and two ahead; the
    // levels above and below look at it from one field around.
    for (int dx = -2; dx <= 1; ++dx)
        for (int dz = -2; dz <= 1; ++dz)
            MarkStale(field.x + dx, field.level, field.z + dz);
    for (int level : {field.level - 1, field.level + 1})
        for (int dx = -1; dx <= 1; ++dx)
            for (int dz = -1; dz <= 1; ++dz)
                MarkStale(field.x + dx, level, field.z + dz);
}

void CModel::LinkChanged(const CLink& link, int direction) {
    const CField& owner = *link.owner;
    MarkStale(owner.x, owner.level, owner.z);
    if (direction == kLinkUp || direction == kLinkDown)
        VerticalLinkChanged(owner);
}

// In a pass in grid order these three fields come before the owner, so their marks are kept for
// the next TakeStaleFields.
void CModel::VerticalLinkChanged(const CField& owner) {
    // A wide move up or down reads the vertical links of the other three fields of its square.
    MarkStale(owner.x - 1, owner.level, owner.z);
    MarkStale(owner.x, owner.level, owner.z - 1);
    MarkStale(owner.x - 1, owner.level, owner.z - 1);
}

// The marks are cleared before the caller recomputes anything, so fields marked during that work
// are collected anew for the next call.
std::vector<int> CModel::TakeStaleFields() {
    std::vector<int> stale;
    stale.swap(m_staleFields);
    for (int index : stale)
        m_linkStale[static_cast<std::size_t>(index)] = 0;
    if (m_allLinksStale) {
        stale.resize(m_linkStale.size());
        std::iota(stale.begin(), stale.end(), 0);
        m_allLinksStale = false;
        return stale;
    }
    // Grid order matters, because a wide move up or down reads links of other fields as their last
    // update left them.
    std::sort(stale.begin(), stale.end());
    return stale;
}

bool IsValidModelSize(int sizeX, int levelCount, int sizeZ) {
    if (sizeX < 1 || levelCount < 1 || sizeZ < 1)
        return false;
    return static_cast<std::int64_t>(sizeX) * levelCount * sizeZ <= kMaxFieldCount;
}

void BuildModel(int sizeX, int levelCount, int sizeZ) {
    DeleteModel();
    auto* model = new CModel(sizeX, sizeZ);
    g_model = model;
    for (int l = 0; l < levelCount; ++l)
        model->AppendLevel();
    // Linking waits until all levels exist; otherwise each level would find nothing above it and
    // lose its up links.
    for (int l = 0; l < levelCount; ++l)
        LinkLevel(*model, l, l == 0 ? kGroundTypes : kUpperTypes);
}

void AddModelLevel() {
    CModel* model = g_model;
    if (!model || model->levels < 1)
        return;
    model->AppendLevel();
    // The former top level is linked again so that it gets its way up to the new one; lower levels
    // keep their links and types.
    LinkLevel(*model, model->levels - 2, kAddedLevelTypes);
    LinkLevel(*model, model->levels - 1, kAddedLevelTypes);
}

void DeleteModel() {
    CModel* model = g_model;
    if (!model)
        return;
    // The objects leave while the grid is still the global one; then it goes.
    delete model;
    g_model = nullptr;
}

} // namespace abstractModel
