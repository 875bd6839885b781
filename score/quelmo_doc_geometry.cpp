// Where things are on a page and how wide they are: rectangles of parts,
// measures and lyrics, measure origins, the widths of clefs, keys and time
// signatures, stem lengths, staff lines and steps, text extents, break marks
// inside a system and the clef in force at a measure's end.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "plat/geometry.h"
#include "score/quelmo_doc_dc.h"
#include "score/quelmo_doc_protocol.h"

using namespace quelmo;

namespace {


// Keys take kinds 30..50, clefs 51..53 and time signatures 54..56. The key range covers the
// naturals too, so a cancelling key counts as a key change.
bool IsClefKind(int k) { return k >= 51 && k <= 53; }
bool IsKeyKind(int k) { return k >= 30 && k <= 50; }
bool IsTimeKind(int k) { return k >= 54 && k <= 56; }

// Glyph kinds: one to seven sharps, flats, naturals; the clef families; the
// time signatures by denominator (128 common time, 129 cut time).
constexpr int kGlyphSharps = 29;
constexpr int kGlyphFlats = 36;
constexpr int kGlyphNaturals = 43;
constexpr int kGlyphOneNatural = 44;

// Each base lies one below its family's first glyph, so the count adds straight on: 3 sharps give
// 29 + 3 = 32 and -2 gives 36 + 2 = 38. No accidentals, or more than seven, give 0, which
// GlyphWidth turns into no width.
int SharpsOrFlatsGlyph(int nKey)
{
    if (nKey >= 1 && nKey <= 7)
        return kGlyphSharps + nKey;
    if (nKey >= -7 && nKey <= -1)
        return kGlyphFlats - nKey;
    return 0;
}

// The naturals that cancel a key of |nKey| accidentals.
int NaturalsGlyph(int nKey)
{
    const int n = nKey < 0 ? -nKey : nKey;
    return n >= 1 && n <= 7 ? kGlyphNaturals + n : 0;
}

// G, F and C clefs of codes 0..8 (family = code % 3); 0 for another code.
int ClefGlyph(int nClef) { return nClef >= 0 && nClef <= 8 ? 51 + nClef % 3 : 0; }

int TimeGlyph(BYTE byDen) { return byDen == 128 ? 54 : byDen == 129 ? 55 : 56; }

CRect Offset(RECT rc, POINT pt)
{
    CRect r(rc);
    r.OffsetRect(pt.x, pt.y);
    return r;
}

// The first (last) symbol of the measure that the test takes; NULL when none.
template <class Test>
CQuelmoSymbol* FirstSymbol(const CQuelmoMeasure* pMeasure, Test&& test)
{
    if (pMeasure)
        for (const auto& p : pMeasure->m_arSymbols)
            if (test(int(p->m_nKind)))
                return p.get();
    return nullptr;
}

template <class Test>
CQuelmoSymbol* LastSymbol(const CQuelmoMeasure* pMeasure, Test&& test)
{
    if (pMeasure)
        for (int i = pMeasure->m_arSymbols.GetSize() - 1; i >= 0; --i)
            if (test(int(pMeasure->m_arSymbols[i]->m_nKind)))
                return pMeasure->m_arSymbols[i];
    return nullptr;
}

bool IsBreakMark(int k) { return k == kKindBreakMark; }

// The three break-mark lists must have one length.
void CheckBreakLists(const CUIntArray& a, const CUIntArray& b, const CUIntArray& c)
{
    if (a.GetSize() != b.GetSize() || a.GetSize() != c.GetSize())
        AfxThrowInvalidArgException();
}

// The y of line step 2k of the staff (even steps), from the table's
// formulas; beyond five ledger lines they go on at a quarter of the staff
// height per line.
int64_t LineY(int64_t nStep, int64_t h, int64_t c)
{
    // Spare dots of a height that four does not divide go to the upper spaces: h = 22 gives q = 5
    // and r = 2, so the lines lie at 0, 6, 12, 17 and 22 below c.
    const int64_t q = h / 4, r = h - 4 * q;
    switch (nStep) {
    case 6: return c + q + std::min<int64_t>(1, r);
    case 4: return c + 2 * q + std::min<int64_t>(2, r);
    case 2: return c + 3 * q + std::min<int64_t>(3, r);
    case 0: return c + h;
    default: break;
    }
    // Ledger lines multiply before they divide, so the rounding does not add up: for h = 22 steps
    // 10, 12, 14 and 16 lie 5, 11, 16 and 22 dots above c.
    if (nStep >= 8)
        return c - ((nStep - 8) / 2 * h) / 4;
    return c + h + (-nStep / 2 * h) / 4;
}

int ClampInt(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

} // namespace

// ---------------------------------------------------------------------------
// Rectangles

SIZE* CQuelmoDoc::GetPaperSizeInDots(SIZE* pSize)
{
    if (pSize)
        *pSize = SIZE{LONG(WORD(MMToDots(GetPaperWidth()))), LONG(WORD(MMToDots(GetPaperHeight())))};
    return pSize;
}

RECT* CQuelmoDoc::GetPartPageRect(RECT* pRect, int p, int s, int t)
{
    const CQuelmoSystem* pSystem = GetSystem(p, s);
    const CQuelmoPart* pPart = GetPart(p, s, t);
    if (!pPart)
        return CopyRectOut(pRect, nullptr);
    // m_rcPart is relative to its system's corner, so the system's offset turns it into page
    // coordinates.
    const CRect rc = Offset(pPart->m_rcPart, POINT{pSystem->m_rcSystem.left, pSystem->m_rcSystem.top});
    return CopyRectOut(pRect, &rc);
}

RECT* CQuelmoDoc::GetLyricLinePageRect(RECT* pRect, int p, int s, int t, int nLine)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    if (!pPart || nLine < 0 || nLine >= pPart->m_arLyricLines.GetSize())
        return CopyRectOut(pRect, nullptr);
    const CQuelmoSystem* pSystem = GetSystem(p, s);
    const CRect rc = Offset(pPart->GetLyricLine(nLine), POINT{pSystem->m_rcSystem.left, pSystem->m_rcSystem.top});
    return CopyRectOut(pRect, &rc);
}

