/*
 * Implements an ActiveX control that downloads a score into a temporary file and then opens it in
 * a document shown by a view inside a frame. Setting the source starts the transfer, and the data
 * path property appends the arriving bytes to the file. The last block sets the ready state to
 * complete and starts a timer, whose handler opens the document. If the window does not exist yet,
 * a pending flag carries the request over to OnCreate. Script methods and menu commands end in the
 * same play and zoom functions.
 */
#include "control/virlan_ctrl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "control/virlan_app.h"
#include "control/virlan_doc.h"
#include "control/virlan_frame.h"
#include "control/virlan_view.h"
#include "midimgr/vmi.h"
#include "plat/encoding.h"
#include "plat/msgbox.h"
#include "plat/root.h"
#include "plat/shellapi.h"
#include "plat/version.h"

// ---- Temporary score files ---------------------------------------------------

namespace virlan {

// Makes a short file name prefix from a path or URL. "scores/My Song-01.qdf?v=2" loses its query,
// then its folder, then its extension, leaving "My Song-01"; the space is skipped and eight
// characters are kept: "MySong-0". If nothing usable remains, the prefix is "qdf".
CString TempPrefixOf(LPCSTR lpszPath)
{
    CString s(lpszPath ? lpszPath : "");
    // The query and fragment go first, because they may contain a '/' that would mislead the
    // search for the folder below.
    for (char c : {'?', '#'}) {
        const int at = s.Find(c);
        if (at >= 0)
            s = s.Left(at);
    }
    const int cut = std::max(s.ReverseFind('/'), s.ReverseFind('\\'));
    if (cut >= 0)
        s = s.Mid(cut + 1);
    if (s.GetLength() >= 4 && s.Right(4).CompareNoCase(".qdf") == 0)
        s = s.Left(s.GetLength() - 4);
    CString out;
    for (int i = 0; i < s.GetLength() && out.GetLength() < 8; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Bytes from 0x80 up are dropped whatever the locale says about them, and the unsigned
        // value keeps isalnum within its valid range.
        if (c < 0x80 && (std::isalnum(c) || c == '-' || c == '_'))
            out += char(c);
    }
    return out.GetLength() ? out : CString("qdf");
}

// Creates an empty file under a unique name and returns its path, or an empty string on failure.
// The file is closed but exists from then on, so the caller has to delete it.
CString CreateTempScoreFile(LPCSTR lpszPrefix)
{
    const std::string folder = plat::GetPlatformDir("temp");
    if (folder.empty())
        return CString();
    std::string name = folder + "/" + (lpszPrefix ? lpszPrefix : "qdf") + "XXXXXX.qdf";
    // mkstemps writes the unique letters over the X's in place; 4 is the length of the ".qdf" that
    // follows them.
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0)
        return CString();
    close(fd);
    return CString(name.c_str());
}

} // namespace virlan

CQDFDataPathProperty::CQDFDataPathProperty(CVirlanCtrl* pCtrl) : CDataPathProperty(pCtrl), m_pCtrl(pCtrl) {}

// The transfer is closed before the file goes, so that no more data is appended to a file already
// deleted.
CQDFDataPathProperty::~CQDFDataPathProperty()
{
    Close();
    RemoveTempFile();
}

// Clearing the path makes a second call harmless and tells OnTimer that there is no file to open.
void CQDFDataPathProperty::RemoveTempFile()
{
    if (m_strTempPath.GetLength())
        std::remove(m_strTempPath);
    m_strTempPath = "";
}

// Clears the counters of the last transfer but keeps its file, which goes when the next transfer
// delivers its first block.
void CQDFDataPathProperty::ResetData()
{
    CDataPathProperty::ResetData();
    m_nWritten = 0;
    m_bFailed = FALSE;
}

