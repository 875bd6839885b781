// Hit testing: the part, measure and item under a point of a page, the
// symbols inside a rectangle, the page objects by layer, and the stem ends
// and beam positions the picks need.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "plat/geometry.h"
#include "score/quelmo_doc_protocol.h"

using namespace quelmo;

namespace {

// What HitTestItem answered last, for every document of the process: page,
// system, part, measure and id; never reset.
int g_nLastPick[5] = {-1, -1, -1, -1, -1};

// Item types of HitTestItem.
constexpr int kItemSymbol = 1;
// These values are both what HitTestItem returns and what its nType filter accepts. There 0 stands
// for nothing hit and -1 asks for every type, so neither may become an item type.
constexpr int kItemBarLine = 2;
constexpr int kItemBeamEnd = 3;
constexpr int kItemTimeSignature = 4;
constexpr int kItemWave = 5;
constexpr int kItemChordName = 6;
constexpr int kItemRehearsalMark = 7;

// Candidate codes are finer than item types: they also say which end or section was hit. Codes 8
// to 19 come from SpanCode, and HitItemType folds them all back into the seven types.
constexpr int kCodeSymbol = 0;
constexpr int kCodeEndBar = 1;
constexpr int kCodeStartBar = 2;
constexpr int kCodeBeamFirst = 3;
constexpr int kCodeBeamLast = 4;
constexpr int kCodeTupletLeft = 5;
constexpr int kCodeTupletMiddle = 6;
constexpr int kCodeTupletRight = 7;
constexpr int kCodeTimeSignature = 20;
constexpr int kCodeWave = 21;
constexpr int kCodeChordName = 22;
constexpr int kCodeRehearsalMark = 23;

constexpr WORD kKindTuplet = 23;
constexpr WORD kKindMeasureRepeat = 24;
constexpr WORD kKindVolta = 128;
constexpr WORD kKindVoltaEnd = 164;
constexpr int kKindRehearsalMark = 149;

// A filter of -1 lets every item type through.
bool Wants(int nType, int nItem) { return nType == -1 || nType == nItem; }

// The larger of the two axis distances, not the straight line: (3, -7) gives 7. The 64-bit inputs
// keep the subtractions of far coordinates from overflowing, and the cap keeps the result within a
// positive int.
UINT Distance(int64_t dx, int64_t dy)
{
    return UINT(std::min<int64_t>(std::max(std::llabs(dx), std::llabs(dy)), INT32_MAX));
}

// For bar lines and time signatures only the horizontal distance counts.
UINT Distance(int64_t d) { return Distance(d, 0); }

// The code of a spanning symbol's start (117-121, 128, 130-134) or end
// (159-170); -1 for another kind and for 165, whose start kind 129 spans
// nothing.
int SpanCode(int nKind)
{
    // Five start kinds share code 8 and their five end kinds share code 9, so the code alone does
    // not give the kind back.
    if (nKind >= 117 && nKind <= 121)
        return 8;
    if (nKind >= 159 && nKind <= 163)
        return 9;
    switch (nKind) {
    case 130: return 10;
    case 166: return 11;
    case 131: return 12;
    case 167: return 13;
    case 128: return 14;
    case 164: return 15;
    case 132:
    case 133: return 16;
    case 168:
    case 169: return 17;
    case 134: return 18;
    case 170: return 19;
    // HitTestSymbols drops an end symbol that gets -1.
    default: return -1;
    }
}

// Symbol codes are 0 and 5 to 19. Codes 1 to 4 are bar lines and beam ends, and 20 upwards are
// things kept outside the symbol list.
bool IsSymbolCode(int nCode) { return nCode == kCodeSymbol || (nCode >= kCodeTupletLeft && nCode <= 19); }

// A rectangle offset by a point.
CRect Moved(const RECT& rc, POINT pt)
{
    // Works on a copy, so stored boxes, which are relative to the measure origin, keep their
    // values.
    CRect r(rc);
    r.OffsetRect(pt.x, pt.y);
    return r;
}

// Makes the output pointers optional: a caller passes null for what it does not need.
void Write(int* p, int v)
{
    if (p)
        *p = v;
}

// The selection lists hold UINT, so a negative id such as -1 is stored as its bit pattern and
// comes back when cast to int.
void Append(CUIntArray& ar, int v) { ar.Add(UINT(v)); }

} // namespace

namespace quelmo {

void tagHIT_CANDIDATES::Add(int nCode, int p, int s, int t, int m, int nId, UINT nDistance)
{
    // Room in every list first, so that an out-of-memory leaves them parallel.
    for (CUIntArray* ar : {&arCodes, &arPages, &arSystems, &arParts, &arMeasures, &arIds, &arDistances})
        ar->SetSize(ar->GetSize() + 1);
    // The count already includes the new slot: with four candidates before the call it is five
    // now, and i is 4.
    const int i = GetCount() - 1;
    arCodes[i] = UINT(nCode);
    arPages[i] = UINT(p);
    arSystems[i] = UINT(s);
    arParts[i] = UINT(t);
    arMeasures[i] = UINT(m);
    arIds[i] = UINT(nId);
    arDistances[i] = nDistance;
}

void tagHIT_CANDIDATES::RemoveAt(int i)
{
    // One candidate is spread over the same index of all seven lists, so they must shrink
    // together. Everything behind i moves down, which is why the callers that remove walk from the
    // end.
    for (CUIntArray* ar : {&arCodes, &arPages, &arSystems, &arParts, &arMeasures, &arIds, &arDistances})
        ar->RemoveAt(i);
}

int HitItemType(int nCode)
{
    // Asked first because the symbol codes are a range; the switch needs to name only the others.
    if (IsSymbolCode(nCode))
        return kItemSymbol;
    switch (nCode) {
    case kCodeEndBar:
    case kCodeStartBar: return kItemBarLine;
    case kCodeBeamFirst:
    case kCodeBeamLast: return kItemBeamEnd;
    case kCodeTimeSignature: return kItemTimeSignature;
    case kCodeWave: return kItemWave;
    case kCodeChordName: return kItemChordName;
    case kCodeRehearsalMark: return kItemRehearsalMark;
    // An unknown code gives 0, the same answer as no hit.
    default: return 0;
    }
}

} // namespace quelmo

