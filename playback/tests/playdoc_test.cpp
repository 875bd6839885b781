// The playback document through the MIDI manager over capture devices on the
// test clock: the packets it builds with their locations, the play tables,
// start, stop, rewind and resume, the immediate messages and the errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "midimgr/vmi.h"
#include "plat/encoding.h"
#include "plat/memory.h"
#include "plat/mmsystem.h"
#include "plat/msgbox.h"
#include "plat/root.h"
#include "plat/time.h"
#include "playback/polvane.h"
#include "playback/qo_performer.h"
#include "playback/qo_playdoc.h"
#include "capture_midi.h"
#include "play_score.h"
#include "score/quelmo_header.h"
#include "score/quelmo_measure.h"

namespace {

// The symbol kind the tests use for a quarter note. Times are written in ticks of 96 to the
// quarter, so a 4/4 measure is 384 ticks, and at the default tempo of 500000 microseconds a
// quarter lasts 500 ms. The expected ticks and milliseconds in the tests rest on these figures.
constexpr int kQuarter = 4;
constexpr int kWidth = qo::test::kPlayWidth;

// One page, one system of parts with 4/4 measures numbered from 1; part t
// plays on channel t.
struct PlayDoc : CQoPlayDoc {
    PlayDoc(int nParts, int nMeasures)
    {
        qo::test::LayOutOneSystem(*this, nParts, nMeasures);
        // BuildPlayData answers 1 and keeps what it has when it takes the score for unchanged, so
        // the finished layout is marked as a change here.
        SetScoreChanged(TRUE);
    }
    // A note of the kind on the staff step (G clef: 0 the bottom line, E).
    int Note(int t, int m, int nKind, int nStart, int nEnd, int nStep, int x)
    {
        // The count before the insertion is the index of the new symbol, which therefore goes to
        // the end of the measure. Callers add notes in the order of time, and later checks use the
        // answered index as the symbol's place.
        const int i = GetSymbolCount(0, 0, t, m);
        InsertSymbol(0, 0, t, m, i);
        SetSymbolKind(0, 0, t, m, i, WORD(nKind));
        SetSymbolOption(0, 0, t, m, i, 0, BYTE(FindFreeSymbolId(0, 0, t, m)));
        // Steps below the staff are negative and are stored as a byte: step -2, the C below the
        // bottom line, goes in as 0xFE and still comes out as key 60.
        SetSymbolOption(0, 0, t, m, i, 1, BYTE(nStep));
        SetSymbolPosition(0, 0, t, m, i, 0, x, 0);
        SetSymbolTime(0, 0, t, m, i, 0, WORD(nStart));
        SetSymbolTime(0, 0, t, m, i, 1, WORD(nEnd));
        // Without this mark a note added after a build would not be picked up. The idle test also
        // relies on it to restart the waiting time.
        SetScoreChanged(TRUE);
        return i;
    }
    // Generates the packets again from the sequence as it stands (a test
    // edits the built sequence first).
    void Regenerate()
    {
        // The old objects go first, then the new ones are made and both the offsets and the
        // generator are set back before the first step. A failed ASSERT here leaves only this
        // helper; the calling test goes on after it.
        DeleteMidiObjects();
        ASSERT_TRUE(CreateMidiObjects());
        ResetMeasureOffsets();
        ResetGenerator();
        // GenerateStep answers 1 for the finishing step as well as for the ones before it, so the
        // end is read from m_nLastGenResult. The bound keeps a generator that never finishes from
        // hanging the test.
        for (int n = 0; n < 100000; ++n) {
            ASSERT_EQ(GenerateStep(), 1);
            if (m_nLastGenResult == kGenFinished)
                break;
        }
        ASSERT_TRUE(FinishBuild());
    }
    using CQoPlayDoc::GenerateStep;
};

// A packet read back from an object: its head bits, delta, first event (the
// second dword of a long packet in value) and caller block.
struct Pk {
    DWORD bits, delta, event, value;
    tagPLAY_LOCATION loc;
};

// Reads an object from its start, one packet per call, until the manager has no more to give. It
// moves the object's own read position, so it rewinds before and after; a later reader or a start
// of play then finds the object at its beginning.
std::vector<Pk> Packets(void* pObj)
{
    std::vector<Pk> v;
    vmiMidiRew(pObj);
    UINT kind = 0, grow = 0;
    tagMIDI_DATAPACK* p = nullptr;
    void* g = nullptr;
    DWORD count = 0;
    while (_vmiMidiGetEditData(pObj, &kind, &p, &grow, &g, &count, 1) != 0) {
        // Cleared for each packet, so a packet without a caller block shows a location of type 0,
        // which none of the checks for types 1 and 3 can take for a real place.
        Pk k{};
        _vmiMidiGetPacketData(pObj, p, &k.bits, &k.delta, &k.event, nullptr, nullptr, nullptr, nullptr);
        // For a long packet the data is fetched by dword index: dword 0 replaces the event read
        // above and dword 1 goes to value. A tempo packet thus gives 0x51FF and 500000.
        if (k.bits & MDP_LONG) {
            _vmiMidiGetExPacketData(pObj, p, 0, &k.event, nullptr, nullptr, nullptr, nullptr);
            _vmiMidiGetExPacketData(pObj, p, 1, &k.value, nullptr, nullptr, nullptr, nullptr);
        }
        // The size is compared before copying, since a block of another length would not fit the
        // location structure.
        if (g && grow == sizeof k.loc)
            std::memcpy(&k.loc, g, sizeof k.loc);
        v.push_back(k);
    }
    vmiMidiRew(pObj);
    return v;
}

// The note packets (0x8n, 0x9n) with their absolute ticks.
struct Note {
    // The tick counts from the start of the object, and mark tells whether step play stops at the
    // packet.
    long tick;
    int status, key, velocity;
    bool mark;
    bool operator==(const Note&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Note& n)
{
    return os << "{" << n.tick << " " << std::hex << n.status << std::dec << " " << n.key << " " << n.velocity
              << (n.mark ? " mark" : "") << "}";
}

// Filters the note packets out of Packets. A short event holds the status in its low byte, then
// key and velocity: 0x583C90 is status 0x90, key 60, velocity 88.
std::vector<Note> Notes(void* pObj)
{
    std::vector<Note> v;
    long t = 0;
    for (const Pk& k : Packets(pObj)) {
        // The delta is added before the filter, because the packets left out carry time too;
        // skipping theirs would move the later notes forward.
        t += long(k.delta);
        const int s = int(k.event & 0xFF);
        if (!(k.bits & MDP_LONG) && s >= 0x80 && s < 0xA0)
            v.push_back({t, s, int((k.event >> 8) & 0xFF), int((k.event >> 16) & 0xFF), (k.bits & MDP_STEPSTOP) != 0});
    }
    return v;
}

// The boxes hold CP932 text; converting it lets the tests compare with the UTF-8 literals written
// here.
std::vector<std::string> Boxes()
{
    std::vector<std::string> v;
    for (const auto& b : plat::test::MessageBoxes())
        v.push_back(plat::Cp932ToUtf8(b.text));
    return v;
}

// Takes the short messages of a port in the order they went out, as packed words with the status
// lowest. Exclusive messages are not among them; LongSent collects those.
std::vector<DWORD> Sent(UINT nDevice = 0)
{
    std::vector<DWORD> v;
    for (const auto& e : plat::test::CaptureEvents(nDevice))
        if (e.kind == plat::test::CaptureEvent::shortMsg)
            v.push_back(e.msg);
    return v;
}

class PlayDocTest : public testing::Test {
protected:
    // An ASSERT that fails inside the loader leaves just the loader. The wrapper makes it a fatal
    // failure of SetUp too, and then the test body is not run.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(qo::test::LoadCaptureMidiManager()); }
    void TearDown() override { qo::test::UnloadCaptureMidiManager(); }
    static void Run(DWORD ms) { qo::test::RunMidiClock(ms); }
};

// C D E F in quarter notes (the first n of them).
void FourQuarters(PlayDoc& doc, int t = 0, int m = 0, int n = 4)
{
    // Steps k - 2 give -2, -1, 0 and 1, which are the keys 60, 62, 64 and 65. With n = 3 the notes
    // end at tick 288 and fill a 3/4 measure exactly.
    for (int k = 0; k < n; ++k)
        doc.Note(t, m, kQuarter, 96 * k, 96 * k + 96, k - 2, 40 + 100 * k);
}

TEST_F(PlayDocTest, MeasuresBecomePacketsWithTheirLocations)
{
    PlayDoc doc(1, 2);
    FourQuarters(doc);
    ASSERT_TRUE(doc.ConnectOutDevice(0, TRUE));
    // The answer 3 tells that a build was run, not that it succeeded: the builds that run out of
    // memory in a later test answer 3 as well. That is why the message boxes are checked next.
    ASSERT_EQ(doc.BuildPlayData(), 3);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(doc.BuildPlayData(), 1) << "unchanged: current";
    ASSERT_EQ(doc.GetBlockCount(), 2);

    const std::vector<Pk> pk = Packets(doc.GetMainObject());
    ASSERT_GE(pk.size(), 4u);
    // The measure start: a sync-marked long packet that the manager reads as
    // tempo, with the measure's place.
    EXPECT_EQ(pk[0].bits, MDP_LONG | MDP_SYNC);
    // Read from the low byte up this is FF 51, the tempo event of standard MIDI files. Its value
    // is in microseconds per quarter note, so 500000 is 120 quarters a minute.
    EXPECT_EQ(pk[0].event, 0x000051FFu);
    EXPECT_EQ(pk[0].value, 500000u);
    EXPECT_EQ(pk[0].loc.byType, 3);
    EXPECT_EQ(pk[0].loc.nLocation[0], 0);
    EXPECT_EQ(pk[0].loc.nLocation[2], 0);
    // The measure location, then the first note with its symbol.
    EXPECT_EQ(pk[1].event & 0xFFFFFF, 18u);
    EXPECT_EQ(pk[1].loc.byType, 1);
    EXPECT_EQ(pk[1].loc.byFlag, 1);
    // The fifth place is the symbol's index in its measure. A value of -1 marks a packet that
    // belongs to the measure as a whole, and the follower in the next test uses this to skip it.
    EXPECT_EQ(pk[1].loc.nLocation[4], -1);
    EXPECT_EQ(pk[2].event, 0x583C90u);
    EXPECT_EQ(pk[2].bits, MDP_STEPSTOP);
    const int32_t note0[5] = {0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(pk[2].loc.nLocation, note0, sizeof note0), 0);
    EXPECT_EQ(pk[2].loc.byFlag, 1);

    const std::vector<Note> notes = Notes(doc.GetMainObject());
    // A quarter note sounds for 86 of its 96 ticks, so note k starts at 96k and ends at 96k + 86.
    // Only the note-ons carry the step mark; the note-offs pass without stopping step play.
    const std::vector<Note> expected = {
        {0, 0x90, 60, 88, true},   {86, 0x80, 60, 0, false},  {96, 0x90, 62, 88, true},
        {182, 0x80, 62, 0, false}, {192, 0x90, 64, 88, true}, {278, 0x80, 64, 0, false},
        {288, 0x90, 65, 88, true}, {374, 0x80, 65, 0, false},
    };
    EXPECT_EQ(notes, expected);
    // Each block ends at its played length: the second measure starts at 384.
    long t = 0, starts = 0;
    std::vector<long> at;
    for (const Pk& k : pk) {
        t += long(k.delta);
        if (k.bits & MDP_SYNC)
            at.push_back(t), ++starts;
    }
    EXPECT_EQ(at, (std::vector<long>{0, 384}));
    // The second measure holds no notes, yet it still takes the time that the sequence gives its
    // block, so the deltas add up to 384 plus that length.
    EXPECT_EQ(vmiMidiGetDeltatimeSum(doc.GetMainObject()), 384u + doc.GetSequence()->GetBlockLength(0, 1));
    EXPECT_EQ(doc.GetMainFirstPacket(0), 0u);
    // The packet ranges of neighbouring blocks meet without a gap. A play table can therefore
    // cover several blocks in a row with one section, from the first packet of one to the last
    // packet of another.
    EXPECT_EQ(doc.GetMainLastPacket(0) + 1, doc.GetMainFirstPacket(1));
}

// The play view's part: every packet played since the last notice, with the
// time it was read and its location.
struct Follower {
    void* obj = nullptr;
    std::vector<std::pair<DWORD, tagPLAY_LOCATION>> read;
};
// The window procedure has no other way to the test's follower, which lives on the test's stack.
// The pointer must be cleared before that follower goes out of scope.
Follower* g_follower = nullptr;

LRESULT CALLBACK FollowerProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // A notice names its object in lParam. Notices of other objects, and any that come while no
    // follower is set, go to the default handling, so their packets are not mixed into the record.
    if (uMsg != WM_VMI_OBJNOTIFY || !g_follower || lParam != LPARAM(g_follower->obj))
        return DefWindowProc(hWnd, uMsg, wParam, lParam);
    UINT kind = 0, grow = 0;
    tagMIDI_DATAPACK* p = nullptr;
    void* g = nullptr;
    DWORD count = 0;
    // One notice can stand for several packets, so the loop reads until none is left. The time
    // stored is the time of reading, not a time taken from the packet.
    while (_vmiMidiGetAfterData(g_follower->obj, &kind, &p, &grow, &g, &count, 1) != 0) {
        tagPLAY_LOCATION loc{};
        if (g && grow == sizeof loc)
            vmiMidiGetMeMem(&loc, g, sizeof loc);
        g_follower->read.push_back({timeGetTime(), loc});
    }
    return 0;
}

// The window is never shown. It exists to give SetPostWindow a target for the notices, and the
// test that asks for it destroys it.
HWND FollowerWindow()
{
    WNDCLASS wc{};
    wc.lpfnWndProc = FollowerProc;
    wc.lpszClassName = "PlayDocFollower";
    RegisterClass(&wc);
    return CreateWindowEx(0, "PlayDocFollower", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// Note-ons sent to the capture device, with their times from the start.
std::vector<std::pair<DWORD, DWORD>> NoteOnsSent(DWORD dwStart)
{
    // A note-on of velocity 0 means a note-off in MIDI and is left out, so the count is the number
    // of notes that really begin to sound. Times are relative to dwStart.
    std::vector<std::pair<DWORD, DWORD>> v;
    for (const auto& e : plat::test::CaptureEvents(0))
        if (e.kind == plat::test::CaptureEvent::shortMsg && (e.msg & 0xF0) == 0x90 && (e.msg >> 16) != 0)
            v.push_back({e.timeMs - dwStart, e.msg});
    return v;
}

TEST_F(PlayDocTest, PlaysStopsResumesAndRewinds)
{
    PlayDoc doc(1, 1);
    FourQuarters(doc);
    HWND hWnd = FollowerWindow();
    doc.SetPostWindow(hWnd);
    ASSERT_TRUE(doc.ConnectOutDevice(0, TRUE));
    Follower follower;
    g_follower = &follower;

    const DWORD start = timeGetTime();
    ASSERT_TRUE(doc.StartPlay(0, 0));
    // StartPlay builds the packets itself when the score has changed, and no build came before it
    // here. The main object therefore exists only from this point, and the follower can be told of
    // it no earlier.
    follower.obj = doc.GetMainObject();
    EXPECT_EQ(doc.GetPlayStatus(), 1u);
    // A quarter note is 500 ms at the default tempo.
    Run(1100);
    std::vector<std::pair<DWORD, DWORD>> on = NoteOnsSent(start);
    // The 1100 ms take in the notes due at 0, 500 and 1000 ms; the fourth is due at 1500.
    ASSERT_EQ(on.size(), 3u);
    const DWORD keys[3] = {60, 62, 64};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(double(on[size_t(k)].first), 500.0 * k, 10.0) << k;
        // The shift binds tighter than the OR, so key 60 gives 0x583C90: velocity 88, key 60,
        // note-on on channel 0.
        EXPECT_EQ(on[size_t(k)].second, 0x580090u | keys[k] << 8) << k;
    }
    // The view follows the notes by their symbols.
    std::vector<int> symbols;
    for (const auto& [t, loc] : follower.read)
        if (loc.byType == 1 && loc.byFlag == 1 && loc.nLocation[4] >= 0)
            symbols.push_back(loc.nLocation[4]);
    EXPECT_EQ(symbols, (std::vector<int>{0, 1, 2}));

    doc.StopPlay();
    EXPECT_EQ(doc.GetPlayStatus(), 3u) << "paused";
    Run(1000);
    EXPECT_EQ(NoteOnsSent(start).size(), 3u) << "nothing plays while stopped";
    // Play stopped at 1100 ms and goes on from there. Another 600 ms reach 1700 and pass the
    // fourth note at 1500; the 1000 ms after that pass the end of the measure at 2000.
    doc.ResumePlay();
    Run(600);
    on = NoteOnsSent(start);
    ASSERT_EQ(on.size(), 4u);
    EXPECT_EQ(on[3].second, 0x584190u);
    Run(1000);
    EXPECT_EQ(doc.GetPlayStatus(), GOS_ENDED);

    // Rewinding resets the controllers and notes and plays from the start.
    plat::test::ClearCaptureEvents(0);
    doc.RewindPlay(TRUE);
    const std::vector<DWORD> sent = Sent();
    // Three messages for each of 16 channels make 48. The first 32 are pairs, controller 121
    // (reset all controllers) and controller 64 (sustain pedal) with value 0, channel by channel;
    // the last 16 are controller 123, all notes off, from channel 0 to 15.
    ASSERT_EQ(sent.size(), 48u);
    EXPECT_EQ(sent[0], 0x79B0u);
    EXPECT_EQ(sent[1], 0x40B0u);
    EXPECT_EQ(sent[32], 0x7BB0u);
    EXPECT_EQ(sent[47], 0x7BBFu);
    const DWORD again = timeGetTime();
    ASSERT_TRUE(doc.StartPlay(0, 0));
    Run(100);
    on = NoteOnsSent(again);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].second, 0x583C90u);

