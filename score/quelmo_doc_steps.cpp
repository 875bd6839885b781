// Stepping through the score, bracket groups of parts, and the rebuilds of
// whole levels of the tree.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "score/quelmo_doc_protocol.h"

using namespace quelmo;

namespace {

// Walks the tree of pages, systems, parts and measures by index, answers questions about parts
// that share a group number, and refills whole levels of the tree. Offsets and distances follow
// one order, system by system and then measure by measure along one part index. NextSystem and
// PrevSystem hop over pages without systems, while GetNextMeasure, GetPrevMeasure and the path
// steps look just at the adjacent system or page. The offset and distance methods write their
// optional outputs on success alone. The rebuilds ask the modify hook before they delete, then
// insert, then raise both change flags.
constexpr int kMaxGroupNumber = 255;

// A part that a group test passes over.
bool IsSkipped(CQuelmoDoc& doc, int p, int s, int t, BOOL bSkipHidden, BOOL bSkipAcmp)
{
    return (bSkipHidden && doc.IsPartHidden(p, s, t)) || (bSkipAcmp && doc.GetPartStaffKind(p, s, t) == kStaffAcmp);
}

// Whether the part is the first (nStep -1) or last (+1) of its run of
// equal group numbers; parts passed over do not end the run.
BOOL IsRunEnd(CQuelmoDoc& doc, int p, int s, int t, int nStep, BOOL bSkipHidden, BOOL bSkipAcmp)
{
    // A part that is itself passed over is neither end of its run, so callers get FALSE for it.
    if (!doc.GetPart(p, s, t) || IsSkipped(doc, p, s, t, bSkipHidden, bSkipAcmp))
        return FALSE;
    const SHORT nGroup = doc.GetPartGroupNumber(p, s, t);
    const int nParts = doc.GetPartCount(p, s);
    for (int k = t + nStep; k >= 0 && k < nParts; k += nStep) {
        // The number is compared before the skip test. With numbers 5, 5, 5 and the last part
        // hidden, part 1 is the last of its run when hidden parts are skipped; with 5, 7 the run
        // of 5 ends at part 0 whether or not the 7 is skipped.
        if (doc.GetPartGroupNumber(p, s, k) != nGroup)
            return TRUE;
        if (!IsSkipped(doc, p, s, k, bSkipHidden, bSkipAcmp))
            return FALSE;
    }
    return TRUE;
}

// The system after (before) (p, s) in score order, over pages without
// systems; false past the last (first).
bool NextSystem(CQuelmoDoc& doc, int& p, int& s)
{
    if (s + 1 < doc.GetSystemCount(p)) {
        ++s;
        return true;
    }
    // p and s are written only once a page with systems is found, so a false return leaves the
    // caller's position as it was.
    for (int q = p + 1; q < doc.GetPageCount(); ++q) {
        if (doc.GetSystemCount(q) > 0) {
            p = q;
            s = 0;
            return true;
        }
    }
    return false;
}

bool PrevSystem(CQuelmoDoc& doc, int& p, int& s)
{
    if (s > 0) {
        --s;
        return true;
    }
    for (int q = p - 1; q >= 0; --q) {
        if (doc.GetSystemCount(q) > 0) {
            p = q;
            s = doc.GetSystemCount(q) - 1;
            return true;
        }
    }
    return false;
}

// Places along the score: of a system, and of a measure along a part
// (systems without the part count no measures).
long long SystemOrdinal(CQuelmoDoc& doc, int p, int s)
{
    // With 3 systems on page 0 and none on page 1, system 1 of page 2 has ordinal 1 + 3 + 0 = 4.
    // The indexes are not checked here; GetSystemDistance checks them first.
    long long n = s;
    for (int q = 0; q < p; ++q)
        n += doc.GetSystemCount(q);
    return n;
}

long long MeasureOrdinal(CQuelmoDoc& doc, int p, int s, int t, int m)
{
    long long n = m;
    for (int q = 0; q <= p; ++q) {
        // Earlier pages count with all their systems, the page p only with those before s; the
        // measures of system s itself enter through m.
        const int nSystems = q == p ? s : doc.GetSystemCount(q);
        for (int r = 0; r < nSystems; ++r)
            n += doc.GetMeasureCount(q, r, t);
    }
    return n;
}

// A path step starts at a measure; a path that names none becomes all -1.
bool StartsAtMeasure(CQuelmoDoc& doc, int* pPath)
{
    if (!pPath)
        return false;
    if (doc.GetMeasureByPath(pPath))
        return true;
    std::fill(pPath, pPath + 4, -1);
    return false;
}

void SetOut(int* p, int v)
{
    if (p)
        *p = v;
}

// Counts both ends and drops the sign: a distance of -3 gives 4, a distance of 0 gives 1. The
// argument is 64 bits wide so that neither the absolute value nor the added 1 overflows before the
// cap.
int Span(long long d) { return int(std::min<long long>(std::llabs(d) + 1, 0x7FFFFFFF)); }

// Deletes every element of the owner's list and makes n new ones, asking
// the hook once. What was done before a failure stays done, with both
// flags raised.
template <class O, class T>
BOOL Rebuild(CQuelmoDoc& doc, O* pOwner, const ElementPath& path, COwningArray<T> O::*pList,
             BOOL (O::*pDeleteAll)(), T* (O::*pInsert)(int), int n)
{
    if (!pOwner)
        return FALSE;
    bool bChanged = false;
    const BOOL bDone = GuardMemory(doc, [&]() -> BOOL {
        if (!doc.CanModify(path.nPage, path.nSystem, path.nPart, path.nMeasure, path.nItem))
            return FALSE;
        // Whether there was anything to delete must be read before the delete empties the list.
        // The flag lives outside the lambda so that partial work is still known after a failure.
        bChanged = !(pOwner->*pList).IsEmpty();
        (pOwner->*pDeleteAll)();
        for (int i = 0; i < n; ++i) {
            if (!(pOwner->*pInsert)(i))
                return FALSE;
            bChanged = true;
        }
        return TRUE;
    });
    // A refusal by the hook leaves both values false and the flags untouched. A failed insert
    // raises them if old elements were deleted or an earlier insert succeeded; full success raises
    // them even for an empty list and n of 0.
    if (bDone || bChanged) {
        doc.SetScoreChanged(TRUE);
        doc.SetModifiedFlag(TRUE);
    }
    return bDone;
}

} // namespace