// ---------------------------------------------------------------------------
// Parts and measures at a point

BOOL CQuelmoDoc::IsHitBetweenStaves() { return m_bHitBetweenStaves; }

// Splits the page into horizontal strips, one for each visited part, and takes the first whose
// lower boundary is not above y. Between two parts the boundary is midway: with a bottom of 200
// and a next top of 240, y = 220 belongs to the upper part and 221 to the lower. A point above the
// first strip still goes to the first visited part, and one below the last to the last.
BOOL CQuelmoDoc::FindPartAtPoint(int p, int x, int y, int* pSystem, int* pPart, BOOL bCheckBand, BOOL bSkipHidden)
{
    // Cleared on every call, even one that fails or runs without bCheckBand. Read
    // IsHitBetweenStaves straight after the search it is meant for.
    m_bHitBetweenStaves = FALSE;
    const int nSystems = GetSystemCount(p);
    if (!GetPage(p) || nSystems == 0)
        return FALSE;
    const int H0 = GetDefaultStaffHeight();
    // Half the height of the band around an overlap, an eighth of the staff height. A negative
    // height is raised to 0 first, because the division is unsigned.
    const int nBand = int(UINT(std::max(H0, 0)) / 8);
    const POINT pt{x, y};
    CRect rcPrev;
    for (int s = 0; s < nSystems; ++s) {
        const int nParts = GetPartCount(p, s);
        for (int t = 0; t < nParts; ++t) {
            const bool bLastPart = t == nParts - 1;
            const bool bLastSystem = s == nSystems - 1;
            // The last part of each system is visited even when hidden: it
            // closes the system's band.
            if (bSkipHidden && !bLastPart && IsPartHidden(p, s, t))
                continue;
            CRect R;
            GetPartPageRect(&R, p, s, t);
            if (bCheckBand && GetScorePartStaffKind(t) == kStaffGrand) {
                const int64_t D = GetPartStaffDistance(p, s, t);
                // The middle of the gap between the two staves of a grand staff. With the upper
                // staff at 100, H0 = 40 and D = 120, the gap runs from 140 to 220 and mid is 180.
                const int64_t mid = int64_t(R.top) + GetPartStaffTop(p, s, t) + H0 + (D - H0) / 2;
                // The band shrinks as the staves move apart. With H0 = 40 and D = 120 it is min(5,
                // 10) = 5, so y from 175 to 185 counts. At D = 150 it is -5 and no y fits.
                const int64_t o = std::min<int64_t>(H0 / 8, ((10 * int64_t(H0)) / 4 + H0 - D) / 2);
                if (mid - o <= y && y <= mid + o)
                    m_bHitBetweenStaves = TRUE;
            }
            CRect N;
            int nNextSystem = s, nNextPart = t + 1;
            if (!bLastPart) {
                GetPartPageRect(&N, p, s, t + 1);
                const bool bNextHidden = bSkipHidden && IsPartHidden(p, s, t + 1);
                // A hidden neighbour takes no share of the gap, so this part then ends at its own
                // bottom edge.
                const int64_t b = bNextHidden ? R.bottom : (int64_t(N.top) + R.bottom) / 2;
                if (y > b) {
                    // The part just passed becomes the upper neighbour for the overlap test below.
                    rcPrev = R;
                    continue;
                }
            } else if (!bLastSystem) {
                // The neighbour below the last part is the first part of the next system. Its
                // place is kept in two variables because the overlap test needs it again.
                nNextSystem = s + 1;
                nNextPart = 0;
                GetPartPageRect(&N, p, s + 1, 0);
                if (y > (int64_t(N.top) + R.bottom) / 2) {
                    rcPrev = R;
                    continue;
                }
            }
            Write(pSystem, s);
            Write(pPart, t);
            // Both outputs are already written here, so a FALSE for a system after the end mark
            // still tells the caller where the point lies.
            if (IsAfterEndMark(p, s, 0))
                return FALSE;
            // The last part of the last system has nothing below it and is accepted without the
            // overlap test.
            if (!bCheckBand || (bLastPart && bLastSystem))
                return TRUE;
            // Between this part and a neighbour whose rectangle also holds
            // the point: the middle of their overlap. The last part of a
            // system reads no hidden flags, as for its boundary.
            CRect rcNeighbour;
            // The upper neighbour is tried first; the lower one counts only if the point is not
            // inside the upper.
            if (!rcPrev.IsRectEmpty() && rcPrev.PtInRect(pt)) {
                if (bSkipHidden && !bLastPart && IsPartHidden(p, s, t - 1))
                    return TRUE;
                rcNeighbour = rcPrev;
            } else if (N.PtInRect(pt)) {
                if (bSkipHidden && !bLastPart && IsPartHidden(p, nNextSystem, nNextPart))
                    return TRUE;
                rcNeighbour = N;
            } else {
                return TRUE;
            }
            CRect rcOverlap;
            // With this part from 100 to 200 and the next from 180 to 280, the overlap is 180 to
            // 200 and its middle 190. With a band of 5, y = 188 sets the flag here, and y = 192
            // sets it from the next part by way of rcPrev.
            rcOverlap.IntersectRect(&R, &rcNeighbour);
            const int64_t mid = (int64_t(rcOverlap.top) + rcOverlap.bottom) / 2;
            if (mid - nBand <= y && y <= mid + nBand)
                m_bHitBetweenStaves = TRUE;
            return TRUE;
        }
    }
    // The last part of the last system has no lower boundary, so the loop runs out only when the
    // last system has no parts.
    return FALSE;
}

