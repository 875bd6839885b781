// The class library's window objects over the window system (plat/window.h).
//
// A CWnd stands for one window. Create/CreateEx make the window and attach
// the object to it before the first message (WM_NCCREATE), so every message
// of the window reaches WindowProc, which looks the message up in the
// object's message map (plat/cmdtarget.h; the ON_WM_* entries below) and
// calls the mapped member with unpacked parameters; an unmapped message goes
// to the window class's own procedure (DefWindowProc). The members that the
// entries map to are declared here with the class library's signatures, and
// each does the default handling (Default()), so a derived handler can pass a
// message on by calling its base class's member.
//
// When the window is destroyed, WM_NCDESTROY detaches the object and calls
// PostNcDestroy: objects that belong to their window (views, frames) delete
// themselves there. Destroying the object destroys a window still attached.
//
// FromHandle answers the object attached to a window, or a lasting
// non-owning object for a window that has none (it does not receive the
// window's messages).
//
// Window objects belong to the user-interface thread.
#pragma once

#include "plat/cmdtarget.h"
#include "plat/cstring.h"
#include "plat/dc.h"
#include "plat/geometry.h"
#include "plat/input.h"
#include "plat/scrollbar.h"
#include "plat/window.h"

class CScrollBar;
class CFrameWnd;
struct CCreateContext;

// Window procedure of every window made through CWnd.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

// The name of a window class with these traits (NULL: none of that trait),
// registered on first use; the text lives for the process.
LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr, HBRUSH hbrBackground = nullptr,
                           HICON hIcon = nullptr);

