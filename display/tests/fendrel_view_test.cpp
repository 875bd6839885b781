// The scroll-and-zoom view base: mapping, bars, large mode, alignment,
// scrolling and zoom, in headless windows.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "display/fendrel_view.h"
#include "plat/frame.h"
#include "plat/surface.h"
#include "test_support.h"

namespace {

struct PosChange {
    CRect now, before;
};

// Draws nothing and records the calls the base class makes to its hooks, so a test can check how a
// scroll was reached and not just where it ended.
class CTestView : public CFendrelView {
public:
    void OnDraw(CDC*) override {}
    // Forwarded after recording, because the base does the actual moving; keeping the call here
    // would leave the window content where it was.
    void ScrollContents(int dx, int dy) override
    {
        m_scrolls.emplace_back(dx, dy);
        CFendrelView::ScrollContents(dx, dy);
    }
    // pBarPos points at the value meant for the bar. It is copied and left unchanged, so the
    // recorder does not disturb the scroll.
    void OnAdjustScrollPos(int nBar, int nPos, int* pBarPos) override
    {
        m_adjusted.emplace_back(nBar, nPos, *pBarPos);
    }
    void OnScrollPosChanged(int l, int t, int r, int b, int ol, int ot, int orr, int ob) override
    {
        m_changes.push_back(PosChange{CRect(l, t, r, b), CRect(ol, ot, orr, ob)});
    }
    void Forget()
    {
        m_scrolls.clear();
        m_adjusted.clear();
        m_changes.clear();
    }

    using CFendrelView::MeasureScreenOn;
    using CFendrelView::m_bLarge;
    using CFendrelView::m_nScrollRangeX;
    using CFendrelView::m_nScrollRangeY;
    using CFendrelView::m_nShiftX;
    using CFendrelView::m_nShiftY;
    using CFendrelView::m_nViewportPxPerCmX;
    using CFendrelView::m_nViewportPxPerCmY;
    using CFendrelView::m_nWindowPxPerCmX;
    using CFendrelView::m_ptAlignOffset;
    using CFendrelView::m_ptScrollOrigin;
    using CFendrelView::m_rcClient;
    using CFendrelView::m_rcClientDots;
    using CFendrelView::m_sizeLine;
    using CFendrelView::m_sizePage;
    using CFendrelView::m_sizeTotal;

    std::vector<std::pair<int, int>> m_scrolls;
    std::vector<std::tuple<int, int, int>> m_adjusted;
    std::vector<PosChange> m_changes;
};

class FendrelViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, "parent", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 1200, 900, nullptr,
                                      nullptr));
    }
    void TearDown() override { m_parent.DestroyWindow(); } // the view goes with it

    // A view whose window (and client area, no bar shown) is cx x cy.
    CTestView* MakeView(int cx, int cy, DWORD dwStyle = WS_VISIBLE)
    {
        // No test deletes the view, since it goes with its window. After DestroyWindow on the view
        // or the parent this pointer must not be used.
        auto* pView = new CTestView;
        EXPECT_TRUE(pView->Create(nullptr, "view", dwStyle | WS_HSCROLL | WS_VSCROLL, CRect(0, 0, cx, cy), &m_parent,
                                  AFX_IDW_PANE_FIRST));
        return pView;
    }
    static CSize Client(CWnd* pWnd)
    {
        CRect rc;
        pWnd->GetClientRect(&rc);
        return rc.Size();
    }
    static int BarMax(CWnd* pWnd, int nBar)
    {
        int nMin = 0, nMax = 0;
        pWnd->GetScrollRange(nBar, &nMin, &nMax);
        return nMax;
    }

    CWnd m_parent;
};

