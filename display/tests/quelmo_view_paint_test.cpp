// The score view's page space and painting: stacked pages, the 16-bit limit,
// what each pass draws and in which colour, staves, headers, bar lines and
// brackets, the running texts, and whole pages against stored pictures.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "display/samples/page_window.h"
#include "plat/encoding.h"
#include "plat/image.h"
#include "plat/surface.h"
#include "quelmo_view_fixture.h"

namespace {

using qvt::CTestView;
using qvt::DrawCall;
using qvt::Recording;

constexpr COLORREF kHidden = 0xEFEFEF;
// The rich score: B4 paper at 144 dpi, systems at y 300 and 750, parts 200
// dots apart, staves 61 dots into their part, 47 high; part 1 is hidden.
constexpr int kPageWidth = 1457, kPageHeight = 2064;

void Paint(CTestView* pView, Recording& rec)
{
    pView->Sw().calls.clear();
    pView->pagesDrawn.clear();
    pView->OnDraw(&rec.dc);
}

bool IsStaffAt(const DrawCall& c, int y) { return c.op == "DrawStaff" && c.args[2] == y; }

// The normal pass's calls of op on page 0's first system (y 300..700), with
// their arguments alone.
std::vector<DrawCall> FirstSystemCalls(CTestView* pView, const std::string& op)
{
    std::vector<DrawCall> v;
    for (const DrawCall& c : pView->Sw().Of(op))
        if (!c.hiddenPass && c.args[2] >= 300 && c.args[2] < 700)
            v.push_back(c);
    return v;
}

std::vector<std::vector<int>> FirstSystemArgs(CTestView* pView, const std::string& op)
{
    std::vector<std::vector<int>> v;
    for (const DrawCall& c : FirstSystemCalls(pView, op))
        v.push_back(c.args);
    return v;
}

class QuelmoViewPaint : public qvt::ViewTest {};

TEST_F(QuelmoViewPaint, PagesStackInOneSpaceWithinSixteenBits)
{
    Open();
    CTestView* pView = MakeView();
    ASSERT_EQ(pView->GetPageWidth(), kPageWidth);
    ASSERT_EQ(pView->GetPageHeight(), kPageHeight);
    EXPECT_EQ(pView->GetPageLimit(), 0x7FFF / kPageHeight - 3);
    EXPECT_FALSE(pView->IsPageLimitReached());

    RECT rc{};
    pView->GetPageRect(1, &rc);
    EXPECT_EQ(CRect(rc), CRect(0, 2064, 1457, 4126));
    POINT origin{};
    pView->GetPageOrigin(2, &origin);
    EXPECT_EQ(CPoint(origin), CPoint(0, 4128));

    struct Case {
        int page;
        RECT in, out;
    } cases[] = {
        {0, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {2, {10, 20, 30, 40}, {10, 4148, 30, 4168}},
        {15, {0, 0, 10, 10}, {0, 30960, 10, 30970}},
        // One coordinate beyond 0x7FFF hides the whole rectangle.
        {15, {0, 0, 10, 2000}, {-0x8000, -0x8000, -0x8000, -0x8000}},
        {0, {-0x8000, 0, 10, 10}, {-0x8000, -0x8000, -0x8000, -0x8000}},
    };
    for (const Case& c : cases) {
        RECT r = c.in;
        pView->PageRectToView(c.page, &r);
        EXPECT_EQ(CRect(r), CRect(c.out)) << "page " << c.page;
    }
    POINT pts[2] = {{5, 6}, {7, 2000}};
    pView->PagePointsToView(15, pts, 2);
    EXPECT_EQ(CPoint(pts[0]), CPoint(5, 30966));
    EXPECT_EQ(CPoint(pts[1]), CPoint(-0x8000, -0x8000));

    // Back from the view: floor division, so above page 0 is page -1.
    POINT pt{5, -10};
    int nPage = 99;
    pView->ViewPointToPage(&pt, &nPage);
    EXPECT_EQ(nPage, -1);
    EXPECT_EQ(CPoint(pt), CPoint(5, kPageHeight - 10));
    RECT r{0, 2000, 10, 2100};
    pView->ViewRectToPage(&r, &nPage);
    EXPECT_EQ(nPage, 1); // the page of the bottom-right corner
    EXPECT_EQ(CRect(r), CRect(0, 2000, 10, 36));

    // A printed page keeps its own coordinates.
    pView->m_bPrinting = TRUE;
    r = RECT{1, 2, 3, 4};
    pView->PageRectToView(2, &r);
    EXPECT_EQ(CRect(r), CRect(1, 2, 3, 4));
}

TEST_F(QuelmoViewPaint, PageLimitOfAThreeThousandDotPage)
{
    Open([](CQuelmoHeader& h, CQuelmoTune&) {
        h.m_nResolution = 254; // ten dots to the millimetre
        h.m_nPaperHeight = 300;
    });
    CTestView* pView = MakeView();
    ASSERT_EQ(pView->GetPageHeight(), 3000);
    EXPECT_EQ(pView->GetPageLimit(), 7);
}

TEST_F(QuelmoViewPaint, InLargeModeFarPagesLeaveTheRangeAndAreNotPainted)
{
    quelmo::testing::RichScoreShape shape;
    shape.nPages = 40;
    shape.nSystemsPerPage = 1;
    shape.nPartsPerSystem = 1;
    shape.nMeasuresPerPart = 1;
    shape.nSymbolsPerMeasure = 0;
    Open({}, shape);
    CTestView* pView = MakeView();
    ASSERT_TRUE(pView->IsLargeMode());
    EXPECT_TRUE(pView->IsPageLimitReached());
    pView->ScrollToDevicePosition(0, pView->DotsToDevice(30 * kPageHeight), FALSE);

    Recording rec(pView);
    ASSERT_EQ(pView->m_ptScrollOrigin.y, 30 * kPageHeight);
    RECT rc{0, 0, kPageWidth, kPageHeight};
    pView->PageRectToView(0, &rc);
    EXPECT_EQ(CRect(rc), CRect(-0x8000, -0x8000, -0x8000, -0x8000));
    rc = RECT{0, 0, kPageWidth, kPageHeight};
    pView->PageRectToView(30, &rc);
    EXPECT_EQ(CRect(rc), CRect(0, 0, kPageWidth, kPageHeight));

    Paint(pView, rec);
    EXPECT_EQ(pView->pagesDrawn, std::vector<int>{30});
    // Every coordinate that reached the DC fits 16 bits.
    for (const plat::DcRecord& r : rec.Records())
        for (const POINT& p : r.pts)
            EXPECT_TRUE(std::abs(p.x) <= 0x7FFF && std::abs(p.y) <= 0x7FFF);
    for (const DrawCall& c : pView->Sw().calls)
        for (int v : c.args)
            EXPECT_LE(std::abs(v), 0x7FFF) << c.op;
}

TEST_F(QuelmoViewPaint, WithoutAPaperSizeNothingIsPainted)
{
    for (int nWidth : {0, 257}) {
        SCOPED_TRACE(nWidth);
        Open([&](CQuelmoHeader& h, CQuelmoTune&) {
            h.m_nPaperWidth = SHORT(nWidth);
            h.m_nPaperHeight = 0;
        });
        CTestView* pView = MakeView();
        EXPECT_EQ(pView->GetPageLimit(), 0);
        Recording rec(pView);
        Paint(pView, rec);
        EXPECT_TRUE(rec.Records().empty());
        EXPECT_TRUE(pView->Sw().calls.empty());
        POINT pt{3, 40};
        int nPage = -1;
        pView->ViewPointToPage(&pt, &nPage);
        EXPECT_EQ(nPage, 0);
        EXPECT_EQ(CPoint(pt), CPoint(3, 40));
        TearDown();
        SetUp();
    }
}

TEST_F(QuelmoViewPaint, BackgroundAndPaperAtTwoZooms)
{
    Open();
    CTestView* pView = MakeView(900, 600);
    const COLORREF crWork = GetSysColor(COLOR_APPWORKSPACE);
    struct Case {
        int zoom;
        CRect paper;
        int penWidth;
    } cases[] = {
        // 728 pixels wide at 100 percent, aligned right in the 883 pixels
        // beside the vertical bar; the paper ends a dot before the page.
        {100, CRect(155, 0, 883, 1032), 1},
        {200, CRect(0, 0, 1457, 2064), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        ASSERT_TRUE(pView->ChangeZoom(c.zoom, FALSE));
        Recording rec(pView);
        Paint(pView, rec);
        EXPECT_EQ(pView->pagesDrawn, std::vector<int>{0});
        const plat::DcRecord* pPaper = nullptr;
        int nBackground = 0;
        for (const plat::DcRecord& r : rec.Records()) {
            if (r.op == plat::DcOp::FillRect && r.brushColor == crWork)
                ++nBackground;
            if (r.op == plat::DcOp::Rectangle && !pPaper)
                pPaper = &r;
        }
        EXPECT_GE(nBackground, 1);
        ASSERT_NE(pPaper, nullptr);
        EXPECT_EQ(CRect(pPaper->rc), c.paper);
        EXPECT_EQ(pPaper->penWidth, c.penWidth);
        EXPECT_EQ(pPaper->penColor, 0u);
        EXPECT_FALSE(pPaper->brushHollow);
        EXPECT_EQ(pPaper->brushColor, 0xFFFFFFu);
        // The background comes first: the paper lies over it.
        EXPECT_EQ(rec.Records().front().op, plat::DcOp::FillRect);
    }
}

TEST_F(QuelmoViewPaint, HiddenPartsAreDrawnFirstInTheHiddenColourOrNotAtAll)
{
    Open();
    CTestView* pView = MakeView(900, 700);
    pView->skipSymbols = true;
    const int yHidden = 300 + 200 + 61; // part 1 of the first system
    Recording rec(pView);
    Paint(pView, rec);
    const auto& calls = pView->Sw().calls;
    ASSERT_FALSE(pView->Sw().Of("DrawStaff").empty());
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [&](const DrawCall& c) { return IsStaffAt(c, yHidden); }));

    pView->SetHideHiddenItems(FALSE);
    Paint(pView, rec);
    size_t nLastHidden = 0, nFirstNormal = calls.size(), nHiddenStaves = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (IsStaffAt(calls[i], yHidden)) {
            ++nHiddenStaves;
            EXPECT_TRUE(calls[i].hiddenPass);
            EXPECT_EQ(calls[i].color, kHidden);
            nLastHidden = i;
        }
        if (!calls[i].hiddenPass && calls[i].op == "DrawStaff")
            nFirstNormal = std::min(nFirstNormal, i);
    }
    EXPECT_EQ(nHiddenStaves, 2u); // its two measures
    EXPECT_LT(nLastHidden, nFirstNormal);
    for (const DrawCall& c : pView->Sw().Of("DrawStaff")) {
        if (!c.hiddenPass) {
            EXPECT_EQ(c.color, 0u);
        }
    }

