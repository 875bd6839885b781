// The programming interface of the MIDI manager, libPexa32.so: everything a
// host program calls. Nothing else of the library is exported.
//
// A host loads the manager once (vmiMidiLoadGolvin), registers
// (vmiMidiHelloGolvin; the first registration makes the ports and the clock)
// and unregisters when it is done (vmiMidiByeGolvin; the last one saves the
// port connections and unloads). In between it makes data objects, fills them
// with packets, starts them and reads back what they played, following the
// clock's WM_VMI_OBJNOTIFY notices.
//
// Threads: every function belongs to the host's thread, except
// vpiPostMessage, which any thread may call. The clock posts its notices;
// nothing here calls back into the host.
//
// Results when nothing can be done: VMI_NOTLOADED where the function answers
// one, while the manager is not loaded; before the first registration (no
// clock) object functions do nothing and answer 0 or NULL; a data-object
// handle that is not a live object counts as NULL.
#pragma once

#include <cstddef>
#include <cstdint>

#include "midimgr/packet.h"
#include "midimgr/wave/hwave.h"
#include "plat/mmsystem.h"
#include "plat/types.h"
#include "plat/window.h"

#define PEXA_API __attribute__((visibility("default")))

// The result of a function that needs the manager loaded.
inline constexpr int VMI_NOTLOADED = 999;

// The version the library offers; hosts ask for at most this one.
inline constexpr int VMI_VERSION = 5;

// Registration flags: bit 15 neither restores nor saves port connections;
// bit 8 opens every port; bit 11 sets the clock's m_wFlag_FE (its second
// time counter restarts every 250 ms).
inline constexpr UINT VMI_NOCONNECTIONS = 0x8000;
inline constexpr UINT VMI_OPENALLPORTS = 0x0100;
inline constexpr UINT VMI_CLOCKFLAG_FE = 0x0800;

// Port error codes of the manager (the device layer's own codes are positive).
inline constexpr int GPE_FAULT = -1;      // the state is wrong
inline constexpr int GPE_SHARED = -2;     // still connected elsewhere
inline constexpr int GPE_CLOSED = -3;     // not connected
inline constexpr int GPE_BADPORT = -4;    // no such port
inline constexpr int GPE_COLLISION = -10; // the host's thread is sending on the port

// Output port kinds: 0 a system device or the mapper, 1-7 virtual.
inline constexpr int GPK_SYSTEM = 0;
inline constexpr int GPK_SYNTH_GM = 1;  // "Microsoft Synthesizer" with the GM collection
inline constexpr int GPK_SYNTH_OWN = 2; // "VEMKA Tenrausho" with the own collection
inline constexpr int GPK_COUNT = 8;

// The port number of the wave path.
inline constexpr int GOLVIN_WAVE_PORT = 254;

// Status word bits of a data object (vmiMidiGetStatus).
inline constexpr UINT GOS_STARTED = 0x0001;
inline constexpr UINT GOS_STOPPED = 0x0002;
inline constexpr UINT GOS_STEPPLAY = 0x0100;
inline constexpr UINT GOS_STEPVELOCITY = 0x0200;
inline constexpr UINT GOS_HISTORY = 0x0400;
inline constexpr UINT GOS_LOOP = 0x0800;
inline constexpr UINT GOS_BUILDING = 0x1000;
inline constexpr UINT GOS_CAUGHTUP = 0x4000;
inline constexpr UINT GOS_ENDED = 0x8000;

// vmiMidiSetEventPara kinds.
inline constexpr UINT VMI_PARA_PORT = 1;         // the port byte (-2: the wave path); not counted
inline constexpr UINT VMI_PARA_VOLUME = 0xB007;  // the value of controller 7
inline constexpr UINT VMI_PARA_PROGRAM = 0xC000; // the program of program changes
inline constexpr UINT VMI_PARA_TEMPO = 0x5100;   // the tempo dword after FF 51

