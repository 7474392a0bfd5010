// Which expressions only read: what a remote debugger may evaluate without running game code.
#include "scripts/expression.h"
#include "scripts/loader.h"

#include <typeinfo>

namespace scripts {

bool IsReadOnlyExpression(const CExpression* e) {
    if (!e)
        return true;
    // Exact classes: their subclasses (assignments, increments) change things.
    const std::type_info& kind = typeid(*e);
    if (kind == typeid(CConstant) || kind == typeid(CVariable))
        return true;
    if (kind == typeid(CProperty))
        return IsReadOnlyExpression(static_cast<const CProperty*>(e)->getObject());
    if (kind == typeid(CListIndex)) {
        const auto* index = static_cast<const CListIndex*>(e);
        return IsReadOnlyExpression(index->getList()) && IsReadOnlyExpression(index->getIndex());
    }
    if (kind == typeid(CUnaryOperator))
        return IsReadOnlyExpression(static_cast<const CUnaryOperator*>(e)->getOperand());
    if (kind == typeid(CBinaryOperator)) {
        const auto* op = static_cast<const CBinaryOperator*>(e);
        return !IsAssignmentOperator(op->getOperator()) && IsReadOnlyExpression(op->getLeft()) &&
               IsReadOnlyExpression(op->getRight());
    }
    // Command, function and method calls, assignments, increments and anything new.
    return false;
}

} // namespace scripts
