// Reading packets back while and after a data object plays, and editing
// stored packets in place.
#include <algorithm>
#include <cstring>

#include "midimgr/clock.h"
#include "midimgr/golvin.h"
#include "midimgr/golvindata.h"

using pexa::Guard;
using pexa::ObjectLock;

namespace {

bool IsEndPacket(const BYTE* p) { return PacketKind(p) == MDK_END; }

// One event dword of a stored packet; 1 when the change counts.
int ChangeEvent(UINT uKind, DWORD dwValue, BYTE* pEvent)
{
    const DWORD ev = LoadDword(pEvent);
    switch (uKind) {
    case VMI_PARA_PORT: {
        if (EventPort(ev) == MDP_WAVEPORT)
            return 0; // an event of the wave path stays there
        // The whole byte: ports 16 and above are ports like the others.
        const DWORD port = dwValue == DWORD(-2) ? MDP_WAVEPORT : (dwValue & 0xFF);
        StoreDword(pEvent, (ev & 0x00FFFFFF) | port << 24);
        return 0;
    }
    case VMI_PARA_VOLUME:
        if ((EventStatus(ev) & 0xF0) != 0xB0 || EventData1(ev) != 7)
            return 0;
        StoreDword(pEvent, (ev & 0xFF00FFFF) | (dwValue & 0x7F) << 16);
        return 1;
    case VMI_PARA_PROGRAM:
        if ((EventStatus(ev) & 0xF0) != 0xC0)
            return 0;
        StoreDword(pEvent, (ev & 0xFFFF00FF) | (dwValue & 0x7F) << 8);
        return 1;
    default:
        return 0;
    }
}

// Every event of one stored packet (meta events and exclusive dwords are no
// events; an FF 51's tempo dword changes only with VMI_PARA_TEMPO).
DWORD ChangePacket(UINT uKind, DWORD dwValue, BYTE* p)
{
    if (!(LoadDword(p) & MDP_LONG)) {
        if (EventStatus(LoadDword(p + 4)) == 0xFF || uKind == VMI_PARA_TEMPO)
            return 0;
        return DWORD(ChangeEvent(uKind, dwValue, p + 4));
    }
    const DWORD n = LoadDword(p + 4) & 0xFFFF;
    DWORD changes = 0;
    for (DWORD k = 0; k < n; k++) {
        BYTE* e = p + 8 + 4 * k;
        const DWORD ev = LoadDword(e);
        const BYTE status = EventStatus(ev);
        if (status == 0xF0 || status == 0xF7)
            continue;
        if (status == 0xFF) {
            if (EventData1(ev) == 0x51) {
                if (k + 1 < n && uKind == VMI_PARA_TEMPO) {
                    StoreDword(e + 4, dwValue);
                    changes++;
                }
                k++; // the tempo dword is no event
            }
            continue;
        }
        if (uKind != VMI_PARA_TEMPO)
            changes += DWORD(ChangeEvent(uKind, dwValue, e));
    }
    return changes;
}

} // namespace

// ---- reading -----------------------------------------------------------------

UINT CGolvinData::Report(BYTE* p, UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize, void** ppGrow,
                         DWORD* pdwCount) const
{
    if (puKind)
        *puKind = UINT(PacketKind(p));
    if (ppPacket)
        *ppPacket = reinterpret_cast<tagMIDI_DATAPACK*>(p);
    if (puGrowSize)
        *puGrowSize = wGrowSize;
    if (ppGrow)
        *ppGrow = wGrowSize ? p + PacketEventSize(p) : nullptr;
    if (pdwCount)
        *pdwCount = dwEventCounter;
    return m_bType;
}

BOOL CGolvinData::IsDue(BYTE* p)
{
    if (uiCallbackDelay == 0 || (wStatus & GOS_STEPPLAY))
        return TRUE;
    const DWORD outputAt = LoadDword(Variety2(p));
    if (SystemTime() - outputAt >= uiCallbackDelay)
        return TRUE;
    wPostedFlg &= ~1;
    if (!IsPlaying() && m_pClock)
        m_pClock->PostObjectNotice(this, 'P');
    return FALSE;
}

BYTE* CGolvinData::NextInPlayOrder(BYTE* p, int& nTblNo, BYTE*& hpTblEnd, BYTE*& hpBoundary)
{
    if (p != hpTblEnd)
        return NextPacket(p, hpBoundary);
    const tagPTTBL_ENTRY* next = GetSection(nTblNo + 1);
    if (next == nullptr)
        return nullptr;
    nTblNo++;
    hpTblEnd = next->hpPoint[1];
    hpBoundary = nullptr;
    return next->hpPoint[0];
}

