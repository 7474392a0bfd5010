#pragma once
// Result codes of the mesh layer, with the platform's numbers (the renderer logs them with "%x").
#include <cstdint>

#include "platform/gfx/types.h"

namespace plat::mesh {

using HResult = gfx::HRESULT;

constexpr HResult kResultOk = 0;
constexpr HResult kResultInvalidCall = static_cast<HResult>(0x8876086Cu);
constexpr HResult kResultInvalidData = static_cast<HResult>(0x88760B59u);
constexpr HResult kResultOutOfMemory = static_cast<HResult>(0x8007000Eu);
constexpr HResult kResultFail = static_cast<HResult>(0x80004005u);

constexpr bool Succeeded(HResult r) {
    return r >= 0;
}
constexpr bool Failed(HResult r) {
    return r < 0;
}

} // namespace plat::mesh
