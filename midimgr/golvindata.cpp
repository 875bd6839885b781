/*
 * Stores a track's packets, chooses which of them play, and runs its transport, tempo and live
 * transforms. AppendPacket writes packets into the block chain and enters them in the play table,
 * whose sections the output cursor follows; the first append lays out the store through
 * BeginStore. Start, Stop, Rewind and SetStartPos work on the flags in wStatus and on the cursor
 * pointers, while the tempo methods turn the delta of the due packet into a wait in clock ticks.
 * Transport and tempo calls can pass down to child objects, and everything sent to a port here
 * goes through SendThroughTable.
 */
#include "midimgr/golvindata.h"

#include <algorithm>
#include <cstring>

#include "midimgr/clock.h"
#include "midimgr/golvin.h"

using pexa::Guard;
using pexa::ObjectLock;

namespace {

constexpr DWORD kDefaultTempo = 500000; // microseconds per quarter note

bool IsEndPacket(const BYTE* p) { return PacketKind(p) == MDK_END; }

} // namespace

CGolvinData::CGolvinData(ClkMaster* pClock, BYTE bType, DWORD dwBlockSize, int nOutPorts, int nInPorts)
    : CGolvinPacketStore(dwBlockSize), m_bType(bType), m_pClock(pClock)
{
    m_bVersion = 4;
    // 0xFF in every channel is also the state that SetPlayMode restores for mode 0.
    std::memset(m_bVelocityLock, 0xFF, sizeof m_bVelocityLock);
    std::fill(std::begin(m_nControlRate), std::end(m_nControlRate), -1);
    for (int i = 0; i < nOutPorts; i++)
        m_OutTables.push_back(std::make_unique<CGolvinMidiTable>(this));
    for (int i = 0; i < nInPorts; i++)
        m_InTables.push_back(std::make_unique<CGolvinMidiTable>(this));
    SetPrivateData(FALSE);
}

CGolvinData::~CGolvinData() { FreeBlocks(); }

// The private bytes follow the event and the caller's bytes in each packet: 4 for the output time
// alone, 12 when the 8 bytes of variety 1 stand before it. AppendPacket adds m_dwPacketExtra to
// each packet's size, so a change after packets are stored would not match their layout.
void CGolvinData::SetPrivateData(BOOL bVariety1)
{
    fPrivateData = WORD(bVariety1 ? 3 : 2);
    wPrivateSize = WORD(bVariety1 ? 12 : 4);
    m_dwPacketExtra = DWORD(wGrowSize) + wPrivateSize;
}

void CGolvinData::SetGrowSize(WORD wSize)
{
    wGrowSize = wSize;
    m_dwPacketExtra = DWORD(wGrowSize) + wPrivateSize;
}

// In milliseconds; ComputeWait multiplies it by 1000. An object without a clock counts with 5.
DWORD CGolvinData::ClockPeriod() const { return m_pClock ? m_pClock->wDelay : 5; }

// Needs a clock; ForEachChild tests m_pClock before it calls this.
const CPtrArray& CGolvinData::ClockObjects() const { return m_pClock->m_pObjArray; }

// Searches this object and then all its descendants. The recursion ends because SetParent refuses
// cycles.
bool CGolvinData::FamilyHasRecordObject(bool bPlayingOnly) const
{
    if (IsRecType() && (!bPlayingOnly || IsPlaying()))
        return true;
    bool found = false;
    ForEachChild([&](CGolvinData* c) { found = found || c->FamilyHasRecordObject(bPlayingOnly); });
    return found;
}

CGolvinMidiTable* CGolvinData::GetOutTable(int nPort)
{
    return nPort >= 0 && nPort < int(m_OutTables.size()) ? m_OutTables[size_t(nPort)].get() : nullptr;
}

CGolvinMidiTable* CGolvinData::GetInTable(int nPort)
{
    return nPort >= 0 && nPort < int(m_InTables.size()) ? m_InTables[size_t(nPort)].get() : nullptr;
}

int CGolvinData::SendThroughTable(DWORD dwMsg, int nPort, int nMode)
{
    Guard lock(ObjectLock());
    CGolvinMidiTable* table = GetOutTable(nPort);
    pexa::CPortOutput* ports = pexa::GetPortOutput();
    int r = ports ? ports->MidiOut(dwMsg, nPort, nMode, table) : -1;
    // Only -10 keeps the message out of the table; other results, even the -1 given when there is
    // no port layer, still record it.
    if (table && r != -10)
        table->Record(dwMsg);
    return r;
}

