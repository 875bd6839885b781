// The two libraries the MIDI manager loads at run time from its own folder
// and binds by name: the synthesizer back-end (libSondix.so, the Sdx
// functions) and the 16-bit bridge (libpxthk32.so, the thk32 functions).
// Both export plain C names; the lists below are their signatures, so that
// the libraries and the manager agree on them.
#pragma once

#include <string>

#include "midimgr/vmi.h"

// The availability record of the synthesizer back-end (SdxCheckSDX).
struct tagSDX_CHECKDATA {
    // The reserve puts nDSoundLoaded at offset 16. Every later offset counts from there, so its
    // size is part of the layout shared with the back-end.
    BYTE bReserved1[16];
    // Offset 16. The fixed 4-byte type matters: a type whose width differs between platforms would
    // move all the fields behind it on one side of the library boundary only.
    int32_t nDSoundLoaded;  // the sound library could be loaded
    // Offset 20. This is a result of its own beside nDSoundLoaded: a record can say that the
    // library was loaded and still have no host.
    int32_t nSoundHost;     // the sound host was made
    // Offset 24, which is 16 + 4 + 4. It stands for several parts at once, so a zero does not tell
    // which of them is lacking.
    int32_t nDMusicReady;   // the music synthesizer, its loader and buffer were made
    // Offset 28. A two-byte count, which shares one four-byte step with the reserved word after
    // it.
    WORD wDMusicInPorts;    // its input-class ports
    // Takes offsets 30 and 31. Without it the next count would move up to 30, because a WORD needs
    // only two-byte alignment and no padding would fill the gap.
    WORD wReserved1;
    // Offset 32, which is 28 + 2 + 2. The count covers all the output-class ports; the two flags
    // below say what kinds are among them.
    WORD wDMusicOutPorts;   // its output-class ports
    // Takes offsets 34 and 35, so that nMsSynthesizer starts on a four-byte boundary at 36. The
    // bytes are named here instead of being left to alignment padding.
    WORD wReserved2;
    // Offset 36. This one goes by the port's description text, nSoftSynth by the kind of port, so
    // neither flag can be derived from the other.
    int32_t nMsSynthesizer; // an output port is described "Microsoft Synthesizer"
    // Offset 40, the last field with a meaning; the named part of the record ends at 44.
    int32_t nSoftSynth;     // an output port is a software synthesizer
    // Fills the record from 44 up to 124. A field added here must take its bytes out of this
    // array, and the back-end must be built with the same layout, or the size check below fails.
    BYTE bReserved2[80];
};
// 16 reserved bytes, three flags (12), four words (8), two flags (8) and 80 reserved bytes make
// 124. SdxCheckSDX gets a bare pointer and no size, so a back-end built with a longer record would
// write past the caller's one.
static_assert(sizeof(tagSDX_CHECKDATA) == 124);
// The total alone would not notice two changes that cancel out, so the offsets are checked too.
// This one fixes the leading reserve and the first two flags.
static_assert(offsetof(tagSDX_CHECKDATA, nDMusicReady) == 24);
// Catches a change in wDMusicInPorts or its reserved word, for example a count widened to four
// bytes without giving up the word behind it.
static_assert(offsetof(tagSDX_CHECKDATA, wDMusicOutPorts) == 32);
// Covers the second reserved word and nMsSynthesizer. With the size check it also fixes the tail:
// 124 - 40 - 4 leaves the 80 reserved bytes.
static_assert(offsetof(tagSDX_CHECKDATA, nSoftSynth) == 40);

