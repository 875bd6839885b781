/*
 * Binds window handles to CWnd objects and routes window messages to the objects' handlers.
 * CreateEx installs a creation hook that attaches the object and swaps in AfxWndProc. From then on
 * a message passes from AfxWndProc through WindowProc and OnWndMsg to a message-map handler or
 * OnCommand, and falls back to DefWindowProc when nothing takes it. The message being handled is
 * kept per thread, so a base handler can replay it through Default. WM_NCDESTROY ends the binding:
 * OnNcDestroy detaches the object and then calls PostNcDestroy, after which the object may no
 * longer exist. Handles without an attached object, and borrowed DCs, get wrappers held in
 * per-thread tables.
 */
#include "plat/wnd.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "plat/frame.h"
#include "plat/testhooks.h"

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)

namespace {

// Objects for windows that have none of their own (FromHandle). Kept until
// the map grows large and their windows are gone, or the test state resets,
// so that a pointer a caller holds stays valid meanwhile.
struct TemporaryWindows {
    std::map<HWND, std::unique_ptr<CWnd>> map;
    ~TemporaryWindows() { Clear(); }
    void Clear()
    {
        for (auto& [h, p] : map)
            p->m_hWnd = nullptr; // never attached: nothing to destroy
        map.clear();
    }
    // Deletes the wrappers of dead windows, so pointers to those become invalid here; wrappers of
    // live windows keep their address.
    void PruneDead()
    {
        for (auto it = map.begin(); it != map.end();) {
            if (::IsWindow(it->first)) {
                ++it;
            } else {
                it->second->m_hWnd = nullptr;
                // erase returns the next element, which is why only the other branch advances the
                // iterator.
                it = map.erase(it);
            }
        }
    }
};
constexpr size_t kPruneTemporariesAt = 256;

// DCs that GetDC lent out, until ReleaseDC.
struct LentDCs {
    std::map<HDC, std::unique_ptr<CDC>> map;
    ~LentDCs() { Clear(); }
    void Clear()
    {
        for (auto& [h, p] : map)
            p->Detach();
        map.clear();
    }
};

// Per thread: two threads asking FromHandle for the same unattached window get different wrappers,
// and a thread's wrappers are deleted when it exits.
thread_local TemporaryWindows t_temporaries;
thread_local LentDCs t_lentDCs;
thread_local MSG t_current{};

// Lives on the stack of CreateEx. AttachOnCreate sets consumed, which tells CreateEx whether a
// window ever came into being.
struct CreateHook {
    CWnd* pWnd;
    bool consumed;
};

// Clears the tables of the calling thread only, since all three are thread_local.
void ResetWindowObjects()
{
    t_temporaries.Clear();
    t_lentDCs.Clear();
    t_current = MSG{};
}
// The comma expression registers the hook during static initialization and gives the constant its
// value.
[[maybe_unused]] const bool g_resetRegistered = (plat::test::AddResetHook(&ResetWindowObjects), true);

// The class library's own window classes, registered on first use.
LPCSTR EnsureClass(LPCSTR lpszName, UINT nStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon)
{
    WNDCLASS wc{};
    // A class that is already registered wins: the other arguments are then ignored.
    if (::GetClassInfo(nullptr, lpszName, &wc))
        return lpszName;
    wc.style = nStyle;
    wc.lpfnWndProc = ::DefWindowProc; // replaced by AfxWndProc for each window
    wc.hCursor = hCursor;
    wc.hbrBackground = hbrBackground;
    wc.hIcon = hIcon;
    wc.lpszClassName = lpszName;
    return ::RegisterClass(&wc) ? lpszName : nullptr;
}

CDC* Lend(HDC hDC)
{
    if (!hDC)
        return nullptr;
    auto dc = std::make_unique<CDC>();
    dc->Attach(hDC);
    CDC* p = dc.get();
    t_lentDCs.map[hDC] = std::move(dc);
    return p;
}

} // namespace

