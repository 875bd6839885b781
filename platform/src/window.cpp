// Window classes, the window tree, geometry, window data and the default
// window procedure.
#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "plat/encoding.h"
#include "plat/testhooks.h"
#include "window_state.h"

namespace plat::win {

namespace {

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1200;
// The largest value a signed 16-bit half can hold, so client sizes survive the packing into the
// WM_SIZE parameter.
constexpr LONG kMaxWindowSize = 0x7FFF;
// The desktop takes this id. Other windows start one above it, and the counter comes back to it
// after a wrap.
constexpr DWORD kFirstWindowId = 0x00020000;
constexpr int kMaxWindowExtra = 4096;

// The creation hook is kept per thread and fires once: CreateWindowEx clears it before the call,
// so windows created inside the hook do not trigger it again.
thread_local WindowCreateHook t_createHook = nullptr;
thread_local void* t_createData = nullptr;

// ASCII letters fold; the second byte of a CP932 pair is compared as it is.
bool SameClassName(const std::string& a, LPCSTR b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        BYTE x = BYTE(a[i]), y = BYTE(b[i]);
        // The second byte of a pair can look like an ASCII letter. Folding it would make 0x83 0x41
        // equal to 0x83 0x61, which are two different characters.
        if (plat::IsDBCSLeadByte(x) && i + 1 < n) {
            if (x != y || a[i + 1] != b[i + 1])
                return false;
            ++i;
            continue;
        }
        if (x >= 'A' && x <= 'Z')
            x = BYTE(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = BYTE(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

// Accepts a string or an atom packed into the pointer. Null has to be turned away first because it
// would pass as atom 0. The caller holds the lock.
std::shared_ptr<WindowClass> FindClass(LPCSTR name)
{
    if (!name)
        return nullptr;
    for (auto& c : S().classes) {
        if (IS_INTRESOURCE(name) ? c->atom == WORD(reinterpret_cast<uintptr_t>(name)) : SameClassName(c->name, name))
            return c;
    }
    return nullptr;
}

LONG ClampSize(int v) { return std::clamp<LONG>(v, 0, kMaxWindowSize); }

// The non-client parts of a window in window coordinates.
struct Frame {
    RECT client;
    RECT vbar; // empty when not shown
    RECT hbar;
};

// Takes the border off first, then the caption, then the scroll bars. A 640 by 480 window with a
// thick frame and caption has a client area from (4, 23) to (636, 476); with a vertical bar its
// right edge moves to 619 and the bar fills 619 to 636.
Frame LayOut(DWORD style, DWORD exStyle, LONG width, LONG height)
{
    int fx = 0, fy = 0;
    if (style & WS_THICKFRAME) {
        fx = GetSystemMetrics(SM_CXFRAME);
        fy = GetSystemMetrics(SM_CYFRAME);
    } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
        fx = GetSystemMetrics(SM_CXDLGFRAME);
        fy = GetSystemMetrics(SM_CYDLGFRAME);
    } else if (style & WS_BORDER) {
        fx = GetSystemMetrics(SM_CXBORDER);
        fy = GetSystemMetrics(SM_CYBORDER);
    }
    if (exStyle & WS_EX_CLIENTEDGE) {
        fx += GetSystemMetrics(SM_CXEDGE);
        fy += GetSystemMetrics(SM_CYEDGE);
    }
    Frame f{};
    RECT& c = f.client;
    c = RECT{fx, fy, width - fx, height - fy};
    // WS_CAPTION consists of two bits, one of them WS_BORDER, so the whole mask is compared; a
    // plain border would otherwise get a caption.
    if ((style & WS_CAPTION) == WS_CAPTION)
        c.top += GetSystemMetrics(SM_CYCAPTION);
    // A window smaller than its own frame gets an empty client area and not an inverted one.
    c.right = std::max(c.right, c.left);
    c.bottom = std::max(c.bottom, c.top);
    int cxv = GetSystemMetrics(SM_CXVSCROLL), cyh = GetSystemMetrics(SM_CYHSCROLL);
    // A bar is left out when the client area is too small to hold it. Both decisions are made
    // before either bar takes its space, so neither can push a size below zero.
    bool v = (style & WS_VSCROLL) && c.right - c.left >= cxv;
    bool h = (style & WS_HSCROLL) && c.bottom - c.top >= cyh;
    if (v)
        c.right -= cxv;
    if (h)
        c.bottom -= cyh;
    if (v)
        f.vbar = RECT{c.right, c.top, c.right + cxv, c.bottom};
    // The horizontal bar ends where the client area ends, which leaves a free corner beside it
    // when both bars show. HitTest reports that corner as HTSIZE.
    if (h)
        f.hbar = RECT{c.left, c.bottom, c.right, c.bottom + cyh};
    return f;
}

Frame LayOut(const Window& w) { return LayOut(w.style, w.exStyle, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top); }

// Gives out ids in rising order and starts over before 0x7FFFFFF0. After a wrap old windows may
// still hold low ids, so ids in use are skipped. The caller must hold the lock until the window is
// in the map.
DWORD NewWindowId()
{
    State& s = S();
    for (;;) {
        DWORD id = s.nextWindowId++;
        if (s.nextWindowId >= 0x7FFFFFF0u)
            s.nextWindowId = kFirstWindowId;
        if (!s.windows.count(id))
            return id;
    }
}

void Unlink(Window& w)
{
    if (Window* p = Find(w.parent))
        std::erase(p->children, w.id);
}

// Removes a window and what is left below it, without messages.
void Erase(DWORD id)
{
    State& s = S();
    Window* w = Find(id);
    if (!w || id == s.desktop)
        return;
    // Each inner call unlinks its window from this list, which is how the loop comes to an end.
    while (!w->children.empty())
        Erase(w->children.front());
    Unlink(*w);
    ForgetWindowMessages(*w);
    ForgetWindowInput(id);
    // Owned windows survive here and just lose the link, so no window keeps the id of an owner
    // that is gone.
    for (auto& [otherId, other] : s.windows)
        if (other->owner == id)
            other->owner = 0;
    // UnregisterClass refuses a class while this count is above zero, so each erased window has to
    // give its share back.
    if (w->cls)
        --w->cls->windows;
    s.windows.erase(id);
}

// Tears a window down in order: hide it, destroy the windows it owns, send WM_DESTROY, destroy the
// children, send WM_NCDESTROY, then erase the entry. The lock is released before each message, so
// window procedures run without it and may call back in.
void DestroyTree(DWORD id)
{
    HWND h = H(id);
    std::vector<DWORD> owned;
    {
        Lock lock(S().mutex);
        Window* w = Find(id);
        if (!w || w->destroying)
            return;
        // Marks the window before any message goes out. A DestroyWindow call from its own
        // WM_DESTROY handler then finds the mark and does nothing.
        w->destroying = true;
        if (w->style & WS_VISIBLE) {
            w->style &= ~WS_VISIBLE;
            if (Window* p = Find(w->parent); p && p->id != S().desktop)
                InvalidateLocked(*p, &w->rect, true);
        }
        // The ids are collected first because destroying an owned window changes the map being
        // walked.
        for (auto& [otherId, other] : S().windows)
            if (other->owner == id && !other->destroying)
                owned.push_back(otherId);
        ForgetWindowInput(id);
    }
    for (DWORD o : owned)
        DestroyTree(o);
    SendMessage(h, WM_DESTROY, 0, 0);
    // The child list is searched afresh each round, since the handlers that ran in between may
    // have destroyed, created or reordered children.
    for (;;) {
        DWORD next = 0;
        {
            Lock lock(S().mutex);
            if (Window* w = Find(id)) {
                for (DWORD c : w->children) {
                    Window* cw = Find(c);
                    if (cw && !cw->destroying) {
                        next = c;
                        break;
                    }
                }
            }
        }
        if (!next)
            break;
        DestroyTree(next);
    }
    SendMessage(h, WM_NCDESTROY, 0, 0);
    Lock lock(S().mutex);
    // The entry stays in the map through WM_NCDESTROY, so the procedure can still read its window
    // data there. Erase does nothing if the id has already gone.
    Erase(id);
}

void ResetWindows()
{
    t_createHook = nullptr;
    Lock lock(S().mutex);
    State& s = S();
    Window* desk = Find(s.desktop);
    // The desktop itself stays; top-level windows are its children, so this clears the whole tree.
    while (!desk->children.empty())
        Erase(desk->children.front());
    ResetMessages();
    ResetInput();
}

// Procedures of a finished test may point into its gone state, so the reset
// drops windows without messages.
[[maybe_unused]] const bool g_resetRegistered = (plat::test::AddResetHook(&ResetWindows), true);

// Works in window coordinates and tests from the inside out: client area, bars, corner, caption,
// and whatever is left counts as border. The desktop and unknown handles give HTNOWHERE.
LRESULT HitTest(HWND hWnd, POINT pt)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hWnd);
    if (!w)
        return HTNOWHERE;
    RECT wr = ScreenRect(*w);
    if (!Contains(wr, pt))
        return HTNOWHERE;
    POINT p{pt.x - wr.left, pt.y - wr.top};
    Frame f = LayOut(*w);
    if (Contains(f.client, p))
        return HTCLIENT;
    if (Contains(f.vbar, p))
        return HTVSCROLL;
    if (Contains(f.hbar, p))
        return HTHSCROLL;
    if (!IsEmpty(f.vbar) && !IsEmpty(f.hbar) && Contains(RECT{f.vbar.left, f.hbar.top, f.vbar.right, f.hbar.bottom}, p))
        return HTSIZE;
    // The caption is the band right above the client area. With the client top at 23 it covers
    // rows 4 to 22, and rows 0 to 3 are border.
    if ((w->style & WS_CAPTION) == WS_CAPTION && p.y < f.client.top && p.y >= f.client.top - GetSystemMetrics(SM_CYCAPTION))
        return HTCAPTION;
    return HTBORDER;
}

// Copies at most cch - 1 bytes and a NUL, never splitting a CP932 pair.
int CopyText(const std::string& text, LPSTR buffer, int cch)
{
    if (!buffer || cch <= 0)
        return 0;
    size_t n = std::min(text.size(), size_t(cch - 1));
    size_t i = 0;
    while (i < n) {
        size_t step = plat::IsDBCSLeadByte(BYTE(text[i])) ? 2 : 1;
        // A pair that does not fit whole is dropped. For "A" followed by one pair and a buffer of
        // 3, there is room for 2 bytes, so just "A" is copied and 1 is returned.
        if (i + step > n)
            break;
        i += step;
    }
    std::memcpy(buffer, text.data(), i);
    buffer[i] = '\0';
    return int(i);
}

} // namespace

// The desktop is an ordinary entry in the window map, without a class, whose client area is its
// whole rectangle. It must exist before any window is created, because top-level windows are
// linked below it.
State::State() : nextWindowId(kFirstWindowId + 1)
{
    auto desk = std::make_shared<Window>();
    desk->id = kFirstWindowId;
    desk->style = WS_VISIBLE;
    desk->rect = RECT{0, 0, kScreenWidth, kScreenHeight};
    desk->client = desk->rect;
    desktop = desk->id;
    windows.emplace(desk->id, std::move(desk));
}

State& S()
{
    // Created on first use and left allocated for the life of the process, so code that runs
    // during static destruction can still reach it.
    static State* s = new State;
    return *s;
}

// Also finds the desktop and windows that are being destroyed. The pointer is good only while the
// lock is held, since Erase on another thread could free the window.
Window* Find(DWORD id)
{
    auto& ws = S().windows;
    auto it = ws.find(id);
    return it == ws.end() ? nullptr : it->second.get();
}

// Treats the desktop as not found, so the calls built on it cannot move, hide or destroy it. Calls
// that should work on the desktop use Find.
Window* FindWnd(HWND h)
{
    DWORD id = Id(h);
    return id == S().desktop ? nullptr : Find(id);
}

// Climbs while the window is a child and stops below the desktop, so the result is the top-level
// window. A window without WS_CHILD is its own root.
Window* RootOf(Window& w)
{
    Window* r = &w;
    while (r->style & WS_CHILD) {
        Window* p = Find(r->parent);
        if (!p || p->id == S().desktop)
            break;
        r = p;
    }
    return r;
}

// Adds up the offsets through the parents. A top-level window at (100, 50) with its client area at
// (4, 23) holds a frameless child at (10, 10): the child's client origin is (114, 83).
POINT ClientOrigin(const Window& w)
{
    if (w.id == S().desktop)
        return POINT{0, 0};
    POINT o{0, 0};
    if (Window* p = Find(w.parent))
        o = ClientOrigin(*p);
    return POINT{o.x + w.rect.left + w.client.left, o.y + w.rect.top + w.client.top};
}

// A window's rectangle is relative to the client area of its parent, so the parent's client origin
// is what has to be added.
RECT ScreenRect(const Window& w)
{
    POINT o{0, 0};
    if (Window* p = Find(w.parent))
        o = ClientOrigin(*p);
    return Offset(w.rect, o.x, o.y);
}

void RecalcClient(Window& w) { w.client = LayOut(w).client; }

SIZE ClientSize(const Window& w) { return SIZE{w.client.right - w.client.left, w.client.bottom - w.client.top}; }

// One hidden ancestor hides everything below it. A parent chain that breaks off before the desktop
// also counts as not visible.
bool IsVisibleLocked(const Window& w)
{
    const Window* p = &w;
    while (p && p->id != S().desktop) {
        if (!(p->style & WS_VISIBLE))
            return false;
        p = Find(p->parent);
    }
    return p != nullptr;
}

RECT Intersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Results without area become all zero, so inverted rectangles do not leak out.
    return IsEmpty(r) ? RECT{} : r;
}