namespace plat {
// The class of frames and views: double clicks, redrawn when resized, the
// arrow cursor and the window colour.
LPCSTR FrameOrViewClass();
} // namespace plat

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd();
    // Destroys the window when one is still attached.
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;

    // Of an object; for a pointer that may be NULL, HandleOf.
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return GetSafeHwnd(); }

    // The object attached to hWnd, else a lasting non-owning one; NULL for NULL.
    static CWnd* FromHandle(HWND hWnd);
    // Only an attached object, else NULL.
    static CWnd* FromHandlePermanent(HWND hWnd);
    // The window of pWnd, NULL for NULL.
    static HWND HandleOf(const CWnd* pWnd) { return pWnd ? pWnd->m_hWnd : nullptr; }
    // Attaches the object to an existing window without taking its messages.
    BOOL Attach(HWND hWndNew);
    HWND Detach();

    // Creation. Create makes a child window (WS_CHILD is added) of pParentWnd
    // with the id nID; pContext reaches OnCreate as lpCreateParams. A NULL
    // class name takes the class library's default class (PreCreateWindow).
    // FALSE when the window could not be made; PostNcDestroy has then run
    // (an object that deletes itself there is gone).
    virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CWnd* pParentWnd, UINT nID, CCreateContext* pContext = nullptr);
    BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                  int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = nullptr);
    BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    // Destroys the window; the object may be deleted when it returns (see
    // PostNcDestroy). FALSE without a window.
    virtual BOOL DestroyWindow();

    DWORD GetStyle() const { return DWORD(::GetWindowLong(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return DWORD(::GetWindowLong(m_hWnd, GWL_EXSTYLE)); }

    // The window tree.
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    // The nearest ancestor that is a frame window (CFrameWnd), or NULL.
    CFrameWnd* GetParentFrame() const;
    CWnd* GetTopLevelParent() const;
    CWnd* GetWindow(UINT nCmd) const { return FromHandle(::GetWindow(m_hWnd, nCmd)); }
    CWnd* GetTopWindow() const { return FromHandle(::GetTopWindow(m_hWnd)); }
    CWnd* GetNextWindow(UINT nFlag = GW_HWNDNEXT) const { return FromHandle(::GetWindow(m_hWnd, nFlag)); }
    CWnd* GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    int SetDlgCtrlID(int nID) { return int(::SetWindowLongPtr(m_hWnd, GWLP_ID, nID)); }
    BOOL IsChild(const CWnd* pWnd) const { return ::IsChild(m_hWnd, HandleOf(pWnd)); }
    static CWnd* WindowFromPoint(POINT point) { return FromHandle(::WindowFromPoint(point)); }

    // Text.
    void SetWindowText(LPCSTR lpszString) { ::SetWindowText(m_hWnd, lpszString); }
    int GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const
    {
        return ::GetWindowText(m_hWnd, lpszStringBuf, nMaxCount);
    }
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }

    // Size and place.
    void GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
    void GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
    void ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }
    void ClientToScreen(LPRECT lpRect) const { ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(lpRect), 2); }
    void ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }
    void ScreenToClient(LPRECT lpRect) const { ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(lpRect), 2); }
    void MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const
    {
        ::MapWindowPoints(m_hWnd, HandleOf(pwndTo), lpPoint, nCount);
    }
    void MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const
    {
        ::MapWindowPoints(m_hWnd, HandleOf(pwndTo), reinterpret_cast<LPPOINT>(lpRect), 2);
    }
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE)
    {
        ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
    }
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE)
    {
        MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
    }
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
    {
        return ::SetWindowPos(m_hWnd, HandleOf(pWndInsertAfter), x, y, cx, cy, nFlags);
    }
    BOOL ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL EnableWindow(BOOL bEnable = TRUE) { return ::EnableWindow(m_hWnd, bEnable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }

    // Painting.
    void Invalidate(BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
    void ValidateRect(LPCRECT lpRect) { ::ValidateRect(m_hWnd, lpRect); }
    BOOL GetUpdateRect(LPRECT lpRect, BOOL bErase = FALSE) { return ::GetUpdateRect(m_hWnd, lpRect, bErase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    void ScrollWindow(int xAmount, int yAmount, LPCRECT lpRect = nullptr, LPCRECT lpClipRect = nullptr)
    {
        ::ScrollWindow(m_hWnd, xAmount, yAmount, lpRect, lpClipRect);
    }
    // A DC over the client area (the whole window: GetWindowDC), valid until
    // ReleaseDC; NULL when the drawing layer gives none.
    CDC* GetDC();
    CDC* GetWindowDC();
    int ReleaseDC(CDC* pDC);

    // Timers (WM_TIMER, or lpfnTimer).
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr)
    {
        return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
    }
    BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

    // The built-in scroll bars. There are no separate scroll-bar controls:
    // GetScrollBarCtrl answers NULL, and EnableScrollBarCtrl shows or hides
    // the built-in bar.
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE) { return ::SetScrollPos(m_hWnd, nBar, nPos, bRedraw); }
    int GetScrollPos(int nBar) const { return ::GetScrollPos(m_hWnd, nBar); }
    void SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE)
    {
        ::SetScrollRange(m_hWnd, nBar, nMinPos, nMaxPos, bRedraw);
    }
    void GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const
    {
        ::GetScrollRange(m_hWnd, nBar, lpMinPos, lpMaxPos);
    }
    BOOL SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);
    BOOL GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL) const;
    // The largest position the bar can take.
    int GetScrollLimit(int nBar) const;
    void ShowScrollBar(UINT nBar, BOOL bShow = TRUE) { ::ShowScrollBar(m_hWnd, int(nBar), bShow); }
    virtual CScrollBar* GetScrollBarCtrl(int nBar) const;
    void EnableScrollBarCtrl(int nBar, BOOL bEnable = TRUE);

    // Input.
    CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    static CWnd* GetCapture() { return FromHandle(::GetCapture()); }
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd* GetFocus() { return FromHandle(::GetFocus()); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }

    // Messages.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessage(m_hWnd, message, wParam, lParam);
    }
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::PostMessage(m_hWnd, message, wParam, lParam);
    }
    // The message being handled on this thread (the last one sent to a window
    // object), for Default().
    static const MSG* GetCurrentMessage();

    // Message handling. WindowProc dispatches through OnWndMsg (WM_COMMAND to
    // OnCommand, the rest to the message map); what nothing handles goes to
    // DefWindowProc, the window class's own procedure.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // A WM_COMMAND: OnCmdMsg with the id and the code (CN_COMMAND for menus
    // and accelerators).
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // Before creation: may change the class, styles and place; FALSE stops it.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // After the last message, with the object detached; empty here.
    virtual void PostNcDestroy();

