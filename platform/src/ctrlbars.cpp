/*
 * Implements a toolbar, a status bar and keyboard accelerator tables. Toolbar buttons live in
 * m_buttons, where check and enable state are kept apart from the style and joined to it when a
 * style is asked for; OnUpdateCmdUI refreshes them through CCmdUI, and clicks are sent to the
 * parent as commands. The status bar keeps its panes in an indexed list. Accelerator tables live
 * in a process-wide map, and a matching key press also ends in a WM_COMMAND message.
 */
#include "plat/ctrlbars.h"

#include <map>
#include <memory>

#include "plat/frame.h"
#include "plat/input.h"

namespace {

LPCSTR BarClass()
{
    // Windows takes a system colour index plus one as a class brush, which keeps index 0 apart
    // from a null brush.
    return AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1)));
}

// Handles are ids into this table; UI thread only.
std::map<DWORD, std::vector<ACCEL>>& Tables()
{
    static std::map<DWORD, std::vector<ACCEL>> tables;
    return tables;
}
// Starts at 1, which keeps id 0 out of use.
DWORD g_nextAccel = 1;

} // namespace

// ---- CToolBar -------------------------------------------------------------------

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    if (!pParentWnd)
        return FALSE;
    RECT rc{0, 0, 0, 0};
    pParentWnd->GetClientRect(&rc);
    // The CBRS bits are options of the bar, not window styles, so they are masked out before the
    // window is made.
    return CWnd::Create(BarClass(), "", dwStyle & ~(CBRS_TOP | CBRS_BOTTOM | CBRS_TOOLTIPS | CBRS_FLYBY),
                        CRect(0, 0, rc.right, GetHeight()), pParentWnd, nID);
}

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount)
{
    if (nIDCount < 0 || (nIDCount > 0 && !lpIDArray))
        return FALSE;
    m_buttons.clear();
    // Images are numbered over the real buttons, while a separator's image field holds its width
    // of 8: button, separator, button get 0, 8 and 1.
    int image = 0;
    for (int i = 0; i < nIDCount; i++) {
        const UINT id = lpIDArray[i];
        if (id == ID_SEPARATOR)
            m_buttons.push_back(Button{id, true, {}, TBBS_SEPARATOR, false, 8});
        else
            m_buttons.push_back(Button{id, true, {}, TBBS_BUTTON, false, image++});
    }
    return TRUE;
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage)
{
    // Leaves room for a border around the image: a 16 by 15 image makes the button at least 23 by
    // 21, whatever sizeButton says.
    m_sizeButton = SIZE{std::max(sizeButton.cx, sizeImage.cx + 7), std::max(sizeButton.cy, sizeImage.cy + 6)};
}

const CToolBar::Button* CToolBar::Find(UINT nID) const
{
    // Separators share one ID, so a lookup by it would just hit the first of them.
    if (nID == ID_SEPARATOR)
        return nullptr;
    for (const Button& b : m_buttons)
        if (b.nID == nID)
            return &b;
    return nullptr;
}

void CToolBar::SetButtonTip(UINT nID, LPCSTR lpszTip)
{
    // Find is const for the getters' sake. This method is not, so m_buttons is writable here and
    // the cast is allowed.
    if (auto* b = const_cast<Button*>(Find(nID)))
        b->tip = lpszTip ? lpszTip : "";
}

CString CToolBar::GetButtonTip(UINT nID) const
{
    const Button* b = Find(nID);
    return CString(b ? b->tip.c_str() : "");
}

UINT CToolBar::GetItemID(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_buttons[size_t(nIndex)].nID : ID_SEPARATOR;
}

void CToolBar::EnableButton(UINT nID, BOOL bEnable)
{
    if (auto* b = const_cast<Button*>(Find(nID)))
        b->bEnabled = bEnable != FALSE;
}

BOOL CToolBar::IsButtonEnabled(UINT nID) const
{
    const Button* b = Find(nID);
    return b && b->bEnabled;
}

BOOL CToolBar::PressButton(UINT nID)
{
    // Separators and unknown IDs are refused as well, since IsButtonEnabled finds no button for
    // them.
    if (!IsButtonEnabled(nID) || !IsWindowEnabled())
        return FALSE;
    HWND owner = ::GetParent(m_hWnd);
    if (!owner)
        return FALSE;
    ::SendMessage(owner, WM_COMMAND, MAKEWPARAM(WORD(nID), 0), reinterpret_cast<LPARAM>(m_hWnd));
    // SendMessage has returned, so the parent has processed the message; TRUE does not say that a
    // handler was found.
    return TRUE;
}

