// The demo piece as the score view paints it: every note head lies on its
// system's grand staff, the beamed pairs, the tie and the slur, the hairpin
// and the lyrics are all drawn.
#include <gtest/gtest.h>

#include "quelmo_view_fixture.h"
#include "score/testing/demo_score.h"

namespace {

using quelmo::testing::DemoLayout;
using qvt::DrawCall;

class CDemoSwitcher : public qvt::CRecordingSwitcher {
public:
    void DrawNote(int t, int x, int y, int head, int mark, int down, int len, int beam, int side, int shift,
                  int syl) override
    {
        Record("DrawNote", {t, x, y, down, len});
        CRecordingSwitcher::DrawNote(t, x, y, head, mark, down, len, beam, side, shift, syl);
    }
    void DrawBeam(CBeamData* p) override
    {
        Record("DrawBeam", {p->GetCount()});
        CRecordingSwitcher::DrawBeam(p);
    }
    void DrawSlurTie(int x1, int y1, int x2, int y2, int h) override
    {
        Record("DrawSlurTie", {x1, y1, x2, y2, h});
        CRecordingSwitcher::DrawSlurTie(x1, y1, x2, y2, h);
    }
    void DrawLineCresc(int t, int x1, int y1, int x2, int y2, int g) override
    {
        Record("DrawLineCresc", {t, x1, y1, x2, y2, g});
        CRecordingSwitcher::DrawLineCresc(t, x1, y1, x2, y2, g);
    }
};

class CDemoView : public qvt::CTestView {
public:
    CDemoView()
    {
        auto sw = std::make_unique<CDemoSwitcher>();
        sw->inHiddenPass = [this] { return bool(m_bHiddenPass); };
        m_pDrawSwitcher = std::move(sw);
    }
};

class QuelmoViewDemo : public qvt::ViewTest {
protected:
    void SetUp() override
    {
        qvt::ViewTest::SetUp();
        CQuelmoDoc built;
        ASSERT_TRUE(quelmo::testing::BuildDemoScore(built));
        const std::string path = plat::test::TempPath("demo.qdf");
        ASSERT_TRUE(built.OnSaveDocument(path.c_str()));
        m_doc = std::make_unique<CQuelmoDoc>();
        ASSERT_TRUE(m_doc->OnOpenDocument(path.c_str()));
    }
};

TEST_F(QuelmoViewDemo, NotesLieOnTheirStavesAndEveryMarkIsDrawn)
{
    // The whole page in the window at 100 percent.
    CDemoView* pView = static_cast<CDemoView*>(MakeView(700, 950, new CDemoView));
    qvt::Recording rec(pView);
    pView->Sw().calls.clear();
    pView->OnDraw(&rec.dc);

    const int h = DemoLayout::kStaffHeight, d = DemoLayout::kStaffDistance;
    std::vector<RECT> bands; // each system's staves with two ledger lines' room, in view dots
    for (int s = 0; s < m_doc->GetSystemCount(0); ++s) {
        RECT rc{};
        m_doc->GetPartPageRect(&rc, 0, s, 0);
        const int top = rc.top + m_doc->GetPartStaffTop(0, s, 0);
        bands.push_back(RECT{rc.left + m_doc->GetPartStaffLeft(0, s, 0), top - h / 2,
                             rc.right - m_doc->GetPartStaffRightMargin(0, s, 0), top + d + h + h / 2});
    }
    ASSERT_EQ(bands.size(), size_t(DemoLayout::kSystems));

    int nNotes = 0;
    for (int s = 0; s < m_doc->GetSystemCount(0); ++s)
        for (int m = 0; m < m_doc->GetMeasureCount(0, s, 0); ++m)
            for (int i = 0; i < m_doc->GetSymbolCount(0, s, 0, m); ++i)
                nNotes += m_doc->GetSymbolKind(0, s, 0, m, i) >= 1 && m_doc->GetSymbolKind(0, s, 0, m, i) <= 8;
    const std::vector<DrawCall> notes = pView->Sw().Of("DrawNote");
    EXPECT_EQ(int(notes.size()), nNotes);
    for (const DrawCall& c : notes) {
        const int x = c.args[1], y = c.args[2];
        const bool bInside = std::any_of(bands.begin(), bands.end(), [&](const RECT& b) {
            return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
        });
        EXPECT_TRUE(bInside) << "a note head at " << x << ", " << y;
        // Stems of notes that have one were laid out by the stem query,
        // never left at the unset length.
        if (c.args[0] >= 2) {
            EXPECT_GT(c.args[4], 0);
        }
    }

    EXPECT_EQ(pView->Sw().Of("DrawBeam").size(), 5u); // the eighth pairs
    EXPECT_EQ(pView->Sw().Of("DrawSlurTie").size(), 2u); // the tie over the bar and the slur
    EXPECT_EQ(pView->Sw().Of("DrawLineCresc").size(), 1u);
    std::string lyrics;
    for (const DrawCall& c : pView->Sw().Of("DrawTextCount"))
        lyrics += c.text + " ";
    EXPECT_NE(lyrics.find("Morning Song"), std::string::npos);
    EXPECT_NE(lyrics.find("Sing a la la song of morn - ing"), std::string::npos) << lyrics;
}

} // namespace
