/*
 * Holds the CPU-side storage of surfaces, textures and buffers and moves it to and from GL
 * objects. Locking hands out a pointer into that storage under a mutex and a locked flag; for
 * textures the unlock, and for buffers the lock, records that something changed, and Bind later
 * uploads it. A level surface owns no pixels and forwards to its texture, while a render target is
 * read back on lock and written back on unlock. Destructors pass GL names to the shared
 * DeviceLink. The last part turns FVF codes into vertex element lists and sizes.
 */
#include "platform/gfx/resources.h"

#include "platform/gfx/device.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

namespace plat::gfx {

namespace {

// GL numbers textures, buffers, renderbuffers and framebuffers separately, so a name alone does
// not say which delete call it needs; this kind travels with it.
enum DeleteKind : unsigned { kDelTexture = 0, kDelBuffer = 1, kDelRenderbuffer = 2, kDelFramebuffer = 3 };

// Each declaration takes the next number, so two declarations with equal elements still have
// different ids.
std::uint32_t g_nextDeclarationId = 1;

} // namespace

// ---------------------------------------------------------------------------------------------
void DeviceLink::QueueDelete(unsigned kind, unsigned name) {
    // Held across both the test and the call, so that code clearing device under the same mutex
    // cannot do so in between.
    std::lock_guard lock(mutex);
    if (device)
        device->QueueDelete(kind, name);
}

// m_device is a plain pointer and holds no reference. m_link shares ownership, which is why the
// destructors go through it instead of m_device.
Resource::Resource(Device* device) : m_device(device), m_link(device->Link()) {}

Resource::~Resource() = default;

HRESULT Resource::GetDevice(Device** device) {
    if (!device)
        return ERR_INVALIDCALL;
    // The reference belongs to the caller, who must release it.
    m_device->AddRef();
    *device = m_device;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
Surface::Surface(Device* device, Kind kind, const SurfaceDesc& desc)
    : Resource(device), m_kind(kind), m_desc(desc) {
    // A TextureLevel surface allocates nothing here; Texture::GetSurfaceLevel sets its owner and
    // level right after construction.
    if (kind == Kind::Memory)
        m_memory.assign(image::LevelBytes(desc.format, desc.width, desc.height), 0);
    if (kind == Kind::RenderTarget) {
        // The glBindTexture below changes the texture binding without going through the device, so
        // the device is told.
        device->InvalidateBindings();
        glGenTextures(1, &m_glTexture);
        glBindTexture(GL_TEXTURE_2D, m_glTexture);
        // The GPU copy is RGBA8 whatever desc.format says; LockRect and UnlockRect convert. The
        // null pointer reserves storage without defining its contents.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(desc.width), GLsizei(desc.height), 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // Only level 0 exists. With this limit the texture stays complete even when it is sampled
        // with a mipmapping filter.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    if (kind == Kind::DepthStencil) {
        glGenRenderbuffers(1, &m_glRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, m_glRenderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(desc.width),
                              GLsizei(desc.height));
    }
}

Surface::~Surface() {
    // Gives back the reference taken in GetSurfaceLevel, which kept the texture and its level
    // memory alive for this surface.
    if (m_owner)
        m_owner->Release();
    // Names are queued, not deleted here: GL calls need a current context, and the last release
    // may come on another thread or after the device is gone.
    if (m_glTexture)
        m_link->QueueDelete(kDelTexture, m_glTexture);
    if (m_glRenderbuffer)
        m_link->QueueDelete(kDelRenderbuffer, m_glRenderbuffer);
    if (m_glFramebuffer)
        m_link->QueueDelete(kDelFramebuffer, m_glFramebuffer);
}

HRESULT Surface::GetDesc(SurfaceDesc* desc) const {
    if (!desc)
        return ERR_INVALIDCALL;
    *desc = m_desc;
    return S_OK;
}

// For a level surface this is the texture's own vector, so writes through it change the texture
// directly. Such writes do not set the dirty flag; MarkDirty does that.
std::vector<std::uint8_t>& Surface::Storage() {
    return m_kind == Kind::TextureLevel ? m_owner->m_levels[m_level] : m_memory;
}

// The mutex guarding what Storage returns. Level surfaces use the texture's, the same one
// Texture::Bind holds while it reads the levels.
std::mutex& Surface::Mutex() {
    return m_kind == Kind::TextureLevel ? m_owner->m_mutex : m_mutex;
}

// Built on first use and then reused. Other kinds yield 0, which GL takes as the default
// framebuffer, so the result needs a check before binding.
unsigned Surface::GlFramebuffer() {
    if (m_kind != Kind::RenderTarget)
        return 0;
    if (!m_glFramebuffer) {
        glGenFramebuffers(1, &m_glFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_glFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_glTexture, 0);
    }
    return m_glFramebuffer;
}

HRESULT Surface::LockRect(LockedRect* locked, const Rect* rect, std::uint32_t flags) {
    if (!locked || m_kind == Kind::DepthStencil)
        return ERR_INVALIDCALL;
    // Forwarded before this surface's own mutex and flag are touched. The lock state lives in the
    // texture, so two surfaces of the same level exclude each other.
    if (m_kind == Kind::TextureLevel)
        return m_owner->LockRect(m_level, locked, rect, flags);
    std::lock_guard lock(m_mutex);
    if (m_locked)
        return ERR_INVALIDCALL;
    std::size_t pitch = image::RowPitch(m_desc.format, m_desc.width);
    // The whole surface is read back even when rect asks for a part, because UnlockRect uploads
    // the whole surface again.
    if (m_kind == Kind::RenderTarget) {
        // The readback makes GL calls, which need the thread that owns the context.
        if (!m_device->IsMainThread())
            return ERR_INVALIDCALL;
        m_memory.resize(pitch * m_desc.height);
        GLint previous = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GlFramebuffer());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        std::vector<std::uint32_t> argb(std::size_t(m_desc.width) * m_desc.height);
        // BGRA bytes read as little-endian words are ARGB: bytes 11 22 33 FF become 0xFF332211,
        // the form FromArgb takes.
        glReadPixels(0, 0, GLsizei(m_desc.width), GLsizei(m_desc.height), GL_BGRA, GL_UNSIGNED_BYTE,
                     argb.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
        image::FromArgb(m_desc.format, argb.data(), m_desc.width, m_desc.height, m_memory.data(), pitch);
    }
    long x = 0, y = 0;
    if (rect) {
        // Right and bottom are exclusive, and an empty rect is refused. The rect only moves the
        // returned pointer; the pitch stays that of the full width.
        if (rect->left < 0 || rect->top < 0 || rect->right > long(m_desc.width) ||
            rect->bottom > long(m_desc.height) || rect->left >= rect->right || rect->top >= rect->bottom)
            return ERR_INVALIDCALL;
        x = rect->left, y = rect->top;
    }
    if (image::IsCompressed(m_desc.format)) {
        // Compressed texels come in 4x4 blocks and a pointer cannot address the inside of one.
        // Here pitch spans a row of blocks: x = 8, y = 4 gives one pitch plus two blocks.
        if (x % 4 || y % 4)
            return ERR_INVALIDCALL;
        locked->bits = m_memory.data() + std::size_t(y / 4) * pitch +
                       std::size_t(x / 4) * image::BlockBytes(m_desc.format);
    } else {
        locked->bits =
            m_memory.data() + std::size_t(y) * pitch + std::size_t(x) * image::BytesPerPixel(m_desc.format);
    }
    locked->pitch = int(pitch);
    m_locked = true;
    // Remembered because UnlockRect gets no flags and must know whether a render target needs
    // uploading.
    m_lockReadOnly = (flags & LOCK_READONLY) != 0;
    return S_OK;
}

HRESULT Surface::UnlockRect() {
    if (m_kind == Kind::TextureLevel)
        return m_owner->UnlockRect(m_level);
    std::lock_guard lock(m_mutex);
    if (!m_locked)
        return ERR_INVALIDCALL;
    m_locked = false;
    // A read-only lock leaves the GPU copy as it is, which also avoids a round trip through the
    // surface format.
    if (m_kind == Kind::RenderTarget && !m_lockReadOnly && m_device->IsMainThread()) {
        std::vector<std::uint32_t> argb(std::size_t(m_desc.width) * m_desc.height);
        image::ToArgb(m_desc.format, m_memory.data(), image::RowPitch(m_desc.format, m_desc.width),
                      m_desc.width, m_desc.height, argb.data());
        m_device->InvalidateBindings();
        glBindTexture(GL_TEXTURE_2D, m_glTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Texels outside the locked rect keep their values, since LockRect filled all of m_memory
        // from the GPU first.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(m_desc.width), GLsizei(m_desc.height), GL_BGRA,
                        GL_UNSIGNED_BYTE, argb.data());
    }
    return S_OK;
}

HRESULT Surface::GetContainer(Texture** texture) {
    // Only level surfaces have an owner; for the others the call fails and leaves the output
    // unwritten.
    if (!texture || !m_owner)
        return ERR_INVALIDCALL;
    m_owner->AddRef();
    *texture = m_owner;
    return S_OK;
}

// Works through LockRect, so it fails while the surface is already locked and, for a render
// target, off the main thread.
bool Surface::ReadArgb(std::vector<std::uint32_t>& out) {
    if (!image::IsConvertible(m_desc.format) && m_kind != Kind::RenderTarget)
        return false;
    LockedRect lr;
    if (Failed(LockRect(&lr, nullptr, LOCK_READONLY)))
        return false;
    out.resize(std::size_t(m_desc.width) * m_desc.height);
    image::ToArgb(m_desc.format, static_cast<const std::uint8_t*>(lr.bits), std::size_t(lr.pitch),
                  m_desc.width, m_desc.height, out.data());
    UnlockRect();
    return true;
}

// The vector must hold exactly width * height words. Locking without the read-only flag makes
// UnlockRect send a render target's new pixels to the GPU.
bool Surface::WriteArgb(const std::vector<std::uint32_t>& argb) {
    if (argb.size() != std::size_t(m_desc.width) * m_desc.height || !image::IsConvertible(m_desc.format))
        return false;
    LockedRect lr;
    if (Failed(LockRect(&lr, nullptr, 0)))
        return false;
    image::FromArgb(m_desc.format, argb.data(), m_desc.width, m_desc.height,
                    static_cast<std::uint8_t*>(lr.bits), std::size_t(lr.pitch));
    UnlockRect();
    return true;
}

// ---------------------------------------------------------------------------------------------
Texture::Texture(Device* device, unsigned width, unsigned height, unsigned levels, std::uint32_t usage,
                 Format format, Pool pool)
    : Resource(device), m_width(width), m_height(height), m_usage(usage), m_format(format), m_pool(pool) {
    // Counts the levels down to 1x1, halving each side but never below 1: 16x4, 8x2, 4x1, 2x1, 1x1
    // gives 5.
    unsigned full = 1;
    for (unsigned w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2))
        ++full;
    // Zero asks for the full chain and larger requests are cut to it: for 16x4, both 0 and 9 give
    // 5 levels.
    unsigned count = levels == 0 ? full : std::min(levels, full);
    // LockRect hands out pointers into these vectors, so they must not be resized while a level is
    // locked.
    m_levels.resize(count);
    for (unsigned i = 0; i < count; ++i) {
        // The shift can bring the shorter side to 0 before the longer one reaches 1: a height of 4
        // at level 3 gives 0, raised to 1.
        unsigned w = std::max(1u, width >> i), h = std::max(1u, height >> i);
        m_levels[i].assign(image::LevelBytes(format, w, h), 0);
    }
    m_lockedLevels.assign(count, false);
}

Texture::~Texture() {
    if (m_glTexture)
        m_link->QueueDelete(kDelTexture, m_glTexture);
}

std::size_t Texture::LevelPitch(unsigned level) const {
    return image::RowPitch(m_format, std::max(1u, m_width >> level));
}

HRESULT Texture::GetLevelDesc(unsigned level, SurfaceDesc* desc) const {
    if (!desc || level >= m_levels.size())
        return ERR_INVALIDCALL;
    desc->format = m_format;
    desc->type = RTYPE_SURFACE;
    desc->usage = m_usage;
    desc->pool = m_pool;
    desc->multiSampleType = MULTISAMPLE_NONE;
    desc->multiSampleQuality = 0;
    desc->width = std::max(1u, m_width >> level);
    desc->height = std::max(1u, m_height >> level);
    return S_OK;
}

HRESULT Texture::GetSurfaceLevel(unsigned level, Surface** surface) {
    if (!surface || level >= m_levels.size())
        return ERR_INVALIDCALL;
    SurfaceDesc desc;
    GetLevelDesc(level, &desc);
    // Every call makes a new surface object, but all surfaces of one level share the texture's
    // memory and lock state.
    Surface* s = new Surface(m_device, Surface::Kind::TextureLevel, desc);
    AddRef();
    s->m_owner = this;
    s->m_level = level;
    *surface = s;
    return S_OK;
}

// The flags are ignored, so UnlockRect marks the texture changed even after a lock meant only for
// reading.
HRESULT Texture::LockRect(unsigned level, LockedRect* locked, const Rect* rect, std::uint32_t) {
    if (!locked || level >= m_levels.size())
        return ERR_INVALIDCALL;
    std::lock_guard lock(m_mutex);
    // Levels are locked independently; only a second lock of the same level fails.
    if (m_lockedLevels[level])
        return ERR_INVALIDCALL;
    unsigned w = std::max(1u, m_width >> level), h = std::max(1u, m_height >> level);
    long x = 0, y = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > long(w) || rect->bottom > long(h) ||
            rect->left >= rect->right || rect->top >= rect->bottom)
            return ERR_INVALIDCALL;
        x = rect->left, y = rect->top;
    }
    std::size_t pitch = LevelPitch(level);
    std::uint8_t* base = m_levels[level].data();
    if (image::IsCompressed(m_format)) {
        if (x % 4 || y % 4)
            return ERR_INVALIDCALL;
        locked->bits = base + std::size_t(y / 4) * pitch + std::size_t(x / 4) * image::BlockBytes(m_format);
    } else {
        locked->bits = base + std::size_t(y) * pitch + std::size_t(x) * image::BytesPerPixel(m_format);
    }
    locked->pitch = int(pitch);
    m_lockedLevels[level] = true;
    return S_OK;
}