// dwSize is the total received so far, not the size of this block, so the difference from
// m_nWritten is what remains to be read. After 20000 bytes are written, a call with 50000 leaves
// 30000, which full reads take as 16384 and 13616.
void CQDFDataPathProperty::OnDataAvailable(DWORD dwSize, DWORD bscfFlag)
{
    AfxRestoreWaitCursor();
    if (bscfFlag & BSCF_FIRSTDATANOTIFICATION) {
        m_nWritten = 0;
        m_bFailed = FALSE;
        // Paired with the AfxEndWaitCursor at the last notification, or with the one in
        // OnStopBinding when the transfer fails.
        AfxBeginWaitCursor();
        // A new download: what the last one left is not this score.
        RemoveTempFile();
        if (m_pCtrl->GetReadyState() == READYSTATE_COMPLETE)
            m_pCtrl->InternalSetReadyState(READYSTATE_LOADING);
        m_strTempPath = virlan::CreateTempScoreFile(virlan::TempPrefixOf(GetPath()));
        if (m_strTempPath.GetLength() == 0)
            m_bFailed = TRUE;
    }
    // A size below what was written (a restarted transfer) is not read from.
    if (!m_bFailed && dwSize > m_nWritten) {
        FILE* f = std::fopen(m_strTempPath, "ab");
        if (!f) {
            m_bFailed = TRUE;
        } else {
            char buf[16384];
            DWORD left = dwSize - m_nWritten;
            while (left > 0) {
                const UINT n = Read(buf, UINT(std::min<DWORD>(left, sizeof(buf))));
                // No data at the moment. As m_nWritten counts just the bytes handed to the file, a
                // later notification continues from the same place.
                if (n == 0)
                    break;
                if (std::fwrite(buf, 1, n, f) != n) {
                    m_bFailed = TRUE;
                    break;
                }
                m_nWritten += n;
                left -= n;
            }
            // Buffered bytes may reach the disk as late as the close, so a full disk can first
            // show up here.
            if (std::fclose(f) != 0)
                m_bFailed = TRUE;
        }
    }
    if (!(bscfFlag & BSCF_LASTDATANOTIFICATION))
        return;
    AfxEndWaitCursor();
    if (m_bFailed) {
        // Nothing complete arrived: the ready state stays at loading.
        RemoveTempFile();
        return;
    }
    // The state must be complete before OnScoreArrived, because OnTimer opens nothing while the
    // control is loading. The event is fired on the change of state, not when it was complete
    // already.
    if (m_pCtrl->GetReadyState() != READYSTATE_COMPLETE) {
        m_pCtrl->InternalSetReadyState(READYSTATE_COMPLETE);
        m_pCtrl->FireReadyStateChange();
    }
    m_pCtrl->OnScoreArrived();
}

// Acts on failed transfers; a successful one is finished by the last notification in
// OnDataAvailable.
void CQDFDataPathProperty::OnStopBinding(HRESULT hr, LPCSTR)
{
    if (FAILED(hr)) {
        // A download that never completes leaves the ready state at loading.
        if (AfxWaitCursorDepth() > 0 && m_nWritten > 0)
            AfxEndWaitCursor();
        RemoveTempFile();
    }
}

// ---- The control -------------------------------------------------------------

IMPLEMENT_DYNAMIC(CVirlanCtrl, COleControl)

namespace {

IUnknown* CreateVirlanCtrl() { return static_cast<IDispatch*>(new CVirlanCtrl); }

// A failed query counts as 6, so the destructor takes on the unloading. It has to agree with the
// function of the same name in control/virlan_app.cpp, which ExitInstance uses for the opposite
// case.
DWORD MajorVersion()
{
    OSVERSIONINFO vi{};
    vi.dwOSVersionInfoSize = sizeof(vi);
    return GetVersionEx(&vi) ? vi.dwMajorVersion : 6;
}

} // namespace

CVirlanCtrl::CVirlanCtrlFactory CVirlanCtrl::factory;

