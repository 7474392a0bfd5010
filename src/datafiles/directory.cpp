/*
 * Reads a text of named, nested blocks into a tree of nodes, looks nodes up by dotted path, writes
 * the tree back as text and turns it into script objects. LoadFromFile hands a parser to
 * LoadFromText, which asks createNew for a node per key line and calls itself on that node for a
 * block. Blocks and includes of one reading share a LoadState that limits nesting. Children are
 * held by reference count under lower-case keys, with a parallel map of link texts that tells own
 * children (empty text) from linked ones. Because links can form cycles, the root frees the tree
 * as a whole.
 */
#include "datafiles/directory.h"

#include "core/console.h"
#include "core/file_system.h"
#include "core/parser.h"
#include "core/stream.h"
#include "core/string_helpers.h"
#include "datafiles/anim_exceptions.h"
#include "datafiles/keyword_text.h"
#include "scripts/scripts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace AnimStruct {

using scripts::CValue;
using scripts::g_valuePool;

// Starts at -1 so that the outermost saveMiddle raises it to 0: the children of that node are
// written without indentation, their own children with 4 spaces.
int CDirectory::s_saveLevel = -1;

namespace {

const char* const kLineEnd = "\r\n";

enum LineKind {
    LINE_KEY,
    LINE_OPEN,
    LINE_CLOSE,
    LINE_LINK,
    LINE_INCLUDE,
    LINE_VECTOR_OPEN,
    LINE_VECTOR_CLOSE
};

// Only the first character decides, so whatever follows a "}" on its line is ignored. A key that
// begins with one of these characters has to be quoted to be read as a key.
LineKind classifyLine(const std::string& line) {
    switch (line[0]) {
    case '{':
        return LINE_OPEN;
    case '}':
        return LINE_CLOSE;
    case '@':
        return LINE_LINK;
    case '#':
        return LINE_INCLUDE;
    case '[':
        return LINE_VECTOR_OPEN;
    case ']':
        return LINE_VECTOR_CLOSE;
    default:
        return LINE_KEY;
    }
}

// Splits at the first space, so "speed 1 2" gives the key "speed" and the value "1 2". A key with
// spaces needs quotes: "two words" 5 gives the key two words and the value 5. A lone key gets an
// empty value.
void splitKeyLine(const std::string& line, std::string& key, std::string& value) {
    if (line[0] == '"') {
        std::size_t close = line.size() > 1 ? line.find('"', 1) : std::string::npos;
        if (close == std::string::npos)
            throw CException("Unclosed quotes in " + line);
        key = line.substr(1, close - 1);
        // One separator character after the closing quote is skipped unseen.
        value = close + 2 < line.size() ? TrimText(line.substr(close + 2)) : std::string();
        return;
    }
    std::size_t blank = line.find(' ');
    if (blank == std::string::npos) {
        key = line;
        value.clear();
    } else {
        key = line.substr(0, blank);
        value = line.substr(blank + 1);
    }
}

// Raises the save level for one block and lowers it again, also when writing fails.
class SaveLevelGuard {
public:
    explicit SaveLevelGuard(int& level) : m_level(level) { ++m_level; }
    ~SaveLevelGuard() { --m_level; }
    SaveLevelGuard(const SaveLevelGuard&) = delete;
    SaveLevelGuard& operator=(const SaveLevelGuard&) = delete;

private:
    int& m_level;
};

// Marks a node while a walk that follows links is inside it, so a link to an ancestor ends the
// walk there instead of recursing without end.
class WalkGuard {
public:
    explicit WalkGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    // The flag is cleared, not restored, so a walk has to test it before making a guard. A second
    // guard on the same node would remove the mark while the outer walk is still inside.
    ~WalkGuard() { m_flag = false; }
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;

private:
    bool& m_flag;
};

// Runs an action when the scope ends, also when it throws.
template <class F> class ScopeExit {
public:
    explicit ScopeExit(F action) : m_action(std::move(action)) {}
    ~ScopeExit() { m_action(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F m_action;
};

// Points a pointer elsewhere for a scope and back again afterwards.
template <class T> class ScopedPointer {
public:
    ScopedPointer(T*& slot, T* value) : m_slot(slot), m_saved(slot) { m_slot = value; }
    ~ScopedPointer() { m_slot = m_saved; }
    ScopedPointer(const ScopedPointer&) = delete;
    ScopedPointer& operator=(const ScopedPointer&) = delete;

private:
    T*& m_slot;
    T* m_saved;
};

} // namespace

// Empty elements are kept: "a..b" gives a, an empty string and b, and an empty path gives one
// empty element. That is why the path lookups treat an empty path separately.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> elements;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = path.find('.', start);
        if (dot == std::string::npos) {
            elements.push_back(path.substr(start));
            return elements;
        }
        elements.push_back(path.substr(start, dot - start));
        start = dot + 1;
    }
}

