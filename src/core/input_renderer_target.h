#pragma once
// What the mouse device needs of the renderer: whether it is active, and where to show the
// cursor. The renderer plugs itself in when it is created and out when it goes away.
#include <cstdint>

class CInputRendererTarget {
public:
    virtual bool IsActive() = 0;
    virtual void SetCursorPosition(std::int32_t x, std::int32_t y) = 0;

protected:
    ~CInputRendererTarget() = default;
};

// The renderer, or null while there is none.
extern CInputRendererTarget* g_inputRendererTarget;
