// The back-end through its exports, loaded by name as the MIDI manager loads it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "plat/dmusic.h"
#include "plat/registry.h"
#include "sondix_fixture.h"

using namespace sdxtest;

namespace {

// The record's bytes as the manager reads them.
DWORD At(const BYTE* p, size_t off) { return DWORD(p[off]) | DWORD(p[off + 1]) << 8 | DWORD(p[off + 2]) << 16 | DWORD(p[off + 3]) << 24; }

// The identifier is built from class and flags alone, so two ports alike in both, such as "In A"
// and "In B" below, share one. The description has to fit szDescription with its terminator.
DMUS_PORTCAPS Port(DWORD dwClass, DWORD dwFlags, const char* desc)
{
    DMUS_PORTCAPS c{};
    c.dwClass = dwClass;
    c.dwFlags = dwFlags;
    c.guidPort.Data1 = 0x1000 + dwClass * 16 + dwFlags;
    std::strcpy(c.szDescription, desc);
    return c;
}

// Chooses the collection that SdxOpen(0) loads in the tests below. The ASSERT returns from this
// helper only, so a failure here is recorded but the calling test runs on.
void SetGmFilePath(const std::string& path)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\DirectMusic", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The length of a REG_SZ value counts the terminating zero, hence the one added to the size.
    RegSetValueEx(key, "GMFilePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()), DWORD(path.size() + 1));
    RegCloseKey(key);
}

// Packs a short message with the status in the lowest byte: NoteOn(60) is 0x643C90, that is status
// 0x90, note 0x3C, velocity 0x64. The note is not masked, which lets a test pass a data byte with
// its top bit set.
constexpr DWORD NoteOn(int note, int vel = 100, int ch = 0) { return DWORD(0x90 | ch) | DWORD(note) << 8 | DWORD(vel) << 16; }

} // namespace