CVirlanCtrl::CVirlanCtrlFactory::CVirlanCtrlFactory()
    : COleObjectFactory(CLSID_VirlanCtrl, "VIRLAN.VirlanCtrl.1", &CreateVirlanCtrl)
{
}

BOOL CVirlanCtrl::CVirlanCtrlFactory::UpdateRegistry(BOOL bRegister)
{
    if (!bRegister)
        return AfxOleUnregisterClass(GetClassID(), GetProgID());
    return AfxOleRegisterControlClass(GetModulePath(), GetClassID(), GetProgID(), "Virlan Control", 1,
                                      afxRegApartmentThreading, kMiscStatus, LIBID_VIRLAN, kVirlanVerMajor,
                                      kVirlanVerMinor);
}

BEGIN_MESSAGE_MAP(CVirlanCtrl, COleControl)
ON_WM_CREATE()
ON_WM_TIMER()
ON_WM_SIZE()
ON_WM_DESTROY()
ON_COMMAND(ID_VIRLAN_PLAY, OnPlay)
ON_UPDATE_COMMAND_UI(ID_VIRLAN_PLAY, OnUpdatePlay)
ON_COMMAND(ID_VIRLAN_STOP, OnStop)
ON_COMMAND(ID_VIRLAN_REW, OnRew)
ON_COMMAND(ID_VIRLAN_ZOOMIN, OnZoomIn)
ON_COMMAND(ID_VIRLAN_ZOOMOUT, OnZoomOut)
ON_COMMAND(ID_VIRLAN_HANDCURSOR, OnHandCursor)
ON_UPDATE_COMMAND_UI(ID_VIRLAN_HANDCURSOR, OnUpdateHandCursor)
ON_COMMAND(ID_VIRLAN_MAGNIFIERCURSOR, OnMagnifierCursor)
ON_UPDATE_COMMAND_UI(ID_VIRLAN_MAGNIFIERCURSOR, OnUpdateMagnifierCursor)
ON_COMMAND(ID_VIRLAN_PLAYERCURSOR, OnPlayerCursor)
ON_UPDATE_COMMAND_UI(ID_VIRLAN_PLAYERCURSOR, OnUpdatePlayerCursor)
ON_COMMAND(ID_VIRLAN_HOMEPAGE, OnHomePage)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
END_MESSAGE_MAP()

const CDispatchMap& CVirlanCtrl::GetDispatchMap() const
{
    // Built once and chained to the stock properties. The numbers are dispatch ids that clients
    // may have bound to, so they must stay as they are and match the type library. Zoom and
    // AutoStart are stored straight into their members and the handler runs afterwards, while Src
    // goes through its get and set functions.
    static const CDispatchMap map = CDispatchMap(&StockDispatchMap())
                                        .Property("Src", 1, &CVirlanCtrl::GetSrc, &CVirlanCtrl::SetSrc)
                                        .Property("Zoom", 2, &CVirlanCtrl::m_nZoom, &CVirlanCtrl::OnZoomChanged)
                                        .Method("ZoomIn", 3, &CVirlanCtrl::ZoomIn)
                                        .Method("ZoomOut", 4, &CVirlanCtrl::ZoomOut)
                                        .Property("AutoStart", 5, &CVirlanCtrl::m_bAutoStart,
                                                  &CVirlanCtrl::OnAutoStartChanged)
                                        .Method("Play", 6, &CVirlanCtrl::Play)
                                        .Method("Stop", 7, &CVirlanCtrl::Stop)
                                        .Method("Rew", 8, &CVirlanCtrl::Rew);
    return map;
}