    // Printing shows no hidden part, in either pass.
    pView->m_bPrinting = TRUE;
    for (BOOL bPass : {TRUE, FALSE}) {
        pView->Sw().calls.clear();
        pView->m_bHiddenPass = bPass;
        pView->DrawSystems(&rec.dc, 0);
        EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [&](const DrawCall& c) { return IsStaffAt(c, yHidden); }));
    }
}

TEST_F(QuelmoViewPaint, WhatLiesAfterTheEndMarkIsGreyOrLeftOut)
{
    Open([](CQuelmoHeader&, CQuelmoTune& t) { qvt::AddMark(t, 0, 0, 0, 0, quelmo::kKindEndMark); });
    CTestView* pView = MakeView(900, 1200);
    pView->skipSymbols = true;
    ASSERT_TRUE(pView->HasEndMark());
    EXPECT_EQ(pView->GetShownPageCount(), 1);
    const int yFirst = 361, ySecond = 750 + 61;
    auto staves = [&](int y, int x1) {
        std::vector<DrawCall> v;
        for (const DrawCall& c : pView->Sw().Of("DrawStaff"))
            if (c.args[2] == y && c.args[0] == x1)
                v.push_back(c);
        return v;
    };
    Recording rec(pView);
    Paint(pView, rec);
    EXPECT_EQ(pView->pagesDrawn, std::vector<int>{0});
    EXPECT_EQ(staves(yFirst, 130).size(), 1u); // measure 0: the end mark's
    EXPECT_TRUE(staves(yFirst, 450).empty());  // measure 1: after it
    EXPECT_TRUE(staves(ySecond, 130).empty()); // the next system

    pView->SetHideHiddenItems(FALSE);
    Paint(pView, rec);
    ASSERT_EQ(staves(yFirst, 130).size(), 1u);
    EXPECT_EQ(staves(yFirst, 130)[0].color, 0u);
    for (const auto& v : {staves(yFirst, 450), staves(ySecond, 130), staves(ySecond, 850)}) {
        ASSERT_EQ(v.size(), 1u);
        EXPECT_FALSE(v[0].hiddenPass); // drawn with the rest, in the hidden colour
        EXPECT_EQ(v[0].color, kHidden);
    }
}

