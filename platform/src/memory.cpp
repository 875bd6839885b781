/*
 * Hands out memory blocks behind handles instead of bare pointers. A handle encodes a slot in one
 * shared table, and functions given a handle look that slot up under the heap's mutex, so growth
 * can move the bytes while the handle stays the same. GlobalLock turns a handle into an address
 * and counts the lock, which GlobalReAlloc checks before it moves a block. A separate countdown
 * makes a chosen allocation fail, here and in CMemFile's growth.
 */
#include "plat/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <cstdint>
#include <new>
#include <vector>

namespace {

// A null data pointer marks the slot as free. Zero-sized blocks still have an address, so they
// count as live.
struct Block {
    BYTE* data = nullptr;
    size_t size = 0;
    UINT flags = 0;
    UINT locks = 0;
};

// Ids start high enough that a handle is never mistaken for a small integer
// and stay far below 2^31, so they fit every 32-bit field. A handle's id is
// kFirstId plus its slot; freed slots are reused.
constexpr DWORD kFirstId = 0x10000;
constexpr size_t kMaxSlots = 0x7FFF0000u - kFirstId;

struct GlobalHeap {
    std::mutex mutex;
    std::vector<Block> slots;
    std::vector<DWORD> freeSlots;
    size_t live = 0;

    // The caller must hold the mutex and drop the pointer before releasing it, since a new slot
    // can reallocate the vector.
    Block* Find(HGLOBAL h)
    {
        DWORD id = plat::HandleId(h);
        // The lower bound is tested first because the unsigned subtraction would wrap for smaller
        // ids.
        if (id < kFirstId || id - kFirstId >= slots.size())
            return nullptr;
        Block& b = slots[id - kFirstId];
        return b.data ? &b : nullptr;
    }
};

GlobalHeap& Heap()
{
    static GlobalHeap heap;
    return heap;
}

std::atomic<int> g_failCountdown{0};

// Every block gets at least one byte, so each has its own address.
BYTE* AllocBytes(size_t n, bool zero)
{
    size_t real = n ? n : 1;
    return static_cast<BYTE*>(zero ? std::calloc(real, 1) : std::malloc(real));
}

void FreeBytes(BYTE* data) { std::free(data); }

} // namespace

namespace plat {

// With n at 3, two allocations succeed and the third fails; zero or a negative n turns the
// countdown off.
void FailAllocationAfter(int n) { g_failCountdown.store(n < 0 ? 0 : n); }

bool AllocationShouldFail()
{
    int v = g_failCountdown.load();
    while (v > 0) {
        // A failed exchange reloads v, so concurrent callers each take their own step and just one
        // sees the count go from 1 to 0.
        if (g_failCountdown.compare_exchange_weak(v, v - 1))
            return v == 1;
    }
    return false;
}

size_t GlobalBlockCount()
{
    GlobalHeap& h = Heap();
    std::lock_guard lock(h.mutex);
    return h.live;
}

} // namespace plat