BOOL CQuelmoDoc::FindMeasureAtPoint(int p, int x, int y, int* pSystem, int* pPart, int* pMeasure, BOOL bCheckBand,
                                    BOOL bSkipHidden)
{
    // The -1 shows afterwards whether FindPartAtPoint got as far as naming a part, whatever it
    // returned.
    int s = -1, t = -1;
    const BOOL bFound = FindPartAtPoint(p, x, y, &s, &t, bCheckBand, bSkipHidden);
    // System and part are passed on even when the search failed behind the end mark.
    if (s >= 0) {
        Write(pSystem, s);
        Write(pPart, t);
    }
    if (!bFound)
        return FALSE;
    const int n = GetMeasureCount(p, s, t);
    for (int m = 0; m < n; ++m) {
        CRect rcNext;
        // A measure reaches to the left edge of the next one. So a point left of the first measure
        // counts as measure 0, and one right of the last as the last.
        if (m < n - 1 && x >= GetMeasureRect(&rcNext, p, s, t, m + 1)->left)
            continue;
        // The measure is written before the end mark test, so it is known even when the result is
        // FALSE.
        Write(pMeasure, m);
        return IsAfterEndMark(p, s, m) ? FALSE : TRUE;
    }
    return FALSE;
}

// Returns 0 for no measure, 1 on a staff, 2 in the measure but off its staves or in a hidden part,
// and 3 left or right of the measure.
int CQuelmoDoc::HitTestMeasureArea(int p, int x, int y, int* pSystem, int* pPart, int* pMeasure)
{
    int s, t, m;
    POINT o;
    // The order matters: s, t and m have no value until the search succeeds, and the short circuit
    // keeps GetMeasureOrigin from reading them before.
    if (!FindMeasureAtPoint(p, x, y, &s, &t, &m, FALSE, TRUE) || !GetMeasureOrigin(p, s, t, m, &o))
        return 0;
    // Written before the area is sorted out, so results 1, 2 and 3 all name the measure; 0 leaves
    // the caller's values alone.
    Write(pSystem, s);
    Write(pPart, t);
    Write(pMeasure, m);
    CRect R;
    GetMeasureRect(&R, p, s, t, m);
    if (x < R.left || x >= R.right)
        return 3;
    // The search can end in a hidden part, as the last part of a system is visited regardless. Its
    // staff lines do not count as hit.
    if (IsPartHidden(p, s, t))
        return 2;
    const int64_t H = GetPartStaffHeight(p, s, t), top = o.y;
    if (top <= y && y < top + H)
        return 1;
    // A grand staff has a second staff D below the first: with top = 100, H = 40 and D = 120 it
    // covers y from 220 to 259.
    if (GetPartStaffKind(p, s, t) == kStaffGrand) {
        const int64_t D = GetPartStaffDistance(p, s, t);
        if (top + D <= y && y < top + D + H)
            return 1;
    }
    return 2;
}

// ---------------------------------------------------------------------------
// Picking an item

