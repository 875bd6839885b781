// MIDI devices and multimedia timers.
//
// Devices come from back-ends listed in one table (capture, synth, alsa,
// loopback). Which back-ends make up the device list, in which order, is read
// from the platform root's "midi.ini" ([devices] backends=...) and, for host
// programs, from the environment variable PLATFORM_MIDI_BACKENDS, which wins.
// Output devices are numbered 0..midiOutGetNumDevs()-1 over the chosen
// back-ends in order, likewise input devices; MIDI_MAPPER opens the output
// named by [devices] mapper= (a device number, default 0).
//
// Threads: every function may be called from any thread. Sends on one device
// are serialised. Input callbacks run on a thread of the input device, never
// on the caller's; timer callbacks on a thread of the timer (real clock) or
// on the thread that drives the test clock (below).
//
// The multimedia timer runs on CLOCK_MONOTONIC with absolute deadlines, so a
// periodic timer does not drift. While the test clock (plat/time.h) is on,
// timeSetEvent makes a timer that no thread runs: its deadlines are test-clock
// times, and plat::test::AdvanceClockWithTimers moves the clock from deadline
// to deadline, running each callback at its own time, on the calling thread.
#pragma once

#include <string>
#include <vector>

#include "plat/types.h"

#ifndef CALLBACK
#define CALLBACK
#endif

using DWORD_PTR = uintptr_t;
using UINT_PTR = uintptr_t;
using MMRESULT = UINT;

PLAT_DECLARE_HANDLE(HMIDIOUT);
PLAT_DECLARE_HANDLE(HMIDIIN);
using LPHMIDIOUT = HMIDIOUT*;
using LPHMIDIIN = HMIDIIN*;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
inline constexpr MMRESULT MMSYSERR_BADERRNUM = 9;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MMSYSERR_HANDLEBUSY = 12;
inline constexpr MMRESULT MIDIERR_UNPREPARED = 64;
inline constexpr MMRESULT MIDIERR_STILLPLAYING = 65;
inline constexpr MMRESULT MIDIERR_NOMAP = 66;
inline constexpr MMRESULT MIDIERR_NOTREADY = 67;
inline constexpr MMRESULT MIDIERR_NODEVICE = 68;
inline constexpr MMRESULT MIDIERR_INVALIDSETUP = 69;
inline constexpr UINT MAXERRORLENGTH = 256;

inline constexpr UINT MIDI_MAPPER = UINT(-1);

inline constexpr DWORD CALLBACK_TYPEMASK = 0x00070000;
inline constexpr DWORD CALLBACK_NULL = 0x00000000;
inline constexpr DWORD CALLBACK_WINDOW = 0x00010000;
inline constexpr DWORD CALLBACK_THREAD = 0x00020000;
inline constexpr DWORD CALLBACK_FUNCTION = 0x00030000;

// Input callback messages.
inline constexpr UINT MIM_OPEN = 0x3C1;
inline constexpr UINT MIM_CLOSE = 0x3C2;
inline constexpr UINT MIM_DATA = 0x3C3;
inline constexpr UINT MIM_LONGDATA = 0x3C4;
inline constexpr UINT MIM_ERROR = 0x3C5;
inline constexpr UINT MIM_LONGERROR = 0x3C6;

// Device technologies.
inline constexpr WORD MOD_MIDIPORT = 1;
inline constexpr WORD MOD_SYNTH = 2;
inline constexpr WORD MOD_SQSYNTH = 3;
inline constexpr WORD MOD_FMSYNTH = 4;
inline constexpr WORD MOD_MAPPER = 5;
inline constexpr WORD MOD_WAVETABLE = 6;
inline constexpr WORD MOD_SWSYNTH = 7;

inline constexpr DWORD MIDICAPS_VOLUME = 0x0001;
inline constexpr DWORD MIDICAPS_LRVOLUME = 0x0002;
inline constexpr DWORD MIDICAPS_CACHE = 0x0004;
inline constexpr DWORD MIDICAPS_STREAM = 0x0008;

inline constexpr int MAXPNAMELEN = 32;

using MMVERSION = UINT;

