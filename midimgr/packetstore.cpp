/*
 * Keeps variable-length packets in a chain of locked global memory blocks addressed by raw
 * pointers. A sorted map of block tops turns a pointer back into its block number, and the bounds
 * checks, copies and walks rest on that lookup. Adding a block writes its number into the last
 * block's link slot; a walk follows that number at a terminator, or waits there until more data
 * follows. A closed store refuses new blocks and copies but can still be read.
 */
#include "midimgr/packetstore.h"

#include <new>

#include "midimgr/golvin.h"
#include "plat/memory.h"

CGolvinMemBlock::~CGolvinMemBlock()
{
    // The handle is stored only after both allocation and lock succeeded, so a failed Allocate
    // leaves nothing to undo here.
    if (m_hMem) {
        GlobalUnlock(m_hMem);
        GlobalFree(m_hMem);
    }
}

BOOL CGolvinMemBlock::Allocate(int nBlockNo, DWORD dwBytes)
{
    if (dwBytes < 32)
        return FALSE;
    HGLOBAL h = GlobalAlloc(GMEM_DDESHARE | GMEM_ZEROINIT, dwBytes);
    if (!h)
        return FALSE;
    auto* p = static_cast<BYTE*>(GlobalLock(h));
    if (!p) {
        GlobalFree(h);
        return FALSE;
    }
    m_hMem = h;
    m_hpTop = p;
    // The last 16 bytes stay outside the usable range, so Holds rejects them: a request of 32
    // bytes leaves 16 usable.
    m_dwSize = dwBytes - 16;
    m_wBlockNo = nBlockNo;
    return TRUE;
}

CGolvinPacketStore::CGolvinPacketStore(DWORD dwBlockSize) : m_dwBlockSize(dwBlockSize) {}

CGolvinPacketStore::~CGolvinPacketStore() { FreeBlocks(); }

void CGolvinPacketStore::FreeBlocks()
{
    m_blocks.clear();
    m_byAddress.clear();
    // The sections hold addresses inside the freed blocks, so the table is emptied with them.
    m_PtTbl.RemoveAll();
}

BYTE* CGolvinPacketStore::FirstPacket() const { return m_blocks.empty() ? nullptr : m_blocks[0]->m_hpTop; }

int CGolvinPacketStore::BlockOf(const BYTE* p) const
{
    // Finds the first block top above p; the one before it is the only candidate, and Holds then
    // rejects addresses in the gap behind that block.
    auto it = m_byAddress.upper_bound(p);
    if (it == m_byAddress.begin())
        return -1;
    --it;
    return m_blocks[size_t(it->second)]->Holds(p) ? it->second : -1;
}

BYTE* CGolvinPacketStore::AddBlock(BYTE* pLinkSlot)
{
    if (m_bClosed) {
        pexa::ShowMemoryAccessError(4);
        return nullptr;
    }
    if (!m_blocks.empty() && (pLinkSlot == nullptr || !m_blocks.back()->Holds(pLinkSlot) ||
                              !m_blocks.back()->Holds(pLinkSlot + 3))) {
        pexa::ShowMemoryAccessError(1);
        return nullptr;
    }
    try {
        auto block = std::make_unique<CGolvinMemBlock>();
        const int no = int(m_blocks.size());
        if (!block->Allocate(no, m_dwBlockSize)) {
            pexa::ShowMemoryAccessError(0);
            return nullptr;
        }
        BYTE* top = block->m_hpTop;
        // Both steps that can run out of memory come before the link is written, so a failure
        // leaves the chain as it was; the push_back below then has its room already.
        m_blocks.reserve(m_blocks.size() + 1);
        m_byAddress.emplace(top, no);
        if (no > 0) {
            CGolvinMemBlock& last = *m_blocks.back();
            last.dwCheckSize = DWORD(pLinkSlot - last.m_hpTop);
            // The link goes in only once the block is there and locked.
            StoreDword(pLinkSlot, DWORD(no));
        }
        m_blocks.push_back(std::move(block));
        return top;
    } catch (const std::bad_alloc&) {
        pexa::ShowOutOfMemory();
        return nullptr;
    }
}

BYTE* CGolvinPacketStore::Advance(BYTE* p, DWORD dwBytes, BOOL bReport)
{
    int b = BlockOf(p);
    // The result must itself be a usable address: with 100 usable bytes, advancing from offset 90
    // by 9 works and by 10 fails.
    if (b >= 0 && dwBytes < m_blocks[size_t(b)]->m_dwSize && m_blocks[size_t(b)]->Holds(p + dwBytes))
        return p + dwBytes;
    if (bReport)
        pexa::ShowMemoryAccessError(2);
    return nullptr;
}

