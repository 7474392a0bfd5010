/*
 * Loads a description tree and turns requests into animations, which hold one slot per frame with
 * the pieces to draw. CreateAnimation finds the character, state and direction, settles the
 * reference, and then follows the direction's repeat table to build a new piece list or share an
 * earlier frame's. Playback reads the state's current frame, so reset, isEnd and next work on
 * whichever slot that frame selects. Animations point into the handler's tree and must not be used
 * after it is gone.
 */
#include "datafiles/anim_handler.h"

#include "core/stream.h"
#include "datafiles/anim_exceptions.h"
#include "datafiles/anim_keywords.h"

#include <algorithm>

namespace AnimStruct {

namespace {

// The plain root of a description: its top-level key lines are root entries.
class CDescriptionRoot : public CDirectory {
public:
    // The value is ignored, so every top-level line becomes a root entry, never an option.
    CDirectory* createNew(const std::string& key, const std::string&) override {
        auto* entry = new CRootKeyword();
        entry->SetName(key);
        return entry;
    }
};

// A missing key and a node of another type end in the same exception, since the cast gives null
// for both. A temporary T is made only to name the expected class in the message.
template <class T> T* subOf(CDirectory* node, const std::string& key) {
    auto* sub = dynamic_cast<T*>(node->GetSub(key));
    if (!sub)
        throw CException("CAnimHandler::CreateAnimation::" + key + " is no " + T().GetClassName() + ".");
    return sub;
}

CPieceKeyword* pieceAt(CDirectionKeyword* direction, const std::string& path) {
    auto* piece = dynamic_cast<CPieceKeyword*>(direction->resolvePath(path, direction));
    if (!piece)
        throw CException("CAnimHandler::CreateAnimation::" + path + " is not a piece.");
    return piece;
}

// The most frames a sheet of a piece under the node holds.
std::int64_t largestSheet(CDirectory* node) {
    std::int64_t most = 0;
    for (const auto& [key, child] : node->GetChildren()) {
        // Negative counts are raised to 0 first, since two of them would otherwise multiply to a
        // positive size. The product is taken in 64 bits because two large ints can overflow 32.
        if (auto* piece = dynamic_cast<CPieceKeyword*>(child))
            most = std::max(most, static_cast<std::int64_t>(std::max(piece->GetXCount(), 0)) *
                                      std::max(piece->GetYCount(), 0));
        // Only children with an empty link entry are descended into. Any other child is still
        // measured itself when it is a piece.
        if (node->GetLinks().count(key) && node->GetLinks().at(key).empty())
            most = std::max(most, largestSheet(child));
    }
    return most;
}

// Puts the repeat table's last entry back however the build ends.
class LastEntryGuard {
public:
    // The table must not be empty, and it must outlive the guard because only a reference is kept.
    explicit LastEntryGuard(std::vector<int>& rle) : m_rle(rle), m_saved(rle.back()) {}
    ~LastEntryGuard() { m_rle.back() = m_saved; }
    LastEntryGuard(const LastEntryGuard&) = delete;
    LastEntryGuard& operator=(const LastEntryGuard&) = delete;

private:
    std::vector<int>& m_rle;
    int m_saved;
};

} // namespace

// Animations.

CAnimation::~CAnimation() {
    // Several slots can share one list, and just one of them owns it, so each list is deleted
    // once.
    for (Slot& slot : m_slots)
        if (slot.owned)
            delete slot.list;
}

CAnimation::Slot* CAnimation::currentSlot() {
    if (!m_state)
        return nullptr;
    int frame = m_state->GetFrame();
    // A frame set out of range (also below 0) has no slot.
    if (frame < 0 || static_cast<std::size_t>(frame) >= m_slots.size())
        return nullptr;
    return &m_slots[static_cast<std::size_t>(frame)];
}

// Rewinds the current frame only; other frames keep their read positions.
void CAnimation::reset() {
    if (Slot* slot = currentSlot())
        slot->position = 0;
}

// Also true when there is no slot to read. A list's last entry is never null, because add sizes it
// to end at a piece, so while this is false next still has a piece to return.
bool CAnimation::isEnd() {
    Slot* slot = currentSlot();
    return !slot || !slot->list || slot->position >= slot->list->size();
}

CPieceKeyword* CAnimation::next() {
    Slot* slot = currentSlot();
    if (!slot || !slot->list)
        return nullptr;
    // Empty entries are order numbers that none of the requested parts holds, and they are
    // skipped. The position moves past the returned piece, so each call continues where the last
    // one stopped.
    while (slot->position < slot->list->size()) {
        CPieceKeyword* piece = (*slot->list)[slot->position++];
        if (piece)
            return piece;
    }
    return nullptr;
}

// The frame's slot must already exist and have a list. The position comes from the piece's order
// numbers under the animation's reference; a piece that has none for this frame is refused.
void CAnimation::add(CPieceKeyword* piece, int frame) {
    auto& numbers = piece->GetOrderNumbers();
    auto it = numbers.find(m_reference);
    if (it == numbers.end())
        throw CException("CAnimation::add::Wrong ordering " + m_reference + " for piece " + piece->GetName());
    const std::vector<int>& list = it->second;
    int n = static_cast<std::size_t>(frame) < list.size() ? list[frame] : -1;
    if (n < 0)
        throw CException("CAnimation::add::Input piece " + piece->GetName() +
                         "has not a proper order value.");
    PieceList& pieces = *m_slots[static_cast<std::size_t>(frame)].list;
    // The list grows to reach the number, leaving gaps for numbers not requested: pieces numbered
    // 0 and 3 give four entries, two of them null.
    if (pieces.size() < static_cast<std::size_t>(n) + 1)
        pieces.resize(static_cast<std::size_t>(n) + 1, nullptr);
    pieces[n] = piece;
}

CFrameRect CAnimation::getFrameRect(CPieceKeyword* piece) {
    CFrameRect rect;
    const int columns = piece->GetXCount();
    const int rows = piece->GetYCount();
    const int width = piece->GetFrameWidth();
    const int height = piece->GetFrameHeight();
    // A piece without a grid has no frame to point at.
    if (columns <= 0 || rows <= 0 || width <= 0 || height <= 0 || !m_state)
        return rect;
    // The reciprocals are worked out once per piece and stored in it, with -1 marking one not yet
    // computed. The first two are the size of a frame in texture coordinates, the last two the
    // size of one pixel.
    float* r = piece->m_reciprocals;
    if (r[0] == -1.0f)
        r[0] = 1.0f / static_cast<float>(columns);
    if (r[1] == -1.0f)
        r[1] = 1.0f / static_cast<float>(rows);
    if (r[2] == -1.0f)
        r[2] = 1.0f / static_cast<float>(columns * width);
    if (r[3] == -1.0f)
        r[3] = 1.0f / static_cast<float>(rows * height);
    int frame = m_state->GetFrame();
    // A negative frame would give a negative column and row, so it is drawn as frame 0.
    if (frame < 0)
        frame = 0;
    const int column = frame % columns;
    const int row = frame / columns;
    // Each edge is moved inward by one pixel, so filtering does not pick up the neighbouring
    // frame. With 4 columns of width 32, frame 5 is in column 1, so left is 0.25 + 1/128 and right
    // is 0.5 - 1/128.
    rect.left = static_cast<float>(column) * r[0] + r[2];
    rect.right = static_cast<float>(column + 1) * r[0] - r[2];
    rect.top = static_cast<float>(row) * r[1] + r[3];
    rect.bottom = static_cast<float>(row + 1) * r[1] - r[3];
    return rect;
}

// The handler.

CAnimHandler::CAnimHandler() : m_root(std::make_unique<CDescriptionRoot>()) {
    m_root->SetRoot(m_root.get());
}

CAnimHandler::~CAnimHandler() = default;

// The first root entry in the tree's own iteration order becomes current. The returned pointer
// belongs to the tree. Without numbering, the pieces may lack the order numbers that add requires.
CRootKeyword* CAnimHandler::load(CStream* stream, bool number) {
    m_fileName = stream->GetName();
    m_root->LoadFromFile(stream);
    m_entry = nullptr;
    for (auto& [key, child] : m_root->GetChildren()) {
        if (auto* entry = dynamic_cast<CRootKeyword*>(child)) {
            m_entry = entry;
            break;
        }
    }
    if (!m_entry)
        throw CException("CAnimHandler::load::No description in " + stream->GetName() + ".");
    if (number)
        m_entry->SetNumbers();
    return m_entry;
}

// The animation's direction must be set before this call, since the parts are looked up in it.
// Parts without an order fit any reference, but the others must agree: "", "rifle" and "rifle"
// give "rifle", while "rifle" and "pistol" throw.
std::string CAnimHandler::getReference(const CAnimationRequest& request, CAnimation* animation) {
    std::string reference;
    for (const std::string& part : request.parts) {
        const std::string& order = pieceAt(animation->m_direction, part)->GetOrder();
        if (order.empty())
            continue;
        if (reference.empty())
            reference = order;
        else if (reference != order)
            throw CException("CAnimHandler::getReference::duplicate referencing.");
    }
    return reference.empty() ? "pistol" : reference;
}

CAnimation* CAnimHandler::CreateAnimation(const CAnimationRequest& request) {
    try {
        if (!m_entry)
            throw CException("CAnimHandler::CreateAnimation::No description loaded.");
        auto animation = std::make_unique<CAnimation>();
        animation->m_character = subOf<CCharKeyword>(m_entry, request.character);
        animation->m_state = subOf<CStateKeyword>(animation->m_character->GetSub("animation"), request.state);
        animation->m_direction = subOf<CDirectionKeyword>(animation->m_state, request.direction);
        CDirectionKeyword* direction = animation->m_direction;
        CStateKeyword* state = animation->m_state;
        animation->m_reference = getReference(request, animation.get());
        // Without parts the animation has no slots, so isEnd is true at once. Returning here also
        // means the direction needs no repeat table for the reference.
        if (request.parts.empty())
            return animation.release();

        std::vector<int>* rle = direction->GetRle(animation->m_reference);
        if (!rle || rle->empty())
            throw CException("CAnimHandler::CreateAnimation::Can't find RLE in direction " +
                             direction->GetName() + " state " + state->GetName() + " ref " +
                             animation->m_reference);
        animation->m_rle = rle;
        // The table belongs to the direction and serves later animations too, so the change made
        // to its last entry below must not outlast this call.
        LastEntryGuard restore(*rle);
        auto& slots = animation->m_slots;
        const int frames = state->GetFrameCount();
        // Every frame has a slot, so a frame count must stay within what the direction's sheets
        // hold (or, before the sheets are built, the frames listed).
        const std::int64_t held = std::max(static_cast<std::int64_t>(rle->size()), largestSheet(direction));
        if (frames > held)
            throw CException("CAnimHandler::CreateAnimation::State " + state->GetName() + " of " +
                             m_fileName + " has " + std::to_string(frames) +
                             " frames, more than its sheets hold (" + std::to_string(held) + ").");
        for (int i = 0; i < frames; ++i) {
            slots.push_back(CAnimation::Slot{});
            int source;
            // In the table, -1 means a new list and any other value the earlier frame to repeat.
            // For {-1, 0, -1} and five frames, frame 1 repeats 0, frame 2 is new, the last entry
            // then becomes 2, and frames 3 and 4 repeat frame 2.
            if (static_cast<std::size_t>(i) < rle->size()) {
                source = (*rle)[i];
            } else {
                // Frames past the frames list repeat the last listed frame.
                if (rle->back() == -1)
                    rle->back() = static_cast<int>(rle->size()) - 1;
                source = rle->back();
            }
            // The reference is taken after push_back, which may move the slots; the vector does
            // not grow again in this round.
            CAnimation::Slot& slot = slots.back();
            if (source == -1) {
                slot.list = new CAnimation::PieceList();
                for (const std::string& part : request.parts)
                    animation->add(pieceAt(direction, part), i);
                continue;
            }
            // Only an earlier frame has its list built already, so a frame may not repeat itself
            // or a later one.
            if (source < 0 || source >= i)
                throw CException("CAnimHandler::CreateAnimation::Frame " + std::to_string(i) +
                                 " repeats no earlier frame.");
            CAnimation::Slot& repeated = slots[static_cast<std::size_t>(source)];
            // The first repeat replaces the earlier frame's list with one without gaps, and the
            // final flag keeps it from being rebuilt. A second rebuild would free a list that
            // other slots already share.
            if (!repeated.final) {
                auto* compact = new CAnimation::PieceList();
                for (CPieceKeyword* piece : *repeated.list)
                    if (piece)
                        compact->push_back(piece);
                if (repeated.owned)
                    delete repeated.list;
                repeated.list = compact;
                repeated.final = true;
            }
            // The list is shared but the read position is not, so frames showing the same pieces
            // are still read independently.
            slot.list = repeated.list;
            slot.owned = false;
            slot.final = true;
        }
        for (CAnimation::Slot& slot : slots)
            slot.position = 0;
        return animation.release();
    } catch (const COurException& e) {
        // Callers see the plain base type with the same message, whichever derived exception was
        // thrown. The unfinished animation is freed and the table restored before this line runs.
        throw COurException(e.GetMessage());
    }
}

} // namespace AnimStruct
