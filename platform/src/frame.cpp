/*
 * Implements the frame window, which holds one pane and passes work to an active view. A size
 * change runs through OnSize to RecalcLayout, which stretches the pane over the client area.
 * Commands and activation go to the view set by SetActiveView, which the frame points to but does
 * not delete.
 */
#include "plat/frame.h"

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_SIZE()
    ON_WM_ACTIVATE()
END_MESSAGE_MAP()

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCSTR, DWORD dwExStyle, CCreateContext* pContext)
{
    int x = rect.left, y = rect.top;
    int cx = CW_USEDEFAULT, cy = CW_USEDEFAULT;
    // rectDefault has CW_USEDEFAULT on the left and 0 on the right, so a width computed from it
    // would be nonsense; the size then stays CW_USEDEFAULT too.
    if (x != CW_USEDEFAULT) {
        cx = rect.right - rect.left;
        cy = rect.bottom - rect.top;
    }
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, x, y, cx, cy, HandleOf(pParentWnd), nullptr,
                    pContext);
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL) { m_pViewActive = pViewNew; }

void CFrameWnd::RecalcLayout(BOOL)
{
    CWnd* pPane = GetDlgItem(int(AFX_IDW_PANE_FIRST));
    if (!pPane)
        return;
    CRect rc;
    GetClientRect(&rc);
    pPane->SetWindowPos(nullptr, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The view gets the command first; the frame's own map is tried only when the view declines.
    if (m_pViewActive && m_pViewActive->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = plat::FrameOrViewClass();
    return cs.lpszClass != nullptr;
}

// The object deletes itself with its window, so a frame must be allocated with new and not touched
// after destruction.
void CFrameWnd::PostNcDestroy() { delete this; }

void CFrameWnd::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // A minimized frame has no useful client area, so the pane keeps its size.
    if (nType != SIZE_MINIMIZED)
        RecalcLayout();
}

void CFrameWnd::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CWnd::OnActivate(nState, pWndOther, bMinimized);
    if (m_pViewActive)
        m_pViewActive->OnActivateFrame(nState, this);
}
