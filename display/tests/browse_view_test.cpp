// The browse view driven with synthetic mouse and key input: the four modes,
// the popup menu, links with their tool tip, dragging, the magnifier's
// clicks, bands and fits; the drag tracker and the tip window on their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "display/browse_cursors.h"
#include "display/browse_view.h"
#include "plat/encoding.h"
#include "plat/menu.h"
#include "plat/shellapi.h"
#include "plat/time.h"
#include "quelmo_view_fixture.h"

namespace {

// Runs a browse view inside a real frame window, feeds it injected mouse and key events, and
// checks the mode, zoom, scroll position, cursor, tip, menus and opened links that result. The
// subclass replaces the playing hooks with switches the tests set and a list of the points played
// from. The fixture's MakeView builds document, frame and view and has to run before the input and
// coordinate helpers, which all work on that view. The input helpers pump the message queue before
// they return, so a test can check the effect on its next line. The last tests use the drag
// trackers and the tip window without a view.
class CTestBrowseView : public CQoBrowseView {
public:
    BOOL CanPlay() override { return bCanPlay; }
    BOOL IsPlaying() override { return bPlaying; }
    void PlayFromPoint(int x, int y) override { plays.push_back(CPoint(x, y)); }

    using CQoBrowseView::m_ptScrollOrigin;

    BOOL bCanPlay = FALSE;
    BOOL bPlaying = FALSE;
    std::vector<CPoint> plays;
};

// The rich score's first page holds a text at (100, 50)-(400, 90) linked to
// this address, a picture at (500, 500)-(540, 530) and a line near its top.
constexpr const char* kTextLink = "https://example.com/score";
// Page coordinates. The first point is the middle of the linked text; the second lies below the
// text, whose bottom is 90, and left of the picture, which starts at 500.
const POINT kOnText{250, 70};
const POINT kOffObjects{250, 200};

class BrowseTest : public testing::Test {
protected:
    void SetUp() override
    {
        disp::ReleaseNimbFonts();
        ASSERT_TRUE(disp::InstallNimbFont());
        ASSERT_TRUE(InitDrawNimb(nullptr));
        // Puts the clock in the test's hands, starting at 1000 ms, so the tip's delay runs by Wait
        // and not by real time.
        plat::test::UseTestClock(true, 1000);
    }
    void TearDown() override
    {
        // The frame takes its child view down with it, and this has to come before the document
        // goes, because the view still refers to it. A test that destroys the frame itself must
        // set m_pFrame to null, or it would be destroyed twice.
        if (m_pFrame)
            m_pFrame->DestroyWindow();
        m_doc.reset();
        disp::ReleaseNimbFonts();
    }

    // May be called again within a test, but only after the old frame is destroyed: the first
    // assignment frees the previous document, which the old view would still be using.
    CTestBrowseView* MakeView(const qvt::ScoreEdit& edit = {}, int cx = 700, int cy = 500)
    {
        m_doc = qvt::OpenScore(edit);
        m_pFrame = new CFrameWnd;
        EXPECT_TRUE(m_pFrame->Create(nullptr, "frame", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, cx, cy)));
        auto* pView = new CTestBrowseView;
        CCreateContext context;
        // The view attaches itself to the document named in the create context, so this must be
        // set before Create.
        context.m_pCurrentDoc = m_doc.get();
        EXPECT_TRUE(pView->Create(nullptr, "score", WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, CRect(0, 0, cx, cy),
                                  m_pFrame, AFX_IDW_PANE_FIRST, &context));
        m_pFrame->SetActiveView(pView);
        // The frame sizes the child with the id AFX_IDW_PANE_FIRST to fill its client area, so the
        // view's final size comes from here and not from the rectangle given to Create.
        m_pFrame->RecalcLayout();
        // No document template is at work here to send the initial update, so it is called by
        // hand.
        pView->OnInitialUpdate();
        // Injected keys go to the window with the focus.
        pView->SetFocus();
        plat::test::PumpMessages();
        m_pView = pView;
        return pView;
    }

    // A point of a page to the view's client coordinates and back.
    CPoint ClientOf(int nPage, POINT pt)
    {
        // Goes from page to view logical units, then to client pixels. OnPrepareDC sets the
        // mapping for the current zoom and scroll position, so a result is out of date once either
        // changes.
        m_pView->PagePointsToView(nPage, &pt, 1);
        CClientDC dc(m_pView);
        m_pView->OnPrepareDC(&dc);
        dc.LPtoDP(&pt, 1);
        return CPoint(pt);
    }
    POINT PageOf(CPoint client, int* pPage = nullptr)
    {
        // The same steps as ClientOf in reverse: pixels to logical units first, then
        // ViewPointToPage makes the point relative to its page and gives the page index.
        POINT pt = client;
        CClientDC dc(m_pView);
        m_pView->OnPrepareDC(&dc);
        dc.DPtoLP(&pt, 1);
        int nPage = 0;
        m_pView->ViewPointToPage(&pt, &nPage);
        if (pPage)
            *pPage = nPage;
        return pt;
    }

