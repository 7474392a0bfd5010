// The fog of war cleared over the fields a unit sees, and the objects on them revealed: fully,
// or at night down to a density that grows with the distance from the observer.
#include "renderer/graphic.h"
#include "scripts/scripts.h"
#include "services/game_command_table.h"
#include "world/world.h"

#include <cmath>

namespace game {

using scripts::CValue;
using scripts::ValueList;

namespace {

// The world-object types of particle systems, and those above which objects hide in the fog.
bool IsParticleSystemType(int type) {
    return type == 13 || type == 14 || type == 15 || type == 18;
}
constexpr int kLastUnhiddenType = 99;

// How fogged the cell is: 0 clear, 1 fully fogged; 0 without fog of war.
float Density(const abstractModel::CField& field) {
    if (!graphic::g_fogOfWar)
        return 0;
    return 1.0f - graphic::g_fogOfWar->GetFogDensity(static_cast<std::uint32_t>(field.x),
                                                     static_cast<std::uint32_t>(field.level),
                                                     static_cast<std::uint32_t>(field.z));
}

void SetDensity(const abstractModel::CField& field, float density) {
    if (graphic::g_fogOfWar)
        graphic::g_fogOfWar->SetFogDensity(static_cast<std::uint32_t>(field.x),
                                           static_cast<std::uint32_t>(field.level),
                                           static_cast<std::uint32_t>(field.z), density);
}

// Handles the objects by type: 13, 14, 15 and 18 have their particle system enabled, types from
// 100 up are made visible and updated, and the rest, such as 50, are left alone. A field without
// an object list is skipped.
void Reveal(const abstractModel::CField& field) {
    const std::vector<abstractModel::CAbstractObject*>* objects = field.GetObjects();
    if (!objects)
        return;
    // Revealing runs script code, which may change the field's list: walk a copy.
    const std::vector<abstractModel::CAbstractObject*> standing = *objects;
    for (abstractModel::CAbstractObject* object : standing) {
        // Tested first because these types lie below 100 and would otherwise be left alone.
        if (IsParticleSystemType(object->type)) {
            if (abstractModel::g_gameObjectClasses)
                abstractModel::g_gameObjectClasses->EnableParticleSystem(object);
        } else if (object->type > kLastUnhiddenType) {
            object->setProperty("visible", scripts::g_valuePool->newBool(true));
            // Called after "visible" is set, so the object updates in its new state; the result is
            // dropped.
            ValueList none;
            scripts::ValueHolder ignored(object->invokeByName("update", &none));
        }
    }
}

// A null object fails the cast too and gives the same error. The result refers to the argument's
// own list, not to a copy.
scripts::CVector& FieldList(CValue* value, const char* command) {
    auto* fields = dynamic_cast<scripts::CVector*>(value->toObject());
    if (!fields)
        throw scripts::CScriptException(std::string("Invalid object type in ") + command +
                                        ", expected CVector.");
    return *fields;
}

// Calls the step with every field of the list that a field wrapper holds.
template <typename Step> void ForEachField(const scripts::CVector& fields, Step step) {
    // The size is read again on each pass, so a list that changes while the step runs script code
    // is followed to its current end.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        scripts::ValueHolder element(fields.get(static_cast<int>(i)));
        // Elements that are no objects, objects of another class and wrappers without a field are
        // passed over without an error.
        if (element->getType() != scripts::VT_OBJECT)
            continue;
        auto* wrapper = dynamic_cast<CFieldWrapper*>(element->toObject());
        abstractModel::CField* field = wrapper ? wrapper->GetField() : nullptr;
        if (field)
            step(*field);
    }
}

CValue* CheckVisionInternal(ValueList* args) {
    // The model argument is only checked for its class; the work below uses the list and the flag.
    if (!dynamic_cast<CModel*>((*args)[0]->toObject()))
        throw scripts::CScriptException("Invalid object type in checkVisionInternal, expected CModel.");
    const scripts::CVector& fields = FieldList((*args)[1], "checkVisionInternal");
    const bool reveal = (*args)[2]->toBool();
    ForEachField(fields, [reveal](abstractModel::CField& field) {
        // Without fog of war the density reads 0, so the field is neither revealed nor written.
        if (Density(field) == 0)
            return;
        if (reveal)
            Reveal(field);
        SetDensity(field, 0);
    });
    return nullptr;
}

CValue* CheckVisionInternalNightE(ValueList* args) {
    scripts::CScriptObject* observer = (*args)[0]->toObject();
    if (!observer)
        throw scripts::CScriptException(
            "Invalid object type in checkVisionInternalNightE, expected an observer.");
    const scripts::CVector& fields = FieldList((*args)[1], "checkVisionInternalNightE");
    const float range = (*args)[2]->toFloat();
    const float darkness = (*args)[3]->toFloat();
    const bool reveal = (*args)[4]->toBool();
    scripts::ValueHolder x(observer->getProperty("x"));
    scripts::ValueHolder y(observer->getProperty("y"));
    scripts::ValueHolder z(observer->getProperty("z"));
    const float ox = static_cast<float>(x->toInt());
    // Halved as an integer before the conversion, so y values 4 and 5 both give level 2.
    const float oy = static_cast<float>(y->toInt() / 2);
    const float oz = static_cast<float>(z->toInt());
    // The slope of the density over distance: 0 at the observer and darkness - 0.015 at the range.
    // With darkness 0.815 and range 10 it is 0.08, so the limit for a field 5 away is 0.4.
    const float k = (darkness - 0.015f) / range;
    ForEachField(fields, [&](abstractModel::CField& field) {
        const float d = Density(field);
        // Goes by the density read before this step changes it, whatever the distance: at darkness
        // 0.8 with reveal set, a field at 0.8 is revealed and one at 0.79 is not.
        if (darkness - 0.005f < d && reveal)
            Reveal(field);
        const float dx = static_cast<float>(field.x) - ox, dy = static_cast<float>(field.level) - oy,
                    dz = static_cast<float>(field.z) - oz;
        // Levels weigh as much as columns in the distance, and past the range the value goes on
        // rising.
        const float s = k * std::sqrt(dx * dx + dy * dy + dz * dz);
        // A field never becomes darker.
        if (d > s)
            SetDensity(field, s);
    });
    return nullptr;
}

const GameCommand kCommands[] = {
    {"checkVisionInternal", CMD_CHECK_VISION_INTERNAL, 3, &CheckVisionInternal},
    {"checkVisionInternalNightE", CMD_CHECK_VISION_INTERNAL_NIGHT_E, 5, &CheckVisionInternalNightE},
};

} // namespace

std::span<const GameCommand> VisionCommands() {
    return kCommands;
}

} // namespace game