    doc.StopPlay();
    // The follower is detached before the window goes, so messages sent while it is being
    // destroyed find no follower to write to.
    g_follower = nullptr;
    DestroyWindow(hWnd);
}

TEST_F(PlayDocTest, ChordsAndRestsOneStepMarkPerTime)
{
    PlayDoc doc(1, 1);
    for (int tick : {0, 96})
        for (int step : {-2, 0, 2})
            doc.Note(0, 0, kQuarter, tick, tick + 96, step, 40 + tick);
    doc.Note(0, 0, 17, 192, 288, 4, 300); // a quarter rest
    ASSERT_EQ(doc.BuildPlayData(), 3);
    const std::vector<Note> notes = Notes(doc.GetMainObject());
    std::vector<Note> ons;
    for (const Note& n : notes)
        if (n.status == 0x90)
            ons.push_back(n);
    ASSERT_EQ(ons.size(), 6u);
    // Indexes 0 and 3 open the two chords of three notes. With a mark on every note, step play
    // would need three steps to get through one chord.
    for (size_t i = 0; i < ons.size(); ++i)
        EXPECT_EQ(ons[i].mark, i % 3 == 0) << "only the first note of a chord stops step play: " << i;
    // The rest is a packet of status 0 that carries its place.
    long t = 0;
    bool bRest = false;
    for (const Pk& k : Packets(doc.GetMainObject())) {
        t += long(k.delta);
        // The rest was added after six notes, so its symbol index is 6, and it stands at tick 192
        // where the second chord ends. Its status of 0 makes no sound, but a view can still follow
        // it.
        if (t == 192 && (k.event & 0xFF) == 0 && k.loc.byType == 1 && k.loc.byFlag == 1 && k.loc.nLocation[4] == 6)
            bRest = true;
    }
    EXPECT_TRUE(bRest);
}

