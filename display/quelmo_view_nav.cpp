// CQuelmoView navigation and input: key bindings, scrolling through the
// hooks, the wheel, scrolling to a location, jumps to a measure or a
// rehearsal mark, the current page.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "display/quelmo_view.h"
#include "plat/encoding.h"
#include "plat/msgbox.h"
#include "score/quelmo_doc.h"
#include "score/quelmo_measure.h"

namespace {

// Pins a value that does not fit to the nearest limit instead of letting it wrap: 3000000000
// becomes 2147483647.
int ClampToInt(LONGLONG v) { return int(std::clamp<LONGLONG>(v, INT_MIN, INT_MAX)); }

// The high bit of GetKeyState says that the key is down; the low bit is its toggle state and is
// ignored.
bool IsDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

} // namespace

// ---- Key bindings --------------------------------------------------------------------

int CQuelmoView::SetKeyAssign(int nCommand, int nKey, BOOL bCtrl, BOOL bShift)
{
    // A command out of range changes nothing and returns -1. Otherwise the result is the key that
    // was assigned before.
    if (nCommand < 0 || nCommand >= kKeyCommands)
        return -1;
    const int nOld = m_anKey[nCommand];
    m_anKey[nCommand] = nKey;
    m_abCtrl[nCommand] = bCtrl;
    m_abShift[nCommand] = bShift;
    return nOld;
}

// Either pointer may be null. For a command out of range neither is written.
int CQuelmoView::GetKeyAssign(int nCommand, BOOL* pCtrl, BOOL* pShift)
{
    if (nCommand < 0 || nCommand >= kKeyCommands)
        return -1;
    if (pCtrl)
        *pCtrl = m_abCtrl[nCommand];
    if (pShift)
        *pShift = m_abShift[nCommand];
    return m_anKey[nCommand];
}

// The modifiers must match exactly: a binding without Ctrl does not answer while Ctrl is held. The
// conversion to bool makes any nonzero BOOL equal to a pressed key.
BOOL CQuelmoView::IsAssignedKey(int nKey, int nCommand)
{
    if (nCommand < 0 || nCommand >= kKeyCommands || !m_abKeyEnabled[nCommand])
        return FALSE;
    return m_anKey[nCommand] == nKey && IsDown(VK_CONTROL) == bool(m_abCtrl[nCommand]) &&
           IsDown(VK_SHIFT) == bool(m_abShift[nCommand]);
}

// The first matching row of the table wins, so when two commands share a key the earlier row acts.
// A key that matches is not passed to the base class, even when its scroll bar is absent and
// nothing moves.
void CQuelmoView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    struct Action {
        int nCommand;
        int nBar; // SB_VERT, SB_HORZ, or -1: repaint every view
        UINT nCode;
    };
    static constexpr Action kActions[] = {
        {KC_PAGEUP, SB_VERT, SB_PAGEUP}, {KC_PAGEDOWN, SB_VERT, SB_PAGEDOWN}, {KC_LEFT, SB_HORZ, SB_LINELEFT},
        {KC_RIGHT, SB_HORZ, SB_LINERIGHT}, {KC_UP, SB_VERT, SB_LINEUP},       {KC_DOWN, SB_VERT, SB_LINEDOWN},
        {KC_TOP, SB_VERT, SB_TOP},         {KC_BOTTOM, SB_VERT, SB_BOTTOM},   {KC_REPAINT, -1, 0},
    };
    for (const Action& a : kActions) {
        if (!IsAssignedKey(int(nChar), a.nCommand))
            continue;
        if (a.nBar == SB_VERT)
            DoVScroll(a.nCode, 0, nullptr);
        else if (a.nBar == SB_HORZ)
            DoHScroll(a.nCode, 0, nullptr);
        else
            InvalidateAll(TRUE, TRUE);
        return;
    }
    CFendrelView::OnKeyDown(nChar, nRepCnt, nFlags);
}

// ---- Scrolling through the hooks ------------------------------------------------------

namespace {

// A scroll command to a bar between the view's scroll hooks.
template <class Scroll>
void ScrollBetweenHooks(CQuelmoView& view, CDC& dc, Scroll scroll)
{
    // The DC is prepared twice because the scroll changes the origin: the first hook works with
    // the old position, the second with the new one.
    view.OnPrepareDC(&dc);
    view.OnBeforeScroll(&dc);
    scroll();
    view.OnPrepareDC(&dc);
    view.OnAfterScroll(&dc);
}

} // namespace

