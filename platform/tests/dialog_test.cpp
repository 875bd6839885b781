// Dialogs from templates, their controls and data exchange, modal and
// modeless runs, control bars, accelerators, file dialogs and dropped files.
#include <gtest/gtest.h>

#include <fstream>

#include "plat/commdlg.h"
#include "plat/ctrlbars.h"
#include "plat/dialog.h"
#include "plat/input.h"
#include "plat/root.h"
#include "plat/shellapi.h"

namespace {

constexpr UINT kTemplate = 4000;
// The values run on from 100, which gives the three radio buttons the consecutive ids 102 to 104.
enum { IDC_NAME = 100, IDC_CHECK, IDC_RADIO_A, IDC_RADIO_B, IDC_RADIO_C, IDC_LIST, IDC_COUNT, IDC_PUSH };

void RegisterTestTemplate()
{
    plat::DialogTemplate t;
    t.nID = kTemplate;
    t.caption = "Settings";
    t.cx = 200;
    t.cy = 120;
    const DWORD vis = WS_VISIBLE | WS_TABSTOP;
    // The group style on radio A opens a group and the one on the list closes it, so A, B and C
    // exclude each other. The list is owner-drawn to make it ask for an item height, and it has
    // the string style so that its text can still be read back.
    t.items = {
        {WC_EDIT, "", IDC_NAME, vis | WS_BORDER, 4, 4, 80, 12},
        {WC_BUTTON, "Check", IDC_CHECK, vis | BS_AUTOCHECKBOX, 4, 20, 80, 10},
        {WC_BUTTON, "A", IDC_RADIO_A, vis | BS_AUTORADIOBUTTON | WS_GROUP, 4, 32, 40, 10},
        {WC_BUTTON, "B", IDC_RADIO_B, vis | BS_AUTORADIOBUTTON, 4, 44, 40, 10},
        {WC_BUTTON, "C", IDC_RADIO_C, vis | BS_AUTORADIOBUTTON, 4, 56, 40, 10},
        {WC_LISTBOX, "", IDC_LIST, vis | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_GROUP, 100, 4, 90, 60},
        {WC_EDIT, "7", IDC_COUNT, vis, 4, 70, 40, 12},
        {WC_BUTTON, "Push", IDC_PUSH, vis, 50, 100, 40, 14},
        {WC_BUTTON, "OK", IDOK, vis | BS_DEFPUSHBUTTON, 100, 100, 40, 14},
        {WC_BUTTON, "Cancel", IDCANCEL, vis, 150, 100, 40, 14},
    };
    plat::RegisterDialogTemplate(t);
}

// The initial values are what the first exchange should show in the controls. The counters record
// how often each handler ran.
class CTestDialog : public CDialog {
public:
    CTestDialog() : CDialog(kTemplate) {}
    CString m_strName = "first";
    int m_bCheck = 1;
    int m_nRadio = 2;
    int m_nCount = 0;
    int m_nPushes = 0;
    int m_nDoubleClicks = 0;
    int m_nMeasured = 0;

