/*
 * Injects mouse and keyboard events and checks which hooks see them, which window gets them and
 * how cursor, focus and key state change. An injected event passes the hooks first, and what they
 * let through is posted, so tests pump the queue before they look for the click or key in the log.
 * WM_SETCURSOR and the focus, activation and capture notices are sent, and show in the log without
 * a pump. The hook procedures are plain functions and talk to the tests through the globals of
 * this file, which a test resets before it relies on them.
 */
#include <string>

#include "window_fixture.h"

using namespace wtest;

using WindowHooks = WindowTest;
using WindowInput = WindowTest;

namespace {

// Collects one letter for each hook run, so the string gives the order of the chain.
std::string g_calls;
HHOOK g_hookA, g_hookB;
bool g_bSwallows, g_aUnhooksItself;
MOUSEHOOKSTRUCT g_seenByA;
WPARAM g_llMessage;

// Copies the event before passing it on. When asked, it removes itself first and still calls
// CallNextHookEx with its old handle, which must work.
LRESULT CALLBACK HookA(int code, WPARAM wp, LPARAM lp)
{
    g_calls += 'A';
    g_seenByA = *reinterpret_cast<MOUSEHOOKSTRUCT*>(lp);
    if (g_aUnhooksItself)
        UnhookWindowsHookEx(g_hookA);
    return CallNextHookEx(g_hookA, code, wp, lp);
}

// Returning 1 without calling CallNextHookEx ends the chain here, so an older hook does not run
// and the event is dropped.
LRESULT CALLBACK HookB(int code, WPARAM wp, LPARAM lp)
{
    g_calls += 'B';
    if (g_bSwallows)
        return 1;
    return CallNextHookEx(nullptr, code, wp, lp); // NULL: the hook now running
}

LRESULT CALLBACK LowLevel(int code, WPARAM wp, LPARAM lp)
{
    g_llMessage = wp;
    return CallNextHookEx(nullptr, code, wp, lp);
}

} // namespace

