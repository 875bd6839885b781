// CQuelmoView: printing whole score pages, and part extraction: one part of
// every system before the end mark laid out as the lines of new output pages.
//
// A line is drawn by the whole-page drawing with every page coordinate of its
// part moved by the line's shift (m_ptLineShift, added by PageRectToView and
// PagePointsToView while printing), so that staves, symbols, lyrics and marks
// land on the line's place on the output page.
#include <algorithm>
#include <cstring>
#include <string>

#include "display/quelmo_view.h"
#include "score/quelmo_doc.h"
#include "score/quelmo_measure.h"

namespace {

// The default left and top alignment applies. DT_NOPREFIX prints an ampersand in a part name as
// itself, and DT_NOCLIP lets a name larger than its rectangle print in full.
constexpr UINT kPartNameFormat = DT_NOPREFIX | DT_NOCLIP;                      // 0x900
// Lines of other output pages are moved this far down: off the sheet.
constexpr int kOffSheet = 0x4000;

int Height(const RECT& rc) { return rc.bottom - rc.top; }

} // namespace

// ---- The print protocol ----------------------------------------------------------------------

BOOL CQuelmoView::OnPreparePrinting(CPrintInfo* pInfo)
{
    if (!pInfo)
        return FALSE;
    // With a part set, the count comes from m_layout, which SetPrintPart has to have filled before
    // the print job starts. Without a part, the score's own shown pages are counted.
    const int nPages = IsPrintPartSet() ? m_layout.nOutputPages : GetShownPageCount();
    // Remembered because OnEndPrinting treats a preview differently: the chosen part stays set
    // after it.
    m_bPreview = pInfo->m_bPreview;
    // A layout without lines has zero output pages, so the job is refused here before a maximum
    // page of 0 reaches the print dialog.
    if (nPages <= 0)
        return FALSE;
    pInfo->SetMaxPage(UINT(nPages));
    return DoPreparePrinting(pInfo);
}

void CQuelmoView::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CQuelmoView::OnPrepareDC(CDC* pDC, CPrintInfo* pInfo)
{
    CFendrelView::OnPrepareDC(pDC, pInfo);
    if (!pDC || !pDC->IsPrinting())
        return;
    // The page's width and height become the logical window and the device's printable area in
    // pixels becomes the viewport, so drawing code can keep using page coordinates. The lower
    // bound of 1 keeps a zero extent out of the mapping. This follows the base class call so that
    // these extents are the ones that last.
    pDC->SetWindowExt(std::max(1, GetPageWidth()), std::max(1, GetPageHeight()));
    pDC->SetViewportExt(pDC->GetDeviceCaps(HORZRES), pDC->GetDeviceCaps(VERTRES));
}

void CQuelmoView::OnPrint(CDC* pDC, CPrintInfo* pInfo)
{
    if (!pDC || !pInfo)
        return;
    // The framework numbers pages from 1, while the score and the layout count from 0: current
    // page 1 prints index 0.
    const int nIndex = int(pInfo->m_nCurPage) - 1;
    // The saved state is restored after the page, so colours, fonts or origins changed by the
    // drawing do not carry over to the next one. m_nSavedDC is -1 outside this bracket.
    m_nSavedDC = pDC->SaveDC();
    if (IsPrintPartSet()) {
        if (CQuelmoDoc* pDoc = GetDocument())
            pDoc->UpdateAllAnchorPages();
        PrintPartPage(pDC, nIndex);
    } else {
        PrintPage(pDC, nIndex);
    }
    pDC->RestoreDC(m_nSavedDC);
    m_nSavedDC = -1;
}

void CQuelmoView::OnEndPrinting(CDC*, CPrintInfo*)
{
    // Read before ClearPrintPart runs, because the redraw at the end still has to know whether
    // this was a part job.
    const BOOL bPart = IsPrintPartSet();
    if (!m_bPreview && bPart)
        ClearPrintPart();
    m_bPreview = FALSE;
    // Part printing empties the pending span queue that the screen draws from.
    if (bPart)
        RedrawSpanningSymbols(FALSE);
}

