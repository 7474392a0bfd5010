/*
 * Writes script values as indented text to a file or the console for the dump and dumpValue
 * commands. DumpValue writes the line for a value and expands objects and lists through Deeper,
 * which enforces the depth limit; the functions for objects, vectors, maps and lists call
 * DumpValue again for their entries. One DumpContext goes through the whole recursion and carries
 * the output, the current level and the objects and lists already visited. DumpAllVariables starts
 * this for the global scope, the script globals and the call stack, DumpOneValue for a single
 * value.
 */
#include "services/script_dump.h"

#include "core/core.h"
#include "services/file_objects.h"
#include "services/game_command_table.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace game {

using scripts::CValue;
using scripts::ValueList;

namespace {

// The same hexadecimal form as the getAddres command gives, so a script can match its result with
// a dumped line.
std::string Address(const void* p) {
    return FormatText("%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
}

void WriteLine(DumpContext& context, const std::string& text) {
    // Four spaces a level, so level 2 indents by 8. The lower bound of 0 matters because a
    // negative level would become a huge size in the cast.
    std::string line(static_cast<std::size_t>(std::max(context.level, 0)) * 4, ' ');
    line += text;
    if (context.output)
        FileObjects().WriteText(context.output, line + "\n");
    else
        g_console->PrintNoRefresh(line, true);
}

// Headings go to the left margin whatever the level; the level is put back afterwards for the
// lines that follow.
void WriteHeading(DumpContext& context, const std::string& text) {
    const int level = context.level;
    context.level = 0;
    WriteLine(context, text);
    context.level = level;
}

// Runs the expansion of a composite value one level deeper, or writes the line that stands in
// for it below the depth limit.
template <class Expand> void Deeper(DumpContext& context, const Expand& expand) {
    // Raised before the test and lowered by Restore on every way out, also when the expansion
    // throws, so the lines after it keep their indentation.
    ++context.level;
    struct Restore {
        int& level;
        ~Restore() { --level; }
    } restore{context.level};
    // The level is already raised here, so a limit of N lets N levels be expanded. Without cycle
    // checking this limit is what ends the recursion on a value that contains itself.
    if (context.level > (context.checkCycles ? kCheckedDumpDepthLimit : kDumpDepthLimit)) {
        WriteLine(context, "depth limit reached");
        return;
    }
    expand();
}

// Sorting makes the order of the output independent of the order in which the container lists its
// names.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The output of one command: an output file object when a name is given, closed at the end.
class DumpOutput {
public:
    // With an empty name no file is made; Get then returns null, which WriteLine takes as the sign
    // to print to the console.
    explicit DumpOutput(const std::string& fileName) {
        if (!fileName.empty())
            m_file.reset(scripts::g_valuePool->newObject(FileObjects().NewOutputFile(fileName)));
    }
    scripts::CScriptObject* Get() const { return m_file.get() ? m_file->toObject() : nullptr; }
    void Close() {
        if (scripts::CScriptObject* file = Get())
            FileObjects().CloseFile(file);
    }

private:
    // Keeps the file object alive while the context holds a bare pointer to it, so a DumpOutput
    // must outlive the use of its context.
    scripts::ValueHolder m_file;
};

// Leaves the outermost scope of a chain out of it while it is dumped.
class DetachLast {
public:
    // For a chain local, A, outer, the loop stops at A, the scope whose parent is the last one,
    // and cuts the link from A to outer. A null scope or one without a parent is left as it is.
    explicit DetachLast(scripts::CNamespace* ns) {
        if (!ns || !ns->getParent())
            return;
        m_child = ns;
        while (m_child->getParent()->getParent())
            m_child = m_child->getParent();
        m_last = m_child->getParent();
        m_child->setParent(nullptr);
    }
    // Joins the chain again even when the dump throws; the scopes are in real use, and scripts
    // would otherwise lose the outermost one.
    ~DetachLast() {
        if (m_child)
            m_child->setParent(m_last);
    }
    DetachLast(const DetachLast&) = delete;
    DetachLast& operator=(const DetachLast&) = delete;

private:
    scripts::CNamespace* m_child = nullptr;
    scripts::CNamespace* m_last = nullptr;
};

} // namespace

void DumpValue(DumpContext& context, const std::string& name, CValue* value) {
    switch (value->getType()) {
    case scripts::VT_OBJECT: {
        scripts::CScriptObject* object = value->toObject();
        // A value of object type can hold a null object, so the type alone does not allow the
        // dereference below.
        if (!object) {
            WriteLine(context, name + "null");
            return;
        }
        // Written before the expansion, so the class and address appear even where the depth limit
        // cuts off the contents.
        WriteLine(context,
                  FormatText("%s%s [%s]", name.c_str(), object->GetClassName(), Address(object).c_str()));
        Deeper(context, [&] { DumpObject(context, object); });
        return;
    }
    case scripts::VT_LIST: {
        scripts::CListWrapper* list = value->toList();
        if (!list) {
            WriteLine(context, name + "null");
            return;
        }
        WriteLine(context, FormatText("%slist [%s]", name.c_str(), Address(list).c_str()));
        Deeper(context, [&] { DumpList(context, list); });
        return;
    }
    default:
        WriteLine(context, name + value->sourceText());
        return;
    }
}

void DumpObject(DumpContext& context, scripts::CScriptObject* object) {
    if (!object)
        return;
    // Entries are not removed after the visit, so an object reached by two separate paths is
    // expanded the first time and just named the second, even without a real cycle. Without the
    // check, the set is not touched.
    if (context.checkCycles && !context.visitedObjects.insert(object).second) {
        WriteLine(context, "allready listed [" + Address(object) + "]");
        return;
    }
    // By the class name, as scripts see it; classes derived from these keep their own names and
    // show their properties.
    const std::string className = object->GetClassName();
    // Both the name and the cast must match: the exact name keeps derived classes out, and the
    // cast yields the pointer that is needed.
    auto* vector = className == "scripts::CVector" ? dynamic_cast<scripts::CVector*>(object) : nullptr;
    if (vector) {
        DumpVector(context, vector);
        return;
    }
    auto* map = className == "scripts::CMap" ? dynamic_cast<scripts::CMap*>(object) : nullptr;
    if (map) {
        DumpMap(context, map);
        return;
    }
    std::unique_ptr<std::vector<std::string>> names(object->getPropertyNames());
    for (const std::string& name : Sorted(*names)) {
        // The holder gives the value from getProperty back at the end of each pass, also when
        // dumping it throws.
        scripts::ValueHolder copy(object->getProperty(name));
        DumpValue(context, name + " ", copy.get());
    }
}

void DumpVector(DumpContext& context, scripts::CVector* vector) {
    for (std::size_t i = 0; i < vector->size(); ++i) {
        scripts::ValueHolder copy(vector->get(static_cast<int>(i)));
        DumpValue(context, FormatText("%d ", static_cast<int>(i)), copy.get());
    }
}

void DumpMap(DumpContext& context, scripts::CMap* map) {
    std::vector<std::string> keys;
    map->getKeys(keys);
    for (const std::string& key : Sorted(std::move(keys))) {
        scripts::ValueHolder copy(map->get(key));
        // A key without a value gets no line, since DumpValue dereferences its argument at once.
        if (copy.get())
            DumpValue(context, key + " ", copy.get());
    }
}

void DumpList(DumpContext& context, scripts::CListWrapper* list) {
    // The same rule as for objects, with a set of its own: a list met again is named by its
    // address and not expanded.
    if (context.checkCycles && !context.visitedLists.insert(list).second) {
        WriteLine(context, "allready listed [" + Address(list) + "]");
        return;
    }
    // Elements are dumped in place; the list may not change meanwhile, as nothing runs scripts.
    const ValueList& values = *list->values;
    for (std::size_t i = 0; i < values.size(); ++i)
        DumpValue(context, FormatText("%d ", static_cast<int>(i)), values[i]);
}

void DumpNamespace(DumpContext& context, scripts::CNamespace* ns, bool skipLast) {
    if (!ns)
        return;
    // Must live until the loop is done, as both the names and the values are looked up through the
    // shortened chain. With a null argument it does nothing.
    DetachLast detach(skipLast ? ns : nullptr);
    // A set is already in order, so these names need no sorting.
    std::unique_ptr<std::set<std::string>> names(ns->getVariableNames());
    for (const std::string& name : *names) {
        // Read-only names are left out of the dump.
        if (ns->isReadOnly(name))
            continue;
        scripts::ValueHolder copy(ns->getValue(name));
        DumpValue(context, name + " ", copy.get());
    }
}

void DumpAllVariables(const std::string& fileName, bool checkCycles) {
    DumpOutput output(fileName);
    // One context serves all the sections, so with cycle checking an object expanded under the
    // globals appears as already listed when a local variable refers to it.
    DumpContext context;
    context.output = output.Get();
    context.checkCycles = checkCycles;
    WriteHeading(context, "Global namespace variables:\n");
    if (scripts::g_globalContext)
        DumpNamespace(context, scripts::g_globalContext->getNamespace(), false);

    WriteHeading(context, "Script global variables:\n");
    scripts::CCommandInterface* init = nullptr;
    // The script globals are found through the script that defines the init command. Without that
    // command the heading stands with nothing below it.
    if (scripts::g_commandRepository && scripts::g_commandRepository->hasCommand("init"))
        init = scripts::g_commandRepository->findCommand("init");
    if (init)
        DumpNamespace(context, scripts::g_commandRepository->findNamespace(init->getScriptName()), false);

    WriteHeading(context, "\nLocal variables:\n");
    // A copy of the frames: the dump itself calls nothing, but it reads them while it writes.
    const std::vector<scripts::CallFrame> frames = scripts::g_interpreter->callStack;
    // Goes from the back of the call stack to its front.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        // A frame may have no expression; its position is then left empty.
        const std::string position = it->expression ? it->expression->getPositionText() : std::string();
        WriteHeading(context, FormatText("\nFunction %s %s\n", it->name().c_str(), position.c_str()));
        // The scope object must stay alive while its namespace is dumped. The outermost scope is
        // skipped so that its variables are not repeated under each function.
        scripts::CCallerScope scope(it->ns(), it->locals());
        DumpNamespace(context, scope.get(), true);
    }
    output.Close();
}