    // One mouse event at a client point, delivered and handled.
    void Mouse(UINT uMsg, CPoint client)
    {
        CPoint pt = client;
        // InjectMouse takes screen coordinates, while the tests think in client ones.
        m_pView->ClientToScreen(&pt);
        plat::test::InjectMouse(uMsg, pt);
        plat::test::PumpMessages();
    }
    void Click(CPoint client)
    {
        Mouse(WM_LBUTTONDOWN, client);
        Mouse(WM_LBUTTONUP, client);
    }
    void Key(UINT uMsg, int vk)
    {
        ASSERT_TRUE(plat::test::InjectKey(uMsg, vk));
        plat::test::PumpMessages();
    }
    void Wait(DWORD ms)
    {
        // Moving the clock alone handles nothing; the pump after it lets the view act on timers
        // that have come due.
        plat::test::AdvanceTestClock(ms);
        plat::test::PumpMessages();
    }
    int MenuChoice(UINT id)
    {
        // The choice is laid down before the button goes down, because the menu is tracked while
        // the mouse messages are being pumped. It is set back to 0, no choice, afterwards so that
        // it can't answer a later menu.
        plat::test::ChooseMenuItem(id);
        Mouse(WM_RBUTTONDOWN, CPoint(200, 200));
        Mouse(WM_RBUTTONUP, CPoint(200, 200));
        plat::test::ChooseMenuItem(0);
        return m_pView->GetCursorMode();
    }

    // Only the document is owned here. Frame and view are plain pointers because MFC frames and
    // views delete themselves when their windows are destroyed.
    std::unique_ptr<CQuelmoDoc> m_doc;
    CFrameWnd* m_pFrame = nullptr;
    CTestBrowseView* m_pView = nullptr;
};

// ---------------------------------------------------------------------------
// Modes

TEST_F(BrowseTest, SpaceStepsThroughTheModes)
{
    CTestBrowseView* v = MakeView();
    EXPECT_EQ(v->GetCursorMode(), CQoBrowseView::MODE_BROWSE);
    // One full round from browse, mode 1, and back to it. Each step is checked after both key down
    // and key up, so a key that stepped twice would fail.
    const int want[] = {2, 3, 4, 1};
    for (int nMode : want) {
        Key(WM_KEYDOWN, VK_SPACE);
        Key(WM_KEYUP, VK_SPACE);
        EXPECT_EQ(v->GetCursorMode(), nMode);
    }
    v->EnableMouseModes(FALSE);
    Key(WM_KEYDOWN, VK_SPACE);
    EXPECT_EQ(v->GetCursorMode(), CQoBrowseView::MODE_BROWSE);
}

