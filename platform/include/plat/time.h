// Millisecond clock, sleeping and the test clock.
//
// The real clock is CLOCK_MONOTONIC. Tests switch to a test clock that moves
// only when advanced by hand (or by Sleep), so waits cost no real time.
#pragma once

#include <ctime>

#include "plat/types.h"

// Milliseconds since an arbitrary start; wraps at 2^32 like the platform's.
DWORD timeGetTime();
DWORD GetTickCount();
// Waits dwMilliseconds; on the test clock it advances the clock instead.
void Sleep(DWORD dwMilliseconds);

namespace plat {

// Microseconds on the same clock as timeGetTime.
ULONGLONG ClockMicros();

// The wall-clock time now, broken down in the local time zone (as the C
// runtime's time and localtime give it). FALSE when the clock cannot be
// converted.
bool LocalTimeNow(std::tm& out);

namespace test {
// Turns the test clock on (starting at startMs) or off.
void UseTestClock(bool on, DWORD startMs = 0);
bool UsingTestClock();
void AdvanceTestClock(DWORD ms);
// Every reading of the test clock then advances it by stepMs, so busy waits
// on the clock end. 0 (the default) keeps it still.
void SetTestClockStep(DWORD stepMs);
// Fixes what LocalTimeNow answers; nullptr goes back to the real clock (as
// every test starts).
void SetLocalTime(const std::tm* pTime);
} // namespace test

} // namespace plat