// ---- the packet store ------------------------------------------------------

int CGolvinData::BeginStore()
{
    // A block that already exists is used again from its start; only an object without blocks
    // allocates one.
    if (GetBlockCount() == 0) {
        if (AddBlock(nullptr) == nullptr)
            return -1;
        m_nStockBlock = 0;
    }
    BYTE* first = FirstPacket();
    // The terminator is two dwords, the mark and the link to a next block. AppendPacket later
    // passes the address of the second one to AddBlock.
    StoreDword(first, kTerminator);
    StoreDword(first + 4, kNoLink);
    m_PtTbl.RemoveAll();
    // Section 0 starts out as packet 0 alone, before that packet is written, so the table is never
    // empty when the first append goes on. ExtendLastSection then moves its end.
    if (AddSection(0, 0, first, first) < 0)
        return -1;
    hpStockBottom = first;
    m_nStockBlock = 0;
    hpOutTop = first;
    hpOutBoundary = nullptr;
    wOutTblNo = 0;
    hpOutTblEnd = first;
    hpAfterTop = hpAfterBottom = hpAfterTblEnd = hpAfterBoundary = nullptr;
    wAfterTblNo = 0;
    dwStockCounter = 0;
    dwEventCounter = 0;
    wStatus |= GOS_STOPPED;
    bStepSw = 0;
    bSyncSw = -1;
    m_szName[0] = char(m_bType);
    std::memcpy(m_szName + 1, IsRecType() ? "ec." : "lay", 3);
    // Forced, because a recording object in the family would otherwise make SetTempo return
    // without setting dwStdInterval.
    SetTempo(kDefaultTempo, 0, TRUE);
    return 0;
}

// Moves the end of the last section to the packet just written. The output and after cursors hold
// their own copy of their section's end, so a cursor standing in the last section must get the new
// end too, or it would leave the section one packet early.
void CGolvinData::ExtendLastSection(BYTE* pPacket, int nBlock)
{
    const int last = GetSectionCount() - 1;
    tagPTTBL_ENTRY* e = GetSection(last);
    if (e == nullptr)
        return;
    e->dwNo[1] = dwStockCounter;
    e->nBlockNo[1] = nBlock;
    e->hpPoint[1] = pPacket;
    if (wOutTblNo == last)
        hpOutTblEnd = pPacket;
    if (hpAfterTop != nullptr && wAfterTblNo == last)
        hpAfterTblEnd = pPacket;
}