// The first note-on of each part as it goes out.
std::vector<DWORD> FirstNoteOns(void* pObj)
{
    // Collects every note-on of the object in playing order and packs it as status, key and
    // velocity again, without regard to the part. A shift by 16 gives a caller the velocity alone.
    std::vector<DWORD> v;
    for (const Note& n : Notes(pObj))
        if (n.status >= 0x90)
            v.push_back(DWORD(n.status) | DWORD(n.key) << 8 | DWORD(n.velocity) << 16);
    return v;
}

TEST_F(PlayDocTest, TheRhythmChannelSwapsWithChannelNine)
{
    PlayDoc doc(2, 1);
    doc.SetPartChannel(0, 0, 0, 9);
    doc.SetPartChannel(0, 0, 1, 10);
    doc.Note(0, 0, kQuarter, 0, 96, 0, 40);
    doc.Note(1, 0, kQuarter, 96, 192, 0, 140);
    // Channels count from 0, so 9 is the one General MIDI keeps for percussion. The exchange works
    // both ways: the part on 9 goes out on 10 (0x9A) and the part on 10 goes out on 9 (0x99), so
    // the two never share a channel.
    doc.SetRhythmChannel(10);
    ASSERT_EQ(doc.BuildPlayData(), 3);
    const std::vector<Note> notes = Notes(doc.GetMainObject());
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0].status, 0x9A);
    EXPECT_EQ(notes[1].status, 0x8A);
    EXPECT_EQ(notes[2].status, 0x99);
    EXPECT_EQ(notes[3].status, 0x89);
}

TEST_F(PlayDocTest, ExpressionFoldsIntoVelocitiesOfDecayingPrograms)
{
    struct Case {
        int program;
        bool folded;
    };
    // Program 0 counts as one whose tone decays, and its expression is worked into the velocities.
    // Program 48 counts as sustained and must keep both the controller and the velocities as they
    // were.
    for (const Case c : {Case{0, true}, Case{48, false}}) {
        SCOPED_TRACE(c.program);
        PlayDoc doc(1, 1);
        doc.SetPartProgram(0, 0, 0, BYTE(c.program));
        FourQuarters(doc);
        ASSERT_EQ(doc.BuildPlayData(), 3);
        // Expression 64 at the start of the measure, notes of velocity 100.
        CPolvane& seq = *doc.GetSequence();
        // Track 1 holds the steps of the only part. Setting its velocities to 100 makes the scaled
        // result easy to work out by hand.
        for (int i = 0; i < seq.GetStepCount(1, 0); ++i)
            if ((seq.GetStepStatus(1, 0, i) & 0xF0) == 0x90)
                seq.SetStepData2(1, 0, i, 100);
        const int i = seq.InsertStep(1, 0, 0);
        seq.SetStepStatus(1, 0, i, 0xB0);
        seq.SetStepData1(1, 0, i, 11);
        seq.SetStepData2(1, 0, i, 64);
        // The edits are in the built sequence, not in the score. BuildPlayData would find the
        // score unchanged and answer 1 without making new packets, so the packets are generated
        // again directly.
        doc.Regenerate();
        int nExpression = 0;
        for (const Pk& k : Packets(doc.GetMainObject()))
            if ((k.event & 0xFFFF) == 0x0BB0)
                ++nExpression;
        EXPECT_EQ(nExpression, c.folded ? 0 : 1);
        // The controller follows the note at its tick.
        const std::vector<DWORD> ons = FirstNoteOns(doc.GetMainObject());
        ASSERT_EQ(ons.size(), 4u);
        // The first note keeps 100 because the controller takes effect after it. For the notes
        // that follow, 100 * 64 / 127 is 50.4, which is cut to 50.
        EXPECT_EQ(ons[0] >> 16, 100u);
        for (size_t k = 1; k < ons.size(); ++k)
            EXPECT_EQ(ons[k] >> 16, c.folded ? 50u : 100u) << k;
    }
}

