// The class library's window objects: message maps, painting, creation and
// destruction, views in frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat/frame.h"
#include "plat/surface.h"
#include "plat/time.h"
#include "plat/wnd.h"
#include "test_support.h"

namespace {

// The handlers append to it and the tests compare it as a whole, so an extra, missing or misplaced
// message makes a test fail.
std::vector<std::string> g_log;

void Log(const std::string& s) { g_log.push_back(s); }

// Arguments left out count as 0, so Str("timer", 7) gives "timer(7,0,0)". Handlers and
// expectations both use it and so agree on the form.
std::string Str(const char* name, long long a = 0, long long b = 0, long long c = 0)
{
    return std::string(name) + "(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ")";
}

// 0x00RRGGBB of a window pixel.
DWORD PixelAt(HWND h, int x, int y) { return plat::GetWindowSurface(h)->Pixel(x, y) & 0xFFFFFF; }

// Writes down the arguments its handlers receive, which shows how the message map took wParam and
// lParam apart.
class CMapWnd : public CWnd {
public:
    // Public, so that a test can change the colour and see the next paint use it.
    COLORREF m_crFill = RGB(255, 0, 0);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs)
    {
        Log(Str("create", lpcs->cx, lpcs->cy));
        return CWnd::OnCreate(lpcs);
    }
    afx_msg void OnPaint()
    {
        // The constructor begins the paint and the destructor ends it, which validates the window.
        // Without it WM_PAINT would keep coming back.
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, m_crFill);
        Log("paint");
    }
    afx_msg void OnSize(UINT nType, int cx, int cy) { Log(Str("size", nType, cx, cy)); }
    // The third number is 1 only for a scroll-bar control; the window's own bar comes without one.
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pBar) { Log(Str("hscroll", nSBCode, nPos, pBar != nullptr)); }
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*) { Log(Str("vscroll", nSBCode, nPos)); }
    afx_msg void OnTimer(UINT_PTR nIDEvent) { Log(Str("timer", LONGLONG(nIDEvent))); }
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point) { Log(Str("lbuttondown", nFlags, point.x, point.y)); }
    afx_msg void OnMouseMove(UINT nFlags, CPoint point) { Log(Str("mousemove", nFlags, point.x, point.y)); }
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt)
    {
        Log(Str("wheel", nFlags, zDelta, pt.x));
        return TRUE;
    }
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT) { Log(Str("keydown", nChar, nRepCnt)); }
    // The sum goes back to the sender as the result of the message, so it checks the return path
    // as well.
    afx_msg LRESULT OnAdd(WPARAM wParam, LPARAM lParam) { return LRESULT(wParam + WPARAM(lParam)); }
    // Passes the text on to the class's procedure.
    afx_msg LRESULT OnSetText(WPARAM, LPARAM)
    {
        // Logged before Default(), which needs no arguments because it works on the message now
        // being handled.
        Log("settext");
        return Default();
    }
    afx_msg void OnCommand100() { Log("command100"); }
    afx_msg void OnCommandRange(UINT nID) { Log(Str("range", nID)); }

    DECLARE_MESSAGE_MAP()
};

