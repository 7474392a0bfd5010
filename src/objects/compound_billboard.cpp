/*
 * Turns a request made of character, direction, state and part names into billboard parts. Three
 * flags tell update() how much to redo: a new animation, a new frame within the present one, or
 * just a new hand-over of pieces and position. Property writes raise them through onPropertySet,
 * while "addpart" and "removepart" raise all three themselves. The description is loaded once in
 * the constructor, so the init function has to set fileName.
 */
#include "objects/compound_billboard.h"

#include "core/core.h"

#include <cstdio>
#include <vector>

namespace game {

namespace {

scripts::CValue* Add(scripts::CScriptObject& object, const char* name, scripts::CValue* value, bool notify) {
    object.addProperty(name, value, notify, false);
    return value;
}

bool IsPiece(AnimStruct::CDirectory* node) {
    return dynamic_cast<AnimStruct::CPieceKeyword*>(node) != nullptr;
}

} // namespace

std::string PieceName(AnimStruct::CDirectory* piece) {
    std::string name;
    // Climbs from the piece to its parents, putting each name in front, and stops at the first
    // node that is no piece. For T in S in P, both inner ones sub-pieces, the name grows from ".T"
    // to ".S.T" to "P.S.T"; a nested piece that is not a sub-piece is joined without a dot.
    for (AnimStruct::CDirectory* node = piece; node && IsPiece(node);) {
        const bool sub = dynamic_cast<AnimStruct::CSubPieceKeyword*>(node) != nullptr;
        name = (sub ? "." : "") + node->GetName() + name;
        node = node->findParent();
    }
    return name;
}

CCompoundBillboard::CCompoundBillboard(const std::string& initFunction) {
    scripts::CValuePool& pool = *scripts::g_valuePool;
    m_x = Add(*this, "x", pool.newFloat(0.0f), true);
    m_y = Add(*this, "y", pool.newFloat(0.0f), true);
    m_z = Add(*this, "z", pool.newFloat(0.0f), true);
    m_resolutionX = Add(*this, "resolutionX", pool.newInt(0), false);
    m_resolutionY = Add(*this, "resolutionY", pool.newInt(0), false);
    m_direction = Add(*this, "direction", pool.newInt(1), true);
    m_frame = Add(*this, "frame", pool.newInt(1), true);
    m_animationName = Add(*this, "animation", pool.newString(""), true);
    m_character = Add(*this, "character", pool.newString(""), true);
    m_storeInGroup = Add(*this, "storeInGroup", pool.newInt(graphic::ValidateGroupId(3)), true);
    m_parts = Add(*this, "parts", pool.newList(new scripts::CListWrapper(new scripts::ValueList())), true);
    // Needs no notification, as it is read just once, right after the init function.
    m_fileName = Add(*this, "fileName", pool.newString(""), false);
    if (!initFunction.empty())
        CallInitFunction(this, initFunction);
    std::unique_ptr<CStream> stream = g_fileSystem->OpenFileForReading(m_fileName->toString());
    m_handler.load(stream.get(), true);
}

CCompoundBillboard::~CCompoundBillboard() {
    if (m_billboard && graphic::g_graphic)
        graphic::g_graphic->DeleteGrObject(m_billboard);
}

// The list still belongs to the property. Callers take null as "no parts", which happens when a
// script has replaced the list by another kind of value.
scripts::ValueList* CCompoundBillboard::Parts() const {
    scripts::CListWrapper* list = m_parts->getType() == scripts::VT_LIST ? m_parts->toList() : nullptr;
    return list ? list->values : nullptr;
}

void CCompoundBillboard::ClearParts() {
    if (scripts::ValueList* parts = Parts())
        scripts::ReleaseValues(*parts);
}

void CCompoundBillboard::onPropertySet(const std::string& name, scripts::CValue*) {
    // These three select a different animation. The frame flag goes up with them because a newly
    // made animation has to be told the frame again.
    for (const char* requesting : {"direction", "animation", "character"})
        if (CStringHashCompare::Equal(name, requesting))
            m_requestChanged = m_frameChanged = true;
    if (CStringHashCompare::Equal(name, "frame"))
        m_frameChanged = true;
    m_changed = true;
}

void CCompoundBillboard::update() {
    if (!m_billboard)
        m_billboard =
            graphic::g_graphic->CreateMultiBillBoard(graphic::ValidateGroupId(m_storeInGroup->toInt()),
                                                     m_resolutionX->toInt(), m_resolutionY->toInt(), 2, 2, 0);
    if (m_requestChanged) {
        // The old animation goes first, so a failed request leaves none behind and the block below
        // is skipped.
        m_animation.reset();
        AnimStruct::CAnimationRequest request;
        request.character = m_character->toString();
        char direction[32];
        std::snprintf(direction, sizeof direction, "direction_%u",
                      static_cast<unsigned>(m_direction->toInt()));
        request.direction = direction;
        request.state = m_animationName->toString();
        if (scripts::ValueList* parts = Parts())
            for (scripts::CValue* part : *parts)
                request.parts.push_back(part->toString());
        try {
            m_animation.reset(m_handler.CreateAnimation(request));
        } catch (const COurException& e) {
            // A failed request is reported and the part names are dropped, but no error reaches
            // the script. The billboard keeps its former pieces, and as the flags are lowered at
            // the end, nothing is tried again until the request or the parts change.
            if (g_console)
                g_console->Print(e.GetMessage(), true, true);
            ClearParts();
            m_animation.reset();
        }
    }
    if (m_changed && m_animation) {
        // Must precede the walk over the pieces, which belong to the frame set here.
        if (m_frameChanged && m_animation->GetState())
            m_animation->GetState()->SetFrame(m_frame->toInt());
        const scripts::ValueList* parts = Parts();
        const std::size_t wanted = parts ? parts->size() : 0;
        std::vector<graphic::CGrObjectMultiBillBoard::PartDescription> descriptions;
        descriptions.reserve(wanted);
        // Rewinds the walk over the pieces, whereas m_animation.reset() above discards the
        // animation. Without it, a later update() would carry on where the last walk stopped.
        m_animation->reset();
        // There are at most as many pieces as part names: with 2 names and 5 pieces the walk stops
        // after 2, and with no names the billboard is handed an empty set.
        while (descriptions.size() < wanted && !m_animation->isEnd()) {
            AnimStruct::CPieceKeyword* piece = m_animation->next();
            if (!piece)
                break;
            const AnimStruct::CFrameRect rect = m_animation->getFrameRect(piece);
            graphic::CGrObjectMultiBillBoard::PartDescription d;
            // Uses the full path of names, so equally named sub-pieces of different pieces stay
            // distinct.
            d.name = PieceName(piece);
            d.x = piece->GetPartOffsetX();
            d.y = piece->GetPartOffsetY();
            d.width = piece->GetFrameWidth();
            d.height = piece->GetFrameHeight();
            d.textureName = piece->GetFileName();
            d.leftU = rect.left;
            d.topV = rect.top;
            d.rightU = rect.right;
            d.bottomV = rect.bottom;
            descriptions.push_back(std::move(d));
        }
        if (m_billboard) {
            m_billboard->SetParts(descriptions.data(), static_cast<int>(descriptions.size()));
            m_billboard->SetPosition(m_x->toFloat(), m_y->toFloat(), m_z->toFloat());
        }
    }
    m_changed = m_requestChanged = m_frameChanged = false;
}

scripts::CValue* CCompoundBillboard::invoke(int id, scripts::ValueList* args) {
    switch (id) {
    case M_UPDATE:
        checkParamCount(0, args, id);
        update();
        return scripts::g_valuePool->newNull();
    case M_ADDPART:
        checkParamCount(1, args, id);
        if (scripts::ValueList* parts = Parts())
            parts->push_back(scripts::g_valuePool->newString((*args)[0]->toString()));
        // The list was changed in place, which does not pass through onPropertySet, so the flags
        // are raised by hand; the new names then go into a fresh request.
        SetAllFlags();
        return scripts::g_valuePool->newNull();
    case M_REMOVEPART: {
        checkParamCount(1, args, id);
        const std::string prefix = (*args)[0]->toString();
        // Matches by leading characters, not whole names: "arm" removes "arm" and "arm.hand", but
        // also "armour".
        if (scripts::ValueList* parts = Parts())
            std::erase_if(*parts, [&prefix](scripts::CValue* part) {
                if (part->toString().compare(0, prefix.size(), prefix) != 0)
                    return false;
                // The list holds plain pointers, so each value must go back to the pool before its
                // entry is erased.
                scripts::g_valuePool->release(part);
                return true;
            });
        SetAllFlags();
        return scripts::g_valuePool->newNull();
    }
    default:
        return CScriptObject::invoke(id, args);
    }
}

void CCompoundBillboard::registerMethods() {
    registerMethod("update", M_UPDATE);
    registerMethod("addpart", M_ADDPART);
    registerMethod("removepart", M_REMOVEPART);
    CScriptObject::registerMethods();
}

} // namespace game
