// Note rendering: pitch, lengths and velocities, ties, grace notes,
// ornaments, rolled chords, tremolos, pedal, breath marks, rests, and the
// pitch a note preview asks for.
#include <gtest/gtest.h>

#include "plat/memory.h"
#include "play_score.h"

namespace {

using qo::test::Notes;
using qo::test::Played;
using qo::test::PlayScore;
using qo::test::Step;
using qo::test::Steps;
using qo::test::StepsOf;

constexpr int kQuarter = 4;
constexpr int kHalf = 3;

std::vector<Played> Build(PlayScore& doc, CQoPerformer* pPerf = nullptr)
{
    CQoPerformer own(&doc);
    CQoPerformer& perf = pPerf ? *pPerf : own;
    EXPECT_TRUE(perf.Build());
    return Notes(*perf.GetSequence(), 1);
}

std::vector<int> Keys(const std::vector<Played>& notes)
{
    std::vector<int> v;
    for (const Played& n : notes)
        v.push_back(n.key);
    return v;
}

TEST(Render, Pitch)
{
    struct Case {
        const char* pszWhat;
        int nClef, nClefPosition, nKey, nStep;
        int nAccidental;    // symbol kind 25..29 before the note, 0 none
        int nTranspose;
        int nOctava, nType; // octava line kind and type, 0 none
        int nExpected;
    };
    const Case cases[] = {
        {"G clef, bottom line", 0, 2, 0, 0, 0, 0, 0, 0, 64},
        {"two sharps, E", 0, 2, 2, 0, 0, 0, 0, 0, 64},
        {"two sharps, F", 0, 2, 2, 1, 0, 0, 0, 0, 66},
        {"two sharps, F natural", 0, 2, 2, 1, 27, 0, 0, 0, 65},
        {"one flat, B", 0, 2, -1, 4, 0, 0, 0, 0, 70},
        {"sharp", 0, 2, 0, 0, 25, 0, 0, 0, 65},
        {"flat on a flat key", 0, 2, -1, 4, 26, 0, 0, 0, 70},
        {"double sharp", 0, 2, 0, 0, 28, 0, 0, 0, 66},
        {"double flat", 0, 2, 0, 2, 29, 0, 0, 0, 65},
        {"F clef, bottom line", 1, 6, 0, 0, 0, 0, 0, 0, 43},
        {"C clef on the middle line", 2, 4, 0, 4, 0, 0, 0, 0, 60},
        {"G clef an octave up", 3, 2, 0, 0, 0, 0, 0, 0, 76},
        {"transposed down a tone", 0, 2, 0, 0, 0, -2, 0, 0, 62},
        {"8va", 0, 2, 0, 0, 0, 0, 132, 0, 76},
        {"15ma", 0, 2, 0, 0, 0, 0, 133, 1, 88},
        {"8vb", 0, 2, 0, 0, 0, 0, 132, 3, 52},
        {"far above the keyboard: folded by octaves", 0, 2, 0, 120, 0, 0, 0, 0, 125},
        {"far below", 1, 6, 0, -100, 0, 0, 0, 0, 4},
    };
    for (const Case& c : cases) {
        PlayScore doc(1, 1);
        doc.SetMeasureClef(0, 0, 0, 0, 0, BYTE(c.nClef));
        doc.SetMeasureClefPosition(0, 0, 0, 0, 0, BYTE(c.nClefPosition));
        doc.SetMeasureKeySignature(0, 0, 0, 0, c.nKey);
        doc.SetPartTranspose(0, 0, 0, int8_t(c.nTranspose));
        if (c.nOctava)
            doc.Add(0, 0, c.nOctava, 20, {{3, c.nType}});
        const int nAcc = c.nAccidental ? doc.Add(0, 0, c.nAccidental, 30) : -1;
        const int nNote = doc.Note(0, 0, kQuarter, 0, 96, c.nStep, 40);
        if (nAcc >= 0)
            doc.AppendSymbolRef(0, 0, 0, 0, nAcc, BYTE(doc.Id(0, 0, nNote)));
        EXPECT_EQ(Keys(Build(doc)), std::vector<int>{c.nExpected}) << c.pszWhat;
    }
}

TEST(Render, AccidentalsLastUntilTheBarLineAndClefsChangeMidMeasure)
{
    // D major: F sharp, a natural on F, F again, then the next measure.
    PlayScore doc(1, 2);
    for (int m = 0; m < 2; ++m)
        doc.SetMeasureKeySignature(0, 0, 0, m, 2);
    doc.Note(0, 0, kQuarter, 0, 96, 1, 40);
    const int nAcc = doc.Add(0, 0, 27, 130);
    const int nNote = doc.Note(0, 0, kQuarter, 96, 192, 1, 140);
    doc.AppendSymbolRef(0, 0, 0, 0, nAcc, BYTE(doc.Id(0, 0, nNote)));
    doc.Note(0, 0, kQuarter, 192, 288, 1, 240);
    // An F clef from here on: its bottom line is G.
    doc.Add(0, 0, 52, 330);
    doc.Note(0, 0, kQuarter, 288, 384, 0, 340);
    doc.Note(0, 1, kQuarter, 0, 96, 1, 40);
    EXPECT_EQ(Keys(Build(doc)), (std::vector<int>{66, 65, 65, 43, 66}));
}

TEST(Render, OctavaLinesOnAGrandStaff)
{
    // Upper staff 100 high, lower staff 200 below its top: a line's y and
    // type say which staff it shifts.
    struct Case {
        int nType, y;
        int nStaff; // the staff shifted
        int nShift;
        const char* pszFinding;
    };
    const Case cases[] = {
        {0, 50, 0, 12, nullptr},
        {2, 50, 0, -12, "オッターヴァ(Bassa)の位置が違います"},
        {0, 150, 1, 12, nullptr},
        {3, 150, 0, -12, nullptr},
        {3, 250, 1, -12, nullptr},
        {1, 350, 1, 12, "オッターヴァの位置が違います"},
    };
    auto keys = [](PlayScore& doc, CQoPerformer& perf) {
        doc.Note(0, 0, kQuarter, 0, 96, 0, 40);
        doc.Note(0, 0, kQuarter, 0, 96, 0, 40, {{9, 1}});
        return Keys(Build(doc, &perf));
    };
    auto grand = [](PlayScore& doc) {
        doc.SetPartStaffKind(0, 0, 0, quelmo::kStaffGrand);
        doc.SetPartStaffHeight(0, 0, 0, 100);
        doc.SetPartStaffDistance(0, 0, 0, 200);
    };
    PlayScore plain(1, 1);
    grand(plain);
    CQoPerformer plainPerf(&plain);
    const std::vector<int> base = keys(plain, plainPerf);
    ASSERT_EQ(base.size(), 2u);
    for (const Case& c : cases) {
        PlayScore doc(1, 1);
        grand(doc);
        doc.Add(0, 0, 132, 20, {{3, c.nType}}, {0, 0}, {}, c.y);
        CQoPerformer perf(&doc);
        std::vector<int> want = base;
        want[size_t(c.nStaff)] += c.nShift;
        EXPECT_EQ(keys(doc, perf), want) << c.nType << " at " << c.y;
        EXPECT_EQ(qo::test::Findings(perf),
                  c.pszFinding ? std::vector<std::string>{c.pszFinding} : std::vector<std::string>{})
            << c.nType << " at " << c.y;
    }
    // A second line on a staff already shifted is a finding and takes over.
    PlayScore doc(1, 1);
    doc.Add(0, 0, 132, 10, {{3, 0}});
    doc.Add(0, 0, 133, 20, {{3, 0}});
    CQoPerformer perf(&doc);
    doc.Note(0, 0, kQuarter, 0, 96, 0, 40);
    EXPECT_EQ(Keys(Build(doc, &perf)), std::vector<int>{88});
    EXPECT_EQ(qo::test::Findings(perf), std::vector<std::string>{"オッターヴァが重複しています"});
}

TEST(Render, RhythmStavesPlayTheirDrumKeys)
{
    PlayScore doc(1, 1);
    doc.SetPartStaffKind(0, 0, 0, 2);
    doc.SetPartRhythmNote(0, 0, 0, 0, 38);
    doc.SetPartRhythmNote(0, 0, 0, 2, 42);
    doc.Note(0, 0, kQuarter, 0, 96, 5, 40);
    doc.Note(0, 0, kQuarter, 96, 192, 3, 140);
    doc.Note(0, 0, kQuarter, 192, 288, 3, 240, {{14, 50}});
    EXPECT_EQ(Keys(Build(doc)), (std::vector<int>{38, 42, 49}));
}

TEST(Render, LengthsAndVelocities)
{
    struct Case {
        const char* pszWhat;
        int nGate;                                          // the part's gate time
        int nMark;                                          // a symbol attached to the note, 0 none
        std::initializer_list<std::pair<int, int>> options; // of the mark
        bool bSlur;
        int nDynamic; // a dynamic mark before the note, 0 none
        long nEnd;
        int nVelocity;
    };
    const Case cases[] = {
        {"gate 80", 80, 0, {}, false, 0, 76, 88},
        {"under a slur", 80, 0, {}, true, 0, 96, 88},
        {"staccato", 80, 57, {}, false, 0, 48, 88},
        {"staccato under a slur", 80, 57, {}, true, 0, 48, 88},
        {"tenuto, degree 2", 80, 58, {{1, 2}}, false, 0, 96, 88},
        {"staccatissimo, degree -1", 90, 60, {{1, 255}}, false, 0, 19, 88},
        {"accent", 90, 65, {}, false, 0, 86, 114},
        {"strong accent, at most 127", 90, 65, {{2, 2}}, false, 0, 86, 127},
        {"accent on pianissimo, at least 64", 90, 65, {}, false, 103, 86, 64},
        {"note dynamic", 90, 113, {}, false, 104, 86, 127},
        {"mezzo piano", 90, 0, {}, false, 106, 86, 64},
    };
    for (const Case& c : cases) {
        PlayScore doc(1, 1);
        doc.SetPartGateTime(0, 0, 0, BYTE(c.nGate));
        if (c.nDynamic)
            doc.Add(0, 0, c.nDynamic, 10);
        if (c.bSlur)
            doc.Add(0, 0, 130, 20);
        const int nMark = c.nMark ? doc.Add(0, 0, c.nMark, 40, c.options) : -1;
        const int nNote = doc.Note(0, 0, kQuarter, 0, 96, 0, 40);
        if (nMark >= 0)
            doc.AppendSymbolRef(0, 0, 0, 0, nMark, BYTE(doc.Id(0, 0, nNote)));
        if (c.bSlur)
            doc.Add(0, 0, 166, 60);
        // A note of the next column: the marks of the first are gone.
        doc.Note(0, 0, kQuarter, 96, 192, 0, 140);
        const std::vector<Played> notes = Build(doc);
        ASSERT_EQ(notes.size(), 2u) << c.pszWhat;
        EXPECT_EQ(notes[0].end, c.nEnd) << c.pszWhat;
        EXPECT_EQ(notes[0].velocity, c.nVelocity) << c.pszWhat;
        if (c.nMark) {
            EXPECT_EQ(notes[1].end - notes[1].tick, 96 * c.nGate / 100) << c.pszWhat;
        }
    }
    // A note marked silent sounds nothing.
    PlayScore doc(1, 1);
    doc.Note(0, 0, kQuarter, 0, 96, 0, 40, {{12, 1}});
    EXPECT_TRUE(Build(doc).empty());
}

// A tie from a half note at the end of measure 1 to a half note at the
// start of measure 2 (both E); a piano mark stands before the second note.
struct TiedScore : PlayScore {
    TiedScore() : PlayScore(1, 2)
    {
        Note(0, 0, kHalf, 0, 192, 2, 40);
        nTie = Add(0, 0, 131, 230, {{2, 1}});
        nFrom = Note(0, 0, kHalf, 192, 384, 0, 240);
        Add(0, 1, 105, 10);
        nEnd = Add(0, 1, 167, 30, {{1, Id(0, 0, nTie)}, {2, 1}});
        nTo = Note(0, 1, kHalf, 0, 192, 0, 40);
        Note(0, 1, kHalf, 192, 384, 0, 240);
        SetSymbolOption(0, 0, 0, 0, nTie, 1, BYTE(Id(0, 1, nEnd)));
        AppendSymbolRef(0, 0, 0, 0, nTie, BYTE(Id(0, 0, nFrom)));
        AppendSymbolRef(0, 0, 0, 0, nTie, BYTE(Id(0, 1, nTo)));
        AppendSymbolRef(0, 0, 0, 1, nEnd, BYTE(Id(0, 0, nFrom)));
        AppendSymbolRef(0, 0, 0, 1, nEnd, BYTE(Id(0, 1, nTo)));
    }
    int nTie, nFrom, nEnd, nTo;
};

TEST(Render, TieAcrossTheBarLine)
{
    TiedScore doc;
    doc.SetModifiedFlag(FALSE);
    const std::vector<Played> notes = Build(doc);
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[1], (Played{0, 64, 88, 192, 192 + 172, 0x80})) << "its note-off is silent";
    EXPECT_EQ(notes[2], (Played{1, 64, 88, 0, 172, 0x40})) << "the first note's key and velocity, its note-on silent";
    EXPECT_EQ(notes[3].velocity, 40);
    EXPECT_FALSE(doc.IsModified()) << "the scratch values leave the document unmodified";

