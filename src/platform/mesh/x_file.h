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
    const Guid& GetType() const { return Target().type_; }
    const std::string& GetTemplateName() const { return Target().templateName_; }
    const std::string& GetName() const { return target_ || !reference_ ? Target().name_ : name_; }
    size_t GetChildren() const { return Target().children_.size(); }
    const XFileData* GetChild(size_t index) const;
    std::span<const uint8_t> Lock() const { return Target().data_; }
    void Unlock() const {}
    const std::vector<std::string>& GetStrings() const { return Target().strings_; }

    bool IsReference() const { return reference_; }
    // A reference to a name the file does not hold answers a null type and no data.
    bool IsResolved() const { return !reference_ || target_ != nullptr; }

private:
    friend class XFileParser;
    const XFileData& Target() const { return target_ ? *target_ : *this; }

    std::string templateName_;
    std::string name_;
    Guid type_;
    std::vector<uint8_t> data_;
    std::vector<std::string> strings_;
    std::vector<std::unique_ptr<XFileData>> children_;
    bool reference_ = false;
    const XFileData* target_ = nullptr;
};

class XFileEnumObject {
public:
    size_t GetChildren() const { return objects_.size(); }
    const XFileData* GetChild(size_t index) const {
        return index < objects_.size() ? objects_[index].get() : nullptr;
    }
    bool IsBinary() const { return binary_; }

private:
    friend class XFileParser;
    std::vector<std::unique_ptr<XFileData>> objects_;
    bool binary_ = false;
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

    const XTemplateRegistry& Templates() const { return templates_; }

private:
    XTemplateRegistry templates_;
};

// Bounds-checked sequential reading of a data object's raw data.
class XDataReader {
public:
    explicit XDataReader(std::span<const uint8_t> data) : data_(data) {}
    uint32_t ReadU32();
    uint16_t ReadU16();
    float ReadFloat();
    size_t Remaining() const { return data_.size() - at_; }
    void Skip(size_t bytes);

private:
    void Need(size_t bytes) const;
    std::span<const uint8_t> data_;
    size_t at_ = 0;
};

} // namespace plat::mesh
