// CQuelmoView painting: the page pipeline in two passes, paper, running
// texts, part names, systems, staves, bar lines, brackets and the symbol pass.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/quelmo_view.h"
#include "score/quelmo_doc.h"
#include "score/quelmo_measure.h"

namespace {

// DrawText formats of the running texts and title, and of part names.
constexpr UINT kRunningTextFormat = DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE | DT_BOTTOM | DT_CENTER; // 0x929
constexpr UINT kPartNameFormat = DT_NOPREFIX | DT_NOCLIP | DT_VCENTER;                               // 0x904
constexpr UINT kMeasureNumberFormat = DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE | DT_BOTTOM | DT_CENTER;
// Room for a running text with its macros expanded (the document cuts it
// between characters beyond that).
constexpr UINT kRunningTextRoom = 2048;

// Symbol kinds the staff header looks for in a part's first measure.
constexpr int kFirstClef = 51, kLastClef = 53;
constexpr int kFirstTime = 54, kLastTime = 56;
constexpr int kFirstKey = 30, kLastKey = 50;
// Time-signature denominators that stand for signs.
constexpr BYTE kCommonTime = 0x80, kCutTime = 0x81;
// Staff kinds: accompaniment parts have no staff; kind 2 is a one-line
// staff, kind 3 a rhythm staff without key.
constexpr BYTE kGrand = quelmo::kStaffGrand, kOneLine = quelmo::kStaffRhythm, kAcmp = quelmo::kStaffAcmp;
constexpr BYTE kRhythm = 3;
// Engine metrics: the width of the brace of a grouped part and of another.
constexpr int kBraceOffsetGrouped = 10, kBraceOffset = 16;
// Bar-line modes that draw plain bars, and that join staves.
bool PlainBarsDrawn(int nMode) { return nMode == 1 || nMode == 5; }
// Mode 5 is in both sets: plain bars on the staves and bars across the gaps. Mode 1 gives the
// first alone, mode 3 the second alone, and any other value neither.
bool StavesJoined(int nMode) { return nMode == 3 || nMode == 5; }

// The two stored greys that keep a symbol grey whatever it is drawn with.
bool IsStoredGrey(COLORREF cr) { return cr == 0x808080 || cr == 0xC0C0C0; }

// Takes a 64-bit number so that the caller can negate an int without overflow. The result stays
// within 0 to 8: 3 gives 3, 12 gives 8, and a negated INT_MIN also gives 8.
int Count(LONGLONG n) { return int(std::clamp<LONGLONG>(n, 0, 8)); }

} // namespace

// ---- Fonts and passes --------------------------------------------------------------

BOOL CQuelmoView::PrepareFonts(CDC* pDC, int nStaffHeight)
{
    // The result tells whether a new font set was made, and the caller hands it unchanged to
    // ReleaseFonts. FALSE covers both a missing switcher and a set that is kept, and in either
    // case ReleaseFonts must leave things alone.
    if (!m_pDrawSwitcher)
        return FALSE;
    // The current set is reused when the flag asks for it and the height matches. Without the flag
    // a call rebuilds the fonts even for an equal height.
    if ((m_nDrawFlags & QVD_KEEPFONTS) && m_pDrawSwitcher->GetStaffHeight() == nStaffHeight)
        return FALSE;
    // The old set leaves the device context before it is deleted, because GDI fonts must not be
    // deleted while selected. The switcher is rebuilt in place, so a nested call replaces the
    // caller's set and nothing here brings that set back.
    m_pDrawSwitcher->UnSelect();
    m_pDrawSwitcher->Delete();
    m_pDrawSwitcher->Create(nStaffHeight, nullptr, m_nPageWidth, m_nPageHeight);
    m_pDrawSwitcher->Select(pDC, nullptr);
    return TRUE;
}

// Counterpart of PrepareFonts: bMade is that call's result. With FALSE the set belongs to someone
// further out, or there is no switcher, and nothing is touched.
void CQuelmoView::ReleaseFonts(BOOL bMade)
{
    if (!bMade || !m_pDrawSwitcher)
        return;
    m_pDrawSwitcher->UnSelect();
    m_pDrawSwitcher->Delete();
}

// Sorts an item into one of the two passes of DrawPage, so that no item is drawn in both. A
// visible item belongs to the normal pass. A hidden one belongs to the hidden pass, and is dropped
// altogether while printing or when hidden items are switched off.
BOOL CQuelmoView::IsDrawnInPass(BOOL bHidden) const
{
    if (bHidden)
        return m_bHiddenPass && !m_bHideHiddenItems && !m_bPrinting;
    return !m_bHiddenPass;
}

int CQuelmoView::CountDrawnMeasures(int nPage, int nSystem, int nPart, BOOL bAll)
{
    const int n = GetDocument()->GetMeasureCount(nPage, nSystem, nPart);
    // m_nEndMarkMeasure is an index, hence the + 1: with the mark at 3 in a system of 6 measures,
    // measures 0 to 3 count and the result is 4. A mark of -1 gives 0. bAll set to TRUE ignores
    // the mark.
    if (!bAll && IsEndMarkSystem(nPage, nSystem))
        return std::min(n, std::max(m_nEndMarkMeasure + 1, 0));
    return n;
}

// Finds the outermost parts that a bracket or joined bar has to span. Parts between them may still
// be hidden or accompaniment parts, so a caller that walks the range has to test them again.
BOOL CQuelmoView::GetShownPartRange(int nPage, int nSystem, int* pFirst, int* pLast, BOOL bWithHidden)
{
    CQuelmoDoc* pDoc = GetDocument();
    const int nParts = pDoc->GetPartCount(nPage, nSystem);
    int nFirst = -1, nLast = -1;
    for (int t = 0; t < nParts; ++t) {
        if (pDoc->GetPartStaffKind(nPage, nSystem, t) == kAcmp)
            continue;
        if (!bWithHidden && pDoc->IsPartHidden(nPage, nSystem, t))
            continue;
        if (nFirst < 0)
            nFirst = t;
        nLast = t;
    }
    *pFirst = nFirst;
    *pLast = nLast;
    // TRUE needs two different parts, since one staff has nothing to be joined to. The outputs are
    // written in either case: -1 and -1 when no part qualifies, the same index twice when there is
    // just one.
    return nFirst >= 0 && nFirst != nLast;
}

BOOL CQuelmoView::IsSystemVisible(CDC* pDC, int nPage, int nSystem)
{
    // No clip test while printing: every system counts as visible there.
    if (m_bPrinting)
        return TRUE;
    RECT rc{};
    GetDocument()->GetSystemRect(&rc, nPage, nSystem);
    // The test area grows upwards by one default staff height, so that a system still counts as
    // visible when only the space just above it needs painting.
    rc.top -= m_nDefaultStaffHeight;
    PageRectToView(nPage, &rc);
    return pDC->RectVisible(&rc);
}

// ---- The paint ---------------------------------------------------------------------

