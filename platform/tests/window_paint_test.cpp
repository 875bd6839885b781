/*
 * Checks what happens between marking a window area invalid and seeing its pixels change. The
 * first test follows the update region as it grows, shrinks and is handed to a paint. The second
 * replaces the drawing layer with recording functions, so the requests for device contexts and
 * fills can be read back. The last two look at the pixel surface itself, through a resize and
 * through scrolling. Each test first pumps or clears away what creation left behind, since g_log
 * and the update region would otherwise mix old work with the step being tested.
 */
#include "window_fixture.h"

using namespace wtest;

using WindowPaint = WindowTest;

TEST_F(WindowPaint, InvalidationGivesOnePaintWhenTheQueueIsIdle)
{
    HWND w = Make(WS_OVERLAPPED | WS_VISIBLE, nullptr, {0, 0, 200, 100});
    HWND hidden = Make(WS_CHILD, w, {0, 0, 50, 50});
    // Uses up the paint that a new visible window is due, so the region starts out empty.
    plat::test::PumpMessages();
    g_log.clear();
    RECT r1{10, 10, 20, 20}, r2{50, 5, 60, 30}, u;
    InvalidateRect(w, &r1, FALSE);
    InvalidateRect(w, &r2, TRUE);
    InvalidateRect(hidden, nullptr, TRUE);
    ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
    // The region is one bounding rectangle: left is min(10, 50) = 10, top is min(10, 5) = 5, right
    // is 60 and bottom is 30.
    EXPECT_EQ(u, (RECT{10, 5, 60, 30}));
    // Posted after the invalidations but expected first, because WM_PAINT waits until no posted
    // message is left.
    PostMessage(w, WM_USER, 0, 0);
    EXPECT_EQ(plat::test::PumpMessages(), 2); // the hidden window is not painted
    // The default WM_PAINT validates, erasing first.
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_USER, WM_PAINT, WM_ERASEBKGND}));
    EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
    // With nothing invalid the call also zeroes the rectangle, so no stale values stay in u.
    EXPECT_EQ(u, (RECT{0, 0, 0, 0}));
    g_log.clear();
    ShowWindow(hidden, SW_SHOW);
    plat::test::PumpMessages();
    EXPECT_EQ(Count(hidden, WM_PAINT), 1);

    RECT beyond{190, 90, 300, 300};
    InvalidateRect(w, &beyond, FALSE); // cut to the client area
    GetUpdateRect(w, &u, FALSE);
    EXPECT_EQ(u, (RECT{190, 90, 200, 100}));
    InvalidateRect(w, nullptr, FALSE);
    // top spans the full width, so taking it away leaves a single rectangle. Taking hole out of
    // the middle would not.
    RECT top{0, 0, 200, 40}, hole{50, 50, 60, 60};
    ValidateRect(w, &top);
    GetUpdateRect(w, &u, FALSE);
    EXPECT_EQ(u, (RECT{0, 40, 200, 100}));
    ValidateRect(w, &hole); // a hole cannot be cut out: it stays invalid
    GetUpdateRect(w, &u, FALSE);
    EXPECT_EQ(u, (RECT{0, 40, 200, 100}));

    // UpdateWindow paints at once; BeginPaint hands over the region.
    plat::SetWindowDCProvider(nullptr); // without the drawing layer, which registers itself
    // The handler captures this by reference, so it must not run once the test body has ended.
    PAINTSTRUCT seen{};
    g_handler = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m != WM_PAINT)
            return std::nullopt;
        // BeginPaint empties the update region even when it has no device context to give, which
        // is why GetUpdateRect finds nothing afterwards.
        HDC hdc = BeginPaint(h, &seen);
        EXPECT_EQ(hdc, nullptr); // no drawing layer registered
        EndPaint(h, &seen);
        return 0;
    };
    g_log.clear();
    // No pump follows: the paint has to happen inside this call.
    UpdateWindow(w);
    EXPECT_EQ(Count(w, WM_PAINT), 1);
    EXPECT_EQ(seen.rcPaint, (RECT{0, 40, 200, 100}));
    // The invalidations of w since its last paint passed FALSE, so no erase is pending.
    EXPECT_FALSE(seen.fErase);
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
}

