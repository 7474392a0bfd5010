#pragma once
// Hands segment events (10 start, 11 end or abort, 12 loop) with their playback record to the
// event dispatcher, on the main thread.
#include "core/core.h"

#include <cstdint>

namespace Audio {

class CPlayback;

class CEventSender : public COurObject {
public:
    const char* GetClassName() const override { return "CEventSender"; }
    virtual void Send(std::uint32_t number, CPlayback* playback);
};

} // namespace Audio
