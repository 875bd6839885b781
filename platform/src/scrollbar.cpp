// Built-in scroll bars as state.
#include <algorithm>

#include "window_state.h"

namespace plat::win {

namespace {

// The pointer leads into the window's own state, so it is good only while the caller holds the
// lock. SB_BOTH and other values give null, which callers treat as failure.
ScrollBar* Bar(Window& w, int nBar)
{
    if (nBar == SB_HORZ || nBar == SB_VERT)
        return &w.bars[nBar];
    return nullptr;
}

DWORD StyleBits(int wBar)
{
    switch (wBar) {
    case SB_HORZ:
        return WS_HSCROLL;
    case SB_VERT:
        return WS_VSCROLL;
    case SB_BOTH:
        return WS_HSCROLL | WS_VSCROLL;
    default:
        return 0;
    }
}

// The last position leaves one full page in view: range 0 to 100 with page 10 ends at 100 - 9 =
// 91. Pages 0 and 1 both allow nMax itself. The sums are 64-bit because nPage is unsigned and the
// limits may lie near the ends of int.
void ClampPos(ScrollBar& b)
{
    LONGLONG hi = LONGLONG(b.nMax) - std::max<LONGLONG>(LONGLONG(b.nPage) - 1, 0);
    hi = std::max<LONGLONG>(hi, b.nMin);
    b.nPos = int(std::clamp<LONGLONG>(b.nPos, b.nMin, hi));
    b.nTrackPos = b.nPos;
}

// A bar can scroll when its range is wider than one page.
bool CanScroll(const ScrollBar& b)
{
    // For range 0 to 99, page 100 gives 99 > 99, so no scrolling; page 99 gives 99 > 98, so there
    // is one step.
    return LONGLONG(b.nMax) - b.nMin > std::max<LONGLONG>(b.nPage, 1) - 1;
}

} // namespace

} // namespace plat::win

using namespace plat::win;

// Applies the masked fields in the order range, page, position, since each is limited by the one
// before. Returns the position after clamping, or 0 without a window, bar or info.
int SetScrollInfo(HWND hWnd, int nBar, LPCSCROLLINFO lpsi, BOOL)
{
    int pos;
    int show = -1; // -1 leave, 0 hide, 1 show
    {
        Lock lock(S().mutex);
        Window* w = FindWnd(hWnd);
        ScrollBar* b = w ? Bar(*w, nBar) : nullptr;
        if (!b || !lpsi)
            return 0;
        UINT mask = lpsi->fMask;
        if (mask & SIF_RANGE) {
            // An inverted range, or one whose width does not fit in an int, collapses to 0 to 0.
            if (lpsi->nMin > lpsi->nMax || LONGLONG(lpsi->nMax) - lpsi->nMin > 0x7FFFFFFF) {
                b->nMin = b->nMax = 0;
            } else {
                b->nMin = lpsi->nMin;
                b->nMax = lpsi->nMax;
            }
        }
        if (mask & SIF_PAGE)
            b->nPage = lpsi->nPage;
        // Done even without SIF_PAGE, because a narrower range can make the stored page too large.
        // Range 0 to 99 allows a page of at most 100.
        b->nPage = UINT(std::min<LONGLONG>(b->nPage, LONGLONG(b->nMax) - b->nMin + 1));
        if (mask & SIF_POS)
            b->nPos = lpsi->nPos;
        ClampPos(*b);
        pos = b->nPos;
        if (mask & (SIF_RANGE | SIF_PAGE)) {
            bool can = CanScroll(*b);
            if (mask & SIF_DISABLENOSCROLL) {
                b->arrows = can ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
                show = 1;
            } else {
                show = can ? 1 : 0;
            }
            // The bar already is as wanted, so the frame need not be recalculated.
            if (bool(w->style & StyleBits(nBar)) == bool(show))
                show = -1;
        }
    }
    // Called outside the locked block, since ShowScrollBar takes the lock itself and reports the
    // frame change after releasing it.
    if (show >= 0)
        ShowScrollBar(hWnd, nBar, show);
    return pos;
}