// ---------------------------------------------------------------------------
// Part groups

int CQuelmoDoc::GetPartGroupPosition(int p, int s, int t)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    // 0 stands for a part outside any group: missing, numbered 0, or an accompaniment staff.
    if (!pPart || pPart->m_nGroupNumber == 0 || pPart->m_byStaffKind == kStaffAcmp)
        return 0;
    auto isMember = [&](int k) {
        const CQuelmoPart* pOther = GetPart(p, s, k);
        return pOther->m_nGroupNumber == pPart->m_nGroupNumber && pOther->m_byStaffKind != kStaffAcmp;
    };
    // Later parts up to this system's own last one.
    const int nParts = GetPartCount(p, s);
    // Members need not be adjacent, since the search passes over other numbers. The result is 1
    // for the first member, 4 for one in between, 2 for the last and 3 for a lone one: numbers 5,
    // 7, 5 give 1, 3, 2.
    bool bEarlier = false, bLater = false;
    for (int k = t - 1; k >= 0 && !bEarlier; --k)
        bEarlier = isMember(k);
    for (int k = t + 1; k < nParts && !bLater; ++k)
        bLater = isMember(k);
    if (bEarlier)
        return bLater ? 4 : 2;
    return bLater ? 1 : 3;
}

int CQuelmoDoc::GetGroupFirstPart(int p, int s, int t)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    if (!pPart)
        return t;
    // Searches from the top of the system, so the outermost match wins even with other groups in
    // between. Number 0 is compared like any other: with 0, 5, 0 part 2 gets 0 as its first part.
    // Without an earlier match, or without the part, t comes back unchanged.
    for (int k = 0; k < t; ++k) {
        const CQuelmoPart* pOther = GetPart(p, s, k);
        if (pOther->m_nGroupNumber == pPart->m_nGroupNumber && pOther->m_byStaffKind != kStaffAcmp)
            return k;
    }
    return t;
}

