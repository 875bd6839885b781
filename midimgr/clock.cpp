/*
 * Drives playing and recording from one periodic callback, and takes in MIDI input between the
 * ticks. A multimedia timer, a window timer or the host's TimeOut calls Callback, which works out
 * how many periods have passed and runs Tick under the object lock. Input callbacks go through
 * DeliverMidiIn to PutMidiIn, which puts the message in a 256-slot ring for Tick to drain and
 * records it at once. The object list, the info windows and the period counters are shared under
 * the object lock, while the ring and the running flags are atomics. A clock must stop its source
 * and wait out running callbacks before its objects go.
 */
#include "midimgr/clock.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

#include "midimgr/golvin.h"
#include "midimgr/golvindll.h"
#include "plat/cstring.h"
#include "plat/encoding.h"
#include "plat/msgbox.h"
#include "plat/time.h"

namespace {

// Port -1 in the upper half and an empty message in the lower: 0xFFFFFFFF00000000. Tick takes port
// -1 to mean that no key is waiting.
constexpr ULONGLONG kNoStepPlay = ULONGLONG(DWORD(-1)) << 32;
// How long a tick waits for the host to let go of the object lock before it
// is skipped (its periods are made up by the next one).
constexpr auto kLockTry = std::chrono::microseconds(2000);
// At most about 20 further tries fit into the 2000 microseconds; a sleep that overruns makes them
// fewer.
constexpr auto kLockRetry = std::chrono::microseconds(100);

// Tries the lock for a moment (plain tries: no timed lock, so that the
// thread checkers see every acquisition).
bool TryLockForAMoment(std::unique_lock<pexa::ObjectMutex>& lock)
{
    if (lock.try_lock())
        return true;
    const auto until = std::chrono::steady_clock::now() + kLockTry;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(kLockRetry);
        if (lock.try_lock())
            return true;
    }
    // The lock is not owned here, so the caller must leave the shared state alone.
    return false;
}
constexpr DWORD kLeftObjectsWaitMs = 4000;
// Compared with a counter that grows by whole periods: at 5 ms it first passes the limit at 1005.
constexpr DWORD kIdleNoticeMs = 1000;

// The clock input callbacks deliver to, and the callbacks inside it: a clock
// going away waits until none is.
std::atomic<ClkMaster*> g_processClock{nullptr};
// Raised before g_processClock is read. A clock that clears the pointer and then sees zero here
// can have no callback left inside it.
std::atomic<int> g_inputCallbacks{0};
// The clock of the external mode (this process only), and of the window-timer mode.
std::atomic<CGolvinTimer*> g_externalClock{nullptr};
// A window timer procedure gets no user pointer, so the clock has to be found here; that is why
// only one clock at a time can use this mode.
std::atomic<CGolvinTimer*> g_windowTimerClock{nullptr};

// Set while this thread runs a tick: a wait for the tick from inside it
// would never end.
thread_local bool t_inTick = false;

void CALLBACK MultimediaTimerProc(UINT, UINT, DWORD_PTR dwUser, DWORD_PTR, DWORD_PTR)
{
    // dwUser is the clock that StartTimer passed to timeSetEvent.
    reinterpret_cast<CGolvinTimer*>(dwUser)->Callback();
}

void CALLBACK WindowTimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    if (CGolvinTimer* clock = g_windowTimerClock.load())
        clock->Callback();
}

} // namespace

namespace pexa {

// The count must go up before the pointer is read and down only after the delivery; the other way
// round, the destructor could see zero while a callback is about to use the clock.
void DeliverMidiIn(int nPort, DWORD dwMsg)
{
    g_inputCallbacks.fetch_add(1);
    if (ClkMaster* clock = g_processClock.load())
        clock->PutMidiIn(nPort, dwMsg);
    g_inputCallbacks.fetch_sub(1);
}

} // namespace pexa

CGolvinTimer* ExternalClock() { return g_externalClock.load(); }

