/*
 * Iterates a loop directly on the flat forms of its condition, body and step, without going
 * through the statements. The shape is checked once and the body's statements are gathered; a run
 * then prepares the parts and repeats them until the condition fails or a part misses. A place
 * value hands control back: it names the part that missed, so the statements carry on there and
 * nothing that already took effect runs twice.
 */
#include "scripts/flat_loop.h"

#include "scripts/debugger.h"
#include "scripts/statement.h"

namespace scripts {

bool CFlatLoop::examine(CExecutable* body, CExecutable* step) {
    // Every early return below leaves this 0, so possible() does not examine the loop again.
    m_possible = 0;
    auto statement = [](CExecutable* s) -> CExpressionStatement* {
        auto* e = dynamic_cast<CExpressionStatement*>(s);
        return e && e->getExpression() ? e : nullptr;
    };
    if (step && !(m_step = statement(step)))
        return false;
    std::vector<CExpressionStatement*> statements;
    if (auto* block = dynamic_cast<CBlock*>(body)) {
        if (!block->declaresNothing())
            return false;
        for (CExecutable* s : block->statements()) {
            CExpressionStatement* e = statement(s);
            if (!e)
                return false;
            statements.push_back(e);
        }
    } else if (CExpressionStatement* e = statement(body)) {
        statements.push_back(e);
    } else {
        return false;
    }
    m_body = std::move(statements);
    m_possible = 1;
    return true;
}

std::size_t CFlatLoop::run(CContext* context, CExpression* condition, CFastExpression& conditionFast,
                           bool& skipTest) {
    // The debugger sees every statement; and flat forms that went off stay off.
    bool off = g_debugger || (condition && conditionFast.isOff()) || (m_step && m_step->fast().isOff());
    for (CExpressionStatement* s : m_body)
        off = off || s->fast().isOff();
    if (off) {
        // possible() answers no from here on, whichever of the reasons above applied.
        m_possible = 0;
        return kCondition;
    }
    // Nothing in the loop declares, and no call from it sees a scope: the variables found now
    // stand for every iteration.
    if (condition && !conditionFast.prepare(condition, context, false))
        return kCondition;
    // Body first, step last: with two body statements and a step, index 1 is the second statement
    // and index 2 the step.
    m_roots.clear();
    for (CExpressionStatement* s : m_body) {
        if (!s->fast().prepare(s->getExpression(), context, true))
            return kCondition;
        m_roots.push_back(s->fast().root());
    }
    if (m_step) {
        if (!m_step->fast().prepare(m_step->getExpression(), context, true))
            return kCondition;
        m_roots.push_back(m_step->fast().root());
    }
    const CFastExpression::Node* test = condition ? conditionFast.root() : nullptr;
    const CFastExpression::Node* const* roots = m_roots.data();
    std::size_t count = m_roots.size();
    // Misses count in a row: an iteration that got through clears them for every part.
    auto missAt = [&](std::size_t iterations, CFastExpression& part, std::size_t where) {
        // A miss in the first iteration clears nothing, so a part that misses at the start of run
        // after run can reach the limit that turns it off.
        if (iterations) {
            conditionFast.hit();
            for (CExpressionStatement* s : m_body)
                s->fast().hit();
            if (m_step)
                m_step->fast().hit();
        }
        part.missed();
        return where;
    };
    for (std::size_t iterations = 0;; ++iterations) {
        if (test && !skipTest) {
            Number n = test->evaluate(test);
            if (n.type == VT_NULL)
                return missAt(iterations, conditionFast, kCondition);
            if (!n.toBool())
                return kFinished;
        }
        // Cleared only past the condition, so a return during preparation leaves the caller's
        // request standing.
        skipTest = false;
        for (std::size_t i = 0; i < count; ++i) {
            const CFastExpression::Node* root = roots[i];
            if (root->evaluate(root).type == VT_NULL) {
                bool step = m_step && i + 1 == count;
                return missAt(iterations, (step ? m_step : m_body[i])->fast(), step ? kStep : kBody + i);
            }
        }
    }
}

// `from` must be kBody or a later place in a block, not the condition, step or end. Place 3
// becomes index 2, the block's third statement.
ControlRecord ExecuteBodyFrom(CExecutable* body, CContext* context, std::size_t from) {
    if (from == CFlatLoop::kBody)
        return body->execute(context);
    // Only a block's later statements are left: the loop ran flat, so the block declares nothing.
    return static_cast<CBlock*>(body)->executeFrom(context, from - CFlatLoop::kBody);
}

} // namespace scripts