BEGIN_MESSAGE_MAP(CToolBar, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD, DWORD dwStyle, CRect, UINT nID)
{
    // The extended control style and the border rectangle are not used.
    return Create(pParentWnd, dwStyle, nID);
}

void CToolBar::SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    Button& b = m_buttons[size_t(nIndex)];
    b.nID = nID;
    // Check and disable state live in bChecked and bEnabled, so their bits stay out of nStyle and
    // the button's present state survives this call.
    b.nStyle = nStyle & ~(TBBS_CHECKED | TBBS_DISABLED);
    b.iImage = iImage;
    if (m_hWnd)
        Invalidate();
}

void CToolBar::GetButtonInfo(int nIndex, UINT& nID, UINT& nStyle, int& iImage) const
{
    // The outputs are set even for a bad index, so the caller never reads uninitialized variables.
    if (nIndex < 0 || nIndex >= GetCount()) {
        nID = 0, nStyle = 0, iImage = 0;
        return;
    }
    const Button& b = m_buttons[size_t(nIndex)];
    nID = b.nID, nStyle = GetButtonStyle(nIndex), iImage = b.iImage;
}

UINT CToolBar::GetButtonStyle(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return 0;
    const Button& b = m_buttons[size_t(nIndex)];
    return b.nStyle | (b.bChecked ? TBBS_CHECKED : 0) | (b.bEnabled ? 0 : TBBS_DISABLED);
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle)
{
    // Returning on an unchanged style avoids a repaint each time OnUpdateCmdUI passes over the
    // buttons.
    if (nIndex < 0 || nIndex >= GetCount() || GetButtonStyle(nIndex) == nStyle)
        return;
    Button& b = m_buttons[size_t(nIndex)];
    // Splits the style into the fields that GetButtonStyle joins again.
    b.nStyle = nStyle & ~(TBBS_CHECKED | TBBS_DISABLED);
    b.bChecked = (nStyle & TBBS_CHECKED) != 0;
    b.bEnabled = (nStyle & TBBS_DISABLED) == 0;
    if (m_hWnd)
        Invalidate();
}

int CToolBar::CommandToIndex(UINT nIDFind) const
{
    for (int i = 0; nIDFind != ID_SEPARATOR && i < GetCount(); ++i)
        if (m_buttons[size_t(i)].nID == nIDFind)
            return i;
    return -1;
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const
{
    if (!lpRect)
        return;
    *lpRect = RECT{0, 0, 0, 0};
    // Items run left to right from a margin of 3. With buttons 23 wide around a separator of 8,
    // they start at 3, 26 and 34; an index that matches none leaves the rectangle empty.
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
        const Button& b = m_buttons[size_t(i)];
        if (b.nStyle & TBBS_SEPARATOR)
            continue;
        CCmdUI ui;
        ui.m_nID = b.nID;
        ui.m_nIndex = UINT(i);
        // The item starts with the button's present state, so a handler that sets one property
        // leaves the other as it was.
        ui.m_nCheck = b.bChecked ? 1 : 0;
        ui.m_bEnabled = b.bEnabled;
        ui.DoUpdate(pTarget, bDisableIfNoHndler);
        // Any nonzero check value shows as checked.
        SetButtonStyle(i, b.nStyle | (ui.m_nCheck ? TBBS_CHECKED : 0) | (ui.m_bEnabled ? 0 : TBBS_DISABLED));
    }
}

void CToolBar::ClickButton(int nIndex, BOOL bArrow)
{
    if (nIndex < 0 || nIndex >= GetCount() || !m_hWnd)
        return;
    const Button b = m_buttons[size_t(nIndex)];
    if ((b.nStyle & TBBS_SEPARATOR) || !b.bEnabled)
        return;
    // The arrow of a drop-down button notifies the parent instead of sending the command; an arrow
    // click on another button counts as a plain click. nm can live on the stack because
    // SendMessage waits for the parent.
    if (bArrow && (b.nStyle & TBBS_DROPDOWN)) {
        NMTOOLBAR nm{{m_hWnd, UINT_PTR(GetDlgCtrlID()), TBN_DROPDOWN}, int(b.nID)};
        ::SendMessage(::GetParent(m_hWnd), WM_NOTIFY, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&nm));
        return;
    }
    PressButton(b.nID);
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
        // The dot's place comes from the index, three columns to a row: image 5 puts it at cx + 2,
        // cy - 2.
        dc.FillSolidRect(cx - 4 + (b.iImage % 3) * 3, cy - 4 + (b.iImage / 3) * 2, 2, 2, face);
    }
}

