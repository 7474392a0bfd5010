#pragma once
// A readable tree of script values for script authors: one value, or the whole script state (the
// global namespace, the start script's globals and the locals of every call in progress), to
// the log console or to a text file. Objects, maps, vectors and lists are followed into their
// contents one indentation level per step; with cycle checking every object and list is
// expanded once, and a depth limit ends what checking does not.
#include "scripts/scripts.h"

#include <cstdint>
#include <set>
#include <string>

namespace game {

// Contents deeper than this are not expanded; one line "depth limit reached" stands in their place.
constexpr int kDumpDepthLimit = 32;
// The same with cycle checking on, where only a very deep structure needs it.
constexpr int kCheckedDumpDepthLimit = 1000;

// What one dump command writes to, and where it is.
struct DumpContext {
    int level = 1;
    // An output file object, or none for the console.
    scripts::CScriptObject* output = nullptr;
    bool checkCycles = true;
    std::set<const scripts::CScriptObject*> visitedObjects;
    std::set<const scripts::CListWrapper*> visitedLists;
};

void DumpValue(DumpContext& context, const std::string& name, scripts::CValue* value);
void DumpObject(DumpContext& context, scripts::CScriptObject* object);
void DumpList(DumpContext& context, scripts::CListWrapper* list);
void DumpVector(DumpContext& context, scripts::CVector* vector);
void DumpMap(DumpContext& context, scripts::CMap* map);
// With skipLast, the outermost scope of the chain (the global namespace) is left out.
void DumpNamespace(DumpContext& context, scripts::CNamespace* ns, bool skipLast);

// The commands "dump" and "dumpValue": an empty file name means the console.
void DumpAllVariables(const std::string& fileName, bool checkCycles);
void DumpOneValue(scripts::CValue* value, const std::string& fileName, bool checkCycles);

} // namespace game