RECT* CQuelmoDoc::GetPartBoundingRect(RECT* pRect, int p, int s, int t)
{
    CRect rc;
    GetPartPageRect(&rc, p, s, t);
    for (int m = 0; m < GetMeasureCount(p, s, t); ++m) {
        CRect rcMeasure;
        GetMeasureBoundingRect(&rcMeasure, p, s, t, m);
        rc.UnionRect(&rc, &rcMeasure);
    }
    return CopyRectOut(pRect, &rc);
}

RECT* CQuelmoDoc::GetMeasureRectInPart(RECT* pRect, int p, int s, int t, int m)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    const CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    if (!pMeasure)
        return CopyRectOut(pRect, nullptr);
    // Everything here is relative to the part's corner: measures store x from the staff's left end
    // and break marks from their measure. With L = 40, m_nX = 200 and a next measure at 350 the
    // edges are 240 and 390.
    const int L = pPart->m_nStaffLeft;
    CRect rc(0, 0, 0, pPart->m_rcPart.bottom - pPart->m_rcPart.top);
    // The first measure starts at the staff's left end whatever its m_nX, so the space before it
    // belongs to it as well.
    if (m == 0) {
        rc.left = L;
    } else if (FollowsBreakMark(p, s, m)) {
        // A break applies to the whole system, but the edge comes from this part's own mark in the
        // previous measure. If that mark runs from x 100 to 130, the previous measure ends at its
        // m_nX + L + 100 and this one resumes at the same base + 130. Without the symbol the edge
        // stays 0.
        const CQuelmoMeasure* pPrev = GetMeasure(p, s, t, m - 1);
        if (const CQuelmoSymbol* pMark = FirstSymbol(pPrev, IsBreakMark))
            rc.left = L + pPrev->m_nX + pMark->GetPosition(1).x;
    } else {
        rc.left = L + pMeasure->m_nX;
    }
    if (HasBreakMark(p, s, m)) {
        if (const CQuelmoSymbol* pMark = FirstSymbol(pMeasure, IsBreakMark))
            rc.right = pMeasure->m_nX + L + pMark->GetPosition(0).x;
    } else if (m == pPart->m_arMeasures.GetSize() - 1) {
        rc.right = (pPart->m_rcPart.right - pPart->m_rcPart.left) - pPart->m_nStaffRightMargin;
    } else {
        rc.right = pPart->m_arMeasures[m + 1]->m_nX + L;
    }
    return CopyRectOut(pRect, &rc);
}

RECT* CQuelmoDoc::GetMeasureRect(RECT* pRect, int p, int s, int t, int m)
{
    if (!GetMeasure(p, s, t, m))
        return CopyRectOut(pRect, nullptr);
    CRect rcPart, rc;
    GetPartPageRect(&rcPart, p, s, t);
    GetMeasureRectInPart(&rc, p, s, t, m);
    rc.OffsetRect(rcPart.left, rcPart.top);
    return CopyRectOut(pRect, &rc);
}

RECT* CQuelmoDoc::GetMeasureBoundingRect(RECT* pRect, int p, int s, int t, int m)
{
    CRect rc;
    GetMeasureRect(&rc, p, s, t, m);
    // Symbols, lyrics and the number may stick out of the measure's rectangle. Each text is
    // measured on a DC of its own, so the cost grows with the number of lyrics.
    auto add = [&rc](const CRect& r) { rc.UnionRect(&rc, &r); };
    for (int i = 0; i < GetSymbolCount(p, s, t, m); ++i) {
        CRect r;
        GetSymbolRect(&r, p, s, t, m, i);
        add(r);
    }
    for (int i = 0; i < GetLyricCount(p, s, t, m); ++i) {
        CRect r;
        GetLyricRect(&r, p, s, t, m, i);
        add(r);
    }
    CRect rcNumber;
    GetMeasureNumberRect(&rcNumber, p, s, t, m);
    add(rcNumber);
    return CopyRectOut(pRect, &rc);
}