// Going to the device multiplies by 72 * zoom and divides by resolution * 100; coming back does
// the reverse. Both drop the fraction, so a round trip may lose dots: 999 dots at 144 dpi and 25%
// give 124.875, cut to 124, which comes back as 992.
TEST_F(FendrelViewTest, ConversionsTruncateTowardZero)
{
    CTestView* pView = MakeView(600, 400);
    struct Case {
        int resolution, zoom, dots, device, backToDots;
    } cases[] = {
        {144, 100, 1000, 500, 1000}, // two dots to the pixel
        {144, 50, 1000, 250, 1000},
        {144, 100, -3, -1, -2},      // -216 / 144
        {72, 150, 3, 4, 2},          // trunc(4.5) = 4; trunc(4 * 100 / 150) = 2
        {0, 100, 37, 37, 37},        // no resolution is 72 dots per inch
        {144, 25, 999, 124, 992},
    };
    for (const Case& c : cases) {
        int zoom = c.zoom;
        pView->SetZoom(&zoom);
        pView->SetScrollSizes(MM_TEXT, 100, 100, nullptr, nullptr, 0, c.resolution);
        EXPECT_EQ(pView->DotsToDevice(c.dots), c.device) << c.resolution << " dpi, " << c.zoom << "%, " << c.dots;
        EXPECT_EQ(pView->DeviceToDots(c.device), c.backToDots) << c.resolution << " dpi, " << c.zoom << "%";
    }
}

// At 144 dpi two dots make a pixel, so the content is 500 x 1000 pixels. The height needs a
// vertical bar, which takes 17 pixels of width; the 583 left still hold the 500, so no horizontal
// bar follows.
TEST_F(FendrelViewTest, ScreenMappingIsIsotropicAtSeventyTwoPixelsPerInch)
{
    CTestView* pView = MakeView(600, 400);
    const SIZE page{200, 200}, line{20, 20};
    ASSERT_TRUE(pView->SetScrollSizes(MM_TEXT, 1000, 2000, &page, &line, 0, 144));
    EXPECT_EQ(pView->m_sizeTotal, CSize(500, 1000));
    EXPECT_EQ(pView->m_sizePage, CSize(100, 100));
    EXPECT_EQ(pView->m_nViewportPxPerCmX, 100); // the layer's screen: 1600 px over 160 mm
    EXPECT_FALSE(pView->HasHorzScrollBar());
    EXPECT_TRUE(pView->HasVertScrollBar());
    EXPECT_EQ(Client(pView), CSize(583, 400));
    EXPECT_EQ(pView->m_rcClientDots, CRect(0, 0, 1166, 800));

    CClientDC dc(pView);
    pView->OnPrepareDC(&dc);
    EXPECT_EQ(dc.GetMapMode(), MM_ISOTROPIC);
    // The extents carry the scale as a ratio, 5000 / 10000 for 72 / 144. The point (200, 400) is
    // halved to (100, 200), then moved right by the origin's 41.
    EXPECT_EQ(dc.GetWindowExt(), CSize(10000, 10000));
    EXPECT_EQ(dc.GetViewportExt(), CSize(5000, 5000));
    EXPECT_EQ(dc.GetViewportOrg(), CPoint(41, 0)); // (583 - 500) / 2
    CPoint pt(200, 400);
    dc.LPtoDP(&pt);
    EXPECT_EQ(pt, CPoint(141, 200));

    // Scrolled: the offset goes into the DC; preparing the same DC again
    // gives the same mapping.
    pView->ScrollToDevicePosition(0, 300, FALSE);
    // An OnPrepareDC that added its offset to the one already in the DC would fail on the second
    // pass. The scroll is held by the DC here, so m_ptScrollOrigin must stay zero.
    for (int pass = 0; pass < 2; ++pass) {
        pView->OnPrepareDC(&dc);
        EXPECT_EQ(dc.GetViewportOrg(), CPoint(41, -300)) << "pass " << pass;
        EXPECT_EQ(pView->m_ptScrollOrigin, CPoint(0, 0));
        pt = CPoint(200, 400);
        dc.LPtoDP(&pt);
        EXPECT_EQ(pt, CPoint(141, -100));
    }
}