// Creates the frame, document and view as objects without windows; OnCreate adds the windows
// later. The first control also starts the MIDI manager, and the flag on the application keeps
// later controls from starting it again.
CVirlanCtrl::CVirlanCtrl() : m_src(this)
{
    InternalSetReadyState(READYSTATE_LOADING);
    CVirlanApp& app = AfxGetVirlanApp();
    ++app.m_nControls;
    if (!app.m_bMidiManagerLoaded) {
        app.m_bMidiManagerLoaded = TRUE;
        vmiMidiLoadGolvin(1);
        vmiMidiHelloGolvin(0x8000, static_cast<LPCSTR>(nullptr), 4);
        CreateEkraMIDIDlg(this, FALSE);
    }
    m_pFrame = new CVirlanFrame;
    m_pDoc = new CVirlanDoc;
    m_pView = new CVirlanView;
}

CVirlanCtrl::~CVirlanCtrl()
{
    // Closed first, so that no arriving data calls back into a control that is being taken apart.
    m_src.Close();
    CVirlanApp& app = AfxGetVirlanApp();
    std::erase(app.m_arDocs, m_pDoc);
    std::erase(app.m_arViews, m_pView);
    if (m_hWnd)
        DestroyWindow();
    // The frame and the view delete themselves with their windows (OnDestroy
    // let go of them); objects whose windows never came are deleted here,
    // the document after its view.
    delete m_pView;
    delete m_pFrame;
    delete m_pDoc;
    m_pView = nullptr;
    m_pFrame = nullptr;
    m_pDoc = nullptr;
    // Counted out before the test below, so that the last control sees 0. Below major version 6
    // the test fails and ExitInstance unloads the manager.
    --app.m_nControls;
    // The manager goes with the last control, window or not.
    if (MajorVersion() >= 6 && app.m_nControls == 0 && app.m_arDocs.empty() && app.m_bMidiManagerLoaded)
        app.UnloadMidiManager();
}

// The gate for play, stop, rewind and zoom redraw. It also holds after OnDestroy, which clears the
// view pointer, so those calls then do nothing.
BOOL CVirlanCtrl::IsScoreLoaded() const
{
    return m_pDoc && m_pView && m_pView->GetSafeHwnd() && m_pDoc->m_bLoaded;
}

BSTR CVirlanCtrl::GetSrc() { return m_src.GetPath(); }

// The order matters: the counters are cleared and the path is set before Open, and so is the
// loading state. Set after Open, it could overwrite a complete state reached while Open was
// running.
void CVirlanCtrl::SetSrc(const BSTR& strNew)
{
    m_src.ResetData();
    m_src.SetPath(strNew);
    // A new download: what is open stays, but the control is loading again
    // until the new score has arrived whole.
    InternalSetReadyState(READYSTATE_LOADING);
    m_src.Open();
    SetModifiedFlag();
}

// Runs after the new value is in m_nZoom, so a bad one is corrected in place: -50 becomes 1.
// Without a loaded score the view just remembers the zoom.
void CVirlanCtrl::OnZoomChanged()
{
    // A zoom of 0 or below cannot be shown: the lowest zoom step stands in.
    if (m_nZoom <= 0)
        m_nZoom = 1;
    if (m_pView) {
        m_pView->m_nViewZoom = m_nZoom;
        if (IsScoreLoaded())
            m_pView->ChangeZoom(m_nZoom, TRUE);
    }
    SetModifiedFlag();
}

// Expects a view; both callers check for one. The zoom is read back from the view at the end, so
// the property follows whatever value ChangeZoom leaves there.
void CVirlanCtrl::ApplyViewZoom(int nZoom)
{
    m_pView->m_nViewZoom = nZoom;
    if (IsScoreLoaded())
        m_pView->ChangeZoom(nZoom, TRUE);
    m_nZoom = short(m_pView->m_nViewZoom);
}

void CVirlanCtrl::ZoomIn()
{
    if (!m_pView)
        return;
    int zoom = m_pView->m_nViewZoom;
    // The limit is tested before the step: 100 gives 125, 250 stays, but 240 gives 265.
    if (zoom < 250)
        zoom += 25;
    ApplyViewZoom(zoom);
}

