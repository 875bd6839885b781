// Rectangles, origins, gaps, stems, staff steps, the widths of clefs, keys
// and time signatures, text extents and break marks of the layout.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plat/dc.h"
#include "plat/geometry.h"
#include "plat/msgbox.h"
#include "score/quelmo_doc.h"
#include "display/tests/nimb_font_fixture.h"
#include "doc_layout.h"
#include "doc_test_util.h"

namespace {

using qt::AddSymbolAt;
using qt::BuildLayout;
using qt::HookDoc;
using qt::kLayoutStaffDistance;
using qt::kLayoutStaffHeight;

// Expected widths come from the document's own GetGlyphSize, so the tests below compare glyph
// choices and hold whatever the glyph metrics are. The call returns a pointer that is read
// straight away for cx.
int GlyphWidth(CQuelmoDoc& doc, int nKind, int h = kLayoutStaffHeight)
{
    SIZE sz;
    return doc.GetGlyphSize(&sz, nKind, h)->cx;
}

// A document whose break-mark lists a test can spoil.
struct BreakListDoc : CQuelmoDoc {
    // Adds an entry to m_arBreakSystems and to no other list. BreakMarksInsideASystem expects
    // HasBreakMark and FollowsBreakMark to throw in this state.
    void SpoilBreakLists() { m_arBreakSystems.Add(0); }
};

TEST(DocGeometry, PartAndMeasureRectangles)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    RECT rc;
    // Part 1 of the second system starts at y 1120 on the page. An index past the last part, as on
    // the next line, gives an all-zero rectangle instead of an error.
    EXPECT_EQ(*doc.GetPartPageRect(&rc, 0, 1, 1), (RECT{100, 1120, 1100, 1280}));
    EXPECT_EQ(*doc.GetPartPageRect(&rc, 0, 2, 0), (RECT{}));
    struct Case {
        int s, t, m;
        RECT inPart;
        POINT origin;
    };
    // The origin is in page coordinates: the part's left edge 100 plus the measure's left 30 gives
    // 130, and the part's top 300 plus 61 down to the top staff line gives 361. The same 61 turns
    // the top 1120 of the last case into 1181.
    const Case cases[] = {
        {0, 0, 0, {30, 0, 330, 300}, {130, 361}},
        {0, 0, 1, {330, 0, 630, 300}, {430, 361}},
        {0, 0, 2, {630, 0, 988, 300}, {730, 361}}, // the last ends at the staff end
        {1, 1, 1, {330, 0, 630, 160}, {430, 1181}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << "," << c.t << "," << c.m);
        EXPECT_EQ(*doc.GetMeasureRectInPart(&rc, 0, c.s, c.t, c.m), c.inPart);
        RECT part;
        doc.GetPartPageRect(&part, 0, c.s, c.t);
        CRect want(c.inPart);
        // The page rectangle must be the in-part one moved by the part's corner, so the two
        // functions are held to each other and not to a second table of numbers.
        want.OffsetRect(part.left, part.top);
        EXPECT_EQ(*doc.GetMeasureRect(&rc, 0, c.s, c.t, c.m), RECT(want));
        POINT o{-1, -1};
        EXPECT_TRUE(doc.GetMeasureOrigin(0, c.s, c.t, c.m, &o));
        EXPECT_EQ(o, c.origin);
        // The width runs from the origin to the right edge of the measure. For the last measure of
        // part 0 that is 1088 - 730 = 358, wider than the 300 of the others because it reaches the
        // staff end.
        EXPECT_EQ(doc.GetMeasureWidth(0, c.s, c.t, c.m), want.right - c.origin.x);
    }
    // One past the last measure, and a missing part.
    EXPECT_EQ(*doc.GetMeasureRectInPart(&rc, 0, 0, 0, 3), (RECT{}));
    EXPECT_EQ(*doc.GetMeasureRect(&rc, 0, 0, 0, 3), (RECT{}));
    EXPECT_EQ(*doc.GetMeasureRect(&rc, 0, 0, 2, 0), (RECT{}));
    // The -1 values must survive the failing call: GetMeasureOrigin leaves the point alone when it
    // returns FALSE, while the rectangle getters above overwrite theirs with zeros.
    POINT o{-1, -1};
    EXPECT_FALSE(doc.GetMeasureOrigin(0, 0, 0, 3, &o));
    EXPECT_EQ(o, (POINT{-1, -1}));
    EXPECT_EQ(doc.GetMeasureWidth(0, 0, 0, 3), 0);

    // Lyric lines move with their system.
    doc.GetPart(0, 1, 0)->m_arLyricLines.Add(std::make_unique<RECT>(RECT{0, 310, 1000, 340}));
    // Lyric lines are stored relative to their part. The part starts at (100, 800), so the stored
    // top of 310 becomes 1110 and the left of 0 becomes 100.
    EXPECT_EQ(*doc.GetLyricLinePageRect(&rc, 0, 1, 0, 0), (RECT{100, 1110, 1100, 1140}));
    EXPECT_EQ(*doc.GetLyricLinePageRect(&rc, 0, 1, 0, 1), (RECT{}));

    // The bounding rectangle takes in what sticks out.
    RECT bound;
    doc.GetMeasureBoundingRect(&bound, 0, 0, 1, 1);
    EXPECT_EQ(bound.bottom, 780); // the part's own height
    // At y 400 the note lies far below the part's height of 160, so the bounds of both the measure
    // and the part have to grow down to the note's own bottom.
    AddSymbolAt(doc, 0, 0, 1, 1, 4, 1, POINT{40, 400});
    doc.GetMeasureBoundingRect(&bound, 0, 0, 1, 1);
    RECT note;
    doc.GetSymbolRect(&note, 0, 0, 1, 1, 0);
    EXPECT_EQ(bound.bottom, note.bottom);
    RECT part;
    doc.GetPartBoundingRect(&part, 0, 0, 1);
    EXPECT_EQ(part.bottom, note.bottom);
    // The rectangle grows only where something sticks out: the top stays at the part's own 620.
    EXPECT_EQ(part.top, 620);
    EXPECT_EQ(*doc.GetPartBoundingRect(&rc, 3, 0, 0), (RECT{}));
}