    BOOL OnInitDialog() override
    {
        // The base call runs the exchange that puts the members into the controls, so it comes
        // before the test's own additions.
        CDialog::OnInitDialog();
        CListBox list;
        list.Attach(::GetDlgItem(m_hWnd, IDC_LIST));
        list.AddString("one");
        list.AddString("two");
        // The wrapper is only borrowed for filling the list; the window stays with the dialog
        // after this function returns.
        list.Detach();
        return TRUE;
    }
    // The same calls serve both directions, with pDX telling which one is running. The radio entry
    // names the first button of the group, and its value is the position in that group, so 2 means
    // radio C.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_NAME, m_strName);
        DDX_Check(pDX, IDC_CHECK, m_bCheck);
        DDX_Radio(pDX, IDC_RADIO_A, m_nRadio);
        DDX_Text(pDX, IDC_COUNT, m_nCount);
    }
    void OnPush() { m_nPushes++; }
    void OnListDouble() { m_nDoubleClicks++; }
    void OnMeasureItem(int, LPMEASUREITEMSTRUCT mis)
    {
        m_nMeasured++;
        // The tests read this height back from the list to see that the answer was used.
        mis->itemHeight = 12;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestDialog, CDialog)
    ON_BN_CLICKED(IDC_PUSH, OnPush)
    ON_LBN_DBLCLK(IDC_LIST, OnListDouble)
    ON_WM_MEASUREITEM()
END_MESSAGE_MAP()

class DialogTest : public testing::Test {
protected:
    // Runs after the listener's reset at the start of the test, so the template is registered on
    // the fresh state.
    void SetUp() override { RegisterTestTemplate(); }
};

TEST_F(DialogTest, ModalRunExchangesDataBothWays)
{
    CTestDialog dlg;
    std::string shownName;
    int shownRadio = -1;
    // The driver plays the user while DoModal is running. What it sees is kept in locals, because
    // the window no longer exists once DoModal returns.
    plat::test::SetModalDriver([&](HWND h) {
        // What the dialog shows after OnInitDialog's exchange.
        shownName = plat::test::ItemText(h, IDC_NAME);
        shownRadio = IsDlgButtonChecked(h, IDC_RADIO_C) ? 2 : -1;
        SetDlgItemText(h, IDC_NAME, "second");
        // The box starts checked, since m_bCheck is 1, so one click clears it and the exchange
        // brings back 0.
        EXPECT_TRUE(plat::test::ClickButton(h, IDC_CHECK));
        EXPECT_TRUE(plat::test::ClickButton(h, IDC_RADIO_A));
        SetDlgItemText(h, IDC_COUNT, "42");
        // OK runs the exchange from controls to members before the dialog ends, so all edits must
        // come before this click.
        EXPECT_TRUE(plat::test::ClickButton(h, IDOK));
        return TRUE;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shownName, "first");
    EXPECT_EQ(shownRadio, 2);
    EXPECT_STREQ(dlg.m_strName, "second");
    EXPECT_EQ(dlg.m_bCheck, 0);
    EXPECT_EQ(dlg.m_nRadio, 0);
    EXPECT_EQ(dlg.m_nCount, 42);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr); // the window is gone after the run
}

TEST_F(DialogTest, BadNumberKeepsTheDialogOpenAndKeysEndIt)
{
    struct Case {
        int vk;
        INT_PTR result;
    };
    for (const Case c : {Case{VK_RETURN, IDOK}, Case{VK_ESCAPE, IDCANCEL}}) {
        CTestDialog dlg;
        int step = 0;
        plat::test::SetModalDriver([&](HWND h) {
            // Only the first call acts. If the key failed to end the dialog, a further call would
            // raise step above 1 and the check below would show it.
            if (step++ == 0) {
                SetDlgItemText(h, IDC_COUNT, "4x");
                plat::test::ClickButton(h, IDOK); // refused: the number does not read
                SetDlgItemText(h, IDC_COUNT, "5");
                // An injected key needs a focused window. With the focus in an edit field, Enter
                // and Escape must still act as OK and Cancel.
                SetFocus(GetDlgItem(h, IDC_NAME));
                plat::test::InjectKey(WM_KEYDOWN, c.vk);
                return TRUE;
            }
            return FALSE;
        });
        EXPECT_EQ(dlg.DoModal(), c.result) << c.vk;
        EXPECT_EQ(step, 1) << "the key ended the dialog";
        // Enter accepts the corrected 5. Escape skips the exchange, so the count keeps its 0,
        // which also shows that the refused "4x" did not reach the member.
        EXPECT_EQ(dlg.m_nCount, c.result == IDOK ? 5 : 0);
    }
}

TEST_F(DialogTest, WithoutDriverTheDialogIsCancelledAndMissingTemplateFails)
{
    CTestDialog dlg;
    // With no driver to act as the user, the run ends as cancelled instead of waiting for input.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    CDialog none(9999);
    EXPECT_EQ(none.DoModal(), -1);
}

TEST_F(DialogTest, ButtonsAndListsBehaveAsControls)
{
    CTestDialog dlg;
    ASSERT_TRUE(dlg.Create(kTemplate));
    HWND h = dlg.GetSafeHwnd();
    // Radios of one group exclude each other; the list's group is apart.
    plat::test::ClickButton(h, IDC_RADIO_B);
    EXPECT_EQ(IsDlgButtonChecked(h, IDC_RADIO_B), 1u);
    // Radio C was the one checked at the start, because m_nRadio is 2, so the click on B must have
    // cleared it.
    EXPECT_EQ(IsDlgButtonChecked(h, IDC_RADIO_C), 0u);
    // A disabled button takes no click.
    EnableWindow(GetDlgItem(h, IDC_PUSH), FALSE);
    EXPECT_FALSE(plat::test::ClickButton(h, IDC_PUSH));
    EnableWindow(GetDlgItem(h, IDC_PUSH), TRUE);
    EXPECT_TRUE(plat::test::ClickButton(h, IDC_PUSH));
    EXPECT_EQ(dlg.m_nPushes, 1);
    // A click with the mouse: down and up inside.
    HWND push = GetDlgItem(h, IDC_PUSH);
    // Sent messages are handled before the call returns, so the push count can be checked right
    // after the button goes up.
    SendMessage(push, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessage(push, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(dlg.m_nPushes, 2);

    HWND list = GetDlgItem(h, IDC_LIST);
    // A list with a fixed item height asks once, not once for each of its two strings.
    EXPECT_EQ(dlg.m_nMeasured, 1);
    EXPECT_EQ(SendMessage(list, LB_GETITEMHEIGHT, 0, 0), 12);
    EXPECT_EQ(plat::test::ListItems(list), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(plat::test::DoubleClickListItem(list, 1));
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(dlg.m_nDoubleClicks, 1);
    // The list has items 0 and 1, so index 2 must be refused. The message calls below answer a bad
    // index with LB_ERR.
    EXPECT_FALSE(plat::test::DoubleClickListItem(list, 2));
    EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 5, 0), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 9, 0), LB_ERR);
    SendMessage(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zero"));
    SendMessage(list, LB_SETITEMDATA, 0, 77);
    EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 0, 0), 77);
    // With "zero" inserted the list is zero, one, two. Deleting index 1 removes "one" and answers
    // with the number of items left, 2.
    EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 1, 0), 2);
    EXPECT_EQ(plat::test::ListItems(list), (std::vector<std::string>{"zero", "two"}));

    // A modeless dialog's close box cancels, which hides it.
    dlg.ShowWindow(SW_SHOW);
    SendMessage(h, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_FALSE(IsWindowVisible(h));
    // Closing only hid the window, so the test has to destroy it itself.
    dlg.DestroyWindow();
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(DialogTest, ReadOnlyEditTakesNoTyping)
{
    CTestDialog dlg;
    ASSERT_TRUE(dlg.Create(kTemplate));
    HWND edit = dlg.GetDlgItem(IDC_NAME)->GetSafeHwnd();
    SetWindowText(edit, "ab");
    // The character is added at the end of the text set above, and the replace message then
    // inserts at the same caret because nothing is selected.
    SendMessage(edit, WM_CHAR, 'c', 0);
    SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("d"));
    EXPECT_EQ(plat::test::ItemText(dlg, IDC_NAME), "abcd");
    SendMessage(edit, EM_SETREADONLY, TRUE, 0);
    // The same message that added a letter before must now change nothing.
    SendMessage(edit, WM_CHAR, 'e', 0);
    EXPECT_EQ(plat::test::ItemText(dlg, IDC_NAME), "abcd");
    dlg.DestroyWindow();
}

