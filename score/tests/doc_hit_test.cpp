// Parts, measures and items under a point: the band boundaries, the
// candidates of each collector with their codes and distances, the choice of
// the nearest with stepping on repeated clicks, rubber-band selection and the
// page objects by layer.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "plat/geometry.h"
#include "score/quelmo_doc.h"
#include "display/tests/nimb_font_fixture.h"
#include "doc_layout.h"
#include "doc_test_util.h"

namespace {

using qt::AddSymbolAt;
using qt::BuildLayout;
using quelmo::tagHIT_CANDIDATES;

// The layout (see doc_layout.h) on page 0: system 0 has part 0 (a grand
// staff) at y 300..600 and part 1 at 620..780, system 1 has them at
// 800..1100 and 1120..1280; staff tops 61 below the part; measures start at
// x 130, 430 and 730, the last ends at 1088.
constexpr int kOriginY = 361; // system 0, part 0

// Metrics fixed by hand, so the distances can be worked out on paper: pick
// rectangles are 40-dot squares around position 0 (a tuplet's reach from
// its position 0 to 1), bar lines are 5 dots wide over the staff, and the
// drawing metrics come from a small table.
struct PickDoc : qt::HookDoc {
    PickDoc() { BuildLayout(*this); }

    RECT* GetSymbolPickRect(RECT* pRect, int p, int s, int t, int m, int i) override
    {
        const CQuelmoSymbol* pSym = GetSymbol(p, s, t, m, i);
        POINT o{0, 0};
        if (!pSym || pSym->m_nKind == nEmptyPickKind || !GetMeasureOrigin(p, s, t, m, &o)) {
            *pRect = RECT{};
            return pRect;
        }
        const POINT a = pSym->GetPosition(0);
        const POINT b = pSym->m_nKind == 23 ? pSym->GetPosition(1) : a;
        *pRect = RECT{std::min(a.x, b.x) + o.x - 20, std::min(a.y, b.y) + o.y - 20, std::max(a.x, b.x) + o.x + 20,
                      std::max(a.y, b.y) + o.y + 20};
        return pRect;
    }
    RECT* GetBarLineRect(RECT* pRect, int p, int s, int t, int m, int nSide) override
    {
        POINT o;
        GetMeasureOrigin(p, s, t, m, &o);
        RECT rcMeasure;
        GetMeasureRect(&rcMeasure, p, s, t, m);
        const LONG x = nSide == 0 ? o.x : rcMeasure.right;
        *pRect = RECT{x - 2, o.y, x + 3, o.y + GetPartStaffHeight(p, s, t)};
        return pRect;
    }
    int GetDrawInfo(int, int nItem) override
    {
        switch (nItem) {
        case 16: return 10; // stem offset of a note
        case 17: return 6;  // of a grace note
        case 18: return 6;  // pick tolerance
        case 19: return 12; // head shift, kinds 3-8
        case 20: return 14; // kind 2
        case 21: return 16; // kind 1
        case 22: return 8;  // grace notes
        default: return 0;
        }
    }
    RECT* GetStampRect(RECT* pRect, int p, int i) override
    {
        const CQuelmoStamp* pStamp = GetStamp(p, i);
        *pRect = pStamp ? RECT{pStamp->m_nX - 10, pStamp->m_nY - 10, pStamp->m_nX + 10, pStamp->m_nY + 10} : RECT{};
        return pRect;
    }
    int GetPartClefWidth(int, int, int) override { return 40; }
    int GetPartKeySignatureWidth(int, int, int) override { return 20; }
    int GetPartTimeSignatureWidth(int, int, int) override { return 30; }

    void HidePart(int s, int t) { GetPart(0, s, t)->m_byFlags |= 0x02; }
    // A zoom that SetZoom would refuse, as a stored value could hold it.
    void ForceZoom(int z) { m_nZoom = z; }

