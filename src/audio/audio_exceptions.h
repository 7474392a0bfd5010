#pragma once
// The errors of the audio subsystem.
#include "core/core.h"

namespace Audio {

class CException : public COurException {
public:
    using COurException::COurException;
};

// A file that is not in the cache yet.
class CMustLoadException : public CException {
public:
    using CException::CException;
};

class CSegmentStateNotFoundException : public CException {
public:
    using CException::CException;
};

// Music files that cannot be decoded.
class CVorbisException : public CException {
public:
    using CException::CException;
};

} // namespace Audio