TEST_F(BrowseTest, PopupMenuOfTheModes)
{
    CTestBrowseView* v = MakeView();
    // Menu texts are held in code page 932, so they are turned into UTF-8 to match the literals
    // below; a separator becomes "-".
    auto texts = [](const plat::test::TrackedMenu& m) {
        std::vector<std::string> out;
        for (const auto& item : m.items)
            out.push_back(item.flags & MF_SEPARATOR ? "-" : plat::Cp932ToUtf8(item.text));
        return out;
    };
    // Hand mode: the four modes, the hand checked, the player greyed.
    EXPECT_EQ(MenuChoice(ID_QOBROWSE_HAND), CQoBrowseView::MODE_HAND);
    // The first menu was built while browse was still the mode, so a second one is opened without
    // a choice to see the hand checked. That is why the checks look at menus[1].
    EXPECT_EQ(MenuChoice(0), CQoBrowseView::MODE_HAND);
    auto menus = plat::test::TrackedMenus();
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(texts(menus[1]), (std::vector<std::string>{"ブラウズ", "手のひら", "虫めがね", "プレーヤー"}));
    EXPECT_EQ(menus[1].items[1].flags, MF_CHECKED);
    EXPECT_EQ(menus[1].items[0].flags, 0u);
    EXPECT_EQ(menus[1].items[3].flags, MF_GRAYED);
    EXPECT_EQ(menus[1].flags, TPM_RIGHTBUTTON);
    EXPECT_EQ(menus[1].hWnd, v->m_hWnd);
    // The menu is expected at the point MenuChoice clicks, in screen coordinates.
    CPoint screen(200, 200);
    v->ClientToScreen(&screen);
    EXPECT_EQ(menus[1].pt.x, screen.x);
    EXPECT_EQ(menus[1].pt.y, screen.y);
    // A greyed player cannot be chosen; once the view can play it can.
    EXPECT_EQ(MenuChoice(ID_QOBROWSE_PLAYER), CQoBrowseView::MODE_HAND);
    v->bCanPlay = TRUE;
    EXPECT_EQ(MenuChoice(ID_QOBROWSE_PLAYER), CQoBrowseView::MODE_PLAYER);
    EXPECT_EQ(plat::test::TrackedMenus().back().items[3].flags, 0u);

    // Magnifier mode: a separator and the three zoom commands.
    EXPECT_EQ(MenuChoice(ID_QOBROWSE_MAGNIFIER), CQoBrowseView::MODE_MAGNIFIER);
    // Starts away from 100 so that the zoom command has something to change; the mode must stay
    // the magnifier.
    v->ChangeZoom(150, FALSE);
    EXPECT_EQ(MenuChoice(ID_QOBROWSE_ZOOM100), CQoBrowseView::MODE_MAGNIFIER);
    EXPECT_EQ(v->GetZoom(), 100);
    EXPECT_EQ(texts(plat::test::TrackedMenus().back()),
              (std::vector<std::string>{"ブラウズ", "手のひら", "虫めがね", "プレーヤー", "-", "倍率100%",
                                        "ページ全体を表示", "幅に合わせる"}));
    EXPECT_EQ(plat::test::LiveMenuCount(), 0);

    // Without the mouse modes there is no menu, and the commands change no mode.
    v->EnableMouseModes(FALSE);
    const size_t nMenus = plat::test::TrackedMenus().size();
    Mouse(WM_RBUTTONDOWN, CPoint(200, 200));
    EXPECT_EQ(plat::test::TrackedMenus().size(), nMenus);
    // Sent straight to the view, since no menu can be opened to choose it from.
    v->SendMessage(WM_COMMAND, ID_QOBROWSE_BROWSE, 0);
    EXPECT_EQ(v->GetCursorMode(), CQoBrowseView::MODE_MAGNIFIER);
}

TEST_F(BrowseTest, TheCursorFollowsTheMode)
{
    CTestBrowseView* v = MakeView();
    const HCURSOR hArrow = LoadCursor(nullptr, IDC_ARROW);
    const CPoint onLink = ClientOf(0, kOnText), off = ClientOf(0, kOffObjects);
    Mouse(WM_MOUSEMOVE, onLink);
    EXPECT_EQ(GetCursor(), v->GetModeCursor(3));
    Mouse(WM_MOUSEMOVE, off);
    EXPECT_EQ(GetCursor(), hArrow);

    v->SetCursorMode(CQoBrowseView::MODE_HAND);
    Mouse(WM_MOUSEMOVE, off);
    EXPECT_EQ(GetCursor(), v->GetModeCursor(4));
    Mouse(WM_LBUTTONDOWN, off);
    EXPECT_EQ(GetCursor(), v->GetModeCursor(5));
    Mouse(WM_LBUTTONUP, off);
    EXPECT_EQ(GetCursor(), v->GetModeCursor(4));

    v->SetCursorMode(CQoBrowseView::MODE_MAGNIFIER);
    Mouse(WM_MOUSEMOVE, off);
    EXPECT_EQ(GetCursor(), v->GetModeCursor(6));
    // Ctrl has to change the cursor by itself, with no mouse move in between.
    Key(WM_KEYDOWN, VK_CONTROL);
    EXPECT_EQ(GetCursor(), v->GetModeCursor(7));
    Key(WM_KEYUP, VK_CONTROL);
    EXPECT_EQ(GetCursor(), v->GetModeCursor(6));

    v->SetCursorMode(CQoBrowseView::MODE_PLAYER);
    Mouse(WM_MOUSEMOVE, off);
    EXPECT_EQ(GetCursor(), hArrow); // cannot play
    v->bCanPlay = TRUE;
    Mouse(WM_MOUSEMOVE, off);
    EXPECT_EQ(GetCursor(), v->GetModeCursor(8));
    v->bPlaying = TRUE;
    Mouse(WM_MOUSEMOVE, off);
    EXPECT_EQ(GetCursor(), v->GetModeCursor(9));

    // The cursor indexes run from 0 to 9, so 10 and -1 are the nearest values outside and must
    // give null.
    EXPECT_EQ(v->GetModeCursor(10), nullptr);
    EXPECT_EQ(v->GetModeCursor(-1), nullptr);
    EXPECT_EQ(v->ReservedModeQuery(), 0);
}

