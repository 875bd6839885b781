/*
 * Scrolls, zooms and maps a view whose content is measured in dots. SetScrollSizes turns the dot
 * sizes into device units, chooses large mode and lets UpdateBars decide which bars are needed.
 * Scroll messages go through ScrollByCode to the bars, and ScrollContents shifts the pixels by
 * what a bar moved. The scroll place is read back from the bars, and PrepareScreenDC turns it into
 * a viewport origin or, in large mode, a scroll origin. Zoom and resolution enter the conversions,
 * so sizes held in device units must be recomputed when either changes.
 */
#include "display/fendrel_view.h"

#include <algorithm>
#include <climits>
#include <cmath>

IMPLEMENT_DYNAMIC(CFendrelView, CView)

BEGIN_MESSAGE_MAP(CFendrelView, CView)
    ON_WM_SIZE()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_SETFOCUS()
    ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

namespace {

// Totals are limited to this many device units.
constexpr LONGLONG kTotalLimit = 0x7FFF0000;
// The test value of an axis whose device total overflowed.
constexpr LONGLONG kOverflowTest = 0x7FFF0320;
// The room kept beyond the logical total when judging 16-bit coordinates.
constexpr LONGLONG kLogicalSpare = 800;
// Also the bound for bar positions, because WM_HSCROLL and WM_VSCROLL carry the thumb position in
// 16 bits.
constexpr int kShort = 0x7FFF;
// Density of a screen that reports no physical size: the layer's own screen.
constexpr int kFallbackPxPerCm = 100;
// Beyond this a scaled length is an overflow whatever follows.
constexpr double kScaledLimit = 1e15;

int ToInt(LONGLONG v) { return int(std::clamp<LONGLONG>(v, -INT_MAX, INT_MAX)); }

// Whole pixels per centimetre, rounded down: 1920 pixels over 508 mm give 19200 / 508 = 37. A
// quotient below 1 also takes the fallback, since DeviceLength divides by the result.
int PxPerCm(int nPixels, int nMillimetres)
{
    if (nPixels <= 0 || nMillimetres <= 0)
        return kFallbackPxPerCm;
    const LONGLONG v = LONGLONG(nPixels) * 10 / nMillimetres;
    return v > 0 ? ToInt(v) : kFallbackPxPerCm;
}

// The smallest shift that brings a range within 15 bits.
int ShiftFor(int nRange)
{
    // A range of 100000 needs two steps: 50000 is still above 32767, 25000 is not. The total limit
    // 0x7FFF0000 needs 16 and lands on 0x7FFF exactly.
    int s = 0;
    while ((nRange >> s) > kShort)
        ++s;
    return s;
}

// Offset of content smaller than the client area on one axis.
int AlignOffset(int nClient, int nTotal, int nFlags, int nStartFlag, int nEndFlag)
{
    // The start flag wins when both are set. Otherwise a client of 800 with a total of 500 gives
    // 300 with the end flag and 150 when centred.
    if (nFlags & nStartFlag)
        return 0;
    if (nTotal >= nClient)
        return 0;
    return (nFlags & nEndFlag) ? nClient - nTotal : (nClient - nTotal) >> 1;
}

} // namespace

CFendrelView::CFendrelView() = default;

CFendrelView::~CFendrelView() = default;

// ---- Conversions ----------------------------------------------------------------

LONGLONG CFendrelView::DeviceLength(LONGLONG nDots, int nViewportPxPerCm, int nWindowPxPerCm) const
{
    // Formed in double because dots x density x zoom can pass 64 bits. The cut to whole units
    // comes before the resolution is applied: 1000 dots at zoom 150 and resolution 144 give 1500,
    // then 1500 x 72 / 144 = 750.
    const double scaled =
        std::trunc(double(nDots) * nViewportPxPerCm * m_nZoom / (double(nWindowPxPerCm) * 100.0));
    // A negated less-than, so that a value that is not a number also ends here. The limit keeps
    // the multiplication by 72 below well inside 64 bits.
    if (!(std::fabs(scaled) < kScaledLimit))
        return scaled < 0 ? -kScaledLimit : kScaledLimit; // far outside int either way
    return LONGLONG(scaled) * 72 / m_nResolution;
}

int CFendrelView::DotsToDevice(int nDots) const
{
    return ToInt(DeviceLength(nDots, m_nViewportPxPerCmX, m_nWindowPxPerCmX));
}