    int nEmptyPickKind = -1;
};

struct Pick {
    int nType, p, s, t, m, id;
    bool operator==(const Pick&) const = default;
};

void PrintTo(const Pick& k, std::ostream* os)
{
    *os << "type " << k.nType << " at (" << k.p << "," << k.s << "," << k.t << "," << k.m << ") id " << k.id;
}

Pick Click(CQuelmoDoc& doc, int x, int y, int nType = -1, BOOL bCentred = FALSE)
{
    Pick k{0, -1, -1, -1, -1, -1};
    k.nType = doc.HitTestItem(0, x, y, &k.p, &k.s, &k.t, &k.m, &k.id, nType, bCentred);
    return k;
}

struct Cand {
    int nCode, p, s, t, m, id;
    UINT nDistance;
    bool operator==(const Cand&) const = default;
};

void PrintTo(const Cand& c, std::ostream* os)
{
    *os << "code " << c.nCode << " at (" << c.p << "," << c.s << "," << c.t << "," << c.m << ") id " << c.id
        << " distance " << c.nDistance;
}

std::vector<Cand> Cands(const tagHIT_CANDIDATES& c)
{
    std::vector<Cand> v;
    for (int i = 0; i < c.GetCount(); ++i)
        v.push_back({int(c.arCodes[i]), int(c.arPages[i]), int(c.arSystems[i]), int(c.arParts[i]),
                     int(c.arMeasures[i]), int(c.arIds[i]), c.arDistances[i]});
    return v;
}

// The lists of a selection as (page, system, part, measure, id) rows.
struct Selection {
    CUIntArray pages, systems, parts, measures, ids;
    std::vector<std::array<int, 5>> Rows() const
    {
        std::vector<std::array<int, 5>> v;
        for (int i = 0; i < pages.GetSize(); ++i)
            v.push_back({int(pages[i]), int(systems[i]), int(parts[i]), int(measures[i]), int(ids[i])});
        return v;
    }
};

// ---------------------------------------------------------------------------
// Parts and measures

TEST(DocHit, PartBoundariesLieHalfwayBetweenParts)
{
    PickDoc doc;
    struct Case {
        int y, s, t;
    };
    const Case cases[] = {
        {0, 0, 0},    {610, 0, 0}, // (600 + 620) / 2
        {611, 0, 1},  {790, 0, 1}, // to the next system: (780 + 800) / 2
        {791, 1, 0},  {1110, 1, 0}, {1111, 1, 1},
        {9000, 1, 1}, // below everything: the last part of the page
        {-500, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        int s = -1, t = -1;
        EXPECT_TRUE(doc.FindPartAtPoint(0, 500, c.y, &s, &t, FALSE, FALSE));
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(t, c.t);
    }
    // A missing page and a page without systems find nothing.
    int s = -1, t = -1;
    EXPECT_FALSE(doc.FindPartAtPoint(7, 500, 400, &s, &t, FALSE, FALSE));
    doc.GetTune()->InsertPage(2);
    EXPECT_FALSE(doc.FindPartAtPoint(2, 500, 400, &s, &t, FALSE, FALSE));
    EXPECT_EQ(s, -1);
}

TEST(DocHit, HiddenPartsArePassedOverWhenAsked)
{
    struct Case {
        int nHideSystem, nHidePart, y;
        BOOL bSkip;
        int s, t;
    };
    const Case cases[] = {
        // A hidden first part: its band goes to the next part.
        {0, 0, 350, FALSE, 0, 0},
        {0, 0, 350, TRUE, 0, 1},
        // The part before a hidden one ends at its own bottom; the hidden
        // last part of a system still closes the system's band.
        {0, 1, 605, FALSE, 0, 0},
        {0, 1, 605, TRUE, 0, 1},
        {0, 1, 600, TRUE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nHidePart << " y " << c.y << " skip " << c.bSkip);
        PickDoc doc;
        doc.HidePart(c.nHideSystem, c.nHidePart);
        int s = -1, t = -1;
        EXPECT_TRUE(doc.FindPartAtPoint(0, 500, c.y, &s, &t, FALSE, c.bSkip));
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(t, c.t);
    }
}

TEST(DocHit, SystemsAfterTheEndMarkAreNotFound)
{
    PickDoc doc;
    doc.SetEndMark(0, 0, 2);
    int s = -1, t = -1, m = -1;
    EXPECT_TRUE(doc.FindPartAtPoint(0, 500, 700, &s, &t, FALSE, FALSE));
    EXPECT_FALSE(doc.FindPartAtPoint(0, 500, 900, &s, &t, FALSE, FALSE));
    EXPECT_EQ(s, 1); // the outs are written all the same
    EXPECT_EQ(t, 0);
    EXPECT_FALSE(doc.FindMeasureAtPoint(0, 500, 900, &s, &t, &m, FALSE, FALSE));
    EXPECT_EQ(doc.HitTestMeasureArea(0, 500, 900, &s, &t, &m), 0);

    // Within the end mark's system, the measures after it.
    doc.SetEndMark(0, 0, 1);
    EXPECT_TRUE(doc.FindMeasureAtPoint(0, 500, 400, &s, &t, &m, FALSE, FALSE));
    EXPECT_FALSE(doc.FindMeasureAtPoint(0, 800, 400, &s, &t, &m, FALSE, FALSE));
    EXPECT_EQ(m, 2);
}

TEST(DocHit, BetweenStavesFlag)
{
    // Grand staff of part 0: gap middle 300 + 61 + 68 + (170 - 68) / 2 = 480,
    // half-width min(68 / 8, (170 + 68 - 170) / 2) = 8.
    PickDoc doc;
    EXPECT_FALSE(doc.IsHitBetweenStaves());
    struct Case {
        int y;
        BOOL bCheck;
        BOOL bBetween;
    };
    const Case cases[] = {
        {480, TRUE, TRUE}, {472, TRUE, TRUE}, {488, TRUE, TRUE}, {471, TRUE, FALSE},
        {489, TRUE, FALSE}, {480, FALSE, FALSE}, // no band test asked
        {400, TRUE, FALSE},                      // cleared again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        int s, t;
        EXPECT_TRUE(doc.FindPartAtPoint(0, 500, c.y, &s, &t, c.bCheck, FALSE));
        EXPECT_EQ(doc.IsHitBetweenStaves(), c.bBetween);
    }
    // A failed search clears it too.
    int s, t;
    doc.FindPartAtPoint(0, 500, 480, &s, &t, TRUE, FALSE);
    EXPECT_FALSE(doc.FindPartAtPoint(9, 500, 480, &s, &t, TRUE, FALSE));
    EXPECT_FALSE(doc.IsHitBetweenStaves());
}

TEST(DocHit, BetweenOverlappingParts)
{
    // Part 1 reaches up to 590, into part 0 (300..600): the overlap's middle
    // is 595, the band 595 +- 68 / 8 within it.
    PickDoc doc;
    doc.GetPart(0, 0, 1)->m_rcPart.top = 290;
    doc.GetPart(0, 0, 0)->m_byStaffKind = 0; // no grand-staff band in the way
    struct Case {
        int y, t;
        BOOL bBetween;
    };
    const Case cases[] = {
        // Part 0 reaches down to (590 + 600) / 2; the neighbour must hold the
        // point too, so the band is cut to the overlap.
        {586, 0, FALSE}, {589, 0, FALSE}, {590, 0, TRUE},  {595, 0, TRUE},
        {596, 1, TRUE},  {599, 1, TRUE},  {600, 1, FALSE}, {700, 1, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        int s, t;
        EXPECT_TRUE(doc.FindPartAtPoint(0, 500, c.y, &s, &t, TRUE, FALSE));
        EXPECT_EQ(t, c.t);
        EXPECT_EQ(doc.IsHitBetweenStaves(), c.bBetween);
    }
    // Left of both rectangles neither holds the point.
    int s, t;
    doc.FindPartAtPoint(0, 50, 595, &s, &t, TRUE, FALSE);
    EXPECT_FALSE(doc.IsHitBetweenStaves());
}

TEST(DocHit, MeasureUnderX)
{
    PickDoc doc;
    const std::pair<int, int> cases[] = {{0, 0}, {429, 0}, {430, 1}, {729, 1}, {730, 2}, {5000, 2}};
    for (const auto& [x, want] : cases) {
        SCOPED_TRACE(x);
        int s = -1, t = -1, m = -1;
        EXPECT_TRUE(doc.FindMeasureAtPoint(0, x, 1200, &s, &t, &m, FALSE, FALSE));
        EXPECT_EQ(s, 1);
        EXPECT_EQ(t, 1);
        EXPECT_EQ(m, want);
    }
    // A part without measures.
    doc.GetPart(0, 1, 1)->m_arMeasures.RemoveAll();
    int s, t, m = -1;
    EXPECT_FALSE(doc.FindMeasureAtPoint(0, 500, 1200, &s, &t, &m, FALSE, FALSE));
    EXPECT_EQ(m, -1);
}

TEST(DocHit, MeasureArea)
{
    PickDoc doc;
    // Part 0 of system 0: staves at 361..429 and 531..599 (distance 170).
    struct Case {
        int x, y, nArea, t, m;
    };
    const Case cases[] = {
        {500, 361, 1, 0, 1},  {500, 428, 1, 0, 1}, {500, 429, 2, 0, 1}, {500, 530, 2, 0, 1},
        {500, 531, 1, 0, 1},  {500, 598, 1, 0, 1}, {500, 599, 2, 0, 1}, {500, 300, 2, 0, 1},
        {1087, 400, 1, 0, 2}, {1088, 400, 3, 0, 2}, // right of the last measure
        {100, 400, 3, 0, 0},                        // left of the first
        {500, 681, 1, 1, 1},  {500, 750, 2, 1, 1},  // part 1: a single staff at 681
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        int s = -1, t = -1, m = -1;
        EXPECT_EQ(doc.HitTestMeasureArea(0, c.x, c.y, &s, &t, &m), c.nArea);
        EXPECT_EQ(s, 0);
        EXPECT_EQ(t, c.t);
        EXPECT_EQ(m, c.m);
    }
    // A hidden last part is found and answers 2 even on its staff.
    doc.HidePart(0, 1);
    int s, t, m;
    EXPECT_EQ(doc.HitTestMeasureArea(0, 500, 690, &s, &t, &m), 2);
    EXPECT_EQ(t, 1);
    // Nothing found: 0, the outs untouched.
    s = t = m = -7;
    EXPECT_EQ(doc.HitTestMeasureArea(4, 500, 400, &s, &t, &m), 0);
    EXPECT_EQ(s, -7);
    EXPECT_EQ(m, -7);
}

// ---------------------------------------------------------------------------
// Picking items

TEST(DocHit, RepeatedClicksStepThroughEquallyNearCandidates)
{
    // Two chord notes 20 dots apart; the click lies halfway.
    PickDoc doc;
    AddSymbolAt(doc, 0, 0, 0, 1, 4, 201, {50, 20});
    AddSymbolAt(doc, 0, 0, 0, 1, 4, 202, {50, 40});
    const int y = kOriginY + 30;
    EXPECT_EQ(Click(doc, 480, y), (Pick{1, 0, 0, 0, 1, 201}));
    EXPECT_EQ(Click(doc, 480, y), (Pick{1, 0, 0, 0, 1, 202}));
    EXPECT_EQ(Click(doc, 480, y), (Pick{1, 0, 0, 0, 1, 201}));
    // A miss leaves the last pick alone: the next click steps on.
    Pick k = Click(doc, 2000, 2000);
    EXPECT_EQ(k.nType, 0);
    EXPECT_EQ(k.id, -1);
    EXPECT_EQ(Click(doc, 480, y), (Pick{1, 0, 0, 0, 1, 202}));
    // A nearer note ends the stepping; once it is gone, the first again.
    AddSymbolAt(doc, 0, 0, 0, 1, 4, 203, {51, 30});
    EXPECT_EQ(Click(doc, 480, y), (Pick{1, 0, 0, 0, 1, 203}));
    doc.GetMeasure(0, 0, 0, 1)->m_arSymbols.RemoveAt(2);
    EXPECT_EQ(Click(doc, 480, y), (Pick{1, 0, 0, 0, 1, 201}));
    // The last pick is shared by every document.
    PickDoc other;
    AddSymbolAt(other, 0, 0, 0, 1, 4, 201, {50, 20});
    AddSymbolAt(other, 0, 0, 0, 1, 4, 202, {50, 40});
    EXPECT_EQ(Click(other, 480, y), (Pick{1, 0, 0, 0, 1, 202}));
}

TEST(DocHit, TheNearestCandidateWinsAndTheFilterLimitsTheSorts)
{
    PickDoc doc;
    CQuelmoMeasure* pMeasure = doc.GetMeasure(0, 0, 0, 1);
    // A note head at (525, 366) and a wave icon at (530..550, 361..381).
    AddSymbolAt(doc, 0, 0, 0, 1, 4, 205, {95, 5});
    CQuelmoWave* pWave = pMeasure->m_arWaves.Add(std::make_unique<CQuelmoWave>());
    pWave->m_nId = 77;
    pWave->m_rcIcon = RECT{100, 0, 120, 20};
    // A note by the end bar line at 730.
    AddSymbolAt(doc, 0, 0, 0, 1, 4, 206, {295, 20});

    EXPECT_EQ(Click(doc, 532, 370), (Pick{5, 0, 0, 0, 1, 77}));    // 0 beats 7
    EXPECT_EQ(Click(doc, 532, 370, 1), (Pick{1, 0, 0, 0, 1, 205})); // symbols only
    EXPECT_EQ(Click(doc, 729, 381), (Pick{2, 0, 0, 0, 1, 0}));      // bar at 1, the note at 4
    EXPECT_EQ(Click(doc, 729, 381, 1), (Pick{1, 0, 0, 0, 1, 206}));
    EXPECT_EQ(Click(doc, 729, 381, 3).nType, 0);
    // A hidden part and measures after the end mark offer nothing.
    doc.SetEndMark(0, 0, 0);
    EXPECT_EQ(Click(doc, 532, 370).nType, 0);
    doc.SetEndMark(-1, -1, -1);
    doc.HidePart(0, 0);
    EXPECT_EQ(Click(doc, 532, 370, 1).nType, 0);
}

TEST(DocHit, WaveIconsKeepTheirScreenSize)
{
    // The icon at (530, 361)-(550, 381) at zoom 100; scaled from its left
    // and bottom edges.
    struct Case {
        int nZoom, x, y;
        bool bHit;
    };
    const Case cases[] = {
        {100, 549, 361, true}, {100, 550, 370, false}, {200, 539, 371, true}, {200, 540, 375, false},
        {200, 535, 370, false}, {50, 569, 341, true},  {50, 570, 360, false},
        // A stored zoom of 0 or below counts as 100 rather than dividing by it.
        {0, 549, 361, true},   {-50, 549, 361, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.nZoom << " at " << c.x << "," << c.y);
        PickDoc doc;
        CQuelmoWave* pWave = doc.GetMeasure(0, 0, 0, 1)->m_arWaves.Add(std::make_unique<CQuelmoWave>());
        pWave->m_nId = 78;
        pWave->m_rcIcon = RECT{100, 0, 120, 20};
        doc.ForceZoom(c.nZoom);
        tagHIT_CANDIDATES cands;
        doc.HitTestWaves(0, 0, 0, 1, c.x, c.y, cands);
        const std::vector<Cand> want = c.bHit ? std::vector<Cand>{{21, 0, 0, 0, 1, 78, 0}} : std::vector<Cand>{};
        EXPECT_EQ(Cands(cands), want);
    }
}

TEST(DocHit, ChordNamesAndRehearsalMarks)
{
    PickDoc doc;
    CQuelmoMeasure* pMeasure = doc.GetMeasure(0, 0, 0, 1);
    // Box at (530, 301)-(590, 331); centred, 30 further left. The id is
    // answered as its 16 bits.
    CQuelmoChordName* pName = pMeasure->m_arChordNames.Add(std::make_unique<CQuelmoChordName>());
    pName->m_nId = 0x10005;
    pName->m_rcBox = RECT{100, -60, 160, -30};
    CQuelmoRehearsalMark* pMark = pMeasure->m_arRehearsalMarks.Add(std::make_unique<CQuelmoRehearsalMark>());
    pMark->m_nId = 0xFFFF;
    pMark->m_rcBox = RECT{0, -100, 40, -70};

    EXPECT_EQ(Click(doc, 535, 310), (Pick{6, 0, 0, 0, 1, 5}));
    EXPECT_EQ(Click(doc, 505, 310).nType, 0);
    EXPECT_EQ(Click(doc, 505, 310, -1, TRUE), (Pick{6, 0, 0, 0, 1, 5}));
    EXPECT_EQ(Click(doc, 565, 310, -1, TRUE).nType, 0);
    EXPECT_EQ(Click(doc, 435, 270), (Pick{7, 0, 0, 0, 1, -1}));
    EXPECT_EQ(Click(doc, 435, 270, 6).nType, 0);
}

TEST(DocHit, OpeningTimeSignature)
{
    // Measure 0 starts at 130: clef 40 and key 20 wide, then the time
    // signature over 190..220, on both staves of the grand staff.
    PickDoc doc;
    EXPECT_EQ(Click(doc, 200, 400, 4), (Pick{4, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Click(doc, 200, 550, 4), (Pick{4, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Click(doc, 200, 450, 4).nType, 0);
    EXPECT_EQ(Click(doc, 220, 400, 4).nType, 0);
    EXPECT_EQ(Click(doc, 200, 690, 4), (Pick{4, 0, 0, 1, 0, 0})); // part 1: one staff
    EXPECT_EQ(Click(doc, 200, 860, 4).nType, 0);                  // system 1 has none
    tagHIT_CANDIDATES cands;
    doc.HitTestStartTimeSignature(0, 190, 361, cands);
    EXPECT_EQ(Cands(cands), (std::vector<Cand>{{20, 0, 0, 0, 0, 0, 60}}));
}

TEST(DocHit, BarLines)
{
    // Bars 5 dots wide (x - 2..x + 2) over the staff, reaching H / 12 = 5
    // further left.
    PickDoc doc;
    struct Case {
        int m, x;
        std::vector<Cand> want;
    };
    const Case cases[] = {
        {1, 730, {{1, 0, 0, 0, 1, 0, 0}}},
        {1, 723, {{1, 0, 0, 0, 1, 0, 7}}},
        {1, 732, {{1, 0, 0, 0, 1, 0, 2}}},
        {1, 722, {}},
        {1, 733, {}},
        {1, 432, {{2, 0, 0, 0, 0, 0, 2}}}, // the start bar goes with the measure before
        {0, 130, {}},                      // measure 0's start bar is nobody's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m << " at " << c.x);
        tagHIT_CANDIDATES cands;
        doc.HitTestBarLines(0, 0, 0, c.m, c.x, 400, cands);
        EXPECT_EQ(Cands(cands), c.want);
    }
    tagHIT_CANDIDATES cands;
    doc.HitTestBarLines(0, 0, 0, 1, 730, 440, cands); // below the staff
    EXPECT_EQ(cands.GetCount(), 0);
}

TEST(DocHit, TupletEndsAndMiddle)
{
    // From (450, 341) to (650, 341 + dy); the ends reach H / 4 = 17 in, the
    // tolerance is 6.
    struct Case {
        int dy, x, y;
        BYTE bySide;
        int nCode;
        UINT nDistance;
    };
    const Case cases[] = {
        {0, 460, 345, 0, 5, 10},  {0, 466, 345, 0, 5, 16}, {0, 467, 345, 0, 6, 0},
        {0, 640, 350, 0, 7, 10},  {0, 633, 350, 0, 6, 0},
        {0, 550, 330, 1, 6, 5},   // the number above: the line less the tolerance
        {0, 550, 330, 2, 6, 17},  // below: plus the tolerance
        {0, 550, 330, 5, 6, 5},   {0, 550, 330, 6, 6, 17},
        {0, 550, 330, 7, 6, 0},   {0, 550, 330, 0, 6, 0},
        {40, 550, 350, 1, 6, 5},  // sloped: the line at 361 there
        {40, 550, 370, 4, 6, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " side " << int(c.bySide));
        PickDoc doc;
        CQuelmoSymbol* pTuplet = AddSymbolAt(doc, 0, 0, 0, 1, 23, 210, {20, -20}, {220, -20 + c.dy});
        pTuplet->m_byOption[2] = c.bySide;
        tagHIT_CANDIDATES cands;
        doc.HitTestSymbols(0, 0, 0, 1, c.x, c.y, cands);
        EXPECT_EQ(Cands(cands), (std::vector<Cand>{{c.nCode, 0, 0, 0, 1, 210, c.nDistance}}));
    }
}

TEST(DocHit, SpanEndsStandForTheirStart)
{
    // A slur from measure 2 of system 0 to measure 0 of system 1, whose
    // origin is (130, 861).
    PickDoc doc;
    CQuelmoSymbol* pStart = AddSymbolAt(doc, 0, 0, 0, 2, 130, 220, {50, 0});
    pStart->m_byOption[1] = 221;
    pStart->m_byOption[2] = 1;
    CQuelmoSymbol* pEnd = AddSymbolAt(doc, 0, 1, 0, 0, 166, 221, {40, 10});
    pEnd->m_byOption[1] = 220;
    pEnd->m_byOption[2] = 1;
    // An end of kind 165 has no start kind, and one that points before the
    // first measure has no start: neither adds anything.
    CQuelmoSymbol* pOdd = AddSymbolAt(doc, 0, 1, 0, 0, 165, 222, {40, 10});
    pOdd->m_byOption[1] = 220;
    pOdd->m_byOption[2] = 1;
    CQuelmoSymbol* pLost = AddSymbolAt(doc, 0, 1, 0, 0, 167, 223, {40, 10});
    pLost->m_byOption[1] = 220;
    pLost->m_byOption[2] = 9;

    tagHIT_CANDIDATES cands;
    doc.HitTestSymbols(0, 1, 0, 0, 173, 874, cands);
    EXPECT_EQ(Cands(cands), (std::vector<Cand>{{11, 0, 0, 0, 2, 220, 3}}));
    EXPECT_EQ(cands.arPages.GetSize(), cands.arDistances.GetSize());
    cands = tagHIT_CANDIDATES{};
    doc.HitTestSymbols(0, 0, 0, 2, 780, 361, cands);
    EXPECT_EQ(Cands(cands), (std::vector<Cand>{{10, 0, 0, 0, 2, 220, 0}}));
    EXPECT_EQ(Click(doc, 173, 874), (Pick{1, 0, 0, 0, 2, 220}));
}

TEST(DocHit, TheHighestVoltaUnderThePointHidesTheRest)
{
    PickDoc doc;
    AddSymbolAt(doc, 0, 0, 0, 1, 128, 230, {10, -30})->m_byOption[3] = 1;
    AddSymbolAt(doc, 0, 0, 0, 1, 128, 231, {10, -30})->m_byOption[3] = 2;
    AddSymbolAt(doc, 0, 0, 0, 1, 4, 232, {10, -25});
    // A wave found before, whose id happens to be the first volta's: it is
    // no symbol and stays.
    tagHIT_CANDIDATES cands;
    cands.Add(21, 0, 0, 0, 1, 230, 0);
    doc.HitTestSymbols(0, 0, 0, 1, 440, 331, cands);
    EXPECT_EQ(Cands(cands), (std::vector<Cand>{{21, 0, 0, 0, 1, 230, 0}, {14, 0, 0, 0, 1, 231, 0}}));

    // A volta end stands for its start's number.
    PickDoc ended;
    AddSymbolAt(ended, 0, 0, 0, 0, 128, 233, {10, -30})->m_byOption[3] = 1;
    CQuelmoSymbol* pStart = AddSymbolAt(ended, 0, 0, 0, 0, 128, 234, {250, -30});
    pStart->m_byOption[3] = 3;
    CQuelmoSymbol* pEnd = AddSymbolAt(ended, 0, 0, 0, 1, 164, 235, {10, -30});
    pEnd->m_byOption[1] = 234;
    pEnd->m_byOption[2] = 1;
    AddSymbolAt(ended, 0, 0, 0, 1, 4, 236, {10, -25});
    cands = tagHIT_CANDIDATES{};
    ended.HitTestSymbols(0, 0, 0, 0, 140, 331, cands);
    ended.HitTestSymbols(0, 0, 0, 1, 440, 331, cands);
    EXPECT_EQ(Cands(cands), (std::vector<Cand>{{15, 0, 0, 0, 0, 234, 0}}));
}

TEST(DocHit, BeamEnds)
{
    // Three beamed eighths in measure 2 (origin 730, 361), stems up 50 from
    // heads at y 40: stem ends 10 right of the heads, at y -10.
    PickDoc doc;
    const BYTE order[3] = {0x01, 0x11, 0x10};
    for (int i = 0; i < 3; ++i) {
        CQuelmoSymbol* pNote = AddSymbolAt(doc, 0, 0, 0, 2, 5, BYTE(240 + i), {20 + 40 * i, 40});
        pNote->m_byOption[5] = 50;
        pNote->m_byOption[7] = 3;
        pNote->m_byOption[8] = order[i];
    }
    struct Case {
        int x, y;
        std::vector<Cand> want;
    };
    const Case cases[] = {
        {760, 351, {{3, 0, 0, 0, 2, 3, 0}}},
        {743, 334, {{3, 0, 0, 0, 2, 3, 17}}}, // the square's corner, half-side 68 >> 2
        {777, 351, {}},
        {800, 351, {}}, // the inner note's stem
        {842, 355, {{4, 0, 0, 0, 2, 3, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        tagHIT_CANDIDATES cands;
        doc.HitTestBeamEnds(0, 0, 0, 2, c.x, c.y, cands);
        EXPECT_EQ(Cands(cands), c.want);
    }
    EXPECT_EQ(Click(doc, 842, 355, 3), (Pick{3, 0, 0, 0, 2, 3}));
}

TEST(DocHit, BeamPosition)
{
    PickDoc doc;
    struct Case {
        WORD nKind;
        BYTE byGroup, byOrder;
        int nPosition;
    };
    const Case cases[] = {
        {5, 1, 0x01, 1}, {5, 1, 0x11, 2}, {5, 1, 0x10, 3}, {5, 1, 0x00, 1}, {8, 2, 0xF0, 3},
        {13, 1, 0x11, 2}, // a grace note
        {5, 0, 0x11, 0},  // not beamed
        {4, 1, 0x11, 0},  {9, 1, 0x11, 0}, {14, 1, 0x11, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nKind << " " << int(c.byOrder));
        CQuelmoMeasure* pMeasure = doc.GetMeasure(0, 0, 0, 0);
        pMeasure->m_arSymbols.RemoveAll();
        CQuelmoSymbol* pNote = AddSymbolAt(doc, 0, 0, 0, 0, c.nKind, 1, {0, 0});
        pNote->m_byOption[7] = c.byGroup;
        pNote->m_byOption[8] = c.byOrder;
        EXPECT_EQ(doc.GetBeamPosition(0, 0, 0, 0, 0), c.nPosition);
    }
    EXPECT_EQ(doc.GetBeamPosition(0, 0, 0, 0, 1), 0);
    EXPECT_EQ(doc.GetBeamPosition(0, 0, 0, 9, 0), 0);
}

TEST(DocHit, StemEnds)
{
    // Head at (20, 40), stem 50 long; offsets 10 (notes) and 6 (grace),
    // head shifts 16, 14, 12 by kind and 8 for grace notes.
    struct Case {
        WORD nKind;
        BYTE byStem, byShift;
        POINT shifted, unshifted;
    };
    const Case cases[] = {
        {4, 0, 0, {30, -10}, {30, -10}}, {4, 2, 0, {30, -10}, {30, -10}},
        {4, 1, 0, {10, 90}, {10, 90}},   {4, 3, 0, {10, 90}, {10, 90}},   {4, 5, 0, {10, 90}, {10, 90}},
        {4, 9, 0, {10, 90}, {10, 90}}, // the low three bits
        {4, 6, 0, {20, 40}, {20, 40}},   {4, 7, 1, {32, 40}, {20, 40}},
        {4, 0, 1, {42, -10}, {30, -10}}, {4, 0, 2, {18, -10}, {30, -10}}, {4, 0, 3, {36, -10}, {30, -10}},
        {4, 0, 4, {24, -10}, {30, -10}}, {4, 0, 5, {30, -10}, {30, -10}},
        {1, 0, 1, {46, -10}, {30, -10}}, {2, 0, 4, {23, -10}, {30, -10}},
        {10, 0, 1, {34, -10}, {26, -10}}, {11, 1, 3, {18, 90}, {14, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nKind << " stem " << int(c.byStem) << " shift " << int(c.byShift));
        PickDoc doc;
        CQuelmoSymbol* pNote = AddSymbolAt(doc, 0, 0, 0, 0, c.nKind, 1, {20, 40});
        pNote->m_byOption[4] = c.byStem;
        pNote->m_byOption[5] = 50;
        pNote->m_byOption[10] = c.byShift;
        POINT pt{-1, -1};
        EXPECT_EQ(*doc.GetStemEnd(&pt, 0, 0, 0, 0, 0), c.shifted);
        EXPECT_EQ(*doc.GetStemEndUnshifted(&pt, 0, 0, 0, 0, 0), c.unshifted);
    }
    // Negative 16-bit positions keep their sign.
    PickDoc doc;
    AddSymbolAt(doc, 0, 0, 0, 0, 4, 1, {-20, -40})->m_byOption[4] = 6;
    AddSymbolAt(doc, 0, 0, 0, 0, 14, 2, {20, 40}); // a rest
    POINT pt{-1, -1};
    EXPECT_EQ(*doc.GetStemEnd(&pt, 0, 0, 0, 0, 0), (POINT{-20, -40}));
    EXPECT_EQ(*doc.GetStemEnd(&pt, 0, 0, 0, 0, 1), (POINT{0, 0}));
    EXPECT_EQ(*doc.GetStemEnd(&pt, 0, 0, 0, 0, 5), (POINT{0, 0}));
    EXPECT_EQ(doc.GetStemEnd(nullptr, 0, 0, 0, 0, 0), nullptr);
}

// ---------------------------------------------------------------------------
// Selection

TEST(DocHit, SelectAtPointTakesWhatIsAttached)
{
    // A note in measure 0 of system 1, part 1 (origin 130, 1181), with an
    // accidental attached that lies out of reach.
    PickDoc doc;
    AddSymbolAt(doc, 0, 1, 1, 0, 4, 250, {40, 20});
    AddSymbolAt(doc, 0, 1, 1, 0, 25, 251, {200, 20})->m_arRefs.Add(250);
    Selection sel;
    EXPECT_EQ(doc.SelectAtPoint(0, 170, 1201, sel.pages, sel.systems, sel.parts, sel.measures, sel.ids), 1);
    EXPECT_EQ(sel.Rows(), (std::vector<std::array<int, 5>>{{0, 1, 1, 0, 250}, {0, 1, 1, 0, 251}}));
    // A bar line comes alone; a miss appends nothing.
    EXPECT_EQ(doc.SelectAtPoint(0, 430, 1190, sel.pages, sel.systems, sel.parts, sel.measures, sel.ids), 2);
    EXPECT_EQ(doc.SelectAtPoint(0, 2000, 1190, sel.pages, sel.systems, sel.parts, sel.measures, sel.ids), 0);
    EXPECT_EQ(sel.Rows().size(), 3u);
    EXPECT_EQ(sel.Rows().back(), (std::array<int, 5>{0, 1, 1, 0, 0}));
}

TEST(DocHit, SelectInRectTakesWhatLiesWhollyInside)
{
    // Measure 1 of system 1, part 1: origin (430, 1181); pick squares of 40.
    PickDoc doc;
    AddSymbolAt(doc, 0, 1, 1, 1, 4, 1, {20, 20});   // (430, 1181)-(470, 1221)
    AddSymbolAt(doc, 0, 1, 1, 1, 4, 2, {200, 20});  // outside
    AddSymbolAt(doc, 0, 1, 1, 1, 4, 3, {60, 20});   // reaches out to 510
    AddSymbolAt(doc, 0, 1, 1, 1, 166, 4, {20, 20}); // a span end
    AddSymbolAt(doc, 0, 1, 1, 1, 151, 5, {20, 20}); // empty pick rectangle
    AddSymbolAt(doc, 0, 1, 1, 1, 130, 6, {40, 30}); // a span start
    doc.nEmptyPickKind = 151;
    Selection sel;
    EXPECT_TRUE(
        doc.SelectInRect(0, RECT{430, 1181, 500, 1250}, sel.pages, sel.systems, sel.parts, sel.measures, sel.ids));
    EXPECT_EQ(sel.Rows(), (std::vector<std::array<int, 5>>{{0, 1, 1, 1, 1}, {0, 1, 1, 1, 6}}));
    Selection none;
    EXPECT_FALSE(
        doc.SelectInRect(0, RECT{431, 1181, 489, 1250}, none.pages, none.systems, none.parts, none.measures, none.ids));
    EXPECT_TRUE(none.Rows().empty());
    // After the end mark nothing is taken.
    doc.SetEndMark(0, 1, 0);
    EXPECT_FALSE(
        doc.SelectInRect(0, RECT{0, 0, 1200, 1600}, none.pages, none.systems, none.parts, none.measures, none.ids));
}

TEST(DocHit, MeasureRepeatSignsBySetting)
{
    struct Case {
        BYTE a, b;
        bool bTaken;
    };
    const Case cases[] = {{0, 0, true},  {0, 9, true},  {1, 0, true},  {1, 1, false}, {2, 0, true},
                          {2, 5, false}, {3, 9, true},  {4, 0, false}, {4, 1, true},  {4, 2, false},
                          {5, 7, true},  {200, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.a) << "," << int(c.b));
        PickDoc doc;
        CQuelmoSymbol* pSign = AddSymbolAt(doc, 0, 0, 0, 1, 24, 9, {50, 20});
        pSign->m_byOption[1] = c.a;
        pSign->m_byOption[2] = c.b;
        Selection sel;
        EXPECT_EQ(doc.SelectInRect(0, RECT{0, 0, 1200, 1600}, sel.pages, sel.systems, sel.parts, sel.measures,
                                   sel.ids),
                  c.bTaken ? TRUE : FALSE);
        EXPECT_EQ(sel.Rows().size(), c.bTaken ? 1u : 0u);
    }
}

// ---------------------------------------------------------------------------
// Page objects

TEST(DocHit, PageObjectsByLayer)
{
    enum { kText, kLine, kBitmap, kStamp };
    struct Obj {
        int nType;
        SHORT nLayer, nId;
    };
    struct Case {
        const char* name;
        std::vector<Obj> objs;
        int nType, nIndex;
    };
    // Every object covers (140..160, 140..160): texts and bitmaps by their
    // rectangle, lines from (145, 150) to (155, 150) 10 wide, stamps at 150.
    const Case cases[] = {
        {"front half beats back half", {{kStamp, SHORT(0x8001), 1}, {kText, 5, 2}}, kText, 0},
        {"equal layers: the first", {{kText, 5, 1}, {kText, 5, 2}}, kText, 0},
        {"higher layer", {{kText, 3, 1}, {kLine, 7, 2}, {kBitmap, 6, 3}}, kLine, 0},
        {"0x7FFF over 0x8000", {{kBitmap, SHORT(0x8000), 1}, {kBitmap, 0x7FFF, 2}}, kBitmap, 1},
        {"within the back half", {{kStamp, SHORT(0x8002), 1}, {kText, SHORT(0x8001), 2}}, kStamp, 0},
        {"0xFFFF the top of the back", {{kStamp, SHORT(0xFFFF), 1}, {kText, SHORT(0x8001), 2}}, kStamp, 0},
        {"nothing", {}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PickDoc doc;
        CQuelmoPage& page = *doc.GetPage(0);
        for (const Obj& o : c.objs) {
            switch (o.nType) {
            case kText: {
                CQuelmoText* p = page.InsertText(page.m_arTexts.GetSize());
                p->m_rcText = RECT{140, 140, 160, 160};
                p->m_nLayer = o.nLayer;
                p->m_nId = o.nId;
                break;
            }
            case kLine: {
                CQuelmoLine* p = page.InsertLine(page.m_arLines.GetSize());
                p->m_ptStart = POINT{145, 150};
                p->m_ptEnd = POINT{155, 150};
                p->m_nWidth = 10;
                p->m_nLayer = o.nLayer;
                p->m_nId = o.nId;
                break;
            }
            case kBitmap: {
                CQuelmoBitmap* p = page.InsertBitmap(page.m_arBitmaps.GetSize());
                p->m_rcBitmap = RECT{140, 140, 160, 160};
                p->m_nLayer = o.nLayer;
                p->m_nId = o.nId;
                break;
            }
            case kStamp: {
                CQuelmoStamp* p = page.InsertStamp(page.m_arStamps.GetSize());
                p->m_nX = 150;
                p->m_nY = 150;
                p->m_nLayer = o.nLayer;
                p->m_nId = o.nId;
                break;
            }
            }
        }
        int nType = -1, nIndex = -1;
        EXPECT_EQ(doc.HitTestPageObject(0, 150, 150, &nType, &nIndex), c.nType >= 0 ? TRUE : FALSE);
        EXPECT_EQ(nType, c.nType);
        EXPECT_EQ(nIndex, c.nIndex);
        SHORT nId = -9;
        EXPECT_EQ(doc.GetPageObjectIdAt(0, 150, 150, &nId), c.nType >= 0 ? TRUE : FALSE);
        if (c.nType >= 0)
            EXPECT_EQ(nId, doc.GetPageObjectId(0, c.nType, c.nIndex));
        else
            EXPECT_EQ(nId, -9);
        EXPECT_FALSE(doc.HitTestPageObject(0, 170, 150, &nType, &nIndex));
    }
}

TEST(DocHit, PageObjectIds)
{
    PickDoc doc;
    CQuelmoPage& page = *doc.GetPage(0);
    page.InsertText(0)->m_nId = 11;
    page.InsertLine(0)->m_nId = 12;
    page.InsertBitmap(0)->m_nId = 13;
    page.InsertStamp(0)->m_nId = -14;
    const int want[] = {11, 12, 13, -14, 0};
    for (int nType = 0; nType < 5; ++nType)
        EXPECT_EQ(doc.GetPageObjectId(0, nType, 0), want[nType]) << nType;
    EXPECT_EQ(doc.GetPageObjectId(0, 0, 1), 0);
    EXPECT_EQ(doc.GetPageObjectId(5, 0, 0), 0);
}

TEST(DocHit, LineRectangles)
{
    PickDoc doc;
    struct Case {
        int x1, y1, x2, y2, w;
        RECT want;
    };
    const Case cases[] = {
        {10, 20, 10, 20, 0, {9, 19, 12, 22}},
        {30, 5, 10, 25, 3, {7, 2, 34, 29}},
        {-5, -5, 5, 5, 1, {-6, -6, 7, 7}},
    };
    for (const Case& c : cases) {
        RECT rc;
        EXPECT_EQ(*doc.CalcLineRect(&rc, c.x1, c.y1, c.x2, c.y2, c.w), c.want);
    }
    CQuelmoLine* pLine = doc.GetPage(0)->InsertLine(0);
    pLine->m_ptStart = POINT{10, 20};
    pLine->m_ptEnd = POINT{300, -20};
    pLine->m_nWidth = 2;
    RECT rc;
    EXPECT_EQ(*doc.GetLineRect(&rc, 0, 0), (RECT{8, -22, 303, 23}));
    EXPECT_EQ(*doc.GetLineRect(&rc, 0, 1), (RECT{}));
    EXPECT_EQ(*doc.GetLineRect(&rc, 3, 0), (RECT{}));
}

// ---------------------------------------------------------------------------
// With the real glyph metrics

using DocHitMetrics = WithNimbFont;

TEST_F(DocHitMetrics, ANoteHeadAndABarLineArePickedWhereTheyAreDrawn)
{
    CQuelmoDoc doc;
    BuildLayout(doc);
    AddSymbolAt(doc, 0, 0, 0, 1, 4, 209, {50, 20});
    int p, s, t, m, id;
    EXPECT_EQ(doc.HitTestItem(0, 481, kOriginY + 21, &p, &s, &t, &m, &id, -1, FALSE), 1);
    EXPECT_EQ(id, 209);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(doc.HitTestItem(0, 730, kOriginY + 30, &p, &s, &t, &m, &id, 2, FALSE), 2);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(doc.HitTestItem(0, 600, kOriginY + 30, &p, &s, &t, &m, &id, -1, FALSE), 0);
}

} // namespace
