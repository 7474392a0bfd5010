#pragma once
// Turns the characters of a source into tokens for the parser.
#include <cstdint>
#include <string>

namespace scripts {

class CInputSource;

enum TokenId {
    T_LPAREN = 0,
    T_RPAREN,
    T_LBRACKET,
    T_RBRACKET,
    T_DOT,
    T_NOT,
    T_PLUS,
    T_MINUS,
    T_STAR,
    T_SLASH,
    T_PERCENT,
    T_LT,
    T_LE,
    T_GT,
    T_GE,
    T_EQ,
    T_NE,
    T_OR,
    T_AND,
    T_LBRACE,
    T_RBRACE,
    T_COMMA,
    T_SEMICOLON,
    T_ASSIGN,
    T_ADD_ASSIGN,
    T_SUB_ASSIGN,
    T_MUL_ASSIGN,
    T_DIV_ASSIGN,
    T_MOD_ASSIGN,
    T_INC,
    T_DEC,
    T_CARET,
    T_HASH,
    T_NUMBER,
    T_IDENTIFIER,
    T_STRING,
    T_IF,
    T_ELSE,
    T_FOR,
    T_WHILE,
    T_DO,
    T_RETURN,
    T_BREAK,
    T_CONTINUE,
    T_INT,
    T_FLOAT,
    T_BOOL,
    T_STRING_TYPE,
    T_LIST,
    T_OBJECT,
    T_TRUE,
    T_FALSE,
    T_NONE,
    T_EOI,
    T_SHL,
    T_SHR,
    T_SHL_ASSIGN,
    T_SHR_ASSIGN,
    T_BITOR,
    T_BITAND,
    T_TILDE,
    T_BITOR_ASSIGN,
    T_BITAND_ASSIGN,
    T_NULL,
    T_CONST
};

struct Token {
    int id = T_NONE;
    std::string text;
    float value = 0.0f;
    unsigned char floatSuffix = 0;
    int line = 0;
    int column = 0;
    std::string file;
};

class CLexAn {
public:
    // Owns the source once the constructor has succeeded (its first character may already fail
    // on an include that cannot be opened; the source then stays the caller's).
    explicit CLexAn(CInputSource* source);
    virtual ~CLexAn();
    virtual const char* GetClassName() const { return "scripts::CLexAn"; }
    CLexAn(const CLexAn&) = delete;
    CLexAn& operator=(const CLexAn&) = delete;

    void readChar();
    void nextToken(Token& token);
    CInputSource* getSource() const { return m_source; }

private:
    void scanNumber(Token& token, bool startsWithFraction);
    void scanString(Token& token);
    int hexDigits(std::uint32_t& value);

    CInputSource* m_source;
    char m_char = 0;
    char m_class = 'e';
};

// The grammar error at a token.
[[noreturn]] void ThrowSyntaxError(const std::string& message, const Token& token);

} // namespace scripts
