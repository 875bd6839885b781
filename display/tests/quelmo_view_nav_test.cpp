// The score view's navigation and input: refreshing by hints across views,
// zoom and its lowering, invalidation, scrolling a measure into sight with
// and without the kept staff height, jumps with their messages, end marks,
// key bindings and the wheel.
#include <algorithm>

#include "plat/encoding.h"
#include "plat/input.h"
#include "quelmo_view_fixture.h"

namespace {

using qvt::CTestView;

// The rich score in a 700 x 500 window at 100 percent: pages of 728 x 1032
// pixels (two dots a pixel), so both bars show; the horizontal range is
// 728 - (700 - 17) = 45 pixels. Staff height 47 dots, 23 pixels.
constexpr int kPageHeight = 2064;
constexpr int kRangeX = 45;
constexpr int kF5 = VK_F1 + 4, kF6 = VK_F1 + 5;

std::vector<std::string> Boxes()
{
    std::vector<std::string> v;
    for (const plat::MessageBoxRecord& r : plat::test::MessageBoxes())
        v.push_back(plat::Cp932ToUtf8(r.text));
    return v;
}

// The notifications a view sent on its own account (bAllViews), and those
// another view passed on to it.
std::vector<std::vector<int>> Notes(const CTestView* pView, int bAllViews)
{
    std::vector<std::vector<int>> v;
    for (const auto& n : pView->notes)
        if (n[3] == bAllViews)
            v.push_back({n[0], n[1]});
    return v;
}

class QuelmoViewNav : public qvt::ViewTest {};

TEST_F(QuelmoViewNav, HintsRefreshEveryViewAndTellTheEndMark)
{
    // An end mark in the last measure of page 1's first system.
    Open([](CQuelmoHeader&, CQuelmoTune& t) { qvt::AddMark(t, 1, 0, 0, 1, quelmo::kKindEndMark); });
    CTestView* pA = MakeView();
    CTestView* pB = MakeView();
    ASSERT_TRUE(pA->HasEndMark());
    EXPECT_EQ(pA->GetShownPageCount(), 2);
    using N = std::vector<std::vector<int>>;
    struct Case {
        int hint;
        N own;
    } cases[] = {
        {QVH_REPAINT, {}},
        {QVH_NEWSCORE, {{QVN_ENDMARK, 0}}},
        {QVH_ENDMARKPAGE, {{QVN_ENDMARKPAGE, 1}}},
        {QVH_ENDMARK, {{QVN_ENDMARK, 0}, {QVN_ENDMARKPAGE, 1}}},
        {QVH_SIZE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        pA->notes.clear();
        pB->notes.clear();
        pA->ScrollToDevicePosition(0, 700, FALSE);
        pB->ScrollToDevicePosition(0, 700, FALSE);
        pA->RefreshView(nullptr, c.hint, nullptr, TRUE);
        EXPECT_EQ(Notes(pA, TRUE), c.own);
        // B refreshed too (and told A in turn), and heard what A said.
        EXPECT_EQ(Notes(pB, TRUE), c.own);
        EXPECT_EQ(Notes(pB, FALSE), c.own);
        // A new score starts both views at the top; nothing else scrolls.
        const int y = c.hint == QVH_NEWSCORE ? 0 : 700;
        EXPECT_EQ(pA->GetDeviceScrollPosition().y, y);
        EXPECT_EQ(pB->GetDeviceScrollPosition().y, y);
    }

    // Without an end mark a new score says so.
    pA->notes.clear();
    m_doc->GetMeasure(1, 0, 0, 1)->DeleteAllSymbols();
    m_doc->CollectEndMarks();
    pA->RefreshView(nullptr, QVH_NEWSCORE, nullptr, FALSE);
    EXPECT_FALSE(pA->HasEndMark());
    EXPECT_EQ(Notes(pA, TRUE), (N{{QVN_NOENDMARK, 0}}));
    EXPECT_TRUE(pB->HasEndMark()); // not refreshed: bAllViews was FALSE
}

TEST_F(QuelmoViewNav, ZoomChangesKeepThePlaceAndOverflowLowersTheZoom)
{
    Open();
    CTestView* pView = MakeView();
    EXPECT_FALSE(pView->ChangeZoom(0, TRUE));
    EXPECT_FALSE(pView->ChangeZoom(-25, TRUE));
    EXPECT_EQ(pView->GetZoom(), 100);
    EXPECT_TRUE(pView->ChangeZoom(100, TRUE));

    pView->ScrollToDevicePosition(0, 1000, FALSE);
    ASSERT_TRUE(pView->ChangeZoom(200, TRUE));
    EXPECT_EQ(pView->GetDeviceScrollPosition(), CPoint(0, 2000));
    EXPECT_EQ(pView->m_nDevStaffHeight, 47);
    EXPECT_EQ(m_doc->SetZoom(200), 200); // the document was told

    // Content that does not fit: down by 10 up to 100 percent, else to 100.
    struct Case {
        int limit, zoom, lowered;
    } cases[] = {{100, 500, 100}, {100, 150, 100}, {80, 90, 80}, {0, 10, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        pView->nZoomLimit = c.limit;
        EXPECT_EQ(pView->RecalcScrollSizes(c.zoom, TRUE), c.limit == 0);
        EXPECT_EQ(pView->GetZoom(), c.lowered);
        EXPECT_EQ(m_doc->SetZoom(c.lowered), c.lowered);
    }
    pView->nZoomLimit = 1;
    pView->RecalcScrollSizes(5, TRUE);
    EXPECT_EQ(pView->GetZoom(), 1); // never 0 or below
    pView->nZoomLimit = 100;
    pView->RecalcScrollSizes(100, TRUE);
    EXPECT_FALSE(pView->ChangeZoom(300, TRUE));
    EXPECT_EQ(pView->GetZoom(), 100);
}

TEST_F(QuelmoViewNav, InvalidationOfOneAreaOrOfEveryView)
{
    Open();
    CTestView* pA = MakeView();
    CTestView* pB = MakeView(400, 300);
    auto updateRect = [](CTestView* pView) {
        RECT rc{};
        return GetUpdateRect(*pView, &rc, FALSE) ? CRect(rc) : CRect();
    };
    pA->UpdateWindow();
    pB->UpdateWindow();
    ASSERT_TRUE(updateRect(pA).IsRectEmpty());

    const RECT rc{10, 20, 30, 40};
    pA->SetImmediateUpdate(FALSE);
    pA->InvalidateArea(&rc, TRUE, FALSE);
    EXPECT_EQ(updateRect(pA), CRect(9, 19, 31, 41));
    EXPECT_TRUE(updateRect(pB).IsRectEmpty());
    pA->InvalidateArea(&rc, TRUE, TRUE);
    CRect rcB;
    pB->GetClientRect(&rcB);
    EXPECT_EQ(updateRect(pB), rcB);

    pA->UpdateWindow();
    pB->UpdateWindow();
    // Backspace repaints every view.
    pA->SendMessage(WM_KEYDOWN, VK_BACK, 0);
    CRect rcA;
    pA->GetClientRect(&rcA);
    EXPECT_EQ(updateRect(pA), rcA);
    EXPECT_EQ(updateRect(pB), rcB);

    // While printing, nothing reaches the other views.
    pB->UpdateWindow();
    pA->m_bPrinting = TRUE;
    pA->InvalidateAll(TRUE, TRUE);
    EXPECT_TRUE(updateRect(pB).IsRectEmpty());
}

TEST_F(QuelmoViewNav, AMeasureIsScrolledIntoSightUnlessItIsThere)
{
    Open();
    CTestView* pView = MakeView();
    // Page 1, system 0, measure 1: origin (450, 361); the target is 5/4 of
    // the device staff height above it: 2064 + 361 - 28 = 2397 dots.
    const CPoint target(kRangeX, 2397 / 2);
    struct Case {
        const char* name;
        int page, system, measure;
        bool bMakeVisible, bKeepX;
        bool moves;
        CPoint at;
    } cases[] = {
        {"in sight already", 0, 0, 0, false, false, false, CPoint(0, 0)},
        {"to page 1", 1, 0, 1, false, false, true, target},
        {"no move to where it is", 1, 0, 1, false, false, false, target},
        {"beyond the pages", 3, 0, 0, false, false, false, target},
        {"made visible", 1, 0, 1, true, false, true, target},
        {"made visible, x kept", 1, 0, 1, true, true, true, CPoint(0, target.y)},
        {"measure 0 starts the line", 2, 0, 0, false, false, true, CPoint(0, (2 * 2064 + 361 - 28) / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bMakeVisible)
            pView->ScrollToDevicePosition(0, 0, FALSE);
        const CPoint before = pView->GetDeviceScrollPosition();
        pView->before = pView->after = 0;
        POINT moved{-1, -1};
        const BOOL b = c.bMakeVisible ? pView->MakeLocationVisible(c.page, c.system, 0, c.measure, 0, 0, &moved,
                                                                    c.bKeepX)
                                      : pView->ScrollToLocation(c.page, c.system, 0, c.measure, 0, 0, FALSE, &moved);
        EXPECT_EQ(bool(b), c.moves);
        EXPECT_EQ(pView->GetDeviceScrollPosition(), c.at);
        EXPECT_EQ(CPoint(moved), CPoint(c.at.x - before.x, c.at.y - before.y));
        EXPECT_EQ(pView->before, c.moves ? 1 : 0);
        EXPECT_EQ(pView->after, pView->before);
    }
}

TEST_F(QuelmoViewNav, FollowingKeepsTheStaffAtItsHeightInTheWindow)
{
    Open();
    CTestView* pView = MakeView();
    // Where the origin of a measure of part 0 lies below the window top, in dots.
    auto below = [&](int p, int s, int m) {
        POINT o{};
        m_doc->GetMeasureOrigin(p, s, 0, m, &o);
        return o.y + p * kPageHeight - 2 * pView->GetDeviceScrollPosition().y;
    };
    // The first staff below the window top becomes the anchor: part 0 of
    // page 0's first system, 361 dots down.
    ASSERT_TRUE(pView->ScrollToLocation(1, 0, 0, 1, 0, 0, TRUE, nullptr));
    EXPECT_EQ(pView->m_nAnchorPart, 0);
    EXPECT_EQ(pView->m_nAnchorOffset, -361);
    EXPECT_EQ(below(1, 0, 1), 361);
    ASSERT_TRUE(pView->ScrollToLocation(1, 1, 0, 1, 0, 0, TRUE, nullptr));
    EXPECT_EQ(below(1, 1, 1), 361);
    ASSERT_TRUE(pView->ScrollToLocation(2, 1, 0, 1, 0, 0, TRUE, nullptr));
    EXPECT_EQ(below(2, 1, 1), 361);

    // A scroll by hand gives the anchor up; a scroll without keeping too.
    pView->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0);
    EXPECT_EQ(pView->m_nAnchorPart, -1);
    pView->ScrollToLocation(0, 1, 0, 1, 0, 0, TRUE, nullptr);
    ASSERT_EQ(pView->m_nAnchorPart, 0);
    pView->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(pView->m_nAnchorPart, -1);
    pView->ScrollToLocation(1, 1, 0, 1, 0, 0, TRUE, nullptr);
    pView->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), 0);
    EXPECT_EQ(pView->m_nAnchorPart, -1);
    pView->ScrollToLocation(2, 0, 0, 1, 0, 0, TRUE, nullptr);
    pView->ScrollToLocation(0, 0, 0, 1, 0, 0, FALSE, nullptr);
    EXPECT_EQ(pView->m_nAnchorPart, -1);
}

TEST_F(QuelmoViewNav, JumpsToMeasuresAndRehearsalMarks)
{
    Open([](CQuelmoHeader&, CQuelmoTune& t) {
        // An end mark in page 1's second system, and a rehearsal mark "B"
        // in that system's first measure.
        qvt::AddMark(t, 1, 1, 0, 0, quelmo::kKindEndMark);
        CQuelmoMeasure* pMeasure = t.m_arPages[1]->m_arSystems[1]->m_arParts[0]->m_arMeasures[0];
        CQuelmoRehearsalMark* pMark = pMeasure->m_arRehearsalMarks.Add(std::make_unique<CQuelmoRehearsalMark>());
        pMark->m_nId = 1;
        quelmo::testing::SetBoxText(*pMark, "B");
    });
    CTestView* pView = MakeView();
    ASSERT_TRUE(pView->HasEndMark());
    EXPECT_EQ(pView->GetLastMeasureNumber(), 7);
    int p = -1, s = -1, m = -1;
    ASSERT_TRUE(pView->GetLastMeasureLocation(&p, &s, &m));
    EXPECT_EQ(std::vector<int>({p, s, m}), std::vector<int>({1, 1, 0}));

    const std::string kNoMeasure = "指定された小節はありません";
    const std::string kAfterEnd = "終了マークの後ろにはジャンプできません";
    const std::string kNoMark = "指定されたリハーサルマークがみつかりません";
    struct Case {
        int number; // or -1: the rehearsal mark
        const char* mark;
        BOOL bMessage;
        bool result;
        std::vector<std::string> boxes;
        int y; // device scroll position afterwards
    } cases[] = {
        {6, nullptr, TRUE, true, {}, 2397 / 2},
        {99, nullptr, TRUE, false, {kNoMeasure}, 2397 / 2},
        {99, nullptr, FALSE, false, {}, 2397 / 2},
        {8, nullptr, TRUE, false, {kAfterEnd}, 2397 / 2}, // page 1, system 1, measure 1
        {8, nullptr, FALSE, false, {}, 2397 / 2},
        {1, nullptr, TRUE, true, {}, 0},
        {-1, "b", TRUE, false, {kNoMark}, 0}, // exactly, case and all
        {-1, "B ", FALSE, false, {}, 0},
        {-1, "B", TRUE, true, {}, (2064 + 811 - 28) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark ? c.mark : std::to_string(c.number));
        plat::test::ClearMessageBoxes();
        const BOOL b = c.mark ? pView->JumpToRehearsalMark(c.mark, 0, 0, FALSE, c.bMessage)
                              : pView->JumpToMeasure(c.number, 0, 0, FALSE, c.bMessage);
        EXPECT_EQ(bool(b), c.result);
        EXPECT_EQ(Boxes(), c.boxes);
        EXPECT_EQ(pView->GetDeviceScrollPosition().y, c.y);
    }
    for (const plat::MessageBoxRecord& r : plat::test::MessageBoxes())
        EXPECT_EQ(r.flags, MB_OK);
}

TEST_F(QuelmoViewNav, EndMarkOrderAndItsSpreadToTheOtherViews)
{
    Open();
    CTestView* pA = MakeView();
    CTestView* pB = MakeView();
    EXPECT_FALSE(pA->HasEndMark());
    EXPECT_FALSE(pA->IsAfterEndMark(9, 9, 9));
    EXPECT_EQ(pA->GetLastMeasureNumber(), 12); // the last measure of the score
    pA->SetEndMark(1, 2, 3, TRUE);
    ASSERT_TRUE(pB->HasEndMark());
    struct Case {
        int page, system, measure;
        bool after;
    } cases[] = {{1, 2, 3, false}, {1, 2, 2, false}, {1, 1, 9, false}, {0, 9, 9, false},
                 {1, 2, 4, true},  {1, 3, 0, true},  {2, 0, 0, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(bool(pB->IsAfterEndMark(c.page, c.system, c.measure)), c.after)
            << c.page << " " << c.system << " " << c.measure;
    }
    EXPECT_TRUE(pA->IsEndMarkSystem(1, 2));
    EXPECT_FALSE(pA->IsEndMarkSystem(1, 3));
    // Printing keeps the mark to this view.
    pA->m_bPrinting = TRUE;
    pA->SetEndMark(0, 0, 0, TRUE);
    EXPECT_TRUE(pB->IsAfterEndMark(1, 0, 0) == FALSE);
}

TEST_F(QuelmoViewNav, KeysScrollByTheirBindings)
{
    Open();
    CTestView* pView = MakeView();
    const int nPageStep = 483 - 0; // the client height (500 less the bar), pixels
    const int nLineStep = kPageHeight / 16 / 2;
    const int nMid = 1000;
    struct Case {
        int key;
        bool ctrl, shift;
        CPoint at; // from (0, 1000); (x, -1): the bottom
    } cases[] = {
        {VK_NEXT, false, false, CPoint(0, nMid + nPageStep)},
        {VK_NEXT, true, false, CPoint(0, nMid)}, // the binding wants Ctrl up
        {VK_PRIOR, false, false, CPoint(0, nMid - nPageStep)},
        {VK_DOWN, false, false, CPoint(0, nMid + nLineStep)},
        {VK_DOWN, false, true, CPoint(0, nMid)},
        {VK_UP, false, false, CPoint(0, nMid - nLineStep)},
        {VK_HOME, false, false, CPoint(0, 0)},
        {VK_END, false, false, CPoint(0, -1)},
        {VK_RIGHT, false, false, CPoint(kRangeX, nMid)},
        {kF5, false, false, CPoint(0, nMid)},
    };
    CRect rcClient;
    pView->GetClientRect(&rcClient);
    ASSERT_EQ(rcClient.Height(), nPageStep + 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        pView->ScrollToDevicePosition(0, nMid, FALSE);
        plat::test::SetKeyState(VK_CONTROL, c.ctrl);
        plat::test::SetKeyState(VK_SHIFT, c.shift);
        pView->SendMessage(WM_KEYDOWN, WPARAM(c.key), 0);
        CPoint want = c.at;
        if (want.y < 0)
            want.y = pView->m_sizeTotal.cy - rcClient.Height();
        EXPECT_EQ(pView->GetDeviceScrollPosition(), want);
    }
    plat::test::SetKeyState(VK_CONTROL, false);
    plat::test::SetKeyState(VK_SHIFT, false);

    // A new binding: Ctrl+F5 scrolls a line up, the arrow no more.
    EXPECT_EQ(pView->SetKeyAssign(CQuelmoView::KC_UP, kF5, TRUE, FALSE), VK_UP);
    BOOL bCtrl = FALSE, bShift = TRUE;
    EXPECT_EQ(pView->GetKeyAssign(CQuelmoView::KC_UP, &bCtrl, &bShift), kF5);
    EXPECT_TRUE(bCtrl);
    EXPECT_FALSE(bShift);
    pView->ScrollToDevicePosition(0, nMid, FALSE);
    pView->SendMessage(WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(pView->GetDeviceScrollPosition().y, nMid);
    pView->SendMessage(WM_KEYDOWN, kF5, 0);
    EXPECT_EQ(pView->GetDeviceScrollPosition().y, nMid);
    plat::test::SetKeyState(VK_CONTROL, true);
    pView->SendMessage(WM_KEYDOWN, kF5, 0);
    plat::test::SetKeyState(VK_CONTROL, false);
    EXPECT_EQ(pView->GetDeviceScrollPosition().y, nMid - nLineStep);

    // Commands beyond the 46 change nothing.
    for (int nCommand : {46, -1, 1000}) {
        EXPECT_EQ(pView->SetKeyAssign(nCommand, kF6, FALSE, FALSE), -1);
        EXPECT_EQ(pView->GetKeyAssign(nCommand, &bCtrl, &bShift), -1);
        EXPECT_FALSE(pView->IsAssignedKey(kF6, nCommand));
    }
    EXPECT_EQ(pView->GetKeyAssign(0, nullptr, nullptr), -1); // no key yet
}

TEST_F(QuelmoViewNav, TheWheelScrollsALineUnlessCtrlOrShiftIsHeld)
{
    Open();
    CTestView* pView = MakeView();
    const int nLineStep = kPageHeight / 16 / 2;
    struct Case {
        WORD flags;
        short delta;
        int y;
    } cases[] = {
        {0, -120, 500 + nLineStep}, {0, -1200, 500 + nLineStep}, {0, 120, 500 - nLineStep},
        {MK_CONTROL, -120, 500},    {MK_SHIFT, -120, 500},       {0, 0, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        pView->ScrollToDevicePosition(0, 500, FALSE);
        pView->before = 0;
        pView->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(c.flags, WORD(c.delta)), 0);
        EXPECT_EQ(pView->GetDeviceScrollPosition().y, c.y);
        EXPECT_EQ(pView->before, 1); // the hooks see every wheel message
    }
}

TEST_F(QuelmoViewNav, TheCurrentPageFollowsTheWindow)
{
    Open();
    CTestView* pView = MakeView();
    ASSERT_FALSE(pView->pagesChanged.empty());
    EXPECT_EQ(pView->pagesChanged.back(), 0);
    EXPECT_EQ(pView->GetCurrentPage(), 0);
    // The window's right edge at mid height: 1100 + 250 pixels is page 1.
    pView->ScrollToDevicePosition(0, 1100, FALSE);
    pView->pagesChanged.clear();
    pView->Invalidate(FALSE);
    pView->UpdateWindow();
    EXPECT_EQ(pView->pagesChanged, std::vector<int>{1});
    EXPECT_EQ(pView->GetCurrentPage(), 1);
    pView->Invalidate(FALSE);
    pView->UpdateWindow();
    EXPECT_EQ(pView->pagesChanged, std::vector<int>{1}); // told once

    CClientDC dc(pView);
    pView->OnPrepareDC(&dc);
    pView->UpdateCurrentPage(&dc, TRUE);
    EXPECT_EQ(pView->pagesChanged, (std::vector<int>{1, 1}));

    // A point in the window is visible; its row or column elsewhere is not.
    EXPECT_EQ(pView->TestPointVisible(100, 2 * 1100 + 10), 0);
    EXPECT_EQ(pView->TestPointVisible(100, 10), 2);
    EXPECT_EQ(pView->TestPointVisible(-500, 2 * 1100 + 10), 1);
}

TEST_F(QuelmoViewNav, SettingsAndRequests)
{
    Open();
    CTestView* pView = MakeView();
    EXPECT_EQ(pView->RequestDraw(QVR_DRAWNOW), 1);
    EXPECT_EQ(pView->RequestDraw(1), -1);
    EXPECT_EQ(pView->requests, std::vector<int>{QVR_DRAWNOW});
    EXPECT_EQ(pView->GetLayoutHint().x, 47);
    EXPECT_EQ(pView->GetLayoutHint().y, 94);
    EXPECT_EQ(pView->GetAlignFlags(), 0x102);
    EXPECT_EQ(pView->GetInactiveColor(), 0xC0C0C0u);
    EXPECT_EQ(pView->GetKeepColor(), 0x00FF00u);
    EXPECT_TRUE(pView->GetHideHiddenItems());
    EXPECT_EQ(pView->GetHiddenItemColor(), 0xEFEFEFu);
    // Each note-name setter answers the previous value.
    EXPECT_FALSE(pView->SetNoteNames(TRUE));
    EXPECT_TRUE(pView->SetNoteNames(FALSE));
    EXPECT_FALSE(pView->SetLargeNoteNames(TRUE));
    EXPECT_TRUE(pView->GetLargeNoteNames());

    // The channels of the parts in use, from 1, in channel order.
    std::vector<int> channels;
    for (int i = 0; i < 16 && pView->GetUsedChannel(i); ++i)
        channels.push_back(pView->GetUsedChannel(i));
    EXPECT_FALSE(channels.empty());
    EXPECT_TRUE(std::is_sorted(channels.begin(), channels.end()));
    for (int ch : channels)
        EXPECT_TRUE(ch >= 1 && ch <= 16);
}

} // namespace