// _vmiMidiGet/SetVarietyData kinds.
inline constexpr int VMI_VARIETY_STEP = 1;   // 8 bytes: the recorded head and velocity
inline constexpr int VMI_VARIETY_TIME = 2;   // 4 bytes: the clock's time when it was output
inline constexpr int VMI_VARIETY_NOTE = 100; // 8 bytes: the last step-play note and the ticks before it

// Window messages; the values are WM_USER + n.
inline constexpr UINT WM_VMI_OBJNOTIFY = WM_USER + 500;   // wParam 'P' or 'R', lParam the object
inline constexpr UINT WM_VMI_INFONOTIFY = WM_USER + 501;  // wParam 1 idle (lParam 0), 2 input note (lParam the message)
inline constexpr UINT WM_VMI_MAINTTICK = WM_USER + 502;   // wParam 5: one clock tick (maintenance dialog)
inline constexpr UINT WM_THK16MIDI = WM_USER + 516;
inline constexpr UINT WM_THK16WAVE = WM_USER + 517;
inline constexpr UINT WM_VMI_MOUSENOTIFY = WM_USER + 600; // wParam the mouse message, lParam the hook record

// A message as the message-pump descriptor holds it: the platform's 32-bit
// record (window, message, wParam, lParam, time, point).
struct tagVMI_MSG32 {
    DWORD hwnd;
    UINT message;
    DWORD wParam;
    LONG lParam;
    DWORD time;
    LONG x;
    LONG y;
};
static_assert(sizeof(tagVMI_MSG32) == 28);

// vpiMessageDisposal's descriptor: the window whose queue is worked and two
// filters; only message, wParam and lParam are used, and a wParam or lParam of
// -1 matches any value.
struct tagMESSAGE_OP_DES {
    DWORD hWnd;
    tagVMI_MSG32 filter1;
    tagVMI_MSG32 filter2;
};
static_assert(sizeof(tagMESSAGE_OP_DES) == 60);

// The library's copy of the last mouse event the hook saw, as the 32-bit
// platform's mouse hook delivered it (WM_VMI_MOUSENOTIFY points at it).
struct tagVMI_MOUSEHOOK {
    LONG x;
    LONG y;
    DWORD hwnd;
    DWORD wHitTestCode;
    DWORD dwExtraInfo;
};
static_assert(sizeof(tagVMI_MOUSEHOOK) == 20);

// The texts of vpiGrevoCheck (2 and 3) fit in this many bytes.
inline constexpr size_t VPI_CHECK_TEXT = 128;

// ---- library and registration -----------------------------------------------

// Loads the manager once (counts the ports, binds the back-ends found beside
// the library); bHook asks for the mouse hook. 1.
PEXA_API int vmiMidiLoadGolvin(int bHook);
// 0 keeps the next load from binding the synthesizer back-end.
PEXA_API void vmiMidiSetLoadSondixFlag(int bFlag);
// Registers a client that needs at least nVersion; the number of
// registrations, or 0 (with a message) when nVersion is above VMI_VERSION.
// The first registration makes the ports and the clock and, unless uFlags has
// VMI_NOCONNECTIONS, opens the ports saved as connected in pszProfile.
// Saved connections live in a profile file named by the client: a plain file
// name (the platform's profile folder); any other name saves nothing.
PEXA_API int vmiMidiHelloGolvin(UINT uFlags, LPCSTR pszProfile, int nVersion);
// = (VMI_NOCONNECTIONS, pszProfile, nVersion).
PEXA_API int vmiMidiHelloGolvin(LPCSTR pszProfile, int nVersion);
// Unregisters one client; the registrations left. The last one saves the
// connections into pszProfile (unless uFlags has VMI_NOCONNECTIONS), deletes
// the clock, its objects and the ports and unloads: 0. -1 when there was no
// registration (the manager unloads).
PEXA_API int vmiMidiByeGolvin(UINT uFlags, LPCSTR pszProfile);
// = (0, pszProfile).
PEXA_API int vmiMidiByeGolvin(LPCSTR pszProfile);
// A message box "Golvin.dll"; its answer.
PEXA_API int vmiMidiDlg();
PEXA_API void vmiMidiOnIdle();
// The clock's tick in its external mode: 1 runs one timer callback on the
// caller's thread; 99 first shows the clock's address; other codes nothing.
PEXA_API void TimeOut(short nCode);

