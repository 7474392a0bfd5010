#pragma once
// Template definitions of the X-file format: the layout of a data object's values and which
// child objects it may hold. The registry knows the standard templates and learns those that a
// file or a caller declares.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mesh/guid.h"

namespace plat::mesh {

enum class XPrimitive : uint8_t {
    None, // the member is of another template's type
    Word,
    Dword,
    Float,
    Double,
    Char,
    Uchar,
    Sword,
    Sdword,
    String,
};

// An array bound: a constant or the name of an earlier member holding the count.
struct XArrayDimension {
    uint32_t constant = 0;
    std::string memberName;
};

struct XTemplateMember {
    XPrimitive primitive = XPrimitive::None;
    std::string typeName; // the template name when primitive is None
    std::string name;
    std::vector<XArrayDimension> dimensions; // empty for a single value
};

struct XTemplate {
    enum class Children : uint8_t { Closed, Open, Restricted };
    std::string name;
    Guid guid;
    std::vector<XTemplateMember> members;
    Children children = Children::Closed;
    std::vector<std::string> allowedChildren; // for Restricted
};

// Template names are matched without regard to case, as primitive type names are: exporters
// write "TextureFileName" as well as "TextureFilename".
struct XNameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

class XTemplateRegistry {
public:
    XTemplateRegistry();

    // A later definition of the same name (in any case) replaces the earlier one.
    void Add(XTemplate definition);
    const XTemplate* Find(std::string_view name) const;
    const XTemplate* Find(const Guid& guid) const;
    size_t Size() const { return m_byName.size(); }

private:
    std::map<std::string, std::shared_ptr<const XTemplate>, XNameLess> m_byName;
};

// Template identifiers of the standard templates.
extern const Guid TID_D3DRMHeader;
extern const Guid TID_D3DRMFrame;
extern const Guid TID_D3DRMFrameTransformMatrix;
extern const Guid TID_D3DRMMesh;
extern const Guid TID_D3DRMMeshNormals;
extern const Guid TID_D3DRMMeshTextureCoords;
extern const Guid TID_D3DRMMeshVertexColors;
extern const Guid TID_D3DRMMeshMaterialList;
extern const Guid TID_D3DRMMaterial;
extern const Guid TID_D3DRMTextureFilename;
extern const Guid TID_D3DRMAnimationSet;
extern const Guid TID_D3DRMAnimation;
extern const Guid TID_D3DRMAnimationKey;
extern const Guid TID_D3DRMAnimationOptions;

// The definitions of the standard templates, in text form, as RegisterTemplates accepts them.
std::string_view StandardTemplateText();

} // namespace plat::mesh