// The host's tick for the external mode. Code 1 ticks, code 99 first shows the clock's address in
// a message box and then ticks, and other codes do nothing. Without an external clock there is no
// tick.
void TimeOut(short nCode)
{
    if (nCode != 1 && nCode != 99)
        return;
    CGolvinTimer* clock = g_externalClock.load();
    if (nCode == 99) {
        char text[64];
        std::snprintf(text, sizeof text, AnsiText("来た～  %lX"), (unsigned long)(uintptr_t(clock)));
        MessageBox(nullptr, text, pexa::Caption(), MB_OK);
    }
    if (clock)
        clock->Callback();
}

// ---- the timer -------------------------------------------------------------

CGolvinTimer::CGolvinTimer(UINT wPeriod) : wDelay(wPeriod ? wPeriod : 5)
{
    TIMECAPS caps{};
    // The result is kept because StartTimer refuses to start the multimedia timer when the period
    // limits could not be read.
    m_nCapsResult = timeGetDevCaps(&caps, sizeof caps);
    wPeriodMin = caps.wPeriodMin;
    wPeriodMax = caps.wPeriodMax;
}

CGolvinTimer::~CGolvinTimer()
{
    StopWindowTimer();
    CGolvinTimer* self = this;
    // Clears the entry only if it names this clock, so another clock's external mode goes on.
    g_externalClock.compare_exchange_strong(self, nullptr);
    // The exchange hands the id to one caller only, so the timer is killed and its period ended
    // once.
    if (UINT id = m_uTimerId.exchange(0)) {
        timeKillEvent(id);
        timeEndPeriod(wResolusion);
    }
}

BOOL CGolvinTimer::IsExternal() const { return g_externalClock.load() == this; }

void CGolvinTimer::StartTimer(int bExternal)
{
    if (bExternal) {
        // Ticks then come only from TimeOut: another source would tick twice.
        if (UINT id = m_uTimerId.exchange(0)) {
            timeKillEvent(id);
            timeEndPeriod(wResolusion);
        }
        StopWindowTimer();
        // The place is taken only when it is free. If another clock holds it, this one is left
        // without a tick source.
        CGolvinTimer* none = nullptr;
        g_externalClock.compare_exchange_strong(none, this);
        return;
    }
    // While a clock is in the external mode, this one included, the call changes nothing;
    // StopTimer has to leave that mode first.
    if (g_externalClock.load() != nullptr || m_nCapsResult != TIMERR_NOERROR)
        return;
    StopWindowTimer();
    if (UINT id = m_uTimerId.exchange(0)) {
        timeKillEvent(id);
        timeEndPeriod(wResolusion);
    }
    // Looks for the finest period the system accepts, up to the smaller of wPeriodMax and wDelay:
    // with a minimum of 1 and a delay of 5 it tries 1, 2, 3, 4 and 5. wResolusion keeps the value
    // because timeEndPeriod must be given the same one.
    for (UINT period = std::max<UINT>(wPeriodMin, 1);; period++) {
        wResolusion = period;
        if (timeBeginPeriod(period) == TIMERR_NOERROR || period >= std::min<UINT>(wPeriodMax, wDelay))
            break;
    }
    {
        // Callback changes these counters under the same lock. The guard ends before the timer
        // starts, so the first callback does not find it taken here.
        pexa::Guard lock(pexa::ObjectLock());
        dwTimeoutCounter = 0;
        wMaxAjustCount = 0;
        wMaxNestCount = 0;
        dwSystemTime = 0;
        m_bTimeSet = false;
    }
    // A failed call returns 0, which the rest of the class reads as no timer.
    m_uTimerId = timeSetEvent(wDelay, 1, MultimediaTimerProc, DWORD_PTR(this), TIME_PERIODIC);
}

// In the external mode it only gives up that mode and returns. Otherwise it lowers the running
// flag, removes both timers and waits for a tick in progress.
void CGolvinTimer::StopTimer()
{
    CGolvinTimer* self = this;
    if (g_externalClock.compare_exchange_strong(self, nullptr))
        return;
    const int running = m_bRunning.exchange(0);
    if (UINT id = m_uTimerId.exchange(0)) {
        timeKillEvent(id); // waits for a running callback
        timeEndPeriod(wResolusion);
    }
    StopWindowTimer();
    WaitIdle();
    // The earlier flag comes back, so that a later StartTimer ticks again without a separate
    // SetRunning.
    m_bRunning = running;
}

