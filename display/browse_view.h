// CQoBrowseView: the score view handled with the mouse, in four cursor
// modes: browse (page objects' links open in the web browser, with a tool
// tip), hand (drag the score), magnifier (click to zoom in, with Ctrl out;
// drag a rectangle to zoom into it) and player (click to play from a point;
// the play view carries it out). The right button opens a menu of the modes
// and, in magnifier mode, three zoom commands; Space steps through the modes.
//
// The virtual operations come after CQuelmoView's, in this order.
//
// User-interface thread only.
#pragma once

#include <memory>

#include "display/easy_tip.h"
#include "display/irdel_drag.h"
#include "display/quelmo_view.h"

// Popup menu commands.
inline constexpr UINT ID_QOBROWSE_BROWSE = 33001;
inline constexpr UINT ID_QOBROWSE_HAND = 33002;
inline constexpr UINT ID_QOBROWSE_MAGNIFIER = 33003;
inline constexpr UINT ID_QOBROWSE_PLAYER = 33004;
inline constexpr UINT ID_QOBROWSE_ZOOM100 = 33005;
inline constexpr UINT ID_QOBROWSE_FITPAGE = 33006;
inline constexpr UINT ID_QOBROWSE_FITWIDTH = 33007;

// The tool tip's child id and timer.
inline constexpr UINT QOBROWSE_TIP_ID = 2200;
inline constexpr UINT_PTR QOBROWSE_TIP_TIMER = 1;

class CQoBrowseView : public CQuelmoView {
    DECLARE_DYNCREATE(CQoBrowseView)
public:
    enum CursorMode { MODE_BROWSE = 1, MODE_HAND = 2, MODE_MAGNIFIER = 3, MODE_PLAYER = 4 };
    static constexpr int kCursors = 10;
    // The tip shows after the pointer rested this long on a link.
    static constexpr DWORD kTipDelay = 500;

    CQoBrowseView();
    ~CQoBrowseView() override;

    // ---- Its own, after CQuelmoView's ----------------------------------------
    // The cursor of the mode: browse: the pointing hand over a link, else the
    // arrow; hand: open or grabbing; magnifier: plus, minus while Ctrl is
    // held; player (when it can play): play, stop while playing.
    virtual BOOL UpdateCursor();
    // Nothing asks it: 0.
    virtual int ReservedModeQuery();
    // Cursor 0..9 (NULL before WM_CREATE and for another index).
    virtual HCURSOR GetModeCursor(int nIndex);
    // Commands, keys and clicks of the modes act only while enabled.
    virtual void EnableMouseModes(BOOL bEnable);
    virtual void SetCursorMode(int nMode);
    // The play view answers these; FALSE here.
    virtual BOOL CanPlay();
    virtual BOOL IsPlaying();
    // A click in player mode at a client point; empty here.
    virtual void PlayFromPoint(int x, int y);

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // ---- Non-virtual ---------------------------------------------------------
    int GetCursorMode() const { return m_nCursorMode; }
    BOOL AreMouseModesEnabled() const { return m_bMouseModes; }
    BOOL IsHandDragging() const { return m_bHandDragging; }
    BOOL IsMagnifierBandActive() const { return m_bMagnifierBand; }
    BOOL IsLinkPressed() const { return m_bLinkPressed; }
    CEasyTip* GetTip() const { return m_pTip.get(); }
    CIrdelEditSelect* GetRubberBand() const { return m_pRubberBand.get(); }

    // The link of the page object under the cursor: FALSE without one (or
    // with an empty link). A tip with the link is made the first time, and
    // its timer started.
    BOOL HitTestLink(int* pLinkType, CString* pLink);
    // Opens the link under the cursor when it is a web address; a browser
    // that cannot be started is told in a message box.
    void OpenLink();
    // Zooms so that the client point (x, y) stays where it is.
    void ZoomAtPoint(int nZoom, int x, int y);
    // Zooms and scrolls so that the logical point (left, top) comes to the
    // window's top-left corner.
    void ZoomToRect(CDC* pDC, int nZoom, int left, int top);
    // The page under the cursor fitted into the window (by its width only
    // with bWidthOnly), scrolled to its top.
    void ZoomToFit(BOOL bWidthOnly);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnTimer(UINT_PTR nIDEvent);

    // A client point to page coordinates; *pPage its page.
    void ClientToPage(CPoint point, POINT* pPage, int* pPageIndex);
    // The cursor's client point.
    CPoint CursorClientPoint() const;
    // The tip and its timer go; the link rectangle is forgotten.
    void DropTip();
    // The magnifier's button-up at a client point.
    void EndMagnifier(CPoint point);

    HCURSOR m_hCursors[kCursors] = {};
    BOOL m_bMouseModes = TRUE;
    int m_nCursorMode = MODE_BROWSE;
    BOOL m_bHandDragging = FALSE;
    CPoint m_ptHandLast;
    std::unique_ptr<CIrdelEditSelect> m_pRubberBand;
    BOOL m_bMagnifierBand = FALSE;
    BOOL m_bLinkPressed = FALSE;
    std::unique_ptr<CEasyTip> m_pTip;
    UINT_PTR m_nTipTimer = 0;
    DWORD m_dwHoverTime = 0;
    // Page rectangle (and its page) of the object whose link the tip shows.
    CRect m_rcLink;
    int m_nLinkPage = -1;

    DECLARE_MESSAGE_MAP()
};
