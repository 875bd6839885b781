// The play view in a headless frame over a playback document that plays
// through the capture MIDI back-end on the test clock: notices move the
// marker and the highlighted notes, the view follows the music, stop and
// rewind clear the marks; the notice modes, the message pump, the queries,
// playing from a point and the PC-keyboard piano.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "capture_midi.h"
#include "display/font/install.h"
#include "display/nimbfonts.h"
#include "midimgr/vmi.h"
#include "plat/dc.h"
#include "plat/frame.h"
#include "plat/input.h"
#include "plat/mmsystem.h"
#include "plat/time.h"
#include "plat/window.h"
#include "playback/qo_playdoc.h"
#include "playback/qo_playview.h"

namespace {

constexpr int kQuarter = 4;
constexpr int kWidth = 480;
constexpr int kSystemStep = 600;

// One page with one system per measure group: nSystems systems of nParts
// parts with nMeasures 4/4 measures each, numbered from 1 in score order;
// each measure holds C D E F in quarters.
struct ViewDoc : CQoPlayDoc {
    ViewDoc(int nSystems, int nParts, int nMeasures)
    {
        CreatePages(1);
        CreateSystems(0, nSystems);
        int nNumber = 1;
        for (int s = 0; s < nSystems; ++s) {
            SetSystemRect(0, s, RECT{100, 100 + kSystemStep * s, 100 + 100 + kWidth * nMeasures, 100 + kSystemStep * s + 200 * nParts});
            CreateParts(0, s, nParts);
            for (int t = 0; t < nParts; ++t) {
                SetPartRect(0, s, t, RECT{0, 200 * t, GetPartStaffLeft(0, s, t) + kWidth * nMeasures, 200 * t + 150});
                SetPartChannel(0, s, t, BYTE(t));
                CreateMeasures(0, s, t, nMeasures);
                for (int m = 0; m < nMeasures; ++m) {
                    SetMeasureNumber(0, s, t, m, WORD(nNumber + m));
                    SetMeasureX(0, s, t, m, SHORT(kWidth * m));
                    for (int k = 0; k < 4; ++k)
                        Note(s, t, m, 96 * k, k - 2 + 7 * t, 40 + 100 * k);
                }
            }
            nNumber += nMeasures;
        }
        SetScoreChanged(TRUE);
    }
    void Note(int s, int t, int m, int nStart, int nStep, int x)
    {
        const int i = GetSymbolCount(0, s, t, m);
        InsertSymbol(0, s, t, m, i);
        SetSymbolKind(0, s, t, m, i, WORD(kQuarter));
        SetSymbolOption(0, s, t, m, i, 0, BYTE(FindFreeSymbolId(0, s, t, m)));
        SetSymbolOption(0, s, t, m, i, 1, BYTE(nStep));
        SetSymbolPosition(0, s, t, m, i, 0, x, 0);
        SetSymbolTime(0, s, t, m, i, 0, WORD(nStart));
        SetSymbolTime(0, s, t, m, i, 1, WORD(nStart + 96));
    }
};

// One symbol drawn: page, system, part, measure, index and the engine colour.
struct Drawn {
    int p, s, t, m, i;
    COLORREF color;
    bool operator==(const Drawn&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Drawn& d)
{
    return os << "{" << d.p << " " << d.s << " " << d.t << " " << d.m << " " << d.i << " " << std::hex << d.color
              << std::dec << "}";
}

// A play view that records the symbols it is asked to draw (in their
// colours) and its scrolls.
class CTestPlayView : public CQoPlayView {
public:
    BOOL DrawSymbol(CDC* pDC, int nPage, int nSystem, int nPart, int nMeasure, int nIndex, CBeamData* pBeam) override
    {
        drawn.push_back({nPage, nSystem, nPart, nMeasure, nIndex, m_pDrawSwitcher->GetColor()});
        return !drawSymbols || CQoPlayView::DrawSymbol(pDC, nPage, nSystem, nPart, nMeasure, nIndex, pBeam);
    }
    // The symbols drawn in the highlight colour, and in their own outside
    // a paint.
    std::vector<Drawn> In(COLORREF cr) const
    {
        std::vector<Drawn> v;
        for (const Drawn& d : drawn)
            if (d.color == cr)
                v.push_back(d);
        return v;
    }
    using CQoPlayView::PumpPendingMessage;
    std::vector<Drawn> drawn;
    // The symbols are painted for real (else only recorded).
    bool drawSymbols = false;
};

class PlayViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(qo::test::LoadCaptureMidiManager());
        disp::ReleaseNimbFonts();
        ASSERT_TRUE(disp::InstallNimbFont());
        ASSERT_TRUE(InitDrawNimb(nullptr));
    }
    void TearDown() override
    {
        if (m_pFrame)
            m_pFrame->DestroyWindow();
        plat::test::PumpMessages();
        m_doc.reset();
        disp::ReleaseNimbFonts();
        qo::test::UnloadCaptureMidiManager();
    }

