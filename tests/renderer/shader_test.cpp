/*
 * Runs the shader manager against a temporary data folder holding one vertex shader, one pixel
 * shader, one effect and two files that are not shaders themselves. The fixture writes these
 * files, then creates a manager on the fixture's device and publishes it through g_shaderManager,
 * so each test starts with nothing loaded. Tests then either call Init, which reads the folder and
 * decides on shader support from the caps, or force support on and load single files. Results are
 * checked through return codes, the manager's state and the console log, whose lines are counted
 * before and after where an exact change matters.
 */
#include "renderer_fixture.h"
#include "support/log_lines.h"

#include "renderer/shader_manager.h"

#include <fstream>
#include <sstream>

using qaxtest::CountLogged;

namespace gfx = plat::gfx;
using namespace graphic;

namespace {

// Broken comes first and its vertex program is not valid GLSL, so a loader that simply took
// technique 0 would be caught. Tinted is index 1 with two passes, and Tint starts as opaque red,
// which later lets a changed value be told from the default.
const char* kTint = R"(float4 Tint = 1, 0, 0, 1;
float4x4 World : WORLD;
technique Broken {
    pass P0 {
        vertex {{ void main() { gl_Position = not glsl; } }}
        pixel {{ void main() { fragColor = Tint; } }}
    }
}
technique Tinted {
    pass P0 {
        vertex {{ void main() { gl_Position = vec4(aPosition.xyz, 1.0) * World; } }}
        pixel {{ void main() { fragColor = Tint; } }}
    }
    pass P1 {
        vertex {{ void main() { gl_Position = vec4(aPosition.xyz, 1.0) * World; } }}
        pixel {{ void main() { fragColor = Tint * 0.5; } }}
    }
}
)";

// Both programs use an undeclared name, so the one technique cannot compile and no other is left
// to fall back on.
const char* kNoValid = R"(technique Broken {
    pass P0 {
        vertex {{ void main() { gl_Position = nothing; } }}
        pixel {{ void main() { fragColor = nothing; } }}
    }
}
)";

std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

} // namespace

class ShaderTest : public RendererSuite {
protected:
    // The files must exist before a test calls Init, because that is when the folder is read. The
    // ASSERT stops the setup if the renderer did not start, since GetDevice is needed below.
    void SetUp() override {
        ASSERT_EQ(initResult, 0);
        // The vertex shader calls Moved, which is defined in move.inc, so it loads only if the
        // include is resolved.
        WriteData("Shaders/plain.vsh",
                  Bytes("#include \"move.inc\"\nvoid main() { gl_Position = Moved(); }\n"));
        WriteData("Shaders/move.inc", Bytes("vec4 Moved() { return vec4(aPosition.xyz, 1.0); }\n"));
        WriteData("Shaders/plain.psh", Bytes("void main() { fragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n"));
        WriteData("Shaders/Tint.fxs", Bytes(kTint));
        WriteData("Shaders/readme.txt", Bytes("not a shader"));
        manager = std::make_unique<CShaderManager>();
        manager->SetDevice(graphic->GetDevice());
        g_shaderManager = manager.get();
    }
    // The global is cleared before the manager is destroyed, so it does not point at a dead object
    // in between.
    void TearDown() override {
        g_shaderManager = nullptr;
        manager.reset();
    }

    std::unique_ptr<CShaderManager> manager;
};

TEST(ShaderSupport, VersionRule) {
    // Packs a version as in the low word of a Direct3D version token: 1.1 becomes 0x0101 and 3.0
    // becomes 0x0300.
    auto v = [](unsigned major, unsigned minor) { return (major << 8) | minor; };
    // With both majors at 1, each side needs 1.1. A major of 2 or more on one side makes up for
    // 1.0 on the other, yet vertex 0.9 is refused even beside pixel 3.0.
    struct Case {
        std::uint32_t vs, ps;
        bool supported;
    } cases[] = {{v(1, 1), v(1, 1), true}, {v(1, 1), v(1, 0), false}, {v(1, 0), v(1, 1), false},
                 {v(2, 0), v(1, 0), true}, {v(1, 0), v(3, 0), true},  {v(0, 9), v(3, 0), false},
                 {v(3, 0), v(3, 0), true}};
    for (const Case& c : cases)
        EXPECT_EQ(CShaderManager::SupportsShaders(0xFFFE0000u | c.vs, 0xFFFF0000u | c.ps), c.supported)
            << std::hex << c.vs << " " << c.ps;
}