namespace {

// Records what the window code asks of a drawing layer. The three Fake functions fill it, and
// holding the surfaces in kept keeps them alive until the record is reset.
struct FakeLayer {
    struct Made {
        HWND hwnd;
        int width, height;
        // Tells a missing clip from an empty one, as clip is all zeros in both cases.
        bool clipped;
        RECT clip;
    };
    std::vector<Made> made;
    std::vector<HDC> released;
    std::vector<std::pair<RECT, HBRUSH>> fills;
    std::vector<std::shared_ptr<plat::WindowSurface>> kept;
};
FakeLayer g_layer;

HDC FakeCreate(HWND h, const std::shared_ptr<plat::WindowSurface>& s, const RECT* clip)
{
    // Copies the size and the clip by value, so the record stays valid after the call. A size of
    // -1 stands for no surface.
    g_layer.made.push_back({h, s ? s->width : -1, s ? s->height : -1, clip != nullptr, clip ? *clip : RECT{}});
    g_layer.kept.push_back(s);
    // Counted after the push, so the first handle is 0x5001 and each later one differs, which lets
    // a release be matched to its creation.
    return reinterpret_cast<HDC>(uintptr_t(0x5000 + g_layer.made.size()));
}
void FakeRelease(HWND, HDC hdc) { g_layer.released.push_back(hdc); }
BOOL FakeFill(HDC, const RECT* r, HBRUSH b)
{
    g_layer.fills.emplace_back(*r, b);
    return TRUE;
}

} // namespace

TEST_F(WindowPaint, TheDrawingLayerMakesTheDeviceContexts)
{
    g_layer = FakeLayer{};
    // A local passed by address, so the nullptr call at the end of the test takes it back before
    // it goes out of scope.
    plat::WindowDCProvider provider{FakeCreate, FakeRelease, FakeFill};
    plat::SetWindowDCProvider(&provider);
    // Win32 lets a system colour index plus one stand in for a brush handle, which keeps 0 free
    // for no brush.
    HBRUSH window = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    WNDCLASS wc{};
    wc.lpfnWndProc = LoggingProc;
    wc.hbrBackground = window;
    wc.lpszClassName = "PlatTestBrush";
    // The class may be left from an earlier run in the same process, and registering it twice
    // would fail.
    if (!GetClassInfo(nullptr, wc.lpszClassName, &wc)) {
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    HWND w = CreateWindowEx(0, "PlatTestBrush", "", WS_VISIBLE, 0, 0, 120, 80, nullptr, nullptr, nullptr, nullptr);
    plat::test::PumpMessages(); // the first paint, erased with the class brush
    ASSERT_EQ(g_layer.made.size(), 1u);
    EXPECT_EQ(g_layer.made[0].hwnd, w);
    EXPECT_EQ(g_layer.made[0].width, 120);
    EXPECT_EQ(g_layer.made[0].height, 80);
    EXPECT_TRUE(g_layer.made[0].clipped);
    EXPECT_EQ(g_layer.made[0].clip, (RECT{0, 0, 120, 80}));
    ASSERT_EQ(g_layer.fills.size(), 1u);
    EXPECT_EQ(g_layer.fills[0].first, (RECT{0, 0, 120, 80}));
    EXPECT_EQ(g_layer.fills[0].second, window);
    ASSERT_EQ(g_layer.released.size(), 1u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g_layer.released[0]), 0x5001u);

    RECT part{5, 5, 10, 10};
    InvalidateRect(w, &part, TRUE);
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(w, &ps);
    EXPECT_EQ(ps.hdc, hdc);
    EXPECT_FALSE(ps.fErase); // the class brush erased it
    // Painting is clipped to the invalid part, not to the 120 by 80 client area.
    EXPECT_EQ(g_layer.made.back().clip, part);
    EndPaint(w, &ps);
    EXPECT_EQ(g_layer.released.back(), hdc);

    HDC client = GetDC(w);
    // GetDC is not tied to the update region, so no clip is passed.
    EXPECT_FALSE(g_layer.made.back().clipped);
    EXPECT_EQ(ReleaseDC(w, client), 1);
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(g_layer.made.back().hwnd, nullptr);
    EXPECT_EQ(g_layer.made.back().width, -1); // no surface
    ReleaseDC(nullptr, screen);

    plat::SetWindowDCProvider(nullptr);
    EXPECT_EQ(GetDC(w), nullptr);
    g_layer = FakeLayer{};
}

