// The particle-system object: the parameter table both ways, stop and halt, the enable flags with
// the field, plain against interacting systems, and the shared name table.
#include "graphic_objects_fixture.h"
#include "support/log_lines.h"

using namespace objtest;

namespace {

// Drives particle-system script objects through their script methods and checks both the answers
// and the engine system underneath. Loaded makes an object, loads the small effect that
// SetUpTestSuite wrote, puts the system on a hand-driven clock and enables it. Time then stands
// still until Run moves g_now on and renders once, so particle counts follow from the rate and the
// simulated seconds. Get, Count and Error turn a script call into text, a number or an error
// message. The suite also relies on state that outlives one object: the log, compared by counts
// before and after, and the parameter name table shared by live objects.
std::int64_t g_now = 0;
// Stands in for the real clock. It returns the same tick until a test moves g_now, so the speed of
// the machine has no effect on the particle counts.
std::int64_t TestClock() {
    return g_now;
}

scripts::CValue* Vector(float x, float y, float z) {
    return scripts::g_valuePool->newObject(new scripts::C3DVector(x, y, z));
}
scripts::CValue* Colour(float r, float g, float b, float a) {
    return scripts::g_valuePool->newObject(new game::CColor(r, g, b, a));
}

class ParticleSystems : public GraphicObjectsSuite {
public:
    // The base suite's setup runs first, then the effect's files are written once for the tests of
    // this suite. The tests' numbers come from this definition: a rate of 10 per second and a life
    // of 1 second give 5 particles after half a second and none one second after a stop.
    static void SetUpTestSuite() {
        GraphicObjectsSuite::SetUpTestSuite();
        WriteData("fx/spark.dds", sample::Encode({0xffffffffu}, 1, 1));
        // The definition is written under a path with a forward slash but loaded as fx\sparks.par,
        // so loading depends on both separators reaching the same file.
        const std::string definition = "TextureName = \"fx\\spark.dds\";\r\n"
                                       "LifeTime = 1;\r\n"
                                       "EmitPerSecond = 10;\r\n"
                                       "StartEffect = true;\r\n";
        WriteData("fx/sparks.par", std::vector<std::uint8_t>(definition.begin(), definition.end()));
    }

protected:
    // Any method name other than "load" takes the loadint path, which passes a second, integer
    // argument and gives an interacting system. The object may come back without a system when
    // loading fails, so callers assert GetSystem() before they use it.
    game::CParticleSystem* Loaded(const char* method = "load") {
        game::CParticleSystem* p = Make<game::CParticleSystem>("CParticleSystem");
        if (std::string(method) == "load")
            Call(p, "load", {S("fx\\sparks.par")});
        else
            Call(p, "loadint", {S("fx\\sparks.par"), I(2)});
        if (p->GetSystem()) {
            // The clock is set back to the same start for every loaded system and must be
            // installed before the first Run. The rate of 1000 ticks per second has to agree with
            // the factor in Run.
            g_now = 1000000;
            p->GetSystem()->SetClock(1000, TestClock);
        }
        // A new system is made switched off.
        Call(p, "enable");
        return p;
    }
    // One frame of the simulation, without drawing.
    static void Run(game::CParticleSystem* p, double seconds) {
        // Half a second becomes 500 ticks here. Time moves before the render call because Render
        // takes no time argument and can learn of the step only through the clock.
        g_now += static_cast<std::int64_t>(seconds * 1000);
        // The null argument is what leaves out the drawing. There is no check for a missing
        // system, so the object must have loaded one.
        p->GetSystem()->Render(nullptr);
    }
    static std::string Get(game::CParticleSystem* p, const char* name) {
        return Call(p, "getparameter", {S(name)});
    }
    // Reads the count as a number rather than as the text Get returns, so tests can compare it
    // with plain integers.
    static float Count(game::CParticleSystem* p) {
        scripts::ValueList args{S("particlesinsystem")};
        scripts::ValueHolder value(p->invokeByName("getparameter", &args));
        // The arguments are released by hand after the call has returned, since a plain ValueList
        // is used here. The result has its own holder and stays valid for the conversion below.
        scripts::ReleaseValues(args);
        return value->toFloat();
    }
    static std::string Error(game::CParticleSystem* p, const char* method, scripts::ValueList args) {
        try {
            Call(p, method, std::move(args));
        } catch (const scripts::CScriptException& e) {
            return e.GetMessage();
        }
        return "<none>";
    }
};

// Writes each settable parameter through the script, reads it back under the same name, then looks
// at some of the values in the engine object. The mixed spellings in the table, such as
// PositionVariance and EMITPERSECONDVARIANCE, show that the lookup ignores case.
TEST_F(ParticleSystems, ParametersByNameBothWays) {
    game::CParticleSystem* p = Loaded();
    ASSERT_NE(p->GetSystem(), nullptr);
    EXPECT_EQ(Get(p, "TextureName"), "fx\\spark.dds");
    const struct {
        const char* name;
        // A function rather than a ready value, so that a fresh script value is made for the one
        // call that uses it.
        scripts::CValue* (*value)();
        // The expected text has six decimals because the loop formats floats with %f. The inputs,
        // such as 0.25 and 2.5, are exact in binary, so comparing text is not upset by rounding.
        const char* read;
    } cases[] = {
        {"texturename", [] { return S("fx\\other.dds"); }, "fx\\other.dds"},
        {"position", [] { return Vector(1, 2, 3); }, "1.000000, 2.000000, 3.000000"},
        {"PositionVariance", [] { return Vector(0.5f, 0, 0); }, "0.500000, 0.000000, 0.000000"},
        {"speed", [] { return Vector(0, 1, 0); }, "0.000000, 1.000000, 0.000000"},
        {"speedvariance", [] { return Vector(0, 0, 1); }, "0.000000, 0.000000, 1.000000"},
        {"acceleration", [] { return Vector(0, -9, 0); }, "0.000000, -9.000000, 0.000000"},
        {"accelerationvariance", [] { return Vector(1, 1, 1); }, "1.000000, 1.000000, 1.000000"},
        {"lifetime", [] { return F(2.5f); }, "2.500000"},
        {"lifetimevariance", [] { return F(0.5f); }, "0.500000"},
        {"startcolor", [] { return Colour(1, 0, 0, 1); }, "1.000000, 0.000000, 0.000000, 1.000000"},
        {"startcolorvariance", [] { return Colour(0, 0.5f, 0, 0); },
         "0.000000, 0.500000, 0.000000, 0.000000"},
        {"endcolor", [] { return Colour(0, 0, 1, 0); }, "0.000000, 0.000000, 1.000000, 0.000000"},
        {"endcolorvariance", [] { return Colour(0, 0, 0, 0.25f); }, "0.000000, 0.000000, 0.000000, 0.250000"},
        {"startpointsize", [] { return F(3); }, "3.000000"},
        {"startpointsizevariance", [] { return F(1); }, "1.000000"},
        {"endpointsize", [] { return F(-1); }, "-1.000000"},
        {"endpointsizevariance", [] { return F(0.25f); }, "0.250000"},
        {"emitpersecond", [] { return F(20); }, "20.000000"},
        {"EMITPERSECONDVARIANCE", [] { return F(4); }, "4.000000"},
    };
    for (const auto& c : cases) {
        Call(p, "setparameter", {S(c.name), c.value()});
        scripts::ValueList args{S(c.name)};
        scripts::ValueHolder value(p->invokeByName("getparameter", &args));
        scripts::ReleaseValues(args);
        std::string text;
        // The type is tested before toObject because a number cannot be converted to an object. A
        // null pointer makes both casts below fail, which sends plain values on to the float and
        // string branches.
        scripts::CScriptObject* object = value->getType() == scripts::VT_OBJECT ? value->toObject() : nullptr;
        if (auto* v = dynamic_cast<scripts::C3DVector*>(object)) {
            const auto xyz = v->get();
            char buffer[96];
            std::snprintf(buffer, sizeof buffer, "%f, %f, %f", xyz[0], xyz[1], xyz[2]);
            text = buffer;
        } else if (auto* colour = dynamic_cast<game::CColor*>(object)) {
            float rgba[4];
            colour->getColor(rgba);
            char buffer[128];
            std::snprintf(buffer, sizeof buffer, "%f, %f, %f, %f", rgba[0], rgba[1], rgba[2], rgba[3]);
            text = buffer;
        } else if (value->getType() == scripts::VT_FLOAT) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%f", value->toFloat());
            text = buffer;
        } else {
            text = value->toString();
        }
        EXPECT_EQ(text, c.read) << c.name;
    }
    // The values reached the system itself.
    graphic::CGrObjectParticleSystem* s = p->GetSystem();
    // Catches a wrapper that merely remembers what was set: these reads go past the script object
    // to the system it controls.
    EXPECT_EQ(s->GetPosition(), (plat::math::Vector3{1, 2, 3}));
    EXPECT_EQ(s->GetTextureName(), "fx\\other.dds");
    EXPECT_FLOAT_EQ(s->m_startColor.r, 1);
    EXPECT_FLOAT_EQ(s->m_endPointSize, -1);
    EXPECT_EQ(Get(p, "PARTICLESINSYSTEM"), Get(p, "particlesinsystem"));

