/*
 * Lays out the tool bar above the score view and keeps its buttons in step with the control. A
 * timer asks for the buttons' states, and these queries travel like the commands through OnCmdMsg,
 * which hands what the frame leaves to the parent window. The cursor button opens a menu whose
 * choice comes back to the frame as a command and takes the same way. The rest gives the property
 * page its object, registration and caption.
 */
#include "control/virlan_frame.h"

#include "control/virlan_app.h"
#include "control/virlan_ctrl.h"
#include "plat/encoding.h"
#include "plat/menu.h"

IMPLEMENT_DYNCREATE(CVirlanFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CVirlanFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_MESSAGE(WM_NOTIFY, OnNotify)
END_MESSAGE_MAP()

namespace {

// The buttons from left to right: commands, separators as ID_SEPARATOR.
const UINT kButtons[] = {ID_VIRLAN_HOMEPAGE, ID_SEPARATOR,      ID_VIRLAN_REW,        ID_VIRLAN_STOP,
                         ID_VIRLAN_PLAY,     ID_SEPARATOR,      ID_VIRLAN_ZOOMIN,     ID_VIRLAN_ZOOMOUT,
                         ID_SEPARATOR,       ID_VIRLAN_HANDCURSOR, ID_SEPARATOR,      ID_APP_ABOUT};

} // namespace

CVirlanFrame::CVirlanFrame() : m_pToolBar(new CVirlanToolBar) {}

CVirlanFrame::~CVirlanFrame() { delete m_pToolBar; }

int CVirlanFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    if (!m_pToolBar->CreateEx(this, TBSTYLE_FLAT,
                              WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY, CRect(0, 0, 0, 0),
                              AFX_IDW_TOOLBAR))
        return -1;
    // A button must exceed its image by at least 7 by 6 pixels: 23 + 7 = 30 and 23 + 6 = 29.
    m_pToolBar->SetSizes(SIZE{30, 29}, SIZE{23, 23});
    m_pToolBar->SetButtons(kButtons, int(std::size(kButtons)));
    // Image numbers: the separators take none.
    static const int kImages[] = {0, 0, 1, 2, 3, 0, 4, 5, 0, 6, 0, 9};
    // kImages runs parallel to kButtons, so a button added to one needs an entry in the other.
    // Index 9, the cursor button, starts with the hand's image 6; images 7 and 8 are not listed
    // because SetCursorMode puts them on the same button.
    for (int i = 0; i < m_pToolBar->GetCount(); ++i) {
        UINT id, style;
        int image;
        m_pToolBar->GetButtonInfo(i, id, style, image);
        if (!(style & TBBS_SEPARATOR))
            m_pToolBar->SetButtonInfo(i, id, i == VIRLAN_CURSOR_BUTTON ? TBBS_DROPDOWN : style, kImages[i]);
    }
    // With this style the arrow is a part of its own: a click on it sends TBN_DROPDOWN, while a
    // click on the button sends its command.
    m_pToolBar->SetExtendedStyle(TBSTYLE_EX_DRAWDDARROWS);
    if (!m_nTimer)
        m_nTimer = SetTimer(VIRLAN_FRAME_TIMER, kVirlanFrameUpdateMs);
    return 0;
}

void CVirlanFrame::RecalcLayout(BOOL)
{
    if (!m_hWnd)
        return;
    CRect rc;
    GetClientRect(&rc);
    int top = 0;
    if (m_pToolBar && m_pToolBar->GetSafeHwnd()) {
        // The bar is cut to the client height and the view gets what is left, never less than 0.
        // With a bar of 35, a client height of 300 leaves 265 for the view, and a height of 20
        // leaves a bar of 20 and a view of 0.
        top = std::min<int>(m_pToolBar->GetHeight(), rc.Height());
        m_pToolBar->MoveWindow(0, 0, rc.Width(), top);
    }
    if (CWnd* pView = GetDlgItem(AFX_IDW_PANE_FIRST))
        pView->MoveWindow(0, top, rc.Width(), std::max<int>(0, rc.Height() - top));
}

