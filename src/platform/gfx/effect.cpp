/*
 * Turns effect text into parameters, techniques and passes, links a GLSL program for each pass
 * that has both stages, and runs passes on the device. Includes are first expanded into one
 * string, which the lexer and parser turn into object lists; CompilePass then links with uniform
 * declarations generated from the parameters. Setters just store values, and Upload sends them to
 * OpenGL when the device calls it back during a pass. Calls nest as Begin, BeginPass, EndPass,
 * End, tracked by m_begun and m_activePass. Handles are the addresses of the parsed objects, so
 * those lists must not change after parsing.
 */
#include "platform/gfx/effect.h"

#include "platform/gfx/ffp_programs.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

namespace plat::gfx {

// The value is kept as the token's text, whatever type was declared; GetString returns it as it is
// and GetFloat converts it on request.
struct Effect::Annotation {
    std::string type, name, value;
};

// Values of every type are stored as floats and converted on upload, so bool and int parameters
// share the setters. Integers up to 16777216 survive this exactly. The bound texture is a counted
// reference that the effect releases.
struct Effect::Parameter {
    std::string name, semantic, type;
    unsigned elements = 0;   // 0: not an array
    unsigned components = 1; // floats or ints per element
    bool matrix = false, texture = false, integer = false;
    std::vector<float> values;
    Texture* bound = nullptr;
    int unit = -1;
    std::vector<Annotation> annotations;
};

// The compiled flag records that linking was tried, valid that it worked. Locations are filled in
// for valid passes alone and run parallel to m_parameters, with -1 for a uniform the program does
// not use.
struct Effect::Pass {
    std::string name;
    std::vector<Annotation> annotations;
    std::vector<std::pair<RenderState, std::uint32_t>> states;
    std::string vertex, pixel;
    bool compiled = false, valid = false;
    unsigned program = 0;
    std::vector<int> locations; // per parameter
};

struct Effect::Technique {
    std::string name;
    std::vector<Annotation> annotations;
    std::vector<Pass> passes;
};

namespace {

// Effect textures are numbered upwards from here, which leaves units 0 to 7 to other users. Parse
// enforces the upper end.
constexpr unsigned kFirstEffectUnit = 8;
// The top text has depth 0 and may include down to depth 16, where a further include fails. A file
// that includes itself thus ends in an error instead of endless recursion.
constexpr int kMaxIncludeDepth = 16;
// More elements than any stage has constants for: a larger array is a damaged file, and its
// values would take gigabytes.
constexpr long kMaxArrayElements = 65536;

// Raw is the text between double braces, carried through unread as GLSL. Punct holds exactly one
// character, and a default-built token means the end of the text.
struct Token {
    enum Kind { End, Ident, Number, String, Raw, Punct } kind = End;
    std::string text;
    int line = 0;
};

// Splits effect text into tokens on demand. It keeps a reference to the text, not a copy, so the
// string must outlive the lexer. An unterminated string or raw block sets the error and yields an
// End token, so the caller has to check Error() after reaching the end.
class Lexer {
public:
    explicit Lexer(const std::string& text) : m_text(text) {}

    Token Next() {
        SkipSpace();
        Token t;
        t.line = m_line;
        if (m_pos >= m_text.size())
            return t;
        char c = m_text[m_pos];
        // This test must come before the single-character case, or the block would arrive as two
        // braces followed by GLSL split into tokens. The block closes at the first double closing
        // brace, so stage code cannot contain that pair itself: nested closing braces need a space
        // or line break between them.
        if (c == '{' && Peek(1) == '{') {
            std::size_t end = m_text.find("}}", m_pos + 2);
            t.kind = Token::Raw;
            if (end == std::string::npos) {
                t.kind = Token::End;
                m_error = "unterminated {{ block";
                m_pos = m_text.size();
                return t;
            }
            t.text = m_text.substr(m_pos + 2, end - m_pos - 2);
            // Newlines inside the block are counted here because SkipSpace never sees them;
            // without this, later error messages would name lines too far up.
            m_line += int(std::count(t.text.begin(), t.text.end(), '\n'));
            m_pos = end + 2;
            return t;
        }
        // The cast matters: passing a negative char to the character functions is undefined, and
        // bytes above 127 are negative where char is signed.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t s = m_pos;
            while (m_pos < m_text.size() &&
                   (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_'))
                ++m_pos;
            t.kind = Token::Ident;
            t.text = m_text.substr(s, m_pos - s);
            return t;
        }
        // A sign belongs to the number when a digit or dot follows, so -.5 is one token while a
        // lone minus becomes Punct.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            ((c == '-' || c == '.' || c == '+') &&
             (std::isdigit(static_cast<unsigned char>(Peek(1))) || Peek(1) == '.'))) {
            std::size_t s = m_pos++;
            // Letters are taken too, so 0xFF and 1.0f stay whole, and a sign is accepted right
            // after an e, as in 1e-3. The token is not checked as a number here; the conversion
            // functions later read as much of it as they understand.
            while (m_pos < m_text.size() &&
                   (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '.' ||
                    ((m_text[m_pos] == '-' || m_text[m_pos] == '+') &&
                     (m_text[m_pos - 1] == 'e' || m_text[m_pos - 1] == 'E'))))
                ++m_pos;
            t.kind = Token::Number;
            t.text = m_text.substr(s, m_pos - s);
            return t;
        }
        if (c == '"') {
            std::size_t end = m_text.find('"', m_pos + 1);
            if (end == std::string::npos) {
                m_error = "unterminated string";
                m_pos = m_text.size();
                return t;
            }
            t.kind = Token::String;
            t.text = m_text.substr(m_pos + 1, end - m_pos - 1);
            m_pos = end + 1;
            return t;
        }
        t.kind = Token::Punct;
        t.text = std::string(1, c);
        ++m_pos;
        return t;
    }

