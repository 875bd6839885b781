// The exported functions of the MIDI manager's data objects, their packets
// and the synthesizer back-end's wave functions.
#include <cstring>

#include "midimgr/clock.h"
#include "midimgr/golvindll.h"
#include "midimgr/maintdlg.h"
#include "midimgr/vmi.h"
#include "midimgr/vmiexport.h"

using pexa::App;
using pexa::Bridge;
using pexa::Object;

namespace {

// Controller 123 on channel 1: the wave path's notes end with the object's.
constexpr DWORD kAllNotesOff = 0x7BB0;

// Bytes come out lowest first: 0x007F3C90 gives b0 = 0x90, b1 = 0x3C, b2 = 0x7F and b3 = 0. A
// caller passes NULL for the parts it does not want.
void SplitEvent(DWORD dwEvent, DWORD* pdwEvent, BYTE* pb0, BYTE* pb1, BYTE* pb2, BYTE* pb3)
{
    if (pdwEvent)
        *pdwEvent = dwEvent;
    if (pb0)
        *pb0 = BYTE(dwEvent);
    if (pb1)
        *pb1 = BYTE(dwEvent >> 8);
    if (pb2)
        *pb2 = BYTE(dwEvent >> 16);
    if (pb3)
        *pb3 = BYTE(dwEvent >> 24);
}

// A reading function's answer from the bridge: the partner's kind and grow
// size are 16-bit values.
UINT Cut16(UINT uResult, UINT* puKind, UINT* puGrowSize)
{
    // The callers put the bridge call in the argument list, so it has already filled in both
    // values when they are cut here. A kind of 0x12340002 becomes 2. The result itself passes
    // through uncut.
    if (puKind)
        *puKind &= 0xFFFF;
    if (puGrowSize)
        *puGrowSize &= 0xFFFF;
    return uResult;
}

// Sends the channel message as a packed dword, low byte first: 0xB0 is the status, 0x7B the
// controller (123), and the value byte is 0. Without a loaded back-end, or with one that lacks the
// function, nothing is sent.
void WavePathAllNotesOff()
{
    const tagSONDIX_BINDING& sdx = App().m_Sdx;
    if (sdx.bLoaded && sdx.SdxWaveMidiOut)
        sdx.SdxWaveMidiOut(kAllNotesOff);
}

} // namespace

// ---- data objects --------------------------------------------------------------

void vmiMidiMakeObj(void** ppObj, UINT uType, HWND hPostWnd, UINT uGrowSize, UINT uFlags, void* pParent)
{
    // In bridge mode the partner owns the objects, so handles go to it as they are. Object() knows
    // only this side's clock and would turn them down. The same test therefore comes first in the
    // other object functions.
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiMakeObj2(ppObj, uType, hPostWnd, uGrowSize, uFlags, pParent);
    if (ppObj == nullptr)
        return;
    // Before the first registration there is no clock, and the caller gets NULL instead of an
    // object. A stale parent handle becomes NULL in Object(), so the new object is then made as if
    // no parent had been given.
    ClkMaster* clock = pexa::Clock();
    *ppObj = clock ? clock->MakeObject(uType, hPostWnd, uGrowSize, uFlags, Object(pParent)) : nullptr;
}

// Object() answers NULL without a clock, so a live object proves that Clock() can be used here
// without a test of its own. A NULL or stale handle is ignored.
void vmiMidiDelObj(void* pObj)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiDelObj(pObj);
    if (CGolvinData* obj = Object(pObj))
        pexa::Clock()->DeleteObject(obj);
}

// Any handle value may be asked about: one that is not a live object gives 0, and so does a
// missing clock.
int vmiMidiIsObj(void* pObj)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiIsObj(pObj);
    return Object(pObj) ? 1 : 0;
}

int vmiMidiIsPlayObj(void* pObj)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiIsPlayObj(pObj);
    // The raw handle goes to the clock's own check and not through Object(), so the missing clock
    // has to be caught here.
    ClkMaster* clock = pexa::Clock();
    return clock && clock->IsPlayObject(pObj) ? 1 : 0;
}

int vmiMidiIsRecObj(void* pObj)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiIsRecObj(pObj);
    ClkMaster* clock = pexa::Clock();
    return clock && clock->IsRecObject(pObj) ? 1 : 0;
}

