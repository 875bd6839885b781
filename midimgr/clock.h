// The clock: the heart beat of the MIDI manager. A 5 ms multimedia timer
// (or an outside caller) ticks it; missed periods are made up in one tick;
// each tick drains the MIDI-input ring buffer (thru, input notices), gives
// every playing data object its step, posts progress notices to the objects'
// windows and idle notices to the information windows. The clock master also
// holds the list of data objects (parents before their children) and the
// block sizes for new objects.
//
// Threads: the timer callback runs on the timer's thread (or on the caller's,
// through TimeOut and the window-timer mode); a callback that arrives while
// one runs only counts itself. The tick holds pexa::ObjectLock() for its whole
// run, so an object is never changed or deleted under it; it only tries the
// lock for a moment and skips (to be made up later) when the host holds it,
// so the clock never waits for the host. Everything going back to the host is
// posted. The ring buffer has one producer at a time (the input callbacks,
// kept apart by the busy flag) and one consumer (the tick); its slots are
// atomics.
#pragma once

#include <atomic>

#include "midimgr/gate.h"
#include "midimgr/golvindata.h"
#include "plat/collections.h"
#include "plat/mmsystem.h"
#include "score/containers/containers.h"
#include "plat/object.h"

// The timer base: counts periods from the multimedia timer, makes up missed
// ones and calls Tick.
class CGolvinTimer : public CObject {
public:
    // A period of 0 is refused: the clock keeps 5 ms.
    explicit CGolvinTimer(UINT wPeriod);
    ~CGolvinTimer() override;
    CGolvinTimer(const CGolvinTimer&) = delete;
    CGolvinTimer& operator=(const CGolvinTimer&) = delete;

    // 0 multimedia mode (nothing when the external mode is on or there is no
    // multimedia timer), 1 external mode: ticks come only from TimeOut.
    void StartTimer(int bExternal);
    // Leaves the external mode, or stops the multimedia timer and waits for a
    // running tick.
    void StopTimer();
    // Pauses the ticks until a running one has finished, then lets them go on
    // as before (the running flag is restored). May be called while holding
    // pexa::ObjectLock(); from inside a tick it returns at once.
    void WaitIdle();
    // The timer callback: one tick standing for every period that has passed.
    void Callback();
    // The running flag: ticks are processed only while it is set.
    void SetRunning(BOOL bRunning) { m_bRunning = bRunning ? 1 : 0; }
    BOOL IsRunning() const { return m_bRunning.load(); }
    // The next callback takes its time as the time of the last tick.
    void ResetSystemTime() { m_bTimeSet = false; }
    BOOL IsExternal() const;
    BOOL IsMultimedia() const { return m_uTimerId.load() != 0; }

    // Window-timer mode: the window's timer 1 runs the callback every
    // dwMs milliseconds on the window's thread (the multimedia timer is
    // stopped first). FALSE when the timer cannot be set.
    BOOL StartWindowTimer(HWND hWnd, UINT uMs = 100);
    void StopWindowTimer();

    virtual int Tick() { return 1; }

    // Fields under the names the dumps print.
    DWORD dwTimeoutCounter = 0;     // periods counted, made-up ones included
    DWORD wAjustCounter = 0;        // periods made up in this tick (it stands for this + 1)
    UINT wPeriodMin = 0;
    UINT wPeriodMax = 0;
    UINT wDelay;                    // the period in milliseconds
    UINT wResolusion = 0;           // the resolution asked for with timeBeginPeriod
    std::atomic<int> wNestCounter{0}; // callbacks that came while one ran
    std::atomic<int> wMaxNestCount{0};
    std::atomic<DWORD> dwSystemTime{0}; // the millisecond time the last tick stands for
    MMRESULT m_nCapsResult;         // not 0: no multimedia timer
    DWORD wMaxAjustCount = 0;

protected:
    std::atomic<UINT> m_uTimerId{0};
    std::atomic<int> m_bRunning{0};
    std::atomic<bool> m_bTimeSet{false}; // dwSystemTime holds a time (0 is a time like any other)
    HWND m_hTimerWnd = nullptr;
};

// The process's clock in external mode (NULL when none): TimeOut ticks it.
CGolvinTimer* ExternalClock();

// One information window: idle notices (flag 1), input note notices (flag 2).
struct tagINFO_WND {
    DWORD hWnd;
    DWORD uFlags;
};
static_assert(sizeof(tagINFO_WND) == 8);
inline constexpr UINT GIW_IDLE = 1;
inline constexpr UINT GIW_INPUT = 2;