// Returns when no callback is inside. The caller may hold the object lock, since a tick that waits
// for it gives up after the short try. Called from within a tick it does not wait at all.
void CGolvinTimer::WaitIdle()
{
    const int running = m_bRunning.exchange(0);
    if (!t_inTick) {
        // A tick that started before the flag went down finishes first; one
        // that is only trying the object lock (held by this caller) gives up.
        for (int nest = wNestCounter.load(); nest != 0; nest = wNestCounter.load())
            wNestCounter.wait(nest);
    }
    // Puts back what was found: a caller that had already lowered the flag, as SortObjects does,
    // finds it still down.
    m_bRunning = running;
}

// Runs at most one tick at a time and turns the time since the last one into whole periods. When
// the lock cannot be had, dwSystemTime stays as it was, so the next callback's difference covers
// the lost time.
void CGolvinTimer::Callback()
{
    if (wNestCounter.fetch_add(1) != 0)
        return; // a tick is running: this call only counts
    if (m_bRunning.load()) {
        std::unique_lock<pexa::ObjectMutex> lock(pexa::ObjectLock(), std::defer_lock);
        // The flag is read again because WaitIdle may have lowered it while this thread was trying
        // the lock.
        if (TryLockForAMoment(lock) && m_bRunning.load()) {
            const DWORD now = timeGetTime();
            // The first callback only sets the base: the difference is then 0, and the first tick
            // comes at least one period later.
            if (!m_bTimeSet.exchange(true))
                dwSystemTime = now;
            // Unsigned subtraction stays right when the millisecond count wraps: 3 - 0xFFFFFFFE
            // gives 5.
            const DWORD diff = now - dwSystemTime.load();
            if (diff >= wDelay) {
                // With a delay of 5 and a difference of 17, n is 3, wAjustCounter becomes 2, and
                // dwSystemTime is set to now - 2, so the odd 2 ms count towards the next tick.
                const DWORD n = diff / wDelay;
                wAjustCounter = n - 1;
                dwTimeoutCounter += n;
                wMaxAjustCount = std::max(wMaxAjustCount, n - 1);
                dwSystemTime = now - diff % wDelay;
                t_inTick = true;
                Tick();
                t_inTick = false;
            } else {
                wAjustCounter = 0;
            }
        }
    }
    const int nest = wNestCounter.load();
    if (nest > wMaxNestCount.load())
        wMaxNestCount = nest;
    // Set to zero instead of counted down: callbacks that came during the tick are dropped, and
    // their time shows up in the next difference.
    wNestCounter.store(0);
    wNestCounter.notify_all();
}

BOOL CGolvinTimer::StartWindowTimer(HWND hWnd, UINT uMs)
{
    if (UINT id = m_uTimerId.exchange(0)) {
        timeKillEvent(id);
        timeEndPeriod(wResolusion);
    }
    StopWindowTimer();
    CGolvinTimer* none = nullptr;
    // The place is taken before SetTimer, so the first timer message already finds its clock. On
    // FALSE the multimedia timer is gone all the same, and StartTimer must be called to tick
    // again.
    if (!g_windowTimerClock.compare_exchange_strong(none, this))
        return FALSE; // another clock has it
    if (SetTimer(hWnd, 1, uMs, WindowTimerProc) == 0) {
        g_windowTimerClock = nullptr;
        return FALSE;
    }
    m_hTimerWnd = hWnd;
    m_bTimeSet = false; // no burst for the time the clock stood
    return TRUE;
}

void CGolvinTimer::StopWindowTimer()
{
    if (m_hTimerWnd == nullptr)
        return;
    KillTimer(m_hTimerWnd, 1);
    m_hTimerWnd = nullptr;
    // A compare instead of a plain store, so that only this clock's own entry is cleared.
    CGolvinTimer* self = this;
    g_windowTimerClock.compare_exchange_strong(self, nullptr);
}

