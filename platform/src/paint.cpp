// Update regions, WM_PAINT, window surfaces and the seam to the drawing layer.
#include <algorithm>
#include <cstring>
#include <new>

#include "window_state.h"

namespace plat::win {

namespace {

// 2^26 pixels (256 MiB): a surface larger than any screen is refused.
constexpr LONGLONG kMaxSurfacePixels = LONGLONG(1) << 26;

std::shared_ptr<WindowSurface> NewSurface(SIZE sz)
{
    // The product is taken in 64 bits so a huge width times height cannot wrap past the check;
    // 8192 by 8192 is exactly 2^26 and still passes.
    if (LONGLONG(sz.cx) * sz.cy > kMaxSurfacePixels)
        return nullptr;
    auto surf = std::make_shared<WindowSurface>();
    surf->width = sz.cx;
    surf->height = sz.cy;
    surf->stride = sz.cx * 4;
    size_t bytes = size_t(surf->stride) * size_t(sz.cy);
    // An empty client area still gets one byte, so null bits mean only that the allocation failed.
    surf->bits.reset(new (std::nothrow) BYTE[bytes ? bytes : 1]);
    if (!surf->bits)
        return nullptr;
    // Fresh pixels have every byte at 0xFF, which is also what newly exposed area shows after a
    // resize until it is painted.
    std::memset(surf->bits.get(), 0xFF, bytes);
    return surf;
}

// What the drawing layer offers, read under the lock and used outside it.
struct Provider {
    bool have;
    WindowDCProvider dc;
};

Provider GetProvider()
{
    Lock lock(S().mutex);
    return Provider{S().haveDC, S().dc};
}

// Moves the pixels of area by (dx, dy) within area.
void ScrollPixels(WindowSurface& surf, RECT area, int dx, int dy)
{
    area = Intersect(area, RECT{0, 0, surf.width, surf.height});
    // Clipping the moved area to the area itself also keeps each source pixel, at (x - dx, y -
    // dy), inside the area.
    RECT dest = Intersect(Offset(area, dx, dy), area);
    int width = dest.right - dest.left;
    // Only the width needs a test, since with no height the loops below run zero times.
    if (width <= 0)
        return;
    auto copyRow = [&](int y) {
        // Source and target overlap within one row when dy is 0, hence memmove. Row offsets count
        // pixels, the length counts bytes.
        std::memmove(surf.Row(y) + dest.left, surf.Row(y - dy) + dest.left - dx, size_t(width) * 4);
    };
    // Rows are copied in the order that reads each source before it is overwritten. With 100 rows
    // and dy = 10, row 99 takes row 89 first; going top down, row 10 would be overwritten before
    // row 20 had read it.
    if (dy > 0) {
        for (int y = dest.bottom - 1; y >= dest.top; --y)
            copyRow(y);
    } else {
        for (int y = dest.top; y < dest.bottom; ++y)
            copyRow(y);
    }
}

} // namespace

// Adds a client rectangle, or the whole client area when pClient is null, to the window's pending
// update. The caller holds the state mutex.
void InvalidateLocked(Window& w, const RECT* pClient, bool erase)
{
    SIZE sz = ClientSize(w);
    RECT all{0, 0, sz.cx, sz.cy};
    RECT r = pClient ? Intersect(*pClient, all) : all;
    if (IsEmpty(r))
        return;
    // The update region is a single rectangle, so two separate invalid areas also take in what
    // lies between them.
    w.update = w.hasUpdate ? Union(w.update, r) : r;
    w.hasUpdate = true;
    // An erase request sticks: a later call without erase does not cancel it.
    w.erase = w.erase || erase;
    // Only a window of another thread needs its queue woken, as that thread may be waiting for
    // messages.
    if (w.thread != GetCurrentThreadId())
        if (Queue* q = QueueOf(w.thread))
            Wake(*q);
}

void InvalidateTreeLocked(Window& w)
{
    InvalidateLocked(w, nullptr, true);
    // A hidden child is skipped together with everything below it; the window passed in is not
    // tested for visibility.
    for (DWORD c : w.children)
        if (Window* cw = Find(c); cw && (cw->style & WS_VISIBLE))
            InvalidateTreeLocked(*cw);
}

std::shared_ptr<WindowSurface> SurfaceLocked(Window& w)
{
    // The surface is made on first use. If that fails the member stays null, and the next call
    // tries again.
    if (!w.surface)
        w.surface = NewSurface(ClientSize(w));
    return w.surface;
}

void ResizeSurfaceLocked(Window& w)
{
    // A window not drawn to yet needs nothing here, because its surface will be created at the
    // size it has by then.
    if (!w.surface)
        return;
    SIZE sz = ClientSize(w);
    if (w.surface->width == sz.cx && w.surface->height == sz.cy)
        return;
    // Anyone still holding the old shared pointer keeps the old pixels alive, but what they draw
    // there no longer reaches the window.
    auto old = std::move(w.surface);
    w.surface = NewSurface(sz);
    if (!w.surface)
        return;
    // Keeps the top left part common to both sizes: from 100x50 to 80x60, 80 pixels of 50 rows are
    // copied and the 10 new rows stay 0xFF.
    int cw = std::min(old->width, sz.cx), ch = std::min(old->height, sz.cy);
    for (int y = 0; y < ch; ++y)
        std::memcpy(w.surface->Row(y), old->Row(y), size_t(cw) * 4);
}

} // namespace plat::win