TEST_F(PlayDocTest, ClickMeasuresFollowTheMeter)
{
    PlayDoc doc(1, 2);
    const BYTE waltz[2] = {3, 4};
    for (int m = 0; m < 2; ++m) {
        doc.SetMeasureTimeSignature(0, 0, 0, m, waltz);
        FourQuarters(doc, 0, m, 3);
    }
    doc.SetMetronome(TRUE);
    ASSERT_EQ(doc.BuildPlayData(), 3);
    // Three quarters of 96 ticks make 288. An index past the last measure answers 0 instead of
    // failing.
    EXPECT_EQ(doc.GetClickMeasureLength(0), 288u);
    EXPECT_EQ(doc.GetClickMeasureLength(2), 0u);
    const std::vector<Note> clicks = Notes(doc.GetClickObject());
    // Three beats in each of two measures, with a note-on and a note-off per beat, make 12. The
    // first beat uses key 67 at velocity 127, the others key 68 at 100. Each click lasts the whole
    // beat, and at a shared tick the note-off comes before the next note-on.
    ASSERT_EQ(clicks.size(), 12u);
    const std::vector<Note> first(clicks.begin(), clicks.begin() + 6);
    EXPECT_EQ(first, (std::vector<Note>{{0, 0x99, 67, 127, false},
                                        {96, 0x89, 67, 0, false},
                                        {96, 0x99, 68, 100, false},
                                        {192, 0x89, 68, 0, false},
                                        {192, 0x99, 68, 100, false},
                                        {288, 0x89, 68, 0, false}}));
    EXPECT_EQ(clicks[6].tick, 288);

    // With a count-in the click plays the first measure once more first,
    // then starts the main object through its transport mark.
    doc.SetCountInMeasures(1);
    ASSERT_TRUE(doc.BuildPlayTable());
    void* click = doc.GetClickObject();
    // Entry 0 is the count-in and entry 2 the real pass. Both start at the same packet (a equals
    // c), but the real pass covers both measures and so ends later (b below d). Entry 1 between
    // them is a single packet, the mark that starts the main object.
    ASSERT_EQ(vmiMidiPtTblGetSize(click), 4u);
    DWORD a = 0, b = 0, c = 0, d = 0;
    vmiMidiPtTblGetAt(click, 0, &a, &b);
    vmiMidiPtTblGetAt(click, 2, &c, &d);
    EXPECT_EQ(a, c);
    EXPECT_LT(b, d);
    vmiMidiPtTblGetAt(click, 1, &a, &b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(vmiMidiPtTblGetSize(doc.GetMainObject()), 3u) << "mark, the measures, the end";

    // By the meter of each measure when the click does not follow the
    // played length.
    const BYTE common[2] = {4, 4};
    // The meter now says 4 * 96 = 384 ticks while the notes still fill just 288, so a click length
    // of 384 has to come from the meter. The second measure stays in 3/4 and keeps 288.
    doc.SetMeasureTimeSignature(0, 0, 0, 0, common);
    doc.SetClickUsesMeasureLength(FALSE);
    ASSERT_EQ(doc.BuildPlayData(), 3);
    EXPECT_EQ(doc.GetClickMeasureLength(0), 384u);
    EXPECT_EQ(doc.GetClickMeasureLength(1), 288u);
}

TEST_F(PlayDocTest, PlayTablesStartAndRangeChecks)
{
    PlayDoc doc(1, 3);
    FourQuarters(doc, 0, 0);
    FourQuarters(doc, 0, 1);
    FourQuarters(doc, 0, 2);
    ASSERT_EQ(doc.BuildPlayData(), 3);
    void* main = doc.GetMainObject();
    DWORD a = 0, b = 0;
    // From the second measure to the end.
    ASSERT_TRUE(doc.SetStartMeasure(1));
    // A negative start is refused and the start set before it stays in force: the table built next
    // still begins at measure 1.
    EXPECT_FALSE(doc.SetStartMeasure(-1));
    ASSERT_TRUE(doc.BuildPlayTable());
    ASSERT_EQ(vmiMidiPtTblGetSize(main), 2u);
    vmiMidiPtTblGetAt(main, 0, &a, &b);
    EXPECT_EQ(a, doc.GetMainFirstPacket(1));
    EXPECT_EQ(b, doc.GetMainLastPacket(2));
    // A start beyond the last block starts at the first.
    ASSERT_TRUE(doc.SetStartMeasure(7));
    ASSERT_TRUE(doc.BuildPlayTable());
    EXPECT_EQ(doc.GetStartMeasure(), 0);
    vmiMidiPtTblGetAt(main, 0, &a, &b);
    EXPECT_EQ(a, doc.GetMainFirstPacket(0));
    // A range: the second measure only.
    doc.SetPlayFlags(CQoPlayDoc::kPlayRange);
    // Both ends of the range are included and count from 0, so (1, 1) is one measure.
    doc.SetPlayRange(1, 1);
    ASSERT_TRUE(doc.BuildPlayTable());
    vmiMidiPtTblGetAt(main, 0, &a, &b);
    EXPECT_EQ(a, doc.GetMainFirstPacket(1));
    EXPECT_EQ(b, doc.GetMainLastPacket(1));
    // A range whose first measure is not played: only the end packets.
    doc.SetPlayRange(5, -1);
    EXPECT_FALSE(doc.BuildPlayTable());
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"指定した場所に演奏テーブルがありません"}));
    EXPECT_EQ(vmiMidiPtTblGetSize(main), 1u);
    doc.SetPlayFlags(0);
}

TEST_F(PlayDocTest, FailedBuildsShowTheirMessageAndBuildAgainNextTime)
{
    PlayDoc doc(1, 2);
    FourQuarters(doc);
    // The argument picks the allocation that fails, and 0 turns the failures off again. They are
    // turned off right after the build, before the results are looked at.
    plat::FailAllocationAfter(1);
    EXPECT_EQ(doc.BuildPlayData(), 3);
    plat::FailAllocationAfter(0);
    const std::vector<std::string> boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "ＭＩＤＩデータ作成でエラーがありました。");
    EXPECT_EQ(doc.GetMainObject(), nullptr);
    // The score stays marked as changed after a failed build. This is what makes the next
    // BuildPlayData try again without any new edit.
    EXPECT_TRUE(doc.IsScoreChanged());
    plat::test::ClearMessageBoxes();
    EXPECT_EQ(doc.BuildPlayData(), 3);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_NE(doc.GetMainObject(), nullptr);
    EXPECT_EQ(Notes(doc.GetMainObject()).size(), 8u);

    // Out of memory at any allocation of a build: the build fails with its
    // message and nothing half-built is left, or it succeeds whole.
    bool bFailed = false;
    // Moves the failure one allocation further on each round, with a new document each time so
    // that nothing is carried over from the round before. The bound of 400 ends the search if the
    // build never gets through.
    for (int n = 1; n < 400; ++n) {
        PlayDoc again(1, 2);
        FourQuarters(again);
        plat::test::ClearMessageBoxes();
        plat::FailAllocationAfter(n);
        EXPECT_EQ(again.BuildPlayData(), 3);
        plat::FailAllocationAfter(0);
        const std::vector<std::string> texts = Boxes();
        if (again.GetMainObject() == nullptr) {
            ASSERT_FALSE(texts.empty()) << n;
            EXPECT_NE(std::find(texts.begin(), texts.end(), "ＭＩＤＩデータ作成でエラーがありました。"), texts.end()) << n;
            // Deleting the half-made object does not complain of its play table.
            EXPECT_EQ(std::find(texts.begin(), texts.end(), "演奏テーブルがありません"), texts.end()) << n;
            bFailed = true;
        } else {
            EXPECT_EQ(Notes(again.GetMainObject()).size(), 8u) << n;
            // A whole build without a box, after earlier failures, means that n lies past the last
            // allocation and larger values would repeat the same case. If the first build succeeds
            // at once, the loop also ends, and the check after it reports that no failure was ever
            // met.
            if (!bFailed || texts.empty())
                break;
        }
    }
    EXPECT_TRUE(bFailed);

    // A score without measures has nothing to play.
    PlayDoc empty(1, 0);
    plat::test::ClearMessageBoxes();
    EXPECT_FALSE(empty.StartPlay(0, 0));
    EXPECT_NE(empty.GetPlayStatus(), 1u);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"指定した場所に演奏テーブルがありません"}));
}