void CQuelmoView::OnDraw(CDC* pDC)
{
    // Without a page size there is nothing to lay out (a size of 0 in one
    // direction comes from a file and lays every page on the same place).
    CQuelmoDoc* pDoc = GetDocument();
    if (!pDC || !pDoc || m_nPageWidth <= 0 || m_nPageHeight <= 0)
        return;
    // The pointer is valid only for the length of this paint. It is set before OnBeginDraw and
    // cleared after UpdateCurrentPage, so both of those and OnEndDraw still find it.
    m_pCurrentDC = pDC;
    OnBeginDraw(pDC);
    const int nOldBkMode = pDC->SetBkMode(TRANSPARENT);
    BuildBitmapPalette(pDC, pDoc, TRUE);
    // Saved after the background mode and palette are set, so RestoreDC undoes what the page
    // drawing selects or clips but not those two. They are put back separately below.
    m_nSavedDC = pDC->SaveDC();

    if (HasEngine())
        DrawBackground(pDC);
    for (int nPage = 0; nPage < m_nShownPages; ++nPage) {
        RECT rc{0, 0, m_nPageWidth, m_nPageHeight};
        PageRectToView(nPage, &rc);
        // Pages outside the clip region are skipped as a whole, which keeps a scroll or small
        // repaint from walking the entire score.
        if (pDC->RectVisible(&rc))
            DrawPage(pDC, nPage);
    }

    pDC->RestoreDC(m_nSavedDC);
    m_nSavedDC = -1;
    BuildBitmapPalette(pDC, pDoc, FALSE);
    // These three flags hold for one paint. Resetting them here makes the next paint a full one
    // with background unless something sets them again before it. The early return above leaves
    // them as they were.
    m_bBackgroundWanted = TRUE;
    m_bPartialPaint = FALSE;
    m_bActivationPaint = FALSE;
    OnEndDraw(pDC);
    UpdateCurrentPage(pDC, FALSE);
    pDC->SetBkMode(nOldBkMode);
    m_pCurrentDC = nullptr;
}

void CQuelmoView::DrawBackground(CDC* pDC)
{
    if (m_bPrinting)
        return;
    CRect rc;
    GetClientRect(&rc);
    pDC->DPtoLP(&rc);
    // The clamps below need left <= right and top <= bottom, as std::clamp is undefined when its
    // lower bound exceeds the upper one.
    rc.NormalizeRect();
    // Left of the pages, above the last one, right of x = 0 and below the
    // stack: together the whole client area, which the pages then cover.
    auto inClient = [&](LONGLONG v, LONG lo, LONG hi) { return LONG(std::clamp<LONGLONG>(v, lo, hi)); };
    // Computed in 64 bits because page count times page height can exceed an int. The clamp to the
    // client rectangle then brings the value back into LONG range.
    const LONGLONG x0 = -LONGLONG(m_ptScrollOrigin.x);
    const LONGLONG lastTop = LONGLONG(std::max(m_nShownPages - 1, 0)) * m_nPageHeight - m_ptScrollOrigin.y;
    const LONGLONG below = LONGLONG(m_nShownPages + 1) * m_nPageHeight - m_ptScrollOrigin.y;
    // The x where the pages begin, held inside the client area. With a scroll origin of -200 it is
    // 200 and a strip to the left remains; with an origin of 300 it falls on the left edge and
    // that strip is empty.
    const LONG xSplit = inClient(x0, rc.left, rc.right);
    const RECT parts[4] = {
        {rc.left, rc.top, xSplit, rc.bottom},
        {rc.left, rc.top, rc.right, inClient(lastTop, rc.top, rc.bottom)},
        {xSplit, rc.top, rc.right, rc.bottom},
        {rc.left, inClient(below, rc.top, rc.bottom), rc.right, rc.bottom},
    };
    CBrush brush(GetSysColor(COLOR_APPWORKSPACE));
    // The rectangles may overlap, which does no harm with one solid brush. Clamping can leave some
    // of them without width or height, and those are passed over.
    for (const RECT& r : parts)
        if (r.left < r.right && r.top < r.bottom)
            pDC->FillRect(&r, &brush);
}

void CQuelmoView::DrawPaper(CDC* pDC, int nPage)
{
    // Guards the divisions below against a zoom of 0.
    const int nZoom = std::max(m_nZoom, 1);
    // GDI centres the outline on the rectangle's edge, so the sheet is narrowed by about half the
    // pen width. At zoom 50 the pen is 4 wide and the sheet 2 narrower. Above 200 both divisions
    // give 0, and a pen of width 0 draws a line one pixel wide.
    RECT rc{0, 0, m_nPageWidth - 100 / nZoom, m_nPageHeight};
    PageRectToView(nPage, &rc);
    CPen pen(PS_SOLID, 200 / nZoom, RGB(0, 0, 0));
    CBrush brush(RGB(255, 255, 255));
    CPen* pOldPen = pDC->SelectObject(&pen);
    CBrush* pOldBrush = pDC->SelectObject(&brush);
    pDC->Rectangle(&rc);
    // The old objects go back before pen and brush are destroyed at the end of the function, since
    // a GDI object must not be deleted while selected.
    pDC->SelectObject(pOldBrush);
    pDC->SelectObject(pOldPen);
}

void CQuelmoView::DrawPage(CDC* pDC, int nPage)
{
    CQuelmoDoc* pDoc = GetDocument();
    // Does nothing while printing or without the engine. The drawing functions called below use
    // m_pDrawSwitcher without testing it and rely on this check.
    if (m_bPrinting || !HasEngine() || !pDoc)
        return;
    DrawPaper(pDC, nPage);
    // Page objects are drawn with 0 here, once and beneath the music, and with 1 at the end of
    // each pass, on top of it.
    if (!(m_nDrawFlags & QVD_NOPAGEOBJECTS))
        DrawPageObjects(pDC, nPage, 0);
    OnPageBackgroundDrawn(pDC, nPage);

    // The hidden items first, so that everything else lies over them.
    for (BOOL bHiddenPass : {TRUE, FALSE}) {
        // Shared state for everything called in the loop: IsDrawnInPass, DrawSystems and
        // DrawPartStaff read it to choose what to draw and in which colour. It must be set before
        // the first call of the pass.
        m_bHiddenPass = bHiddenPass;
        DrawLyrics(pDC, nPage);
        DrawPartNamesPage(pDC, nPage);
        DrawChordNames(pDC, nPage);
        // A set at the default staff height for the page-wide items. DrawPartStaff,
        // DrawPageSymbols and others call PrepareFonts again with the height of their own part, as
        // staves may differ in size.
        const BOOL bFonts = PrepareFonts(pDC, pDoc->GetDefaultStaffHeight());
        DrawSystems(pDC, nPage);
        DrawPageSymbols(pDC, nPage);
        DrawWaveObjects(pDC, nPage);
        DrawAccompBoxesPage(pDC, nPage);
        DrawAccompChordNamesPage(pDC, nPage);
        DrawAccompPatternNamesPage(pDC, nPage);
        if (!(m_nDrawFlags & QVD_NOSPANLINES))
            DrawPendingSpanLines(pDC, nPage);
        ReleaseFonts(bFonts);
        // Running texts, title and measure numbers have no hidden form, so they are drawn in the
        // normal pass alone. In both passes they would be painted twice.
        if (!bHiddenPass) {
            DrawHeader(pDC, nPage);
            DrawFooter(pDC, nPage);
            DrawTitle(pDC, nPage);
            DrawMeasureNumbers(pDC, nPage);
        }
        DrawRehearsalMarks(pDC, nPage);
        if (!(m_nDrawFlags & QVD_NOPAGEOBJECTS))
            DrawPageObjects(pDC, nPage, 1);
        // Called once per pass, so twice for each page. An override can tell the passes apart by
        // m_bHiddenPass.
        OnPageDrawn(pDC, nPage);
    }
    m_bHiddenPass = FALSE;
}