int CFendrelView::DeviceToDots(int nDevice) const
{
    // The inverse of DotsToDevice up to truncation: 750 at zoom 150 and resolution 144 gives 500,
    // then 1000 dots. It uses the current zoom, so SetZoom must call it before storing the new
    // one.
    const double scaled = std::trunc(double(nDevice) * 100.0 / m_nZoom);
    return ToInt(LONGLONG(scaled) * m_nResolution / 72);
}

CPoint CFendrelView::GetDeviceScrollPosition() const
{
    return CPoint(GetScrollPos(SB_HORZ) * (1 << m_nShiftX), GetScrollPos(SB_VERT) * (1 << m_nShiftY));
}

// ---- Screen and client metrics ----------------------------------------------------

void CFendrelView::MeasureScreen()
{
    CWindowDC dc(this);
    MeasureScreenOn(&dc);
}

void CFendrelView::MeasureScreenOn(CDC* pDC)
{
    m_nScreenWidthMM = pDC->GetDeviceCaps(HORZSIZE);
    m_nScreenHeightMM = pDC->GetDeviceCaps(VERTSIZE);
    m_nScreenWidthPx = pDC->GetDeviceCaps(HORZRES);
    m_nScreenHeightPx = pDC->GetDeviceCaps(VERTRES);
    // A device that reports no size would divide by zero: it gets the
    // layer's screen density instead.
    m_nViewportPxPerCmX = m_nWindowPxPerCmX = PxPerCm(m_nScreenWidthPx, m_nScreenWidthMM);
    m_nViewportPxPerCmY = m_nWindowPxPerCmY = PxPerCm(m_nScreenHeightPx, m_nScreenHeightMM);
    // The screen is taken as 72 pixels per inch whatever it reports.
    m_nLogInchX = 72;
    m_nLogInchY = 72;
}

void CFendrelView::RecalcClientMetrics()
{
    GetClientRect(&m_rcClient);
    m_cxVScroll = GetSystemMetrics(SM_CXVSCROLL);
    m_cyHScroll = GetSystemMetrics(SM_CYHSCROLL);
    m_cxBorder = GetSystemMetrics(SM_CXBORDER);
    m_cyBorder = GetSystemMetrics(SM_CYBORDER);
    m_rcClientDots = CRect(DeviceToDots(m_rcClient.left), DeviceToDots(m_rcClient.top), DeviceToDots(m_rcClient.right),
                           DeviceToDots(m_rcClient.bottom));
    m_cxVScrollDots = DeviceToDots(m_cxVScroll);
    m_cyHScrollDots = DeviceToDots(m_cyHScroll);
    m_cxBorderDots = DeviceToDots(m_cxBorder);
    m_cyBorderDots = DeviceToDots(m_cyBorder);
}

// Giving the bars' room back makes the result independent of which bars are shown now, so
// UpdateBars does not flip between two answers: a client of 783 beside a 17-pixel bar counts as
// 800.
BOOL CFendrelView::GetTrueClientSize(CSize& size, CSize& sizeSb)
{
    CRect rc;
    GetClientRect(&rc);
    size = CSize(rc.right, rc.bottom);
    const DWORD dwStyle = GetStyle();
    sizeSb = CSize(0, 0);
    if (!GetScrollBarCtrl(SB_VERT)) {
        sizeSb.cx = GetSystemMetrics(SM_CXVSCROLL);
        if (dwStyle & WS_BORDER)
            sizeSb.cx -= GetSystemMetrics(SM_CXBORDER);
    }
    if (!GetScrollBarCtrl(SB_HORZ)) {
        sizeSb.cy = GetSystemMetrics(SM_CYHSCROLL);
        if (dwStyle & WS_BORDER)
            sizeSb.cy -= GetSystemMetrics(SM_CYBORDER);
    }
    // A bar that is shown now takes client area that is the content's.
    if (sizeSb.cx && (dwStyle & WS_VSCROLL))
        size.cx += sizeSb.cx;
    if (sizeSb.cy && (dwStyle & WS_HSCROLL))
        size.cy += sizeSb.cy;
    return size.cx > sizeSb.cx && size.cy > sizeSb.cy;
}

// ---- Mapping ------------------------------------------------------------------

void CFendrelView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo)
{
    if (m_nMapMode != -1)
        pDC->SetMapMode(m_nMapMode);
    if (pInfo)
        PreparePrintDC(pDC, pInfo);
    else
        PrepareScreenDC(pDC);
    CView::OnPrepareDC(pDC, pInfo);
}