namespace {

// The part above (nStep -1) or below (+1) the measure's part on its page:
// in the same system, else the last (first) part of the system above
// (below). FALSE at the top and bottom of the page.
bool NeighbourPart(CQuelmoDoc& doc, const int* pPath, int nStep, int& s, int& t)
{
    const int p = pPath[0];
    s = pPath[1];
    t = pPath[2] + nStep;
    // Past either end of the system the search moves to the adjacent one: part 0 of system 2 with
    // step -1 becomes the last part of system 1. The final GetPart rejects a system that does not
    // exist.
    if (t < 0 || t >= doc.GetPartCount(p, s)) {
        s += nStep;
        t = nStep < 0 ? doc.GetPartCount(p, s) - 1 : 0;
    }
    return doc.GetPart(p, s, t) != nullptr;
}

} // namespace

RECT* CQuelmoDoc::GetGapAboveMeasure(RECT* pRect, const int* pPath)
{
    int s, t;
    if (!pPath || !GetMeasureByPath(pPath) || !NeighbourPart(*this, pPath, -1, s, t))
        return CopyRectOut(pRect, nullptr);
    const int p = pPath[0];
    CRect rcAbove, rcMeasure;
    GetPartPageRect(&rcAbove, p, s, t);
    GetMeasureRect(&rcMeasure, p, pPath[1], pPath[2], pPath[3]);
    // The lowest line of the part above: a grand staff's lower staff begins
    // the staff distance below the upper staff's top line.
    const int nLowest = GetPartStaffKind(p, s, t) == kStaffGrand ? GetStaffBottomY(p, s, t)
                                                                  : GetPartStaffTop(p, s, t) + GetPartStaffHeight(p, s, t);
    // The gap has no width: left and right are both the measure's left edge, and the height runs
    // from the lowest line above to the top of the measure's part.
    const CRect rc(rcMeasure.left, rcAbove.top + nLowest, rcMeasure.left, rcMeasure.top);
    return CopyRectOut(pRect, &rc);
}

RECT* CQuelmoDoc::GetGapBelowMeasure(RECT* pRect, const int* pPath)
{
    int s, t;
    if (!pPath || !GetMeasureByPath(pPath) || !NeighbourPart(*this, pPath, +1, s, t))
        return CopyRectOut(pRect, nullptr);
    const int p = pPath[0];
    CRect rcBelow, rcMeasure;
    GetPartPageRect(&rcBelow, p, s, t);
    GetMeasureRect(&rcMeasure, p, pPath[1], pPath[2], pPath[3]);
    const CRect rc(rcMeasure.left, rcMeasure.bottom, rcMeasure.left, rcBelow.top + GetPartStaffTop(p, s, t));
    return CopyRectOut(pRect, &rc);
}

// ---------------------------------------------------------------------------
// Stems

int CQuelmoDoc::GetStemLength(int nKind, int H, int nStep, int nDirection)
{
    if (nKind >= 9 && nKind <= 13)
        return GetDrawInfo(H, nKind <= 11 ? 3 : nKind == 12 ? 4 : 5);
    if (nKind < 3 || nKind > 8)
        return 0;
    // Heights are taken from a top line at 0. For H = 40 the middle line M is 20, step 3 lies at
    // 25 and f, half of one step, is 5 / 2 = 2.
    auto Y = [&](int64_t step) { return int64_t(GetStaffStepY(ClampInt(step), H, 0, FALSE)); };
    const int64_t M = Y(4);
    const int64_t f = (Y(3) - M) / 2;
    const bool bDown = nDirection == 1 || nDirection == 3;
    const int64_t s = nStep;
    int64_t len;
    // A normal stem spans seven steps: for H = 40 a note on step 4 gets 55 - 20 = 35 downwards and
    // 20 + 15 = 35 upwards. A stem that points away from the middle line has the fixed length 32.
    // One that points towards it from step 12 or higher, or from step -4 or lower, is stretched to
    // end on the middle line: step 12 gets 20 + 20 = 40.
    if (s == 4)
        len = bDown ? Y(-3) - M : M - Y(11);
    else if (s > 4)
        len = bDown ? (s < 12 ? Y(s - 7) - Y(s) : M - Y(s)) : M - Y(10) + f;
    else
        len = bDown ? Y(-2) - M + f : (s <= -4 ? Y(s) - M : Y(s) - Y(s + 7));
    if (nKind <= 5)
        return SHORT(ClampInt(len));
    // Kinds 6, 7 and 8 lengthen the stem by one, two and three steps: for H = 40 by 5, 10 and 15
    // dots.
    return ClampInt(len + M - Y(nKind - 1));
}

