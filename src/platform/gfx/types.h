/*
 * Supplies the constants and plain records that the device, its resources and their callers
 * exchange. State enumerations double as array indices, each with a count one above its highest
 * value, while flag enumerations hold single bits to be combined. Records are filled by one side
 * and read by the other, and their defaults make a fresh one usable or clearly empty. Result codes
 * follow one rule: the sign bit means failure.
 */
#pragma once
// Numbers, records and result codes of the device. The values keep the platform's numbering
// because scripts, data files and log lines carry them.
#include "platform/image/pixel_format.h"
#include "platform/math/matrix.h"

#include <cstdint>

namespace plat::gfx {

using HRESULT = std::int32_t;
using Format = image::Format;
using math::Viewport;

// The codes do not fit a positive 32-bit integer, so the cast wraps them to negative: 0x8876086C
// becomes -2005530516. Failed depends on that sign.
constexpr HRESULT MakeResult(std::uint32_t code) {
    return static_cast<HRESULT>(code);
}
constexpr HRESULT S_OK = 0;
// Counts as success although it is not zero, so a test against S_OK and a call to Succeeded give
// different answers for it.
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = MakeResult(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000Eu);
constexpr HRESULT ERR_WRONGTEXTUREFORMAT = MakeResult(0x88760818u);
constexpr HRESULT ERR_NOTFOUND = MakeResult(0x88760866u);
constexpr HRESULT ERR_DEVICELOST = MakeResult(0x88760868u);
constexpr HRESULT ERR_DEVICENOTRESET = MakeResult(0x88760869u);
constexpr HRESULT ERR_NOTAVAILABLE = MakeResult(0x8876086Au);
constexpr HRESULT ERR_INVALIDCALL = MakeResult(0x8876086Cu);
constexpr HRESULT ERR_OUTOFVIDEOMEMORY = MakeResult(0x8876017Cu);
constexpr HRESULT ERR_INVALIDDATA = MakeResult(0x88760B59u);
inline bool Failed(HRESULT hr) {
    return hr < 0;
}
inline bool Succeeded(HRESULT hr) {
    return hr >= 0;
}

using Color = std::uint32_t; // ARGB
// Each channel is cut to its low eight bits, not clamped: 256 becomes 0. ColorArgb(255, 255, 128,
// 0) gives 0xffff8000. The arguments are unsigned so that shifting alpha into the top bit is well
// defined.
constexpr Color ColorArgb(unsigned a, unsigned r, unsigned g, unsigned b) {
    return Color((a & 255) << 24 | (r & 255) << 16 | (g & 255) << 8 | (b & 255));
}

// Channels are floats in the order r, g, b, a, unlike Color, which has alpha in its top byte.
// Alpha defaults to 0, so three given values leave it transparent. Equality is exact, without a
// tolerance.
struct ColorValue {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const ColorValue&) const = default;
};

// The comparison covers every field exactly, so two materials that differ by a rounding error
// count as different.
struct Material {
    ColorValue diffuse, ambient, specular, emissive;
    float power = 0;
    bool operator==(const Material&) const = default;
};

enum LightType : std::uint32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };

// A fresh light is directional, white and shines along +z. Range and attenuation concern point and
// spot lights, and the cone angles theta and phi spot lights only; all start at 0 and must be set
// for those types.
struct Light {
    LightType type = LIGHT_DIRECTIONAL;
    ColorValue diffuse{1, 1, 1, 0}, specular, ambient;
    math::Vector3 position, direction{0, 0, 1};
    float range = 0, falloff = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0, theta = 0, phi = 0;
};

// Right and bottom are exclusive, so the width is right - left. The default is empty, which the
// texture functions refuse as a rectangle.
struct Rect {
    long left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
};