    // With the tie played into a measure other than the one it ties to (a
    // repeat back to the start), both notes sound.
    TiedScore rep;
    rep.SetMeasureBar(0, 0, 0, 0, 1, 5);
    const std::vector<Played> r = Build(rep);
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[1].flags, 0) << "the measure after it is the repeated first";
    EXPECT_EQ(r[3].flags, 0x80) << "the second pass leads on to the note tied to";
    EXPECT_EQ(r[4].flags, 0x40);
}

TEST(Render, RampUnderATiedNote)
{
    // A crescendo in measure 2 starts under the note tied into it only when
    // it begins before that note ends (tick 192 of measure 2).
    for (const auto& [x, bUnder] : {std::pair{140, true}, std::pair{300, false}}) {
        TiedScore doc;
        // Without the piano mark before it: the crescendo is the next item.
        doc.DeleteSymbol(0, 0, 0, 1, 0);
        const int i = x < 240 ? doc.nTo : doc.GetSymbolCount(0, 0, 0, 1);
        auto insert = [&](int at, int nKind, int nX) {
            doc.InsertSymbol(0, 0, 0, 1, at);
            doc.SetSymbolKind(0, 0, 0, 1, at, WORD(nKind));
            doc.SetSymbolOption(0, 0, 0, 1, at, 0, BYTE(doc.FindFreeSymbolId(0, 0, 0, 1)));
            doc.SetSymbolPosition(0, 0, 0, 1, at, 0, nX, 0);
        };
        insert(i, 117, x);
        insert(doc.GetSymbolCount(0, 0, 0, 1), 159, 470);
        doc.SetSymbolOption(0, 0, 0, 1, i, 1, doc.GetSymbolOption(0, 0, 0, 1, doc.GetSymbolCount(0, 0, 0, 1) - 1, 0));
        CQoPerformer perf(&doc);
        ASSERT_TRUE(perf.Build());
        const CPolvane& seq = *perf.GetSequence();
        std::vector<long> first;
        for (const Step& s : Steps(seq, 1, 0))
            if (s.status == 0xB0 && s.data1 == 11)
                first.push_back(s.tick);
        EXPECT_EQ(first, bUnder ? std::vector<long>{192} : std::vector<long>{}) << x;
        EXPECT_FALSE(StepsOf(seq, 1, 0xB0, 11).empty()) << x;
    }
}

