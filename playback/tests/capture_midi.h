// The MIDI manager over two capture output devices on the test clock, for the
// tests that play through it.
#pragma once

#include <gtest/gtest.h>

#include "midimgr/vmi.h"
#include "plat/mmsystem.h"
#include "plat/time.h"

namespace qo::test {

inline void LoadCaptureMidiManager()
{
    plat::SetMidiSetting("devices", "backends", "capture");
    plat::SetMidiSetting("capture", "outputs", "2");
    plat::test::UseTestClock(true, 1000);
    plat::test::SetTestClockStep(0);
    ASSERT_EQ(vmiMidiLoadGolvin(0), 1);
    ASSERT_EQ(vmiMidiHelloGolvin(VMI_NOCONNECTIONS, nullptr, VMI_VERSION), 1);
}

inline void UnloadCaptureMidiManager()
{
    vmiMidiByeGolvin(nullptr);
    plat::SetMidiSetting("capture", "outputs", nullptr);
    plat::SetMidiSetting("devices", "backends", nullptr);
}

// Runs the manager's clock for ms on the test clock, handling the notices.
inline void RunMidiClock(DWORD ms)
{
    for (DWORD t = 0; t < ms; t += 5) {
        plat::test::AdvanceClockWithTimers(5);
        plat::test::PumpMessages();
    }
}

} // namespace qo::test