// X(name, result, parameters, arguments)
#define PEXA_SDX_FUNCTIONS(X)                                                             \
    X(SdxInit, BOOL, (), ())                                                              \
    X(SdxExit, BOOL, (), ())                                                              \
    X(SdxOpen, BOOL, (int bOwnSet), (bOwnSet))                                            \
    X(SdxClose, BOOL, (), ())                                                             \
    X(SdxMidiOut, BOOL, (DWORD dwMsg), (dwMsg))                                           \
    X(SdxWaveMidiOut, BOOL, (DWORD dwMsg), (dwMsg))                                       \
    X(SdxSetWaveHandle, BOOL, (int nNote, HWAVE hWave), (nNote, hWave))                   \
    X(SdxWaveOneShot, BOOL, (HWAVE hWave, int nLevel), (hWave, nLevel))                   \
    X(SdxWaveStopOneShot, BOOL, (), ())                                                   \
    X(SdxCheckSDX, BOOL, (tagSDX_CHECKDATA * pCheck), (pCheck))                           \
    X(SdxSetDSInit, BOOL, (HWND hWnd), (hWnd))                                            \
    X(SdxWaveStatePlay, BOOL, (int* pbPlaying, int nReserved), (pbPlaying, nReserved))    \
    X(SdxWaveStartRecord, BOOL, (HWAVE hTemplate), (hTemplate))                           \
    X(SdxWaveStopRecord, BOOL, (), ())                                                    \
    X(SdxWaveStateRecord, BOOL, (int* pbRecording, int nReserved), (pbRecording, nReserved)) \
    X(SdxGetRecordHWAVE, HWAVE, (), ())                                                   \
    X(SdxSetCallbackDelay, BOOL, (int nMs), (nMs))                                        \
    X(SdxGetCurrentPortLatencyTime, BOOL, (DWORD * pdwMs), (pdwMs))