// ---------------------------------------------------------------------------
// Break marks

int CQuelmoDoc::GetBreakGapWidth(int p, int s, int t, int m)
{
    const CQuelmoSymbol* pMark = FirstSymbol(GetMeasure(p, s, t, m), IsBreakMark);
    return pMark ? pMark->GetPosition(1).x - pMark->GetPosition(0).x : 0;
}

BOOL CQuelmoDoc::HasBreakMark(int p, int s, int m)
{
    // The lists are parallel, one entry per break, so their lengths are compared before one index
    // is used for all three; unequal lengths throw. An entry names no part, so a break holds for
    // all parts of the system.
    CheckBreakLists(m_arBreakPages, m_arBreakSystems, m_arBreakMeasures);
    for (int i = 0; i < m_arBreakPages.GetSize(); ++i)
        if (int(m_arBreakPages[i]) == p && int(m_arBreakSystems[i]) == s && int(m_arBreakMeasures[i]) == m)
            return TRUE;
    return FALSE;
}

// For measure 0 this asks about measure -1, so callers treat the first measure of a system apart.
BOOL CQuelmoDoc::FollowsBreakMark(int p, int s, int m) { return HasBreakMark(p, s, m - 1); }

BOOL CQuelmoDoc::GetBreakMarkPoints(int p, int s, int t, int m, POINT* pStop, POINT* pResume)
{
    const CQuelmoSymbol* pMark = LastSymbol(GetMeasure(p, s, t, m), IsBreakMark);
    if (!pMark)
        return FALSE;
    if (pStop)
        *pStop = pMark->GetPosition(0);
    if (pResume)
        *pResume = pMark->GetPosition(1);
    return TRUE;
}

BOOL CQuelmoDoc::SetBreakMarkPoints(int p, int s, int t, int m, int x1, int y1, int x2, int y2)
{
    CQuelmoSymbol* pMark = LastSymbol(GetMeasure(p, s, t, m), IsBreakMark);
    if (!pMark)
        return FALSE;
    // Point 0 is where the staff stops and point 1 where it resumes. Their x difference is the gap
    // that GetNoteAreaWidth takes off, so x2 should not lie left of x1.
    pMark->SetPosition(0, x1, y1);
    pMark->SetPosition(1, x2, y2);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Origins and staff lines

BOOL CQuelmoDoc::GetMeasureOrigin(int p, int s, int t, int m, POINT* pOrigin)
{
    const CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    if (!pMeasure)
        return FALSE;
    const RECT& rcSystem = GetSystem(p, s)->m_rcSystem;
    const CQuelmoPart* pPart = GetPart(p, s, t);
    // The offsets add up from the page inwards: system 100, part 20, staff 40 and m_nX 200 give x
    // = 360. For the first measure this may differ from the left edge of GetMeasureRect, which
    // leaves m_nX out.
    if (pOrigin)
        *pOrigin = POINT{rcSystem.left + pPart->m_rcPart.left + pPart->m_nStaffLeft + pMeasure->m_nX,
                         rcSystem.top + pPart->m_rcPart.top + pPart->m_nStaffTop};
    return TRUE;
}

int CQuelmoDoc::GetStaffTopY(int p, int s, int t)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    if (!pPart)
        return 0;
    // A rhythm staff uses only the middle half of its height: with 40 dots it runs from 10 to 30
    // below m_nStaffTop, the lower end being set in GetStaffBottomY.
    return pPart->m_nStaffTop + (pPart->m_byStaffKind == kStaffRhythm ? pPart->m_nStaffHeight / 4 : 0);
}

int CQuelmoDoc::GetStaffBottomY(int p, int s, int t)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    if (!pPart)
        return 0;
    const int top = pPart->m_nStaffTop, h = pPart->m_nStaffHeight;
    switch (pPart->m_byStaffKind) {
    case kStaffGrand: return top + pPart->m_nStaffDistance + h;
    case kStaffRhythm: return top + 3 * h / 4;
    default: return top + h;
    }
}

int CQuelmoDoc::GetStaffStepY(int nStep, int nStaffHeight, int nTop, BOOL bUseTop)
{
    const int64_t c = bUseTop ? nTop : 0;
    const int64_t h = nStaffHeight;
    // Even steps are lines, 0 the bottom and 8 the top one, and odd steps lie midway between two
    // lines. The 64-bit neighbours keep an nStep at either end of int from overflowing.
    if (nStep % 2 == 0)
        return ClampInt(LineY(nStep, h, c));
    return ClampInt((LineY(int64_t(nStep) - 1, h, c) + LineY(int64_t(nStep) + 1, h, c)) / 2);
}

