// The game objects the world model tells apart when a script puts them on a field, and the
// model object's parts that the world model reads.
#include "objects_fixture.h"
#include "world/world.h"

namespace {

using abstractModel::CAbstractObject;
using abstractModel::g_model;

// Characters, which need their sprite files, are put on fields in character_test.cpp.
TEST(WorldObjects, VehiclesAndOtherWorldObjectsGoOnFields) {
    test::ObjectScripts s;
    abstractModel::BuildModel(2, 1, 1);
    game::CFieldWrapper field(g_model->Field(0, 0, 0));
    struct Case {
        const char* what;
        CAbstractObject* object;
        int type;
        bool onField;
    };
    const Case cases[] = {
        {"vehicle", new game::CVehicle(), 5, true},
        {"model", new game::CXFile(), 5, true},
        {"plain world object", new CAbstractObject(0, 0), 5, true},
    };
    for (const Case& c : cases) {
        c.object->addRef();
        scripts::ValueListHolder args;
        args.values = {scripts::g_valuePool->newObject(c.object), scripts::g_valuePool->newInt(c.type),
                       scripts::g_valuePool->newInt(abstractModel::kObjectFloor)};
        scripts::ValueHolder result(field.invokeByName("addobject", &args.values));
        EXPECT_EQ(g_model->Field(0, 0, 0)->HasObject(c.object), c.onField) << c.what;
        // Type and flags are set either way.
        EXPECT_EQ(c.object->type, c.type) << c.what;
        EXPECT_EQ(c.object->flags, abstractModel::kObjectFloor) << c.what;
    }
    abstractModel::DeleteModel();
    for (const Case& c : cases) {
        c.object->release();
        EXPECT_FALSE(c.object->isReferenced()) << c.what;
        delete c.object;
    }
}

TEST(WorldObjects, ModelsCarryTheirFlagsAndTheFloorOfTheirLevel) {
    test::ObjectScripts s;
    game::CVehicle vehicle;
    EXPECT_EQ(vehicle.GetXFlag(), 0);
    scripts::ValueHolder flag(scripts::g_valuePool->newInt(0x41));
    vehicle.setProperty("xflag", flag.release());
    EXPECT_EQ(vehicle.GetXFlag(), 0x41);
    EXPECT_EQ(vehicle.GetObjectId(), 0);
    EXPECT_EQ(vehicle.GetGrObject(), nullptr);
    // No floor rectangles: the object's own height, raised to the level's floor.
    EXPECT_EQ(vehicle.GetFloorY(0.5f, 1, 0.5f), 2.0f);
    EXPECT_EQ(vehicle.GetFloorY(0.5f, 0, 0.5f), 0.0f);
    EXPECT_STREQ(vehicle.GetClassName(), "game::CVehicle");
}

} // namespace
