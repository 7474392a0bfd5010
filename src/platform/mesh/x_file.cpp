/*
 * Reads X files, text or binary, plain or compressed, into a tree of data objects whose values are
 * packed into byte arrays. The header picks the form; then a parser, built for one file, collects
 * templates as they appear and reads each object by the template it names, so a template must come
 * before its objects. References are tied to their targets once the whole file is read. XFile
 * keeps registered templates and hands a copy to each parser, and XDataReader walks an object's
 * packed bytes with bounds checks.
 */
#include "platform/mesh/x_file.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/mesh/mszip.h"
#include "platform/mesh/x_file_error.h"
#include "platform/mesh/x_tokenizer.h"

namespace plat::mesh {

namespace {
// Nesting limits keep hostile files from exhausting the stack.
constexpr int kMaxObjectDepth = 128;
// A template may name itself as a member type, and Compile accepts that. Reading such an object
// goes one level deeper per nesting, and ReadMembers throws once the depth passes this limit.
constexpr int kMaxTemplateDepth = 32;

// What remains of a file once its header is decoded. text views either the caller's bytes or
// storage, so both must stay alive while a parser reads from it.
struct Body {
    std::string storage; // inflated bytes of a compressed file
    std::string_view text;
    bool binary = false;
    int floatBytes = 4;
};

// The header is four fields of four characters: signature, version, format and float size. "xof
// 0303txt 0032" therefore means plain text with 4-byte floats. Any minor version made of two
// digits is accepted, and the float size is checked for text files too.
Body ReadHeader(std::string_view file) {
    if (file.size() < 16)
        throw XFileError("file shorter than its header");
    if (file.substr(0, 4) != "xof ")
        throw XFileError("missing \"xof \" signature");
    std::string_view version = file.substr(4, 4);
    if (version.substr(0, 2) != "03" || version[2] < '0' || version[2] > '9' || version[3] < '0' ||
        version[3] > '9')
        throw XFileError("unsupported version \"" + std::string(version) + "\"");
    std::string_view format = file.substr(8, 4);
    std::string_view floats = file.substr(12, 4);
    Body body;
    if (floats == "0032")
        body.floatBytes = 4;
    else if (floats == "0064")
        body.floatBytes = 8;
    else
        throw XFileError("unsupported float size \"" + std::string(floats) + "\"");
    std::string_view rest = file.substr(16);
    if (format == "txt ") {
        body.text = rest;
    } else if (format == "bin ") {
        body.text = rest;
        body.binary = true;
    } else if (format == "tzip" || format == "bzip") {
        // The string must be in its final place before text is pointed at it. Past this step the
        // parser sees no difference between a compressed and a plain file.
        body.storage = InflateMsZip(rest);
        body.text = body.storage;
        body.binary = format == "bzip";
    } else {
        throw XFileError("unsupported format \"" + std::string(format) + "\"");
    }
    return body;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

XPrimitive PrimitiveFromToken(XToken kind) {
    switch (kind) {
    case XToken::Word:
        return XPrimitive::Word;
    case XToken::Dword:
        return XPrimitive::Dword;
    case XToken::Float:
        return XPrimitive::Float;
    case XToken::Double:
        return XPrimitive::Double;
    case XToken::Char:
        return XPrimitive::Char;
    case XToken::Uchar:
        return XPrimitive::Uchar;
    case XToken::Sword:
        return XPrimitive::Sword;
    case XToken::Sdword:
        return XPrimitive::Sdword;
    case XToken::Lpstr:
    case XToken::Unicode:
    case XToken::Cstring:
        return XPrimitive::String;
    default:
        return XPrimitive::None;
    }
}

// Lets a primitive spelled as an ordinary name, in any letter case, count as one. None is no error
// here: ParseTemplate then takes the name as that of a nested template.
XPrimitive PrimitiveFromName(std::string_view name) {
    static const std::pair<const char*, XPrimitive> table[] = {
        {"WORD", XPrimitive::Word},      {"DWORD", XPrimitive::Dword},  {"FLOAT", XPrimitive::Float},
        {"DOUBLE", XPrimitive::Double},  {"CHAR", XPrimitive::Char},    {"UCHAR", XPrimitive::Uchar},
        {"BYTE", XPrimitive::Uchar},     {"SWORD", XPrimitive::Sword},  {"SDWORD", XPrimitive::Sdword},
        {"STRING", XPrimitive::String},  {"LPSTR", XPrimitive::String}, {"CSTRING", XPrimitive::String},
        {"UNICODE", XPrimitive::String},
    };
    for (const auto& [text, primitive] : table)
        if (EqualsNoCase(name, text))
            return primitive;
    return XPrimitive::None;
}
} // namespace

// Recursive-descent parser for one body. Besides the token position its methods share a pending
// number list: one binary list token may hold the values of several members, so its unread rest
// waits in m_list, and the number readers drain it before they ask the tokenizer for more. Errors
// leave as XFileError and end the parse, so the parser is not meant to be used again afterwards.
class XFileParser {
public:
    XFileParser(const Body& body, XTemplateRegistry templates)
        : m_tok(body.text, body.binary, body.floatBytes), m_templates(std::move(templates)) {}