TEST(Render, GraceNotes)
{
    struct Case {
        const char* pszWhat;
        int nType, nShort;
        int nMainKind;
        long nMainEnd; // notated
        std::vector<Played> expected;
    };
    // Gate 90; the grace notes on G (step 2, 67), the main note on E (64).
    const Case cases[] = {
        {"on the beat, one, before a half", 0, 0, kHalf, 192,
         {{0, 67, 96, 0, 86, 0}, {0, 64, 88, 96, 172, 0x20}}},
        {"short, 24 ticks", 1, 2, kQuarter, 96, {{0, 67, 88, 0, 21, 0}, {0, 64, 96, 24, 86, 0x20}}},
        {"after the beat, one", 2, 0, kQuarter, 96, {{0, 64, 88, 0, 43, 0}, {0, 67, 88, 48, 91, 0x20}}},
        {"after the beat, short", 3, 0, kQuarter, 96, {{0, 64, 88, 0, 75, 0}, {0, 67, 79, 84, 94, 0x20}}},
        {"an unknown type plays the note alone", 4, 0, kQuarter, 96, {{0, 64, 88, 0, 86, 0}}},
    };
    for (const Case& c : cases) {
        PlayScore doc(1, 1);
        doc.Note(0, 0, 9, 0, 0, 2, 30, {{11, c.nType}, {12, c.nShort}});
        doc.Note(0, 0, c.nMainKind, 0, c.nMainEnd, 0, 40);
        std::vector<Played> notes = Build(doc);
        std::stable_sort(notes.begin(), notes.end(), [](const Played& a, const Played& b) { return a.tick < b.tick; });
        EXPECT_EQ(notes, c.expected) << c.pszWhat;
    }
    // The grace note's own option bytes are the drawing's: the build leaves
    // them as they were.
    PlayScore doc(1, 1);
    const int nGrace = doc.Note(0, 0, 9, 0, 0, 2, 30, {{10, 3}});
    doc.Note(0, 0, kHalf, 0, 192, 0, 40);
    Build(doc);
    EXPECT_EQ(doc.GetSymbolOption(0, 0, 0, 0, nGrace, 10), 3);
}