UINT CGolvinData::GetAfterData(UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize, void** ppGrow,
                               DWORD* pdwCount, UINT bNext)
{
    Guard lock(ObjectLock());
    if (GetBlockCount() == 0)
        return 0;
    if (hpAfterTop == nullptr)
        hpAfterTop = Resume(hpAfterBoundary);
    if (hpAfterTop == nullptr) {
        wPostedFlg &= ~1;
        return 0;
    }
    if (!IsDue(hpAfterTop))
        return 0;
    const UINT letter = Report(hpAfterTop, puKind, ppPacket, puGrowSize, ppGrow, pdwCount);
    if (hpAfterTop == hpAfterBottom)
        hpAfterTop = nullptr; // everything output is reported
    else if (bNext == 1)
        hpAfterTop = NextInPlayOrder(hpAfterTop, wAfterTblNo, hpAfterTblEnd, hpAfterBoundary);
    if (hpAfterTop == nullptr)
        wPostedFlg &= ~1; // the next output posts again
    return letter;
}

UINT CGolvinData::GetNowData(UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize, void** ppGrow,
                             DWORD* pdwCount)
{
    Guard lock(ObjectLock());
    if (GetBlockCount() == 0 || hpAfterBottom == nullptr || (wStatus & GOS_ENDED))
        return 0;
    if (!IsDue(hpAfterBottom))
        return 0;
    return Report(hpAfterBottom, puKind, ppPacket, puGrowSize, ppGrow, pdwCount);
}

UINT CGolvinData::GetEditData(UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize, void** ppGrow,
                              DWORD* pdwCount, UINT bNext)
{
    Guard lock(ObjectLock());
    if (GetBlockCount() == 0)
        return 0;
    if (hpEditTop == nullptr)
        hpEditTop = Resume(hpEditBoundary);
    if (hpEditTop == nullptr)
        return 0;
    const UINT letter = Report(hpEditTop, puKind, ppPacket, puGrowSize, ppGrow, pdwCount);
    if (bNext == 1)
        hpEditTop = NextInPlayOrder(hpEditTop, wEditTblNo, hpEditTblEnd, hpEditBoundary);
    return letter;
}

// ---- private data and packets in place -----------------------------------------

void CGolvinData::GetVarietyData(int nKind, const BYTE* pPacket, void* pOut, int cbOut)
{
    Guard lock(ObjectLock());
    if (GetBlockCount() == 0 || pOut == nullptr)
        return;
    if (nKind == VMI_VARIETY_NOTE) {
        if (cbOut >= 8) {
            const DWORD note[2] = {DeltaTime, MidiMsg};
            std::memcpy(pOut, note, sizeof note);
        }
        return;
    }
    const DWORD size = nKind == VMI_VARIETY_STEP ? 8 : nKind == VMI_VARIETY_TIME ? 4 : 0;
    if (size == 0 || cbOut < int(size) || !HoldsPacket(pPacket))
        return;
    auto* p = const_cast<BYTE*>(pPacket);
    const BYTE* v = nKind == VMI_VARIETY_STEP ? Variety1(p) : Variety2(p);
    if (v)
        std::memcpy(pOut, v, size);
}

int CGolvinData::SetVarietyData(int nKind, BYTE* pPacket, const void* pIn)
{
    Guard lock(ObjectLock());
    if (GetBlockCount() == 0)
        return 0;
    if (nKind != VMI_VARIETY_STEP && nKind != VMI_VARIETY_TIME)
        return 1;
    const WORD variety = nKind == VMI_VARIETY_STEP ? 1 : 2;
    if (!(fPrivateData & variety) || !HoldsPacket(pPacket))
        return 0;
    if (pIn)
        std::memcpy(nKind == VMI_VARIETY_STEP ? Variety1(pPacket) : Variety2(pPacket), pIn, variety == 1 ? 8 : 4);
    return 1;
}

int CGolvinData::SetPacketData(BYTE* pDst, const BYTE* pSrc, const void* pGrow)
{
    Guard lock(ObjectLock());
    if (pDst == nullptr || !HoldsPacket(pDst))
        return 0;
    const DWORD size = PacketEventSize(pDst);
    if (pSrc) {
        // A packet of another size would overwrite its neighbours, one of
        // another kind be misread by every walk.
        const DWORD head = LoadDword(pSrc);
        if (PacketEventSize(pSrc) != size || (head & MDP_LONG) != (LoadDword(pDst) & MDP_LONG))
            return 0;
        std::memmove(pDst, pSrc, size);
        StoreDword(pDst, head & ~MDP_RESERVED);
    }
    if (pGrow && wGrowSize > 0 && !CopyBounded(pDst + size, pGrow, wGrowSize))
        return 0;
    return 1;
}

