/*
 * Builds the library's three windows from templates made in code: the maintenance dialog, the
 * information window and the hidden relay window. The functions at the end create and destroy them
 * for the rest of the library; each window has one owner pointer, which is emptied when the window
 * is destroyed. The maintenance dialog works directly on the library object's ports, settings and
 * clock. While open it may supply the clock's ticks itself, so it has to go before the clock does.
 * The relay window passes the messages sent to it on to the synthesizer back-end.
 */
#include "midimgr/maintdlg.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <new>

#include "midimgr/clock.h"
#include "midimgr/golvindll.h"
#include "midimgr/maintdump.h"
#include "plat/encoding.h"
#include "plat/msgbox.h"

namespace {

// The windows' objects; each deletes itself when its window goes
// (PostNcDestroy), and a window dropped without messages leaves its object
// here to be deleted.
std::unique_ptr<CGolvinDlgMaintenance> g_maint;
std::unique_ptr<CGolvinDlgInfo> g_info;
std::unique_ptr<CGolvinDlgStealth> g_relay;
// Kept apart from g_info so that CloseInformationWindow can read it from another thread without
// touching the object.
std::atomic<HWND> g_hInfo{nullptr};

// Where the dialogs were when they were closed.
struct Place {
    // FALSE until such a window has been closed once; the place lasts only as long as the process.
    BOOL bKnown = FALSE;
    RECT rc{};
};
Place g_maintPlace;
Place g_infoPlace;

constexpr int kPortNumbers = GOLVIN_MAX_SYSTEM_OUT + 1; // port numbers 0..96

// The first call registers all three templates; later calls find the maintenance template and
// return at once. Positions and sizes are in dialog units.
void EnsureTemplates()
{
    if (plat::FindDialogTemplate(IDD_GOLVIN_MAINTENANCE))
        return;
    const DWORD vis = WS_VISIBLE | WS_TABSTOP;
    const DWORD check = vis | BS_AUTOCHECKBOX;
    // An owner-drawn list asks for its item height, which OnMeasureItem answers; LBS_HASSTRINGS
    // makes the list keep the item texts itself.
    const DWORD list = vis | WS_BORDER | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;
    const DWORD ro = vis | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL;

    plat::DialogTemplate m;
    m.nID = IDD_GOLVIN_MAINTENANCE;
    m.caption = AnsiText("ゴルビンのメンテナンス ");
    m.dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
    m.cx = 300;
    m.cy = 460;
    m.fontFace = AnsiText("ＭＳ ゴシック");
    m.wPointSize = 8;
    auto& it = m.items;
    it.push_back({WC_EDIT, "", IDC_MNT_PORTOP, ro, 4, 4, 292, 12});
    it.push_back({WC_EDIT, "", IDC_MNT_PORTERR, ro, 4, 18, 292, 12});
    it.push_back({WC_EDIT, "", IDC_MNT_ERRTOTAL, ro, 4, 32, 292, 12});
    it.push_back({WC_STATIC, AnsiText("ＭＩＤＩ出力"), -1, WS_VISIBLE, 4, 48, 100, 8});
    it.push_back({WC_LISTBOX, "", IDC_MNT_OUT_CLOSED, list, 4, 58, 110, 56});
    it.push_back({WC_BUTTON, AnsiText("使う →"), IDC_MNT_OUT_USE, vis, 118, 64, 64, 14});
    it.push_back({WC_BUTTON, AnsiText("←使わない"), IDC_MNT_OUT_UNUSE, vis, 118, 84, 64, 14});
    it.push_back({WC_LISTBOX, "", IDC_MNT_OUT_OPEN, list, 186, 58, 110, 56});
    it.push_back({WC_STATIC, AnsiText("ＭＩＤＩ入力"), -1, WS_VISIBLE, 4, 118, 100, 8});
    it.push_back({WC_LISTBOX, "", IDC_MNT_IN_CLOSED, list, 4, 128, 110, 40});
    it.push_back({WC_BUTTON, AnsiText("使う →"), IDC_MNT_IN_USE, vis, 118, 130, 64, 14});
    it.push_back({WC_BUTTON, AnsiText("←使わない"), IDC_MNT_IN_UNUSE, vis, 118, 150, 64, 14});
    it.push_back({WC_LISTBOX, "", IDC_MNT_IN_OPEN, list, 186, 128, 110, 40});
    // These ids must lie between IDC_MNT_RESETCLOSE and IDC_MNT_NOTHRU, the range that the message
    // map hands to OnSetting.
    const struct {
        int id;
        const char* text;
    } checks[] = {
        {IDC_MNT_RESETCLOSE, "クローズに失敗したらリセットしてみる"},
        {IDC_MNT_NOTESOFF, "クローズ時にオールノートオフを送る"},
        {IDC_MNT_WAITCLOSE, "クローズ時にウェイトをかける"},
        {IDC_MNT_FLAG_FE, "m_wFlag_FE"},
        {IDC_MNT_MIDIIN, "MIDI入力を処理する"},
        {IDC_MNT_FOREBACK, "0番の m_bUseFORE,BACKを ON／OFF"},
        {IDC_MNT_STOPOUT, "MIDI出力を停止する"},
        {IDC_MNT_NOTHRU, "MIDIスルーを禁止する"},
    };
    // Eight boxes stand 11 units apart: the last starts at 174 + 7 * 11 = 251 and ends at 261,
    // just above the test buttons at 266.
    short y = 174;
    for (const auto& c : checks) {
        it.push_back({WC_BUTTON, AnsiText(c.text), c.id, check, 4, y, 200, 10});
        y += 11;
    }
    // WS_GROUP opens a radio group that runs to the next control with this style, the first test
    // button, so checking one timer clears the other two.
    it.push_back({WC_BUTTON, AnsiText("マルチメディアタイマ"), IDC_MNT_MMTIMER, vis | BS_AUTORADIOBUTTON | WS_GROUP, 210,
                  174, 86, 10});
    it.push_back({WC_BUTTON, "WM_TIMER", IDC_MNT_WMTIMER, vis | BS_AUTORADIOBUTTON, 210, 185, 86, 10});
    it.push_back({WC_BUTTON, AnsiText("他力タイマ"), IDC_MNT_EXTTIMER, vis | BS_AUTORADIOBUTTON, 210, 196, 86, 10});
    const struct {
        int id;
        const char* text;
    } buttons[] = {{IDC_MNT_TEST1, "Test1"}, {IDC_MNT_TEST2, "Test2"}, {IDC_MNT_TEST3, "Test3"},
                   {IDC_MNT_TEST4, "Test4"}, {IDC_MNT_TEST5, "Test5"}, {1032, "Test6"},
                   {IDC_MNT_TEST7, "Test7"}};
    // Seven buttons 42 apart: the last starts at 256 and ends at 294, inside the dialog's width of
    // 300.
    short x = 4;
    for (const auto& b : buttons) {
        it.push_back({WC_BUTTON, b.text, b.id, vis | WS_GROUP, x, 266, 38, 14});
        x += 42;
    }
    it.push_back({WC_BUTTON, AnsiText("↓"), IDC_MNT_TOGGLEVIEW, vis, 4, 284, 20, 14});
    const struct {
        int id;
        const char* text;
    } views[] = {{IDC_MNT_VIEWCLOCK, "ClkMaster"}, {IDC_MNT_VIEWOBJECTS, "DataObj"}, {IDC_MNT_VIEWPACKETS, "Packet"},
                 {IDC_MNT_STEP, "Next"},          {1042, "-"},                   {1043, "-"},
                 {1044, "-"},                     {1045, "-"}};
    // Eight buttons 34 apart end at 28 + 7 * 34 + 32 = 298, so a ninth would not fit.
    x = 28;
    for (const auto& v : views) {
        it.push_back({WC_BUTTON, v.text, v.id, vis, x, 284, 32, 14});
        x += 34;
    }
    for (int k = 0; k < 7; k++) {
        char label[4];
        std::snprintf(label, sizeof label, "%d", k + 1);
        // Radio buttons without the AUTO style do not check themselves; OnChooseObject does it,
        // which allows several objects to be chosen at once.
        it.push_back({WC_BUTTON, label, IDC_MNT_OBJECT1 + k, vis | BS_RADIOBUTTON | (k == 0 ? WS_GROUP : 0),
                      short(4 + k * 24), 302, 22, 10});
    }
    it.push_back({WC_LISTBOX, "", IDC_MNT_VIEW, vis | WS_BORDER | WS_GROUP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 4,
                  316, 292, 122});
    it.push_back({WC_BUTTON, AnsiText("閉じる"), IDCANCEL, vis, 240, 442, 56, 14});
    plat::RegisterDialogTemplate(m);

    plat::DialogTemplate info;
    info.nID = IDD_GOLVIN_INFO;
    info.dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    info.cx = 220;
    info.cy = 120;
    const DWORD text = vis | WS_BORDER | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL;
    info.items = {
        {WC_EDIT, "", IDC_INFO_ERRORS, text, 4, 4, 212, 48},
        {WC_EDIT, "", IDC_INFO_TEXTS, text, 4, 54, 212, 44},
        {WC_BUTTON, "close", IDOK, vis | BS_DEFPUSHBUTTON, 164, 102, 52, 14},
        {WC_BUTTON, AnsiText("Ｃ"), IDC_INFO_CLEAR, vis, 4, 102, 24, 14},
        {WC_BUTTON, AnsiText("♪"), IDC_INFO_MAINT, vis, 32, 102, 24, 14},
    };
    plat::RegisterDialogTemplate(info);

    plat::DialogTemplate stealth;
    stealth.nID = IDD_GOLVIN_STEALTH;
    // Without WS_VISIBLE the window stays hidden; it is there to receive messages.
    stealth.dwStyle = WS_POPUP;
    stealth.cx = 20;
    stealth.cy = 20;
    plat::RegisterDialogTemplate(stealth);
}

CGolvinDLL& App() { return pexa::App(); }

// The port number that a list item stands for.
int ItemPort(HWND hList, int nIndex) { return int(SendMessage(hList, LB_GETITEMDATA, WPARAM(nIndex), 0)); }

RECT DesktopRect()
{
    RECT rc{};
    GetWindowRect(GetDesktopWindow(), &rc);
    return rc;
}

void Remember(HWND hWnd, Place& place)
{
    // If the rectangle cannot be read, bKnown becomes FALSE and the next opening uses the default
    // place.
    place.bKnown = GetWindowRect(hWnd, &place.rc);
}

// Splits a dump into the view's lines.
void AddLines(HWND hList, const std::string& text)
{
    // For "a\r\nb\r\n" the first line ends at 1 and the next starts at 3; the second ends at 4 and
    // at becomes 6, the length, so a final line break adds no empty line. Text without a final
    // break gives its rest as the last line.
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        SendMessage(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        at = end + 2;
    }
}

} // namespace

