/*
 * Puts vertex shaders, pixel shaders and effects behind one base class, so a caller can hold a
 * CBaseShader pointer and bracket its drawing with Begin and End whatever the kind. The base keeps
 * the name, code, messages and the loaded and active flags, while the derived classes add the
 * device object they wrap. An effect has a further level: a technique is chosen, and its passes
 * are selected one at a time through BeginPass. Parameters are set through handles, with by-name
 * shortcuts that look the handle up first.
 */
#pragma once
// The shaders the manager loads: vertex and pixel shader files and effects with one technique
// chosen, plus the include handler that reads included files from the "shaders" folder.
#include "platform/gfx/effect.h"
#include "platform/gfx/shader.h"
#include "platform/math/matrix.h"

#include <memory>
#include <string>
#include <vector>

class CMyInclude : public plat::gfx::EffectInclude {
public:
    plat::gfx::HRESULT Open(plat::gfx::IncludeType type, const char* name, const void* parent,
                            const void** data, unsigned* bytes) override;
    plat::gfx::HRESULT Close(const void* data) override;

private:
    // The extra unique_ptr keeps the address of a held vector fixed when m_open itself grows, so
    // pointers into earlier buffers stay good while further includes are open.
    std::vector<std::unique_ptr<std::vector<char>>> m_open;
};

namespace graphic {

constexpr int kShaderCannotBegin = 55;
constexpr int kShaderCannotEnd = 56;
constexpr int kTechniqueNotSet = 57;
constexpr int kBadPass = 58;

enum ShaderType : int { SHADER_BASE = 1, SHADER_VERTEX = 2, SHADER_PIXEL = 3, SHADER_EFFECT = 4 };

class CBaseShader {
public:
    CBaseShader() = default;
    // The constructors that take a path are on the derived classes, because a virtual call made
    // while the base is being constructed would run the base version.
    virtual void Init(const std::string& path);
    virtual ~CBaseShader() = default;
    virtual int Begin() { return 0; }
    virtual int End() { return 0; }
    virtual int GetType() { return SHADER_BASE; }
    // Derived classes hold raw device pointers and have their own destructors, so a copy would
    // leave two objects answering for one pointer.
    CBaseShader(const CBaseShader&) = delete;
    CBaseShader& operator=(const CBaseShader&) = delete;

    const std::string& GetName() const { return m_name; }
    bool IsLoaded() const { return m_loaded; }
    bool IsActive() const { return m_active; }
    const std::string& GetMessages() const { return m_messages; }

protected:
    // The whole file through the file system; false when the file system refused it.
    static bool ReadShaderFile(const std::string& path, std::vector<char>& data);
    static plat::gfx::Device* Device();
    static bool Supported();

    std::string m_name;
    std::string m_code;
    std::string m_messages;
    bool m_loaded = false;
    bool m_active = false;
};

class CVertexShader : public CBaseShader {
public:
    explicit CVertexShader(const std::string& path);
    ~CVertexShader() override;
    void Init(const std::string& path) override;
    int Begin() override;
    int End() override;
    int GetType() override { return SHADER_VERTEX; }

private:
    plat::gfx::VertexShader* m_shader = nullptr;
};

class CPixelShader : public CBaseShader {
public:
    explicit CPixelShader(const std::string& path);
    ~CPixelShader() override;
    void Init(const std::string& path) override;
    int Begin() override;
    int End() override;
    int GetType() override { return SHADER_PIXEL; }

private:
    plat::gfx::PixelShader* m_shader = nullptr;
};

class CEffectShader : public CBaseShader {
public:
    explicit CEffectShader(const std::string& path);
    ~CEffectShader() override;
    void Init(const std::string& path) override;
    int Begin() override;
    int End() override;
    int GetType() override { return SHADER_EFFECT; }

    // Zero while the effect is not active, so a loop over the passes does nothing then.
    unsigned GetPassCount() const { return m_active ? m_passes : 0; }
    int BeginPass(unsigned index);
    int SetTechniqueByName(const std::string& name);
    int GetTechniqueIndex() const { return m_technique; }
    int GetCurrentPass() const { return m_pass; }
    void GetTechniqueDescription(unsigned index, std::string& name, unsigned& passes,
                                 unsigned& annotations) const;

    plat::gfx::FxHandle GetParameterByName(const char* name) const;
    plat::gfx::FxHandle GetParameterBySemantic(const char* semantic) const;
    void SetFloat(plat::gfx::FxHandle parameter, float value);
    void SetInt(plat::gfx::FxHandle parameter, int value);
    void SetTexture(plat::gfx::FxHandle parameter, plat::gfx::Texture* texture);
    void SetVector(plat::gfx::FxHandle parameter, const plat::math::Vector4& value);
    void SetMatrix(plat::gfx::FxHandle parameter, const plat::math::Matrix& value);
    // Repeats the name lookup on each call; code that sets a parameter often can keep the handle
    // and use SetFloat.
    void SetFloatByName(const char* name, float value) { SetFloat(GetParameterByName(name), value); }
    void SetVectorByName(const char* name, const plat::math::Vector4& value) {
        SetVector(GetParameterByName(name), value);
    }
    void SetMatrixArrayByName(const char* name, const plat::math::Matrix* matrices, unsigned count);

    // Hands out the pointer without adding a reference, so the caller must not release it.
    plat::gfx::Effect* GetEffect() const { return m_effect; }
    void OnLostDevice();
    void OnResetDevice();

private:
    plat::gfx::Effect* m_effect = nullptr;
    // Starts at -1 because 0 is a valid index.
    int m_technique = -1;
    int m_pass = -1;
    unsigned m_passes = 0;
    plat::gfx::EffectDesc m_desc;
};

} // namespace graphic