RECT Union(const RECT& a, const RECT& b)
{
    // An empty side is ignored; an all-zero rectangle would otherwise stretch the result to the
    // origin.
    if (IsEmpty(a))
        return b;
    if (IsEmpty(b))
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

LRESULT CallProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc;
    {
        Lock lock(S().mutex);
        Window* w = FindWnd(hWnd);
        if (!w)
            return 0;
        // The procedure is read under the lock and called after its release, so a replacement set
        // with SetWindowLongPtr applies from the next message on.
        proc = w->proc;
    }
    return proc ? proc(hWnd, uMsg, wParam, lParam) : DefWindowProc(hWnd, uMsg, wParam, lParam);
}

// Called after a change with the values from before it, and without the lock. Both new values are
// read before the first message, so WM_SIZE carries the size from before the WM_MOVE handler ran.
void FrameChanged(HWND hWnd, POINT oldOrigin, SIZE oldSize)
{
    POINT o;
    SIZE sz;
    {
        Lock lock(S().mutex);
        Window* w = FindWnd(hWnd);
        if (!w)
            return;
        o = ParentClientOrigin(*w);
        sz = ClientSize(*w);
    }
    if (!(o == oldOrigin))
        SendMessage(hWnd, WM_MOVE, 0, MAKELPARAM(WORD(o.x), WORD(o.y)));
    if (!(sz == oldSize))
        SendMessage(hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(sz.cx), WORD(sz.cy)));
}

} // namespace plat::win