// A NULL parent is a valid argument and reaches SetParent, while a stale one leaves the present
// parent in place. The cast relies on a handle being the object's own address, which the Object()
// test has confirmed by then.
void vmiMidiSetParentObj(void* pObj, void* pParent)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetParentObj(pObj, pParent);
    CGolvinData* obj = Object(pObj);
    // A parent that is no live object is ignored, as the object itself does.
    if (obj && (pParent == nullptr || Object(pParent)))
        obj->SetParent(static_cast<CGolvinData*>(pParent));
}

// A stale handle still writes NULL to the caller's variable, so it does not keep an old value. A
// NULL result thus stands both for no parent and for no object.
void vmiMidiGetParentObj(void** ppParent, void* pObj)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiGetParentObj2(ppParent, pObj);
    if (ppParent == nullptr)
        return;
    CGolvinData* obj = Object(pObj);
    *ppParent = obj ? obj->GetParent() : nullptr;
}

UINT vmiMidiSetType(void* pObj, UINT uType)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetType(pObj, uType);
    CGolvinData* obj = Object(pObj);
    // A handle that is no live object gives 0, as it does in vmiMidiGetType.
    return obj ? obj->SetType(uType) : 0;
}

UINT vmiMidiGetType(void* pObj)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiGetType(pObj);
    CGolvinData* obj = Object(pObj);
    return obj ? obj->GetType() : 0;
}

HWND vmiMidiSetPostWnd(void* pObj, HWND hWnd)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetPostWnd(pObj, hWnd);
    CGolvinData* obj = Object(pObj);
    // NULL is the answer for a stale handle, whose window cannot be set.
    return obj ? obj->SetPostWnd(hWnd) : nullptr;
}

void vmiMidiSetPlayMode(void* pObj, UINT uMode)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetPlayMode(pObj, uMode);
    if (CGolvinData* obj = Object(pObj))
        obj->SetPlayMode(uMode);
}

void vmiMidiSetCallbackDelay(void* pObj, UINT uMs)
{
    CGolvinDLL& app = App();
    // Unlike its neighbours this function does not return after the bridge call, because the
    // synthesizer back-end needs the delay in both modes. It gets it even when the handle is
    // stale.
    if (tagTHK32_BINDING* thk = Bridge())
        thk->thk32MidiSetCallbackDelay(pObj, uMs);
    else if (CGolvinData* obj = Object(pObj))
        obj->SetCallbackDelay(uMs);
    // The back-end delays its sounds by as much as the host its reading.
    if (app.m_Sdx.bLoaded && app.m_Sdx.SdxSetCallbackDelay)
        app.m_Sdx.SdxSetCallbackDelay(int(uMs));
    // Kept whether or not a back-end is loaded, so the last delay asked for is known in either
    // case.
    app.m_dwBackendDelay = uMs;
}

void vmiMidiSelectIndev(void* pObj, int nInDev)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSelectIndev(pObj, nInDev);
    if (CGolvinData* obj = Object(pObj))
        obj->SelectIndev(nInDev);
}

UINT vmiMidiGetStatus(void* pObj)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiGetStatus(pObj);
    CGolvinData* obj = Object(pObj);
    return obj ? obj->GetStatus() : 0;
}

void vmiMidiStart(void* pObj)
{
    // The relay window has to be set before the start, or the partner's first output could come
    // before it knows where to send it.
    if (tagTHK32_BINDING* thk = Bridge()) {
        // The partner's output for the back-end comes back through the relay window.
        thk->thk32MidiSetMWPassWnd(pexa::RelayWindow());
        return thk->thk32MidiStart(pObj);
    }
    // A stale handle starts nothing, and the caller is not told.
    if (CGolvinData* obj = Object(pObj))
        obj->Start(TRUE, TRUE);
}

void vmiMidiStop(void* pObj)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiStop(pObj);
    if (CGolvinData* obj = Object(pObj)) {
        // The object stops first, and the notes-off follows for what it left sounding on the wave
        // path. The other order would let a note played in between go on sounding. A stale handle
        // sends no notes-off, so it cannot cut the notes of other objects.
        obj->Stop(TRUE, TRUE);
        WavePathAllNotesOff();
    }
}