// ---- CGolvinDlgMaintenance ---------------------------------------------------------

BEGIN_MESSAGE_MAP(CGolvinDlgMaintenance, CDialog)
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_WM_ACTIVATE()
    ON_WM_MEASUREITEM()
    ON_MESSAGE(WM_VMI_INFONOTIFY, OnInfoNotify)
    ON_MESSAGE(WM_VMI_MAINTTICK, OnMaintTick)
    ON_LBN_DBLCLK(IDC_MNT_OUT_CLOSED, OnOutClosedDouble)
    ON_LBN_DBLCLK(IDC_MNT_OUT_OPEN, OnOutOpenDouble)
    ON_LBN_DBLCLK(IDC_MNT_IN_CLOSED, OnInClosedDouble)
    ON_LBN_DBLCLK(IDC_MNT_IN_OPEN, OnInOpenDouble)
    ON_BN_CLICKED(IDC_MNT_OUT_USE, OnOutUse)
    ON_BN_CLICKED(IDC_MNT_OUT_UNUSE, OnOutUnuse)
    ON_BN_CLICKED(IDC_MNT_IN_USE, OnInUse)
    ON_BN_CLICKED(IDC_MNT_IN_UNUSE, OnInUnuse)
    ON_COMMAND_RANGE(IDC_MNT_RESETCLOSE, IDC_MNT_NOTHRU, OnSetting)
    ON_COMMAND_RANGE(IDC_MNT_MMTIMER, IDC_MNT_EXTTIMER, OnTimerChoice)
    ON_BN_CLICKED(IDC_MNT_TEST1, OnTest1)
    ON_BN_CLICKED(IDC_MNT_TEST2, OnTest2)
    ON_BN_CLICKED(IDC_MNT_TEST4, OnTest4)
    ON_COMMAND_RANGE(IDC_MNT_TEST5, IDC_MNT_TEST7, OnNothing)
    ON_COMMAND_RANGE(1042, 1045, OnNothing)
    ON_BN_CLICKED(IDC_MNT_TOGGLEVIEW, OnToggleView)
    ON_BN_CLICKED(IDC_MNT_VIEWCLOCK, OnViewClock)
    ON_BN_CLICKED(IDC_MNT_VIEWOBJECTS, OnViewObjects)
    ON_BN_CLICKED(IDC_MNT_VIEWPACKETS, OnViewPackets)
    ON_BN_CLICKED(IDC_MNT_STEP, OnStep)
    ON_COMMAND_RANGE(IDC_MNT_OBJECT1, IDC_MNT_OBJECT1 + 6, OnChooseObject)
