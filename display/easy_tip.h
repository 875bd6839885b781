// CEasyTip: a small tool-tip window, a hidden child of a view that shows one
// line of text on light yellow in a thin black frame.
//
// User-interface thread only.
#pragma once

#include "plat/wnd.h"

class CEasyTip : public CWnd {
    DECLARE_DYNAMIC(CEasyTip)
public:
    CEasyTip();
    using CWnd::Create;

    // A hidden child window of pParent with the id, no size yet.
    BOOL Create(CWnd* pParent, UINT nID);
    // The text (CP932); the window takes its extent + 6 in each direction
    // where it is.
    void SetText(LPCSTR lpszText);
    const CString& GetText() const { return m_strText; }
    // To (x, y) in the parent's client coordinates, keeping the size; with
    // bClamp x is lowered so that the tip ends within the parent's width
    // (not below 0).
    void MoveTip(int x, int y, BOOL bClamp);

protected:
    afx_msg void OnPaint();

    CFont m_font;
    CString m_strText;

    DECLARE_MESSAGE_MAP()
};
