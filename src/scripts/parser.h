#pragma once
// The recursive-descent parser: builds the syntax tree, runs a script file's top level as it
// goes (declarations executed at once, functions registered), and folds constant expressions.
#include "scripts/lexer.h"

#include <string>

namespace scripts {

class CInputSource;
class CContext;
class CExpression;
class CExecutable;
class CBlock;
class CScriptCommand;
class CListValue;

class CSynAn {
public:
    // Takes the source over, also when the constructor fails.
    explicit CSynAn(CInputSource* source);
    virtual ~CSynAn();
    virtual const char* GetClassName() const { return "scripts::CSynAn"; }
    CSynAn(const CSynAn&) = delete;
    CSynAn& operator=(const CSynAn&) = delete;

    void parseProgram(CContext* context);
    CExpression* parseExpression(bool allowComma);
    CExecutable* parseStatement();
    CBlock* parseBlock();

private:
    void advance();
    [[noreturn]] void error(const std::string& message) const;
    void expect(int id, const char* message) const;
    void setPosition(CExecutable* node, const Token& at) const;

    CScriptCommand* parseFunction();
    CExecutable* parseTypedDeclaration(bool isConst);
    CExecutable* parseListDeclaration(bool isConst);
    CListValue* parseListLiteral();
    CExecutable* parseExpressionStatement();
    CExecutable* parseIf();
    CExecutable* parseWhile();
    CExecutable* parseDo();
    CExecutable* parseFor();
    CExecutable* parseReturn();
    CExecutable* parseLoopControl();
    CExpression* parseUnary();
    // Counts a node of the expression being read; too many end the parse with an error.
    void countExpressionNode();
    CExpression* parsePostfix(CExpression* node);
    CExpression* parseArguments(CExpression* call);

    CLexAn* m_lexer;
    Token m_token;
    // Bounds on what one text may nest, so that parsing, evaluating and deleting the tree never
    // run out of stack: statements and list literals inside each other, and the nodes of one
    // expression (which bound its depth).
    static constexpr int kMaxNesting = 1000;
    static constexpr int kMaxExpressionNodes = 4096;
    int m_nesting = 0;
    int m_expressionDepth = 0;
    int m_expressionNodes = 0;
    friend class NestingGuard;
};

} // namespace scripts