// ---- Whole pages ------------------------------------------------------------------------------

void CQuelmoView::PrintPage(CDC* pDC, int nPage)
{
    // The view's draw flags are set to 0 for the printed page and put back at the end, so the
    // screen view keeps its own settings.
    const int nFlags = GetDrawFlags();
    // While this is set, DrawSpanningSymbols leaves the queues of the other score views alone,
    // even when it is called with bAllViews.
    m_bPrinting = TRUE;
    SetDrawFlags(0);
    m_ptLineShift = POINT{0, 0};
    pDC->SetWindowOrg(0, 0);
    if (HasEngine() && GetDocument() && nPage >= 0 && nPage < GetDocument()->GetPageCount()) {
        // Rebuilds the queue of span pieces for the whole score. It has to come before
        // DrawPendingSpanLines below, which paints just the pieces queued for nPage.
        DrawSpanningSymbols(pDC, TRUE);
        // Page objects are drawn in two passes: pass 0 before everything else and pass 1 last, so
        // that later output paints over the first group and the second group paints over the rest.
        DrawPageObjects(pDC, nPage, 0);
        DrawHeader(pDC, nPage);
        DrawFooter(pDC, nPage);
        DrawTitle(pDC, nPage);
        DrawLyrics(pDC, nPage);
        DrawMeasureNumbers(pDC, nPage);
        DrawPartNamesPage(pDC, nPage);
        DrawChordNames(pDC, nPage);
        DrawSystems(pDC, nPage);
        DrawPageSymbols(pDC, nPage);
        DrawAccompChordNamesPage(pDC, nPage);
        DrawPendingSpanLines(pDC, nPage);
        DrawRehearsalMarks(pDC, nPage);
        DrawPageObjects(pDC, nPage, 1);
    }
    SetDrawFlags(nFlags);
    m_bPrinting = FALSE;
}

// ---- The part layout ----------------------------------------------------------------------

