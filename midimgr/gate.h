// The window messages of the MIDI manager, the posting gate its notices go
// through, and the mouse hook that shuts the gate while the user drags a
// scroll bar (so that play notices do not move the view under the hand).
//
// Threads: vpiPostMessage may be called from any thread (the clock's, the
// MIDI input's); the gate's flags are atomics. The hook runs on the thread
// that delivers mouse input; everything else belongs to the host's thread.
#pragma once

#include "plat/input.h"
#include "plat/types.h"
#include "plat/window.h"

// Values are WM_USER + n.
inline constexpr UINT WM_VMI_OBJNOTIFY = WM_USER + 500;   // wParam 'P' or 'R', lParam the object
inline constexpr UINT WM_VMI_INFONOTIFY = WM_USER + 501;  // wParam 1 idle (lParam 0), 2 input note (lParam the message)
inline constexpr UINT WM_VMI_MAINTTICK = WM_USER + 502;   // wParam 5: one clock tick (maintenance dialog)
inline constexpr UINT WM_THK16MIDI = WM_USER + 516;
inline constexpr UINT WM_THK16WAVE = WM_USER + 517;
inline constexpr UINT WM_VMI_MOUSENOTIFY = WM_USER + 600; // wParam the mouse message, lParam the hook record

// A message as the message-pump descriptor holds it: the platform's 32-bit
// record (window, message, wParam, lParam, time, point).
struct tagVMI_MSG32 {
    DWORD hwnd;
    UINT message;
    DWORD wParam;
    LONG lParam;
    DWORD time;
    LONG x;
    LONG y;
};
static_assert(sizeof(tagVMI_MSG32) == 28);

// vpiMessageDisposal's descriptor: the window whose queue is worked and two
// filters; only message, wParam and lParam are used, and a wParam or lParam of
// -1 matches any value.
struct tagMESSAGE_OP_DES {
    DWORD hWnd;
    tagVMI_MSG32 filter1;
    tagVMI_MSG32 filter2;
};
static_assert(sizeof(tagMESSAGE_OP_DES) == 60);

// The library's copy of the last mouse event the hook saw, as the 32-bit
// platform's mouse hook delivered it (WM_VMI_MOUSENOTIFY points at it).
struct tagVMI_MOUSEHOOK {
    LONG x;
    LONG y;
    DWORD hwnd;
    DWORD wHitTestCode;
    DWORD dwExtraInfo;
};
static_assert(sizeof(tagVMI_MOUSEHOOK) == 20);

// The texts of vpiGrevoCheck (2 and 3) fit in this many bytes.
inline constexpr size_t VPI_CHECK_TEXT = 128;

// PostMessage when posting is allowed and the restrict lock is off (its
// result); else 0 and nothing is posted.
int vpiPostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
int vpiPostMessage(UINT uWnd, UINT uMsg, UINT wParam, long lParam);
void vpiMsgRestrictLock(int bLock);
// The window that gets uMsg for mouse moves over other windows and whose
// scroll-bar clicks the restrict lock swallows; answers the previous window.
HWND vpiRegistWnd(HWND hWnd, UINT uMsg);
UINT vpiRegistWnd(UINT uWnd, UINT uMsg);
// The window that is sent every mouse event (WM_VMI_MOUSENOTIFY).
HWND vpiRegistNoticeWnd(HWND hWnd);
UINT vpiRegistNoticeWnd(UINT uWnd);
// 0 removes the mouse hook, 1 installs it; 2 and 3 write the gate's state
// into pszOut (VPI_CHECK_TEXT bytes), nothing without pszOut.
void vpiGrevoCheck(int nCmd, char* pszOut);
// Works the head of pDes's window's queue: mode 0 goes on while the message
// matches filter 1, mode 1 while it does not; a message that also matches
// filter 2 is dropped, another is dispatched and ends the call. 0, or -1 at
// WM_DESTROY, WM_CLOSE or WM_QUIT (left queued). uFlags bit 0 holds the
// restrict lock for the call.
int vpiMessageDisposal(tagMESSAGE_OP_DES* pDes, UINT uMode, UINT uFlags);
HWND vpiRegistDebugWnd(HWND hWnd);
UINT vpiRegistDebugWnd(UINT uWnd);
void vpiSendDebugMessage(char* psz, UINT u, HWND hWnd);
void vpiSendDebugMessage(char* psz, UINT u, UINT uWnd);

namespace pexa {

// The load's reset: posting allowed, the lock off, the windows cleared.
void ResetGate();
// Installs the mouse hook of this process (TRUE when one is set) / removes it.
BOOL InstallMouseHook();
BOOL RemoveMouseHook();
BOOL IsPostingAllowed();
int IsRestrictLocked();
DWORD RestrictCounter();

} // namespace pexa
