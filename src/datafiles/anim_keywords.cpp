/*
 * Implements the node types of a description tree, from the root entry down through character,
 * animation, state and direction to pieces. Each createNew decides what a line means: a known
 * setting is stored in the node and answered with null, a line with a value becomes an option, and
 * a line without one opens a child block. CollectFiles narrows the tree by a request, and the
 * numbering calls give pieces their drawing order for each reference and frame. Saving writes the
 * settings before the children.
 */
#include "datafiles/anim_keywords.h"

#include "datafiles/anim_exceptions.h"
#include "datafiles/anim_request.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace AnimStruct {

namespace {

template <class T> T* named(T* node, const std::string& key) {
    node->SetName(key);
    return node;
}

// A block whose own settings come as lines between its opening brace and its children.
template <class Lines> void saveWithSettings(CStream* stream, const std::string& indent, Lines lines) {
    // The caller's function receives a line writer and decides which settings to emit and in what
    // order. A setting comes out as the indent, the key, one space, the value and CR LF.
    lines([&](const std::string& key, const std::string& value) {
        CDirectory::WriteText(stream, indent + key + " " + value + "\r\n");
    });
}

} // namespace

// A null answer tells the caller that the line has no value and so must open a block. Only the
// name is set on the new node here.
CDirectory* MakeOption(const std::string& key, const std::string& value) {
    if (value.empty())
        return nullptr;
    return named(new COptiKeyword(), key);
}