    std::unique_ptr<XFileEnumObject> ParseFile() {
        auto result = std::make_unique<XFileEnumObject>();
        result->m_binary = m_tok.IsBinary();
        for (;;) {
            const XTokenValue& t = m_tok.Peek();
            if (t.kind == XToken::End)
                break;
            if (t.kind == XToken::Template) {
                m_tok.Next();
                m_templates.Add(ParseTemplate());
                // Compiled templates are keyed by the address of their definition and point at one
                // another, so the cache is emptied when the registry changes and refilled on
                // demand.
                m_compiled.clear();
            } else if (t.kind == XToken::Name) {
                // A null result means the object's template is unknown; its body has been passed
                // over and parsing goes on behind it.
                if (auto object = ParseObject(0))
                    result->m_objects.push_back(std::move(object));
            } else if (t.kind == XToken::Semicolon || t.kind == XToken::Comma) {
                m_tok.Next();
            } else {
                Fail(std::string("unexpected ") + XTokenizer::Describe(t.kind) + " at the top level",
                     t.offset);
            }
        }
        // References may name objects further down the file, so they can be looked up only now
        // that the tree is complete.
        Resolve(*result);
        return result;
    }

    const XTemplateRegistry& Templates() const { return m_templates; }

private:
    // Token offsets count from the end of the 16-byte header, so offset 100 is reported as byte
    // 116. For a compressed file this is a position in the inflated data, not in the file on disk.
    [[noreturn]] void Fail(const std::string& what, size_t offset) const {
        throw XFileError(what + " at byte " + std::to_string(offset + 16));
    }

    XTokenValue Expect(XToken kind, const char* context) {
        XTokenValue t = m_tok.Next();
        if (t.kind != kind)
            Fail(std::string("expected ") + XTokenizer::Describe(kind) + " " + context + ", found " +
                     XTokenizer::Describe(t.kind),
                 t.offset);
        return t;
    }

    // --- templates ---

    XTemplate ParseTemplate() {
        // The word "template" is already consumed. Members are read until a closing brace or a
        // bracketed restriction, and the restriction must come last because a closing brace has to
        // follow it.
        XTemplate def;
        def.name = std::string(Expect(XToken::Name, "after 'template'").text);
        Expect(XToken::OBrace, "in a template");
        def.guid = Expect(XToken::Guid, "in a template").guid;
        for (;;) {
            XTokenValue t = m_tok.Next();
            if (t.kind == XToken::CBrace)
                return def;
            if (t.kind == XToken::OBracket) {
                ParseRestriction(def);
                Expect(XToken::CBrace, "after a template's restriction");
                return def;
            }
            // For example "array Vector points[nPoints];" gives a member with typeName Vector,
            // name points and one dimension whose memberName is nPoints. The name is optional, but
            // an array needs at least one dimension.
            XTemplateMember member;
            bool array = t.kind == XToken::Array || (t.kind == XToken::Name && EqualsNoCase(t.text, "array"));
            if (array)
                t = m_tok.Next();
            if (t.kind == XToken::Name) {
                member.primitive = PrimitiveFromName(t.text);
                if (member.primitive == XPrimitive::None)
                    member.typeName = std::string(t.text);
            } else {
                member.primitive = PrimitiveFromToken(t.kind);
                if (member.primitive == XPrimitive::None)
                    Fail(std::string("unexpected ") + XTokenizer::Describe(t.kind) + " in template " +
                             def.name,
                         t.offset);
            }
            if (m_tok.Peek().kind == XToken::Name)
                member.name = std::string(m_tok.Next().text);
            if (array) {
                while (m_tok.Peek().kind == XToken::OBracket) {
                    m_tok.Next();
                    XTokenValue d = m_tok.Next();
                    XArrayDimension dim;
                    // A size is either a number that fits 32 bits or the name of a member. Whether
                    // that member exists is checked later, in Compile, when an object first uses
                    // the template.
                    if (d.kind == XToken::Integer && d.integer >= 0 && d.integer <= UINT32_MAX)
                        dim.constant = static_cast<uint32_t>(d.integer);
                    else if (d.kind == XToken::Name)
                        dim.memberName = std::string(d.text);
                    else
                        Fail("bad array size in template " + def.name, d.offset);
                    Expect(XToken::CBracket, "after an array size");
                    member.dimensions.push_back(dim);
                }
                if (member.dimensions.empty())
                    Fail("array without size in template " + def.name, t.offset);
            }
            Expect(XToken::Semicolon, "after a template member");
            def.members.push_back(std::move(member));
        }
    }

