// The library object: loading, registration, saved connections, the
// back-ends bound by name (and missing), the bridge, and the exported
// functions' answers to handles that are no objects.
#include <functional>

#include "library_fixture.h"
#include "midimgr/maintdlg.h"
#include "midimgr_fixture.h"

using namespace pexatest;

namespace {

// Runs the manager through its exported functions over capture devices and fake back-ends, then
// checks answers, the state of pexa::App(), the calls the fakes recorded and the MIDI messages
// that went out. The usual path is load, hello, work on ports or play objects, bye; loading binds
// the libraries found in the manager's folder, so folder, system and DirectX version must be set
// before it. A fake library is one instance shared by test and manager, which is how a test sets
// its answers and reads its calls. The library object belongs to the process, so a test that loads
// repeatedly must say bye in between.
std::string Caption() { return "Golvin32 ver 5.00 14"; }

// Binary mode keeps the bytes as stored, so two readings can be compared exactly. A file that
// cannot be opened gives an empty string.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class Library : public Manager {};

TEST_F(Library, BeforeTheLoadEveryFunctionAnswersNotLoaded)
{
    char name[32] = "unchanged";
    MIDIOUTCAPSA caps{};
    WORD total = 7, extra = 7;
    BYTE byte = 0;
    // The calls run while the array is being filled, so all of them have been made before the
    // first check.
    const struct {
        const char* what;
        int result;
    } cases[] = {
        {"hello", vmiMidiHelloGolvin(0, nullptr, 5)},
        {"hello (short)", vmiMidiHelloGolvin(nullptr, 5)},
        {"bye", vmiMidiByeGolvin(0, nullptr)},
        {"bye (short)", vmiMidiByeGolvin(nullptr)},
        {"outputs", vmiMidiGetOutdevNum()},
        {"outputs ex", vmiMidiGetOutdevNumEx(&total, &extra)},
        {"output name", vmiMidiGetOutdevInfo(0, name, sizeof name)},
        {"output caps", vmiMidiGetOutdevInfo(0, &caps)},
        {"connect", vmiMidiOutdevConnect(0)},
        {"disconnect", vmiMidiOutdevDisconnect(0)},
        {"check", vmiMidiOutdevCheck(0)},
        {"curve", vmiMidiSetVelocityCurve(0, nullptr)},
        {"inputs", vmiMidiGetIndevNum()},
        {"input connect", vmiMidiIndevConnect(0)},
        {"memory", vmiMidiGetMeMem(&byte, &byte, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, VMI_NOTLOADED) << c.what;
    // The buffers were filled with recognisable values beforehand; finding them intact shows that
    // a refused call writes nothing.
    EXPECT_STREQ(name, "unchanged");
    EXPECT_EQ(total, 7);
    // Without a clock object functions do nothing.
    void* obj = &byte;
    // obj starts out non-null, so the null found afterwards must have been written by the call.
    vmiMidiMakeObj(&obj, 'P', nullptr, 0, 0, nullptr);
    EXPECT_EQ(obj, nullptr);
    vmiMidiOut(0x90, 60, 100, 0); // nothing to send it to, and no crash
}

TEST_F(Library, RegistrationsCountAndTheLastByeUnloads)
{
    EXPECT_EQ(vmiMidiLoadGolvin(0), 1);
    EXPECT_EQ(vmiMidiLoadGolvin(0), 1); // once
    // Two capture outputs and the mapper; one input. The ports come with the
    // first registration.
    WORD total = 0, extra = 0;
    EXPECT_EQ(vmiMidiGetOutdevNumEx(&total, &extra), 3);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(extra, 1);
    EXPECT_EQ(vmiMidiGetIndevNum(), 1);
    // Loading alone creates no clock; the first hello does.
    EXPECT_EQ(pexa::App().GetClock(), nullptr);

    EXPECT_EQ(vmiMidiHelloGolvin(VMI_NOCONNECTIONS, nullptr, 4), 1);
    // Version 4 is older than the manager's 5: the client is accepted and its version noted.
    EXPECT_EQ(pexa::App().m_OldVersions, std::vector<int>{4});
    ClkMaster* clock = pexa::App().GetClock();
    ASSERT_NE(clock, nullptr);
    // The answer of a successful hello is the number of registrations, now two.
    EXPECT_EQ(vmiMidiHelloGolvin(nullptr, 5), 2);
    EXPECT_EQ(pexa::App().GetClock(), clock);
    char name[8];
    // The answer is the state of the port: 0 closed, 1 open, -1 no such port.
    EXPECT_EQ(vmiMidiGetOutdevInfo(0, name, sizeof name), 0); // closed
    EXPECT_STREQ(name, "Fake A");
    // A size of 6 leaves room for five characters and the terminator.
    EXPECT_EQ(vmiMidiGetOutdevInfo(1, name, 6), 0);
    EXPECT_STREQ(name, "Captu"); // cut to the buffer, terminated
    // With three outputs the valid indexes are 0..2, so 3 is the first one outside.
    EXPECT_EQ(vmiMidiGetOutdevInfo(3, name, sizeof name), -1);
    WORD kind = 9;
    EXPECT_EQ(vmiMidiGetOutdevInfoEx(2, &kind), 0);
    EXPECT_EQ(kind, GPK_SYSTEM); // the mapper
    MIDIOUTCAPSA caps{};
    EXPECT_EQ(vmiMidiGetOutdevInfo(2, &caps), 0);
    EXPECT_EQ(caps.wTechnology, MOD_MAPPER);

    // One of two goes: ports and clock stay.
    EXPECT_EQ(vmiMidiOutdevConnect(0), 0);
    // Bye answers with the registrations that remain.
    EXPECT_EQ(vmiMidiByeGolvin(nullptr), 1);
    EXPECT_EQ(pexa::App().GetClock(), clock);
    EXPECT_EQ(vmiMidiGetOutdevInfo(0, name, sizeof name), 1);
    // The last: everything goes, the manager is unloaded.
    EXPECT_EQ(vmiMidiByeGolvin(nullptr), 0);
    EXPECT_EQ(pexa::App().GetClock(), nullptr);
    EXPECT_EQ(vmiMidiGetOutdevNum(), VMI_NOTLOADED);
    EXPECT_EQ(vmiMidiByeGolvin(nullptr), VMI_NOTLOADED);
    // Nobody disconnected port 0, so the close as its last event comes from the unloading.
    EXPECT_TRUE(plat::test::CaptureEvents(0).back().kind == CaptureEvent::close);

    // A bye without a registration unloads as well.
    EXPECT_EQ(vmiMidiLoadGolvin(0), 1);
    // -1 tells this bye from an ordinary last one, which answers 0.
    EXPECT_EQ(vmiMidiByeGolvin(nullptr), -1);
    EXPECT_EQ(vmiMidiGetOutdevNum(), VMI_NOTLOADED);
}

TEST_F(Library, AClientNeedingANewerVersionIsRefused)
{
    vmiMidiLoadGolvin(0);
    // Boxes left by earlier tests would spoil the count of one below.
    plat::test::ClearMessageBoxes();
    // The client asks for 6 and the manager is version 5, so the answer is 0 and nothing is
    // registered.
    EXPECT_EQ(vmiMidiHelloGolvin(VMI_NOCONNECTIONS, nullptr, 6), 0);
    ASSERT_EQ(plat::test::MessageBoxes().size(), 1u);
    const auto box = plat::test::MessageBoxes()[0];
    EXPECT_EQ(Utf8(box.text.c_str()), "このアプリケーションは、バージョン 6.00 以上の Golvin.DLL を要求しています。");
    EXPECT_EQ(box.caption, Caption());
    EXPECT_EQ(box.flags, MB_TASKMODAL);
    EXPECT_EQ(pexa::App().GetRegistrationCount(), 0);
    EXPECT_EQ(pexa::App().GetClock(), nullptr);
    // The refusal leaves the manager loaded: a client content with version 5 becomes registration
    // 1, not 2.
    EXPECT_EQ(vmiMidiHelloGolvin(nullptr, 5), 1);
}

TEST_F(Library, TheFirstRegistrationsFlagsOpenEveryPortAndSetTheClockFlag)
{
    vmiMidiLoadGolvin(0);
    EXPECT_EQ(vmiMidiHelloGolvin(VMI_NOCONNECTIONS | VMI_OPENALLPORTS | VMI_CLOCKFLAG_FE, nullptr, 5), 1);
    char name[32];
    for (UINT port = 0; port < 2; port++)
        EXPECT_EQ(vmiMidiGetOutdevInfo(port, name, sizeof name), 1) << port;
    // The mapper's device is port 0's, which has it already.
    EXPECT_EQ(vmiMidiGetOutdevInfo(2, name, sizeof name), 0);
    EXPECT_EQ(vmiMidiGetIndevInfo(0, name, sizeof name), 1);
    EXPECT_EQ(pexa::App().GetClock()->m_wFlag_FE.load(), 1);
    // A later registration's flags change nothing.
    EXPECT_EQ(vmiMidiHelloGolvin(VMI_NOCONNECTIONS, nullptr, 5), 2);
    // Still one connection: the second hello did not open the port again.
    EXPECT_EQ(pexa::App().GetOutPort(0)->GetConnectCount(), 1);
}

TEST_F(Library, ConnectionsRoundTripThroughTheClientsProfile)
{
    const std::string file = plat::GetPlatformDir("windows") + "/client.ini";
    vmiMidiLoadGolvin(0);
    EXPECT_EQ(vmiMidiHelloGolvin(0, "client.ini", 5), 1); // no file yet: nothing opens
    // The cast selects the overload for a device id. A null pointer is accepted there, and the
    // state of the port is answered all the same.
    EXPECT_EQ(vmiMidiGetOutdevInfo(1, static_cast<UINT*>(nullptr)), 0);
    EXPECT_EQ(vmiMidiOutdevConnect(1), 0);
    EXPECT_EQ(vmiMidiIndevConnect(0), 0);
    // Flags of 0 ask for saving here, as they asked for restoring in the hello above.
    EXPECT_EQ(vmiMidiByeGolvin(0, "client.ini"), 0);

    // One key per port under the caption, its capability text as written.
    const std::string text = FileText(file);
    // The number after the last equals sign is the state at the bye: output 1 and the input were
    // open, the other two outputs closed.
    const std::string expected[] = {
        "[" + Caption() + "]",
        "MIDIOUT:Fake A Ver1.2    MID/1 PID/2 Type[OUT_PORT,]=0",
        "MIDIOUT:Capture Out 2 Ver1.0    MID/0 PID/0 Type[OUT_PORT,]=1",
        "MIDIOUT:MIDI Mapper Ver1.0    MID/0 PID/0 Type[MAPPER,]=0",
        "MIDIIN:Capture In 1 Ver1.0    MID/0 PID/0=1",
    };
    // Each search starts behind the previous hit, so the order of the keys is checked too. A
    // missing line leaves the position where it was, and the lines after it are still tested.
    size_t at = 0;
    for (const std::string& line : expected) {
        const size_t found = text.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\nin:\n" << text;
        at = found == std::string::npos ? at : found + line.size();
    }

    // The next first registration opens just those.
    vmiMidiLoadGolvin(0);
    EXPECT_EQ(vmiMidiHelloGolvin(0, "client.ini", 5), 1);
    char name[32];
    EXPECT_EQ(vmiMidiGetOutdevInfo(0, name, sizeof name), 0);
    EXPECT_EQ(vmiMidiGetOutdevInfo(1, name, sizeof name), 1);
    EXPECT_EQ(vmiMidiGetIndevInfo(0, name, sizeof name), 1);
    // Without saving (flag 15) the file keeps what it had.
    EXPECT_EQ(vmiMidiOutdevDisconnect(1), 0);
    EXPECT_EQ(vmiMidiByeGolvin(VMI_NOCONNECTIONS, "client.ini"), 0);
    EXPECT_EQ(FileText(file), text);
    // The short form of hello restores nothing.
    vmiMidiLoadGolvin(0);
    EXPECT_EQ(vmiMidiHelloGolvin("client.ini", 5), 1);
    // The file still says 1 for this port, so a closed port shows that nothing was restored.
    EXPECT_EQ(vmiMidiGetOutdevInfo(1, name, sizeof name), 0);
}

TEST_F(Library, OnlyAPlainProfileNameIsReadOrWritten)
{
    const std::string outside = plat::GetPlatformRoot() + "/outside.ini";
    // An absolute path, a parent folder, a subfolder, a drive prefix, an empty name and one of 300
    // characters: each is more or less than a plain file name.
    const std::string names[] = {outside, "../outside.ini", "sub\\outside.ini", "C:outside.ini", "", std::string(300, 'a')};
    for (const std::string& name : names) {
        vmiMidiLoadGolvin(0);
        EXPECT_EQ(vmiMidiHelloGolvin(0, name.c_str(), 5), 1);
        // Opens a port so that there is a state to save.
        vmiMidiOutdevConnect(0);
        // An unusable name costs the client just its saved connections; hello and bye answer as
        // usual.
        EXPECT_EQ(vmiMidiByeGolvin(0, name.c_str()), 0);
        EXPECT_FALSE(std::filesystem::exists(outside)) << name;
    }
    // The check in the loop covers one path; the empty folder shows that no name was shortened or
    // altered into a file there either.
    EXPECT_TRUE(std::filesystem::is_empty(plat::GetPlatformDir("windows")));
    // Without a name nothing is saved either.
    vmiMidiLoadGolvin(0);
    vmiMidiHelloGolvin(0, nullptr, 5);
    EXPECT_EQ(vmiMidiByeGolvin(0, nullptr), 0);
    EXPECT_TRUE(std::filesystem::is_empty(plat::GetPlatformDir("windows")));
}

TEST_F(Library, MissingBackEndsLeaveAWorkingManager)
{
    // Everything asks for both back-ends, and neither is there.
    SetDirectX("4.09.00.0904");
    SetOs("9x");
    // The flag, the version and the system all speak for loading, so the missing files are the one
    // reason why neither library is bound.
    EXPECT_EQ(vmiMidiLoadGolvin(1), 1);
    CGolvinDLL& app = pexa::App();
    EXPECT_TRUE(app.m_Env.bWin9x);
    EXPECT_FALSE(app.m_Sdx.bLoaded);
    EXPECT_FALSE(app.IsBridge());
    EXPECT_EQ(vmiMidiGetOutdevNum(), 3);
    Register();
    // At 500000 microseconds a quarter and 96 ticks a quarter, 48 ticks last 250 ms.
    void* obj = Play({Short(0, 0x90, 60, 100), Short(48, 0x80, 60, 0), End()});
    vmiMidiStart(obj);
    // 60 steps of 5 ms are 300 ms, enough to pass the note's end at 250 ms.
    Tick(60);
    EXPECT_EQ(vmiMidiGetStatus(obj) & GOS_ENDED, GOS_ENDED);
    vmiMidiStop(obj); // no wave path to silence
    // The wave functions answer their nothing-done values.
    EXPECT_EQ(vmiWaveSetWaveTone(HWAVE(nullptr)), 0);
    EXPECT_EQ(vmiWaveSetWaveTone(HWAVE(nullptr)), 1); // the number still advances
    int playing = 5;
    EXPECT_EQ(vmiWaveStatePlay(&playing, nullptr), 0);
    // The variable keeps its 5: without a back-end the call answers 0 and writes nothing.
    EXPECT_EQ(playing, 5);
    EXPECT_EQ(vmiWaveStartRecord(nullptr), 0);
    EXPECT_EQ(vmiWaveGetRecordHWAVE(), nullptr);
    EXPECT_EQ(vmiMidiSetDSInit(window.Handle()), 1);
    DWORD latency = 9;
    vmiMidiGetCurrentPortLatencyTime(&latency);
    // Here something is written: the 9 set before becomes 0, so a caller gets a usable latency
    // without a back-end.
    EXPECT_EQ(latency, 0u);
    vmiMidiDelObj(obj);
    EXPECT_EQ(vmiMidiByeGolvin(nullptr), 0);
}

TEST_F(Library, TheManagersOwnFolderIsTheFolderOfItsModule)
{
    // Removes the folder that SetUp put in place, so that the real lookup is tested.
    pexa::test::SetModuleFolder("");
    char program[4096];
    ASSERT_GT(GetModuleFileName(nullptr, program, sizeof program), 0u);
    // These tests carry the manager's code in the program itself.
    EXPECT_EQ(pexa::ModuleFolder(), plat::FolderOf(program));
}

TEST_F(Library, TheDirectXVersionAndTheSystemDecideWhetherTheBackEndLoads)
{
    Beside({"sondix"});
    // The version is judged by its form as well as its value: "4.9" and the 13 characters of
    // "4.09.00.09040" are refused although they look newer than "4.07.00.0700", the lowest one
    // here that loads.
    const struct {
        const char* version;
        const char* os;
        const char* major;
        int loadFlag;
        bool loads;
        bool terminated = true;
    } cases[] = {
        {nullptr, "nt", nullptr, 1, false},
        {"4.06.02.0436", "nt", nullptr, 1, false},
        {"4.07.00.0700", "nt", nullptr, 1, true},
        {"4.09.00.0904", "nt", nullptr, 1, true},
        {"4.9", "nt", nullptr, 1, false},
        {"4.09.00.09040", "nt", nullptr, 1, false},
        {"4.09.00.0904", "nt", nullptr, 0, false}, // the host said no
        {"4.09.00.0904", "nt", "4", 1, false},     // NT 4.0
        {"4.09.00.0904", "9x", nullptr, 1, true},
        {"4.09.00.0904", "nt", nullptr, 1, true, false}, // stored without its terminator
    };
    for (const auto& c : cases) {
        SetDirectX(c.version, c.terminated);
        SetOs(c.os, c.major);
        // The host's wish is set apart from the load, which gets 0 in every case; that 0 does not
        // stop the cases with a flag of 1 from loading.
        vmiMidiSetLoadSondixFlag(c.loadFlag);
        vmiMidiLoadGolvin(0);
        EXPECT_EQ(pexa::App().m_Sdx.bLoaded, c.loads ? TRUE : FALSE)
            << (c.version ? c.version : "none") << " " << c.os << " " << c.loadFlag;
        // Unloads without a registration, so that the next case decides afresh; a second load of a
        // loaded manager would change nothing.
        EXPECT_EQ(vmiMidiByeGolvin(nullptr), -1);
        EXPECT_FALSE(pexa::App().m_Sdx.bLoaded);
    }
}

// The availability record the stand-in reports.
tagSDX_CHECKDATA g_check{};

// A handler is a plain function pointer and cannot capture anything, so the record to report
// travels through g_check. args[0] is the address that the manager passed for it.
intptr_t FillCheck(const uintptr_t* args, size_t)
{
    *reinterpret_cast<tagSDX_CHECKDATA*>(args[0]) = g_check;
    return 1;
}

// Writes through the address given as first argument, as the real call would hand back its
// latency.
intptr_t Latency12(const uintptr_t* args, size_t)
{
    *reinterpret_cast<DWORD*>(args[0]) = 12;
    return 1;
}

TEST_F(Library, TheBackEndIsBoundByNameAndOffersItsPorts)
{
    // This reference keeps the library in memory when the manager unloads it, so the calls made
    // during the bye can still be read.
    FakeLibrary sondix(FakePath("full", pexa::kSondixFile));
    SetDirectX("4.09.00.0904");
    struct Case {
        const char* second; // the second output's name
        bool dls;
        int ready, msSynth, softSynth;
        // The list starts with the mapper at index 2. Kind 1 is missing when a system port already
        // bears the synthesizer's name shown, kind 2 when there is no DLS file, and both when
        // DirectMusic is not ready or no synthesizer is reported.
        std::vector<int> kinds; // of the ports after the system ones
    } cases[] = {
        {"Capture Out 2", true, 1, 1, 1, {0, 1, 2}},
        {"Microsoft GS Wavetable SW Synth", true, 1, 1, 1, {0, 2}},
        {"Capture Out 2", false, 1, 1, 1, {0, 1}},
        {"Capture Out 2", true, 0, 1, 1, {0}},
        {"Capture Out 2", true, 1, 0, 0, {0}},
    };
    for (const Case& c : cases) {
        Beside({"sondix"}, c.dls);
        plat::SetMidiSetting("capture", "output1", c.second);
        g_check = tagSDX_CHECKDATA{};
        g_check.nDMusicReady = c.ready;
        g_check.nMsSynthesizer = c.msSynth;
        g_check.nSoftSynth = c.softSynth;
        g_check.wDMusicOutPorts = 3;
        sondix.Reset();
        // The handler is set after the reset, which would drop it, and before the load, which
        // makes the call.
        sondix.SetHandler("SdxCheckSDX", FillCheck);
        vmiMidiLoadGolvin(0);
        // The first 20 characters are "SdxInit", a line end and "SdxCheckSDX "; the argument after
        // them is an address and differs from run to run.
        EXPECT_EQ(sondix.Calls().substr(0, 20), "SdxInit\nSdxCheckSDX ") << c.second;
        EXPECT_EQ(pexa::App().m_Env.check.wDMusicOutPorts, 3);
        EXPECT_EQ(pexa::App().m_Env.bHaveDls, c.dls ? TRUE : FALSE);
        vmiMidiHelloGolvin(nullptr, 5);
        std::vector<int> kinds;
        WORD kind;
        // Starts at the mapper and goes on until the manager answers -1 for a port that does not
        // exist.
        for (UINT port = 2; vmiMidiGetOutdevInfoEx(port, &kind) >= 0; port++)
            kinds.push_back(kind);
        EXPECT_EQ(kinds, c.kinds) << c.second << " dls " << c.dls;
        sondix.Reset();
        EXPECT_EQ(vmiMidiByeGolvin(nullptr), 0);
        EXPECT_EQ(sondix.Calls(), "SdxExit\n");
    }

    // Through the virtual port and the wave path.
    Beside({"sondix"}, true);
    plat::SetMidiSetting("capture", "output1", nullptr);
    g_check = tagSDX_CHECKDATA{};
    g_check.nDMusicReady = g_check.nMsSynthesizer = g_check.nSoftSynth = 1;
    sondix.Reset();
    sondix.SetHandler("SdxCheckSDX", FillCheck);
    sondix.SetHandler("SdxGetCurrentPortLatencyTime", Latency12);
    Register();
    sondix.Reset();
    // The reset above dropped the handlers together with the recorded calls, so the latency
    // handler has to be set again.
    sondix.SetHandler("SdxGetCurrentPortLatencyTime", Latency12);
    char name[32];
    // Two capture outputs and the mapper take 0..2, so 3 is the first port of the back-end.
    EXPECT_EQ(vmiMidiGetOutdevInfo(3, name, sizeof name), 0);
    EXPECT_STREQ(name, "Microsoft Synthesizer");
    EXPECT_EQ(vmiMidiOutdevConnect(3), 0);
    HMIDIOUT h = nullptr;
    UINT id = 0;
    EXPECT_EQ(vmiMidiGetOutdevInfo(3, &h), 1);
    EXPECT_EQ(vmiMidiGetOutdevInfo(3, &id), 1);
    // A port of the back-end has no system handle. Handle and id are both made from GPH_VIRTUAL
    // and the port's index.
    EXPECT_EQ(plat::HandleId(h), GPH_VIRTUAL + 3);
    EXPECT_EQ(id, GPH_VIRTUAL + 3);
    vmiMidiOut(0x90, 60, 100, 3);
    void* obj = Play({Short(0, 0x90, 62, 90, 3), End()});
    vmiMidiStop(obj); // a stopped object too silences the wave path
    vmiMidiSetCallbackDelay(nullptr, 40);
    EXPECT_EQ(pexa::App().m_dwBackendDelay, 40u);
    DWORD latency = 0;
    vmiMidiGetCurrentPortLatencyTime(&latency);
    EXPECT_EQ(latency, 12u);
    const std::string calls = sondix.Calls();
    // Messages are packed with the status in the low byte: 0x90, 60, 100 becomes 643C90. 7BB0 is
    // controller 123, all notes off, on channel 0, and 28 is the delay of 40 in hex.
    const std::string expected = "SdxOpen 0\nSdxMidiOut 643C90\n"
                                 "SdxWaveMidiOut 7BB0\n" // the rewind of Play
                                 "SdxWaveMidiOut 7BB0\n" // the stop
                                 "SdxSetCallbackDelay 28\nSdxGetCurrentPortLatencyTime ";
    // Just the beginning is compared, because the last call ends in the address of the latency
    // variable.
    EXPECT_EQ(calls.substr(0, expected.size()), expected) << calls;

    // Wave tones take the numbers 0..127 in turn.
    sondix.Reset();
    const HWAVE wave = plat::MakeHandle<HWAVE>(0x4321);
    std::vector<WORD> numbers;
    // 129 calls go once through the 128 numbers and one step further, so the last result shows the
    // return to 0.
    for (int i = 0; i < 129; i++)
        numbers.push_back(vmiWaveSetWaveTone(wave));
    EXPECT_EQ(numbers.front(), 0);
    EXPECT_EQ(numbers[127], 127);
    EXPECT_EQ(numbers.back(), 0);
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // calls begin with these two lines.
    EXPECT_EQ(sondix.Calls().rfind("SdxSetWaveHandle 0 4321\nSdxSetWaveHandle 1 4321\n", 0), 0u);
    vmiWaveSetWaveNumber(200); // outside the back-end's 128 notes: refused
    // The number after the 129 calls is 1, and the refused 200 leaves it there.
    EXPECT_EQ(pexa::App().m_wWaveNumber, 1);
    vmiWaveSetWaveNumber(127);
    EXPECT_EQ(vmiWaveSetWaveTone(wave), 127);
    // 127 was accepted and used, and the count goes back to 0 after it.
    EXPECT_EQ(vmiWaveSetWaveTone(wave), 0);
    vmiMidiDelObj(obj);
}

TEST_F(Library, OnWindows9xTheBridgeServesTheInterface)
{
    FakeLibrary bridge(FakePath("full", pexa::kBridgeFile));
    Beside({"bridge"});
    SetOs("9x");
    // 7 and 3 are answers the manager itself would not give to a first load or hello, so seeing
    // them proves that the bridge answered.
    bridge.SetAnswer("thk32MidiLoadGolvin", 7);
    bridge.SetAnswer("thk32MidiHelloGolvin", 3);
    EXPECT_EQ(vmiMidiLoadGolvin(1), 7);
    ASSERT_TRUE(pexa::App().IsBridge());
    EXPECT_EQ(vmiMidiHelloGolvin(VMI_NOCONNECTIONS, "b.ini", 5), 3);
    EXPECT_EQ(pexa::App().GetClock(), nullptr); // the partner has the clock
    const std::string hello = bridge.Calls();
    // 8000 is VMI_NOCONNECTIONS in hex. The search ends before the name's address, which varies.
    EXPECT_NE(hello.find("thk32MidiLoadGolvin 1\nthk32MidiHelloGolvin 8000 "), std::string::npos) << hello;

    struct Call {
        const char* what;
        std::function<void()> call;
        std::string expected; // the calls the bridge sees
    };
    // The address of a plain int serves as the handle: the manager passes it on to the bridge
    // without looking for an object of its own.
    int fake = 0;
    void* obj = &fake;
    const std::string o = Hex(uintptr_t(obj));
    // The partner is told the relay window that takes its output for the back-end.
    ASSERT_NE(pexa::RelayWindow(), nullptr);
    const std::string relay = Hex(uintptr_t(pexa::RelayWindow()));
    // Arguments are recorded in hex: 600000 is 927C0, 480 is 1E0, and 60 and 100 are 3C and 64.
    // The first entry also shows that the relay window is announced before the start.
    const std::vector<Call> calls = {
        {"start", [&] { vmiMidiStart(obj); }, "thk32MidiSetMWPassWnd " + relay + "\nthk32MidiStart " + o + "\n"},
        {"stop", [&] { vmiMidiStop(obj); }, "thk32MidiStop " + o + "\n"},
        {"connect a system port", [&] { vmiMidiOutdevConnect(2); }, "thk32MidiOutdevConnect 2\n"},
        {"tempo", [&] { vmiMidiSetTempo(obj, 600000, 480); }, "thk32MidiSetTempo " + o + " 927C0 1E0\n"},
        {"event para", [&] { vmiMidiSetEventPara(1, obj, 5, 7); }, "thk32MidiSetEventPara1 1 " + o + " 5 7\n"},
        {"out", [&] { vmiMidiOut(0x90, 60, 100, 1); }, "thk32MidiOut2 90 3C 64 1\n"},
        {"clock", [&] { vmiMidiClockIdle(); }, "thk32MidiClockIdle\n"},
    };
    for (const Call& c : calls) {
        // Clears the calls of the previous entry. The answers set earlier go as well, so from here
        // the bridge answers 0.
        bridge.Reset();
        c.call();
        EXPECT_EQ(bridge.Calls(), c.expected) << c.what;
    }
    // Ports above the system ones and the mapper are the manager's own: the
    // bridge is told, then the local port answers (none here).
    bridge.Reset();
    EXPECT_EQ(vmiMidiOutdevConnect(3), -1);
    EXPECT_EQ(bridge.Calls(), "thk32MidiOutdevConnect 3\n");
    char name[32];
    EXPECT_EQ(vmiMidiGetOutdevInfo(0, name, sizeof name), 0); // output queries stay local

    // The partner's input capabilities have a 2-byte driver version.
    bridge.SetHandler("thk32MidiGetIndevInfo2", [](const uintptr_t* args, size_t) -> intptr_t {
        auto* b = reinterpret_cast<BYTE*>(args[1]);
        // Fills the whole size of the wider local structure with EE, so a field read from the
        // wrong offset gives a wrong value instead of a zero that might pass.
        std::memset(b, 0xEE, sizeof(MIDIINCAPSA));
        // Low byte first: 34 12 is 0x1234, and the version at offset 4 takes two bytes, 02 01 for
        // 0x0102. The name therefore starts at 6 and the support word at 38.
        b[0] = 0x34, b[1] = 0x12, b[2] = 0x78, b[3] = 0x56, b[4] = 0x02, b[5] = 0x01;
        std::memset(b + 6, 0, 32);
        // Copies the nine letters without a terminator; the zeros written just before supply it.
        std::memcpy(b + 6, "Bridge In", 9);
        b[38] = 0x11, b[39] = 0x22, b[40] = 0x33, b[41] = 0x44;
        return 1;
    });
    MIDIINCAPSA in{};
    EXPECT_EQ(vmiMidiGetIndevInfo(0, &in), 1);
    EXPECT_EQ(in.wMid, 0x1234);
    EXPECT_EQ(in.wPid, 0x5678);
    // The two bytes are widened to the larger local field with no EE left in its upper half.
    EXPECT_EQ(in.vDriverVersion, 0x0102u);
    EXPECT_STREQ(in.szPname, "Bridge In");
    EXPECT_EQ(in.dwSupport, 0x44332211u);
    // A whole handle comes back; the integer form gets its id only.
    bridge.SetHandler("thk32MidiGetIndevInfo3", [](const uintptr_t* args, size_t) -> intptr_t {
        *reinterpret_cast<HMIDIIN*>(args[1]) = plat::MakeHandle<HMIDIIN>(0x1234);
        return 1;
    });
    // The second element is a guard: a handle is wider than a UINT on a 64-bit build, and writing
    // it straight into the first element would spill into this one.
    UINT ids[2] = {0, 0xABCD};
    EXPECT_EQ(vmiMidiGetIndevInfo(0, &ids[0]), 1);
    EXPECT_EQ(ids[0], 0x1234u);
    EXPECT_EQ(ids[1], 0xABCDu);
    // Kinds and grow sizes of the partner are 16-bit values.
    bridge.SetHandler("thk32MidiGetAfterData", [](const uintptr_t* args, size_t) -> intptr_t {
        *reinterpret_cast<UINT*>(args[1]) = 0xABCD8001;
        *reinterpret_cast<UINT*>(args[3]) = 0x10018;
        return 'P';
    });
    UINT kind = 0, grow = 0;
    EXPECT_EQ(_vmiMidiGetAfterData(obj, &kind, nullptr, &grow, nullptr, nullptr, 1), UINT('P'));
    // The upper half is cut off, 0xABCD8001 to 0x8001, and likewise 0x10018 to 0x18 for the grow
    // size.
    EXPECT_EQ(kind, 0x8001u);
    EXPECT_EQ(grow, 0x18u);
    bridge.SetAnswer("thk32MidiSetPlayData", -1);
    tagMIDI_DATAPACK pk = End();
    EXPECT_EQ(vmiMidiSetPlayData(obj, &pk, nullptr, nullptr, nullptr, 1), -1);
    // The same failure of the bridge comes back from the wave form as 0xFFFF, the 16-bit form of
    // -1.
    EXPECT_EQ(vmiWaveSetPlayData(obj, &pk, nullptr, nullptr, nullptr, 1), 0xFFFF);

    bridge.Reset();
    EXPECT_EQ(vmiMidiByeGolvin(nullptr), 0);
    // The short bye reaches the bridge in its long form, with flags 0 and no name.
    EXPECT_EQ(bridge.Calls(), "thk32MidiByeGolvin 0 0\n");
    EXPECT_FALSE(pexa::App().IsBridge());
    EXPECT_EQ(vmiMidiGetOutdevNum(), VMI_NOTLOADED);
}

TEST_F(Library, ABridgeWithoutAllItsFunctionsIsLeftAlone)
{
    const std::string folder = Beside({"bridge"}, false, "partial");
    SetOs("9x");
    EXPECT_EQ(vmiMidiLoadGolvin(0), 1);
    EXPECT_FALSE(pexa::App().IsBridge());
    // Freed again: nothing holds it.
    const std::string path = folder + "/" + pexa::kBridgeFile;
    // RTLD_NOLOAD finds a library that is already in memory and loads none, so null means that the
    // manager let go of it.
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(vmiMidiHelloGolvin(nullptr, 5), 1);
    // The manager has its own clock again, unlike with a complete bridge, where the partner keeps
    // it.
    EXPECT_NE(pexa::App().GetClock(), nullptr);
}

TEST_F(Library, HandlesThatAreNoObjectsGetTheNothingDoneAnswers)
{
    Register();
    void* live = Play({Short(0, 0x90, 60, 100), End()});
    void* stale = Play({End()});
    // The pointer keeps its value after the object is gone, which makes it the stale handle of the
    // loop below.
    vmiMidiDelObj(stale);
    for (void* obj : {static_cast<void*>(nullptr), stale}) {
        UINT kind = 7;
        DWORD first = 0, last = 0;
        tagMIDI_DATAPACK pk = Short(0, 0x90, 60, 100);
        // Starts as a live object so that the null expected below must have been written by the
        // call.
        void* parent = live;
        vmiMidiGetParentObj(&parent, obj);
        const struct {
            const char* what;
            // long long holds the results of every return type apart: an unsigned 0xFFFFFFFF stays
            // 4294967295 and is not taken for the -1 of a signed function.
            long long result;
            long long expected;
        } cases[] = {
            {"is object", vmiMidiIsObj(obj), 0},
            {"is play", vmiMidiIsPlayObj(obj), 0},
            {"type", vmiMidiGetType(obj), 0},
            {"set type", vmiMidiSetType(obj, 'R'), 0},
            {"post window", (long long)plat::HandleId(vmiMidiSetPostWnd(obj, window.Handle())), 0},
            {"status", vmiMidiGetStatus(obj), 0},
            {"start pos", vmiMidiSetStartPos(obj, 1), 0},
            {"get start pos", vmiMidiGetStartPos(obj), 0xFFFFFFFF},
            {"packets", vmiMidiGetPacketNum(obj), 0xFFFFFFFF},
            {"append", vmiMidiSetPlayData(obj, &pk, &first, &last, nullptr, 1), 0},
            {"rec format", vmiMidiSetRecFormat(obj, 2, 0, nullptr), 0},
            {"table add", vmiMidiPtTblAdd(obj, 0, 0), -1},
            {"table get", vmiMidiPtTblGetAt(obj, 0, &first, &last), 0},
            {"table size", vmiMidiPtTblGetSize(obj), 0xFFFFFFFF},
            {"event para", vmiMidiSetEventPara(1, obj, 1, DWORD(-1), nullptr), 0},
            {"delta sum", vmiMidiGetDeltatimeSum(obj), 0xFFFFFFFF},
            {"after", _vmiMidiGetAfterData(obj, &kind, nullptr, nullptr, nullptr, nullptr, 1), 0},
            {"now", _vmiMidiGetNowData(obj, &kind, nullptr, nullptr, nullptr, nullptr, 1), 0},
            {"edit", _vmiMidiGetEditData(obj, &kind, nullptr, nullptr, nullptr, nullptr, 1), 0},
            {"packet", _vmiMidiGetPacketData(obj, &pk, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0},
            {"set variety", _vmiMidiSetVarietyData(obj, 2, nullptr, nullptr), 0},
            {"set packet", _vmiMidiSetPacketData(obj, &pk, &pk, nullptr), 0},
            {"parent", (long long)uintptr_t(parent), 0},
            {"kind untouched", kind, 7},
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.result, c.expected) << c.what << (obj ? " (stale)" : " (NULL)");
        // The rest do nothing, and nothing breaks.
        vmiMidiStart(obj);
        vmiMidiStop(obj);
        vmiMidiRew(obj);
        vmiMidiSetTempo(obj, 1, 1);
        // In the first round live is offered as its own parent, in the second the deleted object;
        // both must be refused.
        vmiMidiSetParentObj(live, obj == nullptr ? live : obj); // no self or stale parent
        vmiMidiSetParentObj(obj, live);
        vmiMidiDelObj(obj);
        ArrangeGolvinObjFormA(obj, live);
        vmiMidiOut(obj, 0x90, 61, 100, 0); // as the form without object
    }
    EXPECT_EQ(vmiMidiIsObj(live), 1);
    void* parent = live;
    vmiMidiGetParentObj(&parent, live);
    // None of the attempts in the loop has left the live object with a parent.
    EXPECT_EQ(parent, nullptr);
    std::vector<DWORD> sent;
    for (const CaptureEvent& e : plat::test::CaptureEvents(0))
        if (e.kind == CaptureEvent::shortMsg)
            sent.push_back(e.msg);
    EXPECT_TRUE(sent.empty()); // port 0 is not connected
    vmiMidiDelObj(live);
}

TEST_F(Library, TheWaveEditorsFolderAndTheDialog)
{
    // 259 characters and the terminator just fill MAX_PATH, which is 260; one more is refused.
    EXPECT_EQ(vmiMrlSetPath(std::string(259, 'a').c_str()), 1);
    EXPECT_EQ(vmiMrlSetPath(std::string(260, 'b').c_str()), 0);
    EXPECT_EQ(vmiMrlSetPath(nullptr), 0);
    char path[MAX_PATH];
    vmiMrlGetPath(path);
    // The two refused calls did not disturb the path set before them.
    EXPECT_EQ(std::string(path), std::string(259, 'a'));
    plat::test::ClearMessageBoxes();
    plat::test::SetMessageBoxReply(IDOK);
    // The dialog is a message box here, and the button set as the reply comes back as its answer.
    EXPECT_EQ(vmiMidiDlg(), IDOK);
    ASSERT_EQ(plat::test::MessageBoxes().size(), 1u);
    EXPECT_EQ(plat::test::MessageBoxes()[0].text, "Golvin.dll");
}

} // namespace

namespace {

TEST_F(Library, AHostThatEndsWithoutSayingGoodbyeEndsCleanly)
{
    // In this style the child runs the test program anew instead of going on from a fork, which
    // matters because the code under test starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child uses the real clock and exits while the object is playing, without stop or bye.
    // Exit code 0 is expected; a crash or an abort during the process's cleanup would end it
    // differently.
    EXPECT_EXIT(
        {
            plat::test::UseTestClock(false);
            vmiMidiLoadGolvin(0);
            vmiMidiHelloGolvin(nullptr, 5);
            vmiMidiOutdevConnect(0);
            std::vector<tagMIDI_DATAPACK> notes;
            void* obj = nullptr;
            vmiMidiMakeObj(&obj, 'P', nullptr, 0, 0, nullptr);
            for (int i = 0; i < 400; i++) {
                // The mask keeps the note within 0..127: the 129th packet, i = 128, starts again
                // at note 0.
                tagMIDI_DATAPACK p = Short(1, 0x90, BYTE(i & 0x7F), 100);
                vmiMidiSetPlayData(obj, &p, nullptr, 1);
            }
            vmiMidiRew(obj);
            vmiMidiSetTempo(obj, 500000, 96);
            vmiMidiStart(obj); // the clock's own thread plays on while the process ends
            Sleep(30);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

namespace {

TEST_F(Library, MessagesSentThroughAnObjectAreSilencedWithIt)
{
    // Sets up the test clock as well, so nothing but the calls below can put messages on the port.
    Register();
    ASSERT_EQ(vmiMidiOutdevConnect(0), 0);
    void* obj = Play({End()});
    vmiMidiOut(0x90, 60, 100, 0);         // 0x643C90, no object
    vmiMidiOut(obj, 0x91, 62, 90, 0);     // recorded in the object's table of port 0
    vmiMidiOut(obj, DWORD(0x505090), 254); // the wave path has no table: sent as it is (nowhere here)
    vmiMidiStop(obj);
    std::vector<DWORD> sent;
    // The capture also records events such as opening the port; short messages alone are compared.
    for (const CaptureEvent& e : plat::test::CaptureEvents(0))
        if (e.kind == CaptureEvent::shortMsg)
            sent.push_back(e.msg);
    // The stop ends the note the object sent, not the other.
    EXPECT_EQ(sent, (std::vector<DWORD>{0x643C90, 0x5A3E91, 0x3E91}));
    vmiMidiDelObj(obj);
}

} // namespace
