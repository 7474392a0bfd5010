/*
 * Splits a script's characters into tokens, one for each call of nextToken. One character is kept
 * read ahead in m_char, with its class in m_class; a scan starts on that character and leaves the
 * first one it did not use for the next call. nextToken skips blanks, records the position and
 * chooses a branch by the first character, handing numbers to scanNumber and quoted text to
 * scanString. Malformed constants are reported through the source's raiseError, while
 * ThrowSyntaxError reports errors at a finished token.
 */
#include "scripts/lexer.h"

#include "core/string_helpers.h"
#include "scripts/input_source.h"
#include "scripts/script_exception.h"

#include <map>

namespace scripts {

namespace {

// Made once on first use and only read after.
const std::map<std::string, int>& Keywords() {
    // The keys are in lower case because nextToken lowers a word before looking it up, so "While"
    // and "WHILE" both give T_WHILE.
    static const std::map<std::string, int> keywords = {
        {"if", T_IF},         {"else", T_ELSE},     {"for", T_FOR},     {"while", T_WHILE},
        {"do", T_DO},         {"return", T_RETURN}, {"break", T_BREAK}, {"continue", T_CONTINUE},
        {"int", T_INT},       {"float", T_FLOAT},   {"bool", T_BOOL},   {"string", T_STRING_TYPE},
        {"object", T_OBJECT}, {"list", T_LIST},     {"true", T_TRUE},   {"false", T_FALSE},
        {"null", T_NULL},     {"const", T_CONST}};
    return keywords;
}

// Gives 'e' for the end of input, 'n' for a digit, 'l' for a letter and 's' for a blank. Other
// characters are their own class, which cannot collide with these four because real letters come
// back as 'l'.
char ClassOf(char c) {
    if (c == 0)
        return 'e';
    if (c >= '0' && c <= '9')
        return 'n';
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return 'l';
    // As signed chars, bytes from 128 up are negative and so count as blanks: they are skipped
    // between tokens, yet scanString keeps them inside quoted text.
    if (static_cast<signed char>(c) < 33)
        return 's';
    return c;
}

// Works through the bits of the exponent, squaring the base at each step: for e = 5, binary 101,
// it multiplies in 10 and then 10000, giving 100000. From e = 39 on the result is beyond a float
// and becomes infinity.
float PowerOfTen(std::uint32_t e) {
    float result = 1.0f, base = 10.0f;
    while (e) {
        if (e & 1u)
            result *= base;
        base *= base;
        e >>= 1;
    }
    return result;
}

} // namespace

// The place comes from the token, which nextToken stamps before scanning, so the error points at
// the token's start even though the lexer has read past it.
void ThrowSyntaxError(const std::string& message, const Token& token) {
    throw CScriptException(FormatText("Syntax error:%s at %u:%u %s", message.c_str(),
                                      static_cast<unsigned>(token.line), static_cast<unsigned>(token.column),
                                      token.file.c_str()));
}

CLexAn::CLexAn(CInputSource* source) : m_source(source) {
    // nextToken looks at m_class before it reads anything, so the first character must be ready.
    readChar();
}

CLexAn::~CLexAn() {
    delete m_source;
}

// The only place that moves the input on; m_char and m_class change together, and the scans test
// whichever is handier.
void CLexAn::readChar() {
    m_char = m_source->getChar();
    m_class = ClassOf(m_char);
}

// Continues from the number already in value, so callers pass in zero. A letter past F directly
// after the digits raises an error instead of ending the constant; an underscore or punctuation
// ends it. With more than eight digits the highest bits drop out.
int CLexAn::hexDigits(std::uint32_t& value) {
    int count = 0;
    while (m_class == 'n' || m_class == 'l') {
        int digit;
        if (m_class == 'n')
            digit = m_char - '0';
        else if (m_char >= 'a' && m_char <= 'f')
            digit = m_char - 'a' + 10;
        else if (m_char >= 'A' && m_char <= 'F')
            digit = m_char - 'A' + 10;
        else
            m_source->raiseError(std::string("Wrong chaarcter in hexa constant ") + m_char);
        value = value * 16u + static_cast<std::uint32_t>(digit);
        ++count;
        readChar();
    }
    return count;
}

// Reads the integer part, then a hex body, suffix, fraction or exponent as the next character
// decides. startsWithFraction means that nextToken has already consumed a leading dot, so ".5"
// begins at the fraction with an integer part of 0.
void CLexAn::scanNumber(Token& token, bool startsWithFraction) {
    std::uint32_t integer = 0;
    float fraction = 0.0f;
    bool suffix = false;
    token.id = T_NUMBER;
    // The token's text is rebuilt from the value, not copied from the source: 12 becomes
    // "12.000000". The suffix flag must therefore be set before this runs.
    auto finish = [&](float value) {
        token.value = value;
        token.floatSuffix = suffix ? 1 : 0;
        token.text = FormatText("%f", static_cast<double>(value));
    };
    bool fractionPart = startsWithFraction;
    bool exponent = false;
    if (!startsWithFraction) {
        bool allZero = true;
        while (m_class == 'n') {
            if (m_char != '0')
                allZero = false;
            integer = integer * 10u + static_cast<std::uint32_t>(m_char - '0');
            readChar();
        }
        // The x counts as a hex prefix only after zeros, which also guarantees that integer is
        // still 0 when hexDigits adds to it.
        if (allZero && (m_char == 'x' || m_char == 'X')) {
            readChar();
            hexDigits(integer);
            // The 32 bits are read as a signed number, so 0xFFFFFFFF gives -1.
            finish(static_cast<float>(static_cast<std::int32_t>(integer)));
            return;
        }
        if (m_char == 'f' || m_char == 'F') {
            readChar();
            suffix = true;
            finish(static_cast<float>(static_cast<std::int32_t>(integer)));
            return;
        }
        if (m_char == '.') {
            readChar();
            // Digits after the dot are optional: "1." leaves the fraction at 0 and gives 1.
            fractionPart = true;
        } else if (m_char == 'e' || m_char == 'E') {
            exponent = true;
        } else {
            finish(static_cast<float>(static_cast<std::int32_t>(integer)));
            return;
        }
    }
    if (fractionPart) {
        // m is the weight of the next digit: for .25 the sum is 2 * 0.1 + 5 * 0.01.
        float m = 0.1f;
        while (m_class == 'n') {
            fraction = fraction + static_cast<float>(m_char - '0') * m;
            m = m / 10.0f;
            readChar();
        }
        if (m_char == 'e' || m_char == 'E') {
            exponent = true;
        } else {
            if (m_char == 'f' || m_char == 'F') {
                readChar();
                suffix = true;
            }
            finish(static_cast<float>(static_cast<std::int32_t>(integer)) + fraction);
            return;
        }
    }
    // Both routes here, from the integer part and from the fraction, leave the e unread.
    if (exponent) {
        readChar(); // the e
        bool negative = false;
        std::uint32_t e = 0;
        if (m_char == '-' || m_char == '+') {
            negative = m_char == '-';
            readChar();
        } else if (m_class == 'n') {
            e = static_cast<std::uint32_t>(m_char - '0');
            readChar();
        } else {
            m_source->raiseError("Bad exponent in floatpoint constant");
        }
        while (m_class == 'n') {
            e = e * 10u + static_cast<std::uint32_t>(m_char - '0');
            readChar();
        }
        float base = static_cast<float>(static_cast<std::int32_t>(integer)) + fraction;
        float p = PowerOfTen(e);
        // PowerOfTen takes no negative exponent, so the sign selects division: 1.5e3 is 1.5 * 1000
        // and 1.5e-3 is 1.5 / 1000.
        float value = negative ? base / p : base * p;
        if (m_char == 'f' || m_char == 'F') {
            readChar();
            suffix = true;
        }
        finish(value);
    }
}

// Decodes the escapes while reading, so the token's text holds the final characters without the
// quotes.
void CLexAn::scanString(Token& token) {
    token.id = T_STRING;
    readChar(); // the opening quote
    std::string text;
    // In console input a line break before the closing quote is an error; from other sources a
    // string may run over several lines.
    bool console = m_source->getSourceName() == "<console>";
    for (;;) {
        if (m_class == 'e' || (console && m_char == '\n'))
            m_source->raiseError("unterminated string constant");
        if (m_char == '"') {
            readChar();
            break;
        }
        if (m_char != '\\') {
            text += m_char;
            readChar();
            continue;
        }
        readChar();
        switch (m_char) {
        case '\\':
            text += '\\';
            break;
        case '"':
            text += '"';
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 'f':
            text += '\f';
            break;
        case 't':
            text += '\t';
            break;
        // Takes the form \0x41, which gives 'A'. All hex digits that follow are consumed and only
        // the low byte is kept, so \0x141 gives 'A' as well.
        case '0': {
            readChar();
            if (m_char != 'x' && m_char != 'X')
                m_source->raiseError("x expected");
            readChar();
            std::uint32_t value = 0;
            hexDigits(value);
            text += static_cast<char>(value & 0xFFu);
            // Going on to the readChar below the switch would lose that character.
            continue; // the character after the digits is already read
        }
        default:
            // Input that ends right after the backslash is reported as an unterminated string, not
            // as an unknown escape.
            if (m_class == 'e')
                m_source->raiseError("unterminated string constant");
            m_source->raiseError(std::string("Unknown escape character \\") + m_char);
        }
        readChar();
    }
    token.text = std::move(text);
}

// Resets every field first, so a caller may reuse one Token without the last one's text or suffix
// showing through.
void CLexAn::nextToken(Token& token) {
    token.id = T_NONE;
    token.text.clear();
    token.value = 0.0f;
    token.floatSuffix = 0;
    token.line = 0;
    token.column = 0;
    token.file.clear();
    while (m_class == 's')
        readChar();
    // Taken after the blanks and before the first character is consumed, so the position belongs
    // to this token.
    token.file = m_source->getCurrentFile();
    token.line = m_source->getLine();
    token.column = m_source->getPosition();

    if (m_class == 'l' || m_char == '_') {
        std::string text;
        while (m_class == 'l' || m_class == 'n' || m_char == '_') {
            text += m_char;
            readChar();
        }
        // Only the lookup ignores case; the token's text keeps the spelling of the script.
        auto it = Keywords().find(ToLower(text));
        token.id = it == Keywords().end() ? T_IDENTIFIER : it->second;
        token.text = std::move(text);
        return;
    }
    if (m_class == 'n') {
        scanNumber(token, false);
        return;
    }
    // Nothing is read here, so m_class stays 'e' and further calls give T_EOI again.
    if (m_class == 'e') {
        token.id = T_EOI;
        token.text = "<EOI>";
        return;
    }
    // Operator texts are at most three characters; they are copied by hand because the
    // compiler's overlap check misreads a string assignment from a literal here.
    auto setText = [&](const char* text) {
        token.text.clear();
        for (const char* p = text; *p; ++p)
            token.text.push_back(*p);
    };
    auto single = [&](int id, const char* text) {
        token.id = id;
        setText(text);
        readChar();
    };
    // After the first character: the longest token the characters form.
    auto choose = [&](int id, const char* text) {
        token.id = id;
        setText(text);
    };
    char c = m_char;
    switch (c) {
    case '.':
        // The character after the dot decides: ".5" is a number, while ".name" gives T_DOT and
        // leaves the name for the next call.
        readChar();
        if (m_class == 'n') {
            scanNumber(token, true);
        } else {
            choose(T_DOT, ".");
        }
        return;
    case '"':
        scanString(token);
        return;
    case '(':
        return single(T_LPAREN, "(");
    case ')':
        return single(T_RPAREN, ")");
    case '[':
        return single(T_LBRACKET, "[");
    case ']':
        return single(T_RBRACKET, "]");
    case '{':
        return single(T_LBRACE, "{");
    case '}':
        return single(T_RBRACE, "}");
    case ',':
        return single(T_COMMA, ",");
    case ';':
        return single(T_SEMICOLON, ";");
    case '^':
        return single(T_CARET, "^");
    case '#':
        return single(T_HASH, "#");
    case '~':
        return single(T_TILDE, "~");
    case '!':
    case '=':
    case '*':
    case '/':
    case '%': {
        // c keeps the operator's first character while m_char moves on to the one that may extend
        // it.
        readChar();
        if (m_char == '=') {
            readChar();
            switch (c) {
            case '!':
                return choose(T_NE, "!=");
            case '=':
                return choose(T_EQ, "==");
            case '*':
                return choose(T_MUL_ASSIGN, "*=");
            case '/':
                return choose(T_DIV_ASSIGN, "/=");
            default:
                return choose(T_MOD_ASSIGN, "%=");
            }
        }
        switch (c) {
        case '!':
            return choose(T_NOT, "!");
        case '=':
            return choose(T_ASSIGN, "=");
        case '*':
            return choose(T_STAR, "*");
        case '/':
            return choose(T_SLASH, "/");
        default:
            return choose(T_PERCENT, "%");
        }
    }
    case '<':
    case '>': {
        bool lt = c == '<';
        readChar();
        if (m_char == '=') {
            readChar();
            return lt ? choose(T_LE, "<=") : choose(T_GE, ">=");
        }
        // Tried after "<=" and ">=": for ">>=" the second '>' equals c, and the '=' after it
        // selects T_SHR_ASSIGN.
        if (m_char == c) {
            readChar();
            if (m_char == '=') {
                readChar();
                return lt ? choose(T_SHL_ASSIGN, "<<=") : choose(T_SHR_ASSIGN, ">>=");
            }
            return lt ? choose(T_SHL, "<<") : choose(T_SHR, ">>");
        }
        return lt ? choose(T_LT, "<") : choose(T_GT, ">");
    }
    case '&':
    case '|': {
        bool amp = c == '&';
        readChar();
        if (m_char == c) {
            readChar();
            return amp ? choose(T_AND, "&&") : choose(T_OR, "||");
        }
        if (m_char == '=') {
            readChar();
            return amp ? choose(T_BITAND_ASSIGN, "&=") : choose(T_BITOR_ASSIGN, "|=");
        }
        return amp ? choose(T_BITAND, "&") : choose(T_BITOR, "|");
    }
    case '+':
    case '-': {
        bool plus = c == '+';
        readChar();
        // Doubling is tested first, so "+++" yields "++" and then "+".
        if (m_char == c) {
            readChar();
            return plus ? choose(T_INC, "++") : choose(T_DEC, "--");
        }
        if (m_char == '=') {
            readChar();
            return plus ? choose(T_ADD_ASSIGN, "+=") : choose(T_SUB_ASSIGN, "-=");
        }
        return plus ? choose(T_PLUS, "+") : choose(T_MINUS, "-");
    }
    default:
        // Not a character of the language: left unconsumed for the parser to report.
        return;
    }
}

} // namespace scripts
