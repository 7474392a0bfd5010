#pragma once
// The registry of the shader files of the "Shaders" folder, by lower-cased file name: loads
// them once the device exists, begins and ends them, and keeps at most one effect active.
#include "platform/gfx/device.h"
#include "platform/math/matrix.h"
#include "renderer/shader_manager_shaders.h"

#include <map>
#include <string>

namespace graphic {

class CShaderManager {
public:
    CShaderManager() = default;
    virtual ~CShaderManager();
    CShaderManager(const CShaderManager&) = delete;
    CShaderManager& operator=(const CShaderManager&) = delete;

    void SetDevice(plat::gfx::Device* device) { m_device = device; }
    plat::gfx::Device* GetDevice() const { return m_device; }

    // Decides shader support from the capabilities, then loads the "Shaders" folder.
    void Init(const plat::gfx::Caps& caps);
    void LoadFolder(const std::string& folder);
    CBaseShader* LoadShader(const std::string& path);
    CBaseShader* GetShader(const std::string& name) const;
    int ActivateShader(CBaseShader* shader);
    int ActivateShaderByName(const std::string& name);
    int DeactivateShader(CBaseShader* shader);
    void BeginFrame();
    void EndFrame();
    void SetActiveEffectMatrix(const char* semantic, const plat::math::Matrix& matrix);
    void SetEffectFloat(const std::string& effect, const char* parameter, float value);
    void SetEffectInt(const std::string& effect, const char* parameter, int value);
    void SetEffectTexture(const std::string& effect, const char* parameter, plat::gfx::Texture* texture);
    void SetEffectVector(const std::string& effect, const char* parameter, const plat::math::Vector4& value);
    void OnLostDevice();
    void OnResetDevice();

    bool AreShadersSupported() const { return m_supported; }
    void SetShadersSupported(bool on) { m_supported = on; }
    CEffectShader* GetActiveEffect() const { return m_activeEffect; }
    std::size_t GetShaderCount() const { return m_registry.size(); }

    static bool SupportsShaders(std::uint32_t vertexVersion, std::uint32_t pixelVersion);

private:
    CEffectShader* FindEffect(const std::string& name) const;

    plat::gfx::Device* m_device = nullptr;
    std::map<std::string, CBaseShader*> m_registry;
    std::string m_defaultEffect;
    CEffectShader* m_activeEffect = nullptr;
    bool m_supported = false;
};

// Created by the renderer.
extern CShaderManager* g_shaderManager;

} // namespace graphic
