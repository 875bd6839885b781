// The posting gate, the mouse hook and the message pump of the manager.
#include <gtest/gtest.h>

#include "midimgr/gate.h"
#include "plat/input.h"
#include "notice_window.h"
#include "plat/time.h"

using namespace pexatest;

namespace {

// Mouse events injected by these tests pass through the manager's hook, which opens or shuts the
// posting gate, swallows clicks, or reports them to registered windows. The tests post through
// vpiPostMessage and clear queues through vpiMessageDisposal, then pump the recording window and
// read what reached it from its notices. The hook and the restrict lock are state of the manager,
// not of the fixture, so SetUp installs the hook before each test and a test that sets the lock
// releases it again.
class Gate : public testing::Test {
protected:
    void SetUp() override
    {
        // The result of RegisterClass is not looked at: for a later test in the same process the
        // class exists already, and creating a window by its name works either way.
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "PexaOtherWindow";
        RegisterClass(&wc);
        // The window covers 300..399 in both directions, so the points (330, 340) and (301, 302)
        // used further down lie inside it.
        other = CreateWindowEx(0, "PexaOtherWindow", "", WS_OVERLAPPED, 300, 300, 100, 100, nullptr, nullptr, nullptr,
                               nullptr);
        ASSERT_TRUE(pexa::InstallMouseHook());
    }
    void TearDown() override { DestroyWindow(other); }

    // The defaults of -1 stand for "any value": Filter(WM_VMI_OBJNOTIFY) matches the notice
    // whatever its parameters are.
    static tagVMI_MSG32 Filter(UINT msg, DWORD wParam = DWORD(-1), LONG lParam = -1)
    {
        tagVMI_MSG32 f{};
        f.message = msg;
        f.wParam = wParam;
        f.lParam = lParam;
        return f;
    }
    // The order of the two filters matters: f1 decides whether the disposal goes on, f2 which
    // messages it drops.
    tagMESSAGE_OP_DES Des(tagVMI_MSG32 f1, tagVMI_MSG32 f2)
    {
        return tagMESSAGE_OP_DES{plat::HandleId(window.Handle()), f1, f2};
    }
    // The hit code is given by hand, so the fixed point need not lie on a scroll bar. FALSE means
    // that the hook swallowed the event.
    BOOL Press(HWND hWnd, UINT msg, int hit) { return plat::test::InjectMouseEvent(hWnd, msg, POINT{50, 60}, hit); }
    // Pumping adds to the notices already recorded, so the result includes earlier ones unless the
    // caller cleared them first.
    std::vector<UINT> Dispatched()
    {
        window.Pump();
        std::vector<UINT> r;
        for (const Notice& n : window.notices)
            r.push_back(n.msg);
        return r;
    }