    // Unknown names keep the script's spelling; the wrong object types are script errors.
    EXPECT_EQ(Error(p, "setparameter", {S("Colour"), F(1)}), "Invalid particle effect parameter Colour");
    EXPECT_EQ(Error(p, "getparameter", {S("Colour")}), "Invalid particle effect parameter Colour");
    EXPECT_EQ(Error(p, "setparameter", {S("startcolor"), Vector(1, 1, 1)}),
              "Invalid object type, CColor expected.");
    EXPECT_EQ(Error(p, "setparameter", {S("speed"), Colour(1, 1, 1, 1)}),
              "Invalid object type, C3DVector expected.");
    EXPECT_NE(Error(p, "setparameter", {S("speed"), I(5)}), "<none>"); // an integer is no object
    // The rejected colour and integer must not have touched the speed, so it is still the (0, 1,
    // 0) set by the table above.
    EXPECT_EQ(s->GetSpeed(), (plat::math::Vector3{0, 1, 0}));
}

// Follows one system through emission, stop, restart and halt. Order matters, since each count
// starts from the particles the previous step left behind.
TEST_F(ParticleSystems, StopHaltAndTheReadOnlyParameters) {
    game::CParticleSystem* p = Loaded();
    ASSERT_NE(p->GetSystem(), nullptr);
    EXPECT_EQ(Get(p, "stopped"), "false");
    Run(p, 0.5);
    // 10 per second for 0.5 seconds gives 5 particles.
    EXPECT_EQ(Count(p), 5);

    // Read-only: logged, nothing changes.
    const int warned = qaxtest::CountLogged("WARN Can't set stopped parameter, parameter is read-only.");
    Call(p, "setparameter", {S("stopped"), B(true)});
    EXPECT_EQ(qaxtest::CountLogged("WARN Can't set stopped parameter, parameter is read-only."), warned + 1);
    EXPECT_EQ(Get(p, "stopped"), "false");
    const int counted = qaxtest::CountLogged("WARN Can't set particle parameter, parameter is read-only.");
    Call(p, "setparameter", {S("ParticlesInSystem"), F(0)});
    EXPECT_EQ(qaxtest::CountLogged("WARN Can't set particle parameter, parameter is read-only."),
              counted + 1);

    // Stop: the live particles run out; a rate starts emission again.
    Call(p, "stop");
    EXPECT_EQ(Get(p, "stopped"), "true");
    // One second is the full life of a particle, so those alive at the stop expire, and a stopped
    // system adds no new ones.
    Run(p, 1.0);
    EXPECT_EQ(Count(p), 0);
    // Setting the rate clears the stopped state even though 10 is the value the effect was loaded
    // with.
    Call(p, "setparameter", {S("emitpersecond"), F(10)});
    EXPECT_EQ(Get(p, "stopped"), "false");
    Run(p, 0.5);
    // The system was empty before the restart, so another half second gives 5 again. Time spent
    // stopped must not be caught up with a burst.
    EXPECT_EQ(Count(p), 5);
    // Halt also hides the system, for good.
    Call(p, "halt");
    EXPECT_FALSE(p->GetSystem()->m_shown);
    EXPECT_EQ(Get(p, "stopped"), "true");
    Call(p, "usetransformations");
    // The flag is set although the system is halted and hidden.
    EXPECT_TRUE(p->GetSystem()->m_useTransformations);

    // Without a system only warnings.
    game::CParticleSystem* empty = Make<game::CParticleSystem>("CParticleSystem");
    const int nulls = qaxtest::CountLogged("WARN Can't set particle parameter, effect is null.");
    Call(empty, "setparameter", {S("lifetime"), F(1)});
    EXPECT_EQ(qaxtest::CountLogged("WARN Can't set particle parameter, effect is null."), nulls + 1);
    // Reading from an object without a system gives null and a warning, not a script error.
    EXPECT_EQ(Get(empty, "lifetime"), "null");
    EXPECT_TRUE(qaxtest::Logged("WARN Can't get particle parameter, effect is null."));
    // These calls must return null without throwing, so a script can use them on an object whose
    // effect never loaded.
    for (const char* method : {"stop", "halt", "enable", "disable", "resetoldtime", "usetransformations"})
        EXPECT_EQ(Call(empty, method), "null") << method;
}