using namespace plat::win;

ATOM RegisterClass(const WNDCLASS* lpWndClass)
{
    if (!lpWndClass || !lpWndClass->lpszClassName || IS_INTRESOURCE(lpWndClass->lpszClassName) ||
        !*lpWndClass->lpszClassName)
        return 0;
    Lock lock(S().mutex);
    State& s = S();
    // Names are unique without regard to ASCII case or instance. Since 0 is the failure value,
    // registration stops once nextAtom reaches it.
    if (FindClass(lpWndClass->lpszClassName) || s.nextAtom == 0)
        return 0;
    auto c = std::make_shared<WindowClass>();
    c->name = lpWndClass->lpszClassName;
    c->atom = s.nextAtom++;
    c->wc = *lpWndClass;
    c->wc.cbClsExtra = std::clamp(c->wc.cbClsExtra, 0, kMaxWindowExtra);
    c->wc.cbWndExtra = std::clamp(c->wc.cbWndExtra, 0, kMaxWindowExtra);
    c->wc.lpszMenuName = nullptr; // menus are not kept here
    // The copied structure still points at the caller's string, which may not last, so the name is
    // redirected to the class's own copy.
    c->wc.lpszClassName = c->name.c_str();
    s.classes.push_back(c);
    return c->atom;
}