void CFendrelView::PreparePrintDC(CDC* pDC, CPrintInfo*)
{
    // In this mode SetWindowExt must come before SetViewportExt, since the system adjusts the
    // viewport extent to the window extent to keep the units square.
    pDC->SetMapMode(MM_ISOTROPIC);
    pDC->SetViewportOrg(0, 0);
    m_ptScrollOrigin = CPoint(0, 0);
    // With 37 pixels per cm on the screen and 236 on the printer, 37 units become 236 printer
    // pixels, one centimetre on both; zoom and resolution play no part here.
    pDC->SetWindowExt(m_nWindowPxPerCmX, m_nWindowPxPerCmY);
    // The printer's own density: a screen pixel keeps its size on paper.
    pDC->SetViewportExt(PxPerCm(pDC->GetDeviceCaps(HORZRES), pDC->GetDeviceCaps(HORZSIZE)),
                        PxPerCm(pDC->GetDeviceCaps(VERTRES), pDC->GetDeviceCaps(VERTSIZE)));
}

void CFendrelView::PrepareScreenDC(CDC* pDC)
{
    if (pDC->IsPrinting())
        return;
    pDC->SetWindowOrg(0, 0);
    // The offset is in device units already. It is not passed through
    // LPtoDP: on a DC prepared before, that would add the viewport origin
    // left from the last preparation (the old scroll position) to it.
    m_ptAlignOffset =
        CPoint(AlignOffset(m_rcClient.Width(), m_sizeTotal.cx, m_nAlignFlags, FENDREL_ALIGN_LEFT, FENDREL_ALIGN_RIGHT),
               AlignOffset(m_rcClient.Height(), m_sizeTotal.cy, m_nAlignFlags, FENDREL_ALIGN_TOP, FENDREL_ALIGN_BOTTOM));
    // Large mode keeps the position out of the DC, where it could pass 16 bits, and hands it to
    // the derived view. Otherwise the viewport origin carries it: 150 scrolled units with no
    // alignment offset give an origin of -150.
    const CPoint pos = GetDeviceScrollPosition();
    if (m_bLarge) {
        pDC->SetViewportOrg(m_ptAlignOffset);
        m_ptScrollOrigin = pos;
    } else {
        pDC->SetViewportOrg(m_ptAlignOffset.x - pos.x, m_ptAlignOffset.y - pos.y);
        m_ptScrollOrigin = CPoint(0, 0);
    }
    if (m_nLogInchX != 72) // never measured: the constructor's 1
        MeasureScreen();
    m_ptScrollOrigin = CPoint(DeviceToDots(m_ptScrollOrigin.x), DeviceToDots(m_ptScrollOrigin.y));
    pDC->SetMapMode(MM_ISOTROPIC);
    // The factor 100 keeps fractions of the scale: at zoom 150 and resolution 144, 3700 against 37
    // x 72 x 150 / 144 = 2775 is 0.75 device pixels per dot, the ratio DotsToDevice uses.
    pDC->SetWindowExt(ToInt(LONGLONG(m_nWindowPxPerCmX) * 100), ToInt(LONGLONG(m_nWindowPxPerCmY) * 100));
    // One dot is 72 / resolution x zoom / 100 device pixels.
    pDC->SetViewportExt(ToInt(LONGLONG(m_nViewportPxPerCmX) * 72 * m_nZoom / m_nResolution),
                        ToInt(LONGLONG(m_nViewportPxPerCmY) * 72 * m_nZoom / m_nResolution));
}

BOOL CFendrelView::OnPreparePrinting(CPrintInfo*) { return TRUE; }

void CFendrelView::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CFendrelView::OnPrint(CDC* pDC, CPrintInfo*) { OnDraw(pDC); }

void CFendrelView::OnEndPrinting(CDC*, CPrintInfo*) {}

// ---- Sizes and zoom ---------------------------------------------------------------