END_MESSAGE_MAP()

CGolvinDlgMaintenance::CGolvinDlgMaintenance() : CDialog(IDD_GOLVIN_MAINTENANCE) {}

CGolvinDlgMaintenance::~CGolvinDlgMaintenance() = default;

ClkMaster* CGolvinDlgMaintenance::Clock() const { return App().GetClock(); }

BOOL CGolvinDlgMaintenance::OnInitDialog()
{
    CDialog::OnInitDialog();
    CGolvinDLL& app = App();
    CString caption;
    caption.Format("%s%s %s", AnsiText("ゴルビンのメンテナンス "), pexa::StringResource(2304),
                   pexa::StringResource(2305));
    SetWindowText(caption);
    SetDlgItemText(IDC_MNT_PORTOP, pexa::Caption());
    SetDlgItemText(IDC_MNT_PORTERR, "");
    SetDlgItemText(IDC_MNT_ERRTOTAL, "");
    m_ViewFont.CreateFont(-11, 0, 0, 0, 400, 0, 0, 0, 128, 0, 0, 0, 0, AnsiText("ＭＳ ゴシック"));

    RECT rc;
    GetWindowRect(&rc);
    // A known place brings back position and size. Otherwise the dialog keeps its template width
    // and fills the desktop's right edge from top to bottom: on a desktop 1024 wide, a dialog of
    // 450 starts at 574.
    if (g_maintPlace.bKnown) {
        const RECT& p = g_maintPlace.rc;
        SetWindowPos(nullptr, p.left, p.top, p.right - p.left, p.bottom - p.top, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        const RECT desk = DesktopRect();
        const int cx = rc.right - rc.left;
        SetWindowPos(nullptr, desk.right - cx, desk.top, cx, desk.bottom - desk.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    ClkMaster* clock = Clock();
    if (clock) {
        // Asks the clock for the idle notices that OnInfoNotify counts; OnDestroy takes the
        // registration back.
        clock->RegistInfoWnd(m_hWnd, GIW_IDLE);
        // Must be read before ApplyTimerChoice below changes the timer, as OnDestroy restores this
        // value.
        m_nClockModeAtOpen = pexa::ClockTimerMode(clock);
    }
    CheckDlgButton(IDC_MNT_RESETCLOSE, app.m_bResetOnClose ? 1 : 0);
    CheckDlgButton(IDC_MNT_NOTESOFF, app.m_bAllNotesOff ? 1 : 0);
    CheckDlgButton(IDC_MNT_WAITCLOSE, app.m_bWaitOnClose ? 1 : 0);
    CheckDlgButton(IDC_MNT_STOPOUT, app.m_bStopOutput ? 1 : 0);
    CheckDlgButton(IDC_MNT_NOTHRU, app.m_bForbidThru ? 1 : 0);
    CheckDlgButton(IDC_MNT_FLAG_FE, clock && clock->m_wFlag_FE ? 1 : 0);
    CheckDlgButton(IDC_MNT_MIDIIN, clock && clock->bMidiInEnable ? 1 : 0);
    // The box shows only port 0's m_bUseFORE, yet a click on it sets both flags on every output
    // port (see OnSetting).
    CGolvinOutCaps* port0 = app.GetOutPort(0);
    CheckDlgButton(IDC_MNT_FOREBACK, port0 && port0->m_bUseFORE ? 1 : 0);
    // A clock that is not on the multimedia timer counts as WM_TIMER here, so opening the dialog
    // then makes the dialog's own timer drive it.
    const int choice = clock && clock->IsMultimedia() ? IDC_MNT_MMTIMER : IDC_MNT_WMTIMER;
    CheckRadioButton(IDC_MNT_MMTIMER, IDC_MNT_EXTTIMER, choice);
    ApplyTimerChoice(choice);
    // Flips m_bViewShown once, which also brings the list and the button's arrow in line with it.
    OnToggleView();
    RebuildPortLists();
    // Timer 1 fires about every 100 ms and has two uses in OnTimer: it drives the clock in
    // WM_TIMER mode and refreshes the view.
    SetTimer(1, 100);
    return TRUE;
}

// CDialog's own OnCancel would call EndDialog, which is meant for modal dialogs and does not
// destroy a modeless one.
void CGolvinDlgMaintenance::OnCancel() { DestroyWindow(); }

void CGolvinDlgMaintenance::OnDestroy()
{
    KillTimer(1);
    Remember(m_hWnd, g_maintPlace);
    // DestructObj destroys the dialogs before the clock, so the clock is still there to get its
    // timer back.
    if (ClkMaster* clock = Clock()) {
        clock->EraseInfoWnd(m_hWnd);
        // The clock's own timer comes back when the dialog had taken it over,
        // so that nothing stays without ticks once the dialog is gone.
        if (m_bChangedClock)
            pexa::SetClockTimerMode(clock, m_nClockModeAtOpen);
    }
    CDialog::OnDestroy();
}

void CGolvinDlgMaintenance::PostNcDestroy()
{
    // An object that g_maint does not hold is left alone. After the reset this object is gone, so
    // no code that uses it may follow.
    if (g_maint.get() == this)
        g_maint.reset(); // deletes this
}

void CGolvinDlgMaintenance::OnMeasureItem(int, LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    lpMeasureItemStruct->itemHeight = 12;
}

void CGolvinDlgMaintenance::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CDialog::OnActivate(nState, pWndOther, bMinimized);
    // Ports may have been opened or closed elsewhere while the dialog was in the background, so
    // the lists are read again.
    if (nState != WA_INACTIVE)
        RebuildPortLists();
}

void CGolvinDlgMaintenance::RebuildPortLists()
{
    CGolvinDLL& app = App();
    HWND lists[4];
    for (int i = 0; i < 4; i++) {
        // Needs four consecutive list ids in the order outputs closed, outputs open, inputs
        // closed, inputs open; the indexes 0 to 3 below follow it.
        lists[i] = ::GetDlgItem(m_hWnd, IDC_MNT_OUT_CLOSED + i);
        ::SendMessage(lists[i], LB_RESETCONTENT, 0, 0);
    }
    char item[160];
    // The port number goes into the item data because it differs from the list position: with
    // outputs 0 and 2 open and 1 closed, the second item of the open list stands for port 2.
    auto add = [&](HWND list, const CGolvinPort* port, int n) {
        std::snprintf(item, sizeof item, AnsiText("No%2d）%s"), n, port->Name());
        const int at = int(::SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item)));
        ::SendMessage(list, LB_SETITEMDATA, WPARAM(at), LPARAM(n));
    };
    for (int n = 0; n < app.GetOutPortCount(); n++)
        if (const CGolvinOutCaps* port = app.GetOutPort(n))
            add(lists[port->IsOpen() ? 1 : 0], port, n);
    for (int n = 0; n < app.GetInPortCount(); n++)
        if (const CGolvinInCaps* port = app.GetInPort(n))
            add(lists[port->IsOpen() ? 3 : 2], port, n);
}