// The client area is 200 pixels wider and 300 taller than the content. With no flag for an axis,
// half of that goes before the content: (100, 150). 0x1 and 0x2 align left and right, 0x100 and
// 0x200 top and bottom. The axes are independent, so 0x102 gives (200, 0).
TEST_F(FendrelViewTest, SmallContentIsAlignedByItsFlags)
{
    CTestView* pView = MakeView(800, 600);
    struct Case {
        int flags;
        CPoint offset;
    } cases[] = {
        {0, {100, 150}},     {0x1, {0, 150}},    {0x2, {200, 150}},  {0x100, {100, 0}},
        {0x200, {100, 300}}, {0x102, {200, 0}},  {0x101, {0, 0}},    {0x203, {0, 300}},
    };
    for (const Case& c : cases) {
        pView->SetScrollSizes(MM_TEXT, 600, 300, nullptr, nullptr, c.flags, 72);
        ASSERT_FALSE(pView->HasHorzScrollBar());
        CClientDC dc(pView);
        pView->OnPrepareDC(&dc);
        EXPECT_EQ(pView->m_ptAlignOffset, c.offset) << std::hex << c.flags;
        EXPECT_EQ(dc.GetViewportOrg(), c.offset) << std::hex << c.flags;
    }
    // Content as large as the client area is not moved.
    pView->SetScrollSizes(MM_TEXT, 800, 600, nullptr, nullptr, 0, 72);
    CClientDC dc(pView);
    pView->OnPrepareDC(&dc);
    EXPECT_EQ(pView->m_ptAlignOffset, CPoint(0, 0));
}

// A range is halved until it fits 0x7FFF, and the shift counts the halvings: 100000 becomes 50000,
// still too large, then 25000, so the shift is 2. The bits shifted out are lost to the bar, which
// at a shift of 16 moves in steps of 65536 pixels.
TEST_F(FendrelViewTest, BarRangesAreShiftedIntoFifteenBits)
{
    struct Case {
        int range, shift, barMax;
    } cases[] = {{0x7FFF, 0, 0x7FFF}, {0x8000, 1, 0x4000}, {100000, 2, 25000}, {0x7FFF0000 - 400, 16, 0x7FFE}};
    for (const Case& c : cases) {
        CTestView* pView = MakeView(600, 400);
        // The range is content height less client height. A width of 500 fits beside the vertical
        // bar, so no horizontal bar takes anything off the 400.
        pView->SetScrollSizes(MM_TEXT, 500, 400 + c.range, nullptr, nullptr, 0, 72);
        ASSERT_TRUE(pView->HasVertScrollBar());
        ASSERT_FALSE(pView->HasHorzScrollBar());
        EXPECT_EQ(pView->m_nScrollRangeY, c.range);
        EXPECT_EQ(pView->m_nShiftY, c.shift) << c.range;
        EXPECT_EQ(BarMax(pView, SB_VERT), c.barMax) << c.range;
        pView->DestroyWindow();
    }
}