int CQuelmoDoc::GetGroupLastPart(int p, int s, int t)
{
    const CQuelmoPart* pPart = GetPart(p, s, t);
    if (!pPart)
        return t;
    // The mirror search from the bottom; it stops above t, so t itself is the answer when no later
    // member exists.
    for (int k = GetPartCount(p, s) - 1; k > t; --k) {
        const CQuelmoPart* pOther = GetPart(p, s, k);
        if (pOther->m_nGroupNumber == pPart->m_nGroupNumber && pOther->m_byStaffKind != kStaffAcmp)
            return k;
    }
    return t;
}

int CQuelmoDoc::GetPartGroupRanges(int p, int s, CUIntArray& arFirst, CUIntArray& arLast)
{
    const int nParts = GetPartCount(p, s);
    bool bOpen = false;
    SHORT nGroup = 0;
    int nFirst = 0, nLast = 0;
    // Ranges are appended and the arrays are not cleared, so the returned size also counts entries
    // the caller left in them.
    auto close = [&] {
        arFirst.Add(UINT(nFirst));
        arLast.Add(UINT(nLast));
        bOpen = false;
    };
    for (int k = 0; k < nParts; ++k) {
        const SHORT b = GetPartGroupNumber(p, s, k);
        const bool bSkipped = IsSkipped(*this, p, s, k, TRUE, TRUE);
        // nGroup keeps the number of the last run after it closes, and 0 at the start. So 5, 5, 0,
        // 7 gives the ranges 0 to 1 and 3 to 3, but 5, 0, 5 gives only 0 to 0.
        if (!bOpen) {
            // A run never restarts with the number of the run before it.
            if (!bSkipped && b != nGroup && b != 0) {
                bOpen = true;
                nFirst = nLast = k;
                nGroup = b;
            }
        } else if (b == nGroup) {
            // A skipped part keeps the run open without extending it: 5, 5, 5 with the middle part
            // hidden gives 0 to 2, with the last part hidden 0 to 1.
            if (!bSkipped)
                nLast = k;
        } else {
            close();
            // A skipped part with a new number closes the old run but opens none. The next part
            // shown with that number can still open it, because nGroup has not taken the number
            // yet.
            if (b != 0 && !bSkipped) {
                bOpen = true;
                nFirst = nLast = k;
                nGroup = b;
            }
        }
        // No further part follows to close a run that is still open here, including one opened by
        // this very part.
        if (bOpen && k == nParts - 1)
            close();
    }
    return arFirst.GetSize();
}

BOOL CQuelmoDoc::IsFirstInGroup(int p, int s, int t, BOOL bSkipHidden, BOOL bSkipAcmp)
{
    return IsRunEnd(*this, p, s, t, -1, bSkipHidden, bSkipAcmp);
}

BOOL CQuelmoDoc::IsLastInGroup(int p, int s, int t, BOOL bSkipHidden, BOOL bSkipAcmp)
{
    return IsRunEnd(*this, p, s, t, +1, bSkipHidden, bSkipAcmp);
}

BOOL CQuelmoDoc::IsFirstVisiblePart(int p, int s, int t, BOOL bSkipHidden, BOOL bSkipAcmp)
{
    if (!GetPart(p, s, t) || IsSkipped(*this, p, s, t, bSkipHidden, bSkipAcmp))
        return FALSE;
    // Group numbers play no role here: one earlier part that is not skipped is enough to deny it.
    for (int k = 0; k < t; ++k)
        if (!IsSkipped(*this, p, s, k, bSkipHidden, bSkipAcmp))
            return FALSE;
    return TRUE;
}