    NoticeWindow window;
    HWND other = nullptr;
};

// Each post carries its own number in lParam, so the final list tells which posts got through.
TEST_F(Gate, AScrollBarPressShutsTheGateUntilTheButtonGoesUp)
{
    const HWND w = window.Handle();
    EXPECT_EQ(vpiPostMessage(w, WM_VMI_OBJNOTIFY, 'P', 0), 1);
    Press(w, WM_NCLBUTTONDOWN, HTVSCROLL);
    EXPECT_EQ(vpiPostMessage(w, WM_VMI_OBJNOTIFY, 'P', 1), 0);
    // The overload that takes a window id must obey the same gate as the one that takes a handle.
    EXPECT_EQ(vpiPostMessage(plat::HandleId(w), WM_VMI_OBJNOTIFY, 'P', 2), 0);
    Press(other, WM_MOUSEMOVE, HTCLIENT); // moving keeps it shut
    EXPECT_FALSE(pexa::IsPostingAllowed());
    Press(w, WM_LBUTTONUP, HTCLIENT);
    EXPECT_EQ(vpiPostMessage(plat::HandleId(w), WM_VMI_OBJNOTIFY, 'P', 3), 1);
    // A double click on the horizontal bar too; a press elsewhere opens it.
    Press(w, WM_NCLBUTTONDBLCLK, HTHSCROLL);
    EXPECT_FALSE(pexa::IsPostingAllowed());
    Press(w, WM_NCLBUTTONDOWN, HTCAPTION);
    EXPECT_TRUE(pexa::IsPostingAllowed());
    window.Pump();
    std::vector<LPARAM> posted;
    for (const Notice& n : window.Of(WM_VMI_OBJNOTIFY))
        posted.push_back(n.lParam);
    // Posts 1 and 2 met a shut gate and are lost, not delayed: opening the gate later does not
    // bring them back.
    EXPECT_EQ(posted, (std::vector<LPARAM>{0, 3}));

    // The restrict lock shuts it as well; without the hook nothing shuts it.
    vpiMsgRestrictLock(1);
    EXPECT_EQ(vpiPostMessage(w, WM_VMI_OBJNOTIFY, 'P', 4), 0);
    vpiMsgRestrictLock(0);
    // Takes the hook away. The lock was released just before, so the open gate after the next
    // press is due to the missing hook alone.
    vpiGrevoCheck(0, nullptr);
    Press(w, WM_NCLBUTTONDOWN, HTVSCROLL);
    EXPECT_TRUE(pexa::IsPostingAllowed());
}

TEST_F(Gate, TheRealScrollBarTrackingIsSeenByTheHook)
{
    // A left press on the window's vertical scroll bar, found as the platform
    // finds it, and its release while the bar tracks the mouse.
    RECT client{};
    GetClientRect(window.Handle(), &client);
    // client.right is the first column past the client area, so half a bar's width further is the
    // middle of the bar; half the height avoids the arrows at its ends.
    POINT bar{client.right + GetSystemMetrics(SM_CXVSCROLL) / 2, client.bottom / 2};
    ClientToScreen(window.Handle(), &bar);
    plat::test::InjectMouse(WM_LBUTTONDOWN, bar);
    EXPECT_FALSE(pexa::IsPostingAllowed());
    plat::test::InjectMouse(WM_MOUSEMOVE, POINT{bar.x, bar.y + 30});
    EXPECT_FALSE(pexa::IsPostingAllowed());
    plat::test::InjectMouse(WM_LBUTTONUP, POINT{bar.x, bar.y + 30});
    EXPECT_TRUE(pexa::IsPostingAllowed());
}

TEST_F(Gate, TheRestrictLockSwallowsClicksOnTheRegisteredWindowsBars)
{
    const HWND w = window.Handle();
    // The answer is the window registered before, here none.
    EXPECT_EQ(vpiRegistWnd(w, WM_USER + 9), nullptr);
    vpiMsgRestrictLock(1);
    EXPECT_FALSE(Press(w, WM_NCLBUTTONDOWN, HTVSCROLL)); // swallowed
    EXPECT_TRUE(Press(w, WM_NCLBUTTONDOWN, HTCLIENT));   // other parts are not
    // Of the two presses just made only the swallowed one counts; the press with HTCLIENT passed
    // and left the counter alone.
    EXPECT_EQ(pexa::RestrictCounter(), 1u);
    char text[VPI_CHECK_TEXT];
    vpiGrevoCheck(3, text);
    EXPECT_STREQ(text, "[1 1] g_dwRestrictCounter = 1");
    vpiMsgRestrictLock(0);
    EXPECT_TRUE(Press(w, WM_NCLBUTTONDOWN, HTVSCROLL));
    // With the lock released the same press passes and the counter stays at 1.
    EXPECT_EQ(pexa::RestrictCounter(), 1u);
    EXPECT_EQ(vpiRegistNoticeWnd(other), nullptr);
    char expected[VPI_CHECK_TEXT];
    std::snprintf(expected, sizeof expected, "hNoticeWnd = 0x%04X  hRegistWnd = 0x%04X  m_uNotifyMessage = ",
                  plat::HandleId(other), plat::HandleId(w));
    vpiGrevoCheck(2, text);
    EXPECT_STREQ(text, expected);
    vpiGrevoCheck(2, nullptr); // nothing to write into
    // Clearing by the id of a null handle works like clearing by handle and gives back the window
    // that was registered.
    EXPECT_EQ(vpiRegistNoticeWnd(plat::HandleId(HWND{})), plat::HandleId(other));
}

TEST_F(Gate, MouseEventsGoToTheNoticeAndRegisteredWindows)
{
    const HWND w = window.Handle();
    std::vector<tagVMI_MOUSEHOOK> records;
    // The record behind lParam is copied while the notice is being handled, so the checks below do
    // not depend on how long the pointer stays valid.
    window.onNotice = [&](const Notice& n) {
        if (n.msg == WM_VMI_MOUSENOTIFY)
            records.push_back(*reinterpret_cast<const tagVMI_MOUSEHOOK*>(n.lParam));
    };
    vpiRegistNoticeWnd(w);
    vpiRegistWnd(w, WM_USER + 9);
    plat::test::InjectMouseEvent(other, WM_MOUSEMOVE, POINT{330, 340}, HTCLIENT);
    plat::test::InjectMouseEvent(other, WM_NCMOUSEMOVE, POINT{301, 302}, HTCAPTION);
    plat::test::InjectMouseEvent(w, WM_MOUSEMOVE, POINT{20, 30}, HTCLIENT); // its own: no position notice
    window.Pump();
    std::vector<Notice> sent = window.notices;
    // Two messages for each of the two events over the other window, and one for the event over
    // the window itself: 2 + 2 + 1.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0].msg, UINT(WM_VMI_MOUSENOTIFY));
    EXPECT_EQ(sent[0].wParam, WM_MOUSEMOVE);
    EXPECT_EQ(sent[1].msg, WM_USER + 9);
    EXPECT_EQ(sent[1].wParam, WPARAM(HTCLIENT));
    // The position is packed with y in the high 16 bits and x in the low ones: 340 * 65536 + 330 =
    // 22282570.
    EXPECT_EQ(sent[1].lParam, LPARAM(340 << 16 | 330));
    // The notice is compared with its own time, because the comparison takes in timeMs and the
    // time is not under test.
    EXPECT_EQ(sent[3], (Notice{WM_USER + 9, HTCAPTION, LPARAM(302 << 16 | 301), sent[3].timeMs}));
    EXPECT_EQ(sent[4].wParam, WM_MOUSEMOVE);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].x, 330);
    EXPECT_EQ(records[0].y, 340);
    EXPECT_EQ(records[0].hwnd, plat::HandleId(other));
    EXPECT_EQ(records[0].wHitTestCode, DWORD(HTCLIENT));
    EXPECT_EQ(records[1].wHitTestCode, DWORD(HTCAPTION));
    // Both registrations are undone before the fixture destroys the window they name.
    vpiRegistNoticeWnd(HWND{});
    vpiRegistWnd(HWND{}, 0);
}