void vmiMidiRew(void* pObj)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiRew(pObj);
    if (CGolvinData* obj = Object(pObj)) {
        // Same order as in vmiMidiStop: a rewind can also leave notes of the wave path without
        // their ends.
        obj->Rewind(TRUE, TRUE);
        WavePathAllNotesOff();
    }
}

int vmiMidiSetStartPos(void* pObj, DWORD dwNo)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetStartPos(pObj, dwNo);
    CGolvinData* obj = Object(pObj);
    return obj ? obj->SetStartPos(dwNo) : 0;
}

DWORD vmiMidiGetStartPos(void* pObj)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiGetStartPos(pObj);
    CGolvinData* obj = Object(pObj);
    // No object is reported as 0xFFFFFFFF here, where vmiMidiSetStartPos answers 0, so that the
    // failure is not taken for position 0.
    return obj ? obj->GetStartPos() : DWORD(-1);
}

void vmiMidiSetTempo(void* pObj, DWORD dwTempo, UINT uTimebase)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetTempo(pObj, dwTempo, uTimebase);
    if (CGolvinData* obj = Object(pObj))
        obj->SetTempo(dwTempo, uTimebase, FALSE);
}

void vmiMidiSetRelTempo(void* pObj, BYTE bRel)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetRelTempo(pObj, bRel);
    if (CGolvinData* obj = Object(pObj))
        obj->SetRelTempo(bRel);
}

void vmiMidiSetVelocityLock(void* pObj, BYTE bVelocity, BYTE bChannel)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetVelocityLock(pObj, bVelocity, bChannel);
    if (CGolvinData* obj = Object(pObj))
        obj->SetVelocityLock(bVelocity, bChannel);
}

void vmiMidiSetVelocityOffset(void* pObj, int nOffset, BYTE bChannel)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetVelocityOffset(pObj, nOffset, bChannel);
    if (CGolvinData* obj = Object(pObj))
        obj->SetVelocityOffset(nOffset, bChannel);
}

void vmiMidiSetKeyOffset(void* pObj, int nOffset, BYTE bChannel)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetKeyOffset(pObj, nOffset, bChannel);
    if (CGolvinData* obj = Object(pObj))
        obj->SetKeyOffset(nOffset, bChannel);
}

void vmiMidiSetControlRate(void* pObj, int nController, int nRate)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetControlRate(pObj, nController, nRate);
    if (CGolvinData* obj = Object(pObj))
        obj->SetControlRate(nController, nRate);
}

void vmiMidiGetCurrentPortLatencyTime(DWORD* pdwMs)
{
    CGolvinDLL& app = App();
    // While the library is not loaded the caller's variable stays untouched, so callers should set
    // it beforehand.
    if (!app.IsLoaded() || pdwMs == nullptr)
        return;
    // Starts at 0 so that a missing back-end, or one without this function, reports no latency and
    // not a random value.
    DWORD ms = 0;
    if (app.m_Sdx.bLoaded && app.m_Sdx.SdxGetCurrentPortLatencyTime)
        app.m_Sdx.SdxGetCurrentPortLatencyTime(&ms);
    *pdwMs = ms;
}

// ---- packets -------------------------------------------------------------------

int vmiMidiSetPlayData(void* pObj, tagMIDI_DATAPACK* pPacket, DWORD* pdwFirst, DWORD* pdwLast, const void* pGrow,
                       UINT uMode)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetPlayData(pObj, pPacket, pdwFirst, pdwLast, pGrow, uMode);
    // Without a live object nothing is appended, the result is 0 and the two packet number
    // variables are not written here.
    CGolvinData* obj = Object(pObj);
    return obj ? obj->AppendPacket(pPacket, pdwFirst, pdwLast, pGrow, uMode, 1) : 0;
}

int vmiMidiSetPlayData(void* pObj, tagMIDI_DATAPACK* pPacket, const void* pGrow, UINT uMode)
{
    // Calls the six-argument overload, which does the bridge test and the handle check. The two
    // NULLs say that the caller does not want the packet numbers.
    return vmiMidiSetPlayData(pObj, pPacket, nullptr, nullptr, pGrow, uMode);
}

int vmiMidiSetRecFormat(void* pObj, DWORD dwCount, int bStartMark, const void* pGrow)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetRecFormat(pObj, dwCount, bStartMark, pGrow);
    CGolvinData* obj = Object(pObj);
    return obj ? obj->SetRecFormat(dwCount, bStartMark, pGrow) : 0;
}

