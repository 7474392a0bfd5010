/*
 * Simulates a filling disk through a global pointer to the newest fault; each fault remembers the
 * one before it, so they must be destroyed in reverse order.
 */
#include "platform/os/write_fault.h"

#include <cerrno>

namespace plat::os {

WriteFault* g_writeFault = nullptr;

WriteFault::WriteFault(int nth, Kind kind) : m_nth(nth), m_kind(kind), m_previous(g_writeFault) {
    g_writeFault = this;
}

WriteFault::~WriteFault() {
    g_writeFault = m_previous;
}

std::int64_t WriteFault::Admit(std::uint32_t count) {
    if (!m_full && ++m_writes >= m_nth) {
        m_full = true;
        // Half of a single byte would be zero, so a count of 1 fails outright below.
        if (m_kind == kShortWrite && count > 1)
            return count / 2;
    }
    if (!m_full)
        return count;
    errno = ENOSPC;
    return -1;
}

} // namespace plat::os
