/*
 * Reads, saves and numbers the order half of an animation description. A SetNumbers call walks
 * down through states and directions, pairing each with the animation node of the same key, and
 * then through the references below them. For each frame a reference adds one entry to the
 * direction's repeat table and has the order list named there number its pieces. An order list
 * gives its paths consecutive blocks of numbers in written order; this is done at its first
 * numbering and kept for later frames, so both halves must be fully loaded before numbering
 * starts.
 */
#include "datafiles/anim_exceptions.h"
#include "datafiles/anim_keywords.h"
#include "datafiles/keyword_text.h"
#include "scripts/scripts.h"

#include <algorithm>

namespace AnimStruct {

namespace {

template <class T> T* named(T* node, const std::string& key) {
    node->SetName(key);
    return node;
}

// The animation-side partner of an order-side node, of the class the numbering needs.
template <class T> T* partner(CDirectory* side, const std::string& key) {
    // The cast gives null for a node of another class, such as an option leaf under the same key.
    // The temporary T below exists only to supply the class name for the message.
    auto* node = dynamic_cast<T*>(side->GetSub(key));
    if (!node)
        throw CException("COrderKeyword::SetNumbers::" + key + " is no " + T().GetClassName() + ".");
    return node;
}

// Counts path elements by their dots: "body" gives 1 and "body.arm" gives 2.
int pathDepth(const std::string& path) {
    return 1 + static_cast<int>(std::count(path.begin(), path.end(), '.'));
}

} // namespace

// MakeOption answers only when there is a value, so a key with a value becomes an option leaf and
// a bare key opens a state. SetNumbers later skips the options by their class.
CDirectory* COrderKeyword::createNew(const std::string& key, const std::string& value) {
    if (CDirectory* option = MakeOption(key, value))
        return option;
    return named(new COrderStateKeyword(), key);
}

void COrderKeyword::SetNumbers(CAnimKeyword* animation) {
    for (auto& [key, child] : m_children)
        if (auto* state = dynamic_cast<COrderStateKeyword*>(child))
            state->SetNumbers(partner<CStateKeyword>(animation, key));
}

CDirectory* COrderStateKeyword::createNew(const std::string& key, const std::string& value) {
    if (CDirectory* option = MakeOption(key, value))
        return option;
    return named(new COrderDirectionKeyword(), key);
}

void COrderStateKeyword::SetNumbers(CStateKeyword* state) {
    for (auto& [key, child] : m_children)
        if (auto* direction = dynamic_cast<COrderDirectionKeyword*>(child))
            direction->SetNumbers(partner<CDirectionKeyword>(state, key));
}

CDirectory* COrderDirectionKeyword::createNew(const std::string& key, const std::string& value) {
    if (CDirectory* option = MakeOption(key, value))
        return option;
    return named(new COrderRefKeyword(), key);
}

// References have no partner in the animation half. They all get the same direction, and their
// results stay apart there because they are keyed by reference name.
void COrderDirectionKeyword::SetNumbers(CDirectionKeyword* direction) {
    for (auto& [key, child] : m_children)
        if (auto* reference = dynamic_cast<COrderRefKeyword*>(child))
            reference->SetNumbers(direction);
}

// References.

COrderRefKeyword::~COrderRefKeyword() {
    scripts::ReleaseValue(m_frames);
}

CDirectory* COrderRefKeyword::createNew(const std::string& key, const std::string& value) {
    if (key == "frames") {
        // The new value is made before the old one is released, so a value that fails to parse
        // leaves the node as it was. Returning null tells the loader that no child node is to be
        // added.
        scripts::CValue* frames = AnalyzeValue(value);
        scripts::ReleaseValue(m_frames);
        m_frames = frames;
        return nullptr;
    }
    if (CDirectory* option = MakeOption(key, value))
        return option;
    return named(new COrderListKeyword(), key);
}

void COrderRefKeyword::save(CStream* stream) {
    if (m_noSave)
        return;
    // saveBegin must come first because it sets m_indent, which the frames line uses. A list of a
    // and b is written as "frames [ a, b]".
    saveBegin(stream);
    if (m_frames) {
        std::string line = m_indent + "frames [ ";
        if (m_frames->getType() != scripts::VT_LIST) {
            line = m_indent + "frames " + m_frames->toString();
        } else if (scripts::CListWrapper* list = m_frames->toList()) {
            bool first = true;
            for (scripts::CValue* element : *list->values) {
                if (!first)
                    line += ", ";
                line += element->toString();
                first = false;
            }
        }
        WriteText(stream, line + (m_frames->getType() == scripts::VT_LIST ? "]\r\n" : "\r\n"));
    }
    saveMiddle(stream);
    saveEnd(stream);
}

void COrderRefKeyword::SetNumbers(CDirectionKeyword* direction) {
    if (!m_frames)
        throw CException("COrderRefKeyword::SetNumbers::Missing frames entry at " + m_name);
    scripts::CListWrapper* list = m_frames->toList();
    const scripts::ValueList& frames = *list->values;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::string name = TrimText(frames[i]->toString());
        auto* orderList = dynamic_cast<COrderListKeyword*>(GetSub(name));
        if (!orderList)
            throw CException("COrderRefKeyword::SetNumbers::" + name + " is no order list.");
        // The repeat entry and the piece numbers use the same frame index. A list named by several
        // frames is numbered once for each of them.
        AddRleEntry(direction, static_cast<int>(i), frames, m_name);
        orderList->SetNumbers(direction, static_cast<int>(i), m_name);
    }
}