int CQuelmoDoc::HitTestItem(int P, int x, int y, int* pPage, int* pSystem, int* pPart, int* pMeasure, int* pId,
                            int nType, BOOL bCentred)
{
    // Candidates from all collectors go into one list, which is then cut to the nearest. What is
    // left is tied, and repeated picks step through it.
    tagHIT_CANDIDATES cands;
    const POINT pt{x, y};
    for (int s = 0; s < GetSystemCount(P); ++s) {
        for (int t = 0; t < GetPartCount(P, s); ++t) {
            if (IsPartHidden(P, s, t))
                continue;
            // Symbols may lie well outside their measure, so its rectangle grows by three staff
            // heights on each side, 120 for a staff of 40. This is only a coarse filter; the
            // collectors test the exact boxes.
            const int nReach = 3 * GetPartStaffHeight(P, s, t);
            for (int m = 0; m < GetMeasureCount(P, s, t); ++m) {
                if (IsAfterEndMark(P, s, m))
                    continue;
                CRect R;
                GetMeasureRect(&R, P, s, t, m);
                R.InflateRect(nReach, nReach);
                if (!R.PtInRect(pt))
                    continue;
                if (Wants(nType, kItemSymbol))
                    HitTestSymbols(P, s, t, m, x, y, cands);
                if (Wants(nType, kItemBeamEnd))
                    HitTestBeamEnds(P, s, t, m, x, y, cands);
                if (Wants(nType, kItemWave))
                    HitTestWaves(P, s, t, m, x, y, cands);
                if (Wants(nType, kItemChordName))
                    HitTestChordNames(P, s, t, m, x, y, cands, bCentred);
                if (Wants(nType, kItemRehearsalMark))
                    HitTestRehearsalMarks(P, s, t, m, x, y, cands);
            }
        }
    }
    int s, t, m;
    // Bar lines and the time signature are tested just for the measure under the point.
    // HitTestBarLines looks at both edges of it.
    if (FindMeasureAtPoint(P, x, y, &s, &t, &m, FALSE, TRUE)) {
        if (Wants(nType, kItemBarLine))
            HitTestBarLines(P, s, t, m, x, y, cands);
        if (Wants(nType, kItemTimeSignature) && P == 0 && s == 0 && m == 0)
            HitTestStartTimeSignature(t, x, y, cands);
    }
    if (cands.GetCount() == 0)
        return 0;

    // min_element needs at least one entry, which the return above ensures.
    const UINT nNearest = *std::min_element(cands.arDistances.GetData(),
                                            cands.arDistances.GetData() + cands.arDistances.GetSize());
    // Backwards, so that a removal does not shift entries still to be looked at.
    for (int i = cands.GetCount() - 1; i >= 0; --i)
        if (cands.arDistances[i] != nNearest)
            cands.RemoveAt(i);

    // Picking the same spot again moves on to the next tied candidate. With three ties, a last
    // pick at index 1 leads to 2, and one at 2 wraps to 0. Without a match the first is taken.
    int nChosen = 0;
    for (int i = cands.GetCount() - 1; i >= 0; --i) {
        const int pick[5] = {int(cands.arPages[i]), int(cands.arSystems[i]), int(cands.arParts[i]),
                             int(cands.arMeasures[i]), int(cands.arIds[i])};
        if (std::equal(pick, pick + 5, g_nLastPick)) {
            nChosen = (i + 1) % cands.GetCount();
            break;
        }
    }
    const int pick[5] = {int(cands.arPages[nChosen]), int(cands.arSystems[nChosen]), int(cands.arParts[nChosen]),
                         int(cands.arMeasures[nChosen]), int(cands.arIds[nChosen])};
    // Remembered for the next call. A call that hits nothing returns earlier and leaves the memory
    // as it was.
    std::copy(pick, pick + 5, g_nLastPick);
    Write(pPage, pick[0]);
    Write(pSystem, pick[1]);
    Write(pPart, pick[2]);
    Write(pMeasure, pick[3]);
    Write(pId, pick[4]);
    return HitItemType(int(cands.arCodes[nChosen]));
}

int CQuelmoDoc::SelectAtPoint(int P, int x, int y, CUIntArray& arPages, CUIntArray& arSystems, CUIntArray& arParts,
                              CUIntArray& arMeasures, CUIntArray& arIds)
{
    int p, s, t, m, id;
    // The five outputs are read only after a nonzero type, since HitTestItem writes none of them
    // on a miss.
    const int nType = HitTestItem(P, x, y, &p, &s, &t, &m, &id, -1, FALSE);
    if (nType == 0)
        return 0;
    // The lists are appended to, never cleared, so a caller can add to a selection. The picked
    // item comes before its attached symbols.
    Append(arPages, p);
    Append(arSystems, s);
    Append(arParts, t);
    Append(arMeasures, m);
    Append(arIds, id);
    if (nType == kItemSymbol)
        GetAttachedSymbols(p, s, t, m, id, arPages, arSystems, arParts, arMeasures, arIds);
    return nType;
}

namespace {

// A measure-repeat sign is taken by its option bytes 1 (a) and 2 (b).
bool RepeatSignSelectable(BYTE a, BYTE b) { return a == 0 || ((a == 1 || a == 2) && b == 0) || a == 3 || a > 4 || (a == 4 && b == 1); }

} // namespace

BOOL CQuelmoDoc::SelectInRect(int P, RECT rc, CUIntArray& arPages, CUIntArray& arSystems, CUIntArray& arParts,
                              CUIntArray& arMeasures, CUIntArray& arIds)
{
    const CRect R(rc);
    BOOL bAny = FALSE;
    for (int s = 0; s < GetSystemCount(P); ++s) {
        for (int t = 0; t < GetPartCount(P, s); ++t) {
            for (int m = 0; m < GetMeasureCount(P, s, t); ++m) {
                if (IsAfterEndMark(P, s, m))
                    continue;
                for (int i = 0; i < GetSymbolCount(P, s, t, m); ++i) {
                    const CQuelmoSymbol* pSymbol = GetSymbol(P, s, t, m, i);
                    // A span is represented by its start symbol; taking the end as well would
                    // select it twice.
                    if (IsSpanEndKind(pSymbol->m_nKind) || !IsSymbolShown(P, s, t, m, i))
                        continue;
                    CRect rcPick;
                    GetSymbolPickRect(&rcPick, P, s, t, m, i);
                    // An empty rectangle adds nothing to a union, so without this test it would
                    // pass the containment check below.
                    if (rcPick.IsRectEmpty())
                        continue;
                    // First byte 0, 3 or above 4 is selectable whatever the second is; 1 and 2
                    // need a second byte of 0, and 4 needs 1. So (2, 0) is taken and (2, 1) is
                    // not.
                    if (pSymbol->m_nKind == kKindMeasureRepeat &&
                        !RepeatSignSelectable(pSymbol->m_byOption[1], pSymbol->m_byOption[2]))
                        continue;
                    CRect rcUnion;
                    // The union equals R only if the symbol lies wholly inside. With R from 0 to
                    // 100 and a symbol from 90 to 110, the union reaches 110 and the symbol is
                    // left out.
                    rcUnion.UnionRect(&R, &rcPick);
                    if (rcUnion != R)
                        continue;
                    Append(arPages, P);
                    Append(arSystems, s);
                    Append(arParts, t);
                    Append(arMeasures, m);
                    Append(arIds, pSymbol->m_byOption[0]);
                    bAny = TRUE;
                }
            }
        }
    }
    return bAny;
}

