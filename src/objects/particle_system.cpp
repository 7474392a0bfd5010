/*
 * Script calls arrive in invoke as a method number and become calls and field writes on the one
 * renderer system held by m_system. A load replaces that system; without one, the methods that
 * need it do nothing or log a warning. Settings pass through ParameterIndex, which turns a name
 * into a value of the Parameter enum for the two switches that write and read it. Emission depends
 * on two flags, one set by the script and one by the field, remembered separately so that a change
 * of one does not lose the other. The name table is shared by the handles and counted in the
 * constructor and destructor.
 */
#include "objects/particle_system.h"

#include "core/core.h"
#include "objects/color.h"

namespace game {

CParticleParameterNames* g_particleParameterNames = nullptr;

namespace {

// The values are positions in kParameterNames: P_SPEED is 3, and "speed" stands at index 3 there.
// A new parameter must take the same place in both lists and needs a case in SetParameter and in
// GetParameter.
enum Parameter {
    P_TEXTURENAME,
    P_POSITION,
    P_POSITIONVARIANCE,
    P_SPEED,
    P_SPEEDVARIANCE,
    P_ACCELERATION,
    P_ACCELERATIONVARIANCE,
    P_LIFETIME,
    P_LIFETIMEVARIANCE,
    P_STARTCOLOR,
    P_STARTCOLORVARIANCE,
    P_ENDCOLOR,
    P_ENDCOLORVARIANCE,
    P_STARTPOINTSIZE,
    P_STARTPOINTSIZEVARIANCE,
    P_ENDPOINTSIZE,
    P_ENDPOINTSIZEVARIANCE,
    P_EMITPERSECOND,
    P_EMITPERSECONDVARIANCE,
    P_PARTICLESINSYSTEM,
    P_STOPPED
};

// The entries must be in lower case, because ParameterIndex lowers the script's spelling before
// the lookup; a name with a capital letter here could not be found.
constexpr const char* kParameterNames[] = {"texturename",
                                           "position",
                                           "positionvariance",
                                           "speed",
                                           "speedvariance",
                                           "acceleration",
                                           "accelerationvariance",
                                           "lifetime",
                                           "lifetimevariance",
                                           "startcolor",
                                           "startcolorvariance",
                                           "endcolor",
                                           "endcolorvariance",
                                           "startpointsize",
                                           "startpointsizevariance",
                                           "endpointsize",
                                           "endpointsizevariance",
                                           "emitpersecond",
                                           "emitpersecondvariance",
                                           "particlesinsystem",
                                           "stopped"};

// Without a console the warning is dropped, so a missing console does not stop the script call
// that caused it.
void Warn(const char* text) {
    if (g_console)
        g_console->Print(text, false, true);
}

// The dynamic_cast gives null for a null object as well as for one of another class, so both end
// in the script error. The value pointer itself must not be null.
plat::math::Vector3 VectorOf(scripts::CValue* value) {
    auto* vector = dynamic_cast<scripts::C3DVector*>(value->toObject());
    if (!vector)
        throw scripts::CScriptException("Invalid object type, C3DVector expected.");
    const auto v = vector->get();
    return {v[0], v[1], v[2]};
}

// The four floats keep the order in which getColor fills them, and nothing is clamped or scaled on
// the way.
plat::gfx::ColorValue ColorOf(scripts::CValue* value) {
    auto* color = dynamic_cast<CColor*>(value->toObject());
    if (!color)
        throw scripts::CScriptException("Invalid object type, CColor expected.");
    float c[4];
    color->getColor(c);
    return {c[0], c[1], c[2], c[3]};
}

// The script receives a new object holding a copy of the numbers. Changing that object does not
// change the system; the script has to hand it back through "setparameter".
scripts::CValue* NewVector(const plat::math::Vector3& v) {
    return scripts::g_valuePool->newObject(new scripts::C3DVector(v.x, v.y, v.z));
}

scripts::CValue* NewColor(const plat::gfx::ColorValue& c) {
    return scripts::g_valuePool->newObject(new CColor(c.r, c.g, c.b, c.a));
}

} // namespace

// The first handle builds the table, which ParameterIndex uses without a null check. Counting each
// handle keeps the table alive until the last of them is destroyed.
CParticleSystem::CParticleSystem() : CAbstractObject(0, 0) {
    if (!g_particleParameterNames) {
        g_particleParameterNames = new CParticleParameterNames();
        // Each name is stored with its position, so "position" gets 1, the value of P_POSITION.
        for (int i = 0; i < static_cast<int>(std::size(kParameterNames)); ++i)
            g_particleParameterNames->indices.emplace(kParameterNames[i], i);
    }
    ++g_particleParameterNames->handles;
}

// The handle that brings the count to zero deletes the table. Clearing the pointer afterwards is
// what lets the next handle build a fresh one.
CParticleSystem::~CParticleSystem() {
    DeleteSystem();
    if (g_particleParameterNames && --g_particleParameterNames->handles <= 0) {
        delete g_particleParameterNames;
        g_particleParameterNames = nullptr;
    }
}

// A system is made by g_graphic and must be removed through it, not with delete. When g_graphic is
// null the pointer is only dropped. Clearing it makes a second call do nothing and keeps the other
// methods off the removed object.
void CParticleSystem::DeleteSystem() {
    if (m_system && graphic::g_graphic)
        graphic::g_graphic->DeleteGrObject(m_system);
    m_system = nullptr;
}

// The type is compared before the static_cast, which checks nothing itself. Null stands both for
// no system and for a plain one, and the callers treat the two alike.
graphic::CGrObjectParticleSystemInt* CParticleSystem::Interacting() const {
    return m_system && m_system->GetType() == graphic::OBJECT_PARTICLE_SYSTEM_INT
               ? static_cast<graphic::CGrObjectParticleSystemInt*>(m_system)
               : nullptr;
}

// "StartColor" is lowered to "startcolor" and gives index 9, while the error text shows the name
// as the script wrote it.
int CParticleSystem::ParameterIndex(const std::string& name) const {
    auto it = g_particleParameterNames->indices.find(ToLower(name));
    if (it == g_particleParameterNames->indices.end())
        throw scripts::CScriptException("Invalid particle effect parameter " + name);
    return it->second;
}

// The field's flag is passed on instead of true, so the system stays off while its field is
// disabled. The script's wish is remembered, and onFieldEnabled(true) switches the system on
// later.
void CParticleSystem::Enable() {
    m_scriptEnabled = true;
    if (m_system)
        m_system->SetEnabled(m_fieldEnabled);
}

// The field's state is stored even without a system or while the script has disabled it, because
// Enable reads it later. With m_scriptEnabled false, a call with true still passes false to the
// system.
void CParticleSystem::onFieldEnabled(bool enabled) {
    m_fieldEnabled = enabled;
    if (m_system)
        m_system->SetEnabled(enabled && m_scriptEnabled);
}

// The system is tested before the name, so without a system even an unknown name gives only the
// warning. Each value is converted before it is stored, so an object of the wrong type throws and
// leaves the old setting in place.
void CParticleSystem::SetParameter(const std::string& name, scripts::CValue* value) {
    if (!m_system) {
        Warn("WARN Can't set particle parameter, effect is null.");
        return;
    }
    graphic::CGrObjectParticleSystem& s = *m_system;
    switch (ParameterIndex(name)) {
    case P_TEXTURENAME:
        s.SetTexture(value->toString());
        break;
    // SetPosition takes three separate floats, unlike the other vector setters, so the converted
    // vector is held in a local first.
    case P_POSITION: {
        const plat::math::Vector3 p = VectorOf(value);
        s.SetPosition(p.x, p.y, p.z);
        break;
    }
    case P_POSITIONVARIANCE:
        s.SetPositionVariance(VectorOf(value));
        break;
    case P_SPEED:
        s.SetSpeed(VectorOf(value));
        break;
    case P_SPEEDVARIANCE:
        s.SetSpeedVariance(VectorOf(value));
        break;
    case P_ACCELERATION:
        s.SetAcceleration(VectorOf(value));
        break;
    case P_ACCELERATIONVARIANCE:
        s.SetAccelerationVariance(VectorOf(value));
        break;
    case P_LIFETIME:
        s.SetLifeTime(value->toFloat());
        break;
    case P_LIFETIMEVARIANCE:
        s.SetLifeTimeVariance(value->toFloat());
        break;
    // From here on the settings are public fields of the system, so the converted value is stored
    // directly with no setter in between.
    case P_STARTCOLOR:
        s.m_startColor = ColorOf(value);
        break;
    case P_STARTCOLORVARIANCE:
        s.m_startColorVariance = ColorOf(value);
        break;
    case P_ENDCOLOR:
        s.m_endColor = ColorOf(value);
        break;
    case P_ENDCOLORVARIANCE:
        s.m_endColorVariance = ColorOf(value);
        break;
    case P_STARTPOINTSIZE:
        s.m_startPointSize = value->toFloat();
        break;
    case P_STARTPOINTSIZEVARIANCE:
        s.m_startPointSizeVariance = value->toFloat();
        break;
    case P_ENDPOINTSIZE:
        s.m_endPointSize = value->toFloat();
        break;
    case P_ENDPOINTSIZEVARIANCE:
        s.m_endPointSizeVariance = value->toFloat();
        break;
    case P_EMITPERSECOND:
        s.m_emitPerSecond = value->toFloat();
        break;
    case P_EMITPERSECONDVARIANCE:
        s.m_emitPerSecondVariance = value->toFloat();
        break;
    // The particle count comes from the system itself and "stopped" is worked out from the
    // emission rates, so neither can be assigned. The script goes on after the warning, whereas an
    // unknown name throws.
    case P_PARTICLESINSYSTEM:
        Warn("WARN Can't set particle parameter, parameter is read-only.");
        break;
    case P_STOPPED:
        Warn("WARN Can't set stopped parameter, parameter is read-only.");
        break;
    }
}

// Null tells the caller that there is no system: ParameterIndex throws for a name outside the
// table, and each index in the table has its own case below.
scripts::CValue* CParticleSystem::GetParameter(const std::string& name) {
    if (!m_system) {
        Warn("WARN Can't get particle parameter, effect is null.");
        return nullptr;
    }
    graphic::CGrObjectParticleSystem& s = *m_system;
    scripts::CValuePool& pool = *scripts::g_valuePool;
    switch (ParameterIndex(name)) {
    case P_TEXTURENAME:
        return pool.newString(s.GetTextureName());
    case P_POSITION:
        return NewVector(s.GetPosition());
    case P_POSITIONVARIANCE:
        return NewVector(s.GetPositionVariance());
    case P_SPEED:
        return NewVector(s.GetSpeed());
    case P_SPEEDVARIANCE:
        return NewVector(s.GetSpeedVariance());
    case P_ACCELERATION:
        return NewVector(s.GetAcceleration());
    case P_ACCELERATIONVARIANCE:
        return NewVector(s.GetAccelerationVariance());
    case P_LIFETIME:
        return pool.newFloat(s.GetLifeTime());
    case P_LIFETIMEVARIANCE:
        return pool.newFloat(s.GetLifeTimeVariance());
    case P_STARTCOLOR:
        return NewColor(s.m_startColor);
    case P_STARTCOLORVARIANCE:
        return NewColor(s.m_startColorVariance);
    case P_ENDCOLOR:
        return NewColor(s.m_endColor);
    case P_ENDCOLORVARIANCE:
        return NewColor(s.m_endColorVariance);
    case P_STARTPOINTSIZE:
        return pool.newFloat(s.m_startPointSize);
    case P_STARTPOINTSIZEVARIANCE:
        return pool.newFloat(s.m_startPointSizeVariance);
    case P_ENDPOINTSIZE:
        return pool.newFloat(s.m_endPointSize);
    case P_ENDPOINTSIZEVARIANCE:
        return pool.newFloat(s.m_endPointSizeVariance);
    case P_EMITPERSECOND:
        return pool.newFloat(s.m_emitPerSecond);
    case P_EMITPERSECONDVARIANCE:
        return pool.newFloat(s.m_emitPerSecondVariance);
    case P_PARTICLESINSYSTEM:
        return pool.newFloat(s.GetParticleCount());
    // The state is not stored but derived: it is true when both emission fields are zero, which is
    // how stop and halt leave them. Setting "emitpersecond" to 5 afterwards makes it false again.
    // It says nothing about particles already emitted.
    case P_STOPPED:
        return pool.newBool(s.m_emitPerSecond == 0 && s.m_emitPerSecondVariance == 0);
    }
    return nullptr;
}

// The arg helper reads the list without a bounds check, so a case must call checkParamCount for
// the arguments it uses before reading them. Methods without a result answer a script null, not a
// C++ null pointer.
scripts::CValue* CParticleSystem::invoke(int id, scripts::ValueList* args) {
    scripts::CValuePool& pool = *scripts::g_valuePool;
    auto arg = [args](std::size_t i) { return (*args)[i]; };
    switch (id) {
    // Both loads share one path, and the response number is read only for "loadint". The arguments
    // are read before the old system is deleted, so an error while reading them leaves that system
    // in place.
    case M_LOAD:
    case M_LOADINT: {
        checkParamCount(id == M_LOAD ? 1 : 2, args, id);
        const std::string file = arg(0)->toString();
        const int response = id == M_LOADINT ? arg(1)->toInt() : 0;
        // Deleting also clears m_system, so if the creation below throws, or there is no graphic
        // system, the handle is left empty and does not point at a removed object.
        DeleteSystem();
        if (graphic::g_graphic)
            m_system = id == M_LOAD ? graphic::g_graphic->CreateParticleSystem(file)
                                    : graphic::g_graphic->CreateParticleSystemInt(file, response);
        return pool.newNull();
    }
    case M_SETPARAMETER:
        checkParamCount(2, args, id);
        SetParameter(arg(0)->toString(), arg(1));
        return pool.newNull();
    case M_GETPARAMETER: {
        checkParamCount(1, args, id);
        scripts::CValue* value = GetParameter(arg(0)->toString());
        return value ? value : pool.newNull();
    }
    case M_ENABLE:
        checkParamCount(0, args, id);
        Enable();
        return pool.newNull();
    // Only the script's flag is cleared. The field's flag keeps following the field, so a later
    // "enable" gives whatever the field allows at that moment.
    case M_DISABLE:
        checkParamCount(0, args, id);
        m_scriptEnabled = false;
        if (m_system)
            m_system->SetEnabled(false);
        return pool.newNull();
    // The three numbers are packed into one argument for AddPlane. A plain or absent system gives
    // a warning and not a script error, so the script runs on.
    case M_ADDPLANE:
        checkParamCount(3, args, id);
        if (graphic::CGrObjectParticleSystemInt* s = Interacting())
            s->AddPlane({arg(0)->toFloat(), arg(1)->toFloat(), arg(2)->toFloat()});
        else
            Warn("CParticleSystem::invoke - addplane method can only be used with interacting particle "
                 "systems.");
        return pool.newNull();
    case M_REMOVEPLANES:
        if (graphic::CGrObjectParticleSystemInt* s = Interacting())
            s->RemovePlanes();
        else
            Warn("game::CParticleSystem::invoke - removePlanes method can only be used with interacting "
                 "particle systems");
        return pool.newNull();
    // Arguments 0 to 2 make the first triple and 3 to 5 the second, so their order in the script
    // matters.
    case M_SETBOUNCECONSTANTS:
        checkParamCount(6, args, id);
        if (graphic::CGrObjectParticleSystemInt* s = Interacting())
            s->SetBounceConstants({arg(0)->toFloat(), arg(1)->toFloat(), arg(2)->toFloat()},
                                  {arg(3)->toFloat(), arg(4)->toFloat(), arg(5)->toFloat()});
        else
            Warn("CParticleSystem::invoke - setbounceconstants method can only be used with interacting "
                 "particle systems.");
        return pool.newNull();
    // The three methods differ only in the response stored, which the conditional picks from the
    // id. Unlike "addplane", they pass over a plain or absent system without a warning.
    case M_SETDYING:
    case M_SETSTICKING:
    case M_SETBOUNCING:
        checkParamCount(0, args, id);
        if (graphic::CGrObjectParticleSystemInt* s = Interacting())
            s->m_response = id == M_SETDYING      ? graphic::RESPONSE_DYING
                            : id == M_SETSTICKING ? graphic::RESPONSE_STICKING
                                                  : graphic::RESPONSE_BOUNCING;
        return pool.newNull();
    case M_RESETOLDTIME:
        checkParamCount(0, args, id);
        if (m_system)
            m_system->ResetOldTime();
        return pool.newNull();
    // Both methods zero the rate and its variance, since a variance left over would keep "stopped"
    // false. Halt also hides the system, while stop leaves m_shown alone. The former rates are not
    // kept, so a script that wants emission back has to set them again.
    case M_STOP:
    case M_HALT:
        checkParamCount(0, args, id);
        if (m_system) {
            if (id == M_HALT)
                m_system->m_shown = false;
            m_system->m_emitPerSecond = 0;
            m_system->m_emitPerSecondVariance = 0;
        }
        return pool.newNull();
    // This is a one-way switch: no method of this class clears the flag again.
    case M_USETRANSFORMATIONS:
        checkParamCount(0, args, id);
        if (m_system)
            m_system->m_useTransformations = true;
        return pool.newNull();
    // Ids that are not listed above go to the base class, and a null answer from it becomes a
    // script null like the others.
    default: {
        scripts::CValue* value = CAbstractObject::invoke(id, args);
        return value ? value : pool.newNull();
    }
    }
}

void CParticleSystem::registerMethods() {
    static constexpr const char* kMethods[] = {"load",
                                               "loadint",
                                               "setparameter",
                                               "getparameter",
                                               "enable",
                                               "disable",
                                               "addplane",
                                               "removeplanes",
                                               "setbounceconstants",
                                               "setdying",
                                               "setsticking",
                                               "setbouncing",
                                               "resetoldtime",
                                               "stop",
                                               "halt",
                                               "usetransformations"};
    // Ids are counted up from M_LOAD by position, so the names must stand in the order of
    // MethodId: "enable" is at index 4 and gets 2100001 + 4 = 2100005, which is M_ENABLE. A name
    // inserted out of order would tie the later names to the wrong actions.
    for (int i = 0; i < static_cast<int>(std::size(kMethods)); ++i)
        registerMethod(kMethods[i], M_LOAD + i);
    CAbstractObject::registerMethods();
}

} // namespace game
