// The clock: catch-up, nesting, modes, the input ring, notices and the times
// at which a play object's notes go out.
#include <atomic>
#include <chrono>
#include <thread>

#include "midimgr_fixture.h"
#include "notice_window.h"
#include "plat/input.h"
#include "ports_fixture.h"

using namespace pexatest;

namespace {

// Capture devices, the test clock at 1000 ms and the clock in external mode;
// its first callback (at 1000) takes the time, ticks follow every 5 ms.
class Clock : public PortLayer {
protected:
    void SetUp() override
    {
        PortLayer::SetUp();
        UseCapture(2, 1);
        MakePorts();
        ASSERT_EQ(Out(0)->Open(0), 0);
        clock = std::make_unique<ClkMaster>();
        clock->SetMode(2);
        TimeOut(1);
    }
    void Tick(int n = 1, DWORD ms = 5)
    {
        for (int i = 0; i < n; i++) {
            plat::test::AdvanceTestClock(ms);
            TimeOut(1);
            window.Pump();
        }
    }
    CGolvinData* Play(std::initializer_list<tagMIDI_DATAPACK> packets, BYTE port = 0)
    {
        CGolvinData* o = clock->MakeObject('P', window.Handle(), 0, 0, nullptr);
        for (tagMIDI_DATAPACK p : packets) {
            p.Data_Event = (p.Data_Event & 0x00FFFFFF) | DWORD(port) << 24;
            Append(o, p);
        }
        return o;
    }
    // n packets one clock tick apart (5000 us per timebase tick, delta 1).
    CGolvinData* EveryTick(int n)
    {
        CGolvinData* o = clock->MakeObject('P', window.Handle(), 0, 0, nullptr);
        for (int i = 0; i < n; i++)
            Append(o, Short(1, 0xB0, 1, BYTE(i & 0x7F)));
        Append(o, End());
        o->Rewind();
        o->SetTempo(480000, 96);
        o->Start();
        return o;
    }

