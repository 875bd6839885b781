// MIDI ports over capture devices: numbering, connections, errors, retries,
// velocity curves, thru routing and exclusive messages.
#include <atomic>
#include <thread>

#include "ports_fixture.h"

using namespace pexatest;
using plat::test::CaptureFaults;

namespace {

std::string CapsText(const CGolvinOutCaps* p)
{
    char buf[128];
    p->CapsText(buf, sizeof buf);
    return buf;
}

TEST_F(PortLayer, NumberingSystemPortsThenMapperThenVirtualPorts)
{
    UseCapture(2, 1);
    MakePorts(TRUE, TRUE);
    EXPECT_EQ(dll.GetOutPortCount(), 5);
    EXPECT_EQ(dll.GetExtraPortCount(), 3);
    EXPECT_EQ(dll.GetInPortCount(), 1);
    EXPECT_EQ(Out(0)->m_wDevId, 0);
    EXPECT_EQ(Out(1)->m_wDevId, 1);
    EXPECT_EQ(Out(2)->m_wDevId, GPD_MAPPER);
    EXPECT_EQ(Out(3)->m_wDevId, (1 << 8) | 3);
    EXPECT_EQ(Out(4)->m_wDevId, (2 << 8) | 4);
    EXPECT_EQ(Out(4)->m_nKind, GPK_SYNTH_OWN);
    // Capability texts, the keys of the saved connections.
    EXPECT_EQ(CapsText(Out(0)), "MIDIOUT:Fake A Ver1.2    MID/1 PID/2 Type[OUT_PORT,]");
    EXPECT_EQ(CapsText(Out(2)), "MIDIOUT:MIDI Mapper Ver1.0    MID/0 PID/0 Type[MAPPER,]");
    EXPECT_EQ(CapsText(Out(3)), "MIDIOUT:Microsoft Synthesizer Ver0.0    MID/0 PID/0 Type[,]");
    EXPECT_EQ(Utf8(Out(4)->m_Caps.szPname), "VEMKA Tenrausho");
    EXPECT_EQ(Out(3)->m_Caps.wVoices, 24);
    EXPECT_EQ(Out(3)->m_Caps.wChannelMask, 5);
    char in[128];
    dll.GetInPort(0)->CapsText(in, sizeof in);
    EXPECT_STREQ(in, "MIDIIN:Capture In 1 Ver1.0    MID/0 PID/0");
    EXPECT_EQ(dll.GetOutPort(5), nullptr);
    EXPECT_EQ(dll.GetInPort(1), nullptr);
}

TEST_F(PortLayer, TheTableHoldsEveryPortAndNoneBeyond)
{
    UseCapture(100, 20);
    MakePorts(TRUE, TRUE);
    // 96 system ports, the mapper and both virtual ports: 99, all present.
    ASSERT_EQ(dll.GetOutPortCount(), 99);
    for (int n = 0; n < 99; n++)
        EXPECT_NE(dll.GetOutPort(n), nullptr) << n;
    EXPECT_EQ(Out(96)->m_wDevId, GPD_MAPPER);
    EXPECT_EQ(Out(98)->m_nKind, GPK_SYNTH_OWN);
    EXPECT_EQ(dll.GetInPortCount(), 16);
    // One past the last port is no port.
    EXPECT_EQ(dll.MidiOut(0x90, 99, 0, nullptr), -1);
    EXPECT_EQ(dll.m_nLibLastError, GPE_BADPORT);
    EXPECT_EQ(dll.GetOutPort(99), nullptr);
}

TEST_F(PortLayer, APortWhoseCapabilitiesCannotBeReadLeavesItsNumberEmpty)
{
    UseCapture(3, 0);
    CaptureFaults gone;
    gone.vanished = true;
    plat::test::SetCaptureOutFaults(1, gone);
    MakePorts();
    EXPECT_EQ(dll.GetOutPortCount(), 4);
    EXPECT_NE(dll.GetOutPort(0), nullptr);
    EXPECT_EQ(dll.GetOutPort(1), nullptr);
    EXPECT_EQ(Out(3)->m_wDevId, GPD_MAPPER);
    EXPECT_EQ(dll.MidiOut(0x90, 1, 0, nullptr), -1);
    // Without any output device there is no mapper either.
    dll.DeletePorts();
    UseCapture(0, 0);
    MakePorts();
    EXPECT_EQ(dll.GetOutPortCount(), 0);
}

TEST_F(PortLayer, ConnectionsAreCountedAndOnlyTheLastCloseCloses)
{
    UseCapture(1, 1);
    MakePorts();
    CGolvinOutCaps* p = Out(0);
    EXPECT_EQ(p->Close(0), GPE_CLOSED);
    EXPECT_EQ(p->Open(0), 0);
    EXPECT_EQ(p->Open(0), 0);
    EXPECT_EQ(p->GetConnectCount(), 2);
    EXPECT_EQ(p->Close(0), GPE_SHARED);
    EXPECT_TRUE(p->IsOpen());
    EXPECT_EQ(p->GetLastError(), GPE_SHARED);
    const DWORD t = timeGetTime();
    EXPECT_EQ(p->Close(0), 0);
    EXPECT_FALSE(p->IsOpen());
    EXPECT_EQ(p->Close(0), GPE_CLOSED);
    auto events = plat::test::CaptureEvents(0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, CaptureEvent::open);
    EXPECT_EQ(events[1].kind, CaptureEvent::close);
    EXPECT_EQ(events[1].timeMs, t + 500); // the wait before closing

    // Input ports count the same way.
    CGolvinInCaps* in = dll.GetInPort(0);
    EXPECT_EQ(in->Open(0), 0);
    EXPECT_EQ(in->Open(0), 0);
    EXPECT_EQ(in->Close(0), GPE_SHARED);
    EXPECT_EQ(in->Close(0), 0);
    EXPECT_EQ(in->Close(0), GPE_CLOSED);
    EXPECT_EQ(in->Check(), 1);
    EXPECT_FALSE(in->IsOpen());
    EXPECT_EQ(p->Check(), 1);
    EXPECT_FALSE(p->IsOpen());
}

TEST_F(PortLayer, ErrorCodesAndTheirTexts)
{
    struct Case {
        int code;
        BOOL input;
        const char* text;
    };
    const Case cases[] = {
        {0, FALSE, "エラーはありません"},
        {GPE_COLLISION, FALSE, "フォアグランドとバックグランドが衝突しそうになりました"},
        {GPE_BADPORT, FALSE, "無効はデバイスＮｏです"},
        {GPE_CLOSED, FALSE, "接続されていません"},
        {GPE_CLOSED, TRUE, "接続されていません"},
        {GPE_SHARED, FALSE, "Golvin の管理下で他でも使われているデバイスです"},
        {GPE_SHARED, TRUE, "他で使われています"},
        {GPE_FAULT, FALSE, "状態が異常です"},
        {GPE_FAULT, TRUE, "状態が異常です"},
    };
    for (const Case& c : cases) {
        char buf[256];
        pexa::PortErrorText(c.code, c.input, buf, sizeof buf);
        EXPECT_EQ(Utf8(buf), c.text) << c.code;
    }
    // Other codes are the device layer's texts; a small buffer cuts them.
    char small[8];
    pexa::PortErrorText(int(MIDIERR_NOTREADY), FALSE, small, sizeof small);
    EXPECT_EQ(std::strlen(small), 7u);

    // A shown error goes to the library's text buffer with the port's name.
    UseCapture(1, 0);
    MakePorts();
    EXPECT_EQ(dll.MidiOut(0x643C90, 0, 0, nullptr), GPE_CLOSED);
    EXPECT_EQ(Text(), "MIDI出力 (Fake A)\r\n接続されていません");
    EXPECT_EQ(Out(0)->GetErrorCount(), 1);
    EXPECT_EQ(dll.m_nErrorTotal, 1);
    // Library-level: no such port.
    EXPECT_EQ(dll.MidiOut(0x643C90, 7, 0, nullptr), -1);
    EXPECT_EQ(Text(), "MIDI出力 (No 7)\r\n無効はデバイスＮｏです");
    EXPECT_EQ(dll.m_nErrorTotal, 2);
    // Opening resets the port's own errors (the total keeps them); closing
    // for good takes the port's errors off the total.
    Out(0)->Open(0);
    EXPECT_EQ(Out(0)->GetErrorCount(), 0);
    Out(0)->Open(0);
    EXPECT_EQ(Out(0)->Close(0), GPE_SHARED); // counts as an error
    EXPECT_EQ(dll.m_nErrorTotal, 3);
    EXPECT_EQ(Out(0)->Close(0), 0);
    EXPECT_EQ(dll.m_nErrorTotal, 2);
}

TEST_F(PortLayer, VelocityCurveAndMaskedDataBytes)
{
    UseCapture(1, 0);
    MakePorts();
    ASSERT_EQ(Out(0)->Open(0), 0);
    std::vector<WORD> curve(127);
    for (int v = 1; v <= 127; v++)
        curve[size_t(v - 1)] = WORD(128 - v);
    std::vector<WORD> bad = curve;
    bad[40] = 0;
    EXPECT_EQ(dll.SetVelocityCurve(0, bad.data()), 0);
    bad[40] = 128;
    EXPECT_EQ(dll.SetVelocityCurve(0, bad.data()), 0);
    EXPECT_EQ(Out(0)->GetVelocity(100), 100); // the old curve stays
    EXPECT_EQ(dll.SetVelocityCurve(5, curve.data()), 0);
    EXPECT_EQ(dll.SetVelocityCurve(0, curve.data()), 1);

    dll.MidiOut(0x643C90, 0, 0, nullptr);   // note-on 100 -> 28
    dll.MidiOut(0x003C90, 0, 0, nullptr);   // velocity 0 stays 0
    dll.MidiOut(0x643C80, 0, 0, nullptr);   // note-off untouched
    dll.MidiOut(0xC8BC90, 0, 0, nullptr);   // bytes above 0x7F are masked: key 0x3C, velocity 0x48 -> 56
    dll.MidiOut(0xFFFFB0, 0, 0, nullptr);   // controller 0x7F = 0x7F
    dll.MidiOut(0x12643C90, 0, 0, nullptr); // a stray high byte is not sent
    EXPECT_EQ(Messages(0), (std::vector<DWORD>{0x1C3C90, 0x003C90, 0x643C80, 0x383C90, 0x7F7FB0, 0x1C3C90}));
    // The port's table recorded what went out.
    CGolvinMidiTable table;
    Out(0)->GetTable(table);
    EXPECT_EQ(table.m_bSounding[0][0x3C], 2);
    EXPECT_EQ(table.m_Channel[0].bControl[0x7F], 0x7F);
}

TEST_F(PortLayer, ThruRoutesInputToAnOutputPort)
{
    UseCapture(2, 1);
    MakePorts();
    ASSERT_EQ(Out(1)->Open(0), 0);
    dll.Thru(0x403C90, 0); // no thru output set: nothing
    dll.SettingThru(0, 1, 2, 0, -1, 60, 60);
    dll.Thru(0x403C90, 0); // channel 0 -> 2
    dll.Thru(0x0040B5, 0); // controllers too
    dll.Thru(0x0000F8, 0); // system messages pass unchanged
    dll.SettingThru(0, 1, -1, 0, 60, 38, 36);
    dll.Thru(0x403B90, 0); // 59 -> the low key 36
    dll.Thru(0x404890, 0); // 72 -> the high key 38
    dll.Thru(0x004880, 0); // note-offs too
    dll.SettingThru(0, 1, -1, 70, -1, 60, 60);
    dll.Thru(0x406490, 0); // 100 + 70 held at 127
    dll.SettingThru(0, 1, -1, -70, -1, 60, 60);
    dll.Thru(0x401490, 0); // 20 - 70 held at 0
    EXPECT_EQ(Messages(1), (std::vector<DWORD>{0x403C92, 0x0040B2, 0x0000F8, 0x402490, 0x402690, 0x002680,
                                                0x407F90, 0x400090}));
    plat::test::ClearCaptureEvents(1);
    dll.m_bForbidThru = 1;
    dll.Thru(0x403C90, 0);
    dll.m_bForbidThru = 0;
    dll.Thru(0x403C90, 1); // no such input port
    EXPECT_TRUE(Messages(1).empty());
    dll.SettingThru(0, 3, -1, 0, -1, 60, 60); // one past the last output port (2 is the mapper)
    dll.Thru(0x403C90, 0);
    EXPECT_EQ(dll.m_nLibLastError, GPE_BADPORT);
    EXPECT_TRUE(Messages(1).empty());
}

TEST_F(PortLayer, TheClockIsRefusedWhileTheHostSendsAndTheHostWaitsForTheClocksRecovery)
{
    UseCapture(1, 0);
    MakePorts();
    CGolvinOutCaps* p = Out(0);
    ASSERT_EQ(p->Open(0), 0);
    p->m_bUseFORE = 1;
    EXPECT_EQ(dll.MidiOut(0x643C90, 0, 1, nullptr), GPE_COLLISION);
    EXPECT_EQ(p->GetLastError(), GPE_COLLISION);
    EXPECT_EQ(Text(), ""); // recorded, not shown
    p->m_bUseFORE = 0;
    // While the clock recovers the port, the host waits up to 5 s.
    p->m_bUseBACK = 1;
    const DWORD t = timeGetTime();
    EXPECT_EQ(dll.MidiOut(0x643C90, 0, 0, nullptr), 0);
    ASSERT_EQ(Received(0).size(), 1u);
    EXPECT_EQ(Received(0)[0].first, t + 5000);
    p->m_bUseBACK = 0;
    // Mode 2 skips a port with recorded errors; bad modes are faults.
    EXPECT_EQ(dll.MidiOut(0x643C91, 0, 2, nullptr), 0);
    EXPECT_EQ(dll.MidiOut(0x643C91, 0, 7, nullptr), GPE_FAULT);
    EXPECT_EQ(Received(0).size(), 1u);
}

TEST_F(PortLayer, HostAndClockThreadsSendOnOnePort)
{
    UseCapture(1, 0);
    MakePorts();
    ASSERT_EQ(Out(0)->Open(0), 0);
    std::atomic<int> clockSent{0}, refused{0};
    std::thread clockThread([&] {
        for (int i = 0; i < 2000; i++) {
            int r = dll.MidiOut(0x400090 | DWORD(i & 0x7F) << 8, 0, 1, nullptr);
            (r == 0 ? clockSent : refused)++;
        }
    });
    for (int i = 0; i < 2000; i++)
        EXPECT_EQ(dll.MidiOut(0x4000B0, 0, 0, nullptr), 0);
    clockThread.join();
    EXPECT_EQ(clockSent + refused, 2000);
    EXPECT_EQ(Received(0).size(), size_t(2000 + clockSent));
    EXPECT_EQ(Out(0)->GetErrorCount(), refused.load());
}

TEST_F(PortLayer, NotReadyIsRetriedAfterOneMillisecond)
{
    UseCapture(1, 0);
    MakePorts();
    ASSERT_EQ(Out(0)->Open(0), 0);
    CaptureFaults f;
    f.notReady = 2;
    plat::test::SetCaptureOutFaults(0, f);
    const DWORD t = timeGetTime();
    EXPECT_EQ(dll.MidiOut(0x643C90, 0, 0, nullptr), 0);
    EXPECT_EQ(Received(0), (std::vector<std::pair<DWORD, DWORD>>{{t + 2, 0x643C90}}));
    EXPECT_EQ(Out(0)->GetErrorCount(), 2);
    EXPECT_EQ(Out(0)->GetLastError(), int(MIDIERR_NOTREADY));
    // Three tries at most.
    f.notReady = 3;
    plat::test::SetCaptureOutFaults(0, f);
    EXPECT_EQ(dll.MidiOut(0x643C91, 0, 0, nullptr), int(MIDIERR_NOTREADY));
    // The clock tries once, then waits the millisecond; the message is lost.
    f.notReady = 1;
    plat::test::SetCaptureOutFaults(0, f);
    const DWORD t2 = timeGetTime();
    EXPECT_EQ(dll.MidiOut(0x643C92, 0, 1, nullptr), int(MIDIERR_NOTREADY));
    EXPECT_EQ(timeGetTime(), t2 + 1);
    EXPECT_EQ(Received(0).size(), 1u);
    EXPECT_EQ(Out(0)->m_bUseBACK, 0);
}

TEST_F(PortLayer, AnotherSendErrorReopensThePort)
{
    UseCapture(1, 0);
    MakePorts();
    ASSERT_EQ(Out(0)->Open(0), 0);
    plat::test::ClearCaptureEvents(0);
    CaptureFaults f;
    f.sendErrors = 1;
    f.failCloses = 2;
    plat::test::SetCaptureOutFaults(0, f);
    const DWORD t = timeGetTime();
    EXPECT_EQ(dll.MidiOut(0x643C90, 0, 0, nullptr), 0);
    // Close fails twice (500 ms and a reset after each), closes, opens, and the
    // second try goes out.
    std::vector<std::pair<CaptureEvent::Kind, DWORD>> seen;
    for (const CaptureEvent& e : plat::test::CaptureEvents(0))
        seen.emplace_back(e.kind, e.timeMs);
    EXPECT_EQ(seen, (std::vector<std::pair<CaptureEvent::Kind, DWORD>>{{CaptureEvent::reset, t + 500},
                                                                        {CaptureEvent::reset, t + 1000},
                                                                        {CaptureEvent::close, t + 1000},
                                                                        {CaptureEvent::open, t + 1000},
                                                                        {CaptureEvent::shortMsg, t + 1000}}));
    EXPECT_TRUE(Out(0)->IsOpen());
    EXPECT_EQ(Out(0)->GetErrorCount(), 0); // the reopen cleared the port's record
    EXPECT_EQ(dll.m_nErrorTotal, 3);       // send error and two failed closes
    EXPECT_EQ(Out(0)->GetConnectCount(), 1);

    // Without the reset setting the closes are retried without resets; a
    // failing open is tried twice, 500 ms apart, and the port is then closed.
    dll.m_bResetOnClose = 0;
    plat::test::ClearCaptureEvents(0);
    f = CaptureFaults{};
    f.sendErrors = 3;
    f.failOpens = 2;
    plat::test::SetCaptureOutFaults(0, f);
    EXPECT_EQ(dll.MidiOut(0x643C90, 0, 1, nullptr), int(MMSYSERR_ERROR));
    EXPECT_FALSE(Out(0)->IsOpen());
    EXPECT_EQ(Out(0)->GetLastError(), int(MMSYSERR_ALLOCATED));
    EXPECT_EQ(dll.MidiOut(0x643C90, 0, 1, nullptr), GPE_CLOSED);
    for (const CaptureEvent& e : plat::test::CaptureEvents(0))
        EXPECT_NE(e.kind, CaptureEvent::reset);
}

TEST_F(PortLayer, ExclusiveMessages)
{
    UseCapture(1, 0);
    MakePorts(TRUE, FALSE);
    const BYTE sysex[10] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(dll.MidiOutEx(sysex, 10, 0), GPE_CLOSED);
    ASSERT_EQ(Out(0)->Open(0), 0);
    plat::test::ClearCaptureEvents(0);
    EXPECT_EQ(dll.MidiOutEx(sysex, 10, 0), 0);
    const BYTE noteOn[3] = {0x90, 0x3C, 0x40};
    EXPECT_EQ(dll.MidiOutEx(noteOn, 3, 0), GPE_FAULT);
    EXPECT_EQ(dll.MidiOutEx(sysex, 0, 0), GPE_FAULT);
    const BYTE open[3] = {0xF0, 0x43, 0x10}; // no F7 within the count: all of it
    EXPECT_EQ(dll.MidiOutEx(open, 3, 0), 0);
    auto events = plat::test::CaptureEvents(0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].data, (std::vector<BYTE>(sysex, sysex + 6)));
    EXPECT_EQ(events[1].data, (std::vector<BYTE>(open, open + 3)));
    // Virtual ports take none; a missing port is refused.
    EXPECT_EQ(Out(2)->Open(0), 0);
    EXPECT_EQ(dll.MidiOutEx(sysex, 10, 2), 0);
    EXPECT_EQ(dll.MidiOutEx(sysex, 10, 3), -1);
    // A failing send is retried and reported, not taken for success.
    CaptureFaults f;
    f.notReady = 3;
    plat::test::SetCaptureOutFaults(0, f);
    EXPECT_EQ(dll.MidiOutEx(sysex, 10, 0), int(MIDIERR_NOTREADY));
    f.notReady = 1;
    plat::test::SetCaptureOutFaults(0, f);
    EXPECT_EQ(dll.MidiOutEx(sysex, 10, 0), 0);
    EXPECT_EQ(plat::test::CaptureEvents(0).size(), 3u);
}