TEST(Render, OrnamentsAndTrills)
{
    struct Case {
        const char* pszWhat;
        int nKind;
        std::initializer_list<std::pair<int, int>> options;
        std::vector<std::pair<int, long>> expected; // key and start of each note
    };
    // A quarter note on E (64) with gate 90: e = 86.
    const Case cases[] = {
        {"turn", 135, {}, {{64, 0}, {65, 17}, {64, 34}, {62, 51}, {64, 68}}},
        {"inverted turn", 135, {{3, 2}}, {{64, 0}, {62, 17}, {64, 34}, {65, 51}, {64, 68}}},
        {"turn with a sharp above", 135, {{1, 1}}, {{64, 0}, {66, 17}, {64, 34}, {62, 51}, {64, 68}}},
        {"mordent", 136, {}, {{64, 0}, {65, 12}, {64, 24}}},
        {"mordent from above", 136, {{4, 4}}, {{65, 0}, {64, 8}, {65, 16}, {64, 24}}},
        {"lower mordent", 136, {{3, 1}}, {{64, 0}, {62, 12}, {64, 24}}},
        {"long mordent", 137, {}, {{64, 0}, {65, 12}, {64, 24}, {65, 36}, {64, 48}}},
        {"trill in sixteenths", 134, {{4, 1}}, {{64, 0}, {65, 24}, {64, 48}, {65, 72}}},
        {"trill from above", 134, {{4, 5}}, {{65, 0}, {64, 24}, {65, 48}, {64, 72}}},
    };
    for (const Case& c : cases) {
        PlayScore doc(1, 1);
        const int nOrn = doc.Add(0, 0, c.nKind, 40, c.options);
        const int nNote = doc.Note(0, 0, kQuarter, 0, 96, 0, 40);
        doc.AppendSymbolRef(0, 0, 0, 0, nOrn, BYTE(doc.Id(0, 0, nNote)));
        std::vector<Played> notes = Build(doc);
        std::stable_sort(notes.begin(), notes.end(), [](const Played& a, const Played& b) { return a.tick < b.tick; });
        std::vector<std::pair<int, long>> got;
        for (const Played& n : notes)
            got.push_back({n.key, n.tick});
        EXPECT_EQ(got, c.expected) << c.pszWhat;
        // One step mark for the ornament: its first note.
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes[0].flags & 0x20, 0) << c.pszWhat;
        for (size_t i = 1; i < notes.size(); ++i)
            EXPECT_EQ(notes[i].flags & 0x20, 0x20) << c.pszWhat << " " << i;
    }
}

