// A window's built-in scroll bars, kept as state.
//
// Each window has a horizontal and a vertical bar: range, page, position, a
// tracking position and disabled arrows. The bar is shown while the window's
// style has WS_HSCROLL / WS_VSCROLL; showing or hiding one changes the client
// area, and WM_SIZE is sent at once. Setting a range or page shows the bar
// when it can scroll and hides it when it cannot (or, with
// SIF_DISABLENOSCROLL, keeps it shown and disables it), as the platform does.
// Separate scroll-bar controls (SB_CTL) do not exist here. UI thread.
#pragma once

#include "plat/window.h"

inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;
inline constexpr int SB_BOTH = 3;

// Scroll codes (LOWORD of wParam of WM_HSCROLL / WM_VSCROLL).
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINELEFT = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_LINERIGHT = 1;
inline constexpr int SB_PAGEUP = 2;
inline constexpr int SB_PAGELEFT = 2;
inline constexpr int SB_PAGEDOWN = 3;
inline constexpr int SB_PAGERIGHT = 3;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_TOP = 6;
inline constexpr int SB_LEFT = 6;
inline constexpr int SB_BOTTOM = 7;
inline constexpr int SB_RIGHT = 7;
inline constexpr int SB_ENDSCROLL = 8;

inline constexpr UINT SIF_RANGE = 0x0001;
inline constexpr UINT SIF_PAGE = 0x0002;
inline constexpr UINT SIF_POS = 0x0004;
inline constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
inline constexpr UINT SIF_TRACKPOS = 0x0010;
inline constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

inline constexpr UINT ESB_ENABLE_BOTH = 0x0000;
inline constexpr UINT ESB_DISABLE_LTUP = 0x0001;
inline constexpr UINT ESB_DISABLE_RTDN = 0x0002;
inline constexpr UINT ESB_DISABLE_BOTH = 0x0003;

struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;

// The clamping rules: a range with nMin > nMax (or wider than 2^31 - 1)
// becomes 0..0; the page is at most nMax - nMin + 1; the position lies in
// nMin .. nMax - max(nPage - 1, 0). Answers the position after the change.
int SetScrollInfo(HWND hWnd, int nBar, LPCSCROLLINFO lpsi, BOOL bRedraw);
BOOL GetScrollInfo(HWND hWnd, int nBar, LPSCROLLINFO lpsi);
// SetScrollInfo with SIF_RANGE; 0..0 hides the bar.
BOOL SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw);
BOOL GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos);
// Answers the previous position; the new one is clamped. Never shows or hides.
int SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw);
int GetScrollPos(HWND hWnd, int nBar);
// wBar SB_HORZ, SB_VERT or SB_BOTH.
BOOL ShowScrollBar(HWND hWnd, int wBar, BOOL bShow);
// Disables arrows (ESB_*); FALSE when nothing changed.
BOOL EnableScrollBar(HWND hWnd, UINT wSBflags, UINT wArrows);

namespace plat {
// The disabled arrows (ESB_*) of a bar, for tests and the class library.
UINT GetScrollBarArrows(HWND hWnd, int nBar);
} // namespace plat
