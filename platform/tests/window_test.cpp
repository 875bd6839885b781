/*
 * Checks the life of a window from creation to destruction, its geometry, and the data stored with
 * it. Most tests read g_log, where the messages received are recorded in order, and several set
 * g_handler to answer or observe a message before the default handling; returning nullopt lets
 * that handling go on. Where a test clears g_log, what follows is compared with the messages since
 * that point. The last part replaces window procedures, with globals holding the procedure to pass
 * messages on to, because a plain callback cannot capture anything.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "plat/encoding.h"
#include "plat/testhooks.h"
#include "plat/time.h"
#include "window_fixture.h"

using namespace wtest;

using WindowTree = WindowTest;
using WindowGeometry = WindowTest;
using WindowData = WindowTest;

TEST_F(WindowTree, CreationMessagesAndTheTree)
{
    CREATESTRUCT seen{};
    g_handler = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        // Takes only the first WM_CREATE, since the windows made later in the test pass through
        // the same handler.
        if (m == WM_CREATE && !seen.lpszClass)
            seen = *reinterpret_cast<CREATESTRUCT*>(l);
        return std::nullopt;
    };
    // The address of seen serves as a recognisable creation parameter, which must come back
    // unchanged in lpCreateParams.
    HWND top = CreateWindowEx(0, "plattestwindow", "Top", WS_OVERLAPPED | WS_VISIBLE, 10, 20, 300, 200, nullptr,
                              nullptr, nullptr, &seen);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(Messages(top), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
    // Without a border or caption the client area is as large as the window.
    EXPECT_EQ(Last(top, WM_SIZE)->lParam, MAKELPARAM(300, 200));
    EXPECT_EQ(Last(top, WM_MOVE)->lParam, MAKELPARAM(10, 20));
    EXPECT_EQ(seen.lpCreateParams, &seen);
    EXPECT_EQ(seen.x, 10);
    EXPECT_EQ(seen.cy, 200);
    EXPECT_STREQ(seen.lpszName, "Top");

    HWND a = Make(WS_CHILD | WS_VISIBLE, top, {0, 0, 50, 50}, 101);
    HWND b = Make(WS_CHILD, top, {0, 0, 50, 50}, 102);
    HWND gc = Make(WS_CHILD, a, {0, 0, 10, 10}, 201);
    HWND popup = Make(WS_POPUP, a);
    for (HWND h : {top, a, b, gc, popup}) {
        ASSERT_TRUE(IsWindow(h));
        // The top bit of a 32-bit id stays clear, so the id is still positive when held in a
        // signed int.
        EXPECT_LT(plat::HandleId(h), 0x80000000u);
    }
    EXPECT_EQ(GetParent(a), top);
    EXPECT_EQ(GetParent(top), nullptr);
    EXPECT_EQ(GetParent(popup), top); // owned by a's top-level window
    EXPECT_TRUE(IsChild(top, gc));
    EXPECT_FALSE(IsChild(b, gc));
    EXPECT_EQ(GetWindow(top, GW_CHILD), a); // creation order is z-order
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
    EXPECT_EQ(GetDlgItem(top, 102), b);
    // Only direct children are searched, and 201 is a grandchild.
    EXPECT_EQ(GetDlgItem(top, 201), nullptr);
    EXPECT_EQ(GetDlgCtrlID(gc), 201);
    char name[32];
    EXPECT_EQ(GetClassName(a, name, sizeof name), int(std::strlen(kClass)));
    EXPECT_STREQ(name, kClass);

    std::vector<HWND> order;
    EnumChildWindows(
        top,
        [](HWND h, LPARAM lp) {
            reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&order));
    // Depth first: gc follows its parent a and comes before b. The popup is owned, not a child, so
    // it is absent.
    EXPECT_EQ(order, (std::vector<HWND>{a, gc, b}));
}

TEST_F(WindowTree, DestroyOrderAndMessagesToDestroyedWindowsDropped)
{
    // Time stands still from here on, so the 10 ms timer set below can only come due when the test
    // advances the clock.
    plat::test::UseTestClock(true, 0);
    HWND top = Make(WS_OVERLAPPED | WS_VISIBLE);
    HWND c1 = Make(WS_CHILD | WS_VISIBLE, top);
    HWND gc = Make(WS_CHILD | WS_VISIBLE, c1);
    HWND c2 = Make(WS_CHILD | WS_VISIBLE, top);
    HWND owned = Make(WS_POPUP, top);
    plat::test::PumpMessages();
    // Both start with the opposite of what is expected, so the test also fails if WM_DESTROY does
    // not reach the handler.
    bool childAliveInDestroy = false, topVisibleInDestroy = true;
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (h == top && m == WM_DESTROY) {
            childAliveInDestroy = IsWindow(c1);
            topVisibleInDestroy = IsWindowVisible(top);
            // Posted while the window is being destroyed, so it has to disappear together with the
            // window.
            PostMessage(top, WM_USER, 0, 0);
        }
        return std::nullopt;
    };
    // A waiting message and a running timer on the children, both of which must be dropped with
    // their windows.
    ASSERT_TRUE(PostMessage(c1, WM_USER + 1, 0, 0));
    ASSERT_NE(SetTimer(c2, 1, 10, nullptr), 0u);
    g_log.clear();

    ASSERT_TRUE(DestroyWindow(top));
    std::vector<std::pair<HWND, UINT>> order;
    for (const Entry& e : g_log)
        if (e.msg == WM_DESTROY || e.msg == WM_NCDESTROY)
            order.emplace_back(e.hwnd, e.msg);
    using P = std::pair<HWND, UINT>;
    // Owned windows go first and completely. In the tree itself WM_DESTROY runs from parent to
    // child and WM_NCDESTROY from child to parent, so a parent can still reach its children in
    // WM_DESTROY and outlasts them.
    EXPECT_EQ(order, (std::vector<P>{{owned, WM_DESTROY},
                                     {owned, WM_NCDESTROY},
                                     {top, WM_DESTROY},
                                     {c1, WM_DESTROY},
                                     {gc, WM_DESTROY},
                                     {gc, WM_NCDESTROY},
                                     {c1, WM_NCDESTROY},
                                     {c2, WM_DESTROY},
                                     {c2, WM_NCDESTROY},
                                     {top, WM_NCDESTROY}}));
    EXPECT_TRUE(childAliveInDestroy);
    // The window is hidden before it gets WM_DESTROY.
    EXPECT_FALSE(topVisibleInDestroy);
    for (HWND h : {top, c1, gc, c2, owned})
        EXPECT_FALSE(IsWindow(h));

    g_log.clear();
    // Well past the 10 ms of the timer on c2, so a surviving timer would show up in the pump.
    plat::test::AdvanceTestClock(50);
    EXPECT_EQ(plat::test::PumpMessages(), 0);
    EXPECT_TRUE(g_log.empty());
    EXPECT_FALSE(DestroyWindow(top));
    EXPECT_EQ(SendMessage(c1, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessage(c1, WM_USER, 0, 0));
    EXPECT_EQ(SetTimer(c1, 1, 10, nullptr), 0u);
}

TEST_F(WindowTree, FailedCreationAndClasses)
{
    // The creation parameter picks the failure: 1 refuses WM_CREATE with -1, 2 refuses WM_NCCREATE
    // with FALSE. The message is checked before the cast, because lParam points to a CREATESTRUCT
    // only in these two.
    g_handler = [](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
        LPVOID p = m == WM_NCCREATE || m == WM_CREATE ? reinterpret_cast<CREATESTRUCT*>(l)->lpCreateParams : nullptr;
        if (m == WM_CREATE && p == reinterpret_cast<LPVOID>(1))
            return -1;
        if (m == WM_NCCREATE && p == reinterpret_cast<LPVOID>(2))
            return FALSE;
        return std::nullopt;
    };
    auto create = [](DWORD style, HWND parent, LPVOID param, LPCSTR cls = kClass) {
        return CreateWindowEx(0, cls, "", style, 0, 0, 10, 10, parent, nullptr, nullptr, param);
    };
    EXPECT_EQ(create(WS_OVERLAPPED, nullptr, reinterpret_cast<LPVOID>(1)), nullptr);
    // A window refused in WM_CREATE already exists, so it still gets both destruction messages.
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(create(WS_OVERLAPPED, nullptr, reinterpret_cast<LPVOID>(2)), nullptr);
    EXPECT_EQ(create(WS_OVERLAPPED, nullptr, nullptr, "NoSuchClass"), nullptr);
    // A child needs a live parent: neither null nor a handle that names no window will do.
    EXPECT_EQ(create(WS_CHILD, nullptr, nullptr), nullptr);
    EXPECT_EQ(create(WS_CHILD, plat::MakeHandle<HWND>(0x7000000), nullptr), nullptr);
    HWND top = create(WS_OVERLAPPED, GetDesktopWindow(), nullptr); // the desktop is no owner
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(GetParent(top), nullptr);

    WNDCLASS wc{};
    wc.lpfnWndProc = LoggingProc;
    wc.lpszClassName = "PLATTESTWINDOW";
    EXPECT_EQ(RegisterClass(&wc), 0); // names ignore case
    EXPECT_FALSE(UnregisterClass(kClass, nullptr)); // a window of it lives
    wc.lpszClassName = "PlatTestTemp";
    ATOM atom = RegisterClass(&wc);
    ASSERT_NE(atom, 0);
    // MAKEINTATOM puts the atom in the place of the name pointer, so the class is found without
    // its name.
    HWND byAtom = create(WS_OVERLAPPED, nullptr, nullptr, MAKEINTATOM(atom));
    ASSERT_NE(byAtom, nullptr);
    // The class can only be unregistered once its last window is gone.
    DestroyWindow(byAtom);
    EXPECT_TRUE(UnregisterClass("platTestTemp", nullptr));
    EXPECT_FALSE(GetClassInfo(nullptr, "PlatTestTemp", &wc));
}

TEST_F(WindowTree, ResetDropsEverythingWithoutMessages)
{
    HWND top = Make(WS_OVERLAPPED | WS_VISIBLE);
    HWND child = Make(WS_CHILD | WS_VISIBLE, top);
    // From here to the hook, one of each kind of state that the reset has to drop: a timer, a
    // posted message, a quit request, the capture, the focus and a hook.
    SetTimer(top, 1, 10, nullptr);
    PostMessage(child, WM_USER, 0, 0);
    PostQuitMessage(3);
    SetCapture(child);
    SetFocus(child);
    HHOOK hook = SetWindowsHookEx(
        WH_MOUSE, [](int, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr, 0);
    // Cleared after the calls above, which may log messages themselves, so anything found later
    // came from the reset.
    g_log.clear();
    plat::test::ResetAll();
    EXPECT_TRUE(g_log.empty());
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    MSG msg;
    // Neither the posted message nor the quit request may be left.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(UnhookWindowsHookEx(hook));
    EXPECT_TRUE(IsWindow(GetDesktopWindow()));
}

TEST_F(WindowGeometry, FramesClientAreasAndCoordinates)
{
    HWND top = Make(WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, nullptr, {100, 50, 400, 250});
    RECT rc;
    GetClientRect(top, &rc); // a dialog frame of 3 and a caption of 19
    // The window is 300 by 200. The frame takes 3 on each side: 300 - 6 = 294 and 200 - 6 - 19 =
    // 175.
    EXPECT_EQ(rc, (RECT{0, 0, 294, 175}));
    HWND view = Make(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL, top, {10, 20, 110, 100});
    GetClientRect(view, &rc); // border 1, bars 17
    // The view is 100 by 80: 100 - 2 - 17 = 81 and 80 - 2 - 17 = 61.
    EXPECT_EQ(rc, (RECT{0, 0, 81, 61}));
    GetWindowRect(view, &rc);
    // Child positions count from the parent's client origin, which is at (100 + 3, 50 + 3 + 19) =
    // (103, 72) on the screen. Adding (10, 20) gives (113, 92).
    EXPECT_EQ(rc, (RECT{113, 92, 213, 172}));
    POINT p{0, 0};
    ClientToScreen(view, &p);
    EXPECT_EQ(p, (POINT{114, 93}));
    ScreenToClient(top, &p);
    // The view's client origin (114, 93) less (103, 72).
    EXPECT_EQ(p, (POINT{11, 21}));
    RECT mapped{0, 0, 81, 61};
    // A RECT is passed as two points, hence the count of 2: both corners move by (11, 21).
    MapWindowPoints(view, top, reinterpret_cast<POINT*>(&mapped), 2);
    EXPECT_EQ(mapped, (RECT{11, 21, 92, 82}));

    // Screen points and the part each should hit. The view's client area covers x from 114 up to
    // 195 and y from 93 up to 154. So x = 200 is on the vertical bar, y = 160 on the horizontal
    // one, and (203, 162) in the corner between the two.
    struct Hit {
        HWND hwnd;
        POINT screen;
        LRESULT code;
    } hits[] = {
        {view, {114, 93}, HTCLIENT},  {view, {200, 120}, HTVSCROLL}, {view, {150, 160}, HTHSCROLL},
        {view, {203, 162}, HTSIZE},   {view, {113, 132}, HTBORDER},  {view, {50, 50}, HTNOWHERE},
        {top, {150, 60}, HTCAPTION}, {top, {101, 200}, HTBORDER},
    };
    for (const Hit& h : hits)
        EXPECT_EQ(SendMessage(h.hwnd, WM_NCHITTEST, 0, MAKELPARAM(WORD(h.screen.x), WORD(h.screen.y))), h.code)
            << h.screen.x << "," << h.screen.y;

    EXPECT_EQ(WindowFromPoint(POINT{150, 120}), view);
    EXPECT_EQ(WindowFromPoint(POINT{300, 200}), top);
    EXPECT_EQ(WindowFromPoint(POINT{50, 20}), nullptr);
    ShowWindow(view, SW_HIDE);
    EXPECT_EQ(WindowFromPoint(POINT{150, 120}), top);
    ShowWindow(view, SW_SHOW);
    EnableWindow(view, FALSE); // a disabled child leaves the point to its parent
    EXPECT_EQ(WindowFromPoint(POINT{150, 120}), top);
}

TEST_F(WindowGeometry, SetWindowPosSendsMoveAndSizeAndOrders)
{
    HWND top = Make(WS_OVERLAPPED | WS_VISIBLE, nullptr, {0, 0, 200, 100});
    HWND c = Make(WS_CHILD | WS_VISIBLE, top, {10, 10, 60, 40});
    HWND c2 = Make(WS_CHILD | WS_VISIBLE, top, {0, 0, 5, 5});
    g_log.clear();
    // The zero size is ignored because of SWP_NOSIZE, so only WM_MOVE is sent.
    SetWindowPos(c, nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(Messages(c), (std::vector<UINT>{WM_MOVE}));
    EXPECT_EQ(Last(c, WM_MOVE)->lParam, MAKELPARAM(20, 30));
    g_log.clear();
    // The position is the one it already has, so only WM_SIZE is sent.
    MoveWindow(c, 20, 30, 80, 50, TRUE);
    EXPECT_EQ(Messages(c), (std::vector<UINT>{WM_SIZE}));
    EXPECT_EQ(Last(c, WM_SIZE)->lParam, MAKELPARAM(80, 50));
    RECT rc;
    // Sizes are limited to 0..32767, the non-negative range of a signed 16-bit number: -5 becomes
    // 0 and 70000 becomes 32767.
    SetWindowPos(c, nullptr, 0, 0, -5, 70000, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(c, &rc);
    EXPECT_EQ(rc, (RECT{0, 0, 0, 32767}));

    EXPECT_EQ(GetWindow(top, GW_CHILD), c);
    SetWindowPos(c2, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), c2);
    SetWindowPos(c2, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), c);
    // Brings c2 to the front again. It was already behind c, so the next call would otherwise have
    // nothing to change.
    SetWindowPos(c2, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(c2, c, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); // after c
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), c2);
}

TEST_F(WindowData, ShowAndEnableAnswerThePreviousState)
{
    HWND top = Make(WS_OVERLAPPED);
    HWND child = Make(WS_CHILD | WS_VISIBLE, top);
    EXPECT_FALSE(IsWindowVisible(child)); // its parent is hidden
    g_log.clear();
    EXPECT_FALSE(ShowWindow(top, SW_SHOW));
    EXPECT_EQ(Count(top, WM_SHOWWINDOW), 1);
    EXPECT_EQ(Last(top, WM_SHOWWINDOW)->wParam, WPARAM(TRUE));
    EXPECT_TRUE(IsWindowVisible(child));
    // Already visible: the answer is TRUE and no second WM_SHOWWINDOW is sent.
    EXPECT_TRUE(ShowWindow(top, SW_SHOWNORMAL));
    EXPECT_EQ(Count(top, WM_SHOWWINDOW), 1);
    // The answer tells whether the window was disabled before, so FALSE here means that it was
    // enabled.
    EXPECT_FALSE(EnableWindow(child, FALSE));
    EXPECT_EQ(Last(child, WM_ENABLE)->wParam, WPARAM(FALSE));
    EXPECT_FALSE(IsWindowEnabled(child));
    EXPECT_TRUE(EnableWindow(child, FALSE));
    EXPECT_EQ(Count(child, WM_ENABLE), 1);
    // The disabled state can also be read as a style bit.
    EXPECT_TRUE(GetWindowLong(child, GWL_STYLE) & WS_DISABLED);
}

namespace {

// The procedure that LengthLies replaced and passes messages on to. It must be set before the next
// message reaches the window.
WNDPROC g_superProc;
// Gives a false text length and leaves the rest alone, to show that GetWindowText does not rely on
// that answer.
LRESULT CALLBACK LengthLies(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_GETTEXTLENGTH)
        return 99;
    return CallWindowProc(g_superProc, h, m, w, l);
}

} // namespace

TEST_F(WindowData, TextWindowLongsAndSubclassing)
{
    HWND w = Make(WS_OVERLAPPED);
    LPCSTR text = AnsiText("楽譜ビュー"); // five double-byte characters
    ASSERT_TRUE(SetWindowText(w, text));
    // Lengths count bytes, not characters: 5 * 2 = 10.
    EXPECT_EQ(GetWindowTextLength(w), 10);
    char buf[64];
    EXPECT_EQ(GetWindowText(w, buf, sizeof buf), 10);
    EXPECT_STREQ(buf, text);
    // A buffer of 4 leaves 3 bytes beside the terminator. The second pair would end at byte 4, so
    // only the first is copied.
    EXPECT_EQ(GetWindowText(w, buf, 4), 2); // a pair is never cut in half
    EXPECT_EQ(std::string(buf), std::string(text, 2));

    g_superProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LengthLies)));
    EXPECT_EQ(g_superProc, LoggingProc);
    EXPECT_EQ(GetWindowTextLength(w), 99);
    EXPECT_EQ(GetWindowText(w, buf, sizeof buf), 10); // the class procedure still answers
    EXPECT_EQ(SetWindowLong(w, GWLP_WNDPROC, 0), 0);   // a pointer does not fit
    // The refused 32-bit call has left the procedure as it was.
    EXPECT_EQ(GetWindowLongPtr(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(LengthLies));

    // Wider than 32 bits, so a cut-off value would show. Each call returns the value that was
    // stored before.
    EXPECT_EQ(SetWindowLongPtr(w, GWLP_USERDATA, 0x123456789), 0);
    EXPECT_EQ(SetWindowLongPtr(w, GWLP_USERDATA, 5), 0x123456789);
    EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 5);

    WNDCLASS wc{};
    wc.lpfnWndProc = LoggingProc;
    wc.cbWndExtra = 16;
    wc.lpszClassName = "PlatTestExtra";
    if (!GetClassInfo(nullptr, wc.lpszClassName, &wc)) {
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    HWND x = CreateWindowEx(0, "PlatTestExtra", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // Eight bytes from offset 8 end exactly at 16, the size of the extra space. From offset 9 they
    // would end at 17, so that read gives 0.
    EXPECT_EQ(SetWindowLongPtr(x, 8, 0x1234), 0);
    EXPECT_EQ(GetWindowLongPtr(x, 8), 0x1234);
    EXPECT_EQ(GetWindowLongPtr(x, 9), 0); // past the extra bytes
    // Four bytes from 12 just fit. They held the upper half of the 0x1234 stored at 8, so the
    // previous value is 0.
    EXPECT_EQ(SetWindowLong(x, 12, 7), 0);
    EXPECT_EQ(GetWindowLong(x, 12), 7);
    EXPECT_EQ(GetWindowLong(x, 13), 0);
}

namespace {

// What the hook and the window procedure saw, kept in the test and reached through the window's
// object pointer.
struct Attach {
    HWND hooked = nullptr;
    bool sawCreateFirst = false;
    int calls = 0;
};
Attach* g_attach;
WNDPROC g_classProc;

// Finds the object through the window, notes whether the first message was WM_NCCREATE, and passes
// the message on to g_classProc. A window without an object skips the counting.
LRESULT CALLBACK ObjectProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    auto* a = static_cast<Attach*>(plat::GetWindowObject(h));
    if (a && a->calls++ == 0)
        a->sawCreateFirst = m == WM_NCCREATE;
    return CallWindowProc(g_classProc, h, m, w, l);
}

} // namespace

TEST_F(WindowData, CreateHookAttachesAnObjectBeforeTheFirstMessage)
{
    Attach a;
    g_attach = &a;
    // The hook gets the handle before the window receives a message. It sets both the object and
    // the procedure, so that even WM_NCCREATE goes through ObjectProc and finds the object.
    plat::HookWindowCreate(
        [](HWND h, void* data) {
            auto* at = static_cast<Attach*>(data);
            at->hooked = h;
            EXPECT_TRUE(g_log.empty()); // before any message
            plat::SetWindowObject(h, at);
            g_classProc =
                reinterpret_cast<WNDPROC>(SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ObjectProc)));
        },
        &a);
    HWND w = Make(WS_OVERLAPPED);
    EXPECT_EQ(a.hooked, w);
    EXPECT_TRUE(a.sawCreateFirst);
    EXPECT_EQ(plat::GetWindowObject(w), &a);
    // Made without setting the hook again, so it must end up with no object and leave a.hooked
    // alone.
    HWND other = Make(WS_OVERLAPPED); // the hook runs once
    EXPECT_EQ(a.hooked, w);
    EXPECT_EQ(plat::GetWindowObject(other), nullptr);
}
