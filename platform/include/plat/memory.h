// Global memory: blocks behind handles with lock counts.
//
// A block never moves while it lives, so a pointer from GlobalLock stays valid
// until the block is reallocated or freed. All functions are thread-safe: the
// MIDI manager's timer thread locks packet blocks that the UI thread owns.
#pragma once

#include "plat/types.h"

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_NOCOMPACT = 0x0010;
inline constexpr UINT GMEM_NODISCARD = 0x0020;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_MODIFY = 0x0080;
inline constexpr UINT GMEM_DISCARDABLE = 0x0100;
inline constexpr UINT GMEM_SHARE = 0x2000;
inline constexpr UINT GMEM_DDESHARE = 0x2000;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A new block of dwBytes (zeroed with GMEM_ZEROINIT), or NULL.
HGLOBAL GlobalAlloc(UINT uFlags, size_t dwBytes);
// Resizes a block; the handle stays. Without GMEM_MOVEABLE a locked block that
// must grow fails. With GMEM_MODIFY only the flags change.
HGLOBAL GlobalReAlloc(HGLOBAL hMem, size_t dwBytes, UINT uFlags);
// The block's address, counting one lock; NULL for an unknown handle.
LPVOID GlobalLock(HGLOBAL hMem);
// Drops one lock; TRUE while the block is still locked.
BOOL GlobalUnlock(HGLOBAL hMem);
// The block's size in bytes, 0 for an unknown handle.
size_t GlobalSize(HGLOBAL hMem);
// NULL on success, the handle when it is unknown.
HGLOBAL GlobalFree(HGLOBAL hMem);
// The handle of a block from its locked address, or NULL.
HGLOBAL GlobalHandle(LPCVOID pMem);
// The lock count in the low byte, as the platform reports it.
UINT GlobalFlags(HGLOBAL hMem);

namespace plat {

// Number of live global-memory blocks (for leak checks in tests).
size_t GlobalBlockCount();

// Allocation failure injection, shared by every allocator of the layer that
// reports out-of-memory (global memory, collections): the n-th allocation from
// now (1 = the next one) fails; 0 turns injection off.
void FailAllocationAfter(int n);
// Counts one allocation; TRUE when it is the one that must fail.
bool AllocationShouldFail();

} // namespace plat