// ---- the clock master ------------------------------------------------------

ClkMaster* ClkMaster::ProcessClock() { return g_processClock.load(); }

// Builds the empty input ring before the clock is published, since input may arrive from then on.
// The first clock becomes the one input is delivered to; a later one leaves it in place.
ClkMaster::ClkMaster(UINT wPeriod) : CGolvinTimer(wPeriod), m_qwStepPlay(kNoStepPlay)
{
    for (int i = 0; i < 256; i++) {
        m_dwMidiInMsg[i].store(0, std::memory_order_relaxed);
        m_nMidiInPort[i].store(-1, std::memory_order_relaxed);
    }
    ClkMaster* none = nullptr;
    g_processClock.compare_exchange_strong(none, this);
    StartTimer(0);
    // Callback ticks only while this flag is set, so it goes up after the ring and the timer are
    // ready.
    m_bRunning = 1;
    bMidiInEnable = 1;
    m_bTimeSet = false;
}

ClkMaster::~ClkMaster()
{
    // In the external mode the first call returns right after leaving it, so the second one is
    // needed to stop timers and wait for the tick.
    StopTimer(); // leaves the external mode, if it is on
    StopTimer();
    ClkMaster* self = this;
    // The pointer is cleared before the wait, so no new callback can enter. The object lock is not
    // held here, because a callback inside PutMidiIn may need it to finish.
    if (g_processClock.compare_exchange_strong(self, nullptr))
        while (g_inputCallbacks.load() != 0)
            std::this_thread::yield();
    if (const int left = GetObjectCount(); left > 0) {
        CString text;
        text.Format(AnsiText("残っている演奏オブジェクト(%d個)を破棄します。"), left);
        pexa::ShowErrorInformation(text);
        Sleep(kLeftObjectsWaitMs); // time to read it, without the object lock held
    }
    pexa::Guard lock(pexa::ObjectLock());
    // DeleteObject takes its object out of the list, so the list shrinks with each pass. It also
    // locks again on this thread, which relies on the object lock being recursive.
    while (m_pObjArray.GetSize() > 0)
        DeleteObject(static_cast<CGolvinData*>(m_pObjArray.GetAt(m_pObjArray.GetSize() - 1)));
    m_InfoWnd.RemoveAll();
}

// Modes 0 and 1 both ask for the clock's own timer and 2 for the external mode; other values are
// ignored.
void ClkMaster::SetMode(int nMode)
{
    if (nMode == 0 || nMode == 1)
        StartTimer(0);
    else if (nMode == 2)
        StartTimer(1);
}

// Registers a window once: a second call for the same window replaces its flags and returns the
// old index. The result is -1 when memory runs out. An index is no lasting handle, as erasing an
// earlier entry moves the later ones down.
int ClkMaster::RegistInfoWnd(HWND hWnd, UINT uFlags)
{
    pexa::Guard lock(pexa::ObjectLock());
    const DWORD id = plat::HandleId(hWnd);
    for (int i = 0; i < m_InfoWnd.GetSize(); i++) {
        auto* rec = static_cast<tagINFO_WND*>(m_InfoWnd.GetAt(i));
        if (rec->hWnd == id) {
            rec->uFlags = uFlags;
            return i;
        }
    }
    const tagINFO_WND rec{id, uFlags};
    try {
        return m_InfoWnd.Add(&rec, int(sizeof rec));
    } catch (const CMemoryException&) {
        pexa::ShowOutOfMemory();
        return -1;
    }
}

// Returns the index the window had, or -1 when it was not registered or the removal ran out of
// memory.
int ClkMaster::EraseInfoWnd(HWND hWnd)
{
    pexa::Guard lock(pexa::ObjectLock());
    const DWORD id = plat::HandleId(hWnd);
    for (int i = 0; i < m_InfoWnd.GetSize(); i++) {
        if (static_cast<tagINFO_WND*>(m_InfoWnd.GetAt(i))->hWnd == id) {
            try {
                m_InfoWnd.RemoveAt(i);
            } catch (const CMemoryException&) {
                return -1;
            }
            return i;
        }
    }
    return -1;
}