TEST_F(Gate, DisposalDropsQueuedNoticesAtTheHeadOfTheQueue)
{
    const HWND w = window.Handle();
    const auto notices = Filter(WM_VMI_OBJNOTIFY);
    // Mode 0: drops the notices while they lead; the first other message stays.
    for (int i = 0; i < 3; i++)
        PostMessage(w, WM_VMI_OBJNOTIFY, 'P', i);
    PostMessage(w, WM_USER + 7, 0, 0);
    PostMessage(w, WM_VMI_OBJNOTIFY, 'P', 9);
    tagMESSAGE_OP_DES des = Des(notices, notices);
    EXPECT_EQ(vpiMessageDisposal(&des, 0, 0), 0);
    // The notice numbered 9 survives although it matches, because WM_USER + 7 ahead of it ended
    // the disposal.
    EXPECT_EQ(Dispatched(), (std::vector<UINT>{WM_USER + 7, WM_VMI_OBJNOTIFY}));

    // Mode 1: goes on while nothing matches filter 1, drops the notices and
    // dispatches the first other message; what follows stays queued.
    window.notices.clear();
    PostMessage(w, WM_VMI_OBJNOTIFY, 'P', 0);
    PostMessage(w, WM_VMI_OBJNOTIFY, 'R', 0);
    PostMessage(w, WM_USER + 7, 0, 0);
    PostMessage(w, WM_USER + 8, 0, 0);
    // WM_USER + 99 is not posted here, so filter 1 cannot end the run before the first message
    // that is not a notice.
    des = Des(Filter(WM_USER + 99), notices);
    EXPECT_EQ(vpiMessageDisposal(&des, 1, 1), 0);
    // Checked before any pump: the call itself has dispatched WM_USER + 7.
    EXPECT_EQ(window.notices.size(), 1u);
    EXPECT_EQ(window.notices[0].msg, WM_USER + 7);
    EXPECT_EQ(pexa::IsRestrictLocked(), 0); // held for the call only
    // WM_USER + 7 is still in the list from the call; the pump adds just WM_USER + 8.
    EXPECT_EQ(Dispatched(), (std::vector<UINT>{WM_USER + 7, WM_USER + 8}));

    // WM_CLOSE at the head ends it with -1 and stays; a lock the caller had
    // set stays set.
    window.notices.clear();
    PostMessage(w, WM_CLOSE, 0, 0);
    vpiMsgRestrictLock(1);
    EXPECT_EQ(vpiMessageDisposal(&des, 1, 1), -1);
    EXPECT_EQ(pexa::IsRestrictLocked(), 1);
    vpiMsgRestrictLock(0);
    MSG msg;
    // Taking WM_CLOSE out by hand shows that it was still queued and keeps a later pump from
    // closing the window.
    ASSERT_TRUE(PeekMessage(&msg, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_CLOSE));
    // An empty queue, another mode: nothing.
    EXPECT_EQ(vpiMessageDisposal(&des, 0, 0), 0);
    PostMessage(w, WM_VMI_OBJNOTIFY, 'P', 0);
    EXPECT_EQ(vpiMessageDisposal(&des, 5, 0), 0);
    EXPECT_EQ(Dispatched(), (std::vector<UINT>{WM_VMI_OBJNOTIFY}));
}

