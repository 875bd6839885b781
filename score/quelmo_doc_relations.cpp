// Symbols that refer to each other by id: what is attached to a note, a
// note's tuplet and chord, spans that leave their system, the symbols of a
// measure by kind and staff, and whether a kind is shown on a part of a
// bracket group. Ids are option byte 0, unique within a measure; reference
// lists come from files and may name anything, themselves included.
#include <algorithm>
#include <bitset>
#include <cstring>

#include "score/quelmo_doc_protocol.h"

using namespace quelmo;

namespace {

constexpr WORD kKindTuplet = 23;

// Kinds shown once per bracket group (tempo, repeat and jump marks, volta
// brackets, rehearsal marks, end and break marks): set A.
bool IsGroupKind(int k)
{
    // The ranges are inclusive, and kind 128 is also a span start, so BuildSpanLinks may link a
    // symbol that this set counts as a group mark. Kinds 54 to 56 count here for the class tests
    // of the searches, although IsKindShownInPart shows them on every part.
    return (k >= 54 && k <= 56) || (k >= 67 && k <= 102) || (k >= 122 && k <= 128) || (k >= 149 && k <= 151) ||
           k == 164;
}

// Kinds that attach to notes through their reference lists, with tuplets,
// ties and arpeggios (set B').
bool IsAttachingKind(int k)
{
    // Ties are in the set, but AttachedSymbols tests for kKindTie first, because entry 1 of a tie
    // may name a note of another measure and a plain Refers would misread it.
    return (k >= 9 && k <= 13) || (k >= 25 && k <= 29) || (k >= 57 && k <= 66) || (k >= 113 && k <= 116) ||
           (k >= 134 && k <= 137) || k == 181 || k == 182 || k == kKindTuplet || k == kKindTie || k == 138;
}

// Spanning symbols with an end of their own.
bool IsSpanStart(int k) { return (k >= 117 && k <= 121) || (k >= 128 && k <= 134); }

bool Refers(const CQuelmoSymbol& sym, int nId)
{
    for (int i = 0; i < sym.m_arRefs.GetSize(); ++i)
        if (sym.m_arRefs[i] == nId)
            return true;
    return false;
}

bool InList(const CUIntArray* p, UINT n)
{
    if (p)
        for (int i = 0; i < p->GetSize(); ++i)
            if ((*p)[i] == n)
                return true;
    return false;
}

// A missing list and an empty one mean the same to the searches: no test by kind list.
bool IsEmptyList(const CUIntArray* p) { return !p || p->IsEmpty(); }

// Five parallel lists owned by the caller: row k of each together names one symbol by path and id.
// Add must extend all five, or the rows no longer line up.
struct Attached {
    CUIntArray& pages;
    CUIntArray& systems;
    CUIntArray& parts;
    CUIntArray& measures;
    CUIntArray& ids;
    void Add(int p, int s, int t, int m, int id)
    {
        pages.Add(UINT(p));
        systems.Add(UINT(s));
        parts.Add(UINT(t));
        measures.Add(UINT(m));
        ids.Add(UINT(id));
    }
};

// A grace note's own attached symbols are followed once per id: reference
// lists of a file may refer in a circle.
BOOL AttachedSymbols(CQuelmoDoc& doc, int p, int s, int t, int m, int nId, Attached& out, std::bitset<256>& seen)
{
    const CQuelmoMeasure* pMeasure = doc.GetMeasure(p, s, t, m);
    if (!pMeasure)
        return FALSE;
    // An id that no symbol carries is not a failure: the answer is TRUE and nothing is added. A
    // missing measure, or a symbol of a kind outside 1 to 21, answers FALSE.
    const int i = doc.FindSymbolById(p, s, t, m, nId);
    if (i < 0)
        return TRUE;
    const int nKind = pMeasure->m_arSymbols[i]->m_nKind;
    if (nKind < 1 || nKind > 21)
        return FALSE;
    // Marked before the loop, so that a circle coming back to this id stops there. The id was just
    // matched against an option byte, so the mask does not change it and it fits the 256 bits.
    seen.set(size_t(nId & 0xFF));
    for (const auto& pSym : pMeasure->m_arSymbols) {
        const int nOtherId = pSym->m_byOption[0];
        if (nOtherId == nId)
            continue;
        if (pSym->m_nKind == kKindTie) {
            // Entry 1 of a tie that ends in another measure names a note there.
            for (int j = 0; j < pSym->m_arRefs.GetSize(); ++j)
                if (pSym->m_arRefs[j] == nId && !(j == 1 && pSym->m_byOption[2] != 0))
                    out.Add(p, s, t, m, nOtherId);
        } else if (IsAttachingKind(pSym->m_nKind) && Refers(*pSym, nId)) {
            // Added before the descent, so a grace note comes ahead of its own attachments. The
            // seen set limits the descent, not the rows: if grace notes 7 and 8 refer to each
            // other and 7 also to note 5, a call for 5 adds 7, then 8, then 7 again, and stops
            // because 7 is seen.
            out.Add(p, s, t, m, nOtherId);
            if (IsGraceKind(pSym->m_nKind) && !seen.test(size_t(nOtherId)))
                AttachedSymbols(doc, p, s, t, m, nOtherId, out, seen);
        }
    }
    // Ties of the measure before that end on the note.
    int pp, ps, pm;
    // Option byte 2 equal to 1 makes entry 1 of a tie an id of the following measure, which is
    // this one. The list size is tested first because a list from a file may be shorter. These
    // rows carry the earlier measure's path, so an id must be read together with its own row and
    // not looked up in the measure asked about.
    if (doc.OffsetMeasure(p, s, t, m, -1, &pp, &ps, &pm)) {
        const CQuelmoMeasure* pPrev = doc.GetMeasure(pp, ps, t, pm);
        for (const auto& pSym : pPrev->m_arSymbols)
            if (pSym->m_nKind == kKindTie && pSym->m_byOption[2] == 1 && pSym->m_arRefs.GetSize() > 1 &&
                pSym->m_arRefs[1] == (nId & 0xFF))
                out.Add(pp, ps, t, pm, pSym->m_byOption[0]);
    }
    return TRUE;
}

// Chord mates share x, option byte 9 and bit 0 of option byte 4. Unless bAnyDuration is set, both
// kinds must also lie on the same side of the limit after 2: kinds 1 and 2 go together, 3 and 7
// too, but 2 and 3 do not. Only b is tested for being a note, so the caller must have made sure of
// a.
bool IsChordMate(const CQuelmoSymbol& a, const CQuelmoSymbol& b, BOOL bAnyDuration)
{
    return IsNoteKind(b.m_nKind) && a.GetPosition(0).x == b.GetPosition(0).x && a.m_byOption[9] == b.m_byOption[9] &&
           (a.m_byOption[4] & 1) == (b.m_byOption[4] & 1) &&
           (bAnyDuration || (a.m_nKind <= 2) == (b.m_nKind <= 2));
}

// The last note of the measure with the id; -1 when none.
int LastNoteWithId(const CQuelmoMeasure& measure, int nId)
{
    // Searches from the end and passes over symbols that are not notes, while FindSymbolById takes
    // the first symbol of any kind. Where a file repeats an id, the two can name different
    // symbols.
    for (int i = measure.m_arSymbols.GetSize() - 1; i >= 0; --i) {
        const CQuelmoSymbol& sym = *measure.m_arSymbols[i];
        if (sym.m_byOption[0] == nId && IsNoteKind(sym.m_nKind))
            return i;
    }
    return -1;
}

// Appends the index (or id) of every other symbol of the measure that the
// test takes; TRUE when there was one.
template <class Test>
BOOL CollectOthers(const CQuelmoMeasure& measure, int nIndex, bool bIds, CUIntArray& out, Test&& test)
{
    // Callers empty the list first: the answer is read from the whole list, so entries left from
    // before would turn a search without a match into TRUE.
    for (int j = 0; j < measure.m_arSymbols.GetSize(); ++j)
        if (j != nIndex && test(*measure.m_arSymbols[j]))
            out.Add(bIds ? UINT(measure.m_arSymbols[j]->m_byOption[0]) : UINT(j));
    return out.IsEmpty() ? FALSE : TRUE;
}

// The staff a symbol stands on, as a grand staff tells them apart.
bool OnStaff(CQuelmoDoc& doc, const CQuelmoPart& part, const CQuelmoSymbol& sym, int nStaff)
{
    // Staff 2 stands for either staff and skips the position test altogether.
    return nStaff == 2 ||
           doc.GetStaffOfPoint(part.m_byStaffKind, part.m_nStaffHeight, part.m_nStaffDistance, sym.GetPosition(0)) ==
               nStaff;
}

} // namespace