TEST_F(PortLayer, EveryOpenPortTheWavePathAndStoppedOutput)
{
    UseCapture(3, 0);
    MakePorts();
    Out(0)->Open(0);
    Out(2)->Open(0);
    EXPECT_EQ(dll.MidiOut(0x7BB0, -1, 1, nullptr), 0);
    EXPECT_EQ(Messages(0), (std::vector<DWORD>{0x7BB0}));
    EXPECT_TRUE(Messages(1).empty());
    EXPECT_EQ(Messages(2), (std::vector<DWORD>{0x7BB0}));
    EXPECT_EQ(dll.MidiOut(0x7BB0, -1, 9, nullptr), -1);
    // The wave path needs the back-end.
    EXPECT_EQ(dll.MidiOut(0x643C90, 254, 0, nullptr), -1);
    EXPECT_EQ(dll.m_nLibLastError, GPE_BADPORT);
    dll.m_Sdx = FakeSondix::Binding();
    EXPECT_EQ(dll.MidiOut(0x643C90, 254, 0, nullptr), 0);
    EXPECT_EQ(FakeSondix::calls, (std::vector<std::string>{"wave 643C90"}));
    // Stopped output sends nothing and reports success.
    plat::test::ClearCaptureEvents(0);
    dll.m_bStopOutput = 1;
    EXPECT_EQ(dll.MidiOut(0x643C90, 0, 0, nullptr), 0);
    EXPECT_EQ(dll.MidiOut(0x643C90, -1, 0, nullptr), 0);
    EXPECT_TRUE(Messages(0).empty());
}

