/*
 * Keeps a mesh in step with a set of script-visible properties. The constructor creates the
 * properties, runs the init function and does a first update(). Later property changes set
 * m_dirty, and m_reload when it is the file name, and the work waits for update(). That loads the
 * mesh if needed, pushes position, scale and rotation into it, and then either works out collision
 * map, shadow and bounds from the placed mesh or gives them back. The mesh, the shadow id and the
 * collision map belong to the object until its destructor. GetFloorY() stands apart: it reads the
 * properties directly and needs no mesh.
 */
#include "objects/xfile.h"

#include "datafiles/datafiles.h"
#include "objects/floor_rect.h"
#include "renderer/graphic.h"
#include "services/services.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace game {

namespace {

// Hands the value back so that the constructor can keep a pointer to the very value the property
// holds; the other methods read that pointer instead of looking the property up by name.
scripts::CValue* Add(scripts::CScriptObject& object, const char* name, scripts::CValue* value, bool notify) {
    object.addProperty(name, value, notify, false);
    return value;
}
scripts::CValue* AddFloat(scripts::CScriptObject& object, const char* name, float value, bool notify = true) {
    return Add(object, name, scripts::g_valuePool->newFloat(value), notify);
}
scripts::CValue* AddInt(scripts::CScriptObject& object, const char* name, int value) {
    return Add(object, name, scripts::g_valuePool->newInt(value), true);
}
scripts::CValue* AddBool(scripts::CScriptObject& object, const char* name, bool value, bool notify = true) {
    return Add(object, name, scripts::g_valuePool->newBool(value), notify);
}
// Returns the vector itself, not the value wrapped round it, so load() and placeOnFields() can
// call set() on it directly.
scripts::C3DVector* AddVector(scripts::CScriptObject& object, const char* name) {
    auto* vector = new scripts::C3DVector(0, 0, 0);
    object.addProperty(name, scripts::g_valuePool->newObject(vector), false, false);
    return vector;
}

// Writes a property value in place, without notification.
void SetFloat(scripts::CValue* target, float value) {
    const scripts::CFloatValue source(value);
    target->assign(source);
}

// Quarter turns of a floor rectangle's corners.
void TurnCorners(float rotationY, float& x1, float& z1, float& x2, float& z2) {
    constexpr float kTwoPi = 6.2831855f;
    constexpr double kPi = 3.14159265358979323846;
    // Adding a turn first brings angles from minus one turn upward into the range 0 to 2 pi. Only
    // the nearest quarter counts: a model at 30 degrees keeps its corners as they are, one at 50
    // degrees is treated as turned by 90.
    const double a = std::fmod(static_cast<double>(rotationY) + kTwoPi, static_cast<double>(kTwoPi));
    const auto turn = [&](auto f) {
        f(x1, z1);
        f(x2, z2);
    };
    // At pi / 2 the second case applies and the corner (1, 2) becomes (2, -1). The pair copies
    // both old coordinates before tie writes them back, so neither is overwritten too early.
    // Angles that fit no case leave the corners alone.
    if (a < 0 || (a > 5 * kPi / 4 && a <= 7 * kPi / 4))
        turn([](float& x, float& z) { std::tie(x, z) = std::pair(-z, x); });
    else if (a > kPi / 4 && a <= 3 * kPi / 4)
        turn([](float& x, float& z) { std::tie(x, z) = std::pair(z, -x); });
    else if (a > 3 * kPi / 4 && a <= 5 * kPi / 4)
        turn([](float& x, float& z) { std::tie(x, z) = std::pair(-x, -z); });
}

// The bits of "xflag" that place the model.
constexpr int kAccurateMap = 0x1;
constexpr int kBoxMap = 0x2;
constexpr int kBoxMapOrAccurate = 0x4;
constexpr int kPutOnFields = 0x8;
constexpr int kSplitMap = 0x400;
constexpr int kBoxMapToo = 0x800;

} // namespace