    // Called after the opening bracket. A run of dots makes the template open to any child;
    // otherwise the names listed are recorded as allowed children, while GUIDs and commas are
    // passed over. A template without brackets never gets here and keeps the default of XTemplate.
    void ParseRestriction(XTemplate& def) {
        if (m_tok.Peek().kind == XToken::Dot) {
            while (m_tok.Peek().kind == XToken::Dot)
                m_tok.Next();
            Expect(XToken::CBracket, "after '...'");
            def.children = XTemplate::Children::Open;
            return;
        }
        def.children = XTemplate::Children::Restricted;
        for (;;) {
            XTokenValue t = m_tok.Next();
            if (t.kind == XToken::CBracket)
                return;
            if (t.kind == XToken::Name)
                def.allowedChildren.emplace_back(t.text);
            else if (t.kind != XToken::Guid && t.kind != XToken::Comma)
                Fail("bad restriction in template " + def.name, t.offset);
        }
    }

    // --- values ---

    void SkipSeparators() { m_tok.SkipSeparators(); }

    // Hands out one value of the pending list and answers false when none is left, which tells the
    // caller to fetch a new token. Floats take the width given in the header, integers 4 bytes.
    // The bytes are copied with memcpy because a list may start at an unaligned address. Only the
    // output that matches wantFloat is written.
    bool TakeFromList(bool wantFloat, double& real, uint32_t& integer) {
        if (m_listLeft == 0)
            return false;
        if (m_listIsFloat != wantFloat)
            Fail(wantFloat ? "integer where a float belongs" : "float where an integer belongs",
                 m_listOffset);
        if (m_listIsFloat) {
            if (m_tok.FloatBytes() == 8) {
                std::memcpy(&real, m_list, 8);
                m_list += 8;
            } else {
                float f;
                std::memcpy(&f, m_list, 4);
                real = f;
                m_list += 4;
            }
        } else {
            std::memcpy(&integer, m_list, 4);
            m_list += 4;
        }
        --m_listLeft;
        return true;
    }

    // Tries the pending list, then the tokenizer's quick path for text, then a general token. A
    // list token is only stored, and the next pass takes its first value, so an empty list is
    // simply passed over. Negative numbers wrap to 32 bits: -1 comes back as 4294967295.
    uint32_t NextInteger() {
        double unused;
        uint32_t value = 0;
        for (;;) {
            if (TakeFromList(false, unused, value))
                return value;
            SkipSeparators();
            int64_t fast;
            if (m_tok.ReadTextInteger(fast))
                return static_cast<uint32_t>(fast);
            XTokenValue t = m_tok.Next();
            if (t.kind == XToken::Integer)
                return static_cast<uint32_t>(t.integer);
            if (t.kind == XToken::IntegerList) {
                StartList(t, false);
                continue;
            }
            Fail(std::string("expected an integer, found ") + XTokenizer::Describe(t.kind), t.offset);
        }
    }