TEST_F(FendrelViewTest, TallScoresScrollThroughShiftedBars)
{
    CTestView* pView = MakeView(600, 400);
    pView->SetScrollSizes(MM_TEXT, 500, 100400, nullptr, nullptr, 0, 72);
    ASSERT_EQ(pView->m_nShiftY, 2);
    EXPECT_TRUE(pView->IsLargeMode());
    pView->Forget();

    // A thumb position is a shifted one; a short move scrolls the pixels.
    pView->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 1000), 0);
    EXPECT_EQ(pView->GetDeviceScrollPosition(), CPoint(0, 4000));
    EXPECT_EQ(pView->m_scrolls, (std::vector<std::pair<int, int>>{{0, -4000}}));
    // Large mode: the hooks see the unshifted position and the reachable
    // rectangles around it, cut to the content.
    ASSERT_EQ(pView->m_adjusted.size(), 1u);
    EXPECT_EQ(pView->m_adjusted[0], std::make_tuple(SB_VERT, 4000, 1000));
    ASSERT_EQ(pView->m_changes.size(), 1u);
    // The rectangle reaches 0x7FFF pixels from the scroll position and is then cut to the content:
    // the top, 4000 - 0x7FFF, becomes 0 and the right side 500. The old one is built the same way
    // around position 0.
    EXPECT_EQ(pView->m_changes[0].now, CRect(0, 0, 500, 4000 + 0x7FFF));
    EXPECT_EQ(pView->m_changes[0].before, CRect(0, 0, 500, 0x7FFF));

    // A jump beyond 16 bits sets the bars and repaints instead.
    pView->Forget();
    // With the update region emptied first, what GetUpdateRect finds comes from the jump. It
    // covers 100000 - 4000 = 96000 pixels, so ScrollContents is not called and the whole client
    // area becomes invalid.
    ValidateRect(*pView, nullptr);
    pView->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    EXPECT_EQ(pView->GetDeviceScrollPosition(), CPoint(0, 100000));
    EXPECT_TRUE(pView->m_scrolls.empty());
    CRect update;
    EXPECT_TRUE(pView->GetUpdateRect(&update));
    EXPECT_EQ(update, CRect(0, 0, 583, 400));
    pView->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    EXPECT_EQ(pView->GetDeviceScrollPosition(), CPoint(0, 0));
}

// Content height plus client height in dots must stay within 0x7FFF. At 100% the 400 pixels of
// client height are 800 dots: 31967 + 800 = 32767 fits, one dot more does not. At 50% they are
// 1600 dots, so a height of 32000 is already too much.
TEST_F(FendrelViewTest, LargeModeKeepsTheScrollOffsetOutOfTheDC)
{
    struct Case {
        int height, zoom;
        bool large;
    } cases[] = {
        {31967, 100, false}, // 15984 device; 31967 + 800 fits 16 bits
        {31968, 100, true},  // the logical extent does not
        {32000, 50, true},   // device 8000 fits, the logical extent does not
        {80000, 100, true},  // neither does
    };
    for (const Case& c : cases) {
        CTestView* pView = MakeView(600, 400);
        int zoom = c.zoom;
        pView->SetZoom(&zoom);
        pView->SetScrollSizes(MM_TEXT, 500, c.height, nullptr, nullptr, 0, 144);
        EXPECT_EQ(bool(pView->IsLargeMode()), c.large) << c.height << " at " << c.zoom;
        pView->ScrollToDevicePosition(0, 1000, FALSE);
        CClientDC dc(pView);
        pView->OnPrepareDC(&dc);
        const int x = pView->m_ptAlignOffset.x;
        if (c.large) {
            // In large mode the DC carries the alignment offset alone, and the scroll is left in
            // m_ptScrollOrigin, in dots: 1000 pixels are 2000 dots at 100% and 4000 at 50%. In the
            // other mode that member must be zero, or the scroll would count twice.
            EXPECT_EQ(dc.GetViewportOrg(), CPoint(x, 0)) << c.height;
            EXPECT_EQ(pView->m_ptScrollOrigin, CPoint(0, pView->DeviceToDots(1000))) << c.height;
        } else {
            EXPECT_EQ(dc.GetViewportOrg(), CPoint(x, -1000)) << c.height;
            EXPECT_EQ(pView->m_ptScrollOrigin, CPoint(0, 0));
        }
        pView->DestroyWindow();
    }
}