// ---- Running texts, title, part names ------------------------------------------------------

namespace {

// The rectangle comes in by value, so whatever the engine does through its address leaves the
// caller's copy unchanged. A count of -1 means a terminated string; part names pass their length
// instead. The text colour is put back before returning.
void DrawTextIn(CDrawSwitcher* pSwitcher, CDC* pDC, CFont* pFont, LPCSTR lpszText, int nCount, RECT rc,
                COLORREF crText, UINT nFormat)
{
    const COLORREF crOld = pDC->SetTextColor(crText);
    pSwitcher->DrawTextCount(pDC, pFont, lpszText, nCount, &rc, nFormat);
    pDC->SetTextColor(crOld);
}

} // namespace

namespace {

// The page header or footer of a page, its macros expanded.
void DrawRunningText(CQuelmoView& view, CDC* pDC, int nPage, bool bFooter)
{
    CQuelmoDoc* pDoc = view.GetDocument();
    std::vector<char> text(kRunningTextRoom, '\0');
    RECT rc{};
    if (bFooter) {
        pDoc->ExpandRunningText2(text.data(), nPage, kRunningTextRoom);
        pDoc->GetPageFooterRect(&rc);
    } else {
        pDoc->ExpandRunningText1(text.data(), nPage, kRunningTextRoom);
        pDoc->GetPageHeaderRect(&rc);
    }
    // The document gives the rectangle relative to the page. Moving it by page number and scroll
    // position comes last, after header or footer has been chosen.
    view.PageRectToView(nPage, &rc);
    DrawTextIn(view.GetDrawSwitcher(), pDC, bFooter ? pDoc->GetPageFooterFont() : pDoc->GetPageHeaderFont(),
               text.data(), -1, rc, bFooter ? pDoc->GetPageFooterColor() : pDoc->GetPageHeaderColor(),
               kRunningTextFormat);
}

} // namespace

void CQuelmoView::DrawHeader(CDC* pDC, int nPage) { DrawRunningText(*this, pDC, nPage, false); }

void CQuelmoView::DrawFooter(CDC* pDC, int nPage) { DrawRunningText(*this, pDC, nPage, true); }

void CQuelmoView::DrawTitle(CDC* pDC, int nPage)
{
    // The title stands on the first page only; DrawPage calls this for every page it draws.
    if (nPage != 0)
        return;
    CQuelmoDoc* pDoc = GetDocument();
    RECT rc{};
    pDoc->GetTitleRect(&rc);
    PageRectToView(nPage, &rc);
    DrawTextIn(m_pDrawSwitcher.get(), pDC, pDoc->GetTitleFont(), pDoc->GetTitle(), -1, rc, pDoc->GetTitleColor(),
               kRunningTextFormat);
}

void CQuelmoView::DrawPartNamesPage(CDC* pDC, int nPage)
{
    CQuelmoDoc* pDoc = GetDocument();
    const int nSystems = pDoc->GetSystemCount(nPage);
    for (int s = 0; s < nSystems; ++s) {
        // Leaves the loop instead of skipping, because the systems that follow lie after the end
        // mark too.
        if (IsSystemAfterEndMark(nPage, s))
            break;
        if (!IsSystemVisible(pDC, nPage, s))
            continue;
        const int nParts = pDoc->GetPartCount(nPage, s);
        for (int t = 0; t < nParts; ++t)
            DrawPartName(pDC, nPage, s, t);
    }
}

void CQuelmoView::DrawPartName(CDC* pDC, int nPage, int nSystem, int nPart)
{
    // Names appear at the first system of the first page only. DrawPartNamesPage offers every
    // system, and the others are turned away here.
    if (nPage != 0 || nSystem != 0)
        return;
    CQuelmoDoc* pDoc = GetDocument();
    const BOOL bHidden = pDoc->IsPartHidden(nPage, nSystem, nPart);
    if (!IsDrawnInPass(bHidden))
        return;
    RECT rcPart{};
    pDoc->GetPartPageRect(&rcPart, nPage, nSystem, nPart);
    // The hidden-item colour applies to the names of a hidden part. A single name that is marked
    // hidden is left out entirely further down.
    const COLORREF crText = bHidden ? m_crHiddenItem : pDoc->GetPartNameColor();
    const int nNames = pDoc->GetPartNameCount(nPage, nSystem, nPart);
    for (int i = 0; i < nNames; ++i) {
        if (pDoc->IsPartNameHidden(nPage, nSystem, nPart, i))
            continue;
        LPCSTR pText = pDoc->GetPartNameText(nPage, nSystem, nPart, i);
        // The size bounds the search for a terminator: a block of 8 bytes holding "Flute" and a
        // zero gives a length of 5, while 8 bytes without a zero give 8.
        const int nSize = pDoc->GetPartNameTextSize(nPage, nSystem, nPart, i);
        if (!pText || nSize <= 0)
            continue;
        CRect rc;
        pDoc->GetPartNameRect(&rc, nPage, nSystem, nPart, i);
        // Name rectangles are relative to their part, so the part's place on the page is added
        // first and the step from page to view follows.
        rc.OffsetRect(rcPart.left, rcPart.top);
        PageRectToView(nPage, &rc);
        // A name block from a file need not end in a terminator: only its
        // own bytes are drawn.
        const int nLength = int(strnlen(pText, size_t(nSize)));
        DrawTextIn(m_pDrawSwitcher.get(), pDC, pDoc->GetPartNameFont(), pText, nLength, rc, crText, kPartNameFormat);
    }
}

// ---- Systems ---------------------------------------------------------------------------------

void CQuelmoView::DrawSystems(CDC* pDC, int nPage)
{
    CQuelmoDoc* pDoc = GetDocument();
    const int nSystems = pDoc->GetSystemCount(nPage);
    for (int s = 0; s < nSystems; ++s) {
        if (!IsSystemVisible(pDC, nPage, s))
            continue;
        // Read before the hidden-item colour may be set, and restored at the end of the loop body.
        // The break below leaves before any change, so it needs no restore.
        const COLORREF crOld = m_pDrawSwitcher->GetColor();
        if (IsSystemAfterEndMark(nPage, s)) {
            // Systems after the end mark are drawn in the normal pass alone, in the hidden-item
            // colour, and only when hidden items are shown on screen. Otherwise the loop can end,
            // since the later systems lie after the mark as well.
            if (m_bHideHiddenItems || m_bPrinting || m_bHiddenPass)
                break;
            m_pDrawSwitcher->SetColor(m_crHiddenItem);
        }
        const int nParts = pDoc->GetPartCount(nPage, s);
        for (int t = 0; t < nParts; ++t)
            DrawPartStaff(pDC, nPage, s, t);
        DrawInterStaffBarLines(pDC, nPage, s);
        DrawSystemBracket(pDC, nPage, s);
        DrawPartGroupBrackets(pDC, nPage, s);
        m_pDrawSwitcher->SetColor(crOld);
    }
}

