#include "scripts/expression.h"

#include "scripts/call_stack.h"
#include "scripts/command.h"
#include "scripts/namespace.h"
#include "scripts/script_command.h"
#include "scripts/script_exception.h"
#include "scripts/script_object.h"
#include "scripts/statement.h"
#include "scripts/value_pool.h"

namespace scripts {

const char* const g_binaryOperatorTexts[kBinaryOperatorCount] = {
    "+",  "-",  "*", "/",  "%",  "<",  ">",  "<=", ">=",  "==",  "!=", "&&", "||", "[]", ",",
    "<<", ">>", "=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&",  "|",  "&=", "|="};
const int g_binaryOperatorPriority[kBinaryOperatorCount] = {
    4, 4, 3, 3, 3, 6, 6, 6, 6, 7, 7, 11, 12, 1, 15, 5, 5, 14, 14, 14, 14, 14, 14, 14, 14, 8, 10, 14, 14};
const bool g_binaryOperatorRightAssoc[kBinaryOperatorCount] = {
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, true,  true,  true,  true,  true,  true,  true,  true,  false, false, true,  true};
const char* const g_unaryOperatorTexts[kUnaryOperatorCount] = {"!",   "+",   "-", "++X", "--X",
                                                               "X++", "X--", "#", "~"};

int BinaryOperatorId(const std::string& text) {
    for (int i = 0; i < kBinaryOperatorCount; ++i)
        if (text == g_binaryOperatorTexts[i])
            return i;
    throw CScriptException("Unknown binary operator " + text);
}

int UnaryOperatorId(const std::string& text) {
    for (int i = 0; i < kUnaryOperatorCount; ++i)
        if (text == g_unaryOperatorTexts[i])
            return i;
    throw CScriptException("Unknown unary operator " + text);
}

bool IsAssignmentOperator(int id) {
    return (id >= OP_ASSIGN && id <= OP_SHR_ASSIGN) || id == 27 || id == 28;
}

namespace {

const std::string kUnknownCaller = "<unknown>";

void Adopt(CExpression* parent, CExpression* child) {
    if (child)
        child->setParent(parent);
}

// A copy of an error from a variable or property access with the node's position appended.
CScriptException WithPosition(const CScriptException& e, const CBase* node) {
    return CScriptException(e.GetMessage() + node->getPositionText(), e.GetTrace());
}

void ReleaseUnlessResult(CValue* operand, CValue* result) {
    if (operand != result)
        g_valuePool->release(operand);
}

} // namespace

const std::string& CExpression::callerName() const {
    if (m_owner && m_owner->getOwner())
        return m_owner->getOwner()->getName();
    return kUnknownCaller;
}

// ---- binary operators ----

CBinaryOperator::CBinaryOperator(const std::string& op) : m_op(BinaryOperatorId(op)) {}

CBinaryOperator::~CBinaryOperator() {
    delete m_left;
    delete m_right;
}

void CBinaryOperator::setLeft(CExpression* e) {
    m_left = e;
    Adopt(this, e);
}
void CBinaryOperator::setRight(CExpression* e) {
    m_right = e;
    Adopt(this, e);
}

CValue* CBinaryOperator::apply(int op, CValue* l, CValue* r) {
    switch (op) {
    case OP_ADD:
    case OP_ADD_ASSIGN:
        return l->add(r);
    case OP_SUB:
    case OP_SUB_ASSIGN:
        return l->subtract(r);
    case OP_MUL:
    case OP_MUL_ASSIGN:
        return l->multiply(r);
    case OP_DIV:
    case OP_DIV_ASSIGN:
        return l->divide(r);
    case OP_MOD:
    case OP_MOD_ASSIGN:
        return l->modulo(r);
    case OP_LT:
        return l->less(r);
    case OP_GT:
        return l->greater(r);
    case OP_LE:
        return l->lessEqual(r);
    case OP_GE:
        return l->greaterEqual(r);
    case OP_EQ:
        return l->equal(r);
    case OP_NE:
        return l->notEqual(r);
    case OP_AND:
        return l->logicalAnd(r);
    case OP_OR:
        return l->logicalOr(r);
    case OP_COMMA:
        return l;
    case OP_SHL:
    case OP_SHL_ASSIGN:
        return l->shiftLeft(r);
    case OP_SHR:
    case OP_SHR_ASSIGN:
        return l->shiftRight(r);
    case OP_BITAND:
    case OP_BITAND_ASSIGN:
        return l->bitAnd(r);
    case OP_BITOR:
    case OP_BITOR_ASSIGN:
        return l->bitOr(r);
    default:
        throw CScriptException(std::string("Unknown binary operator ") + g_binaryOperatorTexts[op]);
    }
}

CValue* CBinaryOperator::evaluate(CContext* context) {
    CValue* left = m_left->evaluate(context);
    if (m_op == OP_AND || m_op == OP_OR) {
        bool b;
        try {
            b = left->toBool();
        } catch (...) {
            g_valuePool->release(left);
            throw;
        }
        if (m_op == OP_AND ? !b : b) {
            g_valuePool->release(left);
            return g_valuePool->newBool(b);
        }
    }
    CValue* right;
    try {
        right = m_right->evaluate(context);
    } catch (...) {
        g_valuePool->release(left);
        throw;
    }
    CValue* result;
    try {
        result = apply(m_op, left, right);
    } catch (...) {
        g_valuePool->release(left);
        g_valuePool->release(right);
        throw;
    }
    ReleaseUnlessResult(left, result);
    ReleaseUnlessResult(right, result);
    return result;
}

std::string& CBinaryOperator::appendText(std::string& text) const {
    bool wrap = false;
    if (m_parent) {
        if (dynamic_cast<CUnaryOperator*>(m_parent))
            wrap = true;
        else if (auto* p = dynamic_cast<CBinaryOperator*>(m_parent))
            wrap = p->getPriority() < getPriority();
    }
    if (wrap)
        text += '(';
    if (m_left)
        m_left->appendText(text);
    text += getOperatorText();
    if (m_right)
        m_right->appendText(text);
    if (wrap)
        text += ')';
    return text;
}

void CBinaryOperator::collectConstants(ExpressionSet& set) {
    m_left->collectConstants(set);
    m_right->collectConstants(set);
    if (set.count(m_left) && set.count(m_right)) {
        set.erase(m_left);
        set.erase(m_right);
        set.insert(this);
    }
}

void CBinaryOperator::replaceChild(CExpression* newChild, CExpression* oldChild) {
    if (m_left == oldChild)
        m_left = newChild;
    else if (m_right == oldChild)
        m_right = newChild;
}

void CBinaryOperator::setOwner(CExecutable* owner) {
    m_owner = owner;
    if (m_left)
        m_left->setOwner(owner);
    if (m_right)
        m_right->setOwner(owner);
}

// ---- assignment ----

void CAssignment::collectConstants(ExpressionSet& set) {
    m_left->collectConstants(set);
    m_right->collectConstants(set);
}

CValue* CAssignment::evaluate(CContext* context) {
    // The grammar accepts any target; only variables, properties and list elements take values.
    CAssignable* target = m_left->asAssignable();
    if (!target)
        throw CScriptException("Can't assign to " + m_left->text(), this);
    CValue* store = m_right->evaluate(context);
    if (m_op != OP_ASSIGN) {
        CValue* left;
        try {
            left = m_left->evaluate(context);
        } catch (...) {
            g_valuePool->release(store);
            throw;
        }
        CValue* result;
        try {
            result = apply(m_op, left, store);
        } catch (...) {
            g_valuePool->release(left);
            g_valuePool->release(store);
            throw;
        }
        ReleaseUnlessResult(left, result);
        ReleaseUnlessResult(store, result);
        store = result;
    }
    if (m_resultUnused) {
        try {
            target->assign(store, context);
        } catch (...) {
            g_valuePool->release(store);
            throw;
        }
        return g_valuePool->newNull();
    }
    CValue* copy = g_valuePool->clone(store);
    try {
        target->assign(store, context);
    } catch (...) {
        g_valuePool->release(store);
        g_valuePool->release(copy);
        throw;
    }
    return copy;
}

// ---- unary operators ----

CUnaryOperator::CUnaryOperator(const std::string& op, CExpression* operand)
    : m_op(UnaryOperatorId(op)), m_operand(operand) {
    Adopt(this, operand);
}

CUnaryOperator::~CUnaryOperator() {
    delete m_operand;
}

CValue* CUnaryOperator::evaluate(CContext* context) {
    CValue* v = m_operand->evaluate(context);
    CValue* result;
    try {
        switch (m_op) {
        case UOP_NOT:
            result = g_valuePool->newBool(!v->toBool());
            break;
        case UOP_PLUS:
            result = v->unaryPlus();
            break;
        case UOP_MINUS:
            result = v->negate();
            break;
        case UOP_BITNOT:
            result = v->bitNot();
            break;
        case UOP_LENGTH: {
            CListWrapper* list = v->toList();
            if (!list)
                throw CScriptException("Can't calculate length of null list.");
            result = g_valuePool->newInt(static_cast<std::int32_t>(list->values->size()));
            break;
        }
        default:
            throw CScriptException(std::string("Unknown unary operator ") + getOperatorText());
        }
    } catch (...) {
        g_valuePool->release(v);
        throw;
    }
    ReleaseUnlessResult(v, result);
    return result;
}

std::string& CUnaryOperator::appendText(std::string& text) const {
    auto* p = dynamic_cast<CBinaryOperator*>(m_parent);
    bool wrap = p && std::string(p->getOperatorText()) == getOperatorText();
    if (wrap)
        text += '(';
    text += getOperatorText();
    m_operand->appendText(text);
    if (wrap)
        text += ')';
    return text;
}

void CUnaryOperator::collectConstants(ExpressionSet& set) {
    m_operand->collectConstants(set);
    if (set.count(m_operand)) {
        set.erase(m_operand);
        set.insert(this);
    }
}

void CUnaryOperator::replaceChild(CExpression* newChild, CExpression* oldChild) {
    if (m_operand == oldChild)
        m_operand = newChild;
}

void CUnaryOperator::setOwner(CExecutable* owner) {
    m_owner = owner;
    m_operand->setOwner(owner);
}

CSpecialUnaryOperator::CSpecialUnaryOperator(const std::string& op, CExpression* operand)
    : CUnaryOperator(op, operand) {}

void CSpecialUnaryOperator::collectConstants(ExpressionSet& set) {
    m_operand->collectConstants(set);
}

CValue* CSpecialUnaryOperator::evaluate(CContext* context) {
    CAssignable* target = m_operand->asAssignable();
    if (!target)
        throw CScriptException("Can't assign to " + m_operand->text(), this);
    ValueHolder v(m_operand->evaluate(context));
    bool inc = m_op == UOP_PREINC || m_op == UOP_POSTINC;
    bool prefix = m_op == UOP_PREINC || m_op == UOP_PREDEC;
    ValueHolder result;
    if (!prefix && !m_resultUnused)
        result.reset(g_valuePool->clone(v.get()));
    if (inc)
        v->increment();
    else
        v->decrement();
    if (prefix && !m_resultUnused)
        result.reset(g_valuePool->clone(v.get()));
    if (m_resultUnused)
        result.reset(g_valuePool->newNull());
    target->assign(v.get(), context);
    v.release();
    return result.release();
}

std::string& CSpecialUnaryOperator::appendText(std::string& text) const {
    bool inc = m_op == UOP_PREINC || m_op == UOP_POSTINC;
    bool prefix = m_op == UOP_PREINC || m_op == UOP_PREDEC;
    auto* p = dynamic_cast<CBinaryOperator*>(m_parent);
    bool wrap = p && std::string(p->getOperatorText()) == (inc ? "+" : "-");
    if (wrap)
        text += '(';
    if (prefix)
        text += inc ? "++" : "--";
    m_operand->appendText(text);
    if (!prefix)
        text += inc ? "++" : "--";
    if (wrap)
        text += ')';
    return text;
}

// ---- calls ----

namespace {
std::string& AppendArguments(std::string& text, const std::vector<CExpression*>& args) {
    text += '(';
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i)
            text += ',';
        args[i]->appendText(text);
    }
    text += ')';
    return text;
}