CDirectory::~CDirectory() {
    // Set before anything is let go, so a release that comes back to this node through a cycle
    // does not delete it a second time.
    m_destroying = true;
    scripts::ReleaseValue(m_value);
    m_value = nullptr;
    if (m_root == this)
        releaseTree();
    else
        clear();
}

void CDirectory::releaseTree() {
    // Links count as references, so nodes that link to each other (or to a block that holds them)
    // keep each other alive after the root lets them go. The nodes of the tree that nothing outside
    // it holds are deleted together; the others (and the roots of other trees) only lose the
    // references of those.
    std::vector<CDirectory*> nodes;
    // Counts, for each node reachable from here, the references that come from within the tree.
    // The nodes vector grows while the loop runs over it, which makes the walk cover all levels; a
    // node is appended only when first seen, so cycles end.
    std::unordered_map<CDirectory*, int> inside;
    for (std::size_t i = 0; i <= nodes.size(); ++i) {
        CDirectory* node = i == 0 ? this : nodes[i - 1];
        for (auto& [key, child] : node->m_children) {
            if (child == this)
                continue;
            if (inside[child]++ == 0)
                nodes.push_back(child);
        }
    }
    std::unordered_set<CDirectory*> held;
    std::vector<CDirectory*> pending;
    // A node with more references than the tree accounts for is held from outside, and so is
    // everything it reaches. If the root holds A, and A and B link to each other, A has 2
    // references and 2 inside, B has 1 and 1, so both go. One outside reference to A raises its
    // count to 3 and keeps both.
    for (CDirectory* node : nodes)
        if ((node->m_refCount > inside[node] || node->m_root == node) && held.insert(node).second)
            pending.push_back(node);
    while (!pending.empty()) {
        CDirectory* node = pending.back();
        pending.pop_back();
        for (auto& [key, child] : node->m_children)
            if (child != this && held.insert(child).second)
                pending.push_back(child);
    }
    std::vector<CDirectory*> garbage;
    for (CDirectory* node : nodes)
        if (!held.count(node)) {
            node->m_destroying = true;
            garbage.push_back(node);
        }
    // Releases only children that survive; the doomed ones are deleted below whatever their count
    // says. The child map is swapped out first, so the node is already empty while its children
    // are released.
    auto drop = [&](CDirectory* node) {
        ChildMap children;
        children.swap(node->m_children);
        node->m_links.clear();
        for (auto& [key, child] : children)
            if (held.count(child))
                child->release();
    };
    drop(this);
    for (CDirectory* node : garbage)
        drop(node);
    // Deletion waits until all doomed nodes have been emptied. Their destructors then find no
    // children and cannot touch a node that is already gone.
    for (CDirectory* node : garbage)
        delete node;
}

void CDirectory::WriteText(CStream* stream, const std::string& text) {
    // A save cut short must fail, not leave a tree that reads back with its end missing.
    if (!text.empty() && stream->Write(text.data(), static_cast<std::uint32_t>(text.size())) != text.size())
        throw CFileSysException("CDirectory::WriteText::Cannot write " + stream->GetName() + ".");
}

