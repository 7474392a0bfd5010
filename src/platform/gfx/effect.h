#pragma once
// Effects in our own text format: parameters (type, name, array size, semantic, annotations,
// default values), shared GLSL, and techniques of passes, each pass with render-state assignments
// and a vertex and a pixel GLSL stage. Stages see the parameters as uniforms of the same names
// (textures as samplers) and may sample the device's stage textures sTex0..sTex7. A technique is
// valid when every pass compiles and links.
//
//   float4x4 World : WORLD;
//   float4 Tint = 1, 1, 1, 1;
//   texture Detail < string Note = "tiles"; >;
//   shared {{ vec4 Shade(vec4 c) { return c * Tint; } }}
//   technique Plain {
//       pass P0 {
//           ZWriteEnable = false;
//           vertex {{ void main() { gl_Position = vec4(aPosition.xyz, 1.0) * World; } }}
//           pixel {{ void main() { fragColor = Shade(texture(sTex0, vTexCoord[0].xy)); } }}
//       }
//   }
//
// Lines `#include "name"` are replaced by the text the include handler gives.
#include "platform/gfx/device.h"
#include "platform/math/matrix.h"

#include <memory>
#include <string>
#include <vector>

namespace plat::gfx {

using FxHandle = const void*;

enum IncludeType : unsigned { INCLUDE_LOCAL = 0, INCLUDE_SYSTEM = 1 };

class EffectInclude {
public:
    virtual ~EffectInclude() = default;
    virtual HRESULT Open(IncludeType type, const char* name, const void* parent, const void** data,
                         unsigned* bytes) = 0;
    virtual HRESULT Close(const void* data) = 0;
};

enum EffectFlags : std::uint32_t {
    FX_DONOTSAVESTATE = 0x1,
    FX_DONOTSAVESHADERSTATE = 0x2,
    FX_DONOTSAVESAMPLERSTATE = 0x4,
};

struct EffectDesc {
    unsigned parameters = 0, techniques = 0;
};

struct TechniqueDesc {
    const char* name = nullptr;
    unsigned passes = 0, annotations = 0;
};

struct ParameterDesc {
    const char* name = nullptr;
    const char* semantic = nullptr;
    const char* type = nullptr;
    unsigned elements = 0, annotations = 0, bytes = 0;
};

// Shader files: replaces `#include "name"` lines through the handler and returns the stage text for
// Device::CreateVertexShader / CreatePixelShader; a missing file gives ERR_NOTAVAILABLE and a message.
HRESULT PreprocessShader(const void* data, std::size_t size, EffectInclude* include, std::string* code,
                         std::string* messages);

// Reads an effect file as Effect::Create does, without a device and without compiling its
// stages: S_OK when it would be accepted, ERR_INVALIDDATA with the reason in messages otherwise.
HRESULT CheckEffectText(const void* data, std::size_t size, EffectInclude* include, std::string* messages);

class Effect : public Unknown {
public:
    // Parse errors fail the creation; compiler messages of the passes come back in messages
    // either way.
    static HRESULT Create(Device* device, const void* data, std::size_t size, EffectInclude* include,
                          Effect** effect, std::string* messages);

    HRESULT GetDevice(Device** device);
    HRESULT GetDesc(EffectDesc* desc) const;
    FxHandle GetTechnique(unsigned index) const;
    FxHandle GetTechniqueByName(const char* name) const;
    HRESULT GetTechniqueDesc(FxHandle technique, TechniqueDesc* desc) const;
    FxHandle GetPass(FxHandle technique, unsigned index) const;
    HRESULT ValidateTechnique(FxHandle technique);
    // The first valid technique after `technique` (null: from the start); S_FALSE when none.
    HRESULT FindNextValidTechnique(FxHandle technique, FxHandle* next);
    HRESULT SetTechnique(FxHandle technique);
    FxHandle GetCurrentTechnique() const { return m_current; }

    FxHandle GetParameter(FxHandle parent, unsigned index) const;
    FxHandle GetParameterByName(FxHandle parent, const char* name) const;
    FxHandle GetParameterBySemantic(FxHandle parent, const char* semantic) const;
    HRESULT GetParameterDesc(FxHandle parameter, ParameterDesc* desc) const;
    // Annotations of a technique, pass or parameter.
    FxHandle GetAnnotationByName(FxHandle object, const char* name) const;
    HRESULT GetString(FxHandle annotation, const char** text) const;
    HRESULT GetFloat(FxHandle parameterOrAnnotation, float* value) const;
    HRESULT GetInt(FxHandle parameterOrAnnotation, int* value) const;

    HRESULT SetFloat(FxHandle parameter, float value);
    HRESULT SetInt(FxHandle parameter, int value);
    HRESULT SetBool(FxHandle parameter, bool value);
    HRESULT SetVector(FxHandle parameter, const math::Vector4* value);
    HRESULT SetFloatArray(FxHandle parameter, const float* values, unsigned count);
    HRESULT SetMatrix(FxHandle parameter, const math::Matrix* value);
    HRESULT SetMatrixArray(FxHandle parameter, const math::Matrix* values, unsigned count);
    HRESULT SetTexture(FxHandle parameter, Texture* texture);
    HRESULT GetMatrix(FxHandle parameter, math::Matrix* value) const;
    HRESULT GetVector(FxHandle parameter, math::Vector4* value) const;

    HRESULT Begin(unsigned* passes, std::uint32_t flags);
    HRESULT BeginPass(unsigned pass);
    HRESULT CommitChanges();
    HRESULT EndPass();
    HRESULT End();
    HRESULT OnLostDevice();
    HRESULT OnResetDevice();

    struct Annotation;
    struct Parameter;
    struct Pass;
    struct Technique;

private:
    explicit Effect(Device* device);
    ~Effect() override;
    bool Parse(const std::string& text, std::string* messages);
    bool CompilePass(Pass& pass, std::string* messages);
    void Upload(unsigned program);
    const Technique* AsTechnique(FxHandle h) const;
    Parameter* AsParameter(FxHandle h) const;
    const Annotation* FindAnnotation(FxHandle h) const;

    Device* m_device;
    std::string m_shared;
    std::vector<std::unique_ptr<Parameter>> m_parameters;
    std::vector<std::unique_ptr<Technique>> m_techniques;
    FxHandle m_current = nullptr;
    bool m_begun = false;
    int m_activePass = -1;
    std::uint32_t m_beginFlags = 0;
    // The device's state at Begin, and the render states the passes set, which End puts back.
    DeviceState m_saved;
    std::vector<RenderState> m_savedStates;
    unsigned m_sampler = 0;
};

} // namespace plat::gfx
