// Ships, projectiles and meeting points on a globe of radius 1000 about the origin, against
// values worked out by hand; and the four commands that run them for scripts.
#include "scripts/vector_3d.h"
#include "services/game_scripts.h"
#include "services/globe_motion.h"

#include <cmath>

namespace {

using plat::math::Vector3;
using scripts::CScriptObject;

constexpr float kRadius = 1000.0f;

// An object with float properties x, y, z, an integer speed and a flight vector.
struct Ship {
    Ship(Vector3 p, int speed, Vector3 f)
        : value(scripts::g_valuePool->newObject(object = new CScriptObject())) {
        object->addProperty("x", scripts::g_valuePool->newFloat(p.x), false, false);
        object->addProperty("y", scripts::g_valuePool->newFloat(p.y), false, false);
        object->addProperty("z", scripts::g_valuePool->newFloat(p.z), false, false);
        object->addProperty("speed", scripts::g_valuePool->newInt(speed), false, false);
        object->addProperty("flightVector",
                            scripts::g_valuePool->newObject(new scripts::C3DVector(f.x, f.y, f.z)), false,
                            false);
    }
    CScriptObject* object;
    scripts::ValueHolder value;
};

Vector3 OnGlobe(double angle) {
    return {float(kRadius * std::cos(angle)), 0.0f, float(kRadius * std::sin(angle))};
}

void ExpectNear(const Vector3& got, const Vector3& want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

Vector3 Normalized1000(Vector3 v) {
    return plat::math::Vec3Normalize(v) * 1000.0f;
}

class GlobeMotion : public ::testing::Test {
protected:
    std::string Eval(const std::string& expression) {
        try {
            return s.Eval(expression);
        } catch (const COurException& e) {
            return "error: " + e.GetMessage();
        }
    }
    test::GameScripts s;
    const Vector3 p{kRadius, 0, 0};
    const Vector3 north{0, 0, kRadius}; // a quarter of the globe away
};

TEST_F(GlobeMotion, AStraightStepIsSpeedTimesTimeOverRadius) {
    // 3600 an hour for one second on radius 1000: 0.001 rad along the heading.
    Ship ship(p, 3600, {0, 0, 1000});
    const game::ShipStep step = game::ShipStepOnGlobe(*ship.object, north, 1, 0.1f, kRadius);
    ExpectNear(step.position, OnGlobe(0.001), 1e-3f, "position");
    ExpectNear(step.flightVector, {-1.0f, 0, 999.9995f}, 1e-3f, "flight vector");
    EXPECT_FALSE(step.arrived);
    // The ship itself is not changed.
    EXPECT_EQ(s.Eval("1"), "1");
    scripts::ValueHolder x(ship.object->getProperty("x"));
    EXPECT_EQ(x->toFloat(), kRadius);
}

TEST_F(GlobeMotion, TurnsAreLimitedToTheMaximumTurn) {
    // Heading up, target north: a quarter turn off course.
    Ship below(p, 3600, {0, 1000, 0});
    const game::ShipStep free = game::ShipStepOnGlobe(*below.object, north, 1, 2.0f, kRadius);
    ExpectNear(free.position, OnGlobe(0.001), 1e-3f, "turned at once");

    Ship limited(p, 3600, {0, 1000, 0});
    const game::ShipStep turned = game::ShipStepOnGlobe(*limited.object, north, 1, 0.5f, kRadius);
    // Turned by 0.5 towards the target, then 0.001 along that heading.
    const Vector3 heading{0, std::cos(0.5f) * 1000, std::sin(0.5f) * 1000};
    const float a = 0.001f;
    const Vector3 g{kRadius * std::cos(a), kRadius * std::sin(a) * std::cos(0.5f),
                    kRadius * std::sin(a) * std::sin(0.5f)};
    ExpectNear(turned.position, g, 1e-3f, "position");
    const Vector3 tangent = heading - g * (plat::math::Vec3Dot(heading, g) / plat::math::Vec3Dot(g, g));
    ExpectNear(turned.flightVector, Normalized1000(tangent), 1e-2f, "flight vector");
}

TEST_F(GlobeMotion, HeadingAwayTurnsPositivelyAndAStepNoCloserKeepsThePosition) {
    Ship ship(p, 3600, {0, 0, -1000});
    const game::ShipStep step = game::ShipStepOnGlobe(*ship.object, north, 1, 0.5f, kRadius);
    // About the position by +0.5: (0, 0, -1) becomes (0, sin 0.5, -cos 0.5), which still leads away:
    // the position stays, the flight vector is the one at the point the step would have reached.
    EXPECT_EQ(step.position, p);
    const Vector3 heading{0, std::sin(0.5f) * 1000, -std::cos(0.5f) * 1000};
    const float a = 0.001f;
    const Vector3 g{kRadius * std::cos(a), kRadius * std::sin(a) * std::sin(0.5f),
                    -kRadius * std::sin(a) * std::cos(0.5f)};
    const Vector3 tangent = heading - g * (plat::math::Vec3Dot(heading, g) / plat::math::Vec3Dot(g, g));
    ExpectNear(step.flightVector, Normalized1000(tangent), 1e-2f, "flight vector");
    EXPECT_FALSE(step.arrived);
}

TEST_F(GlobeMotion, TheStepStopsAtTheTargetAndArrivesBelowPiOver200) {
    Ship near(p, 3600, {0, 0, 1000});
    const game::ShipStep onto = game::ShipStepOnGlobe(*near.object, OnGlobe(0.0005), 1, 0.1f, kRadius);
    // Angles this small come out of the float cosine roughly; the step ends on the target all the same.
    ExpectNear(onto.position, OnGlobe(0.0005), 2e-2f, "not past the target");
    EXPECT_TRUE(onto.arrived);

    const struct {
        double distance;
        bool arrived;
    } cases[] = {{0.0162, true}, {0.0175, false}, {0.0, true}};
    for (const auto& c : cases) {
        Ship ship(p, 3600, {0, 0, 1000});
        const game::ShipStep step =
            game::ShipStepOnGlobe(*ship.object, OnGlobe(c.distance), 1, 0.1f, kRadius);
        EXPECT_EQ(step.arrived, c.arrived) << c.distance;
    }
    // Already there: stays and has arrived.
    Ship there(north, 3600, {1000, 0, 0});
    const game::ShipStep stay = game::ShipStepOnGlobe(*there.object, north, 1, 0.1f, kRadius);
    EXPECT_EQ(stay.position, north);
    EXPECT_TRUE(stay.arrived);
}

TEST_F(GlobeMotion, ShipCommandsPredictAndUpdate) {
    s.runner.Load(
        "ship() { object o = createObject(\"CScriptObject\");\n"
        "  o.addProperty(\"x\", TOF(1000)); o.addProperty(\"y\", TOF(0)); o.addProperty(\"z\", TOF(0));\n"
        "  o.addProperty(\"speed\", 36000);\n"
        "  o.addProperty(\"flightVector\", create3DVector(0, 0, 1000)); return o; }\n"
        "fly() { object o = ship(); object t = create3DVector(0, 0, 1000); int n = 0;\n"
        "  while (!updateShipPositionOnGlobe(o, t, 1, 0.1, 1000)) { n = n + 1; }\n"
        "  return \"\" + n + \" \" + TRUNC(o.z * 1000); }\n");
    EXPECT_EQ(s.Eval("getPredictedShipPositionOnGlobe(ship(), create3DVector(0, 0, 1000), 1, 0.1, 1000).z"),
              "9.99983");
    EXPECT_EQ(s.Eval("getPredictedShipPositionOnGlobe(ship(), create3DVector(0, 0, 1000), \"1\", 0.1, "
                     "1000).flightVector.x"),
              "-9.99983");
    // 0.01 rad a step: a quarter of the globe, less the arrival margin of pi / 200, is reached at the
    // 156th step, 0.0108 rad short of the target.
    EXPECT_EQ(s.Eval("fly()"), "\"155 999941\"");
    const std::pair<std::string, std::string> errors[] = {
        {"getPredictedShipPositionOnGlobe(ship(), createObject(\"CMap\"), 1, 0.1, 1000)",
         "Invalid type of input object: TargetPoint in getPredictedShipPositionOnGlobe"},
        {"updateShipPositionOnGlobe(ship(), null, 1, 0.1, 1000)",
         "Invalid type of input object: TargetPoint in getPredictedShipPositionOnGlobe"},
        {"updateShipPositionOnGlobe(createObject(\"CScriptObject\"), create3DVector(0, 0, 1), 1, 0.1, 1000)",
         "Can't read property. x doesn't exists."},
        {"updateShipPositionOnGlobe(1, create3DVector(0, 0, 1), 1, 0.1, 1000)",
         "Can't convert int to object."},
        {"updateShipPositionOnGlobe(null, create3DVector(0, 0, 1), 1, 0.1, 1000)",
         "Invalid type of input object: Ship in getPredictedShipPositionOnGlobe"},
    };
    for (const auto& [expression, error] : errors)
        EXPECT_EQ(s.EvalError(expression), error) << expression;
    s.runner.Load("badFlight() { object o = ship(); o.flightVector = createObject(\"CMap\"); return o; }\n");
    EXPECT_EQ(s.EvalError("updateShipPositionOnGlobe(badFlight(), create3DVector(0, 0, 1), 1, 0.1, 1000)"),
              "Invalid type of input object: FlightVector in getPredictedShipPositionOnGlobe");
}

TEST_F(GlobeMotion, ProjectilesCloseOnTheirTargetAndLand) {
    s.runner.Load(
        "shot(angle, speed) { object o = createObject(\"CScriptObject\");\n"
        "  o.addProperty(\"x\", TOF(1000)); o.addProperty(\"y\", TOF(0)); o.addProperty(\"z\", TOF(0));\n"
        "  o.addProperty(\"angleToTarget\", TOF(angle)); o.addProperty(\"angleSpeed\", TOF(speed));\n"
        "  o.addProperty(\"flightVector\", null); return o; }\n"
        "toPoint(angle, speed) { object o = shot(angle, speed);\n"
        "  o.addProperty(\"targetPoint\", create3DVector(0, 0, 1000)); return o; }\n"
        "step(o, dt) {\n"
        "  return \"\" + updateProjectilePositionOnGlobe(o, dt) + \" \" + o.x + \" \" + o.z + \" \" + "
        "o.angleToTarget + \" \" +\n"
        "    o.flightVector.z; }\n");
    // Half a radian from the target along the great circle back to the old position.
    EXPECT_EQ(Eval("step(toPoint(1, 0.5), 1)"), "\"0.5 479.426 877.583 0.5 1000\"");
    // Past the target in one step: on it.
    EXPECT_EQ(Eval("step(toPoint(0.2, 0.5), 1)"), "\"0 0 1000 0 1000\"");
    // A target ship goes before a target point; without either nothing moves.
    s.runner.Load(
        "chase() { object o = toPoint(1, 0.5); object t = createObject(\"CScriptObject\");\n"
        "  t.addProperty(\"x\", TOF(0)); t.addProperty(\"y\", TOF(0)); t.addProperty(\"z\", -TOF(1000));\n"
        "  o.addProperty(\"targetShip\", t); return o; }\n"
        "idle() { object o = shot(1, 0.5); o.addProperty(\"targetShip\", null);\n"
        "  return \"\" + updateProjectilePositionOnGlobe(o, 1) + \" \" + o.x; }\n");
    EXPECT_EQ(Eval("step(chase(), 1)"), "\"0.5 479.426 -877.583 0.5 -1000\"");
    EXPECT_EQ(Eval("idle()"), "\"true 1000\"");
    EXPECT_EQ(Eval("updateProjectilePositionOnGlobe(shot(1, 0.5), 1)"), "true");
    // A target point that holds no object is no target either.
    s.runner.Load("nowhere() { object o = shot(1, 0.5); o.addProperty(\"targetPoint\", null); return o; }\n");
    EXPECT_EQ(Eval("updateProjectilePositionOnGlobe(nowhere(), 1)"), "true");
    EXPECT_EQ(Eval("updateProjectilePositionOnGlobe(null, 1)"),
              "error: Invalid type of input object: Projectile in updateProjectilePositionOnGlobe");
}

TEST_F(GlobeMotion, MeetingPointsSearchTheTimeTheTargetCanBeReached) {
    // A target ship that does not move, 0.1 rad (an arc of 100) from a pursuer making 1 a second.
    Ship pursuer(p, 3600, {});
    Ship target(OnGlobe(0.1), 0, {0, 0, 1000});
    game::MeetingSearch search{10, 200, 10, 1, kRadius, 0.1f, 0};
    ExpectNear(game::PredictMeetingPoint(*pursuer.object, *target.object, north, search), OnGlobe(0.1), 1e-3f,
               "no tolerance: the candidate itself");
    // With a tolerance the exact meeting at 100 s is refused, 90 s is taken, and the answer is the
    // point on the chord that the pursuer reaches in 90.1 s.
    search.tolerance = 0.5f;
    const Vector3 chord = plat::math::Vec3Normalize(OnGlobe(0.1) - p) * 90.1f;
    ExpectNear(game::PredictMeetingPoint(*pursuer.object, *target.object, north, search), p + chord, 1e-2f,
               "tolerance");
    // An end before the start: the target's position, or with a tolerance the chord for t0 + 0.1 s.
    search = {50, 10, 10, 1, kRadius, 0.1f, 0};
    ExpectNear(game::PredictMeetingPoint(*pursuer.object, *target.object, north, search), OnGlobe(0.1), 1e-3f,
               "t_max < t0");
    search.tolerance = 1;
    ExpectNear(game::PredictMeetingPoint(*pursuer.object, *target.object, north, search),
               p + plat::math::Vec3Normalize(OnGlobe(0.1) - p) * 50.1f, 1e-2f, "t_max < t0 with a tolerance");
    // A time step that does not move the time on ends the search instead of running forever.
    for (float step : {0.0f, -5.0f, 1e-30f}) {
        search = {10, 200, step, 1, kRadius, 0.1f, 0};
        ExpectNear(game::PredictMeetingPoint(*pursuer.object, *target.object, north, search), OnGlobe(0.1),
                   1e-3f, "stuck time");
    }
    search = {10, 200, 10, 0, kRadius, 0.1f, 0};
    ExpectNear(game::PredictMeetingPoint(*pursuer.object, *target.object, north, search), OnGlobe(0.1), 1e-3f,
               "no growth");
}

TEST_F(GlobeMotion, TheMeetingCommandReadsItsTenArguments) {
    s.runner.Load("at(x, z, speed) { object o = createObject(\"CScriptObject\");\n"
                  "  o.addProperty(\"x\", x); o.addProperty(\"y\", TOF(0)); o.addProperty(\"z\", z);\n"
                  "  o.addProperty(\"speed\", speed);\n"
                  "  o.addProperty(\"flightVector\", create3DVector(0, 0, 1000)); return o; }\n");
    EXPECT_EQ(s.Eval("getPredictedTargetShipPositionOnGlobe(at(1000, 0, 3600), at(0, 1000, 0),"
                     " create3DVector(1, 0, 0), 50, 10, 10, 1, 1000, 0.1, 0).z"),
              "1000");
    EXPECT_EQ(s.EvalError("getPredictedTargetShipPositionOnGlobe(at(1000, 0, 3600), at(0, 1000, 0),"
                          " createObject(\"CMap\"), 50, 10, 10, 1, 1000, 0.1, 0)"),
              "Invalid type of input object: TargetPoint in getPredictedShipPositionOnGlobe");
    EXPECT_EQ(s.EvalError("getPredictedTargetShipPositionOnGlobe(null, at(0, 1000, 0),"
                          " create3DVector(1, 0, 0), 50, 10, 10, 1, 1000, 0.1, 0)"),
              "Invalid type of input object: Ship in getPredictedTargetShipPositionOnGlobe");
}

} // namespace