// Posts to the windows whose flags share a bit with uFlag. It takes no lock itself: its callers
// run inside Tick, which holds the object lock. A failed post is only counted, and the other
// windows still get theirs.
void ClkMaster::PostInfoNotice(UINT uFlag, WPARAM wParam, LPARAM lParam)
{
    for (int i = 0; i < m_InfoWnd.GetSize(); i++) {
        const auto* rec = static_cast<const tagINFO_WND*>(m_InfoWnd.GetAt(i));
        if (!(rec->uFlags & uFlag))
            continue;
        if (!vpiPostMessage(plat::MakeHandle<HWND>(rec->hWnd), WM_VMI_INFONOTIFY, wParam, lParam))
            wPostErrCount.fetch_add(1);
    }
}

// Empties the ring from the read index up to nWriteIndex. Without port output the messages are
// still taken out, so the ring cannot stay full.
void ClkMaster::DrainMidiIn(int nWriteIndex)
{
    pexa::CPortOutput* ports = pexa::GetPortOutput();
    int slot = nMidiInGetPo.load(std::memory_order_relaxed);
    // A full ring has the read index at the write index: drain first, then
    // compare, so that it is emptied too.
    do {
        // Acquire pairs with the release in PutMidiIn: once the port is visible, the message
        // stored before it is too.
        const int port = m_nMidiInPort[slot].load(std::memory_order_acquire);
        if (port == -1)
            break;
        const DWORD msg = m_dwMidiInMsg[slot].load(std::memory_order_relaxed);
        // 0xFE is MIDI active sensing; it is taken out of the ring but not passed through.
        if (BYTE(msg) != 0xFE && ports)
            ports->Thru(msg, port);
        m_dwMidiInMsg[slot].store(0, std::memory_order_relaxed);
        // The port goes back to -1 last, because that is what hands the slot to PutMidiIn again.
        m_nMidiInPort[slot].store(-1, std::memory_order_release);
        slot = slot == 255 ? 0 : slot + 1;
        nMidiInGetPo.store(slot, std::memory_order_relaxed);
        // Note off and note on of all 16 channels; other messages raise no input notice.
        if (BYTE(msg) >= 0x80 && BYTE(msg) <= 0x9F)
            PostInfoNotice(GIW_INPUT, 2, LPARAM(msg));
    } while (slot != nWriteIndex);
}

