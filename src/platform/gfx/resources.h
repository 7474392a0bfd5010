#pragma once
// Device resources. Every resource keeps a CPU copy of its contents: locks hand out that memory
// (texels as B, G, R, A bytes, rows top first) and the device uploads what changed on the thread
// that draws, before the next use. Render targets live on the GPU and are read back when locked.
#include "platform/gfx/types.h"
#include "platform/gfx/unknown.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace plat::gfx {

class Device;
class Texture;

// Lets resources outlive their device safely: GL names released after the device is gone are
// dropped with its context.
struct DeviceLink {
    std::mutex mutex;
    Device* device = nullptr;
    void QueueDelete(unsigned kind, unsigned name);
};

class Resource : public Unknown {
public:
    HRESULT GetDevice(Device** device);
    virtual ResourceType GetType() const = 0;
    void PreLoad() {}

protected:
    explicit Resource(Device* device);
    ~Resource() override;
    Device* m_device;
    std::shared_ptr<DeviceLink> m_link;
};

class Surface : public Resource {
public:
    enum class Kind { TextureLevel, Memory, RenderTarget, DepthStencil };

    ResourceType GetType() const override { return RTYPE_SURFACE; }
    HRESULT GetDesc(SurfaceDesc* desc) const;
    const SurfaceDesc& Desc() const { return m_desc; }
    // rect null: the whole surface. Locking a part of a compressed level needs block-aligned edges.
    HRESULT LockRect(LockedRect* locked, const Rect* rect, std::uint32_t flags);
    HRESULT UnlockRect();
    // The texture a level surface belongs to (with a reference added), else null.
    HRESULT GetContainer(Texture** texture);

    Kind GetKind() const { return m_kind; }
    // Reads the whole surface as ARGB words (width*height, rows top first).
    bool ReadArgb(std::vector<std::uint32_t>& out);
    // Replaces the whole surface from ARGB words.
    bool WriteArgb(const std::vector<std::uint32_t>& argb);

    // Device side.
    unsigned GlTexture() const { return m_glTexture; }
    unsigned GlRenderbuffer() const { return m_glRenderbuffer; }
    unsigned GlFramebuffer();

private:
    friend class Device;
    friend class Texture;
    Surface(Device* device, Kind kind, const SurfaceDesc& desc);
    ~Surface() override;
    std::vector<std::uint8_t>& Storage();
    std::mutex& Mutex();

    Kind m_kind;
    SurfaceDesc m_desc;
    Texture* m_owner = nullptr; // level surfaces
    unsigned m_level = 0;
    std::vector<std::uint8_t> m_memory; // memory surfaces; render targets while locked
    std::mutex m_mutex;
    bool m_locked = false;
    bool m_lockReadOnly = false;
    unsigned m_glTexture = 0;      // render targets
    unsigned m_glRenderbuffer = 0; // depth-stencil
    unsigned m_glFramebuffer = 0;
};

class Texture : public Resource {
public:
    ResourceType GetType() const override { return RTYPE_TEXTURE; }
    unsigned GetLevelCount() const { return static_cast<unsigned>(m_levels.size()); }
    HRESULT GetLevelDesc(unsigned level, SurfaceDesc* desc) const;
    // Adds a reference to the returned surface.
    HRESULT GetSurfaceLevel(unsigned level, Surface** surface);
    HRESULT LockRect(unsigned level, LockedRect* locked, const Rect* rect, std::uint32_t flags);
    HRESULT UnlockRect(unsigned level);
    // Marks every level changed (after writing through a surface).
    void MarkDirty() { m_dirty = true; }

    Format GetFormat() const { return m_format; }
    unsigned Width() const { return m_width; }
    unsigned Height() const { return m_height; }

    // Device side: uploads changed levels; returns the GL name.
    unsigned Bind();
    bool NeedsUpload() const { return m_dirty || !m_glTexture; }
    unsigned GlName() const { return m_glTexture; }

private:
    friend class Device;
    friend class Surface;
    Texture(Device* device, unsigned width, unsigned height, unsigned levels, std::uint32_t usage,
            Format format, Pool pool);
    ~Texture() override;
    std::size_t LevelPitch(unsigned level) const;

    unsigned m_width, m_height;
    std::uint32_t m_usage;
    Format m_format;
    Pool m_pool;
    std::vector<std::vector<std::uint8_t>> m_levels;
    std::mutex m_mutex;
    std::vector<bool> m_lockedLevels;
    std::atomic<bool> m_dirty{true};
    unsigned m_glTexture = 0;
};

struct BufferDesc {
    Format format = image::FMT_UNKNOWN; // index buffers: INDEX16/INDEX32
    ResourceType type = RTYPE_VERTEXBUFFER;
    std::uint32_t usage = 0;
    Pool pool = POOL_MANAGED;
    unsigned size = 0;
    std::uint32_t fvf = 0;
};

class Buffer : public Resource {
public:
    ResourceType GetType() const override { return m_desc.type; }
    // size 0 locks from offset to the end.
    HRESULT Lock(unsigned offset, unsigned size, void** data, std::uint32_t flags);
    HRESULT Unlock();
    const BufferDesc& Desc() const { return m_desc; }
    const std::uint8_t* Data() const { return m_data.data(); }

    // Device side: uploads the changed range; returns the GL name.
    unsigned Bind(unsigned target);

protected:
    Buffer(Device* device, const BufferDesc& desc);
    ~Buffer() override;

private:
    friend class Device;
    BufferDesc m_desc;
    std::vector<std::uint8_t> m_data;
    std::mutex m_mutex;
    bool m_locked = false;
    unsigned m_dirtyBegin = 0, m_dirtyEnd = 0;
    unsigned m_glBuffer = 0;
};

class VertexBuffer : public Buffer {
public:
    HRESULT GetDesc(BufferDesc* desc) const {
        *desc = Desc();
        return S_OK;
    }

private:
    friend class Device;
    using Buffer::Buffer;
};

class IndexBuffer : public Buffer {
public:
    HRESULT GetDesc(BufferDesc* desc) const {
        *desc = Desc();
        return S_OK;
    }

private:
    friend class Device;
    using Buffer::Buffer;
};

class VertexDeclaration : public Unknown {
public:
    // Copies the elements including the end marker; count gets their number (with the end).
    HRESULT GetDeclaration(VertexElement* elements, unsigned* count) const;
    const std::vector<VertexElement>& Elements() const { return m_elements; }
    std::uint32_t Id() const { return m_id; }

private:
    friend class Device;
    explicit VertexDeclaration(std::vector<VertexElement> elements);
    std::vector<VertexElement> m_elements; // without the end marker
    std::uint32_t m_id;
};

// Number of elements (without the end marker); the list must end with kDeclEnd.
unsigned DeclarationLength(const VertexElement* elements);
// Elements of an FVF code (without the end marker), on stream 0.
std::vector<VertexElement> DeclarationFromFvf(std::uint32_t fvf);
// Bytes per vertex of an FVF code.
unsigned FvfVertexSize(std::uint32_t fvf);
unsigned DeclTypeSize(std::uint8_t type);

} // namespace plat::gfx