TEST(DocGeometry, GapsBetweenStaves)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    const int h = kLayoutStaffHeight;
    struct Case {
        const char* name;
        std::array<int, 4> path;
        bool bAbove;
        RECT want;
    };
    // A gap is a rectangle of no width at the x of the measure's origin. The gap above runs from
    // the lowest staff line of the part above to this part's top edge; the gap below runs from
    // this part's bottom edge to the top staff line of the next part. For the part below at 620
    // that line is at 620 + 61 = 681, so the gap is 600 to 681.
    const Case cases[] = {
        // The grand staff above: its lowest line is that of its lower staff.
        {"below a grand staff", {0, 0, 1, 1}, true, {430, 300 + 61 + kLayoutStaffDistance + h, 430, 620}},
        {"from the system above", {0, 1, 0, 0}, true, {130, 620 + 61 + h, 130, 800}},
        {"top of the page", {0, 0, 0, 2}, true, {}},
        {"to the part below", {0, 0, 0, 2}, false, {730, 600, 730, 620 + 61}},
        {"to the system below", {0, 0, 1, 0}, false, {130, 780, 130, 800 + 61}},
        {"bottom of the page", {0, 1, 1, 0}, false, {}},
        {"no such measure", {0, 0, 1, 3}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The nines show that a measure without a neighbour, or one that does not exist, gets its
        // rectangle cleared and not merely left as it was.
        RECT rc{9, 9, 9, 9};
        if (c.bAbove)
            doc.GetGapAboveMeasure(&rc, c.path.data());
        else
            doc.GetGapBelowMeasure(&rc, c.path.data());
        EXPECT_EQ(rc, c.want);
    }
}

TEST(DocGeometry, StemLengthsOnALinearStaff)
{
    // Staff height 64: every step is 8 dots (Y(s) = 64 - 8 s), half a step 4.
    CQuelmoDoc doc;
    struct Case {
        int kind, step, dir, want;
    };
    // Step 4 is the middle line. A stem that points away from it is half a step shorter: step 6
    // upwards gives 6.5 * 8 = 52, and so does step 2 downwards. A note too far out gets a stem
    // that reaches the middle line: step 14 is 10 steps away, hence 80, and step 30 is 26 steps
    // away, hence 208.
    const Case cases[] = {
        {4, 4, 0, 56},   {4, 4, 1, 56},   {4, 4, 3, 56},   // seven steps either way
        {4, 14, 1, 80},                                   // down to the middle line
        {4, 6, 1, 56},   {4, 6, 0, 52},                    // six and a half steps up
        {4, 2, 1, 52},   {4, 2, 2, 56},
        {4, -5, 0, 72},                                   // up to the middle line
        {4, -3, 0, 56},
        {6, 4, 0, 64},   {7, 4, 0, 72},   {8, 4, 1, 80},   // flags add steps
        {3, 30, 1, 208},                                  // past the ledger lines
        {1, 4, 0, 0},    {2, 4, 0, 0},    {14, 4, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc.GetStemLength(c.kind, 64, c.step, c.dir), c.want) << c.kind << " step " << c.step;
    // Kinds 9 to 13 do not follow the seven-step rule here; their lengths equal draw values 3, 4
    // and 5 for the staff height.
    for (int kind : {9, 10, 11})
        EXPECT_EQ(doc.GetStemLength(kind, 64, 4, 0), doc.GetDrawInfo(64, 3));
    EXPECT_EQ(doc.GetStemLength(12, 64, 4, 0), doc.GetDrawInfo(64, 4));
    EXPECT_EQ(doc.GetStemLength(13, 64, 4, 0), doc.GetDrawInfo(64, 5));
}

TEST(DocGeometry, StaffSteps)
{
    CQuelmoDoc doc;
    // Lines of a 68-dot staff at 0, 17, 34, 51, 68; of a 70-dot staff the
    // remainder goes to the inner lines.
    const int lines68[] = {68, 51, 34, 17, 0};
    // Steps count upwards from the bottom line while y grows downwards, so step 0 has y 70 and
    // step 8 has y 0. From the bottom the spaces are 17, 17, 18 and 18 dots, which adds up to 70.
    const int lines70[] = {70, 53, 36, 18, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(doc.GetStaffStepY(2 * i, 68, 0, FALSE), lines68[i]);
        EXPECT_EQ(doc.GetStaffStepY(2 * i, 70, 0, FALSE), lines70[i]);
    }
    // An odd step lies halfway between its two neighbouring lines, rounded down: (68 + 51) / 2 is
    // 59. Step 18 is five line spaces of 17 above the top line, hence -85.
    EXPECT_EQ(doc.GetStaffStepY(1, 68, 0, FALSE), 59);
    EXPECT_EQ(doc.GetStaffStepY(18, 68, 0, FALSE), -85);
    EXPECT_EQ(doc.GetStaffStepY(-10, 68, 0, FALSE), 68 + 85);
    EXPECT_EQ(doc.GetStaffStepY(-9, 68, 0, FALSE), (68 + 68 + 68 + 85) / 2);
    // The distance of 200 counts only when the flag is TRUE: it moves the top line from 0 to 200,
    // and with FALSE it is ignored.
    EXPECT_EQ(doc.GetStaffStepY(8, 68, 200, TRUE), 200);
    EXPECT_EQ(doc.GetStaffStepY(8, 68, 200, FALSE), 0);
    // Beyond the table the lines go on a quarter staff apart.
    EXPECT_EQ(doc.GetStaffStepY(20, 68, 0, FALSE), -102);
    EXPECT_EQ(doc.GetStaffStepY(-12, 68, 0, FALSE), 68 + 102);
    // Some two thousand million steps at 8.5 dots each do not fit into 32 bits. The result has to
    // stop at the smallest int and must not wrap round to a positive y.
    EXPECT_EQ(doc.GetStaffStepY(0x7FFFFFFF, 68, 0, FALSE), INT32_MIN);

    struct Case {
        int y;
        BOOL bNoRounding;
        int want;
    };
    // Points far off the staff are held at step 17 above and step -9 below, one short of the last
    // steps checked above, so y 150 and y 300 give the same step. The no-rounding flag changes the
    // step for the same point: y 5 gives 7 without it and 6 with it.
    for (const Case& c : {Case{1, FALSE, 8}, Case{5, FALSE, 7}, Case{10, FALSE, 6}, Case{69, FALSE, 0},
                          Case{-200, FALSE, 17}, Case{300, FALSE, -9}, Case{5, TRUE, 6}, Case{150, FALSE, -9}})
        EXPECT_EQ(doc.GetStaffStepAtY(0, c.y, 68, 0, FALSE, c.bNoRounding), c.want) << c.y;
    // With the distance of 200 switched on, y 201 is one dot below the second staff's top line and
    // gives step 8, just as y 1 does on the first staff.
    EXPECT_EQ(doc.GetStaffStepAtY(0, 201, 68, 200, TRUE, FALSE), 8);
    // No staff height: still a step.
    EXPECT_EQ(doc.GetStaffStepAtY(0, 5, 0, 0, FALSE, FALSE), -9);

    // The border lies halfway between the bottom of the upper staff at 68 and the 170 of the lower
    // one: (68 + 170) / 2 = 119, and 119 itself already belongs to staff 1. With 0 as the first
    // argument even y 500 stays on staff 0.
    EXPECT_EQ(doc.GetStaffOfPoint(1, 68, 170, POINT{0, 118}), 0);
    EXPECT_EQ(doc.GetStaffOfPoint(1, 68, 170, POINT{0, 119}), 1);
    EXPECT_EQ(doc.GetStaffOfPoint(0, 68, 170, POINT{0, 500}), 0);
    EXPECT_EQ(doc.GetLineSpace(68), 17);

    BuildLayout(doc);
    // Systems are numbered from 0 through the whole score. Page 0 has two, so the first one of
    // page 1 is number 2; a page past the end gives the number of systems in the score, 3.
    EXPECT_EQ(doc.GetSystemOrdinal(0, 1), 1);
    EXPECT_EQ(doc.GetSystemOrdinal(1, 0), 2);
    EXPECT_EQ(doc.GetSystemOrdinal(9, 0), 3);
}

TEST(DocGeometry, StaffTopAndBottom)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    const int h = kLayoutStaffHeight;
    EXPECT_EQ(doc.GetStaffTopY(0, 0, 0), 61);
    // These values are relative to the part, not the page. The bottom of a grand staff is that of
    // its lower staff, so the staff distance and a second staff height's worth of lines come on
    // top of the 61.
    EXPECT_EQ(doc.GetStaffBottomY(0, 0, 0), 61 + kLayoutStaffDistance + h); // grand staff
    EXPECT_EQ(doc.GetStaffBottomY(0, 0, 1), 61 + h);
    // With kind 2 the staff's extent shrinks to the lines a quarter and three quarters of the way
    // down, so code that relies on the top and bottom must not assume the full staff height.
    doc.GetPart(0, 0, 1)->m_byStaffKind = 2; // the rhythm staff's middle lines
    EXPECT_EQ(doc.GetStaffTopY(0, 0, 1), 61 + h / 4);
    EXPECT_EQ(doc.GetStaffBottomY(0, 0, 1), 61 + 3 * h / 4);
    EXPECT_EQ(doc.GetStaffTopY(0, 0, 2), 0);
    EXPECT_EQ(doc.GetStaffBottomY(0, 0, 2), 0);
}