// Reads another text into this node as if its lines stood here. The state lists the includes now
// open, by normalized name, so a file cannot include itself through others, yet may be included
// again once it has been closed. A path outside any reading starts with a fresh state.
void CDirectory::resolveFile(const std::string& path) {
    if (!g_fileSystem)
        throw CException("CDirectory::resolveFile::Filesystem is not initialized. Cannot load file.");
    LoadState local;
    LoadState& state = m_loadState ? *m_loadState : local;
    const std::string name = CFileSystem::NormalizePath(TrimText(path));
    if (std::find(state.files.begin(), state.files.end(), name) != state.files.end())
        throw CException("CDirectory::resolveFile::" + path + " includes itself.");
    if (static_cast<int>(state.files.size()) >= CParser::kMaxIncludeDepth)
        throw CException(FormatText("CDirectory::resolveFile::Includes nest deeper than %d at %s.",
                                    CParser::kMaxIncludeDepth, path.c_str()));
    std::unique_ptr<CStream> stream = g_fileSystem->OpenFileForReading(path);
    CParser reader(stream.get(), path);
    state.files.push_back(name);
    // The guards undo the name and the state pointer even when the included text throws, so
    // neither outlives this call.
    ScopeExit pop([&] { state.files.pop_back(); });
    ScopedPointer<LoadState> shared(m_loadState, &state);
    LoadFromText(&reader, "#" + path);
}

// The node reads from the parser the caller is using, up to its closing brace, so the caller goes
// on with the line after it. Lending it the state makes the depth count run through all levels,
// including those in included texts.
void CDirectory::loadBlockInto(CDirectory* node, CParser* reader, LoadState& state) {
    if (state.depth >= kMaxBlockDepth)
        throw CException(FormatText("CDirectory::LoadFromText::Blocks nest deeper than %d.", kMaxBlockDepth));
    ++state.depth;
    ScopeExit up([&] { --state.depth; });
    ScopedPointer<LoadState> shared(node->m_loadState, &state);
    node->LoadFromText(reader, std::string());
}

void CDirectory::saveBegin(CStream* stream) {
    m_indent = getIndent();
    WriteText(stream, m_indent + getHeader() + kLineEnd);
    WriteText(stream, m_indent + "{" + kLineEnd);
}

void CDirectory::saveMiddle(CStream* stream) {
    SaveLevelGuard level(s_saveLevel);
    // A tree nested deeper than a text may be is not written: it would not read back, and its
    // indentation alone would grow with the square of its depth.
    if (s_saveLevel >= kMaxBlockDepth)
        throw CException(FormatText("CDirectory::saveMiddle::Blocks nest deeper than %d.", kMaxBlockDepth));
    auto className = m_children.find("classname");
    if (className != m_children.end() && className->second->GetValue() &&
        className->second->GetValue()->toString() == "CVector") {
        // Elements are fetched by number, so 10 follows 9 rather than sorting as text before 2.
        // The first missing number ends the list.
        for (int i = 0;; ++i) {
            std::string key = std::to_string(i);
            auto element = m_children.find(key);
            if (element == m_children.end())
                break;
            saveMiddleInternal(stream, key, element->second);
        }
        saveMiddleInternal(stream, "classname", className->second);
        auto other = m_children.find("otherdata");
        if (other != m_children.end())
            saveMiddleInternal(stream, "otherdata", other->second);
        return;
    }
    for (auto& [key, child] : m_children)
        saveMiddleInternal(stream, key, child);
}

void CDirectory::saveMiddleInternal(CStream* stream, const std::string& key, CDirectory* child) {
    // Both maps must have the same keys, or saving stops here. An empty link text means the child
    // belongs here and is written in full; otherwise only its "@" line is written, which keeps
    // shared nodes single and cycles finite.
    auto link = m_links.find(key);
    if (link == m_links.end())
        throw CException("CDirectory::saveMiddleInternal::Key " + key + " not found in links.");
    if (link->second.empty())
        child->save(stream);
    else
        WriteText(stream, m_indent + " " + link->second + kLineEnd);
}

void CDirectory::saveEnd(CStream* stream) {
    // The header after the brace is for human readers; on loading, the brace alone decides the
    // kind of line.
    WriteText(stream, m_indent + "}  //" + getHeader() + kLineEnd);
}

std::string CDirectory::getIndent() {
    return s_saveLevel > 0 ? std::string(static_cast<std::size_t>(s_saveLevel) * 4, ' ') : std::string();
}

std::string CDirectory::getHeader() {
    std::string header = WrittenName(m_name);
    if (m_value)
        header += " " + WrittenValueText(m_value);
    return header;
}

