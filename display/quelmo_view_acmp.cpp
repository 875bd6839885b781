// CQuelmoView: accompaniment parts (a box per measure with style, variation
// and chord names), chord names above measures and rehearsal marks.
#include <cstring>
#include <string>

#include "display/quelmo_view.h"
#include "score/quelmo_common.h"
#include "score/quelmo_doc.h"
#include "score/quelmo_measure.h"

namespace {

// A box whose set colour equals this value is left unfilled by DrawAccompBoxes, so what lies under
// it stays visible.
constexpr COLORREF kNoFill = 0xFFFFFF;
// DT_BOTTOM takes effect only together with DT_SINGLELINE, and DT_NOPREFIX keeps an ampersand in a
// style name from turning into an underline.
constexpr UINT kPatternNameFormat = DT_NOPREFIX | DT_SINGLELINE | DT_BOTTOM | DT_CENTER; // 0x829
constexpr int kRehearsalMarkKind = 149;
// Room for a root name: a letter and up to six accidentals.
constexpr int kRootNameSize = 16;

// A measure's rectangle on the view and its three boxes: the top half's left
// (style) and right (variation) halves and the bottom half (chords).
struct MeasureBox {
    RECT rc;
    // The middle column and row, in view coordinates. Box1 ends at mx + 1, so it shares column mx
    // with Box2 and no gap can open between the two fills.
    int mx, my;
    RECT Box1() const { return RECT{rc.left, rc.top, mx + 1, my}; }
    RECT Box2() const { return RECT{mx, rc.top, rc.right, my}; }
    RECT Box3() const { return RECT{rc.left, my, rc.right, rc.bottom}; }
};

// The halves are taken after the conversion to view coordinates, so the boxes meet exactly on the
// device grid whatever the page's rounding did to the edges.
MeasureBox BoxOf(CQuelmoView& view, CQuelmoDoc* pDoc, int p, int s, int t, int m)
{
    MeasureBox b{};
    pDoc->GetMeasureRect(&b.rc, p, s, t, m);
    view.PageRectToView(p, &b.rc);
    // Half the width is added to the left edge: left 100 and right 201 give 100 + 101 / 2 = 150.
    // Box1 then spans 100 to 151 and Box2 150 to 201.
    b.mx = b.rc.left + (b.rc.right - b.rc.left) / 2;
    b.my = b.rc.top + (b.rc.bottom - b.rc.top) / 2;
    return b;
}

// A frame of the pen's colour along the rectangle's inner edges.
void DrawFrame(CDC* pDC, const RECT& rc, COLORREF cr)
{
    // A pen of width 0 is one pixel wide in any mapping mode.
    CPen pen(PS_SOLID, 0, cr);
    CPen* pOld = pDC->SelectObject(&pen);
    pDC->MoveTo(rc.left, rc.top);
    // The right and bottom of a RECT lie outside it, hence the - 1. LineTo leaves out its end
    // point, and the next stroke draws that corner as its start, so the four strokes close the
    // frame.
    pDC->LineTo(rc.left, rc.bottom - 1);
    pDC->LineTo(rc.right - 1, rc.bottom - 1);
    pDC->LineTo(rc.right - 1, rc.top);
    pDC->LineTo(rc.left, rc.top);
    // The pen has to leave the DC before its destructor runs, because GDI does not delete an
    // object that is still selected.
    pDC->SelectObject(pOld);
}

// A text block of a measure item, which need not end within its size.
std::string ItemText(LPCSTR p, int nSize) { return p && nSize > 0 ? std::string(p, strnlen(p, size_t(nSize))) : ""; }

// The font of a LOGFONT in points, made in dots.
void MakeFont(CQuelmoDoc* pDoc, LOGFONT lf, CFont& font)
{
    // lf is a copy, so the caller's LOGFONT stays in points. Scaling the original would add up
    // when a caller makes fonts from the same LOGFONT for several items.
    lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    pDoc->ScalePointsToDots(lf.lfHeight, lf.lfWidth);
    font.CreateFontIndirect(&lf);
}

} // namespace