TEST(DocGeometry, KeySignatureStartSteps)
{
    CQuelmoDoc doc;
    struct Case {
        int clef, pos;
        BOOL bFlats;
        int want;
    };
    // The result is the staff step of the first sign, counted from the bottom line. For clef 0 on
    // position 2 flats start on step 4, the middle line. Clefs and positions outside the valid
    // range, such as clef 9 or position 255, must give 0, since both can arrive as raw bytes.
    const Case cases[] = {
        {0, 2, TRUE, 4},  {3, 0, FALSE, 8},  {6, 9, TRUE, 4},   {1, 6, TRUE, 2},  {7, 6, FALSE, 6},
        {2, 4, TRUE, 3},  {2, 4, FALSE, 7},  {5, 0, TRUE, 6},   {8, 8, FALSE, 4}, {2, 11, TRUE, 0},
        {2, 12, TRUE, 0}, {2, 255, FALSE, 0}, {2, -1, FALSE, 0}, {9, 2, TRUE, 0},  {-1, 2, FALSE, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc.GetKeySignatureStartStep(c.clef, c.pos, c.bFlats), c.want) << c.clef << "/" << c.pos;
}

TEST(DocGeometry, ClefKeyAndTimeWidths)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    // The three clefs are equally wide.
    const int wG = GlyphWidth(doc, 51), wF = GlyphWidth(doc, 52), wC = GlyphWidth(doc, 53);
    ASSERT_GT(wG, 0);
    CQuelmoPart* grand = doc.GetPart(0, 1, 0);
    CQuelmoPart* single = doc.GetPart(0, 1, 1);

    // Clefs: staff 0's, the wider of a grand staff's, none for kind 4.
    EXPECT_EQ(doc.GetPartClefWidth(0, 1, 0), std::max(wG, wF));
    EXPECT_EQ(doc.GetPartClefWidth(0, 1, 1), wG);
    // Clef numbers repeat in threes: 0, 3 and 6 share one glyph, 1, 4 and 7 the next, 2, 5 and 8
    // the third. Clef 5 therefore has the same glyph as clef 2, and 9 is the first number without
    // a glyph.
    single->m_byClef[0] = 5;
    EXPECT_EQ(doc.GetPartClefWidth(0, 1, 1), wC);
    single->m_byStaffKind = 3;
    EXPECT_EQ(doc.GetPartClefWidth(0, 1, 1), wC);
    single->m_byStaffKind = 4;
    EXPECT_EQ(doc.GetPartClefWidth(0, 1, 1), 0);
    single->m_byStaffKind = 0;
    single->m_byClef[0] = 9;
    EXPECT_EQ(doc.GetPartClefWidth(0, 1, 1), 0);
    grand->m_byClef[1] = 12; // an unknown lower clef sets the width back to 0
    EXPECT_EQ(doc.GetPartClefWidth(0, 1, 0), 0);
    EXPECT_EQ(doc.GetPartClefWidth(0, 1, 2), 0);
    CQuelmoMeasure* m = doc.GetMeasure(0, 1, 0, 1);
    m->m_byClef[0] = 2;
    m->m_byClef[1] = 1;
    // A height of -1 stands for the staff's own height; an explicit height such as 136 scales the
    // glyphs instead.
    EXPECT_EQ(doc.GetMeasureClefWidth(0, 1, 0, 1, -1), std::max(wC, wF));
    EXPECT_EQ(doc.GetMeasureClefWidth(0, 1, 0, 1, 136), std::max(GlyphWidth(doc, 53, 136), GlyphWidth(doc, 52, 136)));
    EXPECT_EQ(doc.GetMeasureClefWidth(0, 1, 0, 3, -1), 0);

    // Keys: sharps, flats, and naturals after a keyed measure before.
    grand->m_nKeySignature = 3;
    EXPECT_EQ(doc.GetPartKeySignatureWidth(0, 1, 0), GlyphWidth(doc, 32));
    grand->m_nKeySignature = -2;
    EXPECT_EQ(doc.GetPartKeySignatureWidth(0, 1, 0), GlyphWidth(doc, 38));
    grand->m_nKeySignature = 9; // from a file: no glyph of its own
    EXPECT_EQ(doc.GetPartKeySignatureWidth(0, 1, 0), 0);
    grand->m_nKeySignature = 0;
    EXPECT_EQ(doc.GetPartKeySignatureWidth(0, 1, 0), 0);
    // The measure before the first one of a system is the last one of the same part in the
    // previous system. Its four flats need four naturals, and naturals use glyph 43 + n, hence 47.
    doc.GetMeasure(0, 0, 0, 2)->m_nKeySignature = -4; // the measure before
    EXPECT_EQ(doc.GetPartKeySignatureWidth(0, 1, 0), GlyphWidth(doc, 47));
    grand->m_byStaffKind = 2;
    EXPECT_EQ(doc.GetPartKeySignatureWidth(0, 1, 0), 0);
    grand->m_byStaffKind = 1;

    // A measure: its own key; naturals cancelling the key before; one
    // natural when neither has a key (unless asked not to); nothing first.
    EXPECT_EQ(doc.GetMeasureKeySignatureWidth(0, 1, 0, 0, -1, TRUE), GlyphWidth(doc, 47));
    EXPECT_EQ(doc.GetMeasureKeySignatureWidth(0, 1, 0, 1, -1, FALSE), GlyphWidth(doc, 44));
    EXPECT_EQ(doc.GetMeasureKeySignatureWidth(0, 1, 0, 1, -1, TRUE), 0);
    EXPECT_EQ(doc.GetMeasureKeySignatureWidth(0, 0, 0, 0, -1, FALSE), 0);
    m->m_nKeySignature = 7;
    EXPECT_EQ(doc.GetMeasureKeySignatureWidth(0, 1, 0, 1, -1, TRUE), GlyphWidth(doc, 36));
    // With kind 3 a key has no width even though one is set, whereas the clef above kept its width
    // for the same kind.
    doc.GetPart(0, 1, 0)->m_byStaffKind = 3;
    EXPECT_EQ(doc.GetMeasureKeySignatureWidth(0, 1, 0, 1, -1, TRUE), 0);
    doc.GetPart(0, 1, 0)->m_byStaffKind = 1;

    // Time signatures by denominator.
    struct Time {
        BYTE num, den;
        int glyph;
    };
    // The denominator alone picks the glyph: 128 and 129 have glyphs of their own, other non-zero
    // values share 56, and 0 means no time signature. A numerator of 0 changes nothing.
    for (const Time& t : {Time{4, 128, 54}, Time{2, 129, 55}, Time{3, 4, 56}, Time{0, 0, 0}, Time{0, 8, 56}}) {
        single->m_byTimeSigNum = t.num;
        single->m_byTimeSigDen = t.den;
        EXPECT_EQ(doc.GetPartTimeSignatureWidth(0, 1, 1), t.glyph ? GlyphWidth(doc, t.glyph) : 0) << int(t.den);
    }
    // In a measure only the score's first or at a time change.
    doc.GetMeasure(0, 0, 1, 0)->m_byTimeSigDen = 129;
    EXPECT_EQ(doc.GetMeasureTimeSignatureWidth(0, 0, 1, 0, -1), GlyphWidth(doc, 55));
    EXPECT_EQ(doc.GetMeasureTimeSignatureWidth(0, 0, 1, 1, -1), 0);
    EXPECT_EQ(doc.GetTimeChangeWidth(0, 0, 1, 1), 0);
    EXPECT_FALSE(doc.HasTimeChange(0, 0, 1, 1));
    // Adding the change symbol makes the measure's own time signature count as well. The two
    // widths have different sources: GetTimeChangeWidth measures the symbol, glyph 55, and
    // GetMeasureTimeSignatureWidth the measure's stored 4/4, glyph 56.
    AddSymbolAt(doc, 0, 0, 1, 1, 55, 1, POINT{0, 0});
    EXPECT_TRUE(doc.HasTimeChange(0, 0, 1, 1));
    EXPECT_EQ(doc.GetTimeChangeWidth(0, 0, 1, 1), GlyphWidth(doc, 55));
    EXPECT_EQ(doc.GetMeasureTimeSignatureWidth(0, 0, 1, 1, -1), GlyphWidth(doc, 56)); // the measure's 4/4
    EXPECT_FALSE(doc.HasKeyChange(0, 0, 1, 1));
    // A note and two key symbols join the time change already there. The search has to skip the
    // first two, and the key symbol met first decides the width: 40, not 31.
    AddSymbolAt(doc, 0, 0, 1, 1, 4, 2, POINT{0, 0});
    AddSymbolAt(doc, 0, 0, 1, 1, 40, 3, POINT{0, 0});
    AddSymbolAt(doc, 0, 0, 1, 1, 31, 4, POINT{0, 0});
    EXPECT_TRUE(doc.HasKeyChange(0, 0, 1, 1));
    EXPECT_EQ(doc.GetKeyChangeWidth(0, 0, 1, 1), GlyphWidth(doc, 40));
    EXPECT_EQ(doc.GetKeyChangeWidth(0, 0, 1, 2), 0);

    // Clef changes by staff.
    CQuelmoSymbol* clef = AddSymbolAt(doc, 0, 0, 0, 1, 52, 1, POINT{0, 0});
    // Option byte 3 of a clef symbol holds its staff, so this change is seen on staff 1 and not on
    // staff 0.
    clef->m_byOption[3] = 1;
    EXPECT_TRUE(doc.HasClefChange(0, 0, 0, 1, 1));
    EXPECT_FALSE(doc.HasClefChange(0, 0, 0, 1, 0));
    EXPECT_FALSE(doc.HasClefChange(0, 0, 0, 4, 1));

    // The header of a measure: the widest of key, time and clef over the
    // system's parts.
    doc.GetMeasure(0, 1, 1, 1)->m_byClef[0] = 1;
    // The three widths are added up within each part first, and the larger sum is then taken. The
    // key width is asked for with TRUE, so a lone natural takes no room in the header.
    const int grandHeader = doc.GetMeasureKeySignatureWidth(0, 1, 0, 1, -1, TRUE) +
                            doc.GetMeasureTimeSignatureWidth(0, 1, 0, 1, -1) + doc.GetMeasureClefWidth(0, 1, 0, 1, -1);
    const int singleHeader = doc.GetMeasureKeySignatureWidth(0, 1, 1, 1, -1, TRUE) +
                             doc.GetMeasureTimeSignatureWidth(0, 1, 1, 1, -1) + doc.GetMeasureClefWidth(0, 1, 1, 1, -1);
    EXPECT_EQ(doc.GetMeasureHeaderWidth(0, 1, 1, -1), std::max(grandHeader, singleHeader));
    EXPECT_EQ(doc.GetMeasureHeaderWidth(0, 5, 1, -1), 0);
}

