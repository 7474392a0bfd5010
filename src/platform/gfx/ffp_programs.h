#pragma once
// Generated GLSL for the fixed-function pipeline, and the cache of linked programs. A program is
// keyed by the bytes of the state structs below, which hold only what shapes the code and have no
// padding, so that equal states are equal bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace plat::gfx {

struct FfpVertexState {
    std::uint8_t pretransformed = 0, hasNormal = 0, hasColor0 = 0, hasColor1 = 0, hasPSize = 0;
    std::uint8_t texSize[8] = {};
    std::uint8_t lighting = 0, diffuseSrc = 0, ambientSrc = 0, specularSrc = 0, emissiveSrc = 0;
    std::uint8_t specular = 0, normalize = 0, localViewer = 0, rangeFog = 0;
    std::uint8_t points = 0, pointScale = 0, numStages = 0;
    // The enabled lights (at most eight) and their types, so that the lighting code is made for
    // exactly them.
    std::uint8_t numLights = 0;
    std::uint8_t lightTypes[8] = {};
    std::uint8_t unused[2] = {};
    std::uint32_t texCoordIndex[8] = {};
    std::uint32_t transformFlags[8] = {};
};
static_assert(std::has_unique_object_representations_v<FfpVertexState>);

struct FfpStage {
    std::uint8_t colorOp = 0, colorArg0 = 0, colorArg1 = 0, colorArg2 = 0;
    std::uint8_t alphaOp = 0, alphaArg0 = 0, alphaArg1 = 0, alphaArg2 = 0;
    std::uint8_t result = 0, projectedComponent = 0; // 0: not projected, else the divisor's index + 1
};

struct FfpFragmentState {
    FfpStage stages[8];
    std::uint8_t numStages = 0, alphaFunc = 0, specular = 0, fogMode = 0, pointSprite = 0;
};
static_assert(std::has_unique_object_representations_v<FfpFragmentState>);

// Equality and hashing by the bytes of a state struct without padding.
template <typename T> struct BytesEqual {
    bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) == 0; }
};
template <typename T> struct BytesHash {
    std::size_t operator()(const T& value) const {
        return std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(&value), sizeof(T)));
    }
};

// What selects a program: each stage is either a user shader (its GL name) or generated from its
// state (the name 0; the state of a user-shader stage stays zero).
struct FfpProgramKey {
    std::uint32_t userVertex = 0, userFragment = 0;
    FfpVertexState vs;
    FfpFragmentState fs;
    std::uint8_t unused[3] = {};
};
static_assert(std::has_unique_object_representations_v<FfpProgramKey>);

std::string GenerateFfpVertexBody(const FfpVertexState& state);
std::string GenerateFfpFragmentBody(const FfpFragmentState& state);

// A linked program with the locations the device fills.
struct GlProgram {
    unsigned id = 0;
    std::uint32_t generation = 0, worldGeneration = 0;
    int worldView = -1, proj = -1, normalMatrix = -1, texMatrix = -1;
    int matDiffuse = -1, matAmbient = -1, matSpecular = -1, matEmissive = -1, matPower = -1, ambient = -1;
    int lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1, lightPos = -1, lightDir = -1,
        lightAtten = -1, lightSpot = -1;
    int tfactor = -1, stageConst = -1, fogColor = -1, fogParams = -1, alphaRef = -1;
    int pointParams = -1, pointScale = -1, viewportPx = -1, clipAdjust = -1;
    int vsConst = -1, psConst = -1;
    int samplers[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// Compiles a stage (the prelude is added); 0 and the messages on failure.
unsigned CompileStage(bool vertex, const std::string& body, std::string* errors);
// Links two compiled stages; 0 and the messages on failure.
unsigned LinkStages(unsigned vertexShader, unsigned fragmentShader, std::string* errors);
void QueryLocations(GlProgram& program);
std::string VertexPreludeText();
std::string FragmentPreludeText();

class FfpPrograms {
public:
    ~FfpPrograms();
    // Program for a vertex stage (a user shader's GL name, or 0 with a generated state) and a
    // fragment stage likewise. Null when it fails to build (the messages are logged once).
    GlProgram* Get(unsigned userVertex, const FfpVertexState* vs, unsigned userFragment,
                   const FfpFragmentState* fs);

    // Drops the programs built with a user shader that is being deleted.
    void ForgetShader(unsigned shader);

private:
    unsigned VertexStageFor(const FfpVertexState& state);
    unsigned FragmentStageFor(const FfpFragmentState& state);

    std::unordered_map<FfpVertexState, unsigned, BytesHash<FfpVertexState>, BytesEqual<FfpVertexState>>
        m_vertexStages;
    std::unordered_map<FfpFragmentState, unsigned, BytesHash<FfpFragmentState>, BytesEqual<FfpFragmentState>>
        m_fragmentStages;
    std::unordered_map<FfpProgramKey, std::unique_ptr<GlProgram>, BytesHash<FfpProgramKey>,
                       BytesEqual<FfpProgramKey>>
        m_programs;
    std::unordered_map<unsigned, std::vector<FfpProgramKey>> m_byShader;
};

} // namespace plat::gfx
