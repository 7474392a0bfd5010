/*
 * Shares ownership of the device's link, so a shader's GL object can be queued for deletion
 * whenever its last reference goes.
 */
#include "platform/gfx/shader.h"

#include "platform/gfx/device.h"

namespace plat::gfx {

Shader::Shader(Device* device, bool vertex, unsigned shader, std::string source)
    : m_link(device->Link()), m_vertex(vertex), m_shader(shader), m_source(std::move(source)) {}

Shader::~Shader() {
    if (m_shader)
        m_link->QueueDelete(4, m_shader);
}

} // namespace plat::gfx
