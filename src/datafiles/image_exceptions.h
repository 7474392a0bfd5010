#pragma once
// Failures of the in-memory images and the Targa reader and writer.
#include "core/exceptions.h"

namespace Image {

class CException : public COurException {
public:
    using COurException::COurException;
};

} // namespace Image