// Picks the value type from the text, in a fixed order: "7" becomes an int, "1.5" and "0.5"
// floats, "true" a bool, "[1, 2]" a list and other text a string. The string test comes first, so
// text that UnescapeString accepts is not tried as a number. The caller owns the result.
CValue* CDirectory::AnalyzeValue(const std::string& raw) {
    std::string text = TrimText(raw);
    if (text.empty())
        return g_valuePool->newString("");
    std::string unescaped;
    if (UnescapeString(text, unescaped))
        return g_valuePool->newString(std::move(unescaped));
    // Zero is handled apart because below a result of 0 means that no number was found.
    if (text == "0" || text == "-0" || text == "+0")
        return g_valuePool->newInt(0);
    std::int32_t integer = scripts::ParseLeadingInt(text);
    float real = static_cast<float>(scripts::ParseLeadingFloat(text));
    if (integer != 0) {
        if (text.find('.') != std::string::npos && real != 0.0f)
            return g_valuePool->newFloat(real);
        return g_valuePool->newInt(integer);
    }
    if (real != 0.0f)
        return g_valuePool->newFloat(real);
    if (text == "true" || text == "false")
        return g_valuePool->newBool(text == "true");
    if (text[0] == '[') {
        scripts::ValueList values = parseList(text);
        return g_valuePool->newList(new scripts::CListWrapper(new scripts::ValueList(std::move(values))));
    }
    return g_valuePool->newString(text);
}

CValue* CDirectory::GetValue() {
    return m_value;
}

// Takes over the caller's reference to the value. Setting the value already held must do nothing,
// since releasing it first could free the very value being kept.
void CDirectory::SetValue(CValue* value) {
    if (value == m_value)
        return;
    scripts::ReleaseValue(m_value);
    m_value = value;
}

// The node is added under the target's own name, not under the path, and the path is kept for
// saving.
void CDirectory::addSymlink(const std::string& path, CDirectory* start) {
    CDirectory* target = resolvePath(path, start);
    addNode(target->GetName(), target, "@" + path);
}

CDirectory* CDirectory::GetSub(const std::string& key) {
    std::string lower = ToLower(key);
    auto found = m_children.find(lower);
    if (found == m_children.end())
        throw CException("CDirectory::GetSub::Cannot find " + lower);
    return found->second;
}

CDirectory* CDirectory::findNode(const std::string& key) {
    auto found = m_children.find(ToLower(key));
    return found == m_children.end() ? nullptr : found->second;
}

CDirectory* CDirectory::addNode(const std::string& key, CDirectory* node, const std::string& link) {
    std::string lower = ToLower(key);
    // Checked before anything changes, so a refused node keeps its count and its owner.
    if (m_children.count(lower))
        throw CException("Node " + lower + " already exists.");
    // Each entry in a child map counts as one reference, and links count like own children. Both
    // maps get the same lower-case key, which saveMiddleInternal relies on.
    ++node->m_refCount;
    m_links.emplace(lower, link);
    m_children.emplace(lower, node);
    return node;
}

// The gentler form of addNode: a taken key gives null instead of an exception, and the node's
// count stays as it was, so the caller still has to deal with the node.
CDirectory* CDirectory::insertNode(const std::string& key, CDirectory* node, const std::string& link) {
    if (m_children.count(ToLower(key)))
        return nullptr;
    return addNode(key, node, link);
}

CDirectory* CDirectory::GetParent() {
    if (!m_parent)
        throw CException("CDirectory::GetParent::No parent.");
    return m_parent;
}

CDirectory* CDirectory::findParent() {
    return m_parent;
}

void CDirectory::SetParent(CDirectory* parent) {
    m_parent = parent;
}

void CDirectory::dump() {
    if (m_walking)
        return;
    WalkGuard walk(m_walking);
    std::printf("%s\n", m_name.c_str());
    for (auto& [key, child] : m_children)
        child->dump();
}

void CDirectory::removeNode(const std::string& key) {
    std::string lower = ToLower(key);
    m_links.erase(lower);
    m_children.erase(lower);
}