// The capability records keep the platform's packed 32-bit layout: they are
// copied into port tables and compared as bytes.
#pragma pack(push, 2)
struct MIDIOUTCAPS {
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion; // major in the high byte, minor in the low
    CHAR szPname[MAXPNAMELEN];
    WORD wTechnology;
    WORD wVoices;
    WORD wNotes;
    WORD wChannelMask;
    DWORD dwSupport;
};
struct MIDIINCAPS {
    WORD wMid;
    WORD wPid;
    MMVERSION vDriverVersion;
    CHAR szPname[MAXPNAMELEN];
    DWORD dwSupport;
};
#pragma pack(pop)
using MIDIOUTCAPSA = MIDIOUTCAPS;
using MIDIINCAPSA = MIDIINCAPS;
using LPMIDIOUTCAPS = MIDIOUTCAPS*;
using LPMIDIINCAPS = MIDIINCAPS*;
static_assert(sizeof(MIDIOUTCAPS) == 52);
static_assert(offsetof(MIDIOUTCAPS, szPname) == 8);
static_assert(offsetof(MIDIOUTCAPS, wTechnology) == 40);
static_assert(offsetof(MIDIOUTCAPS, dwSupport) == 48);
static_assert(sizeof(MIDIINCAPS) == 44);
static_assert(offsetof(MIDIINCAPS, dwSupport) == 40);

// A long (exclusive) message. Lives in the caller's memory only.
struct MIDIHDR {
    LPSTR lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    MIDIHDR* lpNext;
    DWORD_PTR reserved;
    DWORD dwOffset;
    DWORD_PTR dwReserved[8];
};
using LPMIDIHDR = MIDIHDR*;
inline constexpr DWORD MHDR_DONE = 0x00000001;
inline constexpr DWORD MHDR_PREPARED = 0x00000002;
inline constexpr DWORD MHDR_INQUEUE = 0x00000004;
inline constexpr DWORD MHDR_ISSTRM = 0x00000008;

// Input callback: (handle, MIM_..., instance data, param 1, param 2). For
// MIM_DATA param 1 is the message (status | data1 << 8 | data2 << 16) and
// param 2 the milliseconds since midiInStart.
using MIDIINPROC = void(CALLBACK*)(HMIDIIN hMidiIn, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                                    DWORD_PTR dwParam2);

UINT midiOutGetNumDevs();
// uDeviceID is a device number or MIDI_MAPPER.
MMRESULT midiOutGetDevCaps(UINT_PTR uDeviceID, LPMIDIOUTCAPS pmoc, UINT cbmoc);
// No callback is offered: fdwOpen must be CALLBACK_NULL.
MMRESULT midiOutOpen(LPHMIDIOUT phmo, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT midiOutClose(HMIDIOUT hmo);
MMRESULT midiOutShortMsg(HMIDIOUT hmo, DWORD dwMsg);
MMRESULT midiOutPrepareHeader(HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh);
MMRESULT midiOutUnprepareHeader(HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh);
// Sends the prepared bytes at once; the header is done when this returns.
MMRESULT midiOutLongMsg(HMIDIOUT hmo, LPMIDIHDR pmh, UINT cbmh);
// Turns every note off on every channel.
MMRESULT midiOutReset(HMIDIOUT hmo);
// The text of an error code (CP932), always NUL-terminated within cchText.
MMRESULT midiOutGetErrorText(MMRESULT mmrError, LPSTR pszText, UINT cchText);

UINT midiInGetNumDevs();
MMRESULT midiInGetDevCaps(UINT_PTR uDeviceID, LPMIDIINCAPS pmic, UINT cbmic);
// fdwOpen: CALLBACK_FUNCTION with a MIDIINPROC in dwCallback, or CALLBACK_NULL.
MMRESULT midiInOpen(LPHMIDIIN phmi, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
// Waits for a running callback unless called from it.
MMRESULT midiInClose(HMIDIIN hmi);
MMRESULT midiInStart(HMIDIIN hmi);
MMRESULT midiInStop(HMIDIIN hmi);
MMRESULT midiInReset(HMIDIIN hmi);
MMRESULT midiInGetErrorText(MMRESULT mmrError, LPSTR pszText, UINT cchText);

// Multimedia timers.
struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};
using LPTIMECAPS = TIMECAPS*;
static_assert(sizeof(TIMECAPS) == 8);

inline constexpr MMRESULT TIMERR_NOERROR = 0;
inline constexpr MMRESULT TIMERR_NOCANDO = 97;
inline constexpr MMRESULT TIMERR_STRUCT = 129;
inline constexpr UINT TIME_ONESHOT = 0x0000;
inline constexpr UINT TIME_PERIODIC = 0x0001;
inline constexpr UINT TIME_CALLBACK_FUNCTION = 0x0000;

using LPTIMECALLBACK = void(CALLBACK*)(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);

MMRESULT timeGetDevCaps(LPTIMECAPS ptc, UINT cbtc);
MMRESULT timeBeginPeriod(UINT uPeriod);
MMRESULT timeEndPeriod(UINT uPeriod);
// A timer id (never 0), or 0 when uDelay is 0 or the callback is missing.
// The first call comes uDelay ms after this one; a periodic timer's n-th call
// is due at start + n * uDelay (a late call is not made up twice).
UINT timeSetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser, UINT fuEvent);
// Stops the timer. From another thread it returns once a running callback
// has returned; from the timer's own callback it returns at once.
MMRESULT timeKillEvent(UINT uTimerID);

