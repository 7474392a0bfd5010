#include "datafiles/anim_keywords.h"
#include "datafiles/directory.h"

namespace AnimStruct {

// A plain tree's key lines are the root entries of animation descriptions.
CDirectory* CDirectory::createNew(const std::string& key, const std::string&) {
    auto* node = new CRootKeyword();
    node->SetName(key);
    return node;
}

} // namespace AnimStruct