// ---- output ports (numbers 0 .. count - 1) -------------------------------------

PEXA_API int vmiMidiGetOutdevNum();
// *pwTotal the port count, *pwExtra the mapper and virtual ports among them.
PEXA_API int vmiMidiGetOutdevNumEx(WORD* pwTotal, WORD* pwExtra);
// The name (at most cch - 1 characters, terminated), the capabilities, the
// open handle (a virtual port has an id of its own; NULL closed) or that
// handle as a number. 1 open, 0 closed, -1 no such port.
PEXA_API int vmiMidiGetOutdevInfo(UINT uPort, LPSTR pszName, UINT cch);
PEXA_API int vmiMidiGetOutdevInfo(UINT uPort, MIDIOUTCAPSA* pCaps);
PEXA_API int vmiMidiGetOutdevInfo(UINT uPort, HMIDIOUT* phMidiOut);
PEXA_API int vmiMidiGetOutdevInfo(UINT uPort, UINT* puMidiOut);
// *pwKind the port's kind (GPK_*); results as vmiMidiGetOutdevInfo.
PEXA_API int vmiMidiGetOutdevInfoEx(UINT uPort, WORD* pwKind);
// One connection more (the first opens the device): 0 or an error code;
// -1 no such port.
PEXA_API int vmiMidiOutdevConnect(UINT uPort);
// One connection less (the last closes): 0, GPE_SHARED while others remain,
// or an error code; -1 no such port.
PEXA_API int vmiMidiOutdevDisconnect(UINT uPort);
// 1 when the port is open or can be opened; 0 otherwise.
PEXA_API int vmiMidiOutdevCheck(UINT uPort);
// 127 output velocities (1..127) for input velocities 1..127; 1, or 0 when
// refused.
PEXA_API int vmiMidiSetVelocityCurve(int nPort, const WORD* pwCurve);
// A short message at once (nPort -1: every open port; 254 the wave path).
PEXA_API void vmiMidiOut(DWORD dwMsg, int nPort);
PEXA_API void vmiMidiOut(BYTE bStatus, BYTE bData1, BYTE bData2, int nPort);
// The same, recorded in pObj's table of that port so that stopping or
// rewinding pObj silences it; NULL pObj: as above.
PEXA_API void vmiMidiOut(void* pObj, DWORD dwMsg, int nPort);
PEXA_API void vmiMidiOut(void* pObj, BYTE bStatus, BYTE bData1, BYTE bData2, int nPort);
// An exclusive message: the bytes from F0 (or F7) to the first F7 within cb.
PEXA_API void vmiMidiOutEx(const BYTE* pData, DWORD cb, int nPort);

// ---- input ports ---------------------------------------------------------------

PEXA_API int vmiMidiGetIndevNum();
PEXA_API int vmiMidiGetIndevInfo(UINT uPort, LPSTR pszName, UINT cch);
PEXA_API int vmiMidiGetIndevInfo(UINT uPort, MIDIINCAPSA* pCaps);
PEXA_API int vmiMidiGetIndevInfo(UINT uPort, HMIDIIN* phMidiIn);
PEXA_API int vmiMidiGetIndevInfo(UINT uPort, UINT* puMidiIn);
PEXA_API int vmiMidiIndevConnect(UINT uPort);
PEXA_API int vmiMidiIndevDisconnect(UINT uPort);
PEXA_API int vmiMidiIndevCheck(UINT uPort);
// Thru of one input port: output port (-1 none), channel (-1 kept), key
// offset, split key (-1 none) with the keys above and below it.
PEXA_API void vmiMidiSettingThru(int nInDev, int nOutDev, int nChannel, int nOffset, int nSplit, BYTE bHigh,
                                 BYTE bLow);

// ---- clock ---------------------------------------------------------------------

