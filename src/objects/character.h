#pragma once
// An animated sprite figure of the tactical world. Its behaviour is a script-driven state
// machine (a gearbox built from a character script, an animation description and the
// character's name), its picture one multi-billboard of named parts cut from sprite sheets, and
// an optional shadow decal lies on the terrain under it. The object never draws by itself: the
// scripts step the gearbox (nextframe) and push its current frame into the billboard (update).
#include "datafiles/datafiles.h"
#include "renderer/graphic.h"
#include "world/world.h"

#include <cstdint>
#include <memory>
#include <string>

namespace game {

class CCharacter : public abstractModel::CAbstractObject {
public:
    enum MethodId {
        M_UPDATE = 1400001,
        M_ADDPART,
        M_REMOVEPART,
        M_NEXTFRAME,
        M_ADDCOMMAND,
        M_GETSTATE,
        M_GETFLAG,
        M_ENABLE,
        M_ISENABLED,
        M_GETPART,
        M_LISTPARTS
    };

    // Calls the init function (when named), then updates, which builds the gearbox and the
    // billboard; their errors pass out and leave nothing behind.
    explicit CCharacter(const std::string& initFunction);
    ~CCharacter() override;
    CCharacter(const CCharacter&) = delete;
    CCharacter& operator=(const CCharacter&) = delete;
    const char* GetClassName() const override { return "game::CCharacter"; }

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void onPropertySet(const std::string& name, scripts::CValue* value) override;
    void registerMethods() override;
    void onFieldEnabled(bool enabled) override;

    // Builds what is missing, hands a new direction to the gearbox and, when anything changed,
    // the gearbox's current frame to the billboard, placed and with its shadow decal.
    virtual void update();

    graphic::CGrObjectMultiBillBoard* GetGraphicObject() const { return m_billboard; }
    States::CGearbox* GetGearbox() const { return m_gearbox.get(); }
    std::int32_t GetShadowId() const { return m_shadowId; }
    bool IsEnabled() const { return m_enabled; }

private:
    std::string DirectionText() const;
    void Show();
    void Release();
    scripts::CValue* GetPart(const std::string& prefix);

    scripts::CValue* m_x;
    scripts::CValue* m_y;
    scripts::CValue* m_z;
    scripts::CValue* m_shadowSizeX;
    scripts::CValue* m_shadowSizeZ;
    scripts::CValue* m_r;
    scripts::CValue* m_g;
    scripts::CValue* m_b;
    scripts::CValue* m_a;
    scripts::CValue* m_direction;
    scripts::CValue* m_resolutionX;
    scripts::CValue* m_resolutionY;
    scripts::CValue* m_objectId;
    scripts::CValue* m_storeInGroup;
    scripts::CValue* m_fileName;
    scripts::CValue* m_scriptFileName;
    scripts::CValue* m_character;
    scripts::CValue* m_shadowFileName;
    scripts::CValue* m_active;
    scripts::CValue* m_visible;
    scripts::CValue* m_enabledShadow;
    bool m_changed = false;
    bool m_directionChanged = false;
    bool m_enabled = true;
    std::int32_t m_shadowId = -1;
    graphic::CGrObjectMultiBillBoard* m_billboard = nullptr;
    std::unique_ptr<States::CGearbox> m_gearbox;
};

} // namespace game
