// Stepping through the score, bracket groups and the rebuilds of a level.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "plat/memory.h"
#include "plat/msgbox.h"
#include "score/quelmo_doc.h"
#include "doc_test_util.h"

namespace {

using Path = qt::HookPath;
using qt::HookDoc;
using Pos = std::array<int, 3>; // page, system, measure

// Page 0: two systems of parts 0 and 1 (3 and 2 measures); page 1: a system
// with part 0 alone (2 measures), then one with both (1 measure); page 2: no
// systems; page 3: part 0 with 2 measures, part 1 with 1. Part 0's measures
// are numbered 1..10 in score order.
void BuildScore(CQuelmoDoc& doc)
{
    CQuelmoTune& tune = *doc.GetTune();
    struct System {
        // measures0 and measures1 are the measure counts of parts 0 and 1. When parts is 1,
        // measures1 is never read.
        int page, parts, measures0, measures1;
    };
    // The rows are in score order, because systems are appended and numbers are handed out in this
    // order. Part 0 gets 3 + 2 + 2 + 1 + 2 = 10 measures, part 1 gets 3 + 2 + 1 + 1 = 7.
    const System systems[] = {{0, 2, 3, 3}, {0, 2, 2, 2}, {1, 1, 2, 0}, {1, 2, 1, 1}, {3, 2, 2, 1}};
    // All pages are made before the systems, since page 2 has no row in the table and would
    // otherwise not exist.
    for (int p = 0; p < 4; ++p)
        tune.InsertPage(p);
    int nNumber = 1;
    for (const System& s : systems) {
        CQuelmoPage& page = *tune.m_arPages[s.page];
        // Inserting at the current size appends, so two rows for the same page become its systems
        // 0 and 1.
        CQuelmoSystem& system = *page.InsertSystem(page.m_arSystems.GetSize());
        for (int t = 0; t < s.parts; ++t) {
            CQuelmoPart& part = *system.InsertPart(t);
            for (int m = 0; m < (t == 0 ? s.measures0 : s.measures1); ++m) {
                CQuelmoMeasure& measure = *part.InsertMeasure(m);
                // The count runs on across systems and pages, so page 1 starts with measure 6 and
                // page 3 with measure 9. Measures of part 1 keep the number they were created
                // with.
                if (t == 0)
                    measure.m_nNumber = SHORT(nNumber++);
            }
        }
    }
}

// OffsetMeasure walks n measures forward or back within one part. It passes over a page without
// systems, but fails when the walk comes to a system that lacks the part.
TEST(DocStepping, OffsetMeasureAcrossSystemsAndPages)
{
    CQuelmoDoc doc;
    BuildScore(doc);
    struct Case {
        int p, s, t, m, n;
        bool bFound;
        Pos want;
    };
    // Four steps from measure 0 of the first system use up its 3 measures and land on index 4 - 3
    // = 1 of the second. Nine steps back from the tenth measure reach the first. INT_MIN has no
    // positive counterpart in an int, so a walk that negated the offset would overflow there.
    const Case cases[] = {
        {0, 0, 0, 0, 0, true, {0, 0, 0}},
        {0, 0, 0, 2, 1, true, {0, 1, 0}},   // the next system
        {0, 0, 0, 0, 4, true, {0, 1, 1}},
        {0, 1, 0, 1, 1, true, {1, 0, 0}},   // the next page
        {1, 1, 0, 0, 1, true, {3, 0, 0}},   // over a page without systems
        {0, 0, 0, 0, 9, true, {3, 0, 1}},
        {0, 0, 0, 0, 10, false, {}},        // past the end
        {1, 0, 0, 0, -1, true, {0, 1, 1}},  // the last measure of the page before
        {3, 0, 0, 0, -1, true, {1, 1, 0}},
        {3, 0, 0, 1, -9, true, {0, 0, 0}},
        {0, 0, 0, 1, -2, false, {}},        // before the start
        {0, 1, 1, 1, 1, false, {}},         // the next system lacks part 1
        {1, 1, 1, 0, -1, false, {}},
        {1, 1, 1, 0, 1, true, {3, 0, 0}},
        {1, 0, 1, 0, 0, false, {}},         // no such measure
        {0, 0, 0, 0, INT_MIN, false, {}},
        {0, 0, 0, 0, INT_MAX, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p << "," << c.s << "," << c.t << "," << c.m << " by " << c.n);
        // -9 is never a valid index, so a failing call that wrote to one of its outputs would show
        // up in the comparison below.
        Pos got{-9, -9, -9};
        EXPECT_EQ(doc.OffsetMeasure(c.p, c.s, c.t, c.m, c.n, &got[0], &got[1], &got[2]), c.bFound ? TRUE : FALSE);
        EXPECT_EQ(got, (c.bFound ? c.want : Pos{-9, -9, -9}));
    }
    // The outputs are optional: with three null pointers the call still tells whether the target
    // exists.
    EXPECT_TRUE(doc.OffsetMeasure(0, 0, 0, 0, 1, nullptr, nullptr, nullptr));
}

// Distances are signed and count steps from the first position to the second. Spans count the
// elements with both ends included, so a span is one more than the distance between the same two
// places.
TEST(DocStepping, DistancesAndSpans)
{
    CQuelmoDoc doc;
    BuildScore(doc);
    int d = 0;
    // From the first measure of the score to the tenth it is 9 steps, and swapping the two ends
    // turns that into -9.
    EXPECT_TRUE(doc.GetMeasureDistance(0, 0, 0, 0, 3, 0, 1, &d));
    EXPECT_EQ(d, 9);
    EXPECT_TRUE(doc.GetMeasureDistance(3, 0, 0, 1, 0, 0, 0, &d));
    EXPECT_EQ(d, -9);
    // A system without the part counts none of its measures.
    EXPECT_TRUE(doc.GetMeasureDistance(0, 0, 1, 0, 1, 1, 0, &d));
    // Part 1 has 3 and 2 measures on page 0 and none in the first system of page 1, which gives 3
    // + 2 + 0 = 5.
    EXPECT_EQ(d, 5);
    // Passing over a system without the part is allowed, but ending in one is not: there is no
    // measure to measure the distance to.
    EXPECT_FALSE(doc.GetMeasureDistance(0, 0, 1, 0, 1, 0, 0, &d));
    EXPECT_EQ(doc.CalcMeasureSpan(0, 0, 0, 3, 0, 1), 10);
    EXPECT_EQ(doc.CalcMeasureSpan(3, 0, 1, 3, 0, 1), 1);
    // Page 2 has no systems, so the end position does not exist and the span is 0.
    EXPECT_EQ(doc.CalcMeasureSpan(0, 0, 0, 2, 0, 0), 0);

    EXPECT_TRUE(doc.GetSystemDistance(0, 0, 1, 0, &d));
    // The systems in order are (0,0), (0,1), (1,0), (1,1) and (3,0). Page 2 adds nothing, so page
    // 3 is 4 steps from the start.
    EXPECT_EQ(d, 2);
    EXPECT_TRUE(doc.GetSystemDistance(1, 0, 0, 0, &d));
    EXPECT_EQ(d, -2);
    EXPECT_TRUE(doc.GetSystemDistance(0, 0, 3, 0, &d));
    EXPECT_EQ(d, 4);
    // The ends may come in either order. From the last system back to the first the span is 5, not
    // a negative number.
    EXPECT_EQ(doc.CalcSystemSpan(3, 0, 0, 0), 5);
    EXPECT_EQ(doc.CalcSystemSpan(0, 0, 2, 0), 0);
    EXPECT_EQ(doc.CalcPartSpan(3, 1), 3);
    EXPECT_EQ(doc.CalcPartSpan(1, 3), 3);
    // The true span of 2 to the power of 32 does not fit an int, so the result stops at INT_MAX
    // instead of wrapping.
    EXPECT_EQ(doc.CalcPartSpan(INT_MIN, INT_MAX), INT_MAX);
}

// OffsetSystem does for whole systems what OffsetMeasure does for measures, without regard to
// parts: it passes over the empty page 2 and leaves its outputs untouched on failure.
TEST(DocStepping, OffsetSystem)
{
    CQuelmoDoc doc;
    BuildScore(doc);
    struct Case {
        int p, s, n;
        bool bFound;
        std::array<int, 2> want;
    };
    // Three steps from (0,1) go over (1,0) and (1,1) to (3,0). The start must exist even for a
    // step of 0, which is why (2,0) by 0 fails.
    const Case cases[] = {
        {0, 0, 0, true, {0, 0}},  {0, 0, 2, true, {1, 0}},  {0, 1, 3, true, {3, 0}}, {3, 0, -1, true, {1, 1}},
        {3, 0, -4, true, {0, 0}}, {3, 0, -5, false, {}},    {3, 0, 1, false, {}},    {2, 0, 0, false, {}},
        {0, 1, -1, true, {0, 0}}, {1, 1, 1, true, {3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p << "," << c.s << " by " << c.n);
        std::array<int, 2> got{-9, -9};
        EXPECT_EQ(doc.OffsetSystem(c.p, c.s, c.n, &got[0], &got[1]), c.bFound ? TRUE : FALSE);
        EXPECT_EQ(got, (c.bFound ? c.want : std::array<int, 2>{-9, -9}));
    }
}

// A path is page, system, part, measure, and the step functions overwrite it in place. TRUE means
// that the starting measure exists, not that the new position does, so a caller has to look the
// result up before using it.
TEST(DocStepping, MeasurePathsStepThroughTheScore)
{
    CQuelmoDoc doc;
    BuildScore(doc);
    using P4 = std::array<int, 4>;
    // Part 0 from the start: every measure in order up to the page without
    // systems, where the step lands on a position that does not exist.
    P4 path{0, 0, 0, 0};
    std::vector<P4> seen{path};
    // The lookup ends the loop, because NextMeasurePath goes on returning TRUE when it steps onto
    // a missing position.
    while (doc.GetMeasureByPath(path.data())) {
        ASSERT_TRUE(doc.NextMeasurePath(path.data()));
        seen.push_back(path);
    }
    // Eight measures of part 0 on pages 0 and 1, then {2, 0, 0, 0}. Unlike OffsetMeasure, the path
    // step goes to the very next page even if it is empty. The path keeps this last value for the
    // check that follows.
    const std::vector<P4> want = {{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 2}, {0, 1, 0, 0}, {0, 1, 0, 1},
                                  {1, 0, 0, 0}, {1, 0, 0, 1}, {1, 1, 0, 0}, {2, 0, 0, 0}};
    EXPECT_EQ(seen, want);
    // From a missing measure: FALSE, all -1.
    EXPECT_FALSE(doc.NextMeasurePath(path.data()));
    EXPECT_EQ(path, (P4{-1, -1, -1, -1}));
    // From the last measure of the last page: TRUE, all -1.
    path = {3, 0, 0, 1};
    EXPECT_TRUE(doc.NextMeasurePath(path.data()));
    EXPECT_EQ(path, (P4{-1, -1, -1, -1}));
    // Into a system without the part: TRUE, a position that does not exist.
    path = {0, 1, 1, 1};
    EXPECT_TRUE(doc.NextMeasurePath(path.data()));
    // The part index stays as it was while page, system and measure move on. System (1,0) has part
    // 0 alone, so nothing is found at this path.
    EXPECT_EQ(path, (P4{1, 0, 1, 0}));

    struct Back {
        P4 from, to;
    };
    // A step back into an earlier system takes the last index there. Where there is nothing to
    // count, that index comes out as -1, for the measure in a system without the part and for both
    // system and measure on an empty page.
    const Back backs[] = {
        {{0, 0, 0, 2}, {0, 0, 0, 1}},
        {{0, 1, 0, 0}, {0, 0, 0, 2}},
        {{1, 0, 0, 0}, {0, 1, 0, 1}},
        {{0, 0, 0, 0}, {-1, -1, -1, -1}},  // the very first measure
        {{1, 1, 1, 0}, {1, 0, 1, -1}},     // the system before lacks the part
        {{3, 0, 0, 0}, {2, -1, 0, -1}},    // the page before has no systems
    };
    for (const Back& b : backs) {
        // Each case starts from a fresh copy, since the step replaces the path it is given.
        path = b.from;
        EXPECT_TRUE(doc.PrevMeasurePath(path.data()));
        EXPECT_EQ(path, b.to);
    }
    // Part 5 does not exist in the first system, so the start itself is missing: FALSE and all -1,
    // as for the forward step.
    path = {0, 0, 5, 0};
    EXPECT_FALSE(doc.PrevMeasurePath(path.data()));
    EXPECT_EQ(path, (P4{-1, -1, -1, -1}));
    EXPECT_FALSE(doc.NextMeasurePath(nullptr));
}

// GetNextMeasure and GetPrevMeasure return the neighbour itself, or null where the path step would
// land on a missing position. The results are compared as pointers with what GetMeasure finds at
// the expected place.
TEST(DocStepping, NextAndPreviousMeasures)
{
    CQuelmoDoc doc;
    BuildScore(doc);
    EXPECT_EQ(doc.GetNextMeasure(0, 0, 0, 0), doc.GetMeasure(0, 0, 0, 1));
    EXPECT_EQ(doc.GetNextMeasure(0, 0, 0, 2), doc.GetMeasure(0, 1, 0, 0));
    EXPECT_EQ(doc.GetNextMeasure(0, 1, 0, 1), doc.GetMeasure(1, 0, 0, 0));
    EXPECT_EQ(doc.GetNextMeasure(0, 1, 1, 1), nullptr); // that system lacks the part
    EXPECT_EQ(doc.GetNextMeasure(1, 1, 0, 0), nullptr); // the next page has no systems
    EXPECT_EQ(doc.GetNextMeasure(3, 0, 0, 1), nullptr);
    EXPECT_EQ(doc.GetNextMeasure(9, 0, 0, 0), nullptr);
    EXPECT_EQ(doc.GetPrevMeasure(0, 1, 0, 0), doc.GetMeasure(0, 0, 0, 2));
    EXPECT_EQ(doc.GetPrevMeasure(1, 0, 0, 0), doc.GetMeasure(0, 1, 0, 1));
    EXPECT_EQ(doc.GetPrevMeasure(0, 0, 0, 0), nullptr);
    // The neighbour is looked for on the adjacent page alone. Page 2 is empty, so the result is
    // null, although OffsetMeasure by -1 from the same measure finds (1,1).
    EXPECT_EQ(doc.GetPrevMeasure(3, 0, 0, 0), nullptr);

    int p = -1, s = -1, m = -1;
    // Page 0 holds numbers 1 to 5, so number 6 is the first measure of page 1.
    EXPECT_TRUE(doc.FindMeasureByNumber(6, &p, &s, &m));
    EXPECT_EQ((Pos{p, s, m}), (Pos{1, 0, 0}));
    doc.GetMeasure(3, 0, 0, 0)->m_nNumber = 3; // a second measure 3: the first counts
    EXPECT_TRUE(doc.FindMeasureByNumber(3, &p, &s, &m));
    EXPECT_EQ((Pos{p, s, m}), (Pos{0, 0, 2}));
    doc.GetMeasure(3, 0, 0, 1)->m_nNumber = SHORT(-1);
    // The stored number is a signed 16-bit value but is matched by its unsigned bits: SHORT(-1)
    // and 0xFFFF are the same 16 bits.
    EXPECT_TRUE(doc.FindMeasureByNumber(0xFFFF, &p, &s, &m));
    EXPECT_EQ((Pos{p, s, m}), (Pos{3, 0, 1}));
    // The -7 shows that a search without a match does not write to the page output.
    p = -7;
    EXPECT_FALSE(doc.FindMeasureByNumber(99, &p, &s, &m));
    EXPECT_EQ(p, -7);
    // A system without parts is passed over.
    doc.GetPage(2)->InsertSystem(0);
    // The new system on page 2 lies before the wanted measure on page 3, so the search has to get
    // past it.
    EXPECT_TRUE(doc.FindMeasureByNumber(0xFFFF, &p, &s, &m));
    EXPECT_EQ((Pos{p, s, m}), (Pos{3, 0, 1}));
}

// ---------------------------------------------------------------------------
// Bracket groups

struct PartSpec {
    // Numbers 1 to 255 name a group. 0 means that the part belongs to none.
    SHORT group;
    // In these tests kind 4 makes a part the accompaniment part and kind 1 makes it count as a
    // grand staff.
    BYTE staffKind;
    bool hidden;
};

// Appends one system to page 0 and makes the page on the first call, so repeated calls on one
// document build systems 0, 1, 2 and so on.
void BuildSystem(CQuelmoDoc& doc, const std::vector<PartSpec>& parts)
{
    CQuelmoTune& tune = *doc.GetTune();
    CQuelmoPage* page = tune.m_arPages.IsEmpty() ? tune.InsertPage(0) : tune.m_arPages[0];
    CQuelmoSystem& s = *page->InsertSystem(page->m_arSystems.GetSize());
    for (const PartSpec& spec : parts) {
        CQuelmoPart& part = *s.InsertPart(s.m_arParts.GetSize());
        part.m_nGroupNumber = spec.group;
        part.m_byStaffKind = spec.staffKind;
        // The bit is added with OR, which keeps the other flags a new part starts with.
        if (spec.hidden)
            part.m_byFlags |= 0x02;
    }
}

using Ranges = std::vector<std::pair<UINT, UINT>>;

// Collects the two parallel output arrays as pairs of first and last part index, both inclusive,
// and checks that the returned count agrees with the arrays.
Ranges GroupRanges(CQuelmoDoc& doc, int s)
{
    CUIntArray firsts, lasts;
    const int n = doc.GetPartGroupRanges(0, s, firsts, lasts);
    EXPECT_EQ(n, firsts.GetSize());
    Ranges r;
    for (int i = 0; i < firsts.GetSize(); ++i)
        r.emplace_back(firsts[i], lasts[i]);
    return r;
}

// The functions see a group differently. The position takes in all parts of the system with the
// same number, while IsFirstInGroup and IsLastInGroup look at runs of neighbouring parts, with
// ungrouped parts forming runs too.
TEST(DocPartGroups, RangesPositionsAndRunEnds)
{
    struct Case {
        const char* name;
        std::vector<PartSpec> parts;
        Ranges ranges;
        // The expected codes are 0 for no group, 1 for the first part of a group, 2 for the last,
        // 3 for a part alone in its group and 4 for one in the middle.
        std::vector<int> positions;
        std::vector<int> firstInGroup; // skipping hidden and accompaniment parts
        std::vector<int> lastInGroup;
    };
    // With groups 1, 0, 1 the two parts of group 1 are positions 1 and 2, yet each is a run of its
    // own, and the range list holds just the first run. A hidden part between two members leaves
    // the range whole, but a hidden part at the start is left out of it. A part of kind 4 has
    // position 0 even with a group number.
    const Case cases[] = {
        {"two groups", {{1, 0, false}, {1, 0, false}, {0, 0, false}, {0, 0, false}, {2, 0, false}, {2, 0, false}},
         {{0, 1}, {4, 5}}, {1, 2, 0, 0, 1, 2}, {1, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 1}},
        {"a number again after a gap", {{1, 0, false}, {0, 0, false}, {1, 0, false}},
         {{0, 0}}, {1, 0, 2}, {1, 1, 1}, {1, 1, 1}},
        {"alone", {{0, 0, false}, {3, 0, false}, {0, 0, false}}, {{1, 1}}, {0, 3, 0}, {1, 1, 1}, {1, 1, 1}},
        {"a hidden member", {{1, 0, false}, {1, 0, true}, {1, 0, false}}, {{0, 2}}, {1, 4, 2}, {1, 0, 0},
         {0, 0, 1}},
        {"an accompaniment part inside", {{2, 0, false}, {2, 4, false}, {2, 0, false}}, {{0, 2}}, {1, 0, 2},
         {1, 0, 0}, {0, 0, 1}},
        {"a one-part group at the end", {{1, 0, false}, {1, 0, false}, {5, 1, false}}, {{0, 1}, {2, 2}},
         {1, 2, 3}, {1, 0, 1}, {0, 1, 1}},
        {"a hidden first part", {{1, 0, true}, {1, 0, false}}, {{1, 1}}, {1, 2}, {0, 1}, {0, 1}},
    };
    // A new document for each case keeps the system under test at index 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQuelmoDoc doc;
        BuildSystem(doc, c.parts);
        EXPECT_EQ(GroupRanges(doc, 0), c.ranges);
        for (int t = 0; t < int(c.parts.size()); ++t) {
            SCOPED_TRACE(t);
            EXPECT_EQ(doc.GetPartGroupPosition(0, 0, t), c.positions[t]);
            EXPECT_EQ(doc.IsFirstInGroup(0, 0, t, TRUE, TRUE), c.firstInGroup[t]);
            EXPECT_EQ(doc.IsLastInGroup(0, 0, t, TRUE, TRUE), c.lastInGroup[t]);
        }
    }
}

TEST(DocPartGroups, FirstAndLastPartsAndVisibleParts)
{
    CQuelmoDoc doc;
    // Group 1 is split by the ungrouped part 1, starts with a hidden part and has the
    // accompaniment part at index 3. The checks below rely on each of these.
    BuildSystem(doc, {{1, 0, true}, {0, 0, false}, {1, 0, false}, {1, 4, false}, {1, 0, false}});
    // The search for the ends of a group crosses the gap and counts hidden parts. A part without a
    // group, or an index that does not exist, comes back unchanged.
    EXPECT_EQ(doc.GetGroupFirstPart(0, 0, 4), 0);
    EXPECT_EQ(doc.GetGroupFirstPart(0, 0, 0), 0);
    EXPECT_EQ(doc.GetGroupLastPart(0, 0, 0), 4);
    EXPECT_EQ(doc.GetGroupLastPart(0, 0, 4), 4);
    EXPECT_EQ(doc.GetGroupLastPart(0, 0, 1), 1);
    EXPECT_EQ(doc.GetGroupFirstPart(0, 0, 9), 9);

    // The two flags skip hidden parts and accompaniment parts. Part 0 is hidden, so part 1 is the
    // first when hidden parts are skipped, and part 0 is when they are not.
    EXPECT_FALSE(doc.IsFirstVisiblePart(0, 0, 0, TRUE, TRUE));
    EXPECT_TRUE(doc.IsFirstVisiblePart(0, 0, 0, FALSE, TRUE));
    EXPECT_TRUE(doc.IsFirstVisiblePart(0, 0, 1, TRUE, TRUE));
    EXPECT_FALSE(doc.IsFirstVisiblePart(0, 0, 1, FALSE, FALSE));
    EXPECT_FALSE(doc.IsFirstVisiblePart(0, 0, 7, TRUE, TRUE));
    // The accompaniment part counts only when asked.
    EXPECT_FALSE(doc.IsFirstInGroup(0, 0, 3, TRUE, TRUE));
    EXPECT_FALSE(doc.IsFirstInGroup(0, 0, 3, TRUE, FALSE));
    // Part 2 is not the last either way: with the accompaniment part counted, part 3 follows it,
    // and with that part skipped, part 4 does.
    EXPECT_FALSE(doc.IsLastInGroup(0, 0, 2, TRUE, FALSE));
    EXPECT_FALSE(doc.IsLastInGroup(0, 0, 2, TRUE, TRUE));
    EXPECT_TRUE(doc.IsLastInGroup(0, 0, 4, FALSE, FALSE));
    EXPECT_FALSE(doc.IsLastInGroup(0, 0, 9, FALSE, FALSE));

    EXPECT_EQ(doc.CountGrandStaffParts(0, 0), 0);
    EXPECT_TRUE(doc.HasAccompanimentPart());
}

// The scans run over the parts of the system they look at.
TEST(DocPartGroups, ASystemWithMorePartsThanTheFirst)
{
    CQuelmoDoc doc;
    // System 0 has a single part, so a scan that took its limit from there would stop after part 0
    // of system 1 and miss the rest of the group.
    BuildSystem(doc, {{1, 0, false}});
    BuildSystem(doc, {{1, 1, false}, {1, 1, false}, {1, 0, false}});
    EXPECT_EQ(doc.GetPartGroupPosition(0, 1, 0), 1);
    EXPECT_EQ(doc.GetPartGroupPosition(0, 1, 1), 4);
    EXPECT_EQ(doc.GetPartGroupPosition(0, 1, 2), 2);
    // The same group number in another system does not count: in system 0 the part is alone, which
    // is code 3.
    EXPECT_EQ(doc.GetPartGroupPosition(0, 0, 0), 3);
    EXPECT_EQ(doc.GetGroupLastPart(0, 1, 0), 2);
    EXPECT_EQ(GroupRanges(doc, 1), (Ranges{{0, 2}}));
    EXPECT_EQ(doc.CountGrandStaffParts(0, 1), 2);
    EXPECT_FALSE(doc.HasAccompanimentPart());
}

TEST(DocPartGroups, UnusedGroupNumbers)
{
    CQuelmoDoc doc;
    BuildSystem(doc, {{1, 0, false}, {3, 0, false}});
    // The lowest free number is returned, here the gap between 1 and 3.
    EXPECT_EQ(doc.GetUnusedGroupNumber(0, 0), 2);
    BuildSystem(doc, {{256, 0, false}, {-1, 0, false}, {0, 0, false}}); // not group numbers
    EXPECT_EQ(doc.GetUnusedGroupNumber(0, 1), 1);
    std::vector<PartSpec> all;
    for (int g = 255; g >= 1; --g)
        all.push_back({SHORT(g), 0, false});
    BuildSystem(doc, all);
    // With 1 to 255 all taken the answer is 0, which is no group number, so a caller has to check
    // for it. For a page that does not exist, nothing is taken and the answer is 1.
    EXPECT_EQ(doc.GetUnusedGroupNumber(0, 2), 0);
    EXPECT_EQ(doc.GetUnusedGroupNumber(5, 0), 1);
}

TEST(DocPartGroups, HiddenPartsLyricLinesAndTheEndMark)
{
    HookDoc doc;
    BuildScore(doc);
    doc.GetPart(0, 1, 1)->m_byFlags |= 0x02;
    // The positions are page, system and part. The range covers the systems between the two ends,
    // but in each of them just the parts from the first part index to the last.
    const int a[3] = {0, 0, 1}, b[3] = {0, 0, 1}, c[3] = {0, 1, 1}, d[3] = {3, 0, 0};
    const int wide[3] = {0, 0, 0}, huge[3] = {INT_MAX, INT_MAX, INT_MAX};
    EXPECT_FALSE(doc.HasHiddenPartInRange(a, b));
    EXPECT_TRUE(doc.HasHiddenPartInRange(a, c));
    EXPECT_FALSE(doc.HasHiddenPartInRange(wide, d)); // part 0 only
    // An end beyond the score is cut down to what exists, so INT_MAX in each place means
    // everything from the start on.
    EXPECT_TRUE(doc.HasHiddenPartInRange(wide, huge));
    // Ends in the wrong order make an empty range and are not swapped.
    EXPECT_FALSE(doc.HasHiddenPartInRange(c, a));
    EXPECT_FALSE(doc.HasHiddenPartInRange(nullptr, a));

    // Without an end mark the whole score counts.
    EXPECT_TRUE(doc.IsPartHiddenBeforeEnd(1));
    EXPECT_FALSE(doc.IsPartHiddenBeforeEnd(0));
    // The hidden part is in system (0,1). An end mark in system (0,0) puts it outside the counted
    // score, and a mark inside (0,1) brings that system back in.
    doc.SetEndMark(0, 0, 2);
    EXPECT_FALSE(doc.IsPartHiddenBeforeEnd(1));
    doc.SetEndMark(0, 1, 0);
    EXPECT_TRUE(doc.IsPartHiddenBeforeEnd(1));

    // Lyric lines count in shown parts before the end mark only.
    EXPECT_FALSE(doc.HasLyricLines());
    doc.GetPart(0, 1, 1)->m_arLyricLines.Add(std::make_unique<RECT>());
    EXPECT_FALSE(doc.HasLyricLines()); // hidden
    doc.GetPart(1, 0, 0)->m_arLyricLines.Add(std::make_unique<RECT>());
    EXPECT_FALSE(doc.HasLyricLines()); // after the end mark
    // Moving the mark into the system of the second lyric line makes that line count. The first
    // one still does not, as its part is hidden.
    doc.SetEndMark(1, 0, 0);
    EXPECT_TRUE(doc.HasLyricLines());
}

// ---------------------------------------------------------------------------
// Rebuilds

TEST(DocRebuild, EachLevelIsDeletedAndMadeAgain)
{
    HookDoc doc;
    BuildScore(doc);
    struct Case {
        const char* name;
        std::function<BOOL(int)> create;
        std::function<int()> count;
        // The hook is expected to get the path of the parent whose children are rebuilt, with -1
        // for the levels below it.
        Path hook;
    };
    // Each case works on a different place in the score, so emptying one at the end of its turn
    // does not disturb the next.
    const Case cases[] = {
        {"measures", [&](int n) { return doc.CreateMeasures(0, 0, 1, n); }, [&] { return doc.GetMeasureCount(0, 0, 1); },
         {0, 0, 1, -1, -1}},
        {"parts", [&](int n) { return doc.CreateParts(0, 1, n); }, [&] { return doc.GetPartCount(0, 1); },
         {0, 1, -1, -1, -1}},
        {"systems", [&](int n) { return doc.CreateSystems(3, n); }, [&] { return doc.GetSystemCount(3); },
         {3, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int nBefore = c.count();
        doc.Quiet();
        doc.bAllow = FALSE;
        // A refused rebuild must not have deleted anything: the old count and the unmodified state
        // both stay.
        EXPECT_FALSE(c.create(5));
        EXPECT_EQ(c.count(), nBefore);
        EXPECT_FALSE(doc.IsModified());
        doc.bAllow = TRUE;

        doc.Quiet();
        EXPECT_TRUE(c.create(3));
        EXPECT_EQ(c.count(), 3);
        // One question covers the deletion and all three inserts of the rebuild.
        EXPECT_EQ(doc.calls, std::vector<Path>{c.hook});
        EXPECT_TRUE(doc.IsModified());
        EXPECT_TRUE(doc.IsScoreChanged());
        // A count of 0 is valid and just empties the level.
        EXPECT_TRUE(c.create(0));
        EXPECT_EQ(c.count(), 0);
    }
    // The parent has to exist: there is no part 5, system 9 or page -1.
    EXPECT_FALSE(doc.CreateMeasures(0, 0, 5, 1));
    EXPECT_FALSE(doc.CreateParts(0, 9, 1));
    EXPECT_FALSE(doc.CreateSystems(-1, 1));

    // New elements have their defaults.
    ASSERT_TRUE(doc.CreateMeasures(0, 0, 0, 2));
    EXPECT_EQ(doc.GetMeasure(0, 0, 0, 1)->m_byTimeSigNum, 4);
    EXPECT_EQ(doc.GetSymbolCount(0, 0, 0, 0), 0);
}

TEST(DocRebuild, AFailureOnTheWayLeavesWhatWasMadeAndTheFlags)
{
    HookDoc doc;
    BuildScore(doc);
    // A list without room: the inserts ask for it.
    CQuelmoPart* part = doc.GetPart(1, 0, 0);
    part->DeleteAllMeasures();
    // Deleting the measures alone may leave the list its old capacity, and then the inserts would
    // not reach the failing allocation.
    part->m_arMeasures.FreeExtra();
    doc.Quiet();
    // The second allocation fails, so one of the three measures is made before the rebuild gives
    // up.
    plat::FailAllocationAfter(2);
    EXPECT_FALSE(doc.CreateMeasures(1, 0, 0, 3));
    plat::FailAllocationAfter(0);
    EXPECT_EQ(doc.GetMeasureCount(1, 0, 0), 1);
    EXPECT_EQ(plat::test::MessageBoxes().size(), 1u);
    // The old measures are gone by then, so the flags have to be set although the call returns
    // FALSE.
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.IsScoreChanged());
}

// CreatePages calls other document methods that ask CanModify for themselves, so a refusal can
// come at several points. The test refuses one numbered question at a time to check what is left
// behind at each.
TEST(DocRebuild, PagesThroughTheInterface)
{
    struct Doc : HookDoc {
        BOOL CanModify(int p, int s, int t, int m, int i) override
        {
            HookDoc::CanModify(p, s, t, m, i);
            // The base call has already recorded this question, so nRefuse = 2 refuses the second
            // one since the list was last emptied. The default of -1 matches no size and allows
            // all.
            return int(calls.size()) != nRefuse;
        }
        int nRefuse = -1;
    } doc;
    BuildScore(doc);
    doc.Quiet();
    EXPECT_TRUE(doc.CreatePages(2));
    EXPECT_EQ(doc.GetPageCount(), 2);
    // Once for the rebuild, once for the delete, once per page.
    EXPECT_EQ(doc.calls, (std::vector<Path>(4, Path{-1, -1, -1, -1, -1})));
    EXPECT_TRUE(doc.IsScoreChanged());
    EXPECT_EQ(doc.GetSystemCount(0), 0);

    // The delete refused: nothing else happens.
    doc.GetPage(1)->InsertSystem(0);
    doc.Quiet();
    doc.nRefuse = 2;
    EXPECT_FALSE(doc.CreatePages(5));
    EXPECT_EQ(doc.GetPageCount(), 2);
    EXPECT_EQ(doc.GetSystemCount(1), 1);
    EXPECT_FALSE(doc.IsModified());

    // An insert refused on the way: the pages made so far, both flags.
    doc.Quiet();
    // Question 1 is for the rebuild, 2 for the delete, 3 for the first page and 4 for the second,
    // so exactly one page is left.
    doc.nRefuse = 4;
    EXPECT_FALSE(doc.CreatePages(5));
    EXPECT_EQ(doc.GetPageCount(), 1);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.IsScoreChanged());

    doc.Quiet();
    doc.nRefuse = 1;
    EXPECT_FALSE(doc.CreatePages(1));
    EXPECT_EQ(doc.calls.size(), 1u);
}

// An alias keeps the number of its page in m_nPage. Inserting a page does not change that number,
// so the update functions have to be run afterwards to bring it in line.
TEST(DocRebuild, AnchorPagesFollowThePages)
{
    CQuelmoDoc doc;
    BuildScore(doc);
    // The measure's list owns the new alias. The returned pointer is used to read its page later.
    auto anchor = [&](int p, int s, int t, int m) {
        return doc.GetMeasure(p, s, t, m)->m_arAnnAliases.Add(std::make_unique<CQuelmoAnnAlias>());
    };
    CQuelmoAnnAlias* a = anchor(0, 1, 1, 0);
    CQuelmoAnnAlias* b = anchor(1, 1, 0, 0);
    CQuelmoAnnAlias* c = anchor(3, 0, 1, 0);
    // A second alias in the same measure shows that the results count aliases, not measures.
    anchor(3, 0, 1, 0);
    EXPECT_EQ(doc.UpdateAllAnchorPages(), 4);
    EXPECT_EQ(a->m_nPage, 0);
    EXPECT_EQ(b->m_nPage, 1);
    EXPECT_EQ(c->m_nPage, 3);

    ASSERT_TRUE(doc.InsertPage(0));
    const int page4[4] = {4, -1, -1, -1};
    // -1 leaves the lower levels open, so this path takes in the whole of page 4, where the old
    // page 3 is now.
    EXPECT_EQ(doc.UpdateAnchorPages(page4), 2);
    EXPECT_EQ(c->m_nPage, 4);
    // This alias is on page 1 by now but was outside the updated page, so it still holds the old
    // number.
    EXPECT_EQ(a->m_nPage, 0);
    const int one[4] = {1, 1, 1, 0};
    EXPECT_EQ(doc.UpdateAnchorPages(one), 1);
    EXPECT_EQ(a->m_nPage, 1);
    const int none[4] = {9, -1, -1, -1};
    EXPECT_EQ(doc.UpdateAnchorPages(none), 0);
    EXPECT_EQ(doc.UpdateAnchorPages(nullptr), 0);
    // The result counts the aliases visited, not those changed: at this point b is the one with an
    // outdated page.
    EXPECT_EQ(doc.UpdateAllAnchorPages(), 4);
    EXPECT_EQ(b->m_nPage, 2);
}

} // namespace