// Passes waiting input on, then serves the objects in list order. Counters advance by the periods
// that have passed, not by one, so a late tick makes up for skipped ones.
int ClkMaster::Tick()
{
    pexa::Guard lock(pexa::ObjectLock());
    const DWORD periods = wAjustCounter + 1;
    // Takes the waiting key and clears it in one step, so it is used once. There is room for one:
    // a newer key replaces one not yet taken.
    const ULONGLONG step = m_qwStepPlay.exchange(kNoStepPlay);
    const DWORD stepData = DWORD(step);
    const int stepPort = int(LONG(step >> 32));
    bOutputDone = FALSE;
    DrainMidiIn(nMidiInSetPo.load(std::memory_order_relaxed));

    for (int i = 0; i < m_pObjArray.GetSize(); i++) {
        auto* o = static_cast<CGolvinData*>(m_pObjArray.GetAt(i));
        if (o->IsPlayType()) {
            if (stepPort != -1 && (o->nInDev == stepPort || o->nInDev == -1) && (o->wStatus & GOS_STEPPLAY) &&
                o->m_pParent == nullptr) {
                // The played key's velocity is spread over all of the object's velocity locks: the
                // message 0x00643C90 gives 0x64, which is 100.
                if (o->wStatus & GOS_STEPVELOCITY) {
                    std::fill(std::begin(o->m_bVelocityLock), std::end(o->m_bVelocityLock),
                              BYTE((stepData >> 16) & 0x7F));
                    o->StepAdvance(2);
                } else {
                    // Here the object does not advance; the time and the key are left in it for
                    // the window that gets the notice.
                    o->DeltaTime = o->dwStepLogCounter;
                    o->MidiMsg = stepData;
                    PostObjectNotice(o, 'R');
                }
            }
            if (o->IsPlaying()) {
                if (o->uiCallbackDelay != 0)
                    PostObjectNotice(o, 'P');
                if (o->dwIntervalCounter >= o->dwIntervalNum) {
                    // Saved before the output call, which may set the next interval in
                    // dwIntervalNum.
                    const DWORD wait = o->dwIntervalNum;
                    const int n = o->m_bType == 'W' ? o->WaveDataOut(1) : o->DataOut(1);
                    if (n > 0) {
                        bOutputDone = TRUE;
                        PostObjectNotice(o, 'P');
                        // Subtracting keeps the overshoot: a counter of 7 against a wait of 5
                        // leaves 2 for the next interval, so late ticks do not add up to a drift.
                        o->dwIntervalCounter -= wait;
                    }
                }
                o->dwIntervalCounter += periods;
            }
            // Runs for play objects even while they are stopped, unlike the interval counter
            // above.
            o->dwStepLogCounter += periods;
        } else if (o->IsRecType() && o->IsPlaying()) {
            o->RecordIn(-1, 0);
            o->dwIntervalCounter += periods;
            o->dwStepLogCounter += periods;
        }
    }
    // Output holds the notice back but does not reset the counter, so after a long stretch of
    // playing it comes with the first tick that puts out nothing.
    if (!bOutputDone && wTimeCounter1 > kIdleNoticeMs) {
        wTimeCounter1 = 0;
        PostInfoNotice(GIW_IDLE, 1, 0);
    }
    if (m_wFlag_FE.load() == 1 && wTimeCounter2 > 250)
        wTimeCounter2 = 0;
    // Periods times the delay gives milliseconds: 3 periods of 5 add 15.
    wTimeCounter1 += periods * wDelay;
    wTimeCounter2 += periods * wDelay;
    return 1;
}

// Only the low byte of uType counts: 'P' and 'W' use the play block size, 'R' the record block
// size, and anything else gives NULL. Running out of memory shows a message and gives NULL too.
// The object belongs to the clock's list and goes through DeleteObject.
CGolvinData* ClkMaster::MakeObject(UINT uType, HWND hPostWnd, UINT uGrowSize, UINT uFlags, CGolvinData* pParent)
{
    const BYTE type = BYTE(uType);
    DWORD size;
    if (type == 'P' || type == 'W')
        size = dwPlayBlockSize;
    else if (type == 'R')
        size = dwRecBlockSize;
    else
        return nullptr;
    // The grow size is stored as a WORD; a larger value is refused, not cut off.
    if (uGrowSize > 0xFFFF)
        return nullptr;
    // Held to the end, so that no tick meets an object that is listed but not yet set up.
    pexa::Guard lock(pexa::ObjectLock());
    pexa::CPortOutput* ports = pexa::GetPortOutput();
    CGolvinData* obj = nullptr;
    try {
        obj = new CGolvinData(this, type, size, ports ? ports->GetOutPortCount() : 0,
                              ports ? ports->GetInPortCount() : 0);
        m_pObjArray.Add(obj);
    } catch (const std::bad_alloc&) {
        // When new itself failed, obj is still NULL and the delete does nothing; when Add failed,
        // this frees the unlisted object.
        delete obj;
        pexa::ShowOutOfMemory();
        return nullptr;
    } catch (const CMemoryException&) {
        delete obj;
        pexa::ShowOutOfMemory();
        return nullptr;
    }
    obj->SetGrowSize(WORD(uGrowSize));
    obj->hPostWnd = hPostWnd;
    if (pParent)
        obj->SetParent(pParent);
    obj->SetPrivateData((uFlags & 1) != 0);
    return obj;
}

