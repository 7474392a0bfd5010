/*
 * Builds OpenGL programs that reproduce fixed-function vertex and pixel processing, and links them
 * with user-written stages where those are given. FfpPrograms::Get is the entry point: it looks up
 * a key made of user shader names and state structs, and on a miss generates GLSL from the state,
 * compiles the stages, links them and queries uniform locations. Separate caches hold generated
 * stages and linked programs, so one stage can serve many programs. The generated text, the
 * preludes and QueryLocations are tied together only by uniform and varying names, so a rename
 * must be made in all of them. Everything that reaches GL needs a current context, including the
 * destructor.
 */
#include "platform/gfx/ffp_programs.h"

#include "platform/gfx/types.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace plat::gfx {

namespace {

// A name followed by a number. (Written out rather than as literal + string, which GCC 12 warns
// about wrongly when optimising.)
std::string Numbered(const char* name, unsigned number, const char* suffix = "") {
    std::string text(name);
    text += std::to_string(number);
    text += suffix;
    return text;
}

// Comes before every vertex body, generated or user-written. The #version directive has to be the
// very first thing in the source, hence no newline after the opening parenthesis. The last line
// renames the body's main to qaxStageMain, so that the epilogue can supply the real main and call
// it.
const char* kVertexPrelude = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in float aPSize;
layout(location = 3) in vec4 aColor0;
layout(location = 4) in vec4 aColor1;
layout(location = 5) in vec4 aTexCoord0;
layout(location = 6) in vec4 aTexCoord1;
layout(location = 7) in vec4 aTexCoord2;
layout(location = 8) in vec4 aTexCoord3;
layout(location = 9) in vec4 aTexCoord4;
layout(location = 10) in vec4 aTexCoord5;
layout(location = 11) in vec4 aTexCoord6;
layout(location = 12) in vec4 aTexCoord7;
layout(location = 13) in vec3 aTangent;
layout(location = 14) in vec3 aBinormal;
layout(location = 15) in vec4 aBlendWeight;
out vec4 vColor0;
out vec4 vColor1;
out vec4 vTexCoord[8];
out float vFogDepth;
uniform vec4 vsConst[256];
uniform vec4 qaxClipAdjust;
#define main qaxStageMain
)";

// Shaders write clip positions with depth 0..w and y up; the targets store rows top first.
const char* kVertexEpilogue = R"(
#undef main
void main() {
    vColor0 = vec4(1.0);
    vColor1 = vec4(0.0);
    vFogDepth = 0.0;
    for (int i = 0; i < 8; ++i)
        vTexCoord[i] = vec4(0.0, 0.0, 0.0, 1.0);
    qaxStageMain();
    vec4 p = gl_Position;
    gl_Position = vec4(p.x + p.w * qaxClipAdjust.x, -p.y + p.w * qaxClipAdjust.y, 2.0 * p.z - p.w, p.w);
}
)";

// The four inputs must keep the names and types of the outputs in kVertexPrelude, or programs fail
// to link. Pixel bodies keep their own main, as nothing has to run after them.
const char* kFragmentPrelude = R"(#version 330 core
in vec4 vColor0;
in vec4 vColor1;
in vec4 vTexCoord[8];
in float vFogDepth;
uniform sampler2D sTex0;
uniform sampler2D sTex1;
uniform sampler2D sTex2;
uniform sampler2D sTex3;
uniform sampler2D sTex4;
uniform sampler2D sTex5;
uniform sampler2D sTex6;
uniform sampler2D sTex7;
uniform vec4 psConst[32];
layout(location = 0) out vec4 fragColor;
)";