// ---------------------------------------------------------------------------
// By id

int CQuelmoDoc::FindSymbolById(int p, int s, int t, int m, int nId)
{
    const CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    if (pMeasure)
        for (int i = 0; i < pMeasure->m_arSymbols.GetSize(); ++i)
            if (pMeasure->m_arSymbols[i]->m_byOption[0] == nId)
                return i;
    return -1;
}

BOOL CQuelmoDoc::GetAttachedSymbols(int p, int s, int t, int m, int nId, CUIntArray& arPages, CUIntArray& arSystems,
                                    CUIntArray& arParts, CUIntArray& arMeasures, CUIntArray& arIds)
{
    // The lists are not emptied here, so rows are appended to what the caller passes in. Each call
    // starts with a fresh seen set, shared by the whole descent.
    Attached out{arPages, arSystems, arParts, arMeasures, arIds};
    std::bitset<256> seen;
    return AttachedSymbols(*this, p, s, t, m, nId, out, seen);
}

BOOL CQuelmoDoc::FindTupletOfNote(int p, int s, int t, int m, int i, int* pTuplet)
{
    const CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    const CQuelmoSymbol* pNote = GetSymbol(p, s, t, m, i);
    if (!pNote || !IsNoteKind(pNote->m_nKind))
        return FALSE;
    // The first tuplet in symbol order that names the note wins. *pTuplet receives its index in
    // the measure and is left as it was when the answer is FALSE.
    for (int j = 0; j < pMeasure->m_arSymbols.GetSize(); ++j) {
        const CQuelmoSymbol& sym = *pMeasure->m_arSymbols[j];
        if (sym.m_nKind == kKindTuplet && Refers(sym, pNote->m_byOption[0])) {
            if (pTuplet)
                *pTuplet = j;
            return TRUE;
        }
    }
    return FALSE;
}