    // Works like NextInteger, but for floats, and always answers a double, whatever width the file
    // stores.
    double NextReal() {
        double value = 0;
        uint32_t unused;
        for (;;) {
            if (TakeFromList(true, value, unused))
                return value;
            SkipSeparators();
            if (m_tok.ReadTextReal(value))
                return value;
            XTokenValue t = m_tok.Next();
            if (t.kind == XToken::Real)
                return t.real;
            // A single whole number may stand where a float belongs, such as 1 for 1.0. A binary
            // integer list may not: it ends in an error here or in TakeFromList.
            if (t.kind == XToken::Integer)
                return t.real;
            if (t.kind == XToken::FloatList) {
                StartList(t, true);
                continue;
            }
            Fail(std::string("expected a number, found ") + XTokenizer::Describe(t.kind), t.offset);
        }
    }

    // Strings do not come out of number lists, so numbers still pending here mean that the file's
    // values do not fit the template.
    std::string_view NextString() {
        if (m_listLeft > 0)
            Fail("number where a string belongs", m_listOffset);
        SkipSeparators();
        XTokenValue t = m_tok.Next();
        if (t.kind != XToken::String)
            Fail(std::string("expected a string, found ") + XTokenizer::Describe(t.kind), t.offset);
        return t.text;
    }

    // Replaces the pending list without looking at the old one, so it may be called only when
    // m_listLeft is 0. NextInteger and NextReal ensure this by calling TakeFromList first. The
    // values are not copied: m_list points at the token's own bytes.
    void StartList(const XTokenValue& t, bool isFloat) {
        m_list = t.list;
        m_listLeft = t.count;
        m_listIsFloat = isFloat;
        m_listOffset = t.offset;
    }

    // Values are packed without padding, in the machine's byte order, so a dword that follows a
    // word starts at offset 2. XDataReader relies on this layout.
    template <typename T> static void Append(std::vector<uint8_t>& data, T value) {
        size_t at = data.size();
        data.resize(at + sizeof(T));
        std::memcpy(data.data() + at, &value, sizeof(T));
    }

    // Appends one value to the object's data. Integers are also returned, because a later array
    // may take its length from them; floats and strings return 0.
    uint32_t ReadPrimitive(XPrimitive primitive, XFileData& object) {
        switch (primitive) {
        case XPrimitive::Word:
        case XPrimitive::Sword: {
            uint32_t v = NextInteger();
            Append(object.m_data, static_cast<uint16_t>(v));
            return v;
        }
        case XPrimitive::Dword:
        case XPrimitive::Sdword: {
            uint32_t v = NextInteger();
            Append(object.m_data, v);
            return v;
        }
        case XPrimitive::Char:
        case XPrimitive::Uchar: {
            uint32_t v = NextInteger();
            Append(object.m_data, static_cast<uint8_t>(v));
            return v;
        }
        case XPrimitive::Float:
            Append(object.m_data, static_cast<float>(NextReal()));
            return 0;
        case XPrimitive::Double:
            Append(object.m_data, NextReal());
            return 0;
        case XPrimitive::String:
            // A string lies outside the packed data, which holds only its 32-bit index. The index
            // is taken before the string is added, so the first string gets 0.
            Append(object.m_data, static_cast<uint32_t>(object.m_strings.size()));
            object.m_strings.emplace_back(NextString());
            return 0;
        case XPrimitive::None:
            break;
        }
        return 0;
    }

    // Templates are prepared once per file: nested types looked up, array sizes tied to the
    // member that holds them, and runs of plain numbers recognised so they can be copied whole.
    struct Compiled;
    struct CompiledMember {
        XPrimitive primitive = XPrimitive::None;
        const Compiled* nested = nullptr;
        std::string name;
        // One entry per dimension. The index is -1 for a constant size, otherwise it points at an
        // earlier member of the same template.
        std::vector<std::pair<uint32_t, int>> dimensions; // constant, or index of the count member
        bool keepsCount = false;
    };
    // A template made ready for reading. flat and flatCount let an array of small structures be
    // read as one run of numbers, and holdsValues lets ReadMembers pass over structures without
    // content.
    struct Compiled {
        const XTemplate* def = nullptr;
        std::vector<CompiledMember> members;
        XPrimitive flat = XPrimitive::None; // all members this one plain type, no arrays
        uint32_t flatCount = 0;
        bool holdsValues = true; // false when no member ever reads a value
    };