// One bar can force the other. A width of 590 fits in 600, but the height of 1000 needs a vertical
// bar, which leaves 583, so the width overflows by 7. The horizontal bar then leaves 383 of
// height, and the vertical range is 1000 - 383 = 617.
TEST_F(FendrelViewTest, EachBarMakesRoomForTheOther)
{
    struct Case {
        int width, height;
        bool horz, vert;
        CSize range;
    } cases[] = {
        {590, 1000, true, true, {7, 617}},   // the vertical bar's width makes the width overflow
        {1000, 390, true, true, {417, 7}},   // the horizontal bar's height makes the height overflow
        {1000, 300, true, false, {400, 0}},
        {500, 1000, false, true, {0, 600}},
        {600, 400, false, false, {0, 0}},
    };
    for (const Case& c : cases) {
        CTestView* pView = MakeView(600, 400);
        pView->SetScrollSizes(MM_TEXT, c.width, c.height, nullptr, nullptr, 0, 72);
        EXPECT_EQ(bool(pView->HasHorzScrollBar()), c.horz) << c.width << "x" << c.height;
        EXPECT_EQ(bool(pView->HasVertScrollBar()), c.vert) << c.width << "x" << c.height;
        EXPECT_EQ(Client(pView), CSize(600 - (c.vert ? 17 : 0), 400 - (c.horz ? 17 : 0)));
        if (c.horz) {
            EXPECT_EQ(pView->m_nScrollRangeX, c.range.cx);
        }
        if (c.vert) {
            EXPECT_EQ(pView->m_nScrollRangeY, c.range.cy);
        }
        EXPECT_EQ(pView->m_rcClient.Size(), Client(pView));
        pView->DestroyWindow();
    }
}

// A bar is 17 pixels thick and the window shrinks to 15 x 15. The content still overflows by far,
// yet UpdateBars must not bring the hidden bars back.
TEST_F(FendrelViewTest, AWindowTooSmallForBarsCountsOnNone)
{
    CTestView* pView = MakeView(600, 400);
    pView->SetScrollSizes(MM_TEXT, 2000, 3000, nullptr, nullptr, 0, 72);
    ASSERT_TRUE(pView->HasHorzScrollBar() && pView->HasVertScrollBar());
    // Too narrow for the bars to take room, the window keeps them until
    // they are hidden; then the view stops counting on them.
    pView->MoveWindow(0, 0, 15, 15);
    pView->ShowScrollBar(SB_BOTH, FALSE);
    pView->UpdateBars();
    EXPECT_FALSE(pView->HasHorzScrollBar());
    EXPECT_FALSE(pView->HasVertScrollBar());
    EXPECT_EQ(pView->GetStyle() & (WS_HSCROLL | WS_VSCROLL), 0u);
    EXPECT_EQ(Client(pView), CSize(15, 15));
}

