// CQuelmoView: spanning symbols whose ends lie in different systems. They are
// cut into pieces (start, middle systems, end) that wait in a queue in page
// coordinates until their page is painted.
#include <algorithm>
#include <cstring>
#include <vector>

#include "display/quelmo_view.h"
#include "display/settings.h"
#include "plat/profile.h"
#include "score/quelmo_doc.h"
#include "score/quelmo_measure.h"

namespace {

constexpr BYTE kGrand = quelmo::kStaffGrand;
constexpr int kKindVolta = 128, kKindSlur = quelmo::kKindSlur, kKindTie = quelmo::kKindTie;
// Symbols in this range mark the end of a span: option 2 counts the measures back to its start and
// option 1 holds the start symbol's id.
constexpr int kFirstSpanEnd = 159, kLastSpanEnd = 170;
// Piece codes of the queue.
constexpr int kWhole = 0, kStart = 1, kMiddle = 2, kEnd = 3;
// DrawOctaver's variants without the end hook; DrawCharCresc's and
// DrawOctaver's type of a continued line without its word or label;
// DrawTrill's flag for a line without the sign.
constexpr int kNoHook = 5, kContinued = 10;

// A symbol stored in one of these two greys is either left out or keeps its grey, as
// DrawSpanningSymbol decides.
bool IsStoredGrey(COLORREF cr) { return cr == 0x808080 || cr == 0xC0C0C0; }
// Accepts 117 to 121 and 128 to 134. The gap, 122 to 127, holds the repeat signs, which have no
// second end to reach.
bool IsSpanKind(int nKind) { return nKind >= 117 && nKind <= 134 && !(nKind >= 122 && nKind <= 127); }

} // namespace

int CQuelmoView::GetStaffRightEnd(int nPage, int nSystem, int nPart)
{
    CQuelmoDoc* pDoc = GetDocument();
    RECT rc{};
    pDoc->GetPartPageRect(&rc, nPage, nSystem, nPart);
    // The right edge of a rectangle is exclusive, hence the extra 1: right 2000 with margin 20
    // gives 1979.
    return rc.right - pDoc->GetPartStaffRightMargin(nPage, nSystem, nPart) - 1;
}

// Carries a height, measured from the top of the part, over to another system whose grand staff
// may have a different distance between its staves. On other staff kinds, or within the upper
// staff, the height does not change.
int CQuelmoView::MoveToSystem(int y, int nPage, int nSystem, int nPart, int nToPage, int nToSystem, int nToPart)
{
    CQuelmoDoc* pDoc = GetDocument();
    const int h = pDoc->GetPartStaffHeight(nPage, nSystem, nPart);
    if (pDoc->GetPartStaffKind(nPage, nSystem, nPart) != kGrand || y < h)
        return y;
    const int d = pDoc->GetPartStaffDistance(nPage, nSystem, nPart);
    const int dTo = pDoc->GetPartStaffDistance(nToPage, nToSystem, nToPart);
    // At or below the lower staff's top, the height moves along with that staff: with distances
    // 100 and 130, y 110 becomes 140.
    if (y >= d)
        return y + (dTo - d);
    // Between the staves: in proportion to the gap.
    if (d <= h)
        return y;
    // Maps the gap h..d onto h..dTo, so it joins the other two cases without a jump. With h 40, d
    // 100 and dTo 130, y 70 becomes 40 + 30 * 90 / 60 = 85. The product is formed in 64 bits to
    // avoid overflow.
    return h + int(LONGLONG(y - h) * (dTo - h) / (d - h));
}