// Follows one event through two mouse hooks: passed on, swallowed, and with a hook that removes
// itself during the call. The low-level chain comes last.
TEST_F(WindowHooks, NewestFirstPassedOnOrSwallowed)
{
    g_calls.clear();
    g_bSwallows = g_aUnhooksItself = false;
    HWND top = Make(WS_OVERLAPPED | WS_VISIBLE, nullptr, {0, 0, 400, 300});
    HWND view = Make(WS_CHILD | WS_VISIBLE | WS_VSCROLL, top, {0, 0, 200, 100});
    plat::test::PumpMessages();
    g_hookA = SetWindowsHookEx(WH_MOUSE, HookA, nullptr, 0);
    // One hook is set with thread id 0 and the other with the current thread's id; both must run
    // for events on this thread.
    g_hookB = SetWindowsHookEx(WH_MOUSE, HookB, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_hookA, nullptr);
    EXPECT_EQ(SetWindowsHookEx(2 /* keyboard */, HookA, nullptr, 0), nullptr);
    g_log.clear();

    ASSERT_TRUE(plat::test::InjectMouseEvent(view, WM_LBUTTONDOWN, POINT{50, 40}, HTCLIENT));
    // HookB was installed last, so it runs first.
    EXPECT_EQ(g_calls, "BA");
    EXPECT_EQ(g_seenByA.hwnd, view);
    EXPECT_EQ(g_seenByA.wHitTestCode, UINT(HTCLIENT));
    EXPECT_EQ(g_seenByA.pt, (POINT{50, 40}));
    EXPECT_EQ(Messages(view), (std::vector<UINT>{WM_SETCURSOR})); // sent; the click is posted
    plat::test::PumpMessages();
    ASSERT_NE(Last(view, WM_LBUTTONDOWN), nullptr);
    EXPECT_EQ(Last(view, WM_LBUTTONDOWN)->wParam, MK_LBUTTON);
    // The view lies at the origin, so its client coordinates equal the screen coordinates.
    EXPECT_EQ(Last(view, WM_LBUTTONDOWN)->lParam, MAKELPARAM(50, 40));

    g_calls.clear();
    g_log.clear();
    g_bSwallows = true;
    // A swallowed event makes the injection return false and leaves nothing in the queue, so the
    // pump finds 0 messages.
    EXPECT_FALSE(plat::test::InjectMouseEvent(view, WM_LBUTTONUP, POINT{50, 40}, HTCLIENT));
    EXPECT_EQ(g_calls, "B");
    EXPECT_EQ(plat::test::PumpMessages(), 0);
    EXPECT_TRUE(g_log.empty());

    // A hook may remove itself while it runs.
    g_bSwallows = false;
    g_aUnhooksItself = true;
    g_calls.clear();
    plat::test::InjectMouseEvent(view, WM_MOUSEMOVE, POINT{60, 40}, HTCLIENT);
    // The chain still completes in the call during which HookA removes itself; the removal shows
    // at the next event, where just B runs.
    EXPECT_EQ(g_calls, "BA");
    // HookA has already removed itself, so its handle is no longer valid.
    EXPECT_FALSE(UnhookWindowsHookEx(g_hookA));
    g_calls.clear();
    plat::test::InjectMouseEvent(view, WM_MOUSEMOVE, POINT{61, 40}, HTCLIENT);
    EXPECT_EQ(g_calls, "B");

    // The low-level chain runs first and sees client message numbers only.
    HHOOK ll = SetWindowsHookEx(WH_MOUSE_LL, LowLevel, nullptr, 0);
    g_calls.clear();
    // The injected press is a non-client one, yet the low-level hook gets WM_LBUTTONDOWN. It
    // passes the event on, so HookB still runs.
    plat::test::InjectMouseEvent(view, WM_NCLBUTTONDOWN, POINT{190, 50}, HTVSCROLL);
    EXPECT_EQ(g_llMessage, WPARAM(WM_LBUTTONDOWN));
    EXPECT_EQ(g_calls, "B");
    EXPECT_TRUE(UnhookWindowsHookEx(ll));
    EXPECT_TRUE(UnhookWindowsHookEx(g_hookB));
}