// Gives the GLSL expression for one stage argument. The result is always a single name, index,
// call or parenthesised term, so OpExpr can append ".a" or join it with operators without changing
// precedence.
std::string ArgExpr(std::uint8_t arg, int stage) {
    std::string base;
    switch (arg & TA_SELECTMASK) {
    case TA_DIFFUSE:
        base = "vColor0";
        break;
    case TA_CURRENT:
        base = "cur";
        break;
    case TA_TEXTURE:
        base = Numbered("t", unsigned(stage));
        break;
    case TA_TFACTOR:
        base = "uTFactor";
        break;
    case TA_SPECULAR:
        base = "vColor1";
        break;
    case TA_TEMP:
        base = "tmp";
        break;
    case TA_CONSTANT:
        base = Numbered("uStageConst[", unsigned(stage), "]");
        break;
    default:
        base = "cur";
        break;
    }
    // Replication comes before the complement, so an argument with both flags inverts the alpha:
    // diffuse becomes (vec4(1.0) - vec4(vColor0.a)).
    if (arg & TA_ALPHAREPLICATE)
        base = "vec4(" + base + ".a)";
    if (arg & TA_COMPLEMENT)
        base = "(vec4(1.0) - " + base + ")";
    return base;
}

// Gives the expression for one texture operation on arguments from ArgExpr. Sums and products come
// back without outer parentheses, so the caller has to wrap the result before taking .rgb or .a.
// Only TOP_MULTIPLYADD and TOP_LERP read a0.
std::string OpExpr(std::uint8_t op, const std::string& a0, const std::string& a1, const std::string& a2,
                   int stage) {
    // The stage's own texture sample, which some blends weight by even when no argument selects
    // it.
    std::string t = Numbered("t", unsigned(stage));
    switch (op) {
    case TOP_SELECTARG1:
        return a1;
    case TOP_SELECTARG2:
        return a2;
    case TOP_MODULATE:
        return a1 + " * " + a2;
    case TOP_MODULATE2X:
        return a1 + " * " + a2 + " * 2.0";
    case TOP_MODULATE4X:
        return a1 + " * " + a2 + " * 4.0";
    case TOP_ADD:
        return a1 + " + " + a2;
    case TOP_ADDSIGNED:
        // 0.5 is the neutral value of the second argument: 0.3 + 0.5 - 0.5 stays 0.3, and smaller
        // values darken.
        return a1 + " + " + a2 + " - vec4(0.5)";
    case TOP_ADDSIGNED2X:
        return "(" + a1 + " + " + a2 + " - vec4(0.5)) * 2.0";
    case TOP_SUBTRACT:
        return a1 + " - " + a2;
    case TOP_ADDSMOOTH:
        // Adds without exceeding 1 for inputs in 0..1: 0.5 and 0.5 give 0.5 + 0.5 - 0.25 = 0.75.
        return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    case TOP_BLENDDIFFUSEALPHA:
        // mix returns its second operand at weight 1, so the arguments are swapped to let full
        // alpha select a1 and zero alpha select a2.
        return "mix(" + a2 + ", " + a1 + ", vColor0.a)";
    case TOP_BLENDTEXTUREALPHA:
        return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
    case TOP_BLENDFACTORALPHA:
        return "mix(" + a2 + ", " + a1 + ", uTFactor.a)";
    case TOP_BLENDTEXTUREALPHAPM:
        // Here a1 is taken as already multiplied by its alpha, so only a2 is scaled.
        return a1 + " + " + a2 + " * (1.0 - " + t + ".a)";
    case TOP_BLENDCURRENTALPHA:
        return "mix(" + a2 + ", " + a1 + ", cur.a)";
    case TOP_MODULATEALPHA_ADDCOLOR:
        return a1 + " + " + a1 + ".a * " + a2;
    case TOP_MODULATECOLOR_ADDALPHA:
        return a1 + " * " + a2 + " + vec4(" + a1 + ".a)";
    case TOP_MODULATEINVALPHA_ADDCOLOR:
        return "(1.0 - " + a1 + ".a) * " + a2 + " + " + a1;
    case TOP_MODULATEINVCOLOR_ADDALPHA:
        return "(vec4(1.0) - " + a1 + ") * " + a2 + " + vec4(" + a1 + ".a)";
    case TOP_DOTPRODUCT3:
        // Components in 0..1 stand for -1..1. Removing 0.5 leaves half-length vectors, and the
        // factor 4 makes up for both halves: (1, 0.5, 0.5) with itself gives 4 * 0.25 = 1.
        return "vec4(4.0 * dot(" + a1 + ".rgb - vec3(0.5), " + a2 + ".rgb - vec3(0.5)))";
    case TOP_MULTIPLYADD:
        return a0 + " + " + a1 + " * " + a2;
    case TOP_LERP:
        return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    default: // premodulate and bump mapping are not emulated: the stage passes its first argument
        return a1;
    }
}

} // namespace

