/*
 * Supplies the millisecond clock, sleeping and local time, each of which a test can take over.
 * Tick functions read ClockMicros, which picks the monotonic system clock or a counter that tests
 * control. Sleep follows the same switch and moves that counter instead of waiting. A fixed local
 * time is separate from this switch and has its own lock.
 */
#include "plat/time.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <optional>

#include "plat/testhooks.h"

namespace {

std::atomic<bool> g_testClock{false};
std::atomic<ULONGLONG> g_testMicros{0};
std::atomic<ULONGLONG> g_testStepMicros{0};

ULONGLONG RealMicros()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 2 s and 5000000 ns give 2005000 microseconds.
    return ULONGLONG(ts.tv_sec) * 1000000u + ULONGLONG(ts.tv_nsec) / 1000u;
}

std::mutex g_localTimeLock;
std::optional<std::tm> g_fixedLocalTime;

void UseRealLocalTime()
{
    std::lock_guard<std::mutex> lock(g_localTimeLock);
    g_fixedLocalTime.reset();
}

[[maybe_unused]] const bool g_resetAdded = (plat::test::AddResetHook(UseRealLocalTime), true);

} // namespace

namespace plat {

// A time fixed by a test wins over the system clock. False means that reading or converting the
// system time failed.
bool LocalTimeNow(std::tm& out)
{
    {
        std::lock_guard<std::mutex> lock(g_localTimeLock);
        if (g_fixedLocalTime) {
            out = *g_fixedLocalTime;
            return true;
        }
    }
    const std::time_t now = std::time(nullptr);
    return now != std::time_t(-1) && localtime_r(&now, &out) != nullptr;
}

ULONGLONG ClockMicros()
{
    if (g_testClock.load(std::memory_order_acquire)) {
        ULONGLONG step = g_testStepMicros.load();
        // With a step set, every read moves the clock and returns the moved value: from 0 with a
        // step of 5 ms, reads give 5000, then 10000.
        return step ? g_testMicros.fetch_add(step) + step : g_testMicros.load();
    }
    return RealMicros();
}

namespace test {

void UseTestClock(bool on, DWORD startMs)
{
    g_testMicros.store(ULONGLONG(startMs) * 1000u);
    g_testStepMicros.store(0);
    // Stored last with release order, so a reader that sees the clock switched on also sees its
    // start and step.
    g_testClock.store(on, std::memory_order_release);
}

bool UsingTestClock() { return g_testClock.load(); }

void AdvanceTestClock(DWORD ms) { g_testMicros.fetch_add(ULONGLONG(ms) * 1000u); }

void SetTestClockStep(DWORD stepMs) { g_testStepMicros.store(ULONGLONG(stepMs) * 1000u); }

void SetLocalTime(const std::tm* pTime)
{
    std::lock_guard<std::mutex> lock(g_localTimeLock);
    if (pTime)
        g_fixedLocalTime = *pTime;
    else
        g_fixedLocalTime.reset();
}

} // namespace test

} // namespace plat

// The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days.
DWORD timeGetTime() { return DWORD(plat::ClockMicros() / 1000u); }

DWORD GetTickCount() { return timeGetTime(); }

void Sleep(DWORD dwMilliseconds)
{
    if (plat::test::UsingTestClock()) {
        plat::test::AdvanceTestClock(dwMilliseconds);
        return;
    }
    timespec ts{time_t(dwMilliseconds / 1000), long(dwMilliseconds % 1000) * 1000000L};
    // When a signal interrupts the wait, nanosleep writes the remaining time back into ts, and the
    // loop sleeps just that rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}