TEST_F(BrowseTest, CursorShapes)
{
    CTestBrowseView* v = MakeView();
    // One hot spot for each cursor, in index order. The loop runs to kCursors, so a new cursor
    // needs an entry here too.
    const POINT hotSpots[] = {{0, 0}, {4, 4}, {2, 2}, {6, 0}, {8, 4}, {8, 6}, {8, 8}, {8, 8}, {12, 8}, {12, 8}};
    std::vector<std::vector<BYTE>> planes;
    for (int i = 0; i < CQoBrowseView::kCursors; ++i) {
        SCOPED_TRACE(i);
        plat::CursorShape shape;
        ASSERT_TRUE(plat::GetCursorShape(v->GetModeCursor(i), &shape));
        EXPECT_EQ(shape.hotSpot.x, hotSpots[i].x);
        EXPECT_EQ(shape.hotSpot.y, hotSpots[i].y);
        EXPECT_EQ(shape.size.cx, 32);
        EXPECT_EQ(shape.size.cy, 32);
        // Opaque at the hot spot (except the cross, which has it on its
        // line), with a black outline and a white inside somewhere.
        const auto bit = [](const std::vector<BYTE>& p, int x, int y) { return (p[size_t(y * 4 + x / 8)] >> (7 - x % 8)) & 1; };
        // A clear AND bit means an opaque pixel. Rows of 32 pixels take 4 bytes with the leftmost
        // pixel in the high bit: the hot spot (12, 8) is byte 8 * 4 + 1 = 33, bit 7 - 4 = 3.
        EXPECT_EQ(bit(shape.andPlane, hotSpots[i].x, hotSpots[i].y), 0);
        // Among the opaque pixels a set XOR bit is white and a clear one black; transparent pixels
        // are not counted.
        int nBlack = 0, nWhite = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (!bit(shape.andPlane, x, y))
                    (bit(shape.xorPlane, x, y) ? nWhite : nBlack)++;
        EXPECT_GT(nBlack, 0);
        if (i != 1) {
            EXPECT_GT(nWhite, 0);
        }
        // Both planes are joined, so two cursors count as different when either plane differs.
        std::vector<BYTE> both = shape.andPlane;
        both.insert(both.end(), shape.xorPlane.begin(), shape.xorPlane.end());
        for (const auto& other : planes)
            EXPECT_NE(both, other);
        planes.push_back(both);
    }
    // The cursors go with the window.
    const HCURSOR h = v->GetModeCursor(4);
    m_pFrame->DestroyWindow();
    m_pFrame = nullptr;
    // DestroyCursor fails here because the handle already went with the view's window.
    EXPECT_FALSE(DestroyCursor(h));
}

// ---------------------------------------------------------------------------
// Links

TEST_F(BrowseTest, TheTipShowsAfterAPauseAndGoesOffTheObject)
{
    CTestBrowseView* v = MakeView();
    const CPoint onLink = ClientOf(0, kOnText);
    Mouse(WM_MOUSEMOVE, onLink);
    CEasyTip* pTip = v->GetTip();
    ASSERT_NE(pTip, nullptr);
    // The tip window exists with its text from the first move on the link, but stays hidden until
    // the delay has passed.
    EXPECT_EQ(pTip->GetText(), kTextLink);
    EXPECT_EQ(pTip->GetDlgCtrlID(), int(QOBROWSE_TIP_ID));
    EXPECT_FALSE(pTip->IsWindowVisible());
    Wait(400);
    EXPECT_FALSE(pTip->IsWindowVisible());
    Mouse(WM_MOUSEMOVE, CPoint(onLink.x + 2, onLink.y + 1)); // resting on the same object
    EXPECT_EQ(v->GetTip(), pTip);
    // 400 + 101 = 501 ms since the first move. Had the small move restarted the delay, only 101 ms
    // would have run and the tip would still be hidden.
    Wait(101);
    ASSERT_TRUE(pTip->IsWindowVisible());
    CRect rc;
    pTip->GetWindowRect(&rc);
    v->ScreenToClient(&rc);
    // The tip hangs 24 pixels below the latest mouse position, hence the extra 1 from the small
    // move.
    EXPECT_EQ(rc.top, onLink.y + 1 + 24);
    EXPECT_GT(rc.Width(), 6);
    // The tip's paint: light yellow inside a black frame.
    plat::test::PumpMessages();
    auto surface = plat::GetWindowSurface(pTip->m_hWnd);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->Pixel(0, 0) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(surface->Pixel(1, surface->height - 2) & 0xFFFFFF, 0xFFFFE0u);

    // Off the object's rectangle the tip goes at once.
    Mouse(WM_MOUSEMOVE, ClientOf(0, POINT{405, 70}));
    EXPECT_EQ(v->GetTip(), nullptr);
    // Makes sure no timer left running brings the tip back.
    Wait(1000);
    EXPECT_EQ(v->GetTip(), nullptr);
    // Destroying the view with a tip up leaves nothing behind.
    Mouse(WM_MOUSEMOVE, onLink);
    EXPECT_NE(v->GetTip(), nullptr);
}

