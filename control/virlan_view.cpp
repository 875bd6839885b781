/*
 * Shows the score and drives its play between the document and the control, then keeps the one
 * hidden window that holds the shared MIDI output port. Play asked for in the view goes out to the
 * control's Play, while StartPlay and StopPlay do the work on the view itself. A poll timer
 * carries the play status into the document and rewinds at the end. The hidden dialog must exist
 * before a port can be selected, and the functions at the end do nothing or give -1 or null
 * without it.
 */
#include "control/virlan_view.h"

#include "control/virlan_ctrl.h"
#include "control/virlan_doc.h"
#include "control/virlan_frame.h"
#include "plat/encoding.h"
#include "playback/qo_playdoc.h"

IMPLEMENT_DYNCREATE(CVirlanView, CQoPlayView)

BEGIN_MESSAGE_MAP(CVirlanView, CVirlanViewBase)
ON_WM_SIZE()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CVirlanView::CVirlanView()
{
    SetGreyInactiveParts(TRUE);
    SetEndMarkHidden(TRUE);
}

CVirlanView::~CVirlanView() = default;

CVirlanDoc* CVirlanView::GetVirlanDoc() const { return dynamic_cast<CVirlanDoc*>(GetDocument()); }

CVirlanCtrl* CVirlanView::GetControl() const
{
    // The control is the parent of the frame, two levels above the view. Callers must expect null,
    // since the view may have no window yet or the frame may stand in some other parent.
    if (!m_hWnd)
        return nullptr;
    CFrameWnd* pFrame = GetParentFrame();
    if (!pFrame || !pFrame->GetSafeHwnd())
        return nullptr;
    return dynamic_cast<CVirlanCtrl*>(CWnd::FromHandlePermanent(::GetParent(pFrame->GetSafeHwnd())));
}

void CVirlanView::OnInitialUpdate()
{
    CVirlanViewBase::OnInitialUpdate();
    if (!m_nPollTimer)
        m_nPollTimer = SetTimer(VIRLAN_POLL_TIMER, kVirlanPollMs);
}

void CVirlanView::OnDraw(CDC* pDC) { CVirlanViewBase::OnDraw(pDC); }

BOOL CVirlanView::ChangeZoom(int nZoom, BOOL bKeepPosition)
{
    const BOOL ok = CVirlanViewBase::ChangeZoom(nZoom, bKeepPosition);
    // The document applies this value again after the next load. The control's copy is written
    // directly, so its OnZoomChanged does not run and call back here.
    m_nViewZoom = nZoom;
    if (CVirlanCtrl* pCtrl = GetControl())
        pCtrl->m_nZoom = short(nZoom);
    return ok;
}

void CVirlanView::SetCursorMode(int nMode)
{
    CVirlanViewBase::SetCursorMode(nMode);
    // A mode outside the range still reaches the base class but leaves the button alone.
    if (nMode < MODE_HAND || nMode > MODE_PLAYER)
        return;
    auto* pFrame = dynamic_cast<CVirlanFrame*>(GetParentFrame());
    // The button takes over the command and image of the mode: one above MODE_HAND gives command
    // 32774 and image 7.
    if (pFrame && pFrame->GetToolBar())
        pFrame->GetToolBar()->SetButtonInfo(VIRLAN_CURSOR_BUTTON, ID_VIRLAN_HANDCURSOR + UINT(nMode - MODE_HAND),
                                            TBBS_DROPDOWN, 6 + (nMode - MODE_HAND));
}

void CVirlanView::StartPlay()
{
    CVirlanDoc* pDoc = GetVirlanDoc();
    if (!pDoc)
        return;
    // The programs stored at load time are sent again before the first note, so a device that was
    // changed meanwhile plays with the score's sounds.
    for (int i = 0; i < 16; ++i)
        pDoc->SendPartProgram(pDoc->m_nPartOfEntry[i], pDoc->m_byProgramOfEntry[i], 2);
    CVirlanViewBase::StartPlay();
    m_bPlaying = TRUE;
}

void CVirlanView::StopPlay()
{
    CVirlanViewBase::StopPlay();
    m_bPlaying = FALSE;
}

void CVirlanView::RewindPlay(BOOL bFlag)
{
    CVirlanDoc* pDoc = GetVirlanDoc();
    if (pDoc)
        pDoc->SetPlayFlags(0);
    m_bPlaying = FALSE;
    CVirlanViewBase::RewindPlay(bFlag);
}

void CVirlanView::RequestPlay()
{
    CVirlanDoc* pDoc = GetVirlanDoc();
    CVirlanCtrl* pCtrl = GetControl();
    if (!pDoc || !pCtrl)
        return;
    int nFirst = 0, nLast = 0;
    pDoc->GetPlayRange(nFirst, nLast);
    // The range counts measures from 0 but the search goes by number from 1, so nFirst 4 looks for
    // measure 5. If it is not found, the position stays and play is still requested.
    pDoc->SetStartMeasure(nFirst);
    int nPage = 0, nSystem = 0, nMeasure = 0;
    if (pDoc->FindMeasureByNumber(WORD(nFirst + 1), &nPage, &nSystem, &nMeasure))
        SetPlayPosition(nPage, nSystem, nMeasure, TRUE);
    pCtrl->Play();
}