namespace plat {

// One back-end of the device table and the devices it offers now.
struct MidiBackendInfo {
    std::string name;
    std::string description;
    bool active = false;     // part of the device list
    std::string status;      // why it offers no devices, when it offers none
    std::vector<UINT> outputs; // device numbers (active back-ends only)
    std::vector<UINT> inputs;
    std::vector<MIDIOUTCAPS> outputCaps; // every device it would offer
    std::vector<MIDIINCAPS> inputCaps;
};
// Every back-end that is built in, in table order.
std::vector<MidiBackendInfo> MidiBackends();
// Sets one value of the MIDI settings for this process (as if written in
// "midi.ini"); the device list is rebuilt at the next call. Open devices must
// be closed first. A NULL value removes the override.
void SetMidiSetting(const char* section, const char* key, const char* value);
// FALSE with a message quoting the request and listing the back-ends that
// exist when a requested back-end name is unknown; the device list then
// holds the known ones only.
bool MidiBackendsValid(std::string* pMessage = nullptr);

namespace test {

// What a capture device received or did, with the platform clock's time.
struct CaptureEvent {
    enum Kind { open, close, reset, shortMsg, longMsg };
    Kind kind;
    DWORD timeMs;
    DWORD msg;              // short messages
    std::vector<BYTE> data; // long messages
    ULONGLONG timeUs = 0;   // the same time in microseconds (plat::ClockMicros)
};
// The events of capture output device uDeviceID (a device number), oldest
// first; empty for a device of another back-end.
std::vector<CaptureEvent> CaptureEvents(UINT uDeviceID);
void ClearCaptureEvents(UINT uDeviceID);

// Faults of a capture device, for error paths. Counts fall as they are used.
struct CaptureFaults {
    int notReady = 0;     // the next sends answer MIDIERR_NOTREADY
    int sendErrors = 0;   // the next sends answer MMSYSERR_ERROR
    int failOpens = 0;    // the next opens answer MMSYSERR_ALLOCATED
    int failCloses = 0;   // the next closes answer MMSYSERR_ERROR
    bool vanished = false; // capabilities, opens and sends answer MMSYSERR_NODRIVER
};
// FALSE when the number is no capture device.
bool SetCaptureOutFaults(UINT uDeviceID, const CaptureFaults& faults);
bool SetCaptureInFaults(UINT uDeviceID, const CaptureFaults& faults);
// Queues a message on a capture or loopback input device; it is delivered
// from the device's own thread while the device is started. FALSE for
// another device.
bool InjectMidiIn(UINT uDeviceID, DWORD dwMsg);
// Waits (real time, at most timeoutMs) until every message queued on a
// capture or loopback input (injected or sent to its paired output) has been
// delivered or dropped.
bool WaitMidiInIdle(UINT uDeviceID, DWORD timeoutMs = 2000);

// On the test clock: runs every timer callback that is due at the current
// time, each periodic timer once per period that has passed.
void RunDueTimers();
// On the test clock: advances it by ms, stopping at each timer deadline on
// the way to run that callback with the clock at its due time.
void AdvanceClockWithTimers(DWORD ms);

} // namespace test
} // namespace plat
