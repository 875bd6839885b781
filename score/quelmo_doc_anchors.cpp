// Page objects by id, the measures they are anchored to, and the letter
// names of notes and staff steps.
#include "score/quelmo_doc_protocol.h"
#include "score/quelmo_measure.h"
#include "score/quelmo_pageobj.h"
#include "score/quelmo_tune.h"

using namespace quelmo;

namespace {

constexpr WORD kKindFirstClef = 51;
constexpr WORD kKindLastClef = 53;
constexpr WORD kKindDoubleWholeRest = 14;
constexpr WORD kKindWholeRest = 15;

// Page-object types of the anchors and of FindPageObjectById.
enum { kTypeText = 0, kTypeLine = 1, kTypeBitmap = 2, kTypeStamp = 3, kTypeCount = 4 };

bool IsClefChange(const CQuelmoSymbol& s) { return s.m_nKind >= kKindFirstClef && s.m_nKind <= kKindLastClef; }

// Staff kinds without letters: rhythm staves and accompaniment parts.
bool HasNoLetters(BYTE nStaffKind) { return nStaffKind >= 2 && nStaffKind <= 4; }

// The index of the first object of the list whose id is the 16-bit id; -1.
template <class T>
int IndexOfId(const COwningArray<T>& list, SHORT nId)
{
    for (int i = 0; i < list.GetSize(); ++i)
        if (list[i]->m_nId == nId)
            return i;
    return -1;
}

int IndexOfType(const CQuelmoPage& page, int nType, SHORT nId)
{
    switch (nType) {
    case kTypeText:
        return IndexOfId(page.m_arTexts, nId);
    case kTypeLine:
        return IndexOfId(page.m_arLines, nId);
    case kTypeBitmap:
        return IndexOfId(page.m_arBitmaps, nId);
    case kTypeStamp:
        return IndexOfId(page.m_arStamps, nId);
    default:
        return -1;
    }
}

// The letter of a staff step for a clef code and position: 1 = C .. 7 = B,
// or with a key the degree in its major key. A clef code above 8 counts by
// its family (code mod 3) like the others.
int LetterOfStep(int nClef, int nClefPosition, int nStep, int nKey, BOOL bRelative)
{
    int e = 0;
    switch (nClef % 3) {
    case 0:
        e = 5;
        break;
    case 1:
        e = 3;
        break;
    default:
        e = nClefPosition;
        break;
    }
    if (bRelative)
        e += 4 * nKey;
    // A true modulo: steps and clef positions come from signed bytes and
    // keys up to seven, which can take s - e below zero.
    const int r = (nStep - e) % 7;
    return (r < 0 ? r + 7 : r) + 1;
}

} // namespace

