// "UpdateShipPositionAvoid" on model objects: straight and steered flight, following a leader,
// the look-ahead cap and the argument checks.
#include "objects_fixture.h"
#include "services/services.h"
#include "world/world.h"

#include <cmath>

namespace {

using plat::math::Vector3;

class ShipAvoidanceCommand : public ::testing::Test {
protected:
    // A ship over the globe's top (radius 100) heading along `flight`; Speed 3600 = 1 per second.
    game::CXFile* Ship(const Vector3& p, const Vector3& flight, const Vector3& heading, int type = 1) {
        auto* ship = new game::CXFile();
        m_held.push_back(std::make_unique<scripts::ValueHolder>(scripts::g_valuePool->newObject(ship)));
        ship->setProperty("x", scripts::g_valuePool->newFloat(p.x));
        ship->setProperty("y", scripts::g_valuePool->newFloat(p.y));
        ship->setProperty("z", scripts::g_valuePool->newFloat(p.z));
        ship->addProperty("Type", scripts::g_valuePool->newInt(type), false, false);
        ship->addProperty("Speed", scripts::g_valuePool->newFloat(3600.0f), false, false);
        ship->addProperty("FlightVector", game::NewVectorValue(flight), false, false);
        ship->addProperty("SmoothHeading", game::NewVectorValue(heading), false, false);
        return ship;
    }
    scripts::CVector* List() {
        auto* list = new scripts::CVector();
        m_held.push_back(std::make_unique<scripts::ValueHolder>(scripts::g_valuePool->newObject(list)));
        return list;
    }
    // Runs the command; dt 10, radius 100.
    bool Run(scripts::CScriptObject* ship, scripts::CScriptObject* list, const Vector3& target, int mode,
             int arrivalClass = 0, int order = 0, scripts::CScriptObject* leader = nullptr, int dt = 10) {
        auto& pool = *scripts::g_valuePool;
        scripts::ValueListHolder args;
        args.values = {pool.newObject(ship),
                       pool.newObject(list),
                       game::NewVectorValue(target),
                       pool.newInt(dt),
                       pool.newFloat(100.0f),
                       pool.newInt(mode),
                       pool.newInt(arrivalClass),
                       pool.newInt(order),
                       leader ? static_cast<scripts::CValue*>(pool.newObject(leader)) : pool.newNull(),
                       pool.newBool(true)};
        scripts::ValueHolder result(
            scripts::g_commandRepository->findCommand("UpdateShipPositionAvoid")->call(&args.values));
        return result->toBool();
    }
    static Vector3 Position(scripts::CScriptObject* ship) {
        float v[3];
        game::ReadVectorProperties(ship, v);
        return {v[0], v[1], v[2]};
    }
    static Vector3 VectorProperty(scripts::CScriptObject* ship, const char* name) {
        scripts::ValueHolder value(ship->getProperty(name));
        float v[3];
        game::ReadVectorProperties(value->toObject(), v);
        return {v[0], v[1], v[2]};
    }
    static void ExpectNear(const Vector3& a, const Vector3& b, const char* what) {
        EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
        EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
        EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
    }