namespace {

// A posting gate as the MIDI manager keeps one: shut while a scroll bar is
// pressed, clicks on the registered window's bars swallowed on request.
struct Gate {
    // False from a press on a scroll bar until the button goes up.
    bool allowed = true;
    // Has an effect only together with regist: clicks on the bars of that window are then
    // swallowed.
    bool restrict = false;
    int swallowed = 0;
    HWND regist = nullptr;
    // If set, gets a WM_USER + 600 message for each event the hook handles, with a pointer to
    // last.
    HWND notice = nullptr;
    MOUSEHOOKSTRUCT last{};
    // The mouse message numbers in the order the hook saw them, swallowed ones included.
    std::vector<WPARAM> seen;
} g_gate;

// Updates the gate and tells the notice window before it decides whether to swallow. A swallowed
// press on a bar therefore still shuts the gate and is still announced.
LRESULT CALLBACK GateHook(int code, WPARAM wp, LPARAM lp)
{
    // A negative code means the hook must pass the call on without acting on it.
    if (code < 0)
        return CallNextHookEx(nullptr, code, wp, lp);
    // Takes a copy because the structure belongs to the caller and is good only during the call.
    g_gate.last = *reinterpret_cast<MOUSEHOOKSTRUCT*>(lp);
    g_gate.seen.push_back(wp);
    UINT hit = g_gate.last.wHitTestCode;
    bool onBar = hit == UINT(HTHSCROLL) || hit == UINT(HTVSCROLL);
    // A non-client press away from the scroll bars opens the gate, as it assigns the opposite of
    // onBar. Release is recognised by WM_LBUTTONUP alone.
    if (wp == WM_NCLBUTTONDOWN || wp == WM_NCLBUTTONDBLCLK)
        g_gate.allowed = !onBar;
    else if (wp == WM_LBUTTONUP)
        g_gate.allowed = true;
    if (g_gate.notice)
        SendMessage(g_gate.notice, WM_USER + 600, wp, reinterpret_cast<LPARAM>(&g_gate.last));
    if (g_gate.regist && g_gate.last.hwnd == g_gate.regist && g_gate.restrict && onBar) {
        ++g_gate.swallowed;
        return 1;
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

} // namespace

// Presses a scroll bar, drags and lets go elsewhere, then repeats the press with the restriction
// on. InjectMouse is given just a point and finds the window and hit code itself, unlike
// InjectMouseEvent.
TEST_F(WindowHooks, AScrollBarPressShutsTheGateUntilTheButtonGoesUp)
{
    g_gate = Gate{};
    HWND top = Make(WS_OVERLAPPED | WS_VISIBLE, nullptr, {0, 0, 400, 300});
    HWND view = Make(WS_CHILD | WS_VISIBLE | WS_VSCROLL, top, {0, 0, 200, 100}); // bar at x 183..199
    g_gate.notice = Make(WS_OVERLAPPED);
    plat::test::PumpMessages();
    HHOOK hook = SetWindowsHookEx(WH_MOUSE, GateHook, nullptr, 0);
    g_log.clear();

    ASSERT_TRUE(plat::test::InjectMouse(WM_LBUTTONDOWN, POINT{190, 50}));
    EXPECT_FALSE(g_gate.allowed);
    EXPECT_EQ(g_gate.last.hwnd, view);
    EXPECT_EQ(g_gate.last.wHitTestCode, UINT(HTVSCROLL));
    ASSERT_NE(Last(g_gate.notice, WM_USER + 600), nullptr); // sent from the hook
    EXPECT_EQ(Last(g_gate.notice, WM_USER + 600)->wParam, WPARAM(WM_NCLBUTTONDOWN));
    // The bar holds the mouse: the drag and the release come as client
    // messages, wherever the cursor goes.
    plat::test::InjectMouse(WM_MOUSEMOVE, POINT{190, 80});
    EXPECT_FALSE(g_gate.allowed);
    // The point lies outside the 200 by 100 view, but the hook must still be told that view is the
    // target.
    plat::test::InjectMouse(WM_LBUTTONUP, POINT{300, 200});
    EXPECT_TRUE(g_gate.allowed);
    EXPECT_EQ(g_gate.seen, (std::vector<WPARAM>{WM_NCLBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}));
    EXPECT_EQ(g_gate.last.hwnd, view);
    plat::test::PumpMessages();
    EXPECT_EQ(Count(view, WM_NCLBUTTONDOWN), 1);
    EXPECT_EQ(Last(view, WM_NCLBUTTONDOWN)->wParam, WPARAM(HTVSCROLL));
    EXPECT_EQ(Last(view, WM_NCLBUTTONDOWN)->lParam, MAKELPARAM(190, 50)); // screen point
    // The hook saw the move and the release, but they serve the bar's drag and do not reach the
    // view's procedure.
    EXPECT_EQ(Count(view, WM_MOUSEMOVE) + Count(view, WM_LBUTTONUP), 0);

    // With the restrict lock on, a click on the registered window's bar is
    // swallowed; a click in its client area is not.
    g_gate.regist = view;
    g_gate.restrict = true;
    g_log.clear();
    EXPECT_FALSE(plat::test::InjectMouse(WM_LBUTTONDOWN, POINT{190, 50}));
    EXPECT_FALSE(plat::test::InjectMouse(WM_LBUTTONUP, POINT{190, 50})); // no drag began
    // The press was swallowed, so the bar never took the mouse. The release is then tested against
    // the window like a fresh event, lands on the bar and is swallowed as well: 2.
    EXPECT_EQ(g_gate.swallowed, 2);
    EXPECT_TRUE(plat::test::InjectMouse(WM_LBUTTONDOWN, POINT{50, 50}));
    plat::test::PumpMessages();
    EXPECT_EQ(Count(view, WM_NCLBUTTONDOWN) + Count(view, WM_NCLBUTTONUP), 0);
    EXPECT_EQ(Count(view, WM_LBUTTONDOWN), 1);
    UnhookWindowsHookEx(hook);
}

// Sends the mouse to windows with and without capture. Window a starts at the screen origin and b
// at x = 200, which makes the conversion to client coordinates visible.
TEST_F(WindowInput, CaptureTakesEveryMouseMessage)
{
    HWND top = Make(WS_OVERLAPPED | WS_VISIBLE, nullptr, {0, 0, 400, 300});
    HWND a = Make(WS_CHILD | WS_VISIBLE, top, {0, 0, 100, 100});
    HWND b = Make(WS_CHILD | WS_VISIBLE, top, {200, 0, 300, 100});
    plat::test::PumpMessages();
    // Returns the window that held the capture before, here none.
    EXPECT_EQ(SetCapture(a), nullptr);
    g_log.clear();
    plat::test::InjectMouse(WM_MOUSEMOVE, POINT{250, 50});
    plat::test::InjectMouse(WM_LBUTTONUP, POINT{500, 500}); // outside every window
    plat::test::PumpMessages();
    EXPECT_EQ(Messages(a), (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONUP})); // no WM_SETCURSOR
    EXPECT_EQ(Last(a, WM_MOUSEMOVE)->lParam, MAKELPARAM(250, 50));
    EXPECT_EQ(Last(a, WM_LBUTTONUP)->lParam, MAKELPARAM(500, 500));
    EXPECT_TRUE(Messages(b).empty());

    EXPECT_EQ(SetCapture(b), a);
    // The window that loses the capture is told at once who gets it; after ReleaseCapture that
    // value is 0.
    EXPECT_EQ(Last(a, WM_CAPTURECHANGED)->lParam, reinterpret_cast<LPARAM>(b));
    ReleaseCapture();
    EXPECT_EQ(Last(b, WM_CAPTURECHANGED)->lParam, 0);
    EXPECT_EQ(GetCapture(), nullptr);

    // Without capture the window under the cursor is told to set the cursor
    // first; the button and Ctrl states ride along.
    g_log.clear();
    plat::test::SetKeyState(VK_LCONTROL, true);
    plat::test::InjectMouse(WM_LBUTTONDOWN, POINT{250, 50});
    // The queue has not been pumped yet, so the log holds just the two messages sent during the
    // injection; the click itself is still waiting.
    EXPECT_EQ(Messages(b), (std::vector<UINT>{WM_NCHITTEST, WM_SETCURSOR}));
    EXPECT_EQ(Last(b, WM_SETCURSOR)->lParam, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    plat::test::InjectMouse(WM_MOUSEMOVE, POINT{260, 55});
    plat::test::PumpMessages();
    // Screen x 260 less b's left edge at 200 gives 60.
    EXPECT_EQ(Last(b, WM_MOUSEMOVE)->lParam, MAKELPARAM(60, 55));
    // The button counts as held because the press injected above has had no release.
    EXPECT_EQ(Last(b, WM_MOUSEMOVE)->wParam, MK_LBUTTON | MK_CONTROL);
    EXPECT_TRUE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
    // Setting the left Ctrl key also drives the general VK_CONTROL state.
    EXPECT_TRUE(GetKeyState(VK_CONTROL) & 0x8000);
    plat::test::SetKeyState(VK_LCONTROL, false);
    EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);
}

// Moves the focus between a window and its child, then checks that keys and the wheel follow it.
// Along the way it reads the key state bits and the characters made from key presses.
TEST_F(WindowInput, FocusKeysAndTheWheel)
{
    HWND top = Make(WS_OVERLAPPED | WS_VISIBLE, nullptr, {0, 0, 400, 300});
    HWND child = Make(WS_CHILD | WS_VISIBLE, top, {0, 0, 100, 100});
    plat::test::PumpMessages();
    EXPECT_FALSE(plat::test::InjectKey(WM_KEYDOWN, 'A')); // nothing has the focus
    g_log.clear();
    EXPECT_EQ(SetFocus(child), nullptr);
    // Focusing a child activates the top-level window above it, not the child.
    EXPECT_EQ(GetActiveWindow(), top);
    EXPECT_EQ(Last(top, WM_ACTIVATE)->wParam, WPARAM(WA_ACTIVE));
    EXPECT_EQ(Last(child, WM_SETFOCUS)->wParam, 0u);
    EXPECT_EQ(SetFocus(top), child);
    EXPECT_EQ(Last(child, WM_KILLFOCUS)->wParam, reinterpret_cast<WPARAM>(top));
    EXPECT_EQ(Last(top, WM_SETFOCUS)->wParam, reinterpret_cast<WPARAM>(child));
    SetFocus(child);

    g_log.clear();
    plat::test::SetKeyState('A', false);
    ASSERT_TRUE(plat::test::InjectKey(WM_KEYDOWN, 'A'));
    EXPECT_TRUE(GetKeyState('A') & 0x8000);
    // The high bit says the key is down. The low bit is used up by reading it, so the second call
    // returns 0x8000 alone.
    EXPECT_EQ(GetAsyncKeyState('A'), SHORT(0x8001)); // down, and pressed since last asked
    EXPECT_EQ(GetAsyncKeyState('A'), SHORT(0x8000));
    plat::test::InjectKey(WM_KEYUP, 'A');
    plat::test::PumpMessages(); // translates as a loop does
    // Sets the state without producing a key message, so the log below has entries for A and B but
    // none for Shift. It stays down across the pump, which does the translation.
    plat::test::SetKeyState(VK_SHIFT, true);
    plat::test::InjectKey(WM_KEYDOWN, 'B');
    plat::test::PumpMessages();
    plat::test::SetKeyState(VK_SHIFT, false);
    EXPECT_EQ(Messages(child), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYDOWN, WM_CHAR}));
    EXPECT_EQ(g_log[1].wParam, WPARAM('a'));
    // A repeat count of 1, bit 30 for a key that was down before and bit 31 for its release:
    // 0xC0000001.
    EXPECT_EQ(g_log[2].lParam, LPARAM(DWORD(1u | 1u << 30 | 1u << 31)));
    EXPECT_EQ(g_log[4].wParam, WPARAM('B'));
    plat::test::InjectKey(WM_KEYDOWN, VK_CAPITAL);
    plat::test::InjectKey(WM_KEYUP, VK_CAPITAL);
    EXPECT_EQ(GetKeyState(VK_CAPITAL), 1); // toggled on, not held

    // The wheel goes to the focus window; the default passes it up.
    g_log.clear();
    plat::test::InjectMouse(WM_MOUSEWHEEL, POINT{300, 200}, -WHEEL_DELTA);
    plat::test::PumpMessages();
    ASSERT_NE(Last(child, WM_MOUSEWHEEL), nullptr);
    // The delta is a signed value in the high word of wParam, so it has to come back as negative.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(Last(child, WM_MOUSEWHEEL)->wParam), -WHEEL_DELTA);
    // The point is outside the child and still reaches it, in screen coordinates.
    EXPECT_EQ(Last(child, WM_MOUSEWHEEL)->lParam, MAKELPARAM(300, 200));
    EXPECT_EQ(Count(top, WM_MOUSEWHEEL), 1);

    // Destroying the window that has the focus leaves no focus window behind.
    DestroyWindow(child);
    EXPECT_EQ(GetFocus(), nullptr);
}

