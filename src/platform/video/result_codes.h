/*
 * Holds status codes as signed 32-bit numbers whose sign alone tells failure from success, so
 * callers test them with Failed or Succeeded and not by comparing with S_OK.
 */
#pragma once
// The result codes of the video layer. They keep the numbers the engine's log lines and callers
// know them by.
#include <cstdint>

namespace plat::video {

using HRESULT = std::int32_t;

// The top bit of the code becomes the sign: 0x80004005 turns into -2147467259, a failure, while
// 0x00040103 stays 262403, a success.
constexpr HRESULT MakeResult(std::uint32_t code) {
    return static_cast<HRESULT>(code);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_ABORT = MakeResult(0x80004004u);
constexpr HRESULT E_FAIL = MakeResult(0x80004005u);
constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeResult(0x80004003u);
constexpr HRESULT E_UNEXPECTED = MakeResult(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057u);
constexpr HRESULT VFW_S_NO_MORE_ITEMS = MakeResult(0x00040103u);
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = MakeResult(0x00040237u);
constexpr HRESULT VFW_E_NOT_CONNECTED = MakeResult(0x80040209u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = MakeResult(0x80040217u);
constexpr HRESULT VFW_E_WRONG_STATE = MakeResult(0x80040227u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeResult(0x8004022Au);
constexpr HRESULT VFW_E_NO_TRANSPORT = MakeResult(0x8004022Bu);
constexpr HRESULT VFW_E_TIMEOUT = MakeResult(0x8004022Eu);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = MakeResult(0x80040265u);
constexpr HRESULT VFW_E_NOT_FOUND = MakeResult(0x80040216u);
constexpr HRESULT VFW_E_DUPLICATE_NAME = MakeResult(0x8004024Cu);

inline bool Failed(HRESULT hr) {
    return hr < 0;
}
// True for S_FALSE and the VFW_S codes as well; a caller that needs plain S_OK has to compare for
// it.
inline bool Succeeded(HRESULT hr) {
    return hr >= 0;
}

// Graph events.
constexpr long EC_COMPLETE = 1;

} // namespace plat::video