BOOL CQuelmoDoc::HasHiddenPartInRange(const int* pFrom, const int* pTo)
{
    if (!pFrom || !pTo)
        return FALSE;
    // Only what exists is looked at, whatever the bounds say.
    const int nLastPage = std::min(pTo[0], GetPageCount() - 1);
    for (int p = std::max(pFrom[0], 0); p <= nLastPage; ++p) {
        // Pages and systems form one continuous stretch, while the part bounds apply to each
        // system alike. From {1, 2, 0} to {3, 0, 1} covers page 1 from system 2 on, all of page 2
        // and system 0 of page 3, with parts 0 and 1 in each.
        const int nFirstSystem = p == pFrom[0] ? std::max(pFrom[1], 0) : 0;
        const int nLastSystem = std::min(p == pTo[0] ? pTo[1] : INT32_MAX, GetSystemCount(p) - 1);
        for (int s = nFirstSystem; s <= nLastSystem; ++s) {
            const int nLastPart = std::min(pTo[2], GetPartCount(p, s) - 1);
            for (int t = std::max(pFrom[2], 0); t <= nLastPart; ++t)
                if (IsPartHidden(p, s, t))
                    return TRUE;
        }
    }
    return FALSE;
}

BOOL CQuelmoDoc::IsPartHiddenBeforeEnd(int nPart)
{
    int p, s, m;
    // The range runs up to and including the system of the end mark; the measure is fetched only
    // because the call returns it, as hiding is tested per system.
    GetEndMarkPos(&p, &s, &m);
    const int from[3] = {0, 0, nPart};
    const int to[3] = {p, s, nPart};
    return HasHiddenPartInRange(from, to);
}

int CQuelmoDoc::CountGrandStaffParts(int p, int s)
{
    int n = 0;
    for (int t = 0; t < GetPartCount(p, s); ++t)
        if (GetPartStaffKind(p, s, t) == kStaffGrand)
            ++n;
    return n;
}

BOOL CQuelmoDoc::HasAccompanimentPart()
{
    // The first system of the score sets how many part indexes are tried.
    for (int t = 0; t < GetPartCount(0, 0); ++t)
        if (GetScorePartStaffKind(t) == kStaffAcmp)
            return TRUE;
    return FALSE;
}

BOOL CQuelmoDoc::HasLyricLines()
{
    for (int p = 0; p < GetPageCount(); ++p) {
        for (int s = 0; s < GetSystemCount(p); ++s) {
            // The end mark is asked about measure 0 alone, so a system is passed over or searched
            // as a whole.
            if (IsAfterEndMark(p, s, 0))
                continue;
            for (int t = 0; t < GetPartCount(p, s); ++t)
                if (!IsPartHidden(p, s, t) && GetPartLyricLineCount(p, s, t) > 0)
                    return TRUE;
        }
    }
    return FALSE;
}

int CQuelmoDoc::GetUnusedGroupNumber(int p, int s)
{
    bool used[kMaxGroupNumber + 1] = {};
    for (int t = 0; t < GetPartCount(p, s); ++t) {
        // The cast turns a negative number into a large one, -1 into 65535, which the bound below
        // then keeps out of the table.
        const WORD nGroup = WORD(GetPartGroupNumber(p, s, t));
        if (nGroup <= kMaxGroupNumber)
            used[nGroup] = true;
    }
    for (int n = 1; n <= kMaxGroupNumber; ++n)
        if (!used[n])
            return n;
    // Every number from 1 to 255 is taken. 0 can signal this because it is the number of an
    // ungrouped part.
    return 0;
}

// ---------------------------------------------------------------------------
// Stepping

int CQuelmoDoc::CalcPartSpan(int a, int b) { return Span((long long)a - b); }

int CQuelmoDoc::CalcSystemSpan(int p1, int s1, int p2, int s2)
{
    int d;
    // 0 means that one of the two systems does not exist, since a real span is at least 1.
    return GetSystemDistance(p1, s1, p2, s2, &d) ? Span(d) : 0;
}