    const std::string& Error() const { return m_error; }

private:
    // Returns a null character past the end, so callers can look ahead without a bounds check.
    char Peek(std::size_t ahead) const {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0';
    }
    void SkipSpace() {
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (c == '\n') {
                ++m_line;
                ++m_pos;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++m_pos;
            } else if (c == '/' && Peek(1) == '/') {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                    ++m_pos;
            } else if (c == '/' && Peek(1) == '*') {
                std::size_t end = m_text.find("*/", m_pos + 2);
                std::size_t stop = end == std::string::npos ? m_text.size() : end + 2;
                // Line breaks inside a block comment still count towards the line number used in
                // messages.
                m_line += int(std::count(m_text.begin() + std::ptrdiff_t(m_pos),
                                         m_text.begin() + std::ptrdiff_t(stop), '\n'));
                m_pos = stop;
            } else {
                break;
            }
        }
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
    int m_line = 1;
    std::string m_error;
};

// Maps an effect type to its GLSL name and storage. Components is the number of floats per
// element, so a texture has none. A null GLSL name marks a type that cannot become a uniform;
// ParseParameter rejects it.
struct TypeInfo {
    const char* name;
    const char* glsl;
    unsigned components;
    bool matrix, texture, integer;
};

const TypeInfo kTypes[] = {
    {"float", "float", 1, false, false, false},   {"float2", "vec2", 2, false, false, false},
    {"float3", "vec3", 3, false, false, false},   {"float4", "vec4", 4, false, false, false},
    {"float4x4", "mat4", 16, true, false, false}, {"int", "int", 1, false, false, true},
    {"bool", "bool", 1, false, false, true},      {"texture", "sampler2D", 0, false, true, false},
    {"string", nullptr, 0, false, false, false},
};

const TypeInfo* FindType(const std::string& name) {
    for (const TypeInfo& t : kTypes)
        if (name == t.name)
            return &t;
    return nullptr;
}

// Keys are in lower case because the parser lowers the name before the lookup, which makes state
// names case-insensitive. A new entry must follow that, or it will never be found.
const std::map<std::string, RenderState>& StateNames() {
    static const std::map<std::string, RenderState> names = {
        {"zenable", RS_ZENABLE},
        {"fillmode", RS_FILLMODE},
        {"zwriteenable", RS_ZWRITEENABLE},
        {"alphatestenable", RS_ALPHATESTENABLE},
        {"srcblend", RS_SRCBLEND},
        {"destblend", RS_DESTBLEND},
        {"cullmode", RS_CULLMODE},
        {"zfunc", RS_ZFUNC},
        {"alpharef", RS_ALPHAREF},
        {"alphafunc", RS_ALPHAFUNC},
        {"alphablendenable", RS_ALPHABLENDENABLE},
        {"fogenable", RS_FOGENABLE},
        {"stencilenable", RS_STENCILENABLE},
        {"stencilfunc", RS_STENCILFUNC},
        {"stencilref", RS_STENCILREF},
        {"stencilpass", RS_STENCILPASS},
        {"lighting", RS_LIGHTING},
        {"colorwriteenable", RS_COLORWRITEENABLE},
        {"blendop", RS_BLENDOP},
        {"scissortestenable", RS_SCISSORTESTENABLE},
        {"pointspriteenable", RS_POINTSPRITEENABLE},
    };
    return names;
}

// One table serves all render states, so a word has the same number whichever state it is assigned
// to: the parser does not check that a blend word is used with a blend state. States that need
// other values take a plain number.
const std::map<std::string, std::uint32_t>& ValueNames() {
    static const std::map<std::string, std::uint32_t> names = {
        {"true", 1},
        {"false", 0},
        {"zero", BLEND_ZERO},
        {"one", BLEND_ONE},
        {"srcalpha", BLEND_SRCALPHA},
        {"invsrcalpha", BLEND_INVSRCALPHA},
        {"srccolor", BLEND_SRCCOLOR},
        {"invsrccolor", BLEND_INVSRCCOLOR},
        {"destalpha", BLEND_DESTALPHA},
        {"destcolor", BLEND_DESTCOLOR},
        {"none", CULL_NONE},
        {"cw", CULL_CW},
        {"ccw", CULL_CCW},
        {"never", CMP_NEVER},
        {"less", CMP_LESS},
        {"equal", CMP_EQUAL},
        {"lessequal", CMP_LESSEQUAL},
        {"greater", CMP_GREATER},
        {"notequal", CMP_NOTEQUAL},
        {"greaterequal", CMP_GREATEREQUAL},
        {"always", CMP_ALWAYS},
    };
    return names;
}

std::string Lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------
class EffectParser {
public:
    // Loads the first token, so m_tok is a one-token lookahead from the start. Each parse method
    // begins with m_tok on the first token of its construct and, on success, leaves it on the
    // token after. The text must stay alive while the parser is used.
    EffectParser(const std::string& text, std::string* messages) : m_lex(text), m_messages(messages) {
        Advance();
    }