// The steps run on from one another. With both bars the client area is 583 x 383, so the ends are
// 2000 - 583 = 1417 and 3000 - 383 = 2617. Positions are clamped: a page left from 10 stops at 0.
// SB_THUMBPOSITION and SB_ENDSCROLL leave the view where it is; the thumb is followed through
// SB_THUMBTRACK.
TEST_F(FendrelViewTest, LinePageAndThumbCommands)
{
    CTestView* pView = MakeView(600, 400);
    const SIZE page{100, 200}, line{10, 20};
    pView->SetScrollSizes(MM_TEXT, 2000, 3000, &page, &line, 0, 72);
    ASSERT_TRUE(pView->HasHorzScrollBar() && pView->HasVertScrollBar());
    pView->Forget();
    struct Step {
        UINT msg;
        int code, thumb;
        CPoint pos;
    } steps[] = {
        {WM_VSCROLL, SB_LINEDOWN, 0, {0, 20}},      {WM_VSCROLL, SB_PAGEDOWN, 0, {0, 220}},
        {WM_VSCROLL, SB_LINEUP, 0, {0, 200}},       {WM_HSCROLL, SB_LINERIGHT, 0, {10, 200}},
        {WM_HSCROLL, SB_PAGELEFT, 0, {0, 200}},     {WM_VSCROLL, SB_THUMBPOSITION, 9, {0, 200}},
        {WM_VSCROLL, SB_ENDSCROLL, 0, {0, 200}},    {WM_VSCROLL, SB_THUMBTRACK, 1234, {0, 1234}},
        {WM_VSCROLL, SB_BOTTOM, 0, {0, 2617}},      {WM_VSCROLL, SB_LINEDOWN, 0, {0, 2617}},
        {WM_HSCROLL, SB_BOTTOM, 0, {1417, 2617}},   {WM_VSCROLL, SB_TOP, 0, {1417, 0}},
    };
    for (const Step& s : steps) {
        pView->SendMessage(s.msg, MAKEWPARAM(WORD(s.code), WORD(s.thumb)), 0);
        EXPECT_EQ(pView->GetDeviceScrollPosition(), s.pos) << (s.msg == WM_VSCROLL ? "v" : "h") << s.code;
    }
    // Each move scrolled the pixels by its distance; the refused one not.
    EXPECT_EQ(pView->m_scrolls, (std::vector<std::pair<int, int>>{{0, -20},
                                                                 {0, -200},
                                                                 {0, 20},
                                                                 {-10, 0},
                                                                 {10, 0},
                                                                 {0, -1034},
                                                                 {0, -1383},
                                                                 {-1417, 0},
                                                                 {0, 2617}}));

    // Without steps: a page is a tenth of the total, a line a tenth of a page.
    pView->SetScrollSizes(MM_TEXT, 2000, 3000, nullptr, nullptr, 0, 72);
    EXPECT_EQ(pView->m_sizePage, CSize(200, 300));
    EXPECT_EQ(pView->m_sizeLine, CSize(20, 30));
    // A negative vertical step loses its sign, a horizontal one keeps it, so code reading
    // m_sizePage or m_sizeLine can meet a negative cx.
    const SIZE up{-100, -200};
    pView->SetScrollSizes(MM_TEXT, 2000, 3000, &up, &up, 0, 72);
    EXPECT_EQ(pView->m_sizePage, CSize(-100, 200));
    EXPECT_EQ(pView->m_sizeLine, CSize(-100, 200));
}

// SetZoom returns the zoom before the call and scales the scroll position with the content. The
// doubled width also brings a horizontal bar, so the new range is 40000 - 383 = 39617, which no
// longer fits 0x7FFF and takes a shift of 1.
TEST_F(FendrelViewTest, ZoomKeepsTheScrolledPlace)
{
    CTestView* pView = MakeView(600, 400);
    pView->SetScrollSizes(MM_TEXT, 500, 20000, nullptr, nullptr, 0, 72);
    pView->ScrollToDevicePosition(0, 3000, FALSE);
    ASSERT_EQ(pView->GetDeviceScrollPosition(), CPoint(0, 3000));

    int zoom = 200;
    EXPECT_EQ(pView->SetZoom(&zoom), 100);
    EXPECT_EQ(pView->GetZoom(), 200);
    EXPECT_EQ(pView->m_sizeTotal, CSize(1000, 40000));
    EXPECT_EQ(pView->m_nShiftY, 1);
    EXPECT_EQ(pView->GetDeviceScrollPosition(), CPoint(0, 6000));

    // Zero and negative values are refused, and a null pointer just asks. The return value does
    // not tell a refusal from a change; GetZoom does.
    for (int bad : {0, -50}) {
        zoom = bad;
        EXPECT_EQ(pView->SetZoom(&zoom), 200);
        EXPECT_EQ(pView->GetZoom(), 200);
    }
    EXPECT_EQ(pView->SetZoom(nullptr), 200);

    // Without a window the zoom stays.
    CTestView unattached;
    zoom = 300;
    EXPECT_EQ(unattached.SetZoom(&zoom), 100);
    EXPECT_EQ(unattached.GetZoom(), 100);
}