    test::ObjectScripts m_scripts;
    std::vector<std::unique_ptr<scripts::ValueHolder>> m_held;
};

TEST_F(ShipAvoidanceCommand, ModeFourFliesStraightAtTheTarget) {
    game::CXFile* ship = Ship({0, 100, 0}, {0, 0, 1000}, {0, 0, 1});
    EXPECT_FALSE(Run(ship, List(), {100, 0, 0}, 4));
    ExpectNear(VectorProperty(ship, "FlightVector"), {1000, 0, 0}, "flight");
    ExpectNear(VectorProperty(ship, "SmoothHeading"), {1, 0, 0}, "heading");
    // 10 s at 1 per second on a radius of 100: 0.1 radians towards the target.
    ExpectNear(Position(ship), {100 * std::sin(0.1f), 100 * std::cos(0.1f), 0}, "position");
    // Closer than the step: it stops on the target's direction and has arrived.
    game::CXFile* near = Ship({0, 100, 0}, {0, 0, 1000}, {0, 0, 1});
    EXPECT_TRUE(Run(near, List(), {100 * std::sin(0.05f), 100 * std::cos(0.05f), 0}, 4));
    ExpectNear(Position(near), {100 * std::sin(0.05f), 100 * std::cos(0.05f), 0}, "stopped");
}

// What steered flight makes of the smoothed heading: 0.8 of the old one and 0.2 of the new
// direction D = (K scaled to 1.05 + A) scaled to L, plus F.
Vector3 ExpectedHeading(const Vector3& toTarget, const Vector3& f, const Vector3& heading, float lookAhead) {
    Vector3 k = toTarget;
    SetVectorLength(k, 5.0f);
    Vector3 unitF = f;
    SetVectorLength(unitF, 1.0f);
    k = k - unitF;
    SetVectorLength(k, 1.05f);
    SetVectorLength(k, lookAhead);
    const Vector3 d = k + f;
    return heading * 0.8f + plat::math::Vec3Normalize(d) * 0.2f;
}

TEST_F(ShipAvoidanceCommand, SteeredFlightTurnsTheHeadingGraduallyAndEmptiesTheList) {
    game::CXFile* ship = Ship({0, 100, 0}, {0, 0, 1000}, {0, 0, 1});
    scripts::CVector* list = List();
    // A ship far away: no threat, and the list is emptied.
    list->pushBack(scripts::g_valuePool->newObject(Ship({0, -100, 0}, {1000, 0, 0}, {1, 0, 0})));
    EXPECT_FALSE(Run(ship, list, {100, 0, 0}, 0));
    EXPECT_TRUE(list->isEmpty());
    ExpectNear(VectorProperty(ship, "SmoothHeading"),
               ExpectedHeading({100, 0, 0}, {0, 0, 1000}, {0, 0, 1}, 60), "heading");
    const Vector3 p = Position(ship);
    EXPECT_NEAR(plat::math::Vec3Length(p), 100.0f, 1e-3f);
    EXPECT_GT(p.z, 0.0f); // still mostly along its old flight
    EXPECT_NEAR(plat::math::Vec3Length(VectorProperty(ship, "FlightVector")), 1000.0f, 0.1f);
    EXPECT_NEAR(plat::math::Vec3Dot(VectorProperty(ship, "FlightVector"), p), 0.0f, 1.0f); // tangent

    // A look-ahead of 1000 or more is capped at 999; mode 1 multiplies it by 5.
    game::CXFile* far = Ship({0, 100, 0}, {0, 0, 1000}, {0, 0, 1});
    Run(far, List(), {100, 0, 0}, 1, 0, 0, nullptr, 40); // 40 x 6 x 5 = 1200
    ExpectNear(VectorProperty(far, "SmoothHeading"),
               ExpectedHeading({100, 0, 0}, {0, 0, 1000}, {0, 0, 1}, 999), "capped");
}

TEST_F(ShipAvoidanceCommand, AShipAtItsTargetWithALeaderHoldsAndTurnsTowardsIt) {
    const Vector3 p{0, 100, 0};
    game::CXFile* ship = Ship(p, {0, 0, 1000}, {0, 0, 1});
    game::CXFile* leader = Ship({100, 0, 0}, {0, 0, 1000}, {0, 0, 1});
    const Vector3 target{1, 100, 0}; // 0.01 radians away
    // The arrival is then measured against the leader.
    EXPECT_FALSE(Run(ship, List(), target, 0, 6, 0, leader));
    ExpectNear(Position(ship), p, "kept");
    ExpectNear(VectorProperty(ship, "SmoothHeading"),
               ExpectedHeading({100, 0, 0}, {0, 0, 1000}, {0, 0, 1}, 60), "towards the leader");
    // Order 9 forbids following: the ship moves on.
    game::CXFile* other = Ship(p, {0, 0, 1000}, {0, 0, 1});
    Run(other, List(), target, 0, 6, 9, leader);
    EXPECT_GT(Position(other).z, 1.0f);
}

TEST_F(ShipAvoidanceCommand, ObjectsOfOtherKindsFailBeforeAnythingChanges) {
    game::CXFile* ship = Ship({0, 100, 0}, {0, 0, 1000}, {0, 0, 1});
    auto* map = new scripts::CMap();
    m_held.push_back(std::make_unique<scripts::ValueHolder>(scripts::g_valuePool->newObject(map)));
    scripts::CVector* withMap = List();
    withMap->pushBack(scripts::g_valuePool->newObject(map));
    const std::pair<scripts::CScriptObject*, scripts::CScriptObject*> cases[] = {
        {map, List()}, {ship, map}, {ship, withMap}};
    for (auto [s, l] : cases) {
        try {
            Run(s, l, {100, 0, 0}, 0);
            ADD_FAILURE() << "no error";
        } catch (const scripts::CScriptException& e) {
            EXPECT_EQ(e.GetMessage(), "Invalid type of input object");
        }
    }
    EXPECT_EQ(Position(ship), (Vector3{0, 100, 0}));
    EXPECT_EQ(withMap->size(), 1u);
    // A flight vector that is no vector.
    ship->setProperty("FlightVector", scripts::g_valuePool->newObject(new scripts::CMap()));
    EXPECT_THROW(Run(ship, List(), {100, 0, 0}, 0), scripts::CScriptException);
    EXPECT_EQ(Position(ship), (Vector3{0, 100, 0}));
}

} // namespace