    bool ParseFile(std::string& shared, std::vector<std::unique_ptr<Effect::Parameter>>& parameters,
                   std::vector<std::unique_ptr<Effect::Technique>>& techniques) {
        while (m_tok.kind != Token::End) {
            if (IsIdent("shared")) {
                Advance();
                if (m_tok.kind != Token::Raw)
                    return Error("expected {{ after shared");
                // Several shared blocks are joined in file order. The added newline keeps the last
                // line of one, perhaps a preprocessor line or a comment, from running into the
                // next.
                shared += m_tok.text;
                shared += '\n';
                Advance();
            } else if (IsIdent("technique")) {
                auto t = std::make_unique<Effect::Technique>();
                if (!ParseTechnique(*t))
                    return false;
                techniques.push_back(std::move(t));
            } else if (m_tok.kind == Token::Ident) {
                auto p = std::make_unique<Effect::Parameter>();
                if (!ParseParameter(*p))
                    return false;
                // Names must be unique because each parameter becomes a global uniform in the
                // generated GLSL, where a second declaration would clash.
                for (const auto& other : parameters)
                    if (other->name == p->name)
                        return Error("parameter " + p->name + " declared twice");
                parameters.push_back(std::move(p));
            } else {
                return Error("unexpected '" + m_tok.text + "'");
            }
        }
        // The lexer reports a broken string or block as End, which leaves the loop like a normal
        // end of text. This check tells the two apart.
        if (!m_lex.Error().empty())
            return Error(m_lex.Error());
        return true;
    }

private:
    void Advance() { m_tok = m_lex.Next(); }
    bool IsIdent(const char* word) const { return m_tok.kind == Token::Ident && m_tok.text == word; }
    bool IsPunct(char c) const { return m_tok.kind == Token::Punct && m_tok.text[0] == c; }
    // Always returns false, so a caller can report and fail in one statement. The line is that of
    // the current token, counted in the text after includes were expanded.
    bool Error(const std::string& text) {
        if (m_messages)
            *m_messages += "effect(" + std::to_string(m_tok.line) + "): error: " + text + "\n";
        return false;
    }
    bool Expect(char c) {
        if (!IsPunct(c))
            return Error(std::string("expected '") + c + "'" +
                         (m_tok.text.empty() ? "" : " before '" + m_tok.text + "'"));
        Advance();
        return true;
    }

    // A missing list counts as success with nothing added. The type is any identifier and is not
    // looked up in kTypes, and the value is exactly one token. At the end of the text the type
    // check fails, so the loop cannot run on forever.
    bool ParseAnnotations(std::vector<Effect::Annotation>& out) {
        if (!IsPunct('<'))
            return true;
        Advance();
        while (!IsPunct('>')) {
            Effect::Annotation a;
            if (m_tok.kind != Token::Ident)
                return Error("expected an annotation type");
            a.type = m_tok.text;
            Advance();
            if (m_tok.kind != Token::Ident)
                return Error("expected an annotation name");
            a.name = m_tok.text;
            Advance();
            if (!Expect('='))
                return false;
            if (m_tok.kind == Token::End)
                return Error("unterminated annotations");
            a.value = m_tok.text;
            Advance();
            if (!Expect(';'))
                return false;
            out.push_back(std::move(a));
        }
        Advance();
        return true;
    }

    bool ParseParameter(Effect::Parameter& p) {
        const TypeInfo* type = FindType(m_tok.text);
        if (!type || !type->glsl)
            return Error("unknown type " + m_tok.text);
        p.type = m_tok.text;
        p.components = type->components;
        p.matrix = type->matrix;
        p.texture = type->texture;
        p.integer = type->integer;
        Advance();
        if (m_tok.kind != Token::Ident)
            return Error("expected a parameter name");
        p.name = m_tok.text;
        Advance();
        if (IsPunct('[')) {
            Advance();
            // Anything but a number becomes 0 here and falls into the same error as a zero or
            // negative size. Texture arrays are refused because a texture parameter gets a single
            // unit.
            const long elements = m_tok.kind == Token::Number ? std::strtol(m_tok.text.c_str(), nullptr, 10) : 0;
            if (elements <= 0 || p.texture)
                return Error("bad array size");
            // The limit has to be tested before the size is narrowed to unsigned and used to
            // allocate the values.
            if (elements > kMaxArrayElements)
                return Error("array size " + m_tok.text + " of " + p.name + " is larger than " +
                             std::to_string(kMaxArrayElements));
            p.elements = unsigned(elements);
            Advance();
            if (!Expect(']'))
                return false;
        }
        if (IsPunct(':')) {
            Advance();
            if (m_tok.kind != Token::Ident)
                return Error("expected a semantic");
            p.semantic = m_tok.text;
            Advance();
        }
        if (!ParseAnnotations(p.annotations))
            return false;
        // Storage is sized once and zeroed before defaults are read: float3 with [2] gives 6
        // floats, a plain float4x4 gives 16, a texture none. Setters later clip to this size and
        // never grow it.
        p.values.assign(std::size_t(std::max(1u, p.elements)) * p.components, 0.0f);
        if (IsPunct('=')) {
            Advance();
            std::size_t i = 0;
            // Commas and single braces are skipped, so the default is a flat list. For float2 with
            // [2], the default {1, 2, 3} stores 1, 2, 3 and leaves the fourth float at 0. Numbers
            // beyond the storage are read but dropped.
            while (!IsPunct(';') && m_tok.kind != Token::End) {
                if (m_tok.kind == Token::Number) {
                    if (i < p.values.size())
                        p.values[i] = std::strtof(m_tok.text.c_str(), nullptr);
                    ++i;
                } else if (IsIdent("true") || IsIdent("false")) {
                    if (i < p.values.size())
                        p.values[i] = IsIdent("true") ? 1.0f : 0.0f;
                    ++i;
                } else if (!IsPunct(',') && !IsPunct('{') && !IsPunct('}')) {
                    return Error("bad default value '" + m_tok.text + "'");
                }
                Advance();
            }
        }
        return Expect(';');
    }