int CQuelmoDoc::GetStaffStepAtY(int, int y, int nStaffHeight, int nTop, BOOL bUseTop, BOOL bNoRounding)
{
    // A staff of no height has no order of lines to search: take one dot.
    const int64_t h = std::max(nStaffHeight, 1);
    const int64_t c = bUseTop ? nTop : 0;
    const int64_t yy = int64_t(y) - 1;
    if (yy <= LineY(18, h, c))
        return 17;
    if (yy > LineY(-10, h, c))
        return -9;
    for (int s = 16; s >= -10; s -= 2) {
        const int64_t yUp = LineY(s + 2, h, c), yLow = LineY(s, h, c);
        // Each band reaches from just below one line down to the next, and its upper half belongs
        // to the space: for a staff of 40 from 0, y = 16 gives yy = 15, the midpoint of 10 and 20,
        // so step 5, while y = 17 gives step 4. With bNoRounding both give 4.
        if (yUp < yy && yy <= yLow) {
            int r = s;
            if (!bNoRounding && yy <= (yLow + yUp) / 2)
                r = s + 1;
            return r == -10 ? -9 : r;
        }
    }
    return -9;
}

int CQuelmoDoc::GetSystemOrdinal(int p, int s)
{
    int n = s;
    for (int q = 0; q < p && q < GetPageCount(); ++q)
        n += GetSystemCount(q);
    return n;
}

int CQuelmoDoc::GetStaffOfPoint(int nStaffKind, int nStaffHeight, int nStaffDistance, POINT pt)
{
    // The y counts from the upper staff's top line, and the split is halfway across the gap:
    // height 40 and distance 100 split at 70, midway between 40 and 100.
    return nStaffKind == kStaffGrand && int64_t(pt.y) >= (int64_t(nStaffHeight) + nStaffDistance) / 2 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Changes inside a measure

BOOL CQuelmoDoc::HasClefChange(int p, int s, int t, int m, int nStaff)
{
    const CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    if (pMeasure)
        for (const auto& pSymbol : pMeasure->m_arSymbols)
            if (IsClefKind(pSymbol->m_nKind) && pSymbol->m_byOption[3] == nStaff)
                return TRUE;
    return FALSE;
}

BOOL CQuelmoDoc::HasKeyChange(int p, int s, int t, int m)
{
    return FirstSymbol(GetMeasure(p, s, t, m), IsKeyKind) ? TRUE : FALSE;
}

BOOL CQuelmoDoc::HasTimeChange(int p, int s, int t, int m)
{
    return FirstSymbol(GetMeasure(p, s, t, m), IsTimeKind) ? TRUE : FALSE;
}

int CQuelmoDoc::GetKeyChangeWidth(int p, int s, int t, int m)
{
    const CQuelmoSymbol* pKey = FirstSymbol(GetMeasure(p, s, t, m), IsKeyKind);
    SIZE sz{0, 0};
    return pKey ? GetGlyphSize(&sz, pKey->m_nKind, GetPartStaffHeight(p, s, t))->cx : 0;
}

int CQuelmoDoc::GetTimeChangeWidth(int p, int s, int t, int m)
{
    const CQuelmoSymbol* pTime = FirstSymbol(GetMeasure(p, s, t, m), IsTimeKind);
    SIZE sz{0, 0};
    return pTime ? GetGlyphSize(&sz, pTime->m_nKind, GetPartStaffHeight(p, s, t))->cx : 0;
}

// ---------------------------------------------------------------------------
// Clef, key and time-signature widths

namespace {

// The width of a glyph kind, 0 for no glyph.
int GlyphWidth(CQuelmoDoc& doc, int nKind, int nStaffHeight)
{
    SIZE sz{0, 0};
    return nKind > 0 ? doc.GetGlyphSize(&sz, nKind, nStaffHeight)->cx : 0;
}

// The clef width of clef codes per staff: staff 0's, or the wider of a grand
// staff's two (a staff with an unknown code sets the width back to 0).
int ClefWidth(CQuelmoDoc& doc, BYTE byStaffKind, const BYTE* pClef, int h)
{
    if (byStaffKind >= kStaffAcmp)
        return 0;
    if (byStaffKind != kStaffGrand)
        return GlyphWidth(doc, ClefGlyph(pClef[0]), h);
    int w = 0;
    // Staff order matters: a known clef 20 wide followed by an unknown one gives 0, but an unknown
    // one followed by one 18 wide gives 18.
    for (int staff = 0; staff < 2; ++staff) {
        const int nGlyph = ClefGlyph(pClef[staff]);
        w = nGlyph ? std::max(w, GlyphWidth(doc, nGlyph, h)) : 0;
    }
    return w;
}

} // namespace

int CQuelmoDoc::GetPartClefWidth(int p, int s, int t)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    return pPart ? ClefWidth(*this, pPart->m_byStaffKind, pPart->m_byClef, pPart->m_nStaffHeight) : 0;
}