CXFile::CXFile(const std::string& initFunction) : CAbstractObject(0, 0) {
    m_x = AddFloat(*this, "x", 0.0f);
    m_y = AddFloat(*this, "y", 0.0f);
    m_z = AddFloat(*this, "z", 0.0f);
    m_otm = AddInt(*this, "otm", 0);
    m_sizeX = AddFloat(*this, "sizeX", 0.0f);
    m_sizeY = AddFloat(*this, "sizeY", 0.0f);
    m_sizeZ = AddFloat(*this, "sizeZ", 0.0f);
    // Placeholders until load() writes the real extents of the mesh. They are added without
    // notification because they are results, not settings.
    m_originalSizeX = AddFloat(*this, "originalSizeX", 1.0f, false);
    m_originalSizeY = AddFloat(*this, "originalSizeY", 1.0f, false);
    m_originalSizeZ = AddFloat(*this, "originalSizeZ", 1.0f, false);
    m_corner1 = AddVector(*this, "corner1");
    m_corner2 = AddVector(*this, "corner2");
    m_transformedCorner1 = AddVector(*this, "transformedCorner1");
    m_transformedCorner2 = AddVector(*this, "transformedCorner2");
    m_rotationX = AddFloat(*this, "rotationX", 0.0f);
    m_rotationY = AddFloat(*this, "rotationY", 0.0f);
    m_rotationZ = AddFloat(*this, "rotationZ", 0.0f);
    m_fileName = Add(*this, "fileName", scripts::g_valuePool->newString(""), true);
    m_shadowFileName = Add(*this, "shadowFileName", scripts::g_valuePool->newString(""), true);
    m_shaderFileName = Add(*this, "shaderFileName", scripts::g_valuePool->newString(""), true);
    m_objectId = AddInt(*this, "objectId", 0);
    m_shadowSizeFactor = AddFloat(*this, "shadowSizeFactor", 1.0f);
    m_transparent = AddBool(*this, "transparent", false, false);
    m_visible = AddBool(*this, "visible", true);
    m_xflag = AddInt(*this, "xflag", 0);
    m_floorRects =
        Add(*this, "floorRects",
            scripts::g_valuePool->newList(new scripts::CListWrapper(new scripts::ValueList())), true);
    m_storeInGroup = AddInt(*this, "storeInGroup", 1);
    m_dynamicLightmap = AddBool(*this, "dynamicLightmap", false);
    m_doNotBatch = AddBool(*this, "doNotBatch", false);
    EnterAllocatedUnit(this);
    // Set before the init function runs, so that the update following it does a full load and
    // placement.
    m_dirty = m_reload = m_fieldEnabled = true;
    try {
        // Its own, even for the derived classes: the object is still a CXFile here.
        CXFile::callInitFunction(initFunction);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the registration and the mesh are
        // undone here by hand before the error goes on to the caller.
        LeaveAllocatedUnit(this);
        if (m_mesh && graphic::g_graphic)
            graphic::g_graphic->DeleteGrObject(m_mesh);
        m_mesh = nullptr;
        throw;
    }
}

CXFile::~CXFile() {
    LeaveAllocatedUnit(this);
    if (m_mesh && graphic::g_graphic)
        graphic::g_graphic->DeleteGrObject(m_mesh);
    m_mesh = nullptr;
    // No field holds the object any more, so the release takes it off none.
    CCollision::releaseCollisionMap(getObjectId(), this);
    if (m_shadowId != -1)
        CTerrainShadows::deleteShadow(m_shadowId);
}

// During construction the virtual update() resolves to CXFile's own version, so the update of a
// derived class does not run from here; such a class has to start its own.
void CXFile::callInitFunction(const std::string& name) {
    CallInitFunction(this, name);
    update();
}

int CXFile::getObjectId() const {
    return m_objectId->toInt();
}

// Only the file name asks for a new mesh. "transparent" and "storeInGroup" are read in load()
// alone, so a change to them shows at the next load.
void CXFile::onPropertySet(const std::string& name, scripts::CValue*) {
    m_dirty = true;
    if (CStringHashCompare::Equal(name, "fileName"))
        m_reload = true;
}

void CXFile::removeField(abstractModel::CField* field) {
    CAbstractObject::removeField(field);
    CCollision::clearCollisionCell(getObjectId(), field);
}

// The flag is remembered as well as applied, since update() combines it with "visible" again and a
// mesh loaded later needs it too.
void CXFile::onFieldEnabled(bool enabled) {
    m_fieldEnabled = enabled;
    if (m_mesh)
        m_mesh->m_shown = m_visible->toBool() && enabled;
}

void CXFile::onFieldVisibilityChanged(float visibility, abstractModel::CField* field) {
    if (!m_mesh)
        return;
    // Without a split map the whole mesh takes one colour, so the field that changed does not
    // matter.
    if (!(m_xflag->toInt() & kSplitMap)) {
        m_mesh->SetColor(visibility, visibility, visibility, visibility);
        return;
    }
    // Example: a map starting at level 0, z 5, x 10 with SizeX 4 and SizeZ 3, and a field at level
    // 1, z 6, x 12, give ((1 * 3) + 1) * 4 + 2 + 1 = 19.
    const CCollision::CCollisionMap* map = CCollision::findCollisionMap(getObjectId());
    if (!map || !field)
        return;
    // The split map's pieces: one material per covered cell, counted from 1, in the order of
    // its slots (columns within rows within slabs).
    const int n = ((field->level - map->level0) * map->SizeZ() + (field->z - map->z0)) * map->SizeX() +
                  (field->x - map->x0) + 1;
    // A field lying before the start of the map can give zero or less, which must not be turned
    // into an unsigned material number.
    if (n > 0)
        m_mesh->SetFrameMaterialColor("*", static_cast<unsigned>(n), visibility, visibility, visibility, 1.0f);
}