TEST_F(QuelmoViewPaint, StaffHeaderBarLinesAndBracketsOfAGrandStaff)
{
    Open();
    CTestView* pView = MakeView(900, 700);
    pView->skipSymbols = true;
    Recording rec(pView);
    Paint(pView, rec);
    auto firstSystem = [&](const std::string& op) { return FirstSystemArgs(pView, op); };
    // Staff start (130, 361), the lower staff 170 lower; staff height 47.
    using V = std::vector<std::vector<int>>;
    EXPECT_EQ(firstSystem("DrawStaff"), (V{{450, 1089, 361, 0}, {450, 1089, 531, 0}, {130, 451, 361, 0},
                                           {130, 451, 531, 0}}));
    // G clef on step 3 (391); F clef with the octave above on step 5 (549):
    // centred in the clef's 48 dots.
    EXPECT_EQ(firstSystem("DrawClef"), (V{{0, 154, 391, 0, 0}, {1, 154, 549, 1, 0}}));
    // Two flats after the clef and a staff space: B on the middle line, and
    // on the F clef's second line.
    EXPECT_EQ(firstSystem("DrawKeySignature"), (V{{1, 189, 385, 4, 2}, {1, 189, 567, 2, 2}}));
    // 6/8 after the widest clef and key (48 + 36) and half the time (24).
    EXPECT_EQ(firstSystem("DrawTimeSignature"), (V{{2, 238, 384, 6, 8}, {2, 238, 554, 6, 8}}));
    // The last measure first: its end bar (type 3), then measure 0's; the
    // plain start bar of measure 1 stays out in bar mode 3.
    EXPECT_EQ(firstSystem("DrawMeasureBar"), (V{{3, 1088, 361, 47, 531, 47}, {3, 450, 361, 47, 531, 47}}));
    const V brackets = firstSystem("DrawSystemParenthesis");
    ASSERT_EQ(brackets.size(), 3u);
    EXPECT_EQ(brackets[0], (std::vector<int>{0, 130, 361, 217})); // the grand staff's line
    EXPECT_EQ(brackets[1][0], 1);                                  // its brace, left of it
    EXPECT_LT(brackets[1][1], 130);
    EXPECT_EQ(brackets[2], (std::vector<int>{2, 130, 361, 217})); // the bracket of group 1
}