// Draws a sign from the top of one part's staff to the bottom of another's. nFirst and nLast must
// be valid part indices, as after a TRUE from GetShownPartRange. x is already a view coordinate;
// INT_MIN stands for the left edge of the first staff.
void CQuelmoView::DrawBracketBetween(int nPage, int nSystem, int nFirst, int nLast, int nType, int x)
{
    CQuelmoDoc* pDoc = GetDocument();
    RECT rcSystem{}, rcFirst{}, rcLast{};
    pDoc->GetSystemRect(&rcSystem, nPage, nSystem);
    pDoc->GetPartRect(&rcFirst, nPage, nSystem, nFirst);
    pDoc->GetPartRect(&rcLast, nPage, nSystem, nLast);
    POINT pts[2] = {
        {rcSystem.left + rcFirst.left + pDoc->GetPartStaffLeft(nPage, nSystem, nFirst),
         rcSystem.top + rcFirst.top + pDoc->GetPartStaffTop(nPage, nSystem, nFirst)},
        {0, rcSystem.top + rcLast.top + pDoc->GetPartStaffTop(nPage, nSystem, nLast)},
    };
    PagePointsToView(nPage, pts, 2);
    const int hFirst = pDoc->GetPartStaffHeight(nPage, nSystem, nFirst);
    const int hLast = pDoc->GetPartStaffHeight(nPage, nSystem, nLast);
    const BYTE kindLast = pDoc->GetPartStaffKind(nPage, nSystem, nLast);
    int top = pts[0].y;
    // A one-line staff fills the middle half of its nominal height: with a height of 40 its bar
    // runs from 10 to 30. So the sign starts a quarter lower here, and below it ends at three
    // quarters if the last staff is of this kind. DrawPartBar uses the same proportions.
    if (pDoc->GetPartStaffKind(nPage, nSystem, nFirst) == kOneLine)
        top += hFirst / 4;
    int height = pts[1].y - top + (kindLast == kOneLine ? hLast / 2 + hLast / 4 : hLast);
    // The last part's second staff lies one staff distance lower. With the first top at 100, the
    // last at 300, a height of 40 and a distance of 80, the sign is 300 - 100 + 40 + 80 = 320
    // high.
    if (kindLast == kGrand)
        height += pDoc->GetPartStaffDistance(nPage, nSystem, nLast);
    m_pDrawSwitcher->DrawSystemParenthesis(nType, x == INT_MIN ? pts[0].x : x, top, height);
}

void CQuelmoView::DrawSystemBracket(CDC* pDC, int nPage, int nSystem)
{
    CQuelmoDoc* pDoc = GetDocument();
    const int nParts = pDoc->GetPartCount(nPage, nSystem);
    if (nParts < 2)
        return;
    int nFirst = -1, nLast = -1;
    // Hidden parts do not count here, so a system with a single shown staff gets no bracket, even
    // if hidden parts are being displayed.
    if (!GetShownPartRange(nPage, nSystem, &nFirst, &nLast, FALSE))
        return;
    const BOOL bFonts = PrepareFonts(pDC, pDoc->GetPartStaffHeight(nPage, nSystem, nFirst));
    if (!m_bHideHiddenItems && !m_bPrinting) {
        int nFirstAll = -1, nLastAll = -1;
        // The result needs no test: this range contains the one found above and so also has two
        // different ends. The longer bracket goes first in the hidden-item colour, and the normal
        // one then covers its shared stretch.
        GetShownPartRange(nPage, nSystem, &nFirstAll, &nLastAll, TRUE);
        const COLORREF crOld = m_pDrawSwitcher->SetColor(m_crHiddenItem);
        DrawBracketBetween(nPage, nSystem, nFirstAll, nLastAll, 0, INT_MIN);
        m_pDrawSwitcher->SetColor(crOld);
    }
    DrawBracketBetween(nPage, nSystem, nFirst, nLast, 0, INT_MIN);
    ReleaseFonts(bFonts);
}

void CQuelmoView::DrawInterStaffBarLines(CDC*, int nPage, int nSystem)
{
    CQuelmoDoc* pDoc = GetDocument();
    int nFirst = -1, nLast = -1;
    if (!GetShownPartRange(nPage, nSystem, &nFirst, &nLast, FALSE))
        return;
    RECT rcSystem{};
    pDoc->GetSystemRect(&rcSystem, nPage, nSystem);
    // The y of a staff's top line and of its lowest line on the page.
    auto staffTop = [&](int t) {
        RECT rc{};
        pDoc->GetPartRect(&rc, nPage, nSystem, t);
        return rcSystem.top + rc.top + pDoc->GetStaffTopY(nPage, nSystem, t);
    };
    auto staffBottom = [&](int t) {
        RECT rc{};
        pDoc->GetPartRect(&rc, nPage, nSystem, t);
        return rcSystem.top + rc.top + pDoc->GetStaffBottomY(nPage, nSystem, t);
    };
    for (int t = nFirst; t < nLast; ++t) {
        // The bar mode of the upper part decides whether its gap is bridged; the mode of the part
        // below is not asked.
        if (pDoc->IsPartHidden(nPage, nSystem, t) || pDoc->GetPartStaffKind(nPage, nSystem, t) == kAcmp ||
            !StavesJoined(pDoc->GetPartMeasureBarMode(nPage, nSystem, t)))
            continue;
        int nNext = t + 1;
        // Hidden parts are stepped over, so the bar runs across their space to the next part that
        // is not hidden. With parts 0 and 2 shown and 1 hidden, it goes from staff 0 down to staff
        // 2.
        while (nNext <= nLast && pDoc->IsPartHidden(nPage, nSystem, nNext))
            ++nNext;
        if (nNext > nLast)
            break;
        POINT ends[2] = {{0, staffBottom(t)}, {0, staffTop(nNext)}};
        PagePointsToView(nPage, ends, 2);
        // FALSE stops at the end mark in either case, so measures after it get no joining bars
        // even where DrawPartStaff shows them in the hidden-item colour.
        const int nMeasures = CountDrawnMeasures(nPage, nSystem, t, FALSE);
        for (int m = nMeasures - 1; m >= 0; --m) {
            RECT rcMeasure{};
            pDoc->GetMeasureRect(&rcMeasure, nPage, nSystem, t, m);
            POINT origin{};
            pDoc->GetMeasureOrigin(nPage, nSystem, t, m, &origin);
            // Side 0 is the opening bar at the measure's origin, side 1 the closing bar at its
            // right edge. DrawPartStaff uses the same two places, which keeps the pieces on the
            // staves and between them in one line.
            POINT xs[2] = {{origin.x, origin.y}, {rcMeasure.right, origin.y}};
            PagePointsToView(nPage, xs, 2);
            for (int side = 0; side < 2; ++side) {
                const int nType = pDoc->GetMeasureBar(nPage, nSystem, t, m, side);
                const int nSetting = pDoc->GetMeasureBarSetting(nPage, nSystem, t, m, side);
                // Type 0 means no bar. A setting of 0 marks an inactive bar: it is left out when
                // m_bGreyInactive is set and drawn in the inactive colour when it is not.
                if (nType == 0 || (nSetting == 0 && m_bGreyInactive))
                    continue;
                const COLORREF crOld = m_pDrawSwitcher->GetColor();
                if (nSetting == 0)
                    m_pDrawSwitcher->SetColor(GetInactiveColor());
                m_pDrawSwitcher->DrawInterMeasureBar(nType, xs[side].x, ends[0].y, ends[1].y - ends[0].y, 5);
                m_pDrawSwitcher->SetColor(crOld);
            }
        }
    }
}