TEST(DocGeometry, BreakMarksInsideASystem)
{
    HookDoc doc;
    BuildLayout(doc);
    // A break in measure 1 of (0, 0): the measure stops at x 200 of it and
    // the next begins at x 250 of it; part 1's own mark says the same.
    for (int t = 0; t < 2; ++t) {
        AddSymbolAt(doc, 0, 0, t, 1, 4, 1, POINT{10, 0});
        // The first point of a mark is where the measure stops and the second is where the next
        // one resumes. Two marks that differ are placed in the measure because the functions do
        // not choose alike: the rectangles and the gap use the first mark, GetBreakMarkPoints and
        // SetBreakMarkPoints the last.
        AddSymbolAt(doc, 0, 0, t, 1, 151, 2, POINT{200, 0}, POINT{250, 0});
        AddSymbolAt(doc, 0, 0, t, 1, 151, 3, POINT{210, 1}, POINT{240, 2}); // the last
    }
    EXPECT_FALSE(doc.HasBreakMark(0, 0, 1)); // the marks are collected after a load
    doc.CollectEndMarks();
    EXPECT_TRUE(doc.HasBreakMark(0, 0, 1));
    EXPECT_FALSE(doc.HasBreakMark(0, 0, 2));
    EXPECT_TRUE(doc.FollowsBreakMark(0, 0, 2));
    EXPECT_FALSE(doc.FollowsBreakMark(0, 0, 1));

    RECT rc;
    // Both positions count from the left edge of the measure that holds the mark, 330. It
    // therefore ends at 330 + 200 = 530, and the next measure starts at 330 + 250 = 580 instead of
    // at its usual 630.
    EXPECT_EQ(*doc.GetMeasureRectInPart(&rc, 0, 0, 1, 1), (RECT{330, 0, 300 + 30 + 200, 160}));
    EXPECT_EQ(*doc.GetMeasureRectInPart(&rc, 0, 0, 1, 2), (RECT{30 + 300 + 250, 0, 988, 160}));
    EXPECT_EQ(doc.GetBreakGapWidth(0, 0, 1, 1), 50); // the first mark
    EXPECT_EQ(doc.GetBreakGapWidth(0, 0, 1, 2), 0);

    // The note area loses the headers at the start and after the break, and
    // the gap.
    const int nArea = 1000 - 12 - 30 - doc.GetMeasureHeaderWidth(0, 0, 0, -1) - doc.GetMeasureHeaderWidth(0, 0, 2, -1) - 50;
    EXPECT_EQ(doc.GetNoteAreaWidth(0, 0, 1), nArea);
    EXPECT_EQ(doc.GetAverageMeasureWidth(0, 0, 1), nArea / 3);
    EXPECT_EQ(doc.GetNoteAreaWidth(0, 0, 2), 0);
    // With no measures left the average must be 0; the function may not divide by the count.
    doc.DeleteAllMeasures(0, 1, 1);
    EXPECT_EQ(doc.GetAverageMeasureWidth(0, 1, 1), 0);

    // The points of the last mark; set without the hook and without a flag.
    POINT stop{}, resume{};
    EXPECT_TRUE(doc.GetBreakMarkPoints(0, 0, 1, 1, &stop, &resume));
    EXPECT_EQ(stop, (POINT{210, 1}));
    EXPECT_EQ(resume, (POINT{240, 2}));
    doc.Quiet();
    // Coordinates are stored in 16 bits with a sign: -5 comes back unchanged, but 70000 comes back
    // as 70000 - 65536 = 4464.
    EXPECT_TRUE(doc.SetBreakMarkPoints(0, 0, 1, 1, -5, 6, 70000, -7));
    EXPECT_TRUE(doc.calls.empty());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(doc.IsScoreChanged());
    doc.GetBreakMarkPoints(0, 0, 1, 1, &stop, &resume);
    EXPECT_EQ(stop, (POINT{-5, 6}));
    EXPECT_EQ(resume, (POINT{SHORT(70000), -7}));
    EXPECT_FALSE(doc.GetBreakMarkPoints(0, 0, 1, 0, &stop, &resume));
    EXPECT_FALSE(doc.SetBreakMarkPoints(0, 0, 1, 0, 1, 2, 3, 4));

    BreakListDoc spoilt;
    spoilt.SpoilBreakLists();
    EXPECT_THROW(spoilt.HasBreakMark(0, 0, 0), CInvalidArgException);
    EXPECT_THROW(spoilt.FollowsBreakMark(0, 0, 1), CInvalidArgException);
}