// The numbers have gaps, so a value below kRenderStateCount is not necessarily a state listed
// here.
enum RenderState : std::uint32_t {
    RS_ZENABLE = 7,
    RS_FILLMODE = 8,
    RS_SHADEMODE = 9,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_LASTPIXEL = 16,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_DITHERENABLE = 26,
    RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28,
    RS_SPECULARENABLE = 29,
    RS_FOGCOLOR = 34,
    RS_FOGTABLEMODE = 35,
    RS_FOGSTART = 36,
    RS_FOGEND = 37,
    RS_FOGDENSITY = 38,
    RS_RANGEFOGENABLE = 48,
    RS_STENCILENABLE = 52,
    RS_STENCILFAIL = 53,
    RS_STENCILZFAIL = 54,
    RS_STENCILPASS = 55,
    RS_STENCILFUNC = 56,
    RS_STENCILREF = 57,
    RS_STENCILMASK = 58,
    RS_STENCILWRITEMASK = 59,
    RS_TEXTUREFACTOR = 60,
    RS_CLIPPING = 136,
    RS_LIGHTING = 137,
    RS_AMBIENT = 139,
    RS_FOGVERTEXMODE = 140,
    RS_COLORVERTEX = 141,
    RS_LOCALVIEWER = 142,
    RS_NORMALIZENORMALS = 143,
    RS_DIFFUSEMATERIALSOURCE = 145,
    RS_SPECULARMATERIALSOURCE = 146,
    RS_AMBIENTMATERIALSOURCE = 147,
    RS_EMISSIVEMATERIALSOURCE = 148,
    RS_VERTEXBLEND = 151,
    RS_CLIPPLANEENABLE = 152,
    RS_POINTSIZE = 154,
    RS_POINTSIZE_MIN = 155,
    RS_POINTSPRITEENABLE = 156,
    RS_POINTSCALEENABLE = 157,
    RS_POINTSCALE_A = 158,
    RS_POINTSCALE_B = 159,
    RS_POINTSCALE_C = 160,
    RS_MULTISAMPLEANTIALIAS = 161,
    RS_MULTISAMPLEMASK = 162,
    RS_POINTSIZE_MAX = 166,
    RS_COLORWRITEENABLE = 168,
    RS_BLENDOP = 171,
    RS_SCISSORTESTENABLE = 174,
    RS_SLOPESCALEDEPTHBIAS = 175,
    // The RS_CCW_ states below describe counter-clockwise faces and take effect only while this is
    // on; otherwise the plain stencil states apply to both sides.
    RS_TWOSIDEDSTENCILMODE = 185,
    RS_CCW_STENCILFAIL = 186,
    RS_CCW_STENCILZFAIL = 187,
    RS_CCW_STENCILPASS = 188,
    RS_CCW_STENCILFUNC = 189,
    RS_BLENDFACTOR = 193,
    RS_DEPTHBIAS = 195,
    // While this is off, alpha is blended with the colour factors and the three states after it
    // are ignored.
    RS_SEPARATEALPHABLENDENABLE = 206,
    RS_SRCBLENDALPHA = 207,
    RS_DESTBLENDALPHA = 208,
    RS_BLENDOPALPHA = 209,
};
// One above RS_BLENDOPALPHA (209), so an array of this size can be indexed by state directly. It
// has to grow if a higher state is added.
constexpr unsigned kRenderStateCount = 210;

