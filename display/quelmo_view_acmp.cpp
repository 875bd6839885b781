// CQuelmoView: accompaniment parts (a box per measure with style, variation
// and chord names), chord names above measures and rehearsal marks.
#include <cstring>
#include <string>

#include "display/quelmo_view.h"
#include "score/quelmo_common.h"
#include "score/quelmo_doc.h"
#include "score/quelmo_measure.h"

namespace {

constexpr COLORREF kNoFill = 0xFFFFFF;
constexpr UINT kPatternNameFormat = DT_NOPREFIX | DT_SINGLELINE | DT_BOTTOM | DT_CENTER; // 0x829
constexpr int kRehearsalMarkKind = 149;
// Room for a root name: a letter and up to six accidentals.
constexpr int kRootNameSize = 16;

// A measure's rectangle on the view and its three boxes: the top half's left
// (style) and right (variation) halves and the bottom half (chords).
struct MeasureBox {
    RECT rc;
    int mx, my;
    RECT Box1() const { return RECT{rc.left, rc.top, mx + 1, my}; }
    RECT Box2() const { return RECT{mx, rc.top, rc.right, my}; }
    RECT Box3() const { return RECT{rc.left, my, rc.right, rc.bottom}; }
};

MeasureBox BoxOf(CQuelmoView& view, CQuelmoDoc* pDoc, int p, int s, int t, int m)
{
    MeasureBox b{};
    pDoc->GetMeasureRect(&b.rc, p, s, t, m);
    view.PageRectToView(p, &b.rc);
    b.mx = b.rc.left + (b.rc.right - b.rc.left) / 2;
    b.my = b.rc.top + (b.rc.bottom - b.rc.top) / 2;
    return b;
}

// A frame of the pen's colour along the rectangle's inner edges.
void DrawFrame(CDC* pDC, const RECT& rc, COLORREF cr)
{
    CPen pen(PS_SOLID, 0, cr);
    CPen* pOld = pDC->SelectObject(&pen);
    pDC->MoveTo(rc.left, rc.top);
    pDC->LineTo(rc.left, rc.bottom - 1);
    pDC->LineTo(rc.right - 1, rc.bottom - 1);
    pDC->LineTo(rc.right - 1, rc.top);
    pDC->LineTo(rc.left, rc.top);
    pDC->SelectObject(pOld);
}

// A text block of a measure item, which need not end within its size.
std::string ItemText(LPCSTR p, int nSize) { return p && nSize > 0 ? std::string(p, strnlen(p, size_t(nSize))) : ""; }

// The font of a LOGFONT in points, made in dots.
void MakeFont(CQuelmoDoc* pDoc, LOGFONT lf, CFont& font)
{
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
    if (IsSinglePartDrawing() || m_bPrinting || !IsDrawnInPass(bHidden))
        return;
    const int nMeasures = CountDrawnMeasures(nPage, nSystem, nPart, FALSE);
    for (int m = 0; m < nMeasures; ++m) {
        const MeasureBox b = BoxOf(*this, pDoc, nPage, nSystem, nPart, m);
        const BOOL bColored = IsMeasureColored(nPage, nSystem, nPart, m);
        if (bColored) {
            const RECT boxes[3] = {b.Box1(), b.Box2(), b.Box3()};
            for (int i = 0; i < 3; ++i) {
                if (m_crAcmpFill[i] == kNoFill)
                    continue;
                CBrush brush(bHidden ? m_crHiddenItem : m_crAcmpFill[i]);
                pDC->FillRect(&boxes[i], &brush);
            }
        }
        DrawFrame(pDC, b.rc, bHidden ? m_crHiddenItem : bColored ? m_crAcmpFrame : 0);
    }
}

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
            lastStyle = style;
            lastVariation = variation;
        }
    }
    pDC->SetTextColor(crOld);
}

