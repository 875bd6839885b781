#include "plat/ctrlbars.h"

#include <map>
#include <memory>

#include "plat/input.h"

namespace {

LPCSTR BarClass()
{
    return AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1)));
}

// Handles are ids into this table; UI thread only.
std::map<DWORD, std::vector<ACCEL>>& Tables()
{
    static std::map<DWORD, std::vector<ACCEL>> tables;
    return tables;
}
DWORD g_nextAccel = 1;

} // namespace

// ---- CToolBar -------------------------------------------------------------------

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    if (!pParentWnd)
        return FALSE;
    RECT rc{0, 0, 0, 0};
    pParentWnd->GetClientRect(&rc);
    return CWnd::Create(BarClass(), "", dwStyle & ~(CBRS_TOP | CBRS_BOTTOM | CBRS_TOOLTIPS | CBRS_FLYBY),
                        CRect(0, 0, rc.right, GetHeight()), pParentWnd, nID);
}

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount)
{
    if (nIDCount < 0 || (nIDCount > 0 && !lpIDArray))
        return FALSE;
    m_buttons.clear();
    for (int i = 0; i < nIDCount; i++)
        m_buttons.push_back(Button{lpIDArray[i], true, {}});
    return TRUE;
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage)
{
    m_sizeButton = SIZE{std::max(sizeButton.cx, sizeImage.cx + 7), std::max(sizeButton.cy, sizeImage.cy + 6)};
}

const CToolBar::Button* CToolBar::Find(UINT nID) const
{
    if (nID == ID_SEPARATOR)
        return nullptr;
    for (const Button& b : m_buttons)
        if (b.nID == nID)
            return &b;
    return nullptr;
}

void CToolBar::SetButtonTip(UINT nID, LPCSTR lpszTip)
{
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
    if (!IsButtonEnabled(nID) || !IsWindowEnabled())
        return FALSE;
    HWND owner = ::GetParent(m_hWnd);
    if (!owner)
        return FALSE;
    ::SendMessage(owner, WM_COMMAND, MAKEWPARAM(WORD(nID), 0), reinterpret_cast<LPARAM>(m_hWnd));
    return TRUE;
}

// ---- CStatusBar -------------------------------------------------------------------

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    if (!pParentWnd)
        return FALSE;
    RECT rc{0, 0, 0, 0};
    pParentWnd->GetClientRect(&rc);
    const int cy = GetSystemMetrics(SM_CYMENU);
    return CWnd::Create(BarClass(), "", dwStyle & ~(CBRS_TOP | CBRS_BOTTOM), CRect(0, rc.bottom - cy, rc.right, rc.bottom),
                        pParentWnd, nID);
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    if (nIDCount < 0 || (nIDCount > 0 && !lpIDArray))
        return FALSE;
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
    Tables()[id].assign(paccel, paccel + cAccel);
    return plat::MakeHandle<HACCEL>(id);
}

BOOL DestroyAcceleratorTable(HACCEL hAccel) { return Tables().erase(plat::HandleId(hAccel)) ? TRUE : FALSE; }

int TranslateAccelerator(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg)
{
    if (!hWnd || !lpMsg || lpMsg->message != WM_KEYDOWN)
        return 0;
    auto it = Tables().find(plat::HandleId(hAccTable));
    if (it == Tables().end())
        return 0;
    const bool shift = GetKeyState(VK_SHIFT) & 0x8000;
    const bool ctrl = GetKeyState(VK_CONTROL) & 0x8000;
    const bool alt = GetKeyState(VK_MENU) & 0x8000;
    for (const ACCEL& a : it->second) {
        if (!(a.fVirt & FVIRTKEY) || a.key != WORD(lpMsg->wParam))
            continue;
        if (bool(a.fVirt & FSHIFT) != shift || bool(a.fVirt & FCONTROL) != ctrl || bool(a.fVirt & FALT) != alt)
            continue;
        SendMessage(hWnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}