// The INV forms stand for one minus the value. With BLEND_SRCALPHA and BLEND_INVSRCALPHA, a source
// alpha of 0.25 gives 0.25 of the new colour plus 0.75 of the old. The two BLENDFACTOR values take
// their factor from RS_BLENDFACTOR.
enum Blend : std::uint32_t {
    BLEND_ZERO = 1,
    BLEND_ONE = 2,
    BLEND_SRCCOLOR = 3,
    BLEND_INVSRCCOLOR = 4,
    BLEND_SRCALPHA = 5,
    BLEND_INVSRCALPHA = 6,
    BLEND_DESTALPHA = 7,
    BLEND_INVDESTALPHA = 8,
    BLEND_DESTCOLOR = 9,
    BLEND_INVDESTCOLOR = 10,
    BLEND_SRCALPHASAT = 11,
    BLEND_BOTHSRCALPHA = 12,
    BLEND_BOTHINVSRCALPHA = 13,
    BLEND_BLENDFACTOR = 14,
    BLEND_INVBLENDFACTOR = 15,
};
// BLENDOP_SUBTRACT is source minus destination and BLENDOP_REVSUBTRACT the other way round.
enum BlendOp : std::uint32_t {
    BLENDOP_ADD = 1,
    BLENDOP_SUBTRACT,
    BLENDOP_REVSUBTRACT,
    BLENDOP_MIN,
    BLENDOP_MAX
};
// The incoming value stands on the left: CMP_LESS passes when the new depth is below the stored
// one, and CMP_GREATER in the alpha test when alpha exceeds RS_ALPHAREF.
enum Cmp : std::uint32_t {
    CMP_NEVER = 1,
    CMP_LESS,
    CMP_EQUAL,
    CMP_LESSEQUAL,
    CMP_GREATER,
    CMP_NOTEQUAL,
    CMP_GREATEREQUAL,
    CMP_ALWAYS
};
// The SAT forms stop at the ends of the range, while INCR and DECR wrap: with eight stencil bits,
// 255 stays 255 under INCRSAT and becomes 0 under INCR.
enum StencilOp : std::uint32_t {
    STENCILOP_KEEP = 1,
    STENCILOP_ZERO,
    STENCILOP_REPLACE,
    STENCILOP_INCRSAT,
    STENCILOP_DECRSAT,
    STENCILOP_INVERT,
    STENCILOP_INCR,
    STENCILOP_DECR
};
// Names the winding that is thrown away, not the one that is kept.
enum Cull : std::uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum FillMode : std::uint32_t { FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3 };
enum FogMode : std::uint32_t { FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3 };
// MCS_COLOR1 is the vertex's diffuse colour and MCS_COLOR2 its specular one; both matter only
// while RS_COLORVERTEX is on.
enum MaterialColorSource : std::uint32_t { MCS_MATERIAL = 0, MCS_COLOR1 = 1, MCS_COLOR2 = 2 };
enum ZBufferType : std::uint32_t { ZB_FALSE = 0, ZB_TRUE = 1, ZB_USEW = 2 };

enum TextureStageState : std::uint32_t {
    TSS_COLOROP = 1,
    TSS_COLORARG1 = 2,
    TSS_COLORARG2 = 3,
    TSS_ALPHAOP = 4,
    TSS_ALPHAARG1 = 5,
    TSS_ALPHAARG2 = 6,
    TSS_BUMPENVMAT00 = 7,
    TSS_BUMPENVMAT01 = 8,
    TSS_BUMPENVMAT10 = 9,
    TSS_BUMPENVMAT11 = 10,
    TSS_TEXCOORDINDEX = 11,
    TSS_BUMPENVLSCALE = 22,
    TSS_BUMPENVLOFFSET = 23,
    TSS_TEXTURETRANSFORMFLAGS = 24,
    TSS_COLORARG0 = 26,
    TSS_ALPHAARG0 = 27,
    TSS_RESULTARG = 28,
    TSS_CONSTANT = 32,
};
// One above TSS_CONSTANT (32); the gaps between the states stay as unused slots in an array
// indexed by them.
constexpr unsigned kTextureStageStateCount = 33;
constexpr unsigned kMaxTextureStages = 8;
constexpr unsigned kMaxSamplers = 16;

