/*
 * Joins three things that live apart: a gearbox that decides which frame is due, a billboard owned
 * by the renderer that shows it, and a terrain shadow known by its id. Property writes and script
 * calls mostly just change the gearbox or raise m_changed and m_directionChanged; update() then
 * builds what is missing and carries the result over to the billboard and shadow. The gearbox does
 * not exist before the first update(), so the properties it is built from must be set by then,
 * normally in the init function.
 */
#include "objects/character.h"

#include "core/core.h"
#include "services/services.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace game {

namespace {

// A quarter of pi per direction step, turning the other way.
constexpr float kDirectionStep = -0.7853982f;
// The shadow decal's flags.
constexpr std::int32_t kShadowFlags = 32;

} // namespace

CCharacter::CCharacter(const std::string& initFunction) : CAbstractObject(0, 0) {
    // Paired with LeaveAllocatedUnit in Release(), which both the destructor and a failed
    // construction go through.
    EnterAllocatedUnit(this);
    scripts::CValuePool& pool = *scripts::g_valuePool;
    // Properties added with notify false (resolution, character, fileName, scriptFileName) are
    // read when the gearbox or the billboard is built, so writing them later does not raise
    // m_changed.
    auto add = [this](const char* name, scripts::CValue* value, bool notify) {
        addProperty(name, value, notify, false);
        return value;
    };
    m_x = add("x", pool.newFloat(0.0f), true);
    m_y = add("y", pool.newFloat(0.0f), true);
    m_z = add("z", pool.newFloat(0.0f), true);
    m_resolutionX = add("resolutionX", pool.newInt(0), false);
    m_resolutionY = add("resolutionY", pool.newInt(0), false);
    m_direction = add("direction", pool.newInt(1), true);
    m_character = add("character", pool.newString(""), false);
    m_fileName = add("fileName", pool.newString(""), false);
    m_r = add("r", pool.newFloat(1.0f), true);
    m_g = add("g", pool.newFloat(1.0f), true);
    m_b = add("b", pool.newFloat(1.0f), true);
    m_a = add("a", pool.newFloat(1.0f), true);
    m_shadowSizeX = add("shadowsizex", pool.newFloat(1.0f), true);
    m_shadowSizeZ = add("shadowsizez", pool.newFloat(1.0f), true);
    m_shadowFileName = add("shadowFileName", pool.newString(""), true);
    m_enabledShadow = add("enabledShadow", pool.newBool(true), true);
    m_objectId = add("objectId", pool.newInt(0), true);
    m_scriptFileName = add("scriptFileName", pool.newString(""), false);
    m_active = add("active", pool.newBool(false), true);
    m_visible = add("visible", pool.newBool(true), true);
    m_storeInGroup = add("storeInGroup", pool.newInt(graphic::ValidateGroupId(3)), true);
    // The direction's notification leaves the direction-changed flag set.
    m_changed = false;
    m_enabled = true;
    m_shadowId = -1;
    // The destructor does not run for an object whose constructor throws, so the unit entry,
    // billboard and shadow have to be given up here.
    try {
        if (!initFunction.empty())
            CallInitFunction(this, initFunction);
        // Since m_changed was lowered above, parts are handed over here only if the init function
        // raised it again; otherwise this call just builds the gearbox and billboard and passes on
        // the direction.
        update();
    } catch (...) {
        // A character that could not be made leaves nothing behind.
        Release();
        throw;
    }
}

CCharacter::~CCharacter() {
    Release();
    CCollision::releaseCollisionMap(m_objectId->toInt(), this);
}

// Each handle goes back to its empty value, null or -1, so a second run deletes neither billboard
// nor shadow twice. The billboard is deleted through the renderer that made it; once the renderer
// is gone the pointer is simply dropped.
void CCharacter::Release() {
    LeaveAllocatedUnit(this);
    if (m_billboard && graphic::g_graphic)
        graphic::g_graphic->DeleteGrObject(m_billboard);
    m_billboard = nullptr;
    m_gearbox.reset();
    if (m_shadowId != -1)
        CTerrainShadows::deleteShadow(m_shadowId);
    m_shadowId = -1;
}

// Gives the name under which the gearbox knows a direction: 3 becomes "direction_3". The number is
// printed as unsigned, so a negative direction turns into a very large one.
std::string CCharacter::DirectionText() const {
    char text[32];
    std::snprintf(text, sizeof text, "direction_%u", static_cast<unsigned>(m_direction->toInt()));
    return text;
}

// The picture needs both the script's visible property and the enabled state; either one alone
// hides it.
void CCharacter::Show() {
    if (m_billboard)
        m_billboard->m_shown = m_visible->toBool() && m_enabled;
}

