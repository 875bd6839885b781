// The packet store of a data object: packets in chained blocks of shareable
// global memory, and the play table that playing follows.
//
// Callers hold pexa::ObjectLock() (the data object's operations do).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "midimgr/packet.h"
#include "score/containers/containers.h"

// One block of packet memory, locked from allocation until it is freed.
class CGolvinMemBlock {
public:
    CGolvinMemBlock() = default;
    ~CGolvinMemBlock();
    CGolvinMemBlock(const CGolvinMemBlock&) = delete;
    CGolvinMemBlock& operator=(const CGolvinMemBlock&) = delete;

    // FALSE when the memory cannot be had (m_wBlockNo stays -1); a request
    // below 32 bytes always fails.
    BOOL Allocate(int nBlockNo, DWORD dwBytes);
    BOOL Holds(const BYTE* p) const { return p >= m_hpTop && p < m_hpTop + m_dwSize; }

    int m_wBlockNo = -1;
    HGLOBAL m_hMem = nullptr;
    BYTE* m_hpTop = nullptr;
    DWORD m_dwSize = 0;     // usable bytes: the allocation less 16
    DWORD dwCheckSize = 0;  // offset of the link dword, once the next block is chained
};

// One section of the play table. Lives in memory only, so it holds the
// packets' native addresses.
struct tagPTTBL_ENTRY {
    DWORD dwNo[2];     // first and last packet number
    int nBlockNo[2];   // their blocks
    BYTE* hpPoint[2];  // their addresses
};

class CGolvinPacketStore {
public:
    explicit CGolvinPacketStore(DWORD dwBlockSize);
    virtual ~CGolvinPacketStore();
    CGolvinPacketStore(const CGolvinPacketStore&) = delete;
    CGolvinPacketStore& operator=(const CGolvinPacketStore&) = delete;

    // Block 0's first byte; NULL without blocks.
    BYTE* FirstPacket() const;
    // The block whose usable range holds the address, or -1.
    int BlockOf(const BYTE* p) const;
    // Appends a block and links it from pLinkSlot (the link dword of the
    // last block's terminator; NULL for the first block). Its first byte,
    // or NULL after message 1056.
    BYTE* AddBlock(BYTE* pLinkSlot);
    // p + dwBytes when both lie in one block, else NULL (message 1056 code 2
    // with bReport).
    BYTE* Advance(BYTE* p, DWORD dwBytes, BOOL bReport);
    // Copies when the destination range lies in one block and the store is
    // open: 1; else message 1056 and 0.
    int CopyBounded(BYTE* pDst, const void* pSrc, DWORD dwBytes);
    // Appends a section; its index, or -1 when an address lies in no block,
    // the table is full or memory runs out.
    int AddSection(DWORD dwFirst, DWORD dwLast, BYTE* pFirst, BYTE* pLast);
    void Close() { m_bClosed = TRUE; }

    // Bytes of the packet at p, caller and private data included.
    DWORD PacketSize(const BYTE* p) const { return PacketEventSize(p) + m_dwPacketExtra; }
    // The packet after p, following block links. At a terminator the walk
    // remembers it in boundary; a link not yet written ends the walk (NULL)
    // and Resume(boundary) carries on once data follows.
    BYTE* NextPacket(const BYTE* p, BYTE*& boundary) const;
    // Where a walk that ended at boundary goes on: the packet written over
    // the terminator, or the block its link names; NULL while neither is.
    BYTE* Resume(BYTE*& boundary) const;
    // The first byte of the block a link names, or NULL.
    BYTE* LinkTarget(DWORD dwLink) const;
    // TRUE when the dwBytes from p lie in one block of this store.
    BOOL HoldsRange(const void* p, DWORD dwBytes) const;
    // TRUE when p is in this store with its head, events and extra bytes
    // (an address from outside is checked before it is read as a packet).
    BOOL HoldsPacket(const void* p) const;

    int GetSectionCount() const { return m_PtTbl.GetSize(); }
    // Valid until the next section is added or the table emptied.
    tagPTTBL_ENTRY* GetSection(int nIndex) const;
    int GetBlockCount() const { return int(m_blocks.size()); }
    const CGolvinMemBlock* GetBlock(int nIndex) const { return m_blocks[size_t(nIndex)].get(); }

    DWORD m_dwBlockSize;
    CArrayTulv m_PtTbl;
    BOOL m_bClosed = FALSE;
    char m_szName[4] = {'-', '-', '-', '-'};
    BYTE m_bVersion = '-';

protected:
    void FreeBlocks();

    // Caller and private bytes behind every packet's events.
    DWORD m_dwPacketExtra = 0;

private:
    std::vector<std::unique_ptr<CGolvinMemBlock>> m_blocks;
    std::map<const BYTE*, int> m_byAddress; // block tops, for BlockOf
};