using namespace plat::win;

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hWnd);
    if (!w)
        return FALSE;
    InvalidateLocked(*w, lpRect, bErase != FALSE);
    return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT* lpRect)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hWnd);
    if (!w)
        return FALSE;
    if (!w->hasUpdate)
        return TRUE;
    RECT& u = w->update;
    if (lpRect) {
        const RECT& v = *lpRect;
        // With an update of (0,0,100,100), validating (0,0,100,30) leaves (0,30,100,100).
        // Validating (0,40,100,60) would split it in two, so nothing is cut.
        bool spansX = v.left <= u.left && v.right >= u.right;
        bool spansY = v.top <= u.top && v.bottom >= u.bottom;
        // Only a cut that leaves a rectangle is taken; the rest stays invalid.
        if (spansX && v.top <= u.top && v.bottom > u.top)
            u.top = v.bottom;
        else if (spansX && v.bottom >= u.bottom && v.top < u.bottom)
            u.bottom = v.top;
        else if (spansY && v.left <= u.left && v.right > u.left)
            u.left = v.right;
        else if (spansY && v.right >= u.right && v.left < u.right)
            u.right = v.left;
        // A cut that covers the whole update makes its edges meet or cross, and then the flags are
        // cleared as for a null lpRect.
        if (!IsEmpty(u))
            return TRUE;
    }
    w->hasUpdate = false;
    w->erase = false;
    w->update = RECT{};
    return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase)
{
    bool has, eraseNow;
    {
        Lock lock(S().mutex);
        Window* w = FindWnd(hWnd);
        if (!w) {
            if (lpRect)
                *lpRect = RECT{};
            return FALSE;
        }
        has = w->hasUpdate;
        // The erase flag is taken and cleared under the lock, so a nested call from the erase
        // handler does not send the message again.
        eraseNow = has && bErase && w->erase;
        if (eraseNow)
            w->erase = false;
        if (lpRect)
            *lpRect = has ? w->update : RECT{};
    }
    // The message goes out after the lock is released, since the handler may call back into
    // functions that take it.
    if (eraseNow) {
        HDC hdc = GetDC(hWnd);
        SendMessage(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
        if (hdc)
            ReleaseDC(hWnd, hdc);
    }
    return has;
}

BOOL UpdateWindow(HWND hWnd)
{
    {
        Lock lock(S().mutex);
        Window* w = FindWnd(hWnd);
        if (!w)
            return FALSE;
        if (!w->hasUpdate || !IsVisibleLocked(*w))
            return TRUE;
    }
    // WM_PAINT is sent straight to the window, and only when it is visible and has an update
    // pending.
    SendMessage(hWnd, WM_PAINT, 0, 0);
    return TRUE;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint)
{
    if (!lpPaint)
        return nullptr;
    *lpPaint = PAINTSTRUCT{};
    bool erase;
    std::shared_ptr<plat::WindowSurface> surface;
    {
        Lock lock(S().mutex);
        Window* w = FindWnd(hWnd);
        if (!w)
            return nullptr;
        lpPaint->rcPaint = w->hasUpdate ? w->update : RECT{};
        erase = w->hasUpdate && w->erase;
        // The update is cleared before the erase message and the painting, so whatever gets
        // invalidated during them stays pending for the next paint.
        w->hasUpdate = false;
        w->erase = false;
        w->update = RECT{};
        if (S().haveDC)
            surface = SurfaceLocked(*w);
    }
    // Without a drawing layer there is no DC: painting then only validates.
    Provider p = GetProvider();
    HDC hdc = p.have && p.dc.pfnCreateDC ? p.dc.pfnCreateDC(hWnd, surface, &lpPaint->rcPaint) : nullptr;
    lpPaint->hdc = hdc;
    // fErase tells the caller to erase the background itself, because the handler returned 0.
    if (erase)
        lpPaint->fErase = SendMessage(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0;
    return hdc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint)
{
    // The update was already validated in BeginPaint, so only the DC is left to give back.
    if (lpPaint && lpPaint->hdc)
        ReleaseDC(hWnd, lpPaint->hdc);
    return TRUE;
}

HDC GetDC(HWND hWnd)
{
    std::shared_ptr<plat::WindowSurface> surface;
    {
        Lock lock(S().mutex);
        // Tested before SurfaceLocked so that no pixels are allocated when nothing could draw on
        // them. The provider is read again below, as it may change once the lock is released.
        if (!S().haveDC || !S().dc.pfnCreateDC)
            return nullptr;
        if (hWnd) {
            Window* w = FindWnd(hWnd);
            if (!w)
                return nullptr;
            surface = SurfaceLocked(*w);
        }
    }
    Provider p = GetProvider();
    return p.have && p.dc.pfnCreateDC ? p.dc.pfnCreateDC(hWnd, surface, nullptr) : nullptr;
}

int ReleaseDC(HWND hWnd, HDC hDC)
{
    Provider p = GetProvider();
    if (!hDC || !p.have || !p.dc.pfnReleaseDC)
        return 0;
    p.dc.pfnReleaseDC(hWnd, hDC);
    return 1;
}

BOOL ScrollWindow(HWND hWnd, int XAmount, int YAmount, const RECT* lpRect, const RECT* lpClipRect)
{
    std::vector<DWORD> children;
    {
        Lock lock(S().mutex);
        Window* w = FindWnd(hWnd);
        if (!w)
            return FALSE;
        SIZE sz = ClientSize(*w);
        RECT client{0, 0, sz.cx, sz.cy};
        RECT area = Intersect(lpRect ? *lpRect : client, client);
        if (lpClipRect)
            area = Intersect(area, *lpClipRect);
        if (!IsEmpty(area) && (XAmount || YAmount)) {
            auto invalidate = [&](RECT r, bool erase) { InvalidateLocked(*w, &r, erase); };
            if (w->surface)
                ScrollPixels(*w->surface, area, XAmount, YAmount);
            // The old update region moves with the pixels; keeping both places
            // over-paints at worst.
            if (w->hasUpdate)
                invalidate(Offset(w->update, XAmount, YAmount), false);
            // The part of the area that receives moved pixels; the rest is exposed. For an area of
            // (0,0,100,100) and YAmount = -20 it is (0,0,100,80), and the strip (0,80,100,100) is
            // invalidated with erase.
            RECT dest = Intersect(Offset(area, XAmount, YAmount), area);
            if (IsEmpty(dest)) {
                invalidate(area, true);
            } else {
                if (XAmount > 0)
                    invalidate(RECT{area.left, area.top, dest.left, area.bottom}, true);
                else if (XAmount < 0)
                    invalidate(RECT{dest.right, area.top, area.right, area.bottom}, true);
                if (YAmount > 0)
                    invalidate(RECT{area.left, area.top, area.right, dest.top}, true);
                else if (YAmount < 0)
                    invalidate(RECT{area.left, dest.bottom, area.right, area.bottom}, true);
            }
        }
        // Children move only when the whole client area scrolls. Their ids are copied because
        // SetWindowPos is called without the lock.
        if (!lpRect)
            children = w->children;
    }
    for (DWORD c : children) {
        RECT r;
        {
            Lock lock(S().mutex);
            // Looked up again for each child, since moving an earlier one may have run code that
            // destroyed it.
            Window* cw = Find(c);
            if (!cw)
                continue;
            r = cw->rect;
        }
        SetWindowPos(H(c), nullptr, r.left + XAmount, r.top + YAmount, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    return TRUE;
}

namespace plat {

// Creates the surface if needed, even with no drawing layer set. Null means an unknown window or a
// surface that could not be made.
std::shared_ptr<WindowSurface> GetWindowSurface(HWND hWnd)
{
    Lock lock(S().mutex);
    Window* w = FindWnd(hWnd);
    return w ? SurfaceLocked(*w) : nullptr;
}

void SetWindowDCProvider(const WindowDCProvider* pProvider)
{
    Lock lock(S().mutex);
    // The provider is copied, so the caller's struct need not outlive the call; null removes the
    // drawing layer.
    S().haveDC = pProvider != nullptr;
    S().dc = pProvider ? *pProvider : WindowDCProvider{};
}

} // namespace plat