BOOL CVirlanFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The frame's own routing goes first, so the control sees only what nobody here handled.
    if (CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // What the frame and its view leave goes to the control.
    CWnd* pParent = CWnd::FromHandlePermanent(::GetParent(m_hWnd));
    return pParent && pParent->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CVirlanFrame::OnTimer(UINT_PTR nIDEvent)
{
    // Each button's state is asked for through this frame's OnCmdMsg, which is how the control's
    // update handlers are reached. FALSE leaves buttons without a handler enabled.
    if (nIDEvent == m_nTimer && m_pToolBar && m_pToolBar->GetSafeHwnd())
        m_pToolBar->OnUpdateCmdUI(this, FALSE);
    CFrameWnd::OnTimer(nIDEvent);
}

void CVirlanFrame::OnDestroy()
{
    CFrameWnd::OnDestroy();
    // The window handle is still valid during WM_DESTROY, so the timer can be stopped here. The
    // zero lets OnCreate set it again.
    if (m_nTimer) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
    }
}

LRESULT CVirlanFrame::OnNotify(WPARAM, LPARAM lParam)
{
    const auto* pNotify = reinterpret_cast<const NMTOOLBAR*>(lParam);
    // The button's command changes with the cursor mode, so iItem may be any of the three cursor
    // commands, 32773 to 32775. The code is tested before iItem, because other notifications carry
    // a different structure.
    if (pNotify && pNotify->hdr.code == TBN_DROPDOWN && pNotify->hdr.idFrom == AFX_IDW_TOOLBAR &&
        pNotify->iItem >= int(ID_VIRLAN_HANDCURSOR) && pNotify->iItem <= int(ID_VIRLAN_PLAYERCURSOR)) {
        OnToolBarDropDown(pNotify);
        return 0;
    }
    return Default();
}

void CVirlanFrame::OnToolBarDropDown(const NMTOOLBAR* pNotify)
{
    // Menu 146: the popup "カーソル" with the three cursor modes.
    HMENU hPopup = CreatePopupMenu();
    if (!hPopup)
        return;
    AppendMenu(hPopup, MF_STRING, ID_VIRLAN_HANDCURSOR, AnsiText("手のひら(&H)"));
    AppendMenu(hPopup, MF_STRING, ID_VIRLAN_MAGNIFIERCURSOR, AnsiText("虫めがね(&L)"));
    AppendMenu(hPopup, MF_STRING, ID_VIRLAN_PLAYERCURSOR, AnsiText("プレーヤー(&P)"));
    CRect rc;
    // The button is looked up by the command it has now. Its rectangle is in tool bar coordinates,
    // but TrackPopupMenu wants screen coordinates; left and bottom place the menu right under the
    // button.
    m_pToolBar->GetItemRect(m_pToolBar->CommandToIndex(UINT(pNotify->iItem)), &rc);
    m_pToolBar->ClientToScreen(&rc);
    TrackPopupMenu(hPopup, TPM_LEFTALIGN | TPM_LEFTBUTTON | TPM_VERTICAL, rc.left, rc.bottom, 0, m_hWnd, nullptr);
    // The popup belongs to no window, so nothing else would free it.
    DestroyMenu(hPopup);
}

// ---- Property page ----------------------------------------------------------------

namespace {

// The page object a container asks the factory for.
class CPropPageObject final : public plat::UnknownImpl<IUnknown> {
public:
    // The lock lasts as long as the object, which keeps the server from being unloaded while a
    // container holds a page.
    CPropPageObject() : UnknownImpl(IID_IUnknown) { AfxOleLockApp(); }
    ~CPropPageObject() override { AfxOleUnlockApp(); }
    CVirlanPropPage m_page;
};

IUnknown* CreatePropPage() { return new CPropPageObject; }

} // namespace

CVirlanPropPage::CVirlanPropPageFactory CVirlanPropPage::factory;

CVirlanPropPage::CVirlanPropPageFactory::CVirlanPropPageFactory()
    : COleObjectFactory(CLSID_VirlanPropPage, "VIRLAN.VirlanPropPage.1", &CreatePropPage)
{
}

BOOL CVirlanPropPage::CVirlanPropPageFactory::UpdateRegistry(BOOL bRegister)
{
    if (!bRegister)
        return AfxOleUnregisterClass(GetClassID(), nullptr);
    return AfxOleRegisterPropertyPageClass(GetModulePath(), GetClassID(), "Virlan Property Page",
                                           afxRegApartmentThreading);
}

void CVirlanPropPage::DoDataExchange(void*) {}

// Must be the same class ID the factory is constructed with, since containers find the page by it.
CLSID CVirlanPropPage::GetClassID() const { return CLSID_VirlanPropPage; }

LPCSTR CVirlanPropPage::Caption() { return AnsiText("全般"); }

namespace virlan {

LPCSTR AboutText() { return "Virlan Control 1.0\nA music score viewer and player for web pages."; }

} // namespace virlan
