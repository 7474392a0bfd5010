/*
 * Puts a Direct3D-style device on top of an OpenGL 3.3 core context. Setters mostly record state
 * and raise dirty flags or generation counters; Draw later binds the target, sets up vertex input,
 * picks a program and then sends the raster state, textures and uniforms that changed. Present
 * copies the back buffer to the window, adds the cursor and swaps. Queued GL names are deleted by
 * FlushDeletes, which needs the context current. Code that touches GL bindings or raster state
 * outside Draw must mark the matching cache stale, or the next draw trusts old values.
 */
#include "platform/gfx/device.h"

#include "platform/gfx/ffp_programs.h"
#include "platform/gfx/shader.h"
#include "platform/window/window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

namespace plat::gfx {

namespace {

// Reads a 32-bit state value as the float whose bit pattern it holds. Render and sampler states
// are stored as integers, so float ones such as RS_FOGEND or the depth bias carry bits, not a
// converted number: 0x3f800000 comes back as 1.0. Going through memcpy keeps to the aliasing
// rules, which a pointer cast would break.
float AsFloat(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The inverse of AsFloat, used for the float defaults in SetDefaultStates. A plain conversion
// would store 1.0 as the integer 1, which AsFloat would later read as a value next to zero.
std::uint32_t FloatBits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Splits a packed colour with alpha in the top byte into red, green, blue, alpha in the range 0 to
// 1, the order GL expects. For example 0xff804020 gives 128/255 = 0.502, 64/255 = 0.251, 32/255 =
// 0.125 and 1.0.
void ArgbToFloats(Color c, float out[4]) {
    out[0] = float((c >> 16) & 255) / 255.0f;
    out[1] = float((c >> 8) & 255) / 255.0f;
    out[2] = float(c & 255) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}

// Turns the calling thread's id into an integer that can be stored in m_mainThread and compared
// later by IsMainThread.
std::uintptr_t ThreadKey() {
    return std::hash<std::thread::id>{}(std::this_thread::get_id());
}

// The default branch serves CMP_ALWAYS as well as values outside the list, so a zeroed or odd
// state lets fragments through instead of handing GL an invalid enum.
GLenum GlCompare(std::uint32_t c) {
    switch (c) {
    case CMP_NEVER:
        return GL_NEVER;
    case CMP_LESS:
        return GL_LESS;
    case CMP_EQUAL:
        return GL_EQUAL;
    case CMP_LESSEQUAL:
        return GL_LEQUAL;
    case CMP_GREATER:
        return GL_GREATER;
    case CMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case CMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// Maps one blend factor. BLEND_BOTHSRCALPHA and BLEND_BOTHINVSRCALPHA set source and destination
// together, so ApplyRasterState resolves them before calling here; passed in directly they would
// fall to the default, GL_ONE.
GLenum GlBlend(std::uint32_t b) {
    switch (b) {
    case BLEND_ZERO:
        return GL_ZERO;
    case BLEND_ONE:
        return GL_ONE;
    case BLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case BLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    case BLEND_BLENDFACTOR:
        return GL_CONSTANT_COLOR;
    case BLEND_INVBLENDFACTOR:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    default:
        return GL_ONE;
    }
}

// BLENDOP_ADD has no case of its own and takes the default, together with the zero that an unset
// state holds.
GLenum GlBlendOp(std::uint32_t op) {
    switch (op) {
    case BLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case BLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case BLENDOP_MIN:
        return GL_MIN;
    case BLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// The names cross over between the two APIs: GL_INCR and GL_DECR clamp at the ends and so match
// the SAT operations, while the plain INCR and DECR wrap around and need the _WRAP enums. At an
// 8-bit value of 255, INCRSAT stays at 255 and INCR goes to 0.
GLenum GlStencilOp(std::uint32_t op) {
    switch (op) {
    case STENCILOP_ZERO:
        return GL_ZERO;
    case STENCILOP_REPLACE:
        return GL_REPLACE;
    case STENCILOP_INCRSAT:
        return GL_INCR;
    case STENCILOP_DECRSAT:
        return GL_DECR;
    case STENCILOP_INVERT:
        return GL_INVERT;
    case STENCILOP_INCR:
        return GL_INCR_WRAP;
    case STENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

// TADDRESS_WRAP and unknown values share the default, GL_REPEAT. Clamping uses GL_CLAMP_TO_EDGE,
// so the border colour comes into play just for TADDRESS_BORDER.
GLenum GlAddress(std::uint32_t a) {
    switch (a) {
    case TADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case TADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case TADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case TADDRESS_MIRRORONCE:
        return GL_MIRRORED_REPEAT;
    default:
        return GL_REPEAT;
    }
}

// Fixes which shader input each vertex element feeds: position 0, normal 1, point size 2, colours
// 3 and 4, texture coordinates 5 to 12, tangent 13, binormal 14, blend weight 15. Vertex shaders
// used with this device have to declare the same locations. TEXCOORD with index 2 gives 5 + 2 = 7.
// A result of -1 means there is no input for the element, and SetupVertexInput skips it.
int AttributeLocation(const VertexElement& e) {
    switch (e.usage) {
    case DECLUSAGE_POSITION:
    case DECLUSAGE_POSITIONT:
        return e.usageIndex == 0 ? 0 : -1;
    case DECLUSAGE_NORMAL:
        return e.usageIndex == 0 ? 1 : -1;
    case DECLUSAGE_PSIZE:
        return 2;
    case DECLUSAGE_COLOR:
        return e.usageIndex < 2 ? 3 + e.usageIndex : -1;
    case DECLUSAGE_TEXCOORD:
        return e.usageIndex < 8 ? 5 + e.usageIndex : -1;
    case DECLUSAGE_TANGENT:
        return 13;
    case DECLUSAGE_BINORMAL:
        return 14;
    case DECLUSAGE_BLENDWEIGHT:
        return 15;
    default:
        return -1;
    }
}

// The default of four covers the packed colour, the byte types and the four-part short and
// half-float types; a new type with fewer components needs its own case.
unsigned TypeComponents(std::uint8_t type) {
    switch (type) {
    case DECLTYPE_FLOAT1:
        return 1;
    case DECLTYPE_FLOAT2:
    case DECLTYPE_SHORT2:
    case DECLTYPE_SHORT2N:
    case DECLTYPE_USHORT2N:
    case DECLTYPE_FLOAT16_2:
        return 2;
    case DECLTYPE_FLOAT3:
        return 3;
    default:
        return 4;
    }
}

// Describes one attribute to GL. The offset is in bytes from the start of whatever buffer is bound
// to GL_ARRAY_BUFFER at this moment, so the caller must bind the right buffer first. The N types
// pass GL_TRUE and reach the shader scaled to 0..1 or -1..1, whereas UBYTE4 and the plain shorts
// keep their integer values as floats, so 200 arrives as 200.0.
void AttribPointer(int loc, std::uint8_t type, unsigned stride, std::uintptr_t offset) {
    const void* p = reinterpret_cast<const void*>(offset);
    GLsizei s = GLsizei(stride);
    switch (type) {
    case DECLTYPE_FLOAT1:
    case DECLTYPE_FLOAT2:
    case DECLTYPE_FLOAT3:
    case DECLTYPE_FLOAT4:
        glVertexAttribPointer(GLuint(loc), GLint(TypeComponents(type)), GL_FLOAT, GL_FALSE, s, p);
        break;
    case DECLTYPE_D3DCOLOR:
        // The colour's bytes lie in memory as blue, green, red, alpha. GL_BGRA in place of a
        // component count makes GL reorder them, so the shader sees ordinary rgba; GL accepts this
        // form just with normalised data.
        glVertexAttribPointer(GLuint(loc), GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, p);
        break;
    case DECLTYPE_UBYTE4:
        glVertexAttribPointer(GLuint(loc), 4, GL_UNSIGNED_BYTE, GL_FALSE, s, p);
        break;
    case DECLTYPE_UBYTE4N:
        glVertexAttribPointer(GLuint(loc), 4, GL_UNSIGNED_BYTE, GL_TRUE, s, p);
        break;
    case DECLTYPE_SHORT2:
    case DECLTYPE_SHORT4:
        glVertexAttribPointer(GLuint(loc), GLint(TypeComponents(type)), GL_SHORT, GL_FALSE, s, p);
        break;
    case DECLTYPE_SHORT2N:
    case DECLTYPE_SHORT4N:
        glVertexAttribPointer(GLuint(loc), GLint(TypeComponents(type)), GL_SHORT, GL_TRUE, s, p);
        break;
    case DECLTYPE_USHORT2N:
    case DECLTYPE_USHORT4N:
        glVertexAttribPointer(GLuint(loc), GLint(TypeComponents(type)), GL_UNSIGNED_SHORT, GL_TRUE, s, p);
        break;
    case DECLTYPE_FLOAT16_2:
    case DECLTYPE_FLOAT16_4:
        glVertexAttribPointer(GLuint(loc), GLint(TypeComponents(type)), GL_HALF_FLOAT, GL_FALSE, s, p);
        break;
    default:
        break;
    }
}

// Sets the constant a shader reads for an input that has no array. Location 3, the first colour,
// becomes opaque white so that multiplying by it changes nothing; location 4, the second colour,
// becomes zero so that adding it changes nothing. The rest get the usual 0, 0, 0, 1.
void DefaultAttribute(int loc) {
    if (loc == 3)
        glVertexAttrib4f(3, 1, 1, 1, 1);
    else if (loc == 4)
        glVertexAttrib4f(4, 0, 0, 0, 0);
    else
        glVertexAttrib4f(GLuint(loc), 0, 0, 0, 1);
}

// Keeps the GL driver's libraries mapped for the life of the process: a later device does not
// reload them, and a leak checker at exit can still name what the driver never frees.
void KeepDriverLoaded() {
    // Walks the loaded modules and reopens those whose path looks like part of a GL driver.
    // RTLD_NOLOAD keeps dlopen from loading anything new, and RTLD_NODELETE then pins the module
    // that is already there. Init calls this after creating the context, because the driver is
    // mapped by then.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && *name &&
                (std::strstr(name, "mesa") || std::strstr(name, "gallium") || std::strstr(name, "dri") ||
                 std::strstr(name, "EGL") || std::strstr(name, "GL") || std::strstr(name, "LLVM")))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Zero asks dl_iterate_phdr to go on; another value would end the walk at the first
            // module.
            return 0;
        },
        nullptr);
}

// Replaces one counted reference with another; either side may be null. The new value gains its
// reference before the old one is released, because both can be the same object: with a count of
// 1, releasing first would destroy it just before it is stored again.
template <class T> void Assign(T*& slot, T* value) {
    if (value)
        value->AddRef();
    if (slot)
        slot->Release();
    slot = value;
}

} // namespace

// ---------------------------------------------------------------------------------------------
HRESULT Device::Create(window::Window* window, std::uint32_t behaviorFlags, PresentParameters* params,
                       Device** device) {
    // A null window is left to Init, which rejects it; the output pointer is cleared before that,
    // so a caller sees null after such a failure.
    if (!device || !params)
        return ERR_INVALIDCALL;
    *device = nullptr;
    // Init may stop half way, for instance without a context. Releasing the object then runs the
    // destructor, which checks m_context and m_window for that reason and cleans up just what
    // exists.
    Device* d = new Device();
    HRESULT hr = d->Init(window, behaviorFlags, params);
    if (Failed(hr)) {
        d->Release();
        return hr;
    }
    *device = d;
    return S_OK;
}

// Brings the device up in a fixed order: checks, GL context, objects the device owns, back buffer,
// default states. The back buffer comes before the states because the default viewport and scissor
// take their size from it. The calling thread becomes the main thread and the context is current
// on it when this returns.
HRESULT Device::Init(window::Window* window, std::uint32_t flags, PresentParameters* params) {
    m_link->device = this;
    m_mainThread = ThreadKey();
    // Draw compares these structs with memcmp, so the padding bytes count too and have to start
    // from a known value.
    std::memset(static_cast<void*>(&m_lastVs), 0, sizeof m_lastVs);
    std::memset(static_cast<void*>(&m_lastFs), 0, sizeof m_lastFs);
    InvalidateBindings();
    if (!window || !window->GetSdlWindow())
        return ERR_INVALIDCALL;
    if (params->multiSampleType > MULTISAMPLE_NONMASKABLE)
        return ERR_NOTAVAILABLE;
    m_window = window;
    m_behaviorFlags = flags;
    // SDL reads these attributes when it creates the context, so setting them after
    // SDL_GL_CreateContext would have no effect on this one.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    m_context = SDL_GL_CreateContext(window->GetSdlWindow());
    if (!m_context)
        return ERR_NOTAVAILABLE;
    SDL_GL_MakeCurrent(window->GetSdlWindow(), static_cast<SDL_GLContext>(m_context));
    KeepDriverLoaded();
    // The parameters must be stored before ApplySwapInterval, which reads the presentation
    // interval from m_params.
    m_params = *params;
    ApplySwapInterval();

    m_programs = std::make_unique<FfpPrograms>();
    glGenVertexArrays(1, &m_vao);
    glBindVertexArray(m_vao);
    glGenBuffers(1, &m_streamBuffer);
    glGenBuffers(1, &m_streamIndexBuffer);
    // One white texel stands in for an empty texture slot: ApplySamplersAndTextures binds it where
    // the slot is null, so sampling gives 1, 1, 1, 1 and a multiply leaves the colour as it was.
    glGenTextures(1, &m_whiteTexture);
    glBindTexture(GL_TEXTURE_2D, m_whiteTexture);
    const std::uint32_t white = 0xffffffffu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    // The texture has a single level. Without this limit it would count as incomplete under a
    // sampler with a mipmap filter and would no longer read as white.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Filtering and addressing live in sampler objects, one per unit, so a texture bound on two
    // units can be filtered differently on each.
    glGenSamplers(GLsizei(kMaxSamplers), m_glSamplers.data());
    // Targets store rows top first, so a triangle clockwise on screen is counter-clockwise in GL's
    // window coordinates: that is the front face.
    glFrontFace(GL_CCW);
    // Lets the vertex shader set the point size; otherwise GL would use one fixed size and the
    // point size uniforms would do nothing.
    glEnable(GL_PROGRAM_POINT_SIZE);
    // With rows stored top first, GL's lower left corner is the upper left on screen, so sprite
    // coordinates start where the texture's first row does.
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);

    HRESULT hr = CreateBackBuffer();
    if (Failed(hr))
        return hr;
    *params = m_params;
    // The caller's parameters were already updated with the size and format that CreateBackBuffer
    // filled in; now the states can refer to that size.
    SetDefaultStates();
    // The white texture was bound without going through m_boundTextures, so the record is reset
    // before the first draw relies on it.
    InvalidateBindings();
    return S_OK;
}

// Releases what the device holds while its context still exists, then the context itself. The
// context is made current first because the GL deletes below act on the current one, and the
// destructor may run when another is active or none is.
Device::~Device() {
    if (m_context && m_window && m_window->GetSdlWindow())
        SDL_GL_MakeCurrent(m_window->GetSdlWindow(), static_cast<SDL_GLContext>(m_context));
    for (auto& t : m_textures)
        SafeRelease(t);
    for (auto& s : m_streams)
        SafeRelease(s.buffer);
    SafeRelease(m_indices);
    SafeRelease(m_decl);
    SafeRelease(m_vs);
    SafeRelease(m_ps);
    // The bound objects go before FlushDeletes, so GL names that their destruction puts on the
    // queue are still deleted in this pass.
    ReleaseBackBuffer();
    if (m_context) {
        FlushDeletes();
        m_programs.reset();
        m_overridePrograms.clear();
        glDeleteVertexArrays(1, &m_vao);
        glDeleteBuffers(1, &m_streamBuffer);
        glDeleteBuffers(1, &m_streamIndexBuffer);
        glDeleteTextures(1, &m_whiteTexture);
        glDeleteSamplers(GLsizei(kMaxSamplers), m_glSamplers.data());
        if (m_cursorTexture)
            glDeleteTextures(1, &m_cursorTexture);
        if (m_cursorProgram)
            glDeleteProgram(m_cursorProgram);
    }
    {
        // Clearing the pointer under the link's mutex means that code which reads it while holding
        // the same mutex finds either this device still alive or null, not a pointer to a half
        // destroyed object.
        std::lock_guard lock(m_link->mutex);
        m_link->device = nullptr;
    }
    if (m_context)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
}

bool Device::IsMainThread() const {
    return ThreadKey() == m_mainThread;
}

// Makes the context current on the calling thread and declares that thread the main one. A GL
// context can be current on one thread at a time, so the thread that has it must call
// ReleaseContext first; if SDL refuses, m_mainThread stays unchanged and false is returned.
bool Device::AcquireContext() {
    if (SDL_GL_MakeCurrent(m_window->GetSdlWindow(), static_cast<SDL_GLContext>(m_context)) != 0)
        return false;
    m_mainThread = ThreadKey();
    return true;
}

void Device::ReleaseContext() {
    SDL_GL_MakeCurrent(m_window->GetSdlWindow(), nullptr);
}

// Records a GL name for later deletion and makes no GL call, so it does not need the context and
// can run on another thread. The kinds are those of the switch in FlushDeletes: 0 texture, 1
// buffer, 2 renderbuffer, 3 framebuffer, 4 shader, and anything else a program. The flag is raised
// after the entry is in the list, so whoever sees the flag finds the entry.
void Device::QueueDelete(unsigned kind, unsigned name) {
    std::lock_guard lock(m_deleteMutex);
    m_deletes.emplace_back(kind, name);
    m_deletesQueued.store(true, std::memory_order_release);
}

// Deletes the queued GL names; the context must be current on this thread. The atomic flag lets
// the usual empty case return without taking the mutex. If a name is queued between the exchange
// and the swap, it is deleted now and the flag stays set, which costs one more pass over an empty
// list.
void Device::FlushDeletes() {
    // Every draw comes here; most find nothing queued.
    if (!m_deletesQueued.exchange(false, std::memory_order_acquire))
        return;
    std::vector<std::pair<unsigned, unsigned>> list;
    {
        std::lock_guard lock(m_deleteMutex);
        // Swapping the list out keeps the lock short and lets the GL calls run without it, so a
        // thread in QueueDelete does not wait for the driver.
        list.swap(m_deletes);
    }
    for (auto [kind, name] : list) {
        switch (kind) {
        case 0:
            glDeleteTextures(1, &name);
            InvalidateBindings(); // the name may come back for another texture
            break;
        case 1:
            glDeleteBuffers(1, &name);
            break;
        case 2:
            glDeleteRenderbuffers(1, &name);
            break;
        case 3:
            glDeleteFramebuffers(1, &name);
            break;
        case 4:
            // Draw recognises its previous program partly by shader name, and GL may hand the same
            // name to a new shader. Dropping m_lastProgram forces a fresh lookup, and the program
            // cache is told to forget the name before the shader goes.
            m_lastProgram = nullptr;
            if (m_programs)
                m_programs->ForgetShader(name);
            glDeleteShader(name);
            break;
        default:
            // The stored uniform locations belong to the program that is going away; a later
            // program under the same name must be queried anew.
            m_overridePrograms.erase(name);
            glDeleteProgram(name);
            break;
        }
    }
}

// Creates the back buffer and, if asked for, its depth surface from m_params, and makes both
// current. Missing sizes are filled from the client area, at least 1 pixel, since a minimised
// window can report 0: a request of 0 x 0 with a client area of 800 x 0 becomes 800 x 1. The
// client size is also kept for TestCooperativeLevel to compare with. Callers release the old
// surfaces first.
HRESULT Device::CreateBackBuffer() {
    int cw = 0, ch = 0;
    m_window->GetClientSize(cw, ch);
    m_clientWidth = unsigned(std::max(cw, 0));
    m_clientHeight = unsigned(std::max(ch, 0));
    if (m_params.windowed || m_params.backBufferWidth == 0 || m_params.backBufferHeight == 0) {
        if (m_params.backBufferWidth == 0)
            m_params.backBufferWidth = std::max(1u, m_clientWidth);
        if (m_params.backBufferHeight == 0)
            m_params.backBufferHeight = std::max(1u, m_clientHeight);
    }
    if (m_params.backBufferFormat == image::FMT_UNKNOWN)
        m_params.backBufferFormat = image::FMT_X8R8G8B8;
    m_bbWidth = m_params.backBufferWidth;
    m_bbHeight = m_params.backBufferHeight;
    SurfaceDesc desc;
    desc.format = m_params.backBufferFormat;
    desc.usage = USAGE_RENDERTARGET;
    desc.pool = POOL_DEFAULT;
    desc.width = m_bbWidth;
    desc.height = m_bbHeight;
    m_backBuffer = new Surface(this, Surface::Kind::RenderTarget, desc);
    if (m_params.enableAutoDepthStencil) {
        SurfaceDesc dd = desc;
        dd.format = m_params.autoDepthStencilFormat;
        dd.usage = USAGE_DEPTHSTENCIL;
        m_autoDepth = new Surface(this, Surface::Kind::DepthStencil, dd);
    }
    // The device now holds two references to the surface, one as back buffer and one as render
    // target. SetRenderTarget can therefore replace the target without losing the back buffer, and
    // ReleaseBackBuffer drops both.
    Assign(m_renderTarget, m_backBuffer);
    Assign(m_depthStencil, m_autoDepth);
    m_targetDirty = true;
    // Surface creation reports no result here, so GL's error flag tells whether the storage could
    // be made. The flag also keeps errors raised earlier and not yet read.
    return glGetError() == GL_NO_ERROR ? S_OK : ERR_OUTOFVIDEOMEMORY;
}

void Device::ReleaseBackBuffer() {
    SafeRelease(m_renderTarget);
    SafeRelease(m_depthStencil);
    SafeRelease(m_backBuffer);
    SafeRelease(m_autoDepth);
}

// Puts the recorded state back to its starting values and drops the bound textures, buffers,
// declaration and shaders. Arrays are zeroed first, so the lines below list just the values that
// differ from zero. Nothing goes to GL here; the flags and the counter raised along the way make
// the next draw send it. Needs m_params and the back buffer size to be current.
void Device::SetDefaultStates() {
    m_state.render.fill(0);
    auto rs = [&](RenderState s, std::uint32_t v) { m_state.render[s] = v; };
    auto rsf = [&](RenderState s, float v) { m_state.render[s] = FloatBits(v); };
    // Depth testing starts on just when the device made its own depth surface.
    rs(RS_ZENABLE, m_params.enableAutoDepthStencil ? ZB_TRUE : ZB_FALSE);
    rs(RS_FILLMODE, FILL_SOLID);
    rs(RS_SHADEMODE, 2);
    rs(RS_ZWRITEENABLE, 1);
    rs(RS_LASTPIXEL, 1);
    rs(RS_SRCBLEND, BLEND_ONE);
    rs(RS_DESTBLEND, BLEND_ZERO);
    rs(RS_CULLMODE, CULL_CCW);
    rs(RS_ZFUNC, CMP_LESSEQUAL);
    rs(RS_ALPHAFUNC, CMP_ALWAYS);
    rsf(RS_FOGSTART, 0.0f);
    rsf(RS_FOGEND, 1.0f);
    rsf(RS_FOGDENSITY, 1.0f);
    rs(RS_STENCILFAIL, STENCILOP_KEEP);
    rs(RS_STENCILZFAIL, STENCILOP_KEEP);
    rs(RS_STENCILPASS, STENCILOP_KEEP);
    rs(RS_STENCILFUNC, CMP_ALWAYS);
    rs(RS_STENCILMASK, 0xffffffffu);
    rs(RS_STENCILWRITEMASK, 0xffffffffu);
    rs(RS_TEXTUREFACTOR, 0xffffffffu);
    rs(RS_CLIPPING, 1);
    rs(RS_LIGHTING, 1);
    rs(RS_COLORVERTEX, 1);
    rs(RS_LOCALVIEWER, 1);
    rs(RS_DIFFUSEMATERIALSOURCE, MCS_COLOR1);
    rs(RS_SPECULARMATERIALSOURCE, MCS_COLOR2);
    rs(RS_AMBIENTMATERIALSOURCE, MCS_MATERIAL);
    rs(RS_EMISSIVEMATERIALSOURCE, MCS_MATERIAL);
    rsf(RS_POINTSIZE, 1.0f);
    rsf(RS_POINTSIZE_MIN, 1.0f);
    rsf(RS_POINTSCALE_A, 1.0f);
    rsf(RS_POINTSIZE_MAX, 64.0f);
    rs(RS_MULTISAMPLEANTIALIAS, 1);
    rs(RS_MULTISAMPLEMASK, 0xffffffffu);
    rs(RS_COLORWRITEENABLE, 0xf);
    rs(RS_BLENDOP, BLENDOP_ADD);
    rs(RS_CCW_STENCILFAIL, STENCILOP_KEEP);
    rs(RS_CCW_STENCILZFAIL, STENCILOP_KEEP);
    rs(RS_CCW_STENCILPASS, STENCILOP_KEEP);
    rs(RS_CCW_STENCILFUNC, CMP_ALWAYS);
    rs(RS_BLENDFACTOR, 0xffffffffu);
    rs(RS_SRCBLENDALPHA, BLEND_ONE);
    rs(RS_DESTBLENDALPHA, BLEND_ZERO);
    rs(RS_BLENDOPALPHA, BLENDOP_ADD);

    for (unsigned s = 0; s < kMaxSamplers; ++s) {
        auto& v = m_state.samplers[s];
        v.fill(0);
        v[SAMP_ADDRESSU] = v[SAMP_ADDRESSV] = v[SAMP_ADDRESSW] = TADDRESS_WRAP;
        v[SAMP_MAGFILTER] = v[SAMP_MINFILTER] = TEXF_POINT;
        v[SAMP_MIPFILTER] = TEXF_NONE;
        v[SAMP_MAXANISOTROPY] = 1;
        m_samplerDirty[s] = true;
    }
    for (unsigned i = 0; i < kMaxTextureStages; ++i) {
        auto& t = m_state.stages[i];
        t.fill(0);
        // Stage 0 starts as texture times the current colour and the others are disabled, so
        // FillFragmentState stops after one stage by default.
        t[TSS_COLOROP] = i == 0 ? TOP_MODULATE : TOP_DISABLE;
        t[TSS_COLORARG1] = TA_TEXTURE;
        t[TSS_COLORARG2] = TA_CURRENT;
        t[TSS_ALPHAOP] = i == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
        t[TSS_ALPHAARG1] = TA_TEXTURE;
        t[TSS_ALPHAARG2] = TA_CURRENT;
        t[TSS_TEXCOORDINDEX] = i;
        t[TSS_COLORARG0] = t[TSS_ALPHAARG0] = t[TSS_RESULTARG] = TA_CURRENT;
    }
    for (auto& t : m_textures)
        SafeRelease(t);
    for (auto& s : m_streams) {
        SafeRelease(s.buffer);
        s = StreamSource{};
    }
    SafeRelease(m_indices);
    SafeRelease(m_decl);
    SafeRelease(m_vs);
    SafeRelease(m_ps);
    m_fvf = 0;
    m_transforms.fill(math::MatrixIdentity());
    m_world = math::MatrixIdentity();
    m_otherTransforms.clear();
    m_lights.clear();
    m_lightEnabled.clear();
    // Recomputes the count and types that Draw copies into its program key; with the light maps
    // empty both become zero.
    RefreshActiveLights();
    m_material = Material{};
    m_viewport = Viewport{0, 0, m_bbWidth, m_bbHeight, 0.0f, 1.0f};
    m_scissor = Rect{0, 0, long(m_bbWidth), long(m_bbHeight)};
    m_rasterDirty = true;
    ++m_uniformGeneration;
}

// ---------------------------------------------------------------------------------------------
HRESULT Device::TestCooperativeLevel() {
    if (m_lostState == 1) {
        m_lostState = 2;
        return ERR_DEVICELOST;
    }
    if (m_lostState == 2)
        return ERR_DEVICENOTRESET;
    if (m_params.windowed) {
        int cw = 0, ch = 0;
        m_window->GetClientSize(cw, ch);
        if (unsigned(cw) != m_clientWidth || unsigned(ch) != m_clientHeight) {
            // Reported once: the owner resets with the new client size.
            m_clientWidth = unsigned(cw);
            m_clientHeight = unsigned(ch);
            return ERR_DEVICENOTRESET;
        }
    }
    return S_OK;
}

// Present refuses to work from here on until Reset succeeds; the GL objects themselves are not
// touched.
void Device::SimulateDeviceLoss() {
    m_lostState = 1;
}

// Rebuilds the back buffer for new parameters and returns all recorded state to its defaults, so
// callers must set their states, textures and shaders again. Both parameter checks come before
// anything is released, which leaves the device as it was after a refused call. If the back buffer
// cannot be made, m_lostState keeps its value and a lost device stays lost.
HRESULT Device::Reset(PresentParameters* params) {
    if (!params)
        return ERR_INVALIDCALL;
    if (params->multiSampleType > MULTISAMPLE_NONMASKABLE)
        return ERR_NOTAVAILABLE;
    ReleaseBackBuffer();
    m_params = *params;
    if (m_params.windowed) {
        // Windowed back buffers follow the client area unless a size is given.
        int cw = 0, ch = 0;
        m_window->GetClientSize(cw, ch);
        (void)cw, (void)ch;
    }
    ApplySwapInterval();
    HRESULT hr = CreateBackBuffer();
    if (Failed(hr))
        return hr;
    *params = m_params;
    SetDefaultStates();
    m_lostState = 0;
    m_inScene = false;
    return S_OK;
}

// Shows the finished frame. The four arguments are ignored: the whole back buffer goes to the
// whole window. Afterwards the caches are marked stale, because the copy and the cursor changed
// the framebuffer, texture and raster state behind the draw path's back.
HRESULT Device::Present(const Rect*, const Rect*, void*, const void*) {
    if (m_lostState)
        return ERR_DEVICELOST;
    FlushDeletes();
    SDL_Window* sdl = m_window->GetSdlWindow();
    // With no display nobody sees the window's own framebuffer: the frame stays in the back buffer,
    // where screenshots read it, and the swap only flushes it. That spares a full-screen copy a
    // frame, and the first frame the compilation of the copy's and the cursor's programs.
    if (!window::IsOffscreen()) {
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(sdl, &dw, &dh);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backBuffer->GlFramebuffer());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // A scissor rectangle left by the last draw would crop the copy, and a narrowed colour
        // mask would affect the cursor, which is drawn next and does not set the mask itself.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        bool same = unsigned(dw) == m_bbWidth && unsigned(dh) == m_bbHeight;
        // The destination runs from dh down to 0, which turns the picture over: back buffer rows
        // are stored top first, while the window's framebuffer starts at the bottom. Equal sizes
        // use GL_NEAREST for an exact copy; otherwise the picture is stretched with linear
        // filtering.
        glBlitFramebuffer(0, 0, GLint(m_bbWidth), GLint(m_bbHeight), 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                          same ? GL_NEAREST : GL_LINEAR);
        DrawCursor();
    }
    SDL_GL_SwapWindow(sdl);
    // Sleeps just when waiting was requested and the swap itself does not wait; doing both could
    // hold a frame for two periods.
    if (m_verticalBlankWait && !m_swapIntervalWaits)
        PacePresent();
    InvalidateBindings();
    m_targetDirty = true;
    m_rasterDirty = true;
    return S_OK;
}

// Clearing m_nextPresent puts the deadline in the past, so the first paced frame after a change
// goes out at once and starts a new count.
void Device::SetVerticalBlankWait(bool on) {
    if (on == m_verticalBlankWait)
        return;
    m_verticalBlankWait = on;
    m_nextPresent = {};
    ApplySwapInterval();
}

// Asks SDL for vertical sync if either the switch or the presentation interval wants it, and notes
// in m_swapIntervalWaits whether the swap can be relied on to wait. A refusal by the driver leaves
// it false, and Present then paces frames itself if the switch is on.
void Device::ApplySwapInterval() {
    const bool wait = m_verticalBlankWait || m_params.presentationInterval != PRESENT_INTERVAL_IMMEDIATE;
    // The offscreen driver takes any interval and never waits.
    m_swapIntervalWaits = SDL_GL_SetSwapInterval(wait ? 1 : 0) == 0 && wait && !window::IsOffscreen();
}

// Holds a frame until its slot by the clock. The rate comes from the parameters, then the display
// mode, then 60 Hz, which makes a period of 1000000000 / 60 = 16666666 ns. A frame that is early
// sleeps to the deadline, and the next deadline is counted from that one rather than from the
// wake-up time, so oversleeping does not add up.
void Device::PacePresent() {
    unsigned rate = m_params.fullScreenRefreshRateInHz;
    SDL_DisplayMode mode;
    if (rate == 0 && SDL_GetWindowDisplayMode(m_window->GetSdlWindow(), &mode) == 0 && mode.refresh_rate > 0)
        rate = unsigned(mode.refresh_rate);
    const auto period = std::chrono::nanoseconds(1000000000 / (rate ? rate : 60));
    const auto now = std::chrono::steady_clock::now();
    // A late frame starts the count again rather than hurrying the next ones.
    if (now < m_nextPresent) {
        std::this_thread::sleep_until(m_nextPresent);
        m_nextPresent += period;
    } else {
        m_nextPresent = now + period;
    }
}

HRESULT Device::GetRasterStatus(unsigned, RasterStatus* status) {
    if (!status)
        return ERR_INVALIDCALL;
    status->inVBlank = true;
    status->scanLine = 0;
    return S_OK;
}

HRESULT Device::GetDeviceCaps(Caps* caps) const {
    if (!caps)
        return ERR_INVALIDCALL;
    // GL leaves the variable alone if the query fails, so 4096 and the point range below serve as
    // fallbacks.
    GLint maxTex = 4096;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    GLfloat pointRange[2] = {1, 64};
    glGetFloatv(GL_POINT_SIZE_RANGE, pointRange);
    *caps = Caps{};
    caps->deviceType = DEVTYPE_HAL;
    caps->devCaps = DEVCAPS_HWTRANSFORMANDLIGHT;
    caps->rasterCaps = PRASTERCAPS_SCISSORTEST;
    caps->textureAddressCaps =
        PTADDRESSCAPS_WRAP | PTADDRESSCAPS_MIRROR | PTADDRESSCAPS_CLAMP | PTADDRESSCAPS_BORDER;
    caps->stencilCaps = STENCILCAPS_TWOSIDED;
    caps->maxTextureWidth = caps->maxTextureHeight = unsigned(maxTex);
    caps->maxSimultaneousTextures = 8;
    caps->maxTextureBlendStages = 8;
    caps->maxActiveLights = 8;
    caps->maxStreams = 16;
    caps->maxPointSize = pointRange[1];
    caps->vertexShaderVersion = ShaderVersion(3, 0, false);
    caps->pixelShaderVersion = ShaderVersion(3, 0, true);
    caps->maxVertexShaderConst = 256;
    return S_OK;
}

HRESULT Device::GetCreationParameters(CreationParameters* params) const {
    if (!params)
        return ERR_INVALIDCALL;
    params->adapterOrdinal = 0;
    params->deviceType = DEVTYPE_HAL;
    params->focusWindow = m_window;
    params->behaviorFlags = m_behaviorFlags;
    return S_OK;
}

HRESULT Device::GetDisplayMode(unsigned, DisplayMode* mode) const {
    if (!mode)
        return ERR_INVALIDCALL;
    // A screen size that cannot be had stays at zero or below and is reported as 1024 x 768.
    int w = 0, h = 0;
    window::GetScreenSize(w, h);
    mode->width = unsigned(w > 0 ? w : 1024);
    mode->height = unsigned(h > 0 ? h : 768);
    mode->refreshRate = 60;
    mode->format = image::FMT_X8R8G8B8;
    return S_OK;
}

unsigned Device::GetAvailableTextureMem() const {
    // Both extensions answer in kilobytes; D3D's answer is 32 bits of bytes.
    GLint kilobytes[4] = {0, 0, 0, 0};
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info"))
        glGetIntegerv(GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX, kilobytes);
    else if (epoxy_has_gl_extension("GL_ATI_meminfo"))
        glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, kilobytes); // total free first
    // The product is formed in 64 bits and then capped: 4194304 KB is exactly 2^32 bytes, which
    // would wrap to 0 in 32 bits and is reported as 0xffffffff instead. If neither extension gives
    // a positive number, 512 MB is assumed.
    if (kilobytes[0] > 0)
        return unsigned(std::min<std::uint64_t>(std::uint64_t(kilobytes[0]) * 1024u, 0xffffffffu));
    return 512u * 1024u * 1024u;
}

// ---------------------------------------------------------------------------------------------
HRESULT Device::GetBackBuffer(unsigned, unsigned index, unsigned, Surface** surface) {
    if (!surface || index != 0 || !m_backBuffer)
        return ERR_INVALIDCALL;
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return S_OK;
}

HRESULT Device::GetRenderTarget(unsigned index, Surface** surface) {
    if (!surface || index != 0)
        return ERR_INVALIDCALL;
    if (!m_renderTarget)
        return ERR_NOTFOUND;
    m_renderTarget->AddRef();
    *surface = m_renderTarget;
    return S_OK;
}

// Accepts slot 0 and a render target surface; null is refused, so this call cannot leave the
// device without a target. Viewport and scissor are reset to cover the new surface, which means a
// caller who wants a smaller viewport must set it after this call. The uniform counter rises
// because several uniforms are computed from the viewport size.
HRESULT Device::SetRenderTarget(unsigned index, Surface* surface) {
    if (index != 0 || !surface || surface->GetKind() != Surface::Kind::RenderTarget)
        return ERR_INVALIDCALL;
    Assign(m_renderTarget, surface);
    m_viewport = Viewport{0, 0, surface->Desc().width, surface->Desc().height, 0.0f, 1.0f};
    m_scissor = Rect{0, 0, long(surface->Desc().width), long(surface->Desc().height)};
    m_targetDirty = true;
    m_rasterDirty = true;
    ++m_uniformGeneration;
    return S_OK;
}

HRESULT Device::GetDepthStencilSurface(Surface** surface) {
    if (!surface)
        return ERR_INVALIDCALL;
    if (!m_depthStencil)
        return ERR_NOTFOUND;
    m_depthStencil->AddRef();
    *surface = m_depthStencil;
    return S_OK;
}

// Null is allowed and takes the depth surface away; Clear then refuses depth and stencil flags.
HRESULT Device::SetDepthStencilSurface(Surface* surface) {
    if (surface && surface->GetKind() != Surface::Kind::DepthStencil)
        return ERR_INVALIDCALL;
    Assign(m_depthStencil, surface);
    m_targetDirty = true;
    return S_OK;
}

// Binds the render target's framebuffer if something marked the binding stale. The depth surface
// is attached anew each time, because a framebuffer belongs to its colour surface and may still
// carry the depth buffer of an earlier pairing; renderbuffer 0 detaches it.
void Device::BindTarget() {
    if (!m_targetDirty)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, m_renderTarget->GlFramebuffer());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              m_depthStencil ? m_depthStencil->GlRenderbuffer() : 0);
    m_targetDirty = false;
}