int CGolvinPacketStore::CopyBounded(BYTE* pDst, const void* pSrc, DWORD dwBytes)
{
    if (m_bClosed) {
        pexa::ShowMemoryAccessError(4);
        return 0;
    }
    if (dwBytes == 0)
        return 1;
    int b = BlockOf(pDst);
    // Tests the last byte written, so unlike Advance a range may end exactly at the end of the
    // block.
    if (b < 0 || dwBytes > m_blocks[size_t(b)]->m_dwSize || !m_blocks[size_t(b)]->Holds(pDst + dwBytes - 1)) {
        pexa::ShowMemoryAccessError(3);
        return 0;
    }
    std::memmove(pDst, pSrc, dwBytes);
    return 1;
}

int CGolvinPacketStore::AddSection(DWORD dwFirst, DWORD dwLast, BYTE* pFirst, BYTE* pLast)
{
    tagPTTBL_ENTRY e{{dwFirst, dwLast}, {BlockOf(pFirst), BlockOf(pLast)}, {pFirst, pLast}};
    if (e.nBlockNo[0] < 0 || e.nBlockNo[1] < 0)
        return -1;
    try {
        return m_PtTbl.Add(&e, int(sizeof e));
    } catch (const CMemoryException&) {
        pexa::ShowOutOfMemory();
        return -1;
    }
}

tagPTTBL_ENTRY* CGolvinPacketStore::GetSection(int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_PtTbl.GetSize())
        return nullptr;
    return static_cast<tagPTTBL_ENTRY*>(m_PtTbl.GetAt(nIndex));
}

BYTE* CGolvinPacketStore::LinkTarget(DWORD dwLink) const
{
    return dwLink < m_blocks.size() ? m_blocks[dwLink]->m_hpTop : nullptr;
}

BOOL CGolvinPacketStore::HoldsRange(const void* p, DWORD dwBytes) const
{
    const auto* b = static_cast<const BYTE*>(p);
    const int n = BlockOf(b);
    if (n < 0)
        return FALSE;
    const CGolvinMemBlock* block = m_blocks[size_t(n)].get();
    return dwBytes == 0 || (dwBytes <= block->m_dwSize && block->Holds(b + dwBytes - 1));
}

BOOL CGolvinPacketStore::HoldsPacket(const void* p) const
{
    // The first 8 bytes are checked before PacketSize reads the head and the event count from
    // them.
    return HoldsRange(p, 8) && HoldsRange(p, PacketSize(static_cast<const BYTE*>(p)));
}

BYTE* CGolvinPacketStore::NextPacket(const BYTE* p, BYTE*& boundary) const
{
    int b = BlockOf(p);
    if (b < 0)
        return nullptr;
    const CGolvinMemBlock* block = m_blocks[size_t(b)].get();
    // A packet never runs past its block; one whose size says otherwise
    // (changed in place) ends the walk instead of leading it astray.
    DWORD size = PacketSize(p);
    // The 7 makes room for the 8 bytes read next, a head and event or a terminator and link. With
    // 100 usable bytes, a 12-byte packet at offset 80 passes (92 + 7 = 99), a 16-byte one does not
    // (96 + 7 = 103).
    if (size >= block->m_dwSize || !block->Holds(p + size + 7))
        return nullptr;
    BYTE* next = const_cast<BYTE*>(p) + size;
    if (LoadDword(next) != kTerminator)
        return next;
    boundary = next;
    // Resume clears boundary when it finds a packet and leaves it set when the walk has to wait.
    return Resume(boundary);
}

BYTE* CGolvinPacketStore::Resume(BYTE*& boundary) const
{
    if (boundary == nullptr)
        return nullptr;
    // A packet appended in the same block was written over the terminator.
    if (LoadDword(boundary) != kTerminator)
        return std::exchange(boundary, nullptr);
    DWORD link = LoadDword(boundary + 4);
    if (link == kNoLink)
        return nullptr;
    BYTE* next = LinkTarget(link);
    // A linked block starts with a packet (it is linked for one), but a
    // corrupt link must not loop.
    if (next == nullptr || next == boundary || LoadDword(next) == kTerminator)
        return nullptr;
    boundary = nullptr;
    return next;
}
