// Windows, window classes, messages, the message loop, window timers and
// painting: the layer's headless window system.
//
// A window is a record behind a handle (a 32-bit-range id): its class and
// procedure, styles, child id, rectangles, text, window data, update region and
// a pixel surface of its client area. Nothing is shown on a screen; tests drive
// windows with messages and synthetic input (plat/input.h) and read back state
// and pixels.
//
// Threads: a window belongs to the thread that created it, and each thread that
// creates a window or pumps messages has its own queue. PostMessage,
// PostThreadMessage, IsWindow and the queries are safe from any thread; the
// rest is meant for the window's own thread (from another thread it does not
// corrupt anything: every state change takes the layer's one lock, and window
// procedures always run without it).
#pragma once

#include <memory>

#include "plat/types.h"

#ifndef CALLBACK
#define CALLBACK
#endif

using UINT_PTR = uintptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ATOM = WORD;
using LPINT = int*;

// Drawing handles belong to the drawing layer (plat/gdi.h) and icons and
// menus to the resource layers; window records only name them, so they are
// declared here without a definition (a later definition completes them).
struct HDC__;
using HDC = HDC__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HMENU__;
using HMENU = HMENU__*;

using WNDPROC = LRESULT(CALLBACK*)(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void(CALLBACK*)(HWND hWnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime);
using WNDENUMPROC = BOOL(CALLBACK*)(HWND hWnd, LPARAM lParam);

// Resource names: a small integer in place of a text.
#ifndef MAKEINTRESOURCE
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(p) ((reinterpret_cast<uintptr_t>(p) >> 16) == 0)
#define MAKEINTATOM(a) MAKEINTRESOURCEA(a)
#endif

// Message parameters.
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return LPARAM(DWORD(MAKELONG(lo, hi))); }
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return WPARAM(DWORD(MAKELONG(lo, hi))); }
constexpr LRESULT MAKELRESULT(WORD lo, WORD hi) { return LRESULT(DWORD(MAKELONG(lo, hi))); }
constexpr int GET_X_LPARAM(LPARAM lp) { return SHORT(LOWORD(DWORD(lp))); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return SHORT(HIWORD(DWORD(lp))); }
constexpr SHORT GET_WHEEL_DELTA_WPARAM(WPARAM wp) { return SHORT(HIWORD(DWORD(wp))); }
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM wp) { return LOWORD(DWORD(wp)); }
inline constexpr int WHEEL_DELTA = 120;

// Messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_NCLBUTTONUP = 0x00A2;
inline constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr UINT WM_NCRBUTTONUP = 0x00A5;
inline constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
inline constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
inline constexpr UINT WM_NCMBUTTONUP = 0x00A8;
inline constexpr UINT WM_NCMBUTTONDBLCLK = 0x00A9;
inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_KEYLAST = 0x0108;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSELAST = 0x020A;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_DROPFILES = 0x0233;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// WM_SIZE kinds.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_ACTIVATE states.
inline constexpr WORD WA_INACTIVE = 0;
inline constexpr WORD WA_ACTIVE = 1;
inline constexpr WORD WA_CLICKACTIVE = 2;

// Hit-test codes (WM_NCHITTEST, WM_SETCURSOR, the non-client mouse messages).
inline constexpr int HTERROR = -2;
inline constexpr int HTTRANSPARENT = -1;
inline constexpr int HTNOWHERE = 0;
inline constexpr int HTCLIENT = 1;
inline constexpr int HTCAPTION = 2;
inline constexpr int HTGROWBOX = 4;
inline constexpr int HTSIZE = HTGROWBOX;
inline constexpr int HTHSCROLL = 6;
inline constexpr int HTVSCROLL = 7;
inline constexpr int HTBORDER = 18;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
inline constexpr DWORD WS_CHILDWINDOW = WS_CHILD;

inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;

// Class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_OWNDC = 0x0020;
inline constexpr UINT CS_CLASSDC = 0x0040;
inline constexpr UINT CS_PARENTDC = 0x0080;
inline constexpr UINT CS_NOCLOSE = 0x0200;
inline constexpr UINT CS_SAVEBITS = 0x0800;
inline constexpr UINT CS_GLOBALCLASS = 0x4000;

inline constexpr int CW_USEDEFAULT = int(0x80000000);

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

