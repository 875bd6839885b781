// Glyph metrics: what the music-font engine says of symbols at a staff
// height, the rectangles symbols, picks, bar lines and stamps take on the
// page, and the cache of the engine's drawing metrics.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "display/drawnimb.h"
#include "plat/geometry.h"
#include "score/quelmo_doc_dc.h"
#include "score/quelmo_doc_protocol.h"

using namespace quelmo;

namespace {

// Bar line glyphs take consecutive kinds from kKindBarLine on, so bar kinds 0 to 6 map to 152 to
// 158.
constexpr int kKindInstrumentMark = 180;
constexpr int kKindBarLine = 152;
constexpr int kMaxBarKind = 6;

// Saturates instead of wrapping: 3000000000 becomes 2147483647. Callers do their sums in 64 bits
// first, since an overflow inside an int could not be repaired here.
LONG Clamp(int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The engine on a DC of the document, selected at the staff height for the
// call; nothing is measured when the platform gives no DC.
template <class F>
void WithSelectedEngine(HWND hWnd, int nStaffHeight, F&& f)
{
    MeasureDC dc(hWnd, true);
    if (!dc.IsValid())
        return;
    CDrawNimb engine;
    engine.Create(nStaffHeight, nullptr);
    if (!engine.Select(&dc, nullptr))
        return;
    // Runs only when both the DC and the engine are ready, so callers must set their result
    // beforehand. The engine is unselected before it is deleted, and the DC, a local declared
    // earlier, outlives both steps.
    f(engine);
    engine.UnSelect();
    engine.Delete();
}

POINT Add(POINT a, POINT b) { return POINT{a.x + b.x, a.y + b.y}; }

} // namespace

// ---------------------------------------------------------------------------
// Stamps

int CQuelmoStamp::GetSymbolKind() const
{
    struct Row {
        int nFirst, nLast, nKind; // nKind + (code - nFirst) with bStep
        bool bStep;
    };
    // The code ranges are ascending and do not overlap, so at most one row matches. In a stepping
    // row the kind follows the code: 32 lies in 30 to 34 and gives 15 + 2 = 17. In a fixed row the
    // whole range shares one kind, so 11 and 12 both give 3.
    static constexpr Row kRows[] = {
        {1, 3, 51, true},    {10, 10, 2, false},  {11, 12, 3, false},  {13, 14, 4, false},
        {15, 16, 5, false},  {17, 18, 6, false},  {30, 34, 15, true},  {50, 54, 25, true},
        {60, 60, 57, false}, {70, 71, 148, false}, {80, 84, 65, false}, {85, 85, 66, false},
        {86, 87, 135, false}, {88, 89, 24, false},
    };
    for (const Row& r : kRows)
        if (m_nCode >= r.nFirst && m_nCode <= r.nLast)
            return r.nKind + (r.bStep ? m_nCode - r.nFirst : 0);
    // Codes in the gaps between rows, such as 20, have no symbol and give 0.
    return 0;
}

RECT* CQuelmoStamp::GetGlyphRect(RECT* pRect) const
{
    if (!pRect)
        return nullptr;
    CDrawNimb engine;
    // The stamp's own staff height is used for both the engine and the rectangle, independent of
    // the height of parts on the page.
    engine.Create(m_nStaffHeight, nullptr);
    return engine.GetDrawRect(pRect, GetSymbolKind(), m_nX, m_nY, m_nStaffHeight);
}

// ---------------------------------------------------------------------------
// Glyphs

RECT* CQuelmoDoc::GetGlyphRect(RECT* pRect, int nKind, int x, int y, int nStaffHeight)
{
    if (!pRect)
        return nullptr;
    if (nKind == kKindInstrumentMark) {
        // The program's name in the instrument font, a third of the staff
        // height high and wide per character (as the engine draws it).
        CString strName;
        GetProgramName(0, strName);
        // The rectangle rises from y, which is its bottom edge. At height 30, a name of 8
        // characters at (100, 50) gives a third of 10 and the rectangle 100, 40 to 180, 50.
        const int64_t third = int64_t(nStaffHeight) / 3;
        *pRect = RECT{x, Clamp(int64_t(y) - third), Clamp(x + third * strName.GetLength()), y};
        return pRect;
    }
    CDrawNimb engine;
    engine.Create(nStaffHeight, nullptr);
    return engine.GetDrawRect(pRect, nKind, x, y, nStaffHeight);
}

RECT* CQuelmoDoc::GetSpanGlyphRect(RECT* pRect, int nKind, int x1, int y1, int x2, int y2, int nStaffHeight)
{
    if (!pRect)
        return nullptr;
    CDrawNimb engine;
    engine.Create(nStaffHeight, nullptr);
    return engine.GetDrawRectSpan(pRect, nKind, x1, y1, x2, y2, nStaffHeight);
}

SIZE* CQuelmoDoc::GetGlyphSize(SIZE* pSize, int nKind, int nStaffHeight)
{
    // Measured at the origin, because only the extent matters. A local rectangle is used, so a
    // null pSize is tolerated.
    CRect rc;
    GetGlyphRect(&rc, nKind, 0, 0, nStaffHeight);
    if (pSize)
        *pSize = rc.Size();
    return pSize;
}

// ---------------------------------------------------------------------------
// Drawing metrics

int CQuelmoDoc::CalcDrawInfo(int nStaffHeight, int nItem)
{
    // Stays 0 when no engine could be selected. This path measures anew on each call and neither
    // reads nor fills the cache.
    int v = 0;
    WithSelectedEngine(GetMeasureWindow(), nStaffHeight, [&](CDrawNimb& e) { v = e.GetDrawInfo(nItem, TRUE); });
    return v;
}

void CQuelmoDoc::BuildDrawInfoCache(int nStaffHeight)
{
    // The height is recorded and the slots are zeroed before measuring, so values of the previous
    // height cannot remain under the new one.
    m_nDrawInfoStaffHeight = nStaffHeight;
    std::fill(std::begin(m_nDrawInfo), std::end(m_nDrawInfo), 0);
    WithSelectedEngine(GetMeasureWindow(), nStaffHeight, [&](CDrawNimb& e) {
        for (int i = 0; i < kDrawInfoItems; ++i)
            m_nDrawInfo[i] = e.GetDrawInfo(i, TRUE);
    });
}

// Reads whatever height was cached last and never builds; GetDrawInfo is the one that checks the
// height.
int CQuelmoDoc::GetCachedDrawInfo(int nItem)
{
    return nItem >= 0 && nItem < kDrawInfoItems ? m_nDrawInfo[nItem] : 0;
}

int CQuelmoDoc::GetDrawInfo(int nStaffHeight, int nItem)
{
    if (nItem < 0 || nItem >= kDrawInfoItems)
        return 0;
    // Only one height is cached, so asking for heights 30, 40 and 30 in turn builds the table
    // again at each change.
    if (nStaffHeight != m_nDrawInfoStaffHeight)
        BuildDrawInfoCache(nStaffHeight);
    return m_nDrawInfo[nItem];
}

// ---------------------------------------------------------------------------
// Symbols on the page

RECT* CQuelmoDoc::GetSymbolRect(RECT* pRect, int p, int s, int t, int m, int i)
{
    CRect rc;
    CQuelmoSymbol* pSymbol = GetSymbol(p, s, t, m, i);
    if (pSymbol && IsSpanEndKind(pSymbol->m_nKind)) {
        // A span end is measured as its start.
        int p2, s2, t2, m2, i2;
        pSymbol = FindSpanStart(p, s, t, m, i, &p2, &s2, &t2, &m2, &i2);
        if (!pSymbol || IsSpanEndKind(pSymbol->m_nKind))
            return CopyRectOut(pRect, nullptr);
        // The whole path moves to the start symbol, since the staff height, origin and measure
        // arithmetic below must all refer to the start.
        p = p2, s = s2, t = t2, m = m2, i = i2;
    }
    if (!pSymbol)
        return CopyRectOut(pRect, nullptr);
    const int h = GetPartStaffHeight(p, s, t);
    // Both positions are relative to a measure origin: p0 to that of the start measure and, for
    // spanning kinds, p1 to that of the measure where the span ends.
    const POINT p0 = pSymbol->GetPosition(0), p1 = pSymbol->GetPosition(1);
    POINT o{0, 0};
    GetMeasureOrigin(p, s, t, m, &o);
    CSymOptInfo info(pSymbol, nullptr);
    const int nKind = info.wKind;

    if (IsSpanningKind(nKind)) {
        // n is the distance in measures from start to end. In a system of 4 measures, a start in
        // measure 2 with n = 1 ends at 3 and stays in the system, while n = 2 gives 4 and takes
        // the longer path below.
        const int n = info.byParam6;
        const POINT a = Add(p0, o);
        if (m + n < GetMeasureCount(p, s, t)) {
            POINT o2{0, 0};
            GetMeasureOrigin(p, s, t, m + n, &o2);
            GetSpanGlyphRect(&rc, nKind, a.x, a.y, p1.x + o2.x, p1.y + o2.y, h);
            return CopyRectOut(pRect, &rc);
        }
        // To the staff end of this system, and from the start of the end's
        // system (pages stacked) to the end.
        CRect rcPart;
        GetPartPageRect(&rcPart, p, s, t);
        GetSpanGlyphRect(&rc, nKind, a.x, a.y, rcPart.right - GetPartStaffRightMargin(p, s, t), a.y, h);
        int ep, es, em;
        if (!OffsetMeasure(p, s, t, m, n, &ep, &es, &em))
            return CopyRectOut(pRect, &rc); // the end is not in the score: what lies in this system
        SIZE paper;
        GetPaperSizeInDots(&paper);
        // The end's page is placed below the start's by whole paper heights: one page further on
        // with paper 3000 dots high adds 3000.
        const LONG dy = Clamp(int64_t(ep - p) * paper.cy);
        POINT o2{0, 0}, so{0, 0};
        GetMeasureOrigin(ep, es, t, em, &o2);
        GetMeasureOrigin(ep, es, t, 0, &so);
        CRect rcB;
        // The second piece starts at measure 0 of the end's system, at the start symbol's height
        // p0.y, and runs to the end position.
        GetSpanGlyphRect(&rcB, nKind, so.x, so.y + dy + p0.y, p1.x + o2.x, p1.y + o2.y + dy, h);
        rc.UnionRect(&rc, &rcB);
        // With pieces in two systems the union is widened to the full paper width, which also
        // takes in any systems between them.
        rc.left = 0;
        rc.right = paper.cx;
        if (nKind == kKindSlur && GetPartStaffKind(p, s, t) == kStaffGrand) {
            // If the staffs lie 40 apart at the start and 55 at the end, the bottom moves down by
            // 15; a smaller distance at the end changes nothing.
            const int nGrow = GetPartStaffDistance(ep, es, t) - GetPartStaffDistance(p, s, t);
            if (nGrow > 0)
                rc.bottom += nGrow;
        }
        return CopyRectOut(pRect, &rc);
    }

    // From here on the rectangles are relative to the measure, and the origin is added once after
    // the branches. The spanning branch above has already added it and returns before that.
    if (nKind == 22 || nKind == 23 || nKind == 138 || IsTwoNoteTremoloInfo(&info)) {
        GetSpanGlyphRect(&rc, nKind, p0.x, p0.y, p1.x, p1.y, h);
    } else if (IsNoteOrGraceKind(nKind)) {
        GetGlyphRect(&rc, nKind, p0.x, p0.y, h);
        // Top and bottom are replaced by the stem's reach, and only left and right stay from the
        // glyph. With h = 40, stem length 5 and y0 = 20, q is 10 and c is 25: byParam1 of 0 gives
        // -5 to 30, another value gives 0 to 35.
        const int q = h / 4, c = h / 2 + info.wStemLength;
        const int y0 = p0.y;
        if (info.byParam1 == 0) {
            rc.top = y0 - c;
            rc.bottom = y0 + q;
        } else {
            rc.top = y0 - 2 * q;
            rc.bottom = y0 - q + c;
        }
        // A note off the staff reaches the nearest staff's lines.
        const int D = GetPartStaffDistance(p, s, t);
        // With h = 40 and D = 100 the middle is 70. A note at 60 extends up to 40, the foot of the
        // first staff; one at 80 extends down to 100, the top of the second; one at 150 extends up
        // to 140.
        const int nMiddle = (h + D) / 2;
        if (y0 < 0)
            rc.bottom = std::max<LONG>(rc.bottom, 0);
        else if (y0 >= h && y0 < nMiddle)
            rc.top = std::min<LONG>(rc.top, h);
        else if (y0 >= nMiddle && y0 < D)
            rc.bottom = std::max<LONG>(rc.bottom, D);
        else if (y0 >= h + D)
            rc.top = std::min<LONG>(rc.top, h + D);
    } else if (nKind == kKindBreakMark) {
        // Such a symbol has a glyph at each of its two positions, so both are measured and joined.
        CRect rc1;
        GetGlyphRect(&rc, nKind, p0.x, p0.y, h);
        GetGlyphRect(&rc1, nKind, p1.x, p1.y, h);
        rc.UnionRect(&rc, &rc1);
    } else {
        GetGlyphRect(&rc, nKind, p0.x, p0.y, h);
    }
    rc.OffsetRect(o.x, o.y);
    return CopyRectOut(pRect, &rc);
}

RECT* CQuelmoDoc::GetSymbolPickRect(RECT* pRect, int p, int s, int t, int m, int i)
{
    const CQuelmoSymbol* pSymbol = GetSymbol(p, s, t, m, i);
    if (!pSymbol)
        return CopyRectOut(pRect, nullptr);
    const int nKind = pSymbol->m_nKind;
    const int h = GetPartStaffHeight(p, s, t);
    const int q = h / 4;
    POINT o{0, 0};
    GetMeasureOrigin(p, s, t, m, &o);
    CRect rc;
    if (IsNoteOrGraceKind(nKind)) {
        POINT head;
        GetNoteHeadPos(&head, p, s, t, m, i);
        if (IsNoteKind(nKind)) {
            // The box is centred on the head: with w = 12, q = 10 and a head at (50, 20) it runs
            // from 44, 15 to 56, 25. The staff height passed may rebuild the metrics cache.
            const int w = GetDrawInfo(h, nKind == 1 ? 21 : nKind == 2 ? 20 : 19);
            rc.left = head.x - w / 2;
            rc.top = head.y - q / 2;
            rc.right = rc.left + w;
            rc.bottom = rc.top + q;
        } else {
            // Here w is taken on each side of the head, so the box is twice the measured width.
            const int w = GetDrawInfo(h, 17);
            rc = CRect(head.x - w, head.y - q / 2, head.x + w, head.y + q / 2);
        }
    } else if (IsSpanningKind(nKind) || IsSpanEndKind(nKind)) {
        POINT pt;
        // Unlike GetSymbolRect, a span end is not traded for its start, so each end gets its own
        // square of side 2q around its own position.
        GetSymbolPosition(&pt, p, s, t, m, i, 0);
        rc = CRect(pt.x - q, pt.y - q, pt.x + q, pt.y + q);
    } else {
        // GetSymbolRect already includes the measure origin, so this returns directly and skips
        // the offset below.
        return GetSymbolRect(pRect, p, s, t, m, i);
    }
    rc.OffsetRect(o.x, o.y);
    return CopyRectOut(pRect, &rc);
}

RECT* CQuelmoDoc::GetBarLineRect(RECT* pRect, int p, int s, int t, int m, int nSide)
{
    const CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    if (!pMeasure || (nSide != 0 && nSide != 1))
        return CopyRectOut(pRect, nullptr);
    POINT o;
    GetMeasureOrigin(p, s, t, m, &o);
    LONG x = o.x;
    if (nSide == 1) {
        CRect rcMeasure;
        GetMeasureRect(&rcMeasure, p, s, t, m);
        // The right bar line stands at the measure's right edge, the left one at its origin.
        x = rcMeasure.right;
    }
    // Bar kinds are 0..6; another (from a file) has no glyph to measure.
    const int nBar = pMeasure->GetBarLine(nSide);
    const int nGlyph = nBar <= kMaxBarKind ? kKindBarLine + nBar : -1;
    CRect rcGlyph;
    GetGlyphRect(&rcGlyph, nGlyph, x, o.y, GetPartStaffHeight(p, s, t));
    CRect rcPart;
    GetPartPageRect(&rcPart, p, s, t);
    // The glyph supplies only left and right; the height comes from the part's staff lines, so the
    // bar spans from the top staff line to the bottom one.
    const CRect rc(rcGlyph.left, rcPart.top + GetStaffTopY(p, s, t), rcGlyph.right,
                   rcPart.top + GetStaffBottomY(p, s, t));
    return CopyRectOut(pRect, &rc);
}

RECT* CQuelmoDoc::GetStampRect(RECT* pRect, int nPage, int nIndex)
{
    const CQuelmoStamp* pStamp = GetStamp(nPage, nIndex);
    if (!pStamp)
        return CopyRectOut(pRect, nullptr);
    return pRect ? pStamp->GetGlyphRect(pRect) : nullptr;
}

// ---------------------------------------------------------------------------
// Chord names and rehearsal marks

SIZE* CQuelmoDoc::GetChordNameSize(SIZE* pSize, const int*, int)
{
    if (pSize)
        *pSize = SIZE{0, 0};
    return pSize;
}

SIZE* CQuelmoDoc::GetRehearsalMarkSize(SIZE* pSize, const int* pPath, int nIndex)
{
    if (!pSize)
        return nullptr;
    *pSize = SIZE{0, 0};
    // The size is already zero at this point, so each early return below reports an empty mark.
    const CQuelmoMeasure* pMeasure = GetMeasureByPath(pPath);
    const CQuelmoRehearsalMark* pMark = pMeasure ? pMeasure->m_arRehearsalMarks.Find(nIndex) : nullptr;
    if (!pMark)
        return pSize;
    CFont font;
    font.CreateFontIndirect(GetRehearsalMarkLogFont());
    MeasureDC dc(GetMeasureWindow(), false);
    if (!dc.IsValid())
        return pSize;
    // Locals are destroyed in reverse order, so the selection ends before the DC and the font go;
    // keep the declarations in this order.
    FontSelection selected(dc, &font);
    // The text length is limited by m_nTextSize, with a negative size counted as 0, so a block
    // without a terminator is not read past its size. Without text the width is the padding alone.
    SIZE text{0, 0}, letter{0, 0};
    if (pMark->m_pText)
        ::GetTextExtentPoint32(dc, pMark->m_pText, int(strnlen(pMark->m_pText, size_t(std::max(pMark->m_nTextSize, 0)))),
                               &text);
    ::GetTextExtentPoint32(dc, "W", 1, &letter);
    // The height comes from the letter W, so it is the same for every text in this font. At a
    // resolution of 144, a text width of 24 and letter height of 12 give 72 by 36.
    const int64_t r = GetResolution();
    *pSize = SIZE{Clamp(r * (text.cx + 12) / 72), Clamp(r * (letter.cy + 6) / 72)};
    return pSize;
}

// ---------------------------------------------------------------------------
// Tremolos

BOOL CQuelmoDoc::IsTwoNoteTremoloInfo(const CSymOptInfo* pInfo)
{
    // Works on options already unpacked into a CSymOptInfo; a null pointer answers FALSE.
    return pInfo && pInfo->wKind == kKindTremolo && pInfo->byParam3 == 2 ? TRUE : FALSE;
}

BOOL CQuelmoDoc::IsTwoNoteTremolo(const CQuelmoSymbol* pSymbol)
{
    // Answers from the symbol itself by reading its option byte 1, which spares the caller from
    // building a CSymOptInfo.
    return pSymbol && pSymbol->m_nKind == kKindTremolo && pSymbol->m_byOption[1] == 2 ? TRUE : FALSE;
}