TEST_F(QuelmoViewPaint, GreyModeAndAccompanimentParts)
{
    // Part 1 shown (inactive, as the rich score has it), with its own clef and
    // key left of the first measure's origin on page 0.
    auto edit = [](BYTE kind) {
        return [kind](CQuelmoHeader&, CQuelmoTune& t) {
            for (int p = 0; p < t.m_arPages.GetSize(); ++p)
                for (int s = 0; s < t.m_arPages[p]->m_arSystems.GetSize(); ++s) {
                    CQuelmoPart* pPart = t.m_arPages[p]->m_arSystems[s]->m_arParts[1];
                    pPart->m_byFlags = 1;
                    pPart->m_byStaffKind = kind;
                }
            CQuelmoMeasure* pMeasure = t.m_arPages[0]->m_arSystems[0]->m_arParts[1]->m_arMeasures[0];
            for (WORD nKind : {WORD(51), WORD(33)}) {
                CQuelmoSymbol* pSymbol = pMeasure->InsertSymbol(0);
                pSymbol->m_nKind = nKind;
                pSymbol->m_nPos[0] = LONG(WORD(SHORT(-20)));
                pSymbol->m_byOption[0] = BYTE(pMeasure->FindFreeSymbolId());
                pSymbol->m_byOption[3] = 0;
            }
        };
    };
    const int yPart1 = 300 + 200 + 61;
    auto firstSystem = FirstSystemCalls;
    auto colours = [](const std::vector<DrawCall>& calls) {
        std::vector<COLORREF> v;
        for (const DrawCall& c : calls)
            v.push_back(c.color);
        return v;
    };
    using C = std::vector<COLORREF>;

    Open(edit(0));
    CTestView* pView = MakeView(900, 700);
    pView->skipSymbols = true;
    Recording rec(pView);
    Paint(pView, rec);
    // The inactive part's time signature is grey even outside grey mode.
    EXPECT_EQ(colours(firstSystem(pView, "DrawTimeSignature")), (C{0, 0, 0xC0C0C0}));
    EXPECT_EQ(firstSystem(pView, "DrawClef").size(), 3u);
    EXPECT_EQ(firstSystem(pView, "DrawKeySignature").size(), 3u);
    // The system bracket joins the grand staff and part 1.
    const std::vector<int> bracket{0, 130, 361, yPart1 + 47 - 361};
    auto hasBracket = [&] {
        const auto v = firstSystem(pView, "DrawSystemParenthesis");
        return std::any_of(v.begin(), v.end(), [&](const DrawCall& c) { return c.args == bracket; });
    };
    EXPECT_TRUE(hasBracket());

    // Grey mode: no time signature for the inactive part, and its own clef
    // and key stand for the part's.
    pView->SetGreyInactiveParts(TRUE);
    Paint(pView, rec);
    EXPECT_EQ(colours(firstSystem(pView, "DrawTimeSignature")), (C{0, 0}));
    EXPECT_EQ(firstSystem(pView, "DrawClef").size(), 2u);
    EXPECT_EQ(firstSystem(pView, "DrawKeySignature").size(), 2u);
    TearDown();
    SetUp();

    // An accompaniment part has no staff, and two parts with one of them
    // accompaniment have no system bracket.
    Open(edit(quelmo::kStaffAcmp));
    pView = MakeView(900, 700);
    pView->skipSymbols = true;
    Recording rec2(pView);
    Paint(pView, rec2);
    const auto staves = pView->Sw().Of("DrawStaff");
    EXPECT_FALSE(staves.empty());
    EXPECT_TRUE(std::none_of(staves.begin(), staves.end(), [&](const DrawCall& c) { return IsStaffAt(c, yPart1); }));
    EXPECT_FALSE(hasBracket());
}