void CQuelmoView::DoVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    if (!HasVertScrollBar())
        return;
    // Forgetting the anchor makes the next ScrollToLocation that keeps the staff height look for a
    // new one at the new position. Without a vertical bar nothing scrolls and the anchor is kept.
    m_nAnchorPart = -1;
    m_nAnchorOffset = 0;
    CClientDC dc(this);
    ScrollBetweenHooks(*this, dc, [&] { CFendrelView::OnVScroll(nSBCode, nPos, pScrollBar); });
}

// The anchor is a part and a vertical distance, so a horizontal scroll leaves it as it is.
void CQuelmoView::DoHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    if (!HasHorzScrollBar())
        return;
    CClientDC dc(this);
    ScrollBetweenHooks(*this, dc, [&] { CFendrelView::OnHScroll(nSBCode, nPos, pScrollBar); });
}

void CQuelmoView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    // A scroll by the user gives up the kept staff height.
    m_nAnchorPart = -1;
    m_nAnchorOffset = 0;
    CFendrelView::OnVScroll(nSBCode, nPos, pScrollBar);
}

BOOL CQuelmoView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    m_nAnchorPart = -1;
    m_nAnchorOffset = 0;
    CClientDC dc(this);
    BOOL bResult = FALSE;
    // The hook helper returns nothing, so the lambda carries the base class's result out by
    // reference.
    ScrollBetweenHooks(*this, dc, [&] { bResult = CFendrelView::OnMouseWheel(nFlags, zDelta, pt); });
    return bResult;
}

// ---- Locations ---------------------------------------------------------------------------

BOOL CQuelmoView::IsDeviceRectInWindow(int nLeft, int nTop, int nRight, int nBottom)
{
    // This is the whole window's rectangle in client coordinates, with borders and scroll bars,
    // not the client area. A rectangle must lie completely inside, so one wider or higher than the
    // window never passes.
    CRect rc;
    GetWindowRect(&rc);
    ScreenToClient(&rc);
    return nLeft >= rc.left && nTop >= rc.top && nRight <= rc.right && nBottom <= rc.bottom;
}

// Returns 0 when both the column at x and the row at y are visible; bit 1 is set when the column
// is not, bit 2 when the row is not. The result 3 means that neither is.
int CQuelmoView::TestPointVisible(int x, int y)
{
    CClientDC dc(this);
    // RectVisible takes logical coordinates, so the DC must have the view's mapping and origin
    // first.
    OnPrepareDC(&dc);
    int nBits = 0;
    const RECT column{x, -0x7FFF, x + 1, 0x7FFF};
    const RECT row{0, y, m_nPageWidth, y + 1};
    if (!dc.RectVisible(&column))
        nBits |= 1;
    if (!dc.RectVisible(&row))
        nBits |= 2;
    return nBits;
}

// Takes the page at the middle of the window's right edge as the current one. The DC must already
// be prepared, since the point is converted with it. Only the value 1 of bForce reports an
// unchanged page.
void CQuelmoView::UpdateCurrentPage(CDC* pDC, BOOL bForce)
{
    if (!pDC || !m_hWnd)
        return;
    CRect rc;
    GetWindowRect(&rc);
    ScreenToClient(&rc);
    POINT pt{rc.right, (rc.top + rc.bottom) / 2};
    pDC->DPtoLP(&pt);
    int nPage = 0;
    ViewPointToPage(&pt, &nPage);
    if (nPage != m_nCurrentPage || bForce == 1) {
        // The notification comes before the member is set, so during the call m_nCurrentPage still
        // holds the old page.
        OnCurrentPageChanged(nPage);
        m_nCurrentPage = nPage;
    }
}

// Gives the window's top in absolute dots and its height. The scroll origin is added to the top
// alone, because it cancels out in the difference that makes the height.
void CQuelmoView::GetWindowDots(CDC* pDC, LONGLONG* pTop, LONGLONG* pHeight)
{
    CRect rc;
    GetClientRect(&rc);
    POINT pts[2] = {{0, 0}, {0, rc.bottom}};
    pDC->DPtoLP(pts, 2);
    *pTop = LONGLONG(pts[0].y) + m_ptScrollOrigin.y;
    *pHeight = LONGLONG(pts[1].y) - pts[0].y;
}