    const Compiled& Compile(const XTemplate& def, size_t offset) {
        auto it = m_compiled.find(&def);
        if (it != m_compiled.end())
            return *it->second;
        auto owned = std::make_unique<Compiled>();
        Compiled& c = *owned;
        // Entered in the map before its members are looked at, so a template that nests itself
        // finds this entry instead of recursing forever. The object lives on the heap, so its
        // address stays good while nested calls add more entries.
        m_compiled.emplace(&def, std::move(owned));
        c.def = &def;
        for (size_t i = 0; i < def.members.size(); ++i) {
            const XTemplateMember& m = def.members[i];
            CompiledMember cm;
            cm.primitive = m.primitive;
            cm.name = m.name;
            if (m.primitive == XPrimitive::None) {
                const XTemplate* nested = m_templates.Find(m.typeName);
                if (!nested)
                    Fail("unknown template " + m.typeName + " in " + def.name, offset);
                cm.nested = &Compile(*nested, offset);
            }
            for (const XArrayDimension& dim : m.dimensions) {
                int index = -1;
                if (!dim.memberName.empty()) {
                    // Only earlier members without dimensions qualify: the count must already have
                    // been read when the array's turn comes. If two of them share the name, the
                    // later one wins.
                    for (size_t j = 0; j < i; ++j)
                        if (def.members[j].name == dim.memberName && def.members[j].dimensions.empty())
                            index = static_cast<int>(j);
                    if (index < 0)
                        Fail("array size " + dim.memberName + " is not a member of " + def.name, offset);
                }
                cm.dimensions.emplace_back(dim.constant, index);
            }
            c.members.push_back(std::move(cm));
        }
        for (CompiledMember& cm : c.members)
            for (auto& [constant, index] : cm.dimensions)
                if (index >= 0)
                    c.members[static_cast<size_t>(index)].keepsCount = true;
        // Starts from the first member's type and gives up at the first array, string or differing
        // type. A template of three floats becomes flat Float with flatCount 3, so an array of 100
        // of them is read as one run of 300 floats.
        c.flat = c.members.empty() ? XPrimitive::None : c.members[0].primitive;
        for (const CompiledMember& cm : c.members)
            if (cm.primitive != c.flat || !cm.dimensions.empty() || cm.primitive == XPrimitive::String)
                c.flat = XPrimitive::None;
        c.flatCount = c.flat == XPrimitive::None ? 0 : static_cast<uint32_t>(c.members.size());
        // A template that reads nothing would let nested arrays of it spin without using input.
        c.holdsValues = false;
        // A template nested in itself counts as holding values, so reading it descends to the
        // depth limit and fails there instead of being passed over.
        for (const CompiledMember& cm : c.members)
            if (!cm.nested || cm.nested == &c || cm.nested->holdsValues)
                c.holdsValues = true;
        return c;
    }

    // n floats in a row, copied straight out of binary lists where they can be.
    void ReadFloats(uint64_t n, XFileData& object) {
        // A list becomes pending only once a single value has been asked for. For 300 floats in
        // one fresh list, NextReal takes the first and the next pass copies the other 299 in one
        // block. Text and 8-byte floats go through NextReal one by one, which also reports a list
        // of the wrong type.
        while (n > 0) {
            if (m_listLeft > 0 && m_listIsFloat && m_tok.FloatBytes() == 4) {
                uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(n, m_listLeft));
                size_t at = object.m_data.size();
                object.m_data.resize(at + size_t{k} * 4);
                std::memcpy(object.m_data.data() + at, m_list, size_t{k} * 4);
                m_list += size_t{k} * 4;
                m_listLeft -= k;
                n -= k;
            } else {
                Append(object.m_data, static_cast<float>(NextReal()));
                --n;
            }
        }
    }

    // Works like ReadFloats, for 32-bit integers. last, when given, ends up with the final value
    // of the run, which is how a count member's value reaches ReadMembers.
    void ReadDwords(uint64_t n, XFileData& object, uint32_t* last) {
        while (n > 0) {
            if (m_listLeft > 0 && !m_listIsFloat) {
                uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(n, m_listLeft));
                size_t at = object.m_data.size();
                object.m_data.resize(at + size_t{k} * 4);
                std::memcpy(object.m_data.data() + at, m_list, size_t{k} * 4);
                if (last)
                    std::memcpy(last, m_list + (size_t{k} - 1) * 4, 4);
                m_list += size_t{k} * 4;
                m_listLeft -= k;
                n -= k;
            } else {
                uint32_t v = NextInteger();
                Append(object.m_data, v);
                if (last)
                    *last = v;
                --n;
            }
        }
    }