// SetWindowPos flags and z-order places.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline constexpr UINT SWP_NOSENDCHANGING = 0x0400;
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = plat::MakeHandle<HWND>(1);
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(intptr_t(-1));
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(intptr_t(-2));

// GetWindow relations.
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

// Window data indexes; 0 and up address the class's extra window bytes.
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_HWNDPARENT = -8;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
inline constexpr int GWL_WNDPROC = GWLP_WNDPROC;
inline constexpr int GWL_ID = GWLP_ID;
inline constexpr int GWL_USERDATA = GWLP_USERDATA;

// PeekMessage.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;

// A thread may hold this many posted messages; further posts fail.
inline constexpr UINT USER_POSTMESSAGE_LIMIT = 10000;
// SetTimer's period when 0 is asked for.
inline constexpr UINT USER_TIMER_MINIMUM = 10;

// System metrics.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CYVTHUMB = 9;
inline constexpr int SM_CXHTHUMB = 10;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;
inline constexpr int SM_MOUSEPRESENT = 19;
inline constexpr int SM_CYVSCROLL = 20;
inline constexpr int SM_CXHSCROLL = 21;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_CMOUSEBUTTONS = 43;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
inline constexpr int SM_MOUSEWHEELPRESENT = 75;
inline constexpr int SM_CXFIXEDFRAME = SM_CXDLGFRAME;
inline constexpr int SM_CYFIXEDFRAME = SM_CYDLGFRAME;

// System colours (GetSysColor); a class brush may be a colour index + 1.
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_APPWORKSPACE = 12;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;
inline constexpr int COLOR_3DFACE = COLOR_BTNFACE;

// A queued message. Lives in memory only: the parameters carry pointers on
// this build, so the record is wider than the platform's 28 bytes.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};
using WNDCLASSA = WNDCLASS;
using LPWNDCLASS = WNDCLASS*;

// lParam of WM_NCCREATE and WM_CREATE.
struct CREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};
using CREATESTRUCTA = CREATESTRUCT;
using LPCREATESTRUCT = CREATESTRUCT*;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

DWORD GetCurrentThreadId();

// Window classes. Names compare without regard to ASCII case and are
// process-wide whatever the instance handle; a class stays registered until
// UnregisterClass, which fails while windows of it exist.
ATOM RegisterClass(const WNDCLASS* lpWndClass);
BOOL UnregisterClass(LPCSTR lpClassName, HINSTANCE hInstance);
BOOL GetClassInfo(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASS lpWndClass);
int GetClassName(HWND hWnd, LPSTR lpClassName, int nMaxCount);

// Creation sends WM_NCCREATE (FALSE fails), WM_CREATE (-1 fails and destroys
// the window), then WM_SIZE and WM_MOVE; a window made with WS_VISIBLE is shown
// last. A WS_CHILD window needs a parent; the parent of any other window (the
// desktop counts as none) becomes its owner. Children keep their creation
// order as z-order: the first created is the top one.
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth,
                    int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
inline HWND CreateWindow(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                         HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    return CreateWindowEx(0, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight, hWndParent, hMenu, hInstance,
                          lpParam);
}
// Destroys the owned windows, then sends WM_DESTROY to the window and to its
// children as each is destroyed, and WM_NCDESTROY to each once its children are
// gone (children before parents). Messages still queued for a destroyed
// window, and its timers, are dropped. FALSE from another thread.
BOOL DestroyWindow(HWND hWnd);
// TRUE from any thread while the window lives (also during WM_DESTROY).
BOOL IsWindow(HWND hWnd);

// The desktop: the screen-sized root that top-level windows belong to. It has
// no procedure of its own and is never destroyed.
HWND GetDesktopWindow();
// WS_CHILD windows answer their parent, others their owner.
HWND GetParent(HWND hWnd);
BOOL IsChild(HWND hWndParent, HWND hWnd);
HWND GetWindow(HWND hWnd, UINT uCmd);
HWND GetTopWindow(HWND hWnd);
// Calls lpEnumFunc for every descendant (depth first, in z-order) until it
// answers FALSE; windows made or destroyed meanwhile are not seen.
BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
int GetDlgCtrlID(HWND hWnd);
DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);