DWORD vmiMidiGetPacketNum(void* pObj)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiGetPacketNum(pObj);
    CGolvinData* obj = Object(pObj);
    // 0xFFFFFFFF means no object, which keeps it apart from an object that holds 0 packets.
    return obj ? obj->GetPacketNum() : DWORD(-1);
}

int vmiMidiPtTblAdd(void* pObj, DWORD dwFirst, DWORD dwLast)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiPtTblAdd(pObj, dwFirst, dwLast);
    CGolvinData* obj = Object(pObj);
    // Failure is -1 here but 0 in vmiMidiPtTblGetAt, so the results of the two need different
    // tests.
    return obj ? obj->PtTblAdd(dwFirst, dwLast) : -1;
}

int vmiMidiPtTblGetAt(void* pObj, UINT uIndex, DWORD* pdwFirst, DWORD* pdwLast)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiPtTblGetAt(pObj, uIndex, pdwFirst, pdwLast);
    CGolvinData* obj = Object(pObj);
    return obj ? obj->PtTblGetAt(uIndex, pdwFirst, pdwLast) : 0;
}

UINT vmiMidiPtTblGetSize(void* pObj)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiPtTblGetSize(pObj);
    CGolvinData* obj = Object(pObj);
    // An empty table and a stale handle differ: the latter gives 0xFFFFFFFF. A loop that uses this
    // as its upper limit has to test for it first.
    return obj ? obj->PtTblGetSize() : UINT(-1);
}

void vmiMidiPtTblRemoveAll(void* pObj)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiPtTblRemoveAll(pObj);
    if (CGolvinData* obj = Object(pObj))
        obj->PtTblRemoveAll();
}

// The two overloads differ in their number of arguments, and the bridge has a separate entry for
// each of them. This one can name a packet and returns the object's answer.
DWORD vmiMidiSetEventPara(UINT uKind, void* pObj, DWORD dwValue, DWORD dwIndex, BYTE* pPacket)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetEventPara2(uKind, pObj, dwValue, dwIndex, pPacket);
    CGolvinData* obj = Object(pObj);
    return obj ? obj->SetEventPara(uKind, dwValue, dwIndex, pPacket) : 0;
}

// The form without a packet: the object gets NULL in its place and its answer is dropped. The kind
// is cast to unsigned, so -1 would arrive as 0xFFFFFFFF.
void vmiMidiSetEventPara(int nKind, void* pObj, DWORD dwValue, DWORD dwIndex)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetEventPara1(nKind, pObj, dwValue, dwIndex);
    if (CGolvinData* obj = Object(pObj))
        obj->SetEventPara(UINT(nKind), dwValue, dwIndex, nullptr);
}

DWORD vmiMidiGetDeltatimeSum(void* pObj)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiGetDeltatimeSum(pObj);
    CGolvinData* obj = Object(pObj);
    return obj ? obj->GetDeltatimeSum() : DWORD(-1);
}

// Copies cb bytes out of packet memory. The answer is 1 after a copy, 0 for bad arguments or a
// range that no object holds, and VMI_NOTLOADED while the library is not loaded.
int vmiMidiGetMeMem(void* pDst, const void* pSrc, int cb)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiGetMeMem(pDst, pSrc, cb);
    if (!App().IsLoaded())
        return VMI_NOTLOADED;
    // The test for a negative count has to come before the casts below: -1 would turn into a
    // length of about 4 GB.
    if (pDst == nullptr || pSrc == nullptr || cb < 0)
        return 0;
    // Only what the manager handed out: a range inside one object's packets.
    ClkMaster* clock = pexa::Clock();
    if (clock == nullptr)
        return 0;
    // Held over both the search and the copy, so that a thread taking the same lock cannot remove
    // the object between the check of its range and the read.
    pexa::Guard lock(pexa::ObjectLock());
    for (int i = 0; i < clock->GetObjectCount(); i++) {
        // The range has to lie within a single object. One that begins in one object's packets and
        // ends in another's is refused.
        if (clock->GetObjectAt(i)->HoldsRange(pSrc, DWORD(cb))) {
            // The destination may overlap the source, for example when both lie in the same
            // packet, and memcpy does not allow that.
            std::memmove(pDst, pSrc, size_t(cb));
            return 1;
        }
    }
    return 0;
}