int CQuelmoDoc::GetMeasureClefWidth(int p, int s, int t, int m, int h)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    const CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    if (!pMeasure)
        return 0;
    // An h of -1 stands for the part's own staff height, as in the key and time signature widths
    // below.
    return ClefWidth(*this, pPart->m_byStaffKind, pMeasure->m_byClef, h == -1 ? pPart->m_nStaffHeight : h);
}

int CQuelmoDoc::GetPartKeySignatureWidth(int p, int s, int t)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    if (!pPart || pPart->m_byStaffKind > kStaffGrand)
        return 0;
    const int h = pPart->m_nStaffHeight;
    // Only a key of 0 needs naturals, one for each accidental of the key before: after -3 the
    // glyph is 43 + 3 = 46. Without a previous measure there is nothing to cancel.
    if (pPart->m_nKeySignature != 0)
        return GlyphWidth(*this, SharpsOrFlatsGlyph(pPart->m_nKeySignature), h);
    const CQuelmoMeasure* pPrev = GetPrevMeasure(p, s, t, 0);
    return pPrev ? GlyphWidth(*this, NaturalsGlyph(pPrev->m_nKeySignature), h) : 0;
}

int CQuelmoDoc::GetMeasureKeySignatureWidth(int p, int s, int t, int m, int h, BOOL bNoNatural)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    const CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    if (!pMeasure || pPart->m_byStaffKind > kStaffGrand)
        return 0;
    if (h == -1)
        h = pPart->m_nStaffHeight;
    if (pMeasure->m_nKeySignature != 0)
        return GlyphWidth(*this, SharpsOrFlatsGlyph(pMeasure->m_nKeySignature), h);
    const CQuelmoMeasure* pPrev = GetPrevMeasure(p, s, t, m);
    if (!pPrev)
        return 0;
    if (pPrev->m_nKeySignature != 0)
        return GlyphWidth(*this, NaturalsGlyph(pPrev->m_nKeySignature), h);
    // Between two keys of 0 a single natural is measured unless the caller opts out.
    // GetMeasureHeaderWidth does, so an unchanged 0 takes no room in the header.
    return bNoNatural ? 0 : GlyphWidth(*this, kGlyphOneNatural, h);
}

int CQuelmoDoc::GetPartTimeSignatureWidth(int p, int s, int t)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    if (!pPart || (pPart->m_byTimeSigNum == 0 && pPart->m_byTimeSigDen == 0))
        return 0;
    return GlyphWidth(*this, TimeGlyph(pPart->m_byTimeSigDen), pPart->m_nStaffHeight);
}

int CQuelmoDoc::GetMeasureTimeSignatureWidth(int p, int s, int t, int m, int h)
{
    const CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    if (!pMeasure)
        return 0;
    // The first measure of the document gets its time signature width without a symbol; any other
    // one needs a time change symbol in it.
    if (!(p == 0 && s == 0 && m == 0) && GetTimeChangeWidth(p, s, t, m) == 0)
        return 0;
    return GlyphWidth(*this, TimeGlyph(pMeasure->m_byTimeSigDen), h == -1 ? GetPartStaffHeight(p, s, t) : h);
}

int CQuelmoDoc::GetLineSpace(int nStaffHeight) { return nStaffHeight / 4; }

int CQuelmoDoc::GetMeasureHeaderWidth(int p, int s, int m, int h)
{
    int w = 0;
    // One width serves the whole system, so the widest part sets it. The sum is taken per part
    // before comparing: 30 + 12 + 18 = 60 against 0 + 12 + 20 = 32 gives 60.
    for (int t = 0; t < GetPartCount(p, s); ++t)
        w = std::max(w, GetMeasureKeySignatureWidth(p, s, t, m, h, TRUE) + GetMeasureTimeSignatureWidth(p, s, t, m, h) +
                            GetMeasureClefWidth(p, s, t, m, h));
    return w;
}