    bool ParseTechnique(Effect::Technique& t) {
        Advance();
        if (m_tok.kind != Token::Ident)
            return Error("expected a technique name");
        t.name = m_tok.text;
        Advance();
        if (!ParseAnnotations(t.annotations) || !Expect('{'))
            return false;
        while (IsIdent("pass")) {
            Effect::Pass pass;
            Advance();
            // The pass name is optional; an unnamed pass keeps an empty name and is reached by its
            // index.
            if (m_tok.kind == Token::Ident) {
                pass.name = m_tok.text;
                Advance();
            }
            if (!ParseAnnotations(pass.annotations) || !Expect('{'))
                return false;
            while (!IsPunct('}')) {
                // The stage words are checked before the render states, as they are identifiers as
                // well. A repeated stage block replaces the earlier one.
                if (IsIdent("vertex") || IsIdent("pixel")) {
                    bool vertex = IsIdent("vertex");
                    Advance();
                    if (m_tok.kind != Token::Raw)
                        return Error("expected {{ with the stage code");
                    (vertex ? pass.vertex : pass.pixel) = m_tok.text;
                    Advance();
                    continue;
                }
                if (m_tok.kind != Token::Ident && m_tok.kind != Token::Number)
                    return Error("expected a render state");
                RenderState state;
                // Known names come first, then plain state numbers from 1 up to kRenderStateCount
                // - 1. The bound matters because the number later indexes the render array of the
                // saved device state in End.
                auto it = StateNames().find(Lower(m_tok.text));
                if (it != StateNames().end())
                    state = it->second;
                else if (m_tok.kind == Token::Number && std::atoi(m_tok.text.c_str()) > 0 &&
                         unsigned(std::atoi(m_tok.text.c_str())) < kRenderStateCount)
                    state = RenderState(std::atoi(m_tok.text.c_str()));
                else
                    return Error("unknown render state " + m_tok.text);
                Advance();
                if (!Expect('='))
                    return false;
                std::uint32_t value;
                auto vn = ValueNames().find(Lower(m_tok.text));
                if (vn != ValueNames().end())
                    value = vn->second;
                else if (m_tok.kind == Token::Number)
                    value = std::uint32_t(std::strtoul(m_tok.text.c_str(), nullptr, 0));
                else
                    return Error("bad value " + m_tok.text);
                Advance();
                if (!Expect(';'))
                    return false;
                // Assignments keep their order in the text, so if a pass sets the same state
                // twice, the later value wins when BeginPass applies them.
                pass.states.emplace_back(state, value);
            }
            Advance();
            t.passes.push_back(std::move(pass));
        }
        return Expect('}');
    }

