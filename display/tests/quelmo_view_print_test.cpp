// Printing of the score view: the part layout (lines per output page, line
// height, reference system, end mark), the print protocol's page count and
// preview, what each output page carries, whole pages fitted to the sheet,
// and PDF files written through the protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "display/settings.h"
#include "plat/document.h"
#include "plat/encoding.h"
#include "plat/profile.h"
#include "quelmo_view_fixture.h"

namespace qvt {
namespace {

// The rich score with a page geometry the test sets: systems 1800 dots wide
// at the tops and heights of systemRect, parts of partHeight dots, lyric
// lines of the given heights, title and footer heights, the paper height,
// and the bottom margin in millimetres at a resolution.
class CLayoutDoc : public CQuelmoDoc {
public:
    // Bottom margin in millimetres. Together with nResolution it becomes dots: 10 mm at 144 dots
    // per inch is 10 * 144 / 25.4, about 56.7. At 0 the resolution has no effect on the band.
    SHORT nMargin = 0;
    WORD nResolution = 72;
    // With the defaults the band ends at 1650 - 0 - 50 = 1600 and starts at 600, which leaves the
    // 1000 dots that the expected values below are built on.
    LONG nPaperHeight = 1650;
    int nFooterHeight = 50, nTitleHeight = 100, nPartHeight = 300;
    // One entry per lyric line, and its size is the line count reported for whichever part is
    // asked. Empty means the parts have no lyric lines.
    std::vector<int> lyricHeights;
    // Called with score page and system. The default gives every system the same rectangle, so
    // neither the tallest system nor the highest top depends on which one is looked at.
    std::function<RECT(int, int)> systemRect = [](int, int) { return RECT{100, 500, 1900, 800}; };