// FALSE means the view did not use the message: Ctrl or Shift is held, the delta is zero, or there
// is no vertical bar. A pressed left button does not count as a modifier.
TEST_F(FendrelViewTest, WheelScrollsOneLineUnlessAModifierIsHeld)
{
    CTestView* pView = MakeView(600, 400);
    const SIZE line{10, 20};
    pView->SetScrollSizes(MM_TEXT, 500, 3000, nullptr, &line, 0, 72);
    auto wheel = [&](WORD keys, short delta) {
        return pView->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(keys, WORD(delta)), MAKELPARAM(10, 10));
    };
    EXPECT_EQ(wheel(MK_CONTROL, -120), FALSE);
    EXPECT_EQ(wheel(MK_SHIFT, -120), FALSE);
    EXPECT_EQ(wheel(0, 0), FALSE);
    EXPECT_EQ(pView->GetDeviceScrollPosition().y, 0);
    EXPECT_EQ(wheel(0, -120), TRUE);
    EXPECT_EQ(pView->GetDeviceScrollPosition().y, 20);
    EXPECT_EQ(wheel(MK_LBUTTON, -1200), TRUE); // one line whatever the delta
    EXPECT_EQ(pView->GetDeviceScrollPosition().y, 40);
    EXPECT_EQ(wheel(0, 120), TRUE);
    EXPECT_EQ(pView->GetDeviceScrollPosition().y, 20);

    // Without a vertical bar the wheel is not the view's.
    pView->SetScrollSizes(MM_TEXT, 500, 300, nullptr, &line, 0, 72);
    ASSERT_FALSE(pView->HasVertScrollBar());
    EXPECT_EQ(wheel(0, -120), FALSE);
}

// A height of -1 is handled as too large, not as empty, and FALSE reports the cut. Each axis is
// limited by itself, so the width of 500 stays.
TEST_F(FendrelViewTest, TotalsBeyondTheLimitAreCutAndReported)
{
    CTestView* pView = MakeView(600, 400);
    EXPECT_FALSE(pView->SetScrollSizes(MM_TEXT, 500, -1, nullptr, nullptr, 0, 72));
    EXPECT_EQ(pView->m_sizeTotal, CSize(500, 0x7FFF0000)); // the width that fits stays
    EXPECT_FALSE(pView->HasHorzScrollBar());
    EXPECT_TRUE(pView->IsLargeMode());
    EXPECT_EQ(pView->m_nShiftY, 16);

    // A zoom that overflows every device length: limited, reported, and the
    // mapping still has extents.
    EXPECT_TRUE(pView->SetScrollSizes(MM_TEXT, 500, 20000, nullptr, nullptr, 0, 72));
    // 20000 dots would now be about 2.1e11 pixels. DotsToDevice stops at INT_MAX instead of
    // wrapping, and the totals are cut to 0x7FFF0000. Sizes accepted before the zoom are therefore
    // reported with FALSE after it.
    int zoom = 1 << 30;
    pView->SetZoom(&zoom);
    EXPECT_EQ(pView->m_sizeTotal, CSize(0x7FFF0000, 0x7FFF0000));
    EXPECT_FALSE(pView->SetScrollSizes(MM_TEXT, 500, 20000, nullptr, nullptr, 0, 72));
    EXPECT_EQ(pView->DotsToDevice(20000), INT_MAX);
    CClientDC dc(pView);
    pView->OnPrepareDC(&dc);
    EXPECT_GT(dc.GetViewportExt().cx, 0);
}

// A density is pixels divided by physical width, and that width is 0 here. Both densities must
// fall back to the screen's 100 pixels per centimetre.
TEST_F(FendrelViewTest, ADeviceWithoutASizeGetsTheScreensDensity)
{
    CTestView* pView = MakeView(600, 400);
    // One pixel at 300 dpi measures 0 mm.
    const std::string pdf = plat::test::TempPath("tiny.pdf");
    HDC hdc = plat::CreatePrinterDC(pdf.c_str(), 1, 1, 300);
    ASSERT_NE(hdc, nullptr);
    CDC dc;
    dc.Attach(hdc);
    ASSERT_EQ(dc.GetDeviceCaps(HORZSIZE), 0);
    pView->MeasureScreenOn(&dc);
    EXPECT_EQ(pView->m_nViewportPxPerCmX, 100);
    EXPECT_EQ(pView->m_nWindowPxPerCmX, 100);
}