    // Appends the values of one template instance to the object's data, in member order. Nested
    // structures are written in place, so the result is a flat byte sequence without markers, and
    // a reader must know the template to walk it.
    void ReadMembers(const Compiled& c, XFileData& object, int depth, size_t offset) {
        if (depth > kMaxTemplateDepth)
            Fail("templates nested too deeply (" + c.def->name + ")", offset);
        // Holds the values of count members, indexed by member position. Templates with up to 16
        // members need no allocation, which matters because this runs again for each nested
        // structure that is not flat.
        uint32_t smallCounts[16];
        std::vector<uint32_t> largeCounts;
        uint32_t* counts = smallCounts;
        if (c.members.size() > 16) {
            largeCounts.resize(c.members.size());
            counts = largeCounts.data();
        }
        for (size_t i = 0; i < c.members.size(); ++i) {
            const CompiledMember& member = c.members[i];
            uint64_t count = 1;
            for (const auto& [constant, index] : member.dimensions) {
                // The check follows each factor, so a product cannot grow through further
                // dimensions first. With sizes 1000 and 1000 in a body of 50000 bytes, the first
                // factor passes and the second fails at 1000000.
                count *= index >= 0 ? counts[index] : constant;
                // Every value takes at least one byte of the file, so a larger count cannot be met.
                if (count > m_tok.Size())
                    Fail("array " + member.name + " of " + c.def->name + " claims " + std::to_string(count) +
                             " values, more than the file holds",
                         offset);
            }
            const Compiled* nested = member.nested;
            // Such a structure would append nothing, so it is skipped whatever its count; looping
            // over it would cost time without using up input.
            if (nested && !nested->holdsValues)
                continue;
            // Both a plain array and an array of flat structures become one run of numbers. Empty
            // runs, strings, narrow integers, doubles and mixed structures fall through to the
            // loop, which does nothing for a count of 0.
            XPrimitive run = nested ? nested->flat : member.primitive;
            uint64_t runLength = nested ? count * nested->flatCount : count;
            if (run == XPrimitive::Float && runLength > 0) {
                ReadFloats(runLength, object);
            } else if ((run == XPrimitive::Dword || run == XPrimitive::Sdword) && runLength > 0) {
                ReadDwords(runLength, object, member.keepsCount ? &counts[i] : nullptr);
            } else {
                for (uint64_t k = 0; k < count; ++k) {
                    if (nested) {
                        ReadMembers(*nested, object, depth + 1, offset);
                    } else {
                        uint32_t v = ReadPrimitive(member.primitive, object);
                        if (member.keepsCount)
                            counts[i] = v;
                    }
                }
            }
        }
    }

    // --- objects ---

    std::unique_ptr<XFileData> ParseObject(int depth) {
        // An object is a template name, an optional name, an optional GUID, then braces around its
        // values, followed by child objects and references. The values must come first, since the
        // template alone tells how many there are. Null is returned for an unknown template, and
        // the children inside that object are lost with it.
        XTokenValue typeToken = Expect(XToken::Name, "for a data object's template");
        if (depth > kMaxObjectDepth)
            Fail("data objects nested too deeply", typeToken.offset);
        auto object = std::make_unique<XFileData>();
        object->m_templateName = std::string(typeToken.text);
        if (IsNameLike(m_tok.Peek()))
            object->m_name = std::string(m_tok.Next().text);
        if (m_tok.Peek().kind == XToken::Guid)
            m_tok.Next();
        Expect(XToken::OBrace, ("to open " + object->m_templateName).c_str());
        const XTemplate* def = m_templates.Find(object->m_templateName);
        if (!def) {
            SkipBlock(typeToken.offset);
            return nullptr;
        }
        object->m_type = def->guid;
        ReadMembers(Compile(*def, typeToken.offset), *object, 0, typeToken.offset);
        // A list may run across members but not past the object's last one. Checked before the
        // children, whose values would otherwise be taken from the leftover.
        if (m_listLeft > 0)
            Fail("more values than template " + def->name + " holds", m_listOffset);
        for (;;) {
            SkipSeparators();
            const XTokenValue& t = m_tok.Peek();
            if (t.kind == XToken::CBrace) {
                m_tok.Next();
                break;
            }
            // A brace without a template name in front opens a reference, as in "{ name }". It
            // takes its place among the children in file order.
            if (t.kind == XToken::OBrace) {
                object->m_children.push_back(ParseReference());
            } else if (t.kind == XToken::Name) {
                if (auto child = ParseObject(depth + 1))
                    object->m_children.push_back(std::move(child));
            } else {
                Fail(std::string("unexpected ") + XTokenizer::Describe(t.kind) + " in " +
                         object->m_templateName + (object->m_name.empty() ? "" : " " + object->m_name),
                     t.offset);
            }
        }
        return object;
    }