// Multimedia mode (every 5 ms).
PEXA_API void vmiMidiClockStart();
PEXA_API void vmiMidiClockStop();
// Ticks again, from the next callback's time (no burst for the pause).
PEXA_API void vmiMidiClockWork();
// Ticks stop; returns once a running tick has finished.
PEXA_API void vmiMidiClockIdle();
// Packet block sizes of objects made afterwards (below 32 the default, above
// 65536 bytes 65536).
PEXA_API void vmiMidiSetPBlockSizP(DWORD cb);
PEXA_API void vmiMidiSetPBlockSizR(DWORD cb);
// Information windows: uFlags 1 idle notices, 2 input note notices.
PEXA_API void vmiMidiRegistInfoWnd(HWND hWnd, UINT uFlags);
PEXA_API void vmiMidiEraseInfoWnd(HWND hWnd);

// ---- data objects ----------------------------------------------------------------

// *ppObj = a new object of type 'P' (play), 'R' (record) or 'W' (wave) whose
// notices go to hPostWnd; every packet carries uGrowSize caller bytes; uFlags
// bit 0 adds the step-log private data; pParent its parent or NULL.
PEXA_API void vmiMidiMakeObj(void** ppObj, UINT uType, HWND hPostWnd, UINT uGrowSize, UINT uFlags, void* pParent);
PEXA_API void vmiMidiDelObj(void* pObj);
PEXA_API int vmiMidiIsObj(void* pObj);
PEXA_API int vmiMidiIsPlayObj(void* pObj);
PEXA_API int vmiMidiIsRecObj(void* pObj);
PEXA_API void vmiMidiSetParentObj(void* pObj, void* pParent);
PEXA_API void vmiMidiGetParentObj(void** ppParent, void* pObj);
// The old type letter.
PEXA_API UINT vmiMidiSetType(void* pObj, UINT uType);
PEXA_API UINT vmiMidiGetType(void* pObj);
// The old window.
PEXA_API HWND vmiMidiSetPostWnd(void* pObj, HWND hWnd);
// 0x100 loop, 0x200 history; low nibble 0 normal, 1 step play, 2 step play
// taking velocities.
PEXA_API void vmiMidiSetPlayMode(void* pObj, UINT uMode);
// Packets are reported only uMs after they were output; the synthesizer
// back-end delays its sounds by the same. NULL pObj: the back-end only.
PEXA_API void vmiMidiSetCallbackDelay(void* pObj, UINT uMs);
// The input port a record object takes (-1 any).
PEXA_API void vmiMidiSelectIndev(void* pObj, int nInDev);
PEXA_API UINT vmiMidiGetStatus(void* pObj);
PEXA_API void vmiMidiStart(void* pObj);
// Stop and rewind silence what the object sounds and end the wave path's
// notes too.
PEXA_API void vmiMidiStop(void* pObj);
PEXA_API void vmiMidiRew(void* pObj);
// Play from packet dwNo; 1, or 0 when there is none.
PEXA_API int vmiMidiSetStartPos(void* pObj, DWORD dwNo);
// The number of packets output since the start (-1 for NULL).
PEXA_API DWORD vmiMidiGetStartPos(void* pObj);
// Microseconds per quarter note and ticks per quarter note (0 keeps it).
PEXA_API void vmiMidiSetTempo(void* pObj, DWORD dwTempo, UINT uTimebase);
// 60 the written tempo; (bRel + 4) / 64 times every wait.
PEXA_API void vmiMidiSetRelTempo(void* pObj, BYTE bRel);
// Channel 0xFF means all sixteen; a lock of 0xFF is none.
PEXA_API void vmiMidiSetVelocityLock(void* pObj, BYTE bVelocity, BYTE bChannel);
PEXA_API void vmiMidiSetVelocityOffset(void* pObj, int nOffset, BYTE bChannel);
PEXA_API void vmiMidiSetKeyOffset(void* pObj, int nOffset, BYTE bChannel);
// Controller values scaled by nRate percent (-1 none).
PEXA_API void vmiMidiSetControlRate(void* pObj, int nController, int nRate);
// The synthesizer port's latency, 0 without the back-end.
PEXA_API void vmiMidiGetCurrentPortLatencyTime(DWORD* pdwMs);