    NoticeWindow window;
};

TEST_F(Clock, MissedPeriodsAreMadeUpInOneTick)
{
    EXPECT_EQ(clock->dwTimeoutCounter, 0u); // the first call took the time
    EXPECT_EQ(clock->dwSystemTime, 1000u);
    Tick(1, 5);
    EXPECT_EQ(clock->dwTimeoutCounter, 1u);
    EXPECT_EQ(clock->wAjustCounter, 0u);
    Tick(1, 23); // 1028: one tick for four periods, 3 ms stay pending
    EXPECT_EQ(clock->dwTimeoutCounter, 5u);
    EXPECT_EQ(clock->wAjustCounter, 3u);
    EXPECT_EQ(clock->dwSystemTime, 1025u);
    Tick(1, 1); // 1029: not yet
    EXPECT_EQ(clock->dwTimeoutCounter, 5u);
    EXPECT_EQ(clock->wAjustCounter, 0u);
    Tick(1, 1); // 1030
    EXPECT_EQ(clock->dwTimeoutCounter, 6u);
    EXPECT_EQ(clock->wMaxAjustCount, 3u);

    TimeOut(7); // other codes do nothing
    plat::test::AdvanceTestClock(5);
    TimeOut(7);
    EXPECT_EQ(clock->dwTimeoutCounter, 6u);
    // Leaving the external mode: TimeOut finds no clock.
    clock->StopTimer();
    EXPECT_EQ(ExternalClock(), nullptr);
    TimeOut(1);
    EXPECT_EQ(clock->dwTimeoutCounter, 6u);
    plat::test::ClearMessageBoxes();
    TimeOut(99);
    ASSERT_EQ(plat::test::MessageBoxes().size(), 1u);
    EXPECT_EQ(Utf8(plat::test::MessageBoxes()[0].text.c_str()), "来た～  0");
}

TEST_F(Clock, AClockReadingOfZeroIsATimeAndAPeriodOfZeroIsRefused)
{
    clock.reset();
    plat::test::UseTestClock(true, 0);
    clock = std::make_unique<ClkMaster>(0);
    EXPECT_EQ(clock->wDelay, 5u);
    clock->SetMode(2);
    TimeOut(1); // at 0: the time of the last tick is 0
    Tick(1, 5);
    EXPECT_EQ(clock->dwTimeoutCounter, 1u);
    EXPECT_EQ(clock->dwSystemTime, 5u);
}

TEST_F(Clock, IdleAndWorkPauseTheTicksWithoutABurst)
{
    clock->SetRunning(FALSE);
    clock->WaitIdle();
    Tick(1, 100);
    EXPECT_EQ(clock->dwTimeoutCounter, 0u);
    clock->ResetSystemTime();
    clock->SetRunning(TRUE);
    TimeOut(1); // takes the time again: the pause is not made up
    EXPECT_EQ(clock->dwTimeoutCounter, 0u);
    Tick(1, 5);
    EXPECT_EQ(clock->dwTimeoutCounter, 1u);
    EXPECT_EQ(clock->wAjustCounter, 0u);
}

TEST_F(Clock, MultimediaAndWindowTimerModes)
{
    clock->StopTimer(); // out of the external mode
    clock->SetMode(0);
    EXPECT_TRUE(clock->IsMultimedia());
    plat::test::AdvanceClockWithTimers(50); // calls at 1005 (takes the time) .. 1050
    EXPECT_EQ(clock->dwTimeoutCounter, 9u);
    clock->StopTimer();
    EXPECT_FALSE(clock->IsMultimedia());
    plat::test::AdvanceClockWithTimers(50);
    EXPECT_EQ(clock->dwTimeoutCounter, 9u);

    // The window timer: its first call takes the time, then every 100 ms one
    // tick for the 20 periods passed.
    ASSERT_TRUE(clock->StartWindowTimer(window.Handle()));
    plat::test::AdvanceTestClock(100);
    window.Pump();
    EXPECT_EQ(clock->dwTimeoutCounter, 9u);
    plat::test::AdvanceTestClock(100);
    window.Pump();
    EXPECT_EQ(clock->dwTimeoutCounter, 29u);
    EXPECT_EQ(clock->wAjustCounter, 19u);
    clock->StopWindowTimer();
    plat::test::AdvanceTestClock(100);
    window.Pump();
    EXPECT_EQ(clock->dwTimeoutCounter, 29u);
}

TEST_F(Clock, ACallbackDuringATickOnlyCountsItself)
{
    dll.m_bWaitOnClose = 0; // the clock's time stays where it is
    dll.DeletePorts();
    dll.m_Sdx = FakeSondix::Binding();
    MakePorts(TRUE, FALSE); // port 3 plays through the back-end
    ASSERT_EQ(Out(3)->Open(0), 0);
    int nestInside = 0;
    FakeSondix::onMidiOut = [&] {
        TimeOut(1); // as if the timer called again while the tick runs
        nestInside = clock->wNestCounter;
    };
    CGolvinData* o = Play({Short(0, 0x90, 60, 100), End()}, 3);
    o->Rewind();
    o->Start();
    plat::test::AdvanceTestClock(5);
    TimeOut(1);
    EXPECT_EQ(nestInside, 2);
    EXPECT_EQ(clock->wNestCounter, 0);
    EXPECT_EQ(clock->wMaxNestCount, 2);
    EXPECT_EQ(clock->dwTimeoutCounter, 1u);
    EXPECT_TRUE(o->GetStatus() & GOS_ENDED);
}

TEST_F(Clock, TheTickDrainsAFullRing)
{
    ASSERT_EQ(Out(1)->Open(0), 0);
    dll.SettingThru(0, 1, -1, 0, -1, 60, 60);
    clock->RegistInfoWnd(window.Handle(), GIW_INPUT);
    std::vector<DWORD> sent;
    for (int i = 0; i < 255; i++) {
        const DWORD msg = 0x400090 | DWORD(i & 0x7F) << 8;
        clock->PutMidiIn(0, msg);
        sent.push_back(msg);
    }
    clock->PutMidiIn(0, 0xFE); // active sensing: taken, not routed
    clock->PutMidiIn(0, 0x403C90); // the 257th: no room
    EXPECT_EQ(clock->dwMidiInCount, 257u);
    Tick();
    EXPECT_EQ(Messages(1), sent);
    std::vector<Notice> notes = window.Of(WM_VMI_INFONOTIFY);
    ASSERT_EQ(notes.size(), 255u);
    EXPECT_EQ(notes[7].wParam, 2u);
    EXPECT_EQ(DWORD(notes[7].lParam), sent[7]);
    EXPECT_EQ(clock->nMidiInGetPo, clock->nMidiInSetPo);
    for (int i = 0; i < 256; i++)
        EXPECT_EQ(clock->MidiInPort(i), -1);
    // The ring goes on working.
    clock->PutMidiIn(0, 0x003C80);
    Tick();
    EXPECT_EQ(Messages(1).size(), 256u);
}

TEST_F(Clock, IdleNoticesAboutEverySecond)
{
    EXPECT_EQ(clock->RegistInfoWnd(window.Handle(), GIW_IDLE), 0);
    EXPECT_EQ(clock->RegistInfoWnd(window.Handle(), GIW_IDLE), 0); // listed once
    EXPECT_EQ(clock->EraseInfoWnd(plat::MakeHandle<HWND>(12345)), -1);
    Tick(420); // 1005 .. 3100
    // A tick sees the milliseconds of the ticks before it: 1005 after 201.
    std::vector<Notice> idle = window.Of(WM_VMI_INFONOTIFY);
    ASSERT_EQ(idle.size(), 2u);
    EXPECT_EQ(idle[0], (Notice{WM_VMI_INFONOTIFY, 1, 0, 2010}));
    EXPECT_EQ(idle[1].timeMs, 3015u);

    // While objects output there are none; the first quiet tick after a long
    // stretch sends one at once.
    window.notices.clear();
    CGolvinData* o = EveryTick(300);
    Tick(301);
    EXPECT_TRUE(window.Of(WM_VMI_INFONOTIFY).empty());
    EXPECT_TRUE(o->GetStatus() & GOS_ENDED);
    Tick();
    ASSERT_EQ(window.Of(WM_VMI_INFONOTIFY).size(), 1u);
    EXPECT_EQ(clock->EraseInfoWnd(window.Handle()), 0);
}

TEST_F(Clock, ProgressNoticesWaitForTheHostAndForTheGate)
{
    ASSERT_TRUE(pexa::InstallMouseHook());
    CGolvinData* o = EveryTick(20);
    Tick(2); // the first packet waits one tick
    auto progress = [&] { return window.Of(WM_VMI_OBJNOTIFY).size(); };
    ASSERT_EQ(progress(), 1u);
    EXPECT_EQ(window.notices[0], (Notice{WM_VMI_OBJNOTIFY, 'P', LPARAM(o), 1010}));
    Tick(3);
    EXPECT_EQ(progress(), 1u); // held back until the host has read
    EXPECT_EQ(o->dwEventCounter, 4u);
    o->SetPostWnd(window.Handle()); // what reading everything does
    Tick();
    EXPECT_EQ(progress(), 2u);

    // A press on the vertical scroll bar shuts the gate until the button goes up.
    o->SetPostWnd(window.Handle());
    plat::test::InjectMouseEvent(window.Handle(), WM_NCLBUTTONDOWN, POINT{190, 50}, HTVSCROLL);
    EXPECT_FALSE(pexa::IsPostingAllowed());
    const DWORD failed = clock->wPostErrCount;
    Tick(2);
    EXPECT_EQ(progress(), 2u);
    EXPECT_EQ(clock->wPostErrCount, failed + 2); // tried, failed, not repeated
    EXPECT_EQ(o->wPostedFlg & 1, 0);
    plat::test::InjectMouseEvent(window.Handle(), WM_LBUTTONUP, POINT{190, 50}, HTCLIENT);
    EXPECT_TRUE(pexa::IsPostingAllowed());
    Tick();
    EXPECT_EQ(progress(), 3u);

    // With a callback delay the notice is offered at every tick, output or not.
    CGolvinData* slow = Play({Short(96, 0x90, 60, 100), End()});
    slow->SetCallbackDelay(100);
    slow->Rewind();
    slow->Start();
    window.notices.clear();
    Tick();
    auto slowNotices = [&] {
        size_t n = 0;
        for (const Notice& x : window.Of(WM_VMI_OBJNOTIFY))
            n += x.lParam == LPARAM(slow);
        return n;
    };
    EXPECT_EQ(slowNotices(), 1u);
    Tick(3);
    EXPECT_EQ(slowNotices(), 1u);
    slow->SetPostWnd(window.Handle());
    Tick();
    EXPECT_EQ(slowNotices(), 2u);
}

TEST_F(Clock, InputNotesStepAndRecord)
{
    // Step play: the first step plays at the first tick and the object plays
    // on in time to the next step, where it stops. A note from input then
    // posts 'R' with the ticks since the last output; taking velocities, it
    // plays the next step at once.
    CGolvinData* o = Play({Short(0, 0x90, 60, 100, 0, MDP_STEPSTOP), Short(48, 0x80, 60, 0),
                           Short(0, 0x90, 62, 100, 0, MDP_STEPSTOP), Short(48, 0x80, 62, 0), End()});
    o->SetPlayMode(1);
    o->Rewind();
    o->Start();
    Tick(60);
    EXPECT_EQ(Messages(0), (std::vector<DWORD>{0x643C90, 0x003C80}));
    EXPECT_TRUE(o->GetStatus() & GOS_STOPPED);
    window.notices.clear();
    clock->PutMidiIn(0, 0x503090);
    const DWORD since = o->dwStepLogCounter;
    Tick();
    auto notices = window.Of(WM_VMI_OBJNOTIFY);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].wParam, 'R');
    EXPECT_EQ(o->MidiMsg, 0x503090u);
    EXPECT_EQ(o->DeltaTime, since);
    EXPECT_GT(since, 0u);
    EXPECT_EQ(Messages(0).size(), 2u); // nothing played
    o->SetPlayMode(2);
    clock->PutMidiIn(1, 0x003090); // a note-off is no step
    Tick();
    EXPECT_EQ(Messages(0).size(), 2u);
    clock->PutMidiIn(1, 0x203090); // velocity 0x20 becomes every lock
    Tick();
    ASSERT_GE(Messages(0).size(), 3u);
    EXPECT_EQ(Messages(0)[2], 0x203E90u);
    EXPECT_EQ(o->m_bVelocityLock[5], 0x20);

    // A record object posts 'R' for each note it records.
    CGolvinData* r = clock->MakeObject('R', window.Handle(), 0, 0, nullptr);
    ASSERT_EQ(r->SetRecFormat(2, FALSE, nullptr), 1);
    r->Rewind();
    r->Start();
    window.notices.clear();
    clock->PutMidiIn(0, 0x644090);
    window.Pump();
    notices = window.Of(WM_VMI_OBJNOTIFY);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], (Notice{WM_VMI_OBJNOTIFY, 'R', LPARAM(r), notices[0].timeMs}));
    clock->bMidiInEnable = 0; // input is no longer taken
    clock->PutMidiIn(0, 0x004080);
    EXPECT_EQ(LoadDword(r->FirstPacket() + 12 + 4), 0u);
}