// Rectangles. Children are placed in their parent's client coordinates,
// top-level windows on the screen. The client area is the window less its
// frame (border, dialog or sizing frame, client edge), its caption and the
// scroll bars its style shows; each window's size is kept within 0..32767.
BOOL GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL GetClientRect(HWND hWnd, LPRECT lpRect);
BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint);
BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint);
// Maps cPoints points (a RECT is two) from one window's client coordinates
// to another's (NULL: the screen); answers the offset as MAKELONG(dx, dy).
int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
// The deepest visible and enabled window at a screen point, or NULL.
HWND WindowFromPoint(POINT Point);
// Moves, sizes, shows or hides, and orders a window: WM_MOVE when the client
// origin moves, WM_SIZE when the client size changes (both sent at once). A
// size change invalidates the whole client area; the parent's part that the
// window left is invalidated too (unless SWP_NOREDRAW).
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
// Answers whether the window was visible before. Showing sends WM_SHOWWINDOW
// and invalidates the window with its visible descendants; hiding invalidates
// the parent's part under it.
BOOL ShowWindow(HWND hWnd, int nCmdShow);
// WS_VISIBLE on the window and all its ancestors.
BOOL IsWindowVisible(HWND hWnd);
// Answers whether the window was disabled before; sends WM_ENABLE on change.
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
BOOL IsWindowEnabled(HWND hWnd);

// The text goes through WM_SETTEXT / WM_GETTEXT (so a procedure may answer
// them); texts are CP932.
BOOL SetWindowText(HWND hWnd, LPCSTR lpString);
int GetWindowText(HWND hWnd, LPSTR lpString, int nMaxCount);
int GetWindowTextLength(HWND hWnd);

LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex);
// Answers the previous value. A style change takes effect on the frame at the
// next SetWindowPos with SWP_FRAMECHANGED, as on the platform.
LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
LONG GetWindowLong(HWND hWnd, int nIndex);
LONG SetWindowLong(HWND hWnd, int nIndex, LONG dwNewLong);

// Window procedures.
LRESULT CALLBACK DefWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Messages.
// SendMessage calls the window's procedure at once on its own thread. From
// another thread the call is queued for the window's thread, which runs it the
// next time it pumps (PeekMessage, GetMessage, or a SendMessage of its own that
// waits); the caller waits for the answer meanwhile, running calls sent to its
// own windows. A window that is gone, or whose thread has ended, answers 0.
// The timer and MIDI-input threads never send: they post.
LRESULT SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// Queues a message for the window's thread and wakes it; any thread. FALSE for
// a window that is gone or a full queue (USER_POSTMESSAGE_LIMIT). hWnd NULL
// posts a thread message to the calling thread.
BOOL PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// FALSE when the thread has no queue (it never pumped or made a window).
BOOL PostThreadMessage(DWORD idThread, UINT uMsg, WPARAM wParam, LPARAM lParam);
// WM_QUIT comes once the posted messages are taken.
void PostQuitMessage(int nExitCode);
// The next message of the calling thread: calls sent from other threads run
// first; then posted messages in order, WM_QUIT, WM_PAINT for a visible window
// with an update region (parents first), and last WM_TIMER of a due timer.
// hWnd NULL takes every message of the thread, (HWND)-1 only thread messages,
// else that window's; wMsgFilterMin/Max 0/0 take every number. WM_PAINT stays
// until the update region is validated; a timer is taken (and restarted) only
// with PM_REMOVE.
BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
// PeekMessage with PM_REMOVE that sleeps until a message comes (woken by a
// post or a due timer). FALSE for WM_QUIT, -1 for a window that is not there.
BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
// Posts WM_CHAR for a WM_KEYDOWN of a letter, a digit, space, Backspace, Tab,
// Enter or Escape, to be taken next; TRUE for every key message.
BOOL TranslateMessage(const MSG* lpMsg);
// Calls the message's window procedure; a WM_TIMER of a timer with a TIMERPROC
// calls that instead (only when the timer still has it).
LRESULT DispatchMessage(const MSG* lpMsg);

// Window timers, on the platform clock (plat/time.h): a due timer gives one
// WM_TIMER however late it is taken, and the next falls due one period after
// the last due time that has passed. Setting a timer again restarts it.
// hWnd NULL makes a thread timer with a new id (or restarts the calling
// thread's timer nIDEvent). Periods are kept to the millisecond (0 becomes
// USER_TIMER_MINIMUM). Answers the id (1 for a window timer of id 0), 0 for a
// window that is not there.
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);