int CGolvinData::AppendPacket(tagMIDI_DATAPACK* pPacket, DWORD* pdwFirst, DWORD* pdwLast, const void* pGrow,
                              UINT uMode, DWORD dwCount)
{
    if (pPacket == nullptr)
        return -1;
    Guard lock(ObjectLock());
    auto* src = reinterpret_cast<BYTE*>(pPacket);
    if (dwStockCounter == 0 && !m_bClosed) {
        if (BeginStore() < 0)
            return -1;
        // BeginStore has just made the section that holds packet 0; opening another for the same
        // packet would enter it twice.
        if (uMode == 2)
            uMode = 1;
    }
    if (GetSectionCount() == 0) {
        pexa::ShowNoPlayTable();
        return -1;
    }
    // The write position is null once an end packet has been stored, so nothing can follow it.
    if (hpStockBottom == nullptr)
        return PacketKind(src) == MDK_END ? MDK_ENDCLOSED : -1;
    const DWORD eventSize = PacketEventSize(src);
    const DWORD size = eventSize + m_dwPacketExtra;
    // A packet that no block can hold with its terminator is refused
    // before anything is allocated.
    if (m_dwBlockSize < 32 || size + 8 >= m_dwBlockSize - 16)
        return -1;
    if (pdwFirst)
        *pdwFirst = dwStockCounter;
    const DWORD copies = std::max<DWORD>(dwCount, 1);
    for (DWORD n = 0; n < copies; n++) {
        const CGolvinMemBlock* block = GetBlock(m_nStockBlock);
        // The packet and the 8 bytes of terminator behind it must end before the block does;
        // otherwise the packet goes to a new block.
        if (!(hpStockBottom + size + 8 < block->m_hpTop + block->m_dwSize)) {
            BYTE* top = AddBlock(hpStockBottom + 4);
            if (top == nullptr)
                return -1;
            // The old terminator stays and now links to the new block.
            hpStockBottom = top;
            m_nStockBlock = GetBlockCount() - 1;
        }
        const int kind = PacketKind(src);
        // This clears the reserved bits in the caller's own packet, not just in the stored copy,
        // so pPacket must be writable.
        StoreDword(src, LoadDword(src) & ~MDP_RESERVED);
        BYTE* p = hpStockBottom;
        std::memcpy(p, src, eventSize);
        BYTE* extra = p + eventSize;
        if (wGrowSize) {
            if (pGrow) {
                if (!CopyBounded(extra, pGrow, wGrowSize))
                    return -1;
            } else {
                std::memset(extra, 0, wGrowSize);
            }
            extra += wGrowSize;
        }
        if (fPrivateData & 1) {
            tagPRIVATE_VARIETY1 v1{LoadDword(p), 0xFF, {0, 0, 0}};
            std::memcpy(extra, &v1, sizeof v1);
            extra += sizeof v1;
        }
        StoreDword(extra, 0); // variety 2: output time
        // Packet first, terminator behind it, and only then does the write
        // position move.
        StoreDword(p + size, kTerminator);
        StoreDword(p + size + 4, kNoLink);
        // There is something to output again, so an object that had run out of packets is no
        // longer caught up.
        wStatus &= ~GOS_CAUGHTUP;
        if (uMode == 2 && AddSection(dwStockCounter, dwStockCounter, p, p) < 0)
            return -1;
        if (uMode == 1 || uMode == 2)
            ExtendLastSection(p, m_nStockBlock);
        if (pdwLast)
            *pdwLast = dwStockCounter;
        // With a count of 0 the packet is written but neither position nor counter moves, so the
        // next append overwrites it.
        if (dwCount != 0) {
            hpStockBottom = p + size;
            dwStockCounter++;
        }
        // An end packet closes the store and returns at once, so further copies asked for are not
        // written. If it is the only packet, the stopped flag that BeginStore set is taken off
        // again.
        if (kind == MDK_END) {
            hpStockBottom = nullptr;
            Close();
            if (dwStockCounter == 1)
                wStatus &= ~GOS_STOPPED;
            wStatus &= ~GOS_BUILDING;
            return MDK_END;
        }
    }
    return 0;
}

int CGolvinData::PtTblAdd(DWORD dwFirst, DWORD dwLast)
{
    Guard lock(ObjectLock());
    if (GetBlockCount() == 0)
        return -1;
    // The range is cut to what is stored: with 10 packets, 4 to 99 becomes 4 to 9. Signed 64-bit
    // arithmetic lets an empty store give -1 here, which the next test refuses, instead of a huge
    // index.
    const long long last = std::min<long long>(dwLast, (long long)dwStockCounter - 1);
    if ((long long)dwFirst > last)
        return -1;
    BYTE* pFirst = nullptr;
    BYTE* boundary = nullptr;
    // Packets vary in size and have no index, so both addresses are found by walking from the
    // first packet; the cost grows with dwLast.
    BYTE* p = FirstPacket();
    for (long long i = 0; p != nullptr; i++) {
        if (i == dwFirst)
            pFirst = p;
        if (i == last)
            return AddSection(dwFirst, DWORD(last), pFirst, p);
        p = NextPacket(p, boundary);
    }
    return -1;
}

int CGolvinData::PtTblGetAt(UINT nIndex, DWORD* pdwFirst, DWORD* pdwLast)
{
    Guard lock(ObjectLock());
    tagPTTBL_ENTRY* e = nIndex < UINT(GetSectionCount()) ? GetSection(int(nIndex)) : nullptr;
    if (pdwFirst)
        *pdwFirst = e ? e->dwNo[0] : 0;
    if (pdwLast)
        *pdwLast = e ? e->dwNo[1] : 0;
    return e ? 1 : 0;
}

UINT CGolvinData::PtTblGetSize()
{
    Guard lock(ObjectLock());
    return UINT(GetSectionCount());
}