int CQuelmoDoc::CalcMeasureSpan(int p1, int s1, int m1, int p2, int s2, int m2)
{
    int d;
    // Measures are counted along part 0, so both ends must exist there.
    return GetMeasureDistance(p1, s1, 0, m1, p2, s2, m2, &d) ? Span(d) : 0;
}

BOOL CQuelmoDoc::OffsetMeasure(int p, int s, int t, int m, int n, int* pPage, int* pSystem, int* pMeasure)
{
    if (!GetMeasure(p, s, t, m))
        return FALSE;
    // Widened before the sign is turned, because the smallest int has no positive counterpart.
    long long nLeft = n < 0 ? -(long long)n : n; // measures still to go
    int rp = p, rs = s, rm = m;
    if (n > 0) {
        const int nCount = GetMeasureCount(p, s, t);
        if (m + nLeft < nCount) {
            rm = int(m + nLeft);
        } else {
            // Uses up the rest of this system and leaves at least 1. From measure 2 of 4 with n of
            // 3, one step reaches measure 3 and 2 remain, which is measure 1 of the next system.
            nLeft -= nCount - 1 - m;
            for (;;) {
                // A system without the part ends the walk with FALSE; it is not stepped over. A
                // part present but empty has a count of 0 and is passed.
                if (!NextSystem(*this, rp, rs) || !GetPart(rp, rs, t))
                    return FALSE;
                const int nHere = GetMeasureCount(rp, rs, t);
                if (nLeft <= nHere) {
                    rm = int(nLeft - 1);
                    break;
                }
                nLeft -= nHere;
            }
        }
    } else if (n < 0) {
        if (m - nLeft >= 0) {
            rm = int(m - nLeft);
        } else {
            // Uses up the steps back to measure 0. From measure 1 with n of -3, 2 remain, and in a
            // previous system of 4 measures that is measure 4 - 2 = 2.
            nLeft -= m;
            for (;;) {
                if (!PrevSystem(*this, rp, rs) || !GetPart(rp, rs, t))
                    return FALSE;
                const int nHere = GetMeasureCount(rp, rs, t);
                if (nLeft <= nHere) {
                    rm = int(nHere - nLeft);
                    break;
                }
                nLeft -= nHere;
            }
        }
    }
    SetOut(pPage, rp);
    SetOut(pSystem, rs);
    SetOut(pMeasure, rm);
    return TRUE;
}

BOOL CQuelmoDoc::GetMeasureDistance(int p1, int s1, int t, int m1, int p2, int s2, int m2, int* pDistance)
{
    if (!GetMeasure(p1, s1, t, m1) || !GetMeasure(p2, s2, t, m2))
        return FALSE;
    // Positive when the second measure lies later. Both ends are checked above because the
    // ordinals take their indexes as given.
    SetOut(pDistance, int(MeasureOrdinal(*this, p2, s2, t, m2) - MeasureOrdinal(*this, p1, s1, t, m1)));
    return TRUE;
}

BOOL CQuelmoDoc::OffsetSystem(int p, int s, int n, int* pPage, int* pSystem)
{
    if (!GetSystem(p, s))
        return FALSE;
    auto has = [this](int q, long long i) { return i >= 0 && i < GetSystemCount(q); };
    // i is the target index relative to the page being looked at, and may lie before or past it.
    // The loops rebase it page by page until it fits.
    long long i = (long long)s + n;
    int rp = p;
    if (!has(p, i)) {
        bool bFound = false;
        if (n < 0) {
            for (int q = p - 1; q >= 0 && !bFound; --q) {
                // An index of -1 becomes 2 on a previous page with 3 systems; a page without
                // systems adds nothing and cannot match.
                i += GetSystemCount(q);
                if (has(q, i)) {
                    rp = q;
                    bFound = true;
                }
            }
        } else {
            // From system 2 of a page with 3 systems and n of 2, i is 4 and becomes 1 on the next
            // page.
            i -= GetSystemCount(p);
            for (int q = p + 1; q < GetPageCount() && !bFound; ++q) {
                if (has(q, i)) {
                    rp = q;
                    bFound = true;
                } else {
                    i -= GetSystemCount(q);
                }
            }
        }
        if (!bFound)
            return FALSE;
    }
    SetOut(pPage, rp);
    SetOut(pSystem, int(i));
    return TRUE;
}

