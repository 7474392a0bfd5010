#pragma once
// The node classes of configuration trees (configs, saved games, save targets): values typed so
// that strings read back as strings and numbers, booleans and lists as their types.
#include "datafiles/keyword.h"

namespace game {

// The root of a configuration tree; its blocks are object-loader nodes.
class CConfigKeyword : public AnimStruct::CKeyword {
public:
    CConfigKeyword() = default;
    const char* GetClassName() const override { return "game::CConfigKeyword"; }
    AnimStruct::CDirectory* createNew(const std::string& key, const std::string& value) override;
    void save(CStream* stream) override;
};

class CObjectLoaderKeyword : public AnimStruct::COptiKeyword {
public:
    CObjectLoaderKeyword() = default;
    const char* GetClassName() const override { return "game::CObjectLoaderKeyword"; }
    AnimStruct::CDirectory* createNew(const std::string& key, const std::string& value) override;
    std::string getHeader() override;
    scripts::CValue* AnalyzeValue(const std::string& text) override;

protected:
    std::string leafLine() override;
};

// A string value in double quotes, in the escaped form when the reader could not take it as it
// stands; any other value in its written form.
std::string QuotedValueText(const scripts::CValue* value);

} // namespace game