// ---------------------------------------------------------------------------
// Chords and notes at one x

BOOL CQuelmoDoc::GetChordMates(int p, int s, int t, int m, int i, CUIntArray& arMates, BOOL bAnyDuration)
{
    // Emptied before the checks, so a failed lookup does not leave old mates behind. FALSE
    // therefore means either no such note or a note standing alone.
    arMates.RemoveAll();
    const CQuelmoSymbol* pNote = GetSymbol(p, s, t, m, i);
    if (!pNote || !IsNoteKind(pNote->m_nKind))
        return FALSE;
    return CollectOthers(*GetMeasure(p, s, t, m), i, false, arMates,
                         [&](const CQuelmoSymbol& b) { return IsChordMate(*pNote, b, bAnyDuration); });
}

// Takes the measure itself instead of a path, and a NULL measure answers FALSE with an emptied
// list. GetChordMateIds relies on this and passes its lookup on unchecked.
BOOL CQuelmoDoc::GetChordMateIdsOf(CQuelmoMeasure* pMeasure, int nId, CUIntArray& arIds, BOOL bAnyDuration)
{
    arIds.RemoveAll();
    const int i = pMeasure ? LastNoteWithId(*pMeasure, nId) : -1;
    if (i < 0)
        return FALSE;
    const CQuelmoSymbol& note = *pMeasure->m_arSymbols[i];
    return CollectOthers(*pMeasure, i, true, arIds,
                         [&](const CQuelmoSymbol& b) { return IsChordMate(note, b, bAnyDuration); });
}

BOOL CQuelmoDoc::GetChordMateIds(int p, int s, int t, int m, int nId, CUIntArray& arIds, BOOL bAnyDuration)
{
    return GetChordMateIdsOf(GetMeasure(p, s, t, m), nId, arIds, bAnyDuration);
}