BOOL CFendrelView::SetScrollSizes(int nMapMode, int nTotalWidth, int nTotalHeight, const SIZE* pPage,
                                  const SIZE* pLine, int nAlignFlags, int nResolution)
{
    // A negative total asks for the limit itself. The spare added in the test value takes it over
    // that limit, so such a call answers FALSE.
    if (nTotalWidth < 0)
        nTotalWidth = int(kTotalLimit);
    if (nTotalHeight < 0)
        nTotalHeight = int(kTotalLimit);
    MeasureScreen();
    m_nResolution = nResolution ? nResolution : 72;
    m_nAlignFlags = nAlignFlags;

    const LONGLONG devWidth = DeviceLength(nTotalWidth, m_nViewportPxPerCmX, m_nWindowPxPerCmX);
    const LONGLONG devHeight = DeviceLength(nTotalHeight, m_nViewportPxPerCmY, m_nWindowPxPerCmY);
    const SIZE page = pPage ? *pPage : SIZE{0, 0};
    const SIZE line = pLine ? *pLine : SIZE{0, 0};
    const CSize pageDev(ToInt(DeviceLength(page.cx, m_nViewportPxPerCmX, m_nWindowPxPerCmX)),
                        ToInt(DeviceLength(page.cy, m_nViewportPxPerCmY, m_nWindowPxPerCmY)));
    const CSize lineDev(ToInt(DeviceLength(line.cx, m_nViewportPxPerCmX, m_nWindowPxPerCmX)),
                        ToInt(DeviceLength(line.cy, m_nViewportPxPerCmY, m_nWindowPxPerCmY)));

    // Whether the content fits 16-bit coordinates, judged on the larger of
    // its device and logical extents (with room to spare).
    auto testValue = [](LONGLONG nDevice, int nLogical) {
        if (nDevice < 0 || nDevice > INT_MAX)
            return kOverflowTest;
        // 32000 dots at zoom 50 and resolution 72 are 16000 device units, but 32800 with the spare
        // on the logical side, which is above 32767 and selects large mode.
        return std::max<LONGLONG>(nDevice, LONGLONG(nLogical) + kLogicalSpare);
    };
    LONGLONG testX = testValue(devWidth, nTotalWidth);
    LONGLONG testY = testValue(devHeight, nTotalHeight);
    BOOL bResult = TRUE;
    CSize total;
    if (testX > kTotalLimit || testY > kTotalLimit) {
        // An axis that fits keeps its own device total (not its test value,
        // which may be the logical total + 800).
        total = CSize(testX > kTotalLimit ? int(kTotalLimit) : int(devWidth),
                      testY > kTotalLimit ? int(kTotalLimit) : int(devHeight));
        testX = std::min(testX, kTotalLimit);
        testY = std::min(testY, kTotalLimit);
        bResult = FALSE;
    } else {
        total = CSize(int(devWidth), int(devHeight));
    }

    const int nOldMapMode = m_nMapMode;
    const BOOL bOldLarge = m_bLarge;
    m_bLarge = testX > kShort || testY > kShort;
    m_nMapMode = nMapMode;
    m_sizeTotal = total;
    m_sizePage = pageDev;
    m_sizeLine = lineDev;
    // Tested in device units, so a step too small to reach one unit also gets the default. A total
    // of 5000 gives a page of 500 and, from that, a line of 50; the page must therefore be settled
    // first.
    if (m_sizePage.cx == 0)
        m_sizePage.cx = m_sizeTotal.cx / 10;
    if (m_sizePage.cy == 0)
        m_sizePage.cy = m_sizeTotal.cy / 10;
    if (m_sizePage.cy < 0)
        m_sizePage.cy = -m_sizePage.cy;
    if (m_sizeLine.cx == 0)
        m_sizeLine.cx = m_sizePage.cx / 10;
    if (m_sizeLine.cy == 0)
        m_sizeLine.cy = m_sizePage.cy / 10;
    if (m_sizeLine.cy < 0)
        m_sizeLine.cy = -m_sizeLine.cy;

    if (m_hWnd) {
        UpdateBars();
        if (m_nMapMode != nOldMapMode || m_bLarge != bOldLarge)
            Invalidate(TRUE);
    }
    RecalcClientMetrics();
    return bResult;
}