    CTestPlayView* MakeView(int nSystems = 1, int nParts = 1, int nMeasures = 2, int cx = 900, int cy = 700)
    {
        m_doc = std::make_unique<ViewDoc>(nSystems, nParts, nMeasures);
        EXPECT_TRUE(m_doc->ConnectOutDevice(0, TRUE));
        m_pFrame = new CFrameWnd;
        EXPECT_TRUE(m_pFrame->Create(nullptr, "frame", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, cx, cy)));
        auto* pView = new CTestPlayView;
        CCreateContext context;
        context.m_pCurrentDoc = m_doc.get();
        EXPECT_TRUE(pView->Create(nullptr, "score", WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, CRect(0, 0, cx, cy),
                                  m_pFrame, AFX_IDW_PANE_FIRST, &context));
        m_pFrame->SetActiveView(pView);
        m_pFrame->RecalcLayout();
        pView->OnInitialUpdate();
        pView->SetFocus();
        plat::test::PumpMessages();
        m_pView = pView;
        return pView;
    }
    static void Run(DWORD ms) { qo::test::RunMidiClock(ms); }
    // The clock runs, the notices wait in the queue.
    static void RunUnpumped(DWORD ms)
    {
        for (DWORD t = 0; t < ms; t += 5)
            plat::test::AdvanceClockWithTimers(5);
    }
    // A window pixel (0xRRGGBB) at a point of the view's logical space.
    DWORD PixelAt(POINT pt)
    {
        CClientDC dc(m_pView);
        m_pView->OnPrepareDC(&dc);
        dc.LPtoDP(&pt, 1);
        return plat::GetWindowSurface(*m_pView)->Pixel(pt.x, pt.y) & 0xFFFFFF;
    }
    // Red pixels of the window within a measure of system 0, part 0.
    int RedPixelsIn(int m)
    {
        CRect rc;
        m_doc->GetMeasureRect(&rc, 0, 0, 0, m);
        m_pView->PageRectToView(0, &rc);
        {
            CClientDC dc(m_pView);
            m_pView->OnPrepareDC(&dc);
            dc.LPtoDP(&rc);
        }
        rc.NormalizeRect();
        auto surface = plat::GetWindowSurface(*m_pView);
        rc.IntersectRect(&rc, CRect(0, 0, surface->width, surface->height));
        int n = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) {
                const DWORD px = surface->Pixel(x, y);
                n += ((px >> 16) & 0xFF) > 0xC0 && ((px >> 8) & 0xFF) < 0x60 && (px & 0xFF) < 0x60;
            }
        return n;
    }
    CRect SystemMeasureRect(int s, int m)
    {
        CRect rc;
        EXPECT_TRUE(m_pView->GetSystemMeasureRect(0, s, m, &rc));
        return rc;
    }
    std::vector<DWORD> NoteMessages()
    {
        std::vector<DWORD> v;
        for (const auto& e : plat::test::CaptureEvents(0))
            if (e.kind == plat::test::CaptureEvent::shortMsg && (e.msg & 0xE0) == 0x80)
                v.push_back(e.msg);
        return v;
    }

    std::unique_ptr<ViewDoc> m_doc;
    CFrameWnd* m_pFrame = nullptr;
    CTestPlayView* m_pView = nullptr;
};

