#pragma once
// Statement nodes: each executes itself in a context and reports how it ended.
#include "core/string_helpers.h"
#include "scripts/namespace.h"
#include "scripts/node.h"
#include "scripts/value.h"

#include <map>
#include <string>
#include <vector>

namespace scripts {

class CContext;
class CExpression;
class CScriptCommand;
class CListValue;

// How a statement ended when it did not simply end: 0 return (with its value), 1 break,
// 2 continue. kind -1 is the plain end.
struct ControlRecord {
    enum { NONE = -1, RETURN = 0, BREAK = 1, CONTINUE = 2 };
    int kind = NONE;
    CValue* value = nullptr;
    bool isNone() const { return kind == NONE; }
};

class CExecutable : public CBase {
public:
    const char* GetClassName() const override { return "scripts::CBase"; }
    ~CExecutable() override;

    virtual ControlRecord execute(CContext* context) = 0;
    virtual std::string& appendText(std::string& text) const = 0;
    CExecutable* getParent() const { return m_parent; }
    virtual void setParent(CExecutable* parent) { m_parent = parent; }
    CScriptCommand* getOwner() const { return m_owner; }
    virtual void setOwner(CScriptCommand* owner) { m_owner = owner; }
    virtual void replaceChild(CExecutable* newChild, CExecutable* oldChild);
    // Whether running the statement may declare a variable in the scope it runs in (and not
    // only in a scope of its own).
    virtual bool declaresInScope() const { return false; }
    // Also enters the statement in the statement map.
    virtual void setPosition(int line, int column, const std::string& file);

    std::string text() const {
        std::string t;
        appendText(t);
        return t;
    }

protected:
    // The debugger hook, called once per execution of the statement.
    void hook(CContext* context);
    // Fills an empty trace with this statement and throws the exception on.
    [[noreturn]] void rethrowWithTrace();
    void adopt(CExpression* e);
    void adopt(CExecutable* s);

    CExecutable* m_parent = nullptr;
    CScriptCommand* m_owner = nullptr;
    bool m_inMap = false;
};

// Empties the interpreter state's statement map.
void ClearStatementMap();

class CCompoundStatement : public CExecutable {
public:
    CCompoundStatement() = default;
    ~CCompoundStatement() override;
    const char* GetClassName() const override { return "scripts::CCompoundStatement"; }
    ControlRecord execute(CContext* context) override;
    std::string& appendText(std::string& text) const override;
    void setOwner(CScriptCommand* owner) override;
    void replaceChild(CExecutable* newChild, CExecutable* oldChild) override;
    void setPosition(int line, int column, const std::string& file) override {
        CBase::setPosition(line, column, file);
    }
    virtual void append(CExecutable* statement);
    virtual void insertBefore(CExecutable* statement, CExecutable* existing);
    virtual void appendChanged(CExecutable* statement);
    const std::vector<CExecutable*>& statements() const { return m_statements; }

    bool declaresInScope() const override { return childrenDeclare(); }

protected:
    ControlRecord executeStatements(CContext* context, std::size_t first = 0);
    bool childrenDeclare() const;

