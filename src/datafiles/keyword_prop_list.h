#pragma once
// The node classes of property lists: for each object type, the script class to create and its
// typed properties.
#include "datafiles/keyword.h"

namespace game {

class CPropListKeyword : public AnimStruct::CDirectory {
public:
    CPropListKeyword() = default;
    const char* GetClassName() const override { return "game::CPropListKeyword"; }
    // "proplist" lines nest further lists; every other line is a type.
    AnimStruct::CDirectory* createNew(const std::string& key, const std::string& value) override;
};

class CPropTypeKeyword : public AnimStruct::CDirectory {
public:
    CPropTypeKeyword() = default;
    const char* GetClassName() const override { return "game::CPropTypeKeyword"; }
    AnimStruct::CDirectory* createNew(const std::string& key, const std::string& value) override;

    // The value text of the type's "className" line.
    std::string GetScriptClassName();
};

class CPropClassKeyword : public AnimStruct::COptiKeyword {
public:
    CPropClassKeyword() = default;
    const char* GetClassName() const override { return "game::CPropClassKeyword"; }
    AnimStruct::CDirectory* createNew(const std::string& key, const std::string& value) override;
};

class CPropertyKeyword : public AnimStruct::COptiKeyword {
public:
    CPropertyKeyword() = default;
    const char* GetClassName() const override { return "game::CProperyKeyword"; }
    AnimStruct::CDirectory* createNew(const std::string& key, const std::string& value) override;

    // The value type that the type word names.
    scripts::ValueType GetType();
    // True for a property that creation fills with its type's default.
    bool isEmpty();
    bool matchesType(const scripts::CValue* value);

private:
    std::string typeWord();
};

} // namespace game