void COrderRefKeyword::AddRleEntry(CDirectionKeyword* direction, int frame, const scripts::ValueList& frames,
                                   const std::string& reference) {
    std::vector<int>& rle = direction->GetRleTables()[reference];
    std::string text = frames[frame]->toString();
    // Finds the earliest frame with the same text, so frames [a, b, a] give the table -1, -1, 0.
    // Entries are appended, so table index and frame agree only when frames are passed in rising
    // order from 0.
    for (int j = 0; j < frame; ++j) {
        if (frames[j]->toString() == text) {
            rle.push_back(j);
            return;
        }
    }
    rle.push_back(-1);
}

// Order lists.

CDirectory* COrderListKeyword::createNew(const std::string& key, const std::string&) {
    m_names.push_back(key);
    return nullptr;
}

void COrderListKeyword::save(CStream* stream) {
    if (m_noSave)
        return;
    saveBegin(stream);
    for (const std::string& name : m_names)
        WriteText(stream, m_indent + name + "\r\n");
    saveMiddle(stream);
    saveEnd(stream);
}

void COrderListKeyword::MakeEntries() {
    m_entries.clear();
    for (std::size_t i = 0; i < m_names.size(); ++i)
        m_entries.push_back(Entry{m_names[i], static_cast<int>(i), 0, 0});
    // Shallow paths go first, so "body" is numbered before "body.arm" even when it was written
    // after it. The written place survives in position.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return pathDepth(a.path) < pathDepth(b.path); });
}

COrderListKeyword::Entry& COrderListKeyword::find(int position) {
    // A count of -1 marks an entry whose base has already been assigned.
    for (Entry& entry : m_entries)
        if (entry.position == position && entry.count != -1)
            return entry;
    throw CException("COrderListKeyword::find::Internal error. Number not found.");
}

void COrderListKeyword::AssignBases(CDirectionKeyword* direction) {
    for (Entry& entry : m_entries) {
        auto* piece = dynamic_cast<CPieceKeyword*>(resolvePath(entry.path, direction));
        if (!piece)
            throw CException("COrderListKeyword::AssignBases::" + entry.path + " is not a piece.");
        entry.count = piece->CountPieces();
    }
    // Bases follow the written order, not the sorted one. With "body.arm" (1 piece) written before
    // "body" (3 pieces), body.arm gets base 0, body gets base 1 and the total becomes 4.
    for (std::size_t position = 0; position < m_entries.size(); ++position) {
        Entry& entry = find(static_cast<int>(position));
        entry.base = m_total;
        m_total += entry.count;
        entry.count = -1;
    }
    // Empty names tell SetNumbers that the entries are ready, so the bases are not worked out
    // again for the next frame.
    m_names.clear();
}

void COrderListKeyword::SetNumbers(CDirectionKeyword* direction, int frame, const std::string& reference) {
    if (!m_names.empty()) {
        MakeEntries();
        AssignBases(direction);
    }
    for (const Entry& entry : m_entries) {
        // SetPieceNumbers takes the counter by reference, so it gets a copy; the base must stay
        // unchanged for later frames.
        int counter = entry.base;
        direction->SetPieceNumbers(entry.path, counter, frame, reference);
    }
}

} // namespace AnimStruct
