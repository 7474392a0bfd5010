/*
 * Creates script objects from stored trees and writes live ones back. Creation reads two trees,
 * the savegame before the config, and lets a property list say which properties an ordinary object
 * has; vectors and maps are built from their stored children instead. Saving walks the object with
 * a second property list and writes into m_saveTarget, a tree apart from the loaded savegame. Both
 * directions recurse through dotted paths, and the className, typeName and otherData entries link
 * them. A property list must be loaded before an ordinary object is created, and a saving one
 * before it is saved.
 */
#include "datafiles/object_factory.h"

#include "core/console.h"
#include "core/file_system.h"
#include "core/stream.h"
#include "core/string_helpers.h"
#include "datafiles/anim_exceptions.h"
#include "datafiles/keyword_prop_list.h"
#include "datafiles/script_config.h"
#include "datafiles/script_stream.h"
#include "scripts/scripts.h"

#include <algorithm>

namespace game {

using AnimStruct::CDirectory;
using scripts::CValue;
using scripts::g_valuePool;
using scripts::ValueHolder;
using scripts::ValueList;

namespace {

const char* const kStreamName = "<script stream>";

// A missing node and a node without a value both give an empty text.
std::string ValueText(CDirectory* node) {
    return node && node->GetValue() ? node->GetValue()->toString() : std::string();
}

// Rewrites the message of an exception in flight, keeping its class.
void ExtendMessage(COurException& e, const std::string& message) {
    // Assigning through the base reference replaces just the base part, so a plain "throw;"
    // afterwards still throws the original class. The caller must therefore catch by non-const
    // reference.
    e = COurException(message);
}

void SetOrAddProperty(scripts::CScriptObject* object, const std::string& name, CValue* value) {
    if (object->hasProperty(name))
        object->setProperty(name, value);
    else
        object->addProperty(name, value, false, false);
}

// Makes a script object by class name through the game's "createObject" command.
CValue* CreateByClassName(const std::string& className) {
    scripts::ValueListHolder args;
    args.values.push_back(g_valuePool->newString(className));
    CValue* result = scripts::g_commandRepository->findCommand("createObject")->call(&args.values);
    // A null result, another type and an empty object value are all refused, and the result is
    // released before the throw.
    if (!result || result->getType() != scripts::VT_OBJECT || !result->toObject()) {
        scripts::ReleaseValue(result);
        throw scripts::CScriptException("CObjectFactory::create::createObject made no object of class " +
                                        className);
    }
    return result;
}

// A value that is no object, or an object of another class, fails the cast and gives the first
// error; a script stream that holds no stream gives the second.
CStream* StreamArgument(const CValue* value) {
    auto* script =
        value->getType() == scripts::VT_OBJECT ? dynamic_cast<CScriptStream*>(value->toObject()) : nullptr;
    if (!script)
        throw scripts::CScriptException(
            "to/From Stream methods must pass an instance of CScriptStream as it's parameters.");
    if (!script->GetStream())
        throw scripts::CScriptException("CScriptStream::SaveToFile::Stream is closed.");
    return script->GetStream();
}

// Without a console the message is dropped.
void LogElementError(const scripts::CScriptException& e) {
    if (g_console)
        g_console->Print(e.GetMessage() + "\n" + e.GetTrace(), false, true);
}

} // namespace

// The save target is made before the init function runs, because that function gets this object
// and may already call its methods.
CObjectFactory::CObjectFactory(const std::string& initFunction)
    : m_saveTarget(std::make_unique<CScriptConfig>()) {
    CallInitFunction(this, initFunction);
}

// The savegame is a pool value and not a smart pointer, so it has to be released by hand.
CObjectFactory::~CObjectFactory() {
    scripts::ReleaseValue(m_savegame);
}

// The cast holds because newSavegame is where m_savegame gets its object, and it puts in a
// CScriptConfig.
CScriptConfig* CObjectFactory::GetSavegame() const {
    return m_savegame ? static_cast<CScriptConfig*>(m_savegame->toObject()) : nullptr;
}

// Serves both property lists, with the caller's root owning the tree and its list pointing into
// it.
void CObjectFactory::loadPropListInto(const std::string& fileName, std::unique_ptr<CPropListKeyword>& root,
                                      CDirectory*& list) {
    // The list is cleared before the tree it points into is destroyed, and it stays null if
    // anything below throws.
    list = nullptr;
    root.reset();
    if (!g_fileSystem)
        throw CFileSysException("Filesystem is not initialized. Cannot load " + fileName);
    root = std::make_unique<CPropListKeyword>();
    root->SetRoot(root.get());
    std::unique_ptr<CStream> stream = g_fileSystem->OpenFileForReading(fileName);
    root->LoadFromFile(stream.get());
    if (!root->HasChildren())
        throw AnimStruct::CException("CObjectFactory::loadproplist::No proplist in " + fileName);
    // The first child of the root is taken as the list; the root itself is just the holder of the
    // file.
    list = root->GetChildren().begin()->second;
}

void CObjectFactory::loadPropList(const std::string& fileName) {
    loadPropListInto(fileName, m_propListRoot, m_propList);
}

void CObjectFactory::loadSavingPropList(const std::string& fileName) {
    loadPropListInto(fileName, m_savingPropListRoot, m_savingPropList);
}

// The old config is replaced before the file is read, so after a failed load it is gone and the
// new one stays in its place.
void CObjectFactory::loadConfig(const std::string& fileName) {
    m_config = std::make_unique<CScriptConfig>();
    m_config->load(fileName);
}

void CObjectFactory::loadConfigFromStream(CStream* stream) {
    m_config = std::make_unique<CScriptConfig>();
    m_config->loadFromStream(stream, kStreamName);
}

// The returned pointer belongs to the pool value in m_savegame and lasts no longer than that
// value.
CScriptConfig* CObjectFactory::newSavegame() {
    scripts::ReleaseValue(m_savegame);
    // Cleared at once, so that an exception from the next lines cannot leave a released value for
    // the destructor to release again.
    m_savegame = nullptr;
    auto* savegame = new CScriptConfig();
    m_savegame = g_valuePool->newObject(savegame);
    return savegame;
}

void CObjectFactory::loadSavegame(const std::string& fileName) {
    newSavegame()->load(fileName);
}

void CObjectFactory::loadSavegameFromStream(CStream* stream) {
    newSavegame()->loadFromStream(stream, kStreamName);
}

// Looks up an object in one tree and reports its class name, path and otherData. The result tells
// whether otherData was found, not whether the object was: false can also come with classText and
// foundPath filled in. When the node is missing the outputs keep what the caller put there.
bool CObjectFactory::establishPath(CScriptConfig* tree, const std::string& path, std::string& classText,
                                   std::string& foundPath, std::string& other) {
    if (!tree || !tree->GetPrefixNode())
        return false;
    CDirectory* node = tree->GetPrefixNode()->findPath(path, tree->GetPrefixNode());
    if (!node)
        return false;
    bool hasOther = false;
    if (CDirectory* otherNode = node->findNode("otherData")) {
        other = ValueText(otherNode);
        hasOther = true;
    }
    // An object that exists must have a className; without one the lookup fails with an error that
    // names the path.
    try {
        classText = ValueText(node->GetSub("className"));
    } catch (const COurException& e) {
        throw AnimStruct::CException("CObjectFactory::establishPath::ClassName not found in " + path + "\n" +
                                     e.GetMessage());
    }
    foundPath = path;
    return hasOther;
}

// Finds a value under either of two bases, and writes to the found location just on success. With
// exact set, a path that getNodeType does not know is passed over before its value is asked for.
bool CObjectFactory::locate(const std::string& key, const std::string& configBase,
                            const std::string& savegameBase, bool exact, Location& found) {
    // The order makes the savegame win over the config. The parameters come the other way round,
    // config base first, so take care when calling.
    const Location candidates[] = {{GetSavegame(), savegameBase + "." + key},
                                   {m_config.get(), configBase + "." + key}};
    for (const Location& candidate : candidates) {
        if (!candidate.tree)
            continue;
        if (exact && candidate.tree->getNodeType(candidate.path) == -1)
            continue;
        if (candidate.tree->lookupValue(candidate.path)) {
            found = candidate;
            return true;
        }
    }
    return false;
}

// The variant for properties that must exist: it throws with both full paths when neither tree has
// a value.
CObjectFactory::Location CObjectFactory::findPropValue(const std::string& key, const std::string& configBase,
                                                       const std::string& savegameBase) {
    Location found;
    if (!locate(key, configBase, savegameBase, false, found))
        throw CPropValueNotFoundException("CObjectFactory::findPropValue::Neither\n" + savegameBase + "." +
                                          key + " or " + configBase + "." + key + " was found.");
    return found;
}

// Decides which trees describe the object, then hands over to the builder for its class. The two
// placeholder texts remain when a tree lacks the object and then appear in error messages.
CValue* CObjectFactory::create(const std::string& path) {
    std::string classText = "No classname specified";
    std::string first = "First path unused";
    std::string second = "Second path unused";
    std::string other;

    CScriptConfig* savegame = GetSavegame();
    // The savegame's node type counts if it knows the path, so an object stored as null there
    // stays null even if the config has a real one.
    CScriptConfig* tree = savegame && savegame->getNodeType(path) != -1 ? savegame : m_config.get();
    int nodeType = tree ? tree->getNodeType(path) : -1;
    if (nodeType == -1)
        throw COurException("CObjectFactory::isNullObject::Neither config nor savegame contains object " +
                            path);
    if (nodeType == 1)
        return g_valuePool->newNull();

    // The savegame's otherData redirects the config lookup. If level.door is saved with otherData
    // types.door, first becomes level.door and the config is searched at types.door, which becomes
    // second. Without otherData both trees use the same path.
    std::string configPath = path;
    if (establishPath(savegame, path, classText, first, other))
        configPath = other;
    // The config's own otherData is read into a throwaway, so that the object keeps the savegame's
    // text. A class name found in the config does replace the savegame's.
    std::string scratch;
    establishPath(m_config.get(), configPath, classText, second, scratch);

    // Containers have no entry to look up in the property list, so they are picked out by name
    // first.
    if (classText == "CVector")
        return createVector(path, other, first, second);
    if (classText == "CMap")
        return createMap(path, other, first, second);
    return createNormalObject(path, classText, other, first, second);
}

// Here first is the object's base path in the savegame and second its base path in the config.
CValue* CObjectFactory::createNormalObject(const std::string& path, const std::string& classText,
                                           const std::string& other, const std::string& first,
                                           const std::string& second) {
    if (!m_propList)
        throw AnimStruct::CException(
            "CObjectFactory::createNormalObject::No proplist loaded. Cannot create " + path);
    CPropTypeKeyword* type = nullptr;
    // Two nested handlers add to the same exception, first the type that was looked for and then
    // the object and its paths, and the rethrow keeps its class.
    try {
        try {
            type = dynamic_cast<CPropTypeKeyword*>(m_propList->GetSub(classText));
            if (!type)
                throw AnimStruct::CException(classText + " is no type of the proplist.");
        } catch (COurException& e) {
            ExtendMessage(e, "CObjectFactory::findTypeInProplist::Can't find " + classText +
                                 " in proplist. \n" + e.GetMessage());
            throw;
        }
    } catch (COurException& e) {
        ExtendMessage(e, "CObjectFactory::createNormalObject::Error when creating object " + path +
                             " with paths " + first + " and " + second + " " + e.GetMessage());
        throw;
    }

    // The holder keeps the unfinished object until the end, so an exception from a property does
    // not leak it.
    ValueHolder result(CreateByClassName(type->GetScriptClassName()));
    scripts::CScriptObject* object = result->toObject();
    // The name stored is the property list's type, not the script class. saveNormalObject needs it
    // to find the type again, and saveOtherData writes the second property back for the next load.
    SetOrAddProperty(object, "typeName", g_valuePool->newString(classText));
    SetOrAddProperty(object, "otherData", g_valuePool->newString(other));

    for (const auto& [key, child] : type->GetChildren()) {
        // The className line is a node of another class, so the cast skips it.
        auto* property = dynamic_cast<CPropertyKeyword*>(child);
        if (!property)
            continue;
        const std::string& name = property->GetName();
        ValueHolder value;
        // Properties declared with an empty_ type get their default without a look into either
        // tree.
        if (property->isEmpty()) {
            value.reset(g_valuePool->newValue(property->GetType()));
        } else if (property->GetType() == scripts::VT_OBJECT) {
            // The found path goes back through create, which chooses between the trees anew for
            // the nested object. With base level.car, the property engine is created from
            // level.car.engine.
            Location found = findPropValue(name, second, first);
            value.reset(create(found.path));
        } else {
            Location found = findPropValue(name, second, first);
            CValue* stored = found.tree->lookupValue(found.path);
            scripts::ValueType declared = property->GetType();
            // The tree keeps its stored value, so the object gets a clone. A number written as 2
            // is stored as an int and is accepted for a float property as 2.0; other mismatches
            // throw.
            if (stored->getType() == declared)
                value.reset(g_valuePool->clone(stored));
            else if (stored->getType() == scripts::VT_INT && declared == scripts::VT_FLOAT)
                value.reset(g_valuePool->newFloat(stored->toFloat()));
            else
                throw scripts::CScriptException(
                    FormatText("CObjectFactory.create::Type %i of value %s does not match proplist",
                               stored->getType(), name.c_str()));
        }
        if (object->hasProperty(name)) {
            object->setProperty(name, value.get());
            // Let go after setProperty has returned, so that the holder still frees the value if
            // the call throws.
            value.release();
        } else {
            object->addProperty(name, value.release(), false, false);
        }
    }
    return result.release();
}

// Entries are read at index 0, 1, 2 and so on until one is missing, so stored entries 0, 1 and 3
// give a vector of two.
CValue* CObjectFactory::createVector(const std::string& path, const std::string& other,
                                     const std::string& first, const std::string& second) {
    auto* vector = new scripts::CVector();
    ValueHolder result(g_valuePool->newObject(vector));
    vector->addProperty("typeName", g_valuePool->newString("CVector"), false, false);
    vector->addProperty("otherData", g_valuePool->newString(other), false, false);
    try {
        for (int i = 0;; ++i) {
            std::string index = std::to_string(i);
            Location found;
            // An entry with a className is an object and is created from its path. This test comes
            // first, because the second would clone the entry's own value.
            if (locate("className", second + "." + index, first + "." + index, true, found))
                vector->pushBack(create(path + "." + index));
            else if (locate(index, second, first, true, found))
                vector->pushBack(g_valuePool->clone(found.tree->lookupValue(found.path)));
            else
                break;
        }
    } catch (const scripts::CScriptException& e) {
        // A script exception ends the loop but not the creation: the elements made before it are
        // kept and returned.
        LogElementError(e);
    }
    return result.release();
}

// Unlike a vector, a map takes its keys from the children that the trees list.
CValue* CObjectFactory::createMap(const std::string& path, const std::string& other, const std::string& first,
                                  const std::string& second) {
    auto* map = new scripts::CMap();
    ValueHolder result(g_valuePool->newObject(map));
    map->addProperty("typeName", g_valuePool->newString("CMap"), false, false);
    map->addProperty("otherData", g_valuePool->newString(other), false, false);
    std::vector<std::string> keys;
    // The savegame's keys are used alone if it has any. The config's are a fallback and are not
    // merged in, so an entry that is just in the config does not return to a saved map.
    if (CScriptConfig* savegame = GetSavegame())
        keys = savegame->listChildren(first);
    if (keys.empty() && m_config)
        keys = m_config->listChildren(second);
    try {
        for (const std::string& key : keys) {
            if (key.compare(0, 9, "classname") == 0)
                continue;
            Location found;
            CValue* entry = nullptr;
            // Each entry is still looked up in both trees, the savegame first. A key with neither
            // a className nor a value leaves entry null and is skipped.
            if (locate("className", second + "." + key, first + "." + key, true, found))
                entry = create(path + "." + key);
            else if (locate(key, second, first, true, found))
                entry = g_valuePool->clone(found.tree->lookupValue(found.path));
            // The map hands back a value from set, which is released here so that it does not
            // leak.
            if (entry)
                scripts::ReleaseValue(map->set(key, entry));
        }
    } catch (const scripts::CScriptException& e) {
        // As with vectors, the entries made so far survive a script exception.
        LogElementError(e);
    }
    return result.release();
}

// The prefix must end in a dot, since names are appended to it directly: "player." and "name" give
// player.name.
void CObjectFactory::saveObject(scripts::CScriptObject* object, const std::string& prefix) {
    if (!object)
        throw AnimStruct::CException("CObjectFactory::saveObject::Cannot save a null object to path." +
                                     prefix);
    // The comparison is by exact class name, and the static casts in saveVector and saveMap rely
    // on it.
    std::string className = object->GetClassName();
    if (className == "scripts::CVector")
        saveVector(object, prefix);
    else if (className == "scripts::CMap")
        saveMap(object, prefix);
    else
        saveNormalObject(object, prefix);
}

void CObjectFactory::saveOtherData(scripts::CScriptObject* object, const std::string& prefix) {
    if (!object->hasProperty("otherData"))
        return;
    ValueHolder other(object->getProperty("otherData"));
    // An empty text is not written, because establishPath would take its mere presence as a
    // redirection to an empty config path.
    if (!other->toString().empty())
        m_saveTarget->writeValue(prefix + "otherData", other.get());
}

// Writes the properties that the saving list declares; others the object may have are left out.
void CObjectFactory::saveNormalObject(scripts::CScriptObject* object, const std::string& prefix) {
    if (!m_savingPropList)
        throw AnimStruct::CException("CObjectFactory::saveNormalObject::No saving proplist loaded.");
    std::string typeName;
    ValueHolder typeValue(object->hasProperty("typeName") ? object->getProperty("typeName") : nullptr);
    // The typeName set at creation is preferred. A C3DVector can do without one, as its class
    // alone tells its type; other objects without a typeName cannot be saved.
    if (typeValue.get() && typeValue->getType() != scripts::VT_NULL)
        typeName = typeValue->toString();
    else if (dynamic_cast<scripts::C3DVector*>(object))
        typeName = "C3DVector";
    else
        throw COurException("Can't find object typeName. Path:" + prefix);

    CDirectory* type = nullptr;
    try {
        type = m_savingPropList->GetSub(typeName);
    } catch (COurException& e) {
        ExtendMessage(e, std::string("CObjectFactory::saveNormalObject::Error occured when saving object ") +
                             object->GetClassName() + " to path." + prefix + "\n" + e.GetMessage());
        throw;
    }

    for (const auto& [key, child] : type->GetChildren()) {
        auto* property = dynamic_cast<CPropertyKeyword*>(child);
        if (!property)
            continue;
        const std::string& name = property->GetName();
        ValueHolder value(object->getProperty(name));
        // Nested objects are written as blocks of their own, so weapon under "player." is saved
        // with the prefix "player.weapon.". An object value that holds null goes on to be written
        // as a plain value.
        if (value->getType() == scripts::VT_OBJECT && value->toObject()) {
            saveObject(value->toObject(), prefix + name + ".");
            continue;
        }
        scripts::ValueType declared = property->GetType();
        // Creation refuses a stored type that differs from the declared one, except an int for a
        // float. A mismatch therefore goes through a new value of the declared type, and the
        // object's own property is left unchanged.
        if (value->getType() != declared) {
            ValueHolder converted(g_valuePool->newValue(declared));
            converted->assign(*value.get());
            value.reset(converted.release());
        }
        m_saveTarget->writeValue(prefix + name, value.get());
    }
    // The type name is stored as className, since createNormalObject looks that text up in its
    // property list.
    ValueHolder typeText(g_valuePool->newString(typeName));
    m_saveTarget->writeValue(prefix + "className", typeText.get());
    saveOtherData(object, prefix);
}

// Elements go under their index, so the prefix "bag." gives bag.0, bag.1 and onward without gaps,
// as createVector expects.
void CObjectFactory::saveVector(scripts::CScriptObject* object, const std::string& prefix) {
    auto* vector = static_cast<scripts::CVector*>(object);
    for (std::size_t i = 0; i < vector->size(); ++i) {
        ValueHolder element(vector->get(static_cast<int>(i)));
        std::string index = std::to_string(i);
        if (element->getType() == scripts::VT_OBJECT && element->toObject())
            saveObject(element->toObject(), prefix + index + ".");
        else
            m_saveTarget->writeValue(prefix + index, element.get());
    }
    // Written for an empty vector too, which lets create rebuild it as an empty CVector.
    ValueHolder className(g_valuePool->newString("CVector"));
    m_saveTarget->writeValue(prefix + "className", className.get());
    saveOtherData(object, prefix);
}

void CObjectFactory::saveMap(scripts::CScriptObject* object, const std::string& prefix) {
    auto* map = static_cast<scripts::CMap*>(object);
    std::vector<std::string> keys;
    map->getKeys(keys);
    // Sorting makes the order of writing independent of the order in which the map gives its keys.
    std::sort(keys.begin(), keys.end());
    for (const std::string& key : keys) {
        ValueHolder entry(map->get(key));
        if (entry->getType() == scripts::VT_OBJECT && entry->toObject())
            saveObject(entry->toObject(), prefix + key + ".");
        else
            m_saveTarget->writeValue(prefix + key, entry.get());
    }
    // This name sends the block to createMap when it is loaded.
    ValueHolder className(g_valuePool->newString("CMap"));
    m_saveTarget->writeValue(prefix + "className", className.get());
    saveOtherData(object, prefix);
}

// Runs a script call by its id. The parameter count is checked before an argument is touched, and
// methods without a result of their own end in the null value at the bottom.
CValue* CObjectFactory::invoke(int id, ValueList* args) {
    switch (id) {
    case M_LOADPROPLIST:
        checkParamCount(1, args, id);
        loadPropList((*args)[0]->toString());
        break;
    case M_LOADCONFIG:
        checkParamCount(1, args, id);
        loadConfig((*args)[0]->toString());
        break;
    case M_LOADSAVEGAME:
        checkParamCount(1, args, id);
        loadSavegame((*args)[0]->toString());
        break;
    case M_CREATE:
        checkParamCount(1, args, id);
        return create((*args)[0]->toString());
    case M_LOADSAVINGPROPLIST:
        checkParamCount(1, args, id);
        loadSavingPropList((*args)[0]->toString());
        break;
    case M_SAVESAVEGAME:
        // Saving and clearing work on m_saveTarget, so objects collected by saveobject are written
        // here while the loaded savegame stays as it was.
        checkParamCount(1, args, id);
        m_saveTarget->save((*args)[0]->toString());
        break;
    case M_SAVEOBJECT: {
        checkParamCount(2, args, id);
        scripts::CScriptObject* object = (*args)[0]->toObject();
        // The script passes the path without a final dot, and the one that saveObject needs is
        // added here.
        saveObject(object, (*args)[1]->toString() + ".");
        break;
    }
    case M_CLEARSAVEGAME:
        checkParamCount(0, args, id);
        m_saveTarget->clear();
        break;
    case M_LOADCONFIGFROMSTREAM:
        checkParamCount(1, args, id);
        loadConfigFromStream(StreamArgument((*args)[0]));
        break;
    case M_LOADSAVEGAMEFROMSTREAM:
        checkParamCount(1, args, id);
        loadSavegameFromStream(StreamArgument((*args)[0]));
        break;
    case M_SAVESAVEGAMETOSTREAM:
        checkParamCount(1, args, id);
        m_saveTarget->saveToStream(StreamArgument((*args)[0]));
        break;
    case M_GETSAVEGAME:
        checkParamCount(0, args, id);
        // The caller gets a value of its own, and m_savegame stays with the factory. Without a
        // savegame the result is an object value holding null.
        return m_savegame ? g_valuePool->clone(m_savegame) : g_valuePool->newObject(nullptr);
    default:
        return CScriptObject::invoke(id, args);
    }
    return g_valuePool->newNull();
}

// Ties the script names to the ids that invoke switches on. A new method needs an entry in both
// places.
void CObjectFactory::registerMethods() {
    registerMethod("loadproplist", M_LOADPROPLIST);
    registerMethod("loadconfig", M_LOADCONFIG);
    registerMethod("loadsavegame", M_LOADSAVEGAME);
    registerMethod("create", M_CREATE);
    registerMethod("loadsavingproplist", M_LOADSAVINGPROPLIST);
    registerMethod("savesavegame", M_SAVESAVEGAME);
    registerMethod("saveobject", M_SAVEOBJECT);
    registerMethod("clearsavegame", M_CLEARSAVEGAME);
    registerMethod("loadconfigfromstream", M_LOADCONFIGFROMSTREAM);
    registerMethod("loadsavegamefromstream", M_LOADSAVEGAMEFROMSTREAM);
    registerMethod("savesavegametostream", M_SAVESAVEGAMETOSTREAM);
    registerMethod("getsavegame", M_GETSAVEGAME);
    CScriptObject::registerMethods();
}

} // namespace game
