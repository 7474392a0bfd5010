/*
 * Turns shader files into device objects and switches them on and off. Vertex and pixel shaders
 * share one path: read the file, preprocess it with CMyInclude resolving includes, then create the
 * object on the device. Effects are compiled from their text instead, and the first technique that
 * validates is selected. In all three classes Init sets m_loaded, Begin requires it and sets
 * m_active, and End works only while m_active is set. Device and support flag come from
 * g_shaderManager, so it must be in place before a shader is constructed.
 */
#include "renderer/shader_manager_shaders.h"

#include "core/console.h"
#include "core/exceptions.h"
#include "core/file_system.h"
#include "core/stream.h"
#include "core/string_helpers.h"
#include "renderer/shader_manager.h"

#include <algorithm>

namespace gfx = plat::gfx;

namespace {
void Log(const std::string& text) {
    if (g_console)
        g_console->PrintNoRefresh(text, true);
}
} // namespace

gfx::HRESULT CMyInclude::Open(gfx::IncludeType, const char* name, const void*, const void** data,
                              unsigned* bytes) {
    auto buffer = std::make_unique<std::vector<char>>();
    try {
        if (!g_fileSystem)
            return gfx::ERR_NOTAVAILABLE;
        // Names are always taken relative to the "shaders" folder, so "common.h" opens
        // shaders\common.h. The including file's own data is ignored, so nested includes resolve
        // from the same folder.
        std::unique_ptr<CStream> stream =
            g_fileSystem->OpenFileForReading(FormatText("%s\\%s", "shaders", name));
        buffer->resize(stream->GetSize());
        // The second resize trims the buffer to what was really read: if 500 bytes were announced
        // and 480 arrived, 480 are handed over.
        buffer->resize(stream->Read(buffer->data(), static_cast<std::uint32_t>(buffer->size())));
    } catch (const CFileSysException&) {
        // A file error becomes a return code here, so this exception does not travel through the
        // preprocessor or effect compiler that made the call.
        return gfx::ERR_NOTAVAILABLE;
    }
    *data = buffer->data();
    *bytes = static_cast<unsigned>(buffer->size());
    // The buffer must live until Close, because the caller holds a raw pointer into it. Moving the
    // unique_ptr, or growing m_open, does not move the characters.
    m_open.push_back(std::move(buffer));
    return gfx::S_OK;
}

gfx::HRESULT CMyInclude::Close(const void* data) {
    // The buffer is identified by the pointer Open gave out; an unknown pointer is ignored.
    auto it = std::find_if(m_open.begin(), m_open.end(), [data](auto& b) { return b->data() == data; });
    if (it != m_open.end())
        m_open.erase(it);
    return gfx::S_OK;
}

