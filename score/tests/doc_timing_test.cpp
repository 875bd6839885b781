// Note values, measure lengths, the timing passes and the order of a
// measure's symbols.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "score/quelmo_doc.h"

namespace {

using Ticks = std::pair<int, int>;

// One measure of one part (a second measure after it), built through the
// interface, with symbols appended one by one.
struct TimingDoc : CQuelmoDoc {
    TimingDoc(int nNum = 4, int nDen = 4)
    {
        CreatePages(1);
        CreateSystems(0, 1);
        CreateParts(0, 0, 1);
        CreateMeasures(0, 0, 0, 2);
        SetTime(nNum, nDen);
    }
    void SetTime(int nNum, int nDen, int m = 0)
    {
        const BYTE t[2] = {BYTE(nNum), BYTE(nDen)};
        SetMeasureTimeSignature(0, 0, 0, m, t);
    }
    // Appends a symbol: its kind, x, option bytes by index, references, y.
    int Add(int nKind, int x, std::initializer_list<std::pair<int, int>> options = {},
            std::initializer_list<int> refs = {}, int y = 0, int m = 0)
    {
        const int i = GetSymbolCount(0, 0, 0, m);
        EXPECT_TRUE(InsertSymbol(0, 0, 0, m, i));
        SetSymbolKind(0, 0, 0, m, i, WORD(nKind));
        SetSymbolPosition(0, 0, 0, m, i, 0, x, y);
        for (auto [k, v] : options)
            SetSymbolOption(0, 0, 0, m, i, k, BYTE(v));
        for (int r : refs)
            AppendSymbolRef(0, 0, 0, m, i, BYTE(r));
        return i;
    }
    // A note or rest with its id (option byte 0) and more options.
    int Note(int nKind, int x, int nId, std::initializer_list<std::pair<int, int>> options = {}, int y = 0)
    {
        const int i = Add(nKind, x, options, {}, y);
        SetSymbolOption(0, 0, 0, 0, i, 0, BYTE(nId));
        return i;
    }
    Ticks TicksOf(int i, int m = 0)
    {
        return {GetSymbolTime(0, 0, 0, m, i, 0), GetSymbolTime(0, 0, 0, m, i, 1)};
    }
    std::vector<Ticks> AllTicks(int m = 0)
    {
        std::vector<Ticks> v;
        for (int i = 0; i < GetSymbolCount(0, 0, 0, m); ++i)
            v.push_back(TicksOf(i, m));
        return v;
    }
    // The kinds in list order.
    std::vector<int> Kinds(int m = 0)
    {
        std::vector<int> v;
        for (int i = 0; i < GetSymbolCount(0, 0, 0, m); ++i)
            v.push_back(GetSymbolKind(0, 0, 0, m, i));
        return v;
    }
    // The ids (option byte 0) in list order.
    std::vector<int> Ids(int m = 0)
    {
        std::vector<int> v;
        for (int i = 0; i < GetSymbolCount(0, 0, 0, m); ++i)
            v.push_back(GetSymbolOption(0, 0, 0, m, i, 0));
        return v;
    }
    BOOL Time() { return CalcSymbolTimes(0, 0, 0, 0, TRUE, nullptr); }
    CQuelmoMeasure* M() { return GetMeasure(0, 0, 0, 0); }
    const int path[4] = {0, 0, 0, 0};
};

TEST(DocTiming, MeasureLengths)
{
    struct Case {
        int num, den;
        int length;
    };
    const Case cases[] = {
        {4, 4, 384}, {3, 4, 288},  {6, 8, 288},  {2, 2, 384},  {5, 16, 120}, {12, 8, 576}, {0, 4, 0},
        {4, 128, 384}, {2, 129, 384}, {3, 0, 384}, {7, 0, 384}, {1, 3, 128},  {9, 7, 493},
        {255, 1, 32384}, // 97920 kept to 16 bits
    };
    TimingDoc doc;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.num << "/" << c.den);
        doc.SetTime(c.num, c.den);
        EXPECT_EQ(doc.GetMeasureLength(0, 0, 0, 0), c.length);
        EXPECT_EQ(doc.GetMeasureLengthOf(doc.M()), c.length);
    }
    EXPECT_EQ(doc.GetMeasureLength(0, 0, 0, 5), 0);
    EXPECT_EQ(doc.GetMeasureLengthOf(nullptr), 0);
}

