#include "plat/time.h"

#include <atomic>
#include <ctime>

namespace {

std::atomic<bool> g_testClock{false};
std::atomic<ULONGLONG> g_testMicros{0};
std::atomic<ULONGLONG> g_testStepMicros{0};

ULONGLONG RealMicros()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ULONGLONG(ts.tv_sec) * 1000000u + ULONGLONG(ts.tv_nsec) / 1000u;
}

} // namespace

namespace plat {

ULONGLONG ClockMicros()
{
    if (g_testClock.load(std::memory_order_acquire)) {
        ULONGLONG step = g_testStepMicros.load();
        return step ? g_testMicros.fetch_add(step) + step : g_testMicros.load();
    }
    return RealMicros();
}

namespace test {

void UseTestClock(bool on, DWORD startMs)
{
    g_testMicros.store(ULONGLONG(startMs) * 1000u);
    g_testStepMicros.store(0);
    g_testClock.store(on, std::memory_order_release);
}

bool UsingTestClock() { return g_testClock.load(); }

void AdvanceTestClock(DWORD ms) { g_testMicros.fetch_add(ULONGLONG(ms) * 1000u); }

void SetTestClockStep(DWORD stepMs) { g_testStepMicros.store(ULONGLONG(stepMs) * 1000u); }

} // namespace test

} // namespace plat

DWORD timeGetTime() { return DWORD(plat::ClockMicros() / 1000u); }

DWORD GetTickCount() { return timeGetTime(); }

void Sleep(DWORD dwMilliseconds)
{
    if (plat::test::UsingTestClock()) {
        plat::test::AdvanceTestClock(dwMilliseconds);
        return;
    }
    timespec ts{time_t(dwMilliseconds / 1000), long(dwMilliseconds % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}