TEST(DocGeometry, ClefAtTheMeasureEnd)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    auto at = [&](int t, int m) {
        std::array<BYTE, 4> r{};
        // Each pointer receives two bytes, one for each staff, so the caller must provide room for
        // both.
        doc.GetClefAtMeasureEnd(0, 0, t, m, &r[0], &r[2]);
        return r; // clef 0, clef 1, position 0, position 1
    };
    CQuelmoMeasure* m = doc.GetMeasure(0, 0, 0, 0);
    m->m_byClef[0] = 2;
    m->m_byClefPosition[0] = 4;
    m->m_byClef[1] = 4;
    m->m_byClefPosition[1] = 5;
    // Without changes: the measure's own clefs.
    EXPECT_EQ(at(0, 0), (std::array<BYTE, 4>{2, 4, 4, 5}));
    // On staff 0 of the grand staff the rightmost change wins, a later one a tie.
    auto change = [&](int t, WORD kind, int x, BYTE variant, BYTE pos, BYTE staff) {
        CQuelmoSymbol* c = AddSymbolAt(doc, 0, 0, t, 0, kind, 1, POINT{x, 0});
        c->m_byOption[1] = variant;
        c->m_byOption[2] = pos;
        c->m_byOption[3] = staff;
    };
    // The changes sit at x 50, 10 and 50. The one at 10 loses although it was added after the
    // first, and the second one at 50 wins the tie, which gives clef 6 on position 1. Staff 1 has
    // no change yet and keeps the measure's clef 4 on position 5.
    change(0, 52, 50, 0, 6, 0);
    change(0, 53, 10, 1, 3, 0);
    change(0, 51, 50, 2, 1, 0);
    EXPECT_EQ(at(0, 0), (std::array<BYTE, 4>{6, 4, 1, 5}));
    // Any staff byte other than 0 means the lower staff, here 5. Each staff is searched on its
    // own, so a change at x 0 is enough.
    change(0, 53, 0, 1, 7, 5); // staff 1
    EXPECT_EQ(at(0, 0), (std::array<BYTE, 4>{6, 5, 1, 7}));
    // A single staff has only staff 0; its staff 1 keeps the F clef on step 6.
    CQuelmoMeasure* m1 = doc.GetMeasure(0, 0, 1, 0);
    m1->m_byClef[1] = 8;
    EXPECT_EQ(at(1, 0), (std::array<BYTE, 4>{0, 1, 2, 6}));
    change(1, 52, 5, 0, 6, 1); // its staff byte does not count
    EXPECT_EQ(at(1, 0), (std::array<BYTE, 4>{1, 1, 6, 6}));
    // A missing measure gives the defaults, clef 0 on position 2 and clef 1 on position 6, so the
    // output bytes are filled in this case too.
    EXPECT_EQ(at(1, 7), (std::array<BYTE, 4>{0, 1, 2, 6}));
    doc.GetClefAtMeasureEnd(0, 0, 0, 0, nullptr, nullptr);

    int key = 9;
    m->m_nKeySignature = -3;
    EXPECT_EQ(doc.GetMeasureKeySignatureEx(0, 0, 0, 0, &key), -3);
    EXPECT_EQ(key, -3);
    BYTE ts[2] = {};
    EXPECT_TRUE(doc.GetMeasureTimeSignatureEx(0, 0, 0, 0, ts));
    EXPECT_EQ(ts[1], 4);
    EXPECT_FALSE(doc.GetMeasureTimeSignatureEx(0, 0, 0, 9, ts));
    EXPECT_TRUE(doc.IsAvailable(-5));
}