    Lexer m_lex;
    Token m_tok;
    std::string* m_messages;
};

namespace {

// Copies the text line by line and puts the content of included files in place of their
// directives, calling itself one level deeper for each. It works on raw lines before the lexer
// runs, so directives inside raw blocks are expanded too. On failure, out keeps what was appended
// so far.
bool ExpandIncludes(const std::string& in, EffectInclude* include, int depth, std::string& out,
                    std::string* messages) {
    std::size_t pos = 0;
    while (pos < in.size()) {
        std::size_t end = in.find('\n', pos);
        // The newline stays part of the line, so the text is reproduced exactly; a last line
        // without one is taken up to the end of the input.
        std::string line = in.substr(pos, end == std::string::npos ? std::string::npos : end - pos + 1);
        pos = end == std::string::npos ? in.size() : end + 1;
        std::size_t hash = line.find_first_not_of(" \t");
        if (hash != std::string::npos && line.compare(hash, 8, "#include") == 0) {
            // A missing first quote also makes q2 npos, so one test covers both quotes. The
            // angle-bracket form has no quotes and ends in the error.
            std::size_t q1 = line.find('"', hash), q2 = q1 == std::string::npos ? q1 : line.find('"', q1 + 1);
            if (q2 == std::string::npos) {
                if (messages)
                    *messages += "effect: error: bad #include line\n";
                return false;
            }
            std::string name = line.substr(q1 + 1, q2 - q1 - 1);
            const void* data = nullptr;
            unsigned bytes = 0;
            // The order matters: without a handler, or at the depth limit, the test stops before
            // Open is called.
            if (!include || depth >= kMaxIncludeDepth ||
                Failed(include->Open(INCLUDE_LOCAL, name.c_str(), nullptr, &data, &bytes))) {
                if (messages)
                    *messages += "effect: error: cannot open include file " + name + "\n";
                return false;
            }
            // The content is copied before Close, since the handler's buffer must not be used once
            // it has been closed. Nested includes then work on the copy.
            std::string text(static_cast<const char*>(data), bytes);
            include->Close(data);
            if (!ExpandIncludes(text, include, depth + 1, out, messages))
                return false;
            // The directive line took its own newline with it. This one keeps the following line
            // from being glued to an included file that does not end in a newline.
            out += '\n';
            continue;
        }
        out += line;
    }
    return true;
}

} // namespace

// Expands includes and nothing more. Failure to expand gives ERR_NOTAVAILABLE, where the effect
// functions return ERR_INVALIDDATA, and may leave part of the text in code.
HRESULT PreprocessShader(const void* data, std::size_t size, EffectInclude* include, std::string* code,
                         std::string* messages) {
    if (!data || !code)
        return ERR_INVALIDCALL;
    code->clear();
    if (!ExpandIncludes(std::string(static_cast<const char*>(data), size), include, 0, *code, messages))
        return ERR_NOTAVAILABLE;
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
Effect::Effect(Device* device) : m_device(device) {
    m_device->AddRef();
}

Effect::~Effect() {
    // An open pass has to be closed first, because the device holds a callback that captures this
    // object. End then puts the saved render states back.
    if (m_activePass >= 0)
        EndPass();
    if (m_begun)
        End();
    // Programs go to the device's delete queue, while the sampler is deleted directly through
    // OpenGL. The device reference is dropped last because the steps above still use it.
    for (auto& t : m_techniques)
        for (Pass& p : t->passes)
            if (p.program)
                m_device->QueueDelete(5, p.program);
    for (auto& p : m_parameters)
        SafeRelease(p->bound);
    if (m_sampler)
        glDeleteSamplers(1, &m_sampler);
    m_device->Release();
}

// Bad text fails the call, but a pass that does not link does not: the effect is still returned
// with S_OK and the log in messages. Callers find out through ValidateTechnique, and BeginPass
// refuses such a pass.
HRESULT Effect::Create(Device* device, const void* data, std::size_t size, EffectInclude* include,
                       Effect** effect, std::string* messages) {
    if (!device || !data || !effect)
        return ERR_INVALIDCALL;
    *effect = nullptr;
    std::string text;
    if (!ExpandIncludes(std::string(static_cast<const char*>(data), size), include, 0, text, messages))
        return ERR_INVALIDDATA;
    Effect* e = new Effect(device);
    if (!e->Parse(text, messages)) {
        e->Release();
        return ERR_INVALIDDATA;
    }
    // Compile every pass now so the messages arrive with the effect.
    for (auto& t : e->m_techniques)
        for (Pass& p : t->passes)
            e->CompilePass(p, messages);
    *effect = e;
    return S_OK;
}

// Checks includes and syntax without a device. GLSL is not compiled and the texture limit in
// Effect::Parse is not applied, so S_OK here does not promise that Effect::Create gives usable
// passes.
HRESULT CheckEffectText(const void* data, std::size_t size, EffectInclude* include, std::string* messages) {
    if (!data && size > 0)
        return ERR_INVALIDCALL;
    std::string text;
    if (!ExpandIncludes(std::string(static_cast<const char*>(data), size), include, 0, text, messages))
        return ERR_INVALIDDATA;
    std::string shared;
    std::vector<std::unique_ptr<Effect::Parameter>> parameters;
    std::vector<std::unique_ptr<Effect::Technique>> techniques;
    EffectParser parser(text, messages);
    return parser.ParseFile(shared, parameters, techniques) ? S_OK : ERR_INVALIDDATA;
}

bool Effect::Parse(const std::string& text, std::string* messages) {
    EffectParser parser(text, messages);
    if (!parser.ParseFile(m_shared, m_parameters, m_techniques))
        return false;
    // Units are handed out in declaration order: the first texture gets 8, the eighth gets 15 and
    // leaves unit at 16, which passes. A ninth raises it to 17 and fails the effect.
    unsigned unit = kFirstEffectUnit;
    for (auto& p : m_parameters)
        if (p->texture)
            p->unit = int(unit++);
    if (unit > 16) {
        if (messages)
            *messages += "effect: error: too many texture parameters\n";
        return false;
    }
    return true;
}

bool Effect::CompilePass(Pass& pass, std::string* messages) {
    if (pass.compiled)
        return pass.valid;
    // Set before any work, so a pass that failed is not linked again and its messages are not
    // repeated.
    pass.compiled = true;
    if (pass.vertex.empty() || pass.pixel.empty()) {
        if (messages)
            *messages += "effect: pass " + pass.name + " needs a vertex and a pixel stage\n";
        return false;
    }
    // Both stages receive the same declarations, then the shared code, then their own text, so
    // shared code can use any parameter. A float4x4 named bones with [4] becomes "uniform mat4
    // bones[4];". Stage code must not declare the parameters itself.
    std::string decls;
    for (const auto& p : m_parameters) {
        const TypeInfo* t = FindType(p->type);
        decls += std::string("uniform ") + t->glsl + " " + p->name;
        if (p->elements)
            decls += "[" + std::to_string(p->elements) + "]";
        decls += ";\n";
    }
    std::string log;
    unsigned program =
        m_device->LinkProgram(decls + m_shared + pass.vertex, decls + m_shared + pass.pixel, &log);
    if (messages && !log.empty())
        *messages += log;
    if (!program)
        return false;
    pass.program = program;
    pass.valid = true;
    // One location is added per parameter, even when it is -1, because Upload uses the same index
    // for both lists.
    for (const auto& p : m_parameters)
        pass.locations.push_back(glGetUniformLocation(program, p->name.c_str()));
    return true;
}

// Turns a handle back into an object by comparing addresses. An unknown or null handle matches
// nothing and is never dereferenced, which is why the public methods can take any handle value.
const Effect::Technique* Effect::AsTechnique(FxHandle h) const {
    for (const auto& t : m_techniques)
        if (t.get() == h)
            return t.get();
    return nullptr;
}

Effect::Parameter* Effect::AsParameter(FxHandle h) const {
    for (const auto& p : m_parameters)
        if (p.get() == h)
            return p.get();
    return nullptr;
}

HRESULT Effect::GetDevice(Device** device) {
    if (!device)
        return ERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return S_OK;
}

HRESULT Effect::GetDesc(EffectDesc* desc) const {
    if (!desc)
        return ERR_INVALIDCALL;
    desc->parameters = unsigned(m_parameters.size());
    desc->techniques = unsigned(m_techniques.size());
    return S_OK;
}

FxHandle Effect::GetTechnique(unsigned index) const {
    return index < m_techniques.size() ? m_techniques[index].get() : nullptr;
}

FxHandle Effect::GetTechniqueByName(const char* name) const {
    for (const auto& t : m_techniques)
        if (name && t->name == name)
            return t.get();
    return nullptr;
}

// The name points into the technique, so it is valid no longer than the effect is.
HRESULT Effect::GetTechniqueDesc(FxHandle technique, TechniqueDesc* desc) const {
    const Technique* t = AsTechnique(technique);
    if (!t || !desc)
        return ERR_INVALIDCALL;
    desc->name = t->name.c_str();
    desc->passes = unsigned(t->passes.size());
    desc->annotations = unsigned(t->annotations.size());
    return S_OK;
}

FxHandle Effect::GetPass(FxHandle technique, unsigned index) const {
    const Technique* t = AsTechnique(technique);
    return t && index < t->passes.size() ? &t->passes[index] : nullptr;
}

// Reads the flags left by CompilePass in Create and links nothing itself. One failed pass, or
// having no passes, makes the whole technique invalid.
HRESULT Effect::ValidateTechnique(FxHandle technique) {
    const Technique* t = AsTechnique(technique);
    if (!t)
        return ERR_INVALIDCALL;
    if (t->passes.empty())
        return E_FAIL;
    for (const Pass& p : t->passes)
        if (!p.valid)
            return E_FAIL;
    return S_OK;
}

HRESULT Effect::FindNextValidTechnique(FxHandle technique, FxHandle* next) {
    if (!next)
        return ERR_INVALIDCALL;
    std::size_t start = 0;
    // The search resumes after the given technique: with the handle of index 0, start becomes 1. A
    // handle that is not found moves start past the end, so the result is S_FALSE and a null
    // handle.
    if (technique) {
        while (start < m_techniques.size() && m_techniques[start].get() != technique)
            ++start;
        ++start;
    }
    for (std::size_t i = start; i < m_techniques.size(); ++i)
        if (ValidateTechnique(m_techniques[i].get()) == S_OK) {
            *next = m_techniques[i].get();
            return S_OK;
        }
    *next = nullptr;
    return S_FALSE;
}

HRESULT Effect::SetTechnique(FxHandle technique) {
    // The technique cannot change between Begin and End, because m_activePass and the list of
    // saved states refer to the current one.
    if (!AsTechnique(technique) || m_begun)
        return ERR_INVALIDCALL;
    m_current = technique;
    return S_OK;
}

FxHandle Effect::GetParameter(FxHandle, unsigned index) const {
    return index < m_parameters.size() ? m_parameters[index].get() : nullptr;
}

FxHandle Effect::GetParameterByName(FxHandle, const char* name) const {
    for (const auto& p : m_parameters)
        if (name && p->name == name)
            return p.get();
    return nullptr;
}

// Semantics compare without regard to case, unlike parameter names. Parameters without a semantic
// are skipped, so an empty search string finds nothing.
FxHandle Effect::GetParameterBySemantic(FxHandle, const char* semantic) const {
    if (!semantic)
        return nullptr;
    for (const auto& p : m_parameters)
        if (!p->semantic.empty() && Lower(p->semantic) == Lower(semantic))
            return p.get();
    return nullptr;
}

HRESULT Effect::GetParameterDesc(FxHandle parameter, ParameterDesc* desc) const {
    Parameter* p = AsParameter(parameter);
    if (!p || !desc)
        return ERR_INVALIDCALL;
    desc->name = p->name.c_str();
    desc->semantic = p->semantic.empty() ? nullptr : p->semantic.c_str();
    desc->type = p->type.c_str();
    desc->elements = p->elements;
    desc->annotations = unsigned(p->annotations.size());
    // Counts the float storage, not the size of a GLSL type: a float4x4 with [2] holds 32 floats
    // and reports 128 bytes, a bool 4 and a texture 0.
    desc->bytes = unsigned(p->values.size() * sizeof(float));
    return S_OK;
}

// The object may be a technique, a parameter or a pass. Passes have no lookup method of their own,
// so they are searched for last, across all techniques.
FxHandle Effect::GetAnnotationByName(FxHandle object, const char* name) const {
    const std::vector<Annotation>* list = nullptr;
    if (const Technique* t = AsTechnique(object))
        list = &t->annotations;
    else if (Parameter* p = AsParameter(object))
        list = &p->annotations;
    else
        for (const auto& t : m_techniques)
            for (const Pass& pass : t->passes)
                if (&pass == object)
                    list = &pass.annotations;
    if (!list || !name)
        return nullptr;
    for (const Annotation& a : *list)
        if (a.name == name)
            return &a;
    return nullptr;
}

// An annotation handle does not say who owns it, so the lists of parameters, techniques and passes
// are walked until the address matches.
const Effect::Annotation* Effect::FindAnnotation(FxHandle h) const {
    auto in = [&](const std::vector<Annotation>& list) -> const Annotation* {
        for (const Annotation& a : list)
            if (&a == h)
                return &a;
        return nullptr;
    };
    for (const auto& p : m_parameters)
        if (const Annotation* a = in(p->annotations))
            return a;
    for (const auto& t : m_techniques) {
        if (const Annotation* a = in(t->annotations))
            return a;
        for (const Pass& pass : t->passes)
            if (const Annotation* a = in(pass.annotations))
                return a;
    }
    return nullptr;
}

HRESULT Effect::GetString(FxHandle annotation, const char** text) const {
    const Annotation* a = FindAnnotation(annotation);
    if (!a || !text)
        return ERR_INVALIDCALL;
    *text = a->value.c_str();
    return S_OK;
}

HRESULT Effect::GetFloat(FxHandle h, float* value) const {
    if (!value || !h)
        return ERR_INVALIDCALL;
    // Parameters are tried before annotations. An array or vector gives its first float, a texture
    // gives 0, and annotation text that does not start with a number also converts to 0.
    if (Parameter* p = AsParameter(h)) {
        *value = p->values.empty() ? 0.0f : p->values[0];
        return S_OK;
    }
    const Annotation* a = FindAnnotation(h);
    if (!a)
        return ERR_INVALIDCALL;
    *value = std::strtof(a->value.c_str(), nullptr);
    return S_OK;
}

HRESULT Effect::GetInt(FxHandle h, int* value) const {
    float f = 0;
    HRESULT hr = GetFloat(h, &f);
    // The fraction is cut off towards zero, so 2.7 gives 2 and -2.7 gives -2.
    if (Succeeded(hr))
        *value = int(f);
    return hr;
}

// The numeric setters end up here. Input beyond the parameter's storage is ignored, and a shorter
// input leaves the remaining values as they were. Nothing is sent to OpenGL at this point.
HRESULT Effect::SetFloatArray(FxHandle parameter, const float* values, unsigned count) {
    Parameter* p = AsParameter(parameter);
    if (!p || !values || p->texture)
        return ERR_INVALIDCALL;
    std::copy_n(values, std::min<std::size_t>(count, p->values.size()), p->values.begin());
    return S_OK;
}

HRESULT Effect::SetFloat(FxHandle parameter, float value) {
    return SetFloatArray(parameter, &value, 1);
}

HRESULT Effect::SetInt(FxHandle parameter, int value) {
    return SetFloat(parameter, float(value));
}

HRESULT Effect::SetBool(FxHandle parameter, bool value) {
    return SetFloat(parameter, value ? 1.0f : 0.0f);
}

HRESULT Effect::SetVector(FxHandle parameter, const math::Vector4* value) {
    if (!value)
        return ERR_INVALIDCALL;
    const float v[4] = {value->x, value->y, value->z, value->w};
    Parameter* p = AsParameter(parameter);
    // Limits the copy to one element: a float3 takes x, y and z, and for an array of float3 this
    // keeps w out of the second element. With an unknown handle the count is irrelevant, as
    // SetFloatArray rejects it.
    return SetFloatArray(parameter, v, p ? std::min(4u, p->components) : 4);
}

HRESULT Effect::SetMatrix(FxHandle parameter, const math::Matrix* value) {
    if (!value)
        return ERR_INVALIDCALL;
    return SetFloatArray(parameter, value->Data(), 16);
}

HRESULT Effect::SetMatrixArray(FxHandle parameter, const math::Matrix* values, unsigned count) {
    if (!values)
        return ERR_INVALIDCALL;
    // The matrices are read as one run of floats starting at the first, so three matrices pass 48
    // floats.
    return SetFloatArray(parameter, values->Data(), count * 16);
}

HRESULT Effect::SetTexture(FxHandle parameter, Texture* texture) {
    Parameter* p = AsParameter(parameter);
    if (!p || !p->texture)
        return ERR_INVALIDCALL;
    // The new reference is taken before the old one is dropped. If the same texture is set again,
    // releasing first could destroy it while it is still needed.
    if (texture)
        texture->AddRef();
    SafeRelease(p->bound);
    p->bound = texture;
    return S_OK;
}

HRESULT Effect::GetMatrix(FxHandle parameter, math::Matrix* value) const {
    Parameter* p = AsParameter(parameter);
    // The test is on the amount of storage, not the type, so a float4 with [4] can be read as a
    // matrix too. From a matrix array this returns the first.
    if (!p || !value || p->values.size() < 16)
        return ERR_INVALIDCALL;
    std::copy_n(p->values.begin(), 16, value->Data());
    return S_OK;
}

HRESULT Effect::GetVector(FxHandle parameter, math::Vector4* value) const {
    Parameter* p = AsParameter(parameter);
    if (!p || !value)
        return ERR_INVALIDCALL;
    // Components the parameter does not have stay 0, so a float2 holding 5 and 6 reads back as 5,
    // 6, 0, 0.
    float v[4] = {0, 0, 0, 0};
    std::copy_n(p->values.begin(), std::min<std::size_t>(4, p->values.size()), v);
    *value = {v[0], v[1], v[2], v[3]};
    return S_OK;
}

// Opens the current technique, choosing the first one if none was set, and remembers the states
// its passes will change. A second Begin before End is refused, as it would overwrite the
// snapshot.
HRESULT Effect::Begin(unsigned* passes, std::uint32_t flags) {
    const Technique* t = AsTechnique(m_current);
    if (!t && !m_techniques.empty())
        t = m_techniques[0].get(), m_current = t;
    if (!t || m_begun)
        return ERR_INVALIDCALL;
    m_begun = true;
    m_beginFlags = flags;
    m_savedStates.clear();
    if (!(flags & FX_DONOTSAVESTATE)) {
        m_saved = m_device->GetState();
        for (const Pass& p : t->passes)
            for (const auto& assignment : p.states) {
                const RenderState state = assignment.first;
                // Lists each state once although several passes may set it. With the no-save flag
                // the list stays empty, and End then restores nothing.
                if (std::find(m_savedStates.begin(), m_savedStates.end(), state) == m_savedStates.end())
                    m_savedStates.push_back(state);
            }
    }
    if (passes)
        *passes = unsigned(t->passes.size());
    return S_OK;
}

// Runs as the device's callback and sends every parameter the program uses. The glUniform calls
// act on the program in use, so a program other than the active pass's is left alone; the stored
// locations would not fit it.
void Effect::Upload(unsigned program) {
    const Technique* t = AsTechnique(m_current);
    if (!t || m_activePass < 0)
        return;
    const Pass& pass = t->passes[std::size_t(m_activePass)];
    if (pass.program != program)
        return;
    // Created on first use and shared by all effect textures. A bound sampler object overrides the
    // texture's own filter settings; linear minification reads the base level and no mipmaps.
    if (!m_sampler) {
        glGenSamplers(1, &m_sampler);
        glSamplerParameteri(m_sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glSamplerParameteri(m_sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    for (std::size_t i = 0; i < m_parameters.size(); ++i) {
        int loc = pass.locations[i];
        if (loc < 0)
            continue;
        const Parameter& p = *m_parameters[i];
        // A parameter that is not an array has elements 0 but still uploads one element.
        GLsizei count = GLsizei(std::max(1u, p.elements));
        if (p.texture) {
            // The unit has to be selected before the bind, because glBindTexture acts on the
            // active unit, while glBindSampler takes the unit as an argument. Unit 0 is made
            // active again afterwards.
            glActiveTexture(GL_TEXTURE0 + GLenum(p.unit));
            if (p.bound)
                p.bound->Bind();
            else
                glBindTexture(GL_TEXTURE_2D, 0);
            glBindSampler(GLuint(p.unit), m_sampler);
            glUniform1i(loc, p.unit);
            glActiveTexture(GL_TEXTURE0);
        } else if (p.matrix) {
            // GL_TRUE tells OpenGL the data is row by row, so the matrix in GLSL has the same rows
            // as the 16 stored floats.
            glUniformMatrix4fv(loc, count, GL_TRUE, p.values.data());
        } else if (p.integer) {
            // Int and bool values are stored as floats and must be turned into integers, since
            // glUniform1iv reads the memory as GLint.
            std::vector<GLint> ints(p.values.begin(), p.values.end());
            glUniform1iv(loc, count, ints.data());
        } else {
            switch (p.components) {
            case 1:
                glUniform1fv(loc, count, p.values.data());
                break;
            case 2:
                glUniform2fv(loc, count, p.values.data());
                break;
            case 3:
                glUniform3fv(loc, count, p.values.data());
                break;
            default:
                glUniform4fv(loc, count, p.values.data());
                break;
            }
        }
    }
}

// Works between Begin and End, with no other pass open. The pass must have linked, which also
// guarantees that its locations are filled in for Upload.
HRESULT Effect::BeginPass(unsigned index) {
    const Technique* t = AsTechnique(m_current);
    if (!m_begun || !t || index >= t->passes.size() || m_activePass >= 0)
        return ERR_INVALIDCALL;
    const Pass& pass = t->passes[index];
    if (!pass.valid)
        return E_FAIL;
    // States are applied in order and EndPass does not undo them, so what pass 0 sets stays in
    // force in pass 1 unless that pass sets it again.
    for (auto [state, value] : pass.states)
        m_device->SetRenderState(state, value);
    m_activePass = int(index);
    // The callback captures this, so the override must be removed before the effect goes away;
    // EndPass does that, and the destructor calls it if needed.
    m_device->SetProgramOverride(pass.program, [this](unsigned program) { Upload(program); });
    return S_OK;
}

// Nothing has to be sent here; the result just tells whether a pass is open.
HRESULT Effect::CommitChanges() {
    // Values are uploaded before every draw of the pass.
    return m_activePass >= 0 ? S_OK : ERR_INVALIDCALL;
}

HRESULT Effect::EndPass() {
    if (m_activePass < 0)
        return ERR_INVALIDCALL;
    m_activePass = -1;
    m_device->SetProgramOverride(0, nullptr);
    return S_OK;
}

// Closes a pass that is still open, then restores the render states. It may be called without
// EndPass, but not without Begin.
HRESULT Effect::End() {
    if (!m_begun)
        return ERR_INVALIDCALL;
    if (m_activePass >= 0)
        EndPass();
    if (!m_savedStates.empty()) {
        // Starts from the present device state and puts back just the listed render states. Other
        // changes made since Begin, such as a state the passes do not name, are kept; restoring
        // the whole snapshot would lose them.
        DeviceState state = m_device->GetState();
        for (RenderState s : m_savedStates)
            state.render[s] = m_saved.render[s];
        m_device->SetState(state);
        m_savedStates.clear();
    }
    m_begun = false;
    return S_OK;
}

// Closes an effect left open, so that its program override and changed states do not stay on the
// device. Parameter values and linked programs are kept.
HRESULT Effect::OnLostDevice() {
    if (m_begun)
        End();
    return S_OK;
}

HRESULT Effect::OnResetDevice() {
    return S_OK;
}

} // namespace plat::gfx