void CGolvinData::PtTblRemoveAll()
{
    Guard lock(ObjectLock());
    // Cursors and packets stay as they are. Once packets are stored, AppendPacket, Start, Rewind
    // and SetStartPos refuse with the no-play-table message until PtTblAdd makes a section.
    m_PtTbl.RemoveAll();
}

int CGolvinData::SetRecFormat(DWORD dwCount, BOOL bStartMark, const void* pGrow)
{
    Guard lock(ObjectLock());
    tagMIDI_DATAPACK pk{};
    if (bStartMark) {
        pk.Data_Event = 0xFF0170FF;
        if (AppendPacket(&pk, nullptr, nullptr, nullptr, 1, 1) < 0)
            return 0;
    }
    if (dwCount) {
        pk = tagMIDI_DATAPACK{};
        if (AppendPacket(&pk, nullptr, nullptr, pGrow, 1, dwCount) < 0)
            return 0;
    }
    // Mode 2 gives the end packet a section of its own. On a new object with a start mark and a
    // count of 100, the mark is packet 0, the slots are 1 to 100 and the end is 101, in sections 0
    // to 100 and 101 to 101.
    pk = tagMIDI_DATAPACK{};
    pk.Data_Event = 0xFF002FFF;
    return AppendPacket(&pk, nullptr, nullptr, nullptr, 2, 1) == MDK_END ? 1 : 0;
}

// ---- transport -------------------------------------------------------------

void CGolvinData::Start(BOOL bSilence, BOOL bChildren)
{
    Guard lock(ObjectLock());
    if (dwStockCounter == 0)
        return;
    if (GetSectionCount() == 0) {
        pexa::ShowNoPlayTable();
        return;
    }
    // Only an object without a parent advances by itself in step play.
    if ((wStatus & GOS_STEPPLAY) && m_pParent == nullptr)
        StepAdvance(0);
    wStatus &= ~GOS_STOPPED;
    // Stop leaves GOS_STARTED set, so a start after a stop skips this and resumes the wait where
    // it stood. Rewinding a stopped object clears the flag, and the next start then counts from
    // zero.
    if (!(wStatus & GOS_STARTED)) {
        dwStepLogCounter = 0;
        dwIntervalCounter = 0;
        wIntervalNumMod = 0;
    }
    wStatus |= GOS_STARTED;
    if (bChildren) {
        bSyncSw = -1;
        ForEachChild([&](CGolvinData* c) {
            // Set here as well, because the child's Start returns before its own reset when the
            // child has no packets.
            c->bSyncSw = -1;
            c->Start(bSilence, bChildren);
        });
    }
}

void CGolvinData::Stop(BOOL bSilence, BOOL bChildren)
{
    Guard lock(ObjectLock());
    // An object that was never started does not get the stopped flag from this call.
    if (wStatus & GOS_STARTED)
        wStatus |= GOS_STOPPED;
    if (bSilence)
        Silence();
    if (bChildren) {
        bSyncSw = -1;
        ForEachChild([&](CGolvinData* c) {
            c->bSyncSw = -1;
            c->Stop(bSilence, bChildren);
        });
    }
}

void CGolvinData::Silence()
{
    Guard lock(ObjectLock());
    for (int port = 0; port < int(m_OutTables.size()); port++) {
        CGolvinMidiTable* t = m_OutTables[size_t(port)].get();
        if (!t->wFlgUsed)
            continue;
        for (int ch = 0; ch < 16; ch++)
            for (int note = 0; note < 128; note++)
                for (int n = t->m_bSounding[ch][note]; n > 0; n--)
                    SendThroughTable(DWORD(0x90 | ch) | DWORD(note) << 8, port, 0);
    }
}