// ---- Accompaniment parts -------------------------------------------------------------

void CQuelmoView::DrawAccompBoxes(CDC* pDC, int nPage, int nSystem, int nPart)
{
    CQuelmoDoc* pDoc = GetDocument();
    const BOOL bHidden = pDoc->IsPartHidden(nPage, nSystem, nPart);
    // The boxes are an aid on the screen and are left out in print, while the names over them have
    // no such test in DrawAccompPatternNames.
    if (IsSinglePartDrawing() || m_bPrinting || !IsDrawnInPass(bHidden))
        return;
    const int nMeasures = CountDrawnMeasures(nPage, nSystem, nPart, FALSE);
    for (int m = 0; m < nMeasures; ++m) {
        const MeasureBox b = BoxOf(*this, pDoc, nPage, nSystem, nPart, m);
        const BOOL bColored = IsMeasureColored(nPage, nSystem, nPart, m);
        if (bColored) {
            const RECT boxes[3] = {b.Box1(), b.Box2(), b.Box3()};
            for (int i = 0; i < 3; ++i) {
                // The test looks at the set colour before the hidden colour replaces it, so a box
                // without a fill stays unfilled in a hidden part too.
                if (m_crAcmpFill[i] == kNoFill)
                    continue;
                CBrush brush(bHidden ? m_crHiddenItem : m_crAcmpFill[i]);
                pDC->FillRect(&boxes[i], &brush);
            }
        }
        // The frame follows the fills, which would otherwise cover its left and top edges. Hidden
        // goes before coloured, and a measure that is neither gets a black frame.
        DrawFrame(pDC, b.rc, bHidden ? m_crHiddenItem : bColored ? m_crAcmpFrame : 0);
    }
}

// Writes a style or variation name only where it differs from the mark before. Marks A/1, A/2, B/2
// give "A" and "1", then "2" alone, then "B" alone. The remembered names live for one call, that
// is one part of one system, so the names are written again at the start of the next system.
void CQuelmoView::DrawAccompPatternNames(CDC* pDC, int nPage, int nSystem, int nPart)
{
    CQuelmoDoc* pDoc = GetDocument();
    const BOOL bHidden = pDoc->IsPartHidden(nPage, nSystem, nPart);
    if (IsSinglePartDrawing() || !IsDrawnInPass(bHidden))
        return;
    CZyBaseDoc* pAcmp = pDoc->GetAccompanimentDoc();
    std::string lastStyle, lastVariation;
    const COLORREF crOld = pDC->GetTextColor();
    const int nMeasures = CountDrawnMeasures(nPage, nSystem, nPart, FALSE);
    for (int m = 0; m < nMeasures; ++m) {
        const BOOL bColored = IsMeasureColored(nPage, nSystem, nPart, m);
        // The same order of colours as for the frames: hidden first, then the given colour for a
        // coloured measure, then black.
        auto colour = [&](COLORREF cr) { return bHidden ? m_crHiddenItem : bColored ? cr : 0; };
        const MeasureBox b = BoxOf(*this, pDoc, nPage, nSystem, nPart, m);
        CRect rcStyle(b.Box1()), rcVariation(b.Box2());
        rcStyle.OffsetRect(2, 0);
        rcVariation.OffsetRect(2, 0);
        const int path[4] = {nPage, nSystem, nPart, m};
        const int nMarks = pDoc->GetAcmpCount(nPage, nSystem, nPart, m);
        for (int i = 0; i < nMarks; ++i) {
            const std::string style = pAcmp->GetStyleName(pDoc->GetAcmpStyle(path, i));
            const std::string variation = pAcmp->GetVariationName(pDoc->GetAcmpVariation(path, i));
            if (style != lastStyle) {
                // The rectangle is handed over by pointer, so each drawing gets its own copy and
                // the next mark of the measure starts from the unchanged box.
                RECT rc = rcStyle;
                pDC->SetTextColor(colour(m_crAcmpStyle));
                m_pDrawSwitcher->DrawTextCount(pDC, pDoc->GetAcmpFont(), style.c_str(), -1, &rc, kPatternNameFormat);
            }
            if (variation != lastVariation) {
                RECT rc = rcVariation;
                pDC->SetTextColor(colour(m_crAcmpVariation));
                m_pDrawSwitcher->DrawTextCount(pDC, pDoc->GetAcmpFont(), variation.c_str(), -1, &rc,
                                               kPatternNameFormat);
            }
            // Remembered for marks that drew nothing as well, so the comparison is with the
            // neighbouring mark across bar lines.
            lastStyle = style;
            lastVariation = variation;
        }
    }
    pDC->SetTextColor(crOld);
}

