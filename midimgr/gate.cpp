/*
 * Controls whether notices may be posted to windows, and watches the mouse for the moments when
 * they may not. vpiPostMessage reads two flags and drops a message while either one shuts the
 * gate; nothing is queued for later. The mouse hook moves one flag as scroll bars are pressed and
 * released, and callers move the other, directly or for the length of a vpiMessageDisposal call.
 * The hook also reports mouse events to two registered windows. The shared state is mostly
 * atomics, because hook, posting and registration may run on different threads.
 */
#include "midimgr/gate.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "midimgr/golvin.h"
#include "plat/input.h"
#include "plat/testhooks.h"

namespace {

// Kept apart from the restrict lock so that releasing the mouse button cannot lift a lock set by a
// caller. Posting needs this flag at 1 and the lock at 0.
std::atomic<int> g_bPostAllowed{1};
std::atomic<int> g_bRestrictLock{0};
std::atomic<DWORD> g_dwRestrictCounter{0};
std::atomic<HWND> g_hRegistWnd{nullptr};
std::atomic<UINT> g_uNotifyMessage{0};
std::atomic<HWND> g_hNoticeWnd{nullptr};
std::atomic<HWND> g_hDebugWnd{nullptr};
std::atomic<HHOOK> g_hHook{nullptr};
std::mutex g_hookMutex; // installing and removing

// The host thread's copy of the last descriptor, and the hook thread's copy
// of the last mouse event (the notice window reads it while it is sent).
tagMESSAGE_OP_DES g_Des{};
tagVMI_MOUSEHOOK g_HookRecord{};

// A wParam of all ones in the filter accepts the message number alone, and the filter's lParam is
// then not looked at. With wParam 13 and lParam -1, the message must carry 13 but may have any
// lParam.
bool Matches(const MSG& msg, const tagVMI_MSG32& filter)
{
    if (msg.message != filter.message)
        return false;
    if (filter.wParam == DWORD(-1))
        return true;
    // The descriptor holds 32-bit parameters: their low halves are compared.
    return DWORD(msg.wParam) == filter.wParam && (filter.lParam == -1 || DWORD(msg.lParam) == DWORD(filter.lParam));
}

LRESULT CALLBACK MouseHook(int nCode, WPARAM wParam, LPARAM lParam)
{
    const HHOOK hook = g_hHook.load();
    // The handle is already null while RemoveMouseHook is unhooking, so a late event is let
    // through without touching the gate.
    if (hook == nullptr)
        return 0;
    const auto* event = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
    if (event)
        g_HookRecord = tagVMI_MOUSEHOOK{event->pt.x, event->pt.y, plat::HandleId(event->hwnd), event->wHitTestCode,
                                        DWORD(event->dwExtraInfo)};
    // Windows requires a hook to pass negative codes on without acting on them.
    if (nCode < 0 || event == nullptr)
        return CallNextHookEx(hook, nCode, wParam, lParam);
    const UINT msg = UINT(wParam);
    const int hit = int(event->wHitTestCode);
    const bool onScrollBar = hit == HTHSCROLL || hit == HTVSCROLL;
    // A press on a scroll bar shuts the gate until the button goes up.
    if (msg == WM_NCLBUTTONDOWN || msg == WM_NCLBUTTONDBLCLK)
        g_bPostAllowed = onScrollBar ? 0 : 1;
    else if (msg == WM_LBUTTONUP)
        g_bPostAllowed = 1;
    if (HWND notice = g_hNoticeWnd.load())
        SendMessage(notice, WM_VMI_MOUSENOTIFY, wParam, LPARAM(&g_HookRecord));
    if (HWND regist = g_hRegistWnd.load()) {
        if (event->hwnd == regist) {
            // While the lock is set, mouse events on the registered window's own scroll bars are
            // counted and withheld from it. The notice window has been told by then.
            if (g_bRestrictLock && onScrollBar) {
                g_dwRestrictCounter++;
                return 1; // swallowed
            }
        } else if ((msg == WM_NCMOUSEMOVE || msg == WM_MOUSEMOVE) && g_uNotifyMessage.load() != 0) {
            // Moves over other windows are reported with the hit code and the position packed as y
            // high, x low: x = -1, y = 2 gives 0x0002FFFF, so the receiver must read signed
            // halves.
            SendMessage(regist, g_uNotifyMessage.load(), WPARAM(hit),
                        LPARAM(DWORD(event->pt.y) << 16 | (DWORD(event->pt.x) & 0xFFFF)));
        }
    }
    return CallNextHookEx(hook, nCode, wParam, lParam);
}

void ResetForTest()
{
    // The hook goes first, so that no new mouse event changes the flags once they are reset.
    // ResetGate leaves the counter and the debug window alone, hence the two lines after it.
    pexa::RemoveMouseHook();
    pexa::ResetGate();
    g_dwRestrictCounter = 0;
    g_hDebugWnd = nullptr;
}

const bool g_resetAdded = (plat::test::AddResetHook(ResetForTest), true);

} // namespace

namespace pexa {

void ResetGate()
{
    g_bPostAllowed = 1;
    g_bRestrictLock = 0;
    g_hRegistWnd = nullptr;
    g_uNotifyMessage = 0;
    g_hNoticeWnd = nullptr;
    std::memset(&g_Des.filter1, 0xFF, sizeof g_Des.filter1);
    std::memset(&g_Des.filter2, 0xFF, sizeof g_Des.filter2);
}

BOOL InstallMouseHook()
{
    // The mutex makes the test and the install one step; two callers could otherwise both install
    // and lose one handle. Installing twice is harmless and returns TRUE.
    std::lock_guard<std::mutex> lock(g_hookMutex);
    if (g_hHook.load() == nullptr)
        g_hHook = SetWindowsHookEx(WH_MOUSE, MouseHook, nullptr, 0);
    return g_hHook.load() != nullptr;
}

BOOL RemoveMouseHook()
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    // Clearing the handle before unhooking makes a second removal return FALSE instead of
    // unhooking twice.
    HHOOK hook = g_hHook.exchange(nullptr);
    return hook != nullptr && UnhookWindowsHookEx(hook);
}