// Paints nothing itself: it cuts one span into pieces and queues them in page coordinates for
// DrawPendingSpanLines.
void CQuelmoView::DrawSpanningSymbol(int nPage, int nSystem, int nPart, int nMeasure, int nIndex)
{
    CQuelmoDoc* pDoc = GetDocument();
    const CQuelmoSymbol* pSymbol = pDoc ? pDoc->GetSymbol(nPage, nSystem, nPart, nMeasure, nIndex) : nullptr;
    if (!pSymbol || !IsSpanKind(pSymbol->m_nKind))
        return;
    const int nKind = pSymbol->m_nKind;
    const COLORREF crMark = pSymbol->m_crMark, crStored = pSymbol->m_crColor;
    if (m_bGreyInactive && crMark != m_crKeep && IsStoredGrey(crStored))
        return;
    // The mark colour wins, except when it is 0 and the stored colour is one of the greys; then
    // the grey is kept.
    const COLORREF crColor = crMark != 0 || !IsStoredGrey(crStored) ? crMark : crStored;
    const BYTE* opt = pSymbol->m_byOption;
    const POINT p0 = pSymbol->GetPosition(0), p1 = pSymbol->GetPosition(1);

    int nEndPage = 0, nEndSystem = 0, nEndMeasure = 0;
    // Option 2 is the number of measures from the start to the end. If the score has no such
    // measure, nothing is queued.
    if (!pDoc->OffsetMeasure(nPage, nSystem, nPart, nMeasure, opt[2], &nEndPage, &nEndSystem, &nEndMeasure))
        return;
    if (nEndPage == nPage && nEndSystem == nSystem)
        return; // DrawSymbol draws it whole
    POINT start{}, end{};
    if (!pDoc->GetMeasureOrigin(nPage, nSystem, nPart, nMeasure, &start) ||
        !pDoc->GetMeasureOrigin(nEndPage, nEndSystem, nPart, nEndMeasure, &end))
        return;
    int nExtra1 = 0, nExtra2 = 0;
    if (nKind == kKindVolta) {
        nExtra1 = opt[3];
        nExtra2 = opt[4];
    } else if (nKind == kKindSlur || nKind == kKindTie) {
        // The option byte is read as signed for slurs and ties, so 0xFE passes on -2; the other
        // kinds use it as 0 to 255.
        nExtra1 = int8_t(opt[3]);
    } else if (nKind >= 132) {
        nExtra1 = opt[3];
    }
    auto queue = [&](int p, int s, int x1, int y1, int x2, int y2, int nPiece) {
        m_arSpanPieces.push_back(SpanPiece{p, s, nKind, crColor, x1, y1, x2, y2, nPiece, nExtra1, nExtra2});
    };
    // A tie reaches only into the measure after its note; one that names a
    // later measure shows only its end.
    const BOOL bEndOnly = nKind == kKindTie && opt[2] != 1;
    // (In single-part drawing the pieces take their places from the
    // part-print layout once the view prints.)
    if (!bEndOnly) {
        // A hidden start system loses just its own piece; the middle and end pieces are still
        // queued. The visible piece runs level from the start point to the right end of the staff.
        if (!pDoc->IsPartHidden(nPage, nSystem, nPart))
            queue(nPage, nSystem, start.x + p0.x, start.y + p0.y, GetStaffRightEnd(nPage, nSystem, nPart),
                  start.y + p0.y, kStart);
        // Every system strictly between, across pages; the walk ends at the
        // end system or where the score runs out.
        int p = nPage, s = nSystem;
        // p and s are both input and output, so each test also advances one system. That is why
        // the continue below cannot stall the walk.
        while (pDoc->OffsetSystem(p, s, 1, &p, &s) && !(p == nEndPage && s == nEndSystem)) {
            POINT o{};
            if (pDoc->IsPartHidden(p, s, nPart) || !pDoc->GetMeasureOrigin(p, s, nPart, 0, &o))
                continue;
            const int y = o.y + MoveToSystem(p0.y, nPage, nSystem, nPart, p, s, nPart);
            queue(p, s, o.x, y, GetStaffRightEnd(p, s, nPart), y, kMiddle);
        }
    }
    POINT first{};
    if (pDoc->IsPartHidden(nEndPage, nEndSystem, nPart) ||
        !pDoc->GetMeasureOrigin(nEndPage, nEndSystem, nPart, 0, &first))
        return;
    // A continued span enters at the first measure of the end system; a tie that shows only its
    // end begins at the end measure itself.
    const int x1 = bEndOnly ? end.x : first.x;
    int x2 = end.x + p1.x, y2 = end.y + p1.y;
    int y1 = y2;
    // Slurs and voltas come in at the start's height, carried over to this system. The other kinds
    // run level at the height of their end point.
    if (nKind == kKindSlur || nKind == kKindVolta)
        y1 = first.y + MoveToSystem(p0.y, nPage, nSystem, nPart, nEndPage, nEndSystem, nPart);
    // The bracket is level and closes at the right edge of the end measure, whatever the stored
    // end position says.
    if (nKind == kKindVolta) {
        RECT rc{};
        pDoc->GetMeasureRect(&rc, nEndPage, nEndSystem, nPart, nEndMeasure);
        x2 = rc.right;
        y2 = y1;
    }
    queue(nEndPage, nEndSystem, x1, y1, x2, y2, kEnd);
}

void CQuelmoView::ClearPendingSpanLines() { m_arSpanPieces.clear(); }

void CQuelmoView::RedrawSpanningSymbols(BOOL bAllViews)
{
    // Without a window there is no client DC to create. The queue can still be built, because
    // DrawSpanningSymbols merely hands pDC on to the other views.
    if (!GetSafeHwnd()) {
        DrawSpanningSymbols(nullptr, bAllViews);
        return;
    }
    CClientDC dc(this);
    OnPrepareDC(&dc);
    DrawSpanningSymbols(&dc, bAllViews);
}

