/*
 * Converts between script objects and plain vectors: reading goes by property name, so the class
 * of the object does not matter, and writing makes a new C3DVector in a pooled value.
 */
#include "services/vector_properties.h"

#include "scripts/script_exception.h"
#include "scripts/value_pool.h"
#include "scripts/vector_3d.h"

namespace game {

bool ReadVectorProperties(const scripts::CScriptObject* object, float out[3]) {
    static constexpr const char* kNames[3] = {"x", "y", "z"};
    if (!object)
        return false;
    // All names are checked in a pass of their own, so out is left unwritten when the answer is
    // false.
    for (const char* name : kNames)
        if (!object->hasProperty(name))
            return false;
    for (int i = 0; i < 3; ++i) {
        scripts::ValueHolder value(object->getProperty(kNames[i]));
        out[i] = value->toFloat();
    }
    return true;
}

plat::math::Vector3 ReadVectorArgument(const scripts::CScriptObject* object, const std::string& what) {
    float v[3];
    if (!ReadVectorProperties(object, v))
        throw scripts::CScriptException("Invalid type of input object: " + what);
    return {v[0], v[1], v[2]};
}

scripts::CValue* NewVectorValue(const plat::math::Vector3& v) {
    return scripts::g_valuePool->newObject(new scripts::C3DVector(v.x, v.y, v.z));
}

} // namespace game
