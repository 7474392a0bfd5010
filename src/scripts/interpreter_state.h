#pragma once
// What the interpreter keeps beside the scripts themselves: the calls in progress, the free lists
// that make calls and scopes cheap, the serials that let caches tell scopes and repositories
// apart, the method tables of the script-object classes, the statement map and the names of the
// loaded scripts.
//
// Whoever runs scripts (the application, a test, a tool) makes one before the value pool and the
// command repository and deletes it after them. A restart (exit code 100) makes a new
// application and with it a new state: each field below says why starting it afresh is right.
// The fields are read on every call and every variable access, so they are plain members
// reached through the one pointer, never through further indirections.
#include "core/string_helpers.h"
#include "scripts/value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace scripts {

struct CallFrame;
struct MethodCallSite;
struct MethodTables;
class CCommandWrapper;
class CExecutable;

// The scope memory recycled by size: blocks of 16, 32, ... 256 bytes, each class a free list.
struct ScopeBlockLists {
    static constexpr std::size_t kStep = 16;
    static constexpr std::size_t kClasses = 16;
    static constexpr std::size_t kMaxFree = 256;
    struct Block {
        Block* next;
    };
    Block* free[kClasses] = {};
    std::size_t count[kClasses] = {};
};

// What the names of one compiled call in progress stand for is valid while its epoch stands
// still; the calls in progress are chained, innermost first.
struct CallEpoch {
    std::uint64_t epoch;
    CallEpoch* outer;
};

class CCompiledFunction;

// The rightmost statement that starts on a line, for the debugger's breakpoints.
struct StatementMapEntry {
    int column = 0;
    CExecutable* statement = nullptr;
};
using StatementMap = CTextHashMap<std::map<int, StatementMapEntry>>;

struct InterpreterState {
    InterpreterState();
    ~InterpreterState();
    InterpreterState(const InterpreterState&) = delete;
    InterpreterState& operator=(const InterpreterState&) = delete;

    // Whether script functions run on their compiled forms; with it off the statement tree runs
    // them, which lets the two be compared.
    bool compiledForms() const { return m_compiledForms; }
    void setCompiledForms(bool on) {
        m_compiledForms = on;
        ++directCalls;
    }

    // The calls in progress, most recent last.
    // Resets: a pass ends with no call in progress.
    std::vector<CallFrame> callStack;
    // How deep calls nest: the frames on the call stack. Kept as a count because every call
    // checks it.
    // Resets: zero whenever no call runs.
    std::size_t callDepth = 0;
    // Counts changes of statement lists and statement children after parsing: a compiled form
    // made before a change is stale.
    // Resets: compiled forms live in functions of this pass only.
    std::uint64_t scriptEdits = 0;
    // Moves on with everything that can change whether a call site may run the compiled form it
    // found directly: the statements change, compiled forms are switched on or off, a debugger
    // attaches or goes, a command repository is made or deleted. A call site that found its form
    // at the count that stands runs it without asking again.
    // Resets: the call sites that keep a count live in functions of this pass only.
    std::uint64_t directCalls = 1;

    // Free lists of the memory of scopes' variable maps.
    // Resets: the blocks go back to the heap with the state; scopes that outlive it free theirs
    // directly.
    ScopeBlockLists scopeBlocks;
    // The argument vectors of native calls in progress, kept for the next calls.
    // Resets: nothing but spare memory, freed with the state.
    std::vector<ValueList*> spareArgumentLists;

    // The serial of the last scope made, and the declarations made in any scope: lookup caches
    // compare them to know that what they found still stands.
    // Resets: every cache that holds a serial or a count lives in a node of this pass's scripts,
    // and those are deleted with the command repository before the state goes.
    std::uint64_t lastScopeSerial = 0;
    std::uint64_t declarations = 0;
    // The epochs of the compiled calls in progress, innermost first. A declaration in a scope
    // that is not a call's own (a script's, the global one), the only kind a call in progress
    // does not make itself that can change what its names mean, moves every one of them on.
    CallEpoch* callEpochs = nullptr;
    // The compiled forms that exist: a debugger attaching turns every one of them to the code
    // with statement hooks, and with them the calls in progress, without the calls keeping a
    // list of their own.
    // Resets: compiled forms live in functions of this pass only.
    std::unordered_set<CCompiledFunction*> compiledFunctions;
    // The serial of the last script object made; property nodes compare it.
    // Resets: for the same reason, no property node outlives the pass whose objects it met.
    std::uint64_t lastObjectSerial = 0;
    // The generation of the last command repository made; call nodes cache commands per
    // repository.
    // Resets: for the same reason, no call node outlives the repository it cached from.
    std::uint64_t lastRepositoryGeneration = 0;

    // The command wrappers registered, deleted at shutdown.
    // Resets: the next pass registers its own.
    std::vector<CCommandWrapper*> commandWrappers;

    // The method tables of every script-object class that has been called, by class name.
    // Resets: the next pass's objects register their methods again.
    CTextHashMap<std::unique_ptr<MethodTables>> methodTables;
    // Class-wide properties, by class name and property name.
    // Resets: class-wide properties are set by the scripts of a pass.
    CTextHashMap<CValue*> classWideProperties;
    // Bumped when the method tables are freed, so no call site trusts a table at a reused
    // address.
    // Resets: call sites live in nodes of this pass only.
    std::uint64_t methodTablesGeneration = 1;
    // The call site of the method call in progress; set only for the duration of a call.
    // Resets: none is in progress between passes.
    MethodCallSite* currentCallSite = nullptr;

    // The containers whose text is being written, outermost first (see CContainerText).
    // Resets: empty whenever no text is being written.
    std::vector<const void*> containersInText;

    // The statement that starts each line of each script file, for the debugger.
    // Resets: the statements are the scripts' own and go with them.
    StatementMap statementMap;
    // The names of the scripts loaded without error.
    // Resets: the next pass loads its scripts again.
    std::set<std::string> loadedScripts;

private:
    // Resets: on, as every pass starts.
    bool m_compiledForms = true;
};

// The state of the interpreter that runs; none while no interpreter is set up.
extern InterpreterState* g_interpreter;

} // namespace scripts