void CQuelmoView::DrawAccompChordNames(CDC* pDC, int nPage, int nSystem, int nPart)
{
    CQuelmoDoc* pDoc = GetDocument();
    const BOOL bHidden = pDoc->IsPartHidden(nPage, nSystem, nPart);
    if (IsSinglePartDrawing() || !IsDrawnInPass(bHidden) || !m_pDrawSwitcher)
        return;
    m_nAcmpFontHeight = pDoc->GetAcmpFontHeight();
    const int nPrevHeight = m_pDrawSwitcher->GetStaffHeight();
    const BOOL bFonts = PrepareFonts(pDC, m_nAcmpFontHeight);
    const COLORREF crOld = m_pDrawSwitcher->GetColor();
    CZyBaseDoc* pAcmp = pDoc->GetAccompanimentDoc();
    std::string lastRoot, lastType;
    const int nMeasures = CountDrawnMeasures(nPage, nSystem, nPart, FALSE);
    for (int m = 0; m < nMeasures; ++m) {
        const BOOL bColored = IsMeasureColored(nPage, nSystem, nPart, m);
        COLORREF crChord = 0;
        if (bColored && !m_bPrinting)
            crChord = bHidden ? m_crHiddenItem : m_crAcmpChord;
        m_pDrawSwitcher->SetColor(crChord);
        const COLORREF crFrame = bHidden ? m_crHiddenItem : bColored ? m_crAcmpFrame : 0;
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
            CRect rc(pt.x, b.my, b.rc.right, b.rc.bottom);
            char root[kRootNameSize] = {};
            pDoc->FormatNoteName(pDoc->GetAcmpRootStep(path, i), pDoc->GetAcmpRootAccidental(path, i), root,
                                 kRootNameSize);
            const std::string type = pAcmp->GetChordTypeName(pDoc->GetAcmpChordType(path, i));
            if (!m_bPrinting)
                DrawFrame(pDC, rc, crFrame);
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

void CQuelmoView::DrawAccompBoxesPage(CDC* pDC, int nPage) { FOR_EACH_ACCOMPANIMENT_PART(DrawAccompBoxes); }
void CQuelmoView::DrawAccompPatternNamesPage(CDC* pDC, int nPage) { FOR_EACH_ACCOMPANIMENT_PART(DrawAccompPatternNames); }
void CQuelmoView::DrawAccompChordNamesPage(CDC* pDC, int nPage) { FOR_EACH_ACCOMPANIMENT_PART(DrawAccompChordNames); }

// ---- Chord names and rehearsal marks -------------------------------------------------------

void CQuelmoView::DrawChordNames(CDC* pDC, int nPage)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!m_pDrawSwitcher)
        return;
    LOGFONT lf{};
    GetChordNameLogFont(&lf);
    const int nSystems = pDoc->GetSystemCount(nPage);
    for (int s = 0; s < nSystems; ++s) {
        if (!IsSystemVisible(pDC, nPage, s))
            continue;
        const int nParts = pDoc->GetPartCount(nPage, s);
        for (int t = 0; t < nParts; ++t) {
            const BOOL bHidden = pDoc->IsPartHidden(nPage, s, t);
            if (!IsDrawnInPass(bHidden))
                continue;
            const int nMeasures = pDoc->GetMeasureCount(nPage, s, t);
            for (int m = 0; m < nMeasures && !IsAfterEndMark(nPage, s, m); ++m) {
                const CQuelmoMeasure* pMeasure = pDoc->GetMeasure(nPage, s, t, m);
                POINT origin{};
                pDoc->GetMeasureOrigin(nPage, s, t, m, &origin);
                for (int i = 0; i < pMeasure->m_arChordNames.GetSize(); ++i) {
                    const CQuelmoChordName& chord = *pMeasure->m_arChordNames[i];
                    CRect rc(chord.m_rcBox);
                    rc.OffsetRect(origin.x, origin.y);
                    PageRectToView(nPage, &rc);
                    CFont font;
                    MakeFont(pDoc, lf, font);
                    pDC->SetTextColor(bHidden ? m_crHiddenItem : pDoc->GetAcmpFontColor());
                    const std::string text = ItemText(chord.m_pText, chord.m_nTextSize);
                    m_pDrawSwitcher->DrawChordName(pDC, &font, text.c_str(), &rc);
                    pDC->SetTextColor(0);
                }
            }
        }
    }
}

void CQuelmoView::DrawRehearsalMarks(CDC* pDC, int nPage)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!m_pDrawSwitcher)
        return;
    const int nSystems = pDoc->GetSystemCount(nPage);
    for (int s = 0; s < nSystems; ++s) {
        if (!IsSystemVisible(pDC, nPage, s))
            continue;
        const int nParts = pDoc->GetPartCount(nPage, s);
        for (int t = 0; t < nParts; ++t) {
            const BOOL bHidden = pDoc->IsPartHidden(nPage, s, t);
            if (!pDoc->IsKindShownInPart(nPage, s, t, kRehearsalMarkKind) || !IsDrawnInPass(bHidden))
                continue;
            const int nMeasures = pDoc->GetMeasureCount(nPage, s, t);
            for (int m = 0; m < nMeasures && !IsAfterEndMark(nPage, s, m); ++m) {
                const CQuelmoMeasure* pMeasure = pDoc->GetMeasure(nPage, s, t, m);
                POINT origin{};
                pDoc->GetMeasureOrigin(nPage, s, t, m, &origin);
                for (int i = 0; i < pMeasure->m_arRehearsalMarks.GetSize(); ++i) {
                    const CQuelmoRehearsalMark& mark = *pMeasure->m_arRehearsalMarks[i];
                    CRect rc(mark.m_rcBox);
                    rc.OffsetRect(origin.x, origin.y);
                    PageRectToView(nPage, &rc);
                    CFont font;
                    MakeFont(pDoc, *pDoc->GetRehearsalMarkLogFont(), font);
                    pDC->SetTextColor(bHidden ? m_crHiddenItem : pDoc->GetRehearsalMarkColor());
                    const std::string text = ItemText(mark.m_pText, mark.m_nTextSize);
                    m_pDrawSwitcher->DrawRehearsalMark(pDC, &font, text.c_str(), &rc, pDoc->GetRehearsalMarkFrame());
                    pDC->SetTextColor(0);
                }
            }
        }
    }
}