void CheckCallDepth(const CExpression* node) {
    if (g_callStack.size() >= kMaxCallDepth)
        throw CScriptException(FormatText("Call stack overflow, more than %d calls in progress",
                                          static_cast<int>(kMaxCallDepth)),
                               node);
}

void EvaluateArguments(const std::vector<CExpression*>& exprs, ValueList& values, CContext* context) {
    values.reserve(exprs.size());
    for (CExpression* e : exprs)
        values.push_back(e->evaluate(context));
}
} // namespace

CCommandCall::CCommandCall(const std::string& name) : m_name(name), m_key(ToLower(name)) {}

CCommandCall::~CCommandCall() {
    for (CExpression* e : m_args)
        delete e;
}

void CCommandCall::addArgument(CExpression* e) {
    m_args.push_back(e);
    Adopt(this, e);
}

CValue* CCommandCall::evaluate(CContext* context) {
    ValueListHolder args;
    CCommandInterface* command;
    try {
        if (!g_commandRepository)
            throw CScriptException("Command not found " + m_name);
        if (m_cachedGeneration != g_commandRepository->getGeneration()) {
            m_cachedCommand = g_commandRepository->findCommand(m_name);
            m_cachedGeneration = g_commandRepository->getGeneration();
        }
        command = m_cachedCommand;
        EvaluateArguments(m_args, args.values, context);
        CheckCallDepth(this);
    } catch (CScriptException& e) {
        e.FillTrace(this);
        throw;
    }
    PushCallFrame(callerName(), this, context ? context->getNamespace() : nullptr);
    CValue* result;
    try {
        result = command->call(&args.values);
    } catch (CScriptException& e) {
        if (!e.HasTrace())
            e.SetTrace(CallStackText(nullptr));
        PopCallFrame();
        throw;
    } catch (...) {
        PopCallFrame();
        throw;
    }
    PopCallFrame();
    return result ? result : g_valuePool->newNull();
}

