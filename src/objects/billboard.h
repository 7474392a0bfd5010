#pragma once
// The scripts' textured quad standing in the world and turned towards the camera, optionally cut
// into a grid of parts. It stands on fields of the grid and owns one graphic billboard, made by
// the first update that finds the object changed and made anew when its size or grid changes.
#include "renderer/graphic.h"
#include "world/world.h"

#include <string>

namespace game {

class CBillboard : public abstractModel::CAbstractObject {
public:
    enum MethodId { M_UPDATE = 200001, M_CHANGETEXTUREMAPPING, M_INTERSECT };

    // Calls the init function (when named) with the new billboard; its errors pass out.
    explicit CBillboard(const std::string& initFunction);
    const char* GetClassName() const override { return "game::CBillboard"; }
    ~CBillboard() override;

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void onPropertySet(const std::string& name, scripts::CValue* value) override;
    void registerMethods() override;
    void onFieldEnabled(bool enabled) override;

    // Applies the properties to the graphic billboard when any changed since the last update.
    virtual void update();

    graphic::CGrObjectBillBoard* GetGraphicObject() const { return m_billboard; }

private:
    scripts::CValue* intersect(scripts::ValueList* args);

    scripts::CValue* m_x;
    scripts::CValue* m_y;
    scripts::CValue* m_z;
    scripts::CValue* m_sizeX;
    scripts::CValue* m_sizeY;
    scripts::CValue* m_r;
    scripts::CValue* m_g;
    scripts::CValue* m_b;
    scripts::CValue* m_a;
    scripts::CValue* m_rotation;
    scripts::CValue* m_horizontalParts;
    scripts::CValue* m_verticalParts;
    scripts::CValue* m_storeInGroup;
    scripts::CValue* m_texture;
    scripts::CValue* m_type;
    bool m_dirty = false;
    bool m_textureChanged = false;
    bool m_rebuild = false;
    bool m_fieldEnabled = true;
    std::string m_appliedTexture;
    graphic::CGrObjectBillBoard* m_billboard = nullptr;
    scripts::CValue* m_visible;
    scripts::CValue* m_overFog;
    scripts::CValue* m_centeredGeometry;
};

} // namespace game