BOOL CQuelmoView::SetPrintPart(int nPart, BOOL bFlag)
{
    CQuelmoDoc* pDoc = GetDocument();
    // Only -1 clears; any other negative index names no part.
    if (!pDoc || nPart < -1 || nPart >= pDoc->GetPartCount(0, 0))
        return FALSE;
    // Clearing counts as success, although no layout is built and the views are not notified from
    // here.
    if (nPart == -1) {
        ClearPrintPart();
        return TRUE;
    }
    SetPrintPartIndex(nPart);

    // Built in a local and moved into m_layout at the end, so the old layout stays whole while the
    // new one is measured.
    PartLayout layout;
    // The tallest system becomes the reference that gives the line height and the left edge.
    // Starting at -1 lets even a system of height 0 qualify. The comparison is >=, so the last of
    // equals wins: heights 300, 420, 420 select the third. nTop collects the highest system top.
    int nTallest = -1, nTop = 10000;
    const int nPages = pDoc->GetPageCount();
    // The inner test ends the current page at the end mark; the outer one then stops the walk when
    // the next page begins after it.
    for (int p = 0; p < nPages && !IsSystemAfterEndMark(p, 0); ++p) {
        const int nSystems = pDoc->GetSystemCount(p);
        for (int s = 0; s < nSystems && !IsSystemAfterEndMark(p, s); ++s) {
            RECT rc{};
            pDoc->GetSystemRect(&rc, p, s);
            if (Height(rc) >= nTallest) {
                nTallest = Height(rc);
                layout.nRefPage = p;
                layout.nRefSystem = s;
            }
            nTop = std::min<int>(nTop, rc.top);
        }
    }

    // Converts millimetres to dots, rounded to the nearest: 15 at 300 dots per inch gives 177.
    SHORT nMargin = SHORT(int(pDoc->GetPageMargin4() * pDoc->GetResolution() / 25.4 + 0.5));
    // Rounds to the nearest multiple of 8, with halves going up: 177 becomes 176, and 180 becomes
    // 184.
    nMargin = SHORT((nMargin + 4) & ~7);
    SIZE paper{};
    pDoc->GetPaperSizeInDots(&paper);
    RECT rcFooter{}, rcTitle{}, rcPart{};
    pDoc->GetPageFooterRect(&rcFooter);
    pDoc->GetTitleRect(&rcTitle);
    layout.nBandBottom = paper.cy - nMargin - Height(rcFooter);
    layout.nTitleHeight = Height(rcTitle);
    // Lines start at the highest system top, pushed down by the title's height. This applies to
    // each output page, since one layout serves them all.
    layout.nBandTop = nTop + layout.nTitleHeight;

    pDoc->GetPartRect(&rcPart, layout.nRefPage, layout.nRefSystem, nPart);
    // One line is as high as the part's rectangle plus its lyric lines, measured in the reference
    // system alone. The same height is then used for the lines of all systems.
    int nLine = Height(rcPart);
    const int nLyricLines = pDoc->GetPartLyricLineCount(layout.nRefPage, layout.nRefSystem, nPart);
    for (int i = 0; i < nLyricLines; ++i) {
        RECT rc{};
        pDoc->GetPartLyricLineRect(&rc, layout.nRefPage, layout.nRefSystem, nPart, i);
        nLine += Height(rc);
    }
    // A band that holds no whole line (or a line without height) gets one
    // line per page.
    const int nAvailable = layout.nBandBottom - layout.nBandTop;
    if (nLine <= 0)
        nLine = std::max(1, nAvailable);
    // This branch keeps nLinesPerPage at 1 or more, which the divisions below and in GetLineShift
    // depend on.
    if (nAvailable < nLine) {
        layout.nLinesPerPage = 1;
    } else {
        layout.nLinesPerPage = nAvailable / nLine;
        // The space left over is shared among the lines. With 1000 available and a line of 300,
        // three lines fit, the remainder 100 adds 33 to each, and 3 * 333 = 999 still fits the
        // band.
        nLine += nAvailable % nLine / layout.nLinesPerPage;
    }
    layout.nLineHeight = nLine;

    int n = 0;
    // Lines are made from shown pages only, whereas the measuring loop above goes through the
    // document's pages up to the end mark.
    const int nShown = std::min(GetShownPageCount(), nPages);
    for (int p = 0; p < nShown && !IsSystemAfterEndMark(p, 0); ++p) {
        const int nSystems = pDoc->GetSystemCount(p);
        for (int s = 0; s < nSystems && !IsSystemAfterEndMark(p, s); ++s, ++n) {
            layout.arOutputPage.push_back(n / layout.nLinesPerPage);
            layout.arScorePage.push_back(p);
            layout.arSystem.push_back(s);
        }
    }
    // Rounds up so that a partly filled last page counts: 7 lines at 3 per page give 9 / 3 = 3
    // pages. No lines give 0, which OnPreparePrinting refuses.
    layout.nOutputPages = (n + layout.nLinesPerPage - 1) / layout.nLinesPerPage;
    // The new layout must be in place before NotifyViews, so that whoever reacts to the message
    // reads the current one.
    m_layout = std::move(layout);
    NotifyViews(QVN_PRINTPART, nPart, bFlag, TRUE);
    return TRUE;
}

// Returns the index shared by the layout arrays, or -1 for a system that has no line, such as one
// after the end mark or on a page that is not shown.
int CQuelmoView::FindLayoutLine(int nPage, int nSystem) const
{
    for (size_t i = 0; i < m_layout.arSystem.size(); ++i)
        if (m_layout.arScorePage[i] == nPage && m_layout.arSystem[i] == nSystem)
            return int(i);
    return -1;
}