// Draws the chords in the lower halves with fonts made for the accompaniment height, then puts
// back the switcher's colour and the fonts for the earlier staff height. As with the pattern
// names, a chord equal to the one before it is not written again: C, C, G, C draws the first,
// third and fourth.
void CQuelmoView::DrawAccompChordNames(CDC* pDC, int nPage, int nSystem, int nPart)
{
    CQuelmoDoc* pDoc = GetDocument();
    const BOOL bHidden = pDoc->IsPartHidden(nPage, nSystem, nPart);
    if (IsSinglePartDrawing() || !IsDrawnInPass(bHidden) || !m_pDrawSwitcher)
        return;
    m_nAcmpFontHeight = pDoc->GetAcmpFontHeight();
    // Read before PrepareFonts is called for the accompaniment height, since this is the height
    // the fonts are prepared for again at the end.
    const int nPrevHeight = m_pDrawSwitcher->GetStaffHeight();
    const BOOL bFonts = PrepareFonts(pDC, m_nAcmpFontHeight);
    const COLORREF crOld = m_pDrawSwitcher->GetColor();
    CZyBaseDoc* pAcmp = pDoc->GetAccompanimentDoc();
    std::string lastRoot, lastType;
    const int nMeasures = CountDrawnMeasures(nPage, nSystem, nPart, FALSE);
    for (int m = 0; m < nMeasures; ++m) {
        const BOOL bColored = IsMeasureColored(nPage, nSystem, nPart, m);
        // Chords stay black in print and in measures that are not coloured.
        COLORREF crChord = 0;
        if (bColored && !m_bPrinting)
            crChord = bHidden ? m_crHiddenItem : m_crAcmpChord;
        m_pDrawSwitcher->SetColor(crChord);
        const COLORREF crFrame = bHidden ? m_crHiddenItem : bColored ? m_crAcmpFrame : 0;
        // The measure in page coordinates is needed beside the view's box, because a mark's
        // position counts from the measure's corner and has to be added before the conversion to
        // the view.
        RECT rcPage{};
        pDoc->GetMeasureRect(&rcPage, nPage, nSystem, nPart, m);
        const MeasureBox b = BoxOf(*this, pDoc, nPage, nSystem, nPart, m);
        const int path[4] = {nPage, nSystem, nPart, m};
        const int nMarks = pDoc->GetAcmpCount(nPage, nSystem, nPart, m);
        for (int i = 0; i < nMarks; ++i) {
            POINT pt{};
            pDoc->GetAcmpPosition(&pt, path, i);
            pt.x += rcPage.left;
            pt.y += rcPage.top;
            PagePointsToView(nPage, &pt, 1);
            // Each chord's box runs from its own x to the measure's right edge. Marks at 100 and
            // 160 in a measure ending at 220 give 100 to 220 and 160 to 220, so the later frame
            // lies inside the earlier one.
            CRect rc(pt.x, b.my, b.rc.right, b.rc.bottom);
            char root[kRootNameSize] = {};
            pDoc->FormatNoteName(pDoc->GetAcmpRootStep(path, i), pDoc->GetAcmpRootAccidental(path, i), root,
                                 kRootNameSize);
            const std::string type = pAcmp->GetChordTypeName(pDoc->GetAcmpChordType(path, i));
            // The frame is drawn before the offset below, which is meant for the text alone.
            if (!m_bPrinting)
                DrawFrame(pDC, rc, crFrame);
            // Two units to the right and an eighth of the font height up: a height of 40 lifts the
            // chord by 5.
            rc.OffsetRect(2, -m_nAcmpFontHeight / 8);
            // The chord stands on the bottom of its box.
            if (root != lastRoot || type != lastType)
                m_pDrawSwitcher->DrawChord(rc.left, rc.bottom, root, type.c_str(), nullptr);
            lastRoot = root;
            lastType = type;
        }
    }
    m_pDrawSwitcher->SetColor(crOld);
    // The fonts of the staff height the caller drew with come back.
    ReleaseFonts(bFonts);
    // Nothing is prepared again when the first preparation failed or when there was no earlier
    // height.
    if (bFonts && nPrevHeight > 0)
        PrepareFonts(pDC, nPrevHeight);
}