TEST_F(QuelmoViewPaint, TheSymbolPassGivesEachSymbolItsColour)
{
    Open([](CQuelmoHeader&, CQuelmoTune& t) {
        CQuelmoMeasure* pMeasure = t.m_arPages[0]->m_arSystems[0]->m_arParts[0]->m_arMeasures[0];
        pMeasure->m_arSymbols[0]->m_crColor = 0x808080;
        pMeasure->m_arSymbols[1]->m_crColor = 0xC0C0C0;
        pMeasure->m_arSymbols[2]->m_crColor = 0x123456;
    });
    // 200 x 200 pixels: the first system's first measures (from x 130 dots)
    // are in sight, its second ones (from x 450) not.
    CTestView* pView = MakeView(200, 200);
    pView->skipSymbols = true;
    m_doc->SetSymbolMarkColor(0, 0, 0, 0, 3, 0x0000FF);
    m_doc->SetSymbolMarkColor(0, 0, 0, 0, 0, 0x00FF00);
    Recording rec(pView);
    auto colourOf = [&](int nIndex) {
        for (const auto& c : pView->symbols)
            if (c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0 && c[4] == nIndex)
                return c[5];
        return -1;
    };
    auto measures = [&] {
        std::set<std::vector<int>> v;
        for (const auto& c : pView->symbols)
            v.insert({c[0], c[1], c[2], c[3]});
        return v;
    };
    struct Case {
        int index, colour;
    } cases[] = {
        {0, 0x00FF00}, // the mark colour before the stored grey
        {1, 0xC0C0C0}, // the stored grey
        {2, 0},        // a stored colour that is no grey is not used here
        {3, 0x0000FF},
        {4, 0},
    };
    for (int nFlags : {QVD_KEEPFONTS, QVD_KEEPFONTS | QVD_VISIBLEMEASURES}) {
        SCOPED_TRACE(nFlags);
        pView->SetDrawFlags(nFlags);
        pView->symbols.clear();
        Paint(pView, rec);
        for (const Case& c : cases)
            EXPECT_EQ(colourOf(c.index), c.colour) << c.index;
        // Only the first system is in sight; with flag 0x2 only the first
        // measure of its first part (part 1 lies below the window).
        using M = std::set<std::vector<int>>;
        if (nFlags & QVD_VISIBLEMEASURES)
            EXPECT_EQ(measures(), (M{{0, 0, 0, 0}}));
        else
            EXPECT_EQ(measures(), (M{{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 1, 1}}));
    }
    // The engine's colour is given back after each symbol.
    EXPECT_EQ(pView->GetDrawSwitcher()->GetColor(), 0u);
}