// Each stage combines its arguments and passes the result on; TOP_DISABLE as the colour operation
// ends the chain at that stage. TOP_MULTIPLYADD and TOP_LERP also read the third argument,
// TSS_COLORARG0 or TSS_ALPHAARG0.
enum TextureOp : std::uint32_t {
    TOP_DISABLE = 1,
    TOP_SELECTARG1 = 2,
    TOP_SELECTARG2 = 3,
    TOP_MODULATE = 4,
    TOP_MODULATE2X = 5,
    TOP_MODULATE4X = 6,
    TOP_ADD = 7,
    TOP_ADDSIGNED = 8,
    TOP_ADDSIGNED2X = 9,
    TOP_SUBTRACT = 10,
    TOP_ADDSMOOTH = 11,
    TOP_BLENDDIFFUSEALPHA = 12,
    TOP_BLENDTEXTUREALPHA = 13,
    TOP_BLENDFACTORALPHA = 14,
    TOP_BLENDTEXTUREALPHAPM = 15,
    TOP_BLENDCURRENTALPHA = 16,
    TOP_PREMODULATE = 17,
    TOP_MODULATEALPHA_ADDCOLOR = 18,
    TOP_MODULATECOLOR_ADDALPHA = 19,
    TOP_MODULATEINVALPHA_ADDCOLOR = 20,
    TOP_MODULATEINVCOLOR_ADDALPHA = 21,
    TOP_BUMPENVMAP = 22,
    TOP_BUMPENVMAPLUMINANCE = 23,
    TOP_DOTPRODUCT3 = 24,
    TOP_MULTIPLYADD = 25,
    TOP_LERP = 26,
};

// Texture-stage arguments and their modifiers.
enum TextureArg : std::uint32_t {
    TA_DIFFUSE = 0,
    TA_CURRENT = 1,
    TA_TEXTURE = 2,
    TA_TFACTOR = 3,
    TA_SPECULAR = 4,
    TA_TEMP = 5,
    TA_CONSTANT = 6,
    // The low four bits choose the source and the bits above modify it. TA_TEXTURE | TA_COMPLEMENT
    // is 0x12: masking gives 2, the texture, and the remaining 0x10 asks for one minus its value.
    TA_SELECTMASK = 0x0f,
    TA_COMPLEMENT = 0x10,
    TA_ALPHAREPLICATE = 0x20,
};

// Texture coordinate generation, or'ed with the coordinate set index.
enum TexCoordIndex : std::uint32_t {
    // Being 0, it lets a plain set index stand for ordinary coordinates. The mode lies above the
    // low 16 bits, so 0x20001 is set 1 combined with the camera-space position.
    TSS_TCI_PASSTHRU = 0,
    TSS_TCI_CAMERASPACENORMAL = 0x10000,
    TSS_TCI_CAMERASPACEPOSITION = 0x20000,
    TSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000,
    TSS_TCI_SPHEREMAP = 0x40000,
};

enum TextureTransformFlags : std::uint32_t {
    TTFF_DISABLE = 0,
    TTFF_COUNT1 = 1,
    TTFF_COUNT2 = 2,
    TTFF_COUNT3 = 3,
    TTFF_COUNT4 = 4,
    // A flag added to a count, so it must be masked off before the count is compared: 259 is three
    // coordinates with the projective divide.
    TTFF_PROJECTED = 256,
};

enum SamplerState : std::uint32_t {
    SAMP_ADDRESSU = 1,
    SAMP_ADDRESSV = 2,
    SAMP_ADDRESSW = 3,
    SAMP_BORDERCOLOR = 4,
    SAMP_MAGFILTER = 5,
    SAMP_MINFILTER = 6,
    SAMP_MIPFILTER = 7,
    SAMP_MIPMAPLODBIAS = 8,
    SAMP_MAXMIPLEVEL = 9,
    SAMP_MAXANISOTROPY = 10,
    SAMP_SRGBTEXTURE = 11,
    SAMP_ELEMENTINDEX = 12,
    SAMP_DMAPOFFSET = 13,
};
// One above SAMP_DMAPOFFSET (13), for arrays indexed by sampler state.
constexpr unsigned kSamplerStateCount = 14;
enum TextureAddress : std::uint32_t {
    TADDRESS_WRAP = 1,
    TADDRESS_MIRROR,
    TADDRESS_CLAMP,
    TADDRESS_BORDER,
    TADDRESS_MIRRORONCE
};
// TEXF_NONE is meant for the mip filter, where it turns mipmapping off.
enum TextureFilter : std::uint32_t { TEXF_NONE = 0, TEXF_POINT, TEXF_LINEAR, TEXF_ANISOTROPIC };