HRESULT Texture::UnlockRect(unsigned level) {
    std::lock_guard lock(m_mutex);
    if (level >= m_levels.size() || !m_lockedLevels[level])
        return ERR_INVALIDCALL;
    m_lockedLevels[level] = false;
    m_dirty = true; // uploaded by the drawing thread before the next use
    return S_OK;
}

// Leaves the texture bound to the active texture unit, and must run on the thread with the GL
// context.
unsigned Texture::Bind() {
    if (!m_glTexture) {
        glGenTextures(1, &m_glTexture);
        glBindTexture(GL_TEXTURE_2D, m_glTexture);
        // Tells GL where the chain ends, since a texture made with fewer levels than the full
        // chain would otherwise be incomplete under a mipmapping filter.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(m_levels.size()) - 1);
    } else {
        glBindTexture(GL_TEXTURE_2D, m_glTexture);
    }
    // The flag is cleared before the levels are read, so an UnlockRect during the upload sets it
    // again and the next Bind repeats the work. Clearing it afterwards would lose that change. It
    // starts out true, so the first Bind fills the texture.
    if (m_dirty.exchange(false)) {
        std::lock_guard lock(m_mutex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        std::vector<std::uint32_t> argb;
        for (unsigned i = 0; i < m_levels.size(); ++i) {
            unsigned w = std::max(1u, m_width >> i), h = std::max(1u, m_height >> i);
            // One flag covers all levels, so each is converted and sent again. A format that
            // cannot be converted is uploaded as opaque white.
            argb.resize(std::size_t(w) * h);
            if (image::IsConvertible(m_format))
                image::ToArgb(m_format, m_levels[i].data(), LevelPitch(i), w, h, argb.data());
            else
                std::fill(argb.begin(), argb.end(), 0xffffffffu);
            glTexImage2D(GL_TEXTURE_2D, GLint(i), GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_BGRA,
                         GL_UNSIGNED_BYTE, argb.data());
        }
    }
    return m_glTexture;
}

// ---------------------------------------------------------------------------------------------
Buffer::Buffer(Device* device, const BufferDesc& desc)
    : Resource(device), m_desc(desc), m_data(desc.size, 0) {
    // Everything starts dirty, so the first Bind uploads the zero fill; glBufferData with a null
    // pointer leaves the GL contents undefined.
    m_dirtyBegin = 0;
    m_dirtyEnd = desc.size;
}

Buffer::~Buffer() {
    if (m_glBuffer)
        m_link->QueueDelete(kDelBuffer, m_glBuffer);
}

HRESULT Buffer::Lock(unsigned offset, unsigned size, void** data, std::uint32_t flags) {
    if (!data)
        return ERR_INVALIDCALL;
    std::lock_guard lock(m_mutex);
    if (m_locked || offset > m_desc.size)
        return ERR_INVALIDCALL;
    if (size == 0)
        size = m_desc.size - offset;
    // Written as a subtraction because offset + size could wrap. In a 100-byte buffer, offset 96
    // with size 4294967280 would sum to 80 and pass. The subtraction cannot go below zero, as
    // offset was checked first.
    if (size > m_desc.size - offset)
        return ERR_INVALIDCALL;
    *data = m_data.data() + offset;
    m_locked = true;
    // Recorded here because Unlock is not told the range. An empty range (begin >= end) means
    // clean. Otherwise one range grows to cover both, gaps included: 0-16 and 64-80 become 0-80.
    if (!(flags & LOCK_READONLY)) {
        if (m_dirtyBegin >= m_dirtyEnd) {
            m_dirtyBegin = offset;
            m_dirtyEnd = offset + size;
        } else {
            m_dirtyBegin = std::min(m_dirtyBegin, offset);
            m_dirtyEnd = std::max(m_dirtyEnd, offset + size);
        }
    }
    return S_OK;
}

HRESULT Buffer::Unlock() {
    std::lock_guard lock(m_mutex);
    if (!m_locked)
        return ERR_INVALIDCALL;
    m_locked = false;
    return S_OK;
}

unsigned Buffer::Bind(unsigned target) {
    if (!m_glBuffer) {
        glGenBuffers(1, &m_glBuffer);
        glBindBuffer(target, m_glBuffer);
        // Storage is allocated once at full size; later changes go through glBufferSubData into
        // the same object.
        glBufferData(target, GLsizeiptr(m_desc.size), nullptr, GL_DYNAMIC_DRAW);
    } else {
        glBindBuffer(target, m_glBuffer);
    }
    // Keeps Lock on another thread from changing the dirty range while it is uploaded and reset.
    std::lock_guard lock(m_mutex);
    if (m_dirtyBegin < m_dirtyEnd) {
        glBufferSubData(target, GLintptr(m_dirtyBegin), GLsizeiptr(m_dirtyEnd - m_dirtyBegin),
                        m_data.data() + m_dirtyBegin);
        m_dirtyBegin = m_dirtyEnd = 0;
    }
    return m_glBuffer;
}

// ---------------------------------------------------------------------------------------------
VertexDeclaration::VertexDeclaration(std::vector<VertexElement> elements)
    : m_elements(std::move(elements)), m_id(g_nextDeclarationId++) {}

HRESULT VertexDeclaration::GetDeclaration(VertexElement* elements, unsigned* count) const {
    if (!count)
        return ERR_INVALIDCALL;
    // With elements null only the count is returned, so a caller can size its array first. The
    // incoming count is not read; the array must have room for m_elements.size() + 1 entries.
    if (elements) {
        std::copy(m_elements.begin(), m_elements.end(), elements);
        elements[m_elements.size()] = kDeclEnd;
    }
    *count = unsigned(m_elements.size() + 1);
    return S_OK;
}

unsigned DeclarationLength(const VertexElement* elements) {
    unsigned n = 0;
    // The end marker is recognised by its stream number alone; its other fields are not looked at.
    while (elements[n].stream != 0xff && n < 64)
        ++n;
    return n;
}

unsigned DeclTypeSize(std::uint8_t type) {
    switch (type) {
    case DECLTYPE_FLOAT1:
    case DECLTYPE_D3DCOLOR:
    case DECLTYPE_UBYTE4:
    case DECLTYPE_UBYTE4N:
    case DECLTYPE_SHORT2:
    case DECLTYPE_SHORT2N:
    case DECLTYPE_USHORT2N:
    case DECLTYPE_FLOAT16_2:
        return 4;
    case DECLTYPE_FLOAT2:
    case DECLTYPE_SHORT4:
    case DECLTYPE_SHORT4N:
    case DECLTYPE_USHORT4N:
    case DECLTYPE_FLOAT16_4:
        return 8;
    case DECLTYPE_FLOAT3:
        return 12;
    case DECLTYPE_FLOAT4:
        return 16;
    // A size of 0 marks an unlisted type. In DeclarationFromFvf it would leave the next element at
    // the same offset.
    default:
        return 0;
    }
}

std::vector<VertexElement> DeclarationFromFvf(std::uint32_t fvf) {
    std::vector<VertexElement> e;
    std::uint16_t off = 0;
    // Each element starts where the previous one ended, so the order of the add calls below is the
    // memory layout of the vertex. Position, normal, diffuse and one 2D texture coordinate land at
    // 0, 12, 24 and 28, for 36 bytes in all.
    auto add = [&](std::uint8_t type, std::uint8_t usage, std::uint8_t index) {
        e.push_back({0, off, type, DECLMETHOD_DEFAULT, usage, index});
        off = std::uint16_t(off + DeclTypeSize(type));
    };
    // The position form is a value in a masked field, not a set of separate flags, so it is
    // compared whole.
    std::uint32_t pos = fvf & FVF_POSITION_MASK;
    if (pos == FVF_XYZ) {
        add(DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 0);
    } else if (pos == FVF_XYZRHW) {
        // Four floats, as for FVF_XYZW; the usage POSITIONT is what marks the position as already
        // transformed.
        add(DECLTYPE_FLOAT4, DECLUSAGE_POSITIONT, 0);
    } else if (pos == FVF_XYZW) {
        add(DECLTYPE_FLOAT4, DECLUSAGE_POSITION, 0);
    } else if (pos >= FVF_XYZB1 && pos <= FVF_XYZB5) {
        add(DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 0);
        unsigned betas = (pos - FVF_XYZ) / 2;
        bool lastIsIndices = (fvf & (FVF_LASTBETA_UBYTE4 | FVF_LASTBETA_D3DCOLOR)) != 0;
        unsigned weights = lastIsIndices ? betas - 1 : betas;
        if (weights > 0)
            add(std::uint8_t(DECLTYPE_FLOAT1 + weights - 1), DECLUSAGE_BLENDWEIGHT, 0);
        if (lastIsIndices)
            add((fvf & FVF_LASTBETA_D3DCOLOR) ? DECLTYPE_D3DCOLOR : DECLTYPE_UBYTE4, DECLUSAGE_BLENDINDICES,
                0);
    }
    if (fvf & FVF_NORMAL)
        add(DECLTYPE_FLOAT3, DECLUSAGE_NORMAL, 0);
    if (fvf & FVF_PSIZE)
        add(DECLTYPE_FLOAT1, DECLUSAGE_PSIZE, 0);
    if (fvf & FVF_DIFFUSE)
        add(DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, 0);
    // Both colours have the usage COLOR; index 1 tells the specular one from the diffuse one.
    if (fvf & FVF_SPECULAR)
        add(DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, 1);
    unsigned tex = (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
    for (unsigned i = 0; i < tex && i < 8; ++i) {
        // Each set has two bits from bit 16 up, where 0, 1, 2, 3 mean 2, 3, 4 and 1 floats. Set 1
        // reads bits 18-19, and set 7 the top two; the limit of 8 keeps the shift below 32.
        unsigned bits = (fvf >> (16 + 2 * i)) & 3;
        static const std::uint8_t types[4] = {DECLTYPE_FLOAT2, DECLTYPE_FLOAT3, DECLTYPE_FLOAT4,
                                              DECLTYPE_FLOAT1};
        add(types[bits], DECLUSAGE_TEXCOORD, std::uint8_t(i));
    }
    return e;
}

// Summed from the same list that sets the offsets, so the vertex size and the element offsets
// cannot disagree.
unsigned FvfVertexSize(std::uint32_t fvf) {
    unsigned size = 0;
    for (const VertexElement& e : DeclarationFromFvf(fvf))
        size += DeclTypeSize(e.type);
    return size;
}

} // namespace plat::gfx