POINT CQuelmoView::GetLineShift(int nPage, int nSystem, int nPart, int nLine, int nOutputPage)
{
    CQuelmoDoc* pDoc = GetDocument();
    // Without a valid line the shift points off the sheet; a zero shift would print the system at
    // its original place, over other lines.
    if (!pDoc || nLine < 0 || nLine >= int(m_layout.arSystem.size()) || m_layout.nLinesPerPage <= 0)
        return POINT{0, kOffSheet};
    RECT rcRef{}, rcSystem{}, rcFirst{}, rcPart{};
    pDoc->GetSystemRect(&rcRef, m_layout.nRefPage, m_layout.nRefSystem);
    pDoc->GetSystemRect(&rcSystem, nPage, nSystem);
    pDoc->GetPartRect(&rcFirst, nPage, nSystem, 0);
    pDoc->GetPartRect(&rcPart, nPage, nSystem, nPart);
    // The band top holds the title already: the line's place is counted
    // from it alone.
    const int k = nLine % m_layout.nLinesPerPage;
    // The target is the top of slot k. rcFirst.top is added so that the chosen part sits where the
    // system's first part would.
    int y = m_layout.nBandTop + rcFirst.top + k * m_layout.nLineHeight;
    if (m_layout.arOutputPage[nLine] != nOutputPage)
        y += kOffSheet;
    // Part rectangles are relative to their system, so the part's page position is system plus
    // part. If y is 743, the system top 900 and the part top 250, the shift is -407 and the part
    // moves from 1150 to 743. Horizontally, the part's left edge goes to where the first part
    // would start in the reference system.
    return POINT{rcRef.left + rcFirst.left - rcSystem.left - rcPart.left, y - rcSystem.top - rcPart.top};
}

void CQuelmoView::SetLineShift(int nPage, int nSystem, int nPart, int nLine, int nOutputPage)
{
    m_ptLineShift = GetLineShift(nPage, nSystem, nPart, nLine, nOutputPage);
}

// ---- Output pages of the part -------------------------------------------------------------

void CQuelmoView::PrintPartPage(CDC* pDC, int nPage)
{
    const int nFlags = GetDrawFlags();
    m_bPrinting = TRUE;
    SetDrawFlags(0);
    // Has to be set before the spans are collected: in single-part drawing, DrawSpanningSymbols
    // takes only symbols of the drawn part.
    SetDrawnPart(GetPrintPart());
    m_ptLineShift = POINT{0, 0};
    pDC->SetWindowOrg(0, 0);
    const int nPart = GetDrawnPart();
    const int nLines = int(m_layout.arSystem.size());
    auto lineOf = [&](int i) { return std::pair{m_layout.arScorePage[size_t(i)], m_layout.arSystem[size_t(i)]}; };

    if (HasEngine() && GetDocument() && nPage >= 0 && nPage < m_layout.nOutputPages) {
        for (m_nLineCounter = 0; m_nLineCounter < nLines; ++m_nLineCounter) {
            const auto [p, s] = lineOf(m_nLineCounter);
            DrawMeasureObjects(pDC, p, s, nPart, 0, nPage);
        }
        // Title, header, footer and part name are placed in output page coordinates, so no line's
        // shift may be left over when they are drawn.
        m_ptLineShift = POINT{0, 0};
        DrawPrintTitle(pDC, nPage);
        DrawHeader(pDC, nPage);
        DrawFooter(pDC, nPage);
        // The name appears once, on the first output page, and is read from the system that forms
        // the first line.
        if (nPage == 0 && nLines > 0)
            DrawPrintPartName(pDC, lineOf(0).first, lineOf(0).second, nPart);

        // Each line of this page with its shift set.
        auto forEachLine = [&](auto&& draw) {
            for (int i = 0; i < nLines; ++i) {
                if (m_layout.arOutputPage[size_t(i)] != nPage)
                    continue;
                // Kept in step with the line being drawn, along with m_ptLineShift; both change
                // together for each line.
                m_nLineCounter = i;
                const auto [p, s] = lineOf(i);
                SetLineShift(p, s, nPart, i, nPage);
                draw(p, s);
            }
        };
        forEachLine([&](int p, int s) { DrawPartLyrics(pDC, p, s, nPart); });
        DrawPartSpanningSymbols(pDC, nPage);
        // A second walk is needed because DrawPartSpanningSymbols resets the shift to zero;
        // forEachLine sets it again for each line.
        forEachLine([&](int p, int s) {
            DrawPartStaff(pDC, p, s, nPart);
            DrawPartSymbols(pDC, p, s, nPart);
            DrawPartRehearsalMarks(pDC, p, s, nPart);
        });
        // The queued pieces are placed on the output page already.
        m_ptLineShift = POINT{0, 0};
        DrawPendingSpanLines(pDC, nPage);
        for (m_nLineCounter = 0; m_nLineCounter < nLines; ++m_nLineCounter) {
            const auto [p, s] = lineOf(m_nLineCounter);
            DrawMeasureObjects(pDC, p, s, nPart, 1, nPage);
        }
    }
    m_nLineCounter = 0;
    m_ptLineShift = POINT{0, 0};
    ClearDrawnPart();
    // The queued pieces now carry output page numbers and coordinates. Left in the queue, they
    // would be painted on score pages of the same number.
    ClearPendingSpanLines();
    SetDrawFlags(nFlags);
    m_bPrinting = FALSE;
}

