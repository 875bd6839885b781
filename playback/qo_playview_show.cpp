// The play view's display of the position: played packets, the marker, note
// highlights, the XOR measure rectangle and following the music.
#include <algorithm>

#include "plat/dc.h"
#include "plat/time.h"
#include "playback/qo_playview.h"

namespace {

// The XOR rectangle's outline in view coordinates (drawn twice it is gone).
void DrawXorRect(CDC* pDC, const RECT& rc)
{
    CPen pen(PS_SOLID, 1, CQoPlayView::kMeasureRectColor);
    CPen* pOldPen = pDC->SelectObject(&pen);
    // Rectangle fills with the selected brush under the same raster mode, so without the null
    // brush the whole measure would be XORed, not just its outline.
    CGdiObject* pOldBrush = pDC->SelectStockObject(NULL_BRUSH);
    const int nOldRop = pDC->SetROP2(R2_XORPEN);
    pDC->Rectangle(&rc);
    pDC->SetROP2(nOldRop);
    pDC->SelectObject(pOldBrush);
    // The old pen must be back in the DC before the local pen is destroyed, since GDI does not
    // delete a selected object properly.
    pDC->SelectObject(pOldPen);
}

} // namespace

// SetPlayPosition calls this once the three position fields are stored. Four parts give 0..3; a
// missing document or an out-of-range position gives 0..0, the same as a single part. The page is
// checked first because GetSystemCount is asked about it.
void CQoPlayView::UpdatePartRange()
{
    CQuelmoDoc* pDoc = GetDocument();
    m_nFirstPart = 0;
    m_nLastPart = 0;
    if (pDoc && m_nPlayPage >= 0 && m_nPlayPage < pDoc->GetPageCount() && m_nPlaySystem >= 0 &&
        m_nPlaySystem < pDoc->GetSystemCount(m_nPlayPage))
        m_nLastPart = std::max(0, pDoc->GetPartCount(m_nPlayPage, m_nPlaySystem) - 1);
}

BOOL CQoPlayView::GetSystemMeasureRect(int nPage, int nSystem, int nMeasure, RECT* pRect)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc || !pDoc->GetMeasure(nPage, nSystem, 0, nMeasure))
        return FALSE;
    const int nLast = pDoc->GetPartCount(nPage, nSystem) - 1;
    CRect rcFirst, rcLast;
    pDoc->GetMeasureRect(&rcFirst, nPage, nSystem, 0, nMeasure);
    // A last part with fewer measures closes the rectangle at its own bottom.
    pDoc->GetPartRect(&rcLast, nPage, nSystem, nLast);
    POINT org{};
    if (!pDoc->GetMeasureOrigin(nPage, nSystem, 0, nMeasure, &org))
        return FALSE;
    // The bottom starts as the lower of the first measure and the whole last part, and is replaced
    // below when the last part has this measure. The union is made in page coordinates and
    // converted once at the end; pRect is written only on success.
    CRect rc(org.x + 1, rcFirst.top, rcFirst.right, std::max(rcFirst.bottom, rcLast.bottom));
    if (pDoc->GetMeasure(nPage, nSystem, nLast, nMeasure)) {
        CRect rcMeasure;
        pDoc->GetMeasureRect(&rcMeasure, nPage, nSystem, nLast, nMeasure);
        rc.bottom = std::max(rcFirst.bottom, rcMeasure.bottom);
    }
    PageRectToView(nPage, &rc);
    *pRect = rc;
    return TRUE;
}

BOOL CQoPlayView::GetMarkerRect(int nPage, int nSystem, int nMeasure, RECT* pRect)
{
    CRect rc;
    if (!GetSystemMeasureRect(nPage, nSystem, nMeasure, &rc))
        return FALSE;
    // Adding the full width to the left edge keeps odd widths exact. Width 8 at left 101 gives
    // 97..105; width 7 gives 98..105.
    const int nHalf = m_nMarkerWidth / 2;
    *pRect = CRect(rc.left - nHalf, rc.top, rc.left - nHalf + m_nMarkerWidth, rc.bottom);
    return TRUE;
}

// The position fields are stored even when nothing is redrawn. A missing measure gives an empty
// marker, so the old one is still invalidated and disappears.
void CQoPlayView::SetPlayPosition(int nPage, int nSystem, int nMeasure, BOOL bRedraw)
{
    m_nPlayPage = nPage;
    m_nPlaySystem = nSystem;
    m_nPlayMeasure = nMeasure;
    UpdatePartRange();
    CRect rcNew;
    if (!GetMarkerRect(nPage, nSystem, nMeasure, &rcNew))
        rcNew.SetRectEmpty();
    if (rcNew == m_rcMarker && nPage == m_nMarkerPage)
        return;
    const CRect rcOld = m_rcMarker;
    // The new marker is stored before any invalidation because UpdateWindow paints at once, and
    // DrawPlayMarker reads these fields.
    m_rcMarker = rcNew;
    m_nMarkerPage = nPage;
    if (!bRedraw || !(m_dwDisplayFlags & QPV_MARKER) || !m_hWnd)
        return;
    auto invalidate = [this](CRect rc, BOOL bErase) {
        if (rc.IsRectEmpty())
            return;
        {
            CClientDC dc(this);
            OnPrepareDC(&dc);
            dc.LPtoDP(&rc);
        }
        rc.NormalizeRect();
        // The marker's strokes start on rc.right and rc.bottom, which a Windows rectangle
        // excludes, so one more pixel on each side is needed to cover them.
        rc.InflateRect(1, 1);
        InvalidateRect(&rc, bErase);
        UpdateWindow();
    };
    invalidate(rcOld, TRUE);
    invalidate(rcNew, FALSE);
}