// The name is built from the arguments, so equal arguments share one class. With 64-bit pointers
// printed as 0x and 16 digits, it has at most 4 + 8 + 3 + 54 = 69 characters, which fits the
// buffer.
LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon)
{
    static std::mutex mutex;
    static std::set<std::string> names; // the texts handed out
    char buf[96];
    std::snprintf(buf, sizeof buf, "Afx:%x:%p:%p:%p", nClassStyle, static_cast<void*>(hCursor),
                  static_cast<void*>(hbrBackground), static_cast<void*>(hIcon));
    // Held through EnsureClass as well, so two threads with the same arguments cannot both find
    // the class absent and register it twice.
    std::lock_guard lock(mutex);
    // insert yields the existing element for a repeated name. Set elements do not move, so the
    // returned pointer stays valid as the set grows.
    LPCSTR name = names.insert(buf).first->c_str();
    return EnsureClass(name, nClassStyle, hCursor, hbrBackground, hIcon);
}

LPCSTR plat::FrameOrViewClass()
{
    // A system colour is passed as a brush by its index plus one, which keeps index 0 distinct
    // from a null brush.
    return AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursor(nullptr, IDC_ARROW),
                               reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1)));
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (!pWnd)
        return ::DefWindowProc(hWnd, nMsg, wParam, lParam);
    // Handlers can send further messages and re-enter this function. Restoring the outer message
    // lets a handler still call Default correctly after such a nested send.
    const MSG saved = t_current;
    t_current = MSG{hWnd, nMsg, wParam, lParam, 0, POINT{}};
    // pWnd may be gone once WM_NCDESTROY returns.
    const LRESULT lResult = pWnd->WindowProc(nMsg, wParam, lParam);
    t_current = saved;
    return lResult;
}

// ---- CWnd ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_NCDESTROY()
END_MESSAGE_MAP()

CWnd::CWnd() = default;

// Destroys the window only when this object is the attached one; a wrapper from FromHandle must
// not take the window down with it. Derived parts are already gone here, so their handlers no
// longer see the destruction messages.
CWnd::~CWnd()
{
    if (m_hWnd && FromHandlePermanent(m_hWnd) == this && ::IsWindow(m_hWnd))
        DestroyWindow();
    if (m_hWnd)
        Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    return hWnd ? static_cast<CWnd*>(plat::GetWindowObject(hWnd)) : nullptr;
}

// Returns the attached object if there is one, otherwise this thread's wrapper, made on demand. A
// wrapper is not recorded as the window's object, so FromHandlePermanent does not find it.
CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    if (CWnd* p = FromHandlePermanent(hWnd))
        return p;
    auto& temps = t_temporaries;
    if (auto it = temps.map.find(hWnd); it != temps.map.end())
        return it->second.get();
    // Done before the new wrapper is added. If all the windows are still alive nothing is freed
    // and the map simply grows past the limit.
    if (temps.map.size() >= kPruneTemporariesAt)
        temps.PruneDead();
    auto p = std::make_unique<CWnd>();
    p->m_hWnd = hWnd;
    CWnd* pWnd = p.get();
    temps.map[hWnd] = std::move(p);
    return pWnd;
}

// Fails if either side is already bound, keeping the pairing one to one. It leaves the window
// procedure alone; only AttachOnCreate redirects messages to the object.
BOOL CWnd::Attach(HWND hWndNew)
{
    if (!hWndNew || m_hWnd || !::IsWindow(hWndNew) || FromHandlePermanent(hWndNew))
        return FALSE;
    m_hWnd = hWndNew;
    plat::SetWindowObject(hWndNew, static_cast<CWnd*>(this));
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (h && FromHandlePermanent(h) == this)
        plat::SetWindowObject(h, nullptr);
    m_hWnd = nullptr;
    return h;
}