void CQuelmoView::DrawPartSpanningSymbols(CDC* pDC, int nOutputPage)
{
    // The queue holds the pieces in page coordinates of their own systems;
    // each moves onto its system's line, and those of other output pages go.
    m_ptLineShift = POINT{0, 0};
    // Refills the queue with the drawn part's spans from the whole score, still under their own
    // page and system.
    DrawSpanningSymbols(pDC, TRUE);
    std::vector<SpanPiece> pieces;
    for (const SpanPiece& piece : m_arSpanPieces) {
        const int nLine = FindLayoutLine(piece.nPage, piece.nSystem);
        if (nLine < 0 || m_layout.arOutputPage[size_t(nLine)] != nOutputPage)
            continue;
        // The shift is worked out per piece, since the start, middle and end of one span belong to
        // different systems and so to different lines.
        const POINT d = GetLineShift(piece.nPage, piece.nSystem, GetDrawnPart(), nLine, nOutputPage);
        SpanPiece moved = piece;
        // DrawPendingSpanLines selects pieces by page number, so the score page has to be replaced
        // with the output page.
        moved.nPage = nOutputPage;
        moved.x1 += d.x;
        moved.x2 += d.x;
        moved.y1 += d.y;
        moved.y2 += d.y;
        pieces.push_back(moved);
    }
    m_arSpanPieces = std::move(pieces);
}

void CQuelmoView::DrawPrintTitle(CDC* pDC, int nPage) { DrawTitle(pDC, nPage); }

void CQuelmoView::DrawPrintPartName(CDC* pDC, int nPage, int nSystem, int nPart)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc || !m_pDrawSwitcher)
        return;
    RECT rcRef{};
    pDoc->GetSystemRect(&rcRef, m_layout.nRefPage, m_layout.nRefSystem);
    const int nNames = pDoc->GetPartNameCount(nPage, nSystem, nPart);
    for (int i = 0; i < nNames; ++i) {
        if (pDoc->IsPartNameHidden(nPage, nSystem, nPart, i))
            continue;
        LPCSTR pText = pDoc->GetPartNameText(nPage, nSystem, nPart, i);
        if (!pText)
            continue;
        RECT rc{};
        pDoc->GetPartNameRect(&rc, nPage, nSystem, nPart, i);
        const int h = Height(rc);
        // Name rectangles are relative to the system; the reference system's left edge puts them
        // into page coordinates.
        rc.left += rcRef.left;
        rc.right += rcRef.left;
        // Centres the name vertically in the first line slot: band top 400, line height 333 and
        // name height 40 give 400 + 293 / 2 = 546.
        rc.top = m_layout.nBandTop + (m_layout.nLineHeight - h) / 2;
        rc.bottom = rc.top + h;
        // Adds m_ptLineShift while printing, so the caller has to have reset it to zero; otherwise
        // the name would be moved twice.
        PageRectToView(nPage, &rc);
        m_pDrawSwitcher->DrawTextCount(pDC, pDoc->GetPartNameFont(), pText, -1, &rc, kPartNameFormat);
    }
}

