// Capture, focus and activation, the keyboard state, cursors, mouse hooks and
// synthetic input.
#include <algorithm>
#include <cstring>

#include "plat/time.h"
#include "window_state.h"

namespace plat::win {

namespace {

constexpr WORD kStockCursors[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643,
                                  32644, 32645, 32646, 32648, 32649, 32650};

// A cursor handle is the table id itself stored in the pointer, and CursorId reverses it. A null
// handle therefore maps to id 0.
HCURSOR CursorHandle(DWORD id) { return reinterpret_cast<HCURSOR>(uintptr_t(id)); }
DWORD CursorId(HCURSOR h) { return DWORD(reinterpret_cast<uintptr_t>(h)); }

RECT ScreenBounds() { return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// Functions ending in Locked expect the caller to hold S().mutex. The rectangle's right and bottom
// edges are exclusive, so on a screen 1920 wide the largest x is 1919. The rectangle must not be
// empty, which ClipCursor ensures for the clip it stores.
POINT ClampCursorLocked(POINT p)
{
    const InputState& in = S().input;
    RECT b = in.clipped ? in.clip : ScreenBounds();
    return POINT{std::clamp<LONG>(p.x, b.left, b.right - 1), std::clamp<LONG>(p.y, b.top, b.bottom - 1)};
}

void SetKeyLocked(int vk, bool down)
{
    // Each key byte holds three flags: 0x80 while the key is down, 0x01 toggled by each press, and
    // 0x02 for a press that GetAsyncKeyState has not reported yet.
    BYTE* keys = S().input.keys;
    vk &= 0xFF;
    bool was = keys[vk] & 0x80;
    // Only the change from up to down counts as a press, so auto-repeat does not flip the toggle.
    // From 0x00 a press gives 0x83, the release 0x03 and a second press 0x82.
    if (down && !was)
        keys[vk] = BYTE((keys[vk] ^ 0x01) | 0x02);
    keys[vk] = BYTE(down ? keys[vk] | 0x80 : keys[vk] & ~0x80);
    // The generic key is down while either side is: with both shifts held, releasing the left
    // leaves VK_SHIFT down. The recursion ends after one step, as a generic key is not itself a
    // side.
    auto side = [&](int generic, int left, int right) {
        if (vk == left || vk == right)
            SetKeyLocked(generic, (keys[left] | keys[right]) & 0x80);
    };
    side(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    side(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    side(VK_MENU, VK_LMENU, VK_RMENU);
}

WPARAM MouseKeysLocked()
{
    static const std::pair<int, WPARAM> kFlags[] = {
        {VK_LBUTTON, MK_LBUTTON}, {VK_RBUTTON, MK_RBUTTON}, {VK_MBUTTON, MK_MBUTTON},
        {VK_SHIFT, MK_SHIFT},     {VK_CONTROL, MK_CONTROL},
    };
    WPARAM mk = 0;
    for (auto [vk, flag] : kFlags)
        if (S().input.keys[vk] & 0x80)
            mk |= flag;
    return mk;
}

// A button message moves its button's state.
void TrackButtons(UINT clientMsg)
{
    static const struct {
        UINT msg;
        int vk;
        bool down;
    } kButtons[] = {
        {WM_LBUTTONDOWN, VK_LBUTTON, true},  {WM_LBUTTONDBLCLK, VK_LBUTTON, true}, {WM_LBUTTONUP, VK_LBUTTON, false},
        {WM_RBUTTONDOWN, VK_RBUTTON, true},  {WM_RBUTTONDBLCLK, VK_RBUTTON, true}, {WM_RBUTTONUP, VK_RBUTTON, false},
        {WM_MBUTTONDOWN, VK_MBUTTON, true},  {WM_MBUTTONDBLCLK, VK_MBUTTON, true}, {WM_MBUTTONUP, VK_MBUTTON, false},
    };
    // Expects the client form of the message, so Deliver converts non-client ones first. A
    // double-click counts as a press, and moves or wheel messages match no entry.
    for (const auto& b : kButtons)
        if (b.msg == clientMsg)
            SetKeyLocked(b.vk, b.down);
}

// Non-client mouse messages are their client forms less 0x160.
constexpr UINT kNonClientOffset = WM_MOUSEMOVE - WM_NCMOUSEMOVE;
bool IsClientMouse(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }
bool IsNonClientMouse(UINT m) { return m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK; }

// The hooks running on this thread, innermost first, so that CallNextHookEx
// knows its place even when the running hook removed itself.
struct HookFrame {
    DWORD id;
    // Kept in the frame because the hook's table entry may be gone by the time the chain
    // continues.
    int idHook;
    HookFrame* outer;
};
thread_local HookFrame* t_hookFrame = nullptr;

// Calls the newest hook of the chain older than `below`.
LRESULT CallChain(int idHook, DWORD below, int nCode, WPARAM wParam, LPARAM lParam)
{
    DWORD id = 0;
    HOOKPROC proc = nullptr;
    {
        Lock lock(S().mutex);
        auto& hooks = S().hooks;
        // The map is ordered by id and newer hooks have larger ids. With hooks 1, 2 and 3 and
        // below = 3, the walk starts at 2; 0xFFFFFFFF starts at the newest.
        for (auto it = hooks.lower_bound(below); it != hooks.begin();) {
            --it;
            if (it->second.idHook == idHook) {
                id = it->first;
                proc = it->second.proc;
                break;
            }
        }
    }
    // Zero tells the caller that no hook swallowed the event.
    if (!proc)
        return 0;
    // The hook runs after the lock is released, so it may install, remove or call on hooks itself.
    // The frame lives on this stack and is unlinked right after the call, so nested calls unwind
    // in order.
    HookFrame frame{id, idHook, t_hookFrame};
    t_hookFrame = &frame;
    LRESULT r = proc(nCode, wParam, lParam);
    t_hookFrame = frame.outer;
    return r;
}

// One of the input state's windows, NULL for none.
HWND InputWindow(DWORD InputState::*field)
{
    Lock lock(S().mutex);
    DWORD id = S().input.*field;
    // The pointer to member picks which of the state's ids to read, so the window getters share
    // this one locked lookup.
    return id ? H(id) : nullptr;
}

HWND TopLevel(HWND hWnd)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hWnd);
    return w ? H(RootOf(*w)->id) : nullptr;
}

} // namespace

void ForgetWindowInput(DWORD id)
{
    // Takes no lock, so the caller must hold the mutex. The ids are simply dropped, and no window
    // is told that it lost capture, focus or activation.
    InputState& in = S().input;
    for (DWORD* p : {&in.capture, &in.focus, &in.active, &in.foreground, &in.barTracking})
        if (*p == id)
            *p = 0;
}

void ResetInput()
{
    State& s = S();
    s.input = InputState{};
    s.hooks.clear();
    // Stock cursors stay, because s.stockCursors still refers to their ids and handles from
    // LoadCursor remain usable. Created cursors are erased.
    for (auto it = s.cursors.begin(); it != s.cursors.end();)
        it = it->second.shape.stockId ? std::next(it) : s.cursors.erase(it);
}

} // namespace plat::win

using namespace plat::win;

HWND SetCapture(HWND hWnd)
{
    DWORD prev;
    {
        Lock lock(S().mutex);
        // An unknown window leaves the present capture as it is.
        if (hWnd && !FindWnd(hWnd))
            return nullptr;
        prev = S().input.capture;
        S().input.capture = Id(hWnd);
    }
    // Sent after the state has changed and outside the lock, so the old window's handler already
    // sees the new capture and may call back into these functions. Setting the same window again
    // sends nothing.
    if (prev && prev != Id(hWnd))
        SendMessage(H(prev), WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    return prev ? H(prev) : nullptr;
}

BOOL ReleaseCapture()
{
    DWORD prev;
    {
        Lock lock(S().mutex);
        prev = S().input.capture;
        S().input.capture = 0;
    }
    if (prev)
        SendMessage(H(prev), WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() { return InputWindow(&InputState::capture); }

HWND SetFocus(HWND hWnd)
{
    if (hWnd && !IsWindow(hWnd))
        return nullptr;
    // Activation comes first, and its messages may move the focus themselves. The previous focus
    // is therefore read only afterwards.
    if (hWnd)
        SetActiveWindow(hWnd);
    DWORD prev;
    {
        Lock lock(S().mutex);
        prev = S().input.focus;
        // The focus is already where it was asked to go, so neither window gets a message.
        if (prev == Id(hWnd))
            return prev ? H(prev) : nullptr;
        S().input.focus = Id(hWnd);
    }
    // The state already names the new window when the old one hears of its loss, and the loss is
    // sent before the gain.
    if (prev)
        SendMessage(H(prev), WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    if (hWnd)
        SendMessage(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(prev ? H(prev) : nullptr), 0);
    return prev ? H(prev) : nullptr;
}

HWND GetFocus() { return InputWindow(&InputState::focus); }

HWND SetActiveWindow(HWND hWnd)
{
    // Activation applies to the top-level window, so a child stands for its root. A null or
    // unknown window gives null here and changes nothing below.
    HWND top = TopLevel(hWnd);
    DWORD prev;
    {
        Lock lock(S().mutex);
        prev = S().input.active;
        if (!top || prev == Id(top))
            return prev ? H(prev) : nullptr;
        S().input.active = Id(top);
    }
    HWND old = prev ? H(prev) : nullptr;
    // The window being left is deactivated before the new one is activated, and each message names
    // the other window.
    if (old)
        SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(top));
    SendMessage(top, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
    return old;
}

HWND GetActiveWindow() { return InputWindow(&InputState::active); }

BOOL SetForegroundWindow(HWND hWnd)
{
    HWND top = TopLevel(hWnd);
    if (!top)
        return FALSE;
    // Called before taking the lock, since it sends messages.
    SetActiveWindow(top);
    Lock lock(S().mutex);
    S().input.foreground = Id(top);
    return TRUE;
}

HWND GetForegroundWindow() { return InputWindow(&InputState::foreground); }

SHORT GetKeyState(int nVirtKey)
{
    Lock lock(S().mutex);
    BYTE k = S().input.keys[nVirtKey & 0xFF];
    // Bit 15 makes the result negative while the key is down; bit 0 is the toggle state.
    return SHORT(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int vKey)
{
    Lock lock(S().mutex);
    BYTE& k = S().input.keys[vKey & 0xFF];
    SHORT r = SHORT(((k & 0x80) ? 0x8000 : 0) | ((k & 0x02) ? 1 : 0));
    // The pressed flag is used up by reading it. After a key went down and up again, the first
    // call returns 1 and the next 0.
    k = BYTE(k & ~0x02);
    return r;
}

HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName)
{
    if (hInstance || !IS_INTRESOURCE(lpCursorName))
        return nullptr;
    WORD n = WORD(reinterpret_cast<uintptr_t>(lpCursorName));
    if (std::find(std::begin(kStockCursors), std::end(kStockCursors), n) == std::end(kStockCursors))
        return nullptr;
    Lock lock(S().mutex);
    State& s = S();
    auto it = s.stockCursors.find(n);
    // Each stock id is created once and then shared, so repeated loads return the same handle.
    if (it != s.stockCursors.end())
        return CursorHandle(it->second);
    DWORD id = s.nextCursorId++;
    // A nonzero stockId is what keeps DestroyCursor and ResetInput from removing the entry.
    s.cursors[id].shape.stockId = n;
    s.stockCursors[n] = id;
    return CursorHandle(id);
}

HCURSOR CreateCursor(HINSTANCE, int xHotSpot, int yHotSpot, int nWidth, int nHeight, const void* pvANDPlane,
                     const void* pvXORPlane)
{
    if (nWidth < 1 || nWidth > 256 || nHeight < 1 || nHeight > 256 || !pvANDPlane || !pvXORPlane)
        return nullptr;
    // Each mask row is one bit a pixel, padded to whole 16-bit words: a width of 17 takes 4 bytes,
    // so 32 rows take 128. Both planes must supply that many bytes, and they are copied.
    size_t bytes = size_t((nWidth + 15) / 16 * 2) * size_t(nHeight);
    Cursor c;
    c.shape.hotSpot = POINT{xHotSpot, yHotSpot};
    c.shape.size = SIZE{nWidth, nHeight};
    const BYTE* a = static_cast<const BYTE*>(pvANDPlane);
    const BYTE* x = static_cast<const BYTE*>(pvXORPlane);
    c.shape.andPlane.assign(a, a + bytes);
    c.shape.xorPlane.assign(x, x + bytes);
    Lock lock(S().mutex);
    DWORD id = S().nextCursorId++;
    S().cursors.emplace(id, std::move(c));
    return CursorHandle(id);
}

BOOL DestroyCursor(HCURSOR hCursor)
{
    Lock lock(S().mutex);
    State& s = S();
    auto it = s.cursors.find(CursorId(hCursor));
    if (it == s.cursors.end() || it->second.shape.stockId)
        return FALSE;
    s.cursors.erase(it);
    // The current cursor must not keep naming an entry that has been erased.
    if (s.input.current == hCursor)
        s.input.current = nullptr;
    return TRUE;
}

HCURSOR SetCursor(HCURSOR hCursor)
{
    Lock lock(S().mutex);
    HCURSOR prev = S().input.current;
    S().input.current = hCursor;
    return prev;
}

HCURSOR GetCursor()
{
    Lock lock(S().mutex);
    return S().input.current;
}

BOOL GetCursorPos(LPPOINT lpPoint)
{
    if (!lpPoint)
        return FALSE;
    Lock lock(S().mutex);
    *lpPoint = S().input.cursorPos;
    return TRUE;
}

BOOL SetCursorPos(int X, int Y)
{
    Lock lock(S().mutex);
    S().input.cursorPos = ClampCursorLocked(POINT{X, Y});
    return TRUE;
}

BOOL ClipCursor(const RECT* lpRect)
{
    Lock lock(S().mutex);
    InputState& in = S().input;
    if (!lpRect) {
        in.clipped = false;
        return TRUE;
    }
    RECT screen = ScreenBounds();
    RECT r = Intersect(*lpRect, screen);
    if (IsEmpty(r)) {
        // Nothing left of it on the screen: the cursor is held at one point.
        LONG x = std::clamp<LONG>(lpRect->left, 0, screen.right - 1);
        LONG y = std::clamp<LONG>(lpRect->top, 0, screen.bottom - 1);
        // One pixel in each direction satisfies the non-empty rule of ClampCursorLocked. On a
        // screen 1920 wide, a rectangle starting at 5000 gives x = 1919 and a right edge of 1920.
        r = RECT{x, y, x + 1, y + 1};
    }
    in.clip = r;
    in.clipped = true;
    // The cursor is pulled into the new rectangle at once, without waiting for the next move.
    in.cursorPos = ClampCursorLocked(in.cursorPos);
    return TRUE;
}

BOOL GetClipCursor(LPRECT lpRect)
{
    if (!lpRect)
        return FALSE;
    Lock lock(S().mutex);
    *lpRect = S().input.clipped ? S().input.clip : ScreenBounds();
    return TRUE;
}

HHOOK SetWindowsHookEx(int idHook, HOOKPROC lpfn, HINSTANCE, DWORD)
{
    // Only the two mouse hooks are supported. The module and thread arguments are ignored, so a
    // hook sees events whatever thread is named.
    if ((idHook != WH_MOUSE && idHook != WH_MOUSE_LL) || !lpfn)
        return nullptr;
    Lock lock(S().mutex);
    State& s = S();
    // Ids grow with each installation, and CallChain relies on that to run the newest hook first.
    DWORD id = s.nextHookId++;
    s.hooks.emplace(id, Hook{idHook, lpfn});
    return plat::MakeHandle<HHOOK>(id);
}

LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam)
{
    DWORD id = hhk ? plat::HandleId(hhk) : 0;
    int idHook = 0;
    // A null handle takes the innermost running hook; otherwise the frame with the same id is
    // looked for. The frame serves even after the hook has removed itself.
    for (HookFrame* f = t_hookFrame; f; f = f->outer) {
        if (!id || f->id == id) {
            id = f->id;
            idHook = f->idHook;
            break;
        }
    }
    // The hook is not running on this thread, so its kind comes from the table. If it is not there
    // either, the chain ends with 0.
    if (!idHook) {
        Lock lock(S().mutex);
        auto it = S().hooks.find(id);
        if (it == S().hooks.end())
            return 0;
        idHook = it->second.idHook;
    }
    // Passing the hook's own id as the bound continues with the next older hook of the same kind.
    return CallChain(idHook, id, nCode, wParam, lParam);
}

BOOL UnhookWindowsHookEx(HHOOK hhk)
{
    Lock lock(S().mutex);
    return S().hooks.erase(plat::HandleId(hhk)) ? TRUE : FALSE;
}

namespace plat {

BOOL GetCursorShape(HCURSOR hCursor, CursorShape* pShape)
{
    Lock lock(S().mutex);
    auto it = S().cursors.find(CursorId(hCursor));
    if (it == S().cursors.end() || !pShape)
        return FALSE;
    *pShape = it->second.shape;
    return TRUE;
}

namespace test {

void SetKeyState(int vk, bool down)
{
    Lock lock(S().mutex);
    SetKeyLocked(vk, down);
}

BOOL InjectKey(UINT uMsg, int vk)
{
    if (uMsg != WM_KEYDOWN && uMsg != WM_KEYUP)
        return FALSE;
    DWORD focus;
    LPARAM lParam;
    {
        Lock lock(S().mutex);
        // Read before SetKeyLocked overwrites it. A repeated key-down gives lParam 0x40000001 and
        // the release of a held key 0xC0000001.
        bool was = S().input.keys[vk & 0xFF] & 0x80;
        SetKeyLocked(vk, uMsg == WM_KEYDOWN);
        focus = S().input.focus;
        // Repeat count 1; bit 30 the previous state, bit 31 a release.
        lParam = LPARAM(DWORD(1 | (was ? 1u << 30 : 0) | (uMsg == WM_KEYUP ? 1u << 31 : 0)));
    }
    // With no focus window the message goes nowhere and the result is FALSE, but the key state has
    // still changed.
    return focus && PostMessage(H(focus), uMsg, WPARAM(vk & 0xFF), lParam);
}

namespace {

// Offers one event to the hooks; unless one swallows it (FALSE), sends
// WM_SETCURSOR and posts the message (bPost), as the platform delivers input.
BOOL Deliver(HWND hWnd, UINT uMsg, POINT pt, int nHitTest, short mouseData, bool bPost)
{
    if (!IsClientMouse(uMsg) && !IsNonClientMouse(uMsg))
        return FALSE;
    UINT clientMsg = IsNonClientMouse(uMsg) ? uMsg + kNonClientOffset : uMsg;
    HWND target = hWnd;
    WPARAM mk;
    bool captured;
    {
        Lock lock(S().mutex);
        InputState& in = S().input;
        // The position and button state change before the target check and the hooks, so they
        // stand even if the event is then refused or swallowed.
        in.cursorPos = ClampCursorLocked(pt);
        pt = in.cursorPos;
        TrackButtons(clientMsg);
        // Taken after TrackButtons, so a button's press carries its own MK flag and its release
        // does not.
        mk = MouseKeysLocked();
        captured = in.capture != 0;
        // Capture overrides the caller's target and turns a non-client message into its client
        // form with a client hit.
        if (captured) {
            target = H(in.capture);
            uMsg = clientMsg;
            nHitTest = HTCLIENT;
        }
        if (!FindWnd(target))
            return FALSE;
    }
    // The wheel delta goes in the high word: -120 becomes 0xFF880000. The low-level hook gets the
    // client form of the message, while WH_MOUSE below gets the one the window would receive.
    MSLLHOOKSTRUCT ll{pt, DWORD(WORD(mouseData)) << 16, 0, timeGetTime(), 0};
    if (CallChain(WH_MOUSE_LL, 0xFFFFFFFF, HC_ACTION, clientMsg, reinterpret_cast<LPARAM>(&ll)))
        return FALSE;
    MOUSEHOOKSTRUCT mh{pt, target, UINT(nHitTest), 0};
    if (CallChain(WH_MOUSE, 0xFFFFFFFF, HC_ACTION, uMsg, reinterpret_cast<LPARAM>(&mh)))
        return FALSE;
    if (!bPost)
        return TRUE;
    // A window holding the capture keeps its cursor, and the wheel does not move the pointer, so
    // neither case asks for a new shape.
    if (!captured && uMsg != WM_MOUSEWHEEL)
        SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(WORD(nHitTest), WORD(clientMsg)));
    WPARAM wParam;
    // Wheel and non-client messages carry screen coordinates; the client branch below replaces
    // them with the window's own.
    LPARAM lParam = MAKELPARAM(WORD(pt.x), WORD(pt.y));
    if (uMsg == WM_MOUSEWHEEL) {
        wParam = MAKEWPARAM(WORD(mk), WORD(mouseData));
    } else if (IsClientMouse(uMsg)) {
        wParam = mk;
        POINT c = pt;
        ScreenToClient(target, &c);
        lParam = MAKELPARAM(WORD(c.x), WORD(c.y));
    } else {
        wParam = WPARAM(nHitTest);
    }
    return PostMessage(target, uMsg, wParam, lParam);
}

} // namespace

BOOL InjectMouseEvent(HWND hWnd, UINT uMsg, POINT pt, int nHitTest, short mouseData)
{
    return Deliver(hWnd, uMsg, pt, nHitTest, mouseData, true);
}

BOOL InjectMouse(UINT uMsg, POINT pt, short mouseData)
{
    if (!IsClientMouse(uMsg))
        return FALSE;
    HWND capture, focus, tracking;
    {
        Lock lock(S().mutex);
        InputState& in = S().input;
        // Clamped here as well, so the window is looked up at the same point that Deliver will
        // report.
        pt = ClampCursorLocked(pt);
        capture = in.capture ? H(in.capture) : nullptr;
        focus = in.focus ? H(in.focus) : nullptr;
        tracking = in.barTracking ? H(in.barTracking) : nullptr;
        // The release ends the tracking, but the local copy still routes this one event to the
        // scroll bar.
        if (tracking && uMsg == WM_LBUTTONUP)
            in.barTracking = 0;
    }
    // A press on a scroll bar holds the mouse until the button goes up: the
    // hooks see the moves and the release as client messages of that window,
    // and the bar takes them (the window gets none).
    if (tracking && IsWindow(tracking))
        return Deliver(tracking, uMsg, pt, HTCLIENT, mouseData, false);
    if (capture)
        return Deliver(capture, uMsg, pt, HTCLIENT, mouseData, true);
    // The wheel follows the focus, and goes to the window under the pointer only if there is no
    // focus.
    if (uMsg == WM_MOUSEWHEEL)
        return Deliver(focus ? focus : WindowFromPoint(pt), uMsg, pt, HTCLIENT, mouseData, true);
    HWND target = WindowFromPoint(pt);
    if (!target)
        return FALSE;
    int hit = int(SendMessage(target, WM_NCHITTEST, 0, MAKELPARAM(WORD(pt.x), WORD(pt.y))));
    // Anywhere outside the client area the message becomes its non-client form: WM_LBUTTONDOWN,
    // 0x201, becomes 0x0A1.
    UINT msg = hit == HTCLIENT ? uMsg : uMsg - kNonClientOffset;
    if (!Deliver(target, msg, pt, hit, mouseData, true))
        return FALSE;
    // Reached only if the press was delivered, so one that a hook swallowed starts no tracking.
    if ((msg == WM_NCLBUTTONDOWN || msg == WM_NCLBUTTONDBLCLK) && (hit == HTHSCROLL || hit == HTVSCROLL)) {
        Lock lock(S().mutex);
        S().input.barTracking = Id(target);
    }
    return TRUE;
}

} // namespace test

} // namespace plat
