/*
 * Serialises a mesh and its materials into X-file bytes, in memory or on disk. SaveMeshToXMemory
 * checks its arguments, then drives one XWriter through nested Open and Close calls, with
 * WriteVectors and WriteFaces supplying the arrays. Text is appended at once, while binary numbers
 * wait in a pending run until the number type changes, an object opens or closes, a string comes
 * or the result is taken. Values must be issued in the member order of the templates, since a
 * number list does not say which member a value belongs to.
 */
#include "platform/mesh/x_mesh_writer.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "platform/mesh/x_tokenizer.h"
#include "platform/os/files.h"

namespace plat::mesh {

namespace {

// One writer interface over both forms: values are collected into runs of integers or floats,
// which the binary form writes as lists and the text form as separated numbers.
class XWriter {
public:
    explicit XWriter(bool binary) : m_binary(binary) {
        // The header is exactly 16 bytes. The newline of the text form already belongs to the
        // body, where it is white space; a binary body starts directly at byte 16.
        m_out = binary ? "xof 0303bin 0032" : "xof 0303txt 0032\n";
    }

    void Open(const std::string& templateName) {
        Flush();
        if (m_binary) {
            Token(XToken::Name);
            U32(static_cast<uint32_t>(templateName.size()));
            m_out += templateName;
            Token(XToken::OBrace);
        } else {
            Indent();
            m_out += templateName + " {\n";
        }
        ++m_depth;
    }

    void Close() {
        Flush();
        // The depth drops before the indent so that "}" lines up with its opening line. Each Open
        // needs one Close.
        --m_depth;
        if (m_binary) {
            Token(XToken::CBrace);
        } else {
            Indent();
            m_out += "}\n";
        }
    }

    // Text separators: values of one record are joined by ";" and records of an array by ",";
    // the end of an array adds another ";".
    void Int(uint32_t v, char separator = ';') {
        if (m_binary) {
            // At most one of the two runs holds values at any time; flushing the other first keeps
            // integers and floats in the order they were issued.
            if (m_floats.size())
                Flush();
            m_ints.push_back(v);
            return;
        }
        StartLine();
        char buffer[16];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
        m_out.append(buffer, r.ptr);
        m_out += separator;
    }

    void Float(float v, char separator = ';') {
        if (m_binary) {
            if (m_ints.size())
                Flush();
            m_floats.push_back(v);
            return;
        }
        StartLine();
        char buffer[32];
        // Without a precision, to_chars gives the shortest text that reads back as the same float,
        // so 1.0f becomes "1" and 0.1f becomes "0.1".
        auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
        m_out.append(buffer, r.ptr);
        m_out += separator;
    }

    void String(const std::string& text) {
        Flush();
        if (m_binary) {
            Token(XToken::String);
            U32(static_cast<uint32_t>(text.size()));
            m_out += text;
            // The binary tokenizer rejects a string that has no separator token right after its
            // characters.
            Token(XToken::Semicolon);
        } else {
            StartLine();
            m_out += '"' + text + "\";";
        }
    }

    // Ends a record or an array in the text form.
    void Separator(char c) {
        if (!m_binary)
            m_out += c;
    }
    void EndLine() {
        if (!m_binary && m_lineOpen) {
            m_out += '\n';
            m_lineOpen = false;
        }
    }

    std::string Take() {
        Flush();
        return std::move(m_out);
    }

private:
    void Token(XToken t) {
        uint16_t code = static_cast<uint16_t>(t);
        m_out.append(reinterpret_cast<const char*>(&code), 2);
    }
    void U32(uint32_t v) { m_out.append(reinterpret_cast<const char*>(&v), 4); }
    void Indent() { m_out.append(static_cast<size_t>(m_depth), ' '); }
    void StartLine() {
        if (!m_lineOpen) {
            Indent();
            m_lineOpen = true;
        }
    }
    void Flush() {
        EndLine();
        if (!m_binary)
            return;
        if (!m_ints.empty()) {
            Token(XToken::IntegerList);
            U32(static_cast<uint32_t>(m_ints.size()));
            m_out.append(reinterpret_cast<const char*>(m_ints.data()), m_ints.size() * 4);
            m_ints.clear();
        }
        if (!m_floats.empty()) {
            Token(XToken::FloatList);
            U32(static_cast<uint32_t>(m_floats.size()));
            m_out.append(reinterpret_cast<const char*>(m_floats.data()), m_floats.size() * 4);
            m_floats.clear();
        }
    }