// Ties messages and command ids to the handlers above. Both ends of the range belong to it, so 200
// and 209 match and 210 does not. What is not listed here is looked up in the map of CWnd.
BEGIN_MESSAGE_MAP(CMapWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_TIMER()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSEWHEEL()
    ON_WM_KEYDOWN()
    ON_MESSAGE(WM_APP + 1, OnAdd)
    ON_MESSAGE(WM_SETTEXT, OnSetText)
    ON_COMMAND(100, OnCommand100)
    ON_COMMAND_RANGE(200, 209, OnCommandRange)
END_MESSAGE_MAP()

// Overrides one entry of its base and inherits the rest.
class CDerivedWnd : public CMapWnd {
protected:
    // The lookup stops at the derived entry, so the base handler runs only because it is called
    // here.
    afx_msg void OnSize(UINT nType, int cx, int cy)
    {
        Log("derived size");
        CMapWnd::OnSize(nType, cx, cy);
    }
    DECLARE_MESSAGE_MAP()
};

// Naming CMapWnd as the base links the two maps, so one entry is enough and the others are still
// found.
BEGIN_MESSAGE_MAP(CDerivedWnd, CMapWnd)
    ON_WM_SIZE()
END_MESSAGE_MAP()

// Deletes itself with its window, and says so.
class CSelfDeleting : public CWnd {
public:
    // A non-zero nFailCreate makes OnCreate refuse the window.
    explicit CSelfDeleting(int* pDeleted, int nFailCreate = 0) : m_pDeleted(pDeleted), m_nFailCreate(nFailCreate) {}
    // Counts in a variable of the test, which is still there to be read after the object is gone.
    ~CSelfDeleting() override { ++*m_pDeleted; }
    // The last call the object gets for its window. It must have been made with new, and nothing
    // may use it afterwards.
    void PostNcDestroy() override { delete this; }

protected:
    // Returning -1 from WM_CREATE makes the creation fail.
    afx_msg int OnCreate(LPCREATESTRUCT lpcs) { return m_nFailCreate ? -1 : CWnd::OnCreate(lpcs); }
    afx_msg void OnDestroy()
    {
        Log("destroy");
        CWnd::OnDestroy();
    }
    DECLARE_MESSAGE_MAP()

private:
    // Not owned: it must outlive the object.
    int* m_pDeleted;
    int m_nFailCreate;
};

BEGIN_MESSAGE_MAP(CSelfDeleting, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

class WndTest : public testing::Test {
protected:
    // The log is a global shared by the tests, so each one starts by emptying it.
    void SetUp() override { g_log.clear(); }
};

TEST_F(WndTest, MessageMapUnpacksEachMessageForItsHandler)
{
    CMapWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "map", WS_OVERLAPPED, 10, 20, 200, 100, nullptr, nullptr));
    EXPECT_EQ(CWnd::FromHandle(wnd.m_hWnd), &wnd);
    // The window is not visible, so no paint is logged.
    EXPECT_EQ(g_log, (std::vector<std::string>{Str("create", 200, 100), Str("size", SIZE_RESTORED, 200, 100)}));
    g_log.clear();

    // An lParam of 0 means the window's own bar, so pBar is null and the third number is 0.
    wnd.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 1234), 0);
    wnd.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    // WORD(-120) is 65416 in the upper half of wParam. It has to be read back as a signed short to
    // give -120 again.
    EXPECT_EQ(wnd.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WORD(-120)), MAKELPARAM(50, 60)), TRUE);
    // The repeat count is the low word of lParam, here 3.
    wnd.SendMessage(WM_KEYDOWN, VK_NEXT, MAKELPARAM(3, 0));
    EXPECT_EQ(wnd.SendMessage(WM_APP + 1, 5, 6), 11);
    EXPECT_EQ(g_log, (std::vector<std::string>{Str("hscroll", SB_THUMBTRACK, 1234, 0), Str("vscroll", SB_LINEDOWN, 0),
                                               Str("wheel", MK_CONTROL, -120, 50), Str("keydown", VK_NEXT, 3)}));
    g_log.clear();

    // Commands by id and range; an unknown command is left to the default.
    EXPECT_EQ(wnd.SendMessage(WM_COMMAND, 100, 0), 1);
    EXPECT_EQ(wnd.SendMessage(WM_COMMAND, 205, 0), 1);
    // One past the end of the range 200..209, so no handler takes it and the result is 0.
    EXPECT_EQ(wnd.SendMessage(WM_COMMAND, 210, 0), 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"command100", Str("range", 205)}));
    g_log.clear();

    // A handler that passes the message on: the class's procedure keeps the text.
    wnd.SetWindowText("abc");
    CString text;
    wnd.GetWindowText(text);
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(g_log, (std::vector<std::string>{"settext"}));
}