// The bridge's functions take the arguments of the manager's function of the
// same role (vmi.h), in the same order.
#define PEXA_THK32_FUNCTIONS(X)                                                                              \
    X(thk32MidiObjFix, void, (void* pObj, BOOL bFix, tagMIDI_DATAPACK* pPacket), (pObj, bFix, pPacket))      \
    X(thk32MidiGetAfterData, UINT,                                                                           \
      (void* pObj, UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize, void** ppGrow, DWORD* pdwCount, \
       UINT bNext),                                                                                          \
      (pObj, puKind, ppPacket, puGrowSize, ppGrow, pdwCount, bNext))                                         \
    X(thk32MidiGetNowData, UINT,                                                                             \
      (void* pObj, UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize, void** ppGrow, DWORD* pdwCount, \
       UINT bNext),                                                                                          \
      (pObj, puKind, ppPacket, puGrowSize, ppGrow, pdwCount, bNext))                                         \
    X(thk32MidiGetEditData, UINT,                                                                            \
      (void* pObj, UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize, void** ppGrow, DWORD* pdwCount, \
       UINT bNext),                                                                                          \
      (pObj, puKind, ppPacket, puGrowSize, ppGrow, pdwCount, bNext))                                         \
    X(thk32MidiGetVarietyData, void, (void* pObj, int nKind, void* pPacket, void* pOut, int cbOut),          \
      (pObj, nKind, pPacket, pOut, cbOut))                                                                   \
    X(thk32MidiSetVarietyData, int, (void* pObj, int nKind, void* pPacket, const void* pIn),                 \
      (pObj, nKind, pPacket, pIn))                                                                           \
    X(thk32MidiSetPacketData, int,                                                                           \
      (void* pObj, tagMIDI_DATAPACK* pDst, const tagMIDI_DATAPACK* pSrc, const void* pGrow),                 \
      (pObj, pDst, pSrc, pGrow))                                                                             \
    X(thk32MidiGetPacketData, int,                                                                           \
      (void* pObj, tagMIDI_DATAPACK* pPacket, DWORD* pdwStatus, DWORD* pdwDelta, DWORD* pdwEvent, BYTE* pb0,  \
       BYTE* pb1, BYTE* pb2, BYTE* pb3),                                                                     \
      (pObj, pPacket, pdwStatus, pdwDelta, pdwEvent, pb0, pb1, pb2, pb3))                                    \
    X(thk32MidiGetExPacketData, int,                                                                         \
      (void* pObj, tagMIDI_DATAPACK* pPacket, int nIndex, DWORD* pdwEvent, BYTE* pb0, BYTE* pb1, BYTE* pb2,   \
       BYTE* pb3),                                                                                           \
      (pObj, pPacket, nIndex, pdwEvent, pb0, pb1, pb2, pb3))                                                 \
    X(thk32MidiCheck, void, (int nCode, void* p), (nCode, p))                                                \
    X(thk32MidiGetOutdevNum, int, (), ())                                                                    \
    X(thk32MidiGetOutdevInfo1, int, (UINT uPort, LPSTR pszName, UINT cch), (uPort, pszName, cch))            \
    X(thk32MidiGetOutdevInfo2, int, (UINT uPort, MIDIOUTCAPSA * pCaps), (uPort, pCaps))                      \
    X(thk32MidiOutdevConnect, int, (UINT uPort), (uPort))                                                    \
    X(thk32MidiOutdevDisconnect, int, (UINT uPort), (uPort))                                                 \
    X(thk32MidiOutdevCheck, int, (UINT uPort), (uPort))                                                      \
    X(thk32MidiGetIndevNum, int, (), ())                                                                     \
    X(thk32MidiGetIndevInfo1, int, (UINT uPort, LPSTR pszName, UINT cch), (uPort, pszName, cch))             \
    X(thk32MidiGetIndevInfo2, int, (UINT uPort, MIDIINCAPSA * pCaps), (uPort, pCaps))                        \
    X(thk32MidiIndevConnect, int, (UINT uPort), (uPort))                                                     \
    X(thk32MidiIndevDisconnect, int, (UINT uPort), (uPort))                                                  \
    X(thk32MidiIndevCheck, int, (UINT uPort), (uPort))                                                       \
    X(thk32MidiOut1, void, (DWORD dwMsg, int nPort), (dwMsg, nPort))                                         \
    X(thk32MidiOut2, void, (BYTE bStatus, BYTE bData1, BYTE bData2, int nPort), (bStatus, bData1, bData2, nPort)) \
    X(thk32MidiDelObj, void, (void* pObj), (pObj))                                                           \
    X(thk32MidiIsObj, int, (void* pObj), (pObj))                                                             \
    X(thk32MidiIsPlayObj, int, (void* pObj), (pObj))                                                         \
    X(thk32MidiIsRecObj, int, (void* pObj), (pObj))                                                          \
    X(thk32MidiSetPBlockSizP, void, (DWORD cb), (cb))                                                        \
    X(thk32MidiSetPBlockSizR, void, (DWORD cb), (cb))                                                        \
    X(thk32MidiClockStart, void, (), ())                                                                     \
    X(thk32MidiClockStop, void, (), ())                                                                      \
    X(thk32MidiOut3, void, (void* pObj, DWORD dwMsg, int nPort), (pObj, dwMsg, nPort))                       \
    X(thk32MidiOut4, void, (void* pObj, BYTE bStatus, BYTE bData1, BYTE bData2, int nPort),                  \
      (pObj, bStatus, bData1, bData2, nPort))                                                                \
    X(thk32MidiSetTempo, void, (void* pObj, DWORD dwTempo, UINT uTimebase), (pObj, dwTempo, uTimebase))      \
    X(thk32MidiSetRelTempo, void, (void* pObj, BYTE bRel), (pObj, bRel))                                     \
    X(thk32MidiSetVelocityLock, void, (void* pObj, BYTE bVelocity, BYTE bChannel), (pObj, bVelocity, bChannel)) \
    X(thk32MidiSetVelocityOffset, void, (void* pObj, int nOffset, BYTE bChannel), (pObj, nOffset, bChannel)) \
    X(thk32MidiSetKeyOffset, void, (void* pObj, int nOffset, BYTE bChannel), (pObj, nOffset, bChannel))      \
    X(thk32MidiGetDeltatimeSum, DWORD, (void* pObj), (pObj))                                                 \
    X(thk32MidiStart, void, (void* pObj), (pObj))                                                            \
    X(thk32MidiStop, void, (void* pObj), (pObj))                                                             \
    X(thk32MidiRew, void, (void* pObj), (pObj))                                                              \
    X(thk32MidiGetStatus, UINT, (void* pObj), (pObj))                                                        \
    X(thk32MidiSetPostWnd, HWND, (void* pObj, HWND hWnd), (pObj, hWnd))                                      \
    X(thk32MidiSetPlayMode, void, (void* pObj, UINT uMode), (pObj, uMode))                                   \
    X(thk32MidiLoadGolvin, int, (int bHook), (bHook))                                                        \
    X(thk32MidiHelloGolvin, int, (UINT uFlags, LPCSTR pszProfile, int nVersion), (uFlags, pszProfile, nVersion)) \
    X(thk32MidiByeGolvin, int, (UINT uFlags, LPCSTR pszProfile), (uFlags, pszProfile))                       \
    X(thk32MidiOutEx, void, (const BYTE* pData, DWORD cb, int nPort), (pData, cb, nPort))                    \
    X(thk32MidiGetOutdevInfo3, int, (UINT uPort, HMIDIOUT * phMidiOut), (uPort, phMidiOut))                  \
    X(thk32MidiGetIndevInfo3, int, (UINT uPort, HMIDIIN * phMidiIn), (uPort, phMidiIn))                      \
    X(thk32MidiClockWork, void, (), ())                                                                      \
    X(thk32MidiClockIdle, void, (), ())                                                                      \
    X(thk32MidiSetPlayData, int,                                                                             \
      (void* pObj, tagMIDI_DATAPACK* pPacket, DWORD* pdwFirst, DWORD* pdwLast, const void* pGrow, UINT uMode), \
      (pObj, pPacket, pdwFirst, pdwLast, pGrow, uMode))                                                      \
    X(thk32MidiSetParentObj, void, (void* pObj, void* pParent), (pObj, pParent))                             \
    X(thk32MidiGetPacketNum, DWORD, (void* pObj), (pObj))                                                    \
    X(thk32MidiSetStartPos, int, (void* pObj, DWORD dwNo), (pObj, dwNo))                                     \
    X(thk32MidiGetStartPos, DWORD, (void* pObj), (pObj))                                                     \
    X(thk32MidiPtTblGetSize, UINT, (void* pObj), (pObj))                                                     \
    X(thk32MidiPtTblGetAt, int, (void* pObj, UINT uIndex, DWORD* pdwFirst, DWORD* pdwLast),                  \
      (pObj, uIndex, pdwFirst, pdwLast))                                                                     \
    X(thk32MidiPtTblRemoveAll, void, (void* pObj), (pObj))                                                   \
    X(thk32MidiPtTblAdd, int, (void* pObj, DWORD dwFirst, DWORD dwLast), (pObj, dwFirst, dwLast))            \
    X(thk32MidiSetEventPara1, void, (int nKind, void* pObj, DWORD dwValue, DWORD dwIndex),                   \
      (nKind, pObj, dwValue, dwIndex))                                                                       \
    X(thk32MidiSetControlRate, void, (void* pObj, int nController, int nRate), (pObj, nController, nRate))   \
    X(thk32MaintenanceDialog, int, (), ())                                                                   \
    X(thk32MidiSetEventPara2, DWORD, (UINT uKind, void* pObj, DWORD dwValue, DWORD dwIndex, BYTE* pPacket),  \
      (uKind, pObj, dwValue, dwIndex, pPacket))                                                              \
    X(thk32MidiSettingThru, void,                                                                            \
      (int nInDev, int nOutDev, int nChannel, int nOffset, int nSplit, BYTE bHigh, BYTE bLow),               \
      (nInDev, nOutDev, nChannel, nOffset, nSplit, bHigh, bLow))                                             \
    X(thk32MidiSetVelocityCurve, int, (int nPort, const WORD* pwCurve), (nPort, pwCurve))                    \
    X(thk32MidiMakeObj2, void,                                                                               \
      (void** ppObj, UINT uType, HWND hPostWnd, UINT uGrowSize, UINT uFlags, void* pParent),                 \
      (ppObj, uType, hPostWnd, uGrowSize, uFlags, pParent))                                                  \
    X(thk32MidiRegistInfoWnd, void, (HWND hWnd, UINT uFlags), (hWnd, uFlags))                                \
    X(thk32MidiEraseInfoWnd, void, (HWND hWnd), (hWnd))                                                      \
    X(thk32MidiGetParentObj2, void, (void** ppParent, void* pObj), (ppParent, pObj))                         \
    X(thk32MidiSetType, UINT, (void* pObj, UINT uType), (pObj, uType))                                       \
    X(thk32MidiGetType, UINT, (void* pObj), (pObj))                                                          \
    X(thk32MidiSetRecFormat, int, (void* pObj, DWORD dwCount, int bStartMark, const void* pGrow),            \
      (pObj, dwCount, bStartMark, pGrow))                                                                    \
    X(thk32MidiSelectIndev, void, (void* pObj, int nInDev), (pObj, nInDev))                                  \
    X(thk32MidiSetCallbackDelay, void, (void* pObj, UINT uMs), (pObj, uMs))                                  \
    X(thk32MidiGetMeMem, int, (void* pDst, const void* pSrc, int cb), (pDst, pSrc, cb))                      \
    X(thk32ArrangeGolvinObjFormA, int, (void* pObjA, void* pObjB), (pObjA, pObjB))                           \
    X(thk32MidiSetMWPassWnd, int, (HWND hWnd), (hWnd))