TEST_F(BrowseTest, AClickOnALinkOpensIt)
{
    CTestBrowseView* v = MakeView();
    const CPoint onLink = ClientOf(0, kOnText);
    Click(onLink);
    EXPECT_EQ(plat::test::ShellOpens(), std::vector<std::string>{kTextLink});
    EXPECT_TRUE(plat::test::MessageBoxes().empty());
    // Released after leaving the link: nothing opens.
    Mouse(WM_LBUTTONDOWN, onLink);
    // The press only arms the link; the opening waits for the release. Moving off disarms it, so
    // the release that follows has nothing to open.
    EXPECT_TRUE(v->IsLinkPressed());
    Mouse(WM_MOUSEMOVE, ClientOf(0, kOffObjects));
    EXPECT_FALSE(v->IsLinkPressed());
    Mouse(WM_LBUTTONUP, ClientOf(0, kOffObjects));
    // A press off any link opens nothing either; nor does another mode.
    Click(ClientOf(0, kOffObjects));
    v->SetCursorMode(CQoBrowseView::MODE_HAND);
    Click(onLink);
    EXPECT_EQ(plat::test::ShellOpens().size(), 1u);
}

TEST_F(BrowseTest, OnlyWebAddressesReachTheBrowser)
{
    struct Case {
        const char* link;
        bool bOpened;
    };
    // Mail, local paths, file addresses and command text are refused, and so is a web address with
    // a space in it.
    const Case cases[] = {
        {"mailto:composer@example.com", false},
        {"C:\\scores\\next.qdf", false},
        {"file:///etc/passwd", false},
        {"$(rm -rf ~)", false},
        {"https://example.com/a b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // The previous round's window has to go before MakeView replaces the document it shows.
        if (m_pFrame)
            m_pFrame->DestroyWindow();
        plat::test::ClearMessageBoxes();
        MakeView([&](CQuelmoHeader&, CQuelmoTune& t) { quelmo::testing::SetLink(*t.m_arPages[0]->m_arTexts[0], c.link); });
        // The list of opens keeps growing across rounds, so only the increase is compared; the
        // message boxes are cleared each time instead.
        const size_t nOpened = plat::test::ShellOpens().size();
        Click(ClientOf(0, kOnText));
        const auto opened = plat::test::ShellOpens();
        ASSERT_EQ(opened.size(), nOpened + (c.bOpened ? 1 : 0));
        if (c.bOpened) {
            EXPECT_EQ(opened.back(), c.link);
        }
        const auto boxes = plat::test::MessageBoxes();
        // A refused link is dropped silently, without a message.
        EXPECT_TRUE(boxes.empty());
    }
    // A web address whose browser cannot be started gives the message.
    if (m_pFrame)
        m_pFrame->DestroyWindow();
    plat::test::ClearMessageBoxes();
    MakeView([&](CQuelmoHeader&, CQuelmoTune& t) { quelmo::testing::SetLink(*t.m_arPages[0]->m_arTexts[0], "https://example.com/next"); });
    // Names a program that does not exist, so the address is accepted but starting the browser
    // fails.
    plat::test::SetShellOpener(plat::test::TempPath("no-such-opener").c_str());
    Click(ClientOf(0, kOnText));
    const auto boxes = plat::test::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(plat::Cp932ToUtf8(boxes[0].text), "Webブラウザが起動できませんでした");
    // The low four bits of the flags hold the button set; the mask leaves out the icon.
    EXPECT_EQ(boxes[0].flags & 0xF, UINT(MB_OK));
}

TEST_F(BrowseTest, AnEmptyLinkIsNoLink)
{
    CTestBrowseView* v = MakeView([](CQuelmoHeader&, CQuelmoTune& t) {
        quelmo::testing::SetLink(*t.m_arPages[0]->m_arTexts[0], nullptr);
    });
    Mouse(WM_MOUSEMOVE, ClientOf(0, kOnText));
    EXPECT_EQ(v->GetTip(), nullptr);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));
    Click(ClientOf(0, kOnText));
    EXPECT_TRUE(plat::test::ShellOpens().empty());
    EXPECT_TRUE(plat::test::MessageBoxes().empty());
}

// ---------------------------------------------------------------------------
// Hand, player

