/*
 * Builds the tree that describes object types, choosing each node's class from the key of its line
 * and the class of its parent. A list holds types or nested lists, a type holds one kind of node
 * for className and another for its properties, and those two are leaves that refuse children. A
 * property's value is a type word, which is read again on each query and not cached.
 */
#include "datafiles/keyword_prop_list.h"

#include "datafiles/anim_exceptions.h"
#include "datafiles/keyword_text.h"
#include "scripts/scripts.h"

namespace game {

using AnimStruct::CDirectory;

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

template <class Node> Node* NamedNode(const std::string& key) {
    auto* node = new Node();
    node->SetName(key);
    return node;
}

} // namespace

CDirectory* CPropListKeyword::createNew(const std::string& key, const std::string&) {
    if (key == "proplist")
        return NamedNode<CPropListKeyword>(key);
    return NamedNode<CPropTypeKeyword>(key);
}

// An object property has no default to be filled with, so empty_object is refused while the tree
// is being read and not later when an object is created.
CDirectory* CPropTypeKeyword::createNew(const std::string& key, const std::string& value) {
    if (key == "className")
        return NamedNode<CPropClassKeyword>(key);
    if (AnimStruct::TrimText(value) == "empty_object")
        throw scripts::CScriptException("CPropTypeKeyword::createNew::Cannot declare " + key +
                                        " as empty_object");
    return NamedNode<CPropertyKeyword>(key);
}

// A className line without a value gives an empty text. A missing line is reported again with the
// type's name in front of the cause.
std::string CPropTypeKeyword::GetScriptClassName() {
    try {
        CDirectory* line = GetSub("className");
        return line->GetValue() ? line->GetValue()->toString() : std::string();
    } catch (const COurException& e) {
        throw AnimStruct::CException(
            "CPropTypeKeyword::GetScriptClassName::Cannot find className in proplist for class " + m_name +
            "\n" + e.GetMessage());
    }
}

CDirectory* CPropClassKeyword::createNew(const std::string&, const std::string&) {
    throw scripts::CScriptException("CPropClassKeyword::createNew::Subnode not expected.");
}

CDirectory* CPropertyKeyword::createNew(const std::string&, const std::string&) {
    throw scripts::CScriptException("CPropertyKeyword::createNew::Subnode not expected.");
}

std::string CPropertyKeyword::typeWord() {
    return m_value ? AnimStruct::TrimText(m_value->toString()) : std::string();
}

// Matching the end of the word lets "int" and "empty_int" both give VT_INT. No entry is the ending
// of another, so the table's order does not matter. A word that fits none, the empty one included,
// throws.
scripts::ValueType CPropertyKeyword::GetType() {
    std::string word = typeWord();
    static const struct {
        const char* end;
        scripts::ValueType type;
    } kTypes[] = {{"int", scripts::VT_INT},       {"float", scripts::VT_FLOAT},
                  {"string", scripts::VT_STRING}, {"object", scripts::VT_OBJECT},
                  {"list", scripts::VT_LIST},     {"bool", scripts::VT_BOOL}};
    for (const auto& t : kTypes)
        if (EndsWith(word, t.end))
            return t.type;
    throw scripts::CScriptException("CPropertyKeyword::GetType::Unknown type keyword " + word);
}

// A word shorter than the prefix compares unequal, so an absent value counts as not empty.
bool CPropertyKeyword::isEmpty() {
    return typeWord().compare(0, 6, "empty_") == 0;
}

// The match is exact: an int does not pass for a float. An unknown type word throws from GetType,
// but a null value returns false before that.
bool CPropertyKeyword::matchesType(const scripts::CValue* value) {
    return value && value->getType() == GetType();
}

} // namespace game
