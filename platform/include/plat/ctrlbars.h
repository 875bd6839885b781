// The class library's control bars (a tool bar and a status bar) and
// keyboard accelerators, headless.
//
// A tool bar is a row of command buttons, each with its id, a tool tip and
// an enabled state that its owner sets (as the class library's idle update
// would); pressing an enabled button sends its owner WM_COMMAND with the id.
// A status bar is a row of panes, each with an id, a style, a width and a
// text. Both are child windows of their owner and keep their state for
// tests to read; nothing is drawn.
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

inline constexpr UINT SBPS_NORMAL = 0x0000;
inline constexpr UINT SBPS_NOBORDERS = 0x0100;
inline constexpr UINT SBPS_STRETCH = 0x0800;

class CToolBar : public CWnd {
public:
    // A bar along the top of pParentWnd.
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR);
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

private:
    struct Button {
        UINT nID;
        bool bEnabled = true;
        std::string tip;
    };
    const Button* Find(UINT nID) const;
    std::vector<Button> m_buttons;
    SIZE m_sizeButton{24, 22};
};

class CStatusBar : public CWnd {
public:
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
