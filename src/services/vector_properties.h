#pragma once
// Script objects read as vectors: any object with the properties "x", "y" and "z".
#include "platform/math/vector.h"
#include "scripts/script_object.h"

#include <string>

namespace game {

// False when the object (or a null one) lacks any of "x", "y", "z", tested before anything is
// read; otherwise the three components by float conversion.
bool ReadVectorProperties(const scripts::CScriptObject* object, float out[3]);

// The object as a vector, or the script error "Invalid type of input object: " + what.
plat::math::Vector3 ReadVectorArgument(const scripts::CScriptObject* object, const std::string& what);

// A new vector object in a new object value.
scripts::CValue* NewVectorValue(const plat::math::Vector3& v);

} // namespace game