int CFendrelView::SetZoom(int* pZoom)
{
    const int nOld = m_nZoom;
    if (!m_hWnd || !pZoom || *pZoom <= 0)
        return nOld;
    // Position and sizes are read at the old zoom, before m_nZoom changes and before UpdateBars
    // can cut the position to the new range.
    const CPoint pos = GetDeviceScrollPosition();
    const int nWidth = DeviceToDots(m_sizeTotal.cx);
    const int nHeight = DeviceToDots(m_sizeTotal.cy);
    const SIZE page{DeviceToDots(m_sizePage.cx), DeviceToDots(m_sizePage.cy)};
    const SIZE line{DeviceToDots(m_sizeLine.cx), DeviceToDots(m_sizeLine.cy)};
    m_nZoom = *pZoom;
    SetScrollSizes(m_nMapMode, nWidth, nHeight, &page, &line, m_nAlignFlags, m_nResolution);
    if (m_nZoom != nOld) {
        // A position of 300 goes to 450 when the zoom rises from 100 to 150, which keeps the same
        // content in place.
        ScrollToDevicePosition(ToInt(LONGLONG(pos.x) * m_nZoom / nOld), ToInt(LONGLONG(pos.y) * m_nZoom / nOld), FALSE);
        Invalidate(TRUE);
    }
    return nOld;
}

// ---- Bars and scrolling ---------------------------------------------------------------

void CFendrelView::UpdateBars()
{
    if (m_bUpdating)
        return; // showing or hiding a bar sends WM_SIZE, which comes back here
    m_bUpdating = TRUE;

    CSize sizeClient, sizeSb;
    if (!GetTrueClientSize(sizeClient, sizeSb)) {
        CRect rc;
        GetClientRect(&rc);
        if (rc.right > 0 && rc.bottom > 0) {
            EnableScrollBarCtrl(SB_BOTH, FALSE);
            m_bHorzBar = m_bVertBar = FALSE;
        }
        // Each way out must clear the flag, or the bars would never be laid out again.
        m_bUpdating = FALSE;
        return;
    }

    // Content of 790 x 1000 in a client of 800 x 800 with 17-pixel bars: the ranges start at -10
    // and 200, the vertical bar raises the first to 7, so the horizontal bar is needed too and the
    // second becomes 217.
    CSize range = m_sizeTotal - sizeClient;
    // Taken in device units before the shifts change below, as a bar position means something else
    // under a new shift.
    CPoint pos = GetDeviceScrollPosition();
    // Each bar takes room from the other axis; the vertical need is judged
    // after the horizontal bar took its height.
    BOOL bNeedH = range.cx > 0;
    if (!bNeedH)
        pos.x = 0;
    else
        range.cy += sizeSb.cy;
    BOOL bNeedV = range.cy > 0;
    if (!bNeedV)
        pos.y = 0;
    else
        range.cx += sizeSb.cx;
    if (bNeedV && !bNeedH && range.cx > 0) {
        bNeedH = TRUE;
        range.cy += sizeSb.cy;
    }
    if (range.cx > 0 && pos.x >= range.cx)
        pos.x = range.cx;
    if (range.cy > 0 && pos.y >= range.cy)
        pos.y = range.cy;
    m_nScrollRangeX = range.cx;
    m_nScrollRangeY = range.cy;

    if (bNeedH) {
        m_nShiftX = ShiftFor(range.cx);
        SetScrollRange(SB_HORZ, 0, range.cx >> m_nShiftX, TRUE);
    }
    if (bNeedV) {
        m_nShiftY = ShiftFor(range.cy);
        SetScrollRange(SB_VERT, 0, range.cy >> m_nShiftY, TRUE);
    }
    ScrollToDevicePosition(pos.x, pos.y, FALSE);
    const BOOL bChanged = bNeedH != m_bHorzBar || bNeedV != m_bVertBar;
    EnableScrollBarCtrl(SB_HORZ, bNeedH);
    m_bHorzBar = bNeedH;
    EnableScrollBarCtrl(SB_VERT, bNeedV);
    m_bVertBar = bNeedV;
    if (bChanged)
        Invalidate(TRUE);
    m_bUpdating = FALSE;
}

void CFendrelView::ScrollToDevicePosition(int x, int y, BOOL bUpdate)
{
    const CPoint cur = GetDeviceScrollPosition();
    const LONGLONG dx = LONGLONG(x) - cur.x;
    const LONGLONG dy = LONGLONG(y) - cur.y;
    if (dx < SHRT_MIN || dx > SHRT_MAX || dy < SHRT_MIN || dy > SHRT_MAX) {
        // Too far for ScrollWindow: set the bars and repaint.
        SetBarPos(SB_HORZ, x >> m_nShiftX, TRUE);
        SetBarPos(SB_VERT, y >> m_nShiftY, TRUE);
        Invalidate(TRUE);
    } else {
        ScrollBarBy(SB_HORZ, int(dx), int(dy), TRUE);
        ScrollBarBy(SB_VERT, int(dx), int(dy), TRUE);
    }
    if (bUpdate)
        UpdateWindow();
}