TEST_F(QuelmoViewPaint, ALineAfterABreakMarkOpensWithBraceBracketClefAndKey)
{
    Open([](CQuelmoHeader&, CQuelmoTune& t) { qvt::AddMark(t, 0, 0, 0, 0, quelmo::kKindBreakMark); });
    CTestView* pView = MakeView(900, 700);
    pView->skipSymbols = true;
    Recording rec(pView);
    Paint(pView, rec);
    auto firstSystem = [&](const std::string& op) { return FirstSystemArgs(pView, op); };
    // Measure 1 starts the second line at x 250 (its notes at its origin,
    // 450): the clefs and keys of the measure open it there (a C clef and a
    // G clef with the octave below, two flats), after the part's own at the
    // staff start.
    const auto clefs = firstSystem("DrawClef");
    ASSERT_EQ(clefs.size(), 4u);
    EXPECT_EQ(clefs[0][1], 154);
    EXPECT_EQ(clefs[2][0], 2);
    EXPECT_EQ(clefs[3][0], 1);
    EXPECT_EQ(clefs[3][3], 1);
    EXPECT_EQ(clefs[2][1], 250 + m_doc->GetMeasureClefWidth(0, 0, 0, 1, -1) / 2);
    const auto keys = firstSystem("DrawKeySignature");
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[2][4], 2);
    EXPECT_GT(keys[2][1], clefs[2][1]);
    // No time signature there; the grand staff's line and brace, and the
    // group's bracket, at both line starts.
    EXPECT_EQ(firstSystem("DrawTimeSignature").size(), 2u);
    std::vector<int> lines, groups;
    for (const auto& a : firstSystem("DrawSystemParenthesis")) {
        if (a[0] == 0)
            lines.push_back(a[1]);
        else if (a[0] == 2)
            groups.push_back(a[1]);
    }
    std::sort(lines.begin(), lines.end());
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(lines, (std::vector<int>{130, 250}));
    EXPECT_EQ(groups, (std::vector<int>{130, 250}));
}

TEST_F(QuelmoViewPaint, RunningTextsTitleAndPartNames)
{
    Open([](CQuelmoHeader&, CQuelmoTune& t) {
        // A name block without a terminator, as a file may hold it.
        CQuelmoPartName* pName = t.m_arPages[0]->m_arSystems[0]->m_arParts[0]->m_arPartNames[0];
        const char* psz = AnsiText("ピアノ");
        pName->SetTextSize(int(std::strlen(psz)));
        std::memcpy(pName->m_pText, psz, std::strlen(psz));
    });
    CTestView* pView = MakeView(900, 700);
    Recording rec(pView);
    Paint(pView, rec);
    // The running texts, title and part names (page objects and accompaniment
    // names are drawn with other formats).
    std::vector<DrawCall> texts;
    for (const DrawCall& c : pView->Sw().Of("DrawTextCount"))
        if (c.args[4] == 0x904 || c.args[4] == 0x929)
            texts.push_back(c);
    char header[400] = {}, footer[400] = {};
    m_doc->ExpandRunningText1(header, 0, sizeof header);
    m_doc->ExpandRunningText2(footer, 0, sizeof footer);
    struct Want {
        std::string text;
        std::vector<int> args; // rectangle, format, text colour
    } want[] = {
        {AnsiText("ピアノ"), {0, 320, 90, 340, 0x904, int(RGB(3, 0, 0))}},
        {header, {100, 40, 1100, 80, 0x929, int(RGB(1, 0, 0))}},
        {footer, {100, 1600, 1100, 1640, 0x929, int(RGB(2, 0, 0))}},
        {AnsiText("テスト曲　第１番"), {200, 100, 1000, 160, 0x929, int(RGB(9, 0, 0))}},
    };
    ASSERT_EQ(texts.size(), std::size(want)); // "Pf." is hidden, so is part 1
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(plat::Cp932ToUtf8(texts[i].text), plat::Cp932ToUtf8(want[i].text));
        EXPECT_EQ(texts[i].args, want[i].args);
        EXPECT_FALSE(texts[i].hiddenPass);
    }
    EXPECT_NE(std::string(header).find(AnsiText("ページ 1")), std::string::npos);

    // Page 1: its own header below page 0, and no title.
    pView->Sw().calls.clear();
    pView->DrawHeader(&rec.dc, 1);
    pView->DrawTitle(&rec.dc, 1);
    ASSERT_EQ(pView->Sw().Of("DrawTextCount").size(), 1u);
    EXPECT_EQ(pView->Sw().Of("DrawTextCount")[0].args[1], 40 + kPageHeight);
    EXPECT_NE(pView->Sw().Of("DrawTextCount")[0].text.find(AnsiText("ページ 2")), std::string::npos);
}