BOOL UnregisterClass(LPCSTR lpClassName, HINSTANCE)
{
    Lock lock(S().mutex);
    auto c = FindClass(lpClassName);
    // A class cannot go while windows use it, and the count includes windows still being
    // destroyed.
    if (!c || c->windows > 0)
        return FALSE;
    std::erase(S().classes, c);
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR lpClassName, LPWNDCLASS lpWndClass)
{
    Lock lock(S().mutex);
    auto c = FindClass(lpClassName);
    if (!c || !lpWndClass)
        return FALSE;
    *lpWndClass = c->wc;
    return TRUE;
}

int GetClassName(HWND hWnd, LPSTR lpClassName, int nMaxCount)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hWnd);
    if (!w || !w->cls)
        return 0;
    return CopyText(w->cls->name, lpClassName, nMaxCount);
}

// Builds the window under the lock, then releases it and runs the creation hook, WM_NCCREATE,
// WM_CREATE, WM_SIZE and WM_MOVE in that order before showing the window. Any of these may run
// code that destroys the window, so it is looked up again by handle afterwards.
HWND CreateWindowEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth,
                    int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam)
{
    HWND h;
    RECT rect;
    {
        Lock lock(S().mutex);
        State& s = S();
        auto cls = FindClass(lpClassName);
        if (!cls)
            return nullptr;
        Window* parent = nullptr;
        // The desktop as parent counts as no parent, so a child style combined with it fails
        // below.
        if (hWndParent && Id(hWndParent) != s.desktop) {
            parent = FindWnd(hWndParent);
            if (!parent || parent->destroying)
                return nullptr;
        }
        if ((dwStyle & WS_CHILD) && !parent)
            return nullptr;
        DWORD owner = 0;
        // A window that is not a child hangs below the desktop, and the given parent turns into
        // its owner. The owner is the parent's top-level window, so a popup created from a button
        // belongs to the dialog around it.
        if (!(dwStyle & WS_CHILD)) {
            if (parent)
                owner = RootOf(*parent)->id;
            parent = Find(s.desktop);
        }
        bool child = (dwStyle & WS_CHILD) != 0;
        if (X == CW_USEDEFAULT)
            X = Y = 0;
        // A default width sets the height too, whatever was passed for it. The same goes for X and
        // Y above.
        if (nWidth == CW_USEDEFAULT) {
            nWidth = child ? 0 : 640;
            nHeight = child ? 0 : 480;
        }
        auto w = std::make_shared<Window>();
        w->id = NewWindowId();
        w->thread = GetCurrentThreadId();
        w->cls = cls;
        w->proc = cls->wc.lpfnWndProc;
        w->style = dwStyle & ~WS_VISIBLE; // shown once created
        w->exStyle = dwExStyle;
        // For a child window the menu parameter carries the control id that GetDlgItem looks for.
        w->childId = child ? LONG_PTR(reinterpret_cast<intptr_t>(hMenu)) : 0;
        w->instance = hInstance;
        w->parent = parent->id;
        w->owner = owner;
        w->rect = RECT{X, Y, X + ClampSize(nWidth), Y + ClampSize(nHeight)};
        w->text = lpWindowName ? lpWindowName : "";
        w->extra.assign(size_t(cls->wc.cbWndExtra), 0);
        RecalcClient(*w);
        ++cls->windows;
        // Child lists run from front to back, so a new window starts behind its siblings.
        parent->children.push_back(w->id);
        h = H(w->id);
        rect = w->rect;
        // The pointer is moved away here, which is why the handle and rectangle are taken before.
        s.windows.emplace(w->id, std::move(w));
        OwnQueue();
    }
    if (plat::WindowCreateHook hook = t_createHook) {
        void* data = t_createData;
        // The hook runs before the first message, so an object it attaches is in place by
        // WM_NCCREATE.
        t_createHook = nullptr;
        hook(h, data);
    }
    // Height comes before width and y before x in this structure. Position and size have defaults
    // and limits applied, while the style is the caller's own and still contains WS_VISIBLE.
    CREATESTRUCT cs{lpParam,
                    hInstance,
                    hMenu,
                    hWndParent,
                    int(rect.bottom - rect.top),
                    int(rect.right - rect.left),
                    int(rect.top),
                    int(rect.left),
                    LONG(dwStyle),
                    lpWindowName,
                    lpClassName,
                    dwExStyle};
    // WM_NCCREATE refuses with 0 and WM_CREATE with -1. After a refused WM_NCCREATE the second
    // message is not sent.
    if (!SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    POINT origin{};
    SIZE size{};
    {
        Lock lock(S().mutex);
        Window* w = FindWnd(h);
        if (!w)
            return nullptr;
        origin = ParentClientOrigin(*w);
        size = ClientSize(*w);
    }
    SendMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(size.cx), WORD(size.cy)));
    SendMessage(h, WM_MOVE, 0, MAKELPARAM(WORD(origin.x), WORD(origin.y)));
    if (dwStyle & WS_VISIBLE)
        ShowWindow(h, SW_SHOW);
    return IsWindow(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND hWnd)
{
    {
        Lock lock(S().mutex);
        Window* w = FindWnd(hWnd);
        // A window can be destroyed by the thread that created it and no other.
        if (!w || w->thread != GetCurrentThreadId())
            return FALSE;
        if (w->destroying)
            return TRUE;
    }
    DestroyTree(Id(hWnd));
    return TRUE;
}

