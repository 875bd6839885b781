// The clock master: the heart beat of the MIDI manager. It holds the list
// of data objects (parents before their children), the block sizes for new
// objects and the MIDI-input ring buffer.
//
// Threads: every operation on objects takes pexa::ObjectLock(); the tick
// takes it for its whole run, so an object is never changed or deleted under
// it. The ring buffer has one producer at a time (the input callbacks, kept
// apart by the busy flag) and one consumer (the tick); its slots are atomics.
#pragma once

#include <atomic>

#include "midimgr/golvindata.h"
#include "plat/collections.h"

// The notice a data object's window gets (wParam 'P' or 'R', lParam the object).
inline constexpr UINT WM_VMI_OBJNOTIFY = 0x400 + 500;
inline constexpr UINT WM_VMI_INFONOTIFY = 0x400 + 501;

class ClkMaster {
public:
    explicit ClkMaster(UINT wPeriod = 5);
    virtual ~ClkMaster();
    ClkMaster(const ClkMaster&) = delete;
    ClkMaster& operator=(const ClkMaster&) = delete;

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
    DWORD dwPlayBlockSize = 10240;
    DWORD dwRecBlockSize = 61440;
    UINT wDelay;
    // The millisecond time the last tick stands for.
    std::atomic<DWORD> dwSystemTime{0};

    std::atomic<DWORD> wPostErrCount{0};
    std::atomic<int> nMidiInSetPo{255}; // write index
    std::atomic<int> nMidiInGetPo{255}; // read index
    std::atomic<int> bMidiInEnable{1};  // record and step-play input are taken
    std::atomic<DWORD> dwMidiInCount{0}; // messages the input callbacks delivered

protected:
    std::atomic<DWORD> m_dwMidiInMsg[256];
    std::atomic<int> m_nMidiInPort[256];
    // The step-play note and its port in one word, so they are taken together.
    std::atomic<ULONGLONG> m_qwStepPlay;
    std::atomic<int> m_bMidiInBusy{0};
};