// Texture matrices are addressed as TS_TEXTURE0 plus the stage, so stage 3 is 19. The world matrix
// lies far above the others, so these values do not suit a small array as direct indices.
enum TransformType : std::uint32_t {
    TS_VIEW = 2,
    TS_PROJECTION = 3,
    TS_TEXTURE0 = 16,
    TS_TEXTURE7 = 23,
    TS_WORLD = 256,
};

// Draw calls count primitives, not vertices: n triangles need 3n vertices as a list but n + 2 as a
// strip or fan, and n lines need 2n as a list but n + 1 as a strip.
enum PrimitiveType : std::uint32_t {
    PT_POINTLIST = 1,
    PT_LINELIST = 2,
    PT_LINESTRIP = 3,
    PT_TRIANGLELIST = 4,
    PT_TRIANGLESTRIP = 5,
    PT_TRIANGLEFAN = 6,
};

enum Pool : std::uint32_t { POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2, POOL_SCRATCH = 3 };

enum Usage : std::uint32_t {
    USAGE_RENDERTARGET = 0x1,
    USAGE_DEPTHSTENCIL = 0x2,
    USAGE_WRITEONLY = 0x8,
    USAGE_SOFTWAREPROCESSING = 0x10,
    USAGE_DONOTCLIP = 0x20,
    USAGE_POINTS = 0x40,
    USAGE_DYNAMIC = 0x200,
    USAGE_AUTOGENMIPMAP = 0x400,
};

// With LOCK_NOOVERWRITE the caller promises to leave data already used by draws alone; with
// LOCK_DISCARD it gives up the old contents and must write again whatever it needs.
enum LockFlags : std::uint32_t {
    LOCK_READONLY = 0x10,
    LOCK_NOSYSLOCK = 0x800,
    LOCK_NOOVERWRITE = 0x1000,
    LOCK_DISCARD = 0x2000,
};

enum ClearFlags : std::uint32_t { CLEAR_TARGET = 1, CLEAR_ZBUFFER = 2, CLEAR_STENCIL = 4 };

enum ResourceType : std::uint32_t {
    RTYPE_SURFACE = 1,
    RTYPE_VOLUME = 2,
    RTYPE_TEXTURE = 3,
    RTYPE_VOLUMETEXTURE = 4,
    RTYPE_CUBETEXTURE = 5,
    RTYPE_VERTEXBUFFER = 6,
    RTYPE_INDEXBUFFER = 7,
};

enum MultiSampleType : std::uint32_t { MULTISAMPLE_NONE = 0, MULTISAMPLE_NONMASKABLE = 1 };

enum SwapEffect : std::uint32_t { SWAPEFFECT_DISCARD = 1, SWAPEFFECT_FLIP = 2, SWAPEFFECT_COPY = 3 };

enum PresentInterval : std::uint32_t {
    PRESENT_INTERVAL_DEFAULT = 0,
    PRESENT_INTERVAL_ONE = 1,
    // Uses the top bit, which is why the enumeration needs an unsigned underlying type.
    PRESENT_INTERVAL_IMMEDIATE = 0x80000000u,
};

enum DeviceType : std::uint32_t { DEVTYPE_HAL = 1, DEVTYPE_REF = 2, DEVTYPE_SW = 3 };

enum CreateFlags : std::uint32_t {
    CREATE_MULTITHREADED = 0x4,
    CREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
    CREATE_HARDWARE_VERTEXPROCESSING = 0x40,
    CREATE_MIXED_VERTEXPROCESSING = 0x80,
};