TEST_F(BrowseTest, TheHandDragsTheScore)
{
    CTestBrowseView* v = MakeView();
    v->ChangeZoom(200, FALSE);
    v->ScrollToDevicePosition(100, 100, FALSE);
    plat::test::PumpMessages();
    v->SetCursorMode(CQoBrowseView::MODE_HAND);
    // Read back rather than taken as (100, 100), as the view may limit the position it was asked
    // for.
    const CPoint start = v->GetDeviceScrollPosition();
    Mouse(WM_LBUTTONDOWN, CPoint(300, 300));
    EXPECT_TRUE(v->IsHandDragging());
    Mouse(WM_MOUSEMOVE, CPoint(250, 260));
    EXPECT_EQ(v->GetDeviceScrollPosition(), CPoint(start.x + 50, start.y + 40));
    Mouse(WM_MOUSEMOVE, CPoint(260, 290));
    // The offset counts from the press at (300, 300), not from the last move: 300 - 260 = 40 and
    // 300 - 290 = 10.
    EXPECT_EQ(v->GetDeviceScrollPosition(), CPoint(start.x + 40, start.y + 10));
    Mouse(WM_LBUTTONUP, CPoint(260, 290));
    EXPECT_FALSE(v->IsHandDragging());
    // Moving without the button drags nothing.
    Mouse(WM_MOUSEMOVE, CPoint(100, 100));
    EXPECT_EQ(v->GetDeviceScrollPosition(), CPoint(start.x + 40, start.y + 10));
}

TEST_F(BrowseTest, PlayerClicksPlayFromThePoint)
{
    CTestBrowseView* v = MakeView();
    Click(CPoint(120, 130));
    EXPECT_TRUE(v->plays.empty());
    v->SetCursorMode(CQoBrowseView::MODE_PLAYER);
    Click(CPoint(120, 130));
    Mouse(WM_LBUTTONDBLCLK, CPoint(121, 131));
    EXPECT_EQ(v->plays, (std::vector<CPoint>{CPoint(120, 130), CPoint(121, 131)}));
    // The mode is still the player here, so it is the switched-off mouse modes that stop the
    // click.
    v->EnableMouseModes(FALSE);
    Click(CPoint(120, 130));
    EXPECT_EQ(v->plays.size(), 2u);
}

// ---------------------------------------------------------------------------
// Magnifier

TEST_F(BrowseTest, MagnifierClicksStepTheZoom)
{
    CTestBrowseView* v = MakeView();
    v->SetCursorMode(CQoBrowseView::MODE_MAGNIFIER);
    struct Case {
        int nFrom;
        bool bCtrl;
        int nTo;
    };
    // A click steps by 25 within 25 to 500: 490 + 25 = 515 is held at 500, and with Ctrl 40 - 25 =
    // 15 is held at 25.
    const Case cases[] = {{100, false, 125}, {490, false, 500}, {500, false, 500},
                          {100, true, 75},   {40, true, 25},    {30, true, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nFrom << (c.bCtrl ? " with Ctrl" : ""));
        v->ChangeZoom(c.nFrom, FALSE);
        plat::test::SetKeyState(VK_CONTROL, c.bCtrl);
        Click(CPoint(300, 200));
        plat::test::SetKeyState(VK_CONTROL, false);
        EXPECT_EQ(v->GetZoom(), c.nTo);
    }
    // The point under the cursor stays where it is.
    v->ChangeZoom(100, FALSE);
    v->ScrollToDevicePosition(0, 0, FALSE);
    const CPoint at(250, 150);
    int nPage = -1;
    // Zooming alone would move the page under the cursor: 250 pixels from the scroll origin is 500
    // dots at zoom 100 but 400 at 125. The click therefore has to scroll as well; the tolerance of
    // 3 dots covers rounding.
    const POINT before = PageOf(at, &nPage);
    Click(at);
    EXPECT_EQ(v->GetZoom(), 125);
    int nPageAfter = -1;
    const POINT after = PageOf(at, &nPageAfter);
    EXPECT_EQ(nPageAfter, nPage);
    EXPECT_NEAR(after.x, before.x, 3);
    EXPECT_NEAR(after.y, before.y, 3);
}

TEST_F(BrowseTest, AThinBandIsAClick)
{
    // 2 device pixels are 4 dots at zoom 100 and 144 dots per inch.
    CTestBrowseView* v = MakeView();
    v->SetCursorMode(CQoBrowseView::MODE_MAGNIFIER);
    Mouse(WM_LBUTTONDOWN, CPoint(100, 100));
    EXPECT_TRUE(v->IsMagnifierBandActive());
    // 2 pixels wide but 100 high: one thin side is enough to make the band a click.
    Mouse(WM_MOUSEMOVE, CPoint(102, 200));
    Mouse(WM_LBUTTONUP, CPoint(102, 200));
    EXPECT_FALSE(v->IsMagnifierBandActive());
    EXPECT_EQ(v->GetZoom(), 125);
    // A double click's band counts as a click too.
    Mouse(WM_LBUTTONDBLCLK, CPoint(100, 100));
    Mouse(WM_LBUTTONUP, CPoint(100, 100));
    EXPECT_EQ(v->GetZoom(), 150);
}

