// The frame inside the control window: the tool bar above the score view,
// command routing to the control, the buttons' states every 200 ms and the
// cursor menu; the about box and the property page.
#pragma once

#include "plat/frame.h"
#include "plat/olectl.h"
#include "plat/ctrlbars.h"

inline constexpr UINT_PTR VIRLAN_FRAME_TIMER = 3;
inline constexpr UINT kVirlanFrameUpdateMs = 200;
inline constexpr int VIRLAN_CURSOR_BUTTON = 9;

class CVirlanToolBar : public CToolBar {};

class CVirlanFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CVirlanFrame)
public:
    CVirlanFrame();
    ~CVirlanFrame() override;

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void RecalcLayout(BOOL bNotify = TRUE) override;
    CVirlanToolBar* GetToolBar() const { return m_pToolBar; }

    CVirlanToolBar* m_pToolBar;
    UINT_PTR m_nTimer = 0;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnNotify(WPARAM wParam, LPARAM lParam);
    // TBN_DROPDOWN of the tool bar: the cursor menu under the button.
    void OnToolBarDropDown(const NMTOOLBAR* pNotify);
    DECLARE_MESSAGE_MAP()
};

class CVirlanPropPage : public COlePropertyPage {
public:
    CVirlanPropPage() : COlePropertyPage(200, 200) {}
    void DoDataExchange(void* pDX) override;
    CLSID GetClassID() const override;
    static LPCSTR Caption();

    class CVirlanPropPageFactory : public COleObjectFactory {
    public:
        CVirlanPropPageFactory();
        BOOL UpdateRegistry(BOOL bRegister) override;
    };
    static CVirlanPropPageFactory factory;
};

namespace virlan {
// The about box's texts (dialog resource 1); AboutBox shows them as a
// message box, which the layer records.
LPCSTR AboutText();
} // namespace virlan