void CVirlanCtrl::ZoomOut()
{
    if (!m_pView)
        return;
    int zoom = m_pView->m_nViewZoom;
    // Tested before the step as well: 100 gives 75, 30 gives 5, and 25 or less stays. The lowest
    // result of a step is 26 - 25 = 1, so the zoom cannot reach 0 here.
    if (zoom > 25)
        zoom -= 25;
    ApplyViewZoom(zoom);
}

void CVirlanCtrl::OnAutoStartChanged()
{
    if (m_pDoc)
        m_pDoc->m_bAutoStart = m_bAutoStart;
    SetModifiedFlag();
}

// Ignored while the score is already playing, so a second call does not start it again.
void CVirlanCtrl::Play()
{
    if (IsScoreLoaded() && !m_pDoc->m_bPlaying)
        m_pView->StartPlay();
}

void CVirlanCtrl::Stop()
{
    if (IsScoreLoaded())
        m_pView->StopPlay();
}

void CVirlanCtrl::Rew()
{
    if (IsScoreLoaded())
        m_pView->RewindPlay(TRUE);
}

void CVirlanCtrl::AboutBox() { MessageBox(GetSafeHwnd(), virlan::AboutText(), "Virlan", MB_OK); }

// Loads or saves the persistent properties. In a binary stream the values lie in the order of
// these calls, so the order must be kept. An error with Src is reported, but Zoom and AutoStart
// are still exchanged.
void CVirlanCtrl::DoPropExchange(CPropExchange* pPX)
{
    DWORD dwVersion = 0;
    pPX->ExchangeVersion(dwVersion, MAKELONG(kVirlanVerMinor, kVirlanVerMajor));
    COleControl::DoPropExchange(pPX);
    if (!PX_DataPath(pPX, "Src", m_src))
        MessageBox(nullptr, AnsiText("データ読み込み中にエラーが発生しました。"), nullptr, MB_OK);
    PX_Short(pPX, "Zoom", m_nZoom, 100);
    PX_Bool(pPX, "AutoStart", m_bAutoStart, FALSE);
    if (pPX->IsLoading()) {
        // A stored zoom of 0 or below falls back to the default of 100, unlike OnZoomChanged,
        // which uses 1. The values are then copied by hand, because loading does not run the
        // change handlers.
        if (m_nZoom <= 0)
            m_nZoom = 100;
        if (m_pView)
            m_pView->m_nViewZoom = m_nZoom;
        if (m_pDoc)
            m_pDoc->m_bAutoStart = m_bAutoStart;
    }
}

// The base version sets the properties back to their defaults by way of DoPropExchange, so the old
// transfer's counters are cleared before that.
void CVirlanCtrl::OnResetState()
{
    m_src.ResetData();
    COleControl::OnResetState();
}

std::vector<CLSID> CVirlanCtrl::GetPropertyPageIDs() { return {CLSID_VirlanPropPage}; }

void CVirlanCtrl::OnDraw(CDC* pDC, const CRect& rcBounds, const CRect&)
{
    if (!pDC)
        return;
    // The control's icon: a note head on a staff line, centred.
    const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    // With 32 x 32 icons in a 100 x 100 area at the origin, x and y are 34. The staff line then
    // runs 28 pixels from 36 at height 50, and the head is 10 x 6 at (44, 47).
    const int x = rcBounds.left + (rcBounds.Width() - cx) / 2, y = rcBounds.top + (rcBounds.Height() - cy) / 2;
    pDC->FillSolidRect(x, y, cx, cy, RGB(0xFF, 0xFF, 0xFF));
    pDC->FillSolidRect(x + 2, y + cy / 2, cx - 4, 1, RGB(0, 0, 0));
    pDC->FillSolidRect(x + cx / 3, y + cy / 2 - 3, cx / 3, 6, RGB(0, 0, 0));
}

