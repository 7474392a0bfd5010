/*
 * Keeps configuration values in a keyword tree and serves them by dotted path to C++ callers and
 * scripts. Path methods put the prefix property in front of the given path and walk from the root,
 * and the property is read afresh on each call. Loading and clearing both discard the old tree
 * first and then set m_prefixNode, the node that saving writes. Values handed out by readValue and
 * lookupValue still belong to the tree, while scripts receive copies through invoke.
 */
#include "datafiles/script_config.h"

#include "core/file_system.h"
#include "core/memory_stream.h"
#include "core/stream.h"
#include "datafiles/anim_exceptions.h"
#include "datafiles/directory.h"
#include "datafiles/keyword_config.h"
#include "datafiles/script_stream_save.h"
#include "scripts/scripts.h"

namespace game {

using AnimStruct::CDirectory;
using scripts::CValue;
using scripts::g_valuePool;
using scripts::ValueList;

void CallInitFunction(scripts::CScriptObject* object, const std::string& name) {
    if (name.empty())
        return;
    object->addRef();
    try {
        scripts::ValueListHolder args;
        args.values.push_back(g_valuePool->newObject(object));
        scripts::ValueHolder result(scripts::g_commandRepository->findCommand(name)->call(&args.values));
    } catch (...) {
        // The extra reference is given back on this path too, or a failing command would keep the
        // object's count one too high for good.
        object->release();
        throw;
    }
    object->release();
}

CScriptConfig::CScriptConfig(const std::string& initFunction) {
    // The property must exist before clear runs, because clear names the prefix node after it. The
    // init function comes last, so its command finds a usable, empty tree.
    addProperty("prefix", g_valuePool->newString("config"), false, false);
    clear();
    CallInitFunction(this, initFunction);
}

// Defined here because the header only forward-declares CConfigKeyword, and the unique_ptr needs
// the complete type to delete it.
CScriptConfig::~CScriptConfig() = default;

std::string CScriptConfig::GetPrefix() const {
    scripts::ValueHolder prefix(getProperty("prefix"));
    return prefix->toString();
}

void CScriptConfig::newRoot() {
    // The prefix node is part of the old tree, so the pointer is cleared before that tree goes. It
    // stays null until clear or a successful load sets it, which savedNode relies on.
    m_prefixNode = nullptr;
    m_root.reset();
    m_root = std::make_unique<CConfigKeyword>();
    m_root->SetRoot(m_root.get());
}

void CScriptConfig::clear() {
    newRoot();
    m_prefixNode = makeChild(GetPrefix(), m_root.get());
}

CDirectory* CScriptConfig::makeChild(const std::string& name, CDirectory* parent) {
    auto node = std::make_unique<CObjectLoaderKeyword>();
    node->SetName(name);
    node->SetRoot(m_root.get());
    node->SetParent(parent);
    parent->addNode(name, node.get(), std::string());
    // The tree holds the node from here on. Until addNode has returned, the unique_ptr still frees
    // it if an exception is thrown.
    return node.release();
}

void CScriptConfig::load(const std::string& fileName) {
    if (!g_fileSystem)
        throw CFileSysException("Filesystem is not initialized. Cannot load " + fileName);
    std::unique_ptr<CStream> stream = g_fileSystem->OpenFileForReading(fileName);
    loadFromStream(stream.get(), fileName);
}

void CScriptConfig::loadFromStream(CStream* stream, const std::string& name) {
    // The old tree goes before anything is read, so a failed load brings no former values back and
    // leaves the prefix node null.
    newRoot();
    // Messages name the file given; the stream's own name comes back afterwards.
    struct NameRestorer {
        CStream* stream;
        std::string name;
        ~NameRestorer() { stream->SetName(name); }
    } restorer{stream, stream->GetName()};
    stream->SetName(name);
    stream->Seek(0, 0);
    m_root->LoadFromFile(stream);
    if (!m_root->HasChildren())
        throw AnimStruct::CException("CScriptConfig::loadFromStream::No entry in " + name);
    // The first child in the container's order becomes the node to save. Its name is not compared
    // with the prefix property, which path lookups continue to use.
    m_prefixNode = m_root->GetChildren().begin()->second;
}

CDirectory* CScriptConfig::savedNode() const {
    if (!m_prefixNode)
        throw AnimStruct::CException("CScriptConfig::save::Nothing to save, the last load failed.");
    return m_prefixNode;
}

void CScriptConfig::save(const std::string& fileName) {
    // Fetched before the file is created, so a tree without a prefix node throws while the
    // existing file is still untouched.
    CDirectory* node = savedNode();
    SaveFileReplacing(fileName, [node](CStream* file) { node->save(file); });
}

void CScriptConfig::saveToStream(CStream* stream) {
    CDirectory* node = savedNode();
    stream->Seek(0, 0);
    node->save(stream);
    // Bytes of an earlier, longer save would otherwise be read back as part of the tree.
    if (auto* memory = dynamic_cast<CMemoryStream*>(stream); memory && memory->Tell() < memory->GetSize())
        memory->SetSize(memory->Tell());
}

// Searches for the last path element at each level on the way down and keeps the deepest match.
// With prefix "config", the path "a.b.c" tries config.c, config.a.c and config.a.b.c in that
// order, and a later hit replaces an earlier one. The levels config, a and b must all exist, even
// if an outer one has already matched. A path without a dot serves as both parent and last
// element: "x" tries config.x, then config.x.x.
CValue* CScriptConfig::walkForValue(const std::string& path, bool failing) {
    std::size_t dot = path.rfind('.');
    std::string parentPath = dot == std::string::npos ? path : path.substr(0, dot);
    std::string last = dot == std::string::npos ? path : path.substr(dot + 1);
    CDirectory* node = m_root.get();
    CDirectory* found = nullptr;
    for (const std::string& element : AnimStruct::splitPath(fullPath(parentPath))) {
        if (failing) {
            try {
                node = node->GetSub(element);
            } catch (const COurException& e) {
                throw scripts::CScriptException("CScriptConfig.readValue::Cannot find " + path + "\n\t" +
                                                e.GetMessage());
            }
        } else {
            node = node->findNode(element);
            if (!node)
                return nullptr;
        }
        if (CDirectory* child = node->findNode(last))
            found = child;
    }
    if (!found) {
        if (failing)
            throw scripts::CScriptException("CScriptConfig.readValue::Value " + path + " not found");
        return nullptr;
    }
    // The match counts even if its node holds no value, so the result can be null here as well.
    return found->GetValue();
}

CValue* CScriptConfig::readValue(const std::string& path) {
    return walkForValue(path, true);
}

CValue* CScriptConfig::lookupValue(const std::string& path) {
    return walkForValue(path, false);
}

int CScriptConfig::getNodeType(const std::string& path) {
    CDirectory* node = m_root->findPath(fullPath(path), m_root.get());
    if (!node)
        return -1;
    return node->HasChildren() ? 2 : 1;
}

std::vector<std::string> CScriptConfig::listChildren(const std::string& path) {
    std::vector<std::string> keys;
    // A missing node gives an empty list, just as a node without children does.
    if (CDirectory* node = m_root->findPath(fullPath(path), m_root.get()))
        for (const auto& [key, child] : node->GetChildren())
            keys.push_back(key);
    return keys;
}

void CScriptConfig::writeValue(const std::string& path, const CValue* value) {
    // Copied before the walk, and held so that an exception while making nodes frees the copy. The
    // node takes it over at the end through release.
    scripts::ValueHolder copy(g_valuePool->clone(value));
    CDirectory* node = m_root.get();
    for (const std::string& element : AnimStruct::splitPath(fullPath(path))) {
        CDirectory* next = node->findNode(element);
        node = next ? next : makeChild(element, node);
    }
    node->SetValue(copy.release());
}

void CScriptConfig::deleteNode(const std::string& path) {
    CDirectory* node = m_root->resolvePath(fullPath(path), m_root.get());
    // Detached from the parent before the release, so the parent does not go on listing a node
    // that may be gone.
    node->GetParent()->removeNode(node->GetName());
    node->release();
}

void CScriptConfig::createSymlink(const std::string& nodePath, const std::string& targetPath) {
    CDirectory* node = m_root->resolvePath(fullPath(nodePath), m_root.get());
    // The target gets the prefix as well, so both paths are given relative to the prefix node.
    node->addSymlink(fullPath(targetPath), m_root.get());
}

CValue* CScriptConfig::invoke(int id, ValueList* args) {
    switch (id) {
    case M_READVALUE: {
        checkParamCount(1, args, id);
        CValue* value = readValue((*args)[0]->toString());
        // The script gets its own copy, so releasing or changing it leaves the tree alone. A node
        // without a value reads as a null value.
        return value ? g_valuePool->clone(value) : g_valuePool->newNull();
    }
    case M_SAVE:
        checkParamCount(1, args, id);
        save((*args)[0]->toString());
        return g_valuePool->newNull();
    case M_DELETE:
        checkParamCount(1, args, id);
        deleteNode((*args)[0]->toString());
        return g_valuePool->newNull();
    case M_LOAD:
        checkParamCount(1, args, id);
        load((*args)[0]->toString());
        return g_valuePool->newNull();
    case M_CLEAR:
        checkParamCount(0, args, id);
        clear();
        return g_valuePool->newNull();
    case M_CREATESYMLINK:
        checkParamCount(2, args, id);
        createSymlink((*args)[0]->toString(), (*args)[1]->toString());
        return g_valuePool->newNull();
    case M_WRITEVALUE:
        checkParamCount(2, args, id);
        writeValue((*args)[0]->toString(), (*args)[1]);
        return g_valuePool->newNull();
    case M_GETNODETYPE:
        checkParamCount(1, args, id);
        return g_valuePool->newInt(getNodeType((*args)[0]->toString()));
    default:
        return CScriptObject::invoke(id, args);
    }
}

// These ids are the ones invoke switches on, so a new script method needs an enum entry, a case
// there and a line here.
void CScriptConfig::registerMethods() {
    registerMethod("readvalue", M_READVALUE);
    registerMethod("save", M_SAVE);
    registerMethod("delete", M_DELETE);
    registerMethod("load", M_LOAD);
    registerMethod("clear", M_CLEAR);
    registerMethod("createsymlink", M_CREATESYMLINK);
    registerMethod("writevalue", M_WRITEVALUE);
    registerMethod("getnodetype", M_GETNODETYPE);
    CScriptObject::registerMethods();
}

} // namespace game