TEST_F(ShaderTest, FolderRegistersOneOfEachKindAndLogsTheCounts) {
    gfx::Caps caps{};
    graphic->GetDeviceCaps(&caps);
    // Log lines from earlier managers may still be there, so the count is taken first and must
    // grow by exactly one.
    const int before = CountLogged("Pixel shaders loaded: 1");
    manager->Init(caps);
    ASSERT_TRUE(manager->AreShadersSupported());
    // plain.vsh, plain.psh and Tint.fxs make three; move.inc and readme.txt are not registered.
    EXPECT_EQ(manager->GetShaderCount(), 3u);
    EXPECT_EQ(CountLogged("Pixel shaders loaded: 1"), before + 1);
    EXPECT_GE(CountLogged("Vertex shaders loaded: 1"), 1);
    EXPECT_GE(CountLogged("Effect shaders loaded: 1"), 1);
    const auto& lines = g_console->GetLines();
    // Searches from the newest line backwards, so the order check below uses the latest run and
    // not an older one. It gives -1 when nothing matches, which the counts above have already
    // ruled out.
    auto find = [&](const char* text) {
        for (std::size_t i = lines.size(); i-- > 0;)
            if (lines[i].find(text) != std::string::npos)
                return static_cast<long>(i);
        return -1L;
    };
    EXPECT_LT(find("Pixel shaders loaded"), find("Vertex shaders loaded"));
    EXPECT_LT(find("Vertex shaders loaded"), find("Effect shaders loaded"));
    // Broken was passed over for Tinted. The log shows the path in lower case with a backslash,
    // whatever the case of the file on disk.
    EXPECT_GE(CountLogged("HLSL shader 'shaders\\tint.fxs' is using technique: Tinted (Passes: 2)"), 1);

    // Any case and any folder part find the same shader.
    CBaseShader* tint = manager->GetShader("SHADERS\\TINT.FXS");
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(tint, manager->GetShader("tint.fxs"));
    EXPECT_EQ(tint->GetType(), SHADER_EFFECT);
    EXPECT_EQ(manager->GetShader("readme.txt"), nullptr);
}

TEST_F(ShaderTest, EffectWithoutValidTechniqueIsNotRegistered) {
    // Init is not called here, so support is switched on by hand before loading a single file.
    manager->SetShadersSupported(true);
    WriteData("Shaders/novalid.fxs", Bytes(kNoValid));
    EXPECT_EQ(manager->LoadShader("Shaders\\novalid.fxs"), nullptr);
    EXPECT_GE(CountLogged("HLSL shader 'shaders\\novalid.fxs' has no valid techniques"), 1);
    EXPECT_GE(CountLogged(
                  "CEffectShader::Init - error/warning while compiling HLSL shader 'shaders\\novalid.fxs':"),
              1);
    // A file that does not exist gives the same null result as one that does not compile.
    EXPECT_EQ(manager->LoadShader("Shaders\\missing.fxs"), nullptr);
}

TEST_F(ShaderTest, OldPixelShadersRefuseStageShadersButNotEffects) {
    // Vertex 1.1 with pixel 1.0: no shader support, so stage shaders stay unloaded without a word.
    gfx::Caps caps{};
    caps.vertexShaderVersion = 0xFFFE0101u;
    caps.pixelShaderVersion = 0xFFFF0100u;
    // Counted before Init, so that the equal count at the end proves that the refusal added no
    // assembler error.
    const int errors = CountLogged("error while assembling");
    manager->Init(caps);
    EXPECT_FALSE(manager->AreShadersSupported());
    EXPECT_EQ(manager->GetShader("plain.vsh"), nullptr);
    EXPECT_EQ(manager->GetShader("plain.psh"), nullptr);
    // The effect is loaded in spite of the missing support; only the two stage shaders are held
    // back.
    EXPECT_NE(manager->GetShader("tint.fxs"), nullptr);
    EXPECT_EQ(CountLogged("error while assembling"), errors);
}

