// Flat thunks: a 32-bit library handing its calls to a 16-bit partner library.
//
// The 32-bit side keeps a THUNKDATA32 and connects it from its entry point
// (plat/module.h) with ThunkConnect32. The partner exports a THUNKDATA16 under
// a name both sides agree on; both carry the signature "LS01" and one
// consistency value, which must match. The partner is found beside the 32-bit
// library, without regard to case, its platform name ("pxthk16.DLL") standing
// for the shared library "libpxthk16.so".
//
// A call: the 32-bit side lays out the 16-bit argument frame (below) and calls
// the partner's function number n through the entry point that the connection
// put in its thunk data. Pointers travel as 16:16 addresses: SMapLS maps a flat
// pointer to a selector of its own for the duration of the call, SUnMapLS
// releases it, and the 16-bit side reaches the memory through MapSL. Window
// handles travel as 16-bit values (WOWHandle16/WOWHandle32).
//
// Threads: every function may be called from any thread. Connecting and
// disconnecting belong to the library's entry point.
#pragma once

#include <cstdint>

#include "plat/types.h"

// A function of the 16-bit side. pbArgs holds the arguments in the order of
// the call, the first at the lowest address: each 16-bit value in 2 bytes,
// each 32-bit value and each 16:16 address in 4, little-endian, nothing
// between them. The result is DX:AX (DX the high word); a 16-bit result is AX.
using THUNK16PROC = DWORD (*)(const BYTE* pbArgs, UINT cbArgs);

inline constexpr char THUNK_SIGNATURE[4] = {'L', 'S', '0', '1'};

// The 16-bit side's thunk data, exported by name.
struct THUNKDATA16 {
    char szSignature[4];              // "LS01"
    DWORD dwConsistency;              // equal to the 32-bit side's
    const THUNK16PROC* pTargetTable;  // the functions by number
    DWORD cTargets;                   // how many the table holds
    DWORD dwReserved;
};
static_assert(sizeof(THUNKDATA16) == 24);
static_assert(offsetof(THUNKDATA16, dwConsistency) == 4);

struct THUNKDATA32;
using THUNKENTRY = DWORD (*)(THUNKDATA32* pData, UINT uFunc, const BYTE* pbArgs, UINT cbArgs);

// The 32-bit side's thunk data. The library fills the first three fields;
// ThunkConnect32 fills the rest when it connects and clears them when it
// disconnects.
struct THUNKDATA32 {
    char szSignature[4];              // "LS01"
    DWORD dwConsistency;              // equal to the partner's
    DWORD cTargets;                   // the function numbers the library calls: 0 .. cTargets - 1
    DWORD dwReserved;
    THUNKENTRY pfnEntry;              // every call goes through it; NULL while not connected
    const THUNK16PROC* pTargetTable;  // the partner's functions
    HMODULE hPartner;                 // the partner library
};
static_assert(sizeof(THUNKDATA32) == 40);
static_assert(offsetof(THUNKDATA32, pfnEntry) == 16);

// On DLL_PROCESS_ATTACH: loads the partner pszDll16 from the folder of hInst32
// (the library pszDll32 calling), finds its thunk data pszThunkData16Name and
// connects pThunkData32 to it. FALSE, with the partner unloaded again, when the
// partner is missing, either signature is not "LS01", the consistency values
// differ, or the partner's table has fewer functions than cTargets or an empty
// one among them. On DLL_PROCESS_DETACH: disconnects and frees the partner
// (TRUE). On the thread notifications: whether the data is connected.
BOOL ThunkConnect32(THUNKDATA32* pThunkData32, LPCSTR pszThunkData16Name, LPCSTR pszDll16, LPCSTR pszDll32,
                    HINSTANCE hInst32, DWORD dwReason);

// A 16:16 address (selector in the high word, offset 0) for the flat pointer
// p, valid until SUnMapLS; 0 for NULL and when every selector is in use.
DWORD SMapLS(LPCVOID p);
// Releases the selector of a 16:16 address from SMapLS; 0 and unknown
// addresses are ignored.
void SUnMapLS(DWORD dwSegPtr);
// The flat pointer of a live 16:16 address (selector base plus offset); NULL
// for 0 and for a selector not mapped.
LPVOID MapSL(DWORD dwSegPtr);

// The services a thunk calls on its own argument frame: the arguments of the
// 32-bit call as its caller passed them, the first at offset 8 from the frame
// base and each further one 4 bytes on, as on the 32-bit stack.
// SMapLS_IP_EBP_n replaces the flat pointer at offset n with its 16:16 address
// (0 when it cannot be mapped); SUnMapLS_IP_EBP_n releases the 16:16 address
// found there. One pair per pointer argument.
struct THUNK_EBP_FRAME {
    uintptr_t args[9]; // offsets 8, 12, ..., 40
};
#define PLAT_THUNK_EBP_OFFSETS(X) X(8) X(12) X(16) X(20) X(24) X(28) X(32) X(36) X(40)
#define PLAT_DECLARE_SMAPLS(n)                     \
    void SMapLS_IP_EBP_##n(THUNK_EBP_FRAME* pFrame); \
    void SUnMapLS_IP_EBP_##n(THUNK_EBP_FRAME* pFrame);
PLAT_THUNK_EBP_OFFSETS(PLAT_DECLARE_SMAPLS)
#undef PLAT_DECLARE_SMAPLS

// Window handles are ids beyond 16 bits here, where the 16-bit side expects
// a 16-bit handle: each window that crosses gets a 16-bit alias of its own,
// the same for the life of the process. 0 for NULL and when no alias is left.
enum WOW_HANDLE_TYPE { WOW_TYPE_HWND = 0 };
WORD WOWHandle16(HWND hWnd, WOW_HANDLE_TYPE type);
// The window of an alias; NULL for 0 and for a value no window was given.
HWND WOWHandle32(WORD wHandle, WOW_HANDLE_TYPE type);

namespace plat::test {
// How many 16:16 addresses are mapped now.
int MappedSelectorCount();
} // namespace plat::test