TEST(Render, RolledChords)
{
    for (int nUp : {1, 0}) {
        PlayScore doc(1, 1);
        const int nArp = doc.Add(0, 0, 138, 30, {{1, nUp}});
        for (int k = 0; k < 4; ++k) {
            const int n = doc.Note(0, 0, kQuarter, 0, 96, 2 * k, 40);
            doc.AppendSymbolRef(0, 0, 0, 0, nArp, BYTE(doc.Id(0, 0, n)));
        }
        // Sorted by time: the step mark on the note that starts the roll.
        const std::vector<Played> notes = Build(doc);
        const int up[4] = {64, 67, 71, 74}, down[4] = {74, 71, 67, 64};
        ASSERT_EQ(notes.size(), 4u);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(notes[size_t(k)], (Played{0, (nUp ? up : down)[k], 88, 12 * k, 86, k == 0 ? 0 : 0x20}))
                << nUp << " " << k;
    }
    // A third roll at once is a finding and plays its notes together.
    PlayScore doc(1, 1);
    for (int k = 0; k < 3; ++k)
        doc.Add(0, 0, 138, 30, {{1, 1}}, {0, 0}, {1 + k});
    CQoPerformer perf(&doc);
    doc.Note(0, 0, kQuarter, 0, 96, 0, 40);
    ASSERT_TRUE(perf.Build());
    EXPECT_EQ(qo::test::Findings(perf), std::vector<std::string>{"アルペジオは同時に三組以上使えません"});
}