void CQuelmoView::DrawSpanningSymbols(CDC* pDC, BOOL bAllViews)
{
    // The other views are called with FALSE, so they rebuild their own queues without calling back
    // into this one.
    if (!m_bPrinting && bAllViews)
        for (CQuelmoView* pView : GetOtherScoreViews())
            pView->DrawSpanningSymbols(pDC, FALSE);
    // Emptied before collecting, so that repeated calls do not queue the same pieces twice.
    ClearPendingSpanLines();
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    const BOOL bSingle = IsSinglePartDrawing();
    auto take = [&](int p, int s, int t, int m, int i) {
        // In single-part drawing, the drawn part is the only filter; IsKindShownInPart is asked
        // only when whole systems are drawn. A negative index is dropped in both cases.
        if (i < 0 || (bSingle && t != m_nDrawnPart))
            return;
        if (!bSingle && !pDoc->IsKindShownInPart(p, s, t, pDoc->GetSymbolKind(p, s, t, m, i)))
            return;
        DrawSpanningSymbol(p, s, t, m, i);
    };

    char value[16] = {};
    // A missing entry reads as ON. The comparison is case-sensitive, so "on" leads to the full
    // scan.
    GetPrivateProfileString("Quelmo", "NewTypePSOSS", "ON", value, sizeof value, disp::kControlProfile);
    if (std::strcmp(value, "ON") == 0) {
        // The document's list of spans that leave their system.
        const int nLinks = pDoc->GetSpanLinkCount();
        for (int k = 0; k < nLinks; ++k) {
            const tagSPAN_LINK* pLink = pDoc->GetSpanLink(k);
            take(pLink->nPage, pLink->nSystem, pLink->nPart, pLink->nMeasure,
                 pDoc->FindSymbolById(pLink->nPage, pLink->nSystem, pLink->nPart, pLink->nMeasure, pLink->nId));
        }
        return;
    }
    // Any other value: every span end before the end mark looks back for
    // its start.
    const int nPages = pDoc->GetPageCount();
    for (int p = 0; p < nPages; ++p)
        for (int s = 0; s < pDoc->GetSystemCount(p); ++s)
            for (int t = 0; t < pDoc->GetPartCount(p, s); ++t)
                for (int m = 0; m < pDoc->GetMeasureCount(p, s, t) && !IsAfterEndMark(p, s, m); ++m)
                    for (int i = 0; i < pDoc->GetSymbolCount(p, s, t, m); ++i) {
                        const int nKind = pDoc->GetSymbolKind(p, s, t, m, i);
                        if (nKind < kFirstSpanEnd || nKind > kLastSpanEnd)
                            continue;
                        const int nBack = pDoc->GetSymbolOption(p, s, t, m, i, 2);
                        int sp = 0, ss = 0, sm = 0;
                        // Walks back from the end to the start measure. Spans that start in the
                        // same system are left out, since DrawSymbol draws them whole.
                        if (!pDoc->OffsetMeasure(p, s, t, m, -nBack, &sp, &ss, &sm) || (sp == p && ss == s))
                            continue;
                        take(sp, ss, t, sm, pDoc->FindSymbolById(sp, ss, t, sm, pDoc->GetSymbolOption(p, s, t, m, i, 1)));
                    }
}

void CQuelmoView::DrawPendingSpanLines(CDC* pDC, int nPage)
{
    CQuelmoDoc* pDoc = GetDocument();
    // The pieces belong to parts that are not hidden: the normal pass.
    if (!pDoc || !HasEngine() || m_bHiddenPass)
        return;
    // Returns before any font is prepared when the page has no pieces.
    if (std::none_of(m_arSpanPieces.begin(), m_arSpanPieces.end(),
                     [&](const SpanPiece& piece) { return piece.nPage == nPage; }))
        return;
    // One staff height, that of the page's first part, sets the font size for all pieces of the
    // page. The view's default steps in when the page gives none.
    int h = pDoc->GetPartStaffHeight(nPage, 0, 0);
    if (h <= 0)
        h = m_nDefaultStaffHeight;
    const BOOL bFonts = PrepareFonts(pDC, h);
    const COLORREF crOld = m_pDrawSwitcher->GetColor();
    // Tells DrawSpanLine which page's pieces to compare when it looks for voltas sharing a
    // bracket; -1 means that no page is being drawn.
    m_nSpanLinePage = nPage;
    for (size_t i = 0; i < m_arSpanPieces.size(); ++i) {
        const SpanPiece piece = m_arSpanPieces[i];
        if (piece.nPage != nPage)
            continue;
        POINT pts[2] = {{piece.x1, piece.y1}, {piece.x2, piece.y2}};
        // In single-part drawing, DrawPartSpanningSymbols has already moved the pieces into place,
        // so they are not converted again.
        if (!IsSinglePartDrawing())
            PagePointsToView(nPage, pts, 2);
        // A point beyond the view's 16-bit range is never visible; a line
        // to it would cross the whole view.
        if ((pts[0].x == -0x8000 && pts[0].y == -0x8000) || (pts[1].x == -0x8000 && pts[1].y == -0x8000))
            continue;
        m_pDrawSwitcher->SetColor(piece.crColor);
        DrawSpanLine(piece.nKind, pts[0].x, pts[0].y, pts[1].x, pts[1].y, piece.nPiece, piece.nExtra1,
                     piece.nExtra2);
    }
    m_nSpanLinePage = -1;
    m_pDrawSwitcher->SetColor(crOld);
    ReleaseFonts(bFonts);
}