TEST(DocTiming, MeasureOverWholeAndDoubleWhole)
{
    struct Case {
        int num, den;
        bool bOverWhole, bOverDouble;
    };
    const Case cases[] = {
        {4, 4, false, false}, {3, 4, false, false}, {6, 4, true, false}, {8, 4, true, false},
        {9, 4, true, true},   {5, 2, true, true},   {12, 8, true, false}, {4, 128, false, false},
        {4, 129, false, false}, {3, 0, true, true}, // a denominator of 0 counts as it stands
        {255, 200, true, false}, {255, 127, true, true},
    };
    TimingDoc doc;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.num << "/" << c.den);
        doc.SetTime(c.num, c.den);
        EXPECT_EQ(doc.IsMeasureOverWhole(doc.path), c.bOverWhole ? TRUE : FALSE);
        EXPECT_EQ(doc.IsMeasureOverDoubleWhole(doc.path), c.bOverDouble ? TRUE : FALSE);
    }
    const int missing[4] = {0, 0, 0, 9};
    EXPECT_FALSE(doc.IsMeasureOverWhole(missing));
    EXPECT_FALSE(doc.IsMeasureOverDoubleWhole(nullptr));
}

TEST(DocTiming, NoteValues)
{
    CQuelmoDoc doc;
    const int values[] = {768, 384, 192, 96, 48, 24, 12, 6};
    for (int k = 1; k <= 8; ++k) {
        EXPECT_EQ(doc.GetNoteValueTicks(k), values[k - 1]) << k;
        EXPECT_EQ(doc.GetNoteValueTicks(k + 13), values[k - 1]) << k + 13;
    }
    for (int k = 9; k <= 13; ++k)
        EXPECT_EQ(doc.GetNoteValueTicks(k), values[k - 6]) << k;
    for (int k : {0, 22, 23, 24, 25, 51, 128, 181, 255, 1000, -1})
        EXPECT_EQ(doc.GetNoteValueTicks(k), 0) << k;
}

TEST(DocTiming, Durations)
{
    struct Case {
        int kind, dots, tuplet;
        int num, den;
        bool bMetre;
        int ticks;
    };
    // Notes and grace notes keep dots in byte 2 and the tuplet number in
    // byte 13, rests in bytes 1 and 3.
    const Case cases[] = {
        {4, 0, 0, 4, 4, true, 96},   {4, 1, 0, 4, 4, true, 144},  {4, 2, 0, 4, 4, true, 168},
        {4, 3, 0, 4, 4, true, 180},  {3, 1, 0, 4, 4, true, 288},  {8, 1, 0, 4, 4, true, 9},
        {10, 1, 0, 4, 4, true, 72},  {18, 1, 0, 4, 4, true, 72},  {51, 1, 0, 4, 4, true, 0},
        {4, 0, 1, 4, 4, true, 96},   // tuplet numbers 0 and 1 are none
        {5, 0, 3, 4, 4, true, 32},   {5, 1, 3, 4, 4, true, 48},   {18, 0, 3, 4, 4, true, 32},
        {6, 0, 5, 4, 4, true, 19},   // the remainder needs a tuplet symbol
        {6, 0, 5, 6, 8, false, 19},  {6, 0, 5, 6, 8, true, 14},   // compound: 3 sixteenths span 72
        {7, 0, 5, 6, 8, true, 9},    // compound span 36 is below the beat of 48: simple 48
        {6, 0, 8, 4, 4, true, 18},   {6, 0, 9, 4, 4, true, 21},   {6, 0, 9, 12, 8, true, 16},
        {6, 0, 12, 12, 8, true, 16}, {6, 0, 13, 4, 4, true, 14},  {6, 0, 13, 12, 8, true, 22},
        {6, 0, 7, 6, 8, true, 20},   {6, 0, 7, 6, 8, false, 13},  {5, 0, 2, 4, 4, true, 36},
        {6, 0, 255, 4, 4, true, 12}, {6, 0, 255, 6, 16, true, 9}, {6, 0, 5, 6, 0, true, 19},
        // The longest rests take the measure.
        {15, 0, 0, 3, 4, true, 288}, {15, 0, 0, 6, 4, true, 384}, {15, 0, 0, 2, 2, true, 384},
        {15, 0, 0, 4, 128, true, 384}, {15, 0, 0, 0, 4, true, 0}, {15, 0, 0, 3, 8, true, 144},
        {14, 0, 0, 4, 4, true, 384}, {14, 0, 0, 5, 2, true, 768}, {14, 0, 0, 7, 4, true, 672},
        {14, 0, 0, 2, 129, true, 384}, {15, 1, 0, 3, 4, true, 432},
    };
    TimingDoc doc;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " dots " << c.dots << " tuplet " << c.tuplet << " in "
                                        << c.num << "/" << c.den << (c.bMetre ? "" : " by quarters"));
        doc.DeleteAllSymbols(0, 0, 0, 0);
        doc.SetTime(c.num, c.den);
        const bool bNote = c.kind <= 13;
        const int i = doc.Add(c.kind, 10, {{bNote ? 2 : 1, c.dots}, {bNote ? 13 : 3, c.tuplet}});
        EXPECT_EQ(doc.GetSymbolDuration(doc.M(), doc.GetSymbol(0, 0, 0, 0, i), c.bMetre ? TRUE : FALSE), c.ticks);
    }
    EXPECT_EQ(doc.GetSymbolDuration(nullptr, doc.GetSymbol(0, 0, 0, 0, 0), TRUE), 0);
    EXPECT_EQ(doc.GetSymbolDuration(doc.M(), nullptr, TRUE), 0);
}