TEST(Render, Tremolos)
{
    // A quarter in sixteenths (two beams): four notes, the last the note
    // itself.
    PlayScore doc(1, 1);
    const int nTrem = doc.Add(0, 0, 181, 40, {{1, 1}, {2, 2}});
    const int nNote = doc.Note(0, 0, kQuarter, 0, 96, 0, 40);
    doc.AppendSymbolRef(0, 0, 0, 0, nTrem, BYTE(doc.Id(0, 0, nNote)));
    std::vector<Played> notes = Build(doc);
    std::stable_sort(notes.begin(), notes.end(), [](const Played& a, const Played& b) { return a.tick < b.tick; });
    EXPECT_EQ(notes, (std::vector<Played>{{0, 64, 88, 0, 24, 0},
                                          {0, 64, 88, 24, 48, 0x20},
                                          {0, 64, 88, 48, 72, 0x20},
                                          {0, 64, 88, 72, 93, 0x20}}));

    // Under a fermata (twice as slow) the repetitions keep their speed in
    // time: twice as many, half as long.
    PlayScore held(1, 1);
    held.Note(0, 0, kQuarter, 0, 96, 0, 40);
    const int nHeld = held.Add(0, 0, 181, 140, {{1, 1}, {2, 2}});
    const int nLong = held.Note(0, 0, kQuarter, 96, 192, 0, 140);
    held.AppendSymbolRef(0, 0, 0, 0, nHeld, BYTE(held.Id(0, 0, nLong)));
    held.Add(0, 0, 66, 140, {}, {0, 0}, {held.Id(0, 0, nLong)});
    notes = Build(held);
    std::stable_sort(notes.begin(), notes.end(), [](const Played& x, const Played& y) { return x.tick < y.tick; });
    ASSERT_EQ(notes.size(), 9u);
    for (size_t k = 1; k < 8; ++k)
        EXPECT_EQ(notes[k].tick, long(96 + 12 * (k - 1))) << k;
    EXPECT_EQ(notes[8], (Played{0, 64, 88, 180, 190, 0x20}));

    // Beams beyond any note value and a zero-length note do not hang the
    // build: each repetition lasts at least a tick.
    for (int nBeams : {7, 40, 255}) {
        PlayScore d(1, 1);
        const int t = d.Add(0, 0, 181, 40, {{1, 1}, {2, nBeams}});
        const int n = d.Note(0, 0, kQuarter, 0, 96, 0, 40);
        d.AppendSymbolRef(0, 0, 0, 0, t, BYTE(d.Id(0, 0, n)));
        EXPECT_EQ(Build(d).size(), 96u) << nBeams;
    }

    // A two-note tremolo between two half-note chords' notes alternates them
    // in eighths (96 >> 1 for the half note's kind).
    PlayScore pair(1, 1);
    const int nPair = pair.Add(0, 0, 181, 40, {{1, 2}, {2, 1}});
    const int a = pair.Note(0, 0, kHalf, 0, 192, 0, 40);
    const int b = pair.Note(0, 0, kHalf, 192, 384, 2, 240);
    pair.AppendSymbolRef(0, 0, 0, 0, nPair, BYTE(pair.Id(0, 0, a)));
    pair.AppendSymbolRef(0, 0, 0, 0, nPair, BYTE(pair.Id(0, 0, b)));
    notes = Build(pair);
    std::stable_sort(notes.begin(), notes.end(), [](const Played& x, const Played& y) { return x.tick < y.tick; });
    ASSERT_FALSE(notes.empty());
    std::vector<std::pair<int, long>> got;
    for (const Played& n : notes)
        got.push_back({n.key, n.tick});
    const std::vector<std::pair<int, long>> want = {{64, 0},   {67, 48},  {64, 96},  {67, 144},
                                                    {64, 192}, {67, 240}, {64, 288}, {67, 336}};
    EXPECT_EQ(got, want);
}

