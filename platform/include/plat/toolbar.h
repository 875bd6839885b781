// The class library's tool bar: a row of buttons at the top of a frame.
// Each button has a command, a style and an image index; OnUpdateCmdUI asks
// the command's update handler (ON_UPDATE_COMMAND_UI) of a target for its
// pressed and enabled state. Buttons are laid out left to right at the
// button size, separators at their own width (8 unless given).
//
// A press of a button (PressButton, what a click does) sends WM_COMMAND with
// its id to the owner; the arrow of a drop-down button sends the owner
// WM_NOTIFY TBN_DROPDOWN instead.
//
// Tool bars belong to the user-interface thread.
#pragma once

#include <vector>

#include "plat/wnd.h"

class CFrameWnd;

inline constexpr UINT TBBS_BUTTON = 0x00;
inline constexpr UINT TBBS_SEPARATOR = 0x01;
inline constexpr UINT TBBS_CHECKBOX = 0x02;
inline constexpr UINT TBBS_DROPDOWN = 0x08;
inline constexpr UINT TBBS_CHECKED = 0x0100;
inline constexpr UINT TBBS_DISABLED = 0x0400;
inline constexpr UINT TBSTYLE_FLAT = 0x0800;
inline constexpr UINT TBSTYLE_TOOLTIPS = 0x0100;
inline constexpr DWORD TBSTYLE_EX_DRAWDDARROWS = 0x1;
inline constexpr DWORD CBRS_ALIGN_TOP = 0x1000;
inline constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
inline constexpr DWORD CBRS_TOOLTIPS = 0x0010;
inline constexpr DWORD CBRS_FLYBY = 0x0020;
inline constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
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

class CToolBar : public CWnd {
    DECLARE_DYNAMIC(CToolBar)
public:
    CToolBar() = default;

    // A child bar of pParentWnd with the id nID.
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect rcBorders = CRect(0, 0, 0, 0),
                  UINT nID = AFX_IDW_TOOLBAR);
    void SetSizes(SIZE sizeButton, SIZE sizeImage);
    SIZE GetButtonSize() const { return m_sizeButton; }
    SIZE GetImageSize() const { return m_sizeImage; }
    // ids: commands, ID_SEPARATOR (0) for separators; images count up.
    BOOL SetButtons(const UINT* lpIDArray, int nIDCount);
    void SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage);
    void GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const;
    UINT GetButtonStyle(int nIndex) const;
    void SetButtonStyle(int nIndex, UINT nStyle);
    UINT GetItemID(int nIndex) const;
    int CommandToIndex(UINT nIDFind) const;
    int GetCount() const { return int(m_buttons.size()); }
    // The button's rectangle in the bar's client coordinates.
    void GetItemRect(int nIndex, LPRECT lpRect) const;
    void SetExtendedStyle(DWORD dwExStyle) { m_dwExStyle = dwExStyle; }
    DWORD GetExtendedStyle() const { return m_dwExStyle; }
    // The height the bar takes at the top of its frame.
    int GetBarHeight() const { return m_sizeButton.cy + 6; }

    // Asks pTarget's update handlers for every button's state.
    virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler);
    // A click on the button (on its arrow: bArrow).
    void PressButton(int nIndex, BOOL bArrow = FALSE);

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    struct Button {
        UINT nID;
        UINT nStyle;
        int iImage;
    };
    std::vector<Button> m_buttons;
    SIZE m_sizeButton{23, 22};
    SIZE m_sizeImage{16, 15};
    DWORD m_dwExStyle = 0;
};

inline constexpr UINT ID_SEPARATOR = 0;
