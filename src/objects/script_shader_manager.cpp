/*
 * Resolves the model given as first argument to the name of the effect its mesh is drawn with,
 * then hands a converted value to the renderer's shader manager under that effect and a parameter
 * name. Only the effect's name is passed on, not the model, so a call cannot single out one of
 * several models drawn with the same effect. Arguments are read before the shader manager is
 * tested, so a bad model throws even when there is no renderer to take the value. The object keeps
 * no state of its own.
 */
#include "objects/script_shader_manager.h"

#include "objects/xfile.h"
#include "renderer/graphic.h"

namespace game {

namespace {

// The effect of the mesh of the model the argument holds.
std::string EffectOf(const scripts::CValue* value) {
    // The type is tested first, so only object values are asked for their object. An object of
    // another class makes the cast null and ends in the same error as a model without a mesh.
    const auto* model =
        value->getType() == scripts::VT_OBJECT ? dynamic_cast<const CXFile*>(value->toObject()) : nullptr;
    if (!model || !model->GetGrObject())
        throw scripts::CScriptException(
            "game::CScriptShaderManager Invalid object, a loaded CXFile expected.");
    return model->GetGrObject()->GetShaderName();
}

} // namespace

// Each case checks the argument count before it indexes the list. A missing shader manager is no
// error: the call does nothing and still returns null.
scripts::CValue* CScriptShaderManager::invoke(int id, scripts::ValueList* args) {
    graphic::CShaderManager* shaders = graphic::g_shaderManager;
    switch (id) {
    case M_SETVECTORBYNAME: {
        checkParamCount(5, args, id);
        const scripts::ValueList& a = *args;
        const std::string effect = EffectOf(a[0]);
        const std::string name = a[1]->toString();
        // The three script numbers fill x, y and z; w is fixed at 1.
        const plat::math::Vector4 v{a[2]->toFloat(), a[3]->toFloat(), a[4]->toFloat(), 1.0f};
        if (shaders)
            shaders->SetEffectVector(effect, name.c_str(), v);
        break;
    }
    case M_SETFLOATBYNAME: {
        checkParamCount(3, args, id);
        const scripts::ValueList& a = *args;
        const std::string effect = EffectOf(a[0]);
        const std::string name = a[1]->toString();
        const float value = a[2]->toFloat();
        if (shaders)
            shaders->SetEffectFloat(effect, name.c_str(), value);
        break;
    }
    case M_SETINTBYNAME: {
        checkParamCount(3, args, id);
        const scripts::ValueList& a = *args;
        const std::string effect = EffectOf(a[0]);
        const std::string name = a[1]->toString();
        const int value = a[2]->toInt();
        if (shaders)
            shaders->SetEffectInt(effect, name.c_str(), value);
        break;
    }
    case M_SETTEXTUREBYNAME: {
        checkParamCount(3, args, id);
        const scripts::ValueList& a = *args;
        const std::string effect = EffectOf(a[0]);
        const std::string name = a[1]->toString();
        const std::string texture = a[2]->toString();
        // The texture is requested by name before it is looked up, and this happens even without a
        // shader manager. Without a texture manager the parameter keeps its value.
        if (g_textureManager) {
            g_textureManager->RequestTexture(texture, false, 0, true, false);
            if (shaders)
                shaders->SetEffectTexture(effect, name.c_str(), g_textureManager->GetTexture(texture));
        }
        break;
    }
    case M_SETCOLORBYNAME: {
        // After model and name, the arguments 1, 0.5, 0.25, 0 mean opaque with red 0.5, green 0.25
        // and blue 0, and reach the effect as (0.5, 0.25, 0, 1).
        checkParamCount(6, args, id);
        const scripts::ValueList& a = *args;
        const std::string effect = EffectOf(a[0]);
        const std::string name = a[1]->toString();
        // Given as alpha, red, green, blue; the effect takes red, green, blue, alpha.
        const plat::math::Vector4 v{a[3]->toFloat(), a[4]->toFloat(), a[5]->toFloat(), a[2]->toFloat()};
        if (shaders)
            shaders->SetEffectVector(effect, name.c_str(), v);
        break;
    }
    default:
        // The matrix and by-semantic names are registered but nothing answers them.
        return CScriptObject::invoke(id, args);
    }
    return scripts::g_valuePool->newNull();
}

void CScriptShaderManager::registerMethods() {
    registerMethod("setmatrixbyname", M_SETMATRIXBYNAME);
    registerMethod("setvectorbyname", M_SETVECTORBYNAME);
    registerMethod("setfloatbyname", M_SETFLOATBYNAME);
    registerMethod("setintbyname", M_SETINTBYNAME);
    registerMethod("settexturebyname", M_SETTEXTUREBYNAME);
    registerMethod("setcolorbyname", M_SETCOLORBYNAME);
    registerMethod("setmatrixbysemantic", M_SETMATRIXBYSEMANTIC);
    registerMethod("setvectorbysemantic", M_SETVECTORBYSEMANTIC);
    registerMethod("setfloatbysemantic", M_SETFLOATBYSEMANTIC);
    CScriptObject::registerMethods();
}

} // namespace game
