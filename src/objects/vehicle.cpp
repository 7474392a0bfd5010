/*
 * Keeps a vehicle's mesh in step with its script properties. Setting a property only marks the
 * vehicle dirty; update later does the work once, loading the mesh if needed, placing it, scaling
 * it to the wanted size and lighting it. Placement goes one of two ways: placeOnWheels tilts the
 * body to the floor under four wheel points, while placePlainly takes height and tilt from the
 * properties. Both lay the terrain shadow as well. The placing methods use the mesh unchecked, so
 * they may only be reached through the test in update.
 */
#include "objects/vehicle.h"

#include "core/core.h"
#include "renderer/graphic.h"
#include "services/services.h"

#include <cmath>

namespace game {

namespace {

// The single-precision values of the angles, compared and added in double precision.
constexpr double kQuarterPi = 0.7853981852531433;
constexpr double kHalfPi = 1.5707963705062866;
constexpr double kPi = 3.1415927410125732;
constexpr double kThreeHalvesPi = 4.71238899230957;
constexpr double kTwoPi = 6.2831854820251465;

constexpr std::uint32_t kShadowFlags = 0x20;

// Returns the value it added, so that the member can keep pointing at the property's value.
scripts::CValue* Add(scripts::CScriptObject& object, const char* name, scripts::CValue* value) {
    object.addProperty(name, value, true, false);
    return value;
}
scripts::CValue* AddFloat(scripts::CScriptObject& object, const char* name, float value) {
    return Add(object, name, scripts::g_valuePool->newFloat(value));
}
scripts::CValue* AddBool(scripts::CScriptObject& object, const char* name, bool value) {
    return Add(object, name, scripts::g_valuePool->newBool(value));
}

// Scripts may put anything into the property, so a value that is not a vector gives null and the
// caller leaves off.
scripts::CVector* VectorIn(const scripts::CValue* value) {
    return value->getType() == scripts::VT_OBJECT ? dynamic_cast<scripts::CVector*>(value->toObject())
                                                  : nullptr;
}

} // namespace

// The init function runs after all properties exist, since it may set them. Mesh loading is left
// to the first update.
CVehicle::CVehicle(const std::string& initFunction) : CXFile(std::string()) {
    m_realSizeX = AddFloat(*this, "realSizeX", 0.0f);
    m_realSizeY = AddFloat(*this, "realSizeY", 0.0f);
    m_realSizeZ = AddFloat(*this, "realSizeZ", 0.0f);
    m_rotationYOffset = AddFloat(*this, "rotationYOffset", 0.0f);
    m_lastRWheelX = AddFloat(*this, "lastRWheelX", -100.0f);
    m_lastRWheelY = AddFloat(*this, "lastRWheelY", -100.0f);
    m_lastRWheelZ = AddFloat(*this, "lastRWheelZ", -100.0f);
    m_lastLWheelX = AddFloat(*this, "lastLWheelX", -100.0f);
    m_lastLWheelY = AddFloat(*this, "lastLWheelY", -100.0f);
    m_lastLWheelZ = AddFloat(*this, "lastLWheelZ", -100.0f);
    m_direction = Add(*this, "direction", scripts::g_valuePool->newInt(1));
    m_points = Add(*this, "points", scripts::g_valuePool->newObject(new scripts::CVector()));
    m_transformedPoints =
        Add(*this, "transformedPoints", scripts::g_valuePool->newObject(new scripts::CVector()));
    m_wheelXOffset = AddFloat(*this, "wheelXOffset", 1.0f);
    m_wheelZOffset = AddFloat(*this, "wheelZOffset", 1.0f);
    m_active = AddBool(*this, "active", false);
    m_useWheels = AddBool(*this, "useWheels", true);
    m_posOffset = AddFloat(*this, "posOffset", 0.0f);
    m_customRotation = AddBool(*this, "customRotation", false);
    SetDirty();
    SetReload();
    try {
        CXFile::callInitFunction(initFunction);
    } catch (...) {
        // When a constructor throws, the destructor of its own class does not run, so the clean-up
        // is done here. The base destructor does run, and must not find a pointer to the deleted
        // mesh.
        LeaveAllocatedUnit(this);
        if (m_mesh && graphic::g_graphic)
            graphic::g_graphic->DeleteGrObject(m_mesh);
        m_mesh = nullptr;
        throw;
    }
}

void CVehicle::onPropertySet(const std::string& name, scripts::CValue* value) {
    SetDirty();
    CXFile::onPropertySet(name, value);
}

// Turns direction and offset into an angle from 0 up to a full turn. Direction 1 is no turn and
// each further one adds 45 degrees, so direction 3 with offset 0 gives about pi/2.
double CVehicle::HeadingOf(int direction, float rotationYOffset) {
    const double sum = static_cast<double>(rotationYOffset) + (direction - 1) * kQuarterPi + kTwoPi;
    double a = std::fmod(static_cast<double>(static_cast<float>(sum)), kTwoPi);
    // fmod keeps the sign of its argument. Direction 1 with an offset of -7 leaves about -0.717,
    // which becomes 5.566.
    if (a < 0)
        a += kTwoPi;
    return a;
}

// Tells which quarter turn the angle lies in, by which placeOnWheels picks its slopes. The lower
// bound belongs to the quarter, the upper one to the next.
int CVehicle::QuarterOf(double a) {
    if (a >= kHalfPi && a < kPi)
        return 1;
    if (a >= kPi && a < kThreeHalvesPi)
        return 2;
    if (a >= kThreeHalvesPi && a < kTwoPi)
        return 3;
    // [0, pi/2), and 2 pi itself.
    return 0;
}

void CVehicle::loadMesh() {
    if (m_mesh && graphic::g_graphic)
        graphic::g_graphic->DeleteGrObject(m_mesh);
    // Cleared before anything can return or throw, so no path leaves a pointer to the deleted
    // mesh.
    m_mesh = nullptr;
    // Returning here leaves the reload flag set, so a later update tries again once there is a
    // renderer. A failed load does the same.
    if (!graphic::g_graphic)
        return;
    const std::string fileName = m_fileName->toString();
    m_mesh = graphic::g_graphic->CreateXFileObject(graphic::ValidateGroupId(m_storeInGroup->toInt()),
                                                   fileName, true);
    if (!m_mesh)
        throw COurException("Can't load xfile " + fileName);
    m_mesh->m_floorFromPosition = true;
    m_mesh->m_noBatching = true;
    m_reload = false;
    const plat::math::Vector3 low = m_mesh->GetLocalBoxMin(), high = m_mesh->GetLocalBoxMax();
    // The size of the untransformed mesh is written into the original-size properties, where
    // scripts can read it.
    const scripts::CFloatValue sizes[3] = {scripts::CFloatValue(high.x - low.x),
                                           scripts::CFloatValue(high.y - low.y),
                                           scripts::CFloatValue(high.z - low.z)};
    m_originalSizeX->assign(sizes[0]);
    m_originalSizeY->assign(sizes[1]);
    m_originalSizeZ->assign(sizes[2]);
}

// Looks up the floor at a point on the level of the vehicle's own y, not at a height of the
// wheel's. Without a model, at y 0 or below, or off the map, the floor counts as 0.
float CVehicle::floorUnder(float px, float pz) const {
    const float y = m_y->toFloat();
    const abstractModel::CModel* model = abstractModel::g_model;
    if (!(y > 0) || !model)
        return 0.0f;
    // A level is two units high: a y of 5.5 is cut to 5 and gives level 2.
    const int level = static_cast<int>(y) / 2;
    if (level >= model->levels ||
        !(px > 0 && px < static_cast<float>(model->X) && pz > 0 && pz < static_cast<float>(model->Z)))
        return 0.0f;
    return GetFieldFloorY(model->Field(static_cast<int>(px), level, static_cast<int>(pz)), px, pz);
}

// Writes the script's points, turned by the body's rotation, into the second vector. The matrix
// has no translation, so the results stay relative to the vehicle's position. Only placeOnWheels
// calls this, so plain placement leaves the results as they were.
void CVehicle::transformPoints(const plat::math::Matrix& rotation) {
    scripts::CVector* points = VectorIn(m_points);
    scripts::CVector* transformed = VectorIn(m_transformedPoints);
    if (!points || !transformed)
        return;
    const std::size_t count = points->size();
    // The targets are made anew only when the number of points changed; otherwise the existing
    // vectors are overwritten.
    if (transformed->size() != count) {
        transformed->clear();
        for (std::size_t i = 0; i < count; ++i)
            transformed->pushBack(scripts::g_valuePool->newObject(new scripts::C3DVector()));
    }
    for (std::size_t i = 0; i < count; ++i) {
        scripts::ValueHolder point(points->get(static_cast<int>(i)));
        const auto* p = dynamic_cast<const scripts::C3DVector*>(point->toObject("script::C3DVector"));
        scripts::ValueHolder target(transformed->get(static_cast<int>(i)));
        auto* out = dynamic_cast<scripts::C3DVector*>(target->toObject());
        if (!p || !out)
            continue;
        const auto v = p->get();
        const plat::math::Vector3 t = plat::math::Vec3TransformCoord({v[0], v[1], v[2]}, rotation);
        out->set(t.x, t.y, t.z);
    }
}

void CVehicle::placeOnWheels() {
    // A real size of 0 means not set and takes the current size. Once filled it stays, even if the
    // size changes later.
    for (auto [real, size] :
         {std::pair{m_realSizeX, m_sizeX}, {m_realSizeY, m_sizeY}, {m_realSizeZ, m_sizeZ}})
        if (real->toFloat() == 0.0f) {
            const scripts::CFloatValue value(size->toFloat());
            real->assign(value);
        }
    const double a = HeadingOf(m_direction->toInt(), m_rotationYOffset->toFloat());
    const float wx = m_wheelXOffset->toFloat(), wz = m_wheelZOffset->toFloat();
    // The corners around the centre: 0 and 1 on the -x side, 2 and 3 on the +x side, with 0 and 3
    // at -z.
    const plat::math::Vector3 wheels[4] = {{-wx, 0, -wz}, {-wx, 0, wz}, {wx, 0, wz}, {wx, 0, -wz}};
    const plat::math::Matrix turn = plat::math::MatrixRotationY(static_cast<float>(a));
    const float x = m_x->toFloat(), z = m_z->toFloat();
    float h[4];
    for (int i = 0; i < 4; ++i) {
        const plat::math::Vector3 p = plat::math::Vec3TransformCoord(wheels[i], turn);
        h[i] = floorUnder(x + p.x, z + p.z);
    }
    // A and D are the slopes along x on the two z sides, B and C those along z on the two x sides.
    // With a wheel offset of 1 the wheels are 2 apart, and a height difference of 1 gives about
    // 0.46 radians. These pairs keep their wheel numbers while the body turns.
    const float slopeA = static_cast<float>(std::atan2(h[3] - h[0], 2.0f * wx));
    const float slopeD = static_cast<float>(std::atan2(h[2] - h[1], 2.0f * wx));
    const float slopeB = static_cast<float>(std::atan2(h[1] - h[0], 2.0f * wz));
    const float slopeC = static_cast<float>(std::atan2(h[2] - h[3], 2.0f * wz));
    // How far the angle has gone through its quarter, from 0 towards 1. It serves as the weight
    // between two slopes.
    const float f = static_cast<float>(std::fmod(a, kHalfPi) / kHalfPi);
    const float t = 1.0f - f;
    float roll = 0, r = 0;
    int reference = 0;
    // In each quarter one slope is taken whole and the other blended between opposite sides. At 45
    // degrees f is 0.5, so r is the mean of B and C. Each quarter ends on the slopes the next
    // begins with, so the body does not jump at a boundary. The reference is the wheel where the
    // quarter's two starting slopes meet.
    switch (QuarterOf(a)) {
    case 0:
        roll = slopeA;
        r = t * slopeB + f * slopeC;
        reference = 0;
        break;
    case 1:
        roll = t * slopeA + f * slopeD;
        r = slopeC;
        reference = 3;
        break;
    case 2:
        roll = slopeD;
        r = t * slopeC + f * slopeB;
        reference = 2;
        break;
    default:
        roll = t * slopeD + f * slopeA;
        r = slopeB;
        reference = 1;
        break;
    }
    // 2 pi itself counts as no turn.
    const float yaw = QuarterOf(a) == 0 && a >= kTwoPi ? 0.0f : static_cast<float>(a);
    // The same three angles go to the mesh below, so the transformed points and the drawn body
    // agree.
    const plat::math::Matrix m = plat::math::MatrixRotationYawPitchRoll(yaw, -r, roll);
    const plat::math::Vector3 o = plat::math::Vec3TransformCoord(wheels[reference], m);
    // Sets the body height so that the reference wheel touches the floor. If the floor there is
    // 2.0 and the tilt puts the wheel 0.3 below the centre, the body goes to 2.3.
    const float hy = floorUnder(x + o.x, z + o.z) - o.y;
    transformPoints(m);
    m_mesh->SetRotation(-r, yaw, roll);
    const float offset = m_posOffset->toFloat();
    // The offset shifts only the drawn mesh; the floor and the shadow are taken at the plain x and
    // z.
    m_mesh->SetPosition(x + offset, hy, z + offset);
    layShadow(static_cast<int>(hy * 0.5f), m_realSizeX->toFloat() * std::cos(r),
              m_realSizeZ->toFloat() * std::cos(roll));
}

void CVehicle::layShadow(int floor, float sizeX, float sizeZ) {
    const std::string texture = m_shadowFileName->toString();
    if (texture.empty())
        return;
    // A hidden vehicle gives up its shadow. The id goes back to -1 so that the deleted one is not
    // used again when the vehicle is shown.
    if (!m_visible->toBool()) {
        CTerrainShadows::deleteShadow(m_shadowId);
        m_shadowId = -1;
        return;
    }
    const float rotation =
        static_cast<float>((m_direction->toInt() - 1) * -kQuarterPi - m_rotationYOffset->toFloat());
    // The returned id is kept and handed in again next time, so the same shadow can be redrawn.
    m_shadowId = CTerrainShadows::drawShadow(m_shadowId, floor, m_x->toFloat(), m_z->toFloat(), rotation, sizeX,
                                             sizeZ, m_shadowSizeFactor->toFloat(), texture, m_active->toBool(),
                                             kShadowFlags);
}

void CVehicle::placePlainly() {
    // Here the angle has the opposite sign to HeadingOf: direction 3 with offset 0.1 gives about
    // -1.67. Custom rotation turns the sign back.
    float yaw = static_cast<float>((m_direction->toInt() - 1) * -kQuarterPi - m_rotationYOffset->toFloat());
    if (m_customRotation->toBool())
        yaw = -yaw;
    m_mesh->SetRotation(m_rotationX->toFloat(), yaw, m_rotationZ->toFloat());
    const float offset = m_posOffset->toFloat();
    m_mesh->SetPosition(m_x->toFloat() + offset, m_y->toFloat(), m_z->toFloat() + offset);
    layShadow(static_cast<int>(m_y->toFloat() * 0.5f), m_sizeX->toFloat(), m_sizeZ->toFloat());
}

void CVehicle::update() {
    if (!m_dirty)
        return;
    // Loading comes first because all that follows needs the mesh. If there is still none, the
    // vehicle stays dirty and the next update tries again.
    if (m_reload)
        loadMesh();
    if (!m_mesh)
        return;
    if (m_useWheels->toBool())
        placeOnWheels();
    else
        placePlainly();
    const plat::math::Vector3 low = m_mesh->GetLocalBoxMin(), high = m_mesh->GetLocalBoxMax();
    const float extents[3] = {high.x - low.x, high.y - low.y, high.z - low.z};
    const float sizes[3] = {m_sizeX->toFloat(), m_sizeY->toFloat(), m_sizeZ->toFloat()};
    float scale[3];
    // Stretches the mesh to the wanted size: size 3 on an extent of 2 gives 1.5. A mesh flat along
    // an axis has no extent to divide by and gets 0 there.
    for (int i = 0; i < 3; ++i)
        scale[i] = extents[i] != 0 ? sizes[i] / extents[i] : 0.0f;
    m_mesh->SetScale(scale[0], scale[1], scale[2]);
    m_mesh->m_shown = m_visible->toBool() && m_fieldEnabled;
    // Lighting comes after placing and scaling, so it works on the mesh's final position and size.
    if (m_dynamicLightmap->toBool() && graphic::g_vertexLighter)
        graphic::g_vertexLighter->LightObject(m_mesh);
    // Cleared last, so an exception on the way leaves the vehicle dirty and the work is done
    // again.
    m_dirty = false;
}

} // namespace game