// Reads until the closing brace of this block or the end of the text. While vector is set, lines
// are elements of a vector; otherwise they are keys, blocks, links or includes of this node. The
// last node added is remembered because a block or vector on the following lines belongs to it.
void CDirectory::LoadFromText(CParser* reader, const std::string&) {
    LoadState local;
    LoadState& state = m_loadState ? *m_loadState : local;
    // Includes read in this block share the reading's state.
    ScopedPointer<LoadState> shared(m_loadState, &state);
    CDirectory* last = nullptr;
    std::unique_ptr<scripts::CVector> vector;
    while (!reader->IsEOF()) {
        std::string line = TrimText(reader->ReadLine());
        if (line.empty())
            continue;
        LineKind kind = classifyLine(line);
        if (!vector) {
            switch (kind) {
            case LINE_KEY: {
                std::string key, value;
                splitKeyLine(line, key, value);
                // A null from createNew means the node took the key in itself, so no child is
                // added. Until addNode has counted the child, the unique_ptr owns it, so a bad
                // value or a duplicate key does not leak it; after that the count does.
                std::unique_ptr<CDirectory> child(createNew(key, value));
                if (!child)
                    break;
                child->m_root = m_root;
                child->m_parent = this;
                child->SetValue(AnalyzeValue(value));
                last = addNode(key, child.get(), std::string());
                child.release();
                break;
            }
            case LINE_OPEN:
                if (!last)
                    throw CException("CDirectory::LoadFromText::Invalid source syntax. Block without name.");
                loadBlockInto(last, reader, state);
                break;
            case LINE_CLOSE:
                return;
            case LINE_LINK: {
                std::string path = line.substr(1);
                // Paths start at the root and are resolved at once, so the target has to be loaded
                // before the link. It keeps its own parent and root.
                CDirectory* target = resolvePath(path, m_root);
                addNode(target->GetName(), target, line);
                break;
            }
            case LINE_INCLUDE:
                resolveFile(line.substr(1));
                break;
            case LINE_VECTOR_OPEN:
                vector = std::make_unique<scripts::CVector>();
                break;
            case LINE_VECTOR_CLOSE:
                throw CException("CDirectory::LoadFromFile::\"]\" unexpected at " +
                                 std::to_string(reader->GetLineNumber()));
            }
            continue;
        }
        switch (kind) {
        case LINE_KEY:
            // Within a vector the whole line is one value and is not split into key and value.
            vector->pushBack(AnalyzeValue(line));
            break;
        case LINE_OPEN: {
            // A block in a vector has no name, so it is read into a temporary node with an empty
            // key. Only the script object built from it goes into the vector; the node is deleted
            // at the end of this case.
            std::unique_ptr<CDirectory> element(createNew(std::string(), std::string()));
            if (!element)
                throw CException("CDirectory::LoadFromText::Invalid source syntax. Block without name.");
            element->m_root = m_root;
            element->m_parent = this;
            loadBlockInto(element.get(), reader, state);
            vector->pushBack(g_valuePool->newObject(element->toScriptObject()));
            break;
        }
        case LINE_CLOSE:
            break;
        case LINE_VECTOR_CLOSE:
            // A vector needs a node to hold it; without one the file is wrong, not silently short.
            if (!last)
                throw CException("CDirectory::LoadFromText::Invalid source syntax. Vector without name.");
            // Handing over the vector also leaves the pointer null, so the lines that follow are
            // read as keys again.
            last->SetValue(g_valuePool->newObject(vector.release()));
            break;
        case LINE_LINK:
            throw CNotImplementedException(
                "CDirectory::LoadFromText::Symlinks not implemented inside vectors.");
        case LINE_INCLUDE:
            throw CNotImplementedException(
                "CDirectory::LoadFromText::File links not implemented inside vectors.");
        case LINE_VECTOR_OPEN:
            throw CException("CDirectory::LoadFromFile::\"[\" unexpected at " +
                             std::to_string(reader->GetLineNumber()));
        }
    }
}

void CDirectory::LoadFromBinary(CStream*) {}

void CDirectory::SaveToBinary(CStream*) {}

