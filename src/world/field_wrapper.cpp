#include "world/field_wrapper.h"

#include "world/abstract_object.h"
#include "world/link_walkability.h"
#include "world/terrain.h"

#include <algorithm>

namespace game {

namespace {

enum MethodId {
    kSetVisibility = 1600001,
    kGetVisibility = 1600002,
    kGetPosition = 1600003,
    kAddObject = 1600004,
    kFindObject = 1600005,
    kRemoveObject = 1600007,
    kGetFloorY = 1600009,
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

abstractModel::CAbstractObject* WorldObject(const scripts::CValue* value) {
    return dynamic_cast<abstractModel::CAbstractObject*>(value->toObject());
}

} // namespace

float GetFieldFloorY(abstractModel::CField* field, float x, float z) {
    const float terrain = GlobalTerrain().GetFloorY(x, field->level, z);
    return std::max(2.0f * static_cast<float>(field->level), terrain);
}

CFieldWrapper::CFieldWrapper(abstractModel::CField* wrapped)
    : field(wrapped), m_lifetime(wrapped->model->Lifetime()), m_x(wrapped->x), m_level(wrapped->level),
      m_z(wrapped->z) {}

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
    if (i < 0 || i >= abstractModel::kLinkCount)
        throw scripts::CScriptException(
            FormatText("Invalid link index %d on field (%d, %d, %d)", i, f.x, f.level, f.z));
    return f.links[i];
}

scripts::CValue* CFieldWrapper::AddObject(scripts::ValueList* args) {
    abstractModel::CField& f = LiveField();
    abstractModel::CAbstractObject* object = WorldObject((*args)[0]);
    const int type = (*args)[1]->toInt();
    const int flags = (*args)[2]->toInt();
    if (!object)
        throw scripts::CScriptException(kImproperClass);
    // Flags first, so that a floor object goes to the front of the list.
    object->flags = flags;
    object->type = type;
    f.AddObject(object);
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
    const auto* objects = LiveField().GetObjects();
    if (!objects)
        return scripts::g_valuePool->newNull();
    auto* values = new scripts::ValueList();
    values->reserve(objects->size());
    for (abstractModel::CAbstractObject* object : *objects)
        values->push_back(scripts::g_valuePool->newObject(object));
    return scripts::g_valuePool->newList(new scripts::CListWrapper(values));
}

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
        return pool->newObject(new scripts::C3DVector(static_cast<float>(f.x), static_cast<float>(f.level),
                                                      static_cast<float>(f.z)));
    }
    case kAddObject:
        checkParamCount(3, args, id);
        return AddObject(args);
    case kFindObject: {
        checkParamCount(1, args, id);
        abstractModel::CAbstractObject* found = LiveField().FindObjectByType((*args)[0]->toInt());
        return found ? static_cast<scripts::CValue*>(pool->newObject(found)) : pool->newNull();
    }
    case kRemoveObject:
        checkParamCount(1, args, id);
        return RemoveObject(args);
    case kGetFloorY: {
        checkParamCount(2, args, id);
        abstractModel::CField& f = LiveField();
        const float x = (*args)[0]->toFloat(), z = (*args)[1]->toFloat();
        const float h = GlobalTerrain().GetFloorY(x, f.level, z);
        return pool->newFloat(h > -1.0f ? h : -1.0f);
    }
    case kHasFloor: {
        checkParamCount(0, args, id);
        abstractModel::CField& f = LiveField();
        const float centre = GlobalTerrain().GetTerrainY(static_cast<float>(f.x) + 0.5f, f.level,
                                                         static_cast<float>(f.z) + 0.5f);
        return pool->newBool(centre != -1.0f);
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
        return pool->newInt(LiveField().flags);
    case kSetFlag: {
        checkParamCount(1, args, id);
        abstractModel::CField& f = LiveField();
        f.flags = (*args)[0]->toInt();
        abstractModel::UpdateFieldAndNeighbourLinks(f.x, f.level, f.z);
        return pool->newNull();
    }
    case kSetLinkCostIndex:
        checkParamCount(2, args, id);
        if (abstractModel::CLink* link = Link((*args)[0]))
            link->SetType((*args)[1]->toInt());
        return pool->newNull();
    case kSetLinkFlag:
        checkParamCount(2, args, id);
        if (abstractModel::CLink* link = Link((*args)[0]))
            link->flags = (*args)[1]->toInt();
        return pool->newNull();
    case kGetLinkCostIndex: {
        checkParamCount(1, args, id);
        const abstractModel::CLink* link = Link((*args)[0]);
        return pool->newInt(link ? link->GetType() : -1);
    }
    case kGetLinkFlag: {
        checkParamCount(1, args, id);
        const abstractModel::CLink* link = Link((*args)[0]);
        return pool->newInt(link ? link->flags : -1);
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
    registerMethod("removeobject", kRemoveObject);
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
    scripts::CScriptObject::registerMethods();
}

} // namespace game
