// The class library's frame window: the window that holds a view (the child
// with the id AFX_IDW_PANE_FIRST), keeps it filling the client area, and
// routes commands to its active view first.
//
// Control bars, menus and the update handlers of commands are not part of
// this frame yet.
//
// Frames belong to the user-interface thread.
#pragma once

#include "plat/document.h"
#include "plat/wnd.h"

// The child id of the view that a frame lays out over its client area.
inline constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // The platform's default place and size.
    static const CRect rectDefault;

    using CWnd::Create;
    // A frame; with WS_CHILD a child of pParentWnd, else a top-level window
    // that pParentWnd owns. pContext reaches OnCreate as lpCreateParams.
    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
                const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr, LPCSTR lpszMenuName = nullptr,
                DWORD dwExStyle = 0, CCreateContext* pContext = nullptr);

    // The view that commands go to first; NULL when none was set.
    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);

    // Moves the pane (child AFX_IDW_PANE_FIRST) over the whole client area.
    virtual void RecalcLayout(BOOL bNotify = TRUE);

    // The active view (and through it its document), then the frame itself.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // A frame belongs to its window: it deletes itself.
    void PostNcDestroy() override;

protected:
    // RecalcLayout.
    afx_msg void OnSize(UINT nType, int cx, int cy);
    // Tells the active view (OnActivateFrame).
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);

    CView* m_pViewActive = nullptr;

    DECLARE_MESSAGE_MAP()
};