// The exclusive messages a capture device received.
std::vector<std::vector<BYTE>> LongSent(UINT nDevice = 0)
{
    // Keeps each exclusive message as its full bytes, from the leading F0 to the closing F7.
    std::vector<std::vector<BYTE>> v;
    for (const auto& e : plat::test::CaptureEvents(nDevice))
        if (e.kind == plat::test::CaptureEvent::longMsg)
            v.push_back(e.data);
    return v;
}

TEST_F(PlayDocTest, NothingIsSentWithoutAnOutputPort)
{
    PlayDoc doc(1, 1);
    // The GM message is given a wait of 50 ms and the device init has one of its own. On the test
    // clock any such wait would show as a changed time.
    const DWORD t0 = timeGetTime();
    doc.SendGMSystemOn(50);
    doc.SendDeviceInit(TRUE);
    doc.SendPartVolume(0, 100, 10);
    doc.SendAllNotesOff(1, -1);
    doc.PreviewNoteOn(60, 0, 88, 400);
    EXPECT_EQ(timeGetTime(), t0) << "no waits either";
    EXPECT_TRUE(plat::test::CaptureEvents(0).empty());
}

TEST_F(PlayDocTest, ChannelSetUpGoesToThePartsChannels)
{
    PlayDoc doc(3, 1);
    doc.SetPartChannel(0, 0, 0, 9);
    doc.SetPartStaffKind(0, 0, 0, 2); // rhythm
    doc.SetPartStaffKind(0, 0, 1, 4); // accompaniment
    doc.SetPartChannel(0, 0, 2, 3);
    doc.SetPartProgram(0, 0, 2, 48);
    doc.SetRhythmChannel(15);
    ASSERT_TRUE(doc.ConnectOutDevice(0, TRUE));
    EXPECT_TRUE(doc.ConnectOutDevice(0, TRUE)) << "already connected";
    plat::test::ClearCaptureEvents(0);

    struct Case {
        const char* what;
        std::function<void()> send;
        std::vector<DWORD> sent;
    };
    // Low byte first, 0x5A07BF is a controller message on channel 15, controller 7, value 90. Part
    // 0 is set to channel 9 but goes out on 15 because of the exchange with the rhythm channel.
    // The accompaniment uses 9, 12, 13, 14 and 15 instead of its own channel, and the exchange
    // turns these into 15, 12, 13, 14 and 9. A rhythm staff gets neither tuning nor a program, and
    // a part number past the end sends nothing.
    const Case cases[] = {
        {"volume of a part on channel 9", [&] { doc.SendPartVolume(0, 90, 0); }, {0x5A07BF}},
        {"volume of the accompaniment",
         [&] { doc.SendPartVolume(1, 90, 0); },
         {0x5A07BF, 0x5A07BC, 0x5A07BD, 0x5A07BE, 0x5A07B9}},
        {"expression", [&] { doc.SendPartExpression(2, 70, 0); }, {0x460BB3}},
        {"coarse tuning one semitone up", [&] { doc.SendPartCoarseTune(2, 65, 0); }, {0x0065B3, 0x0264B3, 0x0106B3}},
        {"coarse tuning of a rhythm staff", [&] { doc.SendPartCoarseTune(0, 65, 0); }, {}},
        {"no such part", [&] { doc.SendPartVolume(3, 90, 0); }, {}},
        {"programs of every part", [&] { doc.SendAllPartPrograms(); }, {0x00C1, 0x30C3}},
        {"notes off on one channel", [&] { doc.SendAllNotesOff(0, 5); }, {0x7BB5}},
        {"controllers reset on one channel", [&] { doc.SendResetControllers(0, 2); }, {0x79B2, 0x40B2}},
    };
    for (const Case& c : cases) {
        plat::test::ClearCaptureEvents(0);
        c.send();
        EXPECT_EQ(Sent(), c.sent) << c.what;
    }

    // Sustained programs are not folded into velocities.
    EXPECT_EQ(doc.MarkSustainedProgram(2, 48), 3);
    EXPECT_EQ(doc.MarkSustainedProgram(2, 0), 3);
    EXPECT_EQ(doc.MarkSustainedProgram(0, 0), 15) << "the part's output channel";
    EXPECT_EQ(doc.MarkSustainedProgram(7, 0), -1);

    plat::test::ClearCaptureEvents(0);
    const DWORD t0 = timeGetTime();
    doc.SendGMSystemOn(20);
    doc.SetDeviceInitMaker(0x41);
    doc.SendDeviceInit(TRUE);
    // The 20 ms asked for after the GM message leave 2500 ms for the wait after the device init.
    EXPECT_GE(timeGetTime() - t0, 2520u) << "both waits";
    // The first message is the universal GM System On. In the second, the byte after F0 is the
    // maker number set just before.
    EXPECT_EQ(LongSent(), (std::vector<std::vector<BYTE>>{
                              {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
                              {0xF0, 0x41, 0x00, 0x10, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7}}));

    // Emptying the document turns every channel's volume back to 100.
    plat::test::ClearCaptureEvents(0);
    doc.DeleteContents();
    std::vector<DWORD> volumes;
    for (DWORD ch = 0; ch < 16; ++ch)
        volumes.push_back(0x6407B0 | ch);
    EXPECT_EQ(Sent(), volumes);
}

TEST_F(PlayDocTest, PortsConnectAndReportTheirErrors)
{
    PlayDoc doc(1, 1);
    EXPECT_FALSE(doc.ConnectOutDevice(-1, TRUE));
    EXPECT_FALSE(doc.DisconnectOutDevice());
    EXPECT_FALSE(doc.DisconnectOutDeviceIf(1, TRUE));
    // All three calls are refused, but just one box appears, so two of the refusals are told by
    // their return value alone.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"そのデバイスは接続されていません"}));
    plat::test::ClearMessageBoxes();

    // A dead port: the message, and no port.
    plat::test::CaptureFaults dead;
    dead.vanished = true;
    ASSERT_TRUE(plat::test::SetCaptureOutFaults(1, dead));
    EXPECT_FALSE(doc.ConnectOutDevice(1, TRUE));
    EXPECT_EQ(doc.GetOutDevice(), -1);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"出力デバイスの接続ができませんでした"}));
    EXPECT_EQ(plat::test::MessageBoxes()[0].flags & MB_SYSTEMMODAL, MB_SYSTEMMODAL);
    plat::test::ClearMessageBoxes();
    // With the fault taken away the same port connects at once, so the failed attempt must not
    // have left the port marked as in use.
    ASSERT_TRUE(plat::test::SetCaptureOutFaults(1, {}));
    EXPECT_TRUE(doc.ConnectOutDevice(1, TRUE)) << "back again";

    // Built packets move to the port connected later.
    doc.Note(0, 0, kQuarter, 0, 96, 0, 40);
    ASSERT_EQ(doc.BuildPlayData(), 3);
    ASSERT_TRUE(doc.ConnectOutDevice(0, FALSE));
    EXPECT_EQ(doc.GetOutDevice(), 0);
    for (const Pk& k : Packets(doc.GetMainObject())) {
        // The top byte of a short channel message names its port. The packets were built while
        // port 1 was connected, so connecting port 0 has to rewrite them. Long packets and those
        // without a channel status are left out of the check.
        if (!(k.bits & MDP_LONG) && (k.event & 0xFF) >= 0x80 && (k.event & 0xFF) < 0xF0) {
            EXPECT_EQ(k.event >> 24, 0u);
        }
    }
    EXPECT_TRUE(doc.DisconnectOutDeviceIf(0, TRUE));
    // Connects the port that was in use before the disconnect, so no number is given.
    EXPECT_TRUE(doc.ReconnectOutDevice(TRUE));
    EXPECT_EQ(doc.GetOutDevice(), 0);

    // Input ports.
    EXPECT_TRUE(doc.ConnectInDevice(0, TRUE));
    EXPECT_EQ(doc.GetInDevice(), 0);
    EXPECT_TRUE(doc.DisconnectInDevice());
    EXPECT_EQ(doc.GetInDevice(), -1);
    EXPECT_TRUE(doc.ReconnectInDevice(FALSE));
    // This succeeds because ReconnectInDevice brought port 0 back; the call answers TRUE when the
    // given port is the connected one.
    EXPECT_TRUE(doc.DisconnectInDeviceIf(0, FALSE));
    EXPECT_EQ(doc.ConnectAllInDevices(), vmiMidiGetIndevNum());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PlayDocTest, DevicesGroupByTechnology)
{
    CArrayTulv lists[4];
    std::vector<int> numbers[4];
    CQoPlayDoc::GroupOutDevices(lists[0], numbers[0], lists[1], numbers[1], lists[2], numbers[2], lists[3],
                                numbers[3]);
    // Two capture ports (MIDI ports by default) and the mapper.
    EXPECT_EQ(numbers[0], (std::vector<int>{0, 1}));
    EXPECT_TRUE(numbers[1].empty());
    // The first list takes the two capture ports and the second none, so the remaining devices
    // must all be found in the last two lists together.
    EXPECT_EQ(numbers[3].size() + numbers[2].size(), size_t(vmiMidiGetOutdevNum() - 2));
    ASSERT_EQ(lists[0].GetLength(0), 52);
}