void CXFile::load() {
    if (m_mesh)
        graphic::g_graphic->DeleteGrObject(m_mesh);
    // Cleared at once, because both the return for an empty name and the exception below would
    // otherwise leave a pointer to the deleted mesh.
    m_mesh = nullptr;
    const std::string fileName = m_fileName->toString();
    if (fileName.empty())
        return;
    int group = graphic::ValidateGroupId(m_storeInGroup->toInt());
    // Transparent models move to an alpha group: the after-fog group has its own, cursors stay
    // where they are, and the rest go to GROUP_ALPHA.
    if (m_transparent->toBool() && group != graphic::GROUP_GAME_CURSORS)
        group = group == graphic::GROUP_AFTER_FOG ? graphic::GROUP_AFTER_FOG_A : graphic::GROUP_ALPHA;
    m_mesh = graphic::g_graphic ? graphic::g_graphic->CreateXFileObject(group, fileName, true) : nullptr;
    if (!m_mesh)
        throw COurException("Can't load xfile " + fileName);
    // Reached only with a mesh, so after a failure or an empty name the mark stays and the next
    // update tries to load again.
    m_reload = false;
    const plat::math::Vector3 low = m_mesh->GetLocalBoxMin(), high = m_mesh->GetLocalBoxMax();
    SetFloat(m_originalSizeX, high.x - low.x);
    SetFloat(m_originalSizeY, high.y - low.y);
    SetFloat(m_originalSizeZ, high.z - low.z);
    m_corner1->set(low.x, low.y, low.z);
    m_corner2->set(high.x, high.y, high.z);
}

void CXFile::placeOnFields() {
    const int xflag = m_xflag->toInt();
    const int id = getObjectId();
    // The old registration is dropped before the new map is calculated for the current position.
    if (xflag & kPutOnFields)
        Unregister();
    const float x = m_x->toFloat(), y = m_y->toFloat(), z = m_z->toFloat();
    const float rotationY = m_rotationY->toFloat();
    const float sizeX = m_sizeX->toFloat(), sizeY = m_sizeY->toFloat(), sizeZ = m_sizeZ->toFloat();
    float first[3] = {}, last[3] = {};
    // The first match wins. For example 0x401 gives a split map, 0x1 or 0xC an accurate one, 0x2,
    // 0x800 or 0x4 alone a box, and 0x8 alone no map.
    if ((xflag & kAccurateMap) && (xflag & kSplitMap)) {
        CCollision::calculateSplitCollisionMap(id, x, y, z, rotationY, sizeX, sizeY, sizeZ, m_mesh, this, xflag);
    } else if ((xflag & kAccurateMap) || ((xflag & kBoxMapOrAccurate) && (xflag & kPutOnFields))) {
        CCollision::calculateAccCollisionMap(id, x, y, z, rotationY, sizeX, sizeY, sizeZ, m_mesh, this, xflag);
    } else if (xflag & (kBoxMap | kBoxMapToo | kBoxMapOrAccurate)) {
        CCollision::calculateFieldBounds(first, last, m_mesh, xflag);
        // The bounds include their last field, hence the + 1: fields 3 to 6 span 3 to 7 and have
        // their middle at 5.
        CCollision::calculateBoxCollisionMap(id, (first[0] + last[0] + 1) / 2, first[1], (first[2] + last[2] + 1) / 2,
                                             rotationY, sizeX, sizeY, sizeZ, this, xflag);
    }
    const std::string shadow = m_shadowFileName->toString();
    if (!shadow.empty()) {
        CCollision::calculateFieldBounds(first, last, m_mesh, xflag);
        // Half the height is the level, at two units a level. The id returned replaces the old one
        // and is needed later to delete the decal.
        m_shadowId = CTerrainShadows::drawShadow(m_shadowId, static_cast<int>(first[1] * 0.5f),
                                                 (first[0] + last[0] + 1) / 2, (first[2] + last[2] + 1) / 2,
                                                 -rotationY, sizeX, sizeZ, m_shadowSizeFactor->toFloat(), shadow,
                                                 false, xflag);
    }
    if (abstractModel::g_model) {
        // Calculated again because the branches above fill the bounds only for some flags.
        CCollision::calculateFieldBounds(first, last, m_mesh, xflag);
        m_transformedCorner1->set(first[0], first[1], first[2]);
        m_transformedCorner2->set(last[0], last[1], last[2]);
    }
}

void CXFile::hide() {
    // Only a model that was shown has a map and a shadow to give back.
    if (!m_mesh->m_shown)
        return;
    if (m_xflag->toInt() & (kAccurateMap | kBoxMap))
        CCollision::releaseCollisionMap(getObjectId(), this);
    if (!m_shadowFileName->toString().empty()) {
        CTerrainShadows::deleteShadow(m_shadowId);
        // Back to "no decal", so that the destructor does not delete it a second time.
        m_shadowId = -1;
    }
}