BOOL IsWindow(HWND hWnd)
{
    Lock lock(S().mutex);
    return hWnd && Find(Id(hWnd)) ? TRUE : FALSE;
}

HWND GetDesktopWindow()
{
    Lock lock(S().mutex);
    return H(S().desktop);
}

HWND GetParent(HWND hWnd)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hWnd);
    if (!w)
        return nullptr;
    // A child reports its parent, any other window its owner, and a window without an owner gives
    // null even though it is linked below the desktop.
    return (w->style & WS_CHILD) ? H(w->parent) : (w->owner ? H(w->owner) : nullptr);
}

BOOL IsChild(HWND hWndParent, HWND hWnd)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hWnd);
    // Follows parent links through child windows, so ownership does not count and a window is not
    // its own child.
    while (w && (w->style & WS_CHILD)) {
        if (w->parent == Id(hWndParent))
            return TRUE;
        w = Find(w->parent);
    }
    return FALSE;
}

HWND GetWindow(HWND hWnd, UINT uCmd)
{
    Lock lock(S().mutex);
    Window* w = Find(Id(hWnd));
    if (!w)
        return nullptr;
    if (uCmd == GW_CHILD)
        return w->children.empty() ? nullptr : H(w->children.front());
    if (uCmd == GW_OWNER)
        return w->owner ? H(w->owner) : nullptr;
    Window* p = Find(w->parent);
    if (!p)
        return nullptr;
    // The front of the list is the topmost window, so GW_HWNDNEXT moves towards the back.
    const auto& sib = p->children;
    auto it = std::find(sib.begin(), sib.end(), w->id);
    switch (uCmd) {
    case GW_HWNDFIRST:
        return H(sib.front());
    case GW_HWNDLAST:
        return H(sib.back());
    case GW_HWNDNEXT:
        return it + 1 < sib.end() ? H(*(it + 1)) : nullptr;
    case GW_HWNDPREV:
        return it != sib.begin() ? H(*(it - 1)) : nullptr;
    default:
        return nullptr;
    }
}

HWND GetTopWindow(HWND hWnd) { return GetWindow(hWnd ? hWnd : GetDesktopWindow(), GW_CHILD); }

BOOL EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam)
{
    // The ids are gathered first, each window before its own children, so the callback runs
    // without the lock and may create or destroy windows.
    std::vector<DWORD> all;
    {
        Lock lock(S().mutex);
        Window* p = Find(hWndParent ? Id(hWndParent) : S().desktop);
        if (!p || !lpEnumFunc)
            return FALSE;
        auto walk = [&](auto& self, const Window& w) -> void {
            for (DWORD c : w.children) {
                all.push_back(c);
                if (Window* cw = Find(c))
                    self(self, *cw);
            }
        };
        walk(walk, *p);
    }
    for (DWORD id : all) {
        // Windows destroyed by an earlier callback are passed over. A callback that returns false
        // ends the walk, but the result is still TRUE.
        if (IsWindow(H(id)) && !lpEnumFunc(H(id), lParam))
            break;
    }
    return TRUE;
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hDlg);
    if (!w)
        return nullptr;
    // Looks at direct children and does not go deeper; of several with the same id, the frontmost
    // is returned.
    for (DWORD c : w->children) {
        Window* cw = Find(c);
        if (cw && cw->childId == nIDDlgItem)
            return H(c);
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hWnd);
    return w && (w->style & WS_CHILD) ? int(w->childId) : 0;
}

DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hWnd);
    if (!w)
        return 0;
    if (lpdwProcessId)
        *lpdwProcessId = DWORD(getpid());
    return w->thread;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    Lock lock(S().mutex);
    // Find is used so that the desktop handle works and gives the whole screen.
    Window* w = Find(Id(hWnd));
    if (!w || !lpRect)
        return FALSE;
    *lpRect = ScreenRect(*w);
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect)
{
    Lock lock(S().mutex);
    Window* w = Find(Id(hWnd));
    if (!w || !lpRect)
        return FALSE;
    SIZE sz = ClientSize(*w);
    *lpRect = RECT{0, 0, sz.cx, sz.cy};
    return TRUE;
}

// A null handle stands for the screen. An unknown handle returns 0 and leaves the points alone,
// but 0 also results when the two origins are the same.
int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints)
{
    Lock lock(S().mutex);
    POINT from{0, 0}, to{0, 0};
    if (hWndFrom) {
        Window* w = Find(Id(hWndFrom));
        if (!w)
            return 0;
        from = ClientOrigin(*w);
    }
    if (hWndTo) {
        Window* w = Find(Id(hWndTo));
        if (!w)
            return 0;
        to = ClientOrigin(*w);
    }
    // From a client origin of (114, 83) to the screen the shift is (114, 83), so the point (0, 0)
    // becomes (114, 83).
    int dx = from.x - to.x, dy = from.y - to.y;
    for (UINT i = 0; lpPoints && i < cPoints; ++i) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    return MAKELONG(WORD(dx), WORD(dy));
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint)
{
    // Checked here because a null handle would pass as the screen below, and the return value of
    // MapWindowPoints does not tell failure from a zero shift.
    if (!IsWindow(hWnd) || !lpPoint)
        return FALSE;
    MapWindowPoints(hWnd, nullptr, lpPoint, 1);
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint)
{
    if (!IsWindow(hWnd) || !lpPoint)
        return FALSE;
    MapWindowPoints(nullptr, hWnd, lpPoint, 1);
    return TRUE;
}