constexpr COLORREF kRed = CQoPlayView::kHighlightColor;

TEST_F(PlayViewTest, PlayingMovesTheMarkerAndHighlightsTheNotes)
{
    CTestPlayView* pView = MakeView();
    EXPECT_TRUE(pView->CanPlay());
    EXPECT_EQ(pView->GetPlayMeasure(), 0);
    const CRect rcMarker0 = pView->GetMarkerRectNow();
    const CRect rc0 = SystemMeasureRect(0, 0);
    EXPECT_EQ(rcMarker0, CRect(rc0.left - 4, rc0.top, rc0.left + 4, rc0.bottom));
    // The marker is painted: cyan along its dashed middle.
    EXPECT_EQ(PixelAt({rcMarker0.CenterPoint().x, rcMarker0.top + 10}), 0x00FFFFu);

    pView->drawn.clear();
    pView->StartPlay();
    EXPECT_TRUE(pView->IsPlaying());
    EXPECT_EQ(pView->GetNoticeObject(), m_doc->GetMainObject());
    Run(1100);
    // Three notes sounded: each lit when it starts and put back at its end.
    const std::vector<Drawn> lit = pView->In(kRed);
    EXPECT_EQ(lit, (std::vector<Drawn>{{0, 0, 0, 0, 0, kRed}, {0, 0, 0, 0, 1, kRed}, {0, 0, 0, 0, 2, kRed}}));
    const std::vector<Drawn> unlit = pView->In(0);
    ASSERT_GE(unlit.size(), 2u);
    EXPECT_EQ(unlit[0], (Drawn{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(pView->GetLastNote(0).nSymbol, 2);
    EXPECT_EQ(pView->GetLastNote(0).pObj, m_doc->GetMainObject());

    // The second measure moves the marker, and its pixels with it.
    Run(1200);
    EXPECT_EQ(pView->GetPlayMeasure(), 1);
    const CRect rc1 = SystemMeasureRect(0, 1);
    EXPECT_EQ(pView->GetMarkerRectNow(), CRect(rc1.left - 4, rc1.top, rc1.left + 4, rc1.bottom));
    EXPECT_EQ(PixelAt({rc1.left, rc1.top + 10}), 0x00FFFFu);
    EXPECT_NE(PixelAt({rcMarker0.CenterPoint().x, rcMarker0.top + 10}), 0x00FFFFu);
    EXPECT_EQ(pView->In(kRed).back(), (Drawn{0, 0, 0, 1, 0, kRed}));
}

TEST_F(PlayViewTest, APlayedNoteIsPaintedInTheHighlightColourUntilTheMarksClear)
{
    CTestPlayView* pView = MakeView();
    pView->drawSymbols = true;
    pView->InvalidateAll(TRUE, FALSE);
    pView->UpdateWindow();
    EXPECT_EQ(RedPixelsIn(0), 0);
    pView->StartPlay();
    Run(100);
    const int nLit = RedPixelsIn(0);
    EXPECT_GT(nLit, 20) << "the first note head";
    EXPECT_EQ(RedPixelsIn(1), 0);
    // Its end puts it back; the second note is lit.
    Run(500);
    EXPECT_GT(RedPixelsIn(0), 0);
    pView->StopPlay();
    EXPECT_EQ(RedPixelsIn(0), 0) << "stop repaints the measure in its colours";
}

TEST_F(PlayViewTest, StopAndRewindClearTheMarks)
{
    CTestPlayView* pView = MakeView();
    pView->SetPlayDisplayMode(-1, int(pView->GetDisplayFlags() | QPV_MEASURERECT));
    const CRect rc0 = SystemMeasureRect(0, 0);
    const POINT onEdge{rc0.left + 30, rc0.top};
    const DWORD before = PixelAt(onEdge);
    pView->StartPlay();
    Run(600);
    // The XOR rectangle lies around the measure.
    EXPECT_EQ(pView->GetMeasureHighlight(), rc0);
    EXPECT_EQ(PixelAt(onEdge), before ^ 0xBFBFBFu);
    ASSERT_GE(pView->GetLastNote(0).nPage, 0);

    pView->drawn.clear();
    pView->StopPlay();
    EXPECT_FALSE(pView->IsPlaying());
    EXPECT_EQ(pView->GetNoticeObject(), nullptr);
    EXPECT_TRUE(pView->GetMeasureHighlight().IsRectEmpty());
    EXPECT_EQ(PixelAt(onEdge), before);
    EXPECT_EQ(pView->GetLastNote(0).nPage, -1);
    EXPECT_EQ(pView->GetLastNote(0).pObj, m_doc->GetMainObject()) << "the object stays";
    // The highlighted measure was painted again in the symbols' colours.
    EXPECT_FALSE(pView->drawn.empty());
    EXPECT_TRUE(pView->In(kRed).empty());
    EXPECT_EQ(pView->GetCatchUpCount(), 16);

    // Play on into the second measure, then rewind: back to the first.
    pView->StartPlay();
    Run(1600);
    EXPECT_EQ(pView->GetPlayMeasure(), 1);
    pView->RewindPlay(FALSE);
    EXPECT_EQ(pView->GetPlayMeasure(), 0);
    EXPECT_EQ(pView->GetMarkerRectNow().left, rc0.left - 4);
    EXPECT_EQ(pView->GetLastNote(0).nPage, -1);
    EXPECT_EQ(pView->GetFollowedPage(), -1);
    int nFirst = 0, nLast = 0;
    m_doc->GetPlayRange(nFirst, nLast);
    EXPECT_EQ(nFirst, 0);
    EXPECT_EQ(nLast, -1);
}

// Relocation plays from the measure's place in the score, whatever the
// numbering: a pickup numbered 0, numbers from 1, numbers from 5.
TEST_F(PlayViewTest, RelocationUsesPlacesNotNumbers)
{
    for (int nFirstNumber : {0, 1, 5}) {
        SCOPED_TRACE(nFirstNumber);
        CTestPlayView* pView = MakeView(1, 1, 3);
        for (int m = 0; m < 3; ++m)
            m_doc->SetMeasureNumber(0, 0, 0, m, WORD(nFirstNumber + m));
        pView->SetPlayPosition(0, 0, 2, TRUE);
        pView->NotifyViews(QVN_RELOCATE, 0, 0, FALSE);
        int nFirst = -1, nLast = 0;
        m_doc->GetPlayRange(nFirst, nLast);
        EXPECT_EQ(pView->GetPlayMeasure(), 2);
        EXPECT_EQ(nFirst, 2);
        EXPECT_EQ(m_doc->GetStartMeasure(), 2);
        pView->RewindPlay(FALSE);
        EXPECT_EQ(pView->GetPlayMeasure(), 0) << "rewinding goes to the first measure";
        m_doc->GetPlayRange(nFirst, nLast);
        EXPECT_EQ(nFirst, 0);
        EXPECT_EQ(m_doc->GetStartMeasure(), 0);
        m_pFrame->DestroyWindow();
        m_pFrame = nullptr;
        plat::test::PumpMessages();
    }
}

TEST_F(PlayViewTest, TheViewFollowsTheMusicDownThePage)
{
    // Three systems of one measure; the window shows only the first.
    CTestPlayView* pView = MakeView(3, 1, 1, 700, 400);
    pView->SetPlayDisplayMode(-1, int(QPV_FOLLOWMEASURE | QPV_MARKER));
    const LONG top0 = pView->GetDeviceScrollPosition().y;
    pView->StartPlay();
    Run(1000);
    EXPECT_EQ(pView->GetDeviceScrollPosition().y, top0) << "the first system is in sight";
    Run(2000);
    EXPECT_EQ(pView->GetPlaySystem(), 1);
    EXPECT_EQ(pView->GetFollowedSystem(), 1);
    EXPECT_GT(pView->GetDeviceScrollPosition().y, top0);
    CRect rcClient;
    pView->GetClientRect(&rcClient);
    CRect rc = SystemMeasureRect(1, 0);
    {
        CClientDC dc(pView);
        pView->OnPrepareDC(&dc);
        dc.LPtoDP(&rc);
    }
    EXPECT_TRUE(rcClient.PtInRect(rc.TopLeft())) << "the measure played is in the window";
}

TEST_F(PlayViewTest, MeasureStartsScrollUnlessEmptyAndTheNextSystemComesEarly)
{
    CTestPlayView* pView = MakeView(3, 1, 1, 700, 400);
    pView->StartPlay();
    pView->StopPlay();
    // OnPlayPacket wants a followed object.
    pView->StartPlay();
    const LONG top0 = pView->GetDeviceScrollPosition().y;
    tagPLAY_LOCATION empty{3, 0, 0, {0, 2, 0, 0, 0}};
    pView->OnPlayPacket(m_doc->GetMainObject(), &empty, nullptr, 0);
    EXPECT_EQ(pView->GetPlaySystem(), 2) << "the position moves";
    EXPECT_EQ(pView->GetDeviceScrollPosition().y, top0) << "an empty measure does not scroll";

    // Measure starts 2000 ms apart: the next system is followed 800 ms
    // before its first measure sounds.
    tagPLAY_LOCATION start{3, 0, 0, {0, 0, 0, 10, 10}};
    pView->OnPlayPacket(m_doc->GetMainObject(), &start, nullptr, 0);
    plat::test::AdvanceTestClock(2000);
    pView->OnPlayPacket(m_doc->GetMainObject(), &start, nullptr, 0);
    CRect rcSystem;
    m_doc->GetSystemRect(&rcSystem, 0, 2);
    tagPLAY_LOCATION next{2, 0, 0, {0, rcSystem.left + 200, rcSystem.top + 10, rcSystem.left + 300, rcSystem.top + 50}};
    pView->OnPlayPacket(m_doc->GetMainObject(), &next, nullptr, 0);
    const LONG top1 = pView->GetDeviceScrollPosition().y;
    plat::test::AdvanceClockWithTimers(1100);
    plat::test::PumpMessages();
    EXPECT_EQ(pView->GetDeviceScrollPosition().y, top1) << "not yet";
    plat::test::AdvanceClockWithTimers(200);
    plat::test::PumpMessages();
    EXPECT_EQ(pView->GetFollowedSystem(), 2);
    EXPECT_GT(pView->GetDeviceScrollPosition().y, top1);
    pView->StopPlay();
}

TEST_F(PlayViewTest, DisplayFlagsZeroDrawNothingButThePositionMoves)
{
    CTestPlayView* pView = MakeView();
    pView->SetPlayDisplayMode(-1, 0);
    EXPECT_EQ(pView->SetPlayDisplayMode(7, -1), 7);
    EXPECT_EQ(pView->GetFollowMode(), QPV_FOLLOW_CATCHUP) << "7 is no mode";
    pView->drawn.clear();
    pView->StartPlay();
    Run(2300);
    EXPECT_EQ(pView->GetPlayMeasure(), 1);
    EXPECT_TRUE(pView->In(kRed).empty());
    EXPECT_EQ(pView->GetLastNote(0).nPage, -1);
}

// Notices left waiting while a measure and a half play, then handled at
// once: what each follow mode shows.
TEST_F(PlayViewTest, ModesShowTheBacklogEachInItsWay)
{
    struct Case {
        int mode;
        std::vector<int> litSymbolsOfMeasure0;
        bool lastOfMeasure1Lit;
    };
    const Case cases[] = {
        {QPV_FOLLOW_EVERY, {0, 1, 2, 3}, true},
        // Only the last note packet (an end or a start) counts.
        {QPV_FOLLOW_LATEST, {}, true},
        // Notes of a measure already past are not lit again; their ends are
        // still shown.
        {QPV_FOLLOW_CATCHUP, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        CTestPlayView* pView = MakeView();
        pView->SetPlayDisplayMode(c.mode, -1);
        pView->StartPlay();
        pView->drawn.clear();
        RunUnpumped(2700);
        plat::test::PumpMessages();
        std::vector<int> lit0;
        bool lit1 = false;
        for (const Drawn& d : pView->In(kRed)) {
            if (d.m == 0)
                lit0.push_back(d.i);
            else
                lit1 = true;
        }
        EXPECT_EQ(lit0, c.litSymbolsOfMeasure0);
        EXPECT_EQ(lit1, c.lastOfMeasure1Lit);
        EXPECT_EQ(pView->GetPlayMeasure(), 1);
        if (c.mode == QPV_FOLLOW_CATCHUP) {
            // The ends of measure 0's notes were shown (colour 0).
            int ends = 0;
            for (const Drawn& d : pView->In(0))
                ends += d.m == 0;
            EXPECT_GE(ends, 1);
        }
        pView->StopPlay();
        m_pFrame->DestroyWindow();
        m_pFrame = nullptr;
        plat::test::PumpMessages();
    }
}

TEST_F(PlayViewTest, ThePumpStopsAtAClosingWindowAndDropsMarkedNotices)
{
    CTestPlayView* pView = MakeView();
    EXPECT_EQ(pView->PumpPendingMessage(), 0) << "nothing pending";
    pView->PostMessage(WM_NULL, 0xFFFF, 0);
    EXPECT_EQ(pView->PumpPendingMessage(), 0) << "the stop mark ends pumping";
    EXPECT_EQ(pView->PumpPendingMessage(), 0) << "and stays";
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    pView->PostMessage(WM_VMI_OBJNOTIFY, 0xFFFF, LPARAM(m_doc->GetMainObject()));
    EXPECT_EQ(pView->PumpPendingMessage(), 1);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) << "dropped, not handled";

    // A quit while notices are read stops the following.
    pView->StartPlay();
    RunUnpumped(700);
    PostQuitMessage(0);
    pView->SendMessage(WM_VMI_OBJNOTIFY, 'P', LPARAM(m_doc->GetMainObject()));
    EXPECT_EQ(pView->GetFollowMode(), QPV_FOLLOW_OFF);
    plat::test::PumpMessages();
    // A notice for something that is no MIDI object is ignored.
    int notAnObject = 0;
    EXPECT_EQ(pView->SendMessage(WM_VMI_OBJNOTIFY, 'P', LPARAM(&notAnObject)), 1);
    pView->StopPlay();
}

TEST_F(PlayViewTest, ViewQueriesAndMeasureRectangles)
{
    CTestPlayView* pView = MakeView(1, 2, 2);
    EXPECT_EQ(pView->SendMessage(WM_VMI_MOUSENOTIFY, 0, 0), LRESULT(m_doc.get()));
    EXPECT_EQ(pView->SendMessage(WM_VMI_MOUSENOTIFY, 1, 0), LRESULT(m_doc->GetFileVersion()));

    // 100, 111, 112 prepares the DC the host named; anything in between
    // restarts the sequence, and no other pointer is used.
    struct Case {
        std::vector<WPARAM> codes;
        bool named;
        bool prepared;
    };
    const Case cases[] = {
        {{100, 111, 112}, true, true},
        {{100, 111, 112}, false, false},
        {{100, 5, 111, 112}, true, false},
        {{111, 100, 112}, true, false},
    };
    pView->ScrollToDevicePosition(0, 50, FALSE);
    for (const Case& c : cases) {
        CClientDC dc(pView);
        pView->SetQueryDC(c.named ? &dc : nullptr);
        pView->SendMessage(WM_VMI_MOUSENOTIFY, 999, 0);
        for (WPARAM w : c.codes) {
            const LRESULT r = pView->SendMessage(WM_VMI_MOUSENOTIFY, w, w == 112 ? LPARAM(&dc) : 0);
            EXPECT_EQ(r, w == 100 ? LRESULT(pView) : 0);
        }
        EXPECT_EQ(dc.GetViewportOrg() != CPoint(0, 0), c.prepared);
    }
    pView->SetQueryDC(nullptr);
    pView->ScrollToDevicePosition(0, 0, FALSE);

    // Measures run over pages, systems, parts, then measures: 4 here.
    CRect expected;
    m_doc->GetMeasureRect(&expected, 0, 0, 1, 0);
    POINT org{};
    ASSERT_TRUE(m_doc->GetMeasureOrigin(0, 0, 1, 0, &org));
    expected.left = org.x;
    pView->PageRectToView(0, &expected);
    const auto* pRect = reinterpret_cast<const RECT*>(pView->SendMessage(WM_PLAYVIEW_MEASURERECT, 2, 0));
    ASSERT_NE(pRect, nullptr);
    EXPECT_EQ(CRect(*pRect), expected);
    EXPECT_EQ(pView->SendMessage(WM_PLAYVIEW_MEASURERECT, 4, 0), 0) << "past the last measure";
}

TEST_F(PlayViewTest, PlayingFromAPointStartsAtThatMeasureAndASecondClickStops)
{
    CTestPlayView* pView = MakeView();
    CRect rc = SystemMeasureRect(0, 1);
    POINT pt = rc.CenterPoint();
    {
        CClientDC dc(pView);
        pView->OnPrepareDC(&dc);
        dc.LPtoDP(&pt, 1);
    }
    plat::test::ClearCaptureEvents(0);
    pView->PlayFromPoint(pt.x, pt.y);
    EXPECT_TRUE(pView->IsPlayingFromPoint());
    EXPECT_EQ(m_doc->GetStartMeasure(), 1);
    Run(100);
    EXPECT_EQ(pView->GetPlayMeasure(), 1);
    std::vector<DWORD> notes = NoteMessages();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0], 0x583C90u) << "measure 2's first note";
    pView->PlayFromPoint(pt.x, pt.y);
    EXPECT_FALSE(pView->IsPlayingFromPoint());
    EXPECT_FALSE(pView->IsPlaying());

    // A play from a point that ends clears its flag on the next tick.
    pView->PlayFromPoint(pt.x, pt.y);
    Run(2500);
    EXPECT_FALSE(pView->IsPlayingFromPoint());
}

TEST_F(PlayViewTest, PianoKeysSoundNotesOnlyWhileSwitchedOn)
{
    CTestPlayView* pView = MakeView();
    plat::test::ClearCaptureEvents(0);
    auto key = [](UINT uMsg, int vk) {
        ASSERT_TRUE(plat::test::InjectKey(uMsg, vk));
        plat::test::PumpMessages();
    };
    key(WM_KEYDOWN, 'Z');
    key(WM_KEYUP, 'Z');
    EXPECT_TRUE(NoteMessages().empty()) << "the switch is off";
    EXPECT_EQ(pView->SendMessage(WM_VMI_INFONOTIFY, 2, 0x643C90), 0);

    pView->EnableKeyboardInput(TRUE);
    key(WM_KEYDOWN, 'Z');
    EXPECT_EQ(pView->GetNotesOn().GetSize(), 1);
    key(WM_KEYDOWN, 'S');
    key(WM_KEYUP, 'S');
    key(WM_KEYUP, 'Z');
    EXPECT_EQ(NoteMessages(), (std::vector<DWORD>{0x643C90, 0x643C80, 0x643D90, 0x643D80}));
    EXPECT_EQ(pView->GetNotesOn().GetSize(), 0);
    EXPECT_EQ(pView->GetNotesOff().GetSize(), 0) << "both emptied once no key is held";

    // ',' and '.' move the octave within -2..8; keys past note 127 stay mute.
    plat::test::ClearCaptureEvents(0);
    key(WM_KEYDOWN, 0xBC);
    EXPECT_EQ(pView->GetKeyboardOctave(), 1);
    for (int i = 0; i < 10; ++i)
        key(WM_KEYDOWN, 0xBE);
    EXPECT_EQ(pView->GetKeyboardOctave(), 8);
    EXPECT_EQ(pView->SetKeyboardOctave(-5), -2);
    pView->SetKeyboardOctave(7);
    key(WM_KEYDOWN, 'Z');
    key(WM_KEYUP, 'Z');
    key(WM_KEYDOWN, 'M');
    key(WM_KEYUP, 'M');
    EXPECT_EQ(NoteMessages(), (std::vector<DWORD>{0x647890, 0x647880}));
}

} // namespace
