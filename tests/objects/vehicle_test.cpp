// The vehicle over a renderer and a grid with a sloped floor: wheel placement by quarter,
// plain placement, turned attachment points and its scale.
#include "graphic_objects_fixture.h"

#include "world/world.h"

#include <filesystem>

using namespace objtest;

namespace {

// Sets up a small world, a terrain variable and a file cache for each test, and builds floors and
// vehicles on them. Expected values are compared after an update call.
class Vehicles : public GraphicObjectsSuite {
public:
    static void SetUpTestSuite() {
        GraphicObjectsSuite::SetUpTestSuite();
        std::filesystem::create_directories(folder / "Data" / "models");
        // Overwriting lets the suite run again over a folder that already has the model.
        std::filesystem::copy_file(
            std::filesystem::path(QAX_SOURCE_DIR) / "data" / "models" / "box_vehicle.x",
            folder / "Data" / "models" / "box_vehicle.x", std::filesystem::copy_options::overwrite_existing);
    }

protected:
    void SetUp() override {
        GraphicObjectsSuite::SetUp();
        // The global points at a member of this fixture, so TearDown has to reset it before the
        // fixture is destroyed.
        g_fileCache = &m_files;
        abstractModel::BuildModel(4, 2, 4);
        scripts::g_globalContext->getNamespace()->declareVariable(
            "terrain", false, scripts::g_valuePool->newObject(new game::CTerrain()));
    }
    void TearDown() override {
        // The held objects are released first, while the world model and the file cache still
        // exist. The cache pointer is cleared last, after the steps that might still use it.
        held.clear();
        abstractModel::DeleteModel();
        GraphicObjectsSuite::TearDown();
        g_meshCache->ClearXFileTemplates();
        g_fileCache = nullptr;
    }
    // A floor over the whole of level 0: one rectangle from (x1, y1, 0) to (x2, y2, 4).
    void Floor(float x1, float y1, float x2, float y2) {
        // One floor object is added to all 16 fields of level 0. Its rectangle runs evenly from y1
        // at x1 to y2 at x2, so different heights make a slope.
        game::CXFile* floor = Make<game::CXFile>("CXFile");
        Set(floor, "floorRects",
            scripts::g_valuePool->newList(new scripts::CListWrapper(new scripts::ValueList{
                scripts::g_valuePool->newObject(new game::CFloorRect(x1, y1, 0, x2, y2, 4))})));
        for (int x = 0; x < 4; ++x)
            for (int z = 0; z < 4; ++z) {
                game::CFieldWrapper field(abstractModel::g_model->Field(x, 0, z));
                Call(&field, "addobject",
                     {scripts::g_valuePool->newObject(floor), I(5), I(abstractModel::kObjectFloor)});
            }
    }
    // Makes a vehicle 2 wide and 4 long in the middle of the floor. The y of 0.5 matters: at
    // height 0 the ground counts as level and no tilt would appear.
    game::CVehicle* Vehicle(int direction, float offset) {
        game::CVehicle* vehicle = Make<game::CVehicle>("CVehicle");
        Set(vehicle, "fileName", S("models\\box_vehicle.x"));
        Set(vehicle, "x", F(2));
        Set(vehicle, "y", F(0.5f));
        Set(vehicle, "z", F(2));
        Set(vehicle, "sizeX", F(2));
        Set(vehicle, "sizeY", F(1));
        Set(vehicle, "sizeZ", F(4));
        Set(vehicle, "direction", I(direction));
        Set(vehicle, "rotationYOffset", F(offset));
        Call(vehicle, "update");
        return vehicle;
    }
    CFileCache m_files{1 << 20};
};

// One expected result: the inputs that make the heading, then the rotation in radians and the
// height of the mesh.
struct Placement {
    int direction;
    float offset;
    plat::math::Vector3 rotation; // pitch, yaw, roll
    float y;
};

void ExpectPlacement(game::CVehicle* vehicle, const Placement& p, const char* floor) {
    graphic::CGrObjectXFile* mesh = vehicle->GetGrObject();
    ASSERT_NE(mesh, nullptr);
    const std::string what = std::string(floor) + " direction " + std::to_string(p.direction) + " offset " +
                             std::to_string(p.offset);
    EXPECT_NEAR(mesh->GetRotation().x, p.rotation.x, 1e-4f) << what;
    EXPECT_NEAR(mesh->GetRotation().y, p.rotation.y, 1e-4f) << what;
    EXPECT_NEAR(mesh->GetRotation().z, p.rotation.z, 1e-4f) << what;
    EXPECT_NEAR(mesh->GetPosition().y, p.y, 1e-4f) << what;
    // The wheels change only the height and the rotation; x and z stay where the vehicle was put.
    EXPECT_FLOAT_EQ(mesh->GetPosition().x, 2.0f) << what;
    EXPECT_FLOAT_EQ(mesh->GetPosition().z, 2.0f) << what;
}

TEST_F(Vehicles, TheWheelsFollowAFlatFloor) {
    Floor(0, 1.5f, 4, 1.5f);
    // Directions are steps of an eighth turn starting at 1, and the offset is added: 3 with 0.3
    // gives pi / 2 + 0.3 = 1.8708. The height is the floor's 1.5, not the vehicle's own 0.5.
    for (const Placement& p : {Placement{1, 0, {0, 0, 0}, 1.5f}, Placement{3, 0.3f, {0, 1.8707967f, 0}, 1.5f},
                               Placement{5, 0, {0, 3.1415925f, 0}, 1.5f}})
        ExpectPlacement(Vehicle(p.direction, p.offset), p, "flat");
}

TEST_F(Vehicles, TheWheelsTiltTheVehicleOnASlopeInEachQuarter) {
    // Rising by a half along x.
    Floor(0, 0, 4, 2);
    // The floor rises 2 over 4, so the full tilt is atan(0.5) = 0.46365, and its height at the
    // middle is 1. Turned by 0.3, the tilt is shared between the axes: atan(0.5 * sin 0.3) =
    // 0.1467 and atan(0.5 * cos 0.3) = 0.4456. The signs and the axis that gets the larger part
    // change from quarter to quarter.
    const Placement alongX[] = {
        {1, 0, {0, 0, 0.46365f}, 1.0f},
        {1, 0.3f, {-0.14670f, 0.3000002f, 0.44562f}, 1.00468f},
        {3, 0.3f, {-0.44562f, 1.8707967f, -0.14670f}, 1.01582f},
        {5, 0.3f, {0.14670f, 3.4415927f, -0.44562f}, 1.00468f},
        {7, 0.3f, {0.44562f, 5.0123887f, 0.14670f}, 1.01582f},
        // Just above a half turn of pi / 2: the second quarter at its start.
        {3, 0, {-0.46365f, 1.5707965f, 0}, 1.0f},
        // Just below pi: still the second quarter, at its end.
        {5, 0, {0, 3.1415925f, -0.46365f}, 1.0f},
    };
    for (const Placement& p : alongX)
        ExpectPlacement(Vehicle(p.direction, p.offset), p, "slope along x");
}

TEST_F(Vehicles, ASlopeAlongZ) {
    // The corners in falling x order make the rectangle slope along z.
    Floor(4, 0, 0, 2);
    // The same angles as on the slope along x, with pitch and roll trading places: heading 0 now
    // faces the slope, so the whole tilt is pitch.
    const Placement alongZ[] = {
        {1, 0, {-0.46365f, 0, 0}, 1.0f},
        {1, 0.3f, {-0.44562f, 0.3000002f, -0.14670f}, 0.98418f},
        {3, 0.3f, {0.14670f, 1.8707967f, -0.44562f}, 1.00468f},
        {5, 0.3f, {0.44562f, 3.4415927f, 0.14670f}, 0.98418f},
        {7, 0.3f, {-0.14670f, 5.0123887f, 0.44562f}, 1.00468f},
    };
    for (const Placement& p : alongZ)
        ExpectPlacement(Vehicle(p.direction, p.offset), p, "slope along z");
}

TEST_F(Vehicles, OffTheGridOrAtHeightZeroTheGroundIsLevel) {
    Floor(0, 0, 4, 2);
    // The vehicle first stands tilted on the slope. Setting y to 0 must bring the roll back to 0,
    // so no tilt is carried over from the earlier update.
    game::CVehicle* vehicle = Vehicle(1, 0);
    Set(vehicle, "y", F(0));
    Call(vehicle, "update");
    EXPECT_NEAR(vehicle->GetGrObject()->GetRotation().z, 0.0f, 1e-6f);
    EXPECT_NEAR(vehicle->GetGrObject()->GetPosition().y, 0.0f, 1e-6f);
    // The sizes 2, 1 and 4 give this model a scale of exactly 1 on each axis.
    EXPECT_EQ(vehicle->GetGrObject()->GetScale(), (plat::math::Vector3{1, 1, 1}));
    // No sizes: scale 0.
    for (const char* size : {"sizeX", "sizeY", "sizeZ"})
        Set(vehicle, size, F(0));
    Call(vehicle, "update");
    EXPECT_EQ(vehicle->GetGrObject()->GetScale(), (plat::math::Vector3{0, 0, 0}));
}

TEST_F(Vehicles, HeadingsOfTheCompass) {
    // The headings are slightly off the exact angles. Direction 3 lies just above pi / 2 and
    // direction 5 just below pi, so both fall into quarter 1.
    EXPECT_EQ(game::CVehicle::QuarterOf(game::CVehicle::HeadingOf(3, 0)), 1);
    EXPECT_EQ(game::CVehicle::QuarterOf(game::CVehicle::HeadingOf(5, 0)), 1);
    EXPECT_EQ(game::CVehicle::QuarterOf(game::CVehicle::HeadingOf(6, 0)), 2);
    EXPECT_EQ(game::CVehicle::QuarterOf(game::CVehicle::HeadingOf(8, 0)), 3);
    // A full turn would divide to quarter 4, which does not exist, so it has to wrap to 0.
    EXPECT_EQ(game::CVehicle::QuarterOf(6.2831854820251465), 0); // exactly 2 pi
    // An offset of -20 is more than three turns backwards; the heading is still brought up to zero
    // or above.
    EXPECT_GE(game::CVehicle::HeadingOf(1, -20.0f), 0.0);
}

TEST_F(Vehicles, PlainPlacementAndTurnedPoints) {
    Floor(0, 0, 4, 2);
    game::CVehicle* vehicle = Vehicle(1, 0.5f);
    Set(vehicle, "useWheels", B(false));
    Set(vehicle, "posOffset", F(0.25f));
    Call(vehicle, "update");
    graphic::CGrObjectXFile* mesh = vehicle->GetGrObject();
    // Without wheels the offset turns the mesh the other way, giving -0.5, and the slope is
    // ignored. posOffset is added to x and z but not to y.
    EXPECT_FLOAT_EQ(mesh->GetRotation().y, -0.5f);
    EXPECT_EQ(mesh->GetPosition(), (plat::math::Vector3{2.25f, 0.5f, 2.25f}));
    Set(vehicle, "customRotation", B(true));
    Call(vehicle, "update");
    // With customRotation the offset keeps its sign.
    EXPECT_FLOAT_EQ(mesh->GetRotation().y, 0.5f);

    // Points turn with the vehicle; the vectors of transformedPoints are reused.
    Set(vehicle, "useWheels", B(true));
    Set(vehicle, "rotationYOffset", F(0));
    Set(vehicle, "direction", I(3));
    // Height 0 makes the ground level, so the points are turned by the heading alone.
    Set(vehicle, "y", F(0));
    scripts::ValueHolder points(vehicle->getProperty("points"));
    // This is the vehicle's own vector, not a copy, so points pushed here are seen by the next
    // update.
    auto* list = dynamic_cast<scripts::CVector*>(points->toObject());
    for (int i = 0; i < 3; ++i)
        list->pushBack(scripts::g_valuePool->newObject(new scripts::C3DVector(1, 0, 0)));
    Call(vehicle, "update");
    scripts::ValueHolder transformed(vehicle->getProperty("transformedPoints"));
    auto* out = dynamic_cast<scripts::CVector*>(transformed->toObject());
    ASSERT_EQ(out->size(), 3u);
    scripts::ValueHolder first(out->get(0));
    const scripts::CScriptObject* firstVector = first->toObject();
    const auto turned = dynamic_cast<const scripts::C3DVector*>(firstVector)->get();
    EXPECT_NEAR(turned[0], 0.0f, 1e-5f); // (1, 0, 0) turned by pi / 2 about y
    EXPECT_NEAR(turned[2], -1.0f, 1e-5f);
    Set(vehicle, "x", F(2.5f));
    Call(vehicle, "update");
    scripts::ValueHolder again(out->get(0));
    // The same object must be filled again. The holder named first keeps the old vector alive, so
    // an equal address cannot come from memory that was freed and handed out again.
    EXPECT_EQ(again->toObject(), firstVector);
    // realSize took the sizes at the first wheel update and keeps them.
    Set(vehicle, "sizeX", F(3));
    Call(vehicle, "update");
    scripts::ValueHolder real(vehicle->getProperty("realSizeX"));
    // sizeX is 3 by now, but the value taken at the first update was 2.
    EXPECT_EQ(real->toFloat(), 2.0f);
}

std::size_t ShadowCount() {
    // Before a shadow table exists there are no shadows, so a missing table counts as 0.
    return CTerrainShadows::g_shadowTable ? CTerrainShadows::g_shadowTable->shadows.size() : 0;
}

bool HasMap(int id) {
    const CCollision::CCollisionMap* map = CCollision::findCollisionMap(id);
    // An entry without cells counts as no map, because an id may be known while its map is gone.
    return map && map->cells;
}

TEST_F(Vehicles, AVisibleModelKeepsItsMapAndShadowAndAHiddenOneGivesThemBackOnce) {
    game::CXFile* cube = Make<game::CXFile>("CXFile");
    Set(cube, "fileName", S("models\\cube.x"));
    // The object id is the key of the collision map, which is why HasMap asks for 7 below.
    Set(cube, "objectId", I(7));
    Set(cube, "xflag", I(0x2));
    Set(cube, "shadowFileName", S("shadow.dds"));
    // A shadow needs the sizes.
    for (const char* size : {"sizeX", "sizeY", "sizeZ"})
        Set(cube, size, F(2));
    Set(cube, "x", F(2));
    Set(cube, "z", F(2));
    Call(cube, "update");
    EXPECT_TRUE(HasMap(7));
    EXPECT_EQ(ShadowCount(), 1u);
    // The cells the world model gives the 2-wide cube at (2, 0, 2).
    scripts::ValueHolder first(cube->getProperty("transformedCorner1"));
    scripts::ValueHolder last(cube->getProperty("transformedCorner2"));
    // Both corners name the same cell, so the cube takes up a single one.
    EXPECT_EQ(dynamic_cast<scripts::C3DVector*>(first->toObject())->get(), (std::array<float, 3>{2, 0, 2}));
    EXPECT_EQ(dynamic_cast<scripts::C3DVector*>(last->toObject())->get(), (std::array<float, 3>{2, 0, 2}));

    Set(cube, "visible", B(false));
    Call(cube, "update");
    EXPECT_FALSE(HasMap(7));
    EXPECT_EQ(ShadowCount(), 0u);
    // The mesh object stays and is only marked as not shown, so it can be switched on again.
    EXPECT_FALSE(cube->GetGrObject()->m_shown);
    // Hidden again: nothing more to give back; a shadow laid by someone else stays.
    const int other = CTerrainShadows::drawShadow(-1, 0, 1, 1, 0, 1, 1, 1, "shadow.dds", false, 0);
    Set(cube, "x", F(2.5f));
    Call(cube, "update");
    EXPECT_EQ(ShadowCount(), 1u);
    CTerrainShadows::deleteShadow(other);

    Set(cube, "visible", B(true));
    // Showing the model again lays a new map and a new shadow, one of each.
    Call(cube, "update");
    EXPECT_TRUE(HasMap(7));
    EXPECT_EQ(ShadowCount(), 1u);
    // The model takes its map and shadow with it.
    Drop(cube);
    EXPECT_FALSE(HasMap(7));
    EXPECT_EQ(ShadowCount(), 0u);
}

TEST_F(Vehicles, AVehicleLaysItsShadowWhileVisible) {
    Floor(0, 1.5f, 4, 1.5f);
    game::CVehicle* vehicle = Vehicle(1, 0);
    // Without a shadow file name an update lays no shadow, even for a visible vehicle.
    EXPECT_EQ(ShadowCount(), 0u);
    Set(vehicle, "shadowFileName", S("shadow.dds"));
    Call(vehicle, "update");
    EXPECT_EQ(ShadowCount(), 1u);
    Set(vehicle, "x", F(2.5f));
    Call(vehicle, "update");
    EXPECT_EQ(ShadowCount(), 1u); // moved, not a second one
    Set(vehicle, "visible", B(false));
    Call(vehicle, "update");
    EXPECT_EQ(ShadowCount(), 0u);
    EXPECT_FALSE(vehicle->GetGrObject()->m_shown);
}

} // namespace