TEST_F(PlayDocTest, NotePreviewSoundsOncePerTimerPeriod)
{
    PlayDoc doc(1, 1);
    doc.SetPartProgram(0, 0, 0, 40);
    const int n = doc.Note(0, 0, kQuarter, 0, 96, 0, 40);
    ASSERT_TRUE(doc.ConnectOutDevice(0, TRUE));
    plat::test::ClearCaptureEvents(0);
    doc.PreviewNote(0, 0, 0, 0, n, kQuarter);
    // The part's program, 40 or 0x28, is sent before the note so that it sounds with the right
    // instrument. Step 0 is key 64, or 0x40.
    EXPECT_EQ(Sent(), (std::vector<DWORD>{0x28C0, 0x584090}));
    doc.PreviewNote(0, 0, 0, 0, n, kQuarter);
    EXPECT_EQ(Sent().size(), 2u) << "a second click before the timer plays nothing";
    doc.CheckPreviewNoteOff();
    EXPECT_EQ(Sent().size(), 2u) << "still sounding";
    // The same call sent nothing before the clock moved. After 400 ms the note is over and its
    // note-off goes out with the key and velocity of the note-on.
    plat::test::AdvanceTestClock(400);
    doc.CheckPreviewNoteOff();
    EXPECT_EQ(Sent().back(), 0x584080u);
    // Not a note: nothing.
    plat::test::ClearCaptureEvents(0);
    doc.PreviewNote(0, 0, 0, 0, n, 17);
    EXPECT_TRUE(Sent().empty());
    // A new preview ends the one still sounding.
    doc.PreviewNoteOn(62, 1, 90, 1000);
    doc.CheckPreviewNoteOff();
    // The earlier note of 1000 ms is still sounding, so its note-off (0x5A3E81, key 62 on channel
    // 1) must go out before the new program and note, or it would be left hanging.
    doc.PreviewNote(0, 0, 0, 0, n, kQuarter);
    EXPECT_EQ(Sent(), (std::vector<DWORD>{0x5A3E91, 0x5A3E81, 0x28C0, 0x584090}));

    // A rhythm staff on channel 9: its key through the drum key table, the
    // rhythm channel swapped in, no program change.
    BYTE drums[128];
    for (int k = 0; k < 128; ++k)
        drums[k] = BYTE(k);
    drums[64] = 38;
    doc.SetPartChannel(0, 0, 0, 9);
    doc.SetPartStaffKind(0, 0, 0, 2);
    doc.SetDrumKeyMap(drums);
    doc.EnableDrumKeyMap(TRUE);
    doc.SetRhythmChannel(15);
    // A call from the timer lets the next click through even while the last note still sounds;
    // without it PreviewNote would stay silent, as the second click above did.
    doc.CheckPreviewNoteOff();
    plat::test::ClearCaptureEvents(0);
    int nProgram = 0, nKey = 0;
    ASSERT_TRUE(doc.GetPerformer()->GetNotePitch(0, 0, 0, 0, n, nProgram, nKey, TRUE));
    drums[nKey] = 38;
    doc.PreviewNote(0, 0, 0, 0, n, kQuarter);
    // The first message ends the previous note on channel 0, where it was started, although the
    // part has moved to channel 9 since. The new note has the mapped key 38 (0x26) on channel 15.
    EXPECT_EQ(Sent(), (std::vector<DWORD>{0x584080, 0x58269F}));
}

TEST_F(PlayDocTest, TheMetronomeCountsInAndStartsTheMusic)
{
    PlayDoc doc(1, 1);
    FourQuarters(doc);
    ASSERT_TRUE(doc.ConnectOutDevice(0, TRUE));
    doc.SetMetronome(TRUE);
    doc.SetCountInMeasures(1);
    const DWORD start = timeGetTime();
    ASSERT_TRUE(doc.StartPlay(0, 0));
    EXPECT_EQ(doc.GetStartedObject(), doc.GetClickObject());
    // One measure of count-in and one of music take 2000 ms each, so 4500 ms run past the end of
    // both.
    Run(4500);
    std::vector<std::pair<DWORD, DWORD>> clicks, notes;
    // The click plays on channel 9 and the only part on channel 0, so the channel is enough to
    // tell them apart.
    for (const auto& [t, msg] : NoteOnsSent(start))
        ((msg & 0x0F) == 9 ? clicks : notes).push_back({t, msg});
    // Four clicks of count-in, then four with the music.
    ASSERT_EQ(clicks.size(), 8u);
    EXPECT_EQ(clicks[0].second, 0x7F4399u);
    EXPECT_EQ(clicks[1].second, 0x644499u);
    EXPECT_EQ(clicks[4].second, 0x7F4399u);
    ASSERT_EQ(notes.size(), 4u);
    // Click 4 + k falls on the same beat as note k. Comparing the two shows that the main object,
    // which is started by the click, keeps time with it.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(double(notes[size_t(k)].first), double(clicks[size_t(4 + k)].first), 10.0) << k;
    EXPECT_NEAR(double(notes[0].first), 2000.0, 15.0);
    EXPECT_EQ(doc.GetPlayStatus(), GOS_ENDED);
}

