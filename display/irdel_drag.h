// Drag tracking: CIrdelDrag follows a point (and a rectangle moved with it)
// from a button press to its release, with the mouse captured and the cursor
// optionally confined; CIrdelEditSelect grows a rubber-band rectangle from its
// start corner and draws its outline in XOR. Points are those the caller
// gives (the rubber band turns device points into logical ones first).
//
// User-interface thread only.
#pragma once

#include "plat/wnd.h"

class CIrdelDrag {
public:
    CIrdelDrag() = default;
    CIrdelDrag(const CIrdelDrag&) = delete;
    CIrdelDrag& operator=(const CIrdelDrag&) = delete;

    // In slot order.
    virtual void SetPenColor(COLORREF crColor);
    // Every point becomes (x, y), every rectangle *pRect (empty for NULL);
    // the mouse is captured for pWnd with bCapture.
    virtual void BeginDrag(int x, int y, const RECT* pRect, CWnd* pWnd, BOOL bCapture);
    // MoveTo, then Commit.
    virtual void DragTo(int x, int y);
    // Releases the capture and the cursor clip; the drag moved away when it
    // moved and ended elsewhere than it started. *pPoint: the current point.
    virtual POINT* EndDrag(POINT* pPoint);
    // Confines the cursor (screen coordinates; NULL frees it).
    virtual void ClipCursorTo(const RECT* pRect);
    // The current point; the current rectangle follows by the change from
    // the last point.
    virtual void MoveTo(int x, int y);
    // The last point and rectangle become the current ones.
    virtual void Commit();
    virtual ~CIrdelDrag();

    BOOL IsDragging() const { return m_bDragging; }
    BOOL HasMoved() const { return m_bMoved; }
    BOOL HasMovedAway() const { return m_bMovedAway; }
    BOOL IsOutlineVisible() const { return m_bOutlineVisible; }
    COLORREF GetPenColor() const { return m_crPen; }
    const CRect& GetCurrentRect() const { return m_rcCurrent; }
    const CRect& GetLastRect() const { return m_rcLast; }
    const CRect& GetStartRect() const { return m_rcStart; }
    CPoint GetStartPoint() const { return m_ptStart; }
    CPoint GetCurrentPoint() const { return m_ptCurrent; }

protected:
    BOOL m_bDragging = FALSE;
    BOOL m_bMoved = FALSE;
    BOOL m_bMovedAway = FALSE;
    BOOL m_bOutlineVisible = FALSE;
    COLORREF m_crPen = 0;
    CRect m_rcStart;
    CRect m_rcLast;
    CRect m_rcCurrent;
    CPoint m_ptStart;
    CPoint m_ptLast;
    CPoint m_ptCurrent;
    CRect m_rcClip;
    HWND m_hCaptureWnd = nullptr;
    BOOL m_bCaptured = FALSE;
};

class CIrdelEditSelect : public CIrdelDrag {
public:
    // Only the right and bottom edges follow, so the rectangle grows from
    // its start corner.
    void MoveTo(int x, int y) override;

    // The outline of *pRect in XOR with a solid pen of the pen colour
    // (width 0), the DC's mix mode restored; drawn only when bVisible
    // differs from what is showing, so an outline is never left behind.
    void DrawXorRect(CDC* pDC, const RECT* pRect, BOOL bVisible);
    // The device point (x, y) to logical units; a drag from there with the
    // mouse captured for pWnd, its outline shown.
    void StartRubberBand(CDC* pDC, CWnd* pWnd, int x, int y);
    // The rectangle's corner to the device point (x, y): the old outline
    // erased and the new one drawn.
    void TrackRubberBand(CDC* pDC, int x, int y);
    // Erases the outline and empties the current rectangle.
    void EndRubberBand(CDC* pDC);
    // Ends the drag where the button went up (the rectangle as the last
    // move left it).
    void EndDragAt(CDC* pDC, int x, int y);

    const CRect& GetSelectRect() const { return m_rcSelect; }

protected:
    CRect m_rcSelect;
};