void CCharacter::onPropertySet(const std::string& name, scripts::CValue* value) {
    if (CStringHashCompare::Equal(name, "direction")) {
        m_directionChanged = true;
    } else if (CStringHashCompare::Equal(name, "visible")) {
        if (m_billboard)
            m_billboard->m_shown = value->toBool();
    } else if (CStringHashCompare::Equal(name, "enabledShadow")) {
        // Switching the shadow off takes effect at once, and the id returns to -1 so that the old
        // one is not used again. Switching it on only raises m_changed, and the next update()
        // draws it.
        if (!value->toBool() && m_shadowId != -1) {
            CTerrainShadows::deleteShadow(m_shadowId);
            m_shadowId = -1;
        }
    }
    m_changed = true;
}

void CCharacter::onFieldEnabled(bool enabled) {
    m_enabled = enabled;
    Show();
    // The state also replaces whatever enabledShadow held before, so the shadow follows the
    // figure.
    setProperty("enabledShadow", scripts::g_valuePool->newBool(enabled));
}

void CCharacter::update() {
    // Built once from the values of this moment; an exception from the build passes to the caller
    // and the next update() tries again.
    if (!m_gearbox)
        m_gearbox = std::make_unique<States::CGearbox>(m_scriptFileName->toString(), m_fileName->toString(),
                                                       m_character->toString(), DirectionText());
    if (!m_billboard) {
        if (graphic::g_graphic)
            m_billboard = graphic::g_graphic->CreateMultiBillBoard(
                graphic::ValidateGroupId(m_storeInGroup->toInt()), m_resolutionX->toInt(),
                m_resolutionY->toInt(), 2, 2, 0);
        // Reached both when there is no renderer and when the renderer returns no billboard; the
        // code below relies on the pointer.
        if (!m_billboard)
            throw scripts::CScriptException("CCharacter::update::Can't create billboard.");
        const plat::gfx::ColorValue colour{m_r->toFloat(), m_g->toFloat(), m_b->toFloat(), m_a->toFloat()};
        m_billboard->m_material.diffuse = colour;
        m_billboard->m_material.ambient = colour;
    }
    // Must come before getRenderList(), or the list would still show the frame of the old
    // direction.
    if (m_directionChanged)
        m_gearbox->setDirection(DirectionText());
    if (m_changed) {
        // The caller owns the returned list; the smart pointer frees it even if building the
        // descriptions throws.
        std::unique_ptr<std::vector<States::CRenderRecord>> records(m_gearbox->getRenderList());
        std::vector<graphic::CGrObjectMultiBillBoard::PartDescription> parts;
        parts.reserve(records->size());
        for (const States::CRenderRecord& r : *records) {
            graphic::CGrObjectMultiBillBoard::PartDescription d;
            d.name = r.partName;
            d.textureName = r.fileName;
            d.x = r.partOffsetX;
            d.y = r.partOffsetY;
            d.width = r.frameWidth;
            d.height = r.frameHeight;
            d.leftU = r.leftU;
            d.topV = r.topV;
            d.rightU = r.rightU;
            d.bottomV = r.bottomV;
            parts.push_back(std::move(d));
        }
        m_billboard->SetParts(parts.data(), static_cast<int>(parts.size()));
        const float x = m_x->toFloat(), y = m_y->toFloat(), z = m_z->toFloat();
        // Direction 1 is angle 0, and each further step turns by an eighth of a circle. The figure
        // sits 0.1 off the point (x + 0.3, z + 0.3) on the side given by the angle: direction 1
        // gives x + 0.3, z + 0.4, and direction 3, at minus a quarter circle, gives x + 0.4, z +
        // 0.3. The shadow is turned by the same angle.
        const float t = static_cast<float>(m_direction->toInt() - 1) * kDirectionStep;
        m_billboard->SetPosition(x + 0.3f - 0.1f * std::sin(t), y + 0.3f, z + 0.3f + 0.1f * std::cos(t));
        Show();
        // The current id, or -1 for none, goes in and the returned id is kept for the next call
        // and for deletion. Half the height is cut to a whole number, so y = 3 passes 1.
        if (m_enabledShadow->toBool())
            m_shadowId = CTerrainShadows::drawShadow(
                m_shadowId, static_cast<std::int32_t>(y * 0.5f), x + 0.5f, z + 0.5f, t,
                m_shadowSizeX->toFloat(), m_shadowSizeZ->toFloat(), 1.0f, m_shadowFileName->toString(),
                m_active->toBool(), kShadowFlags);
    }
    // Lowered only at the end: an exception further up leaves both flags raised, and the next
    // update() repeats the work.
    m_changed = false;
    m_directionChanged = false;
}