TEST_F(WndTest, TimersMouseAndPaintArriveThroughTheLoop)
{
    plat::test::UseTestClock(true, 1000);
    CMapWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "map", WS_OVERLAPPED | WS_VISIBLE, 10, 20, 200, 100, nullptr, nullptr));
    plat::test::PumpMessages();
    // RGB() keeps red in the lowest byte while the surface has it in the highest of the three, so
    // red also checks the conversion.
    EXPECT_EQ(PixelAt(wnd, 5, 5), 0xFF0000u);
    g_log.clear();

    EXPECT_EQ(wnd.SetTimer(7, 50), 7u);
    // Exactly one timer period, so one tick is expected.
    plat::test::AdvanceTestClock(50);
    plat::test::PumpMessages();
    // Stopped here so that the later pumps add no further ticks to the log.
    EXPECT_TRUE(wnd.KillTimer(7));
    // Injected in screen coordinates. The window starts at (10, 20) and has no frame, so (40, 50)
    // arrives as (30, 30).
    plat::test::InjectMouse(WM_LBUTTONDOWN, POINT{40, 50});
    plat::test::PumpMessages();
    EXPECT_EQ(g_log, (std::vector<std::string>{Str("timer", 7), Str("lbuttondown", MK_LBUTTON, 30, 30)}));
    g_log.clear();

    // Capture takes the mouse outside the window too.
    EXPECT_EQ(wnd.SetCapture(), nullptr);
    EXPECT_EQ(CWnd::GetCapture(), &wnd);
    plat::test::InjectMouse(WM_MOUSEMOVE, POINT{500, 500});
    // Released before the pump, yet the move still arrives: its target was settled when it was
    // injected. The flags still show the left button, as no release of it was injected.
    ReleaseCapture();
    plat::test::PumpMessages();
    EXPECT_EQ(g_log, (std::vector<std::string>{Str("mousemove", MK_LBUTTON, 490, 480)}));

    wnd.m_crFill = RGB(0, 0, 255);
    wnd.Invalidate();
    // Paints at once, so the pixel can be read without a pump.
    wnd.UpdateWindow();
    EXPECT_EQ(PixelAt(wnd, 199, 99), 0x0000FFu);
}

TEST_F(WndTest, DerivedMapsOverrideTheirBaseEntriesAndInheritTheRest)
{
    CDerivedWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "d", WS_OVERLAPPED, 0, 0, 50, 40, nullptr, nullptr));
    wnd.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{Str("create", 50, 40), "derived size", Str("size", 0, 50, 40),
                                               Str("hscroll", SB_PAGEDOWN, 0, 0)}));
    // Only the base map lists command 100.
    EXPECT_EQ(wnd.SendMessage(WM_COMMAND, 100, 0), 1);
}