void CQuelmoView::DrawPartSymbols(CDC* pDC, int nPage, int nSystem, int nPart)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc || !HasEngine())
        return;
    // One beam state is passed through all measures of the system, so what one measure leaves in
    // it is there for the next. It starts fresh with each system, as does the pending beam list.
    CBeamData beam;
    ClearPendingBeams();
    // The result has to be handed back to ReleaseFonts after the last measure.
    const BOOL bFonts = PrepareFonts(pDC, pDoc->GetPartStaffHeight(nPage, nSystem, nPart));
    const int nMeasures = pDoc->GetMeasureCount(nPage, nSystem, nPart);
    for (int m = 0; m < nMeasures && !IsAfterEndMark(nPage, nSystem, m); ++m)
        DrawMeasureSymbols(pDC, nPage, nSystem, nPart, m, &beam);
    ReleaseFonts(bFonts);
}

void CQuelmoView::DrawPartLyrics(CDC* pDC, int nPage, int nSystem, int nPart)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc || !HasEngine() || pDoc->IsPartHidden(nPage, nSystem, nPart))
        return;
    const COLORREF crOld = pDC->SetTextColor(pDoc->GetLyricColor());
    DrawPartSyllables(pDC, nPage, nSystem, nPart);
    pDC->SetTextColor(crOld);
}

void CQuelmoView::DrawPartRehearsalMarks(CDC* pDC, int nPage, int nSystem, int nPart)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc || !m_pDrawSwitcher || pDoc->IsPartHidden(nPage, nSystem, nPart) ||
        !pDoc->GetPart(nPage, nSystem, nPart))
        return;
    const int nMeasures = pDoc->GetMeasureCount(nPage, nSystem, nPart);
    for (int m = 0; m < nMeasures && !IsAfterEndMark(nPage, nSystem, m); ++m) {
        const CQuelmoMeasure* pMeasure = pDoc->GetMeasure(nPage, nSystem, nPart, m);
        if (!pMeasure)
            continue;
        POINT origin{};
        pDoc->GetMeasureOrigin(nPage, nSystem, nPart, m, &origin);
        for (int i = 0; i < pMeasure->m_arRehearsalMarks.GetSize(); ++i) {
            const CQuelmoRehearsalMark& mark = *pMeasure->m_arRehearsalMarks[i];
            // The box is stored relative to its measure, so the measure origin makes it a page
            // rectangle; PageRectToView then adds the line's shift.
            RECT rc{mark.m_rcBox.left + origin.x, mark.m_rcBox.top + origin.y, mark.m_rcBox.right + origin.x,
                    mark.m_rcBox.bottom + origin.y};
            PageRectToView(nPage, &rc);
            // A copy, so that terminating the face name and scaling the size to dots leave the
            // document's own LOGFONT untouched and are not applied twice for the next mark.
            LOGFONT lf = *pDoc->GetRehearsalMarkLogFont();
            lf.lfFaceName[LF_FACESIZE - 1] = '\0';
            pDoc->ScalePointsToDots(lf.lfHeight, lf.lfWidth);
            CFont font;
            font.CreateFontIndirect(&lf);
            // The stored text may fill its buffer without a terminator. strnlen stops at the first
            // null or at m_nTextSize, and the string supplies the terminator that c_str() needs. A
            // missing text gives an empty mark, whose frame call is still made.
            const std::string text =
                mark.m_pText && mark.m_nTextSize > 0
                    ? std::string(mark.m_pText, strnlen(mark.m_pText, size_t(mark.m_nTextSize)))
                    : std::string();
            pDC->SetTextColor(pDoc->GetRehearsalMarkColor());
            m_pDrawSwitcher->DrawRehearsalMark(pDC, &font, text.c_str(), &rc, pDoc->GetRehearsalMarkFrame());
            pDC->SetTextColor(0);
        }
    }
}