TEST_F(WindowPaint, TheSurfaceFollowsTheClientArea)
{
    HWND w = Make(WS_OVERLAPPED, nullptr, {0, 0, 100, 80});
    auto s = plat::GetWindowSurface(w);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 100);
    EXPECT_EQ(s->height, 80);
    // Four bytes a pixel: 100 * 4 = 400.
    EXPECT_EQ(s->stride, 400);
    EXPECT_EQ(s->Pixel(99, 79), 0xFFFFFFFFu);
    // Row takes y and is then indexed by x, so this is the pixel that Pixel(20, 10) reads.
    s->Row(10)[20] = 0xFF112233;

    // Wider but lower, so (20, 10) lies in both sizes while (120, 10) exists only in the new one
    // and starts white.
    SetWindowPos(w, nullptr, 0, 0, 150, 60, SWP_NOMOVE | SWP_NOZORDER);
    auto s2 = plat::GetWindowSurface(w);
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(s2->width, 150);
    EXPECT_EQ(s2->height, 60);
    EXPECT_EQ(s2->Pixel(20, 10), 0xFF112233u); // kept where both overlap
    EXPECT_EQ(s2->Pixel(120, 10), 0xFFFFFFFFu);
    EXPECT_EQ(s->Pixel(20, 10), 0xFF112233u); // the old one lives while held
    ShowScrollBar(w, SB_VERT, TRUE);
    // The bar takes 17 from the width: 150 - 17 = 133.
    EXPECT_EQ(plat::GetWindowSurface(w)->width, 133);
    EXPECT_EQ(plat::GetWindowSurface(plat::MakeHandle<HWND>(0x7000000)), nullptr);
}

TEST_F(WindowPaint, ScrollWindowMovesPixelsChildrenAndTheUpdateRegion)
{
    HWND w = Make(WS_OVERLAPPED | WS_VISIBLE, nullptr, {0, 0, 100, 100});
    HWND child = Make(WS_CHILD | WS_VISIBLE, w, {10, 50, 20, 60});
    plat::test::PumpMessages();
    auto s = plat::GetWindowSurface(w);
    // Each pixel holds its own y and x, so after the scroll its value tells where it came from.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            s->Row(y)[x] = 0xFF000000u | DWORD(y << 8) | DWORD(x);
    g_log.clear();
    ASSERT_TRUE(ScrollWindow(w, 0, -10, nullptr, nullptr));
    EXPECT_EQ(s->Pixel(7, 0), 0xFF000000u | (10u << 8) | 7u);
    // Row 89 is the last with a source, old row 99. The ten rows below it are uncovered.
    EXPECT_EQ(s->Pixel(7, 89), 0xFF000000u | (99u << 8) | 7u);
    RECT u;
    ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
    EXPECT_EQ(u, (RECT{0, 90, 100, 100})); // the uncovered strip
    // The child keeps its place in the scrolled content: 50 - 10 = 40.
    EXPECT_EQ(Last(child, WM_MOVE)->lParam, MAKELPARAM(10, 40));
    plat::test::PumpMessages();
    EXPECT_EQ(Count(w, WM_ERASEBKGND), 1);

    // Only the given rectangle moves, and the children stay.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            s->Row(y)[x] = DWORD(x);
    RECT area{0, 0, 50, 50};
    g_log.clear();
    ScrollWindow(w, 5, 0, &area, nullptr);
    // Inside the area a pixel comes from 5 to the left: x = 5 shows 0 and x = 49 shows 44. The
    // points at x = 60 and y = 60 lie outside it and keep their values.
    EXPECT_EQ(s->Pixel(5, 3), 0u);
    EXPECT_EQ(s->Pixel(49, 3), 44u);
    EXPECT_EQ(s->Pixel(60, 3), 60u);
    EXPECT_EQ(s->Pixel(49, 60), 49u);
    GetUpdateRect(w, &u, FALSE);
    EXPECT_EQ(u, (RECT{0, 0, 5, 50}));
    EXPECT_EQ(Count(child, WM_MOVE), 0);
}
