// Multimedia timers: one thread per timer sleeping to absolute deadlines on
// CLOCK_MONOTONIC, or, on the test clock, deadlines that the test drives.
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "plat/mmsystem.h"
#include "plat/root.h"
#include "plat/testhooks.h"
#include "plat/time.h"

namespace {

struct Timer {
    UINT id = 0;
    UINT delay = 0;
    LPTIMECALLBACK callback = nullptr;
    DWORD_PTR user = 0;
    bool periodic = false;
    bool testClock = false;
    DWORD due = 0; // test clock: the next call's time

    std::atomic<bool> killed{false};
    std::mutex runMutex;
    std::condition_variable runCv;
    bool running = false;
    std::thread::id runner;
    std::thread thread;
};

std::mutex g_mutex;
std::map<UINT, std::shared_ptr<Timer>> g_timers;
UINT g_nextId = 1;
bool g_hookAdded = false;

// Runs one call, marking it so that a kill from another thread waits for it.
void Fire(Timer& t)
{
    {
        std::lock_guard<std::mutex> lock(t.runMutex);
        if (t.killed)
            return;
        t.running = true;
        t.runner = std::this_thread::get_id();
    }
    t.callback(t.id, 0, t.user, 0, 0);
    {
        std::lock_guard<std::mutex> lock(t.runMutex);
        t.running = false;
        t.runner = std::thread::id();
    }
    t.runCv.notify_all();
}

void AddNs(timespec& ts, long long ns)
{
    long long total = ts.tv_nsec + ns;
    ts.tv_sec += time_t(total / 1000000000);
    ts.tv_nsec = long(total % 1000000000);
}

bool Before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// A timer thread asks for real-time scheduling where the process may have
// it (as audio programs do), so that a loaded machine does not make its ticks
// late; without the right it stays a normal thread.
void RaisePriority()
{
    sched_param param{};
    param.sched_priority = std::min(sched_get_priority_min(SCHED_FIFO) + 40, sched_get_priority_max(SCHED_FIFO));
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

// The timer thread. Sleeps in short slices so that a kill is seen soon.
void Run(std::shared_ptr<Timer> t)
{
    RaisePriority();
    constexpr long long kSliceNs = 10'000'000;
    const long long period = (long long)t->delay * 1'000'000;
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    AddNs(deadline, period);
    while (!t->killed) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (Before(now, deadline)) {
            timespec wake = now;
            AddNs(wake, kSliceNs);
            if (Before(deadline, wake))
                wake = deadline;
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
            continue;
        }
        Fire(*t);
        if (!t->periodic)
            break;
        AddNs(deadline, period);
        // A late call is not made up with a burst: skip to the next deadline ahead.
        clock_gettime(CLOCK_MONOTONIC, &now);
        while (!Before(now, deadline))
            AddNs(deadline, period);
    }
    if (!t->periodic) {
        // A one-shot timer leaves the table by itself once it has fired.
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_timers.find(t->id);
        if (it != g_timers.end() && it->second == t) {
            g_timers.erase(it);
            if (t->thread.joinable())
                t->thread.detach();
        }
    }
}

void DropTestTimers()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto it = g_timers.begin(); it != g_timers.end();) {
        if (it->second->testClock) {
            it->second->killed = true;
            it = g_timers.erase(it);
        } else {
            ++it;
        }
    }
}

const bool g_resetAdded = (plat::test::AddResetHook(DropTestTimers), true);

// The due test timer that comes first at or before limit (ms after now).
std::shared_ptr<Timer> NextDue(DWORD now, DWORD limit)
{
    std::shared_ptr<Timer> best;
    DWORD bestIn = 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto& [id, t] : g_timers) {
        if (!t->testClock || t->killed)
            continue;
        LONG in = LONG(t->due - now);
        DWORD wait = in < 0 ? 0 : DWORD(in);
        if (wait <= limit && (!best || wait < bestIn)) {
            best = t;
            bestIn = wait;
        }
    }
    return best;
}

// Fires a test timer and schedules its next call.
void FireTest(const std::shared_ptr<Timer>& t)
{
    if (t->periodic) {
        t->due += t->delay;
    } else {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_timers.erase(t->id);
    }
    Fire(*t);
}

} // namespace

MMRESULT timeGetDevCaps(LPTIMECAPS ptc, UINT cbtc)
{
    if (ptc == nullptr || cbtc < sizeof(TIMECAPS))
        return TIMERR_STRUCT;
    ptc->wPeriodMin = 1;
    ptc->wPeriodMax = 1000000;
    return TIMERR_NOERROR;
}

// Deadlines are absolute and the clock is fine-grained already: periods are
// only checked.
MMRESULT timeBeginPeriod(UINT uPeriod) { return uPeriod >= 1 && uPeriod <= 1000000 ? TIMERR_NOERROR : TIMERR_NOCANDO; }
MMRESULT timeEndPeriod(UINT uPeriod) { return uPeriod >= 1 && uPeriod <= 1000000 ? TIMERR_NOERROR : TIMERR_NOCANDO; }

UINT timeSetEvent(UINT uDelay, UINT /*uResolution*/, LPTIMECALLBACK lpTimeProc, DWORD_PTR dwUser, UINT fuEvent)
{
    if (uDelay == 0 || uDelay > 1000000 || lpTimeProc == nullptr)
        return 0;
    auto t = std::make_shared<Timer>();
    t->delay = uDelay;
    t->callback = lpTimeProc;
    t->user = dwUser;
    t->periodic = (fuEvent & TIME_PERIODIC) != 0;
    t->testClock = plat::test::UsingTestClock();
    if (t->testClock)
        t->due = timeGetTime() + uDelay;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_hookAdded) {
        g_hookAdded = true;
        plat::AddRootChangedHook(DropTestTimers);
    }
    t->id = g_nextId++;
    if (g_nextId == 0)
        g_nextId = 1;
    g_timers[t->id] = t;
    if (!t->testClock)
        t->thread = std::thread(Run, t);
    return t->id;
}

MMRESULT timeKillEvent(UINT uTimerID)
{
    std::shared_ptr<Timer> t;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_timers.find(uTimerID);
        if (it == g_timers.end())
            return TIMERR_NOCANDO;
        t = it->second;
        g_timers.erase(it);
        t->killed = true;
    }
    const bool self = [&] {
        std::lock_guard<std::mutex> lock(t->runMutex);
        return t->running && t->runner == std::this_thread::get_id();
    }();
    if (t->thread.joinable()) {
        if (self || t->thread.get_id() == std::this_thread::get_id())
            t->thread.detach();
        else
            t->thread.join();
    }
    if (!self) {
        std::unique_lock<std::mutex> lock(t->runMutex);
        t->runCv.wait(lock, [&] { return !t->running; });
    }
    return TIMERR_NOERROR;
}

namespace plat::test {

void RunDueTimers()
{
    while (auto t = NextDue(timeGetTime(), 0))
        FireTest(t);
}

void AdvanceClockWithTimers(DWORD ms)
{
    DWORD left = ms;
    for (;;) {
        DWORD now = timeGetTime();
        auto t = NextDue(now, left);
        if (!t) {
            AdvanceTestClock(left);
            return;
        }
        LONG in = LONG(t->due - now);
        DWORD step = in < 0 ? 0 : DWORD(in);
        if (step) {
            AdvanceTestClock(step);
            left -= step;
        }
        FireTest(t);
    }
}

} // namespace plat::test