// The step-log private data of the main object's packets: (head, velocity).
std::vector<std::pair<DWORD, int>> StepData(void* pObj)
{
    // Reads the head and recorded velocity kept beside each packet for step play. It moves the
    // object's read position like Packets does, and so rewinds at both ends.
    std::vector<std::pair<DWORD, int>> v;
    vmiMidiRew(pObj);
    UINT kind = 0;
    tagMIDI_DATAPACK* p = nullptr;
    DWORD count = 0;
    while (_vmiMidiGetEditData(pObj, &kind, &p, nullptr, nullptr, &count, 1) != 0) {
        tagPRIVATE_VARIETY1 d{};
        _vmiMidiGetVarietyData(pObj, VMI_VARIETY_STEP, p, &d, sizeof d);
        v.push_back({d.dwRecHead, d.bRecVelocity});
    }
    vmiMidiRew(pObj);
    return v;
}

TEST_F(PlayDocTest, TheStepLogIsSavedWithTheScoreAndAppliedToItsPackets)
{
    const std::string path = plat::GetPlatformRoot() + "/log.qdf";
    {
        PlayDoc doc(1, 1);
        FourQuarters(doc);
        ASSERT_EQ(doc.BuildPlayData(), 3);
        doc.SaveStepLog();
        CQuelmoHeader& h = *doc.GetHeader();
        // The log is kept as application data in the document's header, and this is how it gets
        // into the saved file and back.
        ASSERT_EQ(h.m_arAppData.GetSize(), 1);
        const CQuelmoAppData& log = *h.m_arAppData[0];
        EXPECT_STREQ(log.m_szName, "PLAY_STEPLOG");
        // One entry per step-marked packet: the time since the previous step
        // with the head's flags, then the velocity (none recorded).
        const BYTE expected[32] = {0x00, 0, 0, 0x40, 0xFF, 0, 0, 0, 0x60, 0, 0, 0x40, 0xFF, 0, 0, 0,
                                   0x60, 0, 0, 0x40, 0xFF, 0, 0, 0, 0x60, 0, 0, 0x40, 0xFF, 0, 0, 0};
        ASSERT_EQ(log.m_nDataSize, 32);
        EXPECT_EQ(std::memcmp(log.m_pData, expected, 32), 0);
        // The third note was played late and soft.
        const BYTE late[8] = {0x70, 0, 0, 0x40, 40, 0, 0, 0};
        std::memcpy(log.m_pData + 16, late, 8);
        ASSERT_TRUE(doc.OnSaveDocument(path.c_str()));
    }
    PlayDoc doc(1, 1);
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str()));
    ASSERT_EQ(doc.BuildPlayData(), 3);
    EXPECT_TRUE(doc.HasStepLog());
    doc.ApplyStepLog();
    // The packets between the second and the third step (its note-off at
    // 86 ticks, then the note-on) keep their time; the third step comes 16
    // ticks later with its velocity, and the note-off after it too.
    std::vector<std::pair<DWORD, int>> steps;
    std::vector<std::pair<DWORD, int>> all = StepData(doc.GetMainObject());
    for (const auto& d : all)
        if (d.first & MDP_STEPSTOP)
            steps.push_back(d);
    ASSERT_EQ(steps.size(), 4u);
    // The low bits of the head hold the delta. The note-off at tick 86 stands between the notes at
    // 0 and 96, which leaves 10 for the step's own packet. The third step adds the 16 late ticks
    // to that and has 26.
    EXPECT_EQ(steps[1], (std::pair<DWORD, int>{MDP_STEPSTOP | 10, 255}));
    EXPECT_EQ(steps[2], (std::pair<DWORD, int>{MDP_STEPSTOP | 26, 40}));
    doc.ClearStepLog();
    EXPECT_FALSE(doc.HasStepLog());
    // 255 stands for no recorded velocity, so clearing the log must bring every packet back to it.
    for (const auto& d : StepData(doc.GetMainObject()))
        EXPECT_EQ(d.second, 255);
}

TEST_F(PlayDocTest, IdleBuildsWaitForTheScoreToRest)
{
    PlayDoc doc(1, 2);
    FourQuarters(doc);
    EXPECT_EQ(doc.BuildPlayDataOnIdle(), 2) << "a rebuild is noted";
    EXPECT_EQ(doc.GetPlayStatus(), 0u);
    plat::test::AdvanceTestClock(1000);
    EXPECT_EQ(doc.BuildPlayDataOnIdle(), 2);
    doc.Note(0, 1, kQuarter, 0, 96, 0, 40);
    // The answer 0 comes when a change interrupts a wait or a build under way. The very first
    // change, noted while nothing was pending, gave 2.
    EXPECT_EQ(doc.BuildPlayDataOnIdle(), 0) << "changed again: the wait starts anew";
    EXPECT_EQ(doc.BuildPlayDataOnIdle(), 2);
    // The wait lasts 2000 ms from the latest change. Had the note not restarted it, the 1000 ms
    // from before and these 1999 would be well past the limit.
    plat::test::AdvanceTestClock(1999);
    EXPECT_EQ(doc.BuildPlayDataOnIdle(), 2);
    EXPECT_EQ(doc.GetMainObject(), nullptr) << "nothing built yet";
    plat::test::AdvanceTestClock(1);
    int r = 2, calls = 0;
    std::vector<int> progress;
    // Each idle call does a small piece of work and answers 2 until the last one answers 3. The
    // bound keeps a build that never ends from looping forever.
    while (r == 2 && calls < 10000) {
        r = doc.BuildPlayDataOnIdle();
        ++calls;
        // Stores a value only when it differs from the one before, so the list shows the progress
        // rising and would also show it falling back.
        if (progress.empty() || progress.back() != doc.GetBuildProgress())
            progress.push_back(doc.GetBuildProgress());
    }
    EXPECT_EQ(r, 3);
    EXPECT_GT(calls, 10) << "one step per call";
    EXPECT_EQ(progress, (std::vector<int>{0, 50, 100}));
    // Five notes, four in the first measure and one in the second, each with its note-off.
    EXPECT_EQ(Notes(doc.GetMainObject()).size(), 10u);
    EXPECT_EQ(doc.BuildPlayDataOnIdle(), 1) << "current";
    EXPECT_EQ(doc.BuildPlayData(), 1);

    // A change during the build cancels it; the next quiet period builds.
    doc.Note(0, 1, kQuarter, 96, 192, 1, 140);
    EXPECT_EQ(doc.BuildPlayDataOnIdle(), 2);
    plat::test::AdvanceTestClock(2000);
    EXPECT_EQ(doc.BuildPlayDataOnIdle(), 2);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(doc.BuildPlayDataOnIdle(), 2);
    // The build had already begun when this note arrives. The next idle call drops the work and
    // answers 0, while BuildPlayData does not wait for a quiet period and has all seven notes in
    // it.
    doc.Note(0, 1, kQuarter, 192, 288, 2, 240);
    EXPECT_EQ(doc.BuildPlayDataOnIdle(), 0);
    EXPECT_EQ(doc.BuildPlayData(), 3) << "built at once on demand";
    EXPECT_EQ(Notes(doc.GetMainObject()).size(), 14u);
}