std::string VertexPreludeText() {
    return kVertexPrelude;
}
std::string FragmentPreludeText() {
    return kFragmentPrelude;
}

// Appends the GLSL in execution order: position, lighting, texture coordinates, fog depth, point
// size. Only the state's switches shape the text, while matrices, colours and light values are
// uniforms, so changing those needs no new shader. Vectors stand to the left of matrices
// throughout, and the matrices must be uploaded to suit that.
std::string GenerateFfpVertexBody(const FfpVertexState& s) {
    std::string c = R"(
uniform mat4 uWorldView, uProj;
uniform mat3 uNormalMatrix;
uniform mat4 uTexMatrix[8];
uniform vec4 uMatDiffuse, uMatAmbient, uMatSpecular, uMatEmissive;
uniform float uMatPower;
uniform vec4 uAmbient;
uniform vec4 uPointParams;
uniform vec3 uPointScale;
uniform vec4 uViewportPx;
)";
    // Pretransformed vertices have no view-space position or normal to light, so they take the
    // unlit path even when lighting is on.
    const bool lit = s.lighting && !s.pretransformed;
    // At most eight lights are used. With none, the array declarations are left out because GLSL
    // forbids zero-sized arrays, yet the lit path still applies emissive and global ambient.
    const unsigned lights = lit ? std::min<unsigned>(s.numLights, 8) : 0;
    if (lights) {
        // Sized to the lights in use: the whole uniform block goes to the GPU whenever the world
        // matrix changes, so unused entries would cost on every draw.
        const std::string n = Numbered("[", lights, "]");
        c += "uniform vec4 uLightDiffuse" + n + ", uLightSpecular" + n + ", uLightAmbient" + n + ";\n";
        c += "uniform vec3 uLightPos" + n + ", uLightDir" + n + ";\n";
        c += "uniform vec4 uLightAtten" + n + ";\n";
        c += "uniform vec3 uLightSpot" + n + ";\n";
    }
    // Later code may read V and N on paths that never set them, such as pretransformed vertices or
    // vertices without a normal, so both start with defined values.
    c += R"(void main() {
    vec3 V = vec3(0.0);
    vec3 N = vec3(0.0, 0.0, 1.0);
)";
    if (s.pretransformed) {
        // The position is in pixels and its w holds the reciprocal of clip w, with zero treated as
        // 1. Multiplying by w cancels the later perspective divide but keeps interpolation
        // perspective-correct. In an 800 by 600 viewport at the origin, (200, 150) becomes ndc
        // (-0.5, 0.5).
        c += R"(    float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;
    vec2 ndc = vec2((aPosition.x - uViewportPx.x) / uViewportPx.z * 2.0 - 1.0,
                    1.0 - (aPosition.y - uViewportPx.y) / uViewportPx.w * 2.0);
    gl_Position = vec4(ndc * w, aPosition.z * w, w);
)";
    } else {
        c += R"(    vec4 viewPos = vec4(aPosition.xyz, 1.0) * uWorldView;
    V = viewPos.xyz;
    gl_Position = viewPos * uProj;
)";
        if (s.hasNormal) {
            c += "    N = aNormal * uNormalMatrix;\n";
            if (s.normalize)
                c += "    N = normalize(N);\n";
        }
    }
    // Chooses where a material colour comes from. A vertex colour is used only if the state
    // selects it and the vertex has it; otherwise the material uniform is the fallback.
    auto src = [&](std::uint8_t which, const char* material) -> std::string {
        if (which == MCS_COLOR1 && s.hasColor0)
            return "aColor0";
        if (which == MCS_COLOR2 && s.hasColor1)
            return "aColor1";
        return material;
    };
    if (lit) {
        c += "    vec4 md = " + src(s.diffuseSrc, "uMatDiffuse") + ";\n";
        c += "    vec4 ma = " + src(s.ambientSrc, "uMatAmbient") + ";\n";
        c += "    vec4 ms = " + src(s.specularSrc, "uMatSpecular") + ";\n";
        c += "    vec4 me = " + src(s.emissiveSrc, "uMatEmissive") + ";\n";
        c += "    vec3 amb = vec3(0.0), dif = vec3(0.0), spe = vec3(0.0);\n";
        // Each '#' in the block text stands for the light's index and is replaced at the end, so
        // the snippets can't use '#' for anything else. The braces let every light declare the
        // same local names.
        for (unsigned i = 0; i < lights; ++i) {
            // One block per light, for its type.
            std::string code = "    {\n        vec3 L;\n        float att = 1.0;\n";
            if (s.lightTypes[i] == LIGHT_DIRECTIONAL) {
                code += "        L = -normalize(uLightDir[#]);\n";
            } else {
                // L points from the vertex to the light, with a fixed direction when the two
                // coincide, to avoid dividing by zero. Attenuation holds range, then the constant,
                // linear and quadratic factors: with factors 1, 0, 0.25 and distance 2, the
                // divisor is 2 and att is 0.5. Beyond the range the light adds nothing.
                code += R"(        vec3 d = uLightPos[#] - V;
        float dist = length(d);
        L = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);
        if (dist > uLightAtten[#].x) {
            att = 0.0;
        } else {
            float den = uLightAtten[#].y + uLightAtten[#].z * dist + uLightAtten[#].w * dist * dist;
            att = den > 0.0 ? 1.0 / den : 1.0;
        }
)";
                // Cone limits are compared as cosines, so the inner limit x is the larger number.
                // With x = 0.9, y = 0.7 and exponent z = 1, a rho of 0.8 gives half intensity.
                if (s.lightTypes[i] == LIGHT_SPOT)
                    code += R"(        float rho = dot(-L, normalize(uLightDir[#]));
        float spot;
        if (rho > uLightSpot[#].x)
            spot = 1.0;
        else if (rho <= uLightSpot[#].y)
            spot = 0.0;
        else
            spot = pow((rho - uLightSpot[#].y) / max(uLightSpot[#].x - uLightSpot[#].y, 1e-6), uLightSpot[#].z);
        att *= spot;
)";
            }
            code += R"(        amb += att * uLightAmbient[#].rgb;
        float ndl = max(dot(N, L), 0.0);
        dif += att * ndl * uLightDiffuse[#].rgb;
)";
            // E points towards the viewer. Without a local viewer it is the constant (0, 0, -1),
            // as the view looks along +z.
            if (s.specular) {
                code += s.localViewer ? "        vec3 E = normalize(-V);\n"
                                      : "        vec3 E = vec3(0.0, 0.0, -1.0);\n";
                // Vertices facing away from the light get no highlight, and the test on the power
                // keeps pow(0, 0), which GLSL leaves undefined, from being evaluated.
                code += R"(        if (ndl > 0.0 && uMatPower > 0.0)
            spe += att * pow(max(dot(N, normalize(E + L)), 0.0), uMatPower) * uLightSpecular[#].rgb;
)";
            }
            code += "    }\n";
            const std::string index = std::to_string(i);
            for (std::size_t at = code.find('#'); at != std::string::npos; at = code.find('#', at))
                code.replace(at, 1, index);
            c += code;
        }
        // Light ambient joins the global ambient before the material scales it. Alpha comes from
        // the diffuse source alone and isn't affected by the lights. Specular stays in vColor1 so
        // that the pixel stage can add it after texturing.
        c +=
            R"(    vColor0 = clamp(vec4(me.rgb + ma.rgb * (uAmbient.rgb + amb) + md.rgb * dif, md.a), 0.0, 1.0);
    vColor1 = clamp(vec4(ms.rgb * spe, ms.a), 0.0, 1.0);
)";
    } else {
        // Without lighting, a missing diffuse colour becomes opaque white and a missing specular
        // colour becomes zero, which leave modulation and the specular add unchanged.
        c += s.hasColor0 ? "    vColor0 = aColor0;\n" : "    vColor0 = vec4(1.0);\n";
        c += s.hasColor1 ? "    vColor1 = aColor1;\n" : "    vColor1 = vec4(0.0);\n";
    }
    for (int i = 0; i < s.numStages && i < 8; ++i) {
        std::uint32_t tci = s.texCoordIndex[i];
        // The low 16 bits name the vertex's coordinate set and the high 16 bits the generation
        // mode: 0x00010002 splits into set 2 and mode 0x00010000.
        unsigned set = tci & 0xffff;
        std::uint32_t gen = tci & 0xffff0000u;
        std::string in;
        if (gen == TSS_TCI_CAMERASPACEPOSITION) {
            in = "vec4(V, 1.0)";
        } else if (gen == TSS_TCI_CAMERASPACENORMAL || gen == TSS_TCI_SPHEREMAP) {
            in = "vec4(N, 1.0)";
        } else if (gen == TSS_TCI_CAMERASPACEREFLECTIONVECTOR) {
            in = "vec4(reflect(normalize(V), normalize(N)), 1.0)";
        } else {
            // A set number of 8 or more gets size 0 and so the constant default below, which keeps
            // the array index and the attribute name in range.
            unsigned size = set < 8 ? s.texSize[set] : 0;
            std::string a = Numbered("aTexCoord", set < 8 ? set : 0);
            // For one to three components, a 1 follows the last one given. With (u, v, 1, 0) to
            // the left of the matrix, the third matrix row therefore acts as the translation of a
            // 2D coordinate.
            switch (size) {
            case 1:
                in = "vec4(" + a + ".x, 1.0, 0.0, 0.0)";
                break;
            case 2:
                in = "vec4(" + a + ".xy, 1.0, 0.0)";
                break;
            case 3:
                in = "vec4(" + a + ".xyz, 1.0)";
                break;
            case 4:
                in = a;
                break;
            default:
                in = "vec4(0.0, 0.0, 1.0, 0.0)";
                break;
            }
        }
        std::string idx = std::to_string(i);
        // Only the low byte decides whether the matrix applies; higher flag bits are masked off.
        // Pretransformed vertices bypass the texture matrices as well.
        if ((s.transformFlags[i] & 0xff) != TTFF_DISABLE && !s.pretransformed)
            c += "    vTexCoord[" + idx + "] = " + in + " * uTexMatrix[" + idx + "];\n";
        else
            c += "    vTexCoord[" + idx + "] = " + in + ";\n";
    }
    // Pretransformed vertices keep the 0.0 that the epilogue stored before calling the body.
    if (!s.pretransformed)
        c += s.rangeFog ? "    vFogDepth = length(V);\n" : "    vFogDepth = V.z;\n";
    if (s.points) {
        // uPointParams holds the default size, the minimum, the maximum and the scaling factor.
        // With size 0.1, factor 600, scale terms (0, 0, 1) and distance 10, the result is 600 *
        // 0.1 * sqrt(1 / 100) = 6 pixels before clamping. The 1e-12 floor avoids a division by
        // zero.
        c += s.hasPSize ? "    float size = aPSize;\n" : "    float size = uPointParams.x;\n";
        if (s.pointScale && !s.pretransformed)
            c += R"(    float de = length(V);
    size = uPointParams.w * size * sqrt(1.0 / max(uPointScale.x + uPointScale.y * de + uPointScale.z * de * de, 1e-12));
)";
        c += "    gl_PointSize = clamp(size, uPointParams.y, uPointParams.z);\n";
    }
    c += "}\n";
    return c;
}

// Emits the texture stages as a chain: cur starts as the diffuse colour, each stage reads cur and
// tmp and overwrites one of them, and the final cur goes through specular, fog and alpha test in
// that order.
std::string GenerateFfpFragmentBody(const FfpFragmentState& s) {
    std::string c = R"(
uniform vec4 uTFactor;
uniform vec4 uStageConst[8];
uniform vec4 uFogColor;
uniform vec3 uFogParams;
uniform float uAlphaRef;
void main() {
    vec4 cur = vColor0;
    vec4 tmp = vec4(0.0);
)";
    for (int i = 0; i < s.numStages && i < 8; ++i) {
        const FfpStage& st = s.stages[i];
        std::string idx = std::to_string(i);
        std::string uv;
        // Point sprites use the sprite's coordinate for every stage. Otherwise projectedComponent
        // is a one-based divisor index with 0 meaning none: 3 divides xy by component [2].
        if (s.pointSprite)
            uv = "gl_PointCoord";
        else if (st.projectedComponent)
            uv = "vTexCoord[" + idx + "].xy / vTexCoord[" + idx + "][" +
                 std::to_string(st.projectedComponent - 1) + "]";
        else
            uv = "vTexCoord[" + idx + "].xy";
        // Sampled even if no argument selects the texture, because OpExpr may still refer to this
        // stage's t variable for a blend weight.
        c += "    vec4 t" + idx + " = texture(sTex" + idx + ", " + uv + ");\n";
        std::string col = OpExpr(st.colorOp, ArgExpr(st.colorArg0, i), ArgExpr(st.colorArg1, i),
                                 ArgExpr(st.colorArg2, i), i);
        // A disabled alpha operation carries the alpha of cur through, also when the stage writes
        // to tmp.
        std::string alpha = st.alphaOp == TOP_DISABLE
                                ? std::string("cur")
                                : OpExpr(st.alphaOp, ArgExpr(st.alphaArg0, i), ArgExpr(st.alphaArg1, i),
                                         ArgExpr(st.alphaArg2, i), i);
        std::string target = st.result == TA_TEMP ? "tmp" : "cur";
        // Colour and alpha are both computed before the target is assigned, so the alpha
        // expression still sees the old cur. Clamping at each stage matters for the next one: 0.8
        // * 0.8 * 2.0 = 1.28 is passed on as 1.0.
        c += "    {\n        vec3 rc = clamp((" + col + ").rgb, 0.0, 1.0);\n";
        c += "        float ra = clamp((" + alpha + ").a, 0.0, 1.0);\n";
        c += "        " + target + " = vec4(rc, ra);\n    }\n";
    }
    if (s.specular)
        c += "    cur.rgb = clamp(cur.rgb + vColor1.rgb, 0.0, 1.0);\n";
    // fogF is the share of the unfogged colour that remains. uFogParams holds start, end and
    // density: for linear fog from 10 to 50, depth 20 gives (50 - 20) / 40 = 0.75. The 1e-6 floor
    // covers an end equal to the start.
    switch (s.fogMode) {
    case FOG_LINEAR:
        c += "    float fogF = (uFogParams.y - vFogDepth) / max(uFogParams.y - uFogParams.x, 1e-6);\n";
        break;
    case FOG_EXP:
        c += "    float fogF = exp(-uFogParams.z * vFogDepth);\n";
        break;
    case FOG_EXP2:
        c += "    float fogF = exp(-(uFogParams.z * vFogDepth) * (uFogParams.z * vFogDepth));\n";
        break;
    default:
        break;
    }
    if (s.fogMode)
        c += "    cur.rgb = mix(uFogColor.rgb, cur.rgb, clamp(fogF, 0.0, 1.0));\n";
    // A zero function means no alpha test, and CMP_ALWAYS needs no code. Alpha is rounded to 8-bit
    // steps first, 0.5 becoming 128, so uAlphaRef has to be given on the 0..255 scale.
    if (s.alphaFunc && s.alphaFunc != CMP_ALWAYS) {
        // Indexed by the comparison value, so the order must follow the CMP_ constants. The test
        // is negated when emitted: a pixel is discarded when the comparison does not hold.
        static const char* ops[] = {"", "false", "<", "==", "<=", ">", "!=", ">="};
        c += "    float a8 = floor(cur.a * 255.0 + 0.5);\n";
        if (s.alphaFunc == CMP_NEVER)
            c += "    discard;\n";
        else if (s.alphaFunc < 8)
            c += std::string("    if (!(a8 ") + ops[s.alphaFunc] + " uAlphaRef))\n        discard;\n";
    }
    c += "    fragColor = cur;\n}\n";
    return c;
}

// Returns a shader the caller must delete, or 0 on failure, with the log appended to errors if
// that isn't null. Line numbers in the log count the prelude too, since it is part of the same
// source.
unsigned CompileStage(bool vertex, const std::string& body, std::string* errors) {
    // The vertex epilogue sets default outputs, calls the body, then flips y and maps depth from
    // 0..w to GL's -w..w: with w = 1, z = 0 becomes -1 and z = 1 stays 1.
    std::string text =
        vertex ? std::string(kVertexPrelude) + body + kVertexEpilogue : std::string(kFragmentPrelude) + body;
    GLuint shader = glCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* src = text.c_str();
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        if (errors) {
            GLint len = 0;
            glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
            // The reported length includes the terminating zero, which is trimmed below so that
            // more text can be appended to errors.
            std::string log(len > 0 ? std::size_t(len) : 0, '\0');
            if (len > 0)
                glGetShaderInfoLog(shader, len, nullptr, log.data());
            while (!log.empty() && log.back() == '\0')
                log.pop_back();
            *errors += log;
        }
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Returns a program the caller must delete, or 0 with the log appended. The two shaders still
// belong to whoever passed them in.
unsigned LinkStages(unsigned vs, unsigned fs, std::string* errors) {
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // A linked program no longer needs its shaders. Detaching them lets a later glDeleteShader
    // free them at once instead of waiting for the program to go.
    glDetachShader(program, vs);
    glDetachShader(program, fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        if (errors) {
            GLint len = 0;
            glGetProgramiv(program, GL_INFO_LOG_LENGTH, &len);
            std::string log(len > 0 ? std::size_t(len) : 0, '\0');
            if (len > 0)
                glGetProgramInfoLog(program, len, nullptr, log.data());
            while (!log.empty() && log.back() == '\0')
                log.pop_back();
            *errors += log;
        }
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Uniforms the linked program doesn't use get location -1, which glUniform calls silently ignore,
// so one list serves every mix of stages. The program is left as the current one, so a caller that
// tracks the binding must account for that.
void QueryLocations(GlProgram& p) {
    auto loc = [&](const char* name) { return glGetUniformLocation(p.id, name); };
    p.worldView = loc("uWorldView");
    p.proj = loc("uProj");
    p.normalMatrix = loc("uNormalMatrix");
    p.texMatrix = loc("uTexMatrix");
    p.matDiffuse = loc("uMatDiffuse");
    p.matAmbient = loc("uMatAmbient");
    p.matSpecular = loc("uMatSpecular");
    p.matEmissive = loc("uMatEmissive");
    p.matPower = loc("uMatPower");
    p.ambient = loc("uAmbient");
    p.lightDiffuse = loc("uLightDiffuse");
    p.lightSpecular = loc("uLightSpecular");
    p.lightAmbient = loc("uLightAmbient");
    p.lightPos = loc("uLightPos");
    p.lightDir = loc("uLightDir");
    p.lightAtten = loc("uLightAtten");
    p.lightSpot = loc("uLightSpot");
    p.tfactor = loc("uTFactor");
    p.stageConst = loc("uStageConst");
    p.fogColor = loc("uFogColor");
    p.fogParams = loc("uFogParams");
    p.alphaRef = loc("uAlphaRef");
    p.pointParams = loc("uPointParams");
    p.pointScale = loc("uPointScale");
    p.viewportPx = loc("uViewportPx");
    p.clipAdjust = loc("qaxClipAdjust");
    p.vsConst = loc("vsConst");
    p.psConst = loc("psConst");
    for (int i = 0; i < 8; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "sTex%d", i);
        p.samplers[i] = loc(name);
    }
    // Samplers read the texture units of their stage.
    glUseProgram(p.id);
    // Sampler values are stored in the program, so setting them once after linking is enough.
    for (int i = 0; i < 8; ++i)
        if (p.samplers[i] >= 0)
            glUniform1i(p.samplers[i], i);
}

// Deletes the programs and the generated stages. User shaders appear only as names in the keys and
// remain their owner's to delete. Failed builds leave null or zero entries, which are passed over.
FfpPrograms::~FfpPrograms() {
    for (auto& [key, program] : m_programs)
        if (program && program->id)
            glDeleteProgram(program->id);
    for (auto& [key, shader] : m_vertexStages)
        if (shader)
            glDeleteShader(shader);
    for (auto& [key, shader] : m_fragmentStages)
        if (shader)
            glDeleteShader(shader);
}

namespace {
// Prints the generated body along with the log, as the text exists nowhere else to compare
// against.
unsigned CompileLogged(bool vertex, const std::string& body) {
    std::string errors;
    unsigned shader = CompileStage(vertex, body, &errors);
    if (!shader)
        std::fprintf(stderr, "fixed-function %s stage failed to compile:\n%s\n%s\n",
                     vertex ? "vertex" : "pixel", errors.c_str(), body.c_str());
    return shader;
}
} // namespace

// The entry starts as 0 and stays so if compilation fails, so a bad state is reported once and not
// compiled again on each request.
unsigned FfpPrograms::VertexStageFor(const FfpVertexState& state) {
    auto [it, added] = m_vertexStages.try_emplace(state, 0u);
    if (added)
        it->second = CompileLogged(true, GenerateFfpVertexBody(state));
    return it->second;
}

// Cached apart from the programs: three vertex states combined with four pixel states need seven
// compilations for twelve programs.
unsigned FfpPrograms::FragmentStageFor(const FfpFragmentState& state) {
    auto [it, added] = m_fragmentStages.try_emplace(state, 0u);
    if (added)
        it->second = CompileLogged(false, GenerateFfpFragmentBody(state));
    return it->second;
}

// A nonzero user shader replaces the generated stage on its side, and the state pointer for that
// side is then not read; for a zero one the pointer must be valid. Returns null if a stage or the
// link failed. The pointer belongs to the cache and lasts until ForgetShader drops the program or
// the cache is destroyed.
GlProgram* FfpPrograms::Get(unsigned userVertex, const FfpVertexState* vs, unsigned userFragment,
                            const FfpFragmentState* fs) {
    FfpProgramKey key;
    // The state of a side with a user shader stays all zero, so changes in that state find the
    // same program instead of linking duplicates.
    std::memset(static_cast<void*>(&key), 0, sizeof key);
    key.userVertex = userVertex;
    key.userFragment = userFragment;
    if (!userVertex)
        std::memcpy(static_cast<void*>(&key.vs), vs, sizeof key.vs);
    if (!userFragment)
        std::memcpy(static_cast<void*>(&key.fs), fs, sizeof key.fs);
    auto it = m_programs.find(key);
    if (it != m_programs.end())
        return it->second.get();
    unsigned v = userVertex ? userVertex : VertexStageFor(key.vs);
    unsigned f = userFragment ? userFragment : FragmentStageFor(key.fs);
    std::unique_ptr<GlProgram> program;
    if (v && f) {
        std::string errors;
        unsigned id = LinkStages(v, f, &errors);
        if (id) {
            program = std::make_unique<GlProgram>();
            program->id = id;
            QueryLocations(*program);
        } else {
            std::fprintf(stderr, "program failed to link:\n%s\n", errors.c_str());
        }
    }
    GlProgram* raw = program.get();
    // Failures are stored as null too, so the same combination is not linked and reported again on
    // every call.
    m_programs[key] = std::move(program);
    // Records which programs use each user shader, for ForgetShader. Vertex and pixel shaders can
    // share one map because GL draws their names from the same space.
    if (userVertex)
        m_byShader[userVertex].push_back(key);
    if (userFragment)
        m_byShader[userFragment].push_back(key);
    return raw;
}

// Must run when a user shader is deleted, before GL can hand its name to a new shader; otherwise
// an old key would match and return a program built from the old code.
void FfpPrograms::ForgetShader(unsigned shader) {
    auto it = m_byShader.find(shader);
    if (it == m_byShader.end())
        return;
    for (const FfpProgramKey& key : it->second) {
        // A program with two user shaders is listed under both, so forgetting one leaves a stale
        // key in the other's list. The lookup passes over such keys.
        auto p = m_programs.find(key);
        if (p != m_programs.end()) {
            if (p->second && p->second->id)
                glDeleteProgram(p->second->id);
            m_programs.erase(p);
        }
    }
    m_byShader.erase(it);
}

} // namespace plat::gfx