// Draws a V at the top and an inverted V at the bottom, joined by a dashed line. For 97..105 by
// 200..300 the tips lie at x 101, y 206 and 294. QPV_MARKER is not tested here, so that choice is
// the caller's.
void CQoPlayView::DrawPlayMarker(CDC* pDC)
{
    if (!pDC || m_rcMarker.IsRectEmpty())
        return;
    const CRect& rc = m_rcMarker;
    const int xMid = (rc.left + rc.right) / 2;
    const int yTop = rc.top + 6, yBottom = rc.bottom - 6;
    CPen solid(PS_SOLID, 1, kMarkerColor);
    CPen dashed(PS_DASH, 1, kMarkerColor);
    CBrush white(RGB(255, 255, 255));
    CPen* pOldPen = pDC->SelectObject(&solid);
    CBrush* pOldBrush = pDC->SelectObject(&white);
    pDC->MoveTo(rc.left, rc.top);
    pDC->LineTo(xMid, yTop);
    pDC->MoveTo(rc.right, rc.top);
    pDC->LineTo(xMid, yTop);
    pDC->MoveTo(rc.left, rc.bottom);
    pDC->LineTo(xMid, yBottom);
    pDC->MoveTo(rc.right, rc.bottom);
    pDC->LineTo(xMid, yBottom);
    pDC->SelectObject(&dashed);
    pDC->MoveTo(xMid, yTop);
    pDC->LineTo(xMid, yBottom);
    pDC->SelectObject(pOldBrush);
    pDC->SelectObject(pOldPen);
}

// The location type fixes how nLocation is read: type 1 holds page, system, part, measure and
// symbol; type 2 a page and a rectangle; type 3 page, system, measure, x and y. Nothing is handled
// without a notice object or with all display flags clear.
void CQoPlayView::OnPlayPacket(void* pObj, const tagPLAY_LOCATION* pLocation, tagMIDI_DATAPACK*, int nFilter)
{
    if (!m_pNoticeObj || !pLocation || m_dwDisplayFlags == 0 || (nFilter != 0 && nFilter != pLocation->byType))
        return;
    const int32_t* n = pLocation->nLocation;
    switch (pLocation->byType) {
    case 1:
        SetPlayPosition(n[0], n[1], n[3], TRUE);
        // Drawn after SetPlayPosition, whose immediate repaint could otherwise cover the coloured
        // note.
        if (m_dwDisplayFlags & QPV_HIGHLIGHTNOTES)
            HighlightSymbol(n[0], n[1], n[2], n[3], n[4], pLocation->byFlag);
        if (m_dwDisplayFlags & QPV_MEASURERECT)
            HighlightMeasure(n[0], n[1], n[3]);
        // Parts past the table's end are not remembered.
        if (n[2] >= 0 && n[2] < kLastNotes)
            m_aLastNote[n[2]] = {pObj, n[0], n[1], n[3], n[4]};
        break;
    case 2: {
        const CRect rc(n[1], n[2], n[3], n[4]);
        if ((m_dwDisplayFlags & QPV_FOLLOWSYSTEM) && !rc.IsRectEmpty())
            ScheduleClickHighlight(n[0], &rc);
        break;
    }
    case 3: {
        SetPlayPosition(n[0], n[1], n[2], TRUE);
        // An empty measure's start carries x = y = 0: no scroll.
        const CRect rc(n[1], n[2], n[3], n[4]);
        // The rectangle serves only as a test, with system and measure as left and top. System 1,
        // measure 3 and x = y = 0 give (1, 3, 0, 0), which is empty.
        if ((m_dwDisplayFlags & QPV_FOLLOWMEASURE) && !rc.IsRectEmpty())
            FollowPlayPosition(n[0], n[1], n[2], n[3], n[4]);
        const DWORD dwNow = GetTickCount();
        // The first start has no predecessor and leaves the interval alone. Unsigned subtraction
        // stays right when the tick count wraps. ScheduleClickHighlight derives its delay from the
        // result.
        if (m_bMeasureStartSeen)
            m_dwMeasureInterval = dwNow - m_dwLastMeasureStart;
        m_dwLastMeasureStart = dwNow;
        m_bMeasureStartSeen = TRUE;
        m_nStartPage = n[0];
        m_nStartSystem = n[1];
        m_nStartMeasure = n[2];
        break;
    }
    default: break;
    }
}