BOOL CVirlanCtrl::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    return COleControl::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Schedules the opening instead of doing it inside the download callback. A timer already running
// is left alone: when it fires it reads the current file path, so it opens the newer score.
void CVirlanCtrl::OnScoreArrived()
{
    if (m_src.m_nTimer)
        return;
    // The timer belongs to the window, so without a usable one the request is just noted for
    // OnCreate.
    if (!m_hWnd || m_bCreateFailed) {
        m_bOpenPending = TRUE;
        return;
    }
    m_src.m_nTimer = SetTimer(VIRLAN_OPEN_TIMER, kVirlanOpenDelay);
}

// Builds the windows from the outside in: the frame inside the control, then the view inside the
// frame. The document is attached before OnInitialUpdate, so the view has it at its first update.
// A return of -1 makes the creation of the control's window fail.
int CVirlanCtrl::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (COleControl::OnCreate(lpCreateStruct) == -1)
        return -1;
    auto fail = [this]() {
        m_bCreated = TRUE;
        m_bCreateFailed = TRUE;
        return -1;
    };
    if (!m_pFrame->Create(nullptr, "VirlanFrame", WS_CHILD, CRect(0, 0, 100, 100), this)) {
        // Create has run PostNcDestroy: the frame deleted itself.
        m_pFrame = nullptr;
        MessageBox(nullptr, AnsiText("VirlanFrameの作成に失敗しました。"), nullptr, MB_OK);
        return fail();
    }
    // MFC frames look for the child with this pane id in RecalcLayout and fit it to the client
    // area, which is how the view follows the size of the frame.
    if (!m_pView->Create(nullptr, "VirlanView", WS_CHILD | WS_HSCROLL | WS_VSCROLL, CRect(0, 0, 100, 100), m_pFrame,
                         AFX_IDW_PANE_FIRST)) {
        m_pView = nullptr;
        MessageBox(nullptr, AnsiText("VirlanViewの作成に失敗しました。"), nullptr, MB_OK);
        return fail();
    }
    m_pDoc->AddView(m_pView);
    m_pFrame->SetActiveView(m_pView, FALSE);
    SIZE paper{};
    m_pDoc->GetPaperSizeInDots(&paper);
    m_pView->OnInitialUpdate();
    m_pView->ShowWindow(SW_SHOW);
    m_pFrame->ShowWindow(SW_SHOW);
    CRect rc;
    GetClientRect(&rc);
    m_pFrame->MoveWindow(0, 0, rc.Width(), rc.Height());
    CVirlanApp& app = AfxGetVirlanApp();
    app.m_arDocs.push_back(m_pDoc);
    app.m_arViews.push_back(m_pView);
    app.InitPlayer(m_pDoc, m_pView);
    m_pView->SetAlignFlags(0x101);
    // A score that arrived whole before the window existed is opened now. The timer id differs,
    // but OnTimer compares with m_nTimer and so handles both.
    if (m_bOpenPending && !m_src.m_nTimer)
        m_src.m_nTimer = SetTimer(VIRLAN_OPEN_TIMER_LATE, kVirlanOpenDelay);
    m_bCreated = TRUE;
    return 0;
}

void CVirlanCtrl::OnTimer(UINT_PTR nIDEvent)
{
    // While a newer download is running the state is loading, so the timer is not stopped here and
    // fires again until that score is complete.
    if (m_src.m_nTimer && nIDEvent == m_src.m_nTimer && GetReadyState() == READYSTATE_COMPLETE) {
        // Stopped and cleared before the document is opened, so that a message handled during the
        // opening cannot start it a second time, and a later score can set a new timer.
        KillTimer(nIDEvent);
        m_src.m_nTimer = 0;
        m_bOpenPending = FALSE;
        if (m_pDoc && m_src.m_strTempPath.GetLength())
            m_pDoc->OnOpenDocument(m_src.m_strTempPath);
        return;
    }
    COleControl::OnTimer(nIDEvent);
}

