#pragma once
// The keyword bases of every specialised node class: the two passes of the animation keywords,
// and the option leaf, a node written as one line of name and value.
#include "datafiles/directory.h"

#include <string>
#include <vector>

namespace AnimStruct {

class CIncremental;
class CAnimationRequest;

class CKeyword : public CDirectory {
public:
    const char* GetClassName() const override { return "AnimStruct::CKeyword"; }

    // The sprite-sheet build pass; nothing by default.
    virtual void Imagine(const std::string& path, CIncremental* context);
    // The file-collecting pass; by default every child in key order.
    virtual void CollectFiles(std::vector<std::string>& files, CAnimationRequest* request);

protected:
    CKeyword() = default;
};

class COptiKeyword : public CKeyword {
public:
    COptiKeyword() = default;
    const char* GetClassName() const override { return "AnimStruct::COptiKeyword"; }
    CDirectory* createNew(const std::string& key, const std::string& value) override;
    void save(CStream* stream) override;

protected:
    // The one-line form of a childless node: indentation, name, a blank and the value text.
    virtual std::string leafLine();
};

} // namespace AnimStruct