void CQoPlayView::HighlightSymbol(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nMode)
{
    CQoPlayDoc* pDoc = GetDocument();
    if (!pDoc || !m_hWnd || nSymbol < 0 || !pDoc->GetMeasure(nPage, nSystem, nPart, nMeasure) ||
        nSymbol >= pDoc->GetSymbolCount(nPage, nSystem, nPart, nMeasure))
        return;
    // Once play has stopped and there is no callback delay, a late packet must not leave a note in
    // the highlight colour.
    if (pDoc->GetPlayStatus() != 1 && pDoc->GetCallbackDelay() == 0)
        nMode = 0;
    CClientDC dc(this);
    OnPrepareDC(&dc);
    if (RequestDraw(QVR_DRAWNOW) == 1)
        DrawSymbolInColor(&dc, nPage, nSystem, nPart, nMeasure, nSymbol, nMode == 1 ? kHighlightColor : 0);
}

// The table index is the part number, as OnPlayPacket stored it. The remembered measures are
// merged into one area and repainted together; entries are reset even if their measure no longer
// exists. The DC must already be prepared, as it converts the area to device units.
void CQoPlayView::ClearNoteHighlights(CDC* pDC)
{
    CQoPlayDoc* pDoc = GetDocument();
    if (!pDC || !pDoc)
        return;
    CRect rcUnion;
    for (int t = 0; t < kLastNotes; ++t) {
        LastNote& e = m_aLastNote[t];
        if (e.nPage < 0)
            continue;
        if (pDoc->GetMeasure(e.nPage, e.nSystem, t, e.nMeasure)) {
            CRect rc;
            pDoc->GetMeasureRect(&rc, e.nPage, e.nSystem, t, e.nMeasure);
            PageRectToView(e.nPage, &rc);
            rcUnion.UnionRect(&rcUnion, &rc);
        }
        e.nPage = e.nSystem = e.nMeasure = e.nSymbol = -1;
    }
    pDC->LPtoDP(&rcUnion);
    rcUnion.NormalizeRect();
    if (!rcUnion.IsRectEmpty()) {
        InvalidateArea(&rcUnion, FALSE, TRUE);
        UpdateNow();
    }
    m_nCatchUp = kCatchUpFloor;
}

void CQoPlayView::RefreshPlayMarker()
{
    // Goes first: if the repaint below wiped part of the XOR outline, a second XOR would draw that
    // part again instead of removing it.
    EraseMeasureHighlight();
    if (!m_hWnd)
        return;
    CClientDC dc(this);
    OnPrepareDC(&dc);
    ClearNoteHighlights(&dc);
}

void CQoPlayView::HighlightMeasure(int nPage, int nSystem, int nMeasure)
{
    CQoPlayDoc* pDoc = GetDocument();
    if (!pDoc || !m_hWnd || pDoc->GetPlayStatus() != 1)
        return;
    CRect rc;
    // Each note of a measure arrives here with the same rectangle; drawing it again would remove
    // it.
    if (!GetSystemMeasureRect(nPage, nSystem, nMeasure, &rc) || rc == m_rcMeasureHighlight)
        return;
    EraseMeasureHighlight();
    CClientDC dc(this);
    OnPrepareDC(&dc);
    DrawXorRect(&dc, rc);
    m_rcMeasureHighlight = rc;
}

// Works only while the view maps coordinates as it did when the outline was drawn. Without a
// window the rectangle is just forgotten.
void CQoPlayView::EraseMeasureHighlight()
{
    if (m_rcMeasureHighlight.IsRectEmpty())
        return;
    if (m_hWnd) {
        CClientDC dc(this);
        OnPrepareDC(&dc);
        DrawXorRect(&dc, m_rcMeasureHighlight);
    }
    m_rcMeasureHighlight.SetRectEmpty();
}

void CQoPlayView::ScheduleClickHighlight(int nPage, const RECT* pRect)
{
    // One delayed follow is pending at a time; further requests are dropped while the timer id is
    // set.
    if (m_nFollowTimer || !GetDocument() || !pRect || !m_hWnd)
        return;
    m_nFollowTimer = SetTimer(QPV_TIMER_FOLLOW, 100, nullptr);
    m_nDelayPage = nPage;
    m_rcDelay = *pRect;
    m_dwDelayStart = GetTickCount();
    // A measure interval of 2000 ms gives a delay of 1200; one of 600 gives 0, where plain
    // unsigned subtraction would wrap to a huge value. The timer's 100 ms is only its tick.
    m_dwDelay = m_dwMeasureInterval > kFollowMargin ? m_dwMeasureInterval - kFollowMargin : 0;
}

void CQoPlayView::FollowPlayPosition(int nPage, int nSystem, int nMeasure, int, int)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc || !pDoc->GetMeasure(nPage, nSystem, 0, nMeasure))
        return;
    // The outline must go before the scroll moves the picture, or the second XOR would miss the
    // first.
    if (m_dwDisplayFlags & QPV_MEASURERECT)
        EraseMeasureHighlight();
    ScrollToLocation(nPage, nSystem, 0, nMeasure, 0, 0, TRUE, nullptr);
    m_nFollowPage = nPage;
    m_nFollowSystem = nSystem;
    m_nFollowPart = 0;
    m_nFollowMeasure = nMeasure;
}
