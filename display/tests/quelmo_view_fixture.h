// Score views over a document loaded from the rich score, in frames, with a
// drawing interface that records what it is asked to draw.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/font/install.h"
#include "display/nimbfonts.h"
#include "display/quelmo_view.h"
#include "plat/frame.h"
#include "plat/msgbox.h"
#include "plat/surface.h"
#include "score/quelmo_doc.h"
#include "score/quelmo_io.h"
#include "score/testing/rich_score.h"
#include "test_support.h"

namespace qvt {

// One call of the drawing interface: its name, its arguments, the engine
// colour it was drawn in and the pass of the view.
struct DrawCall {
    std::string op;
    std::vector<int> args;
    COLORREF color = 0;
    bool hiddenPass = false;
    std::string text;
};

class CRecordingSwitcher : public CDrawSwitcher {
public:
    std::vector<DrawCall> calls;
    std::function<bool()> inHiddenPass = [] { return false; };

    std::vector<DrawCall> Of(const std::string& op) const
    {
        std::vector<DrawCall> v;
        for (const DrawCall& c : calls)
            if (c.op == op)
                v.push_back(c);
        return v;
    }
    void Record(const char* op, std::vector<int> args, std::string text = {})
    {
        calls.push_back(DrawCall{op, std::move(args), CDrawSwitcher::GetColor(), inHiddenPass(), std::move(text)});
    }

    int Create(int nStaffHeight, const LOGFONT* pBlock, int n1, int n2) override
    {
        Record("Create", {nStaffHeight, n1, n2});
        return CDrawSwitcher::Create(nStaffHeight, pBlock, n1, n2);
    }
    void DrawStaff(int x1, int x2, int y, int nMode) override
    {
        Record("DrawStaff", {x1, x2, y, nMode});
        CDrawSwitcher::DrawStaff(x1, x2, y, nMode);
    }
    void DrawMeasureBar(int nType, int x, const CWordArray* pTops, const CWordArray* pHeights,
                        const CWordArray* pConnections, const CWordArray* pKinds) override
    {
        std::vector<int> args{nType, x};
        for (int i = 0; pTops && i < pTops->GetSize(); ++i)
            args.insert(args.end(), {short(pTops->GetAt(i)), short(pHeights->GetAt(i))});
        Record("DrawMeasureBar", args);
        CDrawSwitcher::DrawMeasureBar(nType, x, pTops, pHeights, pConnections, pKinds);
    }
    void DrawInterMeasureBar(int nType, int x, int y, int nHeight, int nConnection) override
    {
        Record("DrawInterMeasureBar", {nType, x, y, nHeight, nConnection});
        CDrawSwitcher::DrawInterMeasureBar(nType, x, y, nHeight, nConnection);
    }
    void DrawClef(int nType, int x, int y, int nOctave, int nSmall) override
    {
        Record("DrawClef", {nType, x, y, nOctave, nSmall});
        CDrawSwitcher::DrawClef(nType, x, y, nOctave, nSmall);
    }
    void DrawKeySignature(int nType, int x, int y, int nLimit, int nCount) override
    {
        Record("DrawKeySignature", {nType, x, y, nLimit, nCount});
        CDrawSwitcher::DrawKeySignature(nType, x, y, nLimit, nCount);
    }
    void DrawTimeSignature(int nType, int x, int y, int nNumerator, int nDenominator) override
    {
        Record("DrawTimeSignature", {nType, x, y, nNumerator, nDenominator});
        CDrawSwitcher::DrawTimeSignature(nType, x, y, nNumerator, nDenominator);
    }
    void DrawSystemParenthesis(int nType, int x, int y, int nHeight) override
    {
        Record("DrawSystemParenthesis", {nType, x, y, nHeight});
        CDrawSwitcher::DrawSystemParenthesis(nType, x, y, nHeight);
    }
    void DrawWaveObject(int x, int y) override { Record("DrawWaveObject", {x, y}); }
    int DrawTextCount(CDC* pDC, CFont*, LPCSTR lpszText, int nCount, RECT* pRect, UINT nFormat) override
    {
        const std::string text = lpszText ? (nCount < 0 ? std::string(lpszText) : std::string(lpszText, size_t(nCount)))
                                          : std::string();
        Record("DrawTextCount", {pRect->left, pRect->top, pRect->right, pRect->bottom, int(nFormat),
                                 int(pDC->GetTextColor())},
               text);
        return 0; // the text engine is not the view's business
    }
};

// Paints the view's client area into a recording DC, as WM_PAINT would.
struct Recording {
    CDC dc;
    explicit Recording(CQuelmoView* pView)
    {
        dc.Attach(plat::CreateRecordingDC());
        CRect rc;
        pView->GetClientRect(&rc);
        dc.IntersectClipRect(&rc);
        pView->OnPrepareDC(&dc);
    }
    const std::vector<plat::DcRecord>& Records() { return plat::GetRecords(dc); }
};

// A score view with the recording interface and its protected state open.
class CTestView : public CQuelmoView {
public:
    CTestView()
    {
        auto sw = std::make_unique<CRecordingSwitcher>();
        sw->inHiddenPass = [this] { return bool(m_bHiddenPass); };
        m_pDrawSwitcher = std::move(sw);
    }
    CRecordingSwitcher& Sw() { return static_cast<CRecordingSwitcher&>(*m_pDrawSwitcher); }

