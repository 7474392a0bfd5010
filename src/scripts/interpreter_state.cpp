/*
 * Defines the global interpreter pointer and frees what the state holds by raw pointer: command
 * wrappers, class-wide values, spare argument lists and recycled scope blocks.
 */
#include "scripts/interpreter_state.h"

#include "scripts/call_stack.h"
#include "scripts/command.h"
#include "scripts/script_object.h"

namespace scripts {

InterpreterState* g_interpreter = nullptr;

InterpreterState::InterpreterState() = default;

InterpreterState::~InterpreterState() {
    for (CCommandWrapper* wrapper : commandWrappers)
        delete wrapper;
    for (auto& [key, value] : classWideProperties)
        delete value;
    for (ValueList* list : spareArgumentLists)
        delete list;
    for (ScopeBlockLists::Block* block : scopeBlocks.free)
        while (block) {
            // The link is stored inside the block, so it is read before the block is freed.
            ScopeBlockLists::Block* next = block->next;
            ::operator delete(block);
            block = next;
        }
}

} // namespace scripts