// ---- packets -------------------------------------------------------------------

// Appends one packet (and the object's caller bytes from pGrow); uMode 0
// leaves the play table, 1 extends its last section, 2 opens a new one.
// *pdwFirst and *pdwLast get the packet's number. 0, 0x8021 for the end
// packet (FF 2F), 0x8022 for one offered after it, or -1.
PEXA_API int vmiMidiSetPlayData(void* pObj, tagMIDI_DATAPACK* pPacket, DWORD* pdwFirst, DWORD* pdwLast,
                                const void* pGrow, UINT uMode);
PEXA_API int vmiMidiSetPlayData(void* pObj, tagMIDI_DATAPACK* pPacket, const void* pGrow, UINT uMode);
// A record object's layout: optional start mark, dwCount empty slots, end. 1.
PEXA_API int vmiMidiSetRecFormat(void* pObj, DWORD dwCount, int bStartMark, const void* pGrow);
// Packets stored (-1 for NULL).
PEXA_API DWORD vmiMidiGetPacketNum(void* pObj);
// Play-table sections: packets dwFirst..dwLast; the new section's index or -1.
PEXA_API int vmiMidiPtTblAdd(void* pObj, DWORD dwFirst, DWORD dwLast);
PEXA_API int vmiMidiPtTblGetAt(void* pObj, UINT uIndex, DWORD* pdwFirst, DWORD* pdwLast);
PEXA_API UINT vmiMidiPtTblGetSize(void* pObj);
PEXA_API void vmiMidiPtTblRemoveAll(void* pObj);
// Changes a parameter (VMI_PARA_*) of stored events: of the packet dwIndex
// packets after pPacket (or the first), or with dwIndex -1 of every packet up
// to the end packet. The number of changes.
PEXA_API DWORD vmiMidiSetEventPara(UINT uKind, void* pObj, DWORD dwValue, DWORD dwIndex, BYTE* pPacket);
PEXA_API void vmiMidiSetEventPara(int nKind, void* pObj, DWORD dwValue, DWORD dwIndex);
// The sum of the deltas before the end packet, -1 without one.
PEXA_API DWORD vmiMidiGetDeltatimeSum(void* pObj);
// Copies cb bytes of the manager's packet memory (a range inside one data
// object's packets) to pDst; 1, 0 when the range is not the manager's.
PEXA_API int vmiMidiGetMeMem(void* pDst, const void* pSrc, int cb);
// Brackets direct access to packets (nothing to do in this library).
PEXA_API void _vmiMidiObjFix(void* pObj, int bFix, tagMIDI_DATAPACK* pPacket);
// The reading functions share one result set: *puKind (0x8001 short, 0x8002
// long, 0x8021 end, 0x8070 transport), *ppPacket (read it in place),
// *puGrowSize and *ppGrow (the packet's caller bytes, NULL without), and
// *pdwCount (the packets output since the start). They answer the object's
// type letter, or 0 when nothing was reported.
// The next packet output and not yet reported (bNext 1 moves on).
PEXA_API UINT _vmiMidiGetAfterData(void* pObj, UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize,
                                   void** ppGrow, DWORD* pdwCount, UINT bNext);
// The packet output last.
PEXA_API UINT _vmiMidiGetNowData(void* pObj, UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize,
                                 void** ppGrow, DWORD* pdwCount, UINT bNext);
// Every packet in play order from the last rewind.
PEXA_API UINT _vmiMidiGetEditData(void* pObj, UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize,
                                  void** ppGrow, DWORD* pdwCount, UINT bNext);
// A packet of the object split up: status bits, delta, the event dword and
// its bytes. 1, 0 for a packet that is not the object's.
PEXA_API int _vmiMidiGetPacketData(void* pObj, tagMIDI_DATAPACK* pPacket, DWORD* pdwStatus, DWORD* pdwDelta,
                                   DWORD* pdwEvent, BYTE* pb0, BYTE* pb1, BYTE* pb2, BYTE* pb3);
