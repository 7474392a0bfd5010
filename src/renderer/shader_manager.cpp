/*
 * Keeps shader objects in a map and forwards activation, parameter and device-reset calls to them;
 * the map owns the objects. The shaders fetch the device and the support flag through
 * g_shaderManager, so that global must point to this manager and SetDevice must have run before
 * Init. Activating an effect first ends the one already active, while vertex and pixel shaders are
 * begun without being tracked.
 */
#include "renderer/shader_manager.h"

#include "core/console.h"
#include "core/file_system.h"
#include "core/string_helpers.h"

namespace graphic {

namespace gfx = plat::gfx;

CShaderManager* g_shaderManager = nullptr;

namespace {
// The lower-cased text after the last slash or backslash.
std::string RegistryKey(const std::string& path) {
    // Both slash kinds count, so "Shaders\Water.fxs" and "water.fxs" give the key "water.fxs".
    // Files of the same name in different folders therefore share one entry.
    const std::size_t slash = path.find_last_of("/\\");
    return ToLower(slash == std::string::npos ? path : path.substr(slash + 1));
}
} // namespace

CShaderManager::~CShaderManager() {
    // Only the pointer is dropped here; an effect that is still active ends itself in its
    // destructor.
    m_activeEffect = nullptr;
    for (auto& [key, shader] : m_registry)
        delete shader;
    m_registry.clear();
}

bool CShaderManager::SupportsShaders(std::uint32_t vertexVersion, std::uint32_t pixelVersion) {
    // The major version sits in bits 8 to 15 and the minor in bits 0 to 7. Higher bits are masked
    // away, so 0xFFFE0101 reads as 1.1.
    const unsigned vsMajor = (vertexVersion >> 8) & 0xff, vsMinor = vertexVersion & 0xff;
    const unsigned psMajor = (pixelVersion >> 8) & 0xff, psMinor = pixelVersion & 0xff;
    if (vsMajor < 1 || psMajor < 1)
        return false;
    // When both major versions are 1, both minors must be at least 1: 1.1 with 1.1 passes, 1.1
    // with 1.0 does not.
    if (vsMajor == 1 && psMajor == 1)
        return vsMinor >= 1 && psMinor >= 1;
    return true;
}

void CShaderManager::Init(const gfx::Caps& caps) {
    // Must come before loading: vertex and pixel shaders return from their Init unloaded while the
    // flag is false, and LoadShader would discard them. Effects do not consult the flag.
    m_supported = SupportsShaders(caps.vertexShaderVersion, caps.pixelShaderVersion);
    LoadFolder("Shaders");
}

void CShaderManager::LoadFolder(const std::string& folder) {
    if (g_fileSystem)
        for (const std::string& path : g_fileSystem->ListFiles(folder, "*", false))
            LoadShader(path);
    // The counts cover the whole registry, including shaders from earlier calls. A type outside 0
    // to 4 is left out rather than written past the array.
    int counts[5] = {0, 0, 0, 0, 0};
    for (auto& [key, shader] : m_registry) {
        const int type = shader->GetType();
        if (type >= 0 && type < 5)
            ++counts[type];
    }
    if (g_console) {
        g_console->PrintNoRefresh(FormatText("%s shaders loaded: %d", "Pixel", counts[SHADER_PIXEL]), true);
        g_console->PrintNoRefresh(FormatText("%s shaders loaded: %d", "Vertex", counts[SHADER_VERTEX]), true);
        g_console->PrintNoRefresh(FormatText("%s shaders loaded: %d", "Effect", counts[SHADER_EFFECT]), true);
    }
}

CBaseShader* CShaderManager::LoadShader(const std::string& path) {
    const std::string key = RegistryKey(path);
    auto it = m_registry.find(key);
    // The match is by bare name, so a second request returns the existing object even when its
    // path differs, and the file is not read again.
    if (it != m_registry.end())
        return it->second;
    // The length test protects the substr below: for a path of two characters, size() - 3 would
    // wrap round and substr would throw.
    if (!g_fileSystem || !g_fileSystem->FileExists(path) || path.size() < 3)
        return nullptr;
    const std::string kind = path.substr(path.size() - 3);
    const std::string lowered = ToLower(path);
    CBaseShader* shader = nullptr;
    if (kind == "vsh")
        shader = new CVertexShader(lowered);
    else if (kind == "psh")
        shader = new CPixelShader(lowered);
    else if (kind == "fxs")
        shader = new CEffectShader(lowered);
    else
        return nullptr;
    // A failed shader is not registered, so a later call with the same path tries again.
    if (!shader->IsLoaded()) {
        delete shader;
        return nullptr;
    }
    m_registry[key] = shader;
    return shader;
}

CBaseShader* CShaderManager::GetShader(const std::string& name) const {
    auto it = m_registry.find(RegistryKey(name));
    return it == m_registry.end() ? nullptr : it->second;
}

CEffectShader* CShaderManager::FindEffect(const std::string& name) const {
    CBaseShader* shader = GetShader(name);
    // The type test is what makes the cast valid. A vertex or pixel shader found under the name
    // counts as no effect.
    return shader && shader->GetType() == SHADER_EFFECT ? static_cast<CEffectShader*>(shader) : nullptr;
}

int CShaderManager::ActivateShader(CBaseShader* shader) {
    if (!shader)
        return kShaderCannotBegin;
    if (shader->GetType() == SHADER_EFFECT) {
        // The old effect is ended even when it is the one being activated, so that effect starts
        // afresh with no pass open.
        if (m_activeEffect)
            DeactivateShader(m_activeEffect);
        m_activeEffect = static_cast<CEffectShader*>(shader);
    }
    return shader->Begin();
}

int CShaderManager::ActivateShaderByName(const std::string& name) {
    CBaseShader* shader = GetShader(name);
    return shader ? ActivateShader(shader) : kShaderCannotBegin;
}

int CShaderManager::DeactivateShader(CBaseShader* shader) {
    if (!shader)
        return kShaderCannotEnd;
    // The result is kept so that the caller learns how this End went, whatever happens afterwards.
    const int result = shader->End();
    if (shader == m_activeEffect)
        m_activeEffect = nullptr;
    if (!m_defaultEffect.empty())
        ActivateShaderByName(m_defaultEffect);
    return result;
}

void CShaderManager::BeginFrame() {
    if (m_defaultEffect.empty())
        return;
    CEffectShader* effect = FindEffect(m_defaultEffect);
    if (effect && ActivateShader(effect) == 0)
        effect->BeginPass(0);
}

void CShaderManager::EndFrame() {
    if (!m_defaultEffect.empty() && m_activeEffect)
        DeactivateShader(m_activeEffect);
}

void CShaderManager::SetActiveEffectMatrix(const char* semantic, const plat::math::Matrix& matrix) {
    // A semantic the effect lacks yields a null handle, which SetMatrix ignores.
    if (m_activeEffect)
        m_activeEffect->SetMatrix(m_activeEffect->GetParameterBySemantic(semantic), matrix);
}

void CShaderManager::SetEffectFloat(const std::string& effect, const char* parameter, float value) {
    // The effect need not be active. An unknown effect or parameter name makes the call do
    // nothing, and the int, texture and vector setters below work the same way.
    if (CEffectShader* e = FindEffect(effect))
        e->SetFloat(e->GetParameterByName(parameter), value);
}

void CShaderManager::SetEffectInt(const std::string& effect, const char* parameter, int value) {
    if (CEffectShader* e = FindEffect(effect))
        e->SetInt(e->GetParameterByName(parameter), value);
}

void CShaderManager::SetEffectTexture(const std::string& effect, const char* parameter,
                                      gfx::Texture* texture) {
    if (CEffectShader* e = FindEffect(effect))
        e->SetTexture(e->GetParameterByName(parameter), texture);
}

void CShaderManager::SetEffectVector(const std::string& effect, const char* parameter,
                                     const plat::math::Vector4& value) {
    if (CEffectShader* e = FindEffect(effect))
        e->SetVector(e->GetParameterByName(parameter), value);
}

void CShaderManager::OnLostDevice() {
    // Effects get this call before the device is reset and OnResetDevice after it; other shader
    // types are passed over.
    for (auto& [key, shader] : m_registry)
        if (shader->GetType() == SHADER_EFFECT)
            static_cast<CEffectShader*>(shader)->OnLostDevice();
}

void CShaderManager::OnResetDevice() {
    for (auto& [key, shader] : m_registry)
        if (shader->GetType() == SHADER_EFFECT)
            static_cast<CEffectShader*>(shader)->OnResetDevice();
}

} // namespace graphic