// Emission is on only while the script's flag and the field's flag are both on. Each side is
// switched off and on while the other stays put, which would expose a single shared flag where the
// last caller wins.
TEST_F(ParticleSystems, TheScriptAndTheFieldMustBothAllowEmission) {
    game::CParticleSystem* p = Loaded();
    graphic::CGrObjectParticleSystem* s = p->GetSystem();
    ASSERT_NE(s, nullptr);
    // Loaded has already called enable and a new object counts its field as enabled, so both flags
    // start on.
    ASSERT_TRUE(s->IsEnabled());
    p->onFieldEnabled(false);
    EXPECT_FALSE(s->IsEnabled());
    // The script's enable does not override the field.
    Call(p, "disable");
    Call(p, "enable");
    EXPECT_FALSE(s->IsEnabled());
    p->onFieldEnabled(true);
    EXPECT_TRUE(s->IsEnabled());
    // Nor the field the script.
    Call(p, "disable");
    p->onFieldEnabled(true);
    EXPECT_FALSE(s->IsEnabled());
    // The C++ call sets the same flag as the script's enable. The field was already on, so this
    // alone brings emission back.
    p->Enable();
    EXPECT_TRUE(s->IsEnabled());
}

TEST_F(ParticleSystems, PlaneMethodsOnlyForInteractingSystems) {
    game::CParticleSystem* plain = Loaded();
    ASSERT_NE(plain->GetSystem(), nullptr);
    EXPECT_EQ(plain->GetSystem()->GetType(), graphic::OBJECT_PARTICLE_SYSTEM);
    const char* addplane =
        "CParticleSystem::invoke - addplane method can only be used with interacting particle systems.";
    const char* removeplanes = "game::CParticleSystem::invoke - removePlanes method can only be used with "
                               "interacting particle systems";
    const char* bounce = "CParticleSystem::invoke - setbounceconstants method can only be used with "
                         "interacting particle systems.";
    // Baselines for the three warnings, taken before any of the calls. The one for addplane is
    // used again further down, where an interacting system must add nothing to it.
    const int before[3] = {qaxtest::CountLogged(addplane), qaxtest::CountLogged(removeplanes),
                           qaxtest::CountLogged(bounce)};
    Call(plain, "addplane", {F(0), F(1), F(0)});
    Call(plain, "removeplanes", {I(1), I(2)}); // any number of arguments
    Call(plain, "setbounceconstants", {F(1), F(1), F(1), F(1), F(1), F(1)});
    // A response method on a plain system has to pass without a script error; no warning is
    // counted for it.
    Call(plain, "setsticking");
    EXPECT_EQ(qaxtest::CountLogged(addplane), before[0] + 1);
    EXPECT_EQ(qaxtest::CountLogged(removeplanes), before[1] + 1);
    EXPECT_EQ(qaxtest::CountLogged(bounce), before[2] + 1);

    game::CParticleSystem* p = Loaded("loadint");
    ASSERT_NE(p->GetSystem(), nullptr);
    // The cast is itself a check: it gives null unless loadint really made the interacting kind.
    auto* s = dynamic_cast<graphic::CGrObjectParticleSystemInt*>(p->GetSystem());
    ASSERT_NE(s, nullptr);
    // Bouncing is the response straight after loading, so setbouncing is tried last, once the
    // value has moved away from it.
    EXPECT_EQ(s->m_response, graphic::RESPONSE_BOUNCING);
    Call(p, "setdying");
    EXPECT_EQ(s->m_response, graphic::RESPONSE_DYING);
    Call(p, "setsticking");
    EXPECT_EQ(s->m_response, graphic::RESPONSE_STICKING);
    Call(p, "setbouncing");
    EXPECT_EQ(s->m_response, graphic::RESPONSE_BOUNCING);
    Call(p, "addplane", {F(0), F(1), F(0)});
    // Still the one warning from the plain system, so this call was accepted.
    EXPECT_EQ(qaxtest::CountLogged(addplane), before[0] + 1);
    // A count check: three coordinates.
    EXPECT_NE(Error(p, "addplane", {F(0)}), "<none>");
    // Loading again replaces the system.
    Call(p, "load", {S("fx\\sparks.par")});
    // The system is fetched again because s points at the one that was replaced.
    ASSERT_NE(p->GetSystem(), nullptr);
    EXPECT_EQ(p->GetSystem()->GetType(), graphic::OBJECT_PARTICLE_SYSTEM);
}