TEST_F(QuelmoViewPaint, FontsAreMadeOncePerPassWhileTheStaffHeightStays)
{
    Open();
    CTestView* pView = MakeView(900, 700);
    Recording rec(pView);
    Paint(pView, rec);
    ASSERT_EQ(pView->pagesDrawn.size(), 1u);
    // One for each pass (the stamp makes its own at its height).
    const auto creates = pView->Sw().Of("Create");
    EXPECT_EQ(std::count_if(creates.begin(), creates.end(),
                            [&](const DrawCall& c) { return c.args[0] == m_doc->GetDefaultStaffHeight(); }),
              2);
    pView->SetDrawFlags(0);
    Paint(pView, rec);
    EXPECT_GT(pView->Sw().Of("Create").size(), 10u); // every staff, bracket and symbol pass anew
    // Each made set is given back: nothing stays selected after the paint.
    EXPECT_EQ(pView->GetDrawSwitcher()->GetEngine()->GetDC(), nullptr);
}

// ---- Whole pages in windows ----------------------------------------------------------

struct Picture {
    int width = 0, height = 0;
    std::vector<BYTE> rgb;
};

Picture Decode(const std::string& path)
{
    Picture p;
    std::vector<BYTE> dib;
    if (!std::filesystem::exists(path))
        return p;
    const std::vector<BYTE> png = plat::test::ReadFileBytes(path);
    if (plat::DecodeImageToDib24(png.data(), png.size(), dib, nullptr) != plat::ImageDecode::Ok || dib.size() < 40)
        return p;
    auto le32 = [&](size_t o) { return int32_t(dib[o] | dib[o + 1] << 8 | dib[o + 2] << 16 | dib[o + 3] << 24); };
    p.width = le32(4);
    p.height = std::abs(le32(8));
    const size_t stride = (size_t(p.width) * 3 + 3) & ~size_t(3);
    p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
    for (int y = 0; y < p.height; ++y) {
        const BYTE* row = dib.data() + 40 + stride * size_t(le32(8) > 0 ? p.height - 1 - y : y);
        std::copy(row, row + size_t(p.width) * 3, p.rgb.begin() + std::ptrdiff_t(size_t(y) * size_t(p.width) * 3));
    }
    return p;
}

size_t Differing(const Picture& a, const Picture& b)
{
    size_t n = 0;
    for (size_t i = 0; i + 2 < a.rgb.size() && i + 2 < b.rgb.size(); i += 3) {
        int d = 0;
        for (size_t c = 0; c < 3; ++c)
            d = std::max(d, std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])));
        n += d > 64;
    }
    return n;
}

size_t Ink(const Picture& p)
{
    size_t n = 0;
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
        n += std::max({p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]}) < 100;
    return n;
}