void DumpOneValue(CValue* value, const std::string& fileName, bool checkCycles) {
    DumpOutput output(fileName);
    DumpContext context;
    context.output = output.Get();
    context.checkCycles = checkCycles;
    // The empty name makes the first line start with the value itself.
    DumpValue(context, std::string(), value);
    output.Close();
}

namespace {

// The optional file name and cycle flag of both commands, from the given position on.
void Options(ValueList* args, std::size_t from, std::string& fileName, bool& checkCycles) {
    // For dumpValue, from is 1: a list of two gives the file name from index 1 and leaves cycle
    // checking on, and a list of three also reads the flag at index 2.
    fileName = args->size() > from ? (*args)[from]->toString() : std::string();
    checkCycles = args->size() > from + 1 ? (*args)[from + 1]->toBool() : true;
}

CValue* Dump(ValueList* args) {
    const int count = args ? static_cast<int>(args->size()) : 0;
    if (count > 2)
        throw scripts::CScriptException(
            FormatText("Invalid parameter count for command dump 0-2 found:%i", count));
    std::string fileName;
    bool checkCycles = true;
    // Options dereferences the list, so a null one must skip it; the defaults above then stand.
    if (args)
        Options(args, 0, fileName, checkCycles);
    DumpAllVariables(fileName, checkCycles);
    return nullptr;
}

CValue* DumpValueCommand(ValueList* args) {
    const int count = args ? static_cast<int>(args->size()) : 0;
    // The lower bound also rejects a null list, which is why Options and the read of the first
    // argument need no further test.
    if (count < 1 || count > 3)
        throw scripts::CScriptException(
            FormatText("Invalid parameter count for command dumpValue 1-3 found:%i", count));
    std::string fileName;
    bool checkCycles = true;
    Options(args, 1, fileName, checkCycles);
    DumpOneValue((*args)[0], fileName, checkCycles);
    return nullptr;
}

// Both entries have -1 as their count, as the functions accept a range and check it themselves.
const GameCommand kCommands[] = {
    {"dump", CMD_DUMP, -1, &Dump},
    {"dumpValue", CMD_DUMP_VALUE, -1, &DumpValueCommand},
};

} // namespace

std::span<const GameCommand> DumpCommands() {
    return kCommands;
}

} // namespace game
