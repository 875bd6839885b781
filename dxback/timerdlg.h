// The back-end's hidden timer dialog: every 5 ms it plays the sounds that
// were asked for with a delay. It is never shown; it lives on the thread that
// initialised the library, whose message loop runs its timer.
#pragma once

#include "plat/wnd.h"

namespace sdx {

inline constexpr UINT_PTR kTimerId = 2;
inline constexpr UINT kTimerMs = 5;

class CSdxTimerDlg : public CWnd {
public:
    using CWnd::Create;
    // Modeless, the desktop as parent, hidden.
    BOOL Create();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()
};

} // namespace sdx
