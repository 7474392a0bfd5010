/*
 * Builds effects and shaders from text, draws with them and checks both the pixels and the device
 * states they leave behind. An effect is created, given a technique and its parameters, and then
 * run in a fixed order: Begin, BeginPass, the draw, EndPass, End. Included files come from a map
 * in memory, so removing an entry is enough to test a missing include. The last test checks effect
 * text without a device.
 */
#include "platform/gfx/effect.h"
#include "platform/gfx/shader.h"

#include "gfx_fixture.h"

#include <map>

using namespace gfxtest;
using namespace plat::math;

namespace {

// The effect syntax of both techniques is valid, but the vertex shader of the first is not GLSL.
// It therefore parses and then fails validation, which forces the fallback to the second. The
// annotations in angle brackets are there to be read back by name.
const char* kEffect = R"(
// Tint and transform set by semantic.
float4x4 World : WORLD;
float4 Tint : TINTCOLOR < string UIName = "tint"; float Scale = 2.5; > = 1, 1, 1, 1;
float Fade = 1.0;
#include "helpers.fxh"

technique Broken < string Level = "high"; > {
    pass P0 {
        vertex {{ void main() { gl_Position = this is not glsl; } }}
        pixel {{ void main() { fragColor = Tint; } }}
    }
}

technique Plain {
    pass P0 {
        CullMode = None;
        ZEnable = false;
        vertex {{ void main() { gl_Position = vec4(aPosition.xyz, 1.0) * World; vTexCoord[0] = aTexCoord0; } }}
        pixel {{ void main() { fragColor = Shade(texture(sTex0, vTexCoord[0].xy)); } }}
    }
}
)";

// The shared block offers its function to the shaders of the including effect, and may itself use
// the parameters declared there.
const char* kHelpers = R"(
shared {{
vec4 Shade(vec4 c) { return c * Tint * Fade; }
}}
)";

// Open hands out pointers straight into the stored strings without copying. An entry must not be
// changed or removed while a caller is still reading it, and Close has nothing to free.
class MapInclude : public EffectInclude {
public:
    std::map<std::string, std::string> files;
    HRESULT Open(IncludeType, const char* name, const void*, const void** data, unsigned* bytes) override {
        auto it = files.find(name);
        // An unknown name leaves both outputs untouched, so the caller has to look at the result
        // first.
        if (it == files.end())
            return ERR_NOTAVAILABLE;
        *data = it->second.data();
        *bytes = unsigned(it->second.size());
        return S_OK;
    }
    HRESULT Close(const void*) override { return S_OK; }
};

// Five floats in a row match the vertex format used with it, position followed by one pair of
// texture coordinates; the size of the struct serves as the stride.
struct UvVertex {
    float x, y, z, u, v;
};

} // namespace