TEST_F(PortLayer, VirtualPortsPlayThroughTheBackEnd)
{
    UseCapture(1, 0);
    dll.m_Sdx = FakeSondix::Binding();
    MakePorts(TRUE, TRUE); // 0 the device, 1 the mapper, 2 and 3 virtual
    EXPECT_EQ(Out(1)->m_nKind, GPK_SYSTEM);
    EXPECT_EQ(Out(2)->Open(0), 0);
    EXPECT_EQ(dll.MidiOut(0x643C90, 2, 1, nullptr), 0);
    EXPECT_EQ(Out(2)->Close(0), 0);
    FakeSondix::answer = FALSE;
    EXPECT_EQ(Out(2)->Open(0), 1); // the back-end refused
    EXPECT_FALSE(Out(2)->IsOpen());
    FakeSondix::answer = TRUE;
    EXPECT_EQ(Out(3)->Open(0), 0);
    EXPECT_EQ(FakeSondix::calls,
              (std::vector<std::string>{"open 0", "out 643C90", "close", "open 0", "open 1"}));
    Out(3)->Close(0);
    // Without the back-end a virtual port opens but sends nothing.
    dll.m_Sdx = tagSONDIX_BINDING{};
    EXPECT_EQ(Out(3)->Open(0), 0);
    EXPECT_EQ(dll.MidiOut(0x643C90, 3, 1, nullptr), 1);
}

} // namespace