// Takes the object out of the list, stops and silences it, then frees it. The lock is held
// throughout, so neither a tick nor an input callback can be using it.
void ClkMaster::DeleteObject(CGolvinData* pObj)
{
    if (pObj == nullptr)
        return;
    pexa::Guard lock(pexa::ObjectLock());
    // Only addresses are compared, so a pointer to an object already deleted is ignored without
    // being read.
    if (!IsObject(pObj))
        return;
    for (int i = 0; i < m_pObjArray.GetSize(); i++) {
        auto* o = static_cast<CGolvinData*>(m_pObjArray.GetAt(i));
        // Children outlive their parent and must not keep a pointer to it.
        if (o->m_pParent == pObj)
            o->SetParent(nullptr);
    }
    // Goes backwards, so that a removal does not shift entries still to be looked at.
    for (int i = m_pObjArray.GetSize() - 1; i >= 0; i--)
        if (m_pObjArray.GetAt(i) == pObj)
            m_pObjArray.RemoveAt(i);
    pObj->Stop(FALSE, FALSE);
    // Destroying silences; an object that never got a play table has nothing
    // to rewind and must not show the user its "no play table" message.
    if (pObj->GetSectionCount() > 0)
        pObj->Rewind(FALSE, FALSE);
    else
        pObj->Silence();
    delete pObj;
}

BOOL ClkMaster::IsObject(const void* pObj)
{
    if (pObj == nullptr)
        return FALSE;
    pexa::Guard lock(pexa::ObjectLock());
    for (int i = 0; i < m_pObjArray.GetSize(); i++)
        if (m_pObjArray.GetAt(i) == pObj)
            return TRUE;
    return FALSE;
}

// One guard spans the list check and the read, so the object cannot be deleted between them.
BOOL ClkMaster::IsPlayObject(const void* pObj)
{
    pexa::Guard lock(pexa::ObjectLock());
    return IsObject(pObj) && static_cast<const CGolvinData*>(pObj)->IsPlayType();
}

BOOL ClkMaster::IsRecObject(const void* pObj)
{
    pexa::Guard lock(pexa::ObjectLock());
    return IsObject(pObj) && static_cast<const CGolvinData*>(pObj)->IsRecType();
}

// Orders the list so that parents come before their children, which is also the order Tick serves
// them in. FALSE means that memory ran out.
BOOL ClkMaster::SortObjects()
{
    pexa::Guard lock(pexa::ObjectLock());
    // The tick pauses; it starts again afresh from the next callback's time.
    m_bRunning = 0;
    WaitIdle();
    // Its destructor restarts the clock on every way out, the failing ones too. The time is reset
    // before the flag goes up, so the pause is not counted as missed periods.
    struct Resume {
        ClkMaster* clock;
        ~Resume()
        {
            clock->ResetSystemTime();
            clock->SetRunning(TRUE);
        }
    } resume{this};
    try {
        std::vector<CGolvinData*> rest;
        for (int i = 0; i < m_pObjArray.GetSize(); i++)
            rest.push_back(static_cast<CGolvinData*>(m_pObjArray.GetAt(i)));
        // The new order is built aside; until the final Copy the clock's own list is untouched if
        // memory runs out.
        CPtrArray sorted;
        while (!rest.empty()) {
            // The outermost ancestor still waiting goes first, so every
            // parent lands before its children (grandchildren too).
            CGolvinData* take = rest.front();
            // For C under B under A, listed as C, B, A, the walk goes from C to B to A and takes
            // A. The next passes take B, then C. An ancestor that is already placed or not in the
            // list is passed over.
            for (CGolvinData* a = take->m_pParent; a; a = a->m_pParent)
                if (std::find(rest.begin(), rest.end(), a) != rest.end())
                    take = a;
            rest.erase(std::find(rest.begin(), rest.end(), take));
            sorted.Add(take);
        }
        m_pObjArray.Copy(sorted);
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    } catch (const CMemoryException&) {
        return FALSE;
    }
}

int ClkMaster::GetObjectCount()
{
    pexa::Guard lock(pexa::ObjectLock());
    return m_pObjArray.GetSize();
}

CGolvinData* ClkMaster::GetObjectAt(int nIndex)
{
    // The lock covers the lookup only; the pointer returned is good just as long as nobody deletes
    // the object.
    pexa::Guard lock(pexa::ObjectLock());
    return nIndex >= 0 && nIndex < m_pObjArray.GetSize() ? static_cast<CGolvinData*>(m_pObjArray.GetAt(nIndex))
                                                         : nullptr;
}

