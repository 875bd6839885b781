// CIrdelDrag and the rubber band CIrdelEditSelect.
#include "display/irdel_drag.h"

// A drag cut short by destruction gives the mouse back, unless another window has taken the
// capture meanwhile.
CIrdelDrag::~CIrdelDrag()
{
    if (m_bCaptured && ::GetCapture() == m_hCaptureWnd)
        ::ReleaseCapture();
}

void CIrdelDrag::SetPenColor(COLORREF crColor) { m_crPen = crColor; }

void CIrdelDrag::BeginDrag(int x, int y, const RECT* pRect, CWnd* pWnd, BOOL bCapture)
{
    m_ptStart = m_ptLast = m_ptCurrent = CPoint(x, y);
    m_rcStart = m_rcLast = m_rcCurrent = pRect ? CRect(*pRect) : CRect();
    // Forgets any earlier clip, so ClipCursorTo has to come after BeginDrag for EndDrag to free
    // the cursor.
    m_rcClip.SetRectEmpty();
    m_bMoved = FALSE;
    m_bMovedAway = FALSE;
    m_hCaptureWnd = CWnd::HandleOf(pWnd);
    m_bCaptured = bCapture && m_hCaptureWnd;
    if (m_bCaptured)
        ::SetCapture(m_hCaptureWnd);
    m_bDragging = TRUE;
}

void CIrdelDrag::DragTo(int x, int y)
{
    MoveTo(x, y);
    Commit();
}

POINT* CIrdelDrag::EndDrag(POINT* pPoint)
{
    if (m_bCaptured) {
        if (::GetCapture() == m_hCaptureWnd)
            ::ReleaseCapture();
        m_bCaptured = FALSE;
    }
    // A non-empty m_rcClip records that this drag confined the cursor; without the test a clip set
    // elsewhere would be undone.
    if (!m_rcClip.IsRectEmpty()) {
        ::ClipCursor(nullptr);
        m_rcClip.SetRectEmpty();
    }
    // A drag from (10,10) to (30,10) and back has moved but has not moved away.
    m_bMovedAway = m_bMoved && m_ptCurrent != m_ptStart;
    m_bDragging = FALSE;
    if (pPoint)
        *pPoint = m_ptCurrent;
    return pPoint;
}

void CIrdelDrag::ClipCursorTo(const RECT* pRect)
{
    ::ClipCursor(pRect);
    m_rcClip = pRect ? CRect(*pRect) : CRect();
    // The cursor moves into the new confines at once.
    POINT pt;
    ::GetCursorPos(&pt);
    ::SetCursorPos(pt.x, pt.y);
}

// The offset counts from the last committed point, so repeated calls without Commit do not add up:
// with the last point (10,10) and rectangle 0,0,5,5, moving to (13,10) gives 3,0,8,5 however often
// it is called.
void CIrdelDrag::MoveTo(int x, int y)
{
    m_ptCurrent = CPoint(x, y);
    m_rcCurrent = m_rcLast;
    m_rcCurrent.OffsetRect(x - m_ptLast.x, y - m_ptLast.y);
}

void CIrdelDrag::Commit()
{
    m_ptLast = m_ptCurrent;
    m_rcLast = m_rcCurrent;
}

// ---------------------------------------------------------------------------

void CIrdelEditSelect::MoveTo(int x, int y)
{
    m_ptCurrent = CPoint(x, y);
    m_rcCurrent = m_rcLast;
    // The rectangle is not normalized: dragging left or up of the start corner leaves right below
    // left or bottom below top.
    m_rcCurrent.right += x - m_ptLast.x;
    m_rcCurrent.bottom += y - m_ptLast.y;
}

void CIrdelEditSelect::DrawXorRect(CDC* pDC, const RECT* pRect, BOOL bVisible)
{
    // BOOL may hold any non-zero value, so both sides become bool first. A second XOR in the same
    // state would flip the outline the wrong way.
    if (!pDC || !pRect || bool(bVisible) == bool(m_bOutlineVisible))
        return;
    CPen pen(PS_SOLID, 0, m_crPen);
    CPen* pOldPen = pDC->SelectObject(&pen);
    const int nOldRop = pDC->SetROP2(R2_XORPEN);
    const POINT corners[5] = {{pRect->left, pRect->top},
                              {pRect->right, pRect->top},
                              {pRect->right, pRect->bottom},
                              {pRect->left, pRect->bottom},
                              {pRect->left, pRect->top}};
    pDC->Polyline(corners, 5);
    pDC->SetROP2(nOldRop);
    // The pen is a local and must be out of the DC before it is destroyed.
    pDC->SelectObject(pOldPen);
    m_bOutlineVisible = bVisible;
}

void CIrdelEditSelect::StartRubberBand(CDC* pDC, CWnd* pWnd, int x, int y)
{
    CPoint pt(x, y);
    if (pDC)
        pDC->DPtoLP(&pt);
    m_rcSelect = CRect(pt, pt);
    m_bOutlineVisible = FALSE;
    BeginDrag(pt.x, pt.y, &m_rcSelect, pWnd, TRUE);
    DrawXorRect(pDC, &m_rcCurrent, TRUE);
}

void CIrdelEditSelect::TrackRubberBand(CDC* pDC, int x, int y)
{
    CPoint pt(x, y);
    if (pDC)
        pDC->DPtoLP(&pt);
    MoveTo(pt.x, pt.y);
    // MoveTo leaves m_rcLast alone, so it is still the rectangle on screen; Commit must wait until
    // it has been erased.
    DrawXorRect(pDC, &m_rcLast, FALSE);
    DrawXorRect(pDC, &m_rcCurrent, TRUE);
    m_bMoved = TRUE;
    Commit();
}

void CIrdelEditSelect::EndRubberBand(CDC* pDC)
{
    DrawXorRect(pDC, &m_rcLast, FALSE);
    m_rcCurrent.SetRectEmpty();
}

void CIrdelEditSelect::EndDragAt(CDC*, int, int)
{
    // The rectangle stays as the last move left it.
    EndDrag(nullptr);
}