std::string& CCommandCall::appendText(std::string& text) const {
    text += m_name;
    return AppendArguments(text, m_args);
}

void CCommandCall::collectConstants(ExpressionSet& set) {
    for (CExpression* e : m_args)
        e->collectConstants(set);
}

void CCommandCall::replaceChild(CExpression* newChild, CExpression* oldChild) {
    for (auto& e : m_args)
        if (e == oldChild) {
            e = newChild;
            return;
        }
}

void CCommandCall::setOwner(CExecutable* owner) {
    m_owner = owner;
    for (CExpression* e : m_args)
        e->setOwner(owner);
}

CMethodCall::CMethodCall(CExpression* object, const std::string& name) : m_name(name), m_object(object) {
    Adopt(this, object);
}

CMethodCall::~CMethodCall() {
    delete m_object;
    for (CExpression* e : m_args)
        delete e;
}

void CMethodCall::addArgument(CExpression* e) {
    m_args.push_back(e);
    Adopt(this, e);
}

CValue* CMethodCall::evaluate(CContext* context) {
    ValueHolder objectValue(m_object->evaluate(context));
    CScriptObject* object = objectValue->toObject();
    if (!object)
        throw CScriptException("Object is null", this);
    CheckCallDepth(this);
    PushCallFrame(callerName(), this, context ? context->getNamespace() : nullptr);
    ValueListHolder args;
    CValue* result;
    try {
        EvaluateArguments(m_args, args.values, context);
        result = object->invokeByName(m_name, &args.values);
    } catch (CScriptException& e) {
        if (!e.HasTrace())
            e.SetTrace(CallStackText(nullptr));
        PopCallFrame();
        throw;
    } catch (...) {
        PopCallFrame();
        throw;
    }
    PopCallFrame();
    return result ? result : g_valuePool->newNull();
}