// Covers the cursor position and its limits, then cursor handles and their shapes, then the choice
// of cursor by the default window procedure.
TEST_F(WindowInput, CursorsAndTheClipRectangle)
{
    SetCursorPos(2000, -5);
    POINT p;
    GetCursorPos(&p);
    // The screen is 1600 by 1200, so x 2000 is cut to 1599 and y -5 to 0.
    EXPECT_EQ(p, (POINT{1599, 0}));
    RECT clip{100, 100, 200, 150}, got;
    // The right and bottom edges do not belong to the rectangle. The cursor at (1599, 0) moves to
    // x 199, one short of 200, and to y 100.
    ClipCursor(&clip);
    GetCursorPos(&p);
    EXPECT_EQ(p, (POINT{199, 100})); // moved into the rectangle
    GetClipCursor(&got);
    EXPECT_EQ(got, clip);
    HWND top = Make(WS_OVERLAPPED | WS_VISIBLE, nullptr, {0, 0, 400, 300});
    plat::test::PumpMessages();
    plat::test::InjectMouse(WM_MOUSEMOVE, POINT{500, 500});
    GetCursorPos(&p);
    EXPECT_EQ(p, (POINT{199, 149}));
    plat::test::PumpMessages();
    // The message carries the position after clipping, not the injected (500, 500).
    EXPECT_EQ(Last(top, WM_MOUSEMOVE)->lParam, MAKELPARAM(199, 149));
    ClipCursor(nullptr);
    GetClipCursor(&got);
    EXPECT_EQ(got, (RECT{0, 0, 1600, 1200}));

    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    // Stock cursors are shared: loading one again gives the same handle, and DestroyCursor refuses
    // it.
    EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), arrow);
    EXPECT_NE(LoadCursor(nullptr, IDC_WAIT), arrow);
    EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(1)), nullptr);
    EXPECT_FALSE(DestroyCursor(arrow));
    // A plane of 32 by 32 pixels at one bit each takes 4 bytes a row, so 128 bytes.
    BYTE andPlane[128], xorPlane[128];
    for (int i = 0; i < 128; ++i) {
        andPlane[i] = BYTE(i);
        xorPlane[i] = BYTE(255 - i);
    }
    HCURSOR hand = CreateCursor(nullptr, 8, 4, 32, 32, andPlane, xorPlane);
    plat::CursorShape shape;
    ASSERT_TRUE(plat::GetCursorShape(hand, &shape));
    EXPECT_EQ(shape.stockId, 0);
    EXPECT_EQ(shape.hotSpot, (POINT{8, 4}));
    EXPECT_EQ(shape.size, (SIZE{32, 32}));
    EXPECT_EQ(shape.andPlane, std::vector<BYTE>(andPlane, andPlane + 128));
    // The last byte was filled with 255 - 127.
    EXPECT_EQ(shape.xorPlane[127], 128);
    ASSERT_TRUE(plat::GetCursorShape(arrow, &shape));
    EXPECT_EQ(shape.stockId, 32512);

    // The default WM_SETCURSOR: the class cursor in the client area, the arrow
    // elsewhere; a parent that answers TRUE decides for its children.
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hCursor = hand;
    wc.lpszClassName = "PlatTestCursor";
    // A class left from an earlier run in this process would still hold that run's cursor, so it
    // is removed before registering with the new one.
    UnregisterClass(wc.lpszClassName, nullptr);
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND w = CreateWindowEx(0, "PlatTestCursor", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, nullptr, nullptr,
                            nullptr);
    // Clears the cursor so that the change made by the default procedure can be seen.
    SetCursor(nullptr);
    SendMessage(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), hand);
    SendMessage(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTVSCROLL, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), arrow);
    // The child uses DefWindowProc directly, which asks its parent first. The parent belongs to
    // the logging class, so this handler can answer for it.
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        return h == top && m == WM_SETCURSOR ? std::optional<LRESULT>(TRUE) : std::nullopt;
    };
    EXPECT_EQ(SetCursor(nullptr), arrow);
    SendMessage(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // The parent's TRUE stopped the child's default before it set the class cursor, so the cursor
    // is still the null set above.
    EXPECT_EQ(GetCursor(), nullptr);
    // The window goes before the cursor its class refers to.
    DestroyWindow(w);
    EXPECT_TRUE(DestroyCursor(hand));
    EXPECT_FALSE(plat::GetCursorShape(hand, &shape));
}