// Asks the billboard, not the gearbox, so a part added since the last update() is not found yet.
// The script gets an object holding two opposite corners, or a null value when there is no
// billboard or it reports failure.
scripts::CValue* CCharacter::GetPart(const std::string& prefix) {
    plat::math::Vector3 lower, upper;
    if (!m_billboard || m_billboard->GetPartCorners(prefix, lower, upper) != 0)
        return scripts::g_valuePool->newNull();
    auto* corners = new scripts::CScriptObject();
    const std::pair<const char*, float> values[] = {{"x1", lower.x}, {"y1", lower.y}, {"z1", lower.z},
                                                    {"x2", upper.x}, {"y2", upper.y}, {"z2", upper.z}};
    for (const auto& [name, value] : values)
        corners->addProperty(name, scripts::g_valuePool->newFloat(value), false, false);
    return scripts::g_valuePool->newObject(corners);
}

scripts::CValue* CCharacter::invoke(int id, scripts::ValueList* args) {
    scripts::CValuePool& pool = *scripts::g_valuePool;
    auto text = [args](std::size_t i) { return (*args)[i]->toString(); };
    // The gearbox's errors reach the script as script errors.
    auto gearbox = [this](auto step) {
        // Before the first update() there is no gearbox, and the step is skipped without an error.
        if (!m_gearbox)
            return;
        try {
            step(*m_gearbox);
        } catch (const scripts::CScriptException&) {
            // Already a script error, so it passes on as it is instead of being rebuilt from its
            // message.
            throw;
        } catch (const COurException& e) {
            throw scripts::CScriptException(e.GetMessage());
        }
    };
    switch (id) {
    case M_UPDATE:
        checkParamCount(0, args, id);
        update();
        return pool.newNull();
    case M_ADDPART:
        checkParamCount(1, args, id);
        // Unlike the other gearbox calls, a part that cannot be added gives only a console warning
        // and the script goes on.
        if (m_gearbox) {
            try {
                m_gearbox->addPart(text(0));
            } catch (const COurException& e) {
                if (g_console)
                    g_console->Printf("WARNING: %s", e.GetMessage().c_str());
            }
        }
        m_changed = true;
        return pool.newNull();
    case M_REMOVEPART:
        checkParamCount(1, args, id);
        gearbox([&](States::CGearbox& g) { g.removePart(text(0)); });
        m_changed = true;
        return pool.newNull();
    case M_NEXTFRAME:
        checkParamCount(0, args, id);
        gearbox([&](States::CGearbox& g) {
            // The frame has to advance in the new direction. The flag stays up here, so the next
            // update() passes the direction on once more.
            if (m_directionChanged)
                g.setDirection(DirectionText());
            g.nextFrame();
        });
        m_changed = true;
        return pool.newNull();
    case M_ADDCOMMAND:
        checkParamCount(1, args, id);
        gearbox([&](States::CGearbox& g) { g.addCommand(text(0)); });
        m_changed = true;
        return pool.newNull();
    case M_GETSTATE:
        checkParamCount(0, args, id);
        return pool.newString(m_gearbox ? m_gearbox->getState() : std::string());
    case M_GETFLAG: {
        checkParamCount(1, args, id);
        scripts::CValue* flag = nullptr;
        gearbox([&](States::CGearbox& g) { flag = g.getFlag(text(0)); });
        // The script receives a copy, so the gearbox keeps its own flag value; an unknown flag
        // comes back as a null value.
        return flag ? pool.clone(flag) : pool.newNull();
    }
    case M_ENABLE:
        checkParamCount(1, args, id);
        // Changes the picture only; the shadow property is left alone, in contrast to
        // onFieldEnabled().
        m_enabled = (*args)[0]->toBool();
        Show();
        return pool.newNull();
    case M_ISENABLED:
        checkParamCount(0, args, id);
        if (!m_billboard)
            return pool.newNull();
        return pool.newBool(m_enabled);
    case M_GETPART:
        checkParamCount(1, args, id);
        return GetPart(text(0));
    case M_LISTPARTS: {
        checkParamCount(0, args, id);
        if (!m_billboard)
            return pool.newNull();
        // These are the parts of the last hand-over, since the billboard receives its parts only
        // in update().
        auto* values = new scripts::ValueList();
        for (const std::string& name : m_billboard->GetPartNames())
            values->push_back(pool.newString(name));
        return pool.newList(new scripts::CListWrapper(values));
    }
    default: {
        scripts::CValue* value = CAbstractObject::invoke(id, args);
        return value ? value : pool.newNull();
    }
    }
}

void CCharacter::registerMethods() {
    // The order must match MethodId, because the id is M_UPDATE plus the index: "getstate" at
    // index 5 gets 1400006, which is M_GETSTATE.
    static constexpr const char* kMethods[] = {"update",     "addpart",  "removepart", "nextframe",
                                               "addcommand", "getstate", "getflag",    "enable",
                                               "isenabled",  "getpart",  "listparts"};
    for (int i = 0; i < static_cast<int>(std::size(kMethods)); ++i)
        registerMethod(kMethods[i], M_UPDATE + i);
    CAbstractObject::registerMethods();
}

} // namespace game