// The accompaniment parts of the page's visible systems up to the end mark.
#define FOR_EACH_ACCOMPANIMENT_PART(op)                                                                            \
    do {                                                                                                           \
        CQuelmoDoc* pDoc = GetDocument();                                                                          \
        const int nSystems = pDoc->GetSystemCount(nPage);                                                          \
        for (int s = 0; s < nSystems && !IsSystemAfterEndMark(nPage, s); ++s) {                                    \
            if (!IsSystemVisible(pDC, nPage, s))                                                                   \
                continue;                                                                                          \
            const int nParts = pDoc->GetPartCount(nPage, s);                                                       \
            for (int t = 0; t < nParts; ++t)                                                                       \
                if (pDoc->GetPartStaffKind(nPage, s, t) == quelmo::kStaffAcmp)                                     \
                    op(pDC, nPage, s, t);                                                                          \
        }                                                                                                          \
    } while (0)

// The macro uses pDC and nPage by name, so these parameters must keep their names. It ends at the
// first system after the end mark but merely skips an invisible one. The fills would cover text
// already drawn, so this pass has to come before the two passes for names.
void CQuelmoView::DrawAccompBoxesPage(CDC* pDC, int nPage) { FOR_EACH_ACCOMPANIMENT_PART(DrawAccompBoxes); }
void CQuelmoView::DrawAccompPatternNamesPage(CDC* pDC, int nPage) { FOR_EACH_ACCOMPANIMENT_PART(DrawAccompPatternNames); }
// Each part prepares and releases its own fonts, so nothing is carried from one part to the next.
void CQuelmoView::DrawAccompChordNamesPage(CDC* pDC, int nPage) { FOR_EACH_ACCOMPANIMENT_PART(DrawAccompChordNames); }

// ---- Chord names and rehearsal marks -------------------------------------------------------