protected:
    // The default handling of the message being handled.
    LRESULT Default();

    // Handlers with the class library's signatures; each does the default
    // handling.
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    // Detaches the object, then PostNcDestroy.
    afx_msg void OnNcDestroy();
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnClose();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMButtonUp(UINT nFlags, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);

    // The window class's procedure, for default handling.
    WNDPROC m_pfnSuper = nullptr;

    DECLARE_MESSAGE_MAP()

private:
    static void AttachOnCreate(HWND hWnd, void* pData);
};

// There are no scroll-bar controls; the type exists for the handlers'
// signatures (their pointer is NULL for the built-in bars).
class CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
};

// The DC of WM_PAINT: BeginPaint on construction, EndPaint with the object.
class CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps{};

protected:
    HWND m_hWnd = nullptr;
};

// ---- Message-map entries of window messages ---------------------------------
// Each names the handler that the class library gives the message.

namespace plat::afx {

// A DC wrapper for a handle that a message carries, for the length of a call.
class BorrowedDC {
public:
    explicit BorrowedDC(HDC hDC)
    {
        if (hDC)
            m_dc.Attach(hDC);
    }
    ~BorrowedDC() { m_dc.Detach(); }
    CDC* Get() { return m_dc.m_hDC ? &m_dc : nullptr; }

private:
    CDC m_dc;
};

inline CWnd* Wnd(uintptr_t h) { return CWnd::FromHandle(reinterpret_cast<HWND>(h)); }
inline CPoint Pt(LPARAM l) { return CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)); }
CScrollBar* ScrollBarOf(LPARAM lParam);

template <class T, auto pmf>
LRESULT Sig_vv(CCmdTarget* p, UINT, WPARAM, LPARAM)
{
    void (T::*f)() = pmf;
    (static_cast<T*>(p)->*f)();
    return 0;
}

template <class T, auto pmf>
LRESULT Sig_create(CCmdTarget* p, UINT, WPARAM, LPARAM l)
{
    int (T::*f)(LPCREATESTRUCT) = pmf;
    return (static_cast<T*>(p)->*f)(reinterpret_cast<LPCREATESTRUCT>(l));
}

template <class T, auto pmf>
LRESULT Sig_erase(CCmdTarget* p, UINT, WPARAM w, LPARAM)
{
    BOOL (T::*f)(CDC*) = pmf;
    BorrowedDC dc(reinterpret_cast<HDC>(w));
    return (static_cast<T*>(p)->*f)(dc.Get());
}

template <class T, auto pmf>
LRESULT Sig_size(CCmdTarget* p, UINT, WPARAM w, LPARAM l)
{
    void (T::*f)(UINT, int, int) = pmf;
    (static_cast<T*>(p)->*f)(UINT(w), LOWORD(DWORD(l)), HIWORD(DWORD(l)));
    return 0;
}

template <class T, auto pmf>
LRESULT Sig_move(CCmdTarget* p, UINT, WPARAM, LPARAM l)
{
    void (T::*f)(int, int) = pmf;
    (static_cast<T*>(p)->*f)(GET_X_LPARAM(l), GET_Y_LPARAM(l));
    return 0;
}

template <class T, auto pmf>
LRESULT Sig_show(CCmdTarget* p, UINT, WPARAM w, LPARAM l)
{
    void (T::*f)(BOOL, UINT) = pmf;
    (static_cast<T*>(p)->*f)(BOOL(w != 0), UINT(l));
    return 0;
}

