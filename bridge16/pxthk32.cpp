// libpxthk32.so: the 32-bit half of the bridge. Each export lays its
// arguments out in their 16-bit forms, calls one function of the partner
// libpxthk16.so through the flat-thunk connection and converts the result
// back. Nothing is kept between calls but the connection itself.
#include <cstring>
#include <initializer_list>

#include "bridge16/pxthk.h"
#include "midimgr/backends.h"
#include "plat/module.h"
#include "plat/thunk.h"

// Carries calls of the 32-bit side over to the numbered functions of the partner. DllMain makes
// the connection through g_thunkData when the library is loaded, and Call answers 0 as long as
// that has no entry point. An export wraps its arguments in Arg values that say how they cross,
// and Call turns them into the partner's argument bytes. The DWORD that comes back is then cut to
// 16 bits and extended, taken whole, or turned into a window, as the export's result requires.
#define PXTHK_API extern "C" __attribute__((visibility("default")))

// The exports have the signatures the manager binds them with.
#define PXTHK_DECLARE(name, result, params, args) PXTHK_API result name params;
// These declarations give the definitions below their C linkage and visibility, which is why those
// carry no PXTHK_API. As C functions cannot be overloaded, a definition whose parameters differ
// from the manager's list does not compile.
PEXA_THK32_FUNCTIONS(PXTHK_DECLARE)
#undef PXTHK_DECLARE

PXTHK_API BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved);