namespace {

// Each item of a measure list (chord names, rehearsal marks) of the measures
// up to the end mark, on the page's visible systems, of the parts that shown()
// takes: draw(item, rectangle on the view, part hidden).
template <class T, class Shown, class Draw>
void ForEachBoxedItem(CQuelmoView& view, CDC* pDC, int nPage, COwningArray<T> CQuelmoMeasure::*pList, Shown&& shown,
                      Draw&& draw)
{
    // Goes from system to part to measure to item. What depends on the part is asked once, before
    // its measures, and draw() receives a rectangle that needs no further conversion.
    CQuelmoDoc* pDoc = view.GetDocument();
    const int nSystems = pDoc->GetSystemCount(nPage);
    for (int s = 0; s < nSystems; ++s) {
        if (!view.IsSystemVisible(pDC, nPage, s))
            continue;
        const int nParts = pDoc->GetPartCount(nPage, s);
        for (int t = 0; t < nParts; ++t) {
            const BOOL bHidden = pDoc->IsPartHidden(nPage, s, t);
            if (!shown(s, t, bHidden))
                continue;
            const int nMeasures = pDoc->GetMeasureCount(nPage, s, t);
            // The end mark is tested per measure, so a system that contains it still shows the
            // items before it.
            for (int m = 0; m < nMeasures && !view.IsAfterEndMark(nPage, s, m); ++m) {
                const CQuelmoMeasure* pMeasure = pDoc->GetMeasure(nPage, s, t, m);
                POINT origin{};
                pDoc->GetMeasureOrigin(nPage, s, t, m, &origin);
                // The pointer to member chooses the list, which lets one walk serve chord names
                // and rehearsal marks.
                const COwningArray<T>& items = pMeasure->*pList;
                for (int i = 0; i < items.GetSize(); ++i) {
                    const T& item = *items[i];
                    CRect rc(item.m_rcBox);
                    // An item's box counts from its measure's origin, so it is moved in page
                    // coordinates first and converted afterwards: a left edge of 10 with the
                    // origin at 300 becomes 310 on the page.
                    rc.OffsetRect(origin.x, origin.y);
                    view.PageRectToView(nPage, &rc);
                    draw(item, &rc, bHidden);
                }
            }
        }
    }
}

} // namespace

// The LOGFONT is fetched once for the page, and MakeFont scales a copy of it for each item.
// Without a drawing switcher nothing is drawn.
void CQuelmoView::DrawChordNames(CDC* pDC, int nPage)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!m_pDrawSwitcher)
        return;
    LOGFONT lf{};
    GetChordNameLogFont(&lf);
    ForEachBoxedItem(
        *this, pDC, nPage, &CQuelmoMeasure::m_arChordNames,
        [&](int, int, BOOL bHidden) { return IsDrawnInPass(bHidden); },
        [&](const CQuelmoChordName& chord, RECT* pRect, BOOL bHidden) {
            CFont font;
            MakeFont(pDoc, lf, font);
            pDC->SetTextColor(bHidden ? m_crHiddenItem : pDoc->GetAcmpFontColor());
            // The temporary string lives until the end of this statement, so its c_str() holds for
            // the whole call.
            m_pDrawSwitcher->DrawChordName(pDC, &font, ItemText(chord.m_pText, chord.m_nTextSize).c_str(), pRect);
            // The text colour is set to black rather than to its former value, so a caller that
            // needs another colour must set it again.
            pDC->SetTextColor(0);
        });
}

void CQuelmoView::DrawRehearsalMarks(CDC* pDC, int nPage)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!m_pDrawSwitcher)
        return;
    ForEachBoxedItem(
        *this, pDC, nPage, &CQuelmoMeasure::m_arRehearsalMarks,
        [&](int s, int t, BOOL bHidden) {
            // A mark needs both: its kind is shown in this part, and the part's hidden state
            // belongs to the current pass.
            return pDoc->IsKindShownInPart(nPage, s, t, kRehearsalMarkKind) && IsDrawnInPass(bHidden);
        },
        [&](const CQuelmoRehearsalMark& mark, RECT* pRect, BOOL bHidden) {
            CFont font;
            // The document's LOGFONT is passed by value, so its size in points is not changed by
            // the scaling.
            MakeFont(pDoc, *pDoc->GetRehearsalMarkLogFont(), font);
            pDC->SetTextColor(bHidden ? m_crHiddenItem : pDoc->GetRehearsalMarkColor());
            m_pDrawSwitcher->DrawRehearsalMark(pDC, &font, ItemText(mark.m_pText, mark.m_nTextSize).c_str(), pRect,
                                               pDoc->GetRehearsalMarkFrame());
            pDC->SetTextColor(0);
        });
}