void CGolvinDlgMaintenance::UsePort(int nList, BOOL bOutput, BOOL bOpen)
{
    HWND list = ::GetDlgItem(m_hWnd, nList);
    const int sel = int(::SendMessage(list, LB_GETCURSEL, 0, 0));
    // LB_ERR, which is -1, means that no item is selected.
    if (sel < 0)
        return;
    const int n = ItemPort(list, sel);
    CGolvinDLL& app = App();
    CGolvinPort* port = bOutput ? static_cast<CGolvinPort*>(app.GetOutPort(n)) : app.GetInPort(n);
    if (port) {
        if (bOpen)
            port->Open(0);
        else
            port->Close(0);
    }
    // The lists follow the ports' real state: a port that failed to open stays on the left, and
    // one with several connections stays on the right after a single close.
    RebuildPortLists();
}

void CGolvinDlgMaintenance::OnOutClosedDouble() { UsePort(IDC_MNT_OUT_CLOSED, TRUE, TRUE); }
void CGolvinDlgMaintenance::OnOutOpenDouble() { UsePort(IDC_MNT_OUT_OPEN, TRUE, FALSE); }
void CGolvinDlgMaintenance::OnInClosedDouble() { UsePort(IDC_MNT_IN_CLOSED, FALSE, TRUE); }
void CGolvinDlgMaintenance::OnInOpenDouble() { UsePort(IDC_MNT_IN_OPEN, FALSE, FALSE); }

