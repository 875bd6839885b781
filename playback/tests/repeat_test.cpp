// The repeat pipeline: repeats and jumps expanded into measure ranges,
// checked into findings, and the walk in playing order.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "plat/encoding.h"
#include "plat/memory.h"
#include "plat/msgbox.h"
#include "playback/qo_performer.h"
#include "score/quelmo_doc.h"

namespace {

// A score built through the document interface: pages of systems of one
// part, each system with its number of measures; the measures are numbered
// from 1 in score order and each holds a quarter note.
struct RepeatScore : CQuelmoDoc {
    // Each inner list is one page and each of its numbers one system, so {{3, 2}, {1}} makes two
    // systems on the first page and one on the second, six measures in all. An empty inner list
    // gives a page without systems, and a 0 a system without measures. Neither adds to places,
    // which therefore holds only measures that exist.
    explicit RepeatScore(std::vector<std::vector<int>> layout)
    {
        CreatePages(int(layout.size()));
        int nNumber = 1;
        for (int p = 0; p < int(layout.size()); ++p) {
            CreateSystems(p, int(layout[size_t(p)].size()));
            for (int s = 0; s < int(layout[size_t(p)].size()); ++s) {
                CreateParts(p, s, 1);
                CreateMeasures(p, s, 0, layout[size_t(p)][size_t(s)]);
                for (int m = 0; m < layout[size_t(p)][size_t(s)]; ++m) {
                    places.push_back({p, s, m});
                    // Numbers run on across systems and pages, so until a test renumbers them, the
                    // number of a measure is its index in places plus 1, and NumberAt undoes At.
                    SetMeasureNumber(p, s, 0, m, WORD(nNumber++));
                    InsertSymbol(p, s, 0, m, 0);
                    SetSymbolKind(p, s, 0, m, 0, 4);
                    SetSymbolTime(p, s, 0, m, 0, 1, 96);
                }
            }
        }
    }
    // One system of n measures.
    explicit RepeatScore(int n) : RepeatScore(std::vector<std::vector<int>>{{n}}) {}

    // Measure k (from 1) in score order.
    const std::array<int, 3>& At(int k) const { return places.at(size_t(k - 1)); }
    // nSide 0 is the measure's start and 1 its end, as Apply passes them. A k outside the score
    // throws in At instead of writing to a wrong place.
    void Bar(int k, int nSide, int nKind)
    {
        auto [p, s, m] = At(k);
        SetMeasureBar(p, s, 0, m, nSide, BYTE(nKind));
    }
    // A sign with its pairing number (option byte 1) or volta number (byte 3).
    void Sign(int k, int nKind, int nNumber = 0)
    {
        auto [p, s, m] = At(k);
        // Appending keeps the signs of a measure in the order of the calls and leaves the note at
        // index 0, where Empty looks for it.
        const int i = GetSymbolCount(p, s, 0, m);
        InsertSymbol(p, s, 0, m, i);
        SetSymbolKind(p, s, 0, m, i, WORD(nKind));
        SetSymbolOption(p, s, 0, m, i, nKind == 128 ? 3 : 1, BYTE(nNumber));
    }
    // An end mark needs the CollectEndMarks call after its symbol is in place. Sign alone does not
    // make that call, which is why Apply sends kind 150 here.
    void EndMark(int k)
    {
        Sign(k, 150);
        CollectEndMarks();
    }
    // Removes symbol 0, which is the note the constructor put there. A second call on the same
    // measure would take away a sign instead, or find nothing to delete.
    void Empty(int k)
    {
        auto [p, s, m] = At(k);
        DeleteSymbol(p, s, 0, m, 0);
    }
    // Position of measure k as "k" (its number), for the tables.
    int NumberAt(int p, int s, int m) { return GetMeasureNumber(p, s, 0, m); }
    // Stands in for the dialog: the text is kept and IDOK returned at once, so no test waits for a
    // user. The text is converted from code page 932 so that it compares equal to the UTF-8
    // literals in the tests.
    int ShowMessageBox(LPCSTR lpszText, UINT nType, UINT) override
    {
        boxes.push_back({plat::Cp932ToUtf8(lpszText), nType});
        return IDOK;
    }

