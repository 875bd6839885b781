#include "plat/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

struct Block {
    BYTE* data;
    size_t size;
    UINT flags;
    UINT locks;
};

// Ids start high enough that a handle is never mistaken for a small integer,
// and stay below 2^31 so they fit every 32-bit field.
constexpr DWORD kFirstId = 0x10000;

struct GlobalHeap {
    std::mutex mutex;
    std::unordered_map<DWORD, Block> blocks;
    std::unordered_map<const void*, DWORD> byAddress;
    DWORD nextId = kFirstId;

    DWORD NewId()
    {
        for (;;) {
            DWORD id = nextId++;
            if (nextId >= 0x7FFFFFF0u)
                nextId = kFirstId;
            if (!blocks.count(id))
                return id;
        }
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

} // namespace

namespace plat {

void FailAllocationAfter(int n) { g_failCountdown.store(n < 0 ? 0 : n); }

bool AllocationShouldFail()
{
    int v = g_failCountdown.load();
    while (v > 0) {
        if (g_failCountdown.compare_exchange_weak(v, v - 1))
            return v == 1;
    }
    return false;
}

size_t GlobalBlockCount()
{
    GlobalHeap& h = Heap();
    std::lock_guard lock(h.mutex);
    return h.blocks.size();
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
    DWORD id = h.NewId();
    h.blocks.emplace(id, Block{data, dwBytes, uFlags, 0});
    h.byAddress.emplace(data, id);
    return plat::MakeHandle<HGLOBAL>(id);
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, size_t dwBytes, UINT uFlags)
{
    GlobalHeap& h = Heap();
    std::lock_guard lock(h.mutex);
    auto it = h.blocks.find(plat::HandleId(hMem));
    if (it == h.blocks.end())
        return nullptr;
    Block& b = it->second;
    if (uFlags & GMEM_MODIFY) {
        b.flags = (b.flags & ~(GMEM_MOVEABLE | GMEM_DISCARDABLE)) | (uFlags & (GMEM_MOVEABLE | GMEM_DISCARDABLE));
        return hMem;
    }
    if (dwBytes <= b.size) {
        // Shrinking keeps the address.
        b.size = dwBytes;
        return hMem;
    }
    if (b.locks > 0 && !(uFlags & GMEM_MOVEABLE))
        return nullptr;
    if (plat::AllocationShouldFail())
        return nullptr;
    BYTE* data = AllocBytes(dwBytes, false);
    if (!data)
        return nullptr;
    std::memcpy(data, b.data, b.size);
    if (uFlags & GMEM_ZEROINIT)
        std::memset(data + b.size, 0, dwBytes - b.size);
    h.byAddress.erase(b.data);
    std::free(b.data);
    b.data = data;
    b.size = dwBytes;
    h.byAddress.emplace(data, it->first);
    return hMem;
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    GlobalHeap& h = Heap();
    std::lock_guard lock(h.mutex);
    auto it = h.blocks.find(plat::HandleId(hMem));
    if (it == h.blocks.end())
        return nullptr;
    if (it->second.locks < 0xFF)
        ++it->second.locks;
    return it->second.data;
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    GlobalHeap& h = Heap();
    std::lock_guard lock(h.mutex);
    auto it = h.blocks.find(plat::HandleId(hMem));
    if (it == h.blocks.end() || it->second.locks == 0)
        return FALSE;
    return --it->second.locks > 0;
}

size_t GlobalSize(HGLOBAL hMem)
{
    GlobalHeap& h = Heap();
    std::lock_guard lock(h.mutex);
    auto it = h.blocks.find(plat::HandleId(hMem));
    return it == h.blocks.end() ? 0 : it->second.size;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    GlobalHeap& h = Heap();
    std::lock_guard lock(h.mutex);
    auto it = h.blocks.find(plat::HandleId(hMem));
    if (it == h.blocks.end())
        return hMem;
    h.byAddress.erase(it->second.data);
    std::free(it->second.data);
    h.blocks.erase(it);
    return nullptr;
}

HGLOBAL GlobalHandle(LPCVOID pMem)
{
    GlobalHeap& h = Heap();
    std::lock_guard lock(h.mutex);
    auto it = h.byAddress.find(pMem);
    return it == h.byAddress.end() ? nullptr : plat::MakeHandle<HGLOBAL>(it->second);
}

UINT GlobalFlags(HGLOBAL hMem)
{
    GlobalHeap& h = Heap();
    std::lock_guard lock(h.mutex);
    auto it = h.blocks.find(plat::HandleId(hMem));
    if (it == h.blocks.end())
        return 0x8000; // GMEM_INVALID_HANDLE
    return (it->second.locks & 0xFF) | (it->second.flags & GMEM_DISCARDABLE ? 0x0100 : 0);
}