namespace {

// Starts out unconnected: pfnEntry is null, and Call tests it before anything else. The same
// object is passed to the entry with each call, so it has to live as long as the library.
THUNKDATA32 g_thunkData = {
    {THUNK_SIGNATURE[0], THUNK_SIGNATURE[1], THUNK_SIGNATURE[2], THUNK_SIGNATURE[3]},
    pxthk::kConsistency,
    pxthk::kFunctions,
    0,
    nullptr,
    nullptr,
    nullptr,
};

// How an argument crosses.
enum class Kind : BYTE {
    Dword, // 32 bits, whole
    Word,  // the low 16 bits
    Flag,  // 16 bits, nonzero exactly when the value is
    Wnd,   // a window as its 16-bit handle
    Ptr,   // a flat pointer, as a 16:16 address for the call
    Slot,  // a pointer to a pointer-sized value that the partner reads and
           // writes as 32 bits: it gets a 32-bit slot of its own
};

// For Ptr and Slot the value is a flat address of the caller's; for the other kinds it is the
// value itself, which Call cuts to the width of its kind.
struct Arg {
    Kind kind;
    uintptr_t value;
    bool wide = false; // a 32-bit argument whose value does not fit 32 bits
};

Arg Dword(DWORD v) { return {Kind::Dword, v}; }
// Objects and packets here are the partner's own 32-bit values; a wider
// address cannot be one of them.
Arg Dword(const void* p)
{
    const auto v = reinterpret_cast<uintptr_t>(p);
    // 0x100000001 would lose its top bit and reach the partner as object 1; marked wide, it makes
    // Call answer 0 instead.
    return {Kind::Dword, v, v > 0xFFFFFFFFu};
}
Arg Word(DWORD v) { return {Kind::Word, v}; }
// A negative number keeps its 16-bit pattern: -12 becomes 0xFFFFFFF4 and crosses as 0xFFF4.
Arg Word(int v) { return {Kind::Word, DWORD(v)}; }
Arg Flag(int v) { return {Kind::Flag, DWORD(v)}; }
// The handle is converted here, while the argument list is built, so Call sees only a number and
// has nothing to map or release for it.
Arg Wnd(HWND h) { return {Kind::Wnd, WOWHandle16(h, WOW_TYPE_HWND)}; }
Arg Ptr(const void* p) { return {Kind::Ptr, reinterpret_cast<uintptr_t>(p)}; }
template <class T>
Arg Slot(T* pp)
{
    // Call copies sizeof(uintptr_t) bytes out of and back into the caller's variable, so a smaller
    // T would be overrun.
    static_assert(sizeof(T) == sizeof(uintptr_t), "a slot holds one pointer-sized value");
    return {Kind::Slot, reinterpret_cast<uintptr_t>(pp)};
}

using FrameService = void (*)(THUNK_EBP_FRAME*);
#define PXTHK_MAP(n) SMapLS_IP_EBP_##n,
#define PXTHK_UNMAP(n) SUnMapLS_IP_EBP_##n,
// Entry i of both tables serves frame.args[i], so the two must list the offsets in the same order.
// Their length is also the limit on arguments in Call.
constexpr FrameService kMap[] = {PLAT_THUNK_EBP_OFFSETS(PXTHK_MAP)};
constexpr FrameService kUnmap[] = {PLAT_THUNK_EBP_OFFSETS(PXTHK_UNMAP)};
#undef PXTHK_MAP
#undef PXTHK_UNMAP
constexpr size_t kMaxArgs = sizeof kMap / sizeof kMap[0];

// Calls partner function uFunc with args in their 16-bit forms; DX:AX. A call
// that cannot be made as asked (not connected, a pointer that cannot be
// mapped, a 32-bit value that does not fit) is not made and answers 0.
DWORD Call(UINT uFunc, std::initializer_list<Arg> args)
{
    // Null until the connection is made. The argument count is checked here too, since the arrays
    // below have kMaxArgs places.
    const THUNKENTRY entry = g_thunkData.pfnEntry;
    if (entry == nullptr || args.size() > kMaxArgs)
        return 0;
    THUNK_EBP_FRAME frame{};
    DWORD slots[kMaxArgs] = {};
    size_t i = 0;
    for (const Arg& a : args) {
        if (a.wide)
            return 0;
        // A null slot pointer takes the other branch and crosses as 0, so the caller's memory is
        // neither read here nor written at the end.
        if (a.kind == Kind::Slot && a.value != 0) {
            uintptr_t v;
            std::memcpy(&v, reinterpret_cast<const void*>(a.value), sizeof v);
            // Only the low half goes to the partner: 0xFEEDFACEC0DE0001 is seen as 0xC0DE0001.
            slots[i] = DWORD(v);
            // From here on the argument is the address of the local copy, so the partner writes
            // there and not into the caller's wider variable.
            frame.args[i] = reinterpret_cast<uintptr_t>(&slots[i]);
        } else {
            frame.args[i] = a.value;
        }
        i++;
    }

    // One mapping per pointer; a pointer left without one would reach the
    // partner as NULL.
    bool mapped = true;
    i = 0;
    for (const Arg& a : args) {
        if (a.kind == Kind::Ptr || a.kind == Kind::Slot) {
            // Must be read before mapping: afterwards a 0 could mean either a null argument, which
            // is fine, or a failed mapping, which stops the call.
            const bool null = frame.args[i] == 0;
            kMap[i](&frame);
            mapped = mapped && (null || frame.args[i] != 0);
        }
        i++;
    }

    DWORD result = 0;
    if (mapped) {
        // An argument takes two or four bytes, so four for each possible argument is enough.
        BYTE bytes[kMaxArgs * 4];
        UINT cb = 0;
        i = 0;
        for (const Arg& a : args) {
            // For a pointer this is now the 16:16 address that the mapping left in the frame, no
            // longer the flat one.
            const auto v = DWORD(frame.args[i++]);
            switch (a.kind) {
            case Kind::Word:
            case Kind::Wnd:
                // Low byte first, as for the other widths: 0x01E0 goes out as E0 01.
                bytes[cb++] = BYTE(v);
                bytes[cb++] = BYTE(v >> 8);
                break;
            case Kind::Flag: {
                // Both halves are merged, because cutting to 16 bits would turn 0x00010000 into
                // false. It crosses as 1, and 0x00300005 crosses as 0x35.
                const WORD w = WORD(v) | WORD(v >> 16);
                bytes[cb++] = BYTE(w);
                bytes[cb++] = BYTE(w >> 8);
                break;
            }
            case Kind::Dword:
            case Kind::Ptr:
            case Kind::Slot:
                // 600000 is 0x000927C0 and goes out as C0 27 09 00.
                for (int b = 0; b < 4; b++)
                    bytes[cb++] = BYTE(v >> (8 * b));
                break;
            }
        }
        result = entry(&g_thunkData, uFunc, bytes, cb);
    }

    // Runs even when the call was not made, because some pointers may have been mapped before the
    // one that failed.
    i = 0;
    for (const Arg& a : args) {
        if (a.kind == Kind::Ptr || a.kind == Kind::Slot)
            kUnmap[i](&frame);
        if (a.kind == Kind::Slot && a.value != 0) {
            // Widening the slot clears the upper half, so the whole variable of the caller is
            // replaced: 0xDEADBEEF00000000 becomes 0x00C0FFEE if the partner stored that.
            const uintptr_t v = slots[i];
            std::memcpy(reinterpret_cast<void*>(a.value), &v, sizeof v);
        }
        i++;
    }
    return result;
}

// Only AX counts: 0xFFFF becomes -1, and 0x12340007 becomes 7.
int SignExtend(DWORD r) { return int16_t(LOWORD(r)); }
// For results without a sign: AX 0xFFFF becomes 65535, not -1.
UINT ZeroExtend(DWORD r) { return LOWORD(r); }

} // namespace

BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID)
{
    // The reason is passed on unchanged, so the same call serves loading and unloading. A failed
    // connection returns FALSE, and the library then does not load.
    return ThunkConnect32(&g_thunkData, pxthk::kThunkData16, pxthk::kPartnerDll, pxthk::kBridgeDll, hInstance,
                          dwReason)
               ? TRUE
               : FALSE;
}

// In ordinal order; the first argument of Call is the partner's function number.

void thk32MidiObjFix(void* pObj, BOOL bFix, tagMIDI_DATAPACK* pPacket)
{
    // Function numbers run down from 80 here to 0 at the last export. The packet crosses as Dword
    // because it is a value of the partner's, not memory of the caller's.
    Call(80, {Dword(pObj), Flag(bFix), Dword(pPacket)});
}

UINT thk32MidiGetAfterData(void* pObj, UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize, void** ppGrow,
                           DWORD* pdwCount, UINT bNext)
{
    // The partner writes kind, size and count straight into the caller's variables. The packet and
    // the grow data are pointers, which differ in size on the two sides, so they go through slots.
    return ZeroExtend(
        Call(79, {Dword(pObj), Ptr(puKind), Slot(ppPacket), Ptr(puGrowSize), Slot(ppGrow), Ptr(pdwCount), Word(bNext)}));
}

UINT thk32MidiGetNowData(void* pObj, UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize, void** ppGrow,
                         DWORD* pdwCount, UINT bNext)
{
    return ZeroExtend(
        Call(78, {Dword(pObj), Ptr(puKind), Slot(ppPacket), Ptr(puGrowSize), Slot(ppGrow), Ptr(pdwCount), Word(bNext)}));
}

UINT thk32MidiGetEditData(void* pObj, UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize, void** ppGrow,
                          DWORD* pdwCount, UINT bNext)
{
    return ZeroExtend(
        Call(77, {Dword(pObj), Ptr(puKind), Slot(ppPacket), Ptr(puGrowSize), Slot(ppGrow), Ptr(pdwCount), Word(bNext)}));
}

void thk32MidiGetVarietyData(void* pObj, int nKind, void* pPacket, void* pOut, int cbOut)
{
    // pPacket names a packet of the partner's, while pOut is memory of the caller's and is mapped.
    // The size crosses as 16 bits, so it has to stay below 65536.
    Call(76, {Dword(pObj), Word(nKind), Dword(pPacket), Ptr(pOut), Word(cbOut)});
}

int thk32MidiSetVarietyData(void* pObj, int nKind, void* pPacket, const void* pIn)
{
    return int(ZeroExtend(Call(75, {Dword(pObj), Word(nKind), Dword(pPacket), Ptr(pIn)})));
}

int thk32MidiSetPacketData(void* pObj, tagMIDI_DATAPACK* pDst, const tagMIDI_DATAPACK* pSrc, const void* pGrow)
{
    // The destination is a packet the partner holds, the source a packet in the caller's memory;
    // exchanging the two kinds would hand over a meaningless address.
    return int(ZeroExtend(Call(74, {Dword(pObj), Dword(pDst), Ptr(pSrc), Ptr(pGrow)})));
}

int thk32MidiGetPacketData(void* pObj, tagMIDI_DATAPACK* pPacket, DWORD* pdwStatus, DWORD* pdwDelta, DWORD* pdwEvent,
                           BYTE* pb0, BYTE* pb1, BYTE* pb2, BYTE* pb3)
{
    return int(ZeroExtend(Call(73, {Dword(pObj), Dword(pPacket), Ptr(pdwStatus), Ptr(pdwDelta), Ptr(pdwEvent), Ptr(pb0),
                                    Ptr(pb1), Ptr(pb2), Ptr(pb3)})));
}

