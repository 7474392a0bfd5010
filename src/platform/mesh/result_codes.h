#pragma once
// Result codes of the mesh layer, with the platform's numbers (the renderer logs them with "%x").
#include <cstdint>

#include "platform/gfx/types.h"

namespace plat::mesh {

using HResult = gfx::HRESULT;

constexpr HResult kResultOk = gfx::S_OK;
constexpr HResult kResultInvalidCall = gfx::ERR_INVALIDCALL;
constexpr HResult kResultInvalidData = gfx::ERR_INVALIDDATA;
constexpr HResult kResultOutOfMemory = gfx::E_OUTOFMEMORY;
constexpr HResult kResultFail = gfx::E_FAIL;

constexpr bool Succeeded(HResult r) {
    return r >= 0;
}
constexpr bool Failed(HResult r) {
    return r < 0;
}

} // namespace plat::mesh