TEST_F(Clock, TwoInputsAtOnceKeepTheRingWhole)
{
    std::atomic<bool> go{false};
    auto input = [&](int port) {
        while (!go) {
        }
        for (int i = 0; i < 5000; i++)
            clock->PutMidiIn(port, 0xF8); // clock messages: only the ring
    };
    std::thread a(input, 0), b(input, 1);
    go = true;
    for (int i = 0; i < 400; i++)
        Tick(); // the tick drains while both put
    a.join();
    b.join();
    Tick();
    EXPECT_EQ(clock->dwMidiInCount, 10000u);
    EXPECT_EQ(clock->nMidiInGetPo, clock->nMidiInSetPo);
    for (int i = 0; i < 256; i++)
        EXPECT_EQ(clock->MidiInPort(i), -1);
}

// An eighth-note C major scale at 500000 us per quarter, 96 ticks each: the
// note-on at delta 0 after the previous note-off, each note-off at delta 48.
// By the rules: a timebase tick is 500000 / 96 = 5208 us; a wait is
// ((rel + 4) * 5208 * delta) >> 6 us plus the remainder carried, in whole
// 5 ms clock ticks. The first tick (1005) plays the first note-on (delta 0).
//  rel 60: 249984 us -> 49 ticks (carry 4984): the first note-off at 1005 + 49 * 5 = 1250;
//          then 4984 + 249984 = 254968 -> 50 ticks (carry 4968) and 50 from then
//          on (the carry falls by 16 a note): 1500, 1750, ... 3000.
//  rel 124: 499968 us -> 99 ticks (carry 4968): 1500; then 100 ticks a note: 2000 .. 5000.
//  rel 28: 124992 us -> 24 ticks (carry 4992): 1125; then 25 ticks a note: 1250 .. 2000.
struct Spacing {
    BYTE rel;
    DWORD firstOff; // the first note-off (and the second note-on)
    DWORD step;     // the spacing from then on
};