void CQuelmoView::DrawSpanLine(int nKind, int x1, int y1, int x2, int y2, int nPiece, int nExtra1, int nExtra2)
{
    if (!HasEngine())
        return;
    CDrawSwitcher* sw = m_pDrawSwitcher.get();
    // Only a whole span or its first piece carries the sign, word or label; later pieces are drawn
    // as a continued line.
    const BOOL bOpening = nPiece == kWhole || nPiece == kStart;
    switch (nKind) {
    case 117:
        sw->DrawLineCresc(bOpening ? 0 : 2, x1, y1, x2, y2, 0);
        break;
    case 118: {
        // Indexed by piece code: a whole span and an end piece use type 1, start and middle pieces
        // type 3. The clamp keeps an unexpected code inside the table.
        static constexpr int kTypes[4] = {1, 3, 3, 1};
        sw->DrawLineCresc(kTypes[std::clamp(nPiece, 0, 3)], x1, y1, x2, y2, 0);
        break;
    }
    case 119:
    case 120:
    case 121:
        sw->DrawCharCresc(bOpening ? GetSymbolVariant(nKind) : kContinued, x1, y1, x2, y2, 1);
        break;
    case kKindVolta: {
        // Endings over the same bars share one bracket: the piece of the
        // highest number draws it with all the numbers.
        std::vector<int> numbers;
        // Gathers the numbers of voltas on this page whose converted end points equal this
        // piece's. The conversion has to match the one in DrawPendingSpanLines, or a piece would
        // not even find itself.
        for (const SpanPiece& piece : m_arSpanPieces) {
            if (piece.nKind != kKindVolta || piece.nPage != m_nSpanLinePage)
                continue;
            POINT pts[2] = {{piece.x1, piece.y1}, {piece.x2, piece.y2}};
            if (!IsSinglePartDrawing())
                PagePointsToView(piece.nPage, pts, 2);
            if (pts[0].x == x1 && pts[0].y == y1 && pts[1].x == x2 && pts[1].y == y2)
                numbers.push_back(piece.nExtra1);
        }
        // If no queued piece matches, the volta is drawn with its own number alone.
        if (numbers.empty())
            numbers.push_back(nExtra1);
        // Sorting puts the highest number last for the test below and lists the numbers in order.
        // Endings 1 and 2 over the same bars both gather {1, 2}, but only the piece numbered 2
        // draws, so the bracket is painted once.
        std::sort(numbers.begin(), numbers.end());
        if (nExtra1 != numbers.back())
            break;
        const int nCount = int(numbers.size());
        if (bOpening)
            sw->DrawRepeatParenthesisNumbers(x1, y1, x2, y2, numbers.data(), nCount, 1, TRUE);
        else if (nPiece == kMiddle)
            sw->DrawRepeatParenthesisNumbers(x1, y1, x2, y2, numbers.data(), nCount, 3, FALSE);
        else
            sw->DrawRepeatParenthesisNumbers(x1, y1, x2, y2, numbers.data(), nCount, nExtra2 + 2, FALSE);
        break;
    }
    case kKindSlur:
    case kKindTie:
        sw->DrawSlurTie(x1, y1, x2, y2, nExtra1);
        break;
    case 132:
    case 133:
        // Pieces that go on into another system add kNoHook to the variant, so 2 becomes 7 and the
        // line stays open at the right. The end piece keeps the plain variant and with it the
        // hook. Middle and end pieces pass kContinued in place of the kind, which leaves out the
        // label.
        if (nPiece == kWhole)
            sw->DrawOctaver(nKind - 132, x1, y1, x2, y2, nExtra1, 1);
        else if (nPiece == kStart)
            sw->DrawOctaver(nKind - 132, x1, y1, x2, y2, nExtra1 + kNoHook, 1);
        else if (nPiece == kMiddle)
            sw->DrawOctaver(kContinued, x1, y1, x2, y2, nExtra1 + kNoHook, 1);
        else
            sw->DrawOctaver(kContinued, x1, y1, x2, y2, nExtra1, 1);
        break;
    case 134: {
        POINT end{};
        sw->DrawTrill(&end, bOpening ? 0 : kContinued, x1, y1, x2, y2, nExtra1, 0);
        break;
    }
    default:
        break;
    }
}
