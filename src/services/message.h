#pragma once
// One message of the message server: a script map with a 16-bit message type, which is not one
// of the map's entries.
#include "scripts/scripts.h"

#include <cstdint>

namespace server {

class CMessage : public scripts::CMap {
public:
    explicit CMessage(std::uint16_t type) : m_type(type) {}
    const char* GetClassName() const override { return "server::CMessage"; }
    ~CMessage() override = default;

    std::uint16_t getType() const { return m_type; }

private:
    std::uint16_t m_type;
};

} // namespace server
