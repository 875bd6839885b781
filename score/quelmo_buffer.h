// The owned buffers of the score elements.
//
// A buffer is replaced whole, never grown in place: first the new size, then
// the data. Heap blocks come from new[]; global blocks are shareable global
// memory kept locked while they exist. Text blocks carry one zero byte past
// their recorded size, so a text is terminated whatever was stored in it.
#pragma once

#include "plat/memory.h"
#include "plat/types.h"

namespace quelmo {

// Size limit of a single buffer: what an int size field can describe.
inline constexpr int kMaxBufferSize = 0x7FFFFFF0;

// Replaces the block by nNewSize zeroed bytes (none for 0). FALSE for a
// negative size, which leaves the block as it was. Throws CMemoryException.
BOOL SetHeapBlock(LPSTR& p, int& nSize, int nNewSize);
void FreeHeapBlock(LPSTR& p, int& nSize);

BOOL SetGlobalBlockRaw(HGLOBAL& h, void*& p, int& nSize, int nNewSize, bool bText);
void FreeGlobalBlockRaw(HGLOBAL& h, void*& p, int& nSize);

template <class P>
BOOL SetGlobalBlock(HGLOBAL& h, P*& p, int& nSize, int nNewSize, bool bText = false)
{
    void* pv = p;
    BOOL b = SetGlobalBlockRaw(h, pv, nSize, nNewSize, bText);
    p = static_cast<P*>(pv);
    return b;
}

template <class P>
void FreeGlobalBlock(HGLOBAL& h, P*& p, int& nSize)
{
    void* pv = p;
    FreeGlobalBlockRaw(h, pv, nSize);
    p = nullptr;
}

// Takes over a global block that someone else allocated (a converted
// picture): locks it and frees the old one.
void AdoptGlobalBlock(HGLOBAL& h, LPBYTE& p, int& nSize, HGLOBAL hNew, int nNewSize);

} // namespace quelmo