void _vmiMidiObjFix(void* pObj, int bFix, tagMIDI_DATAPACK* pPacket)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiObjFix(pObj, bFix, pPacket);
    // Packets never move here: nothing to fix.
}

UINT _vmiMidiGetAfterData(void* pObj, UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize, void** ppGrow,
                          DWORD* pdwCount, UINT bNext)
{
    if (tagTHK32_BINDING* thk = Bridge()) {
        return Cut16(thk->thk32MidiGetAfterData(pObj, puKind, ppPacket, puGrowSize, ppGrow, pdwCount, bNext), puKind,
                     puGrowSize);
    }
    // Nothing needs cutting on this path: Cut16 is only for what the partner returns.
    CGolvinData* obj = Object(pObj);
    return obj ? obj->GetAfterData(puKind, ppPacket, puGrowSize, ppGrow, pdwCount, bNext) : 0;
}

UINT _vmiMidiGetNowData(void* pObj, UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize, void** ppGrow,
                        DWORD* pdwCount, UINT bNext)
{
    if (tagTHK32_BINDING* thk = Bridge()) {
        return Cut16(thk->thk32MidiGetNowData(pObj, puKind, ppPacket, puGrowSize, ppGrow, pdwCount, bNext), puKind,
                     puGrowSize);
    }
    CGolvinData* obj = Object(pObj);
    // The object's GetNowData takes no bNext, so that argument has an effect only in bridge mode.
    return obj ? obj->GetNowData(puKind, ppPacket, puGrowSize, ppGrow, pdwCount) : 0;
}

UINT _vmiMidiGetEditData(void* pObj, UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize, void** ppGrow,
                         DWORD* pdwCount, UINT bNext)
{
    if (tagTHK32_BINDING* thk = Bridge()) {
        return Cut16(thk->thk32MidiGetEditData(pObj, puKind, ppPacket, puGrowSize, ppGrow, pdwCount, bNext), puKind,
                     puGrowSize);
    }
    CGolvinData* obj = Object(pObj);
    return obj ? obj->GetEditData(puKind, ppPacket, puGrowSize, ppGrow, pdwCount, bNext) : 0;
}

int _vmiMidiGetPacketData(void* pObj, tagMIDI_DATAPACK* pPacket, DWORD* pdwStatus, DWORD* pdwDelta, DWORD* pdwEvent,
                          BYTE* pb0, BYTE* pb1, BYTE* pb2, BYTE* pb3)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiGetPacketData(pObj, pPacket, pdwStatus, pdwDelta, pdwEvent, pb0, pb1, pb2, pb3);
    CGolvinData* obj = Object(pObj);
    // The packet pointer comes from the caller, so the object must confirm it as its own before
    // anything is read through it. On failure none of the output variables is written.
    if (obj == nullptr || !obj->HoldsPacket(pPacket))
        return 0;
    const auto* p = reinterpret_cast<const BYTE*>(pPacket);
    // A packet begins with a dword that holds status and delta time together, and the event or, in
    // a long packet, the count follows at offset 4.
    const DWORD head = LoadDword(p);
    const DWORD event = LoadDword(p + 4);
    // The status is the top four bits left in place, not shifted down: a first dword of 0x80000060
    // gives 0x80000000.
    if (pdwStatus)
        *pdwStatus = head & 0xF0000000;
    if (pdwDelta)
        *pdwDelta = head & MDP_DELTA;
    SplitEvent(event, pdwEvent, pb0, pb1, pb2, pb3);
    return 1;
}

int _vmiMidiGetExPacketData(void* pObj, tagMIDI_DATAPACK* pPacket, int nIndex, DWORD* pdwEvent, BYTE* pb0, BYTE* pb1,
                            BYTE* pb2, BYTE* pb3)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiGetExPacketData(pObj, pPacket, nIndex, pdwEvent, pb0, pb1, pb2, pb3);
    CGolvinData* obj = Object(pObj);
    // As in _vmiMidiGetPacketData, ownership is checked before the first read.
    if (obj == nullptr || !obj->HoldsPacket(pPacket))
        return 0;
    // A long packet has its number of event dwords in the low 16 bits of the second dword, so a
    // count of 3 allows indexes 0 to 2. In a short packet that dword is the event itself, and the
    // answer is 0. The index is tested for being negative before its cast to unsigned.
    const auto* p = reinterpret_cast<const BYTE*>(pPacket);
    // Only the event dwords the packet has.
    if (!(LoadDword(p) & MDP_LONG) || nIndex < 0 || DWORD(nIndex) >= (LoadDword(p + 4) & 0xFFFF))
        return 0;
    // The events start after the two leading dwords, so index 2 is read at offset 8 + 4 * 2 = 16.
    SplitEvent(LoadDword(p + 8 + 4 * size_t(nIndex)), pdwEvent, pb0, pb1, pb2, pb3);
    return 1;
}