    bool m_binary;
    std::string m_out;
    std::vector<uint32_t> m_ints;
    std::vector<float> m_floats;
    int m_depth = 0;
    // True from a line's first value until its newline, so that StartLine indents once per line.
    bool m_lineOpen = false;
};

// Each value gets its own ";" and the record one more separator: 1, 2, 3 gives "1;2;3;," inside an
// array and "1;2;3;;" at its end. A lone record, such as a colour, passes last as true.
void WriteFloats(XWriter& w, const float* values, int count, bool last) {
    for (int i = 0; i < count; ++i)
        w.Float(values[i]);
    w.Separator(last ? ';' : ',');
    w.EndLine();
}

// Writes each triangle as its corner count and three indices: "3;0,1,2;," or, for the last,
// "3;0,1,2;;". In binary the face count joins the same integer list, so one triangle gives 1, 3,
// 0, 1, 2.
void WriteFaces(XWriter& w, const Mesh& mesh) {
    const uint32_t faces = mesh.GetNumFaces();
    w.Int(faces);
    w.EndLine();
    for (uint32_t f = 0; f < faces; ++f) {
        w.Int(3);
        w.Int(mesh.GetIndex(f, 0), ',');
        w.Int(mesh.GetIndex(f, 1), ',');
        w.Int(mesh.GetIndex(f, 2));
        w.Separator(f + 1 == faces ? ';' : ',');
        w.EndLine();
    }
}

// components may be at most 3, the size of the local array. offset is in bytes: with 32 bytes per
// vertex and offset 12, vertex 2 is read from byte 76. Copying avoids reading floats through a
// possibly misaligned pointer.
void WriteVectors(XWriter& w, const Mesh& mesh, int offset, int components) {
    const uint32_t count = mesh.GetNumVertices();
    w.Int(count);
    w.EndLine();
    for (uint32_t v = 0; v < count; ++v) {
        float values[3];
        std::memcpy(values, mesh.VertexData().data() + size_t{v} * mesh.GetNumBytesPerVertex() + offset,
                    static_cast<size_t>(components) * 4);
        WriteFloats(w, values, components, v + 1 == count);
    }
}

} // namespace

HResult SaveMeshToXMemory(const Mesh* mesh, const ExtendedMaterial* materials, uint32_t materialCount,
                          uint32_t format, std::string* out) {
    if (!mesh || !out || (materialCount > 0 && !materials) ||
        (format != XFILE_FORMAT_BINARY && format != XFILE_FORMAT_TEXT))
        return kResultInvalidCall;
    uint8_t type = 0;
    if (mesh->ElementOffset(DECLUSAGE_POSITION, 0, &type) < 0 || type != DECLTYPE_FLOAT3)
        return kResultInvalidCall;
    if (!mesh->IndicesValid())
        return kResultInvalidData;
    if (materialCount > 0)
        for (uint32_t a : mesh->Attributes())
            if (a >= materialCount)
                return kResultInvalidCall;
    const int position = mesh->ElementOffset(DECLUSAGE_POSITION, 0);
    const int normal = mesh->ElementOffset(DECLUSAGE_NORMAL, 0, &type);
    // The type counts only when the element exists. An element of another type is left out of the
    // file without an error.
    const bool hasNormal = normal >= 0 && type == DECLTYPE_FLOAT3;
    const int tex = mesh->ElementOffset(DECLUSAGE_TEXCOORD, 0, &type);
    const bool hasTex = tex >= 0 && type == DECLTYPE_FLOAT2;
    const int color = mesh->ElementOffset(DECLUSAGE_COLOR, 0, &type);
    const bool hasColor = color >= 0 && type == DECLTYPE_D3DCOLOR;

    XWriter w(format == XFILE_FORMAT_BINARY);
    w.Open("Mesh");
    WriteVectors(w, *mesh, position, 3);
    WriteFaces(w, *mesh);
    if (hasNormal) {
        w.Open("MeshNormals");
        WriteVectors(w, *mesh, normal, 3);
        // Normals are stored per vertex, so their faces repeat the mesh's own indices.
        WriteFaces(w, *mesh);
        w.Close();
    }
    if (hasTex) {
        w.Open("MeshTextureCoords");
        WriteVectors(w, *mesh, tex, 2);
        w.Close();
    }
    if (hasColor) {
        w.Open("MeshVertexColors");
        const uint32_t count = mesh->GetNumVertices();
        w.Int(count);
        w.EndLine();
        for (uint32_t v = 0; v < count; ++v) {
            uint32_t c;
            std::memcpy(&c, mesh->VertexData().data() + size_t{v} * mesh->GetNumBytesPerVertex() + color, 4);
            w.Int(v);
            // Unpacks alpha, red, green, blue from high byte to low and reorders them: 0xFF804020
            // gives about 0.502, 0.251, 0.125, 1.
            const float rgba[4] = {(c >> 16 & 255) / 255.0f, (c >> 8 & 255) / 255.0f, (c & 255) / 255.0f,
                                   (c >> 24 & 255) / 255.0f};
            for (float f : rgba)
                w.Float(f);
            // Ends the nested colour first, then the indexed record: "0;1;0;0;1;;," inside the
            // array and ";;;" at its end.
            w.Separator(';');
            w.Separator(v + 1 == count ? ';' : ',');
            w.EndLine();
        }
        w.Close();
    }
    if (materialCount > 0) {
        w.Open("MeshMaterialList");
        w.Int(materialCount);
        w.Int(mesh->GetNumFaces());
        w.EndLine();
        const auto attributes = mesh->Attributes();
        for (size_t f = 0; f < attributes.size(); ++f) {
            w.Int(attributes[f], f + 1 == attributes.size() ? ';' : ',');
            w.EndLine();
        }
        w.Separator(';');
        w.EndLine();
        for (uint32_t i = 0; i < materialCount; ++i) {
            const Material& m = materials[i].material;
            w.Open("Material");
            const float face[4] = {m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a};
            // In binary, the values from here to emissive join into one list of 4 + 1 + 3 + 3 = 11
            // floats.
            WriteFloats(w, face, 4, true);
            w.Float(m.power);
            w.EndLine();
            const float specular[3] = {m.specular.r, m.specular.g, m.specular.b};
            WriteFloats(w, specular, 3, true);
            const float emissive[3] = {m.emissive.r, m.emissive.g, m.emissive.b};
            WriteFloats(w, emissive, 3, true);
            if (!materials[i].textureFilename.empty()) {
                w.Open("TextureFilename");
                w.String(materials[i].textureFilename);
                w.Close();
            }
            w.Close();
        }
        w.Close();
    }
    w.Close();
    *out = w.Take();
    return kResultOk;
}

HResult SaveMeshToX(const std::string& path, const Mesh* mesh, const uint32_t*,
                    const ExtendedMaterial* materials, uint32_t materialCount, uint32_t format) {
    std::string bytes;
    // The bytes are built in full first, so a rejected mesh leaves an existing file untouched.
    HResult hr = SaveMeshToXMemory(mesh, materials, materialCount, format, &bytes);
    if (Failed(hr))
        return hr;
    // A temporary file replaces the old one only when every byte is written.
    int error = 0;
    return plat::os::WriteFileReplacing(path, bytes.data(), bytes.size(), error) ? kResultOk : kResultFail;
}

} // namespace plat::mesh