void CQuelmoView::DrawPartGroupBrackets(CDC* pDC, int nPage, int nSystem)
{
    CQuelmoDoc* pDoc = GetDocument();
    std::vector<int> breaks;
    // The three arrays are parallel, one entry of each making up a break mark. The loop stops at
    // the shortest, so an incomplete entry is never read.
    for (int i = 0; i < m_arBreakPages.GetSize() && i < m_arBreakSystems.GetSize() && i < m_arBreakMeasures.GetSize();
         ++i)
        if (int(m_arBreakPages[i]) == nPage && int(m_arBreakSystems[i]) == nSystem)
            breaks.push_back(int(m_arBreakMeasures[i]));
    CUIntArray arFirst, arLast;
    const int nGroups = pDoc->GetPartGroupRanges(nPage, nSystem, arFirst, arLast);
    RECT rcSystem{};
    pDoc->GetSystemRect(&rcSystem, nPage, nSystem);
    for (int g = 0; g < nGroups; ++g) {
        const int f = int(arFirst[g]), l = int(arLast[g]);
        const BOOL bFonts = PrepareFonts(pDC, pDoc->GetPartStaffHeight(nPage, nSystem, f));
        RECT rcFirst{}, rcLast{};
        pDoc->GetPartRect(&rcFirst, nPage, nSystem, f);
        pDoc->GetPartRect(&rcLast, nPage, nSystem, l);
        // Only the first point's x is used. The y values run from the top line of the group's
        // first part to the lowest line of its last, which takes in a second staff without a case
        // of its own.
        POINT pts[2] = {
            {rcSystem.left + rcFirst.left + pDoc->GetPartStaffLeft(nPage, nSystem, f),
             rcSystem.top + rcFirst.top + pDoc->GetStaffTopY(nPage, nSystem, f)},
            {0, rcSystem.top + rcLast.top + pDoc->GetStaffBottomY(nPage, nSystem, l)},
        };
        PagePointsToView(nPage, pts, 2);
        const int nHeight = pts[1].y - pts[0].y;
        m_pDrawSwitcher->DrawSystemParenthesis(2, pts[0].x, pts[0].y, nHeight);
        // Again where each line of the system begins after a break mark.
        const int nMeasures = pDoc->GetMeasureCount(nPage, nSystem, f);
        for (int nBreak : breaks) {
            // The mark belongs to the measure before the break, so the new line begins at nBreak +
            // 1. In a system of 6 measures a mark at 3 repeats the bracket at measure 4, while one
            // at 5 has no measure after it and is skipped.
            if (nBreak >= nMeasures - 1 || IsAfterEndMark(nPage, nSystem, nBreak + 1))
                continue;
            RECT rc{};
            pDoc->GetMeasureRect(&rc, nPage, nSystem, f, nBreak + 1);
            PageRectToView(nPage, &rc);
            m_pDrawSwitcher->DrawSystemParenthesis(2, rc.left, pts[0].y, nHeight);
        }
        ReleaseFonts(bFonts);
    }
}

// ---- One part's staff -------------------------------------------------------------------

void CQuelmoView::SetInactivePartColor(int nPage, int nSystem, int nPart)
{
    // Sets the colour without saving the old one: the caller has to read it before and restore it
    // afterwards, as DrawStaffHeader does.
    if (!GetDocument()->IsPartActive(nPage, nSystem, nPart))
        m_pDrawSwitcher->SetColor(GetInactiveColor());
}

BOOL CQuelmoView::IsPartActive(BOOL bStrict, int nPage, int nSystem, int nPart)
{
    // With m_bGreyInactive off the answer is TRUE for any part. With it on, the part must be
    // active in the document and bStrict must be FALSE. DrawStaffHeader passes as bStrict whether
    // an explicit time signature exists, so such a symbol then suppresses the one in the header.
    if (bStrict && m_bGreyInactive)
        return FALSE;
    return GetDocument()->IsPartActive(nPage, nSystem, nPart) || !m_bGreyInactive;
}

BOOL CQuelmoView::HasExplicitSymbol(int nPage, int nSystem, int nPart, int nFirstKind, int nLastKind, int nStaff)
{
    CQuelmoDoc* pDoc = GetDocument();
    // Looks at measure 0 only, the one the staff header stands in front of.
    const int n = pDoc->GetSymbolCount(nPage, nSystem, nPart, 0);
    for (int i = 0; i < n; ++i) {
        const int nKind = pDoc->GetSymbolKind(nPage, nSystem, nPart, 0, i);
        if (nKind < nFirstKind || nKind > nLastKind)
            continue;
        POINT pt{};
        pDoc->GetSymbolPosition(&pt, nPage, nSystem, nPart, 0, i, 0);
        // A negative x lies left of the measure's origin, in the space of the header. A symbol at
        // 0 or beyond is a change among the notes and does not stand in for the header.
        if (pt.x >= 0)
            continue;
        // A negative nStaff accepts a symbol on either staff. Otherwise option 3 must agree: 0
        // belongs to staff 0, any other value to staff 1.
        if (nStaff < 0 || (pDoc->GetSymbolOption(nPage, nSystem, nPart, 0, i, 3) == 0) == (nStaff == 0))
            return TRUE;
    }
    return FALSE;
}

// Draws one bar line through the staves of a single part. x is a view coordinate already, while
// the vertical position is worked out here from system, part and staff.
void CQuelmoView::DrawPartBar(int nPage, int nSystem, int nPart, int nType, int x)
{
    CQuelmoDoc* pDoc = GetDocument();
    RECT rcSystem{}, rcPart{};
    pDoc->GetSystemRect(&rcSystem, nPage, nSystem);
    pDoc->GetPartRect(&rcPart, nPage, nSystem, nPart);
    POINT top{0, rcSystem.top + rcPart.top + pDoc->GetPartStaffTop(nPage, nSystem, nPart)};
    PagePointsToView(nPage, &top, 1);
    const int h = pDoc->GetPartStaffHeight(nPage, nSystem, nPart);
    const BYTE kind = pDoc->GetPartStaffKind(nPage, nSystem, nPart);
    // Parallel arrays with one entry per staff. A staff 40 high gives one entry of 40, a one-line
    // staff one of 20 that starts 10 lower, and a grand staff two entries a staff distance apart.
    CWordArray tops, heights;
    if (kind == kOneLine) {
        tops.Add(WORD(top.y + h / 4));
        heights.Add(WORD(h / 2));
    } else {
        tops.Add(WORD(top.y));
        heights.Add(WORD(h));
        if (kind == kGrand) {
            tops.Add(WORD(top.y + pDoc->GetPartStaffDistance(nPage, nSystem, nPart)));
            heights.Add(WORD(h));
        }
    }
    m_pDrawSwitcher->DrawMeasureBar(nType, x, &tops, &heights, nullptr, nullptr);
}