TEST(DocGeometry, TextExtentsOfNumbersLyricsAndTitles)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    CQuelmoTune& tune = *doc.GetTune();
    std::strcpy(tune.m_szTitle, "Sonata");
    tune.m_nMeasureNumberDistance = 20;
    LOGFONT lf = quelmo::DefaultLogFont();
    std::strcpy(lf.lfFaceName, "Liberation Sans");
    lf.lfHeight = -11;
    tune.m_lfMeasureNumber = lf;
    tune.m_lfTitle = lf;
    doc.GetHeader()->m_lfLyric = lf;
    doc.GetHeader()->m_lfPageHeader = lf;
    // The log fonts have to be filled in before this call, as the document's getters and the
    // extent lambda below both measure with the fonts it creates.
    ASSERT_TRUE(doc.CreateAllFonts());
    // The %P is replaced by a page number before the text is measured.
    std::strcpy(doc.GetHeader()->m_szPageHeader, "p. %P");
    doc.GetMeasure(0, 1, 0, 2)->m_nNumber = 137;

    // Measures text with plain GDI as an independent check on the document's sizes. The old font
    // is selected back before the device context goes, because a font must not stay selected in
    // it.
    auto extent = [&](CFont* pFont, const char* psz) {
        CClientDC dc(nullptr);
        CFont* pOld = dc.SelectObject(pFont);
        SIZE sz{};
        ::GetTextExtentPoint32(dc, psz, int(std::strlen(psz)), &sz);
        dc.SelectObject(pOld);
        return sz;
    };
    const SIZE n = extent(doc.GetMeasureNumberFont(), "137");
    ASSERT_GT(n.cx, 0);
    SIZE sz;
    EXPECT_EQ(*doc.GetMeasureNumberSize(&sz, 0, 1, 0, 2), n);
    RECT rc;
    // The number is centred on the measure's origin at x 730 and ends 20 dots, the measure number
    // distance, above the top staff line at 800 + 61 = 861. Half the width, rounded down, goes to
    // the left and the rest to the right, so an odd width loses no dot.
    EXPECT_EQ(*doc.GetMeasureNumberRect(&rc, 0, 1, 0, 2),
              (RECT{730 - n.cx / 2, 861 - 20 - n.cy, 730 + n.cx - n.cx / 2, 861 - 20}));
    doc.GetMeasure(0, 1, 0, 2)->m_nNumber = -1; // read as 65535
    EXPECT_EQ(*doc.GetMeasureNumberSize(&sz, 0, 1, 0, 2), extent(doc.GetMeasureNumberFont(), "65535"));
    EXPECT_EQ(*doc.GetMeasureNumberRect(&rc, 0, 1, 0, 3), (RECT{}));
    EXPECT_EQ(*doc.GetMeasureNumberSize(&sz, 0, 1, 0, 3), (SIZE{0, 0}));

    EXPECT_EQ(*doc.GetTitleSize(&sz), extent(doc.GetTitleFont(), "Sonata"));
    EXPECT_EQ(*doc.GetRunningText1Size(&sz), extent(doc.GetPageHeaderFont(), "p. 2")); // the last page
    EXPECT_EQ(doc.GetRunningText2Size(&sz)->cx, 0);

    // A lyric under its line, centred on its x.
    doc.GetPart(0, 1, 0)->m_arLyricLines.Add(std::make_unique<RECT>(RECT{0, 310, 1000, 340}));
    doc.InsertLyric(0, 1, 0, 1, 0);
    CQuelmoLyric* lyric = doc.GetLyric(0, 1, 0, 1, 0);
    lyric->m_nPosX = 30;
    lyric->m_nPosY = -4;
    EXPECT_EQ(*doc.GetLyricSize(&sz, 0, 1, 0, 1, 0), (SIZE{0, 0})); // no text yet
    // The text buffer is sized before the text is set; 8 bytes hold the five characters and their
    // terminator.
    doc.SetLyricTextSize(0, 1, 0, 1, 0, 8);
    doc.SetLyricText(0, 1, 0, 1, 0, "la-la");
    const SIZE l = extent(doc.GetLyricFont(), "la-la");
    EXPECT_EQ(*doc.GetLyricSize(&sz, 0, 1, 0, 1, 0), l);
    // The centre is the measure's page x of 430 plus the lyric's own 30. The bottom is the part's
    // top 800 plus the line's bottom 340 plus the lyric's offset of -4, which makes 1136, and the
    // text height is taken off upwards from there.
    EXPECT_EQ(*doc.GetLyricRect(&rc, 0, 1, 0, 1, 0),
              (RECT{30 + 430 - l.cx / 2, -4 + 800 + 340 - l.cy, 30 + 430 - l.cx / 2 + l.cx, -4 + 800 + 340}));
    lyric->m_nLineIndex = 5; // no such line: its rectangle is all zero
    EXPECT_EQ(doc.GetLyricRect(&rc, 0, 1, 0, 1, 0)->bottom, -4 + 800);
    EXPECT_EQ(*doc.GetLyricRect(&rc, 0, 1, 0, 1, 1), (RECT{}));

    // A hidden part name has no size.
    doc.InsertPartName(0, 0, 0, 0);
    doc.SetPartNameTextSize(0, 0, 0, 0, 4);
    // Three bytes are copied without a terminator, so the test relies on the fourth byte of the
    // buffer being zero already.
    std::memcpy(doc.GetPartNameText(0, 0, 0, 0), "Vla", 3);
    EXPECT_EQ(*doc.GetPartNameSize(&sz, 0, 0, 0, 0), *doc.GetMultiLineTextSize(&sz, "Vla", doc.GetPartNameFont()));
    doc.SetPartNameHidden(0, 0, 0, 0, 1);
    EXPECT_EQ(*doc.GetPartNameSize(&sz, 0, 0, 0, 0), (SIZE{0, 0}));
    EXPECT_EQ(*doc.GetPartNameSize(&sz, 0, 0, 0, 1), (SIZE{0, 0}));

    EXPECT_EQ(doc.GetAcmpFontHeight(), doc.CalcFontHeight(&doc.GetHeader()->m_lfAcmp));
    EXPECT_GT(doc.GetAcmpFontHeight(), 0);
}

