#pragma once
// What an animation is built for: one character, direction and state, and the parts to draw
// (dotted piece paths within the direction).
#include <string>
#include <vector>

namespace AnimStruct {

class CAnimationRequest {
public:
    std::string character;
    std::string direction;
    std::string state;
    std::vector<std::string> parts;
};

} // namespace AnimStruct