// Goes down from the desktop one level at a time, taking the frontmost visible child under the
// point, and returns the deepest one reached. Over bare desktop the result is null.
HWND WindowFromPoint(POINT Point)
{
    Lock lock(S().mutex);
    Window* cur = Find(S().desktop);
    Window* best = nullptr;
    for (;;) {
        Window* hit = nullptr;
        for (DWORD c : cur->children) {
            Window* w = Find(c);
            if (w && !w->destroying && (w->style & WS_VISIBLE) && Contains(ScreenRect(*w), Point)) {
                hit = w;
                break;
            }
        }
        // A disabled window leaves the point to the window it lies in.
        if (!hit || (hit->style & WS_DISABLED))
            break;
        best = hit;
        POINT o = ClientOrigin(*hit);
        SIZE sz = ClientSize(*hit);
        // Children lie inside the client area, so a point on the frame belongs to this window and
        // the search ends.
        if (!Contains(RECT{o.x, o.y, o.x + sz.cx, o.y + sz.cy}, Point))
            break;
        cur = hit;
    }
    return best ? H(best->id) : nullptr;
}

// Changes rectangle, order and visibility together under the lock, then reports the move and
// resize by message once it is released.
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    POINT oldOrigin;
    SIZE oldSize;
    {
        Lock lock(S().mutex);
        Window* w = FindWnd(hWnd);
        if (!w)
            return FALSE;
        oldOrigin = ParentClientOrigin(*w);
        oldSize = ClientSize(*w);
        RECT old = w->rect;
        RECT r = old;
        if (!(uFlags & SWP_NOMOVE))
            r = Offset(r, X - r.left, Y - r.top);
        if (!(uFlags & SWP_NOSIZE)) {
            r.right = r.left + ClampSize(cx);
            r.bottom = r.top + ClampSize(cy);
        }
        bool resized = r.right - r.left != old.right - old.left || r.bottom - r.top != old.bottom - old.top;
        w->rect = r;
        // A style change through SetWindowLongPtr does not touch the client area; SWP_FRAMECHANGED
        // is how a caller has it worked out again without a resize.
        if (resized || (uFlags & SWP_FRAMECHANGED)) {
            RecalcClient(*w);
            ResizeSurfaceLocked(*w);
        }
        Window* p = Find(w->parent);
        if (!(uFlags & SWP_NOZORDER) && p && hWndInsertAfter != HWND_TOPMOST && hWndInsertAfter != HWND_NOTOPMOST) {
            auto& sib = p->children;
            // The window is taken out before the position is searched, so the iterators stay
            // valid. Moving 1 behind 2 in the list 1, 2, 3 first leaves 2, 3 and then gives 2, 1,
            // 3.
            std::erase(sib, w->id);
            auto at = sib.begin();
            if (hWndInsertAfter == HWND_BOTTOM)
                at = sib.end();
            else if (hWndInsertAfter != HWND_TOP) {
                at = std::find(sib.begin(), sib.end(), Id(hWndInsertAfter));
                // A window that is not a sibling cannot serve as the mark, and the moved window
                // then goes to the front.
                at = at == sib.end() ? sib.begin() : at + 1;
            }
            sib.insert(at, w->id);
        }
        bool redraw = !(uFlags & SWP_NOREDRAW);
        bool parentRedraw = redraw && p && p->id != S().desktop && (w->style & WS_VISIBLE);
        if (redraw && (resized || (uFlags & SWP_FRAMECHANGED)))
            InvalidateLocked(*w, nullptr, true);
        // The area the window used to cover belongs to the parent again and has to be repainted.
        // The rectangle is already in the parent's client coordinates.
        if (parentRedraw && !(old == r))
            InvalidateLocked(*p, &old, true);
        // Visibility changes here without WM_SHOWWINDOW, unlike in ShowWindow.
        if ((uFlags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
            w->style |= WS_VISIBLE;
            InvalidateTreeLocked(*w);
        } else if ((uFlags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE)) {
            w->style &= ~WS_VISIBLE;
            if (p && p->id != S().desktop)
                InvalidateLocked(*p, &r, true);
        }
    }
    FrameChanged(hWnd, oldOrigin, oldSize);
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint)
{
    // SWP_NOZORDER matters here, because a null insert-after handle would otherwise mean the top.
    return SetWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                        SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND hWnd, int nCmdShow)
{
    // Every command except SW_HIDE just shows the window; minimised and maximised states are not
    // told apart.
    bool show = nCmdShow != SW_HIDE;
    bool was;
    {
        Lock lock(S().mutex);
        Window* w = FindWnd(hWnd);
        if (!w)
            return FALSE;
        was = (w->style & WS_VISIBLE) != 0;
        if (was == show)
            return was;
    }
    SendMessage(hWnd, WM_SHOWWINDOW, show, 0);
    Lock lock(S().mutex);
    // WM_SHOWWINDOW goes out before the style changes, and its handler may destroy the window, so
    // the earlier pointer cannot be reused.
    Window* w = FindWnd(hWnd);
    if (!w)
        return was;
    if (show) {
        w->style |= WS_VISIBLE;
        InvalidateTreeLocked(*w);
    } else {
        w->style &= ~WS_VISIBLE;
        if (Window* p = Find(w->parent); p && p->id != S().desktop)
            InvalidateLocked(*p, &w->rect, true);
    }
    return was;
}

