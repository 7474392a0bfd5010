#pragma once
// Loops whose every part is an expression with a flat form run their iterations on those forms.
#include "scripts/fast_expression.h"

#include <cstddef>
#include <vector>

namespace scripts {

class CContext;
class CExecutable;
class CExpression;
class CExpressionStatement;
struct ControlRecord;

// A loop whose condition, body and step are all expressions with flat forms, in a scope where
// nothing is declared: its iterations run on the flat forms, without the statements, while those
// cover them.
class CFlatLoop {
public:
    // Where an iteration goes on: the condition, a statement of the body, the step; or the end.
    static constexpr std::size_t kCondition = 0;
    static constexpr std::size_t kBody = 1;
    static constexpr std::size_t kStep = static_cast<std::size_t>(-2);
    static constexpr std::size_t kFinished = static_cast<std::size_t>(-1);

    // Whether the loop's parts all have the shape (asked once; the step may be none).
    bool possible(CExecutable* body, CExecutable* step) {
        return m_possible == 1 || (m_possible < 0 && examine(body, step));
    }
    // Runs iterations while the flat forms cover them, the first one without the condition when
    // `skipTest` asks it (cleared once an iteration got past the condition); answers where the
    // statements take over, or kFinished when the condition ended the loop.
    std::size_t run(CContext* context, CExpression* condition, CFastExpression& conditionFast, bool& skipTest);

private:
    bool examine(CExecutable* body, CExecutable* step);

    signed char m_possible = -1;
    std::vector<CExpressionStatement*> m_body;
    CExpressionStatement* m_step = nullptr;
    // The prepared roots of the body and then the step, for one run.
    std::vector<const CFastExpression::Node*> m_roots;
};

// Runs a loop body from the given place: the whole body, or a block's statements from one on.
ControlRecord ExecuteBodyFrom(CExecutable* body, CContext* context, std::size_t from);

} // namespace scripts