void CGolvinDlgMaintenance::OnSetting(UINT nID)
{
    CGolvinDLL& app = App();
    // An auto checkbox has already changed its mark when the click arrives, so this reads the new
    // state.
    const int on = IsDlgButtonChecked(int(nID)) ? 1 : 0;
    ClkMaster* clock = Clock();
    switch (nID) {
    case IDC_MNT_RESETCLOSE: app.m_bResetOnClose = on; break;
    case IDC_MNT_NOTESOFF: app.m_bAllNotesOff = on; break;
    case IDC_MNT_WAITCLOSE: app.m_bWaitOnClose = on; break;
    case IDC_MNT_STOPOUT: app.m_bStopOutput = on; break;
    case IDC_MNT_NOTHRU: app.m_bForbidThru = on; break;
    // This flag and the MIDI input switch live in the clock; without a clock a click changes only
    // the mark.
    case IDC_MNT_FLAG_FE:
        if (clock)
            clock->m_wFlag_FE = on;
        break;
    case IDC_MNT_MIDIIN:
        if (clock)
            clock->bMidiInEnable = on;
        break;
    case IDC_MNT_FOREBACK:
        for (int n = 0; n < app.GetOutPortCount(); n++)
            if (CGolvinOutCaps* port = app.GetOutPort(n)) {
                port->m_bUseFORE = on;
                port->m_bUseBACK = on;
            }
        break;
    default: break;
    }
}

void CGolvinDlgMaintenance::OnTimerChoice(UINT nID) { ApplyTimerChoice(int(nID)); }

// Chooses where the clock's ticks come from: its own multimedia timer, this dialog's timer
// (m_nTimerCounter 0 or more) or WM_VMI_MAINTTICK messages (m_bExternalTicks). Both marks are
// cleared first, so the dialog does not go on ticking from an earlier choice.
void CGolvinDlgMaintenance::ApplyTimerChoice(int nID)
{
    ClkMaster* clock = Clock();
    m_nTimerCounter = -1;
    m_bExternalTicks = FALSE;
    if (!clock)
        return;
    if (nID == IDC_MNT_MMTIMER) {
        clock->StartTimer(0);
        // Mode 1 is the multimedia timer: a clock that was in it at opening needs no restoring,
        // one in another mode does.
        m_bChangedClock = m_nClockModeAtOpen != 1;
        return;
    }
    // Leaves the external mode, then stops the multimedia timer.
    clock->StopTimer();
    clock->StopTimer();
    m_bChangedClock = TRUE;
    if (nID == IDC_MNT_WMTIMER) {
        m_nTimerCounter = 0;
    } else {
        m_bExternalTicks = TRUE;
        pexa::RunUntilOutput(clock);
    }
}

void CGolvinDlgMaintenance::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != 1) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    // In WM_TIMER mode the clock gets about ten callbacks a second from here; a counter of -1
    // marks the modes in which it gets none.
    if (m_nTimerCounter >= 0) {
        if (ClkMaster* clock = Clock())
            clock->Callback();
        m_nTimerCounter++;
    }
    // The packet list is left out because RefreshView does not rebuild it; it shows the state at
    // the last press of its button.
    if (m_bViewShown && m_nView != 2)
        RefreshView();
}

LRESULT CGolvinDlgMaintenance::OnMaintTick(WPARAM wParam, LPARAM)
{
    ClkMaster* clock = Clock();
    // A message that arrives after the user has left the external mode does nothing. The lock
    // keeps other holders of ObjectLock out during the tick.
    if (wParam == 5 && m_bExternalTicks && clock) {
        pexa::Guard lock(pexa::ObjectLock());
        clock->Tick();
    }
    return 0;
}