// Looser than GetChordMates: any note at exactly the same x counts, whatever its option bytes or
// duration.
BOOL CQuelmoDoc::GetNotesAtSameX(int p, int s, int t, int m, int i, CUIntArray& arNotes)
{
    arNotes.RemoveAll();
    const CQuelmoSymbol* pNote = GetSymbol(p, s, t, m, i);
    if (!pNote || !IsNoteKind(pNote->m_nKind))
        return FALSE;
    const LONG x = pNote->GetPosition(0).x;
    return CollectOthers(*GetMeasure(p, s, t, m), i, false, arNotes, [&](const CQuelmoSymbol& b) {
        return IsNoteKind(b.m_nKind) && b.GetPosition(0).x == x;
    });
}

BOOL CQuelmoDoc::GetNoteIdsAtSameX(int p, int s, int t, int m, int nId, CUIntArray& arIds)
{
    arIds.RemoveAll();
    const CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    const int i = pMeasure ? LastNoteWithId(*pMeasure, nId) : -1;
    if (i < 0)
        return FALSE;
    const LONG x = pMeasure->m_arSymbols[i]->GetPosition(0).x;
    return CollectOthers(*pMeasure, i, true, arIds, [&](const CQuelmoSymbol& b) {
        return IsNoteKind(b.m_nKind) && b.GetPosition(0).x == x;
    });
}

// ---------------------------------------------------------------------------
// Bracket groups

BOOL CQuelmoDoc::IsKindShownInPart(int p, int s, int t, int nKind)
{
    // Kinds outside the group set, and 54 to 56 within it, are shown on every part, so the
    // position in the bracket group is not asked for.
    if (!IsGroupKind(nKind) || (nKind >= 54 && nKind <= 56))
        return TRUE;
    // D.C., Fine and D.S. close the group; the other marks open it.
    if (nKind == 122 || nKind == 123 || nKind == 125)
        return IsLastInGroup(p, s, t, TRUE, TRUE);
    return IsFirstInGroup(p, s, t, TRUE, TRUE);
}

BOOL CQuelmoDoc::IsSymbolShown(int p, int s, int t, int m, int i)
{
    const CQuelmoSymbol* pSymbol = GetSymbol(p, s, t, m, i);
    return pSymbol ? IsKindShownInPart(p, s, t, pSymbol->m_nKind) : FALSE;
}

// ---------------------------------------------------------------------------
// Spans that leave their system

void CQuelmoDoc::BuildSpanLinks()
{
    // The list is rebuilt from nothing and is a snapshot: links do not follow later changes of the
    // score until this runs again.
    m_arSpanLinks.RemoveAll();
    for (int p = 0; p < GetPageCount(); ++p) {
        for (int s = 0; s < GetSystemCount(p); ++s) {
            for (int t = 0; t < GetPartCount(p, s); ++t) {
                const int nMeasures = GetMeasureCount(p, s, t);
                for (int m = 0; m < nMeasures; ++m) {
                    for (int i = 0; i < GetSymbolCount(p, s, t, m); ++i) {
                        const CQuelmoSymbol* pSymbol = GetSymbol(p, s, t, m, i);
                        // Option byte 2 counts the measures from the start to the end of the span.
                        // In a system of 4 measures, a span from measure 2 with 1 ends in measure
                        // 3 and is skipped; from measure 3 it reaches 4, past the last index, and
                        // is linked.
                        if (!IsSpanStart(pSymbol->m_nKind) || m + pSymbol->m_byOption[2] < nMeasures)
                            continue;
                        int ep, es, et, em, ei;
                        const CQuelmoSymbol* pEnd = FindSpanEnd(p, s, t, m, i, &ep, &es, &et, &em, &ei);
                        if (!pEnd)
                            continue;
                        // Both ends are stored by id, not by symbol index, so the index ei is
                        // dropped. A reader has to look the id up in the measure the link names.
                        m_arSpanLinks.Add(std::make_unique<tagSPAN_LINK>(tagSPAN_LINK{
                            p, s, t, m, pSymbol->m_byOption[0], SHORT(pSymbol->m_nKind), ep, es, et, em,
                            pEnd->m_byOption[0], SHORT(pEnd->m_nKind)}));
                    }
                }
            }
        }
    }
}

