// The class library's control bars (a tool bar and a status bar) and
// keyboard accelerators, headless.
//
// A tool bar is a row of command buttons, each with its id, a style (plain,
// separator, drop-down; pressed), an image number, a tool tip and an enabled
// state that its owner sets, directly or through the commands' update
// handlers (OnUpdateCmdUI, as the class library's idle update would);
// pressing an enabled button sends its owner WM_COMMAND with the id, the
// arrow of a drop-down button WM_NOTIFY with TBN_DROPDOWN. Buttons lie left
// to right at the button size, separators at their own width (8 unless
// given); the bar paints them as plain marks of their image numbers.
// A status bar is a row of panes, each with an id, a style, a width and a
// text. Both are child windows of their owner and keep their state for
// tests to read.
//
// UI thread only.
#pragma once

#include <string>
#include <vector>

#include "plat/wnd.h"

inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
inline constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
// A separator in a tool bar's button list.
inline constexpr UINT ID_SEPARATOR = 0;

inline constexpr DWORD CBRS_TOP = 0x2000;
inline constexpr DWORD CBRS_BOTTOM = 0x8000;
inline constexpr DWORD CBRS_TOOLTIPS = 0x0010;
inline constexpr DWORD CBRS_FLYBY = 0x0800;

// Button styles and states, the tool bar's own styles, and the drop-down
// notification.
inline constexpr UINT TBBS_BUTTON = 0x00;
inline constexpr UINT TBBS_SEPARATOR = 0x01;
inline constexpr UINT TBBS_CHECKBOX = 0x02;
inline constexpr UINT TBBS_DROPDOWN = 0x08;
inline constexpr UINT TBBS_CHECKED = 0x0100;
inline constexpr UINT TBBS_DISABLED = 0x0400;
inline constexpr DWORD TBSTYLE_FLAT = 0x0800;
inline constexpr DWORD TBSTYLE_EX_DRAWDDARROWS = 0x1;
inline constexpr UINT TBN_DROPDOWN = UINT(-710);

struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
// The notification of a drop-down arrow: the button's command.
struct NMTOOLBAR {
    NMHDR hdr;
    int iItem;
};

inline constexpr UINT SBPS_NORMAL = 0x0000;
inline constexpr UINT SBPS_NOBORDERS = 0x0100;
inline constexpr UINT SBPS_STRETCH = 0x0800;

class CFrameWnd;

class CToolBar : public CWnd {
public:
    using CWnd::Create;
    // A bar along the top of pParentWnd.
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR);
    // The same with the bar's own styles (TBSTYLE_FLAT); borders are not kept.
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                  CRect rcBorders = CRect(0, 0, 0, 0), UINT nID = AFX_IDW_TOOLBAR);
    // The buttons in order; ID_SEPARATOR between groups. Every button starts
    // enabled.
    BOOL SetButtons(const UINT* lpIDArray, int nIDCount);
    // Button images of this size (pixels); the bar is 6 pixels higher.
    void SetSizes(SIZE sizeButton, SIZE sizeImage);
    void SetButtonTip(UINT nID, LPCSTR lpszTip);
    CString GetButtonTip(UINT nID) const;
    int GetCount() const { return int(m_buttons.size()); }
    UINT GetItemID(int nIndex) const;
    void EnableButton(UINT nID, BOOL bEnable);
    BOOL IsButtonEnabled(UINT nID) const;
    // The bar's height.
    int GetHeight() const { return m_sizeButton.cy + 6; }
    // A click on button nID: the owner gets WM_COMMAND when it is enabled
    // (TRUE), else nothing happens (FALSE).
    BOOL PressButton(UINT nID);

    // Buttons by index. The command, style and image of a button (the
    // pressed and disabled states stay with it).
    void SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage);
    void GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const;
    // The style with TBBS_CHECKED and TBBS_DISABLED for the states.
    UINT GetButtonStyle(int nIndex) const;
    void SetButtonStyle(int nIndex, UINT nStyle);
    int CommandToIndex(UINT nIDFind) const;
    // The button's rectangle in the bar's client coordinates.
    void GetItemRect(int nIndex, LPRECT lpRect) const;
    void SetExtendedStyle(DWORD dwExStyle) { m_dwExStyle = dwExStyle; }
    DWORD GetExtendedStyle() const { return m_dwExStyle; }
    // Asks pTarget's update handlers (ON_UPDATE_COMMAND_UI) for every
    // button's pressed and enabled state; without a handler and with
    // bDisableIfNoHndler, a command nobody carries out is disabled.
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler);
    // A click on the button at nIndex; on its arrow with bArrow (a drop-down
    // button then notifies its owner instead).
    void ClickButton(int nIndex, BOOL bArrow = FALSE);

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    struct Button {
        UINT nID;
        bool bEnabled = true;
        std::string tip;
        UINT nStyle = TBBS_BUTTON; // without the two states
        bool bChecked = false;
        int iImage = 0;            // a separator's width
    };
    const Button* Find(UINT nID) const;
    std::vector<Button> m_buttons;
    SIZE m_sizeButton{24, 22};
    DWORD m_dwExStyle = 0;
};

class CStatusBar : public CWnd {
public:
    using CWnd::Create;
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
                UINT nID = AFX_IDW_STATUS_BAR);
    // One pane per id, empty, normal style.
    BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
    void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
    void GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const;
    BOOL SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL bUpdate = TRUE);
    CString GetPaneText(int nIndex) const;
    int GetCount() const { return int(m_panes.size()); }

private:
    struct Pane {
        UINT nID = 0;
        UINT nStyle = SBPS_NORMAL;
        int cxWidth = 0;
        std::string text;
    };
    std::vector<Pane> m_panes;
};

// Keyboard accelerators.
PLAT_DECLARE_HANDLE(HACCEL);
inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
using LPACCEL = ACCEL*;

// A table of cAccel entries (at least 1); NULL otherwise.
HACCEL CreateAcceleratorTable(const ACCEL* paccel, int cAccel);
BOOL DestroyAcceleratorTable(HACCEL hAccel);
// A key press that matches an entry of the table (a virtual key with exactly
// its Shift, Ctrl and Alt state) is sent to hWnd as WM_COMMAND with the
// command and code 1; TRUE then.
int TranslateAccelerator(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg);