class CBarHost : public CDialog {
public:
    CBarHost() : CDialog(kTemplate) {}
    std::vector<UINT> m_commands;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pInfo) override
    {
        // Records a command only when it is to be carried out. A non-null pInfo means the caller
        // wants to know about the handler rather than run it, so it goes to the base class, as do
        // ids outside 500 to 599.
        if (nCode == CN_COMMAND && !pInfo && nID >= 500 && nID < 600) {
            m_commands.push_back(nID);
            return TRUE;
        }
        return CDialog::OnCmdMsg(nID, nCode, pExtra, pInfo);
    }
};

TEST_F(DialogTest, ToolBarStatusBarAndAccelerators)
{
    CBarHost host;
    ASSERT_TRUE(host.Create(kTemplate));
    CToolBar bar;
    ASSERT_TRUE(bar.Create(&host));
    const UINT ids[] = {501, ID_SEPARATOR, 502};
    bar.SetButtons(ids, 3);
    bar.SetButtonTip(502, "Second");
    bar.EnableButton(502, FALSE);
    // The result tells whether a command was sent. The disabled button and the separator must send
    // none, so the host has seen 501 alone.
    EXPECT_TRUE(bar.PressButton(501));
    EXPECT_FALSE(bar.PressButton(502));
    EXPECT_FALSE(bar.PressButton(ID_SEPARATOR));
    EXPECT_STREQ(bar.GetButtonTip(502), "Second");
    EXPECT_EQ(host.m_commands, std::vector<UINT>{501});

    CStatusBar status;
    ASSERT_TRUE(status.Create(&host));
    const UINT panes[] = {1, 2};
    status.SetIndicators(panes, 2);
    // Panes are addressed by position: this gives the second pane the id 2. Index 2 is then
    // already past the end, where setting text fails and reading gives an empty string.
    status.SetPaneInfo(1, 2, SBPS_STRETCH | SBPS_NOBORDERS, 0);
    EXPECT_TRUE(status.SetPaneText(1, "text"));
    EXPECT_FALSE(status.SetPaneText(2, "none"));
    EXPECT_STREQ(status.GetPaneText(1), "text");
    EXPECT_STREQ(status.GetPaneText(7), "");

    // The first entry needs Ctrl held down. The second names no modifier, so it matches only while
    // Ctrl is up.
    const ACCEL table[] = {{FVIRTKEY | FCONTROL, 'N', 503}, {FVIRTKEY, VK_DELETE, 504}};
    HACCEL acc = CreateAcceleratorTable(table, 2);
    MSG msg{host, WM_KEYDOWN, 'N', 0, 0, {}};
    EXPECT_EQ(TranslateAccelerator(host, acc, &msg), 0); // Ctrl is up
    plat::test::SetKeyState(VK_CONTROL, true);
    EXPECT_EQ(TranslateAccelerator(host, acc, &msg), 1);
    msg.wParam = VK_DELETE;
    EXPECT_EQ(TranslateAccelerator(host, acc, &msg), 0); // Ctrl is down
    plat::test::SetKeyState(VK_CONTROL, false);
    EXPECT_EQ(TranslateAccelerator(host, acc, &msg), 1);
    // The list shows that each successful translation sent its command once and that the failed
    // ones sent none.
    EXPECT_EQ(host.m_commands, (std::vector<UINT>{501, 503, 504}));
    EXPECT_TRUE(DestroyAcceleratorTable(acc));
    EXPECT_EQ(TranslateAccelerator(host, acc, &msg), 0);
    host.DestroyWindow();
}