TEST_F(WndTest, ObjectsThatOwnThemselvesGoWithTheirWindow)
{
    int deleted = 0;
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr));
    // Not deleted by the test: the object goes in PostNcDestroy.
    auto* pChild = new CSelfDeleting(&deleted);
    ASSERT_TRUE(pChild->Create(nullptr, "c", WS_VISIBLE, CRect(0, 0, 10, 10), &parent, 5));
    // Saved now, because pChild may not be used once the parent has been destroyed.
    HWND hChild = pChild->m_hWnd;
    EXPECT_EQ(parent.GetDlgItem(5), pChild);
    EXPECT_EQ(pChild->GetParent(), &parent);

    // The parent's destruction takes the child and its object along.
    EXPECT_TRUE(parent.DestroyWindow());
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(IsWindow(hChild));
    // The parent object is still there, as a plain CWnd does not delete itself, but it has let go
    // of its handle.
    EXPECT_EQ(parent.m_hWnd, nullptr);
    EXPECT_EQ(g_log, (std::vector<std::string>{"destroy"}));

    // Directly, too.
    auto* pTop = new CSelfDeleting(&deleted);
    ASSERT_TRUE(pTop->CreateEx(0, nullptr, "t", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_TRUE(pTop->DestroyWindow());
    EXPECT_EQ(deleted, 2);
}

TEST_F(WndTest, FailedCreationCleansUpOnceAndLeavesNoHookBehind)
{
    int deleted = 0;
    // Refused in WM_CREATE: the window goes, and the object with it.
    EXPECT_FALSE((new CSelfDeleting(&deleted, 1))->CreateEx(0, nullptr, "x", 0, 0, 0, 10, 10, nullptr, nullptr));
    // Exactly one: PostNcDestroy deletes the object, so running it twice would delete it twice.
    EXPECT_EQ(deleted, 1);
    // An unknown class makes no window at all: still cleaned up once.
    EXPECT_FALSE((new CSelfDeleting(&deleted))->CreateEx(0, "NoSuchClass", "x", 0, 0, 0, 10, 10, nullptr, nullptr));
    // Without a window there is no WM_NCDESTROY, so the failed creation itself has to start the
    // cleanup.
    EXPECT_EQ(deleted, 2);

    // The next window made elsewhere is not taken over by a stale hook.
    WNDCLASS wc{};
    // A known procedure, so that the comparison below would reveal a hook that had replaced it.
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "WndTestRaw";
    RegisterClass(&wc);
    HWND raw = CreateWindowEx(0, "WndTestRaw", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(raw), nullptr);
    EXPECT_EQ(GetWindowLongPtr(raw, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&DefWindowProc));

    // A window without an object gets a lasting stand-in that does not own it.
    CWnd* pTemp = CWnd::FromHandle(raw);
    ASSERT_NE(pTemp, nullptr);
    EXPECT_EQ(CWnd::FromHandle(raw), pTemp);
    EXPECT_EQ(pTemp->m_hWnd, raw);
    {
        CWnd attached;
        EXPECT_TRUE(attached.Attach(raw));
        EXPECT_EQ(CWnd::FromHandle(raw), &attached);
        // Detaching gives the handle back before attached is destroyed. Otherwise its destructor
        // would destroy raw.
        EXPECT_EQ(attached.Detach(), raw);
    }
    EXPECT_TRUE(IsWindow(raw));
    DestroyWindow(raw);
}

TEST_F(WndTest, AnObjectDestroysTheWindowItStillHas)
{
    // Declared outside the block, so the handle can still be checked after the object is gone.
    HWND h;
    {
        CMapWnd wnd;
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, "m", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr));
        h = wnd.m_hWnd;
    }
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(WndTest, LentDCsDrawOnTheWindowsPixels)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, "w", WS_OVERLAPPED, 0, 0, 40, 30, nullptr, nullptr));
    // A borrowed device context, which has to be given back with ReleaseDC.
    CDC* pDC = wnd.GetDC();
    ASSERT_NE(pDC, nullptr);
    pDC->FillSolidRect(0, 0, 10, 10, RGB(0, 128, 0));
    EXPECT_EQ(wnd.ReleaseDC(pDC), 1);
    EXPECT_EQ(PixelAt(wnd, 5, 5), 0x008000u);
    // Outside the 10 by 10 fill, so it still has the white of a new surface.
    EXPECT_EQ(PixelAt(wnd, 20, 20), 0xFFFFFFu);
}

// ---- Views -------------------------------------------------------------------

class CColorDoc : public CDocument {
public:
    // Read by the view each time it draws, so changing it shows only after a repaint.
    COLORREF m_crColor = RGB(0, 0, 255);
    int m_nCommands = 0;

protected:
    afx_msg void OnDocCommand() { ++m_nCommands; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CColorDoc, CDocument)
    ON_COMMAND(301, OnDocCommand)
END_MESSAGE_MAP()

class CColorView : public CView {
public:
    // Counts its deletion in the test's variable, like CSelfDeleting.
    explicit CColorView(int* pDeleted) : m_pDeleted(pDeleted) {}
    ~CColorView() override { ++*m_pDeleted; }
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) override
    {
        ++m_nPrepared;
        CView::OnPrepareDC(pDC, pInfo);
    }
    void OnDraw(CDC* pDC) override
    {
        CRect rc;
        GetClientRect(&rc);
        // The cast requires a CColorDoc; the test creates the view with no other kind of document.
        pDC->FillSolidRect(&rc, static_cast<CColorDoc*>(GetDocument())->m_crColor);
    }
    int m_nPrepared = 0;
    int m_nViewCommands = 0;

protected:
    afx_msg void OnViewCommand() { ++m_nViewCommands; }
    DECLARE_MESSAGE_MAP()

private:
    int* m_pDeleted;
};