// ---- CStatusBar -------------------------------------------------------------------

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    if (!pParentWnd)
        return FALSE;
    RECT rc{0, 0, 0, 0};
    pParentWnd->GetClientRect(&rc);
    // The bar is one menu line high and lies along the bottom edge: a height of 20 in a client
    // area of 300 covers 280 to 300.
    const int cy = GetSystemMetrics(SM_CYMENU);
    return CWnd::Create(BarClass(), "", dwStyle & ~(CBRS_TOP | CBRS_BOTTOM), CRect(0, rc.bottom - cy, rc.right, rc.bottom),
                        pParentWnd, nID);
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    if (nIDCount < 0 || (nIDCount > 0 && !lpIDArray))
        return FALSE;
    // assign replaces the old panes entirely, so text, style and width set earlier are lost.
    m_panes.assign(size_t(nIDCount), Pane{});
    for (int i = 0; i < nIDCount; i++)
        m_panes[size_t(i)].nID = lpIDArray[i];
    return TRUE;
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    Pane& p = m_panes[size_t(nIndex)];
    p.nID = nID;
    p.nStyle = nStyle;
    p.cxWidth = cxWidth;
}

void CStatusBar::GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const
{
    if (nIndex < 0 || nIndex >= GetCount()) {
        nID = 0;
        nStyle = 0;
        cxWidth = 0;
        return;
    }
    const Pane& p = m_panes[size_t(nIndex)];
    nID = p.nID;
    nStyle = p.nStyle;
    cxWidth = p.cxWidth;
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCSTR lpszNewText, BOOL bUpdate)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return FALSE;
    m_panes[size_t(nIndex)].text = lpszNewText ? lpszNewText : "";
    // Without bUpdate the text is stored but no repaint is requested, so a caller can set several
    // panes and repaint once.
    if (bUpdate && m_hWnd)
        Invalidate();
    return TRUE;
}

CString CStatusBar::GetPaneText(int nIndex) const
{
    return CString(nIndex >= 0 && nIndex < GetCount() ? m_panes[size_t(nIndex)].text.c_str() : "");
}

// ---- accelerators -------------------------------------------------------------------

HACCEL CreateAcceleratorTable(const ACCEL* paccel, int cAccel)
{
    if (!paccel || cAccel < 1)
        return nullptr;
    const DWORD id = g_nextAccel++;
    // The entries are copied, so the caller may free its array.
    Tables()[id].assign(paccel, paccel + cAccel);
    return plat::MakeHandle<HACCEL>(id);
}

// erase returns the number removed, so an unknown or already destroyed handle gives FALSE.
BOOL DestroyAcceleratorTable(HACCEL hAccel) { return Tables().erase(plat::HandleId(hAccel)) ? TRUE : FALSE; }

int TranslateAccelerator(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg)
{
    if (!hWnd || !lpMsg || lpMsg->message != WM_KEYDOWN)
        return 0;
    auto it = Tables().find(plat::HandleId(hAccTable));
    if (it == Tables().end())
        return 0;
    // The high bit of GetKeyState means that the key is down.
    const bool shift = GetKeyState(VK_SHIFT) & 0x8000;
    const bool ctrl = GetKeyState(VK_CONTROL) & 0x8000;
    const bool alt = GetKeyState(VK_MENU) & 0x8000;
    for (const ACCEL& a : it->second) {
        if (!(a.fVirt & FVIRTKEY) || a.key != WORD(lpMsg->wParam))
            continue;
        // Modifiers must match exactly, so Ctrl+Shift+S does not fire an entry for Ctrl+S.
        if (bool(a.fVirt & FSHIFT) != shift || bool(a.fVirt & FCONTROL) != ctrl || bool(a.fVirt & FALT) != alt)
            continue;
        // The high word 1 marks an accelerator, where PressButton sends 0. The table is not
        // touched after the send, so the handler may destroy it.
        SendMessage(hWnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        // Nonzero tells the message loop that the key is used up and needs no further dispatch.
        return 1;
    }
    return 0;
}