// Moves to a position in device units and returns TRUE only when the target differs from the
// present position. On FALSE pMoved is not written, so the callers set it to zero beforehand.
BOOL CQuelmoView::ScrollToTarget(CDC* pDC, int x, int y, POINT* pMoved)
{
    const CPoint before = GetDeviceScrollPosition();
    if (!HasHorzScrollBar())
        x = before.x;
    // A target beyond the scroll range lands on its end: when that is where
    // the view is, nothing moves and the caller hears so.
    x = std::clamp(x, 0, std::max(m_nScrollRangeX, 0));
    y = std::clamp(y, 0, std::max(m_nScrollRangeY, 0));
    if (x == before.x && y == before.y)
        return FALSE;
    // This hook has to run while the view is still at the old position. The DC is prepared again
    // after the move, before the second hook.
    OnBeforeScroll(pDC);
    ScrollToDevicePosition(x, y, FALSE);
    // The position is read back, so pMoved reports the distance actually moved.
    const CPoint after = GetDeviceScrollPosition();
    if (pMoved)
        *pMoved = POINT{after.x - before.x, after.y - before.y};
    OnPrepareDC(pDC);
    OnAfterScroll(pDC);
    return TRUE;
}

// Brings a measure into view when it is not wholly there. With bKeepStaffHeight the window's top
// keeps its distance from an anchor staff, so that staff appears at the same height after the
// jump. The anchor is chosen before the test for visibility and therefore remains even when
// nothing scrolls.
BOOL CQuelmoView::ScrollToLocation(int nPage, int nSystem, int nPart, int nMeasure, int dx, int dy,
                                   BOOL bKeepStaffHeight, POINT* pMoved)
{
    if (pMoved)
        *pMoved = POINT{0, 0};
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc || !m_hWnd)
        return FALSE;
    CClientDC dc(this);
    OnPrepareDC(&dc);
    // Origins in absolute dots of the page space (page offset added, no
    // scroll origin), which no clamping to 16 bits disturbs.
    auto originOf = [&](int p, int s, int t, int m, POINT* pOrigin) {
        if (!pDoc->GetMeasureOrigin(p, s, t, m, pOrigin))
            return false;
        // Example: y 450 on page 2 with a page height of 3000 gives 6450. The sum is made in 64
        // bits because many pages can exceed an int.
        pOrigin->y = ClampToInt(LONGLONG(pOrigin->y) + LONGLONG(p) * m_nPageHeight);
        return true;
    };

    if (!bKeepStaffHeight) {
        m_nAnchorPart = -1;
        m_nAnchorOffset = 0;
    } else if (m_nAnchorPart < 0) {
        LONGLONG top = 0, height = 0;
        GetWindowDots(&dc, &top, &height);
        POINT origin{};
        if (originOf(nPage, nSystem, nPart, nMeasure, &origin)) {
            m_nAnchorPart = nPart;
            // Negative when the target lies below the window's top: top 5000 and origin 5600 give
            // -600, and the search then starts at page 0.
            m_nAnchorOffset = ClampToInt(top - origin.y);
            // The first staff below the window top becomes the anchor: before
            // the target when the target is below the top, else from it on.
            const BOOL bBefore = m_nAnchorOffset < 1;
            const int nFrom = bBefore ? 0 : nPage;
            const int nTo = bBefore ? std::min(nPage, m_nPageCount - 1) : m_nPageCount - 1;
            bool bFound = false;
            for (int p = nFrom; p <= nTo && !bFound; ++p)
                for (int s = 0; s < pDoc->GetSystemCount(p) && !bFound; ++s)
                    for (int t = 0; t < pDoc->GetPartCount(p, s) && !bFound; ++t) {
                        POINT o{};
                        // A part without this measure is passed over, as is a staff at or above
                        // the window's top.
                        if (!originOf(p, s, t, nMeasure, &o) || o.y <= top)
                            continue;
                        bFound = true;
                        m_nAnchorPart = t;
                        m_nAnchorOffset = ClampToInt(top - o.y);
                        RECT rcFirst{};
                        pDoc->GetPartRect(&rcFirst, p, s, 0);
                        // Leaves room for three quarters of the system's first part: a window of
                        // 1000 and a part of 200 give a limit of 850. An anchor farther down than
                        // that would put the target too near the bottom, so the staff's own top
                        // within its part is used as the distance instead.
                        const LONGLONG limit = height - 3 * LONGLONG(rcFirst.bottom - rcFirst.top) / 4;
                        if (std::abs(LONGLONG(m_nAnchorOffset)) > limit)
                            m_nAnchorOffset = -pDoc->GetPartStaffTop(p, s, t);
                    }
        }
    }

    if (nPage < 0 || nPage >= m_nPageCount)
        return FALSE;
    RECT rcMeasure{}, rcSystem{};
    if (!pDoc->GetMeasureRect(&rcMeasure, nPage, nSystem, nPart, nMeasure))
        return FALSE;
    pDoc->GetSystemRect(&rcSystem, nPage, nSystem);
    // The measure's width with the system's full height, so a jump counts as unnecessary only when
    // all staves of the system show at this measure.
    CRect rc(rcMeasure.left, rcSystem.top, rcMeasure.right, rcSystem.bottom);
    PageRectToView(nPage, &rc);
    dc.LPtoDP(&rc);
    // The mapping may turn the vertical axis round, and the comparison needs top above bottom.
    rc.NormalizeRect();
    if (IsDeviceRectInWindow(rc.left, rc.top, rc.right, rc.bottom))
        return FALSE;

    POINT target{};
    if (bKeepStaffHeight && m_nAnchorPart >= 0) {
        // The target system may lack the anchor part; the requested part then takes its place.
        if (!originOf(nPage, nSystem, m_nAnchorPart, nMeasure, &target) &&
            !originOf(nPage, nSystem, nPart, nMeasure, &target))
            return FALSE;
        // With an offset of -600 and an origin at 7200 the window's top goes to 6600, which puts
        // the staff 600 below it again. dx and dy play no part here.
        target.y = ClampToInt(LONGLONG(target.y) + m_nAnchorOffset);
    } else {
        if (!originOf(nPage, nSystem, nPart, nMeasure, &target))
            return FALSE;
        target.x += dx;
        // Leaves one and a quarter staff heights above the target: a staff height of 80 gives 100.
        target.y = ClampToInt(LONGLONG(target.y) + dy - 5LL * m_nDevStaffHeight / 4);
    }
    // The first measure scrolls to the far left, so what stands before it is seen too. Likewise
    // the first part of the first system goes to the very top, unless the staff height is kept.
    const int x = nMeasure == 0 ? 0 : DotsToDevice(target.x);
    const int y = nPage == 0 && nSystem == 0 && nPart == 0 && !bKeepStaffHeight ? 0 : DotsToDevice(target.y);
    return ScrollToTarget(&dc, x, y, pMoved);
}

