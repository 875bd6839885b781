/*
 * Checks MIDI devices, their selectable backends and the multimedia timers through the
 * Windows-style calls. A test picks backends through midi.ini, a process setting or the
 * environment, opens a device, sends messages and then compares what the capture backend recorded,
 * what an input callback saw or what a WAV file holds. Callbacks get a pointer to a log struct as
 * their user value and append to it under its mutex. Where exact times matter a test clock is
 * stepped by hand, while two timer tests run in real time. Tests that need a SoundFont or a
 * sequencer device skip themselves when it is absent.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "plat/encoding.h"
#include "plat/mmsystem.h"
#include "plat/root.h"
#include "plat/time.h"
#include "test_support.h"

using plat::SetMidiSetting;

namespace {

// Replaces the whole settings file. The process setting for the backends is cleared as well, since
// it wins over the file and would hide the new text.
void WriteSettings(const std::string& text)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the list is rebuilt from the file.
    std::ofstream(plat::GetPlatformRoot() + "/midi.ini") << text;
    SetMidiSetting("devices", "backends", nullptr); // rebuilds the list
}

// Device names are held in code page 932, so they are converted before they are compared with the
// UTF-8 literals here.
std::string Name(const MIDIOUTCAPS& caps) { return plat::Cp932ToUtf8(caps.szPname); }
std::string Name(const MIDIINCAPS& caps) { return plat::Cp932ToUtf8(caps.szPname); }

// A file that cannot be opened yields an empty string, so a missing log shows up as a failed
// comparison.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Capture devices only, two outputs and one input.
class MidiCapture : public testing::Test {
protected:
    // Runs before each test of the fixture. Of the values after the name "Fake A", 2 comes back as
    // the product id and 1.2 as driver version 0x0102.
    void SetUp() override
    {
        WriteSettings("[devices]\nbackends=capture\n[capture]\noutputs=2\ninputs=1\n"
                      "output0=Fake A,1,1,2,1.2\noutput1=Fake B\nlog=" +
                      plat::test::TempPath("capture.log") + "\n");
    }
};

TEST(MidiDevices, SettingsChooseTheBackendsAndTheirOrder)
{
    WriteSettings("[devices]\nbackends=loopback, capture\n[capture]\noutputs=2\ninputs=0\n[loopback]\npairs=1\n");
    // One loopback output plus two capture outputs. The capture backend has no input here, so the
    // single input belongs to the loopback pair.
    ASSERT_EQ(midiOutGetNumDevs(), 3u);
    ASSERT_EQ(midiInGetNumDevs(), 1u);
    MIDIOUTCAPS caps{};
    ASSERT_EQ(midiOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(Name(caps), "Loopback Out 1");
    // Device numbers run on across backends in the listed order: loopback takes 0, capture takes 1
    // and 2. The default names count from one within each backend, so device 2 is "Capture Out 2".
    ASSERT_EQ(midiOutGetDevCaps(2, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(Name(caps), "Capture Out 2");
    EXPECT_EQ(midiOutGetDevCaps(3, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    EXPECT_TRUE(plat::MidiBackendsValid());

    auto backends = plat::MidiBackends();
    // Backends that are not selected are listed too, marked inactive.
    ASSERT_EQ(backends.size(), 4u);
    for (const auto& b : backends) {
        if (b.name == "capture") {
            EXPECT_TRUE(b.active);
            // These are system-wide device numbers, shifted by the loopback output in front, not
            // positions within the backend.
            EXPECT_EQ(b.outputs, (std::vector<UINT>{1, 2}));
        }
        if (b.name == "synth") {
            EXPECT_FALSE(b.active);
        }
    }

    // The process setting wins over the file.
    SetMidiSetting("devices", "backends", "capture");
    EXPECT_EQ(midiOutGetNumDevs(), 2u);
}

TEST(MidiDevices, AnUnknownBackendIsReportedWithTheNamesThatExist)
{
    // Without a [capture] section the backend offers one output, which is the count expected
    // below.
    WriteSettings("[devices]\nbackends=capture,fluid\n");
    std::string message;
    EXPECT_FALSE(plat::MidiBackendsValid(&message));
    EXPECT_NE(message.find("\"fluid\""), std::string::npos) << message;
    EXPECT_NE(message.find("capture, synth, alsa, loopback"), std::string::npos) << message;
    EXPECT_EQ(midiOutGetNumDevs(), 1u); // the known ones still work

    // The environment variable of host programs wins over the file.
    setenv("PLATFORM_MIDI_BACKENDS", "nothing", 1);
    // Clearing this unrelated key rebuilds the list, so that the changed environment is read.
    SetMidiSetting("devices", "x", nullptr);
    EXPECT_FALSE(plat::MidiBackendsValid(&message));
    EXPECT_NE(message.find("PLATFORM_MIDI_BACKENDS"), std::string::npos) << message;
    // With no known name left the device list is empty, and asking for its size still works.
    EXPECT_EQ(midiOutGetNumDevs(), 0u);
    unsetenv("PLATFORM_MIDI_BACKENDS");
    // A second rebuild is needed after the variable is gone. The file still names "fluid", so the
    // message now points at midi.ini.
    SetMidiSetting("devices", "x", nullptr);
    EXPECT_FALSE(plat::MidiBackendsValid(&message));
    EXPECT_NE(message.find("midi.ini"), std::string::npos) << message;
}

TEST_F(MidiCapture, CapabilitiesAndTheMapper)
{
    MIDIOUTCAPS caps{};
    ASSERT_EQ(midiOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(Name(caps), "Fake A");
    EXPECT_EQ(caps.wMid, 1);
    EXPECT_EQ(caps.wPid, 2);
    // The major version sits in the high byte and the minor in the low one: 1.2 becomes 0x0102.
    EXPECT_EQ(caps.vDriverVersion, 0x0102u);
    EXPECT_EQ(caps.wTechnology, MOD_MIDIPORT);
    // MIDI_MAPPER is a reserved id outside the range 0 to count - 1, yet it has capabilities of
    // its own.
    ASSERT_EQ(midiOutGetDevCaps(MIDI_MAPPER, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(Name(caps), "MIDI Mapper");
    EXPECT_EQ(caps.wTechnology, MOD_MAPPER);

    // The mapper opens the device that the settings name.
    SetMidiSetting("devices", "mapper", "1");
    HMIDIOUT h{};
    ASSERT_EQ(midiOutOpen(&h, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // A short message is packed with its status in the lowest byte: 0x643C90 is sent as 90 3C 64,
    // a note on for key 60 with velocity 100.
    EXPECT_EQ(midiOutShortMsg(h, 0x643C90), MMSYSERR_NOERROR);
    HMIDIOUT h2{};
    // The mapper holds the real device 1, so opening that device directly finds it taken.
    EXPECT_EQ(midiOutOpen(&h2, 1, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_EQ(midiOutClose(h), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(h, 0x643C90), MMSYSERR_INVALHANDLE);
    auto events = plat::test::CaptureEvents(1);
    // Open, message and close. Neither the refused second open nor the send on the closed handle
    // leaves an event.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].msg, 0x643C90u);
    EXPECT_TRUE(plat::test::CaptureEvents(0).empty());

    MIDIINCAPS icaps{};
    ASSERT_EQ(midiInGetDevCaps(0, &icaps, sizeof icaps), MMSYSERR_NOERROR);
    EXPECT_EQ(Name(icaps), "Capture In 1");
    EXPECT_EQ(midiInGetDevCaps(1, &icaps, sizeof icaps), MMSYSERR_BADDEVICEID);
}

TEST_F(MidiCapture, EveryMessageIsLoggedWithItsTestClockTime)
{
    // The clock is fixed before the first send, because the expected times are counted from 1000.
    plat::test::UseTestClock(true, 1000);
    HMIDIOUT h{};
    ASSERT_EQ(midiOutOpen(&h, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(h, 0x643C90), MMSYSERR_NOERROR);
    plat::test::AdvanceTestClock(245);
    EXPECT_EQ(midiOutShortMsg(h, 0x003C80), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(h, 0x05C0), MMSYSERR_NOERROR); // program change: two bytes

    BYTE sysex[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    MIDIHDR hdr{};
    hdr.lpData = reinterpret_cast<LPSTR>(sysex);
    hdr.dwBufferLength = sizeof sysex;
    // A header that was not prepared is refused, and the attempt is not recorded.
    EXPECT_EQ(midiOutLongMsg(h, &hdr, sizeof hdr), MIDIERR_UNPREPARED);
    ASSERT_EQ(midiOutPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    plat::test::AdvanceTestClock(5);
    EXPECT_EQ(midiOutLongMsg(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    // The buffer is finished when the send returns, so the header can be unprepared straight away
    // without waiting.
    EXPECT_TRUE(hdr.dwFlags & MHDR_DONE);
    EXPECT_EQ(midiOutUnprepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    EXPECT_FALSE(hdr.dwFlags & MHDR_PREPARED);
    EXPECT_EQ(midiOutReset(h), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(h), MMSYSERR_NOERROR);

    auto events = plat::test::CaptureEvents(0);
    // Open, three short messages, one long message, reset and close. The unprepared send is
    // missing from the count.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].kind, plat::test::CaptureEvent::open);
    EXPECT_EQ(events[1].timeMs, 1000u);
    EXPECT_EQ(events[2].timeMs, 1245u);
    EXPECT_EQ(events[2].timeUs, 1245000u);
    EXPECT_EQ(events[4].kind, plat::test::CaptureEvent::longMsg);
    EXPECT_EQ(events[4].data, std::vector<BYTE>(sysex, sysex + sizeof sysex));
    EXPECT_EQ(events[5].kind, plat::test::CaptureEvent::reset);
    // Each line gives the time in milliseconds, the output and the bytes in sending order. The
    // times are 1000, 1000 + 245 = 1245 and 1245 + 5 = 1250. Open and close are events but get no
    // line, and the program change shows just its two bytes.
    EXPECT_EQ(ReadText(plat::test::TempPath("capture.log")),
              "1000 out0 90 3C 64\n"
              "1245 out0 80 3C 00\n"
              "1245 out0 C0 05\n"
              "1250 out0 F0 7E 7F 09 01 F7\n"
              "1250 out0 reset\n");
}

TEST_F(MidiCapture, InjectedFaults)
{
    HMIDIOUT h{};
    plat::test::CaptureFaults f;
    // Faults are counts that get used up: one open fails and the next succeeds.
    f.failOpens = 1;
    ASSERT_TRUE(plat::test::SetCaptureOutFaults(0, f));
    EXPECT_EQ(midiOutOpen(&h, 0, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_EQ(h, nullptr);
    ASSERT_EQ(midiOutOpen(&h, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);

    // Start from an empty set, so that the earlier open fault is not requested again.
    f = {};
    f.notReady = 2;
    f.sendErrors = 1;
    f.failCloses = 1;
    plat::test::SetCaptureOutFaults(0, f);
    // The two not-ready answers are used up before the single send error, after which the fourth
    // send goes through.
    EXPECT_EQ(midiOutShortMsg(h, 0x90), MIDIERR_NOTREADY);
    EXPECT_EQ(midiOutShortMsg(h, 0x90), MIDIERR_NOTREADY);
    EXPECT_EQ(midiOutShortMsg(h, 0x90), MMSYSERR_ERROR);
    EXPECT_EQ(midiOutShortMsg(h, 0x643C90), MMSYSERR_NOERROR);
    // A failed close must leave the handle valid, so that the caller can try again.
    EXPECT_EQ(midiOutClose(h), MMSYSERR_ERROR);
    EXPECT_EQ(midiOutShortMsg(h, 0x003C80), MMSYSERR_NOERROR); // still open
    EXPECT_EQ(midiOutClose(h), MMSYSERR_NOERROR);

    // A device that vanishes: capabilities, opens and sends fail.
    ASSERT_EQ(midiOutOpen(&h, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // The device disappears while h is open, which lets the test cover both the existing handle
    // and a new open.
    f = {};
    f.vanished = true;
    plat::test::SetCaptureOutFaults(0, f);
    MIDIOUTCAPS caps{};
    EXPECT_EQ(midiOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NODRIVER);
    EXPECT_EQ(midiOutShortMsg(h, 0x90), MMSYSERR_NODRIVER);
    // Closing still succeeds, so a caller can release the handle of a device that is gone.
    EXPECT_EQ(midiOutClose(h), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutOpen(&h, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);

    // The fixture has outputs 0 and 1, so faults for number 5 are refused.
    EXPECT_FALSE(plat::test::SetCaptureOutFaults(5, f));
}

TEST(MidiDevices, ErrorTexts)
{
    char text[MAXERRORLENGTH];
    for (MMRESULT e : {MMSYSERR_NOERROR, MMSYSERR_ALLOCATED, MMSYSERR_INVALHANDLE, MIDIERR_NOTREADY}) {
        ASSERT_EQ(midiOutGetErrorText(e, text, sizeof text), MMSYSERR_NOERROR) << e;
        EXPECT_GT(std::strlen(text), 5u) << e;
    }
    EXPECT_EQ(midiInGetErrorText(MMSYSERR_NODRIVER, text, sizeof text), MMSYSERR_NOERROR);
    char small[8];
    // Filled with a non-zero byte, so the terminator found below must have been written by the
    // call.
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(midiOutGetErrorText(MIDIERR_NOTREADY, small, sizeof small), MMSYSERR_NOERROR);
    // Eight bytes hold seven characters and the terminator; the longer text is cut to fit.
    EXPECT_EQ(std::strlen(small), 7u);
    EXPECT_EQ(midiOutGetErrorText(9999, text, sizeof text), MMSYSERR_BADERRNUM);
    EXPECT_EQ(midiOutGetErrorText(MIDIERR_NOTREADY, nullptr, 0), MMSYSERR_INVALPARAM);
}

// What an input callback saw.
struct InputLog {
    // Guards both vectors, which the callback fills on another thread while the test owns the log.
    std::mutex mutex;
    // The message and its first parameter; entry i belongs to entry i of the thread list.
    std::vector<std::pair<UINT, DWORD_PTR>> messages;
    std::vector<std::thread::id> threads;
    DWORD_PTR instance = 0;
};

// The instance value given at open is the address of the log, so the log must live until the
// device is closed, as the close notification is recorded too.
void CALLBACK RecordInput(HMIDIIN, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1, DWORD_PTR)
{
    auto* log = reinterpret_cast<InputLog*>(dwInstance);
    std::lock_guard<std::mutex> lock(log->mutex);
    log->messages.push_back({wMsg, dwParam1});
    log->threads.push_back(std::this_thread::get_id());
}

TEST_F(MidiCapture, InjectedInputArrivesOnAnotherThread)
{
    InputLog log;
    HMIDIIN h{};
    ASSERT_EQ(midiInOpen(&h, 0, DWORD_PTR(&RecordInput), DWORD_PTR(&log), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    // Not started: dropped.
    ASSERT_TRUE(plat::test::InjectMidiIn(0, 0x403C90));
    // Delivery happens on another thread. Waiting here settles the message while input is still
    // stopped; otherwise it could be pending when midiInStart is called.
    ASSERT_TRUE(plat::test::WaitMidiInIdle(0));
    ASSERT_EQ(midiInStart(h), MMSYSERR_NOERROR);
    plat::test::InjectMidiIn(0, 0x643C90);
    plat::test::InjectMidiIn(0, 0x003C80);
    // Both messages must have been handled before the stop, or the count below would depend on
    // timing.
    ASSERT_TRUE(plat::test::WaitMidiInIdle(0));
    EXPECT_EQ(midiInStop(h), MMSYSERR_NOERROR);
    plat::test::InjectMidiIn(0, 0x643E90);
    ASSERT_TRUE(plat::test::WaitMidiInIdle(0));
    EXPECT_EQ(midiInClose(h), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInStart(h), MMSYSERR_INVALHANDLE);

    std::lock_guard<std::mutex> lock(log.mutex);
    // Open, the two messages sent between start and stop, and close. The ones injected before and
    // after that span do not appear.
    ASSERT_EQ(log.messages.size(), 4u);
    EXPECT_EQ(log.messages[0].first, MIM_OPEN);
    EXPECT_EQ(log.messages[1], (std::pair<UINT, DWORD_PTR>{MIM_DATA, 0x643C90}));
    EXPECT_EQ(log.messages[2], (std::pair<UINT, DWORD_PTR>{MIM_DATA, 0x003C80}));
    EXPECT_EQ(log.messages[3].first, MIM_CLOSE);
    // Data comes from a thread other than the caller's, and the same one for both messages. The
    // threads of the open and close notifications are not checked.
    EXPECT_NE(log.threads[1], std::this_thread::get_id());
    EXPECT_EQ(log.threads[1], log.threads[2]);
}

TEST(MidiDevices, LoopbackOutputArrivesOnItsInput)
{
    // With loopback as the sole backend, output 0 and input 0 form a pair.
    SetMidiSetting("devices", "backends", "loopback");
    InputLog log;
    HMIDIIN in{};
    HMIDIOUT out{};
    ASSERT_EQ(midiInOpen(&in, 0, DWORD_PTR(&RecordInput), DWORD_PTR(&log), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(out, 0x7F4090), MMSYSERR_NOERROR);
    // A successful send says nothing about arrival, so wait for the input side before going on.
    ASSERT_TRUE(plat::test::WaitMidiInIdle(0));
    EXPECT_TRUE(plat::test::InjectMidiIn(0, 0x004080)); // as if sent to the output
    ASSERT_TRUE(plat::test::WaitMidiInIdle(0));
    midiOutClose(out);
    midiInClose(in);
    std::lock_guard<std::mutex> lock(log.mutex);
    ASSERT_EQ(log.messages.size(), 4u); // open, two messages, close
    EXPECT_EQ(log.messages[1], (std::pair<UINT, DWORD_PTR>{MIM_DATA, 0x7F4090}));
    EXPECT_EQ(log.messages[2], (std::pair<UINT, DWORD_PTR>{MIM_DATA, 0x004080}));
}

// Timer callbacks record the clock at each call.
struct TimerLog {
    std::mutex mutex;
    std::vector<DWORD> times;
    // The number of the call that kills the timer from inside its own callback; zero leaves it
    // running.
    UINT killSelfAt = 0;
    UINT id = 0;
};

// The user value is the address of a TimerLog, which must outlive the timer.
void CALLBACK RecordTick(UINT uTimerID, UINT, DWORD_PTR dwUser, DWORD_PTR, DWORD_PTR)
{
    auto* log = reinterpret_cast<TimerLog*>(dwUser);
    // The count is copied out under the lock, so the timer is killed without the log's mutex being
    // held.
    size_t n;
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->times.push_back(timeGetTime());
        n = log->times.size();
    }
    if (log->killSelfAt && n == log->killSelfAt) {
        EXPECT_EQ(timeKillEvent(uTimerID), TIMERR_NOERROR); // returns at once from inside
    }
}

TEST(MultimediaTimer, CapsAndPeriods)
{
    TIMECAPS tc{};
    ASSERT_EQ(timeGetDevCaps(&tc, sizeof tc), TIMERR_NOERROR);
    EXPECT_EQ(tc.wPeriodMin, 1u);
    EXPECT_GE(tc.wPeriodMax, 1000u);
    // Four bytes are too few for the two UINT fields of TIMECAPS.
    EXPECT_EQ(timeGetDevCaps(&tc, 4), TIMERR_STRUCT);
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
    // Zero lies below the smallest period reported above. A delay of zero is refused too, and
    // timeSetEvent reports failure by returning the id 0.
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
    EXPECT_EQ(timeSetEvent(0, 1, RecordTick, 0, TIME_PERIODIC), 0u);
    EXPECT_EQ(timeKillEvent(12345), TIMERR_NOCANDO);
}

TEST(MultimediaTimer, TheTestClockDrivesTimersAtTheirDeadlines)
{
    plat::test::UseTestClock(true, 1000);
    TimerLog periodic, once;
    UINT p = timeSetEvent(5, 1, RecordTick, DWORD_PTR(&periodic), TIME_PERIODIC);
    UINT o = timeSetEvent(12, 1, RecordTick, DWORD_PTR(&once), TIME_ONESHOT);
    ASSERT_NE(p, 0u);
    ASSERT_NE(o, p);
    // Moves from 1000 to 1023 and stops at each deadline on the way, so a callback reads its own
    // due time. The next periodic deadline, 1025, is still ahead.
    plat::test::AdvanceClockWithTimers(23);
    EXPECT_EQ(timeGetTime(), 1023u);
    EXPECT_EQ(periodic.times, (std::vector<DWORD>{1005, 1010, 1015, 1020}));
    EXPECT_EQ(once.times, (std::vector<DWORD>{1012}));
    EXPECT_EQ(timeKillEvent(o), TIMERR_NOCANDO); // a one-shot timer is gone once it fired

    // A plain advance leaves the calls pending; RunDueTimers makes them,
    // once per period that passed.
    plat::test::AdvanceTestClock(12);
    EXPECT_EQ(periodic.times.size(), 4u);
    plat::test::RunDueTimers();
    // The clock jumped from 1023 to 1035, past the deadlines 1025, 1030 and 1035. All three calls
    // are made up, but each reads the current time, 1035.
    EXPECT_EQ(periodic.times, (std::vector<DWORD>{1005, 1010, 1015, 1020, 1035, 1035, 1035}));
    EXPECT_EQ(timeKillEvent(p), TIMERR_NOERROR);
    plat::test::AdvanceClockWithTimers(50);
    EXPECT_EQ(periodic.times.size(), 7u);

    // Killed from inside its own callback.
    TimerLog self;
    self.killSelfAt = 3;
    timeSetEvent(10, 1, RecordTick, DWORD_PTR(&self), TIME_PERIODIC);
    // A 10 ms timer would fire ten times in this span; the third call ends it.
    plat::test::AdvanceClockWithTimers(100);
    EXPECT_EQ(self.times.size(), 3u);
}

TEST(MultimediaTimer, RealTimerPeriodOverOneSecond)
{
    TimerLog log;
    // Taken before the timer exists, and the end is taken after it is killed, so elapsed covers
    // its whole life.
    auto start = std::chrono::steady_clock::now();
    UINT id = timeSetEvent(5, 1, RecordTick, DWORD_PTR(&log), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Killed before the log is read or goes out of scope, as the callback writes into it.
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::lock_guard<std::mutex> lock(log.mutex);
    size_t n = log.times.size();
    // About 200 calls; a loaded machine may skip some, never add any.
    EXPECT_GE(n, 100u);
    // The upper bound follows from the measured time: 1000 ms allow 1000 / 5 + 1 = 201 calls, and
    // a longer sleep raises it.
    EXPECT_LE(n, size_t(elapsed.count() / 5 + 1));
    // Absolute deadlines: calls stay on the 5 ms grid instead of drifting.
    if (n > 10) {
        EXPECT_LE(log.times.back() - log.times.front(), DWORD(elapsed.count()));
    }
}

// 0 before the first call, 1 while it runs, 2 once it has finished. Atomic, since the test polls
// it while the callback writes it.
std::atomic<int> g_slowState{0};
void CALLBACK SlowTick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    // Just the call that finds 0 sleeps. A later one would put the state back to 1 and leave it
    // there.
    if (g_slowState.exchange(1) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        g_slowState = 2;
    }
}

TEST(MultimediaTimer, KillWaitsForARunningCallback)
{
    g_slowState = 0;
    UINT id = timeSetEvent(1, 1, SlowTick, 0, TIME_PERIODIC);
    // Wait until the callback has begun, so that the kill falls into its 100 ms sleep.
    while (g_slowState == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    // 2 proves that the running call was waited for and that no further call followed it.
    EXPECT_EQ(g_slowState, 2);
}

// RMS of the 16-bit samples of a PCM WAV file with a 44-byte header.
double WavRms(const std::string& path, size_t* pFrames)
{
    auto bytes = plat::test::ReadFileBytes(path);
    // A file that is too short or lacks the expected tags gives -1, which fails the caller's
    // loudness check.
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 36, "data", 4))
        return -1;
    // The data size is stored low byte first. 441000 bytes are A8 BA 06 00, which gives
    // 0x0006BAA8.
    DWORD data = DWORD(bytes[40]) | DWORD(bytes[41]) << 8 | DWORD(bytes[42]) << 16 | DWORD(bytes[43]) << 24;
    // The stated size may not exceed what follows the header, which keeps the loop inside the
    // buffer.
    if (data > bytes.size() - 44)
        return -1;
    double sum = 0;
    size_t n = data / 2;
    for (size_t i = 0; i < n; i++) {
        // Low byte first and signed: FF FF becomes -1.
        int16_t s = int16_t(bytes[44 + 2 * i] | bytes[45 + 2 * i] << 8);
        sum += double(s) * s;
    }
    *pFrames = n / 2;
    // A file without samples gives 0 instead of dividing by zero. Frames are half the samples, as
    // each holds two channels.
    return n ? std::sqrt(sum / double(n)) : 0;
}

TEST(MidiSynth, RendersAScaleIntoAWavFileOnThePlatformClock)
{
    SetMidiSetting("devices", "backends", "synth");
    SetMidiSetting("synth", "audio", "file");
    std::string wav = plat::test::TempPath("scale.wav");
    SetMidiSetting("synth", "wav", wav.c_str());
    if (midiOutGetNumDevs() == 0)
        GTEST_SKIP() << "no General MIDI SoundFont installed";
    MIDIOUTCAPS caps{};
    ASSERT_EQ(midiOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.wTechnology, MOD_SWSYNTH);

    plat::test::UseTestClock(true, 5000);
    HMIDIOUT h{};
    ASSERT_EQ(midiOutOpen(&h, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    for (BYTE key : {60, 62, 64, 65}) {
        // For key 60 this packs to 0x643C90, a note on with velocity 100.
        midiOutShortMsg(h, 0x90 | DWORD(key) << 8 | 100u << 16);
        plat::test::AdvanceTestClock(250);
        midiOutShortMsg(h, 0x80 | DWORD(key) << 8);
    }
    // The close comes before the file is read, as the expected length includes the release after
    // the last note.
    ASSERT_EQ(midiOutClose(h), MMSYSERR_NOERROR);

    size_t frames = 0;
    double rms = WavRms(wav, &frames);
    EXPECT_GT(rms, 100.0);
    // 1 s of notes and 1.5 s of release at 44100 Hz, on the test clock's time line.
    EXPECT_EQ(frames, size_t(44100 * 5 / 2));
}

TEST(MidiAlsa, SequencerPortsWhereTheyExist)
{
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no /dev/snd/seq";
    SetMidiSetting("devices", "backends", "alsa");
    UINT n = midiOutGetNumDevs();
    // The sequencer can exist without any output port, so this is a second reason to skip.
    if (n == 0)
        GTEST_SKIP() << "no ALSA sequencer output ports";
    MIDIOUTCAPS caps{};
    ASSERT_EQ(midiOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_GT(std::strlen(caps.szPname), 0u);
    HMIDIOUT h{};
    ASSERT_EQ(midiOutOpen(&h, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // The note on is followed by its note off, so no note is left sounding on a real port.
    EXPECT_EQ(midiOutShortMsg(h, 0x403C90), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(h, 0x003C80), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(h), MMSYSERR_NOERROR);
}

} // namespace