int CQuelmoDoc::GetSpanLinkCount() { return m_arSpanLinks.GetSize(); }

tagSPAN_LINK* CQuelmoDoc::GetSpanLink(int nIndex) { return m_arSpanLinks.GetAt(nIndex); }

// ---------------------------------------------------------------------------
// Pitch names

LPSTR CQuelmoDoc::FormatNoteName(int nStep, int nAlteration, LPSTR pszOut, int nLength)
{
    // With a length of 0 there is no room even for the terminator, so the buffer is left
    // untouched.
    if (!pszOut || nLength == 0)
        return pszOut;
    // The letter and at most six signs: the caller's buffer holds 8 bytes.
    char sz[8] = {};
    if (nStep >= 0 && nStep <= 6) {
        sz[0] = "CDEFGAB"[nStep];
        // Widened before the negation, since the lowest int has no positive counterpart. The limit
        // of 6 leaves room in the 8 bytes for the letter and the terminator.
        const int nSigns = std::min(nAlteration < 0 ? -(long long)nAlteration : nAlteration, 6LL);
        // A natural gets a space in place of a sign: step 0 without alteration gives "C ", while
        // step 3 with alteration 2 gives "F##". A step outside 0 to 6 gives an empty text.
        if (nSigns == 0)
            sz[1] = ' ';
        for (int k = 0; k < nSigns; ++k)
            sz[1 + k] = nAlteration < 0 ? 'b' : '#';
    }
    // A negative length means the full 8 bytes. Otherwise the text is cut to fit: step 6 with
    // alteration -3 makes "Bbbb", and a length of 3 leaves "Bb" and the terminator.
    const size_t nRoom = nLength < 0 ? sizeof sz : std::min(size_t(nLength), sizeof sz);
    const size_t n = std::min(std::strlen(sz), nRoom - 1);
    std::memcpy(pszOut, sz, n);
    pszOut[n] = '\0';
    return pszOut;
}

// ---------------------------------------------------------------------------
// Symbols by kind and staff

BOOL CQuelmoDoc::FindSymbolsInMeasure(CUIntArray& arFound, const int* pPath, const CUIntArray* pKinds,
                                      BOOL bClassTest, BOOL bExclude, int nStaff)
{
    const CQuelmoMeasure* pMeasure = GetMeasureByPath(pPath);
    if (!pMeasure)
        return FALSE;
    const CQuelmoPart& part = *GetPart(pPath[0], pPath[1], pPath[2]);
    // Emptied after the measure is found, so a FALSE answer leaves the caller's list as it was.
    arFound.RemoveAll();
    const bool bExcluding = bExclude != FALSE;
    for (int i = 0; i < pMeasure->m_arSymbols.GetSize(); ++i) {
        const CQuelmoSymbol& sym = *pMeasure->m_arSymbols[i];
        if (!OnStaff(*this, part, sym, nStaff))
            continue;
        // A symbol stays when its membership differs from bExcluding. With the list {23},
        // excluding drops kind 23 and keeps 24; not excluding does the reverse. The class test
        // below works the same way, and a symbol must pass both tests when both are given.
        if (!IsEmptyList(pKinds) && InList(pKinds, sym.m_nKind) == bExcluding)
            continue;
        if (bClassTest && IsGroupKind(sym.m_nKind) == bExcluding)
            continue;
        arFound.Add(UINT(i));
    }
    return TRUE;
}