// ---------------------------------------------------------------------------
// The layout measures of the spans' group

TEST(DocLayout, BarLineRoom)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    // The last argument picks the side of the measure. Bar 4 needs its full glyph width on side 0,
    // bars 2, 3 and 5 on side 1, and bar 6 half of it on either side; 0, 1 and 7 need no extra
    // room. A side of 2 or a missing measure gives 0.
    for (int bar = 0; bar <= 7; ++bar) {
        doc.GetMeasure(0, 0, 0, 1)->m_byBarLine[0] = BYTE(bar);
        doc.GetMeasure(0, 0, 0, 1)->m_byBarLine[1] = BYTE(bar);
        const int w = GlyphWidth(doc, 152 + bar);
        const bool bEnd = bar == 2 || bar == 3 || bar == 5;
        const int want0 = bar == 4 ? w : bar == 6 ? w / 2 : 0;
        const int want1 = bEnd ? w : bar == 6 ? w / 2 : 0;
        EXPECT_EQ(doc.GetBarLineExtraWidth(0, 0, 1, 0), want0) << bar;
        EXPECT_EQ(doc.GetBarLineExtraWidth(0, 0, 1, 1), want1) << bar;
        EXPECT_EQ(doc.GetBarLineExtraWidth(0, 0, 1, 2), 0) << bar;
    }
    EXPECT_EQ(doc.GetBarLineExtraWidth(0, 0, 7, 1), 0);
}

using DocLayoutFont = WithNimbFont;