// ---------------------------------------------------------------------------
// The collectors

void CQuelmoDoc::HitTestSymbols(int P, int S, int T, int M, int x, int y, tagHIT_CANDIDATES& cands)
{
    CQuelmoMeasure* pMeasure = GetMeasure(P, S, T, M);
    POINT o;
    if (!pMeasure || !GetMeasureOrigin(P, S, T, M, &o))
        return;
    const int H = GetPartStaffHeight(P, S, T);
    const int64_t tol = GetPickTolerance(H);
    const POINT pt{x, y};
    // The highest volta number found under the point; 0 means none, and then nothing is removed at
    // the end.
    int nVolta = 0;
    for (int i = 0; i < pMeasure->m_arSymbols.GetSize(); ++i) {
        if (!IsSymbolShown(P, S, T, M, i))
            continue;
        CRect rcPick;
        GetSymbolPickRect(&rcPick, P, S, T, M, i);
        // The pick rectangle decides whether a symbol is hit at all; the distances below only rank
        // the hits.
        if (!rcPick.PtInRect(pt))
            continue;
        const CQuelmoSymbol& sym = *pMeasure->m_arSymbols[i];
        const int nKind = sym.m_nKind;
        const int nId = sym.m_byOption[0];
        const POINT p0 = sym.GetPosition(0);
        const int64_t x0 = int64_t(p0.x) + o.x, y0 = int64_t(p0.y) + o.y;
        if (nKind == kKindTuplet) {
            const POINT p1 = sym.GetPosition(1);
            const int64_t x1 = int64_t(p1.x) + o.x, y1 = int64_t(p1.y) + o.y;
            // A quarter of the staff height at each end counts as that end. With H = 40 and a
            // bracket from 100 to 200, x below 110 is left and above 190 right. Left is asked
            // first, so it wins on a very short bracket.
            if (x < x0 + H / 4) {
                cands.Add(kCodeTupletLeft, P, S, T, M, nId, Distance(x - x0, y - y0));
            } else if (x > x1 - H / 4) {
                cands.Add(kCodeTupletRight, P, S, T, M, nId, Distance(x - x1, y - y1));
            } else {
                // The bracket's height at x; the number sits above or below it.
                const int64_t L = x1 == x0 ? y0 : y0 + (y1 - y0) * (x - x0) / (x1 - x0);
                // Sides 2, 4 and 6 measure to tol below the line, 1, 3 and 5 to tol above. With L
                // = 60, tol = 8 and y = 65 that is 3 or 13. Another side keeps distance 0.
                const BYTE side = sym.m_byOption[2];
                UINT d = 0;
                if (side == 2 || side == 4 || side == 6)
                    d = Distance(y - (L + tol));
                else if (side == 1 || side == 3 || side == 5)
                    d = Distance(y - (L - tol));
                cands.Add(kCodeTupletMiddle, P, S, T, M, nId, d);
            }
        } else if (IsNoteKind(nKind)) {
            POINT head;
            // Notes are measured to their head as GetNoteHeadPos places it, not to the stored
            // position.
            GetNoteHeadPos(&head, P, S, T, M, i);
            cands.Add(kCodeSymbol, P, S, T, M, nId, Distance(x - (int64_t(head.x) + o.x), y - (int64_t(head.y) + o.y)));
        } else if (IsSpanningKind(nKind)) {
            cands.Add(SpanCode(nKind), P, S, T, M, nId, Distance(x - x0, y - y0));
            if (nKind == kKindVolta)
                nVolta = std::max<int>(nVolta, sym.m_byOption[3]);
        } else if (IsSpanEndKind(nKind)) {
            // The candidate is the span's start, found by the measures back to it.
            int sp, ss, sm;
            const int nCode = SpanCode(nKind);
            // Option byte 2 counts the measures back to the start: an end in measure 5 with 3
            // there leads to measure 2 if both share a system. If no such measure exists, the end
            // gives no candidate.
            if (nCode < 0 || !OffsetMeasure(P, S, T, M, -int(sym.m_byOption[2]), &sp, &ss, &sm))
                continue;
            const int nStartId = sym.m_byOption[1];
            // The distance is to the end symbol, which is what the point is near, though the entry
            // names the start.
            cands.Add(nCode, sp, ss, T, sm, nStartId, Distance(x - x0, y - y0));
            if (nKind == kKindVoltaEnd) {
                // If the start is no longer there, its number is simply left out of the maximum.
                if (const CQuelmoSymbol* pStart = GetSymbol(sp, ss, T, sm, FindSymbolById(sp, ss, T, sm, nStartId)))
                    nVolta = std::max<int>(nVolta, pStart->m_byOption[3]);
            }
        } else {
            cands.Add(kCodeSymbol, P, S, T, M, nId, Distance(x - x0, y - y0));
        }
    }
    // Stacked volta brackets: the highest number under the point wins over
    // every other symbol. Only symbol candidates are looked up by their id:
    // the ids of the other codes are no symbol ids, and one whose symbol is
    // gone stays.
    if (nVolta <= 0)
        return;
    // The list also holds what earlier measures and collectors added, so this pass can remove
    // those symbol candidates too.
    for (int k = cands.GetCount() - 1; k >= 0; --k) {
        if (!IsSymbolCode(int(cands.arCodes[k])))
            continue;
        const int p = int(cands.arPages[k]), s = int(cands.arSystems[k]), t = int(cands.arParts[k]),
                  m = int(cands.arMeasures[k]);
        // Looked up at the candidate's own place, because a span hit at its end is listed under
        // the measure of its start.
        const CQuelmoSymbol* pSym = GetSymbol(p, s, t, m, FindSymbolById(p, s, t, m, int(cands.arIds[k])));
        if (pSym && pSym->m_byOption[3] != nVolta)
            cands.RemoveAt(k);
    }
}