BOOL CQuelmoDoc::FindSymbolKindsAround(const int* pPath, const CUIntArray* pKinds, BOOL bClassTest, BOOL bInclude,
                                       int nStaff, int nAfter, int nBefore, CUIntArray* pFound)
{
    const bool bIncluding = bInclude != FALSE;
    // Excluding without any test answers FALSE at once; the loop below would otherwise count every
    // symbol on the staff as another kind. Including without a test does go on, and there any
    // symbol on the staff answers TRUE.
    if (!bIncluding && IsEmptyList(pKinds) && !bClassTest)
        return FALSE;
    if (!pPath || !GetMeasureByPath(pPath))
        return FALSE;
    nAfter = std::max(nAfter, 0);
    nBefore = std::max(nBefore, 0);
    // The window reaches back as far as the score goes.
    int path[4];
    std::copy(pPath, pPath + 4, path);
    int nBack = 0;
    // Each step is tried on a copy, so path stays on the last measure that exists. From the second
    // measure of the score with nBefore 3, nBack ends at 1.
    while (nBack < nBefore) {
        int prev[4];
        std::copy(path, path + 4, prev);
        PrevMeasurePath(prev);
        if (!GetMeasureByPath(prev))
            break;
        std::copy(prev, prev + 4, path);
        ++nBack;
    }
    BOOL bOther = FALSE;
    // The window holds nBack + 1 + nAfter measures: 1 back and 2 after make k run from 0 to 3. The
    // sum is widened so that a huge nAfter cannot overflow it.
    for (long long k = 0; k <= (long long)nBack + nAfter; ++k) {
        const CQuelmoMeasure* pMeasure = GetMeasureByPath(path);
        if (!pMeasure)
            break; // past the score's end or a system without the part
        const CQuelmoPart& part = *GetPart(path[0], path[1], path[2]);
        for (const auto& pSym : pMeasure->m_arSymbols) {
            if (!OnStaff(*this, part, *pSym, nStaff))
                continue;
            const bool bList = !IsEmptyList(pKinds) && InList(pKinds, pSym->m_nKind) == bIncluding;
            const bool bClass = bClassTest && IsGroupKind(pSym->m_nKind) == bIncluding;
            // One matching test is enough here, unlike in FindSymbolsInMeasure. A match goes into
            // pFound, once per kind, and does not affect the answer, which tells whether some
            // symbol matched neither test.
            if (bList || bClass) {
                if (pFound && !InList(pFound, pSym->m_nKind))
                    pFound->Add(pSym->m_nKind);
                continue;
            }
            bOther = TRUE;
            // Without pFound the rest of this measure cannot change the answer. With it the scan
            // must go on, or later kinds would be missing from the list.
            if (!pFound)
                break;
        }
        NextMeasurePath(path);
    }
    return bOther;
}

BOOL CQuelmoDoc::FindLinkedSymbols(CUIntArray& arFound, const int* pPath, const CSymOptInfo* pTarget,
                                   const CSymOptInfo* pFilter)
{
    const CQuelmoMeasure* pMeasure = GetMeasureByPath(pPath);
    if (!pMeasure || !pTarget)
        return FALSE;
    arFound.RemoveAll();
    for (int i = 0; i < pMeasure->m_arSymbols.GetSize(); ++i) {
        const CQuelmoSymbol& sym = *pMeasure->m_arSymbols[i];
        // The target's own id is passed over, so a symbol that names itself is not its own link.
        // Any kind counts here, not just the attaching kinds that AttachedSymbols takes.
        if (sym.m_byOption[0] == pTarget->byId || !Refers(sym, pTarget->byId))
            continue;
        // The filter asks for one exact kind, and for grace kinds also for an equal option byte
        // 11. A NULL filter takes everything that refers to the target.
        if (pFilter && (sym.m_nKind != pFilter->wKind ||
                        (IsGraceKind(sym.m_nKind) && sym.m_byOption[11] != pFilter->byParam3)))
            continue;
        arFound.Add(UINT(i));
    }
    return TRUE;
}

BOOL CQuelmoDoc::FindLinkedSymbolsOf(CUIntArray& arFound, const int* pPath, int nIndex)
{
    // Emptied before the lookup, so here a missing path or symbol also leaves an empty list, while
    // FindLinkedSymbols keeps the old entries when it fails.
    arFound.RemoveAll();
    CQuelmoSymbol* pSymbol = pPath ? GetSymbol(pPath[0], pPath[1], pPath[2], pPath[3], nIndex) : nullptr;
    if (!pSymbol)
        return FALSE;
    const CSymOptInfo target(pSymbol, nullptr);
    return FindLinkedSymbols(arFound, pPath, &target, nullptr);
}
