#pragma once
// Vertex and pixel shaders: GLSL stage bodies compiled against the device's prelude (attributes
// aPosition, aNormal, aColor0, aTexCoord0.., varyings vColor0, vColor1, vTexCoord[8], vFogDepth,
// constants vsConst / psConst, stage samplers sTex0..sTex7, output fragColor). A vertex body writes
// gl_Position in clip space with depth 0..w.
#include "platform/gfx/unknown.h"

#include <memory>
#include <string>

namespace plat::gfx {

class Device;
struct DeviceLink;

class Shader : public Unknown {
public:
    unsigned GlShader() const { return m_shader; }
    const std::string& Source() const { return m_source; }
    bool IsVertex() const { return m_vertex; }

protected:
    Shader(Device* device, bool vertex, unsigned shader, std::string source);
    ~Shader() override;

private:
    std::shared_ptr<DeviceLink> m_link;
    bool m_vertex;
    unsigned m_shader;
    std::string m_source;
};

class VertexShader : public Shader {
private:
    friend class Device;
    VertexShader(Device* device, unsigned shader, std::string source)
        : Shader(device, true, shader, std::move(source)) {}
};

class PixelShader : public Shader {
private:
    friend class Device;
    PixelShader(Device* device, unsigned shader, std::string source)
        : Shader(device, false, shader, std::move(source)) {}
};

} // namespace plat::gfx
