/*
 * Supplies X-file template definitions: a registry that finds them by name or identifier, the
 * identifiers of standard ones, and the standard text. Definitions sit in one map ordered by
 * XNameLess, so a name lookup ignores case, while an identifier lookup walks the map. The registry
 * does not read StandardTemplateText itself; the text has to be parsed and its definitions passed
 * to Add. The identifier constants are repeated inside the text, and the two must agree.
 */
#include "platform/mesh/x_template.h"

namespace plat::mesh {

namespace {
// The result is dereferenced unchecked, so the text must be a well-formed identifier.
Guid MakeGuid(std::string_view text) {
    return *Guid::Parse(text);
}
} // namespace

// Built during static initialisation, so initialisers in other source files cannot count on these
// being filled in.
const Guid TID_D3DRMHeader = MakeGuid("3d82ab43-62da-11cf-ab39-0020af71e433");
const Guid TID_D3DRMFrame = MakeGuid("3d82ab46-62da-11cf-ab39-0020af71e433");
const Guid TID_D3DRMFrameTransformMatrix = MakeGuid("f6f23f41-7686-11cf-8f52-0040333594a3");
const Guid TID_D3DRMMesh = MakeGuid("3d82ab44-62da-11cf-ab39-0020af71e433");
const Guid TID_D3DRMMeshNormals = MakeGuid("f6f23f43-7686-11cf-8f52-0040333594a3");
const Guid TID_D3DRMMeshTextureCoords = MakeGuid("f6f23f40-7686-11cf-8f52-0040333594a3");
const Guid TID_D3DRMMeshVertexColors = MakeGuid("1630b821-7842-11cf-8f52-0040333594a3");
const Guid TID_D3DRMMeshMaterialList = MakeGuid("f6f23f42-7686-11cf-8f52-0040333594a3");
const Guid TID_D3DRMMaterial = MakeGuid("3d82ab4d-62da-11cf-ab39-0020af71e433");
const Guid TID_D3DRMTextureFilename = MakeGuid("a42790e1-7810-11cf-8f52-0040333594a3");
const Guid TID_D3DRMAnimationSet = MakeGuid("3d82ab50-62da-11cf-ab39-0020af71e433");
const Guid TID_D3DRMAnimation = MakeGuid("3d82ab4f-62da-11cf-ab39-0020af71e433");
const Guid TID_D3DRMAnimationKey = MakeGuid("10dd46a8-775b-11cf-8f52-0040333594a3");
const Guid TID_D3DRMAnimationOptions = MakeGuid("e2bf56c0-840f-11cf-8f52-0040333594a3");

// Folds only A to Z, whatever the locale. Neither "TextureFileName" nor "TextureFilename" is less
// than the other, so the map treats them as one key. When one name is the start of the other, the
// shorter comes first: "Mesh" before "MeshNormals".
bool XNameLess::operator()(std::string_view a, std::string_view b) const {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const char x = lower(a[i]), y = lower(b[i]);
        // Comparing as unsigned puts bytes from 0x80 up after ASCII whether or not char is signed.
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
}

// Starts empty; Add is the one way in, for the standard definitions too.
XTemplateRegistry::XTemplateRegistry() = default;

// Replacing a definition drops the registry's hold on the old one, so a pointer got earlier from
// Find under that name must not be used afterwards.
void XTemplateRegistry::Add(XTemplate definition) {
    // Copied because the definition is moved from below while its name is still needed as the key.
    auto name = definition.name;
    // The key keeps the spelling of the latest definition.
    m_byName.erase(name);
    m_byName.emplace(name, std::make_shared<const XTemplate>(std::move(definition)));
}

// The transparent comparator lets a view be looked up without building a std::string. An unknown
// name gives null; the registry keeps ownership of the result.
const XTemplate* XTemplateRegistry::Find(std::string_view name) const {
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second.get();
}

// Add does not check identifiers for uniqueness: if two names share one, the first in name order
// is found.
const XTemplate* XTemplateRegistry::Find(const Guid& guid) const {
    for (const auto& [name, t] : m_byName)
        if (t->guid == guid)
            return t.get();
    return nullptr;
}

// Grouped by use: geometry and materials, frames, animation, and the skinning and vertex-data
// templates that exporters add and the engine passes over.
std::string_view StandardTemplateText() {
    // The 16-byte header must come first, so it starts right after the opening parenthesis with no
    // newline between. Each template stands after the ones it uses, and a named array bound refers
    // to an earlier member. At the end of a body, "[...]" leaves the children open, a bracketed
    // name restricts them to that template, and no brackets means none. SaveMeshToXMemory writes
    // its values in these member orders, so the two must change together.
    return R"(xof 0303txt 0032
template Header { <3d82ab43-62da-11cf-ab39-0020af71e433>
  WORD major; WORD minor; DWORD flags; }
template Vector { <3d82ab5e-62da-11cf-ab39-0020af71e433>
  FLOAT x; FLOAT y; FLOAT z; }
template Coords2d { <f6f23f44-7686-11cf-8f52-0040333594a3>
  FLOAT u; FLOAT v; }
template Matrix4x4 { <f6f23f45-7686-11cf-8f52-0040333594a3>
  array FLOAT matrix[16]; }
template ColorRGBA { <35ff44e0-6c7c-11cf-8f52-0040333594a3>
  FLOAT red; FLOAT green; FLOAT blue; FLOAT alpha; }
template ColorRGB { <d3e16e81-7835-11cf-8f52-0040333594a3>
  FLOAT red; FLOAT green; FLOAT blue; }
template IndexedColor { <1630b820-7842-11cf-8f52-0040333594a3>
  DWORD index; ColorRGBA indexColor; }
template Boolean { <4885ae61-78e8-11cf-8f52-0040333594a3>
  WORD truefalse; }
template Boolean2d { <4885ae63-78e8-11cf-8f52-0040333594a3>
  Boolean u; Boolean v; }
template MaterialWrap { <4885ae60-78e8-11cf-8f52-0040333594a3>
  Boolean u; Boolean v; }
template TextureFilename { <a42790e1-7810-11cf-8f52-0040333594a3>
  STRING filename; }
template Material { <3d82ab4d-62da-11cf-ab39-0020af71e433>
  ColorRGBA faceColor; FLOAT power; ColorRGB specularColor; ColorRGB emissiveColor; [...] }
template MeshFace { <3d82ab5f-62da-11cf-ab39-0020af71e433>
  DWORD nFaceVertexIndices; array DWORD faceVertexIndices[nFaceVertexIndices]; }
template MeshFaceWraps { <ed1ec5c0-c0a8-11d0-941c-0080c80cfa7b>
  DWORD nFaceWrapValues; array Boolean2d faceWrapValues[nFaceWrapValues]; }
template MeshTextureCoords { <f6f23f40-7686-11cf-8f52-0040333594a3>
  DWORD nTextureCoords; array Coords2d textureCoords[nTextureCoords]; }
template MeshMaterialList { <f6f23f42-7686-11cf-8f52-0040333594a3>
  DWORD nMaterials; DWORD nFaceIndexes; array DWORD faceIndexes[nFaceIndexes];
  [Material <3d82ab4d-62da-11cf-ab39-0020af71e433>] }
template MeshNormals { <f6f23f43-7686-11cf-8f52-0040333594a3>
  DWORD nNormals; array Vector normals[nNormals];
  DWORD nFaceNormals; array MeshFace faceNormals[nFaceNormals]; }
template MeshVertexColors { <1630b821-7842-11cf-8f52-0040333594a3>
  DWORD nVertexColors; array IndexedColor vertexColors[nVertexColors]; }
template Mesh { <3d82ab44-62da-11cf-ab39-0020af71e433>
  DWORD nVertices; array Vector vertices[nVertices];
  DWORD nFaces; array MeshFace faces[nFaces]; [...] }
template FrameTransformMatrix { <f6f23f41-7686-11cf-8f52-0040333594a3>
  Matrix4x4 frameMatrix; }
template Frame { <3d82ab46-62da-11cf-ab39-0020af71e433>
  [...] }
template FloatKeys { <10dd46a9-775b-11cf-8f52-0040333594a3>
  DWORD nValues; array FLOAT values[nValues]; }
template TimedFloatKeys { <f406b180-7b3b-11cf-8f52-0040333594a3>
  DWORD time; FloatKeys tfkeys; }
template AnimationKey { <10dd46a8-775b-11cf-8f52-0040333594a3>
  DWORD keyType; DWORD nKeys; array TimedFloatKeys keys[nKeys]; }
template AnimationOptions { <e2bf56c0-840f-11cf-8f52-0040333594a3>
  DWORD openclosed; DWORD positionquality; }
template Animation { <3d82ab4f-62da-11cf-ab39-0020af71e433>
  [...] }
template AnimationSet { <3d82ab50-62da-11cf-ab39-0020af71e433>
  [Animation <3d82ab4f-62da-11cf-ab39-0020af71e433>] }
template AnimTicksPerSecond { <9e415a43-7ba6-4a73-8743-b73d47e88476>
  DWORD AnimTicksPerSecond; }
template XSkinMeshHeader { <3cf169ce-ff7c-44ab-93c0-f78f62d172e2>
  WORD nMaxSkinWeightsPerVertex; WORD nMaxSkinWeightsPerFace; WORD nBones; }
template VertexDuplicationIndices { <b8d65549-d7c9-4995-89cf-53a9a8b031e3>
  DWORD nIndices; DWORD nOriginalVertices; array DWORD indices[nIndices]; }
template SkinWeights { <6f0d123b-bad2-4167-a0d0-80224f25fabb>
  STRING transformNodeName; DWORD nWeights; array DWORD vertexIndices[nWeights];
  array FLOAT weights[nWeights]; Matrix4x4 matrixOffset; }
template FVFData { <b6e70a0e-8ef9-4e83-94ad-ecc8b0c04897>
  DWORD dwFVF; DWORD nDWords; array DWORD data[nDWords]; }
template VertexElement { <f752461c-1e23-48f6-b9f8-8350850f336f>
  DWORD Type; DWORD Method; DWORD Usage; DWORD UsageIndex; }
template DeclData { <bf22e553-292c-4781-9fea-62bd554bdd93>
  DWORD nElements; array VertexElement Elements[nElements];
  DWORD nDWords; array DWORD data[nDWords]; }
)";
}

} // namespace plat::mesh