BOOL CQuelmoDoc::GetSystemDistance(int p1, int s1, int p2, int s2, int* pDistance)
{
    if (!GetSystem(p1, s1) || !GetSystem(p2, s2))
        return FALSE;
    SetOut(pDistance, int(SystemOrdinal(*this, p2, s2) - SystemOrdinal(*this, p1, s1)));
    return TRUE;
}

BOOL CQuelmoDoc::FindMeasureByNumber(WORD nNumber, int* pPage, int* pSystem, int* pMeasure)
{
    for (int p = 0; p < GetPageCount(); ++p) {
        for (int s = 0; s < GetSystemCount(p); ++s) {
            for (int m = 0; m < GetMeasureCount(p, s, 0); ++m) {
                // Numbers are read along part 0, and when several measures carry the same number
                // the first in score order wins.
                if (GetMeasureNumber(p, s, 0, m) == nNumber) {
                    SetOut(pPage, p);
                    SetOut(pSystem, s);
                    SetOut(pMeasure, m);
                    return TRUE;
                }
            }
        }
    }
    return FALSE;
}

CQuelmoMeasure* CQuelmoDoc::GetNextMeasure(int p, int s, int t, int m)
{
    if (!GetMeasure(p, s, t, m))
        return nullptr;
    // Asking for m + 1 doubles as the test for the end of the system, so the measure count is not
    // needed here.
    if (CQuelmoMeasure* pNext = GetMeasure(p, s, t, m + 1))
        return pNext;
    if (s + 1 < GetSystemCount(p))
        return GetMeasure(p, s + 1, t, 0);
    if (p + 1 < GetPageCount())
        return GetMeasure(p + 1, 0, t, 0);
    return nullptr;
}

CQuelmoMeasure* CQuelmoDoc::GetPrevMeasure(int p, int s, int t, int m)
{
    if (!GetMeasure(p, s, t, m))
        return nullptr;
    if (m > 0)
        return GetMeasure(p, s, t, m - 1);
    // Going back lands on the last measure of the earlier system, counted for the same part index.
    if (s > 0)
        return GetMeasure(p, s - 1, t, GetMeasureCount(p, s - 1, t) - 1);
    if (p > 0) {
        const int nLast = GetSystemCount(p - 1) - 1;
        return GetMeasure(p - 1, nLast, t, GetMeasureCount(p - 1, nLast, t) - 1);
    }
    return nullptr;
}

BOOL CQuelmoDoc::NextMeasurePath(int* pPath)
{
    if (!StartsAtMeasure(*this, pPath))
        return FALSE;
    int& p = pPath[0];
    int& s = pPath[1];
    int& m = pPath[3];
    // Carries from measure to system to page: {0, 2, 1, 3} with 4 measures and 3 systems becomes
    // {1, 0, 1, 0}. Stepping off the end still returns TRUE with a path of all -1, so a loop must
    // test the path as well as the result.
    if (++m >= GetMeasureCount(p, s, pPath[2])) {
        m = 0;
        if (++s >= GetSystemCount(p)) {
            s = 0;
            if (++p >= GetPageCount())
                std::fill(pPath, pPath + 4, -1);
        }
    }
    return TRUE;
}