// Draws the signs that open a staff. With bPartHeader TRUE the values come from the part and a
// time signature may follow; with FALSE they come from the measure that begins a new line, and
// just clef and key are drawn. x is the left edge in view coordinates.
void CQuelmoView::DrawStaffHeader(int nPage, int nSystem, int nPart, int nMeasure, int x, BOOL bPartHeader)
{
    CQuelmoDoc* pDoc = GetDocument();
    RECT rcSystem{}, rcPart{};
    pDoc->GetSystemRect(&rcSystem, nPage, nSystem);
    pDoc->GetPartRect(&rcPart, nPage, nSystem, nPart);
    POINT top{0, rcSystem.top + rcPart.top + pDoc->GetPartStaffTop(nPage, nSystem, nPart)};
    PagePointsToView(nPage, &top, 1);
    const BYTE kind = pDoc->GetPartStaffKind(nPage, nSystem, nPart);
    const int h = pDoc->GetPartStaffHeight(nPage, nSystem, nPart);
    const int nDistance = pDoc->GetPartStaffDistance(nPage, nSystem, nPart);
    const int nStaves = kind == kGrand ? 2 : 1;
    const int wClef = bPartHeader ? pDoc->GetPartClefWidth(nPage, nSystem, nPart)
                                  : pDoc->GetMeasureClefWidth(nPage, nSystem, nPart, nMeasure, -1);
    const int nKey = bPartHeader ? pDoc->GetPartKeySignature(nPage, nSystem, nPart)
                                 : pDoc->GetMeasureKeySignature(nPage, nSystem, nPart, nMeasure);

    // The time signatures of a system line up on the widest clef and key.
    BYTE timeSig[2] = {0, 0};
    int xTime = 0;
    // The order matters: GetPartTimeSignature fills timeSig before the bytes are tested. Two zero
    // bytes mean that there is no time signature to show.
    const BOOL bTime = bPartHeader && pDoc->GetPartTimeSignature(nPage, nSystem, nPart, timeSig) &&
                       (timeSig[0] || timeSig[1]) &&
                       IsPartActive(HasExplicitSymbol(nPage, nSystem, nPart, kFirstTime, kLastTime, -1), nPage,
                                    nSystem, nPart);
    if (bTime) {
        const int nParts = pDoc->GetPartCount(nPage, nSystem);
        // Half the sign's own width is added to clef and key, and the widest sum wins. A part with
        // widths 30, 20 and 12 gives 56 and one with 30, 0 and 12 gives 36, so both put their sign
        // at 56. Hidden parts count as well.
        for (int t = 0; t < nParts; ++t)
            xTime = std::max(xTime, pDoc->GetPartClefWidth(nPage, nSystem, t) +
                                        pDoc->GetPartKeySignatureWidth(nPage, nSystem, t) +
                                        pDoc->GetPartTimeSignatureWidth(nPage, nSystem, t) / 2);
    }
    const BOOL bExplicitKey = bPartHeader && HasExplicitSymbol(nPage, nSystem, nPart, kFirstKey, kLastKey, -1);

    for (int s = 0; s < nStaves; ++s) {
        const int y = top.y + (s == 1 ? nDistance : 0);
        if (bTime) {
            const COLORREF crOld = m_pDrawSwitcher->GetColor();
            SetInactivePartColor(nPage, nSystem, nPart);
            const int xt = x + xTime, yt = y + h / 2;
            if (timeSig[1] == kCommonTime)
                m_pDrawSwitcher->DrawTimeSignature(0, xt, yt, 4, 4);
            else if (timeSig[1] == kCutTime)
                m_pDrawSwitcher->DrawTimeSignature(1, xt, yt, 4, 4);
            else
                m_pDrawSwitcher->DrawTimeSignature(2, xt, yt, timeSig[0], timeSig[1]);
            m_pDrawSwitcher->SetColor(crOld);
        }
        // A one-line staff shows the time signature but neither clef nor key.
        if (kind == kOneLine)
            continue;
        const int nClef = bPartHeader ? pDoc->GetPartClef(nPage, nSystem, nPart, s)
                                      : pDoc->GetMeasureClef(nPage, nSystem, nPart, nMeasure, s);
        const int nPosition = bPartHeader ? pDoc->GetPartClefPosition(nPage, nSystem, nPart, s)
                                          : pDoc->GetMeasureClefPosition(nPage, nSystem, nPart, nMeasure, s);
        // Explicit symbols replace the header's clef or key only in the part header and only with
        // m_bGreyInactive set. In all other cases the header's own signs are drawn whether such
        // symbols exist or not.
        const BOOL bGreyed = bPartHeader && m_bGreyInactive;
        // The clef is tested for each staff on its own, so an explicit clef on the lower staff
        // leaves the upper one's in place. The clef number packs two values: 5 gives 2 as the
        // remainder and 1 as the quotient.
        if (!(bGreyed && HasExplicitSymbol(nPage, nSystem, nPart, kFirstClef, kLastClef, s)))
            m_pDrawSwitcher->DrawClef(nClef % 3, x + wClef / 2, y + pDoc->GetStaffStepY(nPosition, h, 0, FALSE),
                                      nClef / 3, 0);
        if (kind == kRhythm || nKey == 0 || (bGreyed && bExplicitKey))
            continue;
        // The first step depends on the clef, its position and the direction of the key. A key of
        // -3 is drawn as kind 1 with three signs, a key of 2 as kind 0 with two.
        const int nStart = pDoc->GetKeySignatureStartStep(nClef, nPosition, nKey < 0);
        m_pDrawSwitcher->DrawKeySignature(nKey < 0 ? 1 : 0, x + wClef + pDoc->GetLineSpace(h),
                                          y + pDoc->GetStaffStepY(nStart, h, 0, FALSE), nStart,
                                          Count(nKey < 0 ? -LONGLONG(nKey) : nKey));
    }
}