// A size below 32 gives the default, not 32, and a large one is cut to 65536: with a default of
// 10240, 16 becomes 10240 and 100000 becomes 65536.
static DWORD ClampBlockSize(DWORD dwBytes, DWORD dwDefault)
{
    if (dwBytes < 32)
        return dwDefault;
    return std::min<DWORD>(dwBytes, 65536);
}

void ClkMaster::SetPlayBlockSize(DWORD dwBytes)
{
    pexa::Guard lock(pexa::ObjectLock());
    // Read by MakeObject, so a change is picked up by objects made later.
    dwPlayBlockSize = ClampBlockSize(dwBytes, 10240);
}

void ClkMaster::SetRecBlockSize(DWORD dwBytes)
{
    pexa::Guard lock(pexa::ObjectLock());
    dwRecBlockSize = ClampBlockSize(dwBytes, 61440);
}

// Called by input callbacks. It stores the message for the tick, then records it and remembers a
// step-play key. Callbacks do not wait for each other, though the recording part does wait for the
// object lock.
void ClkMaster::PutMidiIn(int nPort, DWORD dwMsg)
{
    dwMidiInCount.fetch_add(1);
    // Keeps the ring to one writer at a time, which lets the write index be changed without a
    // compare.
    if (m_bMidiInBusy.exchange(1, std::memory_order_acquire))
        return; // another callback is inside: dropped
    const int slot = nMidiInSetPo.load(std::memory_order_relaxed);
    // A port other than -1 means that the ring is full: the message is then neither passed on nor
    // recorded.
    if (m_nMidiInPort[slot].load(std::memory_order_acquire) == -1) {
        // The message first, the port last: the tick reads the port first.
        m_dwMidiInMsg[slot].store(dwMsg, std::memory_order_relaxed);
        m_nMidiInPort[slot].store(nPort, std::memory_order_release);
        nMidiInSetPo.store(slot == 255 ? 0 : slot + 1, std::memory_order_relaxed);
        const BYTE status = BYTE(dwMsg);
        // Statuses from 0xF0 up go into the ring only and are not recorded here.
        if (bMidiInEnable.load() && status < 0xF0) {
            pexa::Guard lock(pexa::ObjectLock());
            for (int i = 0; i < m_pObjArray.GetSize(); i++) {
                auto* o = static_cast<CGolvinData*>(m_pObjArray.GetAt(i));
                // -1 takes input from any port.
                if (o->IsRecType() && o->IsPlaying() && (o->nInDev == -1 || o->nInDev == nPort) &&
                    o->RecordIn(nPort, dwMsg))
                    PostObjectNotice(o, 'R');
            }
            // Only a note on with a velocity counts as a key, as velocity 0 means note off in
            // MIDI. From port 2, 0x00643C90 is kept as 0x0000000200643C90.
            if ((status & 0xF0) == 0x90 && ((dwMsg >> 16) & 0x7F) > 0)
                m_qwStepPlay.store(ULONGLONG(DWORD(nPort)) << 32 | dwMsg);
        }
    }
    m_bMidiInBusy.store(0, std::memory_order_release);
}

// Posts one notice to the object's window. A 'P' is held back while bit 0 of wPostedFlg is set, so
// that play notices do not pile up; other letters go out regardless. The bit is set by any
// successful post and not cleared here, so the next 'P' needs it cleared elsewhere.
BOOL ClkMaster::PostObjectNotice(CGolvinData* pObj, WPARAM wLetter)
{
    if (pObj->hPostWnd == nullptr)
        return FALSE;
    if (wLetter == 'P' && (pObj->wPostedFlg & 1))
        return FALSE;
    if (pexa::PostNotice(pObj->hPostWnd, WM_VMI_OBJNOTIFY, wLetter, LPARAM(pObj))) {
        pObj->wPostedFlg |= 1;
        return TRUE;
    }
    wPostErrCount.fetch_add(1);
    return FALSE;
}
