/*
 * Turns one parsed Mesh object into a filled Mesh, working in two stages. Load first reads
 * positions and faces, then ReadChildren reads the optional parts, because their counts are
 * checked against the vertex and face totals already in Loaded. Load then builds triangles and
 * output vertices in local arrays, creates the mesh once its final size is known, and copies
 * everything in. The helpers share one XDataReader per object, so reads must follow the order of
 * the data. Malformed input leaves through an XFileError, which LoadMeshFromXof turns into a
 * result code.
 */
#include "platform/mesh/x_mesh_loader.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/math/vector.h"
#include "platform/mesh/x_file_error.h"

namespace plat::mesh {

using math::Vector3;

namespace {

// Face i owns corners[first] up to corners[first + count - 1]. A quad followed by a triangle gives
// {0, 4} and {4, 3} over seven corners.
struct Face {
    uint32_t first = 0; // into the corner list
    uint32_t count = 0;
};

struct FaceList {
    std::vector<Face> faces;
    std::vector<uint32_t> corners;
};

// Unwinds to LoadMeshFromXof, which answers kResultInvalidData with this text. Being noreturn, it
// lets the checks below go on without an else.
[[noreturn]] void Bad(const std::string& what) {
    throw XFileError(what);
}

// Reads a face count, then for each face a corner count and its indices. Each index is checked
// against indexLimit here, so later code uses the corners as subscripts without testing them
// again.
FaceList ReadFaces(XDataReader& r, uint32_t indexLimit, const char* what) {
    FaceList list;
    uint32_t count = r.ReadU32();
    // Each face takes at least the 4 bytes of its own corner count, so a larger count cannot be
    // true. Testing before the resize keeps a corrupt count from asking for a huge allocation;
    // dividing avoids the overflow that count * 4 could have.
    if (count > r.Remaining() / 4)
        Bad(std::string(what) + ": more faces than the data holds");
    list.faces.resize(count);
    for (Face& face : list.faces) {
        face.count = r.ReadU32();
        face.first = static_cast<uint32_t>(list.corners.size());
        if (face.count > r.Remaining() / 4)
            Bad(std::string(what) + ": a face with more corners than the data holds");
        for (uint32_t c = 0; c < face.count; ++c) {
            uint32_t index = r.ReadU32();
            if (index >= indexLimit)
                Bad(std::string(what) + ": index " + std::to_string(index) + " beyond " +
                    std::to_string(indexLimit) + " entries");
            list.corners.push_back(index);
        }
    }
    return list;
}

std::vector<Vector3> ReadVectors(XDataReader& r, const char* what) {
    uint32_t count = r.ReadU32();
    if (count > r.Remaining() / 12)
        Bad(std::string(what) + ": more vectors than the data holds");
    std::vector<Vector3> out(count);
    for (Vector3& v : out) {
        v.x = r.ReadFloat();
        v.y = r.ReadFloat();
        v.z = r.ReadFloat();
    }
    return out;
}

// Packs to 0xAARRGGBB, clamping each channel to 0..1 and rounding to nearest. For r 1, g 0.5, b 0,
// a 1 the green is 127.5 + 0.5 = 128, giving 0xFFFF8000.
uint32_t ToColor(float r, float g, float b, float a) {
    auto channel = [](float v) {
        v = v < 0 ? 0 : (v > 1 ? 1 : v);
        return static_cast<uint32_t>(v * 255.0f + 0.5f);
    };
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

ExtendedMaterial ReadMaterial(const XFileData& object) {
    XDataReader r(object.Lock());
    ExtendedMaterial m;
    // Braced initialisers are evaluated left to right, so these reads take the floats in file
    // order. Function arguments in parentheses would not promise that.
    m.material.diffuse = {r.ReadFloat(), r.ReadFloat(), r.ReadFloat(), r.ReadFloat()};
    m.material.power = r.ReadFloat();
    // Specular and emissive are stored as three floats, so alpha is filled in here; reading a
    // fourth would shift all later values.
    m.material.specular = {r.ReadFloat(), r.ReadFloat(), r.ReadFloat(), 1.0f};
    m.material.emissive = {r.ReadFloat(), r.ReadFloat(), r.ReadFloat(), 1.0f};
    for (size_t i = 0; i < object.GetChildren(); ++i) {
        const XFileData* child = object.GetChild(i);
        if (child->GetType() != TID_D3DRMTextureFilename)
            continue;
        XDataReader t(child->Lock());
        uint32_t index = t.ReadU32();
        if (index >= child->GetStrings().size())
            Bad("texture file name without text");
        // Some exporters double every backslash of a path; the name means the same path.
        const std::string& name = child->GetStrings()[index];
        // A backslash is dropped when the last character kept is one too, so a run of them becomes
        // one. The empty() test must come before back(), which is undefined on an empty string.
        for (char c : name)
            if (c != '\\' || m.textureFilename.empty() || m.textureFilename.back() != '\\')
                m.textureFilename += c;
        break;
    }
    return m;
}

// What the file gives, before any splitting: positions, texCoords and colors go by file vertex,
// faceMaterials by file face. An absent part leaves its vector empty, and Load picks the vertex
// layout from that and the two flags.
struct Loaded {
    std::vector<Vector3> positions;
    FaceList faces;
    std::vector<Vector3> normals;
    FaceList normalFaces;
    bool hasNormals = false;
    std::vector<float> texCoords; // u, v per vertex
    std::vector<uint32_t> colors;
    bool hasColors = false;
    std::vector<uint32_t> faceMaterials;
    std::vector<ExtendedMaterial> materials;
};

// Needs m.positions and m.faces filled. The first child of each known type is used; repeats and
// other types are passed over.
void ReadChildren(const XFileData& data, Loaded& m) {
    const uint32_t vertexCount = static_cast<uint32_t>(m.positions.size());
    const uint32_t faceCount = static_cast<uint32_t>(m.faces.faces.size());
    bool seenNormals = false, seenTex = false, seenColors = false, seenMaterials = false;
    for (size_t i = 0; i < data.GetChildren(); ++i) {
        const XFileData& child = *data.GetChild(i);
        const Guid& type = child.GetType();
        XDataReader r(child.Lock());
        if (type == TID_D3DRMMeshNormals && !seenNormals) {
            seenNormals = true;
            m.normals = ReadVectors(r, "MeshNormals");
            m.normalFaces = ReadFaces(r, static_cast<uint32_t>(m.normals.size()), "MeshNormals");
            if (m.normalFaces.faces.size() != faceCount)
                Bad("MeshNormals gives " + std::to_string(m.normalFaces.faces.size()) + " faces for " +
                    std::to_string(faceCount));
            // Load finds a corner's normal at the same position within the matching normal face,
            // so differing corner counts would make it read another face's normals or run past the
            // list.
            for (uint32_t f = 0; f < faceCount; ++f)
                if (m.normalFaces.faces[f].count != m.faces.faces[f].count)
                    Bad("MeshNormals face " + std::to_string(f) +
                        " has another corner count than the mesh face");
            m.hasNormals = true;
        } else if (type == TID_D3DRMMeshTextureCoords && !seenTex) {
            seenTex = true;
            uint32_t count = r.ReadU32();
            if (count < vertexCount)
                Bad("MeshTextureCoords gives " + std::to_string(count) + " coordinates for " +
                    std::to_string(vertexCount) + " vertices");
            if (count > r.Remaining() / 8)
                Bad("MeshTextureCoords: more coordinates than the data holds");
            // Coordinates beyond vertexCount are accepted but not read.
            m.texCoords.resize(size_t{vertexCount} * 2);
            for (uint32_t v = 0; v < vertexCount; ++v) {
                m.texCoords[size_t{v} * 2] = r.ReadFloat();
                m.texCoords[size_t{v} * 2 + 1] = r.ReadFloat();
            }
        } else if (type == TID_D3DRMMeshVertexColors && !seenColors) {
            seenColors = true;
            uint32_t count = r.ReadU32();
            if (count > r.Remaining() / 20)
                Bad("MeshVertexColors: more colours than the data holds");
            // Entries name their vertex and may come in any order or leave some out, so all start
            // white. If a vertex is named twice, the later colour wins.
            m.colors.assign(vertexCount, 0xFFFFFFFFu);
            for (uint32_t c = 0; c < count; ++c) {
                uint32_t index = r.ReadU32();
                float cr = r.ReadFloat(), cg = r.ReadFloat(), cb = r.ReadFloat(), ca = r.ReadFloat();
                if (index >= vertexCount)
                    Bad("MeshVertexColors: vertex " + std::to_string(index) + " beyond " +
                        std::to_string(vertexCount) + " vertices");
                m.colors[index] = ToColor(cr, cg, cb, ca);
            }
            m.hasColors = true;
        } else if (type == TID_D3DRMMeshMaterialList && !seenMaterials) {
            seenMaterials = true;
            uint32_t materialCount = r.ReadU32();
            uint32_t indexCount = r.ReadU32();
            if (indexCount > r.Remaining() / 4)
                Bad("MeshMaterialList: more face indices than the data holds");
            std::vector<uint32_t> indices(indexCount);
            for (uint32_t& index : indices) {
                index = r.ReadU32();
                if (index >= materialCount)
                    Bad("MeshMaterialList: material " + std::to_string(index) + " beyond " +
                        std::to_string(materialCount) + " materials");
            }
            // GetType follows references, so a material defined elsewhere in the file and referred
            // to here counts like an inline one.
            for (size_t c = 0; c < child.GetChildren(); ++c)
                if (child.GetChild(c)->GetType() == TID_D3DRMMaterial)
                    m.materials.push_back(ReadMaterial(*child.GetChild(c)));
            // The indices were checked against materialCount, so this equality is what makes them
            // valid subscripts into m.materials.
            if (m.materials.size() != materialCount)
                Bad("MeshMaterialList names " + std::to_string(materialCount) + " materials but holds " +
                    std::to_string(m.materials.size()));
            // A short list gives its last entry to the remaining faces.
            m.faceMaterials.resize(faceCount);
            // Indices {0, 1} on four faces give 0, 1, 1, 1. Surplus entries are ignored, and an
            // empty list gives 0 throughout.
            for (uint32_t f = 0; f < faceCount; ++f)
                m.faceMaterials[f] = f < indexCount ? indices[f] : (indexCount ? indices[indexCount - 1] : 0);
        }
    }
}

void Load(const XFileData& data, uint32_t options, gfx::Device* device, MeshRef& mesh,
          std::vector<uint32_t>* adjacency, std::vector<ExtendedMaterial>* materials) {
    if (data.GetType() != TID_D3DRMMesh)
        Bad("the data object is not a mesh");
    Loaded m;
    XDataReader r(data.Lock());
    m.positions = ReadVectors(r, "Mesh");
    m.faces = ReadFaces(r, static_cast<uint32_t>(m.positions.size()), "Mesh");
    for (const Face& face : m.faces.faces)
        if (face.count < 3)
            Bad("Mesh: a face with fewer than three corners");
    ReadChildren(data, m);

    // Triangles as fans, corners as (file vertex, normal) pairs.
    const uint32_t vertexCount = static_cast<uint32_t>(m.positions.size());
    // Maps each output vertex to its file vertex. It starts as the identity and grows with each
    // split copy, in step with normalOf, whose UINT32_MAX means no normal has been met yet.
    std::vector<uint32_t> pointOf(m.positions.size());
    for (uint32_t v = 0; v < vertexCount; ++v)
        pointOf[v] = v;
    std::vector<uint32_t> normalOf(vertexCount, UINT32_MAX);
    std::unordered_map<uint64_t, uint32_t> splits;
    std::vector<uint32_t> triangles;
    std::vector<uint32_t> triangleMaterials;
    // Returns the output vertex for a corner. The first normal met claims the original vertex;
    // each other one gets a copy. With 8 vertices, if vertex 5 meets normal 2 and then 7, the
    // first stays at 5 and the second becomes vertex 8, with pointOf[8] = 5. Later corners with 5
    // and 7 find 8 again through splits. Normals are compared by index, so equal values under
    // different indices still split.
    auto corner = [&](uint32_t face, uint32_t c) {
        uint32_t p = m.faces.corners[m.faces.faces[face].first + c];
        if (!m.hasNormals)
            return p;
        uint32_t n = m.normalFaces.corners[m.normalFaces.faces[face].first + c];
        if (normalOf[p] == UINT32_MAX || normalOf[p] == n) {
            normalOf[p] = n;
            return p;
        }
        // The candidate index is the size before the push, which is where the copy lands. When the
        // pair is already known, emplace changes nothing and the stored index is returned.
        auto [it, added] = splits.emplace(uint64_t{p} << 32 | n, static_cast<uint32_t>(pointOf.size()));
        if (added) {
            pointOf.push_back(p);
            normalOf.push_back(n);
        }
        return it->second;
    };
    for (uint32_t f = 0; f < m.faces.faces.size(); ++f) {
        const uint32_t count = m.faces.faces[f].count;
        const uint32_t first = corner(f, 0);
        // Five corners give (0,1,2), (0,2,3) and (0,3,4): count - 2 triangles, all with the face's
        // winding and material.
        for (uint32_t c = 1; c + 1 < count; ++c) {
            triangles.push_back(first);
            triangles.push_back(corner(f, c));
            triangles.push_back(corner(f, c + 1));
            triangleMaterials.push_back(m.faceMaterials.empty() ? 0 : m.faceMaterials[f]);
        }
    }
    if (triangles.empty())
        Bad("Mesh without faces");

    uint32_t fvf = FVF_XYZ;
    if (m.hasNormals)
        fvf |= FVF_NORMAL;
    if (m.hasColors)
        fvf |= FVF_DIFFUSE;
    if (!m.texCoords.empty())
        fvf |= FVF_TEX1;
    const uint32_t outVertices = static_cast<uint32_t>(pointOf.size());
    const uint32_t outFaces = static_cast<uint32_t>(triangles.size() / 3);
    HResult hr = Mesh::CreateFVF(outFaces, outVertices, options, fvf, device, mesh.Out());
    // Any failure of CreateFVF reaches the caller as kResultInvalidData. 16-bit indices address
    // vertices 0 to 65535, hence the 65536 in the message.
    if (Failed(hr))
        Bad("cannot create a mesh of " + std::to_string(outFaces) + " faces and " +
            std::to_string(outVertices) + " vertices" +
            (outVertices > 65536 && !(options & MESH_32BIT) ? " with 16-bit indices" : ""));
    const uint32_t stride = mesh->GetNumBytesPerVertex();
    // A negative offset marks an element the layout lacks, and the copies below skip it.
    const int normalAt = mesh->ElementOffset(DECLUSAGE_NORMAL, 0);
    const int colorAt = mesh->ElementOffset(DECLUSAGE_COLOR, 0);
    const int texAt = mesh->ElementOffset(DECLUSAGE_TEXCOORD, 0);
    uint8_t* out = mesh->VertexData().data();
    for (uint32_t v = 0; v < outVertices; ++v) {
        uint8_t* vertex = out + size_t{v} * stride;
        // A split copy shares position, colour and texture coordinates with its file vertex, so
        // those use p; the normal is its own and uses v.
        const uint32_t p = pointOf[v];
        std::memcpy(vertex, &m.positions[p], 12);
        // A vertex that no face uses keeps UINT32_MAX even when the file has normals, and must not
        // index m.normals.
        if (normalAt >= 0 && normalOf[v] != UINT32_MAX)
            std::memcpy(vertex + normalAt, &m.normals[normalOf[v]], 12);
        if (colorAt >= 0)
            std::memcpy(vertex + colorAt, &m.colors[p], 4);
        if (texAt >= 0)
            std::memcpy(vertex + texAt, &m.texCoords[size_t{p} * 2], 8);
    }
    void* indexData = nullptr;
    mesh->LockIndexBuffer(0, &indexData);
    for (size_t i = 0; i < triangles.size(); ++i) {
        if (options & MESH_32BIT) {
            std::memcpy(static_cast<uint8_t*>(indexData) + i * 4, &triangles[i], 4);
        } else {
            // Lossless only while outVertices is at most 65536.
            uint16_t small = static_cast<uint16_t>(triangles[i]);
            std::memcpy(static_cast<uint8_t*>(indexData) + i * 2, &small, 2);
        }
    }
    mesh->UnlockIndexBuffer();
    uint32_t* attributes = nullptr;
    mesh->LockAttributeBuffer(0, &attributes);
    std::copy(triangleMaterials.begin(), triangleMaterials.end(), attributes);
    mesh->UnlockAttributeBuffer();
    if (adjacency) {
        adjacency->assign(size_t{outFaces} * 3, kNoAdjacentFace);
        // pointOf names one representative per file vertex, so triangles stay neighbours across an
        // edge whose vertices were split for their normals.
        mesh->ConvertPointRepsToAdjacency(pointOf.data(), adjacency->data());
    }
    if (materials)
        *materials = std::move(m.materials);
}

} // namespace

// The mesh stays in loaded until every step has succeeded, so *mesh is null after any failure.
// *error is written only by the two handlers, not on success or for a null mesh pointer.
HResult LoadMeshFromXof(const XFileData& data, uint32_t options, gfx::Device* device, Mesh** mesh,
                        std::vector<uint32_t>* adjacency, std::vector<ExtendedMaterial>* materials,
                        std::string* error) {
    if (!mesh)
        return kResultInvalidCall;
    *mesh = nullptr;
    try {
        MeshRef loaded;
        Load(data, options, device, loaded, adjacency, materials);
        *mesh = loaded.Detach();
        return kResultOk;
    } catch (const XFileError& e) {
        if (error)
            *error = e.what();
        return kResultInvalidData;
    } catch (const std::bad_alloc&) {
        if (error)
            *error = "X file: out of memory";
        return kResultOutOfMemory;
    }
}

} // namespace plat::mesh