TEST_F(BrowseTest, ABandIsDrawnInXorAndZoomedInto)
{
    CTestBrowseView* v = MakeView();
    v->SetCursorMode(CQoBrowseView::MODE_MAGNIFIER);
    plat::test::PumpMessages();
    auto surface = plat::GetWindowSurface(v->m_hWnd);
    ASSERT_TRUE(surface);
    // Taken before the press, so that the erased band can be compared with the untouched picture.
    const DWORD before150 = surface->Pixel(150, 150), before130 = surface->Pixel(150, 130);
    Mouse(WM_LBUTTONDOWN, CPoint(100, 100));
    EXPECT_EQ(GetCapture(), v->m_hWnd);
    Mouse(WM_MOUSEMOVE, CPoint(200, 150));
    EXPECT_NE(surface->Pixel(150, 150), before150); // the bottom edge
    // The bottom edge moves from y = 150 to y = 130. Drawing the old band a second time in XOR
    // must restore its pixels exactly.
    Mouse(WM_MOUSEMOVE, CPoint(300, 130));
    EXPECT_EQ(surface->Pixel(150, 150), before150); // erased
    EXPECT_NE(surface->Pixel(150, 130), before130);

    // 200 x 30 pixels: the width decides, and the band's corner comes to the
    // window's corner.
    const POINT corner = PageOf(CPoint(100, 100));
    Mouse(WM_LBUTTONUP, CPoint(300, 130));
    EXPECT_EQ(GetCapture(), nullptr);
    CRect rcClient;
    v->GetClientRect(&rcClient);
    // The zoom was 100, so a client 700 pixels wide would give 700 * 100 / 200 = 350. The 30 pixel
    // height would allow far more, and the smaller zoom wins.
    EXPECT_EQ(v->GetZoom(), rcClient.Width() * 100 / 200);
    const POINT now = PageOf(CPoint(0, 0));
    EXPECT_NEAR(now.x, corner.x, 2);
    EXPECT_NEAR(now.y, corner.y, 2);
}

TEST_F(BrowseTest, FittingThePage)
{
    CTestBrowseView* v = MakeView();
    v->SetCursorMode(CQoBrowseView::MODE_MAGNIFIER);
    // Pages are measured in dots, 144 to the inch, and zoom 100 shows one pixel per point, 72 to
    // the inch. A page 1000 dots wide is 500 points and fits 700 pixels at zoom 140.
    const int nPointsWide = v->GetPageWidth() * 72 / 144, nPointsHigh = v->GetPageHeight() * 72 / 144;
    v->SendMessage(WM_COMMAND, ID_QOBROWSE_FITWIDTH, 0);
    CRect rc;
    v->GetClientRect(&rc);
    EXPECT_EQ(v->GetZoom(), rc.Width() * 100 / nPointsWide);
    EXPECT_EQ(v->GetDeviceScrollPosition().y, 0);
    v->SendMessage(WM_COMMAND, ID_QOBROWSE_FITPAGE, 0);
    // Read again because scroll bars can come or go with the zoom and change the client area.
    v->GetClientRect(&rc);
    EXPECT_EQ(v->GetZoom(), rc.Height() * 100 / nPointsHigh);
    // The page under the cursor: the second one, scrolled to its top.
    v->ChangeZoom(50, FALSE);
    v->ScrollToDevicePosition(0, 0, FALSE);
    const CPoint onPage1 = ClientOf(1, POINT{300, 300});
    CPoint screen = onPage1;
    v->ClientToScreen(&screen);
    // The command carries no point, so the view looks up the cursor's position to pick the page.
    SetCursorPos(screen.x, screen.y);
    v->SendMessage(WM_COMMAND, ID_QOBROWSE_FITPAGE, 0);
    // Within the rounding of points to pixels.
    int nPage = -1;
    const POINT top = PageOf(CPoint(rc.Width() / 2, 0), &nPage);
    // Page index and offset are joined into one distance from the start of the score, so a top
    // edge landing 2 dots before the page boundary, still on page 0, passes just like one 2 dots
    // after it.
    EXPECT_NEAR(nPage * v->GetPageHeight() + top.y, v->GetPageHeight(), 4);
}

// ---------------------------------------------------------------------------
// The parts on their own