DWORD CGolvinData::SetEventPara(UINT uKind, DWORD dwValue, DWORD dwIndex, BYTE* pPacket)
{
    Guard lock(ObjectLock());
    if (GetBlockCount() == 0 || (pPacket && !HoldsPacket(pPacket)))
        return 0;
    BYTE* p = pPacket ? pPacket : FirstPacket();
    BYTE* boundary = nullptr;
    if (dwIndex != DWORD(-1)) {
        if (dwIndex >= dwStockCounter)
            return 0;
        for (DWORD i = 0; i < dwIndex; i++) {
            if (IsEndPacket(p))
                return 0;
            p = NextPacket(p, boundary);
            if (p == nullptr)
                return 0;
        }
        return p == hpStockBottom ? 0 : ChangePacket(uKind, dwValue, p);
    }
    DWORD changes = 0;
    for (DWORD i = 0; i < dwStockCounter && p && p != hpStockBottom && !IsEndPacket(p); i++) {
        changes += ChangePacket(uKind, dwValue, p);
        p = NextPacket(p, boundary);
    }
    return changes;
}

DWORD CGolvinData::GetDeltatimeSum()
{
    Guard lock(ObjectLock());
    if (GetBlockCount() == 0)
        return DWORD(-1);
    DWORD sum = 0;
    BYTE* boundary = nullptr;
    BYTE* p = FirstPacket();
    for (DWORD i = 0; i < dwStockCounter && p; i++) {
        if (IsEndPacket(p))
            return sum;
        sum += LoadDword(p) & MDP_DELTA;
        p = NextPacket(p, boundary);
    }
    return DWORD(-1);
}

// ---- aligning two objects at their sync markers -----------------------------------

namespace {

// One object's walk in play order, marker by marker.
struct MarkerWalk {
    CGolvinData* obj;
    ULONGLONG tick = 0;    // where the walk is, adjustments included
    ULONGLONG mark = 0;    // the tick of the marker last reached
    BYTE* last = nullptr;  // the last packet since the previous marker (none: NULL)

    // The next sync marker (the walk stops on it), or NULL.
    BYTE* NextMarker()
    {
        last = nullptr;
        for (;;) {
            tagMIDI_DATAPACK* pk = nullptr;
            const UINT type = obj->GetEditData(nullptr, &pk, nullptr, nullptr, nullptr, 1);
            if (type != 'P' && type != 'W')
                return nullptr;
            auto* p = reinterpret_cast<BYTE*>(pk);
            const DWORD head = LoadDword(p);
            tick += head & MDP_DELTA;
            if (head & MDP_SYNC)
                return p;
            last = p;
        }
    }
    // Delays the marker just reached by n ticks: the last packet before it
    // waits longer (the marker itself when it follows the previous one
    // directly, so that that one stays where it is). A delta stays within
    // its 28 bits.
    void Delay(BYTE* marker, ULONGLONG n)
    {
        BYTE* p = last ? last : marker;
        const DWORD head = LoadDword(p);
        const ULONGLONG delta = std::min<ULONGLONG>((head & MDP_DELTA) + n, MDP_DELTA);
        StoreDword(p, (head & ~MDP_DELTA) | DWORD(delta));
        tick += delta - (head & MDP_DELTA);
    }
};

} // namespace

void CGolvinData::Arrange(CGolvinData* a, CGolvinData* b)
{
    Guard lock(ObjectLock());
    for (CGolvinData* o : {a, b}) {
        o->Stop(TRUE, TRUE);
        o->Rewind(TRUE, TRUE);
    }
    MarkerWalk wa{a}, wb{b};
    for (int pair = 0;; pair++) {
        BYTE* ma = wa.NextMarker();
        if (ma == nullptr)
            break;
        BYTE* mb = wb.NextMarker();
        if (mb == nullptr)
            break;
        // The stretches from the previous markers to these, each marker's own
        // delta included, so that equal stretches put the markers at one tick.
        const ULONGLONG sa = wa.tick - wa.mark;
        const ULONGLONG sb = wb.tick - wb.mark;
        if (sa < sb)
            wa.Delay(ma, sb - sa);
        else if (sb < sa)
            wb.Delay(mb, sa - sb);
        else if (pair > 0 && sa == 0)
            wb.Delay(mb, 1); // a marker right on the previous one: b's comes a tick later
        wa.mark = wa.tick;
        wb.mark = wb.tick;
    }
    for (CGolvinData* o : {a, b})
        o->Rewind(TRUE, TRUE);
}