// Filter 1 matches the posted notice in every case, so the outcome depends on filter 2 alone.
TEST_F(Gate, FilterMatching)
{
    struct Case {
        tagVMI_MSG32 filter;
        bool dropped;
    };
    const Case cases[] = {
        {Filter(WM_VMI_OBJNOTIFY), true},                           // any wParam: lParam not looked at
        {Filter(WM_VMI_OBJNOTIFY, 'P', 0x1234), true},              // both equal
        {Filter(WM_VMI_OBJNOTIFY, 'P'), true},                      // any lParam
        {Filter(WM_VMI_OBJNOTIFY, 'R'), false},                     // another wParam
        {Filter(WM_VMI_OBJNOTIFY, 'P', 0x1235), false},             // another lParam
        {Filter(WM_VMI_INFONOTIFY), false},                         // another message
        {Filter(WM_VMI_OBJNOTIFY, DWORD(-1), 0x9999), true},        // -1 wParam ignores lParam
    };
    for (const Case& c : cases) {
        window.notices.clear();
        PostMessage(window.Handle(), WM_VMI_OBJNOTIFY, 'P', 0x1234);
        tagMESSAGE_OP_DES des = Des(Filter(WM_VMI_OBJNOTIFY), c.filter);
        vpiMessageDisposal(&des, 0, 0);
        // Counted before the pump: a notice that passes filter 1 but not filter 2 is dispatched by
        // the call itself, while a dropped one does not arrive.
        EXPECT_EQ(window.notices.size(), c.dropped ? 0u : 1u) << c.filter.wParam << " " << c.filter.lParam;
        // Empties the queue so that a leftover of this case cannot reach the next one.
        window.Pump();
        window.notices.clear();
    }
}

} // namespace