void CFendrelView::ScrollBarBy(int nBar, int dx, int dy, BOOL bRedraw)
{
    const int nShift = nBar == SB_HORZ ? m_nShiftX : m_nShiftY;
    const int nDistance = nBar == SB_HORZ ? dx : dy;
    int nMin = 0, nMax = 0;
    GetScrollRange(nBar, &nMin, &nMax);
    if (nMax <= 0)
        return;
    const int nOld = GetScrollPos(nBar);
    // The shift rounds down: with a shift of 2, 50 units are 12 steps, 3 units are none and -3
    // units are one step back.
    const int nPos = int(std::clamp<LONGLONG>(LONGLONG(nOld) + (nDistance >> nShift), nMin, nMax));
    if (nPos == nOld)
        return;
    SetBarPos(nBar, nPos, bRedraw);
    // The contents move by whole bar steps, not by the distance asked for: from 10 to 22 at shift
    // 2 that is 48 units where 50 were wanted.
    const int nChange = (nPos - nOld) * (1 << nShift);
    if (nBar == SB_HORZ)
        ScrollContents(-nChange, 0);
    else
        ScrollContents(0, -nChange);
}

void CFendrelView::SetBarPos(int nBar, int nPos, BOOL bRedraw)
{
    const int nShift = nBar == SB_HORZ ? m_nShiftX : m_nShiftY;
    // The hook gets the position in device units but changes it in bar units, so what it writes
    // back must already be shifted.
    if (m_bLarge)
        OnAdjustScrollPos(nBar, ToInt(LONGLONG(nPos) * (1 << nShift)), &nPos);
    if (!(nBar == SB_HORZ ? m_bHorzBar : m_bVertBar))
        nPos = 0;
    const CRect before = GetReachableRect(m_ptLastBarPos.x, m_ptLastBarPos.y);
    // The position is read back afterwards because the bar cuts it to its range.
    SetScrollPos(nBar, nPos, bRedraw);
    (nBar == SB_HORZ ? m_ptLastBarPos.x : m_ptLastBarPos.y) = GetScrollPos(nBar);
    const CRect after = GetReachableRect(m_ptLastBarPos.x, m_ptLastBarPos.y);
    OnScrollPosChanged(after.left, after.top, after.right, after.bottom, before.left, before.top, before.right,
                       before.bottom);
}

CRect CFendrelView::GetReachableRect(int xBarPos, int yBarPos) const
{
    // Outside large mode the totals are at most 32767, so this covers them. In large mode it is a
    // band around the position: bar position 20000 at shift 2 is 80000, giving 47233 to 112767,
    // and a total of 100000 cuts the end to 100000.
    CRect rc(0, 0, kShort, kShort);
    if (m_bLarge) {
        const LONGLONG x = LONGLONG(xBarPos) * (1 << m_nShiftX);
        const LONGLONG y = LONGLONG(yBarPos) * (1 << m_nShiftY);
        rc = CRect(ToInt(std::max<LONGLONG>(x - kShort, 0)), ToInt(std::max<LONGLONG>(y - kShort, 0)),
                   ToInt(x + kShort), ToInt(y + kShort));
    }
    rc.right = std::min<LONG>(rc.right, m_sizeTotal.cx);
    rc.bottom = std::min<LONG>(rc.bottom, m_sizeTotal.cy);
    return rc;
}