class ClkMaster : public CGolvinTimer {
public:
    // Starts ticking at once in multimedia mode.
    explicit ClkMaster(UINT wPeriod = 5);
    // Stops the timer; objects left are deleted after a notice and a wait.
    ~ClkMaster() override;

    int Tick() override;
    // 0 and 1 multimedia mode, 2 external mode; other values nothing.
    void SetMode(int nMode);

    // Updates the flags of a listed window, else appends it; its index (-1
    // when it cannot be listed).
    int RegistInfoWnd(HWND hWnd, UINT uFlags);
    // Its former index, or -1.
    int EraseInfoWnd(HWND hWnd);

    // uType's low byte: 'P' play, 'R' record, 'W' wave; anything else gives
    // NULL, as does a grow size above 65535. uFlags bit 0 adds private data
    // variety 1. Out of memory: the message and NULL.
    CGolvinData* MakeObject(UINT uType, HWND hPostWnd, UINT uGrowSize, UINT uFlags, CGolvinData* pParent);
    // Children are detached first; the object is stopped, rewound and freed.
    void DeleteObject(CGolvinData* pObj);
    BOOL IsObject(const void* pObj);
    BOOL IsPlayObject(const void* pObj);
    BOOL IsRecObject(const void* pObj);
    // Orders the list so that parents come before their children; FALSE
    // when the new list cannot be built.
    BOOL SortObjects();
    int GetObjectCount();
    CGolvinData* GetObjectAt(int nIndex);

    // Below 32 bytes the default, above 65536 bytes 65536; for objects made
    // afterwards.
    void SetPlayBlockSize(DWORD dwBytes);
    void SetRecBlockSize(DWORD dwBytes);

    // From a MIDI-input callback: the message goes into the ring buffer (or
    // is dropped when the ring is full or another callback is inside), feeds
    // the playing record objects that take this port (-1 takes any) and
    // becomes the step-play note when it is a note-on.
    void PutMidiIn(int nPort, DWORD dwMsg);
    // The ring's slot i: its port (-1 empty) and message.
    int MidiInPort(int i) const { return m_nMidiInPort[i & 0xFF].load(std::memory_order_acquire); }
    DWORD MidiInMessage(int i) const { return m_dwMidiInMsg[i & 0xFF].load(std::memory_order_relaxed); }
    // The last note-on of this tick from input (0 none) and its port (-1 none).
    DWORD StepPlayData() const { return DWORD(m_qwStepPlay.load()); }
    int StepPlayDevno() const { return int(LONG(m_qwStepPlay.load() >> 32)); }

    // Posts WM_VMI_OBJNOTIFY to the object's window; a 'P' waits while one is
    // posted and not yet read. Counts failed posts.
    BOOL PostObjectNotice(CGolvinData* pObj, WPARAM wLetter);

    // The clock of this process, which input callbacks feed (NULL when none).
    static ClkMaster* ProcessClock();

    CPtrArray m_pObjArray;
    CArrayTulv m_InfoWnd; // tagINFO_WND records
    DWORD dwPlayBlockSize = 10240;
    DWORD dwRecBlockSize = 61440;
    std::atomic<int> m_wFlag_FE{0};
    DWORD wTimeCounter1 = 0; // milliseconds counted by the ticks
    DWORD wTimeCounter2 = 0;
    BOOL bOutputDone = FALSE; // some play or wave object output in this tick

    std::atomic<DWORD> wPostErrCount{0};
    std::atomic<int> nMidiInSetPo{255}; // write index
    std::atomic<int> nMidiInGetPo{255}; // read index
    std::atomic<int> bMidiInEnable{1};  // record and step-play input are taken
    std::atomic<DWORD> dwMidiInCount{0}; // messages the input callbacks delivered

protected:
    // Posts WM_VMI_INFONOTIFY to every information window with the flag.
    void PostInfoNotice(UINT uFlag, WPARAM wParam, LPARAM lParam);
    void DrainMidiIn(int nWriteIndex);

    std::atomic<DWORD> m_dwMidiInMsg[256];
    std::atomic<int> m_nMidiInPort[256];
    // The step-play note and its port in one word, so they are taken together.
    std::atomic<ULONGLONG> m_qwStepPlay;
    std::atomic<int> m_bMidiInBusy{0};
};