void CQuelmoDoc::HitTestBarLines(int P, int S, int T, int M, int x, int y, tagHIT_CANDIDATES& cands)
{
    POINT o;
    if (!GetMeasureOrigin(P, S, T, M, &o))
        return;
    const int H = GetPartStaffHeight(P, S, T);
    const POINT pt{x, y};
    for (int nSide = 0; nSide < 2; ++nSide) {
        CRect rc;
        GetBarLineRect(&rc, P, S, T, M, nSide);
        // A bar line is thin, so its pick box is widened to the left by a twelfth of the staff
        // height, 4 for a staff of 48.
        rc.left -= H / 12;
        if (!rc.PtInRect(pt))
            continue;
        if (nSide == 1) {
            CRect R;
            GetMeasureRect(&R, P, S, T, M);
            cands.Add(kCodeEndBar, P, S, T, M, 0, Distance(int64_t(R.right) - x));
        } else if (M > 0) {
            // The line at a measure's start is reported as the bar line of the measure before it,
            // so both sides of a line lead to one measure. Measure 0 has none before it and is
            // skipped.
            cands.Add(kCodeStartBar, P, S, T, M - 1, 0, Distance(int64_t(o.x) - x));
        }
    }
}

void CQuelmoDoc::HitTestStartTimeSignature(int T, int x, int y, tagHIT_CANDIDATES& cands)
{
    POINT o;
    if (!GetMeasureOrigin(0, 0, T, 0, &o))
        return;
    CRect R;
    GetMeasureRect(&R, 0, 0, T, 0);
    const int H = GetPartStaffHeight(0, 0, T);
    CRect rc;
    // The signature follows the clef and the key signature, so its box starts after both widths.
    // These must be the widths used for drawing, or the box slips.
    rc.left = R.left + GetPartKeySignatureWidth(0, 0, T) + GetPartClefWidth(0, 0, T);
    rc.right = rc.left + GetPartTimeSignatureWidth(0, 0, T);
    rc.top = R.top + GetPartStaffTop(0, 0, T);
    rc.bottom = rc.top + H;
    const POINT pt{x, y};
    const UINT d = Distance(int64_t(o.x) - x);
    if (rc.PtInRect(pt))
        cands.Add(kCodeTimeSignature, 0, 0, T, 0, 0, d);
    if (GetPartStaffKind(0, 0, T) == kStaffGrand) {
        // The second staff repeats the signature, so the same box is tried again lower down, with
        // the same distance.
        rc.OffsetRect(0, GetPartStaffDistance(0, 0, T));
        if (rc.PtInRect(pt))
            cands.Add(kCodeTimeSignature, 0, 0, T, 0, 0, d);
    }
}

void CQuelmoDoc::HitTestWaves(int P, int S, int T, int M, int x, int y, tagHIT_CANDIDATES& cands)
{
    const CQuelmoMeasure* pMeasure = GetMeasure(P, S, T, M);
    POINT o;
    if (!pMeasure || !GetMeasureOrigin(P, S, T, M, &o))
        return;
    // SetZoom keeps the zoom positive.
    const int64_t z = m_nZoom > 0 ? m_nZoom : 100;
    for (const auto& pWave : pMeasure->m_arWaves) {
        const CRect rcIcon = Moved(pWave->m_rcIcon, o);
        // The icon's size is divided by the zoom, so it stays constant on the screen: a width of
        // 20 becomes 10 at zoom 200 and 40 at zoom 50. The left and bottom edges stay fixed, and
        // right and top follow from the new size.
        const int64_t w = int64_t(rcIcon.Width()) * 100 / z, h = int64_t(rcIcon.Height()) * 100 / z;
        const int64_t right = rcIcon.left + w, top = rcIcon.bottom - h;
        // Inside the icon the distance is 0, so no other candidate can be nearer, only tied. Chord
        // names and rehearsal marks do the same.
        if (x >= rcIcon.left && x < right && y >= top && y < rcIcon.bottom)
            cands.Add(kCodeWave, P, S, T, M, pWave->m_nId, 0);
    }
}

void CQuelmoDoc::HitTestChordNames(int P, int S, int T, int M, int x, int y, tagHIT_CANDIDATES& cands, BOOL bCentred)
{
    const CQuelmoMeasure* pMeasure = GetMeasure(P, S, T, M);
    POINT o;
    if (!pMeasure || !GetMeasureOrigin(P, S, T, M, &o))
        return;
    for (const auto& pName : pMeasure->m_arChordNames) {
        CRect rc = Moved(pName->m_rcBox, o);
        // The stored left edge is then the middle of the name: a box from 100 to 160 is tested as
        // 70 to 130.
        if (bCentred == 1)
            rc.OffsetRect(-rc.Width() / 2, 0);
        // The id is narrowed to a signed 16-bit value, so 65535 comes out as -1.
        if (rc.PtInRect(POINT{x, y}))
            cands.Add(kCodeChordName, P, S, T, M, SHORT(pName->m_nId), 0);
    }
}