// Asked for as well, but no bridge exports it and none needs to.
#define PEXA_THK32_OPTIONAL(X) X(thk32MidiGetParentObj1, void*, (void* pObj), (pObj))

// Turns a list entry into a member that points to a function: X(SdxOpen, BOOL, (int bOwnSet),
// (bOwnSet)) becomes BOOL(*SdxOpen)(int bOwnSet) = nullptr. The parentheses around the parameters
// keep their commas from splitting the macro argument. The loader asks the library for the same
// name as text, so an entry's name, member and exported symbol change together, and a new function
// needs one new entry. The last argument is not used in this expansion.
#define PEXA_BINDING_MEMBER(name, result, params, args) result(*name) params = nullptr;

// The synthesizer back-end's functions as the load bound them; a missing one
// stays NULL and its uses are skipped. Bound before the ports are made and
// left alone while they live.
struct tagSONDIX_BINDING {
    // Says that the library itself is loaded, not that a certain function is there. LoadSondix
    // sets it without looking at the number of missing names, so each pointer still needs its own
    // test before a call.
    BOOL bLoaded = FALSE;
    // The one reference to the library, which FreeSondix gives back when it is not NULL. A copied
    // record shares the handle without adding a reference, so only one of the copies may be freed.
    // The pointers below lead into this module and must not be called once it is released.
    HMODULE hModule = nullptr;
    // One pointer for each entry of the list. The NULL initialisers let tagSONDIX_BINDING{} serve
    // as the unbound state, which is how the load starts and how the free ends.
    PEXA_SDX_FUNCTIONS(PEXA_BINDING_MEMBER)
};