// Copies through main memory as 32-bit ARGB, with no scaling: both surfaces need the same width
// and height. The read makes the CPU wait for the GPU, so it is costly within a frame.
HRESULT Device::GetRenderTargetData(Surface* renderTarget, Surface* destination) {
    if (!renderTarget || !destination || renderTarget->Desc().width != destination->Desc().width ||
        renderTarget->Desc().height != destination->Desc().height)
        return ERR_INVALIDCALL;
    std::vector<std::uint32_t> argb;
    if (!renderTarget->ReadArgb(argb) || !destination->WriteArgb(argb))
        return ERR_INVALIDCALL;
    return S_OK;
}

// Fills pixels with width x height values of the form 0xAARRGGBB, top row first, since the back
// buffer is stored that way and reading starts at its row 0. The sizes are written even if the
// read fails.
bool Device::ReadBackBuffer(std::vector<std::uint32_t>& pixels, unsigned& width, unsigned& height) {
    width = m_bbWidth;
    height = m_bbHeight;
    pixels.resize(std::size_t(width) * height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backBuffer->GlFramebuffer());
    // A row of 4-byte pixels has no padding under this setting, so the result fits the vector
    // exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    // The read framebuffer was changed here, so BindTarget has to bind both again before the next
    // draw.
    m_targetDirty = true;
    if (!image::HasAlpha(m_backBuffer->Desc().format))
        for (std::uint32_t& p : pixels)
            p |= 0xff000000u; // the unused channel reads as opaque
    return glGetError() == GL_NO_ERROR;
}