TEST(FileDialogTest, AnswersAreTakenInOrderAndChecked)
{
    const std::string dir = plat::GetPlatformDir("temp");
    const std::string existing = dir + "/a.wav";
    std::ofstream(existing) << "x";
    // Four answers are queued for five runs. Each run takes the next one, and the fifth finds the
    // queue empty.
    plat::test::QueueFileDialogAnswer(existing);
    plat::test::QueueFileDialogAnswer(dir + "/missing.wav");
    plat::test::QueueFileDialogAnswer(dir + "/out");
    plat::test::QueueFileDialogAnswer(std::nullopt);

    CFileDialog open(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, "W|*.wav||");
    open.m_ofn.lpstrInitialDir = "/music";
    ASSERT_EQ(open.DoModal(), IDOK);
    EXPECT_STREQ(open.GetPathName(), existing.c_str());
    EXPECT_STREQ(open.GetFileName(), "a.wav");
    EXPECT_STREQ(open.GetFileExt(), "wav");
    EXPECT_EQ(open.DoModal(), IDCANCEL); // no such file
    CFileDialog save(FALSE, "wav", nullptr, OFN_OVERWRITEPROMPT, "W|*.wav||");
    ASSERT_EQ(save.DoModal(), IDOK);
    // The chosen name has no extension, so the dialog adds the default one.
    EXPECT_STREQ(save.GetPathName(), (dir + "/out.wav").c_str());
    EXPECT_EQ(save.DoModal(), IDCANCEL); // cancelled
    EXPECT_EQ(save.DoModal(), IDCANCEL); // nothing queued

    const auto shown = plat::test::FileDialogs();
    // Each run is recorded, including those that ended as cancelled. Entry 2 is therefore the
    // first run of the save dialog.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_TRUE(shown[0].bOpen);
    EXPECT_EQ(shown[0].initialDir, "/music");
    EXPECT_EQ(shown[0].filter, "W|*.wav||");
    EXPECT_EQ(shown[2].defExt, "wav");
}

TEST(DropFilesTest, OnlyAcceptingWindowsGetDrops)
{
    // The window procedure is a plain function pointer, so its lambda cannot capture; a static can
    // be used without that. It outlives one run of the test and is therefore cleared first.
    static std::vector<std::string> got;
    got.clear();
    WNDCLASS wc{};
    wc.lpszClassName = "DropTarget";
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_DROPFILES) {
            auto drop = reinterpret_cast<HDROP>(w);
            // This index asks for the number of files instead of a path.
            const UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < n; i++) {
                // Room for 7 characters and the terminator: "/a.wav" fits, while the 14 characters
                // of "/long/path.wav" are cut to "/long/p".
                char path[8];
                const UINT len = DragQueryFile(drop, i, path, sizeof path);
                got.push_back(std::to_string(len) + ":" + path);
            }
            // The receiver has to release the drop. The live count at the end of the test would
            // otherwise stay above 0.
            DragFinish(drop);
            return 0;
        }
        return DefWindowProc(h, m, w, l);
    };
    // Registers the class only if it is not there yet, so the test can run more than once in one
    // process.
    if (!GetClassInfo(nullptr, wc.lpszClassName, &wc)) {
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    HWND h = CreateWindowEx(0, "DropTarget", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The window has not yet asked for dropped files, so nothing is delivered and got stays empty.
    EXPECT_FALSE(plat::test::DropFiles(h, {"/a.wav"}));
    DragAcceptFiles(h, TRUE);
    EXPECT_TRUE(plat::test::DropFiles(h, {"/a.wav", "/long/path.wav"}));
    // A path longer than the buffer is cut and terminated; its full length is answered.
    EXPECT_EQ(got, (std::vector<std::string>{"6:/a.wav", "14:/long/p"}));
    EXPECT_EQ(plat::test::LiveDropCount(), 0);
    DestroyWindow(h);
}

} // namespace
