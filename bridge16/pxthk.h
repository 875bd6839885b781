// What the 16-bit bridge and its 16-bit partner agree on: the names the
// connection uses and the consistency value of their thunk data.
#pragma once

#include "plat/types.h"

namespace pxthk {

inline constexpr DWORD kConsistency = 0x6C3B81D4;
// The partner's thunk data, as it exports it.
inline constexpr const char* kThunkData16 = "thk_ThunkData16";
inline constexpr const char* kPartnerDll = "pxthk16.DLL";
inline constexpr const char* kBridgeDll = "pxthk32.DLL";
// The partner's functions are numbered 0 .. kFunctions - 1.
inline constexpr UINT kFunctions = 81;

} // namespace pxthk