// The bridge's functions; bound all (but the optional one) or not at all.
struct tagTHK32_BINDING {
    // LoadBridge stores the handle last, after the required functions were counted as present. A
    // handle here therefore vouches for every pointer of the required list, and callers need not
    // test those one by one. It is also the reference that FreeBridge gives back, so a copy of the
    // record must not be freed as well.
    HMODULE hModule = nullptr; // set: bridge mode
    // The list an entry stands in decides what its absence does: a missing name from the first
    // list fails the whole load, one from the second only leaves its pointer NULL. Moving an entry
    // between them changes which bridges are accepted, and a pointer from the second list has to
    // be tested before each use.
    PEXA_THK32_FUNCTIONS(PEXA_BINDING_MEMBER)
    PEXA_THK32_OPTIONAL(PEXA_BINDING_MEMBER)
};

namespace pexa {

// The library files beside the manager.
inline constexpr const char* kSondixFile = "libSondix.so";
// Joined with the folder passed to LoadBridge. The load fails quietly with FALSE when the lookup
// in that folder finds nothing.
inline constexpr const char* kBridgeFile = "libpxthk32.so";

// The folder of the manager's own module (CP932). Back-ends are loaded from
// there only, never by a search that the environment could redirect.
std::string ModuleFolder();
// Loads the back-end from folder and binds what it exports; FALSE (nothing
// bound) when the file is missing or cannot be loaded.
BOOL LoadSondix(const std::string& folder, tagSONDIX_BINDING& sdx);
// Gives the library back and resets the record to the unbound state. A record that was never
// loaded, or was freed before, has a NULL handle and is only cleared again, so a second call does
// no harm. No other thread may be inside one of the functions or about to call one: the pointers
// are cleared without a lock, and only after the library was released.
void FreeSondix(tagSONDIX_BINDING& sdx);
// Loads the bridge and binds every function; FALSE (the library freed again)
// when it cannot be loaded or lacks one of them.
BOOL LoadBridge(const std::string& folder, tagTHK32_BINDING& thk);
// The counterpart of LoadBridge, with the same rules as FreeSondix: a repeated call is harmless,
// and calls through the record must have ended before. Afterwards hModule is NULL, so the record
// no longer says bridge mode. After a failed LoadBridge there is nothing left to free.
void FreeBridge(tagTHK32_BINDING& thk);
// The DirectX version in the registry (HKLM "SOFTWARE" "Microsoft\DirectX",
// "Version"): TRUE for a 12-character text not below "4.07.00.0700".
BOOL DirectXVersionPasses();

namespace test {
// Where the back-ends are looked for instead of the module's folder ("" the
// module's folder again); for tests only.
void SetModuleFolder(const std::string& folder);
} // namespace test

} // namespace pexa
