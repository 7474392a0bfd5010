#pragma once
// Failures of the script-driven sprite state machines.
#include "core/exceptions.h"

namespace States {

class CException : public COurException {
public:
    using COurException::COurException;
};

} // namespace States