void CQuelmoDoc::HitTestRehearsalMarks(int P, int S, int T, int M, int x, int y, tagHIT_CANDIDATES& cands)
{
    const CQuelmoMeasure* pMeasure = GetMeasure(P, S, T, M);
    POINT o;
    // The part can have rehearsal marks switched off, and marks that are not shown must not be
    // picked.
    if (!pMeasure || !IsKindShownInPart(P, S, T, kKindRehearsalMark) || !GetMeasureOrigin(P, S, T, M, &o))
        return;
    for (const auto& pMark : pMeasure->m_arRehearsalMarks)
        if (Moved(pMark->m_rcBox, o).PtInRect(POINT{x, y}))
            cands.Add(kCodeRehearsalMark, P, S, T, M, SHORT(pMark->m_nId), 0);
}

void CQuelmoDoc::HitTestBeamEnds(int P, int S, int T, int M, int x, int y, tagHIT_CANDIDATES& cands)
{
    const CQuelmoMeasure* pMeasure = GetMeasure(P, S, T, M);
    POINT o;
    if (!pMeasure || !GetMeasureOrigin(P, S, T, M, &o))
        return;
    // Half the side of the square around a stem end: 10 for a staff of 40. The clamp keeps a
    // negative height from turning into a huge unsigned value before the shift.
    const int q = int(UINT(std::max<int>(GetPartStaffHeight(P, S, T), 0)) >> 2);
    for (int i = 0; i < pMeasure->m_arSymbols.GetSize(); ++i) {
        const int nPos = GetBeamPosition(P, S, T, M, i);
        // Only the first and last note of a beam have an end to grab; 0 is no beam and 2 is inside
        // it.
        if (nPos != 1 && nPos != 3)
            continue;
        POINT end;
        GetStemEnd(&end, P, S, T, M, i);
        const int64_t ex = int64_t(end.x) + o.x, ey = int64_t(end.y) + o.y;
        if (x < ex - q || x >= ex + q || y < ey - q || y >= ey + q)
            continue;
        // The id reported is option byte 7, the beam's number, not the symbol's own id from byte
        // 0.
        cands.Add(nPos == 1 ? kCodeBeamFirst : kCodeBeamLast, P, S, T, M, pMeasure->m_arSymbols[i]->m_byOption[7],
                  Distance(x - ex, y - ey));
    }
}

// ---------------------------------------------------------------------------
// Beams and stems

int CQuelmoDoc::GetBeamPosition(int P, int S, int T, int M, int nIndex)
{
    const CQuelmoSymbol* pSymbol = GetSymbol(P, S, T, M, nIndex);
    if (!pSymbol)
        return 0;
    const int nKind = pSymbol->m_nKind;
    // Only these kinds can carry a beam, and a beam number of 0 means that the symbol is in none.
    if (!((nKind >= 5 && nKind <= 8) || (nKind >= 10 && nKind <= 13)) || pSymbol->m_byOption[7] == 0)
        return 0;
    // The high half is zero on the first note and the low half on the last: 0x02 gives 1, 0x21
    // gives 2 and 0x20 gives 3. With both zero the answer is 1, because the high half is asked
    // first.
    const BYTE b = pSymbol->m_byOption[8];
    if ((b >> 4) == 0)
        return 1;
    return (b & 0x0F) != 0 ? 2 : 3;
}

namespace {

// The stem end of a note or grace note, relative to the measure origin.
POINT StemEnd(CQuelmoDoc& doc, int P, int S, int T, int M, int nIndex, bool bShifted)
{
    CQuelmoSymbol* pSymbol = doc.GetSymbol(P, S, T, M, nIndex);
    if (!pSymbol || !IsNoteOrGraceKind(pSymbol->m_nKind))
        return POINT{0, 0};
    tagSYMOPTION_EXTRA extra;
    // Every extra value starts as unset, so that CSymOptInfo does not read leftover stack
    // contents.
    std::fill(std::begin(extra.nValue), std::end(extra.nValue), kExtraUnset);
    CSymOptInfo info(pSymbol, &extra);
    const int nKind = pSymbol->m_nKind;
    const bool bGrace = IsGraceKind(nKind);
    POINT head{0, 0};
    if (info.arPositions.GetSize() > 0) {
        const DWORD v = info.arPositions[0];
        // One position is packed into 32 bits, x low and y high, both signed: 0xFFF60014 is x =
        // 20, y = -10. Without the SHORT casts negative offsets would become large positive ones.
        head = POINT{SHORT(v & 0xFFFF), SHORT(v >> 16)};
    }
    const int h = doc.GetPartStaffHeight(P, S, T);
    const int w = doc.GetDrawInfo(h, bGrace ? 17 : 16);
    const int nLength = info.wStemLength;
    POINT end = head;
    // The low three bits give the stem: 6 and 7 leave the end at the head, 1, 3 and 5 go down on
    // the left, the rest up on the right. With the head at (100, 50), w = 10 and a length of 35,
    // down ends at (90, 85) and up at (110, 15).
    switch (pSymbol->m_byOption[4] & 7) {
    case 6:
    case 7: break;
    case 1:
    case 3:
    case 5: end = POINT{head.x - w, head.y + nLength}; break;
    default: end = POINT{head.x + w, head.y - nLength}; break;
    }
    if (!bShifted)
        return end;
    // The size of the sideways shift depends on the kind; grace notes are asked first and share
    // one value.
    const int t = doc.GetDrawInfo(h, bGrace ? 22 : nKind == 1 ? 21 : nKind == 2 ? 20 : 19);
    // Values 1 and 2 shift by the full amount to the right and left, 3 and 4 by half of it. Any
    // other value leaves the stem in place.
    switch (pSymbol->m_byOption[10]) {
    case 1: end.x += t; break;
    case 2: end.x -= t; break;
    case 3: end.x += t / 2; break;
    case 4: end.x -= t / 2; break;
    default: break;
    }
    return end;
}

} // namespace