void CQuelmoView::DrawPartStaff(CDC* pDC, int nPage, int nSystem, int nPart)
{
    CQuelmoDoc* pDoc = GetDocument();
    const BYTE kind = pDoc->GetPartStaffKind(nPage, nSystem, nPart);
    if (kind == kAcmp || !pDoc->GetPart(nPage, nSystem, nPart))
        return;
    const BOOL bHidden = pDoc->IsPartHidden(nPage, nSystem, nPart);
    if (!IsDrawnInPass(bHidden))
        return;
    // In the normal pass with hidden items shown, the measures after the end
    // mark are drawn too (in the hidden-item colour).
    const BOOL bShowAfterEnd = !m_bHiddenPass && !m_bHideHiddenItems && !m_bPrinting;
    // A hidden part gets here in the hidden pass, where bShowAfterEnd is FALSE, so its measures
    // stop at the end mark. The count also decides which measure is the last one for the closing
    // bar below.
    const int nMeasures = CountDrawnMeasures(nPage, nSystem, nPart, bShowAfterEnd);
    const int h = pDoc->GetPartStaffHeight(nPage, nSystem, nPart);
    const BOOL bFonts = PrepareFonts(pDC, h);
    // Read before the hidden-item colour is set, because DrawSystems may already have chosen a
    // colour for the system and expects to find it unchanged.
    const COLORREF crPart = m_pDrawSwitcher->GetColor();
    if (bHidden)
        m_pDrawSwitcher->SetColor(m_crHiddenItem);

    // (A part drawn alone for part printing takes its origin from the part
    // layout; the whole-page origin is the system's and the part's.)
    RECT rcSystem{}, rcPart{};
    pDoc->GetSystemRect(&rcSystem, nPage, nSystem);
    pDoc->GetPartRect(&rcPart, nPage, nSystem, nPart);
    POINT start{rcSystem.left + rcPart.left + pDoc->GetPartStaffLeft(nPage, nSystem, nPart),
                rcSystem.top + rcPart.top + pDoc->GetPartStaffTop(nPage, nSystem, nPart)};
    PagePointsToView(nPage, &start, 1);
    const int nDistance = pDoc->GetPartStaffDistance(nPage, nSystem, nPart);
    const int nStaves = kind == kGrand ? 2 : 1;
    const BOOL bSingle = IsSinglePartDrawing();
    auto drawBrace = [&](int x) {
        const int nItem = pDoc->GetPartGroupNumber(nPage, nSystem, nPart) != 0 && !bSingle ? kBraceOffsetGrouped
                                                                                            : kBraceOffset;
        m_pDrawSwitcher->DrawSystemParenthesis(0, x, start.y, nDistance + h);
        m_pDrawSwitcher->DrawSystemParenthesis(1, x - m_pDrawSwitcher->GetDrawInfo(nItem), start.y, nDistance + h);
    };
    if (kind == kGrand)
        drawBrace(start.x);
    DrawStaffHeader(nPage, nSystem, nPart, 0, start.x, TRUE);

    const int nMode = pDoc->GetPartMeasureBarMode(nPage, nSystem, nPart);
    const int nParts = pDoc->GetPartCount(nPage, nSystem);
    // The count is tested first, so that part 1 is not asked for in a system that lacks it. True
    // when a single staff is accompanied by one part without a staff.
    const BOOL bTwoWithAcmp = nParts == 2 && (pDoc->GetPartStaffKind(nPage, nSystem, 0) == kAcmp ||
                                              pDoc->GetPartStaffKind(nPage, nSystem, 1) == kAcmp);
    // Runs from last to first, so the one unit by which a measure's staff lines reach into the
    // next is drawn over that neighbour. At the end mark the last regular measure thus covers the
    // start of the hidden-coloured one.
    for (int m = nMeasures - 1; m >= 0; --m) {
        const COLORREF crMeasure = m_pDrawSwitcher->GetColor();
        if (bShowAfterEnd && IsEndMarkSystem(nPage, nSystem) && m > m_nEndMarkMeasure)
            m_pDrawSwitcher->SetColor(m_crHiddenItem);
        RECT rcMeasure{};
        pDoc->GetMeasureRect(&rcMeasure, nPage, nSystem, nPart, m);
        PageRectToView(nPage, &rcMeasure);
        POINT origin{};
        pDoc->GetMeasureOrigin(nPage, nSystem, nPart, m, &origin);
        PagePointsToView(nPage, &origin, 1);

        for (int side = 0; side < 2; ++side) {
            const int nType = pDoc->GetMeasureBar(nPage, nSystem, nPart, m, side);
            const int nSetting = pDoc->GetMeasureBarSetting(nPage, nSystem, nPart, m, side);
            if (nType == 0 || (nSetting == 0 && m_bGreyInactive))
                continue;
            // The closing bar of the last drawn measure is drawn in any bar mode, so the staff
            // does not end open. When the count was cut at the end mark, this is the measure that
            // carries the mark.
            const BOOL bLastEnd = side == 1 && m == nMeasures - 1;
            // Only type 1, the plain bar, depends on the mode. Other types are drawn in every
            // mode.
            if (nType == 1 && !PlainBarsDrawn(nMode) && !bLastEnd)
                continue;
            const COLORREF crOld = m_pDrawSwitcher->GetColor();
            if (nSetting == 0)
                m_pDrawSwitcher->SetColor(bHidden ? m_crHiddenItem : GetInactiveColor());
            DrawPartBar(nPage, nSystem, nPart, nType, side == 0 ? origin.x : rcMeasure.right);
            m_pDrawSwitcher->SetColor(crOld);
        }
        // The staff lines reach one unit into the next measure on the screen,
        // so that no gap shows between them.
        const int nRight = rcMeasure.right + (m_bPrinting ? 0 : 1);
        for (int s = 0; s < nStaves; ++s)
            m_pDrawSwitcher->DrawStaff(rcMeasure.left, nRight, start.y + (s == 1 ? nDistance : 0),
                                       kind == kOneLine ? 1 : 0);

        // A new line of the system begins after a break mark.
        if (FollowsBreakMark(nPage, nSystem, m)) {
            if (kind == kGrand)
                drawBrace(rcMeasure.left);
            // No bracket where just one staff is to be seen: a part drawn alone, a system with one
            // part, or a printed pair of which one is an accompaniment part.
            if (!bSingle && nParts >= 2 && !(m_bPrinting && bTwoWithAcmp)) {
                if (PlainBarsDrawn(nMode))
                    DrawPartBar(nPage, nSystem, nPart, 1, rcMeasure.left);
                int nFirst = -1, nLast = -1;
                // The same order as in DrawSystemBracket: the range with hidden parts first in
                // their colour, then the normal one over it. The second call writes nFirst and
                // nLast anew, so nothing carries over.
                if (!m_bHideHiddenItems && !m_bPrinting && GetShownPartRange(nPage, nSystem, &nFirst, &nLast, TRUE)) {
                    const COLORREF crOld = m_pDrawSwitcher->SetColor(m_crHiddenItem);
                    DrawBracketBetween(nPage, nSystem, nFirst, nLast, 0, rcMeasure.left);
                    m_pDrawSwitcher->SetColor(crOld);
                }
                if (GetShownPartRange(nPage, nSystem, &nFirst, &nLast, FALSE))
                    DrawBracketBetween(nPage, nSystem, nFirst, nLast, 0, rcMeasure.left);
            }
            // The line's clef and key open it at its left edge, as at the
            // staff start: the origin lies after them, where the notes begin.
            if (kind != kOneLine)
                DrawStaffHeader(nPage, nSystem, nPart, m, rcMeasure.left, FALSE);
        }
        // When a part is drawn alone the number is drawn along with its staff, as the
        // first-visible-part rule of DrawMeasureNumber does not apply then.
        if (bSingle)
            DrawMeasureNumber(pDC, nPage, nSystem, nPart, m, origin.x, start.y);
        m_pDrawSwitcher->SetColor(crMeasure);
    }
    m_pDrawSwitcher->SetColor(crPart);
    ReleaseFonts(bFonts);
}

// ---- Symbols, waves, measure numbers -------------------------------------------------------

