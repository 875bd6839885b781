// The score view's accompaniment parts (boxes, pattern names, chords), chord
// names above measures and rehearsal marks.
#include <algorithm>

#include "pageobj_fixture.h"
#include "playback/zybase_doc.h"

namespace {

using plat::DcOp;
using plat::DcRecord;
using pot::CObjectView;
using pot::PlainDC;
using qvt::DrawCall;

// Checks what the score view draws for accompaniment parts, chord names and rehearsal marks by
// calling its draw methods directly on a recording DC. Shape and Accompaniment describe a small
// score, OpenAcmp opens it and loads the pattern file that the expected names come from, and
// MeasureRect supplies the expected geometry. Texts and chord symbols are read from the view's
// switcher log, lines and fills from the PlainDC records; the two logs are cleared separately.
// kHidden is the colour expected of items drawn in the hidden pass.
constexpr COLORREF kHidden = 0xEFEFEF;

// The tests fill this by position: {0, 1, 0, 12, 1, -1} is a mark at x 0 with style 1, variation 0
// and chord type 12 on root step 1 lowered by one, which the view names Db.
struct Mark {
    int x;
    SHORT style, variation, chordType, root, accidental;
};

// One page, one system of two parts of four measures; part 0 is an
// accompaniment part with the marks of each measure, part 1 is hidden.
quelmo::testing::RichScoreShape Shape()
{
    quelmo::testing::RichScoreShape shape;
    shape.nPages = 1;
    shape.nSystemsPerPage = 1;
    shape.nMeasuresPerPart = 4;
    shape.nSymbolsPerMeasure = 0;
    return shape;
}

// Returns an edit that makes part nPart an accompaniment part and gives marks[m] to measure m. The
// marks are captured by copy, so the edit does not depend on the caller's vector. A shorter list
// leaves the later measures without marks, but it must not have more entries than the part has
// measures.
qvt::ScoreEdit Accompaniment(std::vector<std::vector<Mark>> marks, int nPart = 0)
{
    return [=](CQuelmoHeader&, CQuelmoTune& t) {
        CQuelmoPart* pPart = t.m_arPages[0]->m_arSystems[0]->m_arParts[nPart];
        pPart->m_byStaffKind = 4;
        for (size_t m = 0; m < marks.size(); ++m)
            for (const Mark& k : marks[m]) {
                CQuelmoMeasure* pMeasure = pPart->m_arMeasures[int(m)];
                // Inserting at the current size appends, so the marks keep the order in which the
                // test lists them.
                CQuelmoAcmp* a = pMeasure->InsertAcmp(pMeasure->m_arAcmp.GetSize());
                a->m_nPosX = k.x;
                a->m_nPosY = 0;
                a->m_nStyle = k.style;
                a->m_nVariation = k.variation;
                a->m_nChordType = k.chordType;
                a->m_nRootStep = k.root;
                a->m_nRootAccidental = k.accidental;
            }
    };
}

class QuelmoViewAcmp : public pot::ObjectTest {
protected:
    // The pattern file is loaded after OpenView, because that is where m_doc, which owns up the
    // accompaniment document, gets created. Tests then draw explicitly and compare with names from
    // the loaded file.
    CObjectView* OpenAcmp(const std::vector<std::vector<Mark>>& marks, int nPart = 0)
    {
        CObjectView* pView = OpenView(Accompaniment(marks, nPart), Shape());
        zy::SetPatternFolder(""); // the shipped file beside the library
        CZyBaseDoc* pAcmp = m_doc->GetAccompanimentDoc();
        pAcmp->SetPatternFileName(zy::kControlPatternFile);
        EXPECT_EQ(pAcmp->LoadPatternFile(), 0xFF);
        return pView;
    }
    // Takes measure m of part t in the first system of page 0 and converts it to view coordinates,
    // the ones in which the recorded calls are expected.
    RECT MeasureRect(CObjectView* pView, int t, int m)
    {
        RECT rc{};
        m_doc->GetMeasureRect(&rc, 0, 0, t, m);
        pView->PageRectToView(0, &rc);
        return rc;
    }
};

TEST_F(QuelmoViewAcmp, PatternNamesOnlyWhereTheyChange)
{
    // Measure 0 gives style 1 and variation 0, measure 1 repeats them and gives nothing, measure 2
    // changes only the variation and measure 3 only the style: four texts in all.
    CObjectView* pView = OpenAcmp({{{10, 1, 0, 0, 0, 0}}, {{10, 1, 0, 0, 0, 0}}, {{10, 1, 1, 0, 0, 0}}, {{10, 2, 1, 0, 0, 0}}});
    CZyBaseDoc* pAcmp = m_doc->GetAccompanimentDoc();
    PlainDC dc;
    pView->DrawAccompPatternNames(&dc.dc, 0, 0, 0);
    const auto texts = pView->Obj().Of("DrawTextCount");
    std::vector<std::string> got;
    for (const DrawCall& c : texts)
        got.push_back(c.text);
    EXPECT_EQ(got, (std::vector<std::string>{pAcmp->GetStyleName(1), pAcmp->GetVariationName(0),
                                             pAcmp->GetVariationName(1), pAcmp->GetStyleName(2)}));
    // The comparison above lets the test go on after a mismatch, so the count is asserted before
    // texts[3] is read.
    ASSERT_EQ(texts.size(), 4u);
    // Style names in the top left box, variation names in the top right one,
    // both 2 units to the right, bottom-centred on one line, in black.
    const RECT rc0 = MeasureRect(pView, 0, 0), rc3 = MeasureRect(pView, 0, 3);
    const int mx0 = rc0.left + (rc0.right - rc0.left) / 2, my0 = rc0.top + (rc0.bottom - rc0.top) / 2;
    // The left box ends one unit past the middle, and the shift by 2 makes that mx0 + 3. The flags
    // 0x829 are DT_NOPREFIX, DT_SINGLELINE, DT_BOTTOM and DT_CENTER; the last value is the DC's
    // text colour.
    EXPECT_EQ(texts[0].args, (std::vector<int>{rc0.left + 2, rc0.top, mx0 + 3, my0, 0x829, 0}));
    EXPECT_EQ(texts[1].args, (std::vector<int>{mx0 + 2, rc0.top, rc0.right + 2, my0, 0x829, 0}));
    EXPECT_EQ(texts[3].args[0], rc3.left + 2);
}

TEST_F(QuelmoViewAcmp, ARepeatedChordGetsItsFrameButNoText)
{
    // C major, again at x 100, then D flat m7 (chord type 12) in measure 1.
    CObjectView* pView = OpenAcmp({{{0, 1, 0, 0, 0, 0}, {100, 1, 0, 0, 0, 0}}, {{0, 1, 0, 12, 1, -1}}});
    CZyBaseDoc* pAcmp = m_doc->GetAccompanimentDoc();
    PlainDC dc;
    pView->DrawAccompChordNames(&dc.dc, 0, 0, 0);
    const auto chords = pView->Obj().Of("DrawChord");
    // Three marks give two symbols, since the second mark equals the one before it.
    ASSERT_EQ(chords.size(), 2u);
    // A root without accidental is followed by a space, so "C " is as long as "Db"; the bar comes
    // from the recording switcher.
    EXPECT_EQ(chords[0].text, std::string("C |") + pAcmp->GetChordTypeName(0));
    EXPECT_EQ(chords[1].text, std::string("Db|") + pAcmp->GetChordTypeName(12));
    const RECT rc1 = MeasureRect(pView, 0, 1);
    const int h = m_doc->GetAcmpFontHeight();
    // The baseline argument lies an eighth of the font height above the measure's bottom, and the
    // final 0 says that no bass was passed.
    EXPECT_EQ(chords[1].args, (std::vector<int>{rc1.left + 2, rc1.bottom - h / 8, 0}));
    EXPECT_EQ(chords[1].color, 0u);
    // A frame of four lines for each of the three chords, from the chord's x
    // across the bottom half of its measure.
    const auto lines = dc.Of(DcOp::Line);
    ASSERT_EQ(lines.size(), 12u);
    const RECT rc0 = MeasureRect(pView, 0, 0);
    const int my0 = rc0.top + (rc0.bottom - rc0.top) / 2;
    EXPECT_EQ(lines[4]->pts[0], (POINT{rc0.left + 100, my0}));
    EXPECT_EQ(lines[4]->pts[1], (POINT{rc0.left + 100, rc0.bottom - 1}));
    // The engine is given back as it was.
    EXPECT_EQ(pView->GetDrawSwitcher()->GetEngine()->GetDC(), nullptr);
}

TEST_F(QuelmoViewAcmp, BoxesAreBlackFramesUntilAViewFillsThem)
{
    CObjectView* pView = OpenAcmp({{}, {}, {}, {}});
    PlainDC dc;
    pView->DrawAccompBoxes(&dc.dc, 0, 0, 0);
    EXPECT_TRUE(dc.Of(DcOp::FillRect).empty());
    auto lines = dc.Of(DcOp::Line);
    // The measures carry no marks, yet each gets its frame: 4 measures of 4 lines.
    ASSERT_EQ(lines.size(), 16u);
    const RECT rc = MeasureRect(pView, 0, 0);
    std::vector<POINT> frame;
    for (int i = 0; i < 4; ++i)
        frame.push_back(lines[size_t(i)]->pts[1]);
    // The end points show the order: down the left side, along the bottom, up the right side and
    // back to the start. Right and bottom of the rectangle are exclusive, hence the - 1.
    EXPECT_EQ(frame, (std::vector<POINT>{{rc.left, rc.bottom - 1},
                                         {rc.right - 1, rc.bottom - 1},
                                         {rc.right - 1, rc.top},
                                         {rc.left, rc.top}}));
    EXPECT_TRUE(std::all_of(lines.begin(), lines.end(), [](const DcRecord* r) { return r->penColor == 0; }));

    // Fills of a derived view: box 1 and box 3, box 2 left open.
    pView->m_crAcmpFill[0] = RGB(1, 0, 0);
    pView->m_crAcmpFill[2] = RGB(3, 0, 0);
    pView->m_crAcmpFrame = RGB(9, 0, 0);
    dc.Clear();
    pView->DrawAccompBoxes(&dc.dc, 0, 0, 0);
    const auto fills = dc.Of(DcOp::FillRect);
    // Two filled boxes in each of four measures. The fills come measure by measure, so fills[0]
    // and fills[1] both belong to measure 0.
    ASSERT_EQ(fills.size(), 8u);
    const int mx = rc.left + (rc.right - rc.left) / 2, my = rc.top + (rc.bottom - rc.top) / 2;
    // Box 1 reaches one column past the middle, while box 3 takes the whole width of the lower
    // half.
    EXPECT_EQ(CRect(fills[0]->rc), CRect(rc.left, rc.top, mx + 1, my));
    EXPECT_EQ(fills[0]->brushColor, RGB(1, 0, 0));
    EXPECT_EQ(CRect(fills[1]->rc), CRect(rc.left, my, rc.right, rc.bottom));
    EXPECT_EQ(fills[1]->brushColor, RGB(3, 0, 0));
    EXPECT_EQ(dc.Of(DcOp::Line)[0]->penColor, RGB(9, 0, 0));

    // Printing and a single part drawn: nothing.
    for (int n = 0; n < 2; ++n) {
        dc.Clear();
        // Each round sets both fields, so only one condition holds at a time: printing in round 0,
        // part 0 as the single drawn part in round 1, with -1 for no single part.
        pView->m_bPrinting = n == 0;
        pView->m_nDrawnPart = n == 1 ? 0 : -1;
        pView->DrawAccompBoxes(&dc.dc, 0, 0, 0);
        pView->DrawAccompPatternNames(&dc.dc, 0, 0, 0);
        EXPECT_TRUE(dc.Records().empty()) << n;
    }
    pView->m_bPrinting = FALSE;
    pView->m_nDrawnPart = -1;
}

TEST_F(QuelmoViewAcmp, PageFormsTakeOnlyAccompanimentPartsAndHiddenOnesInTheHiddenPass)
{
    // Part 1 (hidden) is the accompaniment part; part 0 is not.
    CObjectView* pView = OpenAcmp({{{0, 1, 0, 0, 0, 0}}}, 1);
    // Hidden items have to be showing, or the hidden pass would not be expected to draw the part.
    pView->SetHideHiddenItems(FALSE);
    PlainDC dc;
    for (BOOL bHiddenPass : {FALSE, TRUE}) {
        pView->m_bHiddenPass = bHiddenPass;
        dc.Clear();
        pView->Clear();
        pView->DrawAccompBoxesPage(&dc.dc, 0);
        pView->DrawAccompPatternNamesPage(&dc.dc, 0);
        pView->DrawAccompChordNamesPage(&dc.dc, 0);
        const auto lines = dc.Of(DcOp::Line);
        if (!bHiddenPass) {
            EXPECT_TRUE(lines.empty());
            EXPECT_TRUE(pView->Obj().Of("DrawChord").empty());
            continue;
        }
        EXPECT_EQ(lines.size(), 4u * 4 + 4); // the boxes, one chord frame
        EXPECT_TRUE(std::all_of(lines.begin(), lines.end(), [](const DcRecord* r) { return r->penColor == kHidden; }));
        const auto texts = pView->Obj().Of("DrawTextCount");
        // The only mark gives one style name and one variation name.
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(COLORREF(texts[0].args[5]), kHidden);
        ASSERT_EQ(pView->Obj().Of("DrawChord").size(), 1u);
        // A chord's colour is the engine's, kept by Record, whereas the texts above carry the DC's
        // text colour in args[5].
        EXPECT_EQ(pView->Obj().Of("DrawChord")[0].color, kHidden);
    }
    pView->m_bHiddenPass = FALSE;
}

// Chord names and rehearsal marks in measure 0 of both parts; part 1 shown.
void Marks(CQuelmoHeader& h, CQuelmoTune& t)
{
    // The two colours differ from each other and from black, so a test can tell which header field
    // an item was drawn in.
    h.m_crRehearsalMark = RGB(4, 0, 0);
    h.m_crAcmp = RGB(5, 0, 0);
    CQuelmoSystem* pSystem = t.m_arPages[0]->m_arSystems[0];
    for (int p = 0; p < 2; ++p) {
        CQuelmoMeasure* pMeasure = pSystem->m_arParts[p]->m_arMeasures[0];
        auto c = std::make_unique<CQuelmoChordName>();
        // Boxes are relative to the measure's origin; negative y values lie above it.
        c->m_rcBox = RECT{10, -60, 70, -30};
        quelmo::testing::SetBoxText(*c, p == 0 ? "Cm7" : "G7");
        pMeasure->m_arChordNames.Add(std::move(c));
        auto r = std::make_unique<CQuelmoRehearsalMark>();
        r->m_rcBox = RECT{0, -100, 40, -70};
        quelmo::testing::SetBoxText(*r, p == 0 ? "A" : "B");
        pMeasure->m_arRehearsalMarks.Add(std::move(r));
    }
}

TEST_F(QuelmoViewAcmp, ChordNamesAndRehearsalMarks)
{
    CObjectView* pView = OpenView(Marks, Shape());
    // The single chord name and single mark expected below rest on part 1 being hidden, so this is
    // checked first.
    ASSERT_TRUE(m_doc->IsPartHidden(0, 0, 1));
    PlainDC dc;
    pView->DrawChordNames(&dc.dc, 0);
    pView->DrawRehearsalMarks(&dc.dc, 0);
    auto chords = pView->Obj().Of("DrawChordName");
    ASSERT_EQ(chords.size(), 1u);
    EXPECT_EQ(chords[0].text, "Cm7");
    POINT origin{};
    m_doc->GetMeasureOrigin(0, 0, 0, 0, &origin);
    // The box {10, -60, 70, -30} moved by the measure's origin, still in page coordinates until
    // PageRectToView converts it.
    RECT rc{origin.x + 10, origin.y - 60, origin.x + 70, origin.y - 30};
    pView->PageRectToView(0, &rc);
    EXPECT_EQ(chords[0].args, (std::vector<int>{rc.left, rc.top, rc.right, rc.bottom, int(RGB(5, 0, 0))}));
    auto marks = pView->Obj().Of("DrawRehearsalMark");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].text, "A");
    EXPECT_EQ(marks[0].args[4], int(RGB(4, 0, 0)));
    EXPECT_EQ(marks[0].args[5], m_doc->GetRehearsalMarkFrame());
    // The draw methods must leave the DC's text colour as they found it, black here.
    EXPECT_EQ(dc.dc.GetTextColor(), 0u);

    // The hidden part's chord name in the hidden pass while hidden items
    // show, not when printing.
    pView->SetHideHiddenItems(FALSE);
    pView->m_bHiddenPass = TRUE;
    for (BOOL bPrinting : {FALSE, TRUE}) {
        pView->m_bPrinting = bPrinting;
        pView->Clear();
        pView->DrawChordNames(&dc.dc, 0);
        chords = pView->Obj().Of("DrawChordName");
        if (bPrinting) {
            EXPECT_TRUE(chords.empty());
            continue;
        }
        // The hidden pass draws only the hidden part's name; Cm7 of the shown part does not come
        // again.
        ASSERT_EQ(chords.size(), 1u);
        EXPECT_EQ(chords[0].text, "G7");
        EXPECT_EQ(COLORREF(chords[0].args[4]), kHidden);
    }
    pView->m_bHiddenPass = FALSE;
    pView->m_bPrinting = FALSE;
}

TEST_F(QuelmoViewAcmp, RehearsalMarksOnTheFirstShownPartOfTheGroup)
{
    CObjectView* pView = OpenView(
        [](CQuelmoHeader& h, CQuelmoTune& t) {
            Marks(h, t);
            // With both parts shown, the missing second mark can only be due to the group, not to
            // hiding.
            t.m_arPages[0]->m_arSystems[0]->m_arParts[1]->m_byFlags = 1; // shown, in the group of part 0
        },
        Shape());
    PlainDC dc;
    pView->DrawRehearsalMarks(&dc.dc, 0);
    auto marks = pView->Obj().Of("DrawRehearsalMark");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].text, "A");
    // No chord name has been logged up to here, so the two counted below come from DrawChordNames
    // alone.
    EXPECT_EQ(pView->Obj().Of("DrawChordName").size(), 0u);
    pView->DrawChordNames(&dc.dc, 0);
    EXPECT_EQ(pView->Obj().Of("DrawChordName").size(), 2u); // chord names on every part
}

} // namespace