TEST_F(PlayDocTest, WaveItemsPlayAtTheirPlaceInTheMeasure)
{
    PlayDoc doc(1, 2);
    FourQuarters(doc, 0, 0);
    FourQuarters(doc, 0, 1);
    CQuelmoMeasure& m = *doc.GetMeasure(0, 0, 0, 1);
    // The right-hand item is added first, so the order in the array is the reverse of the order on
    // the page. The expected numbering shows that place decides, not the order of adding.
    for (int x : {360, 120}) {
        auto w = std::make_unique<CQuelmoWave>();
        ASSERT_TRUE(w->SetDataSize(64));
        w->m_rcIcon = RECT{x - 20, 0, x + 20, 40};
        m.m_arWaves.Add(std::move(w));
    }
    ASSERT_EQ(doc.BuildPlayData(), 3);
    // Each measure starts at a sync marker that the main object's measure
    // start matches; the items follow by their middle x, each the next wave
    // number.
    std::vector<std::string> waves;
    long t = 0;
    for (const Pk& k : Packets(doc.GetWaveObject())) {
        // The time starts again at each sync marker, so the ticks are counted within the measure.
        t = (k.bits & MDP_SYNC) ? 0 : t + long(k.delta);
        if (k.bits & MDP_SYNC)
            waves.push_back("sync");
        else if ((k.event & 0xFF) == 0x90)
            waves.push_back(std::to_string(t) + " key " + std::to_string((k.event >> 8) & 0xFF));
    }
    // The measure is 480 dots wide and 384 ticks long, so the middle at x = 120 gives 96 and the
    // one at 360 gives 288. The first measure has no items and shows just its marker.
    EXPECT_EQ(waves, (std::vector<std::string>{"sync", "sync", "96 key 0", "288 key 1"}));
    ASSERT_TRUE(doc.BuildPlayTable());
    EXPECT_EQ(vmiMidiPtTblGetSize(doc.GetWaveObject()), 2u);
    // Without the wave track nothing goes to the wave object.
    doc.SetWaveTrackOff(TRUE);
    // The packets are to be built anew although no symbol was touched, so the change is marked by
    // hand.
    doc.SetScoreChanged(TRUE);
    ASSERT_EQ(doc.BuildPlayData(), 3);
    EXPECT_TRUE(Notes(doc.GetWaveObject()).empty());
}

// The main object's play-table sections as block spans.
std::vector<std::pair<int, int>> Sections(PlayDoc& doc)
{
    // Turns the packet numbers of each section back into blocks. An end that matches no block
    // stays -1, and so the closing section, which belongs to no measure, reads as {-1, -1}.
    std::vector<std::pair<int, int>> v;
    void* main = doc.GetMainObject();
    for (UINT i = 0; i < vmiMidiPtTblGetSize(main); ++i) {
        DWORD a = 0, b = 0;
        vmiMidiPtTblGetAt(main, i, &a, &b);
        int first = -1, last = -1;
        for (int k = 0; k < doc.GetBlockCount(); ++k) {
            if (doc.GetMainFirstPacket(k) == a)
                first = k;
            if (doc.GetMainLastPacket(k) == b)
                last = k;
        }
        v.push_back({first, last});
    }
    return v;
}

TEST_F(PlayDocTest, PlayTablesFollowThePerformanceOrder)
{
    // |: 1 2 :| 3 4 plays 1 2 1 2 3 4.
    PlayDoc doc(1, 4);
    for (int m = 0; m < 4; ++m)
        FourQuarters(doc, 0, m);
    // The first call sets the opening repeat at the start of measure 0, the second the closing one
    // at the end of measure 1. Blocks 0 to 5 then hold the measures 0 1 0 1 2 3, so block numbers
    // and measure numbers part from block 2 on.
    doc.SetMeasureBar(0, 0, 0, 0, 0, 4);
    doc.SetMeasureBar(0, 0, 0, 1, 1, 5);
    ASSERT_EQ(doc.BuildPlayData(), 3);
    ASSERT_EQ(doc.GetBlockCount(), 6);
    const std::pair<int, int> end{-1, -1};
    ASSERT_TRUE(doc.BuildPlayTable());
    // The blocks already lie in playing order with the repeat written out, so one section covers
    // them all.
    EXPECT_EQ(Sections(doc), (std::vector<std::pair<int, int>>{{0, 5}, end}));
    // From the third measure: its block after the repeat.
    doc.SetStartMeasure(2);
    ASSERT_TRUE(doc.BuildPlayTable());
    EXPECT_EQ(Sections(doc), (std::vector<std::pair<int, int>>{{4, 5}, end}));
    // A range across the repeat plays the measures once, in score order.
    doc.SetPlayFlags(CQoPlayDoc::kPlayRange);
    doc.SetPlayRange(1, 2);
    ASSERT_TRUE(doc.BuildPlayTable());
    // Measure 1 is taken at its first pass, block 1, and measure 2 is block 4. The blocks are not
    // neighbours, so each needs a section of its own. The start measure set above plays no part
    // while the range flag is on.
    EXPECT_EQ(Sections(doc), (std::vector<std::pair<int, int>>{{1, 1}, {4, 4}, end}));
    doc.SetPlayRange(0, 3);
    ASSERT_TRUE(doc.BuildPlayTable());
    EXPECT_EQ(Sections(doc), (std::vector<std::pair<int, int>>{{0, 1}, {4, 5}, end}));
    // With an open end from the first measure the whole performance is played, repeat included.
    // The closed range (0, 3) names the same measures but leaves out the second pass.
    doc.SetPlayRange(0, -1);
    ASSERT_TRUE(doc.BuildPlayTable());
    EXPECT_EQ(Sections(doc), (std::vector<std::pair<int, int>>{{0, 5}, end}));
    doc.SetPlayFlags(0);
}

TEST_F(PlayDocTest, WaveTonesSendDrumNotesToTheWavePath)
{
    PlayDoc doc(1, 1);
    doc.SetPartChannel(0, 0, 0, 9);
    FourQuarters(doc);
    HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE, 64);
    // Nothing is played in this test, so a handle made from plain memory is enough to mark key 62
    // as having a wave.
    const HWAVE hWave = plat::MakeHandle<HWAVE>(plat::HandleId(hMem));
    doc.SetClearWavesOnReset(FALSE);
    doc.SetDrumWave(62, hWave);
    doc.SetWaveTones(TRUE);
    ASSERT_TRUE(doc.ConnectOutDevice(0, TRUE));
    ASSERT_EQ(doc.BuildPlayData(), 3);
    // The notes of key 62 take the wave path; the others keep the port.
    std::vector<std::pair<int, int>> ports;
    for (const Pk& k : Packets(doc.GetMainObject()))
        if ((k.event & 0xE0) == 0x80)
            ports.push_back({int((k.event >> 8) & 0xFF), int(k.event >> 24)});
    EXPECT_EQ(ports, (std::vector<std::pair<int, int>>{
                         {60, 0}, {60, 0}, {62, 0xFE}, {62, 0xFE}, {64, 0}, {64, 0}, {65, 0}, {65, 0}}));
    // The wave object keeps the main object's time with silent copies.
    const std::vector<Pk> main = Packets(doc.GetMainObject()), wave = Packets(doc.GetWaveObject());
    ASSERT_EQ(wave.size() + 1, main.size()) << "all but the main object's transport mark";
    // Equal deltas packet by packet keep the two objects in step even though the wave object has
    // no sound of its own here. Short packets must have status 0; long ones, such as the tempo,
    // are copied with their content and are not checked for it.
    for (size_t i = 0; i + 1 < wave.size(); ++i) {
        EXPECT_EQ(wave[i].delta, main[i].delta) << i;
        if (!(wave[i].bits & MDP_LONG)) {
            EXPECT_EQ(wave[i].event & 0xFF, 0u) << i;
        }
    }
    // The document gives up the handle before the memory behind it is freed, since the document
    // itself lives on until the end of the test.
    doc.ClearDrumWaves();
    GlobalFree(hMem);
}
}