void _vmiMidiGetVarietyData(void* pObj, int nKind, void* pPacket, void* pOut, int cbOut)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiGetVarietyData(pObj, nKind, pPacket, pOut, cbOut);
    // With a stale handle pOut is left as it was, and no result tells the caller so.
    if (CGolvinData* obj = Object(pObj))
        obj->GetVarietyData(nKind, static_cast<const BYTE*>(pPacket), pOut, cbOut);
}

int _vmiMidiSetVarietyData(void* pObj, int nKind, void* pPacket, const void* pIn)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetVarietyData(pObj, nKind, pPacket, pIn);
    CGolvinData* obj = Object(pObj);
    return obj ? obj->SetVarietyData(nKind, static_cast<BYTE*>(pPacket), pIn) : 0;
}

int _vmiMidiSetPacketData(void* pObj, tagMIDI_DATAPACK* pDst, const tagMIDI_DATAPACK* pSrc, const void* pGrow)
{
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetPacketData(pObj, pDst, pSrc, pGrow);
    CGolvinData* obj = Object(pObj);
    return obj ? obj->SetPacketData(reinterpret_cast<BYTE*>(pDst), reinterpret_cast<const BYTE*>(pSrc), pGrow) : 0;
}

void ArrangeGolvinObjFormA(void* pObjA, void* pObjB)
{
    // The partner's objects are fixed, stopped and rewound before it rearranges them, and released
    // only afterwards. These helpers test the bridge themselves, so the calls reach the partner
    // too.
    if (Bridge()) {
        for (void* o : {pObjA, pObjB}) {
            _vmiMidiObjFix(o, TRUE, nullptr);
            vmiMidiStop(o);
            vmiMidiRew(o);
        }
        Bridge()->thk32ArrangeGolvinObjFormA(pObjA, pObjB);
        for (void* o : {pObjA, pObjB})
            _vmiMidiObjFix(o, FALSE, nullptr);
        return;
    }
    CGolvinData* a = Object(pObjA);
    CGolvinData* b = Object(pObjB);
    // Both handles have to be live and different: an object cannot be arranged with itself.
    // Otherwise neither is changed.
    if (a && b && a != b)
        CGolvinData::Arrange(a, b);
}

// ---- wave objects and wave functions ---------------------------------------------

void vmiWaveMakeObj(void** ppObj, UINT uType, HWND hPostWnd, UINT uGrowSize, UINT uFlags, void* pParent)
{
    // Wave objects are ordinary data objects, so a handle made here also works with the vmiMidi
    // functions.
    vmiMidiMakeObj(ppObj, uType, hPostWnd, uGrowSize, uFlags, pParent);
}

void vmiWaveDelObj(void* pObj) { vmiMidiDelObj(pObj); }

int vmiWaveSetPlayData(void* pObj, tagMIDI_DATAPACK* pPacket, DWORD* pdwFirst, DWORD* pdwLast, const void* pGrow,
                       UINT uMode)
{
    // Only the low 16 bits of the partner's answer count for wave data: 0x00010001 becomes 1. This
    // is why the bridge case is not left to vmiMidiSetPlayData, which returns the answer uncut.
    if (tagTHK32_BINDING* thk = Bridge())
        return thk->thk32MidiSetPlayData(pObj, pPacket, pdwFirst, pdwLast, pGrow, uMode) & 0xFFFF;
    return vmiMidiSetPlayData(pObj, pPacket, pdwFirst, pdwLast, pGrow, uMode);
}

void vmiWaveSetWaveTone(WORD wNote, HWAVE hWave)
{
    const tagSONDIX_BINDING& sdx = App().m_Sdx;
    if (sdx.bLoaded && sdx.SdxSetWaveHandle)
        sdx.SdxSetWaveHandle(wNote, hWave);
}