TEST(Render, PedalProgramAndBreath)
{
    // Pedal and instrument marks act at the start of the note before them.
    PlayScore doc(1, 1);
    doc.Add(0, 0, 140, 30);
    doc.Note(0, 0, kQuarter, 0, 96, 0, 40);
    doc.Note(0, 0, kQuarter, 96, 192, 0, 140);
    doc.Add(0, 0, 140, 140);
    doc.Add(0, 0, 180, 140, {{1, 40}});
    doc.Add(0, 0, 141, 150);
    doc.Add(0, 0, 148, 230);
    doc.Note(0, 0, kQuarter, 192, 288, 0, 240);
    doc.Add(0, 0, 140, 300);
    doc.Add(0, 0, 141, 310);
    CQoPerformer perf(&doc);
    const std::vector<Played> notes = Build(doc, &perf);
    const CPolvane& seq = *perf.GetSequence();
    std::vector<std::pair<long, int>> pedal;
    for (const Step& s : StepsOf(seq, 1, 0xB0, 64))
        pedal.push_back({s.tick, s.data2});
    // Down at the first note; down again at the second (released first); up
    // at the third note's start; down there again and up at the measure's
    // end.
    EXPECT_EQ(pedal, (std::vector<std::pair<long, int>>{{0, 127}, {96, 0}, {96, 127}, {192, 0}, {192, 127}, {288, 0}}));
    EXPECT_EQ(StepsOf(seq, 1, 0xC0), (std::vector<Step>{{0xC0, 40, 0, 96, 0, 0}}));
    // The breath mark before the third note cuts what sounds 48 ticks
    // before it.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].end, 86);
    EXPECT_EQ(notes[1].end, 144);
}

TEST(Render, RestsAndMultiMeasureRests)
{
    PlayScore doc(1, 2);
    doc.Add(0, 0, 15, 40, {}, {0, 384});
    doc.Add(0, 1, 22, 40, {{1, 3}});
    CQoPerformer perf(&doc);
    ASSERT_TRUE(perf.Build());
    const CPolvane& seq = *perf.GetSequence();
    EXPECT_EQ(Steps(seq, 1, 0), (std::vector<Step>{{0x90, 0, 0, 0, 384, 0}}));
    EXPECT_EQ(int(seq.GetStepVarDword(1, 0, 0, 4)), 0) << "located at its symbol";
    EXPECT_EQ(Steps(seq, 1, 1), (std::vector<Step>{{0x90, 0, 0, 0, 384, 0},
                                                   {19, 0, 0, 384, 384, 0},
                                                   {0x90, 0, 0, 384, 768, 0},
                                                   {19, 0, 0, 768, 384, 0},
                                                   {0x90, 0, 0, 768, 1152, 0}}));
    EXPECT_EQ(int(seq.GetStepVarDword(1, 1, 1, 3)), 1);
}