// Reading stops at the first character that is not a digit, so "12px" gives 12 and a text without
// a leading number gives 0. Values beyond the int range end at its limits, whatever the width of
// long.
int DecimalValue(const std::string& text) {
    // strtol saturates where atoi would overflow.
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// Root entry and character.

CDirectory* CRootKeyword::createNew(const std::string& key, const std::string& value) {
    if (CDirectory* option = MakeOption(key, value))
        return option;
    return named(new CCharKeyword(), key);
}

void CRootKeyword::SetNumbers() {
    for (auto& [key, child] : m_children)
        if (auto* character = dynamic_cast<CCharKeyword*>(child))
            character->SetNumbers();
}

CDirectory* CCharKeyword::createNew(const std::string& key, const std::string& value) {
    // The two block names are tested before options, so they open their blocks even when a value
    // follows. Any other line without a value is an error at this level.
    if (key == "animation")
        return named(new CAnimKeyword(), key);
    if (key == "order")
        return named(new COrderKeyword(), key);
    if (CDirectory* option = MakeOption(key, value))
        return option;
    throw CException("CCharKeyword::createNew::Wrong syntax.");
}

void CCharKeyword::CollectFiles(std::vector<std::string>& files, CAnimationRequest* request) {
    // An empty character in the request accepts every character; the state and direction filters
    // below work the same way.
    if (!request->character.empty() && request->character != m_name)
        return;
    if (auto* animation = dynamic_cast<CKeyword*>(GetSub("animation")))
        animation->CollectFiles(files, request);
}

void CCharKeyword::SetNumbers() {
    // The casts give null for a missing block as well as for one of the wrong type, and numbering
    // needs both: the order block does the work on the animation block.
    auto* order = dynamic_cast<COrderKeyword*>(GetSub("order"));
    auto* animation = dynamic_cast<CAnimKeyword*>(GetSub("animation"));
    if (!order || !animation)
        throw CException("CCharKeyword::SetNumbers::Wrong syntax.");
    order->SetNumbers(animation);
}

// Animation side.

CDirectory* CAnimKeyword::createNew(const std::string& key, const std::string& value) {
    if (CDirectory* option = MakeOption(key, value))
        return option;
    return named(new CStateKeyword(), key);
}

CDirectory* CStateKeyword::createNew(const std::string& key, const std::string& value) {
    // These keys are settings even with an empty value, which then reads as 0. They must come
    // before the option test, which would otherwise turn them into option nodes.
    if (key == "frameCount") {
        SetFrameCount(DecimalValue(value));
        return nullptr;
    }
    if (key == "xOrigin") {
        m_xOrigin = DecimalValue(value);
        return nullptr;
    }
    if (key == "yOrigin") {
        m_yOrigin = DecimalValue(value);
        return nullptr;
    }
    if (CDirectory* option = MakeOption(key, value))
        return option;
    return named(new CDirectionKeyword(), key);
}

void CStateKeyword::save(CStream* stream) {
    if (m_noSave)
        return;
    saveBegin(stream);
    saveWithSettings(stream, m_indent, [&](auto line) {
        // The frame count is written even when it is 0, while an origin of 0 is left out.
        line("frameCount", std::to_string(m_frameCount));
        if (m_xOrigin != 0)
            line("xOrigin", std::to_string(m_xOrigin));
        if (m_yOrigin != 0)
            line("yOrigin", std::to_string(m_yOrigin));
    });
    saveMiddle(stream);
    saveEnd(stream);
}

void CStateKeyword::CollectFiles(std::vector<std::string>& files, CAnimationRequest* request) {
    if (!request->state.empty() && request->state != m_name)
        return;
    CKeyword::CollectFiles(files, request);
}

// With three frames the sequence is 0, 1, 2, 0, and the wrap count rises on the return to 0. A
// frame count of 0 or less wraps on every call. The frame is kept in the state node, so all
// animations built on that state move together.
void CStateKeyword::AdvanceFrame() {
    ++m_currentFrame;
    if (m_currentFrame >= m_frameCount) {
        m_currentFrame = 0;
        ++m_wrapCount;
    }
}

CDirectory* CDirectionKeyword::createNew(const std::string& key, const std::string& value) {
    if (CDirectory* option = MakeOption(key, value))
        return option;
    auto* piece = named(new CPieceKeyword(), key);
    // The part name starts as the piece's own key; nested pieces extend it with a dot.
    piece->SetPartName(key);
    return piece;
}

void CDirectionKeyword::CollectFiles(std::vector<std::string>& files, CAnimationRequest* request) {
    if (!request->direction.empty() && request->direction != m_name)
        return;
    CKeyword::CollectFiles(files, request);
}

// The counter is passed by reference and moves on with each numbered piece, so consecutive calls
// for a frame continue one sequence.
void CDirectionKeyword::SetPieceNumbers(const std::string& piecePath, int& counter, int frame,
                                        const std::string& reference) {
    auto* piece = dynamic_cast<CPieceKeyword*>(resolvePath(piecePath, this));
    if (!piece)
        throw CException("CDirectionKeyword::SetPieceNumbers::" + piecePath + " is not a piece.");
    piece->SetOrderNumbers(counter, frame, reference);
}

// The pointer leads to the stored table itself, so a caller's changes stay unless it undoes them.
// An unknown reference gives null and adds no table.
std::vector<int>* CDirectionKeyword::GetRle(const std::string& reference) {
    auto it = m_rle.find(reference);
    return it == m_rle.end() ? nullptr : &it->second;
}

// Pieces.

CDirectory* CPieceKeyword::createNew(const std::string& key, const std::string& value) {
    if (key == "filename") {
        m_fileName = value;
        return nullptr;
    }
    if (key == "order") {
        m_order = value;
        return nullptr;
    }
    // The two arrays are matched by index, so a new setting must be added at the same place in
    // both, and the loop bound raised.
    int* settings[] = {&m_frameWidth, &m_frameHeight, &m_partOffsetX, &m_partOffsetY, &m_xCount, &m_yCount};
    const char* keys[] = {"frameWidth", "frameHeight", "partOffsetX", "partOffsetY", "xCount", "yCount"};
    for (int i = 0; i < 6; ++i) {
        if (key == keys[i]) {
            *settings[i] = DecimalValue(value);
            return nullptr;
        }
    }
    if (CDirectory* option = MakeOption(key, value))
        return option;
    auto* sub = named(new CSubPieceKeyword(), key);
    // The part name is the dotted path below the direction: "head" inside "body" becomes
    // "body.head". CollectFiles compares this full name with the requested parts.
    sub->SetPartName(m_partName + "." + key);
    return sub;
}

void CPieceKeyword::dump() {
    // The number printed covers this piece's file and those of all pieces nested in it.
    std::printf("%s z: %d\n", m_name.c_str(), CountPieces());
    for (auto& [key, child] : m_children)
        if (auto* sub = dynamic_cast<CPieceKeyword*>(child))
            sub->dump();
}

void CPieceKeyword::save(CStream* stream) {
    if (m_noSave)
        return;
    saveBegin(stream);
    saveWithSettings(stream, m_indent, [&](auto line) {
        // A piece without a file writes no settings at all, not even its order or offsets.
        if (m_fileName.empty())
            return;
        line("filename", m_fileName);
        const int values[] = {m_frameWidth, m_frameHeight, m_partOffsetX, m_partOffsetY, m_xCount, m_yCount};
        const char* keys[] = {"frameWidth", "frameHeight", "partOffsetX", "partOffsetY", "xCount", "yCount"};
        // Settings of 0 are left out.
        for (int i = 0; i < 6; ++i)
            if (values[i] != 0)
                line(keys[i], std::to_string(values[i]));
        if (!m_order.empty())
            line("order", m_order);
    });
    saveMiddle(stream);
    saveEnd(stream);
}

void CPieceKeyword::CollectFiles(std::vector<std::string>& files, CAnimationRequest* request) {
    // The base class collects before the part test, so leaving early for an unlisted piece does
    // not hold back what that call gathers.
    CKeyword::CollectFiles(files, request);
    if (!request->parts.empty()) {
        bool listed = false;
        for (const std::string& part : request->parts)
            listed = listed || part == m_partName;
        if (!listed)
            return;
    }
    // The name is added even if the list already holds it.
    if (!m_fileName.empty())
        files.push_back(m_fileName);
}

// A piece without a file counts as 0 but still passes on the count of its nested pieces.
int CPieceKeyword::CountPieces() {
    int count = m_fileName.empty() ? 0 : 1;
    for (auto& [key, child] : m_children)
        if (auto* sub = dynamic_cast<CPieceKeyword*>(child))
            count += sub->CountPieces();
    return count;
}

// Numbers this piece first and its nested pieces after it, so a parent comes before its children
// in the drawing order. A piece with no order of its own is numbered under every reference, one
// with an order only under that reference.
void CPieceKeyword::SetOrderNumbers(int& counter, int frame, const std::string& reference) {
    if (!m_fileName.empty() && (m_order.empty() || m_order == reference)) {
        std::vector<int>& numbers = m_orderNumbers[reference];
        // Frames not numbered yet are filled with -1, which CAnimation::add rejects. If frame 2 is
        // the first one numbered, with the counter at 5, the list becomes {-1, -1, 5} and the
        // counter 6.
        if (numbers.size() < static_cast<std::size_t>(frame) + 1)
            numbers.resize(static_cast<std::size_t>(frame) + 1, -1);
        numbers[frame] = counter++;
    }
    // Nested pieces are visited even when this one was skipped, because they may have a file or a
    // matching order themselves.
    for (auto& [key, child] : m_children)
        if (auto* sub = dynamic_cast<CPieceKeyword*>(child))
            sub->SetOrderNumbers(counter, frame, reference);
}

} // namespace AnimStruct
