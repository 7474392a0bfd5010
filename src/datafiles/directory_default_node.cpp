#include "datafiles/directory.h"
#include "datafiles/keyword.h"

namespace AnimStruct {

// A plain tree's blocks are read as option leaves until the animation root keyword takes over.
CDirectory* CDirectory::createNew(const std::string& key, const std::string&) {
    auto* node = new COptiKeyword();
    node->SetName(key);
    return node;
}

} // namespace AnimStruct