    SHORT GetPageMargin4() override { return nMargin; }
    WORD GetResolution() override { return nResolution; }
    SIZE* GetPaperSizeInDots(SIZE* pSize) override
    {
        // The base class fills in the width, and just the height is replaced afterwards, so the
        // call has to come first.
        CQuelmoDoc::GetPaperSizeInDots(pSize);
        pSize->cy = nPaperHeight;
        return pSize;
    }
    RECT* GetPageFooterRect(RECT* pRect) override
    {
        *pRect = RECT{100, 1500, 1100, 1500 + nFooterHeight};
        return pRect;
    }
    RECT* GetTitleRect(RECT* pRect) override
    {
        *pRect = RECT{100, 90, 1100, 90 + nTitleHeight};
        return pRect;
    }
    RECT* GetSystemRect(RECT* pRect, int nPage, int nSystem) override
    {
        *pRect = systemRect(nPage, nSystem);
        return pRect;
    }
    // Parts are stacked without gaps from the top of the system, at the same places on every page
    // and system: with 300 dots, part 1 runs from 300 to 600.
    RECT* GetPartRect(RECT* pRect, int, int, int nPart) override
    {
        *pRect = RECT{0, nPart * nPartHeight, 1800, (nPart + 1) * nPartHeight};
        return pRect;
    }
    WORD GetPartLyricLineCount(int, int, int) override { return WORD(lyricHeights.size()); }
    RECT* GetPartLyricLineRect(RECT* pRect, int, int, int, int nLine) override
    {
        // An index outside the list yields a rectangle without height instead of reading past the
        // vector. The rectangles all start at the part's bottom edge and so overlap; what they
        // tell apart is their heights.
        const int h = nLine >= 0 && nLine < int(lyricHeights.size()) ? lyricHeights[size_t(nLine)] : 0;
        *pRect = RECT{0, nPartHeight, 1800, nPartHeight + h};
        return pRect;
    }
};

class QuelmoViewPrint : public ViewTest {
protected:
    // Builds the rich score, applies the edit, stores it to a file and opens that file, so edits
    // reach the document through the file format. The fixture's m_doc owns the result; the
    // returned pointer is good until the next call replaces the document. Tests set the geometry
    // fields on it before they choose a part, because the layout is made from them.
    CLayoutDoc* OpenLayout(const quelmo::testing::RichScoreShape& shape = {}, const ScoreEdit& edit = {})
    {
        CQuelmoHeader h;
        CQuelmoTune t;
        quelmo::testing::BuildRichScore(h, t, shape);
        if (edit)
            edit(h, t);
        const std::string path = plat::test::TempPath("layout.qdf");
        plat::test::WriteFileBytes(path, quelmo::StoreScore(h, t));
        auto doc = std::make_unique<CLayoutDoc>();
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot
        // be used in a function that returns a pointer.
        EXPECT_TRUE(doc->OnOpenDocument(path.c_str()));
        // Taken before the move, which leaves doc empty.
        CLayoutDoc* p = doc.get();
        m_doc = std::move(doc);
        return p;
    }
    // Describes a sheet of 620 by 877 pixels at 75 dots per inch, about 8.27 by 11.69 inches,
    // which is A4 upright. The preview flag decides whether the job writes the file at path.
    static CPrintInfo Job(const std::string& path, BOOL bPreview)
    {
        CPrintInfo info;
        info.m_bPreview = bPreview;
        info.m_printer.strOutput = path.c_str();
        info.m_printer.nWidthPx = 620;
        info.m_printer.nHeightPx = 877;
        info.m_printer.nDpi = 75;
        return info;
    }
};

// Whole lines are counted first and the dots left over are then shared out among them. Lines of
// 300 fit three times into 1000, and the 100 left add 33 to each, giving 333; lines of 200 fit
// five times and stay at 200.
TEST_F(QuelmoViewPrint, LinesSpreadOverTheBandBetweenTitleAndFooter)
{
    struct Case {
        SHORT nMargin;
        WORD nResolution;
        LONG nPaperHeight;
        int nPartHeight;
        std::vector<int> lyrics;
        int nLinesPerPage, nLineHeight;
    };
    // The band runs from the top system (500) plus the title (100) to the
    // paper height less the margin and the footer (50): 1000 dots here.
    const Case cases[] = {
        {0, 72, 1650, 300, {}, 3, 333},              // 300 + 100 / 3
        {10, 144, 1706, 300, {}, 3, 333},            // margin 57 dots, rounded to 56
        {0, 72, 1650, 200, {60, 40}, 3, 333},        // lyric lines belong to the line
        {0, 72, 1650, 200, {}, 5, 200},              // no remainder
        {0, 72, 1650, 1200, {}, 1, 1200},            // no whole line fits: one a page
        {0, 72, 1650, 0, {}, 1, 1000},               // a line without height
        {0, 72, 500, 300, {}, 1, 300},               // a band below its top
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        // A new document for each case, so no geometry from the case before carries over.
        CLayoutDoc* pDoc = OpenLayout();
        pDoc->nMargin = c.nMargin;
        pDoc->nResolution = c.nResolution;
        pDoc->nPaperHeight = c.nPaperHeight;
        pDoc->nPartHeight = c.nPartHeight;
        pDoc->lyricHeights = c.lyrics;
        CTestView* pView = MakeView();
        ASSERT_TRUE(pView->SetPrintPart(1, FALSE));
        const auto& layout = pView->GetPartLayout();
        // The band top is the same in all cases, even where the paper ends above it, since it
        // depends on the system top and the title and not on the paper.
        EXPECT_EQ(layout.nBandTop, 600);
        EXPECT_EQ(layout.nLinesPerPage, c.nLinesPerPage);
        EXPECT_EQ(layout.nLineHeight, c.nLineHeight);
        // Six systems: three pages of two.
        ASSERT_EQ(layout.arSystem.size(), 6u);
        // Division rounded up, so a partly filled last page counts: six lines at five a page give
        // (6 + 4) / 5 = 2 pages, at one a page 6.
        EXPECT_EQ(layout.nOutputPages, (6 + c.nLinesPerPage - 1) / c.nLinesPerPage);
        for (size_t i = 0; i < 6; ++i) {
            // The three arrays run in parallel, one entry per printed line. Entry 3 is system 1 of
            // score page 1 and, at three lines a page, falls on output page 1.
            EXPECT_EQ(layout.arScorePage[i], int(i / 2));
            EXPECT_EQ(layout.arSystem[i], int(i % 2));
            EXPECT_EQ(layout.arOutputPage[i], int(i) / c.nLinesPerPage);
        }
        // The windows go before the next OpenLayout replaces the document they show.
        for (CFrameWnd* pFrame : m_frames)
            pFrame->DestroyWindow();
        // Without this the loop above would destroy the same windows again in the next case.
        m_frames.clear();
    }
}

// The reference system and the band top may come from different systems. Height 400 occurs on
// score pages 0 and 1, both times in system 1, and the later one is the reference. The band top
// comes from the smallest top, 450 in the last system, although that system is the lowest in
// height.
TEST_F(QuelmoViewPrint, TheTallestSystemPlacesTheLinesAndTheLaterOneWinsATie)
{
    CLayoutDoc* pDoc = OpenLayout();
    // Heights 300, 400, 250, 400, 300, 100; the tops 700 but one of 450.
    pDoc->systemRect = [](int p, int s) {
        static const int heights[6] = {300, 400, 250, 400, 300, 100};
        // The raised top belongs to the system of height 100, so a band top taken from the
        // reference system would show up as 800 instead of 550.
        const int top = p == 2 && s == 1 ? 450 : 700;
        return RECT{100, top, 1900, top + heights[p * 2 + s]};
    };
    pDoc->nPartHeight = 100;
    CTestView* pView = MakeView();
    ASSERT_TRUE(pView->SetPrintPart(0, FALSE));
    EXPECT_EQ(pView->GetPartLayout().nRefPage, 1);
    EXPECT_EQ(pView->GetPartLayout().nRefSystem, 1);
    EXPECT_EQ(pView->GetPartLayout().nBandTop, 450 + 100);
}

TEST_F(QuelmoViewPrint, TheSystemOfTheEndMarkIsTheLastLine)
{
    // The mark cuts the six systems to three: the system that holds it is still printed, and those
    // after it are left out.
    OpenLayout({}, [](CQuelmoHeader&, CQuelmoTune& t) { AddMark(t, 1, 0, 0, 1, quelmo::kKindEndMark); });
    CTestView* pView = MakeView();
    ASSERT_TRUE(pView->SetPrintPart(0, FALSE));
    const auto& layout = pView->GetPartLayout();
    EXPECT_EQ(layout.arScorePage, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(layout.arSystem, (std::vector<int>{0, 1, 0}));
}

// A refused part must leave the earlier choice, the layout and the notifications as they were,
// which is why the choice of part 1 is made first and its state noted before the bad values are
// tried.
TEST_F(QuelmoViewPrint, OnlyPartsOfTheFirstSystemCanBeChosen)
{
    OpenLayout();
    CTestView* pView = MakeView();
    ASSERT_TRUE(pView->SetPrintPart(1, TRUE));
    EXPECT_EQ(pView->notes.back(), (std::vector<int>{QVN_PRINTPART, 1, TRUE, TRUE}));
    const size_t nNotes = pView->notes.size();
    const int nLines = int(pView->GetPartLayout().arSystem.size());
    // 2 is just past the parts that can be chosen, and -2 shows that not every negative number
    // clears the choice as -1 does.
    for (int bad : {2, 99, -2}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(pView->SetPrintPart(bad, FALSE));
        EXPECT_EQ(pView->GetPrintPart(), 1);
    }
    EXPECT_EQ(pView->notes.size(), nNotes);
    // -1 clears the choice and leaves the layout.
    EXPECT_TRUE(pView->SetPrintPart(-1, FALSE));
    // As the layout survives, its size does not tell whether a part is chosen; IsPrintPartSet has
    // to be asked.
    EXPECT_FALSE(pView->IsPrintPartSet());
    EXPECT_EQ(int(pView->GetPartLayout().arSystem.size()), nLines);
}

TEST_F(QuelmoViewPrint, TwelveLinesMakeThreePagesAndOnlyARealPrintEndsTheChoice)
{
    quelmo::testing::RichScoreShape shape;
    // Three score pages of four systems make twelve lines, which at five a page fill output pages
    // with 5, 5 and 2.
    shape.nSystemsPerPage = 4;
    CLayoutDoc* pDoc = OpenLayout(shape);
    pDoc->nPartHeight = 200; // 5 lines of the band of 1000
    CTestView* pView = MakeView();
    ASSERT_TRUE(pView->SetPrintPart(0, FALSE));
    EXPECT_EQ(pView->GetPartLayout().nOutputPages, 3);

    // The preview has to run before the real job: it keeps the chosen part, while the real job
    // ends the choice and would leave the preview with the whole score.
    CPrintInfo preview = Job(plat::test::TempPath("preview.pdf"), TRUE);
    EXPECT_EQ(plat::RunPrintJob(pView, &preview), 3);
    EXPECT_EQ(preview.GetMaxPage(), 3u);
    EXPECT_TRUE(pView->IsPrintPartSet());
    EXPECT_FALSE(std::filesystem::exists(plat::test::TempPath("preview.pdf")));

    const std::string path = plat::test::TempPath("part.pdf");
    CPrintInfo job = Job(path, FALSE);
    EXPECT_EQ(plat::RunPrintJob(pView, &job), 3);
    EXPECT_FALSE(pView->IsPrintPartSet());
    EXPECT_EQ(plat::test::CountPdfPageObjects(path), 3);
    const int nRead = plat::test::ReadPdfPageCount(path);
    // A result of -2 skips this second count, and the page objects counted above then remain the
    // check on the file.
    if (nRead != -2) {
        EXPECT_EQ(nRead, 3);
    }

    // Without a part the job prints the pages shown.
    const std::string whole = plat::test::TempPath("whole.pdf");
    // Relies on the job before having ended the choice of a part; with a part still set, the
    // layout's three pages would be printed again.
    CPrintInfo wholeJob = Job(whole, FALSE);
    EXPECT_EQ(plat::RunPrintJob(pView, &wholeJob), pView->GetShownPageCount());
    EXPECT_EQ(plat::test::CountPdfPageObjects(whole), pView->GetShownPageCount());
}

TEST_F(QuelmoViewPrint, OutputPagesCarryTheirLinesTitleAndNamesFirstHeaderAndFooterOnEach)
{
    quelmo::testing::RichScoreShape shape;
    shape.nSystemsPerPage = 4;
    CLayoutDoc* pDoc = OpenLayout(shape);
    pDoc->nPartHeight = 200;
    CTestView* pView = MakeView();
    // Part 0, a grand staff (part 1 of the score is hidden).
    ASSERT_TRUE(pView->SetPrintPart(0, FALSE));
    const int nStaffTop = pDoc->GetPartStaffTop(0, 0, 0);
    const int nDistance = pDoc->GetPartStaffDistance(0, 0, 0);
    // The expected tops below hold two staves per line, which is right just for a grand staff, so
    // the test stops here if the part is of another kind.
    ASSERT_EQ(pDoc->GetPartStaffKind(0, 0, 0), quelmo::kStaffGrand);
    const std::string name = AnsiText("ピアノ");
    const std::string title = pDoc->GetTitle();

    for (int nPage = 0; nPage < 3; ++nPage) {
        SCOPED_TRACE(nPage);
        // Both records are emptied for every page, so that the checks see what this page alone has
        // drawn.
        pView->Sw().calls.clear();
        pView->symbols.clear();
        CDC dc;
        dc.Attach(plat::CreateRecordingDC());
        pView->PrintPartPage(&dc, nPage);
        // One staff line per line of the page, each a line height below the
        // last, from the band top (which holds the title).
        std::set<int> tops;
        // Gathered in a set, so the order of drawing and a staff drawn twice at the same top make
        // no difference.
        for (const DrawCall& c : pView->Sw().Of("DrawStaff"))
            tops.insert(c.args[2]);
        std::set<int> expected;
        // The first two pages hold five lines and the last one the remaining two. Lines of 200
        // fill the band without a remainder, so line k starts at 600 + k * 200 on whichever page
        // it stands.
        for (int k = 0; k < (nPage < 2 ? 5 : 2); ++k)
            expected.insert({600 + nStaffTop + k * 200, 600 + nStaffTop + k * 200 + nDistance});
        EXPECT_EQ(tops, expected);
        // The symbols drawn are the printed part's, of this page's systems.
        EXPECT_FALSE(pView->symbols.empty());
        for (const auto& s : pView->symbols) {
            EXPECT_EQ(s[2], 0);
            const int nLine = s[0] * 4 + s[1];
            EXPECT_EQ(nLine / 5, nPage);
        }
        std::vector<std::string> texts;
        for (const DrawCall& c : pView->Sw().Of("DrawTextCount"))
            texts.push_back(c.text);
        auto has = [&](const std::string& s) { return std::find(texts.begin(), texts.end(), s) != texts.end(); };
        EXPECT_EQ(has(title), nPage == 0);
        EXPECT_EQ(has(name), nPage == 0);
        // Header and footer, numbered for the output page.
        const int nRunning = int(std::count_if(texts.begin(), texts.end(), [&](const std::string& s) {
            return s.find(std::to_string(nPage + 1)) != std::string::npos;
        }));
        // At least two and not exactly two, because the search is for the digit anywhere in a text
        // and other texts may contain it.
        EXPECT_GE(nRunning, 2);
        // The drawing state set for a part page must be undone when the page is finished, or later
        // screen drawing would go on in it.
        EXPECT_FALSE(pView->IsSinglePartDrawing());
        EXPECT_FALSE(pView->m_bPrinting);
    }
}

TEST_F(QuelmoViewPrint, APartNameIsCentredOnTheFirstLine)
{
    CLayoutDoc* pDoc = OpenLayout();
    CTestView* pView = MakeView();
    ASSERT_TRUE(pView->SetPrintPart(0, FALSE));
    CDC dc;
    dc.Attach(plat::CreateRecordingDC());
    pView->Sw().calls.clear();
    pView->PrintPartPage(&dc, 0);
    RECT rcName{};
    pDoc->GetPartNameRect(&rcName, 0, 0, 0, 0);
    const int h = rcName.bottom - rcName.top;
    bool found = false;
    // The hidden second name is not drawn.
    for (const DrawCall& c : pView->Sw().Of("DrawTextCount"))
        EXPECT_NE(c.text, "Pf.");
    for (const DrawCall& c : pView->Sw().Of("DrawTextCount"))
        if (c.text == AnsiText("ピアノ")) {
            found = true;
            // The name rectangle is shifted by 100, the left edge that CLayoutDoc gives its
            // systems.
            EXPECT_EQ(c.args[0], rcName.left + 100);
            // Half the spare height goes above the name: the line is 333 high here, 300 plus its
            // share of the remainder, and starts at the band top of 600.
            EXPECT_EQ(c.args[1], 600 + (333 - h) / 2);
            EXPECT_EQ(c.args[3] - c.args[1], h);
            // No centring flag is passed, so the middle position comes from the rectangle alone.
            EXPECT_EQ(c.args[4], int(DT_NOPREFIX | DT_NOCLIP));
        }
    // Without this the test would pass when the name is never drawn, as the checks in the loop
    // would not run.
    EXPECT_TRUE(found);
}

TEST_F(QuelmoViewPrint, AWholePageFillsThePrintableAreaWithItsProportions)
{
    OpenLayout();
    CTestView* pView = MakeView();
    // An upright sheet and the same sheet on its side, so that the limiting side can be the width
    // or the height.
    for (SIZE printer : {SIZE{620, 877}, SIZE{877, 620}}) {
        SCOPED_TRACE(printer.cx);
        CDC dc;
        dc.Attach(plat::CreatePrinterDC(nullptr, int(printer.cx), int(printer.cy), 75));
        CPrintInfo info;
        pView->OnPrepareDC(&dc, &info);
        // The page's lower right corner, sent through the mapping that OnPrepareDC has set, shows
        // how large the page comes out in printer pixels.
        POINT corner{pView->GetPageWidth(), pView->GetPageHeight()};
        dc.LPtoDP(&corner, 1);
        // One side has to reach the edge of the sheet; the other may fall short because the
        // proportions are kept. One pixel is allowed for rounding.
        EXPECT_TRUE(std::abs(corner.x - printer.cx) <= 1 || std::abs(corner.y - printer.cy) <= 1);
        EXPECT_LE(corner.x, printer.cx + 1);
        EXPECT_LE(corner.y, printer.cy + 1);
        const double page = double(pView->GetPageWidth()) / pView->GetPageHeight();
        EXPECT_NEAR(double(corner.x) / corner.y, page, 0.01);
    }
    // Page i prints page i: its title only on the first.
    for (int nPage : {0, 1}) {
        pView->Sw().calls.clear();
        pView->symbols.clear();
        CDC dc;
        dc.Attach(plat::CreateRecordingDC());
        pView->PrintPage(&dc, nPage);
        bool title = false;
        for (const DrawCall& c : pView->Sw().Of("DrawTextCount"))
            title = title || c.text == m_doc->GetTitle();
        EXPECT_EQ(title, nPage == 0);
        // An empty list would let the loop below pass without checking a single symbol.
        ASSERT_FALSE(pView->symbols.empty());
        for (const auto& s : pView->symbols)
            EXPECT_EQ(s[0], nPage);
    }
}

TEST_F(QuelmoViewPrint, WithoutAnEngineNothingIsPrintedAndTheStateComesBack)
{
    OpenLayout();
    CTestView* pView = MakeView();
    // Flags are set on purpose so that a loss or change of them during printing can be seen at the
    // end.
    pView->SetDrawFlags(QVD_KEEPFONTS | QVD_VISIBLEMEASURES);
    ASSERT_TRUE(pView->SetPrintPart(0, FALSE));
    pView->GetDrawSwitcher()->SetDrawKind(DRAWKIND_NONE);
    // Emptied after the view is set up and the engine switched off, so anything recorded from here
    // on comes from the two print calls.
    pView->Sw().calls.clear();
    CDC dc;
    dc.Attach(plat::CreateRecordingDC());
    pView->PrintPage(&dc, 0);
    pView->PrintPartPage(&dc, 0);
    EXPECT_TRUE(pView->Sw().calls.empty());
    EXPECT_TRUE(plat::GetRecords(dc).empty());
    EXPECT_EQ(pView->GetDrawFlags(), QVD_KEEPFONTS | QVD_VISIBLEMEASURES);
    EXPECT_FALSE(pView->m_bPrinting);
    EXPECT_FALSE(pView->IsSinglePartDrawing());
}

} // namespace
} // namespace qvt

namespace qvt {
namespace {

// The marks of other parts that a printed part may show, as the engine is
// asked for them.
class CMarkSwitcher : public CRecordingSwitcher {
public:
    void DrawTempo(int nIndex, int x, int y) override { Record("DrawTempo", {nIndex, x, y}); }
    void DrawMetronome(int x, int y, int nNote, int nValue, int nSecond) override
    {
        Record("DrawMetronome", {x, y, nNote, nValue, nSecond});
    }
    void DrawRepeatSignature(int nType, int x, int y, int nNumber) override
    {
        Record("DrawRepeatSignature", {nType, x, y, nNumber});
    }
};

class CMarkView : public CTestView {
public:
    // The recording engine is put in place in the constructor, before MakeView gets the view and
    // any drawing can happen.
    CMarkView() { m_pDrawSwitcher = std::make_unique<CMarkSwitcher>(); }
};

TEST_F(QuelmoViewPrint, MarksOfTheOtherPartsAtTheSamePlaceGoOnThePrintedLine)
{
    struct Case {
        WORD nKind;
        BYTE option1, option2, option3;
        // A null pointer means that the symbol must not be drawn on the printed part at all.
        const char* op;
        std::vector<int> args; // after x and y
    };
    const Case cases[] = {
        {70, 0, 0, 0, "DrawTempo", {3}},
        {102, 4, 120, 0, "DrawMetronome", {4, 120, 0}},
        {122, 7, 0, 0, "DrawRepeatSignature", {0, 0}},
        {125, 7, 0, 0, "DrawRepeatSignature", {3, 7}},
        {1, 0, 0, 0, nullptr, {}}, // a note is not shown on another part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nKind);
        OpenLayout({}, [&](CQuelmoHeader&, CQuelmoTune& t) {
            // Rewrites a symbol of part 1, while part 0 is the one printed, so a drawn mark must
            // have come from the other part.
            CQuelmoSymbol* pSymbol = t.m_arPages[0]->m_arSystems[0]->m_arParts[1]->m_arMeasures[0]->m_arSymbols[0];
            pSymbol->m_nKind = c.nKind;
            pSymbol->SetPosition(0, 15, -20);
            pSymbol->m_byOption[1] = c.option1;
            pSymbol->m_byOption[2] = c.option2;
            pSymbol->m_byOption[3] = c.option3;
        });
        auto* pView = static_cast<CMarkView*>(MakeView(700, 500, new CMarkView));
        ASSERT_TRUE(pView->SetPrintPart(0, FALSE));
        POINT origin{};
        // The origin is that of the printed part's measure, not of part 1 where the mark is
        // stored: the mark keeps its offset of 15 and -20 but moves to the printed line.
        m_doc->GetMeasureOrigin(0, 0, 0, 0, &origin);
        pView->PagePointsToView(0, &origin, 1);
        pView->Sw().calls.clear();
        pView->DrawSystemSymbolOnPart(0, 0, 0, 0, 0);
        std::vector<DrawCall> calls;
        for (const DrawCall& call : pView->Sw().calls)
            if (call.op != "Create")
                calls.push_back(call);
        if (!c.op) {
            EXPECT_TRUE(calls.empty());
        } else {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].op, c.op);
            std::vector<int> args = calls[0].args;
            const bool bFirst = calls[0].op == "DrawTempo" || calls[0].op == "DrawRepeatSignature";
            // x and y follow the tempo index and the repeat type.
            const size_t at = bFirst ? 1 : 0;
            EXPECT_EQ(args[at], origin.x + 15);
            EXPECT_EQ(args[at + 1], origin.y - 20);
            // Takes x and y out so that the rest can be compared with the table: a tempo call of
            // 3, x, y leaves 3, and a metronome call of x, y, 4, 120, 0 leaves 4, 120, 0.
            args.erase(args.begin() + long(at), args.begin() + long(at) + 2);
            EXPECT_EQ(args, c.args);
        }
        for (CFrameWnd* pFrame : m_frames)
            pFrame->DestroyWindow();
        m_frames.clear();
    }
}

} // namespace
} // namespace qvt

