#pragma once
// The scripts' handle of one point-sprite particle system of the renderer, plain or interacting
// (its particles meet collision planes). All settings live in the graphic system and are read
// and written by name. The handle stands on fields of the grid: the system emits only while both
// the script and its field allow it.
#include "renderer/graphic.h"
#include "world/world.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace game {

// The parameter names of the particle systems (lower case) and their indices, shared by every
// handle: the first handle makes the table, the last one to go deletes it.
struct CParticleParameterNames {
    std::unordered_map<std::string, int> indices;
    int handles = 0;
};
extern CParticleParameterNames* g_particleParameterNames;

class CParticleSystem : public abstractModel::CAbstractObject {
public:
    enum MethodId {
        M_LOAD = 2100001,
        M_LOADINT,
        M_SETPARAMETER,
        M_GETPARAMETER,
        M_ENABLE,
        M_DISABLE,
        M_ADDPLANE,
        M_REMOVEPLANES,
        M_SETBOUNCECONSTANTS,
        M_SETDYING,
        M_SETSTICKING,
        M_SETBOUNCING,
        M_RESETOLDTIME,
        M_STOP,
        M_HALT,
        M_USETRANSFORMATIONS
    };

    CParticleSystem();
    ~CParticleSystem() override;
    CParticleSystem(const CParticleSystem&) = delete;
    CParticleSystem& operator=(const CParticleSystem&) = delete;
    const char* GetClassName() const override { return "game::CParticleSystem"; }

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;
    void onFieldEnabled(bool enabled) override;

    // Script-enabled again: the system emits when its field allows it.
    void Enable();
    // By parameter name, without regard to case; an unknown name or a value of the wrong object
    // type is a script error. Without a system both only log.
    void SetParameter(const std::string& name, scripts::CValue* value);
    // A new value owned by the caller, or null without a system.
    scripts::CValue* GetParameter(const std::string& name);

    graphic::CGrObjectParticleSystem* GetSystem() const { return m_system; }

private:
    int ParameterIndex(const std::string& name) const;
    graphic::CGrObjectParticleSystemInt* Interacting() const;
    void DeleteSystem();

    graphic::CGrObjectParticleSystem* m_system = nullptr;
    bool m_fieldEnabled = true;
    bool m_scriptEnabled = true;
};

} // namespace game