template <class T, auto pmf>
LRESULT Sig_activate(CCmdTarget* p, UINT, WPARAM w, LPARAM l)
{
    void (T::*f)(UINT, CWnd*, BOOL) = pmf;
    (static_cast<T*>(p)->*f)(LOWORD(DWORD(w)), Wnd(uintptr_t(l)), HIWORD(DWORD(w)) != 0);
    return 0;
}

// WM_SETFOCUS and WM_KILLFOCUS (wParam), WM_CAPTURECHANGED (lParam).
template <class T, auto pmf, bool bFromLParam>
LRESULT Sig_wnd(CCmdTarget* p, UINT, WPARAM w, LPARAM l)
{
    void (T::*f)(CWnd*) = pmf;
    (static_cast<T*>(p)->*f)(Wnd(bFromLParam ? uintptr_t(l) : uintptr_t(w)));
    return 0;
}

template <class T, auto pmf>
LRESULT Sig_scroll(CCmdTarget* p, UINT, WPARAM w, LPARAM l)
{
    void (T::*f)(UINT, UINT, CScrollBar*) = pmf;
    (static_cast<T*>(p)->*f)(LOWORD(DWORD(w)), HIWORD(DWORD(w)), ScrollBarOf(l));
    return 0;
}

template <class T, auto pmf>
LRESULT Sig_timer(CCmdTarget* p, UINT, WPARAM w, LPARAM)
{
    void (T::*f)(UINT_PTR) = pmf;
    (static_cast<T*>(p)->*f)(UINT_PTR(w));
    return 0;
}

template <class T, auto pmf>
LRESULT Sig_setcursor(CCmdTarget* p, UINT, WPARAM w, LPARAM l)
{
    BOOL (T::*f)(CWnd*, UINT, UINT) = pmf;
    return (static_cast<T*>(p)->*f)(Wnd(uintptr_t(w)), LOWORD(DWORD(l)), HIWORD(DWORD(l)));
}

template <class T, auto pmf>
LRESULT Sig_mouse(CCmdTarget* p, UINT, WPARAM w, LPARAM l)
{
    void (T::*f)(UINT, CPoint) = pmf;
    (static_cast<T*>(p)->*f)(UINT(w), Pt(l));
    return 0;
}

template <class T, auto pmf>
LRESULT Sig_wheel(CCmdTarget* p, UINT, WPARAM w, LPARAM l)
{
    BOOL (T::*f)(UINT, short, CPoint) = pmf;
    return (static_cast<T*>(p)->*f)(GET_KEYSTATE_WPARAM(w), GET_WHEEL_DELTA_WPARAM(w), Pt(l));
}

template <class T, auto pmf>
LRESULT Sig_key(CCmdTarget* p, UINT, WPARAM w, LPARAM l)
{
    void (T::*f)(UINT, UINT, UINT) = pmf;
    (static_cast<T*>(p)->*f)(UINT(w), LOWORD(DWORD(l)), HIWORD(DWORD(l)));
    return 0;
}

template <class T, auto pmf>
LRESULT Sig_message(CCmdTarget* p, UINT, WPARAM w, LPARAM l)
{
    LRESULT (T::*f)(WPARAM, LPARAM) = pmf;
    return (static_cast<T*>(p)->*f)(w, l);
}

} // namespace plat::afx

#define PLAT_ON_WM(msg, sig, fn) {msg, 0, 0, 0, &::plat::afx::sig<ThisClass, &ThisClass::fn>},