int CQuelmoDoc::GetKeySignatureStartStep(int nClef, int nClefPosition, BOOL bFlats)
{
    // C clefs by clef position 0..11; the table has no step for another.
    static constexpr int kCFlats[12] = {6, 0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0};
    static constexpr int kCSharps[12] = {3, 4, 5, 6, 7, 8, 2, 3, 4, 0, 0, 0};
    // Steps count as in GetStaffStepY, so sharps after a G clef start on the top line, 8, and
    // flats on the middle line, 4. The clef position matters only to the C clefs.
    switch (ClefGlyph(nClef)) {
    case 51: return bFlats ? 4 : 8;
    case 52: return bFlats ? 2 : 6;
    case 53:
        if (nClefPosition < 0 || nClefPosition >= 12)
            return 0;
        return bFlats ? kCFlats[nClefPosition] : kCSharps[nClefPosition];
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// The note area

int CQuelmoDoc::GetNoteAreaWidth(int p, int s, int t)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    if (!pPart)
        return 0;
    int w = (pPart->m_rcPart.right - pPart->m_rcPart.left) - pPart->m_nStaffRightMargin - pPart->m_nStaffLeft;
    // What is left is room for notes. A part 1000 wide with 40 before the staff and a right margin
    // of 10 leaves 950, a header of 60 takes it to 890, and a break with a gap of 30 and a
    // repeated header of 60 to 800. The result is not held at 0.
    w -= GetMeasureHeaderWidth(p, s, 0, -1);
    for (int m = 0; m < pPart->m_arMeasures.GetSize(); ++m) {
        if (m > 0 && FollowsBreakMark(p, s, m))
            w -= GetMeasureHeaderWidth(p, s, m, -1);
        if (HasBreakMark(p, s, m))
            w -= GetBreakGapWidth(p, s, t, m);
    }
    return w;
}

int CQuelmoDoc::GetAverageMeasureWidth(int p, int s, int t)
{
    const int n = GetMeasureCount(p, s, t);
    return n > 0 ? GetNoteAreaWidth(p, s, t) / n : 0;
}

int CQuelmoDoc::GetPickTolerance(int nStaffHeight) { return GetDrawInfo(nStaffHeight, 18); }

// ---------------------------------------------------------------------------
// Text extents

namespace {

// The extent of a single-line text in the font on the document's DC.
SIZE TextExtent(HWND hWnd, CFont* pFont, LPCSTR psz, size_t n)
{
    SIZE sz{0, 0};
    if (!psz || n == 0)
        return sz;
    // The DC is declared before the selection, so the old font is selected back before the DC is
    // released. With a null font the DC's current font is measured.
    MeasureDC dc(hWnd, false);
    if (!dc.IsValid())
        return sz;
    FontSelection selected(dc, pFont);
    ::GetTextExtentPoint32(dc, psz, int(n), &sz);
    return sz;
}

// The size the caller gets, its pointer answered.
SIZE* Out(SIZE* pSize, SIZE sz)
{
    if (pSize)
        *pSize = sz;
    return pSize;
}

} // namespace

SIZE* CQuelmoDoc::GetMeasureNumberSize(SIZE* pSize, int p, int s, int t, int m)
{
    if (!GetMeasure(p, s, t, m))
        return Out(pSize, SIZE{0, 0});
    char sz[16];
    std::snprintf(sz, sizeof sz, "%d", int(GetMeasureNumber(p, s, t, m)));
    return Out(pSize, TextExtent(GetMeasureWindow(), GetMeasureNumberFont(), sz, std::strlen(sz)));
}

RECT* CQuelmoDoc::GetMeasureNumberRect(RECT* pRect, int p, int s, int t, int m)
{
    POINT o;
    if (!GetMeasureOrigin(p, s, t, m, &o))
        return CopyRectOut(pRect, nullptr);
    SIZE sz{0, 0};
    GetMeasureNumberSize(&sz, p, s, t, m);
    CRect rc;
    rc.left = o.x - sz.cx / 2;
    // The odd dot goes to the right: a width of 15 reaches 7 left and 8 right of the origin, so
    // none is lost.
    rc.right = o.x + sz.cx - sz.cx / 2;
    rc.bottom = o.y - GetMeasureNumberDistance();
    rc.top = rc.bottom - sz.cy;
    return CopyRectOut(pRect, &rc);
}

SIZE* CQuelmoDoc::GetRunningText1Size(SIZE* pSize)
{
    char sz[kRunningTextBufferSize];
    ExpandRunningText1(sz, GetPageCount() - 1, sizeof sz);
    return Out(pSize, TextExtent(GetMeasureWindow(), GetPageHeaderFont(), sz, std::strlen(sz)));
}

SIZE* CQuelmoDoc::GetRunningText2Size(SIZE* pSize)
{
    char sz[kRunningTextBufferSize];
    ExpandRunningText2(sz, GetPageCount() - 1, sizeof sz);
    return Out(pSize, TextExtent(GetMeasureWindow(), GetPageFooterFont(), sz, std::strlen(sz)));
}

SIZE* CQuelmoDoc::GetTitleSize(SIZE* pSize)
{
    const LPCSTR psz = GetTitle();
    // The count ends at the field's size, so a title that fills it without a terminator is not
    // read past.
    return Out(pSize, TextExtent(GetMeasureWindow(), GetTitleFont(), psz, strnlen(psz, sizeof m_pTune->m_szTitle)));
}

SIZE* CQuelmoDoc::GetPartNameSize(SIZE* pSize, int p, int s, int t, int i)
{
    const CQuelmoPartName* pName = GetPartName(p, s, t, i);
    if (!pName || pName->m_bHidden || !pName->m_pText)
        return Out(pSize, SIZE{0, 0});
    // The block carries a terminator one byte past its size.
    return GetMultiLineTextSize(pSize, pName->m_pText, GetPartNameFont());
}

SIZE* CQuelmoDoc::GetLyricSize(SIZE* pSize, int p, int s, int t, int m, int i)
{
    const CQuelmoLyric* pLyric = GetLyric(p, s, t, m, i);
    if (!pLyric || !pLyric->m_pText)
        return Out(pSize, SIZE{0, 0});
    // A negative size is raised to 0 before the cast, which would otherwise make it a huge limit.
    return Out(pSize, TextExtent(GetMeasureWindow(), GetLyricFont(), pLyric->m_pText,
                                 strnlen(pLyric->m_pText, size_t(std::max(pLyric->m_nTextSize, 0)))));
}

RECT* CQuelmoDoc::GetLyricRect(RECT* pRect, int p, int s, int t, int m, int i)
{
    const CQuelmoLyric* pLyric = GetLyric(p, s, t, m, i);
    POINT o;
    if (!pLyric || !GetMeasureOrigin(p, s, t, m, &o))
        return CopyRectOut(pRect, nullptr);
    CRect rcLine;
    GetPartLyricLineRect(&rcLine, p, s, t, pLyric->m_nLineIndex);
    SIZE sz{0, 0};
    GetLyricSize(&sz, p, s, t, m, i);
    CRect rc;
    // The line rectangle counts from the system's top, which is added here, while x is centred on
    // m_nPosX from the measure's origin: origin 360, m_nPosX 50 and width 25 give 398 to 423.
    rc.bottom = pLyric->m_nPosY + GetSystem(p, s)->m_rcSystem.top + rcLine.bottom;
    rc.top = rc.bottom - sz.cy;
    rc.left = pLyric->m_nPosX + o.x - sz.cx / 2;
    rc.right = rc.left + sz.cx;
    return CopyRectOut(pRect, &rc);
}

int CQuelmoDoc::GetAcmpFontHeight() { return CalcFontHeight(&m_pHeader->m_lfAcmp); }

// ---------------------------------------------------------------------------
// Clefs, keys and time at a measure

void CQuelmoDoc::GetClefAtMeasureEnd(int p, int s, int t, int m, BYTE* pClef, BYTE* pPosition)
{
    // These answers, a G clef at position 2 and an F clef at 6, stand when there is no measure,
    // and the second pair also for a part that is not a grand staff.
    BYTE clef[2] = {0, 1}, pos[2] = {2, 6};
    const CQuelmoPart* pPart = GetPart(p, s, t);
    const CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    if (pMeasure) {
        const bool bGrand = pPart->m_byStaffKind == kStaffGrand;
        bool bChanged[2] = {false, false};
        LONG nX[2] = {0, 0};
        for (const auto& pSymbol : pMeasure->m_arSymbols) {
            if (!IsClefKind(pSymbol->m_nKind))
                continue;
            const BYTE* opt = pSymbol->m_byOption;
            // Outside a grand staff every clef counts for staff 0, whatever its option byte says.
            const int staff = bGrand && opt[3] != 0 ? 1 : 0;
            const LONG x = pSymbol->GetPosition(0).x;
            // The rightmost clef wins, whatever the order of the symbols; at equal x the later one
            // in the array does.
            if (bChanged[staff] && x < nX[staff])
                continue;
            bChanged[staff] = true;
            nX[staff] = x;
            // Option byte 1 adds 3 or 6 and leaves code % 3, the clef family, alone: kind 52 with
            // option 1 gives 1 + 3 = 4, which ClefGlyph turns back into 52.
            clef[staff] = BYTE(pSymbol->m_nKind - 51 + (opt[1] == 1 ? 3 : opt[1] == 2 ? 6 : 0));
            pos[staff] = opt[2];
        }
        // A staff without a clef change ends on the clef it began with.
        for (int staff = 0; staff < (bGrand ? 2 : 1); ++staff) {
            if (!bChanged[staff]) {
                clef[staff] = pMeasure->m_byClef[staff];
                pos[staff] = pMeasure->m_byClefPosition[staff];
            }
        }
    }
    // Both arrays get two bytes for any staff kind, so each needs room for two.
    if (pClef)
        std::memcpy(pClef, clef, 2);
    if (pPosition)
        std::memcpy(pPosition, pos, 2);
}

int CQuelmoDoc::GetMeasureKeySignatureEx(int p, int s, int t, int m, int* pKey)
{
    const int nKey = GetMeasureKeySignature(p, s, t, m);
    if (pKey)
        *pKey = nKey;
    return nKey;
}

BOOL CQuelmoDoc::GetMeasureTimeSignatureEx(int p, int s, int t, int m, BYTE* pTimeSig)
{
    return GetMeasureTimeSignature(p, s, t, m, pTimeSig);
}

BOOL CQuelmoDoc::IsAvailable(int) { return TRUE; }