// The view is first scrolled deep into large mode, to show that the scroll reaches the paper
// neither through the viewport origin nor through m_ptScrollOrigin. One centimetre, 100 screen
// pixels, becomes 2480 * 10 / 210 = 118 printer pixels.
TEST_F(FendrelViewTest, PrintingMapsScreenPixelsToTheirSizeOnPaper)
{
    CTestView* pView = MakeView(600, 400);
    pView->SetScrollSizes(MM_TEXT, 500, 100400, nullptr, nullptr, 0, 72);
    pView->ScrollToDevicePosition(0, 40000, FALSE);
    // A4 at 300 dpi: 2480 x 3508 pixels on 210 x 297 mm, 118 pixels per cm.
    const std::string pdf = plat::test::TempPath("page.pdf");
    CDC dc;
    ASSERT_TRUE(dc.Attach(plat::CreatePrinterDC(pdf.c_str(), 2480, 3508, 300)));
    CPrintInfo info;
    pView->OnPrepareDC(&dc, &info);
    EXPECT_EQ(dc.GetMapMode(), MM_ISOTROPIC);
    EXPECT_EQ(dc.GetViewportOrg(), CPoint(0, 0));
    EXPECT_EQ(dc.GetWindowExt(), CSize(100, 100));
    EXPECT_EQ(dc.GetViewportExt(), CSize(118, 118));
    EXPECT_EQ(pView->m_ptScrollOrigin, CPoint(0, 0));
    EXPECT_TRUE(info.m_bContinuePrinting); // the first page of a job of unknown length

    // Without print information a printer DC is not given the screen mapping.
    dc.SetMapMode(MM_TEXT);
    pView->OnPrepareDC(&dc);
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
    EXPECT_EQ(dc.GetViewportOrg(), CPoint(0, 0));
}

// Scrolling by 30 takes the child from y = 50 to 20 although the view is hidden, so it keeps its
// place relative to the content.
TEST_F(FendrelViewTest, AHiddenViewMovesItsChildrenInsteadOfPixels)
{
    CTestView* pView = MakeView(600, 400);
    pView->SetScrollSizes(MM_TEXT, 500, 3000, nullptr, nullptr, 0, 72);
    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, "tip", WS_VISIBLE, CRect(10, 50, 40, 60), pView, 2200));
    pView->ShowWindow(SW_HIDE);
    pView->ScrollToDevicePosition(0, 30, FALSE);
    CRect rc;
    child.GetWindowRect(&rc);
    pView->ScreenToClient(&rc);
    EXPECT_EQ(rc, CRect(10, 20, 40, 30));

    // Shown, the pixels move (and the child with them).
    pView->ShowWindow(SW_SHOW);
    CClientDC dc(pView);
    // The red line marks the pixels. Going from position 30 to 40 moves it from y = 100 to 90; the
    // sample at x = 5 lies left of the child.
    dc.FillSolidRect(0, 100, 583, 1, RGB(255, 0, 0));
    pView->ScrollToDevicePosition(0, 40, FALSE);
    // The surface keeps red in the high byte of its 24 colour bits, the reverse of COLORREF; the
    // mask drops the byte above them.
    EXPECT_EQ(plat::GetWindowSurface(*pView)->Pixel(5, 90) & 0xFFFFFF, 0xFF0000u);
    child.GetWindowRect(&rc);
    pView->ScreenToClient(&rc);
    EXPECT_EQ(rc.top, 10);
}

} // namespace