TEST(Render, NotePitchForThePreview)
{
    // Measure 2 holds an 8va line and an instrument mark; measure 3 a note
    // tied from the note at the end of measure 2.
    TiedScore doc;
    doc.SetPartProgram(0, 0, 0, 5);
    int nProgram = -1, nKey = -1;
    CQoPerformer perf(&doc);
    ASSERT_TRUE(perf.GetNotePitch(0, 0, 0, 1, doc.nTo, nProgram, nKey, TRUE));
    EXPECT_EQ(nKey, 64);
    EXPECT_EQ(nProgram, 5) << "the part's program without an instrument mark";

    // An 8va and an instrument mark before the tie's first note; the tied-to
    // note answers the first one's key, an accidental its note's.
    doc.InsertSymbol(0, 0, 0, 0, 0);
    doc.SetSymbolKind(0, 0, 0, 0, 0, 132);
    doc.SetSymbolOption(0, 0, 0, 0, 0, 0, 90);
    doc.InsertSymbol(0, 0, 0, 0, 1);
    doc.SetSymbolKind(0, 0, 0, 0, 1, 180);
    doc.SetSymbolOption(0, 0, 0, 0, 1, 0, 91);
    doc.SetSymbolOption(0, 0, 0, 0, 1, 1, 33);
    ASSERT_TRUE(perf.GetNotePitch(0, 0, 0, 1, doc.nTo, nProgram, nKey, TRUE));
    EXPECT_EQ(nKey, 76);
    EXPECT_EQ(nProgram, 33);
    ASSERT_TRUE(perf.GetNotePitch(0, 0, 0, 1, doc.nTo, nProgram, nKey, FALSE));
    EXPECT_EQ(nKey, 76) << "the same key without following the tie";
    EXPECT_FALSE(perf.GetNotePitch(0, 0, 0, 1, 0, nProgram, nKey, TRUE)) << "a dynamic mark is no note";
    EXPECT_FALSE(perf.GetNotePitch(0, 0, 0, 7, 0, nProgram, nKey, TRUE));
}

// Every kind with hostile option bytes and links: the build ends, with keys
// and velocities inside the MIDI range.
TEST(Render, HostileOptionBytesStayInBounds)
{
    for (int nKind = 1; nKind <= 190; ++nKind) {
        for (int nFill : {0x00, 0x7F, 0xFF}) {
            PlayScore doc(1, 2);
            const int nSym = doc.Add(0, 0, nKind, 40);
            for (int b = 1; b < 16; ++b)
                doc.SetSymbolOption(0, 0, 0, 0, nSym, b, BYTE(nFill));
            const int nNote = doc.Note(0, 0, kQuarter, 0, 96, 0, 40);
            doc.Note(0, 0, kQuarter, 96, 192, 0, 140);
            for (int k = 0; k < 3; ++k)
                doc.AppendSymbolRef(0, 0, 0, 0, nSym, BYTE(doc.Id(0, 0, nNote)));
            doc.AppendSymbolRef(0, 0, 0, 0, nSym, BYTE(doc.Id(0, 0, nSym)));
            doc.Note(0, 1, kQuarter, 0, 96, 0, 40);
            CQoPerformer perf(&doc);
            perf.Build();
            const CPolvane& seq = *perf.GetSequence();
            for (int t = 0; t < seq.GetTrackCount(); ++t)
                for (int b = 0; b < seq.GetBlockCount(t); ++b)
                    for (const Step& s : Steps(seq, t, b))
                        if (s.status >= 0x80 && s.status < 0xF0) {
                            ASSERT_TRUE(s.data1 < 128 && s.data2 < 128) << nKind << " " << nFill;
                        }
        }
    }
}

TEST(Render, OutOfMemoryWhileRenderingFailsCleanly)
{
    PlayScore doc(1, 2);
    const int nTrill = doc.Add(0, 0, 134, 40);
    const int a = doc.Note(0, 0, kQuarter, 0, 96, 0, 40);
    doc.AppendSymbolRef(0, 0, 0, 0, nTrill, BYTE(doc.Id(0, 0, a)));
    doc.Note(0, 0, 9, 0, 0, 2, 130);
    doc.Note(0, 0, kQuarter, 96, 192, 0, 140);
    const int nTrem = doc.Add(0, 0, 181, 240, {{1, 1}, {2, 2}});
    const int c = doc.Note(0, 0, kQuarter, 192, 288, 0, 240);
    doc.AppendSymbolRef(0, 0, 0, 0, nTrem, BYTE(doc.Id(0, 0, c)));
    doc.Add(0, 0, 140, 300);
    doc.Note(0, 1, kHalf, 0, 192, 0, 40);
    size_t nFull;
    {
        CQoPerformer perf(&doc);
        ASSERT_TRUE(perf.Build());
        nFull = Notes(*perf.GetSequence(), 1).size();
    }
    for (int n = 1; n < 200; ++n) {
        CQoPerformer perf(&doc);
        plat::FailAllocationAfter(n);
        const BOOL bBuilt = perf.Build();
        plat::FailAllocationAfter(0);
        if (bBuilt) {
            EXPECT_EQ(Notes(*perf.GetSequence(), 1).size(), nFull) << n;
        }
    }
}

} // namespace