TEST(IrdelDrag, PointsAndRectanglesFollowTheDrag)
{
    CIrdelDrag drag;
    const RECT rc{10, 10, 30, 20};
    drag.BeginDrag(5, 5, &rc, nullptr, FALSE);
    EXPECT_TRUE(drag.IsDragging());
    drag.DragTo(8, 9);
    // The mouse went from (5, 5) to (8, 9), so the rectangle moves by (3, 4).
    EXPECT_EQ(drag.GetCurrentRect(), CRect(13, 14, 33, 24)); // moved whole
    drag.MoveTo(10, 9);
    // The last rectangle is the one before this move. The current one is again worked out from the
    // start of the drag: (10, 9) - (5, 5) = (5, 4), giving 15 and 14.
    EXPECT_EQ(drag.GetLastRect(), CRect(13, 14, 33, 24));
    EXPECT_EQ(drag.GetCurrentRect(), CRect(15, 14, 35, 24));
    POINT end;
    drag.EndDrag(&end);
    EXPECT_EQ(CPoint(end), CPoint(10, 9));
    EXPECT_FALSE(drag.IsDragging());
    EXPECT_FALSE(drag.HasMovedAway()); // nothing marked it moved

    CIrdelEditSelect band;
    band.BeginDrag(5, 5, &rc, nullptr, FALSE);
    band.DragTo(8, 9);
    EXPECT_EQ(band.GetCurrentRect(), CRect(10, 10, 33, 24)); // grown from its corner
    band.DragTo(2, 3);
    // Only the right and bottom edges follow, by (-3, -2) from the starting rectangle and not from
    // the previous one: 30 - 3 = 27, 20 - 2 = 18.
    EXPECT_EQ(band.GetCurrentRect(), CRect(10, 10, 27, 18));
}

TEST(IrdelDrag, CaptureAndCursorClip)
{
    CFrameWnd* pFrame = new CFrameWnd;
    ASSERT_TRUE(pFrame->Create(nullptr, "frame", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 200, 200)));
    CIrdelDrag drag;
    drag.BeginDrag(0, 0, nullptr, pFrame, TRUE);
    EXPECT_EQ(GetCapture(), pFrame->m_hWnd);
    const RECT clip{10, 10, 50, 50};
    // Placed outside the clip rectangle first, so that clipping has to pull the cursor in.
    SetCursorPos(100, 100);
    drag.ClipCursorTo(&clip);
    POINT pt;
    GetCursorPos(&pt);
    EXPECT_TRUE(CRect(clip).PtInRect(pt));
    // A null end point is allowed. Ending the drag gives back both the capture and the cursor
    // clip.
    drag.EndDrag(nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    RECT now;
    GetClipCursor(&now);
    EXPECT_GT(now.right - now.left, 50); // the whole screen again
    pFrame->DestroyWindow();
}

TEST(EasyTip, SizeAndPlace)
{
    CFrameWnd* pFrame = new CFrameWnd;
    ASSERT_TRUE(pFrame->Create(nullptr, "frame", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 300, 200)));
    CEasyTip tip;
    ASSERT_TRUE(tip.Create(pFrame, 2200));
    EXPECT_FALSE(tip.IsWindowVisible());
    tip.SetText("https://example.com/");
    CSize extent;
    {
        CClientDC dc(&tip);
        LOGFONT lf{};
        // A negative height asks for the character height without internal leading. Size and face
        // have to match the tip's own font, or the measured extent would not compare.
        lf.lfHeight = -12;
        std::strcpy(lf.lfFaceName, AnsiText("ＭＳ ゴシック"));
        CFont font;
        font.CreateFontIndirect(&lf);
        CFont* pOld = dc.SelectObject(&font);
        extent = dc.GetTextExtent("https://example.com/", 20);
        // The font must be out of the DC before it is deleted at the end of the block.
        dc.SelectObject(pOld);
    }
    CRect rc;
    tip.GetClientRect(&rc);
    // The window is the text's extent plus 6 pixels in each direction, already sized by SetText
    // while still hidden.
    EXPECT_EQ(rc.Width(), extent.cx + 6);
    EXPECT_EQ(rc.Height(), extent.cy + 6);
    // Clamped into the parent's width, never left of 0.
    tip.MoveTip(290, 40, TRUE);
    CRect rcWindow;
    tip.GetWindowRect(&rcWindow);
    pFrame->ScreenToClient(&rcWindow);
    EXPECT_EQ(rcWindow.right, 300);
    EXPECT_EQ(rcWindow.top, 40);
    // With FALSE there is no clamping, so the tip keeps its left edge at 290 and runs past the
    // parent's right side.
    tip.MoveTip(290, 40, FALSE);
    tip.GetWindowRect(&rcWindow);
    pFrame->ScreenToClient(&rcWindow);
    EXPECT_EQ(rcWindow.left, 290);
    // Wider than the 300 pixel parent, so lining up the right edges would put the left one below
    // 0; it is held at 0 and the text overhangs on the right.
    tip.SetText(std::string(400, 'W').c_str());
    tip.MoveTip(100, 0, TRUE);
    tip.GetWindowRect(&rcWindow);
    pFrame->ScreenToClient(&rcWindow);
    EXPECT_EQ(rcWindow.left, 0);
    // The tip lives on the stack and is a child of the frame, so its window is closed first.
    tip.DestroyWindow();
    pFrame->DestroyWindow();
}

} // namespace