    // Exporters write names such as "01" too: in text they read as numbers, yet where only a
    // name can stand they are taken as one.
    bool IsNameLike(const XTokenValue& t) const {
        return t.kind == XToken::Name ||
               (!m_tok.IsBinary() && (t.kind == XToken::Integer || t.kind == XToken::Real) &&
                !t.text.empty());
    }

    // The opening brace was only peeked at by the caller and is consumed here. A GUID is accepted
    // but not kept, so a reference must carry a name to be found by.
    std::unique_ptr<XFileData> ParseReference() {
        XTokenValue open = m_tok.Next();
        auto ref = std::make_unique<XFileData>();
        ref->m_reference = true;
        if (IsNameLike(m_tok.Peek()))
            ref->m_name = std::string(m_tok.Next().text);
        if (m_tok.Peek().kind == XToken::Guid)
            m_tok.Next();
        if (ref->m_name.empty())
            Fail("reference without a name", open.offset);
        Expect(XToken::CBrace, "to close a reference");
        // The raw pointer stays good while the owning pointer is moved into the tree, because the
        // object itself does not move. Resolve fills in its target later.
        m_references.push_back(ref.get());
        return ref;
    }

    // Passes over the body of an object whose template is unknown.
    void SkipBlock(size_t offset) {
        // The object's opening brace is already consumed, so the depth starts at 1 and the loop
        // ends just behind the matching closing brace.
        m_listLeft = 0;
        size_t depth = 1;
        while (depth > 0) {
            XTokenValue t = m_tok.Next();
            if (t.kind == XToken::End)
                Fail("unterminated data object", offset);
            if (t.kind == XToken::OBrace)
                ++depth;
            else if (t.kind == XToken::CBrace)
                --depth;
        }
    }

    // --- references ---

    void Index(const XFileData& object, std::unordered_map<std::string_view, const XFileData*>& names) {
        // A reference carries the name of its target, so indexing it could make a reference point
        // at another reference.
        if (object.m_reference)
            return;
        // emplace keeps the first entry, so of several objects with the same name the first in
        // file order is found, a parent before its children. The keys view the names inside the
        // objects, which must not change while the map is in use.
        if (!object.m_name.empty())
            names.emplace(object.m_name, &object);
        for (const auto& child : object.m_children)
            Index(*child, names);
    }

    // Objects reached through references must not lead back into themselves, or every walk over
    // the tree would run forever.
    void CheckLoops(const XFileData& object, std::unordered_map<const XFileData*, int>& state) {
        // Depth-first walk that follows references to their targets. State 0 is unseen, 1 is on
        // the current path and 2 is finished. An object A that contains "{ A }" is marked 1, then
        // met again through the reference, and the parse fails. Two references to one object are
        // fine, since it is already at 2 the second time. A reference without a target ends the
        // walk.
        const XFileData* node = object.m_target ? object.m_target : &object;
        if (object.m_reference && !object.m_target)
            return;
        int& s = state[node];
        if (s == 2)
            return;
        if (s == 1)
            throw XFileError("reference to " + node->m_name + " leads back into itself");
        s = 1;
        for (const auto& child : node->m_children)
            CheckLoops(*child, state);
        state[node] = 2;
    }