// The simpler relative of ScrollToLocation: it neither reads nor changes the anchor and tests the
// measure alone, not its system's full height.
BOOL CQuelmoView::MakeLocationVisible(int nPage, int nSystem, int nPart, int nMeasure, int dx, int dy,
                                      POINT* pMoved, BOOL bKeepX)
{
    if (pMoved)
        *pMoved = POINT{0, 0};
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc || !m_hWnd || nPage < 0 || nPage >= m_nPageCount)
        return FALSE;
    POINT origin{};
    if (!pDoc->GetMeasureOrigin(nPage, nSystem, nPart, nMeasure, &origin))
        return FALSE;
    CClientDC dc(this);
    OnPrepareDC(&dc);
    CRect rc;
    // Without an offset the whole measure must be visible; with one, a single dot at that offset
    // is enough.
    if (dx == 0 && dy == 0)
        pDoc->GetMeasureRect(&rc, nPage, nSystem, nPart, nMeasure);
    else
        rc = CRect(origin.x + dx, origin.y + dy, origin.x + dx + 1, origin.y + dy + 1);
    PageRectToView(nPage, &rc);
    dc.LPtoDP(&rc);
    rc.NormalizeRect();
    if (IsDeviceRectInWindow(rc.left, rc.top, rc.right, rc.bottom))
        return FALSE;
    // The target in absolute dots: the view's coordinates are relative to
    // the scroll origin in large mode, and would not be a scroll position.
    const LONGLONG x = LONGLONG(origin.x) + dx;
    const LONGLONG y = LONGLONG(origin.y) + dy + LONGLONG(nPage) * m_nPageHeight - 5LL * m_nDevStaffHeight / 4;
    // bKeepX goes before the rule for the first measure, so the view then moves vertically only.
    const int xDevice = bKeepX ? GetDeviceScrollPosition().x : nMeasure == 0 ? 0 : DotsToDevice(ClampToInt(x));
    const int yDevice = nPage == 0 && nSystem == 0 && nPart == 0 ? 0 : DotsToDevice(ClampToInt(y));
    return ScrollToTarget(&dc, xDevice, yDevice, pMoved);
}