void CGolvinData::Rewind(BOOL bFlagA, BOOL bChildren)
{
    Guard lock(ObjectLock());
    if (GetBlockCount() == 0)
        return;
    if (GetSectionCount() == 0) {
        pexa::ShowNoPlayTable();
        return;
    }
    // Taken before Stop, so that the stopped flag set below does not count as the caller's state.
    const UINT saved = wStatus;
    Stop(FALSE, FALSE);
    Silence();
    const tagPTTBL_ENTRY* s0 = GetSection(0);
    // Play begins at the first section of the play table, which need not be the first stored
    // packet: if section 0 covers 4 to 9, the cursor goes to packet 4.
    hpOutTop = s0->hpPoint[0];
    hpOutBoundary = nullptr;
    wOutTblNo = 0;
    hpOutTblEnd = s0->hpPoint[1];
    hpEditTop = s0->hpPoint[0];
    hpEditBoundary = nullptr;
    wEditTblNo = 0;
    hpEditTblEnd = s0->hpPoint[1];
    hpAfterTop = hpAfterBottom = hpAfterTblEnd = hpAfterBoundary = nullptr;
    wAfterTblNo = 0;
    DeltaTime = 0;
    dwStepLogCounter = 0;
    dwEventCounter = 0;
    MidiMsg = 0;
    wIntervalNumMod = 0;
    dwIntervalCounter = 0;
    dwIntervalNum = 0;
    m_dwHistoryA = m_dwHistoryB = 0;
    // The packet now due is the first: a tempo set before the start must
    // recompute its wait from its own delta.
    if (IsPlayType() && hpOutTop && hpOutTop != hpStockBottom) {
        // The carry was cleared above, so this first wait starts without a remainder. A cursor at
        // the write position is left out because only the terminator lies there.
        DeltaTime = LoadDword(hpOutTop) & MDP_DELTA;
        ComputeWait(DeltaTime);
    }
    // A stopped object stays stopped and loses its started flag, so the next Start is a fresh one.
    // One that was playing keeps its flags and goes on from the top.
    if (saved & GOS_STOPPED)
        wStatus = saved & ~(GOS_STARTED | GOS_ENDED);
    else
        wStatus = saved & ~GOS_ENDED;
    bStepSw = 0;
    if (bFlagA) {
        bSyncSw = -1;
        // Any record object in the family counts here, playing or not; the timebase of 0 leaves
        // each object's own timebase alone.
        if (FamilyHasRecordObject(false))
            SetTempo(kDefaultTempo, 0, TRUE);
    }
    if (bChildren)
        ForEachChild([&](CGolvinData* c) { c->Rewind(bFlagA, bChildren); });
}

int CGolvinData::SetStartPos(DWORD dwPos)
{
    Guard lock(ObjectLock());
    if (GetBlockCount() == 0 || dwStockCounter == 0)
        return 0;
    if (GetSectionCount() == 0) {
        pexa::ShowNoPlayTable();
        return 0;
    }
    const UINT saved = wStatus;
    Stop(FALSE, FALSE);
    Rewind(TRUE, FALSE);
    // The position counts stored packets, not play order, and is cut to the last one. With 10
    // packets of which number 9 is the end, a position of 20 becomes 9 and is refused below.
    const DWORD steps = std::min<DWORD>(dwPos, dwStockCounter - 1);
    BYTE* boundary = nullptr;
    BYTE* p = FirstPacket();
    for (DWORD i = 0; i < steps && p; i++) {
        if (IsEndPacket(p))
            break;
        p = NextPacket(p, boundary);
    }
    // The end packet cannot be a start. The object has already been rewound by now, so on this
    // failure the cursor stays at the top of the play table.
    if (p == nullptr || IsEndPacket(p)) {
        wStatus = saved;
        return 0;
    }
    // The first section that contains the packet wins; a packet outside every section is played
    // with section 0 as its section.
    int section = 0;
    for (int s = 0; s < GetSectionCount(); s++) {
        const tagPTTBL_ENTRY* e = GetSection(s);
        if (e->dwNo[0] <= steps && steps <= e->dwNo[1]) {
            section = s;
            break;
        }
    }
    hpOutTop = p;
    hpOutBoundary = boundary;
    wOutTblNo = section;
    hpOutTblEnd = GetSection(section)->hpPoint[1];
    if (IsPlayType()) {
        DeltaTime = LoadDword(p) & MDP_DELTA;
        ComputeWait(DeltaTime);
    }
    wStatus = saved;
    return 1;
}

UINT CGolvinData::GetStatus()
{
    Guard lock(ObjectLock());
    return wStatus;
}

// ---- tempo -----------------------------------------------------------------