// ---------------------------------------------------------------------------------------------
HRESULT Device::CreateTexture(unsigned width, unsigned height, unsigned levels, std::uint32_t usage,
                              Format format, Pool pool, Texture** texture, void*) {
    if (!texture || width == 0 || height == 0 || (!image::IsConvertible(format)))
        return ERR_INVALIDCALL;
    *texture = new Texture(this, width, height, levels, usage, format, pool);
    return S_OK;
}

HRESULT Device::CreateVertexBuffer(unsigned length, std::uint32_t usage, std::uint32_t fvf, Pool pool,
                                   VertexBuffer** buffer, void*) {
    if (!buffer || length == 0)
        return ERR_INVALIDCALL;
    BufferDesc d;
    d.type = RTYPE_VERTEXBUFFER;
    d.usage = usage;
    d.pool = pool;
    d.size = length;
    d.fvf = fvf;
    *buffer = new VertexBuffer(this, d);
    return S_OK;
}

HRESULT Device::CreateIndexBuffer(unsigned length, std::uint32_t usage, Format format, Pool pool,
                                  IndexBuffer** buffer, void*) {
    if (!buffer || length == 0 || (format != image::FMT_INDEX16 && format != image::FMT_INDEX32))
        return ERR_INVALIDCALL;
    BufferDesc d;
    d.type = RTYPE_INDEXBUFFER;
    d.format = format;
    d.usage = usage;
    d.pool = pool;
    d.size = length;
    *buffer = new IndexBuffer(this, d);
    return S_OK;
}

