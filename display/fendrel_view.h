// CFendrelView: the scrolling view under every score view.
//
// It maps the document's dots to the screen isotropically with a zoom
// percent, taking the screen as 72 pixels per inch, and does its own
// scrolling: scroll-bar ranges and positions are shifted right until they fit
// 15 bits, and when the content is too large for 16-bit device coordinates
// (large mode) the scroll offset is not put into the DC; the derived view
// subtracts the scroll origin (m_ptScrollOrigin, in dots) from its own
// coordinates instead. Content smaller than the window is aligned by flags.
//
// Conversions truncate toward zero:
//   device = trunc(dots * zoom / 100) * 72 / resolution   (DotsToDevice)
//   dots   = trunc(device * 100 / zoom) * resolution / 72 (DeviceToDots)
//
// User-interface thread only.
#pragma once

#include "plat/document.h"
#include "plat/wnd.h"

// Alignment flags of SetScrollSizes, for content smaller than the client
// area; neither flag of an axis centres it.
inline constexpr int FENDREL_ALIGN_LEFT = 0x1;
inline constexpr int FENDREL_ALIGN_RIGHT = 0x2;
inline constexpr int FENDREL_ALIGN_TOP = 0x100;
inline constexpr int FENDREL_ALIGN_BOTTOM = 0x200;

class CFendrelView : public CView {
    DECLARE_DYNAMIC(CFendrelView)
public:
    CFendrelView();
    ~CFendrelView() override;

    // The class library's view operations.
    // The stored map mode (unless -1), then the print or the screen mapping.
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo = nullptr) override;
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnDraw(CDC* pDC) override = 0;

    // Its own, in this order.
    // Called in large mode before a bar position is set, with the position
    // unshifted; may change *pBarPos. Empty here.
    virtual void OnAdjustScrollPos(int nBar, int nPos, int* pBarPos);
    // A scroll command for bar 0 (horizontal) or 1 (vertical).
    virtual void ScrollByCode(int nBar, int nCode, int nThumb);
    // Moves the contents by (dx, dy) device units.
    virtual void ScrollContents(int dx, int dy);
    // After a bar position changed: the device rectangles reachable without
    // leaving 16-bit coordinates, now and before. Empty here.
    virtual void OnScrollPosChanged(int nNewLeft, int nNewTop, int nNewRight, int nNewBottom, int nOldLeft,
                                    int nOldTop, int nOldRight, int nOldBottom);
    virtual BOOL HasVertScrollBar();
    virtual BOOL HasHorzScrollBar();
    // Sets the content's size (dots), page and line steps (dots; NULL or 0:
    // a tenth of the total, of the page), alignment and dots per inch (0: 72).
    // FALSE when the totals had to be limited to 0x7FFF0000 device units.
    virtual BOOL SetScrollSizes(int nMapMode, int nTotalWidth, int nTotalHeight, const SIZE* pPage, const SIZE* pLine,
                                int nAlignFlags, int nResolution);
    // A new zoom percent (ignored without a window or when not positive),
    // keeping the scrolled place; answers the previous zoom.
    virtual int SetZoom(int* pZoom);
    // Shows the bars the content needs and sets their ranges.
    virtual void UpdateBars();

    int DotsToDevice(int nDots) const;
    int DeviceToDots(int nDevice) const;
    // Each bar position shifted left by its shift.
    CPoint GetDeviceScrollPosition() const;
    void ScrollToDevicePosition(int x, int y, BOOL bUpdate);
    // The client size with the shown bars given back, and the bars' sizes;
    // FALSE when the client is not larger than the bars.
    BOOL GetTrueClientSize(CSize& size, CSize& sizeSb);
    void MeasureScreen();
    void RecalcClientMetrics();

    int GetZoom() const { return m_nZoom; }
    BOOL IsLargeMode() const { return m_bLarge; }

protected:
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);

    // The screen's size and density from pDC.
    void MeasureScreenOn(CDC* pDC);
    void PreparePrintDC(CDC* pDC, CPrintInfo* pInfo);
    void PrepareScreenDC(CDC* pDC);
    void ScrollBarBy(int nBar, int dx, int dy, BOOL bRedraw);
    void SetBarPos(int nBar, int nPos, BOOL bRedraw);
    CRect GetReachableRect(int xBarPos, int yBarPos) const;
    BOOL DoMouseWheel(UINT nFlags, short zDelta, CPoint pt);

    // In large mode the scroll position in dots, else 0.
    CPoint m_ptScrollOrigin;
    int m_nScreenWidthMM = 0;
    int m_nScreenHeightMM = 0;
    int m_nScreenWidthPx = 0;
    int m_nScreenHeightPx = 0;
    int m_nViewportPxPerCmX = 1;
    int m_nViewportPxPerCmY = 1;
    int m_nWindowPxPerCmX = 1;
    int m_nWindowPxPerCmY = 1;
    int m_nZoom = 100;
    int m_nLogInchX = 1;
    int m_nLogInchY = 1;
    // Dots per inch of the document.
    int m_nResolution = 1;
    // -1: the DC's mode is left alone.
    int m_nMapMode = 0;
    // The largest scroll position of each axis, device units.
    int m_nScrollRangeX = 0;
    int m_nScrollRangeY = 0;
    BOOL m_bLarge = FALSE;
    // Device units at the current zoom.
    CSize m_sizeTotal{1, 1};
    CSize m_sizePage{1, 1};
    CSize m_sizeLine{1, 1};
    // Right shift of each bar's range and position.
    int m_nShiftX = 0;
    int m_nShiftY = 0;
    BOOL m_bUpdating = FALSE;
    int m_nAlignFlags = 0;
    CPoint m_ptAlignOffset;
    CRect m_rcClient;
    int m_cxBorder = 0;
    int m_cyBorder = 0;
    int m_cxVScroll = 0;
    int m_cyHScroll = 0;
    // The four above in dots.
    CRect m_rcClientDots;
    int m_cxBorderDots = 0;
    int m_cyBorderDots = 0;
    int m_cxVScrollDots = 0;
    int m_cyHScrollDots = 0;
    BOOL m_bHorzBar = FALSE;
    BOOL m_bVertBar = FALSE;
    // The positions last set through SetBarPos.
    CPoint m_ptLastBarPos;

    DECLARE_MESSAGE_MAP()

private:
    // Device length of nDots with the densities of one axis; the test totals
    // of SetScrollSizes need the overflow seen, so it is 64-bit.
    LONGLONG DeviceLength(LONGLONG nDots, int nViewportPxPerCm, int nWindowPxPerCm) const;
};
