/*
 * Keeps a toolbar as a vector of buttons with a command id, a style word and an image number, and
 * lays them out in one row from left to right. SetButtons builds the row, and later calls change
 * single entries by index. OnUpdateCmdUI runs each non-separator button through a CCmdUI and
 * stores the resulting checked and disabled bits, which OnPaint then turns into colours.
 * GetItemRect is the source of positions for painting, and PressButton turns a press into a
 * message to the parent window.
 */
#include "plat/toolbar.h"

#include "plat/frame.h"

IMPLEMENT_DYNAMIC(CToolBar, CWnd)

BEGIN_MESSAGE_MAP(CToolBar, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect, UINT nID)
{
    // Child and visible are the two bits taken from the caller; WS_CHILD is forced even when the
    // caller leaves it out.
    const DWORD style = (dwStyle & (WS_CHILD | WS_VISIBLE)) | WS_CHILD;
    (void)dwCtrlStyle;
    return CWnd::CreateEx(0, plat::FrameOrViewClass(), "", style, CRect(0, 0, 100, GetBarHeight()), pParentWnd,
                          nID);
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage)
{
    m_sizeButton = sizeButton;
    m_sizeImage = sizeImage;
}

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount)
{
    m_buttons.clear();
    int image = 0;
    for (int i = 0; i < nIDCount; ++i) {
        // A null id array gives a row made of nIDCount separators.
        const UINT id = lpIDArray ? lpIDArray[i] : ID_SEPARATOR;
        // For a separator the third field holds its width, here 8 pixels, instead of an image
        // number. Separators use up no image, so the ids 10, separator, 11 get images 0 and 1 for
        // the two buttons.
        if (id == ID_SEPARATOR)
            m_buttons.push_back({ID_SEPARATOR, TBBS_SEPARATOR, 8});
        else
            m_buttons.push_back({id, TBBS_BUTTON, image++});
    }
    return TRUE;
}

void CToolBar::SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    // The pressed and disabled states stay with the button.
    const UINT state = m_buttons[size_t(nIndex)].nStyle & (TBBS_CHECKED | TBBS_DISABLED);
    // The checked and disabled bits in the passed style are dropped in favour of the stored ones,
    // so this call cannot press or grey a button; SetButtonStyle can.
    m_buttons[size_t(nIndex)] = {nID, (nStyle & ~(TBBS_CHECKED | TBBS_DISABLED)) | state, iImage};
    if (m_hWnd)
        Invalidate();
}

void CToolBar::GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const
{
    if (nIndex < 0 || nIndex >= GetCount()) {
        nID = 0, nStyle = 0, iImage = 0;
        return;
    }
    const Button& b = m_buttons[size_t(nIndex)];
    nID = b.nID, nStyle = b.nStyle, iImage = b.iImage;
}

UINT CToolBar::GetButtonStyle(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_buttons[size_t(nIndex)].nStyle : 0;
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle)
{
    // An unchanged style returns before Invalidate, so the repeated updates from OnUpdateCmdUI
    // cause no repaint while nothing changes.
    if (nIndex < 0 || nIndex >= GetCount() || m_buttons[size_t(nIndex)].nStyle == nStyle)
        return;
    m_buttons[size_t(nIndex)].nStyle = nStyle;
    if (m_hWnd)
        Invalidate();
}

UINT CToolBar::GetItemID(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_buttons[size_t(nIndex)].nID : 0;
}