// Puts the wave on the current note number, returns that number and moves on to the next. After
// 127 comes 0, so the 129th wave in a row replaces the first. The number advances even when no
// back-end took the wave.
WORD vmiWaveSetWaveTone(HWAVE hWave)
{
    CGolvinDLL& app = App();
    const WORD note = app.m_wWaveNumber;
    vmiWaveSetWaveTone(note, hWave);
    app.m_wWaveNumber = WORD((note + 1) % 128);
    return note;
}

// Chooses the note that the next vmiWaveSetWaveTone without a note argument will use. A number of
// 128 or more is ignored and the old one stays.
void vmiWaveSetWaveNumber(WORD wNo)
{
    // The number indexes the back-end's 128 note sounds.
    if (wNo < 128)
        App().m_wWaveNumber = wNo;
}

void vmiWaveOneShot(HWAVE hWave, WORD wLevel)
{
    const tagSONDIX_BINDING& sdx = App().m_Sdx;
    if (sdx.bLoaded && sdx.SdxWaveOneShot)
        sdx.SdxWaveOneShot(hWave, wLevel);
}

void vmiWaveStopOneShot()
{
    const tagSONDIX_BINDING& sdx = App().m_Sdx;
    if (sdx.bLoaded && sdx.SdxWaveStopOneShot)
        sdx.SdxWaveStopOneShot();
}

// The second argument is accepted but not used: the back-end gets 0 in its place and the caller's
// variable is not written. Without the back-end function the answer is 0 and pbPlaying is
// untouched too.
int vmiWaveStatePlay(int* pbPlaying, DWORD*)
{
    const tagSONDIX_BINDING& sdx = App().m_Sdx;
    return sdx.bLoaded && sdx.SdxWaveStatePlay ? sdx.SdxWaveStatePlay(pbPlaying, 0) : 0;
}

int vmiWaveStartRecord(HWAVE hTemplate)
{
    const tagSONDIX_BINDING& sdx = App().m_Sdx;
    return sdx.bLoaded && sdx.SdxWaveStartRecord ? sdx.SdxWaveStartRecord(hTemplate) : 0;
}

int vmiWaveStopRecord()
{
    const tagSONDIX_BINDING& sdx = App().m_Sdx;
    return sdx.bLoaded && sdx.SdxWaveStopRecord ? sdx.SdxWaveStopRecord() : 0;
}

// Handles its second argument as vmiWaveStatePlay does.
int vmiWaveStateRecord(int* pbRecording, DWORD*)
{
    const tagSONDIX_BINDING& sdx = App().m_Sdx;
    return sdx.bLoaded && sdx.SdxWaveStateRecord ? sdx.SdxWaveStateRecord(pbRecording, 0) : 0;
}

HWAVE vmiWaveGetRecordHWAVE()
{
    const tagSONDIX_BINDING& sdx = App().m_Sdx;
    // NULL when there is no back-end to ask.
    return sdx.bLoaded && sdx.SdxGetRecordHWAVE ? sdx.SdxGetRecordHWAVE() : nullptr;
}

int vmiMidiSetDSInit(HWND hWnd)
{
    CGolvinDLL& app = App();
    // The window is kept even without a loaded back-end, and the answer is 1 in either case, so it
    // does not show whether the back-end was told.
    app.m_hDSWnd = hWnd;
    if (app.m_Sdx.bLoaded && app.m_Sdx.SdxSetDSInit)
        app.m_Sdx.SdxSetDSInit(hWnd);
    return 1;
}

int vmiMrlSetPath(LPCSTR pszPath)
{
    // A path that is too long is refused whole, not cut, and the old one stays. Its length has to
    // be below MAX_PATH to leave room for the terminator: with 260, at most 259 characters.
    if (pszPath == nullptr || std::strlen(pszPath) >= MAX_PATH)
        return 0;
    CGolvinDLL& app = App();
    std::memcpy(app.m_szWavePath, pszPath, std::strlen(pszPath) + 1);
    return 1;
}

// No buffer size is passed, so the caller must provide room for the path and its terminator, up to
// MAX_PATH bytes for a path set by vmiMrlSetPath.
void vmiMrlGetPath(LPSTR pszPath)
{
    if (pszPath)
        std::memcpy(pszPath, App().m_szWavePath, std::strlen(App().m_szWavePath) + 1);
}