// Flexible vertex format bits.
enum Fvf : std::uint32_t {
    FVF_XYZ = 0x002,
    FVF_XYZRHW = 0x004,
    FVF_XYZB1 = 0x006,
    FVF_XYZB2 = 0x008,
    FVF_XYZB3 = 0x00a,
    FVF_XYZB4 = 0x00c,
    FVF_XYZB5 = 0x00e,
    FVF_XYZW = 0x4002,
    // The position kinds are values of one field, not separate bits: FVF_XYZ | FVF_XYZRHW equals
    // FVF_XYZB1. Mask first and compare the result, rather than testing a single bit.
    FVF_POSITION_MASK = 0x400e,
    FVF_NORMAL = 0x010,
    FVF_PSIZE = 0x020,
    FVF_DIFFUSE = 0x040,
    FVF_SPECULAR = 0x080,
    FVF_TEXCOUNT_MASK = 0xf00,
    // The number of coordinate sets is (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT, so 0x300
    // means three sets.
    FVF_TEXCOUNT_SHIFT = 8,
    FVF_TEX0 = 0x000,
    FVF_TEX1 = 0x100,
    FVF_TEX2 = 0x200,
    FVF_TEX3 = 0x300,
    FVF_TEX4 = 0x400,
    FVF_LASTBETA_UBYTE4 = 0x1000,
    FVF_LASTBETA_D3DCOLOR = 0x8000,
};
// Size bits of texture coordinate set i (two floats when absent).
constexpr std::uint32_t FvfTexCoordSize1(unsigned i) {
    // Each set has two bits from bit 16 up, holding 0 for two floats, 1 for three, 2 for four and
    // 3 for one. Three floats in set 1 give 1 << 18, or 0x40000. The index must stay below 8,
    // where the 32 bits end.
    return 3u << (i * 2 + 16);
}
constexpr std::uint32_t FvfTexCoordSize3(unsigned i) {
    return 1u << (i * 2 + 16);
}
constexpr std::uint32_t FvfTexCoordSize4(unsigned i) {
    return 2u << (i * 2 + 16);
}

// The type fixes how many bytes an element takes, and so the next offset: FLOAT3 takes 12,
// D3DCOLOR 4. Types ending in N are scaled to the unit range, while UBYTE4 and SHORT2 keep their
// integer values. The numbering skips 13 and 14.
enum DeclType : std::uint8_t {
    DECLTYPE_FLOAT1 = 0,
    DECLTYPE_FLOAT2 = 1,
    DECLTYPE_FLOAT3 = 2,
    DECLTYPE_FLOAT4 = 3,
    DECLTYPE_D3DCOLOR = 4,
    DECLTYPE_UBYTE4 = 5,
    DECLTYPE_SHORT2 = 6,
    DECLTYPE_SHORT4 = 7,
    DECLTYPE_UBYTE4N = 8,
    DECLTYPE_SHORT2N = 9,
    DECLTYPE_SHORT4N = 10,
    DECLTYPE_USHORT2N = 11,
    DECLTYPE_USHORT4N = 12,
    DECLTYPE_FLOAT16_2 = 15,
    DECLTYPE_FLOAT16_4 = 16,
    DECLTYPE_UNUSED = 17,
};
enum DeclMethod : std::uint8_t { DECLMETHOD_DEFAULT = 0 };
enum DeclUsage : std::uint8_t {
    DECLUSAGE_POSITION = 0,
    DECLUSAGE_BLENDWEIGHT = 1,
    DECLUSAGE_BLENDINDICES = 2,
    DECLUSAGE_NORMAL = 3,
    DECLUSAGE_PSIZE = 4,
    DECLUSAGE_TEXCOORD = 5,
    DECLUSAGE_TANGENT = 6,
    DECLUSAGE_BINORMAL = 7,
    // A position already in screen space, the counterpart of FVF_XYZRHW.
    DECLUSAGE_TESSFACTOR = 8,
    DECLUSAGE_POSITIONT = 9,
    DECLUSAGE_COLOR = 10,
    DECLUSAGE_FOG = 11,
    DECLUSAGE_DEPTH = 12,
    DECLUSAGE_SAMPLE = 13,
};

// Describes one vertex field: its stream, its byte offset within that stream's vertex, and its
// meaning. A position of three floats at 0 and a colour at 12 put the next field at 16. The usage
// index tells apart fields of equal usage, such as several texture coordinate sets.
struct VertexElement {
    std::uint16_t stream = 0;
    std::uint16_t offset = 0;
    std::uint8_t type = DECLTYPE_UNUSED;
    std::uint8_t method = DECLMETHOD_DEFAULT;
    std::uint8_t usage = 0;
    std::uint8_t usageIndex = 0;
    bool operator==(const VertexElement&) const = default;
};
// Ends an element list.
constexpr VertexElement kDeclEnd{0xff, 0, DECLTYPE_UNUSED, 0, 0, 0};