TEST_F(ShaderTest, ActivationPassesAndParameters) {
    manager->SetShadersSupported(true);
    auto* tint = static_cast<CEffectShader*>(manager->LoadShader("Shaders\\Tint.fxs"));
    ASSERT_NE(tint, nullptr);
    // The same source under another name gives a second effect object, needed to see one effect
    // replace the other.
    WriteData("Shaders/second.fxs", Bytes(kTint));
    auto* second = static_cast<CEffectShader*>(manager->LoadShader("Shaders\\second.fxs"));
    ASSERT_NE(second, nullptr);

    EXPECT_EQ(manager->ActivateShader(nullptr), kShaderCannotBegin);
    EXPECT_EQ(manager->DeactivateShader(nullptr), kShaderCannotEnd);
    EXPECT_EQ(manager->ActivateShaderByName("unknown.fxs"), kShaderCannotBegin);
    // The pass count is 0 until the effect is activated, then becomes that of the chosen
    // technique.
    EXPECT_EQ(tint->GetPassCount(), 0u);
    EXPECT_EQ(manager->ActivateShader(tint), 0);
    EXPECT_EQ(tint->GetPassCount(), 2u);
    // With two passes the valid indexes are 0 and 1, so 2 is the first one refused.
    EXPECT_EQ(tint->BeginPass(2), kBadPass);
    EXPECT_EQ(tint->BeginPass(1), 0);
    // Beginning a pass that is already running succeeds and leaves the effect in that pass.
    EXPECT_EQ(tint->BeginPass(1), 0);
    EXPECT_EQ(tint->GetCurrentPass(), 1);
    // A second effect ends the first.
    EXPECT_EQ(manager->ActivateShaderByName("SECOND.fxs"), 0);
    EXPECT_FALSE(tint->IsActive());
    EXPECT_EQ(tint->GetCurrentPass(), -1);
    EXPECT_EQ(manager->GetActiveEffect(), second);
    EXPECT_EQ(manager->DeactivateShader(second), 0);
    // The first call already ended the effect, so the second finds it inactive and reports an
    // error.
    EXPECT_EQ(manager->DeactivateShader(second), kShaderCannotEnd);
    EXPECT_EQ(manager->GetActiveEffect(), nullptr);

    EXPECT_EQ(tint->SetTechniqueByName("tinted"), kTechniqueNotSet); // the effect looks names up exactly
    EXPECT_EQ(tint->SetTechniqueByName("Tinted"), 0);
    EXPECT_EQ(tint->GetTechniqueIndex(), 1);
    std::string name;
    // The start value 9 differs from the expected count, so a description that writes nothing
    // would fail the check.
    unsigned passes = 9, annotations = 9;
    tint->GetTechniqueDescription(1, name, passes, annotations);
    EXPECT_EQ(name, "Tinted");
    EXPECT_EQ(passes, 2u);

    // Blue replaces the default red: x goes from 1 to 0 and z from 0 to 1. Both are read back from
    // the effect itself, which shows that the value got past the manager.
    manager->SetEffectVector("tint.fxs", "Tint", {0, 0, 1, 1});
    plat::math::Vector4 v;
    tint->GetEffect()->GetVector(tint->GetParameterByName("Tint"), &v);
    EXPECT_EQ(v.z, 1.0f);
    EXPECT_EQ(v.x, 0.0f);
    manager->SetEffectFloat("plain.vsh", "Tint", 1); // not an effect: nothing happens
    manager->OnLostDevice();
    manager->OnResetDevice();
}

TEST_F(ShaderTest, SampleInstancingEffectHasItsFourTechniques) {
    // Uses the real effect from the source tree, read in binary mode so that its line ends reach
    // the loader unchanged.
    std::ifstream in(std::string(QAX_SOURCE_DIR) + "/data/Shaders/instancing.fxs", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    WriteData("Shaders/instancing.fxs", Bytes(text.str()));
    manager->SetShadersSupported(true);
    auto* fx = static_cast<CEffectShader*>(manager->LoadShader("shaders\\instancing.fxs"));
    ASSERT_NE(fx, nullptr) << fx;
    // Finding a technique by name does not show that it can run, so each one is also validated on
    // the device.
    for (const char* technique :
         {"TInstancing11", "TInstancingFog11", "TInstancingLM11", "TInstancingLMFog11"}) {
        EXPECT_EQ(fx->SetTechniqueByName(technique), 0) << technique;
        EXPECT_EQ(fx->GetEffect()->ValidateTechnique(fx->GetEffect()->GetTechniqueByName(technique)),
                  gfx::S_OK)
            << technique;
    }
    for (const char* parameter : {"Transforms", "BatchColor", "FogXFactor", "FogZFactor"})
        EXPECT_NE(fx->GetParameterByName(parameter), nullptr) << parameter;
    EXPECT_NE(fx->GetParameterBySemantic("VIEWPROJECTION"), nullptr);
}
