#pragma once
// The scripts' model object: a world object that owns a graphic model read from an X file,
// placed, scaled and turned by its properties, entered in the fields of the grid and optionally
// a walkable floor through its floor rectangles. Property changes only mark it dirty; its update
// step loads the model when the file name changed and pushes the properties into it. Its
// object id keys its collision map; the integer property "xflag" holds its placement flags.
#include "scripts/scripts.h"
#include "world/world.h"

#include <string>

namespace graphic {
class CGrObjectXFile;
} // namespace graphic

namespace game {

class CXFile : public abstractModel::CAbstractObject {
public:
    enum MethodId {
        M_UPDATE = 600001,
        M_GETNUMOFMATERIALS,
        M_GETTEXTURE,
        M_SETTEXTURE,
        M_SETMATERIAL,
        M_SETMATERIALCOLOR,
        M_CHANGETEXTUREMAPPING,
        M_ROTATEFRAME,
        M_MOVEFRAME,
        M_SCALEFRAME,
        M_SCALETEXTURE,
        M_ROTATETEXTURE,
        M_TRANSLATETEXTURE,
        M_TRANSFORMFRAMEPOINT,
        M_CALCULATELIGHTMAPS,
        M_CALCULATEVERTEXLIGHTING,
        M_ENABLEFRAME = 600018,
        M_SETSHADER,
        M_PLAY,
        M_STOP,
        M_SEEK,
        M_ISPLAYING,
        M_GETFRAME,
        M_SETBOUNDARIES,
        M_SETDIRECTION,
        M_ENABLE,
        M_ISENABLED,
        M_SETFPS,
        M_FINDFRAME,
        M_GETFIELDS,
        M_GETFRAMENAMES,
        M_ISVISIBLE,
        M_GENERATELIGHTMAPS,
        M_GETLOWERLEFTBOUND,
        M_GETUPPERRIGHTBOUND,
        M_INTERSECT,
        M_GETBOUNDINGSQUARE,
        M_SETORIENTATION,
        M_GETRIGHT,
        M_GETUP,
        M_GETFORWARD,
        M_COMPUTETANGENTS,
        M_GETINFO,
    };

    // The init function, when given, names the script function that sets the object up; the
    // update runs after it in every case.
    explicit CXFile(const std::string& initFunction = {});
    const char* GetClassName() const override { return "game::CXFile"; }
    ~CXFile() override;

    scripts::CValue* invoke(int id, scripts::ValueList* args) override;
    void onPropertySet(const std::string& name, scripts::CValue* value) override;
    void registerMethods() override;
    void removeField(abstractModel::CField* field) override;
    void onFieldVisibilityChanged(float visibility, abstractModel::CField* field) override;
    void onFieldEnabled(bool enabled) override;

    // Loads the model when the file name changed and applies the properties, when anything
    // changed since the last update. "Can't load xfile <name>" (COurException) when the file
    // gives no model.
    virtual void update();
    virtual void callInitFunction(const std::string& name);
    virtual int getObjectId() const;

    // The graphic model, null while none is loaded.
    graphic::CGrObjectXFile* GetGrObject() const { return m_mesh; }
    int GetObjectId() const { return getObjectId(); }
    int GetXFlag() const { return m_xflag->toInt(); }
    // The height the object's floor rectangles give at (x, z) of the level, at least the
    // object's own height and the level's floor (2 units a level).
    float GetFloorY(float x, int level, float z) const;
    bool IsDirty() const { return m_dirty; }

protected:
    void SetDirty() { m_dirty = true; }
    void SetReload() { m_reload = true; }

    scripts::CValue* m_x;
    scripts::CValue* m_y;
    scripts::CValue* m_z;
    scripts::CValue* m_sizeX;
    scripts::CValue* m_sizeY;
    scripts::CValue* m_sizeZ;
    scripts::CValue* m_rotationX;
    scripts::CValue* m_rotationY;
    scripts::CValue* m_rotationZ;
    scripts::CValue* m_shadowSizeFactor;
    scripts::CValue* m_originalSizeX;
    scripts::CValue* m_originalSizeY;
    scripts::CValue* m_originalSizeZ;
    scripts::CValue* m_fileName;
    scripts::CValue* m_shadowFileName;
    scripts::CValue* m_shaderFileName;
    scripts::CValue* m_objectId;
    scripts::CValue* m_xflag;
    scripts::CValue* m_otm;
    scripts::CValue* m_visible;
    scripts::CValue* m_transparent;
    scripts::CValue* m_dynamicLightmap;
    scripts::CValue* m_doNotBatch;
    scripts::CValue* m_floorRects;
    scripts::CValue* m_storeInGroup;
    bool m_dirty = true;
    bool m_reload = true;
    bool m_fieldEnabled = true;
    graphic::CGrObjectXFile* m_mesh = nullptr;
    scripts::C3DVector* m_corner1;
    scripts::C3DVector* m_corner2;
    scripts::C3DVector* m_transformedCorner1;
    scripts::C3DVector* m_transformedCorner2;
    int m_shadowId = -1;

private:
    void load();
    // The collision map, shadow decal and covered cells of a visible model.
    void placeOnFields();
    // A model turned invisible gives back its collision map and shadow decal.
    void hide();
    // Logs "WARNING CXFile::<what> File:<mesh file> FramePath:<path>" and the rest.
    void warn(const char* what, const std::string& path, const std::string& rest = {}) const;
    scripts::CValue* invokeMesh(int id, scripts::ValueList* args);
};

} // namespace game