int thk32MidiGetExPacketData(void* pObj, tagMIDI_DATAPACK* pPacket, int nIndex, DWORD* pdwEvent, BYTE* pb0, BYTE* pb1,
                             BYTE* pb2, BYTE* pb3)
{
    return int(ZeroExtend(
        Call(72, {Dword(pObj), Dword(pPacket), Word(nIndex), Ptr(pdwEvent), Ptr(pb0), Ptr(pb1), Ptr(pb2), Ptr(pb3)})));
}

void thk32MidiCheck(int nCode, void* p) { Call(71, {Word(nCode), Ptr(p)}); }

int thk32MidiGetOutdevNum() { return SignExtend(Call(70, {})); }

int thk32MidiGetOutdevInfo1(UINT uPort, LPSTR pszName, UINT cch)
{
    return SignExtend(Call(69, {Word(uPort), Ptr(pszName), Word(cch)}));
}

int thk32MidiGetOutdevInfo2(UINT uPort, MIDIOUTCAPSA* pCaps) { return SignExtend(Call(68, {Word(uPort), Ptr(pCaps)})); }

int thk32MidiOutdevConnect(UINT uPort) { return SignExtend(Call(67, {Word(uPort)})); }

int thk32MidiOutdevDisconnect(UINT uPort) { return SignExtend(Call(66, {Word(uPort)})); }

int thk32MidiOutdevCheck(UINT uPort) { return int(ZeroExtend(Call(65, {Word(uPort)}))); }

int thk32MidiGetIndevNum() { return SignExtend(Call(64, {})); }

int thk32MidiGetIndevInfo1(UINT uPort, LPSTR pszName, UINT cch)
{
    return SignExtend(Call(63, {Word(uPort), Ptr(pszName), Word(cch)}));
}

int thk32MidiGetIndevInfo2(UINT uPort, MIDIINCAPSA* pCaps) { return SignExtend(Call(62, {Word(uPort), Ptr(pCaps)})); }

int thk32MidiIndevConnect(UINT uPort) { return SignExtend(Call(61, {Word(uPort)})); }

int thk32MidiIndevDisconnect(UINT uPort) { return SignExtend(Call(60, {Word(uPort)})); }

int thk32MidiIndevCheck(UINT uPort) { return int(ZeroExtend(Call(59, {Word(uPort)}))); }

void thk32MidiOut1(DWORD dwMsg, int nPort) { Call(58, {Dword(dwMsg), Word(nPort)}); }

void thk32MidiOut2(BYTE bStatus, BYTE bData1, BYTE bData2, int nPort)
{
    // Bytes take a full word each, so 0x90, 0x3C, 0x64 cross as 90 00 3C 00 64 00.
    Call(57, {Word(bStatus), Word(bData1), Word(bData2), Word(nPort)});
}

void thk32MidiDelObj(void* pObj) { Call(56, {Dword(pObj)}); }

int thk32MidiIsObj(void* pObj) { return int(ZeroExtend(Call(55, {Dword(pObj)}))); }

int thk32MidiIsPlayObj(void* pObj) { return int(ZeroExtend(Call(54, {Dword(pObj)}))); }

int thk32MidiIsRecObj(void* pObj) { return int(ZeroExtend(Call(53, {Dword(pObj)}))); }

void thk32MidiSetPBlockSizP(DWORD cb) { Call(52, {Dword(cb)}); }

void thk32MidiSetPBlockSizR(DWORD cb) { Call(51, {Dword(cb)}); }

void thk32MidiClockStart() { Call(50, {}); }

void thk32MidiClockStop() { Call(49, {}); }

void thk32MidiOut3(void* pObj, DWORD dwMsg, int nPort) { Call(48, {Dword(pObj), Dword(dwMsg), Word(nPort)}); }

void thk32MidiOut4(void* pObj, BYTE bStatus, BYTE bData1, BYTE bData2, int nPort)
{
    Call(47, {Dword(pObj), Word(bStatus), Word(bData1), Word(bData2), Word(nPort)});
}

void thk32MidiSetTempo(void* pObj, DWORD dwTempo, UINT uTimebase)
{
    Call(46, {Dword(pObj), Dword(dwTempo), Word(uTimebase)});
}