HRESULT Device::CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** declaration) {
    if (!elements || !declaration)
        return ERR_INVALIDCALL;
    // Lists of 64 or more elements are refused along with empty ones. The elements are copied, so
    // the caller's array may go away after the call.
    unsigned n = DeclarationLength(elements);
    if (n == 0 || n >= 64)
        return ERR_INVALIDCALL;
    *declaration = new VertexDeclaration(std::vector<VertexElement>(elements, elements + n));
    return S_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(unsigned width, unsigned height, Format format, Pool pool,
                                            Surface** surface, void*) {
    if (!surface || width == 0 || height == 0 || !image::IsConvertible(format))
        return ERR_INVALIDCALL;
    SurfaceDesc d;
    d.format = format;
    d.pool = pool;
    d.width = width;
    d.height = height;
    *surface = new Surface(this, Surface::Kind::Memory, d);
    return S_OK;
}

HRESULT Device::CreateRenderTarget(unsigned width, unsigned height, Format format,
                                   MultiSampleType multiSample, std::uint32_t, bool, Surface** surface,
                                   void*) {
    // Compressed formats are turned down here but not for plain surfaces, since GL cannot render
    // into block-compressed storage.
    if (!surface || width == 0 || height == 0 || !image::IsConvertible(format) || image::IsCompressed(format))
        return ERR_INVALIDCALL;
    if (multiSample > MULTISAMPLE_NONMASKABLE)
        return ERR_NOTAVAILABLE;
    SurfaceDesc d;
    d.format = format;
    d.usage = USAGE_RENDERTARGET;
    d.pool = POOL_DEFAULT;
    d.width = width;
    d.height = height;
    *surface = new Surface(this, Surface::Kind::RenderTarget, d);
    return S_OK;
}

HRESULT Device::CreateDepthStencilSurface(unsigned width, unsigned height, Format format,
                                          MultiSampleType multiSample, std::uint32_t, bool, Surface** surface,
                                          void*) {
    if (!surface || width == 0 || height == 0)
        return ERR_INVALIDCALL;
    if (multiSample > MULTISAMPLE_NONMASKABLE)
        return ERR_NOTAVAILABLE;
    SurfaceDesc d;
    d.format = format;
    d.usage = USAGE_DEPTHSTENCIL;
    d.pool = POOL_DEFAULT;
    d.width = width;
    d.height = height;
    *surface = new Surface(this, Surface::Kind::DepthStencil, d);
    return S_OK;
}

HRESULT Device::CreateVertexShader(const std::string& source, VertexShader** shader, std::string* errors) {
    if (!shader)
        return ERR_INVALIDCALL;
    // The compiler's log is handed over on success as well, so warnings reach the caller; an id of
    // 0 is what marks failure.
    std::string log;
    unsigned id = CompileStage(true, source, &log);
    if (errors)
        *errors = log;
    if (!id)
        return ERR_INVALIDCALL;
    *shader = new VertexShader(this, id, source);
    return S_OK;
}

HRESULT Device::CreatePixelShader(const std::string& source, PixelShader** shader, std::string* errors) {
    if (!shader)
        return ERR_INVALIDCALL;
    std::string log;
    unsigned id = CompileStage(false, source, &log);
    if (errors)
        *errors = log;
    if (!id)
        return ERR_INVALIDCALL;
    *shader = new PixelShader(this, id, source);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
HRESULT Device::BeginScene() {
    if (m_inScene)
        return ERR_INVALIDCALL;
    m_inScene = true;
    return S_OK;
}

HRESULT Device::EndScene() {
    if (!m_inScene)
        return ERR_INVALIDCALL;
    m_inScene = false;
    return S_OK;
}

// Clears the chosen buffers of the current target with the values given. A depth or stencil clear
// without a depth surface is refused before anything changes. GL applies write masks and the
// scissor test to clears, so each requested buffer has its mask opened first and the area is set
// by the scissor; m_rasterDirty then has the next draw restore the caller's own settings.
HRESULT Device::Clear(unsigned count, const Rect* rects, std::uint32_t flags, Color color, float z,
                      std::uint32_t stencil) {
    if ((flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) && !m_depthStencil)
        return ERR_INVALIDCALL;
    BindTarget();
    GLbitfield mask = 0;
    if (flags & CLEAR_TARGET) {
        float c[4];
        ArgbToFloats(color, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & CLEAR_ZBUFFER) {
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & CLEAR_STENCIL) {
        // Just the low 8 bits are kept, matching an 8-bit stencil buffer: 0x1ff clears to 0xff.
        glClearStencil(GLint(stencil & 0xff));
        glStencilMask(0xffffffffu);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // A clear covers the viewport, or the given rectangles inside it.
    glEnable(GL_SCISSOR_TEST);
    // Cuts a rectangle down to the viewport and skips it if nothing is left. With a viewport of
    // 800 x 600 at 0, 0, the rectangle -10, 590, 100, 700 becomes 0, 590, 100, 600, so GL gets a
    // scissor box at 0, 590 sized 100 x 10. The y value needs no flipping because the target's
    // rows are stored top first.
    auto clearRect = [&](long l, long t, long r, long b) {
        l = std::max(l, long(m_viewport.x));
        t = std::max(t, long(m_viewport.y));
        r = std::min(r, long(m_viewport.x + m_viewport.width));
        b = std::min(b, long(m_viewport.y + m_viewport.height));
        if (r <= l || b <= t)
            return;
        glScissor(GLint(l), GLint(t), GLsizei(r - l), GLsizei(b - t));
        glClear(mask);
    };
    if (count == 0 || !rects)
        clearRect(m_viewport.x, m_viewport.y, long(m_viewport.x + m_viewport.width),
                  long(m_viewport.y + m_viewport.height));
    else
        for (unsigned i = 0; i < count; ++i)
            clearRect(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
    m_rasterDirty = true;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
HRESULT Device::SetRenderState(RenderState state, std::uint32_t value) {
    if (unsigned(state) >= kRenderStateCount)
        return ERR_INVALIDCALL;
    // Setting a value that is already there costs nothing later: both the raster state and the
    // uniforms are resent just after a real change. Either may depend on a render state, so both
    // are marked.
    if (m_state.render[state] != value) {
        m_state.render[state] = value;
        m_rasterDirty = true;
        ++m_uniformGeneration;
    }
    return S_OK;
}

HRESULT Device::GetRenderState(RenderState state, std::uint32_t* value) const {
    if (unsigned(state) >= kRenderStateCount || !value)
        return ERR_INVALIDCALL;
    *value = m_state.render[state];
    return S_OK;
}

HRESULT Device::SetSamplerState(unsigned sampler, SamplerState type, std::uint32_t value) {
    if (sampler >= kMaxSamplers || unsigned(type) >= kSamplerStateCount)
        return ERR_INVALIDCALL;
    if (m_state.samplers[sampler][type] != value) {
        m_state.samplers[sampler][type] = value;
        m_samplerDirty[sampler] = true;
    }
    return S_OK;
}

HRESULT Device::GetSamplerState(unsigned sampler, SamplerState type, std::uint32_t* value) const {
    if (sampler >= kMaxSamplers || unsigned(type) >= kSamplerStateCount || !value)
        return ERR_INVALIDCALL;
    *value = m_state.samplers[sampler][type];
    return S_OK;
}

HRESULT Device::SetTextureStageState(unsigned stage, TextureStageState type, std::uint32_t value) {
    if (stage >= kMaxTextureStages || unsigned(type) >= kTextureStageStateCount)
        return ERR_INVALIDCALL;
    if (m_state.stages[stage][type] != value) {
        m_state.stages[stage][type] = value;
        ++m_uniformGeneration;
    }
    return S_OK;
}

HRESULT Device::GetTextureStageState(unsigned stage, TextureStageState type, std::uint32_t* value) const {
    if (stage >= kMaxTextureStages || unsigned(type) >= kTextureStageStateCount || !value)
        return ERR_INVALIDCALL;
    *value = m_state.stages[stage][type];
    return S_OK;
}

// Replaces the whole recorded state in one go. The comparisons must come before the assignment,
// because they decide which caches go stale; samplers are compared one by one so that unchanged
// units are not sent again.
void Device::SetState(const DeviceState& state) {
    if (state.render != m_state.render)
        m_rasterDirty = true;
    if (state.render != m_state.render || state.stages != m_state.stages)
        ++m_uniformGeneration;
    for (unsigned i = 0; i < kMaxSamplers; ++i)
        if (state.samplers[i] != m_state.samplers[i])
            m_samplerDirty[i] = true;
    m_state = state;
}

HRESULT Device::SetTexture(unsigned stage, Texture* texture) {
    if (stage >= kMaxSamplers)
        return ERR_INVALIDCALL;
    // No flag is needed here: ApplySamplersAndTextures compares the texture's GL name with the
    // bound one at each draw. The device keeps a reference while the texture is set.
    Assign(m_textures[stage], texture);
    return S_OK;
}

HRESULT Device::GetTexture(unsigned stage, Texture** texture) {
    if (stage >= kMaxSamplers || !texture)
        return ERR_INVALIDCALL;
    *texture = m_textures[stage];
    if (*texture)
        (*texture)->AddRef();
    return S_OK;
}

// Gives the storage for a transform to be written. Low numbers index the fixed array, the world
// matrix has its own member, and other types get an entry in the map, created as identity on first
// use.
math::Matrix& Device::TransformSlot(std::uint32_t type) {
    if (type < m_transforms.size())
        return m_transforms[type];
    if (type == TS_WORLD)
        return m_world;
    auto [it, added] = m_otherTransforms.try_emplace(type, math::MatrixIdentity());
    return it->second;
}

// The reading counterpart of TransformSlot. It does not add entries, so asking for a type that was
// not set yields a shared identity matrix.
const math::Matrix& Device::Transform(std::uint32_t type) const {
    static const math::Matrix kIdentity = math::MatrixIdentity();
    if (type < m_transforms.size())
        return m_transforms[type];
    if (type == TS_WORLD)
        return m_world;
    auto it = m_otherTransforms.find(type);
    return it == m_otherTransforms.end() ? kIdentity : it->second;
}

HRESULT Device::SetTransform(std::uint32_t type, const math::Matrix* matrix) {
    if (!matrix)
        return ERR_INVALIDCALL;
    TransformSlot(type) = *matrix;
    if (type == TS_WORLD)
        ++m_worldGeneration; // the common per-object change uploads only what depends on it
    else
        ++m_uniformGeneration;
    return S_OK;
}

HRESULT Device::GetTransform(std::uint32_t type, math::Matrix* matrix) const {
    if (!matrix)
        return ERR_INVALIDCALL;
    *matrix = Transform(type);
    return S_OK;
}

// Puts the given matrix to the left of the stored one, so with row vectors it acts first. A type
// not set before counts as identity, and the result is then the given matrix.
HRESULT Device::MultiplyTransform(std::uint32_t type, const math::Matrix* matrix) {
    if (!matrix)
        return ERR_INVALIDCALL;
    math::Matrix m;
    GetTransform(type, &m);
    TransformSlot(type) = *matrix * m;
    ++m_uniformGeneration;
    return S_OK;
}

HRESULT Device::SetLight(unsigned index, const Light* light) {
    if (!light || light->type < LIGHT_POINT || light->type > LIGHT_DIRECTIONAL)
        return ERR_INVALIDCALL;
    m_lights[index] = *light;
    // The light's type is part of the program key, so the active list is rebuilt on each change.
    RefreshActiveLights();
    ++m_uniformGeneration;
    return S_OK;
}

// Works out how many lights are on and the type of each, in the order of m_lights, so that Draw
// can copy the result into its key. UploadUniforms walks the same map with the same tests; the two
// loops must stay alike, or slot k in the program would get the data of another light. Unused
// slots stay zero, which keeps equal setups equal under memcmp.
void Device::RefreshActiveLights() {
    m_activeLightCount = 0;
    m_activeLightTypes.fill(0);
    for (const auto& [index, light] : m_lights) {
        auto en = m_lightEnabled.find(index);
        if (en == m_lightEnabled.end() || !en->second)
            continue;
        if (m_activeLightCount == m_activeLightTypes.size())
            break; // the device allows eight active lights
        m_activeLightTypes[m_activeLightCount++] = std::uint8_t(light.type);
    }
}

HRESULT Device::GetLight(unsigned index, Light* light) const {
    auto it = m_lights.find(index);
    if (!light || it == m_lights.end())
        return ERR_INVALIDCALL;
    *light = it->second;
    return S_OK;
}

HRESULT Device::LightEnable(unsigned index, bool enable) {
    if (m_lights.find(index) == m_lights.end())
        m_lights[index] = Light{}; // enabling an unset light gives the default white directional light
    m_lightEnabled[index] = enable;
    RefreshActiveLights();
    ++m_uniformGeneration;
    return S_OK;
}

// A light that was never set is an error, while one that was set but not switched on or off
// reports false.
HRESULT Device::GetLightEnable(unsigned index, bool* enable) const {
    if (!enable || m_lights.find(index) == m_lights.end())
        return ERR_INVALIDCALL;
    auto it = m_lightEnabled.find(index);
    *enable = it != m_lightEnabled.end() && it->second;
    return S_OK;
}

HRESULT Device::SetMaterial(const Material* material) {
    if (!material)
        return ERR_INVALIDCALL;
    m_material = *material;
    ++m_uniformGeneration;
    return S_OK;
}

HRESULT Device::GetMaterial(Material* material) const {
    if (!material)
        return ERR_INVALIDCALL;
    *material = m_material;
    return S_OK;
}

HRESULT Device::SetViewport(const Viewport* viewport) {
    if (!viewport || viewport->width == 0 || viewport->height == 0)
        return ERR_INVALIDCALL;
    // The viewport must lie inside the current target, so it is checked against that surface and
    // not the window. On a target of 256 x 256, x = 200 with width 100 reaches 300 and is refused.
    const SurfaceDesc& d = m_renderTarget->Desc();
    if (viewport->x + viewport->width > d.width || viewport->y + viewport->height > d.height)
        return ERR_INVALIDCALL;
    m_viewport = *viewport;
    m_rasterDirty = true;
    ++m_uniformGeneration;
    return S_OK;
}

HRESULT Device::GetViewport(Viewport* viewport) const {
    if (!viewport)
        return ERR_INVALIDCALL;
    *viewport = m_viewport;
    return S_OK;
}

HRESULT Device::SetScissorRect(const Rect* rect) {
    if (!rect)
        return ERR_INVALIDCALL;
    m_scissor = *rect;
    m_rasterDirty = true;
    return S_OK;
}

HRESULT Device::GetScissorRect(Rect* rect) const {
    if (!rect)
        return ERR_INVALIDCALL;
    *rect = m_scissor;
    return S_OK;
}

// Vertex layout comes either from this code or from a declaration, and the last one set wins.
// GetFVF reports 0 while a declaration is in force.
HRESULT Device::SetFVF(std::uint32_t fvf) {
    m_fvf = fvf;
    SafeRelease(m_decl); // the code replaces the declaration
    return S_OK;
}

HRESULT Device::GetFVF(std::uint32_t* fvf) const {
    if (!fvf)
        return ERR_INVALIDCALL;
    *fvf = m_decl ? 0 : m_fvf;
    return S_OK;
}

// Passing null removes the declaration but leaves m_fvf alone.
HRESULT Device::SetVertexDeclaration(VertexDeclaration* declaration) {
    Assign(m_decl, declaration);
    if (declaration)
        m_fvf = 0;
    return S_OK;
}

HRESULT Device::GetVertexDeclaration(VertexDeclaration** declaration) {
    if (!declaration)
        return ERR_INVALIDCALL;
    *declaration = m_decl;
    if (m_decl)
        m_decl->AddRef();
    return S_OK;
}

HRESULT Device::SetStreamSource(unsigned stream, VertexBuffer* buffer, unsigned offset, unsigned stride) {
    if (stream >= m_streams.size())
        return ERR_INVALIDCALL;
    // Offset and stride are in bytes and are read at draw time by SetupVertexInput, so nothing is
    // sent to GL here.
    Assign(m_streams[stream].buffer, buffer);
    m_streams[stream].offset = offset;
    m_streams[stream].stride = stride;
    return S_OK;
}

HRESULT Device::GetStreamSource(unsigned stream, VertexBuffer** buffer, unsigned* offset, unsigned* stride) {
    if (stream >= m_streams.size() || !buffer)
        return ERR_INVALIDCALL;
    *buffer = m_streams[stream].buffer;
    if (*buffer)
        (*buffer)->AddRef();
    if (offset)
        *offset = m_streams[stream].offset;
    if (stride)
        *stride = m_streams[stream].stride;
    return S_OK;
}

HRESULT Device::SetIndices(IndexBuffer* buffer) {
    Assign(m_indices, buffer);
    return S_OK;
}

HRESULT Device::GetIndices(IndexBuffer** buffer) {
    if (!buffer)
        return ERR_INVALIDCALL;
    *buffer = m_indices;
    if (m_indices)
        m_indices->AddRef();
    return S_OK;
}

HRESULT Device::SetVertexShader(VertexShader* shader) {
    // Null goes back to a generated vertex stage built from the fixed-function states. The change
    // is noticed in Draw, which compares shader names with those of the last program.
    Assign(m_vs, shader);
    return S_OK;
}

HRESULT Device::GetVertexShader(VertexShader** shader) {
    if (!shader)
        return ERR_INVALIDCALL;
    *shader = m_vs;
    if (m_vs)
        m_vs->AddRef();
    return S_OK;
}

HRESULT Device::SetPixelShader(PixelShader* shader) {
    Assign(m_ps, shader);
    return S_OK;
}

HRESULT Device::GetPixelShader(PixelShader** shader) {
    if (!shader)
        return ERR_INVALIDCALL;
    *shader = m_ps;
    if (m_ps)
        m_ps->AddRef();
    return S_OK;
}

HRESULT Device::SetVertexShaderConstantF(unsigned start, const float* data, unsigned count4) {
    // Counts are in registers of four floats: start 10 with count4 2 writes floats 40 to 47 of the
    // array. The range must end within 256 registers.
    if (!data || start + count4 > 256)
        return ERR_INVALIDCALL;
    std::copy(data, data + count4 * 4, m_vsConst.begin() + start * 4);
    ++m_uniformGeneration;
    return S_OK;
}

HRESULT Device::SetPixelShaderConstantF(unsigned start, const float* data, unsigned count4) {
    if (!data || start + count4 > 32)
        return ERR_INVALIDCALL;
    std::copy(data, data + count4 * 4, m_psConst.begin() + start * 4);
    ++m_uniformGeneration;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
const std::vector<VertexElement>& Device::CurrentElements() {
    if (m_decl)
        return m_decl->Elements();
    if (m_fvfElementsFor != m_fvf) {
        m_fvfElements = DeclarationFromFvf(m_fvf);
        m_fvfElementsFor = m_fvf;
    }
    return m_fvfElements;
}

namespace {

// The GL primitive mode and the number of vertices or indices that go with it.
struct DrawShape {
    GLenum mode;
    unsigned count;
};

// Converts a primitive count to a vertex count. Four triangles take 12 vertices as a list but 6 as
// a strip or fan, since each one after the first adds a single vertex. Unknown types return false
// and leave the output alone.
bool ShapeOf(PrimitiveType type, unsigned primitives, DrawShape& out) {
    switch (type) {
    case PT_POINTLIST:
        out = {GL_POINTS, primitives};
        return true;
    case PT_LINELIST:
        out = {GL_LINES, primitives * 2};
        return true;
    case PT_LINESTRIP:
        out = {GL_LINE_STRIP, primitives + 1};
        return true;
    case PT_TRIANGLELIST:
        out = {GL_TRIANGLES, primitives * 3};
        return true;
    case PT_TRIANGLESTRIP:
        out = {GL_TRIANGLE_STRIP, primitives + 2};
        return true;
    case PT_TRIANGLEFAN:
        out = {GL_TRIANGLE_FAN, primitives + 2};
        return true;
    default:
        return false;
    }
}

} // namespace

// Connects the vertex data to the shader inputs, either from the caller's memory or from the bound
// streams, and reports whether positions are already in screen space. The vertex array object must
// be bound. Returns false if nothing feeds location 0: without a position there is nothing to
// draw, and Draw gives up.
bool Device::SetupVertexInput(int, const void* userVertices, unsigned userStride, unsigned vertexCount,
                              bool& pretransformed) {
    const std::vector<VertexElement>& elements = CurrentElements();
    bool enabled[16] = {};
    VertexBuffer* bound = nullptr;
    pretransformed = false;
    if (userVertices) {
        glBindBuffer(GL_ARRAY_BUFFER, m_streamBuffer);
        // Passing the data to glBufferData gives the buffer new storage for each draw, so GL need
        // not wait for an earlier draw that still reads the old contents.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(std::size_t(userStride) * vertexCount), userVertices,
                     GL_STREAM_DRAW);
    }
    for (const VertexElement& e : elements) {
        int loc = AttributeLocation(e);
        // The first element to claim a location keeps it; later duplicates are ignored.
        if (loc < 0 || enabled[loc])
            continue;
        unsigned stride;
        std::uintptr_t offset = e.offset;
        if (userVertices) {
            // Vertices from memory form a single stream, so elements that name another stream have
            // no data and fall back to constants.
            if (e.stream != 0)
                continue;
            stride = userStride;
        } else {
            const StreamSource& s = m_streams[e.stream < m_streams.size() ? e.stream : 0];
            if (!s.buffer)
                continue;
            // Interleaved elements usually share one buffer, which is then bound once. The bind
            // must come before AttribPointer, since GL ties the attribute to the buffer bound at
            // that call.
            if (s.buffer != bound) {
                s.buffer->Bind(GL_ARRAY_BUFFER);
                bound = s.buffer;
            }
            stride = s.stride;
            offset += s.offset;
        }
        if (e.usage == DECLUSAGE_POSITIONT)
            pretransformed = true;
        AttribPointer(loc, e.type, stride, offset);
        // m_enabledAttributes mirrors the arrays switched on in GL, one bit per location, which
        // saves repeated enable calls. Position, first colour and first texture coordinate give
        // bits 0, 3 and 5, or 0x29.
        if (!((m_enabledAttributes >> loc) & 1))
            glEnableVertexAttribArray(GLuint(loc));
        enabled[loc] = true;
    }
    // Switches off the arrays that the previous draw used and this one does not. Left on, they
    // would go on reading a buffer with an old layout and perhaps too few vertices.
    for (int loc = 0; loc < 16; ++loc) {
        bool was = (m_enabledAttributes >> loc) & 1;
        if (!enabled[loc] && was) {
            glDisableVertexAttribArray(GLuint(loc));
            DefaultAttribute(loc);
        }
    }
    m_enabledAttributes = 0;
    for (int loc = 0; loc < 16; ++loc)
        if (enabled[loc])
            m_enabledAttributes |= 1u << loc;
    return enabled[0];
}

// Sends the whole rasteriser setup when m_rasterDirty is set and does nothing otherwise. It
// depends on the render states, viewport and scissor, and a single flag covers them all. Code that
// changes such GL state directly, as Clear and Present do, has to raise the flag afterwards.
void Device::ApplyRasterState() {
    if (!m_rasterDirty)
        return;
    m_rasterDirty = false;
    const auto& rs = m_state.render;
    if (rs[RS_ZENABLE] && m_depthStencil)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(rs[RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    glDepthFunc(GlCompare(rs[RS_ZFUNC]));
    switch (rs[RS_CULLMODE]) {
    case CULL_NONE:
        glDisable(GL_CULL_FACE);
        break;
    case CULL_CW:
        glEnable(GL_CULL_FACE);
        // Front faces are the ones clockwise on screen, as set up in Init, so culling clockwise
        // triangles means culling GL's front.
        glCullFace(GL_FRONT);
        break;
    default:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    }
    if (rs[RS_ALPHABLENDENABLE]) {
        glEnable(GL_BLEND);
        // Resolves a pair of factors. The two BOTH values are given as source and settle both
        // sides, so the destination state is ignored for them.
        auto factors = [](std::uint32_t src, std::uint32_t dst, GLenum& s, GLenum& d) {
            if (src == BLEND_BOTHSRCALPHA) {
                s = GL_SRC_ALPHA, d = GL_ONE_MINUS_SRC_ALPHA;
            } else if (src == BLEND_BOTHINVSRCALPHA) {
                s = GL_ONE_MINUS_SRC_ALPHA, d = GL_SRC_ALPHA;
            } else {
                s = GlBlend(src), d = GlBlend(dst);
            }
        };
        GLenum s, d, sa, da;
        factors(rs[RS_SRCBLEND], rs[RS_DESTBLEND], s, d);
        if (rs[RS_SEPARATEALPHABLENDENABLE]) {
            factors(rs[RS_SRCBLENDALPHA], rs[RS_DESTBLENDALPHA], sa, da);
            glBlendEquationSeparate(GlBlendOp(rs[RS_BLENDOP]), GlBlendOp(rs[RS_BLENDOPALPHA]));
        } else {
            // Without separate alpha blending the alpha channel follows the colour factors and
            // operation.
            sa = s, da = d;
            glBlendEquation(GlBlendOp(rs[RS_BLENDOP]));
        }
        glBlendFuncSeparate(s, d, sa, da);
        float bf[4];
        ArgbToFloats(rs[RS_BLENDFACTOR], bf);
        glBlendColor(bf[0], bf[1], bf[2], bf[3]);
    } else {
        glDisable(GL_BLEND);
    }
    std::uint32_t cw = rs[RS_COLORWRITEENABLE];
    // Bits 0 to 3 enable red, green, blue and alpha in that order, so 7 writes colour and keeps
    // the stored alpha.
    glColorMask(cw & 1 ? GL_TRUE : GL_FALSE, cw & 2 ? GL_TRUE : GL_FALSE, cw & 4 ? GL_TRUE : GL_FALSE,
                cw & 8 ? GL_TRUE : GL_FALSE);
    if (rs[RS_STENCILENABLE] && m_depthStencil) {
        glEnable(GL_STENCIL_TEST);
        GLint ref = GLint(rs[RS_STENCILREF] & 0xff);
        glStencilFuncSeparate(GL_FRONT, GlCompare(rs[RS_STENCILFUNC]), ref, rs[RS_STENCILMASK]);
        glStencilOpSeparate(GL_FRONT, GlStencilOp(rs[RS_STENCILFAIL]), GlStencilOp(rs[RS_STENCILZFAIL]),
                            GlStencilOp(rs[RS_STENCILPASS]));
        // GL's back faces are the counter-clockwise ones, which is why the CCW states go to
        // GL_BACK. With the mode off, both sides must be given the same values, or the back would
        // keep what an earlier two-sided draw left there. Reference and masks are shared by both
        // sides.
        if (rs[RS_TWOSIDEDSTENCILMODE]) {
            glStencilFuncSeparate(GL_BACK, GlCompare(rs[RS_CCW_STENCILFUNC]), ref, rs[RS_STENCILMASK]);
            glStencilOpSeparate(GL_BACK, GlStencilOp(rs[RS_CCW_STENCILFAIL]),
                                GlStencilOp(rs[RS_CCW_STENCILZFAIL]), GlStencilOp(rs[RS_CCW_STENCILPASS]));
        } else {
            glStencilFuncSeparate(GL_BACK, GlCompare(rs[RS_STENCILFUNC]), ref, rs[RS_STENCILMASK]);
            glStencilOpSeparate(GL_BACK, GlStencilOp(rs[RS_STENCILFAIL]), GlStencilOp(rs[RS_STENCILZFAIL]),
                                GlStencilOp(rs[RS_STENCILPASS]));
        }
        glStencilMask(rs[RS_STENCILWRITEMASK]);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    if (rs[RS_SCISSORTESTENABLE]) {
        glEnable(GL_SCISSOR_TEST);
        // A rectangle with its edges reversed becomes empty; GL would reject a negative size and
        // keep the old box.
        long w = std::max(0L, m_scissor.right - m_scissor.left),
             h = std::max(0L, m_scissor.bottom - m_scissor.top);
        glScissor(GLint(m_scissor.left), GLint(m_scissor.top), GLsizei(w), GLsizei(h));
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    switch (rs[RS_FILLMODE]) {
    case FILL_POINT:
        glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
        break;
    case FILL_WIREFRAME:
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        break;
    default:
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        break;
    }
    float bias = AsFloat(rs[RS_DEPTHBIAS]), slope = AsFloat(rs[RS_SLOPESCALEDEPTHBIAS]);
    if (bias != 0.0f || slope != 0.0f) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        // The bias is stored as a fraction of the depth range, while GL counts in smallest depth
        // steps. The factor is 2^24 - 1, so a bias of 0.0001 becomes about 1678 steps of a 24-bit
        // buffer.
        glPolygonOffset(slope, bias * 16777215.0f);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    glViewport(GLint(m_viewport.x), GLint(m_viewport.y), GLsizei(m_viewport.width),
               GLsizei(m_viewport.height));
    glDepthRange(m_viewport.minZ, m_viewport.maxZ);
}

// Forgets what is bound on the texture units. No texture or sampler is expected to have the name
// ~0, so the next draw binds each unit it uses again. Call it after binding textures or samplers
// outside ApplySamplersAndTextures.
void Device::InvalidateBindings() {
    m_boundTextures.fill(~0u);
    m_boundSamplers.fill(~0u);
}

// Gives the first units their textures and brings their sampler objects up to date, leaving out
// whatever is already in place. Units past the count keep their old bindings, which is fine as the
// program does not sample them; their dirty flags stay set until a later draw uses them.
void Device::ApplySamplersAndTextures(unsigned units) {
    // Unit 0 is the active one outside the draw path; another is made active only when needed.
    unsigned active = 0;
    auto activate = [&](unsigned unit) {
        if (active != unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            active = unit;
        }
    };
    for (unsigned i = 0; i < units; ++i) {
        Texture* t = m_textures[i];
        unsigned name = t ? t->GlName() : m_whiteTexture;
        // A texture with new contents takes the other branch even if it is bound already, because
        // Bind is where its pending data is handled. Its unit has to be active first.
        if (!t || !t->NeedsUpload()) {
            if (m_boundTextures[i] != name) {
                activate(i);
                glBindTexture(GL_TEXTURE_2D, name);
                m_boundTextures[i] = name;
            }
        } else {
            activate(i);
            m_boundTextures[i] = t->Bind();
        }
        GLuint sampler = m_glSamplers[i];
        if (m_samplerDirty[i]) {
            m_samplerDirty[i] = false;
            const auto& s = m_state.samplers[i];
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(GlAddress(s[SAMP_ADDRESSU])));
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(GlAddress(s[SAMP_ADDRESSV])));
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(GlAddress(s[SAMP_ADDRESSW])));
            float border[4];
            ArgbToFloats(s[SAMP_BORDERCOLOR], border);
            glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
            glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                                s[SAMP_MAGFILTER] == TEXF_POINT ? GL_NEAREST : GL_LINEAR);
            // GL packs the minification and mipmap filters into one enum, so the two states are
            // combined here. Linear MINFILTER with point MIPFILTER gives GL_LINEAR_MIPMAP_NEAREST;
            // with no mip filter just the base level is used.
            bool minLinear = s[SAMP_MINFILTER] != TEXF_POINT && s[SAMP_MINFILTER] != TEXF_NONE;
            GLint minFilter;
            switch (s[SAMP_MIPFILTER]) {
            case TEXF_POINT:
                minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
                break;
            case TEXF_LINEAR:
            case TEXF_ANISOTROPIC:
                minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
                break;
            default:
                minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
                break;
            }
            glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
            glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, AsFloat(s[SAMP_MIPMAPLODBIAS]));
            // The state names the most detailed level allowed, counted from 0 as the largest. That
            // is a lower limit on the level of detail: 2 keeps levels 0 and 1 from being used.
            glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(s[SAMP_MAXMIPLEVEL]));
        }
        if (m_boundSamplers[i] != sampler) {
            glBindSampler(i, sampler);
            m_boundSamplers[i] = sampler;
        }
    }
    // Restores the rule that unit 0 is active between draws, on which the start value of active
    // and texture binds elsewhere rely.
    activate(0);
}

// Sends uniforms to the program, which must be current. Each program remembers the counters it was
// last filled with, so one that sat unused while states changed catches up when it returns. If
// just the world matrix changed, the method stops after the world-view and normal matrices. A
// location of -1 means the program has no such uniform.
void Device::UploadUniforms(GlProgram& p, bool pretransformed, bool) {
    bool all = p.generation != m_uniformGeneration;
    if (!all && p.worldGeneration == m_worldGeneration)
        return;
    p.generation = m_uniformGeneration;
    p.worldGeneration = m_worldGeneration;
    const math::Matrix& view = Transform(TS_VIEW);
    const math::Matrix& proj = Transform(TS_PROJECTION);
    // World and view go as one product: one matrix less per vertex.
    const math::Matrix wv = m_world * view;
    // GL_TRUE makes GL transpose on upload: the matrices are stored row after row, while GL
    // expects columns.
    if (p.worldView >= 0)
        glUniformMatrix4fv(p.worldView, 1, GL_TRUE, wv.Data());
    if (all && p.proj >= 0)
        glUniformMatrix4fv(p.proj, 1, GL_TRUE, proj.Data());
    if (p.normalMatrix >= 0) {
        math::Matrix inv;
        // Normals need the inverse transpose to stay at right angles to a surface under uneven
        // scaling: a scale of 2, 1, 1 gives 0.5, 1, 1. A matrix that cannot be inverted, such as
        // one with a scale of 0, falls back to identity.
        if (!math::MatrixInverse(&inv, nullptr, wv))
            inv = math::MatrixIdentity();
        math::Matrix it = math::MatrixTranspose(inv);
        float m3[9];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m3[r * 3 + c] = it.m[r][c];
        glUniformMatrix3fv(p.normalMatrix, 1, GL_TRUE, m3);
    }
    // What follows does not depend on the world matrix. Lights are among it, since they are moved
    // to view space with the view matrix alone.
    if (!all)
        return;
    if (p.texMatrix >= 0) {
        float mats[16 * 8];
        for (unsigned i = 0; i < 8; ++i)
            std::memcpy(mats + 16 * i, Transform(TS_TEXTURE0 + i).Data(), sizeof(float) * 16);
        glUniformMatrix4fv(p.texMatrix, 8, GL_TRUE, mats);
    }
    auto color = [](int loc, const ColorValue& c) {
        if (loc >= 0)
            glUniform4f(loc, c.r, c.g, c.b, c.a);
    };
    color(p.matDiffuse, m_material.diffuse);
    color(p.matAmbient, m_material.ambient);
    color(p.matSpecular, m_material.specular);
    color(p.matEmissive, m_material.emissive);
    if (p.matPower >= 0)
        glUniform1f(p.matPower, m_material.power);
    float c4[4];
    if (p.ambient >= 0) {
        ArgbToFloats(m_state.render[RS_AMBIENT], c4);
        glUniform4fv(p.ambient, 1, c4);
    }
    if (p.lightDiffuse >= 0 || p.lightAmbient >= 0) {
        // Light data is packed into one array per property, with no gaps for lights that are off:
        // if lights 0 and 5 are on, they fill slots 0 and 1.
        float dif[32] = {}, spe[32] = {}, amb[32] = {}, pos[24] = {}, dir[24] = {}, att[32] = {},
              spot[24] = {};
        int n = 0;
        for (const auto& [index, light] : m_lights) {
            auto en = m_lightEnabled.find(index);
            if (en == m_lightEnabled.end() || !en->second)
                continue;
            if (n == 8)
                break; // the device allows eight active lights
            const ColorValue* cs[3] = {&light.diffuse, &light.specular, &light.ambient};
            float* ds[3] = {dif, spe, amb};
            for (int k = 0; k < 3; ++k) {
                ds[k][n * 4 + 0] = cs[k]->r;
                ds[k][n * 4 + 1] = cs[k]->g;
                ds[k][n * 4 + 2] = cs[k]->b;
                ds[k][n * 4 + 3] = cs[k]->a;
            }
            math::Vector3 vp = math::Vec3TransformCoord(light.position, view);
            math::Vector3 vd = math::Vec3TransformNormal(light.direction, view);
            pos[n * 3] = vp.x, pos[n * 3 + 1] = vp.y, pos[n * 3 + 2] = vp.z;
            dir[n * 3] = vd.x, dir[n * 3 + 1] = vd.y, dir[n * 3 + 2] = vd.z;
            att[n * 4] = light.range, att[n * 4 + 1] = light.attenuation0,
                    att[n * 4 + 2] = light.attenuation1, att[n * 4 + 3] = light.attenuation2;
            // The cone angles are full angles, and the cosine of half the angle can be compared
            // directly with a dot product in the shader. A theta of 90 degrees gives cos 45 =
            // 0.707.
            spot[n * 3] = std::cos(light.theta * 0.5f), spot[n * 3 + 1] = std::cos(light.phi * 0.5f),
                     spot[n * 3 + 2] = light.falloff;
            ++n;
        }
        // The program was made for exactly these n lights (its arrays have n entries).
        if (p.lightDiffuse >= 0)
            glUniform4fv(p.lightDiffuse, n, dif);
        if (p.lightSpecular >= 0)
            glUniform4fv(p.lightSpecular, n, spe);
        if (p.lightAmbient >= 0)
            glUniform4fv(p.lightAmbient, n, amb);
        if (p.lightPos >= 0)
            glUniform3fv(p.lightPos, n, pos);
        if (p.lightDir >= 0)
            glUniform3fv(p.lightDir, n, dir);
        if (p.lightAtten >= 0)
            glUniform4fv(p.lightAtten, n, att);
        if (p.lightSpot >= 0)
            glUniform3fv(p.lightSpot, n, spot);
    }
    if (p.tfactor >= 0) {
        ArgbToFloats(m_state.render[RS_TEXTUREFACTOR], c4);
        glUniform4fv(p.tfactor, 1, c4);
    }
    if (p.stageConst >= 0) {
        float consts[32];
        for (unsigned i = 0; i < 8; ++i)
            ArgbToFloats(m_state.stages[i][TSS_CONSTANT], consts + 4 * i);
        glUniform4fv(p.stageConst, 8, consts);
    }
    if (p.fogColor >= 0) {
        ArgbToFloats(m_state.render[RS_FOGCOLOR], c4);
        glUniform4fv(p.fogColor, 1, c4);
    }
    if (p.fogParams >= 0)
        glUniform3f(p.fogParams, AsFloat(m_state.render[RS_FOGSTART]), AsFloat(m_state.render[RS_FOGEND]),
                    AsFloat(m_state.render[RS_FOGDENSITY]));
    if (p.alphaRef >= 0)
        glUniform1f(p.alphaRef, float(m_state.render[RS_ALPHAREF] & 0xff));
    if (p.pointParams >= 0)
        glUniform4f(p.pointParams, AsFloat(m_state.render[RS_POINTSIZE]),
                    AsFloat(m_state.render[RS_POINTSIZE_MIN]), AsFloat(m_state.render[RS_POINTSIZE_MAX]),
                    float(m_viewport.height));
    if (p.pointScale >= 0)
        glUniform3f(p.pointScale, AsFloat(m_state.render[RS_POINTSCALE_A]),
                    AsFloat(m_state.render[RS_POINTSCALE_B]), AsFloat(m_state.render[RS_POINTSCALE_C]));
    if (p.viewportPx >= 0)
        glUniform4f(p.viewportPx, float(m_viewport.x), float(m_viewport.y), float(m_viewport.width),
                    float(m_viewport.height));
    if (p.clipAdjust >= 0)
        glUniform4f(p.clipAdjust, 1.0f / float(m_viewport.width), 1.0f / float(m_viewport.height), 0, 0);
    if (p.vsConst >= 0)
        glUniform4fv(p.vsConst, 256, m_vsConst.data());
    if (p.psConst >= 0)
        glUniform4fv(p.psConst, 32, m_psConst.data());
    (void)pretransformed;
}

namespace {

// Translates the texture stage states into the compact description that a fragment program is
// generated from. The caller must hand in a zeroed struct: stages past the end are not written, so
// settings there cannot make two equal setups look different. numStages ends up as the index of
// the last active stage plus one, or 0 if stage 0 is off.
void FillFragmentState(
    const std::array<std::array<std::uint32_t, kTextureStageStateCount>, kMaxTextureStages>& tss,
    FfpFragmentState& fs) {
    for (unsigned i = 0; i < kMaxTextureStages; ++i) {
        const auto& t = tss[i];
        if (t[TSS_COLOROP] == TOP_DISABLE || t[TSS_COLOROP] == 0)
            break; // the cascade ends at the first disabled stage
        FfpStage& st = fs.stages[i];
        st.colorOp = std::uint8_t(t[TSS_COLOROP]);
        st.colorArg0 = std::uint8_t(t[TSS_COLORARG0]);
        st.colorArg1 = std::uint8_t(t[TSS_COLORARG1]);
        st.colorArg2 = std::uint8_t(t[TSS_COLORARG2]);
        // A stage with a colour operation but no alpha operation set is recorded as disabled for
        // alpha, so 0 and TOP_DISABLE lead to the same program.
        st.alphaOp = std::uint8_t(t[TSS_ALPHAOP] ? t[TSS_ALPHAOP] : TOP_DISABLE);
        st.alphaArg0 = std::uint8_t(t[TSS_ALPHAARG0]);
        st.alphaArg1 = std::uint8_t(t[TSS_ALPHAARG1]);
        st.alphaArg2 = std::uint8_t(t[TSS_ALPHAARG2]);
        st.result = std::uint8_t(t[TSS_RESULTARG] == TA_TEMP ? TA_TEMP : TA_CURRENT);
        std::uint32_t ttff = t[TSS_TEXTURETRANSFORMFLAGS];
        // The low byte holds the coordinate count, and the last of those coordinates is the
        // divisor. The projected flag with a count of 3 records 3; counts 0 and 1 leave nothing to
        // divide by and are ignored.
        if ((ttff & TTFF_PROJECTED) && (ttff & 0xff) >= 2)
            st.projectedComponent = std::uint8_t(ttff & 0xff);
        fs.numStages = std::uint8_t(i + 1);
    }
}

} // namespace

// The common path of the four draw calls. userVertices and userIndices select data from memory;
// otherwise the bound streams are used, and a nonzero indexSize asks for the bound index buffer.
// The order matters: pending deletes first, as they can clear cached bindings and programs, then
// target, vertex input, program, state and at last the draw. Zero primitives succeed without doing
// anything.
HRESULT Device::Draw(PrimitiveType type, unsigned primitiveCount, int baseVertex, const void* userVertices,
                     unsigned userStride, const void* userIndices, unsigned indexSize, unsigned startIndex,
                     unsigned vertexCount) {
    DrawShape shape;
    if (!ShapeOf(type, primitiveCount, shape))
        return ERR_INVALIDCALL;
    if (primitiveCount == 0)
        return S_OK;
    if (!m_renderTarget)
        return ERR_INVALIDCALL;
    FlushDeletes();
    BindTarget();
    glBindVertexArray(m_vao);
    bool pretransformed = false;
    if (!SetupVertexInput(baseVertex, userVertices, userStride, vertexCount, pretransformed))
        return ERR_INVALIDCALL;

    bool points = type == PT_POINTLIST || m_state.render[RS_FILLMODE] == FILL_POINT;
    GlProgram* program = nullptr;
    // A program set by SetProgramOverride replaces both stages. Its uniform locations are looked
    // up on first use and kept until the program is deleted.
    if (m_programOverride) {
        auto& slot = m_overridePrograms[m_programOverride];
        if (!slot) {
            slot = std::make_unique<GlProgram>();
            slot->id = m_programOverride;
            QueryLocations(*slot);
        }
        program = slot.get();
    } else {
        FfpVertexState vs;
        FfpFragmentState fs;
        // The structs are compared and cached as raw bytes, so padding has to be zero too;
        // otherwise equal states could look different and miss the cached program.
        std::memset(static_cast<void*>(&vs), 0, sizeof vs);
        std::memset(static_cast<void*>(&fs), 0, sizeof fs);
        if (!m_ps)
            FillFragmentState(m_state.stages, fs);
        // The vertex description is filled just when no user shader is set. With one, it stays
        // zero, so fixed-function changes do not lead to another program for the same shader.
        if (!m_vs) {
            const auto& rs = m_state.render;
            vs.pretransformed = pretransformed;
            for (const VertexElement& e : CurrentElements()) {
                switch (e.usage) {
                case DECLUSAGE_NORMAL:
                    vs.hasNormal = 1;
                    break;
                case DECLUSAGE_PSIZE:
                    vs.hasPSize = 1;
                    break;
                case DECLUSAGE_COLOR:
                    (e.usageIndex == 0 ? vs.hasColor0 : vs.hasColor1) = 1;
                    break;
                case DECLUSAGE_TEXCOORD:
                    if (e.usageIndex < 8)
                        vs.texSize[e.usageIndex] =
                            std::uint8_t(e.type <= DECLTYPE_FLOAT4 ? e.type + 1 : TypeComponents(e.type));
                    break;
                default:
                    break;
                }
            }
            // Screen-space vertices arrive finished, so lighting is skipped for them. Light data
            // enters the key just when lighting is on.
            vs.lighting = rs[RS_LIGHTING] && !pretransformed;
            if (vs.lighting) {
                vs.numLights = m_activeLightCount;
                std::memcpy(vs.lightTypes, m_activeLightTypes.data(), sizeof vs.lightTypes);
            }
            bool cv = rs[RS_COLORVERTEX] != 0;
            // With vertex colours switched off, the four sources are treated as the material
            // whatever their states say.
            vs.diffuseSrc = std::uint8_t(cv ? rs[RS_DIFFUSEMATERIALSOURCE] : MCS_MATERIAL);
            vs.ambientSrc = std::uint8_t(cv ? rs[RS_AMBIENTMATERIALSOURCE] : MCS_MATERIAL);
            vs.specularSrc = std::uint8_t(cv ? rs[RS_SPECULARMATERIALSOURCE] : MCS_MATERIAL);
            vs.emissiveSrc = std::uint8_t(cv ? rs[RS_EMISSIVEMATERIALSOURCE] : MCS_MATERIAL);
            vs.specular = rs[RS_SPECULARENABLE] != 0;
            vs.normalize = rs[RS_NORMALIZENORMALS] != 0;
            vs.localViewer = rs[RS_LOCALVIEWER] != 0;
            vs.rangeFog = rs[RS_RANGEFOGENABLE] != 0;
            vs.points = points;
            vs.pointScale = rs[RS_POINTSCALEENABLE] != 0;
            // Every stage gets coordinates, also when a user pixel shader samples them.
            vs.numStages = m_ps ? 8 : fs.numStages;
            for (unsigned i = 0; i < vs.numStages; ++i) {
                vs.texCoordIndex[i] = m_state.stages[i][TSS_TEXCOORDINDEX];
                vs.transformFlags[i] = m_state.stages[i][TSS_TEXTURETRANSFORMFLAGS];
            }
        }
        if (!m_ps) {
            fs.alphaFunc =
                std::uint8_t(m_state.render[RS_ALPHATESTENABLE] ? m_state.render[RS_ALPHAFUNC] : 0);
            fs.specular = m_state.render[RS_SPECULARENABLE] != 0;
            if (m_state.render[RS_FOGENABLE] && !pretransformed)
                fs.fogMode = std::uint8_t(m_state.render[RS_FOGTABLEMODE] != FOG_NONE
                                              ? m_state.render[RS_FOGTABLEMODE]
                                              : m_state.render[RS_FOGVERTEXMODE]);
            fs.pointSprite = points && m_state.render[RS_POINTSPRITEENABLE];
        }
        unsigned uv = m_vs ? m_vs->GlShader() : 0, up = m_ps ? m_ps->GlShader() : 0;
        // Consecutive draws often share a setup, so the last result is tried before the lookup in
        // m_programs. Both shader names and both descriptions must match.
        if (m_lastProgram && uv == m_lastUserVs && up == m_lastUserPs &&
            std::memcmp(&vs, &m_lastVs, sizeof vs) == 0 && std::memcmp(&fs, &m_lastFs, sizeof fs) == 0) {
            program = m_lastProgram;
        } else {
            program = m_programs->Get(uv, &vs, up, &fs);
            m_lastProgram = program;
            m_lastUserVs = uv;
            m_lastUserPs = up;
            std::memcpy(static_cast<void*>(&m_lastVs), &vs, sizeof vs);
            std::memcpy(static_cast<void*>(&m_lastFs), &fs, sizeof fs);
        }
    }
    if (!program)
        return ERR_INVALIDCALL;
    glUseProgram(program->id);
    ApplyRasterState();
    // User fragment stages may sample any stage, so all are bound for them. A generated one needs
    // just its own stages, and m_lastFs equals fs here whether the program was reused or looked
    // up. At least one unit is set up even with no active stage.
    ApplySamplersAndTextures(m_programOverride || m_ps ? kMaxTextureStages
                                                       : std::max<unsigned>(1, m_lastFs.numStages));
    UploadUniforms(*program, pretransformed, points);
    // Runs after the standard uniforms, so the callback's values win where both write the same
    // one.
    if (m_programOverride && m_overrideUploader)
        m_overrideUploader(m_programOverride);

    if (userIndices) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_streamIndexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(std::size_t(shape.count) * indexSize), userIndices,
                     GL_STREAM_DRAW);
        glDrawElements(shape.mode, GLsizei(shape.count), indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                       nullptr);
    } else if (indexSize) {
        if (!m_indices)
            return ERR_INVALIDCALL;
        unsigned size = m_indices->Desc().format == image::FMT_INDEX32 ? 4 : 2;
        // The sum is widened before multiplying so that large values do not wrap. With 16-bit
        // indices, start 6 and 12 indices, the buffer must hold (6 + 12) * 2 = 36 bytes.
        if ((std::size_t(startIndex) + shape.count) * size > m_indices->Desc().size)
            return ERR_INVALIDCALL;
        m_indices->Bind(GL_ELEMENT_ARRAY_BUFFER);
        // GL takes the start as a byte offset, here 6 * 2 = 12, and adds baseVertex to each index
        // it reads, so the attribute pointers need not be moved.
        glDrawElementsBaseVertex(
            shape.mode, GLsizei(shape.count), size == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
            reinterpret_cast<const void*>(std::uintptr_t(startIndex) * size), baseVertex);
    } else {
        glDrawArrays(shape.mode, baseVertex, GLsizei(shape.count));
    }
    return S_OK;
}

HRESULT Device::DrawPrimitive(PrimitiveType type, unsigned startVertex, unsigned primitiveCount) {
    return Draw(type, primitiveCount, int(startVertex), nullptr, 0, nullptr, 0, 0, 0);
}

HRESULT Device::DrawIndexedPrimitive(PrimitiveType type, int baseVertex, unsigned, unsigned,
                                     unsigned startIndex, unsigned primitiveCount) {
    // The 1 stands for "indexed from the bound buffer", not for a size; Draw takes the real size
    // from the buffer's format.
    return Draw(type, primitiveCount, baseVertex, nullptr, 0, nullptr, 1, startIndex, 0);
}

HRESULT Device::DrawPrimitiveUP(PrimitiveType type, unsigned primitiveCount, const void* vertices,
                                unsigned stride) {
    DrawShape shape;
    if (!vertices || stride == 0 || !ShapeOf(type, primitiveCount, shape))
        return ERR_INVALIDCALL;
    // Streams set before are unbound by a draw from memory.
    SafeRelease(m_streams[0].buffer);
    // The vertex count is derived from the primitives and tells SetupVertexInput how much memory
    // to copy: 2 triangles as a strip with a stride of 20 read 4 * 20 = 80 bytes from the caller.
    return Draw(type, primitiveCount, 0, vertices, stride, nullptr, 0, 0, shape.count);
}

HRESULT Device::DrawIndexedPrimitiveUP(PrimitiveType type, unsigned minIndex, unsigned numVertices,
                                       unsigned primitiveCount, const void* indices, Format indexFormat,
                                       const void* vertices, unsigned stride) {
    if (!vertices || !indices || stride == 0 ||
        (indexFormat != image::FMT_INDEX16 && indexFormat != image::FMT_INDEX32))
        return ERR_INVALIDCALL;
    SafeRelease(m_streams[0].buffer);
    SafeRelease(m_indices);
    // Indices count from the start of the vertex memory, so everything up to minIndex +
    // numVertices is uploaded, including vertices below minIndex. For minIndex 10 and 20 vertices
    // that is 30.
    return Draw(type, primitiveCount, 0, vertices, stride, indices, indexFormat == image::FMT_INDEX16 ? 2 : 4,
                0, minIndex + numVertices);
}

// ---------------------------------------------------------------------------------------------
void Device::SetProgramOverride(unsigned program, std::function<void(unsigned)> uploader) {
    m_programOverride = program;
    m_overrideUploader = std::move(uploader);
    if (program) {
        auto it = m_overridePrograms.find(program);
        if (it != m_overridePrograms.end())
            it->second->generation = 0; // another pass may have changed the values
    }
}

std::string Device::VertexPrelude() {
    return VertexPreludeText();
}
std::string Device::FragmentPrelude() {
    return FragmentPreludeText();
}

// Builds a complete program from two shader bodies and returns its name, or 0 if a stage does not
// compile. The caller owns the result. The shader objects are deleted on each path, since a linked
// program no longer needs them.
unsigned Device::LinkProgram(const std::string& vertexBody, const std::string& fragmentBody,
                             std::string* errors) {
    unsigned vs = CompileStage(true, vertexBody, errors);
    if (!vs)
        return 0;
    unsigned fs = CompileStage(false, fragmentBody, errors);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    unsigned program = LinkStages(vs, fs, errors);
    glDeleteShader(vs);
    glDeleteShader(fs);
    // GL can reuse a name, and locations stored for an earlier program of that name would be wrong
    // for this one.
    m_overridePrograms.erase(program);
    return program;
}

// ---------------------------------------------------------------------------------------------
HRESULT Device::SetCursorProperties(unsigned hotX, unsigned hotY, Surface* image) {
    if (!image || image->Desc().format != image::FMT_A8R8G8B8)
        return ERR_INVALIDCALL;
    std::vector<std::uint32_t> argb;
    if (!image->ReadArgb(argb))
        return ERR_INVALIDCALL;
    if (hotX >= image->Desc().width || hotY >= image->Desc().height)
        return ERR_INVALIDCALL;
    m_cursorPixels = std::move(argb);
    m_cursorWidth = image->Desc().width;
    m_cursorHeight = image->Desc().height;
    m_cursorHotX = hotX;
    m_cursorHotY = hotY;
    if (!m_cursorTexture)
        glGenTextures(1, &m_cursorTexture);
    glBindTexture(GL_TEXTURE_2D, m_cursorTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(m_cursorWidth), GLsizei(m_cursorHeight), 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, m_cursorPixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    InvalidateBindings();
    return S_OK;
}

void Device::SetCursorPosition(int x, int y, std::uint32_t) {
    m_cursorX = x;
    m_cursorY = y;
}

// Returns the previous setting so that the caller can put it back.
bool Device::ShowCursor(bool show) {
    bool was = m_cursorShown;
    m_cursorShown = show;
    return was;
}

void Device::GetCursorState(int& x, int& y, bool& shown) const {
    x = m_cursorX;
    y = m_cursorY;
    shown = m_cursorShown;
}

// Draws the cursor as a textured rectangle over the frame that Present has just copied; the
// window's framebuffer must be bound for drawing. It sets GL state directly without restoring it
// and relies on Present to mark the caches stale afterwards.
void Device::DrawCursor() {
    if (!m_cursorShown || !m_cursorTexture)
        return;
    // The program is built the first time a cursor is shown. The vertex shader needs no buffer:
    // gl_VertexID 0 to 3 gives the corners 0,0 then 1,0 then 0,1 then 1,1, the order of a triangle
    // strip. If linking fails the id stays 0, nothing is drawn and the next frame tries again.
    if (!m_cursorProgram) {
        const char* vsText = R"(#version 330 core
uniform vec4 uRect;
out vec2 vUv;
void main() {
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);
    vUv = corner;
    gl_Position = vec4(uRect.xy + corner * uRect.zw, 0.0, 1.0);
}
)";
        const char* fsText = R"(#version 330 core
uniform sampler2D uImage;
in vec2 vUv;
out vec4 fragColor;
void main() { fragColor = texture(uImage, vUv); }
)";
        GLuint vs = glCreateShader(GL_VERTEX_SHADER), fs = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(vs, 1, &vsText, nullptr);
        glShaderSource(fs, 1, &fsText, nullptr);
        glCompileShader(vs);
        glCompileShader(fs);
        m_cursorProgram = LinkStages(vs, fs, nullptr);
        glDeleteShader(vs);
        glDeleteShader(fs);
        if (!m_cursorProgram)
            return;
    }
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(m_window->GetSdlWindow(), &dw, &dh);
    if (dw <= 0 || dh <= 0)
        return;
    // The window's framebuffer has its origin at the bottom left.
    float left = float(m_cursorX - int(m_cursorHotX)), top = float(m_cursorY - int(m_cursorHotY));
    // Converts window pixels, counted from the top left, to GL's -1..1 range with y pointing up.
    // In an 800 x 600 window a 32 x 32 cursor at 400, 300 with hot spot 0, 0 starts at 0, 0 and
    // measures 0.08 by -0.107. The negative height makes it grow downwards, so the picture's first
    // row lands on top.
    float x0 = left / float(dw) * 2.0f - 1.0f, y0 = 1.0f - top / float(dh) * 2.0f;
    float w = float(m_cursorWidth) / float(dw) * 2.0f, h = -float(m_cursorHeight) / float(dh) * 2.0f;
    glViewport(0, 0, dw, dh);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glUseProgram(m_cursorProgram);
    glUniform4f(glGetUniformLocation(m_cursorProgram, "uRect"), x0, y0, w, h);
    glUniform1i(glGetUniformLocation(m_cursorProgram, "uImage"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_cursorTexture);
    // A bound sampler object would override the texture's own filters, so it is removed to let the
    // GL_NEAREST settings below take effect.
    glBindSampler(0, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindVertexArray(m_vao);
    // Arrays left on by the last draw are not needed here and might be too short. The mask is
    // cleared with them, so SetupVertexInput switches on again what the next draw uses.
    for (int loc = 0; loc < 16; ++loc)
        glDisableVertexAttribArray(GLuint(loc));
    m_enabledAttributes = 0;
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace plat::gfx