void CGolvinData::SetTempo(DWORD dwTempo, UINT uTimebase, BOOL bForced)
{
    Guard lock(ObjectLock());
    // While a record object in the family is playing, an unforced tempo is ignored, the timebase
    // included.
    if (!bForced && FamilyHasRecordObject(true))
        return;
    if (uTimebase)
        wTimebase = WORD(std::min<UINT>(uTimebase, 0xFFFF));
    if (wTimebase == 0 || dwTempo == 0)
        return;
    // At least one microsecond per tick: the steps divide by it.
    dwStdInterval = std::max<DWORD>((dwTempo & 0xFFFFFF) / wTimebase, 1);
    // Children get a timebase of 0 and so divide the same tempo by their own.
    ForEachChild([&](CGolvinData* c) { c->SetTempo(dwTempo, 0, bForced); });
    if (IsPlayType())
        RecomputeWait();
}

void CGolvinData::SetRelTempo(BYTE bValue)
{
    Guard lock(ObjectLock());
    // ComputeWait scales by (value + 4) / 64, so 60 is the plain tempo, 28 halves the waits and
    // 124 doubles them; a larger value plays slower.
    bRelTempo = bValue;
    if (IsPlayType())
        RecomputeWait();
    ForEachChild([&](CGolvinData* c) { c->SetRelTempo(bValue); });
}

void CGolvinData::RecomputeWait()
{
    // Without putting the old remainder back, each tempo change during one wait would add a
    // further remainder to it.
    wIntervalNumMod = m_dwCarryIn;
    ComputeWait(DeltaTime);
}

void CGolvinData::ComputeWait(DWORD dwDelta)
{
    m_dwCarryIn = wIntervalNumMod;
    // 64-bit: a long delta must not wrap into a short wait.
    const ULONGLONG periodUs = ULONGLONG(ClockPeriod()) * 1000;
    // With 5208 microseconds per tick, relative tempo 60, a delta of 96 and a 5 ms clock, this is
    // 499968: 99 clock ticks and 4968 left over. The next equal delta starts from 4968 and gets
    // 100 ticks, so rounding does not build up. The clock period must not be 0.
    const ULONGLONG u = wIntervalNumMod + ((ULONGLONG(bRelTempo + 4) * dwStdInterval * dwDelta) >> 6);
    dwIntervalNum = DWORD(std::min<ULONGLONG>(u / periodUs, 0xFFFFFFFFu));
    wIntervalNumMod = DWORD(u % periodUs);
}

// ---- transforms ------------------------------------------------------------

void CGolvinData::SetVelocityLock(BYTE bVelocity, BYTE bChannel)
{
    Guard lock(ObjectLock());
    if (bChannel == 0xFF)
        std::fill(std::begin(m_bVelocityLock), std::end(m_bVelocityLock), bVelocity);
    else
        m_bVelocityLock[bChannel & 0x0F] = bVelocity;
}

void CGolvinData::SetVelocityOffset(int nOffset, BYTE bChannel)
{
    Guard lock(ObjectLock());
    // Stop sets no more than a flag here, and the saved status takes it back, so play goes on
    // after the change.
    const UINT saved = wStatus;
    Stop(FALSE, FALSE);
    if (bChannel == 0xFF)
        std::fill(std::begin(m_nVelocityOffset), std::end(m_nVelocityOffset), nOffset);
    else
        m_nVelocityOffset[bChannel & 0x0F] = nOffset;
    wStatus = saved;
}

void CGolvinData::SetKeyOffset(int nOffset, BYTE bChannel)
{
    Guard lock(ObjectLock());
    const UINT saved = wStatus;
    Stop(FALSE, FALSE);
    for (int ch = 0; ch < 16; ch++) {
        if (bChannel != 0xFF && ch != (bChannel & 0x0F))
            continue;
        // Sounding notes already carry the old offset, so they move only by the difference: from 2
        // to 5, a sounding 62 is released and struck again as 65 with its old velocity.
        // SendThroughTable applies no offset itself.
        const int d = nOffset - m_nKeyOffset[ch];
        m_nKeyOffset[ch] = nOffset;
        if (d == 0)
            continue;
        for (int port = 0; port < int(m_OutTables.size()); port++) {
            CGolvinMidiTable* t = m_OutTables[size_t(port)].get();
            if (!t->wFlgUsed)
                continue;
            // From a copy: the new notes must not be moved again.
            BYTE sounding[128], velocity[128];
            std::memcpy(sounding, t->m_bSounding[ch], sizeof sounding);
            std::memcpy(velocity, t->m_bVelocity[ch], sizeof velocity);
            for (int note = 0; note < 128; note++) {
                // Notes pushed past the range gather at its edge, so 126 moved up by 3 sounds as
                // 127.
                const int to = std::clamp(note + d, 0, 127);
                for (int n = sounding[note]; n > 0; n--) {
                    SendThroughTable(DWORD(0x90 | ch) | DWORD(note) << 8, port, 0);
                    SendThroughTable(DWORD(0x90 | ch) | DWORD(to) << 8 | DWORD(velocity[note]) << 16, port, 0);
                }
            }
        }
    }
    wStatus = saved;
}

