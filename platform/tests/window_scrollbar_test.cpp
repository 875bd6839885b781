/*
 * Checks the scroll bars that belong to a window itself: the numbers they store and their effect
 * on the client area. The first test sends ranges, pages and positions through the setters and
 * reads back the corrected values. The second follows one child window as its bars appear,
 * disappear or become disabled, using the style bits, the arrow state and the size in the latest
 * WM_SIZE. Its steps build on each other, so their order matters.
 */
#include <climits>

#include "window_fixture.h"

using namespace wtest;

using WindowScrollBars = WindowTest;

TEST_F(WindowScrollBars, RangePageAndPositionAreClamped)
{
    HWND w = Make(WS_OVERLAPPED);
    // The n fields go in and the e fields are expected back. The page is limited to nMax - nMin +
    // 1 and the position to nMax - nPage + 1 when there is a page. For 0..100 with page 10 the
    // last position is 91; page 200 becomes 101, which leaves only position 0.
    struct Case {
        int nMin, nMax;
        UINT nPage;
        int nPos;
        int eMin, eMax;
        UINT ePage;
        int ePos;
    } cases[] = {
        {0, 100, 0, 150, 0, 100, 0, 100},                       // beyond the end
        {0, 100, 10, 95, 0, 100, 10, 91},                       // the last page
        {0, 100, 200, 50, 0, 100, 101, 0},                      // a page wider than the range
        {-50, 50, 0, -60, -50, 50, 0, -50},                     // before the start
        {10, 5, 0, 7, 0, 0, 0, 0},                              // a reversed range
        {INT_MIN, INT_MAX, 0, 3, 0, 0, 0, 0},                   // wider than 2^31 - 1
        {0, INT_MAX, 0, 3, 0, INT_MAX, 0, 3},                   // the widest
        {0, 25000, 0, 25001, 0, 25000, 0, 25000},
    };
    for (const Case& c : cases) {
        SCROLLINFO si{sizeof si, SIF_ALL, c.nMin, c.nMax, c.nPage, c.nPos, 0};
        EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), c.ePos) << c.nMin << ".." << c.nMax;
        SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
        ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &got));
        EXPECT_EQ(got.nMin, c.eMin);
        EXPECT_EQ(got.nMax, c.eMax);
        EXPECT_EQ(got.nPage, c.ePage);
        EXPECT_EQ(got.nPos, c.ePos);
        EXPECT_EQ(got.nTrackPos, c.ePos);
    }
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 10, 5, 0};
    SetScrollInfo(w, SB_HORZ, &si, TRUE);
    EXPECT_EQ(SetScrollPos(w, SB_HORZ, 200, TRUE), 5); // the previous position
    EXPECT_EQ(GetScrollPos(w, SB_HORZ), 91);
    SetScrollRange(w, SB_HORZ, 0, 50, TRUE); // a narrower range pulls the position in
    // The page of 10 is kept, so the last position is 50 - 10 + 1 = 41.
    EXPECT_EQ(GetScrollPos(w, SB_HORZ), 41);
    int lo, hi;
    ASSERT_TRUE(GetScrollRange(w, SB_HORZ, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 50);
    EXPECT_EQ(SetScrollInfo(w, SB_CTL, &si, TRUE), 0); // no scroll-bar controls
    EXPECT_FALSE(SetScrollRange(w, SB_CTL, 0, 5, TRUE));
}

TEST_F(WindowScrollBars, ARangeShowsOrHidesTheBarAndWmSizeComesAtOnce)
{
    HWND top = Make(WS_OVERLAPPED | WS_VISIBLE, nullptr, {0, 0, 400, 300});
    HWND v = Make(WS_CHILD | WS_VISIBLE, top, {0, 0, 300, 200});
    auto style = [&] { return DWORD(GetWindowLong(v, GWL_STYLE)) & (WS_HSCROLL | WS_VSCROLL); };
    auto lastSize = [&] { return Last(v, WM_SIZE)->lParam; };
    g_log.clear();
    SetScrollRange(v, SB_VERT, 0, 500, TRUE);
    EXPECT_EQ(style(), WS_VSCROLL);
    // A vertical bar takes 17 from the width: 300 - 17 = 283.
    EXPECT_EQ(lastSize(), MAKELPARAM(283, 200)); // sent, not posted
    SetScrollRange(v, SB_HORZ, 0, 100, TRUE);
    // The second bar takes its 17 from the height: 200 - 17 = 183.
    EXPECT_EQ(lastSize(), MAKELPARAM(283, 183));
    // Equal ends leave nothing to scroll, so the bar goes and the width returns to 300.
    SetScrollRange(v, SB_VERT, 0, 0, TRUE);
    EXPECT_EQ(style(), WS_HSCROLL);
    EXPECT_EQ(lastSize(), MAKELPARAM(300, 183));
    SetScrollPos(v, SB_VERT, 10, TRUE); // a position never shows a bar
    EXPECT_EQ(style(), WS_HSCROLL);

    // With SIF_DISABLENOSCROLL a bar that cannot scroll stays, disabled.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 99, 100, 0, 0};
    // A page of 100 covers all of 0..99, so there is nowhere to scroll.
    SetScrollInfo(v, SB_HORZ, &si, TRUE);
    EXPECT_EQ(style(), WS_HSCROLL);
    EXPECT_EQ(plat::GetScrollBarArrows(v, SB_HORZ), ESB_DISABLE_BOTH);
    si.nPage = 50;
    SetScrollInfo(v, SB_HORZ, &si, TRUE);
    EXPECT_EQ(plat::GetScrollBarArrows(v, SB_HORZ), ESB_ENABLE_BOTH);
    // The range 0..99 stays as it was, since only the page is marked as given.
    si.fMask = SIF_PAGE;
    si.nPage = 100;
    SetScrollInfo(v, SB_HORZ, &si, TRUE); // without the flag: hidden
    EXPECT_EQ(style(), 0u);

    int sizes = Count(v, WM_SIZE);
    ShowScrollBar(v, SB_BOTH, TRUE);
    // Both bars change in one call and give one WM_SIZE, not one for each bar.
    EXPECT_EQ(Count(v, WM_SIZE), sizes + 1);
    RECT rc;
    GetClientRect(v, &rc);
    EXPECT_EQ(rc, (RECT{0, 0, 283, 183}));
    EXPECT_TRUE(EnableScrollBar(v, SB_VERT, ESB_DISABLE_LTUP));
    // FALSE because the arrows are already in this state.
    EXPECT_FALSE(EnableScrollBar(v, SB_VERT, ESB_DISABLE_LTUP));
    EXPECT_EQ(plat::GetScrollBarArrows(v, SB_VERT), ESB_DISABLE_LTUP);
}