    BOOL NotifyViews(int nCode, int a, int b, BOOL bAllViews) override
    {
        notes.push_back({nCode, a, b, int(bAllViews)});
        return CQuelmoView::NotifyViews(nCode, a, b, bAllViews);
    }
    // Each symbol asked for, with the engine colour it is asked in; staff
    // tests leave the symbols out, whatever their drawing does.
    BOOL DrawSymbol(CDC* pDC, int nPage, int nSystem, int nPart, int nMeasure, int nIndex, CBeamData* pBeam) override
    {
        symbols.push_back({nPage, nSystem, nPart, nMeasure, nIndex, int(m_pDrawSwitcher->GetColor())});
        return skipSymbols ? FALSE : CQuelmoView::DrawSymbol(pDC, nPage, nSystem, nPart, nMeasure, nIndex, pBeam);
    }
    void OnCurrentPageChanged(int nPage) override { pagesChanged.push_back(nPage); }
    void OnBeforeScroll(CDC*) override { ++before; }
    void OnAfterScroll(CDC*) override { ++after; }
    void OnDrawRequest(int nCode, BOOL) override { requests.push_back(nCode); }
    void OnPageBackgroundDrawn(CDC*, int nPage) override { pagesDrawn.push_back(nPage); }
    BOOL SetScrollSizes(int nMapMode, int cx, int cy, const SIZE* pPage, const SIZE* pLine, int nAlign,
                        int nResolution) override
    {
        const BOOL b = CQuelmoView::SetScrollSizes(nMapMode, cx, cy, pPage, pLine, nAlign, nResolution);
        // A test may pretend that the content does not fit above some zoom.
        return nZoomLimit > 0 && m_nZoom > nZoomLimit ? FALSE : b;
    }

    using CQuelmoView::m_bHiddenPass;
    using CQuelmoView::m_bPrinting;
    using CQuelmoView::m_nAnchorOffset;
    using CQuelmoView::m_nAnchorPart;
    using CQuelmoView::m_nDevStaffHeight;
    using CQuelmoView::m_ptScrollOrigin;
    using CQuelmoView::m_sizeTotal;

    std::vector<std::vector<int>> notes, symbols;
    std::vector<int> pagesChanged, pagesDrawn, requests;
    int before = 0, after = 0;
    int nZoomLimit = 0;
    bool skipSymbols = false;
};

// The rich score with every page object and measure item, changed by the
// caller before it is stored, as a document opened from a file.
using ScoreEdit = std::function<void(CQuelmoHeader&, CQuelmoTune&)>;

inline std::unique_ptr<CQuelmoDoc> OpenScore(const ScoreEdit& edit = {},
                                             const quelmo::testing::RichScoreShape& shape = {})
{
    CQuelmoHeader h;
    CQuelmoTune t;
    quelmo::testing::BuildRichScore(h, t, shape);
    if (edit)
        edit(h, t);
    const std::string path = plat::test::TempPath("score.qdf");
    plat::test::WriteFileBytes(path, quelmo::StoreScore(h, t));
    auto doc = std::make_unique<CQuelmoDoc>();
    EXPECT_TRUE(doc->OnOpenDocument(path.c_str()));
    return doc;
}

// A symbol of the kind at the end of a measure (an end or break mark).
inline void AddMark(CQuelmoTune& t, int p, int s, int part, int m, WORD kind)
{
    CQuelmoMeasure* pMeasure = t.m_arPages[p]->m_arSystems[s]->m_arParts[part]->m_arMeasures[m];
    CQuelmoSymbol* pSymbol = pMeasure->InsertSymbol(pMeasure->m_arSymbols.GetSize());
    pSymbol->m_nKind = kind;
    pSymbol->m_byOption[0] = BYTE(pMeasure->FindFreeSymbolId());
}

// Tests with the music font installed and the engine started, and views in
// frames of their own over one document.
class ViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        disp::ReleaseNimbFonts();
        ASSERT_TRUE(disp::InstallNimbFont());
        ASSERT_TRUE(InitDrawNimb(nullptr));
    }
    void TearDown() override
    {
        for (CFrameWnd* pFrame : m_frames)
            pFrame->DestroyWindow();
        m_frames.clear();
        m_doc.reset();
        disp::ReleaseNimbFonts();
    }

    void Open(const ScoreEdit& edit = {}, const quelmo::testing::RichScoreShape& shape = {})
    {
        m_doc = OpenScore(edit, shape);
    }
    // A view of cx x cy (its frame's client area) over the document,
    // refreshed as a new score.
    CTestView* MakeView(int cx = 700, int cy = 500, CTestView* pView = nullptr)
    {
        auto* pFrame = new CFrameWnd;
        EXPECT_TRUE(pFrame->Create(nullptr, "frame", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, cx, cy)));
        m_frames.push_back(pFrame);
        if (!pView)
            pView = new CTestView;
        CCreateContext context;
        context.m_pCurrentDoc = m_doc.get();
        EXPECT_TRUE(pView->Create(nullptr, "score", WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, CRect(0, 0, cx, cy), pFrame,
                                  AFX_IDW_PANE_FIRST, &context));
        pFrame->SetActiveView(pView);
        pFrame->RecalcLayout();
        pView->OnInitialUpdate();
        plat::test::PumpMessages();
        return pView;
    }

    std::unique_ptr<CQuelmoDoc> m_doc;
    std::vector<CFrameWnd*> m_frames;
};

} // namespace qvt
