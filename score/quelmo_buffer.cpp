/*
 * Replaces and frees the memory blocks that elements hold as a pointer, a size and, for global
 * memory, a handle. The new block is obtained, and locked if global, before the old one is
 * released, so a CMemoryException leaves the caller's fields as they were. Old contents are not
 * carried over.
 */
#include "score/quelmo_buffer.h"

#include <cstring>
#include <new>

#include "plat/exceptions.h"

namespace quelmo {

BOOL SetHeapBlock(LPSTR& p, int& nSize, int nNewSize)
{
    if (nNewSize < 0 || nNewSize > kMaxBufferSize)
        return FALSE;
    // Stays null for size 0, which turns the call into a plain release.
    LPSTR pNew = nullptr;
    if (nNewSize > 0) {
        if (plat::AllocationShouldFail())
            AfxThrowMemoryException();
        // One zero byte goes past the recorded size: a request for 10 allocates 11 and records 10.
        pNew = new (std::nothrow) char[size_t(nNewSize) + 1];
        if (!pNew)
            AfxThrowMemoryException();
        std::memset(pNew, 0, size_t(nNewSize) + 1);
    }
    delete[] p;
    p = pNew;
    nSize = nNewSize;
    return TRUE;
}

void FreeHeapBlock(LPSTR& p, int& nSize)
{
    delete[] p;
    p = nullptr;
    nSize = 0;
}

BOOL SetGlobalBlockRaw(HGLOBAL& h, void*& p, int& nSize, int nNewSize, bool bText)
{
    if (nNewSize < 0 || nNewSize > kMaxBufferSize)
        return FALSE;
    HGLOBAL hNew = nullptr;
    void* pNew = nullptr;
    if (nNewSize > 0) {
        // GHND memory is zeroed, so the extra byte of a text block is already its terminator.
        hNew = GlobalAlloc(GHND | GMEM_DDESHARE, size_t(nNewSize) + (bText ? 1 : 0));
        if (!hNew)
            AfxThrowMemoryException();
        pNew = GlobalLock(hNew);
        if (!pNew) {
            // No field holds the new handle yet, so it would leak if not freed before the throw.
            GlobalFree(hNew);
            AfxThrowMemoryException();
        }
    }
    FreeGlobalBlockRaw(h, p, nSize);
    h = hNew;
    p = pNew;
    nSize = nNewSize;
    return TRUE;
}

void FreeGlobalBlockRaw(HGLOBAL& h, void*& p, int& nSize)
{
    // The low byte of GlobalFlags is the lock count; it is brought down to zero before the block
    // is freed.
    if (h) {
        // The wave block is unlocked once it has been read; the others are not.
        while (GlobalFlags(h) & 0xFF)
            GlobalUnlock(h);
        GlobalFree(h);
    }
    h = nullptr;
    p = nullptr;
    nSize = 0;
}

// Ownership of hNew passes on the call: it is freed even when locking fails, so the caller must
// not free it. It must not be the block already in h, which is released here.
void AdoptGlobalBlock(HGLOBAL& h, LPBYTE& p, int& nSize, HGLOBAL hNew, int nNewSize)
{
    LPBYTE pNew = static_cast<LPBYTE>(GlobalLock(hNew));
    if (!pNew) {
        GlobalFree(hNew);
        AfxThrowMemoryException();
    }
    FreeGlobalBlock(h, p, nSize);
    h = hNew;
    p = pNew;
    nSize = nNewSize;
}

} // namespace quelmo