void CVirlanView::RequestStop()
{
    if (CVirlanCtrl* pCtrl = GetControl())
        pCtrl->Stop();
}

void CVirlanView::OnSize(UINT nType, int cx, int cy)
{
    // WM_SIZE can arrive while the window is being created, before a document is attached.
    if (GetDocument())
        CVirlanViewBase::OnSize(nType, cx, cy);
}

void CVirlanView::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == VIRLAN_POLL_TIMER) {
        if (CVirlanDoc* pDoc = GetVirlanDoc()) {
            const UINT status = pDoc->GetPlayStatus();
            // OnOpenDocument refuses a new file while this flag is set. The end of the score is
            // noticed only here, so without the poll the view would not go back to the start.
            pDoc->m_bPlaying = status == VIRLAN_STATUS_PLAYING;
            if (status == VIRLAN_STATUS_ENDED) {
                RewindPlay(TRUE);
                UpdateCursor();
            }
        }
    }
    CVirlanViewBase::OnTimer(nIDEvent);
}

void CVirlanView::OnDestroy()
{
    CVirlanViewBase::OnDestroy();
    if (m_nPollTimer) {
        KillTimer(m_nPollTimer);
        m_nPollTimer = 0;
    }
}

// ---- The hidden MIDI dialog ---------------------------------------------------

namespace {
CEkraMIDIDlg* g_pMidiDlg = nullptr;
}

BEGIN_MESSAGE_MAP(CEkraMIDIDlg, CWnd)
ON_WM_CREATE()
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CEkraMIDIDlg::~CEkraMIDIDlg()
{
    // The window has to go while the object is still a CEkraMIDIDlg: in the base destructor the
    // message map of this class is no longer reached, and OnDestroy would not free the document.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CEkraMIDIDlg::CreateHidden()
{
    return CreateEx(0, plat::FrameOrViewClass(), AnsiText("MIDIダイアログ"), WS_POPUP, CRect(0, 0, 200, 80), nullptr,
                    0);
}

int CEkraMIDIDlg::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The dialog owns this document from here until OnDestroy, so m_pDoc is null whenever there is
    // no window.
    m_pDoc = new CQoPlayDoc;
    m_pDoc->OnNewDocument();
    m_nTimer = SetTimer(EKRA_TIMER, 10);
    return 0;
}

void CEkraMIDIDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == EKRA_TIMER && m_pDoc && m_pDoc->GetPlayStatus() == VIRLAN_STATUS_ENDED)
        m_pDoc->RewindPlay(TRUE);
    CWnd::OnTimer(nIDEvent);
}

void CEkraMIDIDlg::OnDestroy()
{
    CWnd::OnDestroy();
    if (m_nTimer) {
        KillTimer(m_nTimer);
        m_nTimer = 0;
    }
    if (m_pDoc) {
        // The devices are let go before the contents and the document they work with are deleted.
        m_pDoc->DisconnectOutDevice();
        m_pDoc->DisconnectInDevice();
        m_pDoc->DeleteContents();
        delete m_pDoc;
        m_pDoc = nullptr;
    }
}

void CEkraMIDIDlg::SwitchOutputDevice(int nPort)
{
    if (!m_pDoc)
        return;
    // A negative port means none is connected. Going from port 2 to 5 gives up 2 first; choosing 2
    // again disconnects and reconnects it.
    if (m_nOutPort >= 0)
        m_pDoc->DisconnectOutDeviceIf(m_nOutPort, TRUE);
    m_nOutPort = nPort;
    m_pDoc->ConnectOutDevice(nPort, FALSE);
}

void CreateEkraMIDIDlg(CVirlanCtrl*, BOOL)
{
    // A second call keeps the existing dialog and its port. The pointer is set only once the
    // window exists, so a failed creation leaves it null and a later call can try again.
    if (g_pMidiDlg)
        return;
    auto* p = new CEkraMIDIDlg;
    if (!p->CreateHidden()) {
        delete p;
        return;
    }
    g_pMidiDlg = p;
}

void DestroyEkraMIDIDlg()
{
    if (!g_pMidiDlg)
        return;
    g_pMidiDlg->DestroyWindow();
    delete g_pMidiDlg;
    g_pMidiDlg = nullptr;
}

CEkraMIDIDlg* GetEkraMIDIDlg() { return g_pMidiDlg; }

int GetMidiOutputDevice() { return g_pMidiDlg ? g_pMidiDlg->m_nOutPort : -1; }

void SelectMidiOutputDevice(int nPort)
{
    if (!g_pMidiDlg)
        return;
    g_pMidiDlg->SwitchOutputDevice(nPort);
    // Sent after the switch, so that it reaches the new port. It resets the programs, and the
    // caller has to send the parts' set-up again.
    if (g_pMidiDlg->m_pDoc)
        g_pMidiDlg->m_pDoc->SendGMSystemOn(10);
}