// Event dword nIndex (from 0) of a long packet; 0 outside its events.
PEXA_API int _vmiMidiGetExPacketData(void* pObj, tagMIDI_DATAPACK* pPacket, int nIndex, DWORD* pdwEvent, BYTE* pb0,
                                     BYTE* pb1, BYTE* pb2, BYTE* pb3);
// A packet's private data (VMI_VARIETY_*) into pOut when cbOut holds it.
PEXA_API void _vmiMidiGetVarietyData(void* pObj, int nKind, void* pPacket, void* pOut, int cbOut);
PEXA_API int _vmiMidiSetVarietyData(void* pObj, int nKind, void* pPacket, const void* pIn);
// Overwrites a stored packet's head and events (of the same size and kind)
// and its caller bytes. 1, or 0.
PEXA_API int _vmiMidiSetPacketData(void* pObj, tagMIDI_DATAPACK* pDst, const tagMIDI_DATAPACK* pSrc,
                                   const void* pGrow);
// Stops and rewinds both objects and lengthens deltas so that they reach
// each pair of corresponding sync markers at the same tick.
PEXA_API void ArrangeGolvinObjFormA(void* pObjA, void* pObjB);

// ---- wave objects and the synthesizer back-end's wave functions ------------------

PEXA_API void vmiWaveMakeObj(void** ppObj, UINT uType, HWND hPostWnd, UINT uGrowSize, UINT uFlags, void* pParent);
PEXA_API void vmiWaveDelObj(void* pObj);
PEXA_API int vmiWaveSetPlayData(void* pObj, tagMIDI_DATAPACK* pPacket, DWORD* pdwFirst, DWORD* pdwLast,
                                const void* pGrow, UINT uMode);
// The sound of note wNote (0..127) on the wave path.
PEXA_API void vmiWaveSetWaveTone(WORD wNote, HWAVE hWave);
// The sound of the current wave number, which then advances (127 is followed
// by 0); the number used.
PEXA_API WORD vmiWaveSetWaveTone(HWAVE hWave);
// 0..127; other numbers are refused.
PEXA_API void vmiWaveSetWaveNumber(WORD wNo);
PEXA_API void vmiWaveOneShot(HWAVE hWave, WORD wLevel);
PEXA_API void vmiWaveStopOneShot();
PEXA_API int vmiWaveStatePlay(int* pbPlaying, DWORD* pdwReserved);
PEXA_API int vmiWaveStartRecord(HWAVE hTemplate);
PEXA_API int vmiWaveStopRecord();
PEXA_API int vmiWaveStateRecord(int* pbRecording, DWORD* pdwReserved);
PEXA_API HWAVE vmiWaveGetRecordHWAVE();
PEXA_API int vmiMidiSetDSInit(HWND hWnd);
// The wave editor's folder: stored when shorter than MAX_PATH characters (1),
// else 0 and unchanged.
PEXA_API int vmiMrlSetPath(LPCSTR pszPath);
// Copies the folder (at most MAX_PATH bytes).
PEXA_API void vmiMrlGetPath(LPSTR pszPath);

// ---- maintenance ---------------------------------------------------------------

// Opens the maintenance dialog (modeless, on the desktop) or brings it to
// the front: 1; 0 when memory runs out or no client is registered (it
// belongs to the registrations and goes with the next unregistration).
PEXA_API int vmiMaintenanceDialog();

