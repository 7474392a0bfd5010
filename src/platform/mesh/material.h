#pragma once
// A material as the mesh files carry it: the device's material record and the texture file name
// written beside it (empty when there is none).
#include <string>

#include "platform/gfx/types.h"

namespace plat::mesh {

using gfx::ColorValue;
using gfx::Material;

struct ExtendedMaterial {
    Material material;
    std::string textureFilename;
    bool operator==(const ExtendedMaterial&) const = default;
};

} // namespace plat::mesh