LRESULT CGolvinDlgMaintenance::OnInfoNotify(WPARAM wParam, LPARAM)
{
    // Notices with another wParam are not counted, as the && stops at the first test. Once the
    // count has reached 3, each further notice moves the display on by one port, unless
    // m_bShowErrors is off.
    if (wParam == 1 && ++m_nIdleNotices >= 3 && App().m_bShowErrors)
        ShowNextPort();
    return 0;
}

void CGolvinDlgMaintenance::ShowNextPort()
{
    CGolvinDLL& app = App();
    // Numbers wrap at 97: after port 96 comes (96 + 1) % 97 = 0. With ports 0 to 2 and port 2
    // shown last, steps 1 to 94 find nothing and step 95 gives port 0. The last step comes back to
    // the port shown before, so a single port is simply shown again.
    for (int step = 1; step <= kPortNumbers; step++) {
        const int n = (m_nShownPort + step) % kPortNumbers;
        CGolvinOutCaps* port = app.GetOutPort(n);
        if (!port)
            continue;
        m_nShownPort = n;
        char op[128], err[256], text[448];
        port->GetOperationName(op, sizeof op);
        std::snprintf(text, sizeof text, "%s (%s)", op, port->Name());
        SetDlgItemText(IDC_MNT_PORTOP, text);
        port->GetErrorText(err, sizeof err);
        std::snprintf(text, sizeof text, AnsiText("%s 接続数：%d "), err, port->GetConnectCount());
        SetDlgItemText(IDC_MNT_PORTERR, text);
        std::snprintf(text, sizeof text, "Total Err: %d\r\n", app.m_nErrorTotal.load());
        SetDlgItemText(IDC_MNT_ERRTOTAL, text);
        return;
    }
}

void CGolvinDlgMaintenance::OnTest1()
{
    // The box has only an OK button: it announces the action and gives no way to refuse it.
    MessageBox(m_hWnd, AnsiText("全ての演奏オブジェクトを Stop → Rew します。"), pexa::Caption(), MB_OK);
    ClkMaster* clock = Clock();
    // Objects are numbered from 1, and the first number without an object ends the loop.
    for (int n = 1; CGolvinData* o = pexa::ObjectNumber(clock, n); n++) {
        o->Stop(TRUE, FALSE);
        o->Rewind(TRUE, FALSE);
    }
}

void CGolvinDlgMaintenance::OnTest2()
{
    MessageBox(m_hWnd, AnsiText("全ての演奏オブジェクトの親子関係を切り離します。"), pexa::Caption(), MB_OK);
    ClkMaster* clock = Clock();
    for (int n = 1; CGolvinData* o = pexa::ObjectNumber(clock, n); n++)
        o->SetParent(nullptr);
}

void CGolvinDlgMaintenance::OnTest4() { pexa::WritePacketMemory(Clock(), "mnt_data.txt"); }

void CGolvinDlgMaintenance::OnToggleView()
{
    m_bViewShown = !m_bViewShown;
    if (CWnd* view = GetDlgItem(IDC_MNT_VIEW))
        view->ShowWindow(m_bViewShown ? SW_SHOW : SW_HIDE);
    SetDlgItemText(IDC_MNT_TOGGLEVIEW, AnsiText(m_bViewShown ? "↑" : "↓"));
    // A hidden view has missed the timer's refreshes, so it is filled as soon as it is shown.
    if (m_bViewShown && m_nView != 2)
        RefreshView();
}

void CGolvinDlgMaintenance::OnViewClock()
{
    // m_nView is 0 for the clock, 1 for the chosen objects and 2 for the packet list.
    m_nView = 0;
    RefreshView();
}

void CGolvinDlgMaintenance::OnViewObjects()
{
    m_nView = 1;
    RefreshView();
}

void CGolvinDlgMaintenance::OnViewPackets()
{
    // This view fills m_ViewParts itself and calls FillView directly, because RefreshView would
    // only empty the list.
    m_nView = 2;
    m_ViewParts.clear();
    // The packet list takes the first chosen object, as the dumps number them.
    for (int k = 0; k < 7; k++) {
        if (!IsDlgButtonChecked(IDC_MNT_OBJECT1 + k))
            continue;
        // Only the first chosen number counts; when no object has it, the list stays empty and
        // later choices are not tried.
        if (CGolvinData* o = pexa::ObjectNumber(Clock(), k + 1))
            m_ViewParts = pexa::PacketList(o, 4096);
        break;
    }
    FillView();
}

void CGolvinDlgMaintenance::OnStep()
{
    ClkMaster* clock = Clock();
    // Held over the whole walk, since a tick works on the same objects.
    pexa::Guard lock(pexa::ObjectLock());
    for (int n = 1; CGolvinData* o = pexa::ObjectNumber(clock, n); n++) {
        // An object without a current packet, or with a pointer to a packet it does not hold, is
        // passed over. When NextPacket gives NULL, hpOutTop stays where it is.
        if (!o->hpOutTop || !o->HoldsPacket(o->hpOutTop))
            continue;
        if (BYTE* next = o->NextPacket(o->hpOutTop, o->hpOutBoundary))
            o->hpOutTop = next;
    }
}