// The probe's buffer: a text of at most VMI_CHECK_BUFFER - 1 bytes with its
// terminator, and for an object code the object's pointer right behind it.
inline constexpr size_t VMI_CHECK_BUFFER = 4096;
// What vmiMidiCheck's waits (codes 1-10) take as their pointer: a function
// asked now and then during the wait; 0 ends the wait early.
struct tagVMI_CHECK_WAIT {
    int (*pfnGoOn)(void* pData);
    void* pData;
};
// The maintenance probe. Codes 1-10 wait that many seconds (pBuffer NULL or
// a tagVMI_CHECK_WAIT). 100-999: the clock's pointer (101 also its timer
// block, counters and objects) and the number of registrations. From 1000:
// object nCode / 1000 (1 the first of the clock's list) with nCode % 1000:
// 50 and 51 step through the objects / this object with boxes, 98 its play
// table, 99 its whole dump, 100-115 its MIDI table of output port 1 for
// channel (nCode % 1000) - 100. Other codes do nothing. The text goes into
// pBuffer (VMI_CHECK_BUFFER bytes) when given; else it is shown in a box
// and the clock's maximum nest, adjust and post-error counters become 0.
PEXA_API void vmiMidiCheck(int nCode, void* pBuffer);

// ---- the wave editor -------------------------------------------------------------

// What a host passes to EditWaveDialog: a 32-bit layout shared with hosts.
// Images travel as their handles' 32-bit ids.
struct tagEDITWAVE_INFO {
    DWORD dwReserved1;
    int32_t bModified; // out: the image was changed (0 unless the editor ended with OK)
    DWORD dwReserved2;
    DWORD hWaveIn;      // in: the image to edit (the editor works on a copy), or 0
    DWORD hWaveOut;     // out: the result, owned by the host afterwards, or 0
    char szPath[MAX_PATH]; // out: the last file opened or saved, "" when none
};
static_assert(sizeof(tagEDITWAVE_INFO) == 280);
static_assert(offsetof(tagEDITWAVE_INFO, hWaveIn) == 12);
static_assert(offsetof(tagEDITWAVE_INFO, szPath) == 20);

// Runs the wave editor modally on a copy of pInfo->hWaveIn. Ended with OK
// (the close command, Enter) the edited image is handed over; ended
// otherwise the host gets a copy of its input back. The manager's wave
// editor folder follows the editor's. 1, or 0 when the editor failed.
PEXA_API int EditWaveDialog(int nUnused, tagEDITWAVE_INFO* pInfo);

// ---- messaging -----------------------------------------------------------------

// PostMessage when posting is allowed and the restrict lock is off (its
// result); else 0 and nothing is posted. Any thread.
PEXA_API int vpiPostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
PEXA_API int vpiPostMessage(UINT uWnd, UINT uMsg, UINT wParam, long lParam);
PEXA_API void vpiMsgRestrictLock(int bLock);
// The window that gets uMsg for mouse moves over other windows and whose
// scroll-bar clicks the restrict lock swallows; answers the previous window.
PEXA_API HWND vpiRegistWnd(HWND hWnd, UINT uMsg);
PEXA_API UINT vpiRegistWnd(UINT uWnd, UINT uMsg);
// The window that is sent every mouse event (WM_VMI_MOUSENOTIFY).
PEXA_API HWND vpiRegistNoticeWnd(HWND hWnd);
PEXA_API UINT vpiRegistNoticeWnd(UINT uWnd);
// 0 removes the mouse hook, 1 installs it; 2 and 3 write the gate's state
// into pszOut (VPI_CHECK_TEXT bytes), nothing without pszOut.
PEXA_API void vpiGrevoCheck(int nCmd, char* pszOut);
// Works the head of pDes's window's queue: mode 0 goes on while the message
// matches filter 1, mode 1 while it does not; a message that also matches
// filter 2 is dropped, another is dispatched and ends the call. 0, or -1 at
// WM_DESTROY, WM_CLOSE or WM_QUIT (left queued). uFlags bit 0 holds the
// restrict lock for the call.
PEXA_API int vpiMessageDisposal(tagMESSAGE_OP_DES* pDes, UINT uMode, UINT uFlags);
PEXA_API HWND vpiRegistDebugWnd(HWND hWnd);
PEXA_API UINT vpiRegistDebugWnd(UINT uWnd);
PEXA_API void vpiSendDebugMessage(char* psz, UINT u, HWND hWnd);
PEXA_API void vpiSendDebugMessage(char* psz, UINT u, UINT uWnd);