#define ON_WM_CREATE() PLAT_ON_WM(WM_CREATE, Sig_create, OnCreate)
#define ON_WM_DESTROY() PLAT_ON_WM(WM_DESTROY, Sig_vv, OnDestroy)
#define ON_WM_NCDESTROY() PLAT_ON_WM(WM_NCDESTROY, Sig_vv, OnNcDestroy)
#define ON_WM_PAINT() PLAT_ON_WM(WM_PAINT, Sig_vv, OnPaint)
#define ON_WM_ERASEBKGND() PLAT_ON_WM(WM_ERASEBKGND, Sig_erase, OnEraseBkgnd)
#define ON_WM_CLOSE() PLAT_ON_WM(WM_CLOSE, Sig_vv, OnClose)
#define ON_WM_SIZE() PLAT_ON_WM(WM_SIZE, Sig_size, OnSize)
#define ON_WM_MOVE() PLAT_ON_WM(WM_MOVE, Sig_move, OnMove)
#define ON_WM_SHOWWINDOW() PLAT_ON_WM(WM_SHOWWINDOW, Sig_show, OnShowWindow)
#define ON_WM_ACTIVATE() PLAT_ON_WM(WM_ACTIVATE, Sig_activate, OnActivate)
#define ON_WM_SETFOCUS() {WM_SETFOCUS, 0, 0, 0, &::plat::afx::Sig_wnd<ThisClass, &ThisClass::OnSetFocus, false>},
#define ON_WM_KILLFOCUS() {WM_KILLFOCUS, 0, 0, 0, &::plat::afx::Sig_wnd<ThisClass, &ThisClass::OnKillFocus, false>},
#define ON_WM_CAPTURECHANGED() \
    {WM_CAPTURECHANGED, 0, 0, 0, &::plat::afx::Sig_wnd<ThisClass, &ThisClass::OnCaptureChanged, true>},
#define ON_WM_HSCROLL() PLAT_ON_WM(WM_HSCROLL, Sig_scroll, OnHScroll)
#define ON_WM_VSCROLL() PLAT_ON_WM(WM_VSCROLL, Sig_scroll, OnVScroll)
#define ON_WM_TIMER() PLAT_ON_WM(WM_TIMER, Sig_timer, OnTimer)
#define ON_WM_SETCURSOR() PLAT_ON_WM(WM_SETCURSOR, Sig_setcursor, OnSetCursor)
#define ON_WM_MOUSEMOVE() PLAT_ON_WM(WM_MOUSEMOVE, Sig_mouse, OnMouseMove)
#define ON_WM_LBUTTONDOWN() PLAT_ON_WM(WM_LBUTTONDOWN, Sig_mouse, OnLButtonDown)
#define ON_WM_LBUTTONUP() PLAT_ON_WM(WM_LBUTTONUP, Sig_mouse, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() PLAT_ON_WM(WM_LBUTTONDBLCLK, Sig_mouse, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() PLAT_ON_WM(WM_RBUTTONDOWN, Sig_mouse, OnRButtonDown)
#define ON_WM_RBUTTONUP() PLAT_ON_WM(WM_RBUTTONUP, Sig_mouse, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() PLAT_ON_WM(WM_RBUTTONDBLCLK, Sig_mouse, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() PLAT_ON_WM(WM_MBUTTONDOWN, Sig_mouse, OnMButtonDown)
#define ON_WM_MBUTTONUP() PLAT_ON_WM(WM_MBUTTONUP, Sig_mouse, OnMButtonUp)
#define ON_WM_MOUSEWHEEL() PLAT_ON_WM(WM_MOUSEWHEEL, Sig_wheel, OnMouseWheel)
#define ON_WM_KEYDOWN() PLAT_ON_WM(WM_KEYDOWN, Sig_key, OnKeyDown)
#define ON_WM_KEYUP() PLAT_ON_WM(WM_KEYUP, Sig_key, OnKeyUp)
#define ON_WM_CHAR() PLAT_ON_WM(WM_CHAR, Sig_key, OnChar)
// LRESULT memberFxn(WPARAM, LPARAM)
#define ON_MESSAGE(message, memberFxn) \
    {UINT(message), 0, 0, 0, &::plat::afx::Sig_message<ThisClass, &ThisClass::memberFxn>},
