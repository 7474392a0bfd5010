#pragma once
// A camera-facing sprite assembled from parts of a sprite animation: one character of an
// animation description, in one direction and state, at one frame, with the parts the script
// names. It owns the animation handler of its description (read once, at construction) and one
// multi-billboard that each update hands the pieces of the current frame.
#include "datafiles/datafiles.h"
#include "renderer/graphic.h"
#include "scripts/scripts.h"

#include <memory>
#include <string>

namespace game {

class CCompoundBillboard : public scripts::CScriptObject {
public:
    enum MethodId { M_UPDATE = 800001, M_ADDPART, M_REMOVEPART };

    // Calls the init function (when named), then reads the description that fileName names;
    // the file system's error for a missing file passes out.
    explicit CCompoundBillboard(const std::string& initFunction);
    ~CCompoundBillboard() override;
    CCompoundBillboard(const CCompoundBillboard&) = delete;
    CCompoundBillboard& operator=(const CCompoundBillboard&) = delete;
    const char* GetClassName() const override { return "game::CCompoundBillboard"; }

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void onPropertySet(const std::string& name, scripts::CValue* value) override;
    void registerMethods() override;

    // Makes the multi-billboard when there is none, asks for a new animation when the request
    // changed, and hands the current frame's pieces to the billboard when anything changed.
    virtual void update();

    graphic::CGrObjectMultiBillBoard* GetGraphicObject() const { return m_billboard; }
    AnimStruct::CAnimation* GetAnimation() const { return m_animation.get(); }

private:
    // The parts list's values; empty when the property holds no list.
    scripts::ValueList* Parts() const;
    void ClearParts();
    void SetAllFlags() { m_changed = m_requestChanged = m_frameChanged = true; }

    scripts::CValue* m_x;
    scripts::CValue* m_y;
    scripts::CValue* m_z;
    scripts::CValue* m_direction;
    scripts::CValue* m_frame;
    scripts::CValue* m_resolutionX;
    scripts::CValue* m_resolutionY;
    scripts::CValue* m_storeInGroup;
    scripts::CValue* m_fileName;
    scripts::CValue* m_animationName;
    scripts::CValue* m_character;
    scripts::CValue* m_parts;
    bool m_changed = false;
    bool m_requestChanged = false;
    bool m_frameChanged = false;
    graphic::CGrObjectMultiBillBoard* m_billboard = nullptr;
    AnimStruct::CAnimHandler m_handler;
    std::unique_ptr<AnimStruct::CAnimation> m_animation;
};

// The part name of a piece: its name behind those of the pieces holding it, a sub-piece joined
// by "." (a piece P holding a sub-piece S gives "P.S"); empty for a node that is no piece.
std::string PieceName(AnimStruct::CDirectory* piece);

} // namespace game