void CQuelmoView::DrawPageSymbols(CDC* pDC, int nPage)
{
    CQuelmoDoc* pDoc = GetDocument();
    // One beam record serves the whole page and is passed to every DrawSymbol call, so its state
    // carries over from symbol to symbol and across measures. The pending beams are cleared first,
    // which keeps those of an earlier page or pass out of this one.
    CBeamData beam;
    ClearPendingBeams();
    const int nSystems = pDoc->GetSystemCount(nPage);
    for (int s = 0; s < nSystems; ++s) {
        if (!IsSystemVisible(pDC, nPage, s))
            continue;
        const int nParts = pDoc->GetPartCount(nPage, s);
        for (int t = 0; t < nParts; ++t) {
            const BOOL bFonts = PrepareFonts(pDC, pDoc->GetPartStaffHeight(nPage, s, t));
            const int nMeasures = pDoc->GetMeasureCount(nPage, s, t);
            for (int m = 0; m < nMeasures && !IsAfterEndMark(nPage, s, m); ++m) {
                // This measure test is optional and comes on top of the system test. It can leave
                // out measures in the middle of a visible system.
                if (m_nDrawFlags & QVD_VISIBLEMEASURES) {
                    RECT rc{};
                    pDoc->GetMeasureRect(&rc, nPage, s, t, m);
                    PageRectToView(nPage, &rc);
                    if (!pDC->RectVisible(&rc))
                        continue;
                }
                const int path[4] = {nPage, s, t, m};
                const int nSymbols = pDoc->GetSymbolCount(nPage, s, t, m);
                for (int i = 0; i < nSymbols; ++i) {
                    COLORREF cr = pDoc->GetSymbolMarkColor(nPage, s, t, m, i);
                    // The mark colour wins when it is not 0. With 0, a stored grey is used, while
                    // any other stored colour is not passed on here: a symbol stored as 0x808080
                    // is drawn grey, one stored in red is drawn with 0.
                    if (cr == 0 && IsStoredGrey(pDoc->GetSymbolColor(path, i)))
                        cr = pDoc->GetSymbolColor(path, i);
                    const COLORREF crOld = m_pDrawSwitcher->SetColor(cr);
                    DrawSymbol(pDC, nPage, s, t, m, i, &beam);
                    m_pDrawSwitcher->SetColor(crOld);
                }
            }
            ReleaseFonts(bFonts);
        }
    }
}

// Draws a single symbol outside the page loop, with the same grey rule and font height as
// DrawPageSymbols. There is no beam record to share, so nullptr is passed. Returns what DrawSymbol
// reports, or FALSE while printing or without a context, document or engine.
BOOL CQuelmoView::DrawSymbolInColor(CDC* pDC, int nPage, int nSystem, int nPart, int nMeasure, int nIndex,
                                    COLORREF crColor)
{
    CQuelmoDoc* pDoc = GetDocument();
    if (m_bPrinting || !pDC || !pDoc || !HasEngine())
        return FALSE;
    const int path[4] = {nPage, nSystem, nPart, nMeasure};
    if (crColor == 0 && IsStoredGrey(pDoc->GetSymbolColor(path, nIndex)))
        crColor = pDoc->GetSymbolColor(path, nIndex);
    const BOOL bFonts = PrepareFonts(pDC, pDoc->GetPartStaffHeight(nPage, nSystem, nPart));
    const COLORREF crOld = m_pDrawSwitcher->SetColor(crColor);
    const BOOL bDrawn = DrawSymbol(pDC, nPage, nSystem, nPart, nMeasure, nIndex, nullptr);
    m_pDrawSwitcher->SetColor(crOld);
    ReleaseFonts(bFonts);
    return bDrawn;
}

void CQuelmoView::DrawWaveObjects(CDC* pDC, int nPage)
{
    CQuelmoDoc* pDoc = GetDocument();
    const int nSystems = pDoc->GetSystemCount(nPage);
    for (int s = 0; s < nSystems; ++s) {
        if (!IsSystemVisible(pDC, nPage, s))
            continue;
        const int nParts = pDoc->GetPartCount(nPage, s);
        for (int t = 0; t < nParts; ++t) {
            const BOOL bHidden = pDoc->IsPartHidden(nPage, s, t);
            // Tested before the fonts are prepared, so a part that belongs to the other pass costs
            // no font change.
            if (!IsDrawnInPass(bHidden))
                continue;
            const BOOL bFonts = PrepareFonts(pDC, pDoc->GetPartStaffHeight(nPage, s, t));
            const COLORREF crOld = m_pDrawSwitcher->GetColor();
            if (bHidden)
                m_pDrawSwitcher->SetColor(m_crHiddenItem);
            const int nMeasures = pDoc->GetMeasureCount(nPage, s, t);
            for (int m = 0; m < nMeasures && !IsAfterEndMark(nPage, s, m); ++m) {
                const CQuelmoMeasure* pMeasure = pDoc->GetMeasure(nPage, s, t, m);
                POINT origin{};
                pDoc->GetMeasureOrigin(nPage, s, t, m, &origin);
                // A missing measure ends the loop at once, because the pointer is tested before
                // the array is read.
                for (int w = 0; pMeasure && w < pMeasure->m_arWaves.GetSize(); ++w) {
                    const RECT& rcIcon = pMeasure->m_arWaves[w]->m_rcIcon;
                    // The icon stands on its bottom-left corner.
                    POINT pt{origin.x + rcIcon.left, origin.y + rcIcon.bottom};
                    PagePointsToView(nPage, &pt, 1);
                    m_pDrawSwitcher->DrawWaveObject(pt.x, pt.y);
                }
            }
            m_pDrawSwitcher->SetColor(crOld);
            ReleaseFonts(bFonts);
        }
    }
}

void CQuelmoView::DrawMeasureNumbers(CDC* pDC, int nPage)
{
    CQuelmoDoc* pDoc = GetDocument();
    const int nSystems = pDoc->GetSystemCount(nPage);
    for (int s = 0; s < nSystems; ++s) {
        if (!IsSystemVisible(pDC, nPage, s))
            continue;
        const int nParts = pDoc->GetPartCount(nPage, s);
        for (int t = 0; t < nParts; ++t) {
            const int nMeasures = pDoc->GetMeasureCount(nPage, s, t);
            for (int m = 0; m < nMeasures && !IsAfterEndMark(nPage, s, m); ++m) {
                POINT origin{};
                pDoc->GetMeasureOrigin(nPage, s, t, m, &origin);
                PagePointsToView(nPage, &origin, 1);
                // Called for the measures of every part. DrawMeasureNumber picks the one part that
                // shows them, so a system does not repeat its numbers on each staff.
                DrawMeasureNumber(pDC, nPage, s, t, m, origin.x, origin.y);
            }
        }
    }
}

// The two unnamed arguments are positions that callers pass but that are not used: the place comes
// from the document's number rectangle.
void CQuelmoView::DrawMeasureNumber(CDC* pDC, int nPage, int nSystem, int nPart, int nMeasure, int, int)
{
    CQuelmoDoc* pDoc = GetDocument();
    // Outside single-part drawing only the first visible part shows the number. A part drawn alone
    // always does, wherever it stands in the system.
    if (!m_bMeasureNumbers ||
        (!IsSinglePartDrawing() && !pDoc->IsFirstVisiblePart(nPage, nSystem, nPart, TRUE, TRUE)))
        return;
    // Sixteen bytes are enough for any int: eleven characters with the sign, plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(pDoc->GetMeasureNumber(nPage, nSystem, nPart, nMeasure)));
    RECT rc{};
    pDoc->GetMeasureNumberRect(&rc, nPage, nSystem, nPart, nMeasure);
    PageRectToView(nPage, &rc);
    DrawTextIn(m_pDrawSwitcher.get(), pDC, pDoc->GetMeasureNumberFont(), text, -1, rc, pDoc->GetMeasureNumberColor(),
               kMeasureNumberFormat);
}
