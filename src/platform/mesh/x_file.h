#pragma once
// Reading X files: the parser object knows the templates, and an
// enumeration over one file's bytes gives its top-level data objects, each with its template
// identifier, name, raw data and children. Text, binary and both MSZIP-compressed forms are read.
//
// Raw data packs the values in template order: WORD/SWORD 2 bytes, DWORD/SDWORD 4, FLOAT 4
// (64-bit file floats are narrowed), DOUBLE 8, CHAR/UCHAR 1, and a string as the 32-bit index of
// the text in GetStrings().
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mesh/guid.h"
#include "platform/mesh/result_codes.h"
#include "platform/mesh/x_template.h"

namespace plat::mesh {

class XFileData {
public:
    // For a reference these answer for the object referred to.
    const Guid& GetType() const { return Target().m_type; }
    const std::string& GetTemplateName() const { return Target().m_templateName; }
    const std::string& GetName() const { return m_target || !m_reference ? Target().m_name : m_name; }
    size_t GetChildren() const { return Target().m_children.size(); }
    const XFileData* GetChild(size_t index) const;
    std::span<const uint8_t> Lock() const { return Target().m_data; }
    void Unlock() const {}
    const std::vector<std::string>& GetStrings() const { return Target().m_strings; }

    bool IsReference() const { return m_reference; }
    // A reference to a name the file does not hold answers a null type and no data.
    bool IsResolved() const { return !m_reference || m_target != nullptr; }

private:
    friend class XFileParser;
    const XFileData& Target() const { return m_target ? *m_target : *this; }

    std::string m_templateName;
    std::string m_name;
    Guid m_type;
    std::vector<uint8_t> m_data;
    std::vector<std::string> m_strings;
    std::vector<std::unique_ptr<XFileData>> m_children;
    bool m_reference = false;
    const XFileData* m_target = nullptr;
};

class XFileEnumObject {
public:
    size_t GetChildren() const { return m_objects.size(); }
    const XFileData* GetChild(size_t index) const {
        return index < m_objects.size() ? m_objects[index].get() : nullptr;
    }
    bool IsBinary() const { return m_binary; }

private:
    friend class XFileParser;
    std::vector<std::unique_ptr<XFileData>> m_objects;
    bool m_binary = false;
};

class XFile {
public:
    // Adds the templates declared in an X file (text, binary or compressed). Throws XFileError.
    void RegisterTemplates(std::string_view file);
    void RegisterStandardTemplates();

    // Parses a whole file held in memory. Throws XFileError for anything it cannot accept; the
    // templates a file declares are used for that file only.
    std::unique_ptr<XFileEnumObject> CreateEnumObject(std::string_view file) const;
    // The same without exceptions: kResultInvalidData with the reason in *error when given.
    HResult CreateEnumObject(std::string_view file, std::unique_ptr<XFileEnumObject>* out,
                             std::string* error) const;

    const XTemplateRegistry& Templates() const { return m_templates; }

private:
    XTemplateRegistry m_templates;
};

// Bounds-checked sequential reading of a data object's raw data.
class XDataReader {
public:
    explicit XDataReader(std::span<const uint8_t> data) : m_data(data) {}
    uint32_t ReadU32();
    uint16_t ReadU16();
    float ReadFloat();
    size_t Remaining() const { return m_data.size() - m_at; }
    void Skip(size_t bytes);

private:
    void Need(size_t bytes) const;
    std::span<const uint8_t> m_data;
    size_t m_at = 0;
};

} // namespace plat::mesh