// The table is built with the first live object, counted up by later ones and freed with the last.
// A missed count would either leak it or free it under an object still in use.
TEST_F(ParticleSystems, HandlesShareOneNameTable) {
    // Holds only if objects of earlier tests have been released; one left alive would keep the
    // table and fail here.
    ASSERT_EQ(game::g_particleParameterNames, nullptr);
    game::CParticleSystem* first = Make<game::CParticleSystem>("CParticleSystem");
    game::CParticleSystem* second = Make<game::CParticleSystem>("CParticleSystem");
    ASSERT_NE(game::g_particleParameterNames, nullptr);
    EXPECT_EQ(game::g_particleParameterNames->handles, 2);
    // The 19 settable names of the table in the first test plus the read-only stopped and
    // particlesinsystem make 21. A new parameter changes this number.
    EXPECT_EQ(game::g_particleParameterNames->indices.size(), 21u);
    Drop(first);
    ASSERT_NE(game::g_particleParameterNames, nullptr);
    // Dropping one of two objects must leave the table in place for the other.
    EXPECT_EQ(game::g_particleParameterNames->handles, 1);
    Drop(second);
    EXPECT_EQ(game::g_particleParameterNames, nullptr);
    // The next handle builds it again.
    game::CParticleSystem* third = Loaded();
    ASSERT_NE(game::g_particleParameterNames, nullptr);
    // A lookup by name proves that the rebuilt table is filled, not merely allocated. The 1 is the
    // LifeTime in the definition file.
    EXPECT_EQ(Get(third, "LifeTime"), "1");
}

} // namespace