BOOL IsWindowVisible(HWND hWnd)
{
    Lock lock(S().mutex);
    Window* w = Find(Id(hWnd));
    return w && IsVisibleLocked(*w);
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    bool wasDisabled;
    {
        Lock lock(S().mutex);
        Window* w = FindWnd(hWnd);
        if (!w)
            return FALSE;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // Nothing is sent when the state is already right. The return value is whether the window
        // was disabled before, not success.
        if (wasDisabled == !bEnable)
            return wasDisabled;
        if (bEnable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    SendMessage(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hWnd);
    return w && !(w->style & WS_DISABLED);
}

BOOL SetWindowText(HWND hWnd, LPCSTR lpString)
{
    // The text travels as a message, so a window procedure can intercept it. Null text reaches
    // DefWindowProc, which stores an empty string.
    return IsWindow(hWnd) && SendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int GetWindowText(HWND hWnd, LPSTR lpString, int nMaxCount)
{
    if (!lpString || nMaxCount <= 0)
        return 0;
    // Makes the buffer a valid empty string even if the window is gone or its procedure does not
    // fill it.
    lpString[0] = '\0';
    return int(SendMessage(hWnd, WM_GETTEXT, WPARAM(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLength(HWND hWnd) { return int(SendMessage(hWnd, WM_GETTEXTLENGTH, 0, 0)); }

LONG_PTR GetWindowLongPtr(HWND hWnd, int nIndex)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hWnd);
    if (!w)
        return 0;
    switch (nIndex) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
        return LONG_PTR((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID:
        return w->childId;
    case GWL_STYLE:
        // Going through LONG extends the sign, so a style with WS_POPUP, the top bit, comes back
        // as a negative number.
        return LONG_PTR(LONG(w->style));
    case GWL_EXSTYLE:
        return LONG_PTR(LONG(w->exStyle));
    case GWLP_USERDATA:
        return w->userData;
    default:
        // The whole value must fit into the extra bytes. With 8 extra bytes and an 8-byte
        // LONG_PTR, offset 0 is the one that works. memcpy allows offsets that are not aligned.
        if (nIndex < 0 || size_t(nIndex) + sizeof(LONG_PTR) > w->extra.size())
            return 0;
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
        return v;
    }
}

// Returns the previous value. A 0 can mean failure or a previous value of 0, and the caller cannot
// tell which.
LONG_PTR SetWindowLongPtr(HWND hWnd, int nIndex, LONG_PTR dwNewLong)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hWnd);
    if (!w)
        return 0;
    LONG_PTR old;
    switch (nIndex) {
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(dwNewLong);
        return old;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(dwNewLong);
        return old;
    case GWLP_HWNDPARENT:
        // Only the owner of a top-level window changes this way.
        if (w->style & WS_CHILD)
            return LONG_PTR(w->parent);
        old = LONG_PTR(w->owner);
        // An id that belongs to no window is stored as 0, so the window ends up without an owner.
        w->owner = Find(DWORD(dwNewLong)) ? DWORD(dwNewLong) : 0;
        return old;
    case GWLP_ID:
        old = w->childId;
        w->childId = dwNewLong;
        return old;
    case GWL_STYLE:
        old = LONG_PTR(LONG(w->style));
        // Replaces the bits and nothing more: no message is sent, nothing is repainted and the
        // client area is not laid out again.
        w->style = DWORD(dwNewLong);
        return old;
    case GWL_EXSTYLE:
        old = LONG_PTR(LONG(w->exStyle));
        w->exStyle = DWORD(dwNewLong);
        return old;
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = dwNewLong;
        return old;
    default:
        if (nIndex < 0 || size_t(nIndex) + sizeof(LONG_PTR) > w->extra.size())
            return 0;
        std::memcpy(&old, w->extra.data() + nIndex, sizeof old);
        std::memcpy(w->extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
        return old;
    }
}

LONG GetWindowLong(HWND hWnd, int nIndex)
{
    // Extra bytes are handled here in 4-byte units and not by the pointer-sized call. With 8 extra
    // bytes both 0 and 4 are good offsets, while GetWindowLongPtr would refuse 4 where pointers
    // take 8 bytes.
    if (nIndex >= 0) {
        Lock lock(S().mutex);
        Window* w = FindWnd(hWnd);
        if (!w || size_t(nIndex) + sizeof(LONG) > w->extra.size())
            return 0;
        LONG v;
        std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
        return v;
    }
    return LONG(GetWindowLongPtr(hWnd, nIndex));
}

LONG SetWindowLong(HWND hWnd, int nIndex, LONG dwNewLong)
{
    if (nIndex >= 0) {
        Lock lock(S().mutex);
        Window* w = FindWnd(hWnd);
        if (!w || size_t(nIndex) + sizeof(LONG) > w->extra.size())
            return 0;
        LONG old;
        std::memcpy(&old, w->extra.data() + nIndex, sizeof old);
        std::memcpy(w->extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
        return old;
    }
    // A pointer does not fit 32 bits on this build.
    if (nIndex == GWLP_WNDPROC || nIndex == GWLP_HINSTANCE)
        return 0;
    return LONG(SetWindowLongPtr(hWnd, nIndex, dwNewLong));
}

LRESULT CALLBACK DefWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_NCCREATE:
        // CreateWindowEx destroys the window on a 0 here, so procedures that pass this message on
        // depend on the TRUE.
        return TRUE;
    case WM_SETTEXT: {
        Lock lock(S().mutex);
        Window* w = FindWnd(hWnd);
        if (!w)
            return FALSE;
        LPCSTR text = reinterpret_cast<LPCSTR>(lParam);
        w->text = text ? text : "";
        return TRUE;
    }
    case WM_GETTEXT: {
        Lock lock(S().mutex);
        Window* w = FindWnd(hWnd);
        // The limit keeps the cast to int positive; a count of 0xFFFFFFFF would otherwise turn
        // into -1 and copy nothing.
        return w ? CopyText(w->text, reinterpret_cast<LPSTR>(lParam), int(std::min<WPARAM>(wParam, 0x7FFFFFFF))) : 0;
    }
    case WM_GETTEXTLENGTH: {
        Lock lock(S().mutex);
        Window* w = FindWnd(hWnd);
        return w ? LRESULT(w->text.size()) : 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // In Win32 this pair marks the window as painted; without it WM_PAINT would keep coming
        // back.
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush;
        BOOL (*fill)(HDC, const RECT*, HBRUSH);
        RECT rc;
        {
            Lock lock(S().mutex);
            Window* w = FindWnd(hWnd);
            if (!w || !S().haveDC)
                return 0;
            // Brush, fill function and size are copied under the lock so that the fill itself runs
            // without it. The answer is 1 only when the background was really filled.
            brush = w->cls ? w->cls->wc.hbrBackground : nullptr;
            fill = S().dc.pfnFillRect;
            SIZE sz = ClientSize(*w);
            rc = RECT{0, 0, sz.cx, sz.cy};
        }
        HDC hdc = reinterpret_cast<HDC>(wParam);
        return brush && hdc && fill && fill(hdc, &rc, brush) ? 1 : 0;
    }
    case WM_SETCURSOR: {
        HWND parent = nullptr;
        HCURSOR cursor = nullptr;
        {
            Lock lock(S().mutex);
            Window* w = FindWnd(hWnd);
            if (!w)
                return FALSE;
            if (w->style & WS_CHILD)
                parent = H(w->parent);
            cursor = w->cls ? w->cls->wc.hCursor : nullptr;
        }
        // The parent is asked first, and by default it asks its own parent, so the outermost
        // window has the first say. TRUE from any of them stops the windows further in.
        if (parent && SendMessage(parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        // The low word holds the hit-test code. Outside the client area the arrow is set; inside
        // it, a class without a cursor leaves the current one alone.
        if (SHORT(LOWORD(DWORD(lParam))) != HTCLIENT)
            SetCursor(LoadCursor(nullptr, IDC_ARROW));
        else if (cursor)
            SetCursor(cursor);
        return FALSE;
    }
    case WM_NCHITTEST:
        // These macros keep the sign, which matters for points left of or above the screen origin.
        return HitTest(hWnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_MOUSEWHEEL: {
        HWND parent = nullptr;
        {
            Lock lock(S().mutex);
            Window* w = FindWnd(hWnd);
            if (w && (w->style & WS_CHILD))
                parent = H(w->parent);
        }
        // A child hands the wheel to its parent until a procedure handles it or a window that is
        // not a child is reached.
        return parent ? SendMessage(parent, uMsg, wParam, lParam) : 0;
    }
    default:
        return 0;
    }
}

LRESULT CallWindowProc(WNDPROC lpPrevWndFunc, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, uMsg, wParam, lParam) : DefWindowProc(hWnd, uMsg, wParam, lParam);
}

// Fixed values that LayOut and HitTest build on, so changing a border, caption or scroll bar
// number shifts client areas. An unknown index gives 0.
int GetSystemMetrics(int nIndex)
{
    switch (nIndex) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
        return kScreenWidth;
    case SM_CYSCREEN:
        return kScreenHeight;
    case SM_CYFULLSCREEN:
        return kScreenHeight - 19;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return 17;
    case SM_CYCAPTION:
    case SM_CYMENU:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
        return 1;
    case SM_CMOUSEBUTTONS:
        return 3;
    default:
        return 0;
    }
}

COLORREF GetSysColor(int nIndex)
{
    switch (nIndex) {
    case COLOR_SCROLLBAR:
        return RGB(200, 200, 200);
    case COLOR_BACKGROUND:
        return RGB(0, 0, 0);
    case COLOR_WINDOW:
    case COLOR_HIGHLIGHTTEXT:
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_APPWORKSPACE:
        return RGB(171, 171, 171);
    case COLOR_HIGHLIGHT:
        return RGB(0, 120, 215);
    case COLOR_BTNFACE:
        return RGB(240, 240, 240);
    case COLOR_BTNSHADOW:
        return RGB(160, 160, 160);
    case COLOR_GRAYTEXT:
        return RGB(109, 109, 109);
    case COLOR_INFOBK:
        return RGB(255, 255, 225);
    // An unknown index gives black, the same answer as COLOR_BACKGROUND.
    default:
        return RGB(0, 0, 0);
    }
}

namespace plat {

// The pointer is just stored. Erasing the window does not delete the object, so its lifetime is up
// to the caller.
void SetWindowObject(HWND hWnd, void* pObject)
{
    Lock lock(S().mutex);
    if (Window* w = FindWnd(hWnd))
        w->object = pObject;
}

void* GetWindowObject(HWND hWnd)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hWnd);
    return w ? w->object : nullptr;
}

void HookWindowCreate(WindowCreateHook pfnHook, void* pData)
{
    // Arms the hook for the next window this thread creates, replacing one already set. A creation
    // that fails before the hook runs leaves it armed, so the data must stay valid until the hook
    // has run or been cleared with null.
    t_createHook = pfnHook;
    t_createData = pData;
}

} // namespace plat