// Attaches before switching the procedure, because AfxWndProc finds its target through the
// attached object.
void CWnd::AttachOnCreate(HWND hWnd, void* pData)
{
    auto* hook = static_cast<CreateHook*>(pData);
    hook->consumed = true;
    hook->pWnd->Attach(hWnd);
    auto prev = reinterpret_cast<WNDPROC>(::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    // Storing AfxWndProc as its own predecessor would make DefWindowProc call back into AfxWndProc
    // without end.
    hook->pWnd->m_pfnSuper = prev != &AfxWndProc ? prev : nullptr;
}

// Turns the rectangle's edges into position and size: left 10, right 110 gives x 10, width 100.
// The child ID travels in the menu argument.
BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                  UINT nID, CCreateContext* pContext)
{
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, HandleOf(pParentWnd), reinterpret_cast<HMENU>(uintptr_t(nID)), pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                    CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, HandleOf(pParentWnd), reinterpret_cast<HMENU>(uintptr_t(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam)
{
    if (m_hWnd)
        return FALSE; // one window per object
    // PreCreateWindow may change any of these fields, so the window is created from cs and not
    // from the arguments.
    CREATESTRUCT cs{lpParam,      nullptr, nIDorHMenu,     hWndParent,     nHeight,   nWidth,
                    y,            x,       LONG(dwStyle),  lpszWindowName, lpszClassName, dwExStyle};
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    // The hook points at this local, so it must be withdrawn before returning if creation never
    // used it.
    CreateHook hook{this, false};
    plat::HookWindowCreate(&CWnd::AttachOnCreate, &hook);
    HWND hWnd = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, DWORD(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                                 cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    if (!hook.consumed) {
        // No window was made, so no WM_NCDESTROY will clean up.
        plat::HookWindowCreate(nullptr, nullptr);
        PostNcDestroy();
        return FALSE;
    }
    // A window that failed in WM_CREATE went through WM_NCDESTROY: the object
    // may be gone.
    return hWnd != nullptr;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    HWND hWnd = m_hWnd;
    // Read before the call, since afterwards the object may be deleted and its members must not be
    // touched.
    const bool attached = FromHandlePermanent(hWnd) == this;
    const BOOL bResult = ::DestroyWindow(hWnd);
    // An attached object was detached in WM_NCDESTROY and may be gone; any
    // other lets go of the handle here.
    if (!attached)
        Detach();
    return bResult;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!cs.lpszClass)
        cs.lpszClass = EnsureClass("AfxWnd", CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW), nullptr, nullptr);
    return cs.lpszClass != nullptr;
}

void CWnd::PostNcDestroy() {}

CFrameWnd* CWnd::GetParentFrame() const
{
    for (CWnd* p = GetParent(); p; p = p->GetParent())
        if (p->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd*>(p);
    return nullptr;
}

// Climbs only while the window has WS_CHILD, so an owned popup counts as top level and its owner
// is not visited.
CWnd* CWnd::GetTopLevelParent() const
{
    HWND h = m_hWnd;
    while (h && (::GetWindowLong(h, GWL_STYLE) & WS_CHILD)) {
        HWND parent = ::GetParent(h);
        if (!parent)
            break;
        h = parent;
    }
    return FromHandle(h);
}

void CWnd::GetWindowText(CString& rString) const
{
    // One extra byte for the terminator: "abc" needs 4 bytes, of which 3 are copied to the string.
    std::vector<char> buf(size_t(GetWindowTextLength()) + 1);
    int n = GetWindowText(buf.data(), int(buf.size()));
    rString = CString(buf.data(), n);
}

CDC* CWnd::GetDC() { return Lend(::GetDC(m_hWnd)); }

CDC* CWnd::GetWindowDC() { return Lend(::GetWindowDC(m_hWnd)); }

// Must run on the thread that called GetDC or GetWindowDC, as the table of lent DCs is per thread.
int CWnd::ReleaseDC(CDC* pDC)
{
    if (!pDC)
        return 0;
    // Taken first, because erasing the table entry deletes the object pDC points to.
    HDC hDC = pDC->m_hDC;
    if (auto it = t_lentDCs.map.find(hDC); it != t_lentDCs.map.end()) {
        it->second->Detach();
        t_lentDCs.map.erase(it);
    }
    return ::ReleaseDC(m_hWnd, hDC);
}

BOOL CWnd::SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw)
{
    if (!lpScrollInfo)
        return FALSE;
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    ::SetScrollInfo(m_hWnd, nBar, lpScrollInfo, bRedraw);
    // The system call returns a scroll position, where 0 is a valid value, so success is judged by
    // the window's existence.
    return ::IsWindow(m_hWnd);
}

BOOL CWnd::GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask) const
{
    if (!lpScrollInfo)
        return FALSE;
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, nBar, lpScrollInfo);
}

