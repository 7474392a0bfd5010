/*
 * Keeps a world object's side of its link to the fields it stands on, and lets scripts read and
 * change its type and flags and detach it. The set of fields mirrors the fields' own object lists:
 * Unregister asks each field to drop the object and expects the set to shrink as a result, while
 * removeField erases only this side. Script calls arrive in invoke under the numbers that
 * registerMethods ties to names.
 */
#include "world/abstract_object.h"

#include "world/model.h"
#include "world/visibility_rect.h"

namespace abstractModel {

namespace {

// Each number must appear both in registerMethods and in the switch of invoke; a number the switch
// lacks goes to the base class.
enum MethodId {
    kGetType = 50001,
    kGetFlags = 50002,
    kUnregister = 50003,
    kUnregisterRects = 50004,
    kSetType = 50005,
    kSetFlags = 50006,
};

} // namespace

CAbstractObject::~CAbstractObject() {
    // Normally empty, since every field holds a reference; a field left here forgets the entry
    // and gives back its reference without deleting the object again.
    for (CField* field : fields) {
        field->ForgetObject(this);
        release();
    }
    fields.clear();
}

void CAbstractObject::removeField(CField* field) {
    fields.erase(field);
}

void CAbstractObject::onFieldVisibilityChanged(float, CField*) {}

void CAbstractObject::onFieldEnabled(bool) {}

void CAbstractObject::Unregister() {
    while (!fields.empty()) {
        // Taken afresh each round, because removing the object changes the set and would upset a
        // running iterator.
        CField* field = *fields.begin();
        if (field->visibilityRects)
            field->visibilityRects->RemoveRectsOf(this);
        const std::size_t before = fields.size();
        field->RemoveObject(this);
        // A field whose list had lost the object would never shrink the set.
        if (fields.size() == before)
            fields.erase(field);
    }
}

// Drops only the visibility rectangles; the object stays on its fields, so the set can be walked
// directly.
void CAbstractObject::UnregisterRects() {
    for (CField* field : fields)
        if (field->visibilityRects)
            field->visibilityRects->RemoveRectsOf(this);
}

scripts::CValue* CAbstractObject::invoke(int id, scripts::ValueList* args) {
    scripts::CValuePool* pool = scripts::g_valuePool;
    switch (id) {
    case kGetType:
        checkParamCount(0, args, id);
        return pool->newInt(type);
    case kGetFlags:
        checkParamCount(0, args, id);
        return pool->newInt(flags);
    case kUnregister:
        checkParamCount(0, args, id);
        Unregister();
        return pool->newNull();
    case kUnregisterRects:
        checkParamCount(0, args, id);
        UnregisterRects();
        return pool->newNull();
    case kSetType:
        checkParamCount(1, args, id);
        type = (*args)[0]->toInt();
        return pool->newNull();
    case kSetFlags:
        checkParamCount(1, args, id);
        flags = (*args)[0]->toInt();
        return pool->newNull();
    default:
        return scripts::CScriptObject::invoke(id, args);
    }
}

void CAbstractObject::registerMethods() {
    registerMethod("gettype", kGetType);
    registerMethod("getflags", kGetFlags);
    registerMethod("unregister", kUnregister);
    registerMethod("unregisterrects", kUnregisterRects);
    registerMethod("settype", kSetType);
    registerMethod("setflags", kSetFlags);
    scripts::CScriptObject::registerMethods();
}

} // namespace abstractModel