namespace qvt {
namespace {

class CSpanView : public CTestView {
public:
    std::vector<std::vector<int>> spans; // kind, x1, y1, x2, y2, piece
    // Notes the piece and does not call the base class, so the coordinates can be checked as they
    // were passed.
    void DrawSpanLine(int nKind, int x1, int y1, int x2, int y2, int nPiece, int, int) override
    {
        spans.push_back({nKind, x1, y1, x2, y2, nPiece});
    }
};

TEST_F(QuelmoViewPrint, ASlurAcrossTwoSystemsIsCutOnTheirLines)
{
    // A slur from the second measure of the first system into the next
    // system, in the printed part; the page's lines are 333 dots apart. The
    // view finds it by scanning the measures.
    WritePrivateProfileString("Quelmo", "NewTypePSOSS", "OFF", disp::kControlProfile);
    OpenLayout({}, [](CQuelmoHeader&, CQuelmoTune& t) {
        CQuelmoMeasure* pMeasure = t.m_arPages[0]->m_arSystems[0]->m_arParts[0]->m_arMeasures[1];
        CQuelmoSymbol* pSymbol = pMeasure->InsertSymbol(pMeasure->m_arSymbols.GetSize());
        pSymbol->m_nKind = quelmo::kKindSlur;
        // Option 0 is the symbol's own number in its measure, option 1 the number of its partner
        // and option 2 the distance in measures, 1 here because the next system's first measure
        // follows directly.
        pSymbol->m_byOption[0] = BYTE(pMeasure->FindFreeSymbolId());
        pSymbol->m_byOption[2] = 1;
        pSymbol->SetPosition(0, 10, 20);
        pSymbol->SetPosition(1, 30, 20);
        // Its end names it back.
        CQuelmoMeasure* pNext = t.m_arPages[0]->m_arSystems[1]->m_arParts[0]->m_arMeasures[0];
        CQuelmoSymbol* pEnd = pNext->InsertSymbol(pNext->m_arSymbols.GetSize());
        pEnd->m_nKind = 159;
        pEnd->m_byOption[0] = BYTE(pNext->FindFreeSymbolId());
        pEnd->m_byOption[1] = pSymbol->m_byOption[0];
        pEnd->m_byOption[2] = 1;
        // Can be filled in only now, once the end symbol has its number.
        pSymbol->m_byOption[1] = pEnd->m_byOption[0];
    });
    auto* pView = static_cast<CSpanView*>(MakeView(700, 500, new CSpanView));
    ASSERT_TRUE(pView->SetPrintPart(0, FALSE));
    ASSERT_EQ(pView->GetPartLayout().nLineHeight, 333);
    for (int nPage : {0, 1}) {
        SCOPED_TRACE(nPage);
        pView->spans.clear();
        CDC dc;
        dc.Attach(plat::CreateRecordingDC());
        pView->PrintPartPage(&dc, nPage);
        std::vector<std::vector<int>> slur;
        for (const auto& s : pView->spans)
            if (s[0] == quelmo::kKindSlur)
                slur.push_back(s);
        if (nPage == 1) {
            EXPECT_TRUE(slur.empty());
            continue;
        }
        ASSERT_EQ(slur.size(), 2u);
        // The start on the first line, the end on the second, each at its
        // staff's place on its line.
        POINT start{}, end{};
        m_doc->GetMeasureOrigin(0, 0, 0, 1, &start);
        m_doc->GetMeasureOrigin(0, 1, 0, 0, &end);
        RECT rcSystem0{}, rcSystem1{};
        m_doc->GetSystemRect(&rcSystem0, 0, 0);
        m_doc->GetSystemRect(&rcSystem1, 0, 1);
        // Piece 1 is the start and piece 3 the end; there is no middle piece 2, as no system lies
        // between them.
        EXPECT_EQ(slur[0][5], 1);
        // Subtracting the system's top gives the height within the system, and adding 600 moves it
        // to the first printed line. The end below gets another 333 for the second line.
        EXPECT_EQ(slur[0][2], start.y + 20 - rcSystem0.top + 600);
        EXPECT_EQ(slur[1][5], 3);
        EXPECT_EQ(slur[1][4], end.y + 20 - rcSystem1.top + 600 + 333);
    }
    // The screen's queue is rebuilt after a print job.
    CPrintInfo job = Job(plat::test::TempPath("slur.pdf"), FALSE);
    ASSERT_EQ(plat::RunPrintJob(pView, &job), 2);
    // Drops the pieces recorded during the job, so whatever is found afterwards comes from the
    // queue for the screen.
    pView->spans.clear();
    CDC dc;
    dc.Attach(plat::CreateRecordingDC());
    pView->DrawPendingSpanLines(&dc, 0);
    EXPECT_FALSE(pView->spans.empty());
}

} // namespace
} // namespace qvt