BOOL GetScrollInfo(HWND hWnd, int nBar, LPSCROLLINFO lpsi)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hWnd);
    ScrollBar* b = w ? Bar(*w, nBar) : nullptr;
    if (!b || !lpsi || !(lpsi->fMask & SIF_ALL))
        return FALSE;
    if (lpsi->fMask & SIF_RANGE) {
        lpsi->nMin = b->nMin;
        lpsi->nMax = b->nMax;
    }
    if (lpsi->fMask & SIF_PAGE)
        lpsi->nPage = b->nPage;
    if (lpsi->fMask & SIF_POS)
        lpsi->nPos = b->nPos;
    if (lpsi->fMask & SIF_TRACKPOS)
        lpsi->nTrackPos = b->nTrackPos;
    return TRUE;
}

BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw)
{
    if (!IsWindow(hWnd) || (nBar != SB_HORZ && nBar != SB_VERT))
        return FALSE;
    // Page and position are not in the mask, but SetScrollInfo still fits the stored ones to the
    // new range.
    SCROLLINFO si{sizeof si, SIF_RANGE, nMinPos, nMaxPos, 0, 0, 0};
    SetScrollInfo(hWnd, nBar, &si, bRedraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos)
{
    SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
    // On failure the zeros set above are what the caller receives in both limits.
    BOOL ok = GetScrollInfo(hWnd, nBar, &si);
    if (lpMinPos)
        *lpMinPos = si.nMin;
    if (lpMaxPos)
        *lpMaxPos = si.nMax;
    return ok;
}

// Returns the position before the change, unlike SetScrollInfo, which returns the new one.
int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hWnd);
    ScrollBar* b = w ? Bar(*w, nBar) : nullptr;
    if (!b)
        return 0;
    int old = b->nPos;
    b->nPos = nPos;
    ClampPos(*b);
    return old;
}

int GetScrollPos(HWND hWnd, int nBar)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hWnd);
    ScrollBar* b = w ? Bar(*w, nBar) : nullptr;
    return b ? b->nPos : 0;
}

BOOL ShowScrollBar(HWND hWnd, int wBar, BOOL bShow)
{
    POINT oldOrigin;
    SIZE oldSize;
    {
        Lock lock(S().mutex);
        Window* w = FindWnd(hWnd);
        DWORD bits = StyleBits(wBar);
        if (!w || !bits)
            return FALSE;
        DWORD style = bShow ? w->style | bits : w->style & ~bits;
        if (style == w->style)
            return TRUE;
        // The old geometry has to be read before the style changes, as it is compared below and
        // handed to FrameChanged.
        oldOrigin = ParentClientOrigin(*w);
        oldSize = ClientSize(*w);
        w->style = style;
        RecalcClient(*w);
        ResizeSurfaceLocked(*w);
        if (!(ClientSize(*w) == oldSize))
            InvalidateLocked(*w, nullptr, true);
    }
    // Runs after the lock is released and only when the style really changed.
    FrameChanged(hWnd, oldOrigin, oldSize);
    return TRUE;
}

// The result tells whether the arrows of a chosen bar changed, so repeating the same call gives
// FALSE.
BOOL EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hWnd);
    if (!w || !StyleBits(int(wSBflags)))
        return FALSE;
    bool changed = false;
    for (int bar : {SB_HORZ, SB_VERT}) {
        if (wSBflags != UINT(bar) && wSBflags != UINT(SB_BOTH))
            continue;
        changed = changed || w->bars[bar].arrows != (wArrows & ESB_DISABLE_BOTH);
        w->bars[bar].arrows = wArrows & ESB_DISABLE_BOTH;
    }
    return changed;
}

namespace plat {

UINT GetScrollBarArrows(HWND hWnd, int nBar)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hWnd);
    ScrollBar* b = w ? Bar(*w, nBar) : nullptr;
    return b ? b->arrows : ESB_ENABLE_BOTH;
}

} // namespace plat