BOOL CQuelmoDoc::FindPageObjectById(int nPage, int nId, int* pType, int* pIndex)
{
    const CQuelmoPage* pPage = GetPage(nPage);
    if (!pPage)
        return FALSE;
    for (int nType = 0; nType < kTypeCount; ++nType) {
        const int i = IndexOfType(*pPage, nType, SHORT(nId));
        if (i >= 0) {
            if (pType)
                *pType = nType;
            if (pIndex)
                *pIndex = i;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CQuelmoDoc::FindAnchorMeasure(int nPage, int nType, int nId, int* pPath)
{
    const int nSystems = GetSystemCount(nPage);
    for (int s = 0; s < nSystems; ++s) {
        const int nParts = GetPartCount(nPage, s);
        for (int t = 0; t < nParts; ++t) {
            const int nMeasures = GetMeasureCount(nPage, s, t);
            for (int m = 0; m < nMeasures; ++m) {
                const CQuelmoMeasure* pMeasure = GetMeasure(nPage, s, t, m);
                for (int a = 0; a < pMeasure->m_arAnnAliases.GetSize(); ++a) {
                    const CQuelmoAnnAlias& alias = *pMeasure->m_arAnnAliases[a];
                    if (alias.m_nType != nType || alias.m_nId != nId)
                        continue;
                    if (pPath) {
                        pPath[0] = nPage;
                        pPath[1] = s;
                        pPath[2] = t;
                        pPath[3] = m;
                    }
                    return TRUE;
                }
            }
        }
    }
    return FALSE;
}

int CQuelmoDoc::GetNoteLetterAtStep(const int* pPath, int x, int, int nStaff, int nStep, BOOL bRelative)
{
    const CQuelmoMeasure* pMeasure = GetMeasureByPath(pPath);
    if (!pMeasure || HasNoLetters(GetPartStaffKind(pPath[0], pPath[1], pPath[2])))
        return 0;
    int c = pMeasure->GetClef(nStaff);
    int p = pMeasure->GetClefPosition(nStaff);
    // The clef in force at x: the last clef change of the staff left of it.
    // Whole-measure rests stand anywhere and do not end the walk.
    for (int i = 0; i < pMeasure->m_arSymbols.GetSize(); ++i) {
        const CQuelmoSymbol& s = *pMeasure->m_arSymbols[i];
        if (s.GetPosition(0).x >= x) {
            if (s.m_nKind == kKindDoubleWholeRest || s.m_nKind == kKindWholeRest)
                continue;
            break;
        }
        if (IsClefChange(s) && s.m_byOption[3] == nStaff) {
            c = s.m_nKind - kKindFirstClef;
            p = int8_t(s.m_byOption[2]);
        }
    }
    return LetterOfStep(c, p, nStep, pMeasure->m_nKeySignature, bRelative);
}

int CQuelmoDoc::GetSymbolNoteLetter(const int* pPath, int nIndex, BOOL bRelative)
{
    const CQuelmoMeasure* pMeasure = GetMeasureByPath(pPath);
    if (!pMeasure || HasNoLetters(GetPartStaffKind(pPath[0], pPath[1], pPath[2])))
        return 0;
    const CQuelmoSymbol* pSymbol = pMeasure->GetSymbol(nIndex);
    if (!pSymbol)
        return 0;
    const int nStaff = pSymbol->m_byOption[9];
    int c = pMeasure->GetClef(nStaff);
    int p = pMeasure->GetClefPosition(nStaff);
    for (int i = nIndex - 1; i >= 0; --i) {
        const CQuelmoSymbol& s = *pMeasure->m_arSymbols[i];
        if (IsClefChange(s) && s.m_byOption[3] == nStaff) {
            c = s.m_nKind - kKindFirstClef;
            p = int8_t(s.m_byOption[2]);
            break;
        }
    }
    return LetterOfStep(c, p, int8_t(pSymbol->m_byOption[1]), pMeasure->m_nKeySignature, bRelative);
}

int CQuelmoDoc::GetNoteLetterAtY(const int* pPath, int x, int y, int nStaff, BOOL bRelative)
{
    if (!GetMeasureByPath(pPath))
        return 0;
    const int p = pPath[0], s = pPath[1], t = pPath[2];
    const int nStep = GetStaffStepAtY(x, y, GetPartStaffHeight(p, s, t), GetPartStaffDistance(p, s, t),
                                      GetPartStaffKind(p, s, t), FALSE);
    return GetNoteLetterAtStep(pPath, x, y, nStaff, nStep, bRelative);
}

BOOL CQuelmoDoc::DeleteAnchoredObject(const int* pPath, int nAnchor, RECT* pRect)
{
    CQuelmoMeasure* pMeasure = GetMeasureByPath(pPath);
    if (!pMeasure || nAnchor < 0 || nAnchor >= pMeasure->m_arAnnAliases.GetSize())
        return FALSE;
    if (pRect)
        *pRect = RECT{};
    const int nPage = pPath[0];
    const CQuelmoAnnAlias& alias = *pMeasure->m_arAnnAliases[nAnchor];
    // The object of the anchor's own type: ids need not be unique across the
    // four lists, and another object with the id must not go instead.
    const CQuelmoPage* pPage = GetPage(nPage);
    const int nType = alias.m_nType;
    const int nIndex = pPage ? IndexOfType(*pPage, nType, SHORT(alias.m_nId)) : -1;
    if (nIndex < 0)
        return FALSE;
    BOOL bDeleted = FALSE;
    switch (nType) {
    case kTypeText:
        bDeleted = DeleteText(nPage, nIndex);
        break;
    case kTypeLine:
        bDeleted = DeleteLine(nPage, nIndex);
        break;
    case kTypeBitmap:
        bDeleted = DeleteBitmap(nPage, nIndex);
        break;
    default:
        bDeleted = DeleteStamp(nPage, nIndex);
        break;
    }
    // A refused deletion keeps the object, and with it its anchor.
    if (!bDeleted)
        return FALSE;
    // The deletion may have run a caller's hook: look the measure up again.
    pMeasure = GetMeasureByPath(pPath);
    if (pMeasure)
        pMeasure->DeleteAnnAlias(nAnchor);
    return TRUE;
}

BOOL CQuelmoDoc::DeleteAnchoredObjects(const int* pPath, RECT* pRect)
{
    const CQuelmoMeasure* pMeasure = GetMeasureByPath(pPath);
    if (!pMeasure)
        return FALSE;
    if (pRect)
        *pRect = RECT{};
    for (int a = pMeasure->m_arAnnAliases.GetSize() - 1; a >= 0; --a)
        DeleteAnchoredObject(pPath, a, pRect);
    return TRUE;
}