void thk32MidiSetRelTempo(void* pObj, BYTE bRel) { Call(45, {Dword(pObj), Word(bRel)}); }

void thk32MidiSetVelocityLock(void* pObj, BYTE bVelocity, BYTE bChannel)
{
    Call(44, {Dword(pObj), Word(bVelocity), Word(bChannel)});
}

void thk32MidiSetVelocityOffset(void* pObj, int nOffset, BYTE bChannel)
{
    Call(43, {Dword(pObj), Word(nOffset), Word(bChannel)});
}

void thk32MidiSetKeyOffset(void* pObj, int nOffset, BYTE bChannel)
{
    Call(42, {Dword(pObj), Word(nOffset), Word(bChannel)});
}

// Returns DX:AX whole; cutting it to 16 bits would make a sum of 0x21000 come back as 0x1000.
DWORD thk32MidiGetDeltatimeSum(void* pObj) { return Call(41, {Dword(pObj)}); }

void thk32MidiStart(void* pObj) { Call(40, {Dword(pObj)}); }

void thk32MidiStop(void* pObj) { Call(39, {Dword(pObj)}); }

void thk32MidiRew(void* pObj) { Call(38, {Dword(pObj)}); }

UINT thk32MidiGetStatus(void* pObj) { return ZeroExtend(Call(37, {Dword(pObj)})); }

// The previous window comes back as its 16-bit handle; one that never crossed
// is no window.
HWND thk32MidiSetPostWnd(void* pObj, HWND hWnd)
{
    return WOWHandle32(WORD(ZeroExtend(Call(36, {Dword(pObj), Wnd(hWnd)}))), WOW_TYPE_HWND);
}

void thk32MidiSetPlayMode(void* pObj, UINT uMode) { Call(35, {Dword(pObj), Word(uMode)}); }

// Flag and not Word, so that a bHook set only in its high half still counts as true.
int thk32MidiLoadGolvin(int bHook) { return int(ZeroExtend(Call(34, {Flag(bHook)}))); }

int thk32MidiHelloGolvin(UINT uFlags, LPCSTR pszProfile, int nVersion)
{
    // A null profile needs no mapping and crosses as 0; one that cannot be mapped stops the call,
    // and the answer is 0.
    return SignExtend(Call(33, {Word(uFlags), Ptr(pszProfile), Word(nVersion)}));
}

int thk32MidiByeGolvin(UINT uFlags, LPCSTR pszProfile) { return SignExtend(Call(32, {Word(uFlags), Ptr(pszProfile)})); }

// Unlike most counts here, cb crosses with its full 32 bits.
void thk32MidiOutEx(const BYTE* pData, DWORD cb, int nPort) { Call(31, {Ptr(pData), Dword(cb), Word(nPort)}); }

int thk32MidiGetOutdevInfo3(UINT uPort, HMIDIOUT* phMidiOut)
{
    return SignExtend(Call(30, {Word(uPort), Slot(phMidiOut)}));
}

int thk32MidiGetIndevInfo3(UINT uPort, HMIDIIN* phMidiIn) { return SignExtend(Call(29, {Word(uPort), Slot(phMidiIn)})); }

void thk32MidiClockWork() { Call(28, {}); }

void thk32MidiClockIdle() { Call(27, {}); }

int thk32MidiSetPlayData(void* pObj, tagMIDI_DATAPACK* pPacket, DWORD* pdwFirst, DWORD* pdwLast, const void* pGrow,
                         UINT uMode)
{
    // Here the packet is the caller's own memory and is mapped, unlike the packet pointers that
    // name the partner's data.
    return SignExtend(Call(26, {Dword(pObj), Ptr(pPacket), Ptr(pdwFirst), Ptr(pdwLast), Ptr(pGrow), Word(uMode)}));
}

void thk32MidiSetParentObj(void* pObj, void* pParent) { Call(25, {Dword(pObj), Dword(pParent)}); }

// Ordinal 57 is not assigned.

DWORD thk32MidiGetPacketNum(void* pObj) { return Call(24, {Dword(pObj)}); }

int thk32MidiSetStartPos(void* pObj, DWORD dwNo) { return int(ZeroExtend(Call(23, {Dword(pObj), Dword(dwNo)}))); }

DWORD thk32MidiGetStartPos(void* pObj) { return Call(22, {Dword(pObj)}); }

