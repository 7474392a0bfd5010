#pragma once
// One loaded animation description, and the animations built from it: for a character, state,
// direction and set of parts, the pieces to draw in every frame in drawing order, with each
// piece's rectangle in its sheet.
#include "core/our_object.h"
#include "datafiles/anim_request.h"
#include "datafiles/directory.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CStream;

namespace AnimStruct {

class CRootKeyword;
class CCharKeyword;
class CStateKeyword;
class CDirectionKeyword;
class CPieceKeyword;

// Texture coordinates of a frame inside its piece's sheet.
struct CFrameRect {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
};

class CAnimation : public COurObject {
public:
    using PieceList = std::vector<CPieceKeyword*>;

    CAnimation() = default;
    ~CAnimation() override;
    CAnimation(const CAnimation&) = delete;
    CAnimation& operator=(const CAnimation&) = delete;

    // All of these work on the state's current frame.
    void reset();
    bool isEnd();
    CPieceKeyword* next();
    // Puts a piece into a frame's list at its order number.
    void add(CPieceKeyword* piece, int frame);
    CFrameRect getFrameRect(CPieceKeyword* piece);

    CCharKeyword* GetCharacter() const { return m_character; }
    CStateKeyword* GetState() const { return m_state; }
    CDirectionKeyword* GetDirection() const { return m_direction; }
    const std::string& GetReference() const { return m_reference; }
    std::size_t GetSlotCount() const { return m_slots.size(); }
    // The pieces of one frame's list, empty entries included; null past the last slot.
    const PieceList* GetSlotList(std::size_t frame) const {
        return frame < m_slots.size() ? m_slots[frame].list : nullptr;
    }

private:
    friend class CAnimHandler;

    struct Slot {
        PieceList* list = nullptr;
        std::size_t position = 0;
        bool owned = true;
        bool final = false;
    };

    Slot* currentSlot();

    CCharKeyword* m_character = nullptr;
    CStateKeyword* m_state = nullptr;
    CDirectionKeyword* m_direction = nullptr;
    std::vector<int>* m_rle = nullptr;
    std::string m_reference;
    std::vector<Slot> m_slots;
};

class CAnimHandler : public COurObject {
public:
    CAnimHandler();
    ~CAnimHandler() override;
    CAnimHandler(const CAnimHandler&) = delete;
    CAnimHandler& operator=(const CAnimHandler&) = delete;

    const char* GetClassName() const override { return "AnimStruct::CAnimHandler"; }

    // Reads a description; the first top-level entry becomes the current one and is numbered
    // when asked.
    CRootKeyword* load(CStream* stream, bool number);
    // A new animation for the request, the caller's to delete.
    CAnimation* CreateAnimation(const CAnimationRequest& request);
    // The reference the request's parts use; "pistol" when they name none.
    std::string getReference(const CAnimationRequest& request, CAnimation* animation);

    CRootKeyword* GetRootEntry() const { return m_entry; }
    CDirectory& GetTree() { return *m_root; }

private:
    std::unique_ptr<CDirectory> m_root;
    CRootKeyword* m_entry = nullptr;
    std::string m_fileName; // of the description loaded last, for messages
};

} // namespace AnimStruct