void CGolvinDlgMaintenance::OnChooseObject(UINT nID)
{
    // Flips the mark by hand, so a second click takes the object out again. Only the object view
    // follows at once; the packet list waits for its button.
    CheckDlgButton(int(nID), IsDlgButtonChecked(int(nID)) ? 0 : 1);
    if (m_nView == 1)
        RefreshView();
}

// Rebuilds the clock view or the object view. With m_nView at 2 it would clear m_ViewParts and put
// nothing in, which is why OnTimer and OnToggleView test for 2 first.
void CGolvinDlgMaintenance::RefreshView()
{
    ClkMaster* clock = Clock();
    m_ViewParts.clear();
    if (m_nView == 0) {
        pexa::CDumpText text(kDumpText);
        pexa::DumpClockPointer(clock, text);
        pexa::DumpClock(clock, text);
        text.Add("%d Task registed\r\n", App().GetRegistrationCount());
        m_ViewParts.emplace_back(text.c_str());
    } else if (m_nView == 1) {
        for (int k = 0; k < 7; k++) {
            if (!IsDlgButtonChecked(IDC_MNT_OBJECT1 + k))
                continue;
            pexa::CDumpText text(kDumpText);
            pexa::DumpObject(pexa::ObjectNumber(clock, k + 1), pexa::GDF_ALL & ~pexa::GDF_PLAYTABLE, text);
            m_ViewParts.emplace_back(text.c_str());
        }
    }
    FillView();
}

// Packet parts are single lines already. Clock and object parts are whole dumps, which AddLines
// splits; two chosen objects give two dumps with one blank line between them.
void CGolvinDlgMaintenance::FillView()
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_MNT_VIEW);
    ::SendMessage(list, LB_RESETCONTENT, 0, 0);
    if (m_nView == 2) {
        for (const std::string& line : m_ViewParts)
            ::SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        return;
    }
    for (size_t i = 0; i < m_ViewParts.size(); i++) {
        if (i > 0)
            ::SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
        AddLines(list, m_ViewParts[i]);
    }
}

// ---- CGolvinDlgInfo ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CGolvinDlgInfo, CDialog)
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_INFO_CLEAR, OnClear)
    ON_BN_CLICKED(IDC_INFO_MAINT, OnMaintenance)
END_MESSAGE_MAP()

CGolvinDlgInfo::CGolvinDlgInfo() : CDialog(IDD_GOLVIN_INFO) {}

BOOL CGolvinDlgInfo::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(pexa::Caption());
    RECT rc;
    GetWindowRect(&rc);
    // Only the position is brought back, not the size. Without a known place the window is
    // centred: 340 by 240 on a desktop of 1024 by 768 starts at 342, 264.
    if (g_infoPlace.bKnown) {
        const RECT& p = g_infoPlace.rc;
        SetWindowPos(nullptr, p.left, p.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        const RECT desk = DesktopRect();
        const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
        SetWindowPos(nullptr, (desk.left + desk.right - cx) / 2, (desk.top + desk.bottom - cy) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return TRUE;
}

void CGolvinDlgInfo::AddText(LPCSTR pszText, BOOL bError)
{
    HWND edit = ::GetDlgItem(m_hWnd, bError ? IDC_INFO_ERRORS : IDC_INFO_TEXTS);
    // The line break goes in front of the new text and only when older text is there, so the first
    // text starts on the first line.
    if (::GetWindowTextLength(edit) > 0)
        ::SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("\r\n"));
    ::SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(pszText ? pszText : ""));
    ShowWindow(SW_SHOW);
}

void CGolvinDlgInfo::OnClear()
{
    SetDlgItemText(IDC_INFO_ERRORS, "");
    SetDlgItemText(IDC_INFO_TEXTS, "");
}

void CGolvinDlgInfo::OnMaintenance() { pexa::OpenMaintenanceDialog(); }

void CGolvinDlgInfo::OnDestroy()
{
    Remember(m_hWnd, g_infoPlace);
    // Cleared while the window is going, so that CloseInformationWindow does not post to a dead
    // handle.
    g_hInfo = nullptr;
    CDialog::OnDestroy();
}

void CGolvinDlgInfo::PostNcDestroy()
{
    if (g_info.get() == this)
        g_info.reset();
}

// ---- CGolvinDlgStealth ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CGolvinDlgStealth, CDialog)
    ON_MESSAGE(WM_THK16MIDI, OnThk16Midi)
    ON_MESSAGE(WM_THK16WAVE, OnThk16Wave)
END_MESSAGE_MAP()

CGolvinDlgStealth::CGolvinDlgStealth() : CDialog(IDD_GOLVIN_STEALTH) {}

BOOL CGolvinDlgStealth::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowPos(nullptr, 0, 0, 100, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    // FALSE tells the dialog manager not to set the focus, so creating this hidden window leaves
    // the focus where it is.
    return FALSE;
}

void CGolvinDlgStealth::PostNcDestroy()
{
    if (g_relay.get() == this)
        g_relay.reset();
}