// The highest position the bar can reach. With a range of 0 to 99 and a page of 10 it is 99 - 9 =
// 90; a page of 0 or 1 leaves 99.
int CWnd::GetScrollLimit(int nBar) const
{
    int nMin = 0, nMax = 0;
    GetScrollRange(nBar, &nMin, &nMax);
    SCROLLINFO info{};
    if (GetScrollInfo(nBar, &info, SIF_PAGE) && info.nPage > 1)
        nMax -= int(info.nPage) - 1;
    return nMax;
}

CScrollBar* CWnd::GetScrollBarCtrl(int) const { return nullptr; }

// A scroll bar control is enabled or disabled, while the window's own bar is shown or hidden.
// SB_BOTH is split because each direction may be of a different kind.
void CWnd::EnableScrollBarCtrl(int nBar, BOOL bEnable)
{
    if (nBar == SB_BOTH) {
        EnableScrollBarCtrl(SB_HORZ, bEnable);
        EnableScrollBarCtrl(SB_VERT, bEnable);
    } else if (CScrollBar* pScrollBar = GetScrollBarCtrl(nBar)) {
        pScrollBar->EnableWindow(bEnable);
    } else {
        ShowScrollBar(UINT(nBar), bEnable);
    }
}

const MSG* CWnd::GetCurrentMessage() { return &t_current; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

// FALSE sends the message on to DefWindowProc. The result is held in a local so that nothing of
// this object is read after the handler returns.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT lResult = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        lResult = 1;
    } else {
        const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(message);
        if (!pEntry)
            return FALSE;
        lResult = pEntry->pfn(this, 0, wParam, lParam); // may delete this (WM_NCDESTROY)
    }
    if (pResult)
        *pResult = lResult;
    return TRUE;
}

// m_pfnSuper is the procedure the window had before AfxWndProc replaced it, so a system control
// keeps its built-in behaviour.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper)
        return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Replays the message as it arrived; changes a handler made to its own parameters have no effect.
LRESULT CWnd::Default()
{
    const MSG& msg = t_current;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

// With lParam 0, wParam 0x00010064 gives ID 100 and code 1, which becomes CN_COMMAND. With a
// control handle in lParam, the high word stays as the notification code.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nID = LOWORD(DWORD(wParam));
    int nCode = HIWORD(DWORD(wParam));
    if (!lParam) {
        if (nID == 0)
            return FALSE;
        nCode = CN_COMMAND; // a menu (0) or an accelerator (1)
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

// These base handlers ignore their arguments and replay the current message, so an override that
// calls its base gets the default processing.
int CWnd::OnCreate(LPCREATESTRUCT) { return int(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return BOOL(Default()); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return BOOL(Default()); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return BOOL(Default()); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }

void CWnd::OnNcDestroy()
{
    // Kept in a local for the calls that follow the default processing.
    HWND hWnd = m_hWnd;
    Default();
    // Puts the old procedure back only if AfxWndProc is still in place; a procedure installed
    // later over it is left alone.
    if (m_pfnSuper && ::GetWindowLongPtr(hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&AfxWndProc))
        ::SetWindowLongPtr(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    // Must come before PostNcDestroy: if that deletes the object, the destructor finds no handle
    // and does not destroy the window again.
    Detach();
    PostNcDestroy(); // may delete this
}

// Gives null for lParam 0, as sent by a window's own bars, and for controls without an attached
// CScrollBar, since wrappers are plain CWnd objects.
CScrollBar* plat::afx::ScrollBarOf(LPARAM lParam)
{
    CWnd* p = CWnd::FromHandlePermanent(reinterpret_cast<HWND>(lParam));
    return p && p->IsKindOf(RUNTIME_CLASS(CScrollBar)) ? static_cast<CScrollBar*>(p) : nullptr;
}

// ---- CPaintDC -----------------------------------------------------------------

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(CWnd::HandleOf(pWnd)) { Attach(::BeginPaint(m_hWnd, &m_ps)); }

// The base class destructor runs after this body, so the handle is released from the object before
// EndPaint invalidates it.
CPaintDC::~CPaintDC()
{
    Detach(); // EndPaint ends the DC
    ::EndPaint(m_hWnd, &m_ps);
}