// Painting. Each window keeps an update region (a rectangle in client
// coordinates here; validating part of it keeps what it cannot cut off) and
// whether its background must be erased.
// hWnd NULL does nothing here (FALSE).
BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
BOOL ValidateRect(HWND hWnd, const RECT* lpRect);
// TRUE when the update region is not empty; with bErase a pending erase is
// done now (WM_ERASEBKGND).
BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);
// Sends WM_PAINT at once when a visible window has an update region.
BOOL UpdateWindow(HWND hWnd);
// Takes the update region into *lpPaint and validates it; sends WM_ERASEBKGND
// first when an erase was asked (fErase then tells whether it went undone).
// The DC comes from the drawing layer (plat::SetWindowDCProvider): NULL until
// one is registered.
HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
// A DC over the client area (NULL window: the screen), from the drawing layer;
// NULL until one is registered.
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
// Moves the client pixels (or those of *lpRect) by (dx, dy) within *lpClipRect,
// shifts the update region with them and invalidates, with erase, what was
// uncovered; without lpRect the child windows move too.
BOOL ScrollWindow(HWND hWnd, int XAmount, int YAmount, const RECT* lpRect, const RECT* lpClipRect);

// Fixed, deterministic metrics and colours of a 1600 x 1200 screen.
int GetSystemMetrics(int nIndex);
COLORREF GetSysColor(int nIndex);

namespace plat {

// A window's pixels: its client area as 32-bit BGRA (blue first in memory,
// alpha always 0xFF; cairo's ARGB32 on this little-endian build), top row
// first, stride bytes per row. New pixels are white.
struct WindowSurface {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::unique_ptr<BYTE[]> bits;

    DWORD* Row(int y) { return reinterpret_cast<DWORD*>(bits.get() + size_t(y) * size_t(stride)); }
    DWORD Pixel(int x, int y) const
    {
        return reinterpret_cast<const DWORD*>(bits.get() + size_t(y) * size_t(stride))[x];
    }
};

// The window's surface, made on first use. A resize (SetWindowPos, frame
// change) replaces it with one of the new size that keeps the pixels both
// share; whoever holds the old one may go on drawing into it harmlessly. NULL
// for a window that is not there or when memory runs out. UI thread.
std::shared_ptr<WindowSurface> GetWindowSurface(HWND hWnd);

// How the drawing layer attaches device contexts to windows. It registers one
// provider (at start-up, before any painting); BeginPaint, GetDC and the
// default WM_ERASEBKGND use it. The provider keeps the surface it is given for
// as long as its DC lives.
struct WindowDCProvider {
    // A DC that draws into the surface, clipped to *pClip (client coordinates)
    // when given. hWnd NULL (and no surface) asks for a DC of the screen.
    HDC (*pfnCreateDC)(HWND hWnd, const std::shared_ptr<WindowSurface>& surface, const RECT* pClip);
    // Ends a DC that pfnCreateDC made.
    void (*pfnReleaseDC)(HWND hWnd, HDC hDC);
    // Fills *pRect with a brush (which may be a COLOR_* index + 1): the class
    // background on WM_ERASEBKGND. FALSE when it did not.
    BOOL (*pfnFillRect)(HDC hDC, const RECT* pRect, HBRUSH hBrush);
};
// NULL removes the provider. The record is copied.
void SetWindowDCProvider(const WindowDCProvider* pProvider);

// The class library's window object of a window (its CWnd), NULL when none.
void SetWindowObject(HWND hWnd, void* pObject);
void* GetWindowObject(HWND hWnd);

// Runs once, for the next window the calling thread creates: after the handle
// exists and before WM_NCCREATE, so that the class library can attach its
// window object and put its own procedure in place
// (SetWindowLongPtr(GWLP_WNDPROC) answers the class's, for default handling).
using WindowCreateHook = void (*)(HWND hWnd, void* pData);
void HookWindowCreate(WindowCreateHook pfnHook, void* pData);

namespace test {
// Takes and dispatches every message the calling thread has now (as a message
// loop would, translating first), without waiting. Stops at WM_QUIT (taken)
// and after 100000 messages, so a paint that never validates cannot hang a
// test. Answers how many messages were dispatched.
int PumpMessages(HWND hWnd = nullptr);
} // namespace test

} // namespace plat