LRESULT CGolvinDlgStealth::OnThk16Midi(WPARAM, LPARAM lParam)
{
    // lParam carries the whole short message. The sender gets 0 in either case; a missing back-end
    // shows only in the library's error record.
    const tagSONDIX_BINDING& sdx = App().m_Sdx;
    if (sdx.bLoaded && sdx.SdxMidiOut)
        sdx.SdxMidiOut(DWORD(lParam));
    else
        App().RecordLibraryError(GPO_SHORT, GPE_BADPORT, -1);
    return 0;
}

LRESULT CGolvinDlgStealth::OnThk16Wave(WPARAM, LPARAM lParam)
{
    const tagSONDIX_BINDING& sdx = App().m_Sdx;
    if (sdx.bLoaded && sdx.SdxWaveMidiOut)
        sdx.SdxWaveMidiOut(DWORD(lParam));
    else
        App().RecordLibraryError(GPO_SHORT, GPE_BADPORT, GOLVIN_WAVE_PORT);
    return 0;
}

// ---- the library's windows -------------------------------------------------------------

namespace pexa {

namespace {

// Handles a live window and one that is already gone. Destroying a live one runs PostNcDestroy,
// which empties owner, so the last reset finds nothing; otherwise that reset deletes the object.
template <class T>
void Destroy(std::unique_ptr<T>& owner)
{
    if (!owner)
        return;
    HWND h = owner->GetSafeHwnd();
    // The handle must still belong to this very object, since the system can give a dead window's
    // handle value to a new one.
    if (h && ::IsWindow(h) && CWnd::FromHandlePermanent(h) == owner.get())
        owner->DestroyWindow(); // PostNcDestroy lets go of it
    // A window dropped without messages leaves its object behind.
    owner.reset();
}

BOOL Registered() { return App().IsLoaded() && App().GetRegistrationCount() > 0; }

} // namespace

int OpenMaintenanceDialog()
{
    // An open dialog is only brought to the front, so a second one is not made.
    if (g_maint && ::IsWindow(g_maint->GetSafeHwnd())) {
        g_maint->ShowWindow(SW_SHOW);
        g_maint->SetForegroundWindow();
        return 1;
    }
    // In bridge mode Hello makes no clock, so the dialog does not open there.
    if (!Registered() || !App().GetClock())
        return 0;
    try {
        g_maint.reset();
        EnsureTemplates();
        g_maint = std::make_unique<CGolvinDlgMaintenance>();
        if (!g_maint->Create(IDD_GOLVIN_MAINTENANCE, nullptr)) {
            g_maint.reset();
            return 0;
        }
        g_maint->ShowWindow(SW_SHOW);
    } catch (const std::bad_alloc&) {
        g_maint.reset();
        ShowOutOfMemory();
        return 0;
    }
    return 1;
}

CGolvinDlgMaintenance* MaintenanceDialog() { return g_maint.get(); }
CGolvinDlgInfo* InformationWindow() { return g_info.get(); }
HWND RelayWindow() { return g_relay ? g_relay->GetSafeHwnd() : nullptr; }

void ShowInformationText(LPCSTR pszText, BOOL bError)
{
    // Without a registration the text goes to a message box, which waits for the user, and not to
    // the information window, which does not.
    if (!Registered()) {
        MessageBox(nullptr, pszText, Caption(), MB_OK);
        return;
    }
    if (!g_info || !::IsWindow(g_info->GetSafeHwnd())) {
        g_info.reset();
        EnsureTemplates();
        g_info = std::make_unique<CGolvinDlgInfo>();
        // If the window cannot be created, the text still reaches the user in a message box.
        if (!g_info->Create(IDD_GOLVIN_INFO, nullptr)) {
            g_info.reset();
            MessageBox(nullptr, pszText, Caption(), MB_OK);
            return;
        }
        // Set only after Create has succeeded, so another thread does not read a handle that is
        // not yet valid.
        g_hInfo = g_info->GetSafeHwnd();
    }
    g_info->AddText(pszText, bError);
}

void CloseInformationWindow()
{
    // Posting does not wait, so this can be called from another thread or under a lock; the window
    // closes when its own thread takes the message.
    if (HWND h = g_hInfo.load())
        ::PostMessage(h, WM_CLOSE, 0, 0);
}

BOOL CreateRelayWindow()
{
    // An existing window is kept, so its handle stays the same across calls.
    if (g_relay && ::IsWindow(g_relay->GetSafeHwnd()))
        return TRUE;
    g_relay.reset();
    EnsureTemplates();
    g_relay = std::make_unique<CGolvinDlgStealth>();
    if (!g_relay->Create(IDD_GOLVIN_STEALTH, nullptr)) {
        g_relay.reset();
        return FALSE;
    }
    return TRUE;
}

void DestroyLibraryDialogs()
{
    Destroy(g_maint);
    Destroy(g_info);
    // Covers a window that went without its OnDestroy, where the handle is normally cleared.
    g_hInfo = nullptr;
}

void DestroyRelayWindow() { Destroy(g_relay); }

} // namespace pexa