TEST(DocTiming, GroupsStartAtTheEarliestPendingEnd)
{
    struct Case {
        const char* what;
        std::vector<std::array<int, 3>> notes; // kind, x, y
        std::vector<Ticks> ticks;
    };
    const Case cases[] = {
        {"three eighths", {{5, 10, 0}, {5, 20, 0}, {5, 30, 0}}, {{0, 48}, {48, 96}, {96, 144}}},
        {"a chord shares its start", {{4, 10, 0}, {4, 10, 8}, {4, 20, 0}}, {{0, 96}, {0, 96}, {96, 192}}},
        {"quarter and eighth, then eighths",
         {{4, 10, 0}, {5, 10, 8}, {5, 20, 8}, {4, 30, 0}},
         {{0, 96}, {0, 48}, {48, 96}, {96, 192}}},
        {"a rest in the chord", {{16, 10, 0}, {5, 10, 8}, {5, 20, 8}}, {{0, 192}, {0, 48}, {48, 96}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimingDoc doc;
        for (auto [k, x, y] : c.notes)
            doc.Add(k, x, {}, {}, y);
        EXPECT_TRUE(doc.Time());
        EXPECT_EQ(doc.AllTicks(), c.ticks);
    }
}

TEST(DocTiming, OtherSymbolsNeitherTakeTimeNorEndAGroup)
{
    TimingDoc doc;
    doc.Add(4, 10);
    doc.Add(25, 10); // an accidental between two chord notes
    doc.Add(51, 15); // a clef at another x
    doc.Add(4, 10, {}, {}, 8);
    doc.Add(4, 20);
    EXPECT_TRUE(doc.Time());
    EXPECT_EQ(doc.AllTicks(), (std::vector<Ticks>{{0, 96}, {0, 0}, {0, 0}, {0, 96}, {96, 192}}));
}

TEST(DocTiming, WholeMeasureRests)
{
    {
        TimingDoc doc(3, 4);
        doc.Add(15, 10);
        EXPECT_TRUE(doc.Time());
        EXPECT_EQ(doc.TicksOf(0), Ticks(0, 288));
    }
    {
        // Over a whole note the whole rest is an ordinary rest of 384.
        TimingDoc doc(6, 4);
        doc.Add(4, 10);
        doc.Add(15, 20);
        EXPECT_TRUE(doc.Time());
        EXPECT_EQ(doc.AllTicks(), (std::vector<Ticks>{{0, 96}, {96, 480}}));
    }
    {
        // A whole-measure rest in a group changes nothing of the group.
        TimingDoc doc(4, 4);
        doc.Add(4, 10);
        doc.Add(15, 10);
        doc.Add(4, 20);
        EXPECT_TRUE(doc.Time());
        EXPECT_EQ(doc.AllTicks(), (std::vector<Ticks>{{0, 96}, {0, 384}, {96, 192}}));
    }
    {
        // Double whole rests: the measure up to two whole notes, else 768.
        TimingDoc doc(3, 2);
        doc.Add(14, 10);
        EXPECT_TRUE(doc.Time());
        EXPECT_EQ(doc.TicksOf(0), Ticks(0, 576));
        doc.SetTime(5, 2);
        EXPECT_TRUE(doc.Time());
        EXPECT_EQ(doc.TicksOf(0), Ticks(0, 768));
    }
}

TEST(DocTiming, TwoNoteTremoloHalvesItsNotes)
{
    TimingDoc doc;
    doc.Add(181, 5, {{1, 2}}, {1, 2});
    doc.Note(3, 10, 1);
    doc.Note(3, 20, 2);
    doc.Note(3, 30, 3);
    EXPECT_TRUE(doc.Time());
    EXPECT_EQ(doc.AllTicks(), (std::vector<Ticks>{{0, 0}, {0, 96}, {96, 192}, {192, 384}}));
    // A one-note tremolo (option byte 1 other than 2) changes nothing.
    doc.SetSymbolOption(0, 0, 0, 0, 0, 1, 1);
    EXPECT_TRUE(doc.Time());
    EXPECT_EQ(doc.TicksOf(1), Ticks(0, 192));
}

// The last member of a tuplet takes what the span leaves, already on the
// first pass over a measure whose ticks are fresh.
TEST(DocTiming, TupletRemainderGoesToTheLastMember)
{
    struct Case {
        int num, den;
        std::vector<int> durations;
    };
    const Case cases[] = {
        {4, 4, {19, 19, 19, 19, 20}},
        {6, 8, {14, 14, 14, 14, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.num << "/" << c.den);
        TimingDoc doc(c.num, c.den);
        doc.Add(23, 5, {}, {1, 2, 3, 4, 5});
        for (int k = 1; k <= 5; ++k)
            doc.Note(6, 10 * k, k, {{13, 5}});
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "fresh" : "again");
            EXPECT_TRUE(doc.Time());
            int nStart = 0;
            for (int k = 1; k <= 5; ++k) {
                EXPECT_EQ(doc.TicksOf(k), Ticks(nStart, nStart + c.durations[size_t(k - 1)])) << k;
                nStart += c.durations[size_t(k - 1)];
            }
        }
    }
}

TEST(DocTiming, TupletWithoutRemainderAndStaleTicks)
{
    TimingDoc doc;
    doc.Add(23, 5, {}, {1, 2, 3});
    for (int k = 1; k <= 3; ++k) {
        const int i = doc.Note(5, 10 * k, k, {{13, 3}});
        // Ticks of an earlier layout must not count.
        doc.SetSymbolTime(0, 0, 0, 0, i, 0, WORD(500 - k));
        doc.SetSymbolTime(0, 0, 0, 0, i, 1, 7);
    }
    EXPECT_TRUE(doc.Time());
    EXPECT_EQ(doc.AllTicks(), (std::vector<Ticks>{{0, 0}, {0, 32}, {32, 64}, {64, 96}}));
    // Playback asks with the stored ticks: the last member of a quintuplet
    // gets its 20 from them.
    TimingDoc five;
    five.Add(23, 5, {}, {1, 2, 3, 4, 5});
    for (int k = 1; k <= 5; ++k)
        five.Note(6, 10 * k, k, {{13, 5}});
    five.Time();
    EXPECT_EQ(five.GetSymbolDuration(five.M(), five.GetSymbol(0, 0, 0, 0, 5), FALSE), 20);
    EXPECT_EQ(five.GetSymbolDuration(five.M(), five.GetSymbol(0, 0, 0, 0, 1), FALSE), 19);
    // A reference to a symbol without a value leaves no negative duration.
    five.Add(51, 60, {{0, 9}});
    five.AppendSymbolRef(0, 0, 0, 0, 0, 9);
    five.SetSymbolPosition(0, 0, 0, 0, 6, 0, 1, 0); // the clef stands first
    EXPECT_EQ(five.GetSymbolDuration(five.M(), five.GetSymbol(0, 0, 0, 0, 5), FALSE), 0);
}

TEST(DocTiming, ManyDistinctEndsAtOneX)
{
    // 64 chord notes of every value with 0..7 dots: more distinct ends than
    // a small fixed list holds; the notes after them start at the earliest.
    TimingDoc doc(8, 1);
    std::set<int> ends;
    for (int k = 1; k <= 8; ++k) {
        for (int d = 0; d < 8; ++d) {
            const int i = doc.Add(k, 10, {{2, d}});
            ends.insert(doc.GetSymbolDuration(doc.M(), doc.GetSymbol(0, 0, 0, 0, i), TRUE));
        }
    }
    ASSERT_GT(ends.size(), 32u);
    const int a = doc.Add(4, 20);
    const int b = doc.Add(4, 30);
    EXPECT_TRUE(doc.Time());
    const int nFirst = *ends.begin();
    EXPECT_EQ(doc.TicksOf(a), Ticks(nFirst, nFirst + 96));
    EXPECT_EQ(doc.TicksOf(b).first, std::min(*std::next(ends.begin()), nFirst + 96));
}

TEST(DocTiming, PassOnAMissingMeasureAndTheFlags)
{
    TimingDoc doc;
    EXPECT_FALSE(doc.CalcSymbolTimes(0, 0, 0, 7, FALSE, nullptr));
    doc.Add(5, 10);
    doc.Add(5, 20);
    doc.SetModifiedFlag(FALSE);
    doc.SetScoreChanged(FALSE);
    RECT rc{1, 2, 3, 4};
    EXPECT_TRUE(doc.CalcSymbolTimes(0, 0, 0, 0, FALSE, &rc));
    EXPECT_EQ(rc.left | rc.top | rc.right | rc.bottom, 0);
    EXPECT_TRUE(doc.IsScoreChanged());
    EXPECT_TRUE(doc.IsModified());
    // Nothing to change: the flags stay down.
    doc.SetModifiedFlag(FALSE);
    doc.SetScoreChanged(FALSE);
    EXPECT_TRUE(doc.CalcSymbolTimes(0, 0, 0, 0, FALSE, nullptr));
    EXPECT_FALSE(doc.IsScoreChanged());
    EXPECT_FALSE(doc.IsModified());
}

TEST(DocTiming, FilledLength)
{
    TimingDoc doc;
    EXPECT_EQ(doc.GetMeasureFilledLength(0, 0, 0, 0), 0);
    doc.Add(4, 10);
    doc.Add(5, 20);
    doc.Add(130, 15); // not a note: its ticks do not count
    doc.SetSymbolTime(0, 0, 0, 0, 2, 1, 999);
    doc.Time();
    EXPECT_EQ(doc.GetMeasureFilledLength(0, 0, 0, 0), 144);
    // A multi-measure rest fills the measure.
    doc.Add(22, 30);
    EXPECT_EQ(doc.GetMeasureFilledLengthOf(doc.M()), 384);
    EXPECT_EQ(doc.GetMeasureFilledLengthOf(nullptr), 0);
    EXPECT_EQ(doc.GetMeasureFilledLength(1, 0, 0, 0), 0);
}

// ---------------------------------------------------------------------------
// Grand staff

struct GrandStaffDoc : TimingDoc {
    GrandStaffDoc() { SetPartStaffKind(0, 0, 0, 1); }
    BOOL OnMeasureRetimed(const int* pPath, RECT*, BOOL b1, BOOL b2, BOOL b3, BOOL b4) override
    {
        retimed.push_back({pPath[3], b1, b2, b3, b4});
        return TRUE;
    }
    int Upper(int kind, int x) { return Add(kind, x, {{kind <= 8 ? 9 : 2, 0}}, {}, 0); }
    int Lower(int kind, int x) { return Add(kind, x, {{kind <= 8 ? 9 : 2, 1}}, {}, 40); }
    std::vector<std::array<int, 5>> retimed;
};

// The staves are timed apart; their ticks are kept when both staves fill
// the measure, and only a change calls OnMeasureRetimed.
TEST(DocTimingGrandStaff, StavesTimedApartWhenBothFill)
{
    struct Note {
        bool bLower;
        int kind, x;
    };
    struct Case {
        const char* what;
        std::vector<Note> notes;
        std::vector<Ticks> ticks;
        bool bRetimed;
    };
    const Case cases[] = {
        // Merged, the upper half note at 40 would start after the lower notes.
        {"both fill, the upper voice retimed",
         {{false, 3, 10}, {true, 4, 10}, {true, 4, 20}, {true, 4, 30}, {false, 3, 40}, {true, 4, 40}},
         {{0, 192}, {0, 96}, {96, 192}, {192, 288}, {192, 384}, {288, 384}},
         true},
        {"both fill as the merged pass has it",
         {{false, 3, 10}, {true, 4, 10}, {true, 4, 20}, {false, 4, 30}, {true, 3, 30}, {false, 4, 40}},
         {{0, 192}, {0, 96}, {96, 192}, {192, 288}, {192, 384}, {288, 384}},
         false},
        {"the lower staff falls short: the merged ticks stay",
         {{false, 4, 10}, {true, 3, 10}, {false, 4, 20}, {false, 4, 30}, {true, 4, 30}, {false, 4, 40}},
         {{0, 96}, {0, 192}, {96, 192}, {192, 288}, {192, 288}, {288, 384}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GrandStaffDoc doc;
        for (const Note& n : c.notes)
            n.bLower ? doc.Lower(n.kind, n.x) : doc.Upper(n.kind, n.x);
        EXPECT_TRUE(doc.Time());
        EXPECT_EQ(doc.AllTicks(), c.ticks);
        EXPECT_EQ(doc.retimed, (c.bRetimed ? std::vector<std::array<int, 5>>{{0, TRUE, TRUE, TRUE, FALSE}}
                                           : std::vector<std::array<int, 5>>{}));
    }
    // Without the grand-staff pass the merged ticks stand.
    GrandStaffDoc doc;
    for (const Note& n : cases[0].notes)
        n.bLower ? doc.Lower(n.kind, n.x) : doc.Upper(n.kind, n.x);
    EXPECT_TRUE(doc.CalcSymbolTimes(0, 0, 0, 0, FALSE, nullptr));
    EXPECT_EQ(doc.TicksOf(4), Ticks(288, 480));
}

TEST(DocTimingGrandStaff, SortsByStartAfterRetiming)
{
    GrandStaffDoc doc;
    // The upper voice's second half note stands first in the list.
    doc.Upper(3, 40);
    doc.Upper(3, 10);
    doc.Lower(2, 10); // a whole note below
    EXPECT_TRUE(doc.Time());
    EXPECT_EQ(doc.AllTicks(), (std::vector<Ticks>{{0, 192}, {0, 384}, {192, 384}}));
    EXPECT_EQ(doc.retimed.size(), 1u);
}

TEST(DocTimingGrandStaff, AStaffByteOfBothStavesIsRefused)
{
    GrandStaffDoc doc;
    doc.Upper(4, 10);
    doc.Add(4, 20, {{9, 2}});
    EXPECT_FALSE(doc.Time());
    EXPECT_FALSE(doc.CalcGrandStaffTimes(doc.path, nullptr));
    // Without the grand-staff pass, and on another staff kind, TRUE.
    EXPECT_TRUE(doc.CalcSymbolTimes(0, 0, 0, 0, FALSE, nullptr));
    doc.SetPartStaffKind(0, 0, 0, 0);
    EXPECT_TRUE(doc.Time());
    // Fewer than two notes: TRUE at once.
    GrandStaffDoc one;
    one.Add(4, 10, {{9, 2}});
    EXPECT_TRUE(one.CalcGrandStaffTimes(one.path, nullptr));
    const int missing[4] = {0, 0, 0, 9};
    EXPECT_FALSE(one.CalcGrandStaffTimes(missing, nullptr));
}

// ---------------------------------------------------------------------------
// Sorting and regrouping

struct CountingDoc : TimingDoc {
    BOOL RegroupSymbols(const int* pPath) override
    {
        ++nRegroups;
        return CQuelmoDoc::RegroupSymbols(pPath);
    }
    int nRegroups = 0;
};

TEST(DocTimingOrder, SortByPositionThenKind)
{
    CountingDoc doc;
    doc.Add(4, 30, {{0, 1}});
    doc.Add(4, 10, {{0, 2}}, {}, 20);   // lower note
    doc.Add(51, 10, {{0, 3}});          // a clef at the same x goes first
    doc.Add(4, 10, {{0, 4}}, {}, 5);    // upper note
    doc.Add(128, 10, {{0, 5}, {3, 2}}); // volta brackets by their number
    doc.Add(128, 10, {{0, 6}, {3, 1}});
    doc.Add(5, 20, {{0, 7}});
    EXPECT_TRUE(doc.SortSymbols(0, 0, 0, 0));
    EXPECT_EQ(doc.Ids(), (std::vector<int>{3, 6, 5, 4, 2, 7, 1}));
    EXPECT_EQ(doc.nRegroups, 1);

    CountingDoc single;
    single.Add(4, 10);
    EXPECT_TRUE(single.SortSymbols(0, 0, 0, 0));
    EXPECT_EQ(single.nRegroups, 0);
    EXPECT_FALSE(single.SortSymbols(0, 0, 0, 9));
}

TEST(DocTimingOrder, DependentsGoBeforeTheirAnchor)
{
    TimingDoc doc;
    doc.Note(4, 10, 1);
    doc.Add(10, 8, {{0, 2}}, {1});     // grace note on 1
    doc.Add(131, 10, {{0, 3}}, {1, 4}); // tie from 1
    doc.Note(4, 20, 4);
    doc.Add(25, 18, {{0, 5}}, {4});    // accidental on 4
    doc.Note(15, 30, 6);               // whole-measure rest
    doc.Add(24, 30, {{0, 7}});         // measure-repeat sign
    doc.Add(181, 15, {{0, 8}, {1, 2}}, {4, 1}); // tremolo: anchor 1, the first placed
    doc.Add(136, 20, {{0, 9}}, {4});   // turn on 4
    EXPECT_TRUE(doc.RegroupSymbols(doc.path));
    EXPECT_EQ(doc.Ids(), (std::vector<int>{7, 6, 2, 3, 8, 1, 9, 5, 4}));
    // Each symbol put at the front goes before those put there earlier, so
    // a second regrouping turns the two round and leaves the rest.
    EXPECT_TRUE(doc.RegroupSymbols(doc.path));
    EXPECT_EQ(doc.Ids(), (std::vector<int>{6, 7, 2, 3, 8, 1, 9, 5, 4}));
    // Nothing to move: the flags stay down.
    TimingDoc plain;
    plain.Note(4, 10, 1);
    plain.Add(10, 8, {{0, 2}}, {1});
    plain.RegroupSymbols(plain.path);
    plain.SetModifiedFlag(FALSE);
    plain.SetScoreChanged(FALSE);
    EXPECT_TRUE(plain.RegroupSymbols(plain.path));
    EXPECT_EQ(plain.Ids(), (std::vector<int>{2, 1}));
    EXPECT_FALSE(plain.IsModified());
    EXPECT_FALSE(plain.IsScoreChanged());
}

TEST(DocTimingOrder, AccidentalsWalkBackOverGraceNotesAndChordMates)
{
    struct Case {
        const char* what;
        int nMateY;   // the chord mate's y (the anchor's is 20)
        int nGraceKind11;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"before a mate at the same place", 20, 2, {5, 1, 3, 2}},
        {"before a leading grace note", 40, 3, {1, 5, 3, 2}},
        {"after a grace note that does not lead", 40, 0, {1, 3, 5, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimingDoc doc;
        doc.Add(4, 10, {{0, 1}}, {}, c.nMateY);
        doc.Add(4, 10, {{0, 2}}, {}, 20);
        doc.Add(10, 8, {{0, 3}, {11, c.nGraceKind11}}, {2});
        doc.Add(26, 5, {{0, 5}}, {2});
        EXPECT_TRUE(doc.RegroupSymbols(doc.path));
        EXPECT_EQ(doc.Ids(), c.ids);
    }
}

TEST(DocTimingOrder, TieEndsGoBeforeTheNoteTheTieEndsOn)
{
    TimingDoc doc;
    // Measure 0: a tie from note 1 to note 7 of measure 1.
    doc.Note(2, 10, 1);
    doc.Add(131, 10, {{0, 2}, {1, 3}, {2, 1}}, {1, 7});
    // Measure 1: the tie's end (id 3, one measure back to id 2), note 7.
    doc.Add(4, 5, {{0, 9}}, {}, 0, 1);
    doc.Add(4, 10, {{0, 7}}, {}, 0, 1);
    doc.Add(167, 10, {{0, 3}, {1, 2}, {2, 1}}, {}, 0, 1);
    const int path1[4] = {0, 0, 0, 1};
    EXPECT_TRUE(doc.RegroupSymbols(path1));
    EXPECT_EQ(doc.Ids(1), (std::vector<int>{9, 3, 7}));
    // A tie end with two references of its own needs no tie.
    doc.Add(167, 10, {{0, 4}}, {0, 9}, 0, 1);
    EXPECT_TRUE(doc.RegroupSymbols(path1));
    EXPECT_EQ(doc.Ids(1), (std::vector<int>{4, 9, 3, 7}));
    // A tie end whose tie is not there: FALSE, the order stays.
    doc.Add(167, 10, {{0, 5}, {1, 77}, {2, 1}}, {}, 0, 1);
    EXPECT_FALSE(doc.RegroupSymbols(path1));
    EXPECT_EQ(doc.Ids(1), (std::vector<int>{4, 9, 3, 7, 5}));
}

TEST(DocTimingOrder, DependentsWithoutAnchorStayAtTheEnd)
{
    TimingDoc doc;
    doc.Add(131, 5, {{0, 1}}, {2});  // a tie on the grace note
    doc.Add(10, 8, {{0, 2}}, {3});   // the grace note on note 3
    doc.Note(4, 10, 3);
    doc.Add(10, 9, {{0, 4}}, {99});  // anchored on nothing
    doc.Add(25, 9, {{0, 5}});        // no references at all
    doc.Add(181, 9, {{0, 6}, {1, 2}}, {6}); // on itself
    EXPECT_TRUE(doc.RegroupSymbols(doc.path));
    EXPECT_EQ(doc.Ids(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// Any measure a file may hold: the passes answer, and every symbol stays in
// the measure exactly once.
TEST(DocTimingOrder, RandomMeasuresKeepTheirSymbols)
{
    std::mt19937 rng(1143);
    const int kinds[] = {1, 3, 4, 5, 6, 9, 10, 14, 15, 16, 18, 22, 23, 24, 25, 27, 51, 128, 131, 134, 135, 167, 181};
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int round = 0; round < 1000; ++round) {
        TimingDoc doc(1 + pick(12), pick(5) == 0 ? 128 + pick(2) : 1 << pick(5));
        doc.SetPartStaffKind(0, 0, 0, BYTE(pick(2)));
        const int n = pick(24);
        for (int i = 0; i < n; ++i) {
            const int kind = kinds[pick(int(std::size(kinds)))];
            const int nId = 1 + pick(12);
            const int k = doc.Add(kind, 10 * pick(6), {{0, nId}, {1, pick(4)}, {2, pick(4)}, {3, pick(20)},
                                                        {9, pick(3)}, {11, pick(4)}, {13, pick(12)}},
                                  {}, pick(3) * 10);
            for (int r = pick(4); r > 0; --r)
                doc.AppendSymbolRef(0, 0, 0, 0, k, BYTE(pick(14)));
            // The identity of the symbol, which no pass reads.
            doc.SetSymbolPosition(0, 0, 0, 0, k, 3, i, 0);
        }
        auto identities = [&] {
            std::vector<int> v;
            for (int i = 0; i < doc.GetSymbolCount(0, 0, 0, 0); ++i) {
                POINT pt;
                doc.GetSymbolPosition(&pt, 0, 0, 0, 0, i, 3);
                v.push_back(pt.x);
            }
            std::sort(v.begin(), v.end());
            return v;
        };
        const std::vector<int> before = identities();
        doc.SortSymbols(0, 0, 0, 0);
        doc.Time();
        doc.RegroupSymbols(doc.path);
        doc.Time();
        ASSERT_EQ(identities(), before) << "round " << round;
    }
}

} // namespace