class EighthNotes : public Clock, public testing::WithParamInterface<Spacing> {};

TEST_P(EighthNotes, SoundAndPostAtTheTimesTheRulesGive)
{
    const Spacing s = GetParam();
    const BYTE keys[8] = {60, 62, 64, 65, 67, 69, 71, 72};
    CGolvinData* o = clock->MakeObject('P', window.Handle(), 0, 0, nullptr);
    for (BYTE key : keys) {
        Append(o, Short(0, 0x90, key, 100));
        Append(o, Short(48, 0x80, key, 0));
    }
    Append(o, End());
    // The host reads what was output at each notice, which lets the next come.
    window.onNotice = [&](const Notice& n) {
        if (n.msg == WM_VMI_OBJNOTIFY)
            o->SetPostWnd(window.Handle());
    };
    o->Rewind();
    o->SetTempo(500000, 96);
    o->SetRelTempo(s.rel);
    o->Start();
    for (int i = 0; i < 2000 && !(o->GetStatus() & GOS_ENDED); i++)
        Tick();

    std::vector<std::pair<DWORD, DWORD>> expected;
    std::vector<DWORD> progress;
    for (int k = 0; k < 8; k++) {
        const DWORD on = k == 0 ? 1005 : s.firstOff + s.step * DWORD(k - 1);
        const DWORD off = s.firstOff + s.step * DWORD(k);
        expected.emplace_back(on, 0x640090 | DWORD(keys[k]) << 8);
        expected.emplace_back(off, 0x000080 | DWORD(keys[k]) << 8);
        progress.push_back(on);
    }
    progress.push_back(expected.back().first);
    // A note-off and the next note-on go out in the same tick, in that order.
    EXPECT_EQ(Received(0), expected);
    // One progress notice per tick that output something.
    std::vector<DWORD> posted;
    for (const Notice& n : window.Of(WM_VMI_OBJNOTIFY)) {
        EXPECT_EQ(n.wParam, 'P');
        EXPECT_EQ(n.lParam, LPARAM(o));
        posted.push_back(n.timeMs);
    }
    EXPECT_EQ(posted, progress);
}