std::string& CMethodCall::appendText(std::string& text) const {
    m_object->appendText(text);
    text += '.';
    text += m_name;
    return AppendArguments(text, m_args);
}

void CMethodCall::collectConstants(ExpressionSet& set) {
    for (CExpression* e : m_args)
        e->collectConstants(set);
}

void CMethodCall::replaceChild(CExpression* newChild, CExpression* oldChild) {
    if (m_object == oldChild) {
        m_object = newChild;
        return;
    }
    for (auto& e : m_args)
        if (e == oldChild) {
            e = newChild;
            return;
        }
}

void CMethodCall::setOwner(CExecutable* owner) {
    m_owner = owner;
    m_object->setOwner(owner);
    for (CExpression* e : m_args)
        e->setOwner(owner);
}

// ---- list index ----

CListIndex::CListIndex(CExpression* list, CExpression* index) : m_list(list), m_index(index) {
    Adopt(this, list);
    Adopt(this, index);
}

CListIndex::~CListIndex() {
    delete m_list;
    delete m_index;
}

namespace {
std::int32_t EvaluateIndex(CExpression* index, CContext* context) {
    ValueHolder v(index->evaluate(context));
    return v->toInt();
}
} // namespace

CValue* CListIndex::evaluate(CContext* context) {
    ValueHolder listValue(m_list->evaluate(context));
    CListWrapper* list = listValue->toList();
    if (!list)
        throw CScriptException("List is null", this);
    std::int32_t i = EvaluateIndex(m_index, context);
    std::int32_t size = static_cast<std::int32_t>(list->values->size());
    if (i < 0 || i >= size)
        throw CScriptException(FormatText("List index %d out of bounds. listsize:%d", i, size), this);
    return g_valuePool->clone((*list->values)[i]);
}

void CListIndex::assign(CValue* value, CContext* context) {
    ValueHolder listValue(m_list->evaluate(context));
    CListWrapper* list = listValue->toList();
    if (!list)
        throw CScriptException("List is null", this);
    std::int32_t i = EvaluateIndex(m_index, context);
    std::int32_t size = static_cast<std::int32_t>(list->values->size());
    if (i < 0 || i >= size)
        throw CScriptException(FormatText("List index %d out of bounds. listsize:%d", i, size), this);
    CValue* old = (*list->values)[i];
    (*list->values)[i] = value;
    ReleaseValue(old);
}