TEST_F(QuelmoViewPaint, AViewInAFramePaintsItsWindow)
{
    Open();
    CTestView* pView = MakeView(900, 600);
    pView->UpdateWindow();
    auto surface = plat::GetWindowSurface(*pView);
    ASSERT_TRUE(surface);
    auto at = [&](int x, int y) { return surface->Pixel(x, y) & 0xFFFFFF; };
    const DWORD work = GetSysColor(COLOR_APPWORKSPACE);
    const DWORD grey = (GetRValue(work) << 16) | (GetGValue(work) << 8) | GetBValue(work); // BGRA in memory
    EXPECT_EQ(at(10, 10), grey);        // left of the page
    EXPECT_EQ(at(155 + 400, 40), 0xFFFFFFu); // the paper
    EXPECT_EQ(at(155, 400), 0u);        // its border
    int ink = 0;
    // The top line of the first staff: 361 dots, on pixel row 180 or 181.
    for (int x = 155 + 66; x < 155 + 225; ++x)
        ink += at(x, 180) == 0 || at(x, 181) == 0;
    EXPECT_GT(ink, 100);
}

// The rich score without texts, names, symbols, measure items and page
// objects: the stored pictures show the view's own layout (paper, staves,
// clefs, keys, times, bars, brackets), which the drawing of those does not
// change.
void PlainScore(CQuelmoHeader& h, CQuelmoTune& t)
{
    h.m_szPageHeader[0] = h.m_szPageFooter[0] = '\0';
    t.m_szTitle[0] = '\0';
    for (int p = 0; p < t.m_arPages.GetSize(); ++p) {
        CQuelmoPage* pPage = t.m_arPages[p];
        pPage->DeleteAllTexts();
        pPage->DeleteAllLines();
        pPage->DeleteAllBitmaps();
        pPage->DeleteAllStamps();
        for (int s = 0; s < pPage->m_arSystems.GetSize(); ++s)
            for (int q = 0; q < pPage->m_arSystems[s]->m_arParts.GetSize(); ++q) {
                CQuelmoPart* pPart = pPage->m_arSystems[s]->m_arParts[q];
                for (int n = 0; n < pPart->m_arPartNames.GetSize(); ++n)
                    pPart->m_arPartNames[n]->m_bHidden = 1;
                for (int m = 0; m < pPart->m_arMeasures.GetSize(); ++m) {
                    CQuelmoMeasure* pMeasure = pPart->m_arMeasures[m];
                    pMeasure->DeleteAllSymbols();
                    pMeasure->DeleteAllWaves();
                    pMeasure->DeleteAllLyrics();
                    pMeasure->DeleteAllChordNames();
                    pMeasure->DeleteAllRehearsalMarks();
                    pMeasure->DeleteAllAcmp();
                }
            }
    }
}

TEST_F(QuelmoViewPaint, WholePagesAsStored)
{
    Open(PlainScore);
    struct Case {
        int page, zoom;
        bool showHidden;
        const char* file;
    } cases[] = {
        {0, 100, false, "score-page0-z100.png"},
        {1, 200, true, "score-page1-z200-hidden.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto* pView = new CQuelmoView;
        pView->SetHideHiddenItems(!c.showHidden);
        disp::sample::CPageWindow window;
        std::string error;
        ASSERT_TRUE(window.Open(*m_doc, c.zoom, &error, pView)) << error;
        ASSERT_TRUE(window.ShowPage(c.page));
        SIZE size{};
        HDC hdc = window.Snapshot(&size);
        ASSERT_NE(hdc, nullptr);
        const std::string path = plat::test::TempPath(c.file);
        ASSERT_TRUE(plat::SaveDCToPng(hdc, path.c_str()));
        DeleteDC(hdc);
        const Picture got = Decode(path);
        ASSERT_EQ(got.width, size.cx);
        const size_t pixels = size_t(got.width) * size_t(got.height);
        EXPECT_GT(Ink(got), pixels / 400); // staves, not an empty page

        const std::string stored = plat::test::SourceDir() + "/display/tests/data/" + c.file;
        const Picture want = Decode(stored);
        const bool same = want.width == got.width && want.height == got.height && Differing(got, want) <= pixels / 2000;
        if (!same) {
            // Kept beside the test program to be looked at (and stored).
            std::filesystem::copy_file(path, c.file, std::filesystem::copy_options::overwrite_existing);
            ADD_FAILURE() << "the page differs from " << stored << " (" << Differing(got, want) << " of " << pixels
                          << " pixels); the new picture is " << std::filesystem::absolute(c.file);
        }
    }
}

} // namespace