INSTANTIATE_TEST_SUITE_P(RelativeTempo, EighthNotes,
                         testing::Values(Spacing{60, 1250, 250}, Spacing{124, 1500, 500}, Spacing{28, 1125, 125}),
                         [](const testing::TestParamInfo<Spacing>& p) { return "Rel" + std::to_string(p.param.rel); });

TEST_F(Clock, ATempoSetBetweenRewindAndStartKeepsTheFirstWait)
{
    CGolvinData* o = Play({Short(96, 0x90, 60, 100), Short(48, 0x80, 60, 0), End()});
    o->Rewind();
    EXPECT_EQ(o->dwIntervalNum, 99u);
    o->SetTempo(500000, 96); // the wait stays that of the first packet's delta
    EXPECT_EQ(o->dwIntervalNum, 99u);
    EXPECT_EQ(o->wIntervalNumMod, 4968u);
    o->SetRelTempo(124); // (128 * 5208 * 96) >> 6 = 999936 us
    EXPECT_EQ(o->dwIntervalNum, 199u);
    o->Start();
    Tick(250);
    auto received = Received(0);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].first, 2000u); // 1005 + 199 ticks of 5 ms
}

// ---- the real clock --------------------------------------------------------

// A virtual port whose back-end takes 30 ms for each message, so a tick
// is caught while it runs.
class RealClock : public PortLayer {
protected:
    void SetUp() override
    {
        UseCapture(1, 0);
        dll.m_bWaitOnClose = 0;
        dll.m_Sdx = FakeSondix::Binding();
        MakePorts(TRUE, FALSE); // port 2 is virtual
        ASSERT_EQ(Out(2)->Open(0), 0);
        FakeSondix::onMidiOut = [this] {
            inSend = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            sends++;
            inSend = false;
        };
    }
    std::atomic<bool> inSend{false};
    std::atomic<int> sends{0};
};