BEGIN_MESSAGE_MAP(CColorView, CView)
    ON_COMMAND(300, OnViewCommand)
END_MESSAGE_MAP()

TEST_F(WndTest, AViewInAFramePaintsItsDocumentAndGoesWithTheFrame)
{
    int deleted = 0;
    // Lives on the stack and outlasts both windows, so the view must take itself off its list
    // before the document goes.
    CColorDoc doc;
    // Made with new and not deleted here, because a frame window deletes itself when it is
    // destroyed.
    auto* pFrame = new CFrameWnd;
    ASSERT_TRUE(pFrame->Create(nullptr, "frame", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 120, 80)));
    auto* pView = new CColorView(&deleted);
    CCreateContext context;
    // The view gets its document from this context while it is being created.
    context.m_pCurrentDoc = &doc;
    ASSERT_TRUE(pView->Create(nullptr, "view", WS_VISIBLE, CRect(0, 0, 10, 10), pFrame, AFX_IDW_PANE_FIRST, &context));
    EXPECT_EQ(pView->GetDocument(), &doc);
    EXPECT_EQ(pView->GetParentFrame(), pFrame);
    pFrame->SetActiveView(pView);
    // The view with the id AFX_IDW_PANE_FIRST is stretched over the frame's client area, so 10 by
    // 10 becomes 120 by 80.
    pFrame->RecalcLayout();
    CRect rc;
    pView->GetClientRect(&rc);
    EXPECT_EQ(rc, CRect(0, 0, 120, 80));

    // Called by hand, since the test builds the frame and the view itself.
    pView->OnInitialUpdate();
    plat::test::PumpMessages();
    EXPECT_GT(pView->m_nPrepared, 0);
    EXPECT_EQ(PixelAt(*pView, 119, 79), 0x0000FFu);

    // A change of the document reaches the window's pixels.
    doc.m_crColor = RGB(255, 255, 0);
    // With nullptr as the sender no view is left out of the update.
    doc.UpdateAllViews(nullptr);
    pView->UpdateWindow();
    EXPECT_EQ(PixelAt(*pView, 60, 40), 0xFFFF00u);
    const std::string png = plat::test::TempPath("view.png");
    {
        CClientDC dc(pView);
        ASSERT_TRUE(plat::SaveDCToPng(dc, png.c_str()));
    }
    const std::vector<BYTE> bytes = plat::test::ReadFileBytes(png);
    ASSERT_GT(bytes.size(), 8u);
    // A PNG file starts with an 8-byte signature whose bytes 1 to 3 spell the name.
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");

    // Commands through the frame: the active view, then its document.
    pFrame->SendMessage(WM_COMMAND, 300, 0);
    pFrame->SendMessage(WM_COMMAND, 301, 0);
    // The view handles 300 itself. It has no entry for 301, so that one goes on to the document.
    EXPECT_EQ(pView->m_nViewCommands, 1);
    EXPECT_EQ(doc.m_nCommands, 1);

    // Resizing the frame lays the view out again.
    pFrame->MoveWindow(0, 0, 200, 90);
    pView->GetClientRect(&rc);
    EXPECT_EQ(rc, CRect(0, 0, 200, 90));

    // Neither pFrame nor pView may be used after this.
    EXPECT_TRUE(pFrame->DestroyWindow());
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(doc.GetFirstViewPosition(), nullptr);
}

} // namespace
