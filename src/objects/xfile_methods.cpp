// The script methods of the model object: a thin face over its mesh's frames, materials,
// textures and animation, and queries of its geometry.
#include "objects/xfile.h"

#include "core/core.h"
#include "renderer/graphic.h"
#include "services/services.h"

#include <limits>
#include <vector>

namespace game {

namespace {

using plat::math::Vector3;

scripts::CValue* Null() {
    return scripts::g_valuePool->newNull();
}

// Gives null both for a value that is no object and for an object of another class, so each caller
// can raise an error naming its own method.
const scripts::C3DVector* VectorIn(const scripts::CValue* value) {
    return value->getType() == scripts::VT_OBJECT ? dynamic_cast<const scripts::C3DVector*>(value->toObject())
                                                  : nullptr;
}

// The vector must not be null; callers test the result of VectorIn() first.
Vector3 ToVector(const scripts::C3DVector* v) {
    const auto a = v->get();
    return {a[0], a[1], a[2]};
}

std::string MaterialId(int n) {
    return " MaterialId:" + std::to_string(n);
}

// Takes the first three numbers of the row as they are stored. Nothing is normalised, so a caller
// who needs unit length has to see to it.
plat::math::Vector3 MatrixRow(const plat::math::Matrix& m, int row) {
    return {m.m[row][0], m.m[row][1], m.m[row][2]};
}

} // namespace

// Needs a loaded mesh for the file name, so it may only be called where m_mesh has been tested.
// The rest follows the path directly and therefore has to bring its own leading space, as
// MaterialId() does. Without a console the warning is dropped.
void CXFile::warn(const char* what, const std::string& path, const std::string& rest) const {
    if (g_console)
        g_console->Print(std::string("WARNING CXFile::") + what + " File:" + m_mesh->GetFileName() +
                             " FramePath:" + path + rest,
                         false, true);
}

// Handles the methods that do something useful, or at least something defined, without a mesh. The
// other ids of this class go to invokeMesh() and foreign ids to the base class. The argument count
// is checked before an argument is read.
scripts::CValue* CXFile::invoke(int id, scripts::ValueList* args) {
    switch (id) {
    case M_UPDATE:
        checkParamCount(0, args, id);
        update();
        return Null();
    case M_ROTATEFRAME:
    case M_MOVEFRAME:
    case M_SCALEFRAME: {
        checkParamCount(4, args, id);
        const scripts::ValueList& a = *args;
        if (m_mesh) {
            const std::string path = a[0]->toString();
            const float x = a[1]->toFloat(), y = a[2]->toFloat(), z = a[3]->toFloat();
            // The mesh calls answer 0 for success. A failure is logged and the script carries on,
            // so a mistyped frame path does not stop it.
            if (id == M_ROTATEFRAME && m_mesh->RotateFrame(path, x, y, z) != 0)
                warn("Can't rotate frame.", path);
            else if (id == M_MOVEFRAME && m_mesh->MoveFrame(path, x, y, z) != 0)
                warn("Can't move frame.", path);
            else if (id == M_SCALEFRAME && m_mesh->ScaleFrame(path, x, y, z) != 0)
                warn("Can't scale frame.", path);
        }
        // Moved frames can change what placeOnFields() measures, so the next update() places the
        // object again. The mark is set even without a mesh or after a warning.
        m_dirty = true;
        return Null();
    }
    case M_ENABLE:
        checkParamCount(1, args, id);
        // Stored in the same flag as onFieldEnabled(), so whichever came last decides. It is kept
        // without a mesh too, and update() applies it once one is loaded.
        m_fieldEnabled = (*args)[0]->toBool();
        // Takes effect at once, without waiting for update(). It does not go through hide(), so
        // the collision map and the shadow stay.
        if (m_mesh)
            m_mesh->m_shown = m_fieldEnabled && m_visible->toBool();
        return Null();
    case M_ISENABLED:
        checkParamCount(0, args, id);
        // Null means there is no mesh, although the flag itself is known.
        return m_mesh ? scripts::g_valuePool->newBool(m_fieldEnabled) : Null();
    case M_GETFIELDS: {
        checkParamCount(0, args, id);
        auto* vector = new scripts::CVector();
        scripts::CValue* result = scripts::g_valuePool->newObject(vector);
        // Each call wraps the fields anew, so two calls return different wrapper objects for the
        // same field.
        for (abstractModel::CField* field : fields)
            vector->pushBack(scripts::g_valuePool->newObject(new CFieldWrapper(field)));
        return result;
    }
    case M_GETFRAME: {
        checkParamCount(0, args, id);
        graphic::CGrObjectXFileAnimator* animator = m_mesh ? m_mesh->GetAnimator() : nullptr;
        // 0 can mean no mesh, no animator or an animation standing at frame 0; M_ISPLAYING tells a
        // model without an animator from one that has it.
        return scripts::g_valuePool->newInt(animator ? animator->GetFrame() : 0);
    }
    case M_COMPUTETANGENTS:
        // Any number of arguments; what the mesh answers is not the script's business.
        if (m_mesh)
            m_mesh->ComputeTangents();
        return Null();
    case M_CALCULATELIGHTMAPS:
        checkParamCount(0, args, id);
        return Null();
    default:
        break;
    }
    // M_UPDATE itself is already handled above, and 600017 is a gap in the numbering, which goes
    // to the base class like a foreign id.
    if (id > M_UPDATE && id <= M_GETINFO && id != 600017)
        return invokeMesh(id, args);
    return CAbstractObject::invoke(id, args);
}

// The methods that need the mesh: null without it.
scripts::CValue* CXFile::invokeMesh(int id, scripts::ValueList* args) {
    // Indexed by id - M_UPDATE: M_SETMATERIAL is 600005, so entry 4 asks for 6 arguments. The two
    // -1 entries belong to the gap 600017 and to M_COMPUTETANGENTS, neither of which invoke()
    // sends here. A new id needs an entry at the same position here, in the enum and in the name
    // table of registerMethods().
    static constexpr int kCounts[] = {
        0, 1, 2, 3, 6, 6, 6, 4, 4, 4, 4, 3, 4, 2, 0, 0, -1, 2, 1, 1, 0,  1,
        0, 0, 2, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 2, 0, 3,  0, 0, 0, -1, 0,
    };
    // Comes before the mesh test, so the count is checked even while no model is loaded.
    checkParamCount(kCounts[id - M_UPDATE], args, id);
    if (!m_mesh)
        return Null();
    auto& pool = *scripts::g_valuePool;
    const scripts::ValueList& a = *args;
    switch (id) {
    case M_GETNUMOFMATERIALS: {
        const std::string path = a[0]->toString();
        unsigned count = 0;
        if (m_mesh->GetFrameMaterialCount(path, &count) != 0) {
            // The script gets 0 here, the same answer as for a frame without materials; the log
            // tells the difference.
            warn("Can't get count of materials.", path);
            return pool.newInt(0);
        }
        return pool.newInt(static_cast<std::int32_t>(count));
    }
    case M_GETTEXTURE: {
        const std::string path = a[0]->toString();
        const int n = a[1]->toInt();
        std::string name;
        if (m_mesh->GetFrameTexture(path, static_cast<unsigned>(n), name) != 0) {
            warn("Can't get texture.", path, " TextureId:" + std::to_string(n));
            // An empty name stands for the failure, so a script can go on without testing for
            // null.
            return pool.newString("");
        }
        return pool.newString(name);
    }
    case M_SETTEXTURE: {
        const std::string path = a[0]->toString();
        const int n = a[1]->toInt();
        const std::string texture = a[2]->toString();
        if (m_mesh->SetFrameTexture(path, static_cast<unsigned>(n), texture) != 0)
            warn("Can't set texture.", path, " TextureId:" + std::to_string(n) + ", Texture:" + texture);
        return Null();
    }
    case M_SETMATERIAL: {
        const std::string path = a[0]->toString();
        const int n = a[1]->toInt();
        const plat::gfx::ColorValue color{a[2]->toFloat(), a[3]->toFloat(), a[4]->toFloat(), a[5]->toFloat()};
        plat::gfx::Material material;
        // Reads the present material first and replaces just diffuse and ambient, so that its
        // other settings survive the write. If it can't be read, nothing is written.
        if (m_mesh->GetFrameMaterial(path, static_cast<unsigned>(n), material) != 0) {
            warn("Can't get material.", path, MaterialId(n));
            return Null();
        }
        material.diffuse = color;
        material.ambient = color;
        if (m_mesh->SetFrameMaterial(path, static_cast<unsigned>(n), material) != 0)
            warn("Can't set material.", path, MaterialId(n));
        return Null();
    }
    case M_SETMATERIALCOLOR: {
        const std::string path = a[0]->toString();
        const int n = a[1]->toInt();
        // Hands the four numbers straight to the mesh, without the read and write back that
        // M_SETMATERIAL does.
        if (m_mesh->SetFrameMaterialColor(path, static_cast<unsigned>(n), a[2]->toFloat(), a[3]->toFloat(),
                                          a[4]->toFloat(), a[5]->toFloat()) != 0)
            warn("Can't set material color.", path, MaterialId(n));
        return Null();
    }
    case M_CHANGETEXTUREMAPPING: {
        const std::string path = a[0]->toString();
        const int n = a[1]->toInt();
        if (m_mesh->ChangeFrameTextureMapping(path, static_cast<unsigned>(n), a[2]->toFloat(),
                                              a[3]->toFloat(), a[4]->toFloat(), a[5]->toFloat()) != 0)
            warn("Can't change texture mapping.", path, MaterialId(n));
        return Null();
    }
    case M_SCALETEXTURE:
    case M_TRANSLATETEXTURE: {
        const std::string path = a[0]->toString();
        const int n = a[1]->toInt();
        const float u = a[2]->toFloat(), v = a[3]->toFloat();
        // Both methods take the same arguments and differ in the mesh call alone. Testing the id
        // first makes sure that just one of the two calls is made.
        if (id == M_SCALETEXTURE && m_mesh->ScaleFrameTexture(path, static_cast<unsigned>(n), u, v) != 0)
            warn("Can't scale texture.", path, MaterialId(n));
        else if (id == M_TRANSLATETEXTURE &&
                 m_mesh->TranslateFrameTexture(path, static_cast<unsigned>(n), u, v) != 0)
            warn("Can't translate texture.", path, MaterialId(n));
        return Null();
    }
    case M_ROTATETEXTURE: {
        const std::string path = a[0]->toString();
        const int n = a[1]->toInt();
        if (m_mesh->RotateFrameTexture(path, static_cast<unsigned>(n), a[2]->toFloat()) != 0)
            warn("Can't rotate texture.", path, MaterialId(n));
        return Null();
    }
    case M_TRANSFORMFRAMEPOINT: {
        const std::string path = a[0]->toString();
        Vector3 point{};
        // A null argument asks for the frame's origin and reaches the mesh as a null pointer. An
        // argument that is neither null nor a vector is an error.
        const bool origin = a[1]->getType() == scripts::VT_NULL;
        if (!origin) {
            const scripts::C3DVector* v = VectorIn(a[1]);
            if (!v)
                throw scripts::CScriptException(
                    "CXFile::Can't transform frame point, invalid input object type.");
            point = ToVector(v);
        }
        Vector3 out{};
        // Throws where most frame methods warn, because there is no meaningful vector to return.
        if (m_mesh->TransformFramePoint(path, origin ? nullptr : &point, &out) != 0)
            throw scripts::CScriptException("CXFile::Can't transform frame point. Path:" + path);
        return NewVectorValue(out);
    }
    case M_CALCULATEVERTEXLIGHTING:
        // A missing lighter and a failed calculation both end in an exception. M_GENERATELIGHTMAPS
        // makes the same call but ignores both.
        if (!graphic::g_vertexLighter || graphic::g_vertexLighter->LightObject(m_mesh) != 0)
            throw scripts::CScriptException("CXFile::Can't calculate vertex lighting.");
        return Null();
    case M_ENABLEFRAME: {
        const std::string path = a[0]->toString();
        if (m_mesh->EnableFrame(path, a[1]->toBool()) != 0)
            warn("Can't enable frame.", path);
        return Null();
    }
    case M_SETSHADER:
        // Changes the mesh but not the property "shaderFileName", so the next update() of a dirty
        // object puts the property's shader back.
        m_mesh->SetShaderName(a[0]->toString());
        return Null();
    case M_PLAY:
        if (graphic::CGrObjectXFileAnimator* animator = m_mesh->GetAnimator()) {
            // The loop mode is set before playback starts. A model without an animator accepts the
            // call and does nothing, as do the other playback methods that return null.
            animator->SetLoop(a[0]->toBool());
            animator->Play();
        }
        return Null();
    case M_STOP:
        if (graphic::CGrObjectXFileAnimator* animator = m_mesh->GetAnimator())
            animator->Stop();
        return Null();
    case M_SEEK:
        if (graphic::CGrObjectXFileAnimator* animator = m_mesh->GetAnimator())
            animator->Seek(static_cast<std::uint32_t>(a[0]->toInt()));
        return Null();
    case M_ISPLAYING: {
        graphic::CGrObjectXFileAnimator* animator = m_mesh->GetAnimator();
        // Three answers: true, false for an animation that stands still, and null for a model that
        // has none.
        return animator ? pool.newBool(animator->IsPlaying()) : Null();
    }
    case M_SETBOUNDARIES:
        if (graphic::CGrObjectXFileAnimator* animator = m_mesh->GetAnimator())
            animator->SetBoundaries(static_cast<std::uint32_t>(a[0]->toInt()),
                                    static_cast<std::uint32_t>(a[1]->toInt()));
        return Null();
    case M_SETDIRECTION:
        if (graphic::CGrObjectXFileAnimator* animator = m_mesh->GetAnimator())
            animator->SetDirection(a[0]->toBool() ? 0 : 1);
        return Null();
    case M_SETFPS:
        if (graphic::CGrObjectXFileAnimator* animator = m_mesh->GetAnimator())
            animator->SetFps(a[0]->toFloat());
        return Null();
    case M_FINDFRAME: {
        const graphic::CGrObjectXFileFrame* frame = m_mesh->FindFrame(a[0]->toString());
        if (!frame)
            return Null();
        // Built from the found frame upwards, each parent being put in front: "wheel" inside
        // "body" inside "root" gives "root/body/wheel". The script gets null when no frame has the
        // name.
        std::string path = frame->GetName();
        for (const graphic::CGrObjectXFileFrame* up = frame->GetParent(); up; up = up->GetParent())
            path = up->GetName() + "/" + path;
        return pool.newString(path);
    }
    case M_GETFRAMENAMES: {
        // The pointer is kept beside the wrapped list, so the names pushed through it end up in
        // the value that is returned.
        auto* values = new scripts::ValueList();
        scripts::CValue* list = pool.newList(new scripts::CListWrapper(values));
        for (const std::string& name : m_mesh->GetFrameNames())
            values->push_back(pool.newString(name));
        return list;
    }
    case M_ISVISIBLE:
        // Answers from the mesh's m_inView, not from the property "visible" or from m_shown.
        return pool.newBool(m_mesh->m_inView);
    case M_GENERATELIGHTMAPS:
        if (graphic::g_vertexLighter)
            graphic::g_vertexLighter->LightObject(m_mesh);
        return Null();
    case M_GETLOWERLEFTBOUND:
        // The box in world space, unlike the local box from which load() takes the original sizes.
        return NewVectorValue(m_mesh->GetWorldBoxMin());
    case M_GETUPPERRIGHTBOUND:
        return NewVectorValue(m_mesh->GetWorldBoxMax());
    case M_INTERSECT: {
        const scripts::C3DVector* origin = VectorIn(a[0]);
        const scripts::C3DVector* direction = VectorIn(a[1]);
        if (!origin || !direction)
            throw scripts::CScriptException(
                "CXFile::Invalid parameters in Intersect method, expecting two vectors.");
        std::vector<Vector3> points;
        std::vector<plat::math::Vector2> coordinates;
        int count = 0;
        // Here a true result means success, the reverse of the mesh calls that return 0 for it. A
        // miss gives null and not an empty list, so scripts have to test for null before they walk
        // through the hits.
        if (!m_mesh->Intersect(ToVector(origin), ToVector(direction), &points, &coordinates, &count) ||
            points.empty())
            return Null();
        auto* values = new scripts::ValueList();
        scripts::CValue* list = pool.newList(new scripts::CListWrapper(values));
        for (std::size_t i = 0; i < points.size(); ++i) {
            auto* hit = new scripts::C3DVector(points[i].x, points[i].y, points[i].z);
            values->push_back(pool.newObject(hit));
            const plat::math::Vector2 uv = i < coordinates.size() ? coordinates[i] : plat::math::Vector2{};
            // The coordinate list may be shorter than the list of points; a hit without a pair
            // gets a default one. Each pair is attached to its hit vector as the extra properties
            // "u" and "v".
            hit->addProperty("u", pool.newFloat(uv.x), false, false);
            hit->addProperty("v", pool.newFloat(uv.y), false, false);
        }
        return list;
    }
    case M_GETBOUNDINGSQUARE: {
        const Vector3 low = m_mesh->GetWorldBoxMin(), high = m_mesh->GetWorldBoxMax();
        // The limits start inside out, left and top at the largest float and right and bottom at
        // its negative, so the first projected corner replaces all four.
        float left = std::numeric_limits<float>::max(), top = left, right = -left, bottom = -left;
        // All eight corners are projected, because which of them lies outermost on the screen
        // depends on the view. Corners falling between x 100 and 180 and y 40 and 90 give left
        // 100, top 40, right 180, bottom 90.
        for (const float x : {low.x, high.x})
            for (const float y : {low.y, high.y})
                for (const float z : {low.z, high.z}) {
                    // Without a renderer each corner becomes the same default point, and the
                    // result is a square without size.
                    const plat::math::Vector2 p = graphic::g_graphic
                                                      ? graphic::g_graphic->Project3DPoint({x, y, z})
                                                      : plat::math::Vector2{};
                    left = p.x <= left ? p.x : left;
                    top = p.y <= top ? p.y : top;
                    right = p.x >= right ? p.x : right;
                    bottom = p.y >= bottom ? p.y : bottom;
                }
        auto* square = new scripts::CScriptObject();
        scripts::CValue* result = pool.newObject(square);
        square->addProperty("left", pool.newFloat(left), false, false);
        square->addProperty("top", pool.newFloat(top), false, false);
        square->addProperty("right", pool.newFloat(right), false, false);
        square->addProperty("bottom", pool.newFloat(bottom), false, false);
        return result;
    }
    case M_SETORIENTATION: {
        const scripts::C3DVector* right = VectorIn(a[0]);
        const scripts::C3DVector* up = VectorIn(a[1]);
        const scripts::C3DVector* forward = VectorIn(a[2]);
        if (!right || !up || !forward)
            throw scripts::CScriptException(
                "CXFile::Invalid parameters to setOrientation method, expecting 3 vectors.");
        // The three vectors go to the mesh as given; nothing here checks that they have unit
        // length or stand at right angles.
        m_mesh->SetOrientation(ToVector(right), ToVector(up), ToVector(forward));
        return Null();
    }
    case M_GETRIGHT:
        // Rows 0, 1 and 2 of the world matrix are read as the right, up and forward axes, in the
        // same order in which M_SETORIENTATION takes them.
        return NewVectorValue(MatrixRow(m_mesh->m_worldMatrix, 0));
    case M_GETUP:
        return NewVectorValue(MatrixRow(m_mesh->m_worldMatrix, 1));
    case M_GETFORWARD:
        return NewVectorValue(MatrixRow(m_mesh->m_worldMatrix, 2));
    case M_GETINFO: {
        std::string text;
        m_mesh->GetInfo(text);
        return pool.newString(text);
    }
    default:
        return CAbstractObject::invoke(id, args);
    }
}

// The ids follow from the position in the table, so its order must match the enum. "enableframe"
// is the eighteenth entry and gets 600001 + 17 = 600018, which is M_ENABLEFRAME.
void CXFile::registerMethods() {
    static constexpr const char* kNames[] = {
        "update",
        "getnumofmaterials",
        "gettexture",
        "settexture",
        "setmaterial",
        "setmaterialcolor",
        "changetexturemapping",
        "rotateframe",
        "moveframe",
        "scaleframe",
        "scaletexture",
        "rotatetexture",
        "translatetexture",
        "transformframepoint",
        "calculatelightmaps",
        "calculatevertexlighting",
        nullptr,
        "enableframe",
        "setshader",
        "play",
        "stop",
        "seek",
        "isplaying",
        "getframe",
        "setboundaries",
        "setdirection",
        "enable",
        "isenabled",
        "setfps",
        "findframe",
        "getfields",
        "getframenames",
        "isvisible",
        "generatelightmaps",
        "getlowerleftbound",
        "getupperrightbound",
        "intersect",
        "getboundingsquare",
        "setorientation",
        "getright",
        "getup",
        "getforward",
        "computetangents",
        "getinfo",
    };
    int id = M_UPDATE;
    for (const char* name : kNames) {
        // The null entry registers nothing but still uses up its id. Without it each later name
        // would be one id too low, and "enableframe" would land on 600017, which invoke() passes
        // to the base class.
        if (name)
            registerMethod(name, id);
        ++id;
    }
    CAbstractObject::registerMethods();
}

} // namespace game