// Separators share one id, so looking that id up gives -1 and not the first separator.
int CToolBar::CommandToIndex(UINT nIDFind) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_buttons[size_t(i)].nID == nIDFind && nIDFind != ID_SEPARATOR)
            return i;
    return -1;
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    if (!lpRect)
        return;
    *lpRect = RECT{0, 0, 0, 0};
    // The row starts 3 pixels in, and widths add up with no gap. With buttons 24 wide, the button
    // after one button and one 8-pixel separator starts at 3 + 24 + 8 = 35. An index outside the
    // row leaves the rectangle zero.
    int x = 3;
    for (int i = 0; i < GetCount(); ++i) {
        const Button& b = m_buttons[size_t(i)];
        const int w = (b.nStyle & TBBS_SEPARATOR) ? b.iImage : m_sizeButton.cx;
        if (i == nIndex) {
            *lpRect = RECT{x, 3, x + w, 3 + m_sizeButton.cy};
            return;
        }
        x += w;
    }
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    for (int i = 0; i < GetCount(); ++i) {
        Button& b = m_buttons[size_t(i)];
        if (b.nStyle & TBBS_SEPARATOR)
            continue;
        CCmdUI ui;
        ui.m_nID = b.nID;
        ui.m_nIndex = UINT(i);
        // The object starts from the button's present state, so whatever DoUpdate leaves alone is
        // written back as it was.
        ui.m_nCheck = (b.nStyle & TBBS_CHECKED) ? 1 : 0;
        ui.m_bEnabled = (b.nStyle & TBBS_DISABLED) ? FALSE : TRUE;
        ui.DoUpdate(pTarget, bDisableIfNoHndler);
        UINT style = b.nStyle & ~(TBBS_CHECKED | TBBS_DISABLED);
        if (ui.m_nCheck)
            style |= TBBS_CHECKED;
        if (!ui.m_bEnabled)
            style |= TBBS_DISABLED;
        SetButtonStyle(i, style);
    }
}

void CToolBar::PressButton(int nIndex, BOOL bArrow)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    const Button b = m_buttons[size_t(nIndex)];
    if ((b.nStyle & (TBBS_SEPARATOR | TBBS_DISABLED)) || !m_hWnd)
        return;
    HWND hOwner = ::GetParent(m_hWnd);
    // An arrow press on a button without the drop-down style falls through and sends the normal
    // command.
    if (bArrow && (b.nStyle & TBBS_DROPDOWN)) {
        NMTOOLBAR nm{{m_hWnd, UINT_PTR(GetDlgCtrlID()), TBN_DROPDOWN}, int(b.nID)};
        ::SendMessage(hOwner, WM_NOTIFY, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&nm));
        return;
    }
    ::SendMessage(hOwner, WM_COMMAND, MAKEWPARAM(WORD(b.nID), 0), reinterpret_cast<LPARAM>(m_hWnd));
}

void CToolBar::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, RGB(0xEC, 0xEC, 0xEC));
    dc.FillSolidRect(rc.left, rc.bottom - 1, rc.Width(), 1, RGB(0xA0, 0xA0, 0xA0));
    for (int i = 0; i < GetCount(); ++i) {
        const Button& b = m_buttons[size_t(i)];
        CRect r;
        GetItemRect(i, &r);
        if (b.nStyle & TBBS_SEPARATOR) {
            dc.FillSolidRect(r.left + r.Width() / 2, r.top + 2, 1, r.Height() - 4, RGB(0xB0, 0xB0, 0xB0));
            continue;
        }
        const COLORREF face = (b.nStyle & TBBS_CHECKED) ? RGB(0xC0, 0xC8, 0xD8) : RGB(0xF8, 0xF8, 0xF8);
        dc.FillSolidRect(r.left + 1, r.top + 1, r.Width() - 2, r.Height() - 2, face);
        // The image: a mark of the image index, greyed when disabled.
        const COLORREF ink = (b.nStyle & TBBS_DISABLED) ? RGB(0xB0, 0xB0, 0xB0) : RGB(0x30, 0x40, 0x60);
        const int cx = r.left + r.Width() / 2, cy = r.top + r.Height() / 2;
        dc.FillSolidRect(cx - 6, cy - 6, 12, 12, ink);
        // The mark moves with the image number, three to a row. Image 4 is column 1, row 1, so it
        // is drawn at cx - 1, cy - 2.
        dc.FillSolidRect(cx - 4 + (b.iImage % 3) * 3, cy - 4 + (b.iImage / 3) * 2, 2, 2, face);
    }
}