TEST_F(GfxTest, EffectFallsBackToTheNextValidTechniqueAndTakesParametersBySemantic) {
    MapInclude include;
    include.files["helpers.fxh"] = kHelpers;
    Effect* fx = nullptr;
    std::string messages;
    // Creation succeeds although one technique cannot be compiled. That failure shows up in the
    // messages and when the technique is validated.
    ASSERT_EQ(Effect::Create(device, kEffect, std::strlen(kEffect), &include, &fx, &messages), S_OK)
        << messages;
    EXPECT_FALSE(messages.empty()); // the broken technique's compiler output
    EffectDesc desc;
    fx->GetDesc(&desc);
    EXPECT_EQ(desc.techniques, 2u);
    // World, Tint and Fade are counted; the annotations are not.
    EXPECT_EQ(desc.parameters, 3u);
    FxHandle broken = fx->GetTechnique(0);
    EXPECT_EQ(fx->ValidateTechnique(broken), E_FAIL);
    FxHandle valid = nullptr;
    // A null handle starts the search at the first technique, which is skipped because it is not
    // valid.
    ASSERT_EQ(fx->FindNextValidTechnique(nullptr, &valid), S_OK);
    EXPECT_EQ(valid, fx->GetTechniqueByName("Plain"));
    TechniqueDesc td;
    fx->GetTechniqueDesc(valid, &td);
    EXPECT_STREQ(td.name, "Plain");
    EXPECT_EQ(td.passes, 1u);
    const char* level = nullptr;
    // Annotations are looked up through the handle of their owner, here a technique and further
    // down a parameter.
    ASSERT_EQ(fx->GetString(fx->GetAnnotationByName(broken, "Level"), &level), S_OK);
    EXPECT_STREQ(level, "high");
    float scale = 0;
    fx->GetFloat(fx->GetAnnotationByName(fx->GetParameterByName(nullptr, "Tint"), "Scale"), &scale);
    EXPECT_FLOAT_EQ(scale, 2.5f);

    // Half-size quad moved to the right by the WORLD matrix; tinted by TINTCOLOR.
    FxHandle world = fx->GetParameterBySemantic(nullptr, "WORLD");
    // The text spells this semantic TINTCOLOR, so the lookup must ignore case.
    FxHandle tint = fx->GetParameterBySemantic(nullptr, "TintColor");
    ASSERT_NE(world, nullptr);
    ASSERT_NE(tint, nullptr);
    // Scaling comes first, then the move: x becomes 0.5x + 0.5, so -1 goes to 0 and 1 stays at 1.
    // The quad fills the right half of the target.
    Matrix m = MatrixScaling(0.5f, 1, 1) * MatrixTranslation(0.5f, 0, 0);
    fx->SetMatrix(world, &m);
    // White times this tint, with Fade left at 1, gives full red, half green and no blue, the
    // 0xffff8000 expected below.
    Vector4 t(1, 0.5f, 0, 1);
    fx->SetVector(tint, &t);
    Texture* white = SolidTexture(0xffffffff);
    device->SetTexture(0, white);

    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    ASSERT_EQ(fx->SetTechnique(valid), S_OK);
    unsigned passes = 0;
    ASSERT_EQ(fx->Begin(&passes, 0), S_OK);
    ASSERT_EQ(passes, 1u);
    ASSERT_EQ(fx->BeginPass(0), S_OK);
    std::uint32_t cull = 0;
    // Asked between BeginPass and the draw, this shows that the states of the pass are already on
    // the device.
    device->GetRenderState(RS_CULLMODE, &cull);
    EXPECT_EQ(cull, CULL_NONE);
    // Counter-clockwise: drawn only because the pass turned culling off.
    UvVertex quad[4] = {{-1, 1, 0.5f, 0, 0}, {-1, -1, 0.5f, 0, 1}, {1, 1, 0.5f, 1, 0}, {1, -1, 0.5f, 1, 1}};
    device->SetFVF(FVF_XYZ | FVF_TEX1);
    ASSERT_EQ(device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(UvVertex)), S_OK);
    fx->EndPass();
    fx->End();
    EXPECT_EQ(Pixel(10, 32), 0xff000000u);
    EXPECT_TRUE(ColorNear(Pixel(48, 32), 0xffff8000));
    // End has put back the culling mode that was set before Begin.
    device->GetRenderState(RS_CULLMODE, &cull);
    EXPECT_EQ(cull, CULL_CCW);
    // A pass cannot be started outside Begin and End.
    EXPECT_EQ(fx->BeginPass(0), ERR_INVALIDCALL);
    fx->Release();
    white->Release();

    // A missing include fails the creation with a message.
    include.files.clear();
    // Emptied so that the file name found below can only come from this attempt.
    messages.clear();
    EXPECT_EQ(Effect::Create(device, kEffect, std::strlen(kEffect), &include, &fx, &messages),
              ERR_INVALIDDATA);
    EXPECT_NE(messages.find("helpers.fxh"), std::string::npos);
    // An unknown state name fails the whole creation, unlike a shader that does not compile.
    const char* bad = "float4 x; technique T { pass { Nonsense = 3; } }";
    EXPECT_EQ(Effect::Create(device, bad, std::strlen(bad), nullptr, &fx, &messages), ERR_INVALIDDATA);
}

TEST_F(GfxTest, EffectEndRestoresOnlyTheStatesItsPassesSet) {
    const char* text = R"(
technique T {
    pass P0 {
        CullMode = None;
        ZEnable = false;
        vertex {{ void main() { gl_Position = vec4(aPosition.xyz, 1.0); } }}
        pixel {{ void main() { fragColor = vec4(1.0); } }}
    }
}
)";
    // The same steps run with and without saving, so the two rounds differ only in what End leaves
    // behind.
    for (std::uint32_t flags : {0u, std::uint32_t(FX_DONOTSAVESTATE)}) {
        Effect* fx = nullptr;
        std::string messages;
        ASSERT_EQ(Effect::Create(device, text, std::strlen(text), nullptr, &fx, &messages), S_OK) << messages;
        // This is neither the default nor the value the pass sets, so a true restore can be told
        // from a return to defaults and from no restore at all.
        device->SetRenderState(RS_CULLMODE, CULL_CW);
        device->SetRenderState(RS_ALPHABLENDENABLE, 0);
        ASSERT_EQ(fx->Begin(nullptr, flags), S_OK);
        ASSERT_EQ(fx->BeginPass(0), S_OK);
        // Set by the caller while the pass runs: the effect leaves it alone.
        device->SetRenderState(RS_ALPHABLENDENABLE, 1);
        fx->EndPass();
        fx->End();
        std::uint32_t cull = 0, zenable = 0, blend = 0;
        device->GetRenderState(RS_CULLMODE, &cull);
        device->GetRenderState(RS_ZENABLE, &zenable);
        device->GetRenderState(RS_ALPHABLENDENABLE, &blend);
        EXPECT_EQ(blend, 1u) << flags;
        // Without saving, the values set by the pass stay on the device after End.
        if (flags & FX_DONOTSAVESTATE) {
            EXPECT_EQ(cull, CULL_NONE);
            EXPECT_EQ(zenable, 0u);
        } else {
            EXPECT_EQ(cull, CULL_CW);
            EXPECT_NE(zenable, 0u);
        }
        fx->Release();
        // Both rounds share one device, so the changed states are put back by hand before the next
        // effect runs.
        device->SetRenderState(RS_ALPHABLENDENABLE, 0);
        device->SetRenderState(RS_ZENABLE, 1);
        device->SetRenderState(RS_CULLMODE, CULL_CCW);
    }
}