struct SurfaceDesc {
    Format format = image::FMT_UNKNOWN;
    ResourceType type = RTYPE_SURFACE;
    std::uint32_t usage = 0;
    Pool pool = POOL_MANAGED;
    MultiSampleType multiSampleType = MULTISAMPLE_NONE;
    std::uint32_t multiSampleQuality = 0;
    unsigned width = 0, height = 0;
};

struct LockedRect {
    // Bytes from one row to the next, which may exceed the width times the pixel size. Row y
    // starts at bits + y * pitch, computed on a byte pointer; block-compressed formats count rows
    // of blocks.
    int pitch = 0;
    void* bits = nullptr;
};

struct PresentParameters {
    unsigned backBufferWidth = 0, backBufferHeight = 0; // 0: the window's client size
    Format backBufferFormat = image::FMT_X8R8G8B8;
    unsigned backBufferCount = 1;
    MultiSampleType multiSampleType = MULTISAMPLE_NONE;
    std::uint32_t multiSampleQuality = 0;
    SwapEffect swapEffect = SWAPEFFECT_DISCARD;
    void* deviceWindow = nullptr; // plat::window::Window*
    bool windowed = true;
    bool enableAutoDepthStencil = true;
    Format autoDepthStencilFormat = image::FMT_D24S8;
    std::uint32_t flags = 0;
    unsigned fullScreenRefreshRateInHz = 0;
    std::uint32_t presentationInterval = PRESENT_INTERVAL_IMMEDIATE;
};

struct DisplayMode {
    unsigned width = 0, height = 0, refreshRate = 0;
    Format format = image::FMT_UNKNOWN;
};

struct CreationParameters {
    unsigned adapterOrdinal = 0;
    DeviceType deviceType = DEVTYPE_HAL;
    void* focusWindow = nullptr;
    std::uint32_t behaviorFlags = 0;
};

// The default reports the vertical blank, so a loop waiting for it ends at once on an untouched
// record.
struct RasterStatus {
    bool inVBlank = true;
    unsigned scanLine = 0;
};

// Capability bits the engine reads.
constexpr std::uint32_t PRASTERCAPS_SCISSORTEST = 0x01000000;
constexpr std::uint32_t DEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
constexpr std::uint32_t PTADDRESSCAPS_WRAP = 0x1, PTADDRESSCAPS_MIRROR = 0x2, PTADDRESSCAPS_CLAMP = 0x4,
                        PTADDRESSCAPS_BORDER = 0x8;
constexpr std::uint32_t STENCILCAPS_TWOSIDED = 0x100;
// The top half tells the shader kind and the two low bytes hold major and minor: pixel 3.0 is
// 0xffff0300, vertex 2.0 is 0xfffe0200. Versions of one kind can be compared as numbers, but not
// across kinds.
constexpr std::uint32_t ShaderVersion(unsigned major, unsigned minor, bool pixel) {
    return (pixel ? 0xffff0000u : 0xfffe0000u) | major << 8 | minor;
}

// Everything but the device type starts at zero, meaning unsupported, so a field that is never
// filled in reads as a missing feature.
struct Caps {
    DeviceType deviceType = DEVTYPE_HAL;
    std::uint32_t devCaps = 0;
    std::uint32_t rasterCaps = 0;
    std::uint32_t textureAddressCaps = 0;
    std::uint32_t stencilCaps = 0;
    unsigned maxTextureWidth = 0, maxTextureHeight = 0;
    unsigned maxSimultaneousTextures = 0, maxTextureBlendStages = 0;
    unsigned maxActiveLights = 0;
    unsigned maxStreams = 0;
    float maxPointSize = 0;
    std::uint32_t vertexShaderVersion = 0, pixelShaderVersion = 0;
    unsigned maxVertexShaderConst = 0;
};

} // namespace plat::gfx