TEST(SondixLibrary, LoadsByNameFromItsFolderWithEighteenPlainExports)
{
    // As the manager does: a full path in its own folder, symbols kept local.
    void* h = dlopen(SondixPath(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    tagSONDIX_BINDING sdx;
    EXPECT_EQ(Bind(h, sdx), "");
    int bound = 0;
// The macro expands once for each function in the list, so adding an export to the list also means
// raising the expected number.
#define COUNT(name, result, params, args) bound += sdx.name != nullptr;
    PEXA_SDX_FUNCTIONS(COUNT)
#undef COUNT
    EXPECT_EQ(bound, 18);
    // Nothing else leaks out of the library under a plain name.
    EXPECT_EQ(dlsym(h, "CopyWaveImage"), nullptr);
    // This is the mangled form of sdx::App(), which the library's own sources share but must not
    // export.
    EXPECT_EQ(dlsym(h, "_ZN3sdx3AppEv"), nullptr);
    dlclose(h);
}

using Sondix = SondixTest;

TEST_F(Sondix, InitialisesOnceAndReportsWhatIsThere)
{
    ASSERT_EQ(m_sdx.SdxInit(), TRUE);
    EXPECT_EQ(m_sdx.SdxInit(), FALSE) << "a second init changes nothing";
    BYTE rec[124];
    // The filler makes any byte that the call leaves unwritten differ from the zeros expected
    // below.
    std::memset(rec, 0xEE, sizeof rec);
    ASSERT_EQ(m_sdx.SdxCheckSDX(reinterpret_cast<tagSDX_CHECKDATA*>(rec)), TRUE);
    BYTE expected[124] = {};
    // The fields are little-endian, so setting the lowest byte alone makes a field's value 1.
    expected[16] = expected[20] = expected[24] = 1; // sound module, host, music ready
    expected[32] = 1; // one output port
    expected[36] = expected[40] = 1; // described "Microsoft Synthesizer", a software synthesizer
    EXPECT_EQ(std::memcmp(rec, expected, sizeof rec), 0);
    EXPECT_EQ(m_sdx.SdxCheckSDX(nullptr), FALSE);
    EXPECT_EQ(m_sdx.SdxExit(), TRUE);
    EXPECT_EQ(m_sdx.SdxInit(), TRUE) << "after an exit it starts again";
}

TEST_F(Sondix, AvailabilityRecordFollowsTheMachine)
{
    constexpr DWORD kSoft = DMUS_PC_SOFTWARESYNTH | DMUS_PC_DLS;
    struct Case {
        const char* what;
        plat::test::DirectXFaults faults;
        std::vector<DMUS_PORTCAPS> ports;
        // offsets 16, 20, 24, 28 (16 bits), 32 (16 bits), 36, 40
        DWORD expected[7];
    };
    auto def = plat::test::DefaultDirectMusicPorts();
    plat::test::DirectXFaults noModule, noCreate, noMusic, noLoader;
    noModule.noSoundModule = true;
    noCreate.noDirectSoundCreate = true;
    noMusic.failDirectMusic = true;
    noLoader.failLoader = true;
    // The last two columns are independent: the renamed synthesizer gives 0 and 1, as only its
    // software flag matches, and the hardware port gives 1 and 0, as only its description does.
    // When the music object or the loader fails, the port columns are 0 too, although the default
    // ports are still set up.
    const Case cases[] = {
        {"no sound module", noModule, def, {0, 0, 1, 0, 1, 1, 1}},
        {"no DirectSoundCreate", noCreate, def, {1, 0, 1, 0, 1, 1, 1}},
        {"music object fails", noMusic, def, {1, 1, 0, 0, 0, 0, 0}},
        {"loader fails", noLoader, def, {1, 1, 0, 0, 0, 0, 0}},
        {"renamed synthesizer", {}, {Port(DMUS_PC_OUTPUTCLASS, kSoft, "Other Synth")}, {1, 1, 1, 0, 1, 0, 1}},
        {"hardware port only", {}, {Port(DMUS_PC_OUTPUTCLASS, DMUS_PC_EXTERNAL, "Microsoft Synthesizer")},
         {1, 1, 1, 0, 1, 1, 0}},
        {"inputs and outputs",
         {},
         {Port(DMUS_PC_INPUTCLASS, DMUS_PC_EXTERNAL, "In A"), Port(DMUS_PC_OUTPUTCLASS, DMUS_PC_EXTERNAL, "Out"),
          Port(DMUS_PC_INPUTCLASS, DMUS_PC_EXTERNAL, "In B"), def[0]},
         {1, 1, 1, 2, 2, 1, 1}},
        {"no ports", {}, {}, {1, 1, 1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The simulated machine is set up before SdxInit so that the record reflects it. The
        // SdxExit ending each round is needed as well, because a second init without an exit
        // returns FALSE.
        plat::test::SetDirectXFaults(c.faults);
        plat::test::SetDirectMusicPorts(c.ports);
        ASSERT_TRUE(m_sdx.SdxInit()) << c.what;
        BYTE rec[124];
        std::memset(rec, 0xEE, sizeof rec);
        m_sdx.SdxCheckSDX(reinterpret_cast<tagSDX_CHECKDATA*>(rec));
        const size_t offsets[] = {16, 20, 24, 28, 32, 36, 40};
        for (int i = 0; i < 7; i++)
            EXPECT_EQ(At(rec, offsets[i]), c.expected[i]) << c.what << ", offset " << offsets[i];
        // The bytes before offset 16 and from 44 on carry nothing in any case, yet must be cleared
        // rather than left at the filler.
        for (size_t i = 0; i < 16; i++)
            EXPECT_EQ(rec[i], 0) << c.what;
        for (size_t i = 44; i < 124; i++)
            EXPECT_EQ(rec[i], 0) << c.what;
        m_sdx.SdxExit();
    }
}

TEST_F(Sondix, MidiThroughTheSynthesizerRendersIntoTheOutput)
{
    // The default collection supplies the instruments, and without it there would be nothing to
    // hear in the rendering.
    if (plat::DefaultMusicCollection().empty())
        GTEST_SKIP() << "no General MIDI SoundFont installed";
    ASSERT_TRUE(m_sdx.SdxInit());
    // Without a port a message is packed and goes nowhere.
    EXPECT_EQ(m_sdx.SdxMidiOut(NoteOn(60)), TRUE);
    EXPECT_TRUE(plat::test::PlayedMusicMessages().empty());

    ASSERT_EQ(m_sdx.SdxOpen(0), TRUE);
    EXPECT_FALSE(plat::test::DownloadedPatches().empty());
    Run(200); // silence first
    EXPECT_EQ(m_sdx.SdxMidiOut(0xC0 | 0 << 8), TRUE); // piano
    EXPECT_EQ(m_sdx.SdxMidiOut(NoteOn(69, 110)), TRUE);
    Run(500);
    EXPECT_EQ(m_sdx.SdxMidiOut(0x80 | 69 << 8), TRUE);
    // The note sent before the port was opened is absent here: it was dropped, not kept for later.
    EXPECT_EQ(plat::test::PlayedMusicMessages(), (std::vector<DWORD>{0xC0, NoteOn(69, 110), 0x80 | 69 << 8}));
    DWORD latency = 0xDEAD;
    EXPECT_EQ(m_sdx.SdxGetCurrentPortLatencyTime(&latency), TRUE);
    EXPECT_EQ(latency, 0u) << "a file output is mixed at the clock";
    EXPECT_EQ(m_sdx.SdxClose(), TRUE);
    latency = 0xDEAD;
    EXPECT_EQ(m_sdx.SdxGetCurrentPortLatencyTime(&latency), FALSE);
    // A failing call leaves the caller's variable as it was.
    EXPECT_EQ(latency, 0xDEADu);
    EXPECT_EQ(m_sdx.SdxClose(), TRUE) << "closing a closed port";

    plat::test::WavSamples out = Rendered();
    ASSERT_GT(out.Frames(), 0u);
    // The note sounds from 200 to 700 ms on the test clock. The first window ends 10 ms before it,
    // and the second starts 50 ms into it, past the attack, and ends before the note-off.
    EXPECT_LT(out.RmsMs(0, 190), 1.0);
    EXPECT_GT(out.RmsMs(250, 650), 300.0);
}

// A folder of its own holding a copy of the library and its own collection.
class SondixOwnSet : public SondixTest {
protected:
    // SetUp calls this before it loads the library, so the copy is the one that runs and its
    // folder can receive a collection without touching the build's own. copy_file reports an error
    // if the target exists, so each test needs a fresh temporary folder.
    std::string SondixFolder() override
    {
        std::string folder = plat::test::TempPath("lib");
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(SondixPath(), folder + "/libSondix.so");
        return folder;
    }
};

TEST_F(SondixOwnSet, GmSetTakesBankZeroAndOwnSetTakesEverything)
{
    // Melodic and drum instruments of bank 0, and instruments of other banks.
    const std::vector<std::pair<int, int>> presets = {{0, 0}, {0, 5}, {128, 0}, {1, 0}, {8, 4}, {128, 25}};
    // A patch number holds the bank above bit 16, the program in the low byte and the drum flag in
    // the top bit. The pair {8, 4} becomes 0x00080004, and {128, 25}, a drum kit, becomes
    // 0x80000019. The general set leaves out {1, 0} and {8, 4}, the melodic ones outside bank 0.
    const std::vector<DWORD> gm = {0x00000000, 0x00000005, 0x80000000, 0x80000019};
    const std::vector<DWORD> all = {0x00000000, 0x00000005, 0x80000000, 0x00010000, 0x00080004, 0x80000019};
    std::string font = plat::test::TempPath("gm.sf2");
    plat::test::WriteFileBytes(font, plat::test::MakeSoundFont(presets));
    SetGmFilePath(font);
    // The own collection is a DLS file, found whatever the case of its name.
    plat::test::WriteFileBytes(m_folder + "/QuibData.DLS", plat::test::MakeDlsCollection(all));

    ASSERT_TRUE(m_sdx.SdxInit());
    // The lists are compared sorted because the order of downloading is of no concern here.
    auto sorted = [](std::vector<DWORD> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    ASSERT_EQ(m_sdx.SdxOpen(0), TRUE);
    EXPECT_EQ(sorted(plat::test::DownloadedPatches()), sorted(gm));
    // Opening again starts from an empty table.
    ASSERT_EQ(m_sdx.SdxOpen(0), TRUE);
    EXPECT_EQ(sorted(plat::test::DownloadedPatches()), sorted(gm));
    ASSERT_EQ(m_sdx.SdxOpen(1), TRUE);
    // Changing sets without a close between must also unload the earlier instruments, or their
    // patches would appear twice in this list.
    EXPECT_EQ(sorted(plat::test::DownloadedPatches()), sorted(all));
    ASSERT_EQ(m_sdx.SdxClose(), TRUE);
    EXPECT_TRUE(plat::test::DownloadedPatches().empty());

    // An instrument that was not downloaded plays nothing; one that was plays.
    ASSERT_EQ(m_sdx.SdxOpen(0), TRUE);
    Run(100);
    // Controller 0 with value 8 selects the bank, and the next message selects program 4. Together
    // they name instrument {8, 4}, which the general set does not download.
    m_sdx.SdxMidiOut(0x0800B0); // bank 8
    m_sdx.SdxMidiOut(0x04C0);
    m_sdx.SdxMidiOut(NoteOn(69));
    Run(300);
    m_sdx.SdxMidiOut(0x80 | 69 << 8);
    // The long pause separates the two notes clearly: the first is held from 100 to 400 ms and the
    // second starts at 1400 ms, which are the windows measured below.
    Run(1000);
    m_sdx.SdxMidiOut(0x00B0); // bank 0
    m_sdx.SdxMidiOut(0x05C0);
    m_sdx.SdxMidiOut(NoteOn(69));
    Run(300);
    // Flushing brings the file up to date while the library stays initialised; Rendered would call
    // SdxExit, and the rest of the test still needs the port.
    plat::test::FlushSoundOutput();
    plat::test::WavSamples out = plat::test::ReadWav16(m_wav);
    EXPECT_LT(out.RmsMs(100, 400), 1.0);
    EXPECT_GT(out.RmsMs(1400, 1700), 300.0);

    // The own collection's instrument of bank 8 plays.
    ASSERT_EQ(m_sdx.SdxOpen(1), TRUE);
    m_sdx.SdxMidiOut(0x0800B0);
    m_sdx.SdxMidiOut(0x04C0);
    m_sdx.SdxMidiOut(NoteOn(69));
    Run(300);
    out = Rendered();
    // The same stretch of the earlier rendering was silent, so this passes only if opening again
    // starts the output file from the beginning.
    EXPECT_GT(out.RmsMs(0, 300), 300.0);
}

TEST_F(SondixOwnSet, OpenFailsWhenTheSynthesizerIsGoneOrItsCollectionIsMissing)
{
    ASSERT_TRUE(m_sdx.SdxInit());
    SetGmFilePath(plat::test::TempPath("missing.sf2"));
    EXPECT_EQ(m_sdx.SdxOpen(0), FALSE);
    m_sdx.SdxClose();
    // The ports change after SdxInit has succeeded, so the open below has to look at the ports
    // present now and not rely on what init found.
    plat::test::SetDirectMusicPorts({Port(DMUS_PC_OUTPUTCLASS, DMUS_PC_SOFTWARESYNTH, "Another Synthesizer")});
    // A collection that exists rules out the first failure's cause and leaves the port's
    // description as the reason.
    std::string font = plat::test::TempPath("gm.sf2");
    plat::test::WriteFileBytes(font, plat::test::MakeSoundFont({{0, 0}}));
    SetGmFilePath(font);
    EXPECT_EQ(m_sdx.SdxOpen(0), FALSE) << "no port described \"Microsoft Synthesizer\"";
}

class SondixSound : public SondixTest {
protected:
    void SetUp() override
    {
        SondixTest::SetUp();
        InitWithSound();
        m_tone = SineImage(2205); // 100 ms
    }
    // The tone can be freed before the library exits because the back-end plays from copies of its
    // own.
    void TearDown() override
    {
        FreeImage(m_tone);
        SondixTest::TearDown();
    }
    static int Playing() { return plat::test::PlayingSoundBuffers(); }
    HWAVE m_tone = nullptr;
};

TEST_F(SondixSound, NoteSoundsAnswerOnlyNoteOnsOfTheirNote)
{
    ASSERT_EQ(m_sdx.SdxSetWaveHandle(60, m_tone), TRUE);
    // The counts build up from case to case, because no clock time passes and a 100 ms tone cannot
    // end by itself. The three sounding note-ons give 1, 2 and 3; in the third, 60 | 0x80 is 0xBC,
    // which masked to 7 bits is 60 again. The closing message is controller 123 on channel 3, and
    // it silences notes begun on channels 0 and 12, so the channel plays no part.
    struct Case {
        DWORD msg;
        int playing; // buffers playing after it
    } cases[] = {
        {0x00403C, 0},                 // a data byte first
        {0x40003C80, 0},               // a note-off
        {0x003C90, 0},                 // a note-on with velocity 0
        {NoteOn(61), 0},               // a note without a sound
        {0x00E0, 0},                   // something else
        {NoteOn(60), 1},               // the note
        {NoteOn(60, 90, 12), 2},       // on any channel
        {NoteOn(60 | 0x80), 3},        // its number taken as 7 bits
        {0x007BB3, 0},                 // all notes off
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m_sdx.SdxWaveMidiOut(c.msg), TRUE) << std::hex << c.msg;
        EXPECT_EQ(Playing(), c.playing) << std::hex << c.msg;
    }
    // Stopped and rewound: a new note-on starts the tone from its beginning.
    EXPECT_EQ(m_sdx.SdxWaveMidiOut(NoteOn(60)), TRUE);
    // After 50 ms the 100 ms tone is halfway through; the further 60 ms take it past its end.
    Run(50);
    EXPECT_EQ(Playing(), 1);
    Run(60);
    EXPECT_EQ(Playing(), 0) << "a note sound plays once";
}

TEST_F(SondixSound, EightVoicesPerNoteAtMost)
{
    ASSERT_TRUE(m_sdx.SdxSetWaveHandle(64, m_tone));
    // The ninth note-on finds all eight buffers playing. It still reports success, but it lands on
    // a busy buffer and adds no voice.
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(m_sdx.SdxWaveMidiOut(NoteOn(64)), TRUE);
    EXPECT_EQ(Playing(), 8);
}

TEST_F(SondixSound, WaveHandlesAreCheckedAndCopied)
{
    // The last value would turn into the valid note 60 if the number were cut to 16 bits before
    // the range check.
    for (int note : {-1, 128, 0x10000 + 60})
        EXPECT_EQ(m_sdx.SdxSetWaveHandle(note, m_tone), FALSE) << note;
    EXPECT_EQ(m_sdx.SdxSetWaveHandle(5, nullptr), TRUE) << "clearing a note without a sound";

    // A header that claims more samples than its block holds.
    HWAVE lying = SineImage(100);
    {
        wave::CWaveLock lock(lying);
        // The 100 frames take 200 bytes, so believing this size would mean reading far beyond the
        // block.
        lock.Top()->dwDataSize = 1000000;
    }
    EXPECT_EQ(m_sdx.SdxSetWaveHandle(7, lying), FALSE);
    EXPECT_EQ(m_sdx.SdxWaveOneShot(lying, 100), FALSE);
    EXPECT_EQ(m_sdx.SdxWaveStartRecord(lying), FALSE);
    FreeImage(lying);
    EXPECT_EQ(m_sdx.SdxWaveOneShot(nullptr, 100), FALSE);

    // The back-end plays its own copy: the caller may free its image.
    HWAVE mine = SineImage(2205);
    ASSERT_EQ(m_sdx.SdxSetWaveHandle(7, mine), TRUE);
    FreeImage(mine);
    EXPECT_EQ(m_sdx.SdxWaveMidiOut(NoteOn(7)), TRUE);
    EXPECT_EQ(Playing(), 1);
    EXPECT_EQ(m_sdx.SdxSetWaveHandle(7, nullptr), TRUE);
    EXPECT_EQ(Playing(), 0) << "a cleared note's sound stops";
    EXPECT_EQ(m_sdx.SdxWaveMidiOut(NoteOn(7)), TRUE);
    EXPECT_EQ(Playing(), 0);
}

TEST_F(SondixSound, NoSoundWithoutDirectSound)
{
    // A new init without SdxSetDSInit leaves the library without a DirectSound object, the state
    // this test needs.
    m_sdx.SdxExit();
    ASSERT_TRUE(m_sdx.SdxInit());
    EXPECT_EQ(m_sdx.SdxSetWaveHandle(60, m_tone), FALSE);
    EXPECT_EQ(m_sdx.SdxWaveOneShot(m_tone, 100), FALSE);
    EXPECT_EQ(m_sdx.SdxWaveStartRecord(m_tone), FALSE);
    // Starting from neither 0 nor 1 shows that the call really writes its answer.
    int playing = 7;
    EXPECT_EQ(m_sdx.SdxWaveStatePlay(&playing, 0), TRUE);
    EXPECT_EQ(playing, 0);
}

TEST_F(SondixSound, DelayedNoteSoundsOnTheFirstTickAtItsTime)
{
    ASSERT_TRUE(m_sdx.SdxSetWaveHandle(60, m_tone));
    ASSERT_EQ(m_sdx.SdxSetCallbackDelay(100), TRUE);
    const DWORD start = GetTickCount();
    ASSERT_EQ(m_sdx.SdxWaveMidiOut(NoteOn(60)), TRUE);
    DWORD sounded = 0;
    // Stepping by 5 ms shows the tick on which the note starts: one tick early would give 95 and
    // one late 105. The loop gives up after 200 ms.
    for (int i = 0; i < 40 && !sounded; i++) {
        Run(5);
        if (Playing())
            sounded = GetTickCount() - start;
    }
    EXPECT_EQ(sounded, 100u);

    // All notes off before the time: the note never sounds.
    Run(200);
    ASSERT_EQ(m_sdx.SdxWaveMidiOut(NoteOn(60)), TRUE);
    Run(50);
    // The note was queued 50 ms ago and has 50 ms left, so this message has to clear the waiting
    // entries as well as the playing buffers.
    ASSERT_EQ(m_sdx.SdxWaveMidiOut(0x7BB0), TRUE);
    Run(200);
    EXPECT_EQ(Playing(), 0);
    plat::test::WavSamples out = Rendered();
    // The first note sounds from 100 to 200 ms. The cancelled one was sent at 300 ms and would
    // have started at 400 ms, inside the last window.
    EXPECT_LT(out.RmsMs(0, 95), 1.0);
    EXPECT_GT(out.RmsMs(105, 195), 3000.0);
    EXPECT_LT(out.RmsMs(210, 650), 1.0);
}

TEST_F(SondixSound, OneShotsPlayTheirOwnCopyAtOnceOrWhenDue)
{
    int playing = -1;
    EXPECT_EQ(m_sdx.SdxWaveStatePlay(&playing, 0), TRUE);
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(m_sdx.SdxWaveStatePlay(nullptr, 0), FALSE);

    ASSERT_EQ(m_sdx.SdxWaveOneShot(m_tone, 100), TRUE);
    m_sdx.SdxWaveStatePlay(&playing, 0);
    EXPECT_EQ(playing, 1);
    Run(110);
    m_sdx.SdxWaveStatePlay(&playing, 0);
    EXPECT_EQ(playing, 0) << "played once";

    // Delayed: the queue keeps a copy, so the caller's image may go at once.
    m_sdx.SdxSetCallbackDelay(50);
    HWAVE mine = SineImage(2205);
    ASSERT_EQ(m_sdx.SdxWaveOneShot(mine, 100), TRUE);
    FreeImage(mine);
    // The delay is 50 ms, so at 45 ms nothing may play yet and the next 5 ms bring the sound.
    Run(45);
    EXPECT_EQ(Playing(), 0);
    Run(5);
    m_sdx.SdxWaveStatePlay(&playing, 0);
    EXPECT_EQ(playing, 1);
    // Stopping also empties the queue.
    ASSERT_EQ(m_sdx.SdxWaveOneShot(m_tone, 100), TRUE);
    // One sound is playing now and a second is waiting. Had the second stayed queued, it would
    // start 50 ms from here and still be playing at the check after 100 ms.
    EXPECT_EQ(m_sdx.SdxWaveStopOneShot(), TRUE);
    Run(100);
    EXPECT_EQ(Playing(), 0);
    m_sdx.SdxWaveStatePlay(&playing, 0);
    EXPECT_EQ(playing, 0);
}

TEST_F(SondixSound, LostBuffersAreRestoredAndAVanishedDeviceIsReported)
{
    ASSERT_TRUE(m_sdx.SdxSetWaveHandle(60, m_tone));
    plat::test::DirectXFaults faults;
    // Three restores fail and the fourth succeeds, with a sleep before each retry; the test clock
    // therefore moves by exactly 30 ms.
    faults.restoreFailures = 3;
    plat::test::SetDirectXFaults(faults);
    plat::test::LoseSoundBuffers();
    const DWORD before = GetTickCount();
    EXPECT_EQ(m_sdx.SdxWaveMidiOut(NoteOn(60)), TRUE);
    EXPECT_EQ(GetTickCount() - before, 30u) << "three retries 10 ms apart";
    EXPECT_EQ(Playing(), 1);
    Run(200);
    // The restored sound is the tone again, not what the lost memory held.
    plat::test::FlushSoundOutput();
    plat::test::WavSamples out = plat::test::ReadWav16(m_wav);
    // The tone starts after the 30 ms of retries and ends at 130 ms, so the window lies inside it.
    // A sine of amplitude 16000 has an RMS of about 11300: the lower bound catches silence, the
    // upper one louder leftovers in the memory.
    EXPECT_GT(out.RmsMs(40, 120), 3000.0);
    EXPECT_LT(out.RmsMs(40, 120), 12000.0);

    plat::test::SetSoundDeviceVanished(true);
    const DWORD gone = GetTickCount();
    EXPECT_EQ(m_sdx.SdxWaveMidiOut(NoteOn(60)), FALSE);
    // The retry loop sleeps 49 times for 10 ms, so giving up takes 490 ms.
    EXPECT_LE(GetTickCount() - gone, 500u) << "a device that stays gone is given up";
    EXPECT_EQ(m_sdx.SdxWaveOneShot(m_tone, 100), FALSE);
    EXPECT_EQ(m_sdx.SdxWaveStartRecord(m_tone), FALSE);
    EXPECT_EQ(m_sdx.SdxSetDSInit(m_hWnd), FALSE);
    plat::test::SetSoundDeviceVanished(false);
    ASSERT_EQ(m_sdx.SdxSetDSInit(m_hWnd), TRUE);
    // Sound buffers belong to the DirectSound object that made them, so the note gets its image
    // again after the new object is made.
    ASSERT_TRUE(m_sdx.SdxSetWaveHandle(60, m_tone));
    EXPECT_EQ(m_sdx.SdxWaveMidiOut(NoteOn(60)), TRUE);
    EXPECT_EQ(Playing(), 1);
}

TEST_F(SondixSound, AVanishedDeviceFailsTheSynthesizer)
{
    if (plat::DefaultMusicCollection().empty())
        GTEST_SKIP() << "no General MIDI SoundFont installed";
    ASSERT_EQ(m_sdx.SdxOpen(0), TRUE);
    plat::test::SetSoundDeviceVanished(true);
    EXPECT_EQ(m_sdx.SdxMidiOut(NoteOn(60)), FALSE) << "so that the manager reopens the port";
    EXPECT_EQ(m_sdx.SdxOpen(0), FALSE);
    plat::test::SetSoundDeviceVanished(false);
    // The same library instance recovers without an exit and a new init once the device is back.
    EXPECT_EQ(m_sdx.SdxOpen(0), TRUE);
    EXPECT_EQ(m_sdx.SdxMidiOut(NoteOn(60)), TRUE);
}

class SondixRecord : public SondixSound {
protected:
    void SetUp() override
    {
        // One second of a 441 Hz tone, 22050 Hz 16-bit mono, as a file device.
        m_source = plat::test::TempPath("source.wav");
        // The image is a complete WAV file in memory, header included, so its bytes can be written
        // out unchanged as the capture source.
        HWAVE src = SineImage(22050, 441, 12000);
        {
            wave::CWaveLock lock(src);
            plat::test::WriteFileBytes(m_source, std::vector<BYTE>(lock.Bytes(), lock.Bytes() + lock.Size()));
        }
        FreeImage(src);
        SondixSound::SetUp();
        // The base SetUp selects the null capture device and already makes the sound objects. The
        // file device can therefore only be chosen afterwards, and needs a second SdxSetDSInit to
        // take effect.
        plat::SetMidiSetting("directx", "capture", "file");
        plat::SetMidiSetting("directx", "capture_file", m_source.c_str());
        ASSERT_TRUE(m_sdx.SdxSetDSInit(m_hWnd)); // the capture device is chosen here
    }
    std::string m_source;
};

TEST_F(SondixRecord, RecordsATemplatesFormatAndLengthFromTheCaptureDevice)
{
    int recording = -7;
    EXPECT_EQ(m_sdx.SdxWaveStateRecord(&recording, 0), TRUE);
    EXPECT_EQ(recording, -7) << "untouched before any recording";
    EXPECT_EQ(m_sdx.SdxWaveStopRecord(), FALSE);
    EXPECT_EQ(m_sdx.SdxGetRecordHWAVE(), nullptr);

    // Five seconds of 22050 Hz 16-bit mono.
    WAVEFORMATEX f = PcmFormat(1, 22050, 16);
    HWAVE tmpl = CreateWaveImage(&f, 110250);
    ASSERT_EQ(m_sdx.SdxWaveStartRecord(tmpl), TRUE);
    // Freeing the template during the recording is allowed because the library records into a
    // copy.
    FreeImage(tmpl);
    m_sdx.SdxWaveStateRecord(&recording, 0);
    EXPECT_EQ(recording, 1);
    // The template lasts 110250 / 22050 = 5 seconds; the checks at 4990 and 5010 ms sit on either
    // side of its end.
    Run(4990);
    m_sdx.SdxWaveStateRecord(&recording, 0);
    EXPECT_EQ(recording, 1);
    Run(20);
    m_sdx.SdxWaveStateRecord(&recording, 0);
    EXPECT_EQ(recording, 0) << "the buffer stops by itself when full";

    ASSERT_EQ(m_sdx.SdxWaveStopRecord(), TRUE);
    HWAVE rec = m_sdx.SdxGetRecordHWAVE();
    ASSERT_NE(rec, nullptr);
    WAVEFORMATEX got{};
    ASSERT_TRUE(GetWaveFormat(rec, &got));
    EXPECT_EQ(std::memcmp(&got, &f, sizeof f), 0);
    EXPECT_EQ(GetWaveDataSize(rec), 110250u * 2);
    EXPECT_EQ(wave::CheckImage(rec), wave::WaveError::None);
    // The file's second of tone, then silence.
    std::vector<BYTE> file = plat::test::ReadFileBytes(m_source);
    wave::CWaveLock lock(rec);
    // The source file has a 44-byte header, followed by 22050 frames of 2 bytes. The other 88200
    // frames of the recording come after the source has ended and must be zero.
    EXPECT_EQ(std::memcmp(lock.Samples(), file.data() + 44, 22050 * 2), 0);
    const BYTE* rest = lock.Samples() + 22050 * 2;
    EXPECT_TRUE(std::all_of(rest, rest + 88200 * 2, [](BYTE b) { return b == 0; }));

    // A second stop without a start records nothing and keeps the image.
    EXPECT_EQ(m_sdx.SdxWaveStopRecord(), FALSE);
    EXPECT_EQ(m_sdx.SdxGetRecordHWAVE(), rec);
}

TEST_F(SondixRecord, StoppingEarlyAndAnOddSizedTemplate)
{
    // 1001 bytes of 16-bit samples: half a frame more than 500 frames.
    WAVEFORMATEX f = PcmFormat(1, 22050, 16);
    // The block is sized by hand, 44 bytes of header and 1001 of data, since CreateWaveImage
    // counts in frames and could not give an odd byte count.
    HWAVE odd = wave::ToWave(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 44 + 1001));
    {
        wave::CWaveLock lock(odd);
        wave::InitWaveTop(lock.Top(), f, 1001);
    }
    ASSERT_EQ(m_sdx.SdxWaveStartRecord(odd), TRUE);
    FreeImage(odd);
    // Only about 220 of the 500 frames pass in 10 ms, yet the recorded image keeps the template's
    // length, cut down to whole frames.
    Run(10);
    ASSERT_EQ(m_sdx.SdxWaveStopRecord(), TRUE);
    HWAVE rec = m_sdx.SdxGetRecordHWAVE();
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(GetWaveDataSize(rec), 1000u) << "whole frames only, nothing past the image";
    EXPECT_EQ(wave::CheckImage(rec), wave::WaveError::None);

    // A start replaces the recording; without a capture object nothing starts.
    plat::test::DirectXFaults faults;
    // Without a capture object SdxSetDSInit still succeeds, so playing stays possible and only the
    // recording calls fail.
    faults.noCaptureCreate = true;
    plat::test::SetDirectXFaults(faults);
    m_sdx.SdxExit();
    ASSERT_TRUE(m_sdx.SdxInit());
    ASSERT_TRUE(m_sdx.SdxSetDSInit(m_hWnd));
    EXPECT_EQ(m_sdx.SdxWaveStartRecord(m_tone), FALSE);
    EXPECT_EQ(m_sdx.SdxWaveStopRecord(), FALSE);
}

// The clock thread sends while the timer drains the queues and the user
// interface replaces note sounds.
TEST_F(SondixSound, ClockThreadAndTimerShareTheQueuesSafely)
{
    m_sdx.SdxSetCallbackDelay(10);
    for (int n = 0; n < 16; n++)
        ASSERT_TRUE(m_sdx.SdxSetWaveHandle(n, m_tone));
    std::atomic<bool> stop{false};
    std::atomic<int> sends{0};
    std::thread clock([&] {
        for (int i = 0; !stop; i++) {
            m_sdx.SdxWaveMidiOut(NoteOn(i % 16));
            // No port is open in this test, so the call covers the path that packs a message and
            // sends it nowhere.
            m_sdx.SdxMidiOut(NoteOn(i % 16));
            if (i % 50 == 0)
                m_sdx.SdxWaveMidiOut(0x7BB0);
            sends++;
        }
    });
    // A loaded machine can starve the clock thread for a while: the rounds
    // go on until it has sent enough, within a generous bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // At least 200 rounds run, and more follow until the clock thread has sent 1000 times, unless
    // the deadline ends the loop first.
    for (int round = 0; round < 200 || sends < 1000; round++) {
        Run(5);
        // Every third round clears a note and the others give it a new sound, so buffers go away
        // while the other thread may be starting them.
        m_sdx.SdxSetWaveHandle(round % 16, round % 3 ? m_tone : nullptr);
        // The delay alternates between 0 and 10 ms every 20 rounds, so notes are played at once by
        // the clock thread for a while and then by the timer from the queue.
        if (round % 20 == 0)
            m_sdx.SdxSetCallbackDelay(round % 40 ? 10 : 0);
        if (std::chrono::steady_clock::now() > deadline)
            break;
    }
    // The thread has to be joined before the test returns, as destroying a running std::thread
    // ends the process. An ASSERT that returns between its start and this point would skip the
    // join.
    stop = true;
    clock.join();
    EXPECT_GE(sends, 1000);
    // The bound is 16 notes with 8 buffers each, 128 in all, however the threads interleave.
    EXPECT_LE(Playing(), 16 * 8);
}