namespace graphic {

// Declared ahead so that ReadShaderFile can call it before its definition.
bool ReadWholeFile(const std::string& path, std::vector<char>& data);

void CBaseShader::Init(const std::string&) {
    // Runs while the old device object still exists; the derived Init functions release theirs
    // only after this returns. Ending after the release would leave the device or effect calls
    // with a dead object.
    End();
    m_loaded = false;
    m_code.clear();
    m_messages.clear();
}

bool CBaseShader::ReadShaderFile(const std::string& path, std::vector<char>& data) {
    return ReadWholeFile(path, data);
}

bool ReadWholeFile(const std::string& path, std::vector<char>& data) {
    try {
        // A missing file system and a CFileSysException both come back as false. The vector may
        // already have been resized by then, so its content counts only when the result is true.
        if (!g_fileSystem)
            return false;
        std::unique_ptr<CStream> stream = g_fileSystem->OpenFileForReading(path);
        data.resize(stream->GetSize());
        data.resize(stream->Read(data.data(), static_cast<std::uint32_t>(data.size())));
        return true;
    } catch (const CFileSysException&) {
        return false;
    }
}

gfx::Device* CBaseShader::Device() {
    // Looked up on each call instead of being stored, so shaders follow a later SetDevice on the
    // manager.
    return g_shaderManager ? g_shaderManager->GetDevice() : nullptr;
}

bool CBaseShader::Supported() {
    return g_shaderManager && g_shaderManager->AreShadersSupported();
}

// Vertex and pixel shaders differ only in the device calls and the wording of the log line.
template <class Shader, class Create>
static void LoadStageShader(const std::string& path, const char* prefix, std::string& code,
                            std::string& messages, Shader*& shader, bool& loaded, Create create) {
    std::vector<char> data;
    // An unreadable file leaves loaded as the caller's Init set it, which is false, and logs
    // nothing.
    if (!ReadWholeFile(path, data))
        return;
    CMyInclude include;
    const bool preprocessed =
        gfx::Succeeded(gfx::PreprocessShader(data.data(), data.size(), &include, &code, &messages));
    // Creation writes to its own string, which is then appended, so the preprocessor's messages
    // are kept and both are logged together.
    std::string errors;
    gfx::Device* device = g_shaderManager ? g_shaderManager->GetDevice() : nullptr;
    // Without a device the text is still preprocessed into code, but no shader object is made.
    if (preprocessed && device)
        create(device, code, &shader, &errors);
    messages += errors;
    if (!messages.empty()) {
        Log(std::string(prefix) + path + "':");
        Log(messages);
    }
    // The object decides success, not the messages: a shader that only produced warnings counts as
    // loaded.
    loaded = shader != nullptr;
}

CVertexShader::CVertexShader(const std::string& path) {
    m_name = path;
    // The qualified name calls this class's own Init, which is also all that a virtual call could
    // reach from this constructor.
    CVertexShader::Init(path);
}

CVertexShader::~CVertexShader() {
    gfx::SafeRelease(m_shader);
}

void CVertexShader::Init(const std::string& path) {
    // Leaves before anything is reset, so an unsupported setup keeps the object just as it was.
    if (!Supported())
        return;
    CBaseShader::Init(path);
    gfx::SafeRelease(m_shader);
    LoadStageShader(path, "CVertexShader::Init - error while assembling VS '", m_code, m_messages, m_shader,
                    m_loaded,
                    [](gfx::Device* d, const std::string& code, gfx::VertexShader** s, std::string* e) {
                        return d->CreateVertexShader(code, s, e);
                    });
}

int CVertexShader::Begin() {
    gfx::Device* device = Device();
    // The tests run left to right, so the device is used only once it is known to exist. m_active
    // is set only after the device accepted the shader.
    if (!m_loaded || !Supported() || !device || gfx::Failed(device->SetVertexShader(m_shader)))
        return kShaderCannotBegin;
    m_active = true;
    return 0;
}

int CVertexShader::End() {
    if (!m_active)
        return kShaderCannotEnd;
    // Cleared before the device call, so the shader counts as ended even if that call fails, and a
    // second End returns kShaderCannotEnd.
    m_active = false;
    gfx::Device* device = Device();
    return device && gfx::Succeeded(device->SetVertexShader(nullptr)) ? 0 : kShaderCannotEnd;
}

CPixelShader::CPixelShader(const std::string& path) {
    m_name = path;
    CPixelShader::Init(path);
}

CPixelShader::~CPixelShader() {
    gfx::SafeRelease(m_shader);
}

void CPixelShader::Init(const std::string& path) {
    if (!Supported())
        return;
    CBaseShader::Init(path);
    // Follows the base Init, whose End unbinds an active pixel shader from the device before it is
    // released.
    gfx::SafeRelease(m_shader);
    LoadStageShader(path, "CPixelShader::Init - error while assembling PS '", m_code, m_messages, m_shader,
                    m_loaded,
                    [](gfx::Device* d, const std::string& code, gfx::PixelShader** s, std::string* e) {
                        return d->CreatePixelShader(code, s, e);
                    });
}

int CPixelShader::Begin() {
    gfx::Device* device = Device();
    // Uses the device's pixel shader slot, separate from the vertex slot, so one shader of each
    // kind can be active together.
    if (!m_loaded || !Supported() || !device || gfx::Failed(device->SetPixelShader(m_shader)))
        return kShaderCannotBegin;
    m_active = true;
    return 0;
}

int CPixelShader::End() {
    if (!m_active)
        return kShaderCannotEnd;
    m_active = false;
    gfx::Device* device = Device();
    return device && gfx::Succeeded(device->SetPixelShader(nullptr)) ? 0 : kShaderCannotEnd;
}

CEffectShader::CEffectShader(const std::string& path) {
    m_name = path;
    CEffectShader::Init(path);
}

CEffectShader::~CEffectShader() {
    // End calls into m_effect, so it has to come before the release.
    if (m_active)
        End();
    gfx::SafeRelease(m_effect);
}

void CEffectShader::Init(const std::string& path) {
    // Unlike the vertex and pixel versions, this does not ask Supported() first; an effect is
    // judged by whether a technique validates.
    CBaseShader::Init(path);
    gfx::SafeRelease(m_effect);
    // -1 stands for no open pass, and below for no chosen technique, because 0 is a valid index
    // for both.
    m_pass = -1;
    m_technique = -1;
    std::vector<char> data;
    if (!ReadShaderFile(path, data))
        return;
    CMyInclude include;
    if (gfx::Device* device = Device())
        gfx::Effect::Create(device, data.data(), data.size(), &include, &m_effect, &m_messages);
    // Messages may be mere warnings, so they are logged without giving up; only a null m_effect
    // stops the load.
    if (!m_messages.empty()) {
        Log("CEffectShader::Init - error/warning while compiling HLSL shader '" + path + "':");
        Log(m_messages);
    }
    if (!m_effect) {
        if (m_messages.empty())
            Log("Error - shader not compiled successfuly");
        return;
    }
    m_effect->GetDesc(&m_desc);
    // The first technique in index order that validates and can be set wins: if 0 fails and 1
    // passes, 2 is not tried. m_loaded becomes true only here, so an effect that compiled but has
    // no valid technique stays unusable.
    for (unsigned i = 0; i < m_desc.techniques; ++i) {
        gfx::FxHandle technique = m_effect->GetTechnique(i);
        if (gfx::Succeeded(m_effect->ValidateTechnique(technique)) &&
            gfx::Succeeded(m_effect->SetTechnique(technique))) {
            m_technique = static_cast<int>(i);
            gfx::TechniqueDesc desc;
            m_effect->GetTechniqueDesc(technique, &desc);
            m_loaded = true;
            Log(FormatText("HLSL shader '%s' is using technique: %s (Passes: %d)", path.c_str(),
                           desc.name ? desc.name : "", static_cast<int>(desc.passes)));
            return;
        }
    }
    Log(FormatText("HLSL shader '%s' has no valid techniques", path.c_str()));
}

int CEffectShader::Begin() {
    // This call also fills m_passes, the limit that BeginPass checks against, so it must come
    // before any pass.
    if (!m_loaded || !m_effect || gfx::Failed(m_effect->Begin(&m_passes, 0)))
        return kShaderCannotBegin;
    m_active = true;
    return 0;
}

int CEffectShader::End() {
    if (!m_active)
        return kShaderCannotEnd;
    // An open pass has to be closed before the effect itself is ended.
    if (m_pass >= 0) {
        m_effect->EndPass();
        m_pass = -1;
    }
    m_active = false;
    return gfx::Succeeded(m_effect->End()) ? 0 : kShaderCannotEnd;
}

int CEffectShader::BeginPass(unsigned index) {
    // With the effect not begun there is nothing to switch, and this is reported as success.
    if (!m_active)
        return 0;
    // With two passes, 0 and 1 are valid. Index 2 is refused before the current pass is touched,
    // so that one stays open.
    if (index >= m_passes)
        return kBadPass;
    // Asking for the pass already open keeps it running instead of ending and restarting it.
    if (static_cast<int>(index) == m_pass)
        return 0;
    if (m_pass >= 0)
        m_effect->EndPass();
    // Cleared before the attempt, so if BeginPass fails, End will not try to close a pass that
    // never opened.
    m_pass = -1;
    if (gfx::Failed(m_effect->BeginPass(index)))
        return kBadPass;
    m_pass = static_cast<int>(index);
    return 0;
}

int CEffectShader::SetTechniqueByName(const std::string& name) {
    if (!m_effect || gfx::Failed(m_effect->SetTechnique(m_effect->GetTechniqueByName(name.c_str()))))
        return kTechniqueNotSet;
    // The lookup by name gives only a handle, so the descriptions are searched to find the
    // matching index for m_technique. Names are compared without regard to case.
    for (unsigned i = 0; i < m_desc.techniques; ++i) {
        gfx::TechniqueDesc desc;
        if (gfx::Succeeded(m_effect->GetTechniqueDesc(m_effect->GetTechnique(i), &desc)) && desc.name &&
            ToLower(desc.name) == ToLower(name)) {
            m_technique = static_cast<int>(i);
            break;
        }
    }
    return 0;
}

void CEffectShader::GetTechniqueDescription(unsigned index, std::string& name, unsigned& passes,
                                            unsigned& annotations) const {
    // The outputs are cleared first, so a failed query leaves an empty name and zero counts rather
    // than the caller's old values.
    name.clear();
    passes = annotations = 0;
    gfx::TechniqueDesc desc;
    if (!m_loaded || !m_effect ||
        gfx::Failed(m_effect->GetTechniqueDesc(m_effect->GetTechnique(index), &desc)))
        return;
    name = desc.name ? desc.name : "";
    passes = desc.passes;
    annotations = desc.annotations;
}

gfx::FxHandle CEffectShader::GetParameterByName(const char* name) const {
    // Null stands for both an unloaded effect and an unknown name. The setters below accept null
    // and do nothing, so callers can pass the result straight on.
    return m_loaded && m_effect ? m_effect->GetParameterByName(nullptr, name) : nullptr;
}

gfx::FxHandle CEffectShader::GetParameterBySemantic(const char* semantic) const {
    return m_loaded && m_effect ? m_effect->GetParameterBySemantic(nullptr, semantic) : nullptr;
}

void CEffectShader::SetFloat(gfx::FxHandle parameter, float value) {
    // CommitChanges is needed for a value set while a pass is open to reach the device before the
    // next draw. All the setters below follow this pattern.
    if (m_loaded && parameter && gfx::Succeeded(m_effect->SetFloat(parameter, value)))
        m_effect->CommitChanges();
}

void CEffectShader::SetInt(gfx::FxHandle parameter, int value) {
    if (m_loaded && parameter && gfx::Succeeded(m_effect->SetInt(parameter, value)))
        m_effect->CommitChanges();
}

void CEffectShader::SetTexture(gfx::FxHandle parameter, gfx::Texture* texture) {
    if (m_loaded && parameter && gfx::Succeeded(m_effect->SetTexture(parameter, texture)))
        m_effect->CommitChanges();
}

void CEffectShader::SetVector(gfx::FxHandle parameter, const plat::math::Vector4& value) {
    if (m_loaded && parameter && gfx::Succeeded(m_effect->SetVector(parameter, &value)))
        m_effect->CommitChanges();
}

void CEffectShader::SetMatrix(gfx::FxHandle parameter, const plat::math::Matrix& value) {
    if (m_loaded && parameter && gfx::Succeeded(m_effect->SetMatrix(parameter, &value)))
        m_effect->CommitChanges();
}

void CEffectShader::SetMatrixArrayByName(const char* name, const plat::math::Matrix* matrices,
                                         unsigned count) {
    // Looks the name up on every call. The caller's array must hold at least count matrices.
    gfx::FxHandle parameter = GetParameterByName(name);
    if (m_loaded && parameter && gfx::Succeeded(m_effect->SetMatrixArray(parameter, matrices, count)))
        m_effect->CommitChanges();
}

void CEffectShader::OnLostDevice() {
    // Tests m_effect rather than m_loaded, so an effect that compiled without a valid technique
    // still takes part in a device reset.
    if (m_effect)
        m_effect->OnLostDevice();
}

void CEffectShader::OnResetDevice() {
    if (m_effect)
        m_effect->OnResetDevice();
}

} // namespace graphic