    std::vector<CExecutable*> m_statements;
    bool m_changed = false;
    // Whether a statement of the list may declare at the list's level: -1 until first asked.
    signed char m_declares = -1;
};

class CBlock : public CCompoundStatement {
public:
    const char* GetClassName() const override { return "scripts::CBlock"; }
    ControlRecord execute(CContext* context) override;
    // A block declares into a scope of its own.
    bool declaresInScope() const override { return false; }
    // Whether the block needs no scope of its own: nothing declares at its level.
    bool declaresNothing() {
        if (m_declares < 0)
            m_declares = childrenDeclare() ? 1 : 0;
        return m_declares == 0;
    }
    // Runs the statements from the given one on, for a block that declares nothing.
    ControlRecord executeFrom(CContext* context, std::size_t first);
    std::string& appendText(std::string& text) const override;
};

class CDeclaration : public CExecutable {
public:
    CDeclaration(const std::string& name, ValueType type, CExpression* init, bool isConst);
    ~CDeclaration() override;
    const char* GetClassName() const override { return "scripts::CDeclaration"; }
    ControlRecord execute(CContext* context) override;
    bool declaresInScope() const override { return true; }
    std::string& appendText(std::string& text) const override;
    // Declares the variable in the context's current scope (opening a block's scope first);
    // takes the value over when it succeeds.
    void declare(CContext* context, CValue* value);
    // The initial value converted to the declared type, as the declaration stores it; for a
    // declaration without one (`result` none), the type's default.
    CValue* typedValue(CValue* result) const;
    CExpression* getInit() const { return m_init; }
    const std::string& getName() const { return m_name; }
    const PreparedName& getKey() const { return m_key; }
    bool isConst() const { return m_const; }
    ValueType getType() const { return m_type; }

protected:
    std::string m_name;
    PreparedName m_key;
    ValueType m_type;
    CExpression* m_init;
    bool m_const;
};

class CListDeclaration : public CDeclaration {
public:
    // Either a size expression or a constant list (taken over), or neither.
    CListDeclaration(const std::string& name, CExpression* size, CListValue* constant, bool isConst);
    ~CListDeclaration() override;
    const char* GetClassName() const override { return "scripts::CListDeclaration"; }
    ControlRecord execute(CContext* context) override;
    std::string& appendText(std::string& text) const override;
    // The list the declaration makes: of the given size (from the size expression's value), a
    // copy of the constant list, or none.
    CValue* makeList(const CValue* size) const;

private:
    CListValue* m_constant;
};

class CExpressionStatement : public CExecutable {
public:
    explicit CExpressionStatement(CExpression* e);
    ~CExpressionStatement() override;
    const char* GetClassName() const override { return "scripts::CExpressionStatement"; }
    ControlRecord execute(CContext* context) override;
    std::string& appendText(std::string& text) const override;
    CExpression* getExpression() const { return m_expression; }

private:
    CExpression* m_expression;
};

class CIf : public CExecutable {
public:
    CIf(CExpression* condition, CExecutable* thenPart, CExecutable* elsePart);
    ~CIf() override;
    const char* GetClassName() const override { return "scripts::CIf"; }
    ControlRecord execute(CContext* context) override;
    bool declaresInScope() const override;
    std::string& appendText(std::string& text) const override;
    void setOwner(CScriptCommand* owner) override;
    void replaceChild(CExecutable* newChild, CExecutable* oldChild) override;
    CExpression* getCondition() const { return m_condition; }
    CExecutable* getThen() const { return m_then; }
    CExecutable* getElse() const { return m_else; }

private:
    CExpression* m_condition;
    CExecutable* m_then;
    CExecutable* m_else;
};

class CWhile : public CExecutable {
public:
    CWhile(CExpression* condition, CExecutable* body, bool isDo);
    ~CWhile() override;
    const char* GetClassName() const override { return "scripts::CWhile"; }
    ControlRecord execute(CContext* context) override;
    bool declaresInScope() const override { return m_body->declaresInScope(); }
    std::string& appendText(std::string& text) const override;
    void setOwner(CScriptCommand* owner) override;
    void replaceChild(CExecutable* newChild, CExecutable* oldChild) override;
    CExpression* getCondition() const { return m_condition; }
    CExecutable* getBody() const { return m_body; }
    bool isDo() const { return m_do; }

private:
    CExpression* m_condition;
    CExecutable* m_body;
    bool m_do;
};

class CFor : public CExecutable {
public:
    CFor(CExecutable* init, CExpression* condition, CExecutable* step, CExecutable* body);
    ~CFor() override;
    const char* GetClassName() const override { return "scripts::CFor"; }
    ControlRecord execute(CContext* context) override;
    std::string& appendText(std::string& text) const override;
    void setOwner(CScriptCommand* owner) override;
    void replaceChild(CExecutable* newChild, CExecutable* oldChild) override;
    CExecutable* getInit() const { return m_init; }
    CExpression* getCondition() const { return m_condition; }
    CExecutable* getStep() const { return m_step; }
    CExecutable* getBody() const { return m_body; }

private:
    CExecutable* m_init;
    CExpression* m_condition;
    CExecutable* m_step;
    CExecutable* m_body;
};

class CReturn : public CExecutable {
public:
    explicit CReturn(CExpression* e);
    ~CReturn() override;
    const char* GetClassName() const override { return "scripts::CReturn"; }
    ControlRecord execute(CContext* context) override;
    std::string& appendText(std::string& text) const override;
    CExpression* getExpression() const { return m_expression; }

private:
    CExpression* m_expression;
};

class CLoopReturn : public CExecutable {
public:
    explicit CLoopReturn(int kind) : m_kind(kind) {}
    const char* GetClassName() const override { return "scripts::CLoopReturn"; }
    int getKind() const { return m_kind; }
    ControlRecord execute(CContext* context) override;
    std::string& appendText(std::string& text) const override;

private:
    int m_kind;
};

// Gives back the value a discarded record carries.
void DropRecord(ControlRecord& record);

} // namespace scripts
