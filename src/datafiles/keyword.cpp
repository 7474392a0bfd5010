/*
 * Gives keyword nodes their default behaviour, and writes childless nodes of one keyword class as
 * single lines.
 */
#include "datafiles/keyword.h"

#include "datafiles/keyword_text.h"

namespace AnimStruct {

void CKeyword::Imagine(const std::string&, CIncremental*) {}

// Children that are not keywords are passed over together with everything below them.
void CKeyword::CollectFiles(std::vector<std::string>& files, CAnimationRequest* request) {
    for (auto& [key, child] : m_children)
        if (auto* keyword = dynamic_cast<CKeyword*>(child))
            keyword->CollectFiles(files, request);
}

CDirectory* COptiKeyword::createNew(const std::string& key, const std::string&) {
    auto* node = new COptiKeyword();
    node->SetName(key);
    return node;
}

std::string COptiKeyword::leafLine() {
    return getIndent() + WrittenName(m_name) + " " + WrittenValueText(m_value) + "\r\n";
}

void COptiKeyword::save(CStream* stream) {
    if (m_noSave)
        return;
    // A node with children needs the block form of the base class; without them, name and value
    // fit one line.
    if (HasChildren()) {
        CDirectory::save(stream);
        return;
    }
    WriteText(stream, leafLine());
}

} // namespace AnimStruct