BOOL IsPostingAllowed() { return g_bPostAllowed.load(); }
int IsRestrictLocked() { return g_bRestrictLock.load(); }
DWORD RestrictCounter() { return g_dwRestrictCounter.load(); }

// FALSE means either a shut gate or a failed PostMessage; the caller cannot tell which.
BOOL PostNotice(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return vpiPostMessage(hWnd, uMsg, wParam, lParam) != 0;
}

} // namespace pexa

int vpiPostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (!g_bPostAllowed.load() || g_bRestrictLock.load())
        return 0;
    return PostMessage(hWnd, uMsg, wParam, lParam) ? 1 : 0;
}

int vpiPostMessage(UINT uWnd, UINT uMsg, UINT wParam, long lParam)
{
    return vpiPostMessage(plat::MakeHandle<HWND>(uWnd), uMsg, WPARAM(wParam), LPARAM(lParam));
}

void vpiMsgRestrictLock(int bLock) { g_bRestrictLock = bLock != 0 ? 1 : 0; }

HWND vpiRegistWnd(HWND hWnd, UINT uMsg)
{
    // The message is stored before the window, so a hook that sees the new window does not pair it
    // with the former message.
    g_uNotifyMessage = uMsg;
    return g_hRegistWnd.exchange(hWnd);
}

UINT vpiRegistWnd(UINT uWnd, UINT uMsg) { return plat::HandleId(vpiRegistWnd(plat::MakeHandle<HWND>(uWnd), uMsg)); }

HWND vpiRegistNoticeWnd(HWND hWnd) { return g_hNoticeWnd.exchange(hWnd); }

UINT vpiRegistNoticeWnd(UINT uWnd) { return plat::HandleId(vpiRegistNoticeWnd(plat::MakeHandle<HWND>(uWnd))); }

void vpiGrevoCheck(int nCmd, char* pszOut)
{
    switch (nCmd) {
    case 0:
        pexa::RemoveMouseHook();
        break;
    case 1:
        pexa::InstallMouseHook();
        break;
    case 2:
        // The buffer must hold VPI_CHECK_TEXT characters; a null one leaves the command without
        // effect.
        if (pszOut)
            std::snprintf(pszOut, VPI_CHECK_TEXT, "hNoticeWnd = 0x%04X  hRegistWnd = 0x%04X  m_uNotifyMessage = ",
                          unsigned(plat::HandleId(g_hNoticeWnd.load())), unsigned(plat::HandleId(g_hRegistWnd.load())));
        break;
    case 3:
        if (pszOut)
            std::snprintf(pszOut, VPI_CHECK_TEXT, "[%d %d] g_dwRestrictCounter = %ld", g_bPostAllowed.load(),
                          g_bRestrictLock.load(), long(g_dwRestrictCounter.load()));
        break;
    default:
        break;
    }
}

// Looks at the window's queue and dispatches at most one message per call. Mode 0 goes on only
// with messages matching filter1, mode 1 only with those that do not; other modes take nothing.
// Returns -1 when a destroy, close or quit message is next, else 0.
int vpiMessageDisposal(tagMESSAGE_OP_DES* pDes, UINT uMode, UINT uFlags)
{
    if (pDes == nullptr)
        return 0;
    // The lock is held for the call only, whichever way it ends, and a lock
    // the caller had set stays set.
    const int wasLocked = g_bRestrictLock.load();
    if (uFlags & 1)
        g_bRestrictLock = 1;
    g_Des = *pDes;
    const HWND hWnd = plat::MakeHandle<HWND>(pDes->hWnd);
    int result = 0;
    for (;;) {
        MSG msg;
        // Peeking without removal leaves a message that ends the loop in the queue for the
        // caller's own message loop.
        if (!PeekMessage(&msg, hWnd, 0, 0, PM_NOREMOVE))
            break;
        if (msg.message == WM_DESTROY || msg.message == WM_CLOSE || msg.message == WM_QUIT) {
            result = -1;
            break;
        }
        const bool first = Matches(msg, pDes->filter1);
        if ((uMode == 0 && !first) || (uMode == 1 && first) || uMode > 1)
            break;
        MSG taken;
        if (!PeekMessage(&taken, hWnd, msg.message, msg.message, PM_REMOVE))
            break;
        // Messages matching filter2 are discarded and the search goes on. The test uses the
        // removed message, since the second peek selects by number only.
        if (Matches(taken, pDes->filter2))
            continue;
        TranslateMessage(&taken);
        DispatchMessage(&taken);
        break;
    }
    if (uFlags & 1)
        g_bRestrictLock = wasLocked;
    return result;
}

// Returns the window registered before, null at first, so a caller can put it back.
HWND vpiRegistDebugWnd(HWND hWnd) { return g_hDebugWnd.exchange(hWnd); }

UINT vpiRegistDebugWnd(UINT uWnd) { return plat::HandleId(vpiRegistDebugWnd(plat::MakeHandle<HWND>(uWnd))); }

void vpiSendDebugMessage(char*, UINT, HWND) {}

void vpiSendDebugMessage(char*, UINT, UINT) {}