// Sizes that come while the view has no window are passed over for the children; OnCreate fits the
// frame itself at the end.
void CVirlanCtrl::OnSize(UINT nType, int cx, int cy)
{
    COleControl::OnSize(nType, cx, cy);
    if (m_pView && m_pView->GetSafeHwnd() && m_pFrame) {
        m_pFrame->SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOZORDER);
        m_pFrame->RecalcLayout();
    }
}

// Playback is stopped while the view pointer is still set, since Stop does nothing without it.
// Pointers to objects with windows are then dropped, because those objects delete themselves; one
// without a window is kept for the destructor to delete.
void CVirlanCtrl::OnDestroy()
{
    COleControl::OnDestroy();
    Stop();
    // The frame and the view go with their windows, the document with its
    // last view.
    CVirlanApp& app = AfxGetVirlanApp();
    std::erase(app.m_arDocs, m_pDoc);
    std::erase(app.m_arViews, m_pView);
    if (m_pView && m_pView->GetSafeHwnd())
        m_pView = nullptr;
    if (m_pFrame && m_pFrame->GetSafeHwnd())
        m_pFrame = nullptr;
}

void CVirlanCtrl::OnPlay() { Play(); }

void CVirlanCtrl::OnUpdatePlay(CCmdUI* pCmdUI) { pCmdUI->SetCheck(m_pView && m_pView->IsPlaying() ? 1 : 0); }

void CVirlanCtrl::OnStop() { Stop(); }
void CVirlanCtrl::OnRew() { Rew(); }
void CVirlanCtrl::OnZoomIn() { ZoomIn(); }
void CVirlanCtrl::OnZoomOut() { ZoomOut(); }

// Choosing the mode that is already active goes back to browsing: in hand mode, the hand command
// sends ID_QOBROWSE_BROWSE. The view receives it as a normal command and makes the change itself.
void CVirlanCtrl::ToggleCursorMode(int nMode, UINT nCommand)
{
    if (!m_pView || !m_pView->GetSafeHwnd())
        return;
    const UINT cmd = m_pView->GetCursorMode() == nMode ? ID_QOBROWSE_BROWSE : nCommand;
    m_pView->SendMessage(WM_COMMAND, cmd, 0);
}

void CVirlanCtrl::OnHandCursor() { ToggleCursorMode(CQoBrowseView::MODE_HAND, ID_QOBROWSE_HAND); }
void CVirlanCtrl::OnMagnifierCursor() { ToggleCursorMode(CQoBrowseView::MODE_MAGNIFIER, ID_QOBROWSE_MAGNIFIER); }
void CVirlanCtrl::OnPlayerCursor() { ToggleCursorMode(CQoBrowseView::MODE_PLAYER, ID_QOBROWSE_PLAYER); }

void CVirlanCtrl::OnUpdateHandCursor(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_pView && m_pView->GetCursorMode() == CQoBrowseView::MODE_HAND);
}

void CVirlanCtrl::OnUpdateMagnifierCursor(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_pView && m_pView->GetCursorMode() == CQoBrowseView::MODE_MAGNIFIER);
}

void CVirlanCtrl::OnUpdatePlayerCursor(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(m_pView && m_pView->GetCursorMode() == CQoBrowseView::MODE_PLAYER);
}

void CVirlanCtrl::OnHomePage()
{
    AfxBeginWaitCursor();
    const HINSTANCE h = ShellExecute(nullptr, "open", kVirlanHomePage, nullptr, nullptr, SW_SHOWDEFAULT);
    AfxEndWaitCursor();
    // ShellExecute returns no real handle here: small values are error codes, so the result is
    // compared as a number.
    if (reinterpret_cast<intptr_t>(h) < 32)
        MessageBox(nullptr, AnsiText("Webブラウザが起動できませんでした"), nullptr, MB_OK);
}

void CVirlanCtrl::OnAppAbout() { AboutBox(); }