TEST_F(DocLayoutFont, NoteHeadAnchors)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    const int h = kLayoutStaffHeight;
    const int w19 = doc.GetDrawInfo(h, 19), w21 = doc.GetDrawInfo(h, 21), w22 = doc.GetDrawInfo(h, 22);
    const int g16 = doc.GetDrawInfo(h, 16), g17 = doc.GetDrawInfo(h, 17);
    ASSERT_GT(g17, 0);
    ASSERT_NE(w22, w21); // grace heads shift by their own width
    struct Case {
        WORD kind;
        BYTE shift, a, style;
        int dx;
    };
    // Option byte 10 moves the head by its own width, 1 to the right and 2 to the left. Option
    // byte 4 adds gaps: 2 and 3 move by two to the right and left, 4 and 1 by one, and 5 by none.
    // The two moves add up, as in w19 + 2 * g16. The gap and head widths depend on the kind. Kind
    // 14 is no note, so its point becomes zero.
    const Case cases[] = {
        {4, 0, 0, 0, 0},      {4, 1, 0, 0, w19},    {4, 2, 0, 0, -w19},   {1, 1, 0, 0, w21},
        {10, 1, 0, 0, w22},   {4, 0, 2, 0, 2 * g16}, {4, 0, 3, 0, -2 * g16}, {11, 0, 3, 0, -2 * g17},
        {4, 0, 1, 3, -g16},   {4, 0, 4, 5, g16},    {4, 0, 5, 2, 0},      {4, 1, 2, 4, w19 + 2 * g16},
        {14, 1, 2, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " shift " << int(c.shift) << " a " << int(c.a) << " style "
                                        << int(c.style));
        CQuelmoSymbol* sym = AddSymbolAt(doc, 0, 0, 1, 0, c.kind, 1, POINT{100, -30});
        sym->m_byOption[10] = c.shift;
        sym->m_byOption[4] = c.a;
        sym->m_byOption[3] = c.style;
        POINT pt{9, 9};
        doc.GetNoteHeadPos(&pt, 0, 0, 1, 0, 0);
        EXPECT_EQ(pt, (c.kind <= 13 ? POINT{100 + c.dx, -30} : POINT{0, 0}));
        // Each case reads symbol 0, so the symbol of the case before has to be gone.
        doc.DeleteAllSymbols(0, 0, 1, 0);
    }
    POINT pt{9, 9};
    EXPECT_EQ(*doc.GetNoteHeadPos(&pt, 0, 0, 1, 0, 0), (POINT{0, 0}));
    EXPECT_EQ(doc.GetNoteHeadPos(nullptr, 0, 0, 1, 0, 0), nullptr);
}

TEST(DocLayout, KeySignaturesGoToTheirStaffSteps)
{
    HookDoc doc;
    BuildLayout(doc);
    const int step = kLayoutStaffHeight / 8; // 8
    struct Case {
        const char* name;
        std::vector<std::pair<WORD, BYTE>> keys; // kind, option byte 1
        int y0, y1;
    };
    // G clef over F clef: sharps start on steps 8 and 6, flats on 4 and 2.
    const Case cases[] = {
        {"three sharps", {{32, 0}, {32, 0}}, 0, 2 * step + kLayoutStaffDistance},
        {"two flats", {{38, 0}, {38, 0}}, 4 * step, 6 * step + kLayoutStaffDistance},
        {"naturals of flats", {{46, 1}, {46, 1}}, 4 * step, 6 * step + kLayoutStaffDistance},
        {"naturals of sharps", {{46, 0}, {46, 0}}, 0, 2 * step + kLayoutStaffDistance},
        {"the last found decides", {{38, 0}, {31, 0}, {40, 0}}, 0, 2 * step + kLayoutStaffDistance},
        {"only the upper staff", {{33, 0}}, 0, -99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc.DeleteAllSymbols(0, 0, 0, 1);
        // This note takes index 0 and must stay where it is. The y of -99 marks a position that
        // has not been touched, and it also shows that the key symbols change their y but keep
        // their x of 40.
        AddSymbolAt(doc, 0, 0, 0, 1, 4, 1, POINT{5, -99});
        for (const auto& [kind, byOption1] : c.keys)
            AddSymbolAt(doc, 0, 0, 0, 1, kind, 2, POINT{40, -99})->m_byOption[1] = byOption1;
        doc.Quiet();
        EXPECT_TRUE(doc.PlaceKeySignature(0, 0, 0, 1));
        POINT pt;
        EXPECT_EQ(*doc.GetSymbolPosition(&pt, 0, 0, 0, 1, 0, 0), (POINT{5, -99}));
        EXPECT_EQ(*doc.GetSymbolPosition(&pt, 0, 0, 0, 1, 1, 0), (POINT{40, c.y0}));
        if (c.keys.size() > 1) {
            EXPECT_EQ(*doc.GetSymbolPosition(&pt, 0, 0, 0, 1, 2, 0), (POINT{40, c.y1}));
        }
        if (c.keys.size() > 2) {
            EXPECT_EQ(*doc.GetSymbolPosition(&pt, 0, 0, 0, 1, 3, 0), (POINT{40, -99}));
        }
        EXPECT_TRUE(doc.IsModified());
        EXPECT_TRUE(doc.IsScoreChanged());
        // The hook is asked about the measure as a whole, which is why the last entry of its path
        // is -1 and not a symbol index.
        EXPECT_EQ(doc.calls.front(), (qt::HookPath{0, 0, 0, 1, -1}));
    }
    // A single staff places one; a rhythm staff none.
    doc.DeleteAllSymbols(0, 0, 1, 1);
    AddSymbolAt(doc, 0, 0, 1, 1, 32, 1, POINT{0, -99});
    AddSymbolAt(doc, 0, 0, 1, 1, 32, 2, POINT{0, -99});
    EXPECT_TRUE(doc.PlaceKeySignature(0, 0, 1, 1));
    POINT pt;
    EXPECT_EQ(doc.GetSymbolPosition(&pt, 0, 0, 1, 1, 1, 0)->y, -99);
    EXPECT_EQ(doc.GetSymbolPosition(&pt, 0, 0, 1, 1, 0, 0)->y, 0);
    doc.GetPart(0, 0, 1)->m_byStaffKind = 2;
    // The call before moved the symbol to y 0, so it is put back to -99 first. On a rhythm staff
    // the function still returns TRUE, although it places nothing.
    doc.SetSymbolPosition(0, 0, 1, 1, 0, 0, 0, -99);
    EXPECT_TRUE(doc.PlaceKeySignature(0, 0, 1, 1));
    EXPECT_EQ(doc.GetSymbolPosition(&pt, 0, 0, 1, 1, 0, 0)->y, -99);

    // Without a key signature, a refusing hook or a missing measure: FALSE.
    doc.Quiet();
    EXPECT_FALSE(doc.PlaceKeySignature(0, 0, 0, 2));
    EXPECT_FALSE(doc.IsModified());
    // The measure does hold key symbols, so the refusal alone causes the FALSE, and the hook must
    // be asked before the document is marked as modified.
    doc.bAllow = FALSE;
    EXPECT_FALSE(doc.PlaceKeySignature(0, 0, 0, 1));
    EXPECT_FALSE(doc.IsModified());
    doc.bAllow = TRUE;
    EXPECT_FALSE(doc.PlaceKeySignature(0, 0, 0, 5));

}

} // namespace