void CGolvinData::SetControlRate(int nController, int nPercent)
{
    Guard lock(ObjectLock());
    // The mask keeps the index within the 128 entries; -1 is the value each entry has from the
    // constructor.
    m_nControlRate[nController & 0x7F] = nPercent;
}

// ---- modes, links ----------------------------------------------------------

void CGolvinData::SetPlayMode(UINT uMode)
{
    Guard lock(ObjectLock());
    // The four mode bits are rebuilt from uMode each time: 0x102 gives loop plus step play with
    // velocities, and history is off unless 0x200 is given again.
    wStatus &= ~(GOS_STEPPLAY | GOS_STEPVELOCITY | GOS_HISTORY | GOS_LOOP);
    if (uMode & 0x100)
        wStatus |= GOS_LOOP;
    if (uMode & 0x200)
        wStatus |= GOS_HISTORY;
    switch (uMode & 0x0F) {
    case 0:
        std::fill(std::begin(m_bVelocityLock), std::end(m_bVelocityLock), BYTE(0xFF));
        bStepSw = 0;
        break;
    case 1:
        wStatus |= GOS_STEPPLAY;
        bStepSw = 0;
        break;
    case 2:
        wStatus |= GOS_STEPPLAY | GOS_STEPVELOCITY;
        bStepSw = 0;
        break;
    default:
        break;
    }
}

UINT CGolvinData::SetType(UINT uType)
{
    Guard lock(ObjectLock());
    const UINT old = m_bType;
    m_bType = BYTE(uType);
    // The new type is already in place, because Rewind computes a first wait only for play types.
    Stop(FALSE, FALSE);
    Rewind(TRUE, FALSE);
    return old;
}

UINT CGolvinData::GetType()
{
    Guard lock(ObjectLock());
    return m_bType;
}

HWND CGolvinData::SetPostWnd(HWND hWnd)
{
    Guard lock(ObjectLock());
    wPostedFlg &= ~1;
    return std::exchange(hPostWnd, hWnd);
}

void CGolvinData::SetCallbackDelay(UINT uMs)
{
    Guard lock(ObjectLock());
    uiCallbackDelay = uMs;
}

void CGolvinData::SelectIndev(int nPort)
{
    Guard lock(ObjectLock());
    nInDev = nPort;
}

BOOL CGolvinData::SetParent(CGolvinData* pParent)
{
    Guard lock(ObjectLock());
    if (pParent != nullptr) {
        // IsObject must come first: the walk below reads pParent's own fields, which is only
        // possible for a live object.
        if (m_pClock == nullptr || !m_pClock->IsObject(pParent))
            return FALSE;
        // No cycles: the new parent may not be this object or below it.
        for (CGolvinData* a = pParent; a; a = a->m_pParent)
            if (a == this)
                return FALSE;
    }
    m_pParent = pParent;
    void* owner = pParent ? static_cast<void*>(pParent) : static_cast<void*>(this);
    for (auto& t : m_OutTables)
        t->UsedObj = owner;
    for (auto& t : m_InTables)
        t->UsedObj = owner;
    // The clock's list keeps parents before children, so a new link means sorting again. A failed
    // sort is reported to the user, but the link stays and the answer is still TRUE.
    if (m_pClock && !m_pClock->SortObjects())
        pexa::ShowDataAccessError(1);
    return TRUE;
}

CGolvinData* CGolvinData::GetParent()
{
    Guard lock(ObjectLock());
    return m_pParent;
}

DWORD CGolvinData::GetPacketNum()
{
    Guard lock(ObjectLock());
    // Counts each kept packet, start mark and end packet included.
    return dwStockCounter;
}

DWORD CGolvinData::GetStartPos()
{
    Guard lock(ObjectLock());
    // This is the event counter, which Rewind sets to 0, not the index last given to SetStartPos.
    return dwEventCounter;
}