BOOL CQuelmoDoc::PrevMeasurePath(int* pPath)
{
    if (!StartsAtMeasure(*this, pPath))
        return FALSE;
    int& p = pPath[0];
    int& s = pPath[1];
    const int t = pPath[2];
    int& m = pPath[3];
    if (m > 0) {
        --m;
    } else if (s > 0) {
        --s;
        m = GetMeasureCount(p, s, t) - 1;
    } else if (p > 0) {
        --p;
        // The order matters: the system count needs the new page, and the measure count needs both
        // the new page and the new system.
        s = GetSystemCount(p) - 1;
        m = GetMeasureCount(p, s, t) - 1;
    } else {
        std::fill(pPath, pPath + 4, -1);
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Rebuilds

BOOL CQuelmoDoc::CreatePages(int n)
{
    if (!CanModify(-1, -1, -1, -1, -1))
        return FALSE;
    // Read before the delete, so that a failure on the first insert can still tell whether old
    // pages were lost.
    const bool bHadPages = GetPageCount() > 0;
    // A refused delete would leave the old pages behind the new ones.
    if (!DeleteAllPages())
        return FALSE;
    for (int i = 0; i < n; ++i) {
        if (!InsertPage(i)) {
            if (bHadPages || i > 0) {
                SetScoreChanged(TRUE);
                SetModifiedFlag(TRUE);
            }
            return FALSE;
        }
    }
    SetScoreChanged(TRUE);
    SetModifiedFlag(TRUE);
    return TRUE;
}

BOOL CQuelmoDoc::CreateSystems(int p, int n)
{
    // A missing page arrives as a null owner, which Rebuild turns into FALSE before the hook is
    // asked. An n of 0 just empties the list.
    return Rebuild(*this, GetPage(p), {p}, &CQuelmoPage::m_arSystems, &CQuelmoPage::DeleteAllSystems,
                   &CQuelmoPage::InsertSystem, n);
}

BOOL CQuelmoDoc::CreateParts(int p, int s, int n)
{
    return Rebuild(*this, GetSystem(p, s), {p, s}, &CQuelmoSystem::m_arParts, &CQuelmoSystem::DeleteAllParts,
                   &CQuelmoSystem::InsertPart, n);
}

BOOL CQuelmoDoc::CreateMeasures(int p, int s, int t, int n)
{
    return Rebuild(*this, GetPart(p, s, t), {p, s, t}, &CQuelmoPart::m_arMeasures, &CQuelmoPart::DeleteAllMeasures,
                   &CQuelmoPart::InsertMeasure, n);
}

// ---------------------------------------------------------------------------
// Annotation anchors

int CQuelmoDoc::UpdateAnchorPages(const int* pPath)
{
    if (!pPath)
        return 0;
    // -1 names every index of its level.
    auto range = [](int nIndex, int nCount, int& nFirst, int& nLast) {
        nFirst = nIndex == -1 ? 0 : nIndex;
        // An empty level gets a last index of -1, so its loop does not run.
        nLast = nIndex == -1 ? nCount - 1 : nIndex;
    };
    int nWritten = 0;
    int p0, p1;
    range(pPath[0], GetPageCount(), p0, p1);
    for (int p = p0; p <= p1; ++p) {
        int s0, s1;
        range(pPath[1], GetSystemCount(p), s0, s1);
        for (int s = s0; s <= s1; ++s) {
            int t0, t1;
            range(pPath[2], GetPartCount(p, s), t0, t1);
            for (int t = t0; t <= t1; ++t) {
                int m0, m1;
                range(pPath[3], GetMeasureCount(p, s, t), m0, m1);
                for (int m = m0; m <= m1; ++m) {
                    CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
                    // A named index is not compared with the count of its level, so one without a
                    // measure is passed over here.
                    if (!pMeasure)
                        continue;
                    for (const auto& pAnchor : pMeasure->m_arAnnAliases) {
                        // The result counts anchors written, including those that already held
                        // this page. Neither change flag is raised, so that is left to the caller.
                        pAnchor->m_nPage = SHORT(p);
                        ++nWritten;
                    }
                }
            }
        }
    }
    return nWritten;
}

int CQuelmoDoc::UpdateAllAnchorPages()
{
    const int all[4] = {-1, -1, -1, -1};
    return UpdateAnchorPages(all);
}