// Looks in the other parts for a symbol at the same measure and index, and draws it at nPart's
// measure instead of its own. Only tempo, metronome, repeat and volta kinds are handled; others
// draw nothing.
void CQuelmoView::DrawSystemSymbolOnPart(int nPage, int nSystem, int nPart, int nMeasure, int nIndex)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDoc || !HasEngine())
        return;
    CDrawSwitcher* sw = m_pDrawSwitcher.get();
    auto originOf = [&](int nOfMeasure, POINT* pOrigin) {
        if (!pDoc->GetMeasureOrigin(nPage, nSystem, nPart, nOfMeasure, pOrigin))
            return FALSE;
        PagePointsToView(nPage, pOrigin, 1);
        return TRUE;
    };
    POINT origin{};
    if (!originOf(nMeasure, &origin))
        return;
    const int nParts = pDoc->GetPartCount(nPage, nSystem);
    for (int p = 0; p < nParts; ++p) {
        // The index comes from outside, so it is checked against each part's own symbol count;
        // parts that are too short are passed over.
        if (p == nPart || nMeasure >= pDoc->GetMeasureCount(nPage, nSystem, p) ||
            nIndex < 0 || nIndex >= pDoc->GetSymbolCount(nPage, nSystem, p, nMeasure))
            continue;
        POINT pos[4] = {};
        // Limited to the array's size. Entries the symbol lacks stay at zero and do not get the
        // origin added.
        const int nPositions = std::min(4, pDoc->GetSymbolPositionCount(nPage, nSystem, p, nMeasure, nIndex));
        for (int k = 0; k < nPositions; ++k) {
            pDoc->GetSymbolPosition(&pos[k], nPage, nSystem, p, nMeasure, nIndex, k);
            pos[k] = POINT{pos[k].x + origin.x, pos[k].y + origin.y};
        }
        BYTE opt[16] = {};
        const int nOptions = std::min(16, pDoc->GetSymbolOptionCount(nPage, nSystem, p, nMeasure, nIndex));
        for (int k = 0; k < nOptions; ++k)
            opt[k] = pDoc->GetSymbolOption(nPage, nSystem, p, nMeasure, nIndex, k);
        const int nKind = pDoc->GetSymbolKind(nPage, nSystem, p, nMeasure, nIndex);
        const int x0 = pos[0].x, y0 = pos[0].y;
        // The drawing call takes a variant from 0, so kinds 67 to 101 become 0 to 34.
        if (nKind >= 67 && nKind <= 101) {
            sw->DrawTempo(nKind - 67, x0, y0);
        } else if (nKind == 102) {
            sw->DrawMetronome(x0, y0, opt[1], opt[2], opt[3]);
        } else if (nKind == 122 || nKind == 123) {
            sw->DrawRepeatSignature(nKind - 122, x0, y0, 0);
        } else if (nKind >= 124 && nKind <= 127) {
            // Subtracting 122 as above continues the numbering: kinds 124 to 127 become variants 2
            // to 5, and these also pass option 1.
            sw->DrawRepeatSignature(nKind - 122, x0, y0, opt[1]);
        } else if (nKind == 128) {
            // Drawn only if the bracket ends in this same system. pos[1].x already includes the
            // start measure's origin, so that is exchanged for the end measure's: with origin 500,
            // pos[1].x 580 and end.x 900, the right end is 980.
            int nEndPage = 0, nEndSystem = 0, nEndMeasure = 0;
            POINT end{};
            if (pDoc->OffsetMeasure(nPage, nSystem, nPart, nMeasure, opt[2], &nEndPage, &nEndSystem, &nEndMeasure) &&
                nEndPage == nPage && nEndSystem == nSystem && originOf(nEndMeasure, &end))
                sw->DrawRepeatParenthesis(x0, y0, end.x + pos[1].x - origin.x, y0, opt[3], opt[4], 1);
        }
    }
}

// Objects anchored to measures are not drawn on output pages yet.
void CQuelmoView::DrawMeasureObjects(CDC*, int, int, int, int, int) {}