HGLOBAL GlobalAlloc(UINT uFlags, size_t dwBytes)
{
    if (plat::AllocationShouldFail())
        return nullptr;
    BYTE* data = AllocBytes(dwBytes, (uFlags & GMEM_ZEROINIT) != 0);
    if (!data)
        return nullptr;
    GlobalHeap& h = Heap();
    std::lock_guard lock(h.mutex);
    size_t slot;
    if (!h.freeSlots.empty()) {
        slot = h.freeSlots.back();
        h.freeSlots.pop_back();
    } else if (h.slots.size() < kMaxSlots) {
        // The new block is not in the table yet, so it has to be freed here if the table cannot
        // grow.
        try {
            h.slots.emplace_back();
        } catch (const std::bad_alloc&) {
            FreeBytes(data);
            return nullptr;
        }
        slot = h.slots.size() - 1;
    } else {
        FreeBytes(data);
        return nullptr;
    }
    DWORD id = DWORD(kFirstId + slot);
    h.slots[slot] = Block{data, dwBytes, uFlags, 0};
    ++h.live;
    return plat::MakeHandle<HGLOBAL>(id);
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, size_t dwBytes, UINT uFlags)
{
    GlobalHeap& h = Heap();
    std::lock_guard lock(h.mutex);
    Block* b = h.Find(hMem);
    if (!b)
        return nullptr;
    // A modify request changes flags alone; dwBytes is ignored.
    if (uFlags & GMEM_MODIFY) {
        b->flags = (b->flags & ~(GMEM_MOVEABLE | GMEM_DISCARDABLE)) | (uFlags & (GMEM_MOVEABLE | GMEM_DISCARDABLE));
        return hMem;
    }
    if (dwBytes <= b->size) {
        // Shrinking keeps the address.
        b->size = dwBytes;
        return hMem;
    }
    // A locked block may have its address in use, so it moves only if the caller passes
    // GMEM_MOVEABLE.
    if (b->locks > 0 && !(uFlags & GMEM_MOVEABLE))
        return nullptr;
    if (plat::AllocationShouldFail())
        return nullptr;
    BYTE* data = AllocBytes(dwBytes, false);
    if (!data)
        return nullptr;
    std::memcpy(data, b->data, b->size);
    // Zeroing starts at the current size. Growing from 40 to 80 bytes clears bytes 40 to 79, even
    // if the block was once larger.
    if (uFlags & GMEM_ZEROINIT)
        std::memset(data + b->size, 0, dwBytes - b->size);
    FreeBytes(b->data);
    b->data = data;
    b->size = dwBytes;
    return hMem;
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    GlobalHeap& h = Heap();
    std::lock_guard lock(h.mutex);
    Block* b = h.Find(hMem);
    if (!b)
        return nullptr;
    // The count stops at 255 so that it fits the low byte GlobalFlags returns.
    if (b->locks < 0xFF)
        ++b->locks;
    return b->data;
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    GlobalHeap& h = Heap();
    std::lock_guard lock(h.mutex);
    Block* b = h.Find(hMem);
    if (!b || b->locks == 0)
        return FALSE;
    // After two locks, the first unlock returns TRUE and the second FALSE, because the block is
    // then unlocked.
    return --b->locks > 0;
}

size_t GlobalSize(HGLOBAL hMem)
{
    GlobalHeap& h = Heap();
    std::lock_guard lock(h.mutex);
    Block* b = h.Find(hMem);
    return b ? b->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    GlobalHeap& h = Heap();
    std::lock_guard lock(h.mutex);
    Block* b = h.Find(hMem);
    // Success is reported as null, so an unknown handle comes back unchanged. The lock count does
    // not hold up a free.
    if (!b)
        return hMem;
    FreeBytes(b->data);
    *b = Block{};
    h.freeSlots.push_back(plat::HandleId(hMem) - kFirstId);
    --h.live;
    return nullptr;
}

HGLOBAL GlobalHandle(LPCVOID pMem)
{
    // Free slots hold null data, so without this test a null pointer would match one of them.
    if (!pMem)
        return nullptr;
    GlobalHeap& h = Heap();
    std::lock_guard lock(h.mutex);
    // Rarely used: a scan keeps the hot paths free of a second table.
    for (size_t i = 0; i < h.slots.size(); ++i)
        if (h.slots[i].data == pMem)
            return plat::MakeHandle<HGLOBAL>(DWORD(kFirstId + i));
    return nullptr;
}

UINT GlobalFlags(HGLOBAL hMem)
{
    GlobalHeap& h = Heap();
    std::lock_guard lock(h.mutex);
    Block* b = h.Find(hMem);
    if (!b)
        return 0x8000; // GMEM_INVALID_HANDLE
    // A discardable block locked twice gives 0x0102.
    return (b->locks & 0xFF) | (b->flags & GMEM_DISCARDABLE ? 0x0100 : 0);
}
