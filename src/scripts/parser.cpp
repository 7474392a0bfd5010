/*
 * Turns script tokens into syntax trees by recursive descent and carries out a script's top level
 * while reading it. The parse methods share one token of lookahead, m_token: each starts with its
 * first token already there and leaves the first token it did not use. Binary operators are the
 * exception to the descent: parseExpression places them by priority in a loop and folds the
 * finished tree. Nodes under construction sit in smart pointers until a parent takes them, because
 * a syntax error leaves by exception from any depth. Counters in the parser limit nesting and
 * expression size.
 */
#include "scripts/parser.h"

#include "core/string_helpers.h"
#include "scripts/command.h"
#include "scripts/expression.h"
#include "scripts/input_source.h"
#include "scripts/namespace.h"
#include "scripts/script_command.h"
#include "scripts/script_exception.h"
#include "scripts/statement.h"
#include "scripts/value_pool.h"

#include <cmath>
#include <memory>

namespace scripts {

namespace {

// The list keyword is left out because it has a grammar of its own, with a size in brackets or a
// literal in braces; callers test for it separately.
bool IsTypeKeyword(int id) {
    return id == T_INT || id == T_FLOAT || id == T_BOOL || id == T_STRING_TYPE || id == T_OBJECT;
}

ValueType DeclarationType(int id) {
    // Callers check IsTypeKeyword first, so the default is not reached from the declarations
    // parsed here.
    switch (id) {
    case T_INT:
        return VT_INT;
    case T_FLOAT:
        return VT_FLOAT;
    case T_STRING_TYPE:
        return VT_STRING;
    case T_BOOL:
        return VT_BOOL;
    case T_OBJECT:
        return VT_OBJECT;
    default:
        return VT_LIST;
    }
}

// The operator text of a binary or assignment token, or null; assignment tells which node to make.
const char* OperatorText(int id, bool& assignment) {
    // Set before the switch so that the caller's variable has a value on the null path too.
    assignment = false;
    switch (id) {
    case T_ASSIGN:
    case T_ADD_ASSIGN:
    case T_SUB_ASSIGN:
    case T_MUL_ASSIGN:
    case T_DIV_ASSIGN:
    case T_MOD_ASSIGN:
    case T_SHL_ASSIGN:
    case T_SHR_ASSIGN:
    case T_BITAND_ASSIGN:
    case T_BITOR_ASSIGN:
        assignment = true;
        break;
    case T_PLUS:
    case T_MINUS:
    case T_STAR:
    case T_SLASH:
    case T_PERCENT:
    case T_LT:
    case T_LE:
    case T_GT:
    case T_GE:
    case T_EQ:
    case T_NE:
    case T_OR:
    case T_AND:
    case T_SHL:
    case T_SHR:
    case T_BITOR:
    case T_BITAND:
    // The comma counts as an operator here; parseExpression stops at it when the comma separates
    // arguments, declarations or list elements.
    case T_COMMA:
        break;
    default:
        return nullptr;
    }
    // Only the difference from null matters: parseExpression takes the real operator text from the
    // token.
    return "";
}

} // namespace

namespace {

// The lexer owns its source once it is made; until then the source is the parser's to free.
CLexAn* MakeLexer(CInputSource* source) {
    try {
        return new CLexAn(source);
    } catch (...) {
        delete source;
        throw;
    }
}

} // namespace

CSynAn::CSynAn(CInputSource* source) : m_lexer(MakeLexer(source)) {
    try {
        // Loads the first token, which the parse methods expect to find in m_token.
        advance();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the lexer, and the source it owns,
        // must be freed here.
        delete m_lexer;
        throw;
    }
}

CSynAn::~CSynAn() {
    delete m_lexer;
}

void CSynAn::advance() {
    // Overwrites m_token in place, so a name or position needed later has to be copied before this
    // call.
    m_lexer->nextToken(m_token);
}

// One more level of statements or list literals for as long as it lives.
class NestingGuard {
public:
    // The class stays outside the unnamed namespace because CSynAn names scripts::NestingGuard as
    // its friend. Level 1000 is still accepted; level 1001 is the error.
    explicit NestingGuard(CSynAn& parser) : m_parser(parser) {
        if (++m_parser.m_nesting > CSynAn::kMaxNesting) {
            // The destructor does not run when the constructor throws, so the level is given back
            // by hand.
            --m_parser.m_nesting;
            m_parser.error("Statements nested too deeply before ");
        }
    }
    ~NestingGuard() { --m_parser.m_nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    CSynAn& m_parser;
};

namespace {
// One more level of expression for as long as it lives; the outermost starts the node count.
class ExpressionDepth {
public:
    ExpressionDepth(int& depth, int& nodes) : m_depth(depth) {
        // Only the step from depth 0 clears the count. Arguments, indexes and parenthesized parts
        // are read at a greater depth and so share the budget of the expression around them.
        if (m_depth++ == 0)
            nodes = 0;
    }
    ~ExpressionDepth() { --m_depth; }
    ExpressionDepth(const ExpressionDepth&) = delete;
    ExpressionDepth& operator=(const ExpressionDepth&) = delete;

private:
    int& m_depth;
};
} // namespace

void CSynAn::countExpressionNode() {
    // Called once per parseUnary and once per binary operator, so a + b * c counts 5. Parentheses
    // count as well, since each pair recurses through parseUnary even though it makes no node.
    if (++m_expressionNodes > kMaxExpressionNodes)
        error("Expression too complex before ");
}

void CSynAn::error(const std::string& message) const {
    // The text of the current token ends the message, which is why the messages passed in finish
    // with a space.
    ThrowSyntaxError(message + m_token.text, m_token);
}

void CSynAn::expect(int id, const char* message) const {
    // Only checks; the caller advances past the token itself, often after reading its text or
    // position.
    if (m_token.id != id)
        error(message);
}

void CSynAn::setPosition(CExecutable* node, const Token& at) const {
    node->setPosition(at.line, at.column, at.file);
}

namespace {
template <class T> void Place(T* node, const Token& at) {
    node->setPosition(at.line, at.column, at.file);
}
} // namespace

// ---- program ----

void CSynAn::parseProgram(CContext* context) {
    // Declarations run one by one as they are read, so a later one can use the variables of an
    // earlier one, and a syntax error further down does not undo what has already run.
    for (;;) {
        bool isConst = false;
        if (m_token.id == T_CONST) {
            isConst = true;
            advance();
        }
        if (m_token.id == T_EOI)
            return;
        // A bare identifier at the top level can only start a function definition,
        // name(parameters) { body }; expression statements are not accepted here.
        if (m_token.id == T_IDENTIFIER) {
            if (isConst)
                error("unexpected token const before ");
            CScriptCommand* function = parseFunction();
            try {
                if (!g_commandRepository)
                    throw CScriptException("Command not found " + function->getName());
                // The repository keeps the function on success. The handler below deletes it, so a
                // call that throws must leave it with the parser.
                g_commandRepository->addCommand(function);
            } catch (const CScriptException& e) {
                // Built before the delete, as the position comes from the function's body.
                std::string message = FormatText("%s %s", e.GetMessage().c_str(),
                                                 function->getBody()->getPositionText().c_str());
                delete function;
                throw COurException(message);
            }
            continue;
        }
        // Needs no initial value: the last branch below calls error(), which does not return.
        CExecutable* declaration;
        if (IsTypeKeyword(m_token.id))
            declaration = parseTypedDeclaration(isConst);
        else if (m_token.id == T_LIST)
            declaration = parseListDeclaration(isConst);
        else
            error("identifier or declaration expected before ");
        try {
            // The declaration tree is needed for this one run only; whichever way the run ends,
            // the tree is deleted.
            ControlRecord record = declaration->execute(context);
            DropRecord(record);
        } catch (const CScriptException& e) {
            // The position text is read while the declaration still exists; the new exception adds
            // it to the message and carries the old trace on.
            std::string message =
                FormatText("%s %s", e.GetMessage().c_str(), declaration->getPositionText().c_str());
            std::string trace = e.GetTrace();
            delete declaration;
            throw CScriptException(message, trace);
        } catch (...) {
            delete declaration;
            throw;
        }
        delete declaration;
    }
}

CScriptCommand* CSynAn::parseFunction() {
    // Holds the half-built function, so a syntax error in the parameters or the body frees it.
    auto function = std::make_unique<CScriptCommand>(m_token.text);
    function->setScriptName(m_lexer->getSource()->getSourceName());
    advance();
    expect(T_LPAREN, "( expected before ");
    advance();
    while (m_token.id == T_IDENTIFIER) {
        function->addParameter(m_token.text);
        advance();
        if (m_token.id == T_COMMA) {
            advance();
            continue;
        }
        if (m_token.id == T_RPAREN)
            break;
        error(", or ) expected before ");
    }
    expect(T_RPAREN, ") expected before ");
    advance();
    // parseBlock skips its first token without looking at it, so the brace is checked here.
    expect(T_LBRACE, "{ expected before ");
    function->setBody(parseBlock());
    return function.release();
}

// ---- statements ----

CBlock* CSynAn::parseBlock() {
    auto block = std::make_unique<CBlock>();
    block->setPosition(m_token.line, m_token.column, m_token.file);
    advance();
    // Stopping at the end of input as well makes an unclosed block report the missing } instead of
    // a bad expression.
    while (m_token.id != T_RBRACE && m_token.id != T_EOI)
        block->append(parseStatement());
    expect(T_RBRACE, "} expected before ");
    advance();
    return block.release();
}

CExecutable* CSynAn::parseStatement() {
    // Nested statements come back through here, so this one guard counts blocks, loop bodies and
    // if branches alike; it lasts until the statement has been read.
    NestingGuard nesting(*this);
    bool isConst = false;
    if (m_token.id == T_CONST) {
        isConst = true;
        advance();
    }
    if (IsTypeKeyword(m_token.id))
        return parseTypedDeclaration(isConst);
    if (m_token.id == T_LIST)
        return parseListDeclaration(isConst);
    // const has been consumed by now and is valid only before a type or list keyword.
    if (isConst)
        error("unexpected token const before ");
    switch (m_token.id) {
    case T_LBRACE:
        return parseBlock();
    case T_IF:
        return parseIf();
    case T_FOR:
        return parseFor();
    case T_WHILE:
        return parseWhile();
    case T_DO:
        return parseDo();
    case T_RETURN:
        return parseReturn();
    case T_BREAK:
    case T_CONTINUE:
        return parseLoopControl();
    default:
        return parseExpressionStatement();
    }
}

CExecutable* CSynAn::parseExpressionStatement() {
    // Copied because m_token will have moved past the statement by the time its node is made and
    // given a position.
    Token at = m_token;
    std::unique_ptr<CExpression> e;
    // A lone semicolon is an empty statement: the node gets a null expression.
    if (m_token.id != T_SEMICOLON)
        e.reset(parseExpression(true));
    expect(T_SEMICOLON, "; expected before ");
    advance();
    auto* statement = new CExpressionStatement(e.release());
    setPosition(statement, at);
    return statement;
}

CExecutable* CSynAn::parseReturn() {
    Token at = m_token;
    advance();
    std::unique_ptr<CExpression> e;
    // A plain return; hands a null expression to CReturn.
    if (m_token.id != T_SEMICOLON)
        e.reset(parseExpression(true));
    expect(T_SEMICOLON, "; expected before ");
    advance();
    auto* statement = new CReturn(e.release());
    setPosition(statement, at);
    return statement;
}

CExecutable* CSynAn::parseLoopControl() {
    Token at = m_token;
    // parseStatement comes here for break and continue only, so anything that is not T_BREAK means
    // continue.
    int kind = m_token.id == T_BREAK ? ControlRecord::BREAK : ControlRecord::CONTINUE;
    advance();
    expect(T_SEMICOLON, "; expected before ");
    advance();
    auto* statement = new CLoopReturn(kind);
    setPosition(statement, at);
    return statement;
}

CExecutable* CSynAn::parseIf() {
    Token at = m_token;
    advance();
    expect(T_LPAREN, "( expected before ");
    // The ( is checked but not skipped: parseUnary reads the parentheses as part of the condition.
    // Skipping it here would leave the closing ) unread.
    std::unique_ptr<CExpression> condition(parseExpression(true));
    std::unique_ptr<CExecutable> thenPart(parseStatement());
    std::unique_ptr<CExecutable> elsePart;
    // The innermost if still being read takes the else, so in if (a) if (b) x; else y; the else
    // belongs to if (b).
    if (m_token.id == T_ELSE) {
        advance();
        elsePart.reset(parseStatement());
    }
    auto* statement = new CIf(condition.release(), thenPart.release(), elsePart.release());
    setPosition(statement, at);
    return statement;
}

CExecutable* CSynAn::parseWhile() {
    Token at = m_token;
    advance();
    expect(T_LPAREN, "( expected before ");
    std::unique_ptr<CExpression> condition(parseExpression(true));
    std::unique_ptr<CExecutable> body(parseStatement());
    // The last argument tells the two loops apart: false for while, true for the do loop that
    // parseDo builds.
    auto* statement = new CWhile(condition.release(), body.release(), false);
    setPosition(statement, at);
    return statement;
}

CExecutable* CSynAn::parseDo() {
    Token at = m_token;
    advance();
    std::unique_ptr<CExecutable> body(parseStatement());
    expect(T_WHILE, "while expected before ");
    advance();
    expect(T_LPAREN, "( expected before ");
    std::unique_ptr<CExpression> condition(parseExpression(true));
    expect(T_SEMICOLON, "; expected before ");
    advance();
    auto* statement = new CWhile(condition.release(), body.release(), true);
    setPosition(statement, at);
    return statement;
}

CExecutable* CSynAn::parseFor() {
    Token at = m_token;
    advance();
    expect(T_LPAREN, "( expected before ");
    advance();
    // Each of the three readers below consumes the semicolon after the first part, so m_token is
    // then at the condition.
    std::unique_ptr<CExecutable> init;
    if (IsTypeKeyword(m_token.id))
        init.reset(parseTypedDeclaration(false));
    else if (m_token.id == T_LIST)
        init.reset(parseListDeclaration(false));
    else
        init.reset(parseExpressionStatement());
    // Stays null when the condition is left out, as in for (;;). Commas are not taken as operators
    // in the condition, but they are in the step, so i++, j-- works there.
    std::unique_ptr<CExpression> condition;
    if (m_token.id != T_SEMICOLON) {
        condition.reset(parseExpression(false));
        expect(T_SEMICOLON, "; expected before ");
    }
    // m_token is at the second semicolon here whether or not there was a condition.
    advance();
    std::unique_ptr<CExecutable> step;
    if (m_token.id != T_RPAREN) {
        std::unique_ptr<CExpression> e(parseExpression(true));
        auto* s = new CExpressionStatement(e.release());
        step.reset(s);
        setPosition(s, m_token);
        expect(T_RPAREN, ") expected before ");
    }
    advance();
    std::unique_ptr<CExecutable> body(parseStatement());
    auto* statement = new CFor(init.release(), condition.release(), step.release(), body.release());
    setPosition(statement, at);
    return statement;
}

CExecutable* CSynAn::parseTypedDeclaration(bool isConst) {
    // One declaration can name several variables: int a = 1, b; becomes a single group holding two
    // CDeclaration nodes.
    auto group = std::make_unique<CCompoundStatement>();
    group->setPosition(m_token.line, m_token.column, m_token.file);
    ValueType type = DeclarationType(m_token.id);
    advance();
    while (m_token.id == T_IDENTIFIER) {
        Token nameToken = m_token;
        advance();
        std::unique_ptr<CExpression> init;
        bool hadInit = m_token.id == T_ASSIGN;
        if (hadInit) {
            advance();
            // The comma must end the initializer. If it were allowed as an operator, int a = 1, b
            // = 2; would read 1, b = 2 as one expression.
            init.reset(parseExpression(false));
        }
        auto* declaration = new CDeclaration(nameToken.text, type, init.release(), isConst);
        group->append(declaration);
        setPosition(declaration, nameToken);
        if (m_token.id == T_COMMA) {
            advance();
            continue;
        }
        if (m_token.id == T_SEMICOLON) {
            advance();
            break;
        }
        // Without an initializer, = would also have been valid after the name, so the message
        // lists it.
        error(hadInit ? ", or ; expected before " : "= , or ; expected before ");
    }
    return group.release();
}

CExecutable* CSynAn::parseListDeclaration(bool isConst) {
    Token at = m_token;
    // Reads one name per statement in one of three forms: list a[size]; or list a = { ... }; or
    // list a = expression;. The last becomes an ordinary CDeclaration of type VT_LIST.
    advance();
    expect(T_IDENTIFIER, "identifier expected before ");
    std::string name = m_token.text;
    advance();
    CExecutable* statement;
    if (m_token.id == T_LBRACKET) {
        advance();
        std::unique_ptr<CExpression> size(parseExpression(true));
        expect(T_RBRACKET, "] expected before ");
        advance();
        expect(T_SEMICOLON, "; expected before ");
        advance();
        statement = new CListDeclaration(name, size.release(), nullptr, isConst);
    } else if (m_token.id == T_ASSIGN) {
        advance();
        if (m_token.id == T_LBRACE) {
            std::unique_ptr<CListValue> list(parseListLiteral());
            expect(T_SEMICOLON, "; expected before ");
            advance();
            statement = new CListDeclaration(name, nullptr, list.release(), isConst);
        } else {
            std::unique_ptr<CExpression> init(parseExpression(false));
            expect(T_SEMICOLON, "; expected before ");
            advance();
            statement = new CDeclaration(name, VT_LIST, init.release(), isConst);
        }
    } else {
        error("= or [ expected before ");
    }
    setPosition(statement, at);
    return statement;
}

CListValue* CSynAn::parseListLiteral() {
    auto* values = new ValueList;
    // The list value holds the elements from the start; the plain pointer is kept only to fill
    // them in, and an error drops the list with what it has so far.
    std::unique_ptr<CListValue> list(new CListValue(new CListWrapper(values)));
    try {
        NestingGuard nesting(*this);
        advance(); // the {
        // Each pass reads an element first and then a comma or the closing brace, so an element
        // must follow every { and every comma.
        for (;;) {
            if (m_token.id == T_LBRACE) {
                values->push_back(parseListLiteral());
            } else {
                // Kept so that the error below points at the start of the element; m_token has
                // already moved past it.
                Token at = m_token;
                std::unique_ptr<CExpression> e(parseExpression(false));
                // parseExpression has folded the element, so constant arithmetic such as 2 * 3 can
                // pass this test, while a variable or a call cannot.
                if (!dynamic_cast<CConstant*>(e.get()))
                    ThrowSyntaxError("Only constant expressions allowed in list declarations", at);
                // A constant looks nothing up, so an empty context is enough to evaluate it.
                CContext context;
                values->push_back(e->evaluate(&context));
            }
            if (m_token.id == T_RBRACE) {
                advance();
                break;
            }
            if (m_token.id == T_COMMA) {
                advance();
                continue;
            }
            if (m_token.id == T_EOI)
                error("} expected before ");
            error(" , or } expected before ");
        }
    } catch (const COurException& e) {
        throw COurException(e.GetMessage());
    }
    return list.release();
}

// ---- expressions ----

CExpression* CSynAn::parseExpression(bool allowComma) {
    ExpressionDepth depth(m_expressionDepth, m_expressionNodes);
    // Operands come from parseUnary, and last is the operand read most recently. A parenthesized
    // operand arrives as a finished tree whose inside the climb below does not enter, so it keeps
    // its grouping.
    std::unique_ptr<CExpression> root(parseUnary());
    CExpression* last = root.get();
    for (;;) {
        bool assignment;
        if (!OperatorText(m_token.id, assignment))
            break;
        if (m_token.id == T_COMMA && !allowComma)
            break;
        countExpressionNode();
        std::unique_ptr<CBinaryOperator> node(assignment ? new CAssignment(m_token.text)
                                                         : new CBinaryOperator(m_token.text));
        Place(node.get(), m_token);
        int priority = node->getPriority();
        bool rightAssoc = node->isRightAssociative();
        CBinaryOperator* found = nullptr;
        // Climbs from the last operand past operators that bind tighter, which have the smaller
        // priority number, and past equal ones unless they group to the right. In a + b * c the
        // climb from b stops at +, so * takes b as its left side and becomes the right side of +.
        // In a - b - c it passes the first -, and the new one takes the whole tree.
        for (CExpression* n = last->getParent(); n; n = n->getParent()) {
            auto* b = dynamic_cast<CBinaryOperator*>(n);
            if (!b)
                ThrowSyntaxError(std::string("Parser internal error, unexpected operator in expression ") +
                                     n->GetClassName(),
                                 m_token);
            if (b->getPriority() < priority || (b->getPriority() == priority && !rightAssoc))
                continue;
            found = b;
            break;
        }
        // The new node joins the tree before its right operand is read, so if parseUnary throws,
        // root frees everything built so far.
        CBinaryOperator* raw = node.get();
        if (found) {
            raw->setLeft(found->releaseRight());
            found->setRight(node.release());
        } else {
            raw->setLeft(root.release());
            root.reset(node.release());
        }
        // The operator token had to stay current until now, as the node's text and position come
        // from it.
        advance();
        CExpression* right = parseUnary();
        raw->setRight(right);
        last = right;
    }
    return FoldConstants(root.release());
}

CExpression* CSynAn::parseUnary() {
    countExpressionNode();
    switch (m_token.id) {
    case T_LPAREN: {
        advance();
        // Commas are operators again inside parentheses, so f((a, b)) passes one argument. The
        // inner tree is returned as it is, without a node for the parentheses.
        std::unique_ptr<CExpression> inner(parseExpression(true));
        expect(T_RPAREN, ") expected before ");
        advance();
        return inner.release();
    }
    case T_NOT:
    case T_PLUS:
    case T_MINUS:
    case T_HASH:
    case T_TILDE: {
        std::string op = m_token.text;
        advance();
        // Takes a single operand rather than a whole expression, so -a + b is (-a) + b; repeated
        // signs such as !-a nest.
        std::unique_ptr<CExpression> operand(parseUnary());
        auto* node = new CUnaryOperator(op, operand.release());
        Place(node, m_token);
        return node;
    }
    case T_INC:
    case T_DEC: {
        std::string op = m_token.id == T_INC ? "++X" : "--X";
        advance();
        // Only checked here; parseUnary then reads the identifier with any .name or [index] after
        // it, so ++a.b applies to the property.
        expect(T_IDENTIFIER, "identifier expected before ");
        std::unique_ptr<CExpression> operand(parseUnary());
        auto* node = new CSpecialUnaryOperator(op, operand.release());
        Place(node, m_token);
        return node;
    }
    case T_NUMBER: {
        float v = m_token.value;
        CValue* value;
        // A whole number without the suffix becomes an integer even when written with a decimal
        // point: 3.0 gives the integer 3, 2.5 a float, and 3 with the suffix a float.
        if (!m_token.floatSuffix && std::trunc(v) == v)
            value = new CIntValue(FloatToInt(v));
        else
            value = new CFloatValue(v);
        std::unique_ptr<CConstant> node(new CConstant(value));
        Place(node.get(), m_token);
        advance();
        return node.release();
    }
    case T_STRING:
    case T_TRUE:
    case T_FALSE:
    case T_NULL: {
        CValue* value;
        if (m_token.id == T_STRING)
            value = new CStringValue(m_token.text);
        else if (m_token.id == T_NULL)
            value = new CNullValue();
        else
            value = new CBoolValue(m_token.id == T_TRUE);
        // The node takes the value before advance() reads the next token, which may throw.
        std::unique_ptr<CConstant> node(new CConstant(value));
        Place(node.get(), m_token);
        advance();
        return node.release();
    }
    case T_IDENTIFIER: {
        std::string name = m_token.text;
        // The token after the name decides its meaning: ( makes a command call, ++ or -- a postfix
        // change of the variable, and . or [ the start of a postfix chain.
        advance();
        if (m_token.id == T_LPAREN) {
            auto* call = new CCommandCall(name);
            Place(call, m_token);
            // parseArguments owns the call from its first line, so the plain pointer needs no
            // cleanup here.
            std::unique_ptr<CExpression> node(parseArguments(call));
            if (m_token.id == T_DOT || m_token.id == T_LBRACKET)
                return parsePostfix(node.release());
            return node.release();
        }
        if (m_token.id == T_INC || m_token.id == T_DEC) {
            auto* variable = new CVariable(name);
            Place(variable, m_token);
            std::unique_ptr<CExpression> node(
                new CSpecialUnaryOperator(m_token.id == T_INC ? "X++" : "X--", variable));
            Place(node.get(), m_token);
            advance();
            return node.release();
        }
        auto* variable = new CVariable(name);
        Place(variable, m_token);
        if (m_token.id == T_DOT || m_token.id == T_LBRACKET)
            return parsePostfix(variable);
        return variable;
    }
    default:
        error("Invalid character in expression ");
    }
}

CExpression* CSynAn::parsePostfix(CExpression* start) {
    // Takes over the start node and wraps it once per step, from left to right: a[0].b becomes a
    // property b of the list index of a.
    std::unique_ptr<CExpression> node(start);
    while (m_token.id == T_LBRACKET || m_token.id == T_DOT) {
        if (m_token.id == T_LBRACKET) {
            advance();
            std::unique_ptr<CExpression> index(parseExpression(true));
            expect(T_RBRACKET, "] expected before ");
            auto* listIndex = new CListIndex(node.release(), index.release());
            node.reset(listIndex);
            Place(listIndex, m_token);
            advance();
            continue;
        }
        advance();
        expect(T_IDENTIFIER, "identifier expected before ");
        std::string name = m_token.text;
        advance();
        if (m_token.id == T_LPAREN) {
            auto* call = new CMethodCall(node.release(), name);
            node.reset(call);
            Place(call, m_token);
            // parseArguments takes the call over and deletes it on an error, so it must be let go
            // first or it would be deleted twice.
            node.release();
            node.reset(parseArguments(call));
        } else {
            auto* property = new CProperty(node.release(), name);
            node.reset(property);
            Place(property, m_token);
        }
    }
    return node.release();
}

// Reads the argument list of a command or method call; deletes the call on an error.
CExpression* CSynAn::parseArguments(CExpression* call) {
    std::unique_ptr<CExpression> owner(call);
    advance(); // the (
    if (m_token.id == T_RPAREN) {
        advance();
        return owner.release();
    }
    for (;;) {
        // The comma ends an argument here. Each argument is handed to the call as soon as it is
        // read, so a later error frees it along with the call.
        CExpression* argument = parseExpression(false);
        if (auto* c = dynamic_cast<CCommandCall*>(call))
            c->addArgument(argument);
        else
            static_cast<CMethodCall*>(call)->addArgument(argument);
        if (m_token.id == T_RPAREN) {
            advance();
            return owner.release();
        }
        if (m_token.id == T_COMMA) {
            advance();
            continue;
        }
        if (m_token.id == T_EOI)
            error(" ) expected before ");
        error(" , or ) expected before ");
    }
}

} // namespace scripts
