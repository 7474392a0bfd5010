#pragma once
// Failures of the keyword trees, the animation descriptions and the sprite-sheet builder.
#include "core/exceptions.h"

namespace AnimStruct {

class CException : public COurException {
public:
    using COurException::COurException;
};

// Tells the sheet builder that a piece must be rebuilt; the message is the reason.
class CIncrementalCannotBeDone : public CException {
public:
    using CException::CException;
};

// A construct the tree reader does not support where it was found.
class CNotImplementedException : public COurException {
public:
    using COurException::COurException;
};

} // namespace AnimStruct