// ---- Jumps ---------------------------------------------------------------------------------

BOOL CQuelmoView::JumpToMeasure(int nNumber, int dx, int dy, BOOL bKeepStaffHeight, BOOL bMessage)
{
    CQuelmoDoc* pDoc = GetDocument();
    int nPage = 0, nSystem = 0, nMeasure = 0;
    // The range is tested before the cast to WORD, which would turn 65537 into 1 and find the
    // wrong measure.
    if (!pDoc || nNumber < 0 || nNumber > 0xFFFF || !pDoc->FindMeasureByNumber(WORD(nNumber), &nPage, &nSystem, &nMeasure)) {
        if (bMessage)
            AfxMessageBox(AnsiText("指定された小節はありません"), MB_OK);
        return FALSE;
    }
    if (IsAfterEndMark(nPage, nSystem, nMeasure)) {
        if (bMessage)
            AfxMessageBox(AnsiText("終了マークの後ろにはジャンプできません"), MB_OK);
        return FALSE;
    }
    // Without an anchor the first call finds one and the second scrolls by it.
    const BOOL bNoAnchor = m_nAnchorPart < 0;
    ScrollToLocation(nPage, nSystem, 0, nMeasure, dx, dy, bKeepStaffHeight, nullptr);
    if (bNoAnchor)
        ScrollToLocation(nPage, nSystem, 0, nMeasure, dx, dy, bKeepStaffHeight, nullptr);
    // TRUE says that the measure exists and may be jumped to, even if it was in view and nothing
    // moved.
    return TRUE;
}

// Searches the first part of each system in page order and goes to the first mark whose text
// matches byte for byte. The result says whether the view moved, so a mark already in view returns
// FALSE without a message.
BOOL CQuelmoView::JumpToRehearsalMark(LPCSTR lpszText, int dx, int dy, BOOL bKeepStaffHeight, BOOL bMessage)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (pDoc && lpszText) {
        const size_t nLength = std::strlen(lpszText);
        for (int p = 0; p < pDoc->GetPageCount(); ++p)
            for (int s = 0; s < pDoc->GetSystemCount(p); ++s)
                for (int m = 0; m < pDoc->GetMeasureCount(p, s, 0); ++m) {
                    const CQuelmoMeasure* pMeasure = pDoc->GetMeasure(p, s, 0, m);
                    for (int i = 0; pMeasure && i < pMeasure->m_arRehearsalMarks.GetSize(); ++i) {
                        const CQuelmoRehearsalMark* pMark = pMeasure->m_arRehearsalMarks[i];
                        // The text block holds its size; a terminator within it is not promised.
                        const size_t nSize = pMark->m_pText && pMark->m_nTextSize > 0 ? size_t(pMark->m_nTextSize) : 0;
                        // The lengths are compared first, so memcmp stays within both texts and
                        // "A" does not match "A1". A null text counts as empty.
                        if (strnlen(pMark->m_pText ? pMark->m_pText : "", nSize) != nLength ||
                            std::memcmp(pMark->m_pText ? pMark->m_pText : "", lpszText, nLength) != 0)
                            continue;
                        const BOOL bNoAnchor = m_nAnchorPart < 0;
                        BOOL bResult = ScrollToLocation(p, s, 0, m, dx, dy, bKeepStaffHeight, nullptr);
                        // The second call often finds the measure in place and returns FALSE; the
                        // result of the first call is kept so that its move is still reported.
                        if (bNoAnchor)
                            bResult = ScrollToLocation(p, s, 0, m, dx, dy, bKeepStaffHeight, nullptr) || bResult;
                        return bResult;
                    }
                }
    }
    // Reached when no mark matched, and also without a document or a search text.
    if (bMessage)
        AfxMessageBox(AnsiText("指定されたリハーサルマークがみつかりません"), MB_OK);
    return FALSE;
}