void CFendrelView::ScrollContents(int dx, int dy)
{
    if (!m_bHorzBar)
        dx = 0;
    if (!m_bVertBar)
        dy = 0;
    if (!dx && !dy)
        return;
    if (IsWindowVisible()) {
        CPoint d(dx, dy);
        {
            CWindowDC dc(this);
            if (m_nMapMode != -1)
                dc.SetMapMode(m_nMapMode);
            dc.LPtoDP(&d);
        }
        ScrollWindow(d.x, d.y, nullptr, nullptr);
        // In large mode the derived view rounds its own offsets; at other
        // zooms shifted pixels would not match a fresh paint.
        if (m_bLarge && m_nZoom != 100)
            Invalidate(TRUE);
    } else {
        // A hidden view has no pixels to shift, but its child windows must still move, or they
        // would sit at the old place once it is shown.
        for (CWnd* pChild = GetWindow(GW_CHILD); pChild; pChild = pChild->GetNextWindow()) {
            CRect rc;
            pChild->GetWindowRect(&rc);
            ScreenToClient(&rc);
            pChild->SetWindowPos(nullptr, rc.left + dx, rc.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

void CFendrelView::ScrollByCode(int nBar, int nCode, int nThumb)
{
    if (nBar != SB_HORZ && nBar != SB_VERT)
        return;
    const bool bHorz = nBar == SB_HORZ;
    auto by = [&](int nStep) { ScrollBarBy(nBar, bHorz ? nStep : 0, bHorz ? 0 : nStep, TRUE); };
    switch (nCode) {
    case SB_LINEUP:
        by(-(bHorz ? m_sizeLine.cx : m_sizeLine.cy));
        break;
    case SB_LINEDOWN:
        by(bHorz ? m_sizeLine.cx : m_sizeLine.cy);
        break;
    case SB_PAGEUP:
        by(-(bHorz ? m_sizePage.cx : m_sizePage.cy));
        break;
    case SB_PAGEDOWN:
        by(bHorz ? m_sizePage.cx : m_sizePage.cy);
        break;
    case SB_THUMBTRACK:
    case SB_TOP:
    case SB_BOTTOM: {
        CPoint pos = GetDeviceScrollPosition();
        // The thumb arrives in bar units: 5000 at shift 2 is 20000. SB_TOP leaves the target at 0.
        int nTarget = 0;
        if (nCode == SB_THUMBTRACK)
            nTarget = ToInt(LONGLONG(nThumb) * (1 << (bHorz ? m_nShiftX : m_nShiftY)));
        else if (nCode == SB_BOTTOM)
            nTarget = bHorz ? m_nScrollRangeX : m_nScrollRangeY;
        (bHorz ? pos.x : pos.y) = nTarget;
        ScrollToDevicePosition(pos.x, pos.y, FALSE);
        break;
    }
    // A drag has been followed through SB_THUMBTRACK already, so the closing codes have nothing
    // left to move.
    default: // SB_THUMBPOSITION, SB_ENDSCROLL
        break;
    }
}

void CFendrelView::OnAdjustScrollPos(int, int, int*) {}

void CFendrelView::OnScrollPosChanged(int, int, int, int, int, int, int, int) {}

// The answer comes from the flag UpdateBars last set, not from the window style.
BOOL CFendrelView::HasVertScrollBar() { return m_bVertBar; }

BOOL CFendrelView::HasHorzScrollBar() { return m_bHorzBar; }

// ---- Messages ---------------------------------------------------------------------

void CFendrelView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    // Needed even while UpdateBars is running, when the call below returns at once:
    // PrepareScreenDC aligns by the client size cached here.
    RecalcClientMetrics();
    if (m_nMapMode != -1)
        UpdateBars();
}

void CFendrelView::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*) { ScrollByCode(SB_HORZ, int(nSBCode), int(nPos)); }

void CFendrelView::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*) { ScrollByCode(SB_VERT, int(nSBCode), int(nPos)); }

void CFendrelView::OnSetFocus(CWnd* pOldWnd)
{
    CView::OnSetFocus(pOldWnd);
    RecalcClientMetrics();
}

BOOL CFendrelView::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
{
    // Shifted and controlled wheels are not scrolling. (No splitter windows
    // exist here, which would take the wheel themselves.)
    if (nFlags & (MK_SHIFT | MK_CONTROL))
        return FALSE;
    return DoMouseWheel(nFlags, zDelta, pt);
}

BOOL CFendrelView::DoMouseWheel(UINT, short zDelta, CPoint)
{
    if (zDelta == 0)
        return FALSE;
    CScrollBar* pBar = GetScrollBarCtrl(SB_VERT);
    if (!(pBar && pBar->IsWindowEnabled()) && !(GetStyle() & WS_VSCROLL))
        return FALSE;
    // One line per wheel message, whatever the size of the delta: 120 and 360 both give a single
    // SB_LINEUP. Sending WM_VSCROLL takes the same path as a click on the bar, through OnVScroll
    // to ScrollByCode.
    SendMessage(WM_VSCROLL, MAKEWPARAM(WORD(zDelta > 0 ? SB_LINEUP : SB_LINEDOWN), 0), 0);
    return TRUE;
}