void CXFile::update() {
    if (!m_dirty)
        return;
    if (m_reload) {
        load();
        if (!m_mesh)
            return;
    }
    if (!m_mesh) {
        m_dirty = false;
        return;
    }
    // The mesh gets its full transform before placeOnFields(), which measures the mesh and would
    // otherwise work with the old place and size.
    m_mesh->SetPosition(m_x->toFloat(), m_y->toFloat(), m_z->toFloat());
    m_mesh->SetShaderName(m_shaderFileName->toString());
    const float sizes[3] = {m_sizeX->toFloat(), m_sizeY->toFloat(), m_sizeZ->toFloat()};
    const plat::math::Vector3 low = m_mesh->GetLocalBoxMin(), high = m_mesh->GetLocalBoxMax();
    const float extents[3] = {high.x - low.x, high.y - low.y, high.z - low.z};
    float scale[3] = {1, 1, 1};
    // Three zero sizes mean the natural size. Once one is nonzero all three count: a model 4 wide
    // with sizeX 2 gets scale 0.5, and a size left at 0 flattens its axis. An axis without extent
    // keeps scale 1 to avoid dividing by zero.
    if (sizes[0] != 0 || sizes[1] != 0 || sizes[2] != 0)
        for (int i = 0; i < 3; ++i)
            scale[i] = extents[i] != 0 ? sizes[i] / extents[i] : 1.0f;
    m_mesh->SetScale(scale[0], scale[1], scale[2]);
    m_mesh->SetRotation(m_rotationX->toFloat(), m_rotationY->toFloat(), m_rotationZ->toFloat());
    m_mesh->m_keepOrientation = m_otm->toInt() != 0;
    if (graphic::CGrObjectXFileAnimator* animator = m_mesh->GetAnimator())
        animator->Update();
    if (m_visible->toBool())
        placeOnFields();
    else
        hide();
    // Must follow hide(), which reads the previous value to learn whether the model was shown.
    m_mesh->m_shown = m_visible->toBool() && m_fieldEnabled;
    m_mesh->m_noBatching = m_doNotBatch->toBool();
    if (m_dynamicLightmap->toBool() && graphic::g_vertexLighter)
        graphic::g_vertexLighter->LightObject(m_mesh);
    // Cleared last, so an exception on the way leaves the object dirty and the next update repeats
    // the whole step.
    m_dirty = false;
}

// Starts from the object's own height and lets each rectangle under the point raise it, so where
// several overlap the highest wins.
float CXFile::GetFloorY(float px, int level, float pz) const {
    const float x = m_x->toFloat(), y = m_y->toFloat(), z = m_z->toFloat();
    const float dx = px - x, dz = pz - z;
    float result = y;
    const scripts::CListWrapper* list =
        m_floorRects->getType() == scripts::VT_LIST ? m_floorRects->toList() : nullptr;
    if (list && list->values)
        for (const scripts::CValue* element : *list->values) {
            const auto* rect = element->getType() == scripts::VT_OBJECT
                                   ? dynamic_cast<const CFloorRect*>(element->toObject())
                                   : nullptr;
            if (!rect)
                throw scripts::CScriptException("Spatny typ objektu pri pretypovani 3");
            auto [x1, y1, z1, x2, y2, z2] = rect->GetCorners();
            TurnCorners(m_rotationY->toFloat(), x1, z1, x2, z2);
            // Orders the corners by z and swaps all three coordinates together, so each height
            // stays with its corner. The order of x that results tells which way the slope runs.
            if (z2 < z1) {
                std::swap(x1, x2);
                std::swap(y1, y2);
                std::swap(z1, z2);
            }
            // The bounds are strict: a point exactly on an edge is outside, and a rectangle
            // without depth in z never matches, which keeps z2 - z1 below from being zero.
            if (!(z1 < dz && dz < z2))
                continue;
            // With x rising the height runs along x: from (0, height 0) to (4, height 2), dx = 1
            // gives 0.5. With x falling it runs along z instead. A quarter turn switches between
            // the two: corners (0, 0) and (4, 4) turned by pi / 2 are sorted into (4, -4) and (0,
            // 0).
            if (x2 > x1) {
                if (x1 < dx && dx < x2)
                    result = std::max(result, y + y1 + (dx - x1) * (y2 - y1) / (x2 - x1));
            } else if (x2 < dx && dx < x1) {
                result = std::max(result, y + y1 + (dz - z1) * (y2 - y1) / (z2 - z1));
            }
        }
    return std::max(result, static_cast<float>(level) * 2.0f);
}

} // namespace game
