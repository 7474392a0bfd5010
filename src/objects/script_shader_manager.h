#pragma once
// The scripts' face of the renderer's effects: sets parameters of the effect a model's mesh is
// drawn with (the effect its shader file name names). Scripts know the class as "CShaderManager".
#include "scripts/scripts.h"

namespace game {

class CScriptShaderManager : public scripts::CScriptObject {
public:
    enum MethodId {
        M_SETMATRIXBYNAME = 1700001,
        M_SETVECTORBYNAME,
        M_SETFLOATBYNAME,
        M_SETTEXTUREBYNAME,
        M_SETINTBYNAME,
        M_SETCOLORBYNAME,
        M_SETMATRIXBYSEMANTIC = 1700010,
        M_SETVECTORBYSEMANTIC,
        M_SETFLOATBYSEMANTIC,
    };

    CScriptShaderManager() = default;
    const char* GetClassName() const override { return "game::CScriptShaderManager"; }
    ~CScriptShaderManager() override = default;

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void registerMethods() override;
};

} // namespace game
