// Input state and mouse hooks: capture, focus and activation, the keyboard
// state, cursors, the cursor position and its clip rectangle.
//
// No device is read: the state is data, and synthetic input (plat::test
// below) moves it and delivers the messages as the platform would. The state
// is process-wide (the system has one user-interface thread); mouse hooks are
// a process-local chain whatever thread they name. UI thread.
#pragma once

#include <vector>

#include "plat/window.h"

// Virtual keys.
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_CANCEL = 0x03;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F12 = 0x7B;
inline constexpr int VK_LSHIFT = 0xA0;
inline constexpr int VK_RSHIFT = 0xA1;
inline constexpr int VK_LCONTROL = 0xA2;
inline constexpr int VK_RCONTROL = 0xA3;
inline constexpr int VK_LMENU = 0xA4;
inline constexpr int VK_RMENU = 0xA5;
inline constexpr int VK_OEM_COMMA = 0xBC;
inline constexpr int VK_OEM_PERIOD = 0xBE;

// Button and modifier flags of the client mouse messages' wParam.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;

// Capture: while a window has it, every mouse message goes to it as a client
// message, wherever the cursor is. A change sends WM_CAPTURECHANGED to the
// window that loses it (lParam the new one).
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture();
HWND GetCapture();

// Focus: the window that keyboard input and the wheel go to. A change sends
// WM_KILLFOCUS to the old window (wParam the new) and WM_SETFOCUS to the new
// (wParam the old). Answers the previous focus, or NULL when hWnd is not there.
HWND SetFocus(HWND hWnd);
HWND GetFocus();
// Activation of top-level windows: WM_ACTIVATE (WA_INACTIVE to the old one,
// WA_ACTIVE to the new). A child window activates its top-level window.
HWND SetActiveWindow(HWND hWnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hWnd);
HWND GetForegroundWindow();

// The keyboard state: the high bit (0x8000) while a key is down; GetKeyState
// sets the low bit while a key is toggled on (Caps Lock, ...), GetAsyncKeyState
// when the key went down since the last call. Both read the one state that
// input left (there is no separate state per message taken). VK_SHIFT,
// VK_CONTROL and VK_MENU are down while either side's key is.
SHORT GetKeyState(int nVirtKey);
SHORT GetAsyncKeyState(int vKey);

// Stock cursors (LoadCursor with no instance).
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)

// A stock cursor keeps one handle for the process; NULL for any other name
// (cursor resources are not kept here).
HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName);
// A monochrome cursor from its AND and XOR planes (each nHeight rows of
// word-aligned bits), kept with its hot spot; sizes 1..256.
HCURSOR CreateCursor(HINSTANCE hInst, int xHotSpot, int yHotSpot, int nWidth, int nHeight, const void* pvANDPlane,
                     const void* pvXORPlane);
// FALSE for a stock cursor or an unknown handle.
BOOL DestroyCursor(HCURSOR hCursor);
// Records the current cursor and answers the previous one.
HCURSOR SetCursor(HCURSOR hCursor);
HCURSOR GetCursor();

// The cursor position in screen coordinates, kept within the clip rectangle
// (right and bottom excluded) or the screen.
BOOL GetCursorPos(LPPOINT lpPoint);
BOOL SetCursorPos(int X, int Y);
// NULL frees the cursor; a rectangle is cut to the screen and the cursor moved
// into it.
BOOL ClipCursor(const RECT* lpRect);
BOOL GetClipCursor(LPRECT lpRect);

// Mouse hooks.
PLAT_DECLARE_HANDLE(HHOOK);
using HOOKPROC = LRESULT(CALLBACK*)(int nCode, WPARAM wParam, LPARAM lParam);

inline constexpr int WH_MOUSE = 7;
inline constexpr int WH_MOUSE_LL = 14;
inline constexpr int HC_ACTION = 0;
inline constexpr int HC_NOREMOVE = 3;

// lParam of a WH_MOUSE hook (wParam: the mouse message). In memory only.
struct MOUSEHOOKSTRUCT {
    POINT pt;
    HWND hwnd;
    UINT wHitTestCode;
    ULONG_PTR dwExtraInfo;
};
using LPMOUSEHOOKSTRUCT = MOUSEHOOKSTRUCT*;

// lParam of a WH_MOUSE_LL hook: no window and no hit-test code.
struct MSLLHOOKSTRUCT {
    POINT pt;
    DWORD mouseData;
    DWORD flags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};
using LPMSLLHOOKSTRUCT = MSLLHOOKSTRUCT*;

// Installs a hook at the head of its chain (WH_MOUSE or WH_MOUSE_LL; NULL for
// other kinds). Each mouse event is offered first to the low-level chain, then
// to the WH_MOUSE chain, on the thread that delivers it, before the window
// sees it: the newest hook is called, and a later one only when the hook
// passes the event on with CallNextHookEx. A nonzero answer swallows the event.
HHOOK SetWindowsHookEx(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
// Calls the next hook of hhk's chain (hhk NULL: of the hook now running);
// answers 0 at the end of the chain. A hook may remove itself meanwhile.
LRESULT CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);
BOOL UnhookWindowsHookEx(HHOOK hhk);

namespace plat {

// What a cursor handle holds: a stock cursor's number (IDC_*) or the hot
// spot, size and planes it was made with.
struct CursorShape {
    WORD stockId = 0;
    POINT hotSpot{};
    SIZE size{};
    std::vector<BYTE> andPlane;
    std::vector<BYTE> xorPlane;
};
BOOL GetCursorShape(HCURSOR hCursor, CursorShape* pShape);

namespace test {

// Holds a key down or lets it go, without messages.
void SetKeyState(int vk, bool down);

// A key press or release (WM_KEYDOWN / WM_KEYUP): moves the keyboard state and
// posts the message to the focus window; FALSE when nothing has the focus.
BOOL InjectKey(UINT uMsg, int vk);

// One mouse event as the platform delivers it to hWnd: the cursor moves to pt
// (screen coordinates), the button state follows a button message, the hooks
// see the event with nHitTest, and unless one swallows it WM_SETCURSOR is sent
// (when nothing has the capture) and uMsg is posted. A client message
// (WM_MOUSEMOVE .. WM_MOUSEWHEEL) gets MK_* flags and client coordinates, a
// non-client one (WM_NCMOUSEMOVE ..) the hit-test code and the screen point,
// WM_MOUSEWHEEL the delta (mouseData) and the screen point. With the capture
// set the event goes to the capture window as a client message. FALSE when a
// hook swallowed it or no window takes it.
BOOL InjectMouseEvent(HWND hWnd, UINT uMsg, POINT pt, int nHitTest, short mouseData = 0);
// The same for a client mouse message at a screen point: the window is found
// with WindowFromPoint and its WM_NCHITTEST, and a non-client hit turns the
// message into its non-client form; the wheel goes to the focus window. A
// left press on a scroll bar (HTVSCROLL, HTHSCROLL) holds the mouse as the
// bar's tracking does until the button goes up: the hooks see the moves and
// the release as client messages of that window, and the window gets none
// (the scrolling itself is not simulated: send WM_VSCROLL / WM_HSCROLL).
BOOL InjectMouse(UINT uMsg, POINT pt, short mouseData = 0);

} // namespace test

} // namespace plat
