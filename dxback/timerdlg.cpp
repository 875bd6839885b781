#include "dxback/timerdlg.h"

#include "dxback/sondixapp.h"

namespace sdx {

BEGIN_MESSAGE_MAP(CSdxTimerDlg, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL CSdxTimerDlg::Create()
{
    // The size of the dialog template it stands for; its OK and Cancel
    // buttons are never seen.
    return CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 187, 93,
                    GetDesktopWindow(), nullptr);
}

int CSdxTimerDlg::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    SetTimer(kTimerId, kTimerMs);
    return 0;
}

void CSdxTimerDlg::OnDestroy()
{
    KillTimer(kTimerId);
    CWnd::OnDestroy();
}

void CSdxTimerDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kTimerId)
        App().OnTimer();
    else
        CWnd::OnTimer(nIDEvent);
}

} // namespace sdx