TEST_F(GfxTest, UserShadersCombineWithTheFixedFunctionStages) {
    std::string errors;
    VertexShader* vs = nullptr;
    // Moves the geometry by constant c0 and passes the vertex colour on.
    ASSERT_EQ(
        device->CreateVertexShader("void main() { gl_Position = vec4(aPosition.xyz + vsConst[0].xyz, 1.0); "
                                   "vColor0 = aColor0; }",
                                   &vs, &errors),
        S_OK)
        << errors;
    PixelShader* ps = nullptr;
    ASSERT_EQ(device->CreatePixelShader(
                  "void main() { fragColor = vec4(vColor0.b, vColor0.g, vColor0.r, 1.0); }", &ps, &errors),
              S_OK)
        << errors;
    // The draw further down still uses the shader made above, so a failed creation must leave the
    // pointer as it was.
    EXPECT_EQ(device->CreatePixelShader("void main() { nope }", &ps, &errors), ERR_INVALIDCALL);
    EXPECT_FALSE(errors.empty());

    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->SetRenderState(RS_LIGHTING, 0);
    ColorVertex tri[3] = {{-1, 1, 0.5f, 0xffff0000}, {0, 1, 0.5f, 0xffff0000}, {-1, 0, 0.5f, 0xffff0000}};
    device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
    // Adding 1 to x moves the triangle from the left half to the right half, so the first draw
    // lights (36, 4) and leaves (4, 4) black for the second.
    const float shift[4] = {1, 0, 0, 0};
    device->SetVertexShaderConstantF(0, shift, 1);
    device->SetVertexShader(vs); // with the fixed-function pixel stage
    device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, tri, sizeof(ColorVertex));
    EXPECT_EQ(Pixel(36, 4), 0xffff0000u);
    EXPECT_EQ(Pixel(4, 4), 0xff000000u);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(ps); // with the fixed-function vertex stage
    // With no vertex shader set the triangle is back in its own place. The pixel shader swaps red
    // and blue, so red vertices give a blue pixel.
    device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, tri, sizeof(ColorVertex));
    EXPECT_EQ(Pixel(4, 4), 0xff0000ffu);
    device->SetPixelShader(nullptr);
    vs->Release();
    ps->Release();
}

TEST_F(GfxTest, ShaderFilesTakeTheirIncludesThroughTheHandler) {
    MapInclude include;
    include.files["colour.inc"] = "vec4 Colour() { return vec4(0.0, 1.0, 0.0, 1.0); }\n";
    const char* text = "#include \"colour.inc\"\nvoid main() { fragColor = Colour(); }\n";
    std::string code, messages;
    // Includes are put into the text before the compiler sees it; the shader is then created from
    // the finished code, with no handler needed.
    ASSERT_EQ(PreprocessShader(text, std::strlen(text), &include, &code, &messages), S_OK);
    PixelShader* ps = nullptr;
    ASSERT_EQ(device->CreatePixelShader(code, &ps, &messages), S_OK) << messages;
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->SetPixelShader(ps);
    DrawScreenQuad(0xffffffff);
    EXPECT_EQ(Pixel(3, 3), 0xff00ff00u);
    device->SetPixelShader(nullptr);
    ps->Release();
    include.files.clear();
    // Here the caller gets the same code that the handler returned, whereas creating an effect
    // with a missing include reports invalid data.
    EXPECT_EQ(PreprocessShader(text, std::strlen(text), &include, &code, &messages), ERR_NOTAVAILABLE);
    EXPECT_NE(messages.find("colour.inc"), std::string::npos);
}

TEST(EffectText, ArraysLargerThanAnyStageTakesAreRefusedBeforeTheirValuesAreMade) {
    // The limit lies at 65536 elements: that many are accepted, one more is refused. The long
    // matrix array would need over a gigabyte at 64 bytes each, so it must be turned down by its
    // count. The twenty-digit size does not fit in 64 bits, and zero is refused as well.
    const struct {
        const char* text;
        HRESULT result;
    } cases[] = {
        {"float4x4 bones[64];", S_OK},
        {"float4 grid[65536];", S_OK},
        {"float4 grid[65537];", ERR_INVALIDDATA},
        {"float4x4 T[16919999];", ERR_INVALIDDATA},
        {"float x[99999999999999999999];", ERR_INVALIDDATA},
        {"float x[0];", ERR_INVALIDDATA},
    };
    for (const auto& c : cases) {
        std::string messages;
        EXPECT_EQ(CheckEffectText(c.text, std::strlen(c.text), nullptr, &messages), c.result) << c.text;
        if (c.result != S_OK) {
            // The message must speak of the array size, which shows that the text was refused for
            // that reason and not for some other error.
            EXPECT_NE(messages.find("array size"), std::string::npos) << messages;
        }
    }
}
