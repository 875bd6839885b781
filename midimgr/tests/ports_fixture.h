// The port layer over capture (or loopback) devices on the test clock, and a
// fake synthesizer back-end.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "midimgr/clock.h"
#include "midimgr/golvindll.h"
#include "plat/encoding.h"
#include "plat/mmsystem.h"
#include "plat/msgbox.h"
#include "plat/time.h"

namespace pexatest {

using plat::test::CaptureEvent;

// Capture devices only: outs outputs (the first one "Fake A" with its own
// capabilities), ins inputs.
inline void UseCaptureDevices(int outs, int ins)
{
    plat::SetMidiSetting("devices", "backends", "capture");
    plat::SetMidiSetting("capture", "outputs", std::to_string(outs).c_str());
    plat::SetMidiSetting("capture", "inputs", std::to_string(ins).c_str());
    plat::SetMidiSetting("capture", "output0", "Fake A,1,1,2,1.2");
}

// The synthesizer back-end as a table of calls.
struct FakeSondix {
    static inline std::vector<std::string> calls;
    static inline BOOL answer = TRUE;
    // Runs inside each SdxMidiOut (which the clock calls from its tick).
    static inline std::function<void()> onMidiOut;
    static BOOL Open(int bOwn)
    {
        calls.push_back("open " + std::to_string(bOwn));
        return answer;
    }
    static BOOL Close()
    {
        calls.push_back("close");
        return answer;
    }
    static BOOL MidiOut(DWORD m)
    {
        if (onMidiOut) {
            onMidiOut();
            return answer;
        }
        calls.push_back("out " + Hex(m));
        return answer;
    }
    static BOOL WaveMidiOut(DWORD m)
    {
        calls.push_back("wave " + Hex(m));
        return answer;
    }
    static std::string Hex(DWORD m)
    {
        char b[16];
        std::snprintf(b, sizeof b, "%06X", unsigned(m));
        return b;
    }
    static tagSONDIX_BINDING Binding()
    {
        calls.clear();
        answer = TRUE;
        onMidiOut = nullptr;
        tagSONDIX_BINDING sdx;
        sdx.bLoaded = TRUE;
        sdx.SdxOpen = Open;
        sdx.SdxClose = Close;
        sdx.SdxMidiOut = MidiOut;
        sdx.SdxWaveMidiOut = WaveMidiOut;
        return sdx;
    }
};

class PortLayer : public testing::Test {
protected:
    void SetUp() override { plat::test::UseTestClock(true, 1000); }
    void TearDown() override
    {
        FakeSondix::onMidiOut = nullptr; // it may see the test's locals
        if (clock)
            while (clock->GetObjectCount() > 0)
                clock->DeleteObject(clock->GetObjectAt(clock->GetObjectCount() - 1));
        clock.reset();
        dll.DeletePorts();
        pexa::SetPortOutput(nullptr);
    }

    static void UseCapture(int outs, int ins) { UseCaptureDevices(outs, ins); }
    void MakePorts(BOOL bSynthGM = FALSE, BOOL bSynthOwn = FALSE)
    {
        dll.CountPorts(bSynthGM, bSynthOwn);
        dll.MakePorts();
        pexa::SetPortOutput(&dll);
    }
    CGolvinOutCaps* Out(int n)
    {
        CGolvinOutCaps* p = dll.GetOutPort(n);
        EXPECT_NE(p, nullptr) << "output port " << n;
        return p;
    }
    // The short messages a capture device received, with their times.
    static std::vector<std::pair<DWORD, DWORD>> Received(UINT device)
    {
        std::vector<std::pair<DWORD, DWORD>> r;
        for (const CaptureEvent& e : plat::test::CaptureEvents(device))
            if (e.kind == CaptureEvent::shortMsg)
                r.emplace_back(e.timeMs, e.msg);
        return r;
    }
    static std::vector<DWORD> Messages(UINT device)
    {
        std::vector<DWORD> r;
        for (auto& [t, m] : Received(device))
            r.push_back(m);
        return r;
    }
    std::string Text()
    {
        char buf[256];
        dll.GetText(buf, sizeof buf);
        return plat::Cp932ToUtf8(buf);
    }
    static std::string Utf8(const char* cp932) { return plat::Cp932ToUtf8(cp932); }

    CGolvinDLL dll;
    std::unique_ptr<ClkMaster> clock;
};

} // namespace pexatest