TEST_F(RealClock, WaitIdleAndStopWaitForARunningTick)
{
    clock = std::make_unique<ClkMaster>();
    ASSERT_TRUE(clock->IsMultimedia());
    CGolvinData* o = clock->MakeObject('P', nullptr, 0, 0, nullptr);
    for (int i = 0; i < 50; i++)
        Append(o, Short(1, 0xB0, 1, BYTE(i), 2));
    Append(o, End());
    o->Rewind();
    o->Start();
    for (int i = 0; i < 2000 && !inSend; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(inSend);
    int before = sends;
    clock->WaitIdle();
    EXPECT_GT(sends, before); // the tick that was running had finished
    EXPECT_TRUE(clock->IsRunning());
    for (int i = 0; i < 2000 && !inSend; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(inSend);
    before = sends;
    clock->StopTimer();
    EXPECT_FALSE(inSend);
    EXPECT_GT(sends, before);
    const int done = sends;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sends, done); // no tick after the stop
}

TEST_F(RealClock, ObjectsComeAndGoWhileTheClockTicks)
{
    FakeSondix::onMidiOut = nullptr;
    clock = std::make_unique<ClkMaster>();
    std::vector<CGolvinData*> live;
    for (int i = 0; i < 300; i++) {
        CGolvinData* o = clock->MakeObject(i % 3 ? 'P' : 'R', nullptr, 0, 0, live.empty() ? nullptr : live.back());
        ASSERT_NE(o, nullptr);
        if (o->IsRecType()) {
            o->SetRecFormat(4, FALSE, nullptr);
        } else {
            for (int k = 0; k < 20; k++)
                Append(o, Short(DWORD(k % 2), 0x90, BYTE(60 + k), 100, 2));
            Append(o, End());
        }
        o->Rewind();
        o->Start();
        live.push_back(o);
        if (live.size() > 4) {
            clock->DeleteObject(live.front());
            live.erase(live.begin());
        }
        clock->PutMidiIn(0, 0x403C90);
        // A parent set re-sorts the list, which makes the clock take its
        // time afresh: let it tick now and then.
        if (i % 25 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    for (CGolvinData* o : live)
        clock->DeleteObject(o);
    EXPECT_EQ(clock->GetObjectCount(), 0);
    pexa::Guard lock(pexa::ObjectLock()); // the timer still runs
    EXPECT_GT(clock->dwTimeoutCounter, 0u);
}

} // namespace