std::string& CListIndex::appendText(std::string& text) const {
    m_list->appendText(text);
    text += '[';
    m_index->appendText(text);
    text += ']';
    return text;
}

void CListIndex::collectConstants(ExpressionSet& set) {
    m_list->collectConstants(set);
    m_index->collectConstants(set);
}

void CListIndex::replaceChild(CExpression* newChild, CExpression* oldChild) {
    if (m_list == oldChild)
        m_list = newChild;
    else if (m_index == oldChild)
        m_index = newChild;
}

void CListIndex::setOwner(CExecutable* owner) {
    m_owner = owner;
    m_list->setOwner(owner);
    m_index->setOwner(owner);
}

// ---- property ----

CProperty::CProperty(CExpression* object, const std::string& name) : m_object(object), m_name(name) {
    Adopt(this, object);
}

CProperty::~CProperty() {
    delete m_object;
}

CValue* CProperty::evaluate(CContext* context) {
    ValueHolder objectValue(m_object->evaluate(context));
    CScriptObject* object = objectValue->toObject();
    if (!object)
        throw CScriptException("Object is null", this);
    try {
        return object->getProperty(m_name);
    } catch (const CScriptException& e) {
        throw WithPosition(e, this);
    }
}

void CProperty::assign(CValue* value, CContext* context) {
    ValueHolder objectValue(m_object->evaluate(context));
    CScriptObject* object = objectValue->toObject();
    if (!object)
        throw CScriptException("Object is null", this);
    try {
        object->setProperty(m_name, value);
    } catch (const CScriptException& e) {
        throw WithPosition(e, this);
    }
}

std::string& CProperty::appendText(std::string& text) const {
    m_object->appendText(text);
    text += '.';
    text += m_name;
    return text;
}

void CProperty::collectConstants(ExpressionSet& set) {
    m_object->collectConstants(set);
}

void CProperty::replaceChild(CExpression* newChild, CExpression* oldChild) {
    if (m_object == oldChild)
        m_object = newChild;
}

void CProperty::setOwner(CExecutable* owner) {
    m_owner = owner;
    m_object->setOwner(owner);
}

// ---- variable ----

CVariable::CVariable(const std::string& name) : m_name(name), m_key(name) {}

CValue* CVariable::evaluate(CContext* context) {
    try {
        CNamespace* ns = context ? context->getNamespace() : nullptr;
        if (!ns)
            throw CScriptException(FormatText("Undeclared variable %s", m_name.c_str()));
        return ns->getValueLower(m_key, m_name);
    } catch (const CScriptException& e) {
        throw WithPosition(e, this);
    }
}

void CVariable::assign(CValue* value, CContext* context) {
    try {
        CNamespace* ns = context ? context->getNamespace() : nullptr;
        if (!ns)
            throw CScriptException("Can't set value, unknown variable " + m_name);
        ns->setValueLower(m_key, m_name, value);
    } catch (const CScriptException& e) {
        throw WithPosition(e, this);
    }
}

std::string& CVariable::appendText(std::string& text) const {
    text += m_name;
    return text;
}

void CVariable::replaceChild(CExpression*, CExpression*) {
    throw CScriptException("replaceChild method unsupported for CVariable.");
}

// ---- constant ----

CConstant::~CConstant() {
    delete m_value;
}

CValue* CConstant::evaluate(CContext*) {
    return g_valuePool->clone(m_value);
}

std::string& CConstant::appendText(std::string& text) const {
    return m_value->appendSourceText(text);
}

void CConstant::replaceChild(CExpression*, CExpression*) {
    throw CScriptException("replaceChild method unsupported for CConstant.");
}

// ---- folding ----

CExpression* FoldConstants(CExpression* root) {
    try {
        ExpressionSet set;
        root->collectConstants(set);
        CContext context;
        for (CExpression* node : set) {
            if (dynamic_cast<CConstant*>(node))
                continue;
            CValue* value = node->evaluate(&context);
            auto* constant = new CConstant(value);
            CExpression* parent = node->getParent();
            if (!parent || node == root) {
                root = constant;
            } else {
                parent->replaceChild(constant, node);
                constant->setParent(parent);
            }
            delete node;
        }
        return root;
    } catch (...) {
        delete root;
        throw;
    }
}

} // namespace scripts
