/*
 * Gives scripts their view of one grid field: registerMethods ties method names to ids, and invoke
 * checks the argument count for an id, then acts on the field itself or hands over to a helper.
 * The script methods reach the field through LiveField, which throws once the grid's lifetime
 * token has expired, so a wrapper may outlive its grid. What counts as a rect object, vehicle,
 * character or X-file floor is asked of g_gameObjectClasses, which may be null. Floor queries
 * combine the terrain with the floor objects at the front of the field's list, an order that
 * AddObject helps to keep.
 */
#include "world/field_wrapper.h"

#include "world/abstract_object.h"
#include "world/game_object_classes.h"
#include "world/link_walkability.h"
#include "world/terrain.h"
#include "world/visibility_rect.h"

#include <algorithm>

namespace game {

namespace {

// An id works only with both a registration in registerMethods and a case in invoke; an id without
// a case falls through to the base class.
enum MethodId {
    kSetVisibility = 1600001,
    kGetVisibility = 1600002,
    kGetPosition = 1600003,
    kAddObject = 1600004,
    kFindObject = 1600005,
    kGetRects = 1600006,
    kRemoveObject = 1600007,
    kAddRect = 1600008,
    kGetFloorY = 1600009,
    kDeleteRect = 1600010,
    kEnable = 1600011,
    kGetObjects = 1600012,
    kIsEnabled = 1600013,
    kGetFlag = 1600014,
    kSetFlag = 1600015,
    kSetLinkCostIndex = 1600016,
    kSetLinkFlag = 1600017,
    kGetLinkCostIndex = 1600018,
    kGetLinkFlag = 1600019,
    kHasFloor = 1600020,
};

const char kImproperClass[] = "CFieldWrapper.addObject::Improper class of object";

// Null means an object of some other class, which AddObject and RemoveObject turn into
// kImproperClass.
abstractModel::CAbstractObject* WorldObject(const scripts::CValue* value) {
    return dynamic_cast<abstractModel::CAbstractObject*>(value->toObject());
}

// The world object of an object value, or null for any other value; no conversion error.
abstractModel::CAbstractObject* WorldObjectOrNone(const scripts::CValue* value) {
    // Testing the type first lets AddRect and DeleteRect report a wrong argument with their own
    // message and its type name.
    if (value->getType() != scripts::VT_OBJECT)
        return nullptr;
    return WorldObject(value);
}

// Characters stand on fields only with these types.
bool CharacterStandsOnFields(int type) {
    return type == 6 || type == 7 || type == 19 || type == 20;
}

} // namespace

namespace {

// Calls the action for each object of the leading run of floor objects of the field.
template <typename Action>
void ForLeadingFloors(const abstractModel::CField& field, Action action) {
    // A field without an object list gets no calls at all.
    if (const auto* objects = field.GetObjects())
        for (const abstractModel::CAbstractObject* object : *objects) {
            // The walk ends at the first object without the floor flag, so a floor object standing
            // behind it would not be seen.
            if (!(object->flags & abstractModel::kObjectFloor))
                break;
            action(object);
        }
}

// The terrain's floor height (when above start) and the X-file floors' heights, the highest.
float FloorY(const abstractModel::CField& field, float x, float z, float start) {
    // The start value is the lower bound of the result: with start -1, terrain at 2.5 and an
    // X-file floor at 3.1, the result is 3.1.
    float result = start;
    const float h = GlobalTerrain().GetFloorY(x, field.level, z);
    if (h > result)
        result = h;
    ForLeadingFloors(field, [&](const abstractModel::CAbstractObject* object) {
        float y = 0;
        // While no classes are installed, only the terrain counts. The height in y is used only
        // when FloorYOf returns true, so an object that is no X-file floor cannot raise the result
        // to 0.
        if (abstractModel::g_gameObjectClasses &&
            abstractModel::g_gameObjectClasses->FloorYOf(object, x, field.level, z, y))
            result = std::max(result, y);
    });
    return result;
}

} // namespace

// Differs from the script's "getfloory" in its lower bound: a field on level 3 gives at least 6.
// The pointer is used without a lifetime check, so the caller must pass a field whose grid still
// exists.
float GetFieldFloorY(abstractModel::CField* field, float x, float z) {
    return FloorY(*field, x, z, 2.0f * static_cast<float>(field->level));
}

// The field must be non-null and belong to a model, as both are read here. Only a weak token is
// kept, so a wrapper does not keep the grid alive.
CFieldWrapper::CFieldWrapper(abstractModel::CField* wrapped)
    : field(wrapped), m_lifetime(wrapped->model->Lifetime()), m_x(wrapped->x), m_level(wrapped->level),
      m_z(wrapped->z) {}

// Callers get a reference that needs no further null check. The message uses the copied
// coordinates because the field itself may no longer be read at that point.
abstractModel::CField& CFieldWrapper::LiveField() const {
    abstractModel::CField* f = GetField();
    if (!f)
        throw scripts::CScriptException(FormatText(
            "CFieldWrapper::Field (%d, %d, %d) belongs to a grid that no longer exists", m_x, m_level, m_z));
    return *f;
}

// The field's link in the direction, null where it has none; an index outside 0 to 9 fails.
abstractModel::CLink* CFieldWrapper::Link(const scripts::CValue* index) const {
    abstractModel::CField& f = LiveField();
    const int i = index->toInt();
    // Checked before the array is read. A valid index can still give null, which the callers
    // handle themselves.
    if (i < 0 || i >= abstractModel::kLinkCount)
        throw scripts::CScriptException(
            FormatText("Invalid link index %d on field (%d, %d, %d)", i, f.x, f.level, f.z));
    return f.links[i];
}

scripts::CValue* CFieldWrapper::AddObject(scripts::ValueList* args) {
    abstractModel::CField& f = LiveField();
    // All arguments are read before the object changes, so a failed conversion or a wrong class
    // leaves its flags and type as they were.
    abstractModel::CAbstractObject* object = WorldObject((*args)[0]);
    const int type = (*args)[1]->toInt();
    const int flags = (*args)[2]->toInt();
    if (!object)
        throw scripts::CScriptException(kImproperClass);
    // Flags first, so that a floor object goes to the front of the list.
    object->flags = flags;
    // Stored even when the object is not put on the field below: a character given type 5 takes
    // the new type and flags but is not added, while one given type 6 is.
    object->type = type;
    const abstractModel::CGameObjectClasses* classes = abstractModel::g_gameObjectClasses;
    // Vehicles are exempt from the character types, whatever IsCharacter says of them. Without
    // installed classes every object counts as a non-character and is added.
    const bool character = classes && !classes->IsVehicle(object) && classes->IsCharacter(object);
    // Each entry holds a reference that one removal gives back, so an object stands on a field once.
    if ((!character || CharacterStandsOnFields(type)) && !f.HasObject(object))
        f.AddObject(object);
    return scripts::g_valuePool->newNull();
}

// Rects of kind 2, then 1, then 0, each kind in the order of its set.
scripts::CValue* CFieldWrapper::GetRects() const {
    const abstractModel::CField& f = LiveField();
    auto* values = new scripts::ValueList();
    // The holder owns the list while it is being filled, so an exception on the way frees it;
    // release then passes it to the caller.
    scripts::ValueHolder result(scripts::g_valuePool->newList(new scripts::CListWrapper(values)));
    // A field without rects gives an empty list, not null, and does not need the installed
    // classes; with a rect set, GameObjectClasses throws if there are none.
    if (const abstractModel::CVisibilityRects* rects = f.visibilityRects.get()) {
        abstractModel::CGameObjectClasses& classes = abstractModel::GameObjectClasses();
        for (int kind : {abstractModel::kRectAcrossZ, abstractModel::kRectFloor, abstractModel::kRectAcrossX})
            for (const auto& rect : rects->Set(kind))
                values->push_back(scripts::g_valuePool->newObject(classes.NewRectWrapper(*rect)));
    }
    return result.release();
}

scripts::CValue* CFieldWrapper::AddRect(scripts::ValueList* args) {
    abstractModel::CField& f = LiveField();
    const scripts::CValue* rectValue = (*args)[0];
    const scripts::CValue* ownerValue = (*args)[1];
    const abstractModel::CGameObjectClasses* classes = abstractModel::g_gameObjectClasses;
    // Missing classes, a value that is no object and an object of another class all end as null,
    // and so in the same error.
    const abstractModel::CVisibilityRect* rect = classes && rectValue->getType() == scripts::VT_OBJECT
                                                     ? classes->RectOf(rectValue->toObject())
                                                     : nullptr;
    if (!rect)
        throw scripts::CScriptException(
            std::string("CFieldWrapper.addRect::First parameter must be a rect object, not ") +
            rectValue->typeName());
    abstractModel::CAbstractObject* owner = WorldObjectOrNone(ownerValue);
    if (!owner)
        throw scripts::CScriptException(
            std::string("CFieldWrapper.addRect::Second parameter must be an abstractObject, not ") +
            ownerValue->typeName());
    // The field takes a copy of its own, so the script's rect object keeps its own owner and is
    // not tied to this field.
    auto copy = std::make_unique<abstractModel::CVisibilityRect>();
    copy->CopyFrom(*rect);
    // Set after CopyFrom so that the owner given by the script replaces the copied one. DeleteRect
    // finds rects by this owner, and a line trace can skip them by it.
    copy->owner = owner;
    f.GetVisibilityRects()->AddRect(std::move(copy));
    return scripts::g_valuePool->newNull();
}

scripts::CValue* CFieldWrapper::DeleteRect(scripts::ValueList* args) {
    abstractModel::CField& f = LiveField();
    const scripts::CValue* ownerValue = (*args)[0];
    abstractModel::CAbstractObject* owner = WorldObjectOrNone(ownerValue);
    if (!owner)
        throw scripts::CScriptException(
            std::string("CFieldWrapper.deleteRects::Second parameter must be an abstractObject, not ") +
            ownerValue->typeName());
    // A field that has no rect set has nothing to delete, and the call still succeeds.
    if (f.visibilityRects)
        f.visibilityRects->RemoveRectsOf(owner);
    return scripts::g_valuePool->newNull();
}

scripts::CValue* CFieldWrapper::RemoveObject(scripts::ValueList* args) {
    abstractModel::CField& f = LiveField();
    abstractModel::CAbstractObject* object = WorldObject((*args)[0]);
    if (!object)
        throw scripts::CScriptException(kImproperClass);
    // The argument holds a reference, so the object outlives its removal here.
    f.RemoveObject(object);
    return scripts::g_valuePool->newNull();
}

scripts::CValue* CFieldWrapper::GetObjects() const {
    // A missing list becomes a script null, unlike GetRects, which answers with an empty list.
    const auto* objects = LiveField().GetObjects();
    if (!objects)
        return scripts::g_valuePool->newNull();
    auto* values = new scripts::ValueList();
    values->reserve(objects->size());
    // The list holds the world objects themselves, not copies, so what a script changes through it
    // changes the objects on the field.
    for (abstractModel::CAbstractObject* object : *objects)
        values->push_back(scripts::g_valuePool->newObject(object));
    return scripts::g_valuePool->newList(new scripts::CListWrapper(values));
}

// Each case checks the argument count before it indexes args, because the indexing itself has no
// bounds check.
scripts::CValue* CFieldWrapper::invoke(int id, scripts::ValueList* args) {
    scripts::CValuePool* pool = scripts::g_valuePool;
    switch (id) {
    case kSetVisibility:
        checkParamCount(1, args, id);
        LiveField().SetVisibility((*args)[0]->toFloat());
        return pool->newNull();
    case kGetVisibility:
        checkParamCount(0, args, id);
        return pool->newFloat(LiveField().GetVisibility());
    case kGetPosition: {
        checkParamCount(0, args, id);
        const abstractModel::CField& f = LiveField();
        // These are the grid coordinates, with the level in the middle and not a height: field (4,
        // 2, 7) gives the vector (4, 2, 7).
        return pool->newObject(new scripts::C3DVector(static_cast<float>(f.x), static_cast<float>(f.level),
                                                      static_cast<float>(f.z)));
    }
    case kAddObject:
        checkParamCount(3, args, id);
        return AddObject(args);
    case kFindObject: {
        checkParamCount(1, args, id);
        abstractModel::CAbstractObject* found = LiveField().FindObjectByType((*args)[0]->toInt());
        // A type that no object on the field has gives a script null, not an error.
        return found ? static_cast<scripts::CValue*>(pool->newObject(found)) : pool->newNull();
    }
    case kGetRects:
        checkParamCount(0, args, id);
        return GetRects();
    case kRemoveObject:
        checkParamCount(1, args, id);
        return RemoveObject(args);
    case kAddRect:
        checkParamCount(2, args, id);
        return AddRect(args);
    case kDeleteRect:
        checkParamCount(1, args, id);
        return DeleteRect(args);
    case kGetFloorY: {
        checkParamCount(2, args, id);
        abstractModel::CField& f = LiveField();
        // Starting from -1 lets a script tell a missing floor from one at height 0, which a start
        // of 2 * level would hide.
        return pool->newFloat(FloorY(f, (*args)[0]->toFloat(), (*args)[1]->toFloat(), -1.0f));
    }
    case kHasFloor: {
        checkParamCount(0, args, id);
        abstractModel::CField& f = LiveField();
        // The terrain is sampled at the middle of the cell: x 4 and z 7 are asked at 4.5 and 7.5.
        const float centre = GlobalTerrain().GetTerrainY(static_cast<float>(f.x) + 0.5f, f.level,
                                                         static_cast<float>(f.z) + 0.5f);
        // A terrain height of exactly -1 is taken as no terrain floor; then a floor object can
        // still make the answer true.
        bool floor = centre != -1.0f;
        ForLeadingFloors(f, [&](const abstractModel::CAbstractObject* object) {
            float y = 0;
            // Once a floor is known, the remaining objects are no longer asked. Only the result of
            // FloorYOf matters here, so y is dropped.
            floor = floor || (abstractModel::g_gameObjectClasses &&
                              abstractModel::g_gameObjectClasses->FloorYOf(object, 0, f.level, 0, y));
        });
        return pool->newBool(floor);
    }
    case kEnable:
        checkParamCount(1, args, id);
        LiveField().SetEnabled((*args)[0]->toBool());
        return pool->newNull();
    case kGetObjects:
        checkParamCount(0, args, id);
        return GetObjects();
    case kIsEnabled:
        checkParamCount(0, args, id);
        return pool->newBool(LiveField().IsEnabled());
    case kGetFlag:
        checkParamCount(0, args, id);
        return pool->newInt(LiveField().GetFlags());
    case kSetFlag: {
        checkParamCount(1, args, id);
        abstractModel::CField& f = LiveField();
        f.SetFlags((*args)[0]->toInt());
        // Runs after the new flags are stored, so that the links are updated from the field's new
        // state.
        abstractModel::UpdateFieldAndNeighbourLinks(f.x, f.level, f.z);
        return pool->newNull();
    }
    case kSetLinkCostIndex:
        checkParamCount(2, args, id);
        // A direction without a link is ignored silently, while an index out of range throws from
        // Link.
        if (abstractModel::CLink* link = Link((*args)[0]))
            link->SetType((*args)[1]->toInt());
        return pool->newNull();
    case kSetLinkFlag:
        checkParamCount(2, args, id);
        if (abstractModel::CLink* link = Link((*args)[0]))
            link->SetFlags((*args)[1]->toInt());
        return pool->newNull();
    case kGetLinkCostIndex: {
        checkParamCount(1, args, id);
        const abstractModel::CLink* link = Link((*args)[0]);
        // Here -1 stands for a direction without a link, so a script can ask for any valid index
        // without an error.
        return pool->newInt(link ? link->GetType() : -1);
    }
    case kGetLinkFlag: {
        checkParamCount(1, args, id);
        const abstractModel::CLink* link = Link((*args)[0]);
        return pool->newInt(link ? link->GetFlags() : -1);
    }
    default:
        return scripts::CScriptObject::invoke(id, args);
    }
}

void CFieldWrapper::registerMethods() {
    registerMethod("setvisibility", kSetVisibility);
    registerMethod("getvisibility", kGetVisibility);
    registerMethod("getposition", kGetPosition);
    registerMethod("addobject", kAddObject);
    registerMethod("findobject", kFindObject);
    registerMethod("getrects", kGetRects);
    registerMethod("removeobject", kRemoveObject);
    registerMethod("addrect", kAddRect);
    registerMethod("deleterect", kDeleteRect);
    registerMethod("getfloory", kGetFloorY);
    registerMethod("enable", kEnable);
    registerMethod("getobjects", kGetObjects);
    registerMethod("isenabled", kIsEnabled);
    registerMethod("getflag", kGetFlag);
    registerMethod("setflag", kSetFlag);
    registerMethod("setlinkcostindex", kSetLinkCostIndex);
    registerMethod("setlinkflag", kSetLinkFlag);
    registerMethod("getlinkcostindex", kGetLinkCostIndex);
    registerMethod("getlinkflag", kGetLinkFlag);
    registerMethod("hasfloor", kHasFloor);
    // The base class adds its own methods too; invoke passes their ids on in its default case.
    scripts::CScriptObject::registerMethods();
}

} // namespace game