UINT thk32MidiPtTblGetSize(void* pObj) { return ZeroExtend(Call(21, {Dword(pObj)})); }

int thk32MidiPtTblGetAt(void* pObj, UINT uIndex, DWORD* pdwFirst, DWORD* pdwLast)
{
    return int(ZeroExtend(Call(20, {Dword(pObj), Word(uIndex), Ptr(pdwFirst), Ptr(pdwLast)})));
}

void thk32MidiPtTblRemoveAll(void* pObj) { Call(19, {Dword(pObj)}); }

int thk32MidiPtTblAdd(void* pObj, DWORD dwFirst, DWORD dwLast)
{
    return SignExtend(Call(18, {Dword(pObj), Dword(dwFirst), Dword(dwLast)}));
}

void thk32MidiSetEventPara1(int nKind, void* pObj, DWORD dwValue, DWORD dwIndex)
{
    Call(17, {Word(nKind), Dword(pObj), Dword(dwValue), Dword(dwIndex)});
}

void thk32MidiSetControlRate(void* pObj, int nController, int nRate)
{
    Call(16, {Dword(pObj), Word(nController), Word(nRate)});
}

int thk32MaintenanceDialog() { return int(ZeroExtend(Call(15, {}))); }

DWORD thk32MidiSetEventPara2(UINT uKind, void* pObj, DWORD dwValue, DWORD dwIndex, BYTE* pPacket)
{
    return Call(14, {Word(uKind), Dword(pObj), Dword(dwValue), Dword(dwIndex), Ptr(pPacket)});
}

void thk32MidiSettingThru(int nInDev, int nOutDev, int nChannel, int nOffset, int nSplit, BYTE bHigh, BYTE bLow)
{
    Call(13, {Word(nInDev), Word(nOutDev), Word(nChannel), Word(nOffset), Word(nSplit), Word(bHigh), Word(bLow)});
}

int thk32MidiSetVelocityCurve(int nPort, const WORD* pwCurve)
{
    return int(ZeroExtend(Call(12, {Word(nPort), Ptr(pwCurve)})));
}

void thk32MidiMakeObj2(void** ppObj, UINT uType, HWND hPostWnd, UINT uGrowSize, UINT uFlags, void* pParent)
{
    // The new object comes back through the slot as 32 bits and is widened into *ppObj, the form
    // in which later calls pass it as Dword.
    Call(11, {Slot(ppObj), Word(uType), Wnd(hPostWnd), Word(uGrowSize), Word(uFlags), Dword(pParent)});
}

void thk32MidiRegistInfoWnd(HWND hWnd, UINT uFlags) { Call(10, {Wnd(hWnd), Word(uFlags)}); }

void thk32MidiEraseInfoWnd(HWND hWnd) { Call(9, {Wnd(hWnd)}); }

void thk32MidiGetParentObj2(void** ppParent, void* pObj) { Call(8, {Slot(ppParent), Dword(pObj)}); }

UINT thk32MidiSetType(void* pObj, UINT uType) { return ZeroExtend(Call(7, {Dword(pObj), Word(uType)})); }

UINT thk32MidiGetType(void* pObj) { return ZeroExtend(Call(6, {Dword(pObj)})); }

int thk32MidiSetRecFormat(void* pObj, DWORD dwCount, int bStartMark, const void* pGrow)
{
    return SignExtend(Call(5, {Dword(pObj), Dword(dwCount), Flag(bStartMark), Ptr(pGrow)}));
}

void thk32MidiSelectIndev(void* pObj, int nInDev) { Call(4, {Dword(pObj), Word(nInDev)}); }

void thk32MidiSetCallbackDelay(void* pObj, UINT uMs) { Call(3, {Dword(pObj), Word(uMs)}); }

int thk32MidiGetMeMem(void* pDst, const void* pSrc, int cb)
{
    // Copies from the partner's side to the caller's: pDst is mapped, while pSrc is an address of
    // the partner's and crosses as it is.
    return int(ZeroExtend(Call(2, {Ptr(pDst), Dword(pSrc), Word(cb)})));
}

int thk32ArrangeGolvinObjFormA(void* pObjA, void* pObjB)
{
    return int(ZeroExtend(Call(1, {Dword(pObjA), Dword(pObjB)})));
}

int thk32MidiSetMWPassWnd(HWND hWnd) { return int(ZeroExtend(Call(0, {Wnd(hWnd)}))); }