    // The index has to be complete before the first lookup, and the targets set before the loop
    // check. A name that is not found is no error: the reference keeps an empty target. Without
    // references there is nothing to tie and no way to form a loop.
    void Resolve(XFileEnumObject& result) {
        if (m_references.empty())
            return;
        std::unordered_map<std::string_view, const XFileData*> names;
        for (const auto& object : result.m_objects)
            Index(*object, names);
        for (XFileData* ref : m_references) {
            auto it = names.find(ref->m_name);
            if (it != names.end())
                ref->m_target = it->second;
        }
        std::unordered_map<const XFileData*, int> state;
        for (const auto& object : result.m_objects)
            CheckLoops(*object, state);
    }

    XTokenizer m_tok;
    XTemplateRegistry m_templates;
    // The next unread value of the pending list; it moves on by the value's width as m_listLeft
    // counts down. m_listOffset stays at the start of the list, for error messages.
    const uint8_t* m_list = nullptr;
    uint32_t m_listLeft = 0;
    bool m_listIsFloat = false;
    size_t m_listOffset = 0;
    // Not owned: the objects belong to the tree being built.
    std::vector<XFileData*> m_references;
    std::unordered_map<const XTemplate*, std::unique_ptr<Compiled>> m_compiled;
};

// The children come from Target(), not from this object directly. An index past the end gives
// null, so a caller can count up until it gets null.
const XFileData* XFileData::GetChild(size_t index) const {
    const auto& children = Target().m_children;
    return index < children.size() ? children[index].get() : nullptr;
}

// Parses the whole file, data objects included, and keeps nothing but the templates. The parser
// works on a copy of the registry, so a file that fails to parse throws before the assignment and
// leaves m_templates as it was.
void XFile::RegisterTemplates(std::string_view file) {
    Body body = ReadHeader(file);
    XFileParser parser(body, m_templates);
    parser.ParseFile();
    m_templates = parser.Templates();
}

void XFile::RegisterStandardTemplates() {
    // Read once: every model load asks for them, and the definitions never change.
    static const XTemplateRegistry standard = [] {
        // The text is read through RegisterTemplates, because calling this method again from here
        // would re-enter the initialisation of the static.
        XFile file;
        file.RegisterTemplates(StandardTemplateText());
        return file.m_templates;
    }();
    // The ready copy can only replace an empty registry. One that already holds templates has to
    // be added to, which means parsing the text again on top of it.
    if (m_templates.Size() == 0)
        m_templates = standard;
    else
        RegisterTemplates(StandardTemplateText());
}

// Templates declared in the file itself join the parser's copy of the registry and vanish with it,
// so one model's definitions do not reach the next.
std::unique_ptr<XFileEnumObject> XFile::CreateEnumObject(std::string_view file) const {
    Body body = ReadHeader(file);
    XFileParser parser(body, m_templates);
    return parser.ParseFile();
}

// Turns the exceptions of the overload above into result codes. out is emptied first, so it holds
// nothing after a failure, and error is written only when one of the two handled exceptions
// occurs.
HResult XFile::CreateEnumObject(std::string_view file, std::unique_ptr<XFileEnumObject>* out,
                                std::string* error) const {
    if (!out)
        return kResultInvalidCall;
    out->reset();
    try {
        *out = CreateEnumObject(file);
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

// Compares with the bytes left instead of adding to m_at, so a huge request cannot wrap around.
// The readers below call it before they move m_at, which therefore does not pass the end.
void XDataReader::Need(size_t bytes) const {
    if (m_data.size() - m_at < bytes)
        throw XFileError("data object shorter than its contents");
}

uint32_t XDataReader::ReadU32() {
    Need(4);
    uint32_t v;
    // Copied rather than read through a pointer, since packed values may start at any offset.
    std::memcpy(&v, m_data.data() + m_at, 4);
    m_at += 4;
    return v;
}

uint16_t XDataReader::ReadU16() {
    Need(2);
    uint16_t v;
    std::memcpy(&v, m_data.data() + m_at, 2);
    m_at += 2;
    return v;
}

float XDataReader::ReadFloat() {
    Need(4);
    float v;
    std::memcpy(&v, m_data.data() + m_at, 4);
    m_at += 4;
    return v;
}

// Skipping exactly to the end is allowed; one byte more throws and leaves the position unchanged.
void XDataReader::Skip(size_t bytes) {
    Need(bytes);
    m_at += bytes;
}

} // namespace plat::mesh
