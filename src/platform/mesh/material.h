#pragma once
// A material as the mesh files carry it: the colours and power of the device's material record
// and the texture file name written beside it (empty when there is none).
#include <string>

namespace plat::mesh {

struct ColorValue {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const ColorValue&) const = default;
};

struct Material {
    ColorValue diffuse, ambient, specular, emissive;
    float power = 0;
    bool operator==(const Material&) const = default;
};

struct ExtendedMaterial {
    Material material;
    std::string textureFilename;
    bool operator==(const ExtendedMaterial&) const = default;
};

} // namespace plat::mesh