void CDirectory::LoadFromFile(CStream* stream) {
    unsigned char tag[4] = {};
    std::uint32_t got = stream->Read(tag, 4);
    // The tag check has used up the first bytes, which the text parser must see as well.
    stream->Seek(0, 0);
    static const unsigned char kBinaryTag[4] = {0x00, 0x10, 0x01, 0x11};
    if (got == 4 && std::memcmp(tag, kBinaryTag, 4) == 0) {
        LoadFromBinary(stream);
        // Binary trees are not read; a file that is one should not pass for an empty text.
        g_console->Print("CDirectory::LoadFromFile::" + stream->GetName() +
                             " is a binary tree; read as empty.",
                         true, true);
        return;
    }
    CParser reader;
    reader.SetSource(stream);
    reader.SetFileName(stream->GetName());
    try {
        LoadFromText(&reader, std::string());
    } catch (COurException& e) {
        // The message is rewritten in place, so the exception keeps its class.
        static_cast<COurException&>(e) =
            COurException(FormatText("%s in file %s at line %d", e.GetMessage().c_str(),
                                     reader.GetFileName().c_str(), reader.GetLineNumber()));
        throw;
    }
}

void CDirectory::save(CStream* stream) {
    if (m_noSave)
        return;
    saveBegin(stream);
    saveMiddle(stream);
    saveEnd(stream);
}

void CDirectory::clear() {
    // The children are moved out first, so code that reaches this node while they are released
    // finds it empty and not half cleared.
    ChildMap children;
    children.swap(m_children);
    m_links.clear();
    for (auto& [key, child] : children)
        child->release();
}

// Drops one reference and deletes the node when it was the last, returning true only then; the
// pointer must not be used afterwards. A root is not deleted here, nor is a node whose destruction
// has already begun.
bool CDirectory::release() {
    --m_refCount;
    if (m_refCount > 0 || m_root == this || m_destroying)
        return false;
    delete this;
    return true;
}

CDirectory* CDirectory::resolvePath(const std::string& path, CDirectory* start) {
    if (path.empty())
        return start;
    CDirectory* node = start;
    for (const std::string& element : splitPath(path))
        node = node->GetSub(element);
    return node;
}

// Like resolvePath, but a missing element gives null instead of an exception.
CDirectory* CDirectory::findPath(const std::string& path, CDirectory* start) {
    if (path.empty())
        return start;
    CDirectory* node = start;
    for (const std::string& element : splitPath(path)) {
        node = node->findNode(element);
        if (!node)
            return nullptr;
    }
    return node;
}

scripts::ValueList CDirectory::parseList(const std::string& raw) {
    std::string text = TrimText(raw);
    // Drops the brackets and adds a comma so that the last element ends like the others: "[1,
    // 2.5]" becomes "1, 2.5," and yields the int 1 and the float 2.5.
    text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
    text += ',';
    scripts::ValueList values;
    try {
        std::size_t start = 0;
        for (std::size_t comma = text.find(','); comma != std::string::npos; comma = text.find(',', start)) {
            values.push_back(AnalyzeValue(TrimText(text.substr(start, comma - start))));
            start = comma + 1;
        }
    } catch (...) {
        // The values read so far belong to this function until it returns, so they are released
        // when a later element fails.
        scripts::ReleaseValues(values);
        throw;
    }
    return values;
}

// Builds a map with the node's name, value and class name and one entry per child. Values are
// cloned, so the map does not share them with the tree. The caller owns the map.
scripts::CMap* CDirectory::toScriptObject() {
    auto map = std::make_unique<scripts::CMap>();
    map->addProperty("name", g_valuePool->newString(m_name), false, false);
    map->addProperty("value", m_value ? g_valuePool->clone(m_value) : g_valuePool->newNull(), false, false);
    map->addProperty("className", g_valuePool->newString(GetClassName()), false, false);
    WalkGuard walk(m_walking);
    for (auto& [key, child] : m_children) {
        CValue* entry;
        // A child that is still being walked is an ancestor reached through a link; null in its
        // place ends the cycle. Other children become nested maps if they have children and plain
        // values if not.
        if (child->m_walking)
            entry = g_valuePool->newNull();
        else if (child->HasChildren())
            entry = g_valuePool->newObject(child->toScriptObject());
        else
            entry = child->m_value ? g_valuePool->clone(child->m_value) : g_valuePool->newNull();
        scripts::ReleaseValue(map->set(child->GetName(), entry));
    }
    return map.release();
}

} // namespace AnimStruct