POINT* CQuelmoDoc::GetStemEnd(POINT* pPoint, int P, int S, int T, int M, int nIndex)
{
    // The shifted end is the one HitTestBeamEnds compares with the point.
    if (pPoint)
        *pPoint = StemEnd(*this, P, S, T, M, nIndex, true);
    return pPoint;
}

POINT* CQuelmoDoc::GetStemEndUnshifted(POINT* pPoint, int P, int S, int T, int M, int nIndex)
{
    if (pPoint)
        *pPoint = StemEnd(*this, P, S, T, M, nIndex, false);
    return pPoint;
}

// ---------------------------------------------------------------------------
// Page objects

RECT* CQuelmoDoc::CalcLineRect(RECT* pRect, int x1, int y1, int x2, int y2, int nWidth)
{
    if (!pRect)
        return nullptr;
    // A width of 0 counts as 1, so the box is never empty. The extra 1 on the right and bottom is
    // there because those edges are exclusive: (10, 20) to (30, 20) with width 2 gives 8, 18, 33,
    // 23.
    const int w = nWidth != 0 ? nWidth : 1;
    *pRect = RECT{std::min(x1, x2) - w, std::min(y1, y2) - w, std::max(x1, x2) + w + 1, std::max(y1, y2) + w + 1};
    return pRect;
}

RECT* CQuelmoDoc::GetLineRect(RECT* pRect, int nPage, int nIndex)
{
    const CQuelmoLine* pLine = GetLine(nPage, nIndex);
    if (!pLine)
        return CopyRectOut(pRect, nullptr);
    return CalcLineRect(pRect, pLine->m_ptStart.x, pLine->m_ptStart.y, pLine->m_ptEnd.x, pLine->m_ptEnd.y,
                        pLine->m_nWidth);
}

int CQuelmoDoc::GetPageObjectId(int nPage, int nType, int nIndex)
{
    // The type numbers are those HitTestPageObject reports, so the two must change together.
    switch (nType) {
    case 0: return GetTextId(nPage, nIndex);
    case 1: return GetLineId(nPage, nIndex);
    case 2: return GetBitmapId(nPage, nIndex);
    case 3: return GetStampId(nPage, nIndex);
    default: return 0;
    }
}

BOOL CQuelmoDoc::GetPageObjectIdAt(int nPage, int x, int y, SHORT* pId)
{
    int nType, nIndex;
    if (!HitTestPageObject(nPage, x, y, &nType, &nIndex))
        return FALSE;
    if (pId)
        *pId = SHORT(GetPageObjectId(nPage, nType, nIndex));
    return TRUE;
}

BOOL CQuelmoDoc::HitTestPageObject(int nPage, int x, int y, int* pType, int* pIndex)
{
    // Layers 0..0x7FFF lie above 0x8000..0xFFFF; within a half the higher.
    auto rank = [](SHORT nLayer) {
        // Read as unsigned, a negative layer falls into the lower half: layer 5 ranks 0x10005 and
        // layer -1 ranks 0xFFFF, below it.
        const WORD w = WORD(nLayer);
        return w <= 0x7FFF ? 0x10000 + w : w;
    };
    // -1 is below every rank, so the first object under the point is always accepted.
    int nBest = -1, nBestType = -1, nBestIndex = -1;
    const POINT pt{x, y};
    auto consider = [&](int nType, int nIndex, const RECT& rc, SHORT nLayer) {
        // An equal rank does not replace the best so far, so on one layer texts win over lines,
        // lines over bitmaps and bitmaps over stamps, and the lower index wins within a type.
        if (!CRect(rc).PtInRect(pt) || rank(nLayer) <= nBest)
            return;
        nBest = rank(nLayer);
        nBestType = nType;
        nBestIndex = nIndex;
    };
    RECT rc;
    for (int i = 0; i < GetTextCount(nPage); ++i)
        consider(0, i, *GetTextRect(&rc, nPage, i), GetTextLayer(nPage, i));
    for (int i = 0; i < GetLineCount(nPage); ++i)
        consider(1, i, *GetLineRect(&rc, nPage, i), GetLineLayer(nPage, i));
    for (int i = 0; i < GetBitmapCount(nPage); ++i)
        consider(2, i, *GetBitmapRect(&rc, nPage, i), GetBitmapLayer(nPage, i));
    for (int i = 0; i < GetStampCount(nPage); ++i)
        consider(3, i, *GetStampRect(&rc, nPage, i), GetStampLayer(nPage, i));
    if (nBestType < 0)
        return FALSE;
    // The outputs are written only on a hit; after FALSE the caller's values are unchanged.
    Write(pType, nBestType);
    Write(pIndex, nBestIndex);
    return TRUE;
}