    // Page, system and measure index of each measure in score order; At(k) reads entry k - 1.
    std::vector<std::array<int, 3>> places;
    std::vector<std::pair<std::string, UINT>> boxes;
};

using Ranges = std::vector<std::pair<int, int>>;

// What one run of the pipeline left behind, copied out of the performer so that it can be compared
// after the performer is gone. Places are turned into measure numbers, which keeps the expected
// values in the tables short.
struct Outcome {
    BOOL bOk;
    Ranges ranges;       // by measure number
    int nPlayed;
    std::vector<int> walk; // measure numbers in playing order
    std::vector<std::string> findings;
};

// "code place" of each finding: the message in UTF-8 and the measure
// number of its place (0 for the whole score).
Outcome Pipeline(RepeatScore& doc, CQoPerformer& perf)
{
    Outcome o;
    o.bOk = perf.RunRepeatPipeline();
    for (int i = 0; i < perf.GetRangeCount(); ++i) {
        const tagMEASURE_RANGE& r = *perf.GetRange(i);
        o.ranges.push_back({doc.NumberAt(r.nStartPage, r.nStartSystem, r.nStartMeasure),
                            doc.NumberAt(r.nEndPage, r.nEndSystem, r.nEndMeasure)});
    }
    o.nPlayed = perf.GetPlayedMeasureCount();
    int p, s, m;
    // A score without measures has no first measure; the walk then stays empty, which agrees with
    // a played count of 0.
    if (perf.FirstMeasure(p, s, m)) {
        // A repeated measure has the same place on each pass, so the place alone cannot say what
        // follows it. The performer keeps the index of the current range for that, and it must be
        // set to the first range before the walk starts.
        perf.SetRangeIndex(0);
        // Longer than any proper walk: at most kMaxRanges ranges, each covering at most the whole
        // score. For 6 measures the cap is (kMaxRanges + 1) * 6 + 1. A walk that never ended would
        // stop just past it and fail the comparison instead of hanging the test.
        const size_t nCap = size_t(CQoPerformer::kMaxRanges + 1) * doc.places.size() + 1;
        do
            o.walk.push_back(doc.NumberAt(p, s, m));
        while (o.walk.size() <= nCap && perf.NextPlayedMeasure(p, s, m, TRUE));
    }
    // Findings are read whether or not ranges were made, since the tests also expect an empty list
    // where the score is in order.
    CQuelmoError& e = perf.GetFindings();
    for (int i = 0; i < e.GetCount(); ++i) {
        int fp, fs, ft, fm;
        const char* psz;
        e.GetAt(i, fp, fs, ft, fm, psz);
        // A negative page means that the finding belongs to no single measure and is written "@-";
        // it must not reach NumberAt, which would use it as an index. A finding in measure 5 ends
        // in "@5".
        o.findings.push_back(plat::Cp932ToUtf8(psz) + " @" + (fp < 0 ? "-" : std::to_string(doc.NumberAt(fp, fs, fm))));
    }
    return o;
}

// For tests that need only the outcome. Those that go on to ask the performer for its records,
// ranges or ordinals pass in their own.
Outcome Pipeline(RepeatScore& doc)
{
    CQoPerformer perf(&doc);
    return Pipeline(doc, perf);
}

// The walk expected when nothing is repeated: Straight(4) is 1, 2, 3, 4.
std::vector<int> Straight(int n)
{
    std::vector<int> v;
    for (int k = 1; k <= n; ++k)
        v.push_back(k);
    return v;
}

// Both ends of a range are played, so {{1, 4}, {1, 4}, {5, 6}} becomes 1 2 3 4 1 2 3 4 5 6, ten
// measures. The length of the result is the expected played count.
std::vector<int> Flatten(const Ranges& ranges)
{
    std::vector<int> v;
    for (auto [a, b] : ranges)
        for (int k = a; k <= b; ++k)
            v.push_back(k);
    return v;
}

// What a measure holds besides its note: a sign with its number, or a bar
// line of a kind at its start or end.
constexpr int kStartBar = 1000;
// Both values lie above the symbol kinds used in the tables, so Apply can tell a bar line from a
// sign by the kind alone.
constexpr int kEndBar = 1001;
// For a bar line, number is the bar line's kind; for a sign it is the pairing or volta number. It
// is 0 when left out, and an end mark ignores it.
struct Mark {
    int k; // the measure's number
    int kind;
    int number = 0;
};
// Bar line kind 4 opens a repeat, 5 closes one and 3 is the final bar line. Kind 6, written out in
// the table, closes a repeat at a measure's end and opens one at a measure's start.
Mark RepeatStart(int k) { return {k, kStartBar, 4}; }
Mark RepeatEnd(int k) { return {k, kEndBar, 5}; }
Mark FinalBar(int k) { return {k, kEndBar, 3}; }

// Marks are applied in list order, so two signs of one measure are stored in the order the test
// lists them. OrderWithinAMeasure relies on this to hand them over in a different order from the
// one it expects back.
void Apply(RepeatScore& doc, const std::vector<Mark>& marks)
{
    for (const Mark& mark : marks) {
        if (mark.kind == kStartBar || mark.kind == kEndBar)
            doc.Bar(mark.k, mark.kind == kStartBar ? 0 : 1, mark.number);
        else if (mark.kind == 150)
            doc.EndMark(mark.k);
        else
            doc.Sign(mark.k, mark.kind, mark.number);
    }
}

// Without signs no range is made at all, rather than one range over the whole score. The count and
// the walk must then fall back to the 3 + 2 + 1 measures of the score, across the system and page
// breaks.
TEST(Repeats, ScoreWithoutSignsPlaysStraight)
{
    RepeatScore doc({{3, 2}, {1}});
    const Outcome o = Pipeline(doc);
    EXPECT_TRUE(o.bOk);
    EXPECT_TRUE(o.ranges.empty());
    EXPECT_EQ(o.nPlayed, 6);
    EXPECT_EQ(o.walk, Straight(6));
    EXPECT_TRUE(o.findings.empty());
}

TEST(Repeats, ExpansionTable)
{
    struct Case {
        const char* what;
        int nMeasures;
        std::vector<Mark> marks;
        Ranges ranges;
    };
    // The sign kinds are 122 D.C., 123 Fine, 124 Segno, 125 D.S., 126 Coda, 127 To Coda, 128 a
    // volta bracket and 150 the end mark. With first and second endings, 1 to 3 lead into bracket
    // 1 at 4, the repeat end goes back to 1, and the second pass leaves out 4 and goes on at 5. In
    // D.S. al Coda the jump at 8 returns to the Segno at 3, plays up to To Coda at 5 and goes on
    // at the Coda at 9.
    const Case cases[] = {
        {"|: 1 :| 4", 6, {RepeatStart(1), RepeatEnd(4)}, {{1, 4}, {1, 4}, {5, 6}}},
        {"|: 2 :| 4", 6, {RepeatStart(2), RepeatEnd(4)}, {{1, 1}, {2, 4}, {2, 4}, {5, 6}}},
        {":| 4 from the beginning", 6, {RepeatEnd(4)}, {{1, 4}, {1, 4}, {5, 6}}},
        {"bar lines of both repeats", 6, {RepeatStart(3), {4, kEndBar, 6}, {5, kStartBar, 6}, RepeatEnd(5)},
         {{1, 2}, {3, 4}, {3, 4}, {5, 5}, {5, 5}, {6, 6}}},
        {"first and second ending", 6, {RepeatStart(1), {4, 128, 1}, RepeatEnd(4), {5, 128, 2}},
         {{1, 3}, {4, 4}, {1, 3}, {5, 6}}},
        {"D.C. al Fine", 8, {{4, 123}, {8, 122}}, {{1, 4}, {5, 8}, {1, 4}}},
        {"D.S. al Coda", 10, {{3, 124}, {5, 127}, {8, 125}, {9, 126}}, {{1, 2}, {3, 5}, {6, 8}, {3, 5}, {9, 10}}},
        {"D.S. al Fine", 6, {{2, 124}, {4, 123}, {6, 125}}, {{1, 1}, {2, 4}, {5, 6}, {2, 4}}},
        {"D.C. al Coda", 6, {{2, 127}, {4, 122}, {5, 126}}, {{1, 2}, {3, 4}, {1, 2}, {5, 6}}},
        {"D.S. with its pairing number 1", 6, {{2, 124, 1}, {4, 123}, {6, 125, 1}}, {{1, 1}, {2, 4}, {5, 6}, {2, 4}}},
        {"a repeat inside a D.C.: played once on the way back", 6, {RepeatStart(2), RepeatEnd(3), {6, 122}},
         {{1, 1}, {2, 3}, {2, 3}, {4, 6}, {1, 1}, {2, 3}, {4, 6}}},
        {"two D.C. in one measure are one", 6, {{3, 122}, {3, 122}}, {{1, 3}, {1, 3}, {4, 6}}},
        {"the end mark ends the piece", 6, {{5, 150}}, {{1, 5}}},
        {"a final bar line at the end counts once", 6, {FinalBar(6)}, {{1, 6}}},
        {"a final bar line after a repeat", 6, {RepeatEnd(4), FinalBar(6)}, {{1, 4}, {1, 4}, {5, 6}}},
        {"a final bar line before the end mark", 6, {FinalBar(4), {6, 150}}, {{1, 4}, {5, 6}}},
        {"repeat end at the last measure", 6, {RepeatStart(5), RepeatEnd(6)}, {{1, 4}, {5, 6}, {5, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RepeatScore doc(c.nMeasures);
        Apply(doc, c.marks);
        const Outcome o = Pipeline(doc);
        EXPECT_TRUE(o.bOk);
        EXPECT_EQ(o.findings, std::vector<std::string>{});
        EXPECT_EQ(o.ranges, c.ranges);
        // The walk is compared with the expected ranges, not with the ones just read, so an error
        // in NextPlayedMeasure shows up separately from one in the expansion.
        EXPECT_EQ(o.walk, Flatten(c.ranges));
        EXPECT_EQ(o.nPlayed, int(Flatten(c.ranges).size()));
    }
}

// A contradiction in the signs is not a failure of the pipeline: it still returns TRUE, shows no
// message box, leaves exactly one finding and drops all ranges, so that the score plays once from
// start to end.
TEST(Repeats, FindingsFallBackToStraightPlay)
{
    struct Case {
        const char* what;
        std::vector<Mark> marks;
        std::string finding; // its message and the number of its measure
    };
    // Each case has one fault in a six-measure score. In the one where a measure is never played,
    // the ranges would be 1-2, 3-4, 1-2 and 6, so measure 5 is named. Faults that come from a sign
    // missing anywhere in the score have no measure and end in "@-".
    const Case cases[] = {
        {"two D.C.", {{3, 122}, {5, 122}}, "ダ・カーポが重なっています @5"},
        {"D.C. and D.S. in one measure", {{1, 124}, {3, 122}, {3, 125}}, "同じ小節内にむじゅんするくり返しがあります @3"},
        {"Fine after a sign with a final bar line", {FinalBar(4), {4, 124}, {4, 123}},
         "同じ小節内にむじゅんするくり返しがあります @4"},
        {"Segno without D.S.", {{2, 124}}, "セーニョがあるのに、ダル・セーニョがみつかりません @-"},
        {"D.S. before its Segno", {{2, 125}, {4, 124}}, "ダル・セーニョの前にセーニョがみつかりません @2"},
        {"two Segno", {{2, 124}, {3, 124}, {5, 125}}, "セーニョが重なっています @3"},
        {"two D.S.", {{2, 124}, {3, 125}, {5, 125}}, "ダル・セーニョが重なっています @5"},
        {"Coda without To Coda", {{2, 126}, {5, 122}}, "コーダの前にＴｏコーダがみつかりません @2"},
        {"two To Coda", {{2, 127}, {3, 127}}, "Ｔｏコーダが重なっています @3"},
        {"two Coda", {{2, 127}, {3, 126}, {4, 122}, {5, 126}}, "コーダが重なっています @5"},
        {"To Coda without Coda", {{2, 127}, {5, 122}}, "Ｔｏコーダがあるのに、コーダがみつかりません @-"},
        {"To Coda without a jump back", {{2, 127}, {4, 126}}, "Ｔｏコーダはくり返しがあるときに使われます @-"},
        {"To Coda with a repeat but no jump back", {RepeatEnd(3), {2, 127}, {4, 126}},
         "Ｔｏコーダはダ・カーポかダル・セーニョとセットで使われます @-"},
        {"To Coda after the D.C.", {{2, 122}, {3, 127}, {5, 126}}, "Ｔｏコーダはくり返しのときに使われます @-"},
        {"two repeat starts", {RepeatStart(2), RepeatStart(3), RepeatEnd(4)}, "リピート(始め)記号が重なっています @3"},
        {"two repeat ends", {RepeatEnd(2), RepeatEnd(4)}, "リピート(終わり)記号が重なっています @4"},
        {"a repeat start without its end", {RepeatStart(2)}, "リピートの終わりがみつかりません @-"},
        {"volta 1 then 3", {{2, 128, 1}, RepeatEnd(2), {3, 128, 3}}, "くり返しカッコが順番に並んでいません @3"},
        {"brackets ending on 1", {{2, 128, 1}, RepeatEnd(2)}, "くり返しカッコが１で終わっています @-"},
        {"brackets without a repeat end", {{2, 128, 1}, {3, 128, 2}}, "使われないくり返しカッコがあります @-"},
        {"a measure no range plays", {{2, 127}, {4, 122}, {6, 126}}, "くり返しによって飛ばされる小節ができてしまいます @5"},
        {"a volta number beyond 6", {{2, 128, 7}, RepeatEnd(2)}, "くり返し記号を正しく解釈できません @-"},
        {"a volta number 0", {{2, 128, 0}, RepeatEnd(2)}, "くり返し記号を正しく解釈できません @-"},
        {"a pairing number beyond 2", {{2, 124, 3}, {4, 125, 3}}, "くり返し記号を正しく解釈できません @-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RepeatScore doc(6);
        Apply(doc, c.marks);
        const Outcome o = Pipeline(doc);
        EXPECT_TRUE(o.bOk);
        EXPECT_EQ(o.findings, std::vector<std::string>{c.finding});
        EXPECT_TRUE(o.ranges.empty());
        EXPECT_EQ(o.nPlayed, 6);
        EXPECT_EQ(o.walk, Straight(6));
        EXPECT_TRUE(doc.boxes.empty());
    }
}

TEST(Repeats, SkippedMeasureWithoutNotesIsNoFinding)
{
    RepeatScore doc(6);
    Apply(doc, {{2, 127}, {4, 122}, {6, 126}});
    // The marks are those of the case above that reports measure 5. With its note gone nothing is
    // lost by passing over it, so the ranges stand.
    doc.Empty(5);
    const Outcome o = Pipeline(doc);
    EXPECT_TRUE(o.findings.empty());
    EXPECT_EQ(o.ranges, (Ranges{{1, 2}, {3, 4}, {1, 2}, {6, 6}}));
}

TEST(Repeats, MoreRangesThanTheLimitPlayStraight)
{
    // 130 one-measure repeats make 260 ranges.
    RepeatScore doc(130);
    // Each measure both opens and closes its own repeat, which gives two ranges per measure and
    // none in between.
    for (int k = 1; k <= 130; ++k) {
        Apply(doc, {RepeatStart(k), RepeatEnd(k)});
    }
    const Outcome o = Pipeline(doc);
    EXPECT_TRUE(o.bOk);
    EXPECT_EQ(o.findings, std::vector<std::string>{"くり返し記号を正しく解釈できません @-"});
    EXPECT_EQ(o.nPlayed, 130);
    EXPECT_EQ(o.walk, Straight(130));

    // 128 such repeats make 256 ranges, which still fit. Each range is one measure long, so the
    // played count is 256 as well.
    RepeatScore fits(128);
    for (int k = 1; k <= 128; ++k) {
        Apply(fits, {RepeatStart(k), RepeatEnd(k)});
    }
    const Outcome full = Pipeline(fits);
    EXPECT_TRUE(full.findings.empty());
    EXPECT_EQ(full.ranges.size(), 256u);
    EXPECT_EQ(full.nPlayed, 256);
}

TEST(Repeats, MeasuresCountByPlaceNotByNumber)
{
    // A pickup numbered 0, and numbers that repeat: blocks follow places.
    for (int nFirst : {0, 1, 7}) {
        SCOPED_TRACE(nFirst);
        // Six measures with gaps between them: the second system of the first page has no measures
        // and the second page no systems.
        RepeatScore doc({{2, 0, 3}, {}, {1}});
        for (size_t k = 0; k < doc.places.size(); ++k) {
            auto [p, s, m] = doc.places[k];
            // With 7 all measures carry the same number; with 0 and 1 they count up from there.
            // The results below must be the same for all three, so the walk is checked only by its
            // length.
            doc.SetMeasureNumber(p, s, 0, m, WORD(nFirst == 7 ? 7 : nFirst + int(k)));
        }
        Apply(doc, {RepeatStart(2), RepeatEnd(4)});
        CQoPerformer perf(&doc);
        const Outcome o = Pipeline(doc, perf);
        EXPECT_TRUE(o.findings.empty());
        ASSERT_EQ(perf.GetRangeCount(), 4);
        // Measure 1, then 2 to 4 twice, then 5 and 6.
        EXPECT_EQ(o.nPlayed, 1 + 3 + 3 + 2);
        EXPECT_EQ(o.walk.size(), 9u);
        // The ordinal counts from 0 over the measures that exist: two stand before the third
        // system of the first page, five before the last page. A place without a measure gives -1.
        EXPECT_EQ(perf.GetMeasureOrdinal(0, 2, 0), 2);
        EXPECT_EQ(perf.GetMeasureOrdinal(2, 0, 0), 5);
        EXPECT_EQ(perf.GetMeasureOrdinal(1, 0, 0), -1);
        EXPECT_EQ(perf.GetMeasureOrdinal(0, 1, 0), -1);
    }
}

TEST(Repeats, WalkingTheScore)
{
    // Systems and pages without measures are passed over; the end mark
    // stops the walk.
    RepeatScore doc({{2, 0}, {}, {0, 1, 2}});
    CQoPerformer perf(&doc);
    // From the last measure of the first system the next one is on the third page, past an empty
    // system, an empty page and another empty system. The way back must land on the same measure.
    int p = 0, s = 0, m = 1;
    EXPECT_TRUE(perf.NextMeasure(p, s, m));
    EXPECT_EQ((std::array<int, 3>{p, s, m}), (std::array<int, 3>{2, 1, 0}));
    EXPECT_TRUE(perf.PrevMeasure(p, s, m));
    EXPECT_EQ((std::array<int, 3>{p, s, m}), (std::array<int, 3>{0, 0, 1}));
    p = 0, s = 0, m = 0;
    // At either end of the score the step returns FALSE and leaves the position as it was, so a
    // caller still holds a valid measure.
    EXPECT_FALSE(perf.PrevMeasure(p, s, m));
    EXPECT_EQ((std::array<int, 3>{p, s, m}), (std::array<int, 3>{0, 0, 0}));
    p = 2, s = 2, m = 1;
    EXPECT_FALSE(perf.NextMeasure(p, s, m));
    EXPECT_EQ((std::array<int, 3>{p, s, m}), (std::array<int, 3>{2, 2, 1}));
    // Measure 4 is the first of the last system. With the end mark on it the step to measure 5 is
    // refused, although that measure exists.
    doc.EndMark(4);
    p = 2, s = 2, m = 0;
    EXPECT_FALSE(perf.NextMeasure(p, s, m));
    EXPECT_EQ(Pipeline(doc).walk, Straight(4));

    // Having nothing to play is no error: there is no first measure, yet the pipeline succeeds and
    // counts 0.
    CQuelmoDoc empty;
    CQoPerformer none(&empty);
    EXPECT_FALSE(none.FirstMeasure(p, s, m));
    EXPECT_TRUE(none.RunRepeatPipeline());
    EXPECT_EQ(none.GetPlayedMeasureCount(), 0);
}

TEST(Repeats, OrderWithinAMeasure)
{
    // Bar lines are recorded before the signs; within a measure the start
    // signs go first (brackets before a repeat end) and the ends last.
    RepeatScore doc(4);
    // Measures 2 and 3 get their signs in another order than the records must have: Fine is added
    // before bracket 2, and the repeat end before bracket 1.
    Apply(doc, {RepeatStart(1), RepeatEnd(2), {2, 128, 1}, {3, 123}, {3, 128, 2}, FinalBar(4), {4, 122}});
    CQoPerformer perf(&doc);
    const Outcome o = Pipeline(doc, perf);
    EXPECT_TRUE(o.findings.empty());
    std::vector<std::pair<int, int>> records;
    for (const tagREPEAT_SIGN& r : perf.GetRepeatSigns())
        records.push_back({r.nType, doc.NumberAt(r.nPage, r.nSystem, r.nMeasure)});
    // Bar lines have record types of their own: 156 for a repeat start, 157 for a repeat end and
    // 155 for a final bar line. Measure 4 is expected to hold 155 twice, after its D.C.
    EXPECT_EQ(records, (std::vector<std::pair<int, int>>{
                           {156, 1}, {128, 2}, {157, 2}, {128, 3}, {123, 3}, {122, 4}, {155, 4}, {155, 4}}));
    // D.C. al Fine over first and second endings: back from the D.C. the
    // second ending is taken.
    EXPECT_EQ(o.ranges, (Ranges{{1, 1}, {2, 2}, {1, 1}, {3, 3}, {4, 4}, {1, 1}, {3, 3}}));
    EXPECT_EQ(o.walk, Flatten(o.ranges));

    // A final bar line and the end mark in one measure: the range is final.
    RepeatScore end(3);
    // Both marks would end the piece at measure 3; together they must still give one range, not a
    // second empty one.
    Apply(end, {FinalBar(3), {3, 150}});
    CQoPerformer p2(&end);
    EXPECT_EQ(Pipeline(end, p2).ranges, (Ranges{{1, 3}}));
    EXPECT_EQ(p2.GetRange(0)->nFinal, 1);
}

TEST(Repeats, SharedBracketsOfOneMeasure)
{
    // Brackets 1 and 2 over one measure, then bracket 3: the measure plays
    // for the first two passes, the third goes on to bracket 3.
    RepeatScore doc(5);
    // Bracket 2 is added before bracket 1, so the result must not depend on the order in which the
    // signs are stored. The checks ask for no findings, for agreement of walk, ranges and count,
    // and for an end at measure 5; the ranges themselves are not spelled out.
    Apply(doc, {RepeatStart(1), {3, 128, 2}, {3, 128, 1}, RepeatEnd(3), {4, 128, 3}});
    const Outcome o = Pipeline(doc);
    EXPECT_TRUE(o.bOk);
    EXPECT_EQ(o.findings, std::vector<std::string>{});
    EXPECT_EQ(o.walk, Flatten(o.ranges));
    EXPECT_EQ(o.nPlayed, int(o.walk.size()));
    ASSERT_FALSE(o.walk.empty());
    EXPECT_EQ(o.walk.back(), 5);
}

TEST(Repeats, OutOfMemoryFailsThePipeline)
{
    RepeatScore doc(6);
    Apply(doc, {RepeatStart(2), RepeatEnd(4)});
    CQoPerformer perf(&doc);
    // Armed only after the score and the performer are built, so that the failure falls inside the
    // pipeline. The 0 afterwards switches it off before the results are checked.
    plat::FailAllocationAfter(1);
    const BOOL b = perf.RunRepeatPipeline();
    plat::FailAllocationAfter(0);
    EXPECT_FALSE(b);
    // The shortage is reported first and the repeat error last; other boxes may come in between.
    ASSERT_GE(doc.boxes.size(), 2u);
    EXPECT_EQ(doc.boxes.front(), (std::pair<std::string, UINT>{"メモリが足りません。", MB_SYSTEMMODAL}));
    EXPECT_EQ(doc.boxes.back(), (std::pair<std::string, UINT>{"くり返しエラー", MB_OK | MB_ICONHAND}));
    EXPECT_EQ(perf.GetRangeCount(), 0);
    // After the failure no half-made ranges remain, and the count is that of straight play.
    EXPECT_EQ(perf.GetPlayedMeasureCount(), 6);
    // A code without a message is no finding.
    EXPECT_EQ(perf.ReportRepeatError(999, 0, 0, 0, 0), 2);
    EXPECT_EQ(perf.GetFindings().GetCount(), 0);
    // Memory back: the same score expands.
    EXPECT_TRUE(perf.RunRepeatPipeline());
    // 1 + 3 + 3 + 2: measure 1, the repeat of 2 to 4 played twice, then 5 and 6. The failed run
    // must leave nothing in the performer that disturbs this one.
    EXPECT_EQ(perf.GetPlayedMeasureCount(), 9);
}

// Any layout of bar lines and signs a file may hold: the pipeline ends, the
// ranges stay within their limit, and the walk in playing order meets
// exactly as many measures as were counted.
TEST(Repeats, RandomLayoutsTerminateAndAgreeWithTheWalk)
{
    // The seed is fixed and pick takes a plain remainder instead of a library distribution, whose
    // results differ between implementations. A round number from a failure therefore leads to the
    // same score everywhere. Adding or removing a pick call changes all scores after it.
    std::mt19937 rng(4103);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    // Brackets are listed three times, so three signs in ten are brackets and sequences of them
    // come up often enough.
    const int kinds[] = {122, 123, 124, 125, 126, 127, 128, 128, 128, 150};
    int nWithRanges = 0;
    for (int round = 0; round < 3000; ++round) {
        // One or two pages, with one to three systems each. In every fifth round it is none to
        // two, so pages without systems occur, and since a system has 0 to 4 measures, a score may
        // have none at all.
        std::vector<std::vector<int>> layout(size_t(1 + pick(2)));
        for (auto& page : layout)
            for (int s = pick(3) + (round % 5 == 0 ? 0 : 1); s > 0; --s)
                page.push_back(pick(5));
        RepeatScore doc(layout);
        const int n = int(doc.places.size());
        for (int k = 1; k <= n; ++k) {
            if (pick(3) == 0)
                doc.Bar(k, 0, pick(7));
            if (pick(3) == 0)
                doc.Bar(k, 1, pick(7));
            // One measure in four draws a count of 0 to 3 signs. One number in ten is an arbitrary
            // byte; the others are 1 to 3 for a bracket and 0 or 1 for the rest, so that many
            // layouts pair up and are not rejected for their numbers.
            for (int j = pick(4) == 0 ? pick(4) : 0; j > 0; --j) {
                const int kind = kinds[pick(int(std::size(kinds)))];
                if (kind == 150)
                    doc.EndMark(k);
                else
                    doc.Sign(k, kind, pick(10) == 0 ? pick(256) : kind == 128 ? 1 + pick(3) : pick(2));
            }
            if (pick(6) == 0)
                doc.Empty(k);
        }
        CQoPerformer perf(&doc);
        const Outcome o = Pipeline(doc, perf);
        SCOPED_TRACE(testing::Message() << "round " << round);
        ASSERT_LE(perf.GetRangeCount(), CQoPerformer::kMaxRanges);
        // The count comes from the pipeline and the walk from stepping through the score, so each
        // checks the other, with or without ranges.
        ASSERT_EQ(int(o.walk.size()), o.nPlayed);
        ASSERT_TRUE(o.bOk);
        ASSERT_TRUE(doc.boxes.empty());
        if (perf.GetRangeCount() > 0) {
            ++nWithRanges;
            int p, s, m;
            ASSERT_TRUE(perf.FirstMeasure(p, s, m));
            // Whatever the signs say, playing starts at the first measure of the score.
            const tagMEASURE_RANGE& first = *perf.GetRange(0);
            EXPECT_EQ((std::array<int, 3>{first.nStartPage, first.nStartSystem, first.nStartMeasure}),
                      (std::array<int, 3>{p, s, m}));
        }
    }
    // The layouts reach the expansion, not only the findings.
    EXPECT_GT(nWithRanges, 300);
}

} // namespace
