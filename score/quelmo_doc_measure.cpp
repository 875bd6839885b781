// Measures, symbols and lyrics of the document interface.
#include <cstring>

#include "score/quelmo_doc_protocol.h"

using namespace quelmo;

namespace {

// kOptionCount and kTimeCount also bound the index written into m_byOption and m_nTick below, so
// neither may exceed the size of its array. All three are what the count getters report for a
// symbol that exists.
constexpr int kPositionCount = 4;
constexpr int kOptionCount = 16;
constexpr int kTimeCount = 2;

// A fixed list keeps the count interface of the variable ones: its own
// count is no change, a smaller one a change that stores nothing, a larger
// one refused after the hook.
BOOL FixedListCount(const ElementEdit<CQuelmoSymbol>& edit, const CQuelmoSymbol* p, int nCount, int nFixed)
{
    // The matching count returns here, before ChangeList, so nothing is announced. A null symbol
    // skips this shortcut even when the count matches, which leaves the result for a missing
    // symbol to the edit.
    if (p && nCount == nFixed)
        return TRUE;
    // The callback ignores the symbol and only answers whether the count is acceptable. For a list
    // of four, 3 answers true and 5 answers false; a negative count also passes as a smaller one.
    return edit.ChangeList([&](CQuelmoSymbol&) { return nCount < nFixed; });
}

// The count is only checked against the upper limit; it does not choose how many entries are
// cleared. With four positions, a count of 1 still runs the full reset, while 5 answers false and
// leaves the symbol as it was.
template <class Reset>
BOOL FixedListReset(const ElementEdit<CQuelmoSymbol>& edit, int nCount, int nFixed, Reset&& reset)
{
    return edit.ChangeList([&](CQuelmoSymbol& e) {
        if (nCount > nFixed)
            return false;
        reset(e);
        return true;
    });
}

// Callers return this result straight from their ChangeList callback, so false there means that no
// byte was removed.
bool RemoveByte(CByteArray& ar, int i)
{
    if (i < 0 || i >= ar.GetSize())
        return false;
    ar.RemoveAt(i);
    return true;
}

// Counting time: common time reads 4/4, cut time 2/2.
void MeterOf(BYTE byNum, BYTE byDen, BYTE* pOut)
{
    // The denominator alone picks these cases, and the stored numerator is then ignored: 3 with 0
    // reads 4/4, and 3 with 129 reads 2/2. The two result bytes are the numerator followed by the
    // denominator.
    if (byDen == 0 || byDen == 128) {
        pOut[0] = 4;
        pOut[1] = 4;
    } else if (byDen == 129) {
        pOut[0] = 2;
        pOut[1] = 2;
    } else {
        // Other pairs pass through unreduced and unchecked, so 6 with 8 stays 6/8.
        pOut[0] = byNum;
        pOut[1] = byDen;
    }
}

} // namespace

// Measure data and the measure's lists go to the hook with the measure's
// path; symbol data with the symbol's index; lyric data with the measure's.
#define MEASURE_EDIT(rule) Edit(*this, GetMeasure(p, s, t, m), {p, s, t, m}, rule)
// These macros pick up p, s, t, m and i from the method that uses them, so renaming such a
// parameter breaks the expansion. SYMBOL_EDIT names no rule and takes the default of Edit, whereas
// LYRIC_EDIT names kModifiedOnly.
#define SYMBOL_EDIT Edit(*this, GetSymbol(p, s, t, m, i), {p, s, t, m, i})
// The index i only finds the lyric; the path given to the edit stops at the measure.
#define LYRIC_EDIT Edit(*this, GetLyric(p, s, t, m, i), {p, s, t, m}, kModifiedOnly)

// ---------------------------------------------------------------------------
// Measures

WORD CQuelmoDoc::GetMeasureNumber(int p, int s, int t, int m) { return WORD(ValueOf(GetMeasure(p, s, t, m), &CQuelmoMeasure::m_nNumber)); }
SHORT CQuelmoDoc::GetMeasureX(int p, int s, int t, int m) { return ValueOf(GetMeasure(p, s, t, m), &CQuelmoMeasure::m_nX); }

// A missing measure reads as 0, which a caller cannot tell from a stored bar line of 0.
BYTE CQuelmoDoc::GetMeasureBar(int p, int s, int t, int m, int nSide)
{
    const CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    return pMeasure ? pMeasure->GetBarLine(nSide) : 0;
}

int CQuelmoDoc::GetMeasureBarSetting(int p, int s, int t, int m, int i)
{
    const CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    return pMeasure ? pMeasure->GetBarSetting(i) : 0;
}

int CQuelmoDoc::GetSymbolCount(int p, int s, int t, int m) { return CountOf(GetMeasure(p, s, t, m), &CQuelmoMeasure::m_arSymbols); }
int CQuelmoDoc::GetLyricCount(int p, int s, int t, int m) { return CountOf(GetMeasure(p, s, t, m), &CQuelmoMeasure::m_arLyrics); }

BYTE CQuelmoDoc::GetMeasureClef(int p, int s, int t, int m, int nStaff)
{
    const CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    return pMeasure ? pMeasure->GetClef(nStaff) : 0;
}

BYTE CQuelmoDoc::GetMeasureClefPosition(int p, int s, int t, int m, int nStaff)
{
    const CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    return pMeasure ? pMeasure->GetClefPosition(nStaff) : 0;
}

int CQuelmoDoc::GetMeasureKeySignature(int p, int s, int t, int m)
{
    return ValueOf(GetMeasure(p, s, t, m), &CQuelmoMeasure::m_nKeySignature);
}

// A nonzero setting of whatever value comes back as TRUE, so callers may compare with TRUE
// directly.
BOOL CQuelmoDoc::GetMeasureKeySetting(int p, int s, int t, int m)
{
    return ValueOf(GetMeasure(p, s, t, m), &CQuelmoMeasure::m_byKeySetting) ? TRUE : FALSE;
}

// Returns the stored pair as it is, including the denominators 128 and 129 that MeterOf treats
// specially; GetMeasureMeter gives the pair to count with. The buffer must hold two bytes, and it
// is left untouched when the result is FALSE.
BOOL CQuelmoDoc::GetMeasureTimeSignature(int p, int s, int t, int m, BYTE* pTimeSig)
{
    const CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    if (!pMeasure || !pTimeSig)
        return FALSE;
    pTimeSig[0] = pMeasure->m_byTimeSigNum;
    pTimeSig[1] = pMeasure->m_byTimeSigDen;
    return TRUE;
}

// Runs the stored pair through MeterOf, so a stored denominator of 129 arrives as 2/2 here but as
// 129 from GetMeasureTimeSignature.
BOOL CQuelmoDoc::GetMeasureMeter(int p, int s, int t, int m, BYTE* pTimeSig)
{
    const CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    if (!pMeasure || !pTimeSig)
        return FALSE;
    MeterOf(pMeasure->m_byTimeSigNum, pMeasure->m_byTimeSigDen, pTimeSig);
    return TRUE;
}

int CQuelmoDoc::FindFreeSymbolId(int p, int s, int t, int m)
{
    const CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    return pMeasure ? pMeasure->FindFreeSymbolId() : 0;
}

BOOL CQuelmoDoc::SetMeasureNumber(int p, int s, int t, int m, WORD n) { return MEASURE_EDIT(kScoreData).Field(&CQuelmoMeasure::m_nNumber, n); }
BOOL CQuelmoDoc::SetMeasureX(int p, int s, int t, int m, SHORT x) { return MEASURE_EDIT(kScoreData).Field(&CQuelmoMeasure::m_nX, x); }

// The first callback tells Apply whether the bar line already has this value, the second stores
// it.
BOOL CQuelmoDoc::SetMeasureBar(int p, int s, int t, int m, int nSide, BYTE b)
{
    return MEASURE_EDIT(kScoreData)
        .Apply([&](CQuelmoMeasure& e) { return e.GetBarLine(nSide) == b; },
               [&](CQuelmoMeasure& e) {
                   // Only sides 0 and 1 index the array. Another side stores nothing, and since
                   // this callback returns no value, it does not report that to Apply.
                   if (nSide == 0 || nSide == 1)
                       e.m_byBarLine[nSide] = b;
               });
}

BOOL CQuelmoDoc::SetMeasureBarSetting(int p, int s, int t, int m, int i, int n)
{
    return MEASURE_EDIT(kScoreData)
        .Apply([&](CQuelmoMeasure& e) { return e.GetBarSetting(i) == n; },
               [&](CQuelmoMeasure& e) {
                   // The same bound as for bar lines: only settings 0 and 1 exist to be written.
                   if (i == 0 || i == 1)
                       e.m_nBarSetting[i] = n;
               });
}

// Inserting and deleting change the measure's list, so the edit is made on the measure and i
// travels as the list index instead of as part of the path.
BOOL CQuelmoDoc::InsertSymbol(int p, int s, int t, int m, int i) { return MEASURE_EDIT(kScoreData).Insert(&CQuelmoMeasure::InsertSymbol, i); }
BOOL CQuelmoDoc::DeleteSymbol(int p, int s, int t, int m, int i) { return MEASURE_EDIT(kScoreData).Delete(&CQuelmoMeasure::DeleteSymbol, i); }
BOOL CQuelmoDoc::DeleteAllSymbols(int p, int s, int t, int m)
{
    return MEASURE_EDIT(kScoreData).DeleteAll(&CQuelmoMeasure::m_arSymbols, &CQuelmoMeasure::DeleteAllSymbols);
}

// Lyrics never reach playback.
BOOL CQuelmoDoc::InsertLyric(int p, int s, int t, int m, int i) { return MEASURE_EDIT(kModifiedOnly).Insert(&CQuelmoMeasure::InsertLyric, i); }
BOOL CQuelmoDoc::DeleteLyric(int p, int s, int t, int m, int i) { return MEASURE_EDIT(kModifiedOnly).Delete(&CQuelmoMeasure::DeleteLyric, i); }
BOOL CQuelmoDoc::DeleteAllLyrics(int p, int s, int t, int m)
{
    return MEASURE_EDIT(kModifiedOnly).DeleteAll(&CQuelmoMeasure::m_arLyrics, &CQuelmoMeasure::DeleteAllLyrics);
}

// The comparison callback answers false whatever is stored, so setting the same clef again is
// never taken for no change. The setters for clef position, key signature and time signature below
// do the same.
BOOL CQuelmoDoc::SetMeasureClef(int p, int s, int t, int m, int nStaff, BYTE b)
{
    return MEASURE_EDIT(kScoreDataUncompared).Apply([](CQuelmoMeasure&) { return false; }, [&](CQuelmoMeasure& e) {
        // Staffs 0 and 1 are the only slots; another index leaves both clefs as they were.
        if (nStaff == 0 || nStaff == 1)
            e.m_byClef[nStaff] = b;
    });
}

BOOL CQuelmoDoc::SetMeasureClefPosition(int p, int s, int t, int m, int nStaff, BYTE b)
{
    return MEASURE_EDIT(kScoreDataUncompared).Apply([](CQuelmoMeasure&) { return false; }, [&](CQuelmoMeasure& e) {
        // The guard keeps the write inside the two slots, as for the clefs.
        if (nStaff == 0 || nStaff == 1)
            e.m_byClefPosition[nStaff] = b;
    });
}

BOOL CQuelmoDoc::SetMeasureKeySignature(int p, int s, int t, int m, int nKey)
{
    return MEASURE_EDIT(kScoreDataUncompared).Apply([](CQuelmoMeasure&) { return false; }, [&](CQuelmoMeasure& e) {
        // Keys outside -7 to 7 are dropped, not clamped: 8 leaves the old key in place. The
        // callback returns nothing, so it does not tell Apply that the value was dropped.
        if (nKey >= -7 && nKey <= 7)
            e.m_nKeySignature = nKey;
    });
}

BOOL CQuelmoDoc::SetMeasureKeySetting(int p, int s, int t, int m, int nFlag)
{
    return MEASURE_EDIT(kScoreDataUncompared).Flag(&CQuelmoMeasure::m_byKeySetting, nFlag);
}

BOOL CQuelmoDoc::SetMeasureTimeSignature(int p, int s, int t, int m, const BYTE* pTimeSig)
{
    // The null test comes before the edit is built, because the callback reads both bytes through
    // the pointer.
    if (!pTimeSig)
        return FALSE;
    return MEASURE_EDIT(kScoreDataUncompared).Apply([](CQuelmoMeasure&) { return false; }, [&](CQuelmoMeasure& e) {
        // Both bytes are stored without a range check. The special denominators must survive here,
        // since MeterOf interprets them only on reading.
        e.m_byTimeSigNum = pTimeSig[0];
        e.m_byTimeSigDen = pTimeSig[1];
    });
}

// ---------------------------------------------------------------------------
// Symbols

COLORREF CQuelmoDoc::GetSymbolColor(const int* pPath, int i)
{
    // The path holds four indices, p, s, t and m in that order, and the symbol index comes
    // separately. A null path gives 0, which as a COLORREF is black.
    return pPath ? ValueOf(GetSymbol(pPath[0], pPath[1], pPath[2], pPath[3], i), &CQuelmoSymbol::m_crColor) : 0;
}

BOOL CQuelmoDoc::SetSymbolColor(const int* pPath, int i, COLORREF cr)
{
    // The path is dereferenced both for the lookup and for the edit's own path, so it has to be
    // tested first.
    if (!pPath)
        return FALSE;
    // The colour does not reach playback.
    return Edit(*this, GetSymbol(pPath[0], pPath[1], pPath[2], pPath[3], i), {pPath[0], pPath[1], pPath[2], pPath[3], i},
                kModifiedOnly)
        .Field(&CQuelmoSymbol::m_crColor, cr);
}

COLORREF CQuelmoDoc::GetSymbolMarkColor(int p, int s, int t, int m, int i)
{
    return ValueOf(GetSymbol(p, s, t, m, i), &CQuelmoSymbol::m_crMark);
}

// Unlike SetSymbolColor this writes the field directly, without an Edit, so a change of mark
// colour is not announced. The result is TRUE for a symbol that exists, whether or not the colour
// differed, and FALSE only for a missing one.
BOOL CQuelmoDoc::SetSymbolMarkColor(int p, int s, int t, int m, int i, COLORREF cr)
{
    CQuelmoSymbol* pSymbol = GetSymbol(p, s, t, m, i);
    if (!pSymbol)
        return FALSE;
    if (pSymbol->m_crMark != cr)
        pSymbol->m_crMark = cr;
    return TRUE;
}

WORD CQuelmoDoc::GetSymbolKind(int p, int s, int t, int m, int i) { return ValueOf(GetSymbol(p, s, t, m, i), &CQuelmoSymbol::m_nKind); }
// The count is the same for every symbol that exists; 0 means that the symbol was not found.
int CQuelmoDoc::GetSymbolPositionCount(int p, int s, int t, int m, int i) { return GetSymbol(p, s, t, m, i) ? kPositionCount : 0; }

// The result is the caller's own pointer, so a null argument comes back as null. A missing symbol
// fills in (0, 0), which is also a possible real position.
POINT* CQuelmoDoc::GetSymbolPosition(POINT* pPoint, int p, int s, int t, int m, int i, int nIndex)
{
    const CQuelmoSymbol* pSymbol = GetSymbol(p, s, t, m, i);
    if (pPoint)
        *pPoint = pSymbol ? pSymbol->GetPosition(nIndex) : POINT{0, 0};
    return pPoint;
}

int CQuelmoDoc::GetSymbolRefCount(int p, int s, int t, int m, int i)
{
    const CQuelmoSymbol* pSymbol = GetSymbol(p, s, t, m, i);
    return pSymbol ? pSymbol->m_arRefs.GetSize() : 0;
}

BYTE CQuelmoDoc::GetSymbolRef(int p, int s, int t, int m, int i, int nIndex)
{
    const CQuelmoSymbol* pSymbol = GetSymbol(p, s, t, m, i);
    return pSymbol ? pSymbol->GetLinkId(nIndex) : 0;
}

int CQuelmoDoc::GetSymbolOptionCount(int p, int s, int t, int m, int i) { return GetSymbol(p, s, t, m, i) ? kOptionCount : 0; }

BYTE CQuelmoDoc::GetSymbolOption(int p, int s, int t, int m, int i, int nIndex)
{
    const CQuelmoSymbol* pSymbol = GetSymbol(p, s, t, m, i);
    return pSymbol ? pSymbol->GetOption(nIndex) : 0;
}

int CQuelmoDoc::GetSymbolTimeCount(int p, int s, int t, int m, int i) { return GetSymbol(p, s, t, m, i) ? kTimeCount : 0; }

WORD CQuelmoDoc::GetSymbolTime(int p, int s, int t, int m, int i, int nIndex)
{
    const CQuelmoSymbol* pSymbol = GetSymbol(p, s, t, m, i);
    return pSymbol ? pSymbol->GetTick(nIndex) : 0;
}

BOOL CQuelmoDoc::SetSymbolKind(int p, int s, int t, int m, int i, WORD n) { return SYMBOL_EDIT.Field(&CQuelmoSymbol::m_nKind, n); }

// The symbol is looked up once by the macro for the edit and once more for the null test in
// FixedListCount.
BOOL CQuelmoDoc::SetSymbolPositionCount(int p, int s, int t, int m, int i, int n)
{
    return FixedListCount(SYMBOL_EDIT, GetSymbol(p, s, t, m, i), n, kPositionCount);
}

BOOL CQuelmoDoc::ResetSymbolPositions(int p, int s, int t, int m, int i, int n)
{
    // All four positions go to (0, 0) whatever count was accepted.
    return FixedListReset(SYMBOL_EDIT, n, kPositionCount, [](CQuelmoSymbol& e) {
        for (int k = 0; k < kPositionCount; ++k)
            e.SetPosition(k, 0, 0);
    });
}

BOOL CQuelmoDoc::SetSymbolPosition(int p, int s, int t, int m, int i, int nIndex, int x, int y)
{
    // The comparison narrows both coordinates to SHORT first, so x = 65546 is compared as 10 and
    // matches a stored 10. The second callback hands the answer of SetPosition on to Change.
    return SYMBOL_EDIT.Change([&](CQuelmoSymbol& e) { return e.GetPosition(nIndex) == POINT{SHORT(x), SHORT(y)}; },
                              [&](CQuelmoSymbol& e) { return e.SetPosition(nIndex, x, y); });
}

// A negative count fails before the edit is even built, so nothing is announced for it. A list
// that already has n entries counts as unchanged and keeps its bytes.
BOOL CQuelmoDoc::SetSymbolRefCount(int p, int s, int t, int m, int i, int n)
{
    return n >= 0 && SYMBOL_EDIT.Apply([&](CQuelmoSymbol& e) { return e.m_arRefs.GetSize() == n; },
                                       [&](CQuelmoSymbol& e) { ResizeBytes(e.m_arRefs, n); });
}

// In contrast to SetSymbolRefCount there is no comparison with the current size: a list that
// already has n entries is still reset and reported as changed.
BOOL CQuelmoDoc::ResetSymbolRefs(int p, int s, int t, int m, int i, int n)
{
    return n >= 0 && SYMBOL_EDIT.ChangeList([&](CQuelmoSymbol& e) {
        ResetBytes(e.m_arRefs, n);
        return true;
    });
}

BOOL CQuelmoDoc::SetSymbolRef(int p, int s, int t, int m, int i, int nIndex, BYTE b)
{
    return SYMBOL_EDIT.Change([&](CQuelmoSymbol& e) { return e.GetLinkId(nIndex) == b; },
                              [&](CQuelmoSymbol& e) {
                                  // The index must name an existing entry; this method does not
                                  // grow the list, which is left to AppendSymbolRef and
                                  // SetSymbolRefCount. False tells Change that nothing was stored.
                                  if (nIndex < 0 || nIndex >= e.m_arRefs.GetSize())
                                      return false;
                                  e.m_arRefs.SetAt(nIndex, b);
                                  return true;
                              });
}

BOOL CQuelmoDoc::SetSymbolOptionCount(int p, int s, int t, int m, int i, int n)
{
    return FixedListCount(SYMBOL_EDIT, GetSymbol(p, s, t, m, i), n, kOptionCount);
}

BOOL CQuelmoDoc::ResetSymbolOptions(int p, int s, int t, int m, int i, int n)
{
    // The sizeof covers all options only as long as m_byOption is an array member; with a pointer
    // it would clear just a pointer's worth of bytes.
    return FixedListReset(SYMBOL_EDIT, n, kOptionCount,
                          [](CQuelmoSymbol& e) { std::memset(e.m_byOption, 0, sizeof e.m_byOption); });
}

BOOL CQuelmoDoc::SetSymbolOption(int p, int s, int t, int m, int i, int nIndex, BYTE b)
{
    return SYMBOL_EDIT.Change([&](CQuelmoSymbol& e) { return e.GetOption(nIndex) == b; },
                              [&](CQuelmoSymbol& e) {
                                  // The bound is the fixed count, 0 to 15, and not a stored size,
                                  // since options do not grow or shrink.
                                  if (nIndex < 0 || nIndex >= kOptionCount)
                                      return false;
                                  e.m_byOption[nIndex] = b;
                                  return true;
                              });
}

BOOL CQuelmoDoc::SetSymbolTimeCount(int p, int s, int t, int m, int i, int n)
{
    return FixedListCount(SYMBOL_EDIT, GetSymbol(p, s, t, m, i), n, kTimeCount);
}

BOOL CQuelmoDoc::ResetSymbolTimes(int p, int s, int t, int m, int i, int n)
{
    // Both times are cleared together, even when the count passed is 1 or 0.
    return FixedListReset(SYMBOL_EDIT, n, kTimeCount, [](CQuelmoSymbol& e) { e.m_nTick[0] = e.m_nTick[1] = 0; });
}

BOOL CQuelmoDoc::SetSymbolTime(int p, int s, int t, int m, int i, int nIndex, WORD n)
{
    return SYMBOL_EDIT.Change([&](CQuelmoSymbol& e) { return e.GetTick(nIndex) == n; },
                              [&](CQuelmoSymbol& e) {
                                  // Only indices 0 and 1 are written; another one answers false
                                  // and leaves both times alone.
                                  if (nIndex < 0 || nIndex >= kTimeCount)
                                      return false;
                                  e.m_nTick[nIndex] = n;
                                  return true;
                              });
}

// Later entries move down to close the gap: removing index 1 of three makes the former index 2 the
// new index 1. A caller removing several should therefore go from the highest index down.
BOOL CQuelmoDoc::RemoveSymbolRef(int p, int s, int t, int m, int i, int nIndex)
{
    return SYMBOL_EDIT.ChangeList([&](CQuelmoSymbol& e) { return RemoveByte(e.m_arRefs, nIndex); });
}

BOOL CQuelmoDoc::AppendSymbolRef(int p, int s, int t, int m, int i, BYTE b)
{
    return SYMBOL_EDIT.ChangeList([&](CQuelmoSymbol& e) {
        // There is no test for a value already in the list, so the same byte can be appended
        // twice.
        e.m_arRefs.Add(b);
        return true;
    });
}

// ---------------------------------------------------------------------------
// Lyrics

SHORT CQuelmoDoc::GetLyricHyphenOffset(int p, int s, int t, int m, int i)
{
    return ValueOf(GetLyric(p, s, t, m, i), &CQuelmoLyric::m_nHyphenOffset);
}

// Same contract as GetSymbolPosition: the point is filled when given, with (0, 0) for a missing
// lyric, and the caller's pointer is returned.
POINT* CQuelmoDoc::GetLyricPosition(POINT* pPoint, int p, int s, int t, int m, int i)
{
    const CQuelmoLyric* pLyric = GetLyric(p, s, t, m, i);
    if (pPoint)
        *pPoint = pLyric ? POINT{pLyric->m_nPosX, pLyric->m_nPosY} : POINT{0, 0};
    return pPoint;
}

// The cast keeps the low 16 bits, the width that SetLyricLineIndex accepts.
WORD CQuelmoDoc::GetLyricLineIndex(int p, int s, int t, int m, int i) { return WORD(ValueOf(GetLyric(p, s, t, m, i), &CQuelmoLyric::m_nLineIndex)); }

int CQuelmoDoc::GetLyricDataSize(int p, int s, int t, int m, int i)
{
    const CQuelmoLyric* pLyric = GetLyric(p, s, t, m, i);
    return pLyric ? pLyric->m_arData.GetSize() : 0;
}

BYTE CQuelmoDoc::GetLyricDataByte(int p, int s, int t, int m, int i, int nIndex)
{
    const CQuelmoLyric* pLyric = GetLyric(p, s, t, m, i);
    return pLyric ? ByteAt(pLyric->m_arData, nIndex) : 0;
}

int CQuelmoDoc::GetLyricTextSize(int p, int s, int t, int m, int i) { return ValueOf(GetLyric(p, s, t, m, i), &CQuelmoLyric::m_nTextSize); }
// Hands out the lyric's own pointer and not a copy, so it is only good while the lyric keeps that
// text block.
LPSTR CQuelmoDoc::GetLyricText(int p, int s, int t, int m, int i) { return ValueOf(GetLyric(p, s, t, m, i), &CQuelmoLyric::m_pText); }

BOOL CQuelmoDoc::SetLyricHyphenOffset(int p, int s, int t, int m, int i, SHORT n) { return LYRIC_EDIT.Field(&CQuelmoLyric::m_nHyphenOffset, n); }

BOOL CQuelmoDoc::SetLyricPosition(int p, int s, int t, int m, int i, int x, int y)
{
    // Both coordinates must match to count as unchanged; if y alone differs, the pair is written
    // in one edit.
    return LYRIC_EDIT.Apply([&](CQuelmoLyric& e) { return e.m_nPosX == x && e.m_nPosY == y; },
                            [&](CQuelmoLyric& e) {
                                e.m_nPosX = x;
                                e.m_nPosY = y;
                            });
}

BOOL CQuelmoDoc::SetLyricLineIndex(int p, int s, int t, int m, int i, WORD n) { return LYRIC_EDIT.Field(&CQuelmoLyric::m_nLineIndex, n); }

BOOL CQuelmoDoc::SetLyricDataSize(int p, int s, int t, int m, int i, int n)
{
    // As with symbol refs, a negative size is refused before the edit exists, and an equal size
    // counts as unchanged.
    return n >= 0 && LYRIC_EDIT.Apply([&](CQuelmoLyric& e) { return e.m_arData.GetSize() == n; },
                                      [&](CQuelmoLyric& e) { ResizeBytes(e.m_arData, n); });
}

BOOL CQuelmoDoc::ResetLyricData(int p, int s, int t, int m, int i, int n)
{
    // Runs the reset even when the data already has n bytes, because no comparison is made.
    return n >= 0 && LYRIC_EDIT.ChangeList([&](CQuelmoLyric& e) {
        ResetBytes(e.m_arData, n);
        return true;
    });
}

BOOL CQuelmoDoc::SetLyricDataByte(int p, int s, int t, int m, int i, int nIndex, BYTE b)
{
    return LYRIC_EDIT.Apply([&](CQuelmoLyric& e) { return ByteAt(e.m_arData, nIndex) == b; },
                            [&](CQuelmoLyric& e) {
                                // An index outside the data stores nothing. Unlike SetSymbolRef,
                                // the callback returns no value here, so Apply is not told of it.
                                if (nIndex >= 0 && nIndex < e.m_arData.GetSize())
                                    e.m_arData.SetAt(nIndex, b);
                            });
}

BOOL CQuelmoDoc::SetLyricTextSize(int p, int s, int t, int m, int i, int n)
{
    return LYRIC_EDIT.BlockSize(&CQuelmoLyric::SetTextSize, n);
}
BOOL CQuelmoDoc::SetLyricText(int p, int s, int t, int m, int i, LPCSTR psz)
{
    return LYRIC_EDIT.BlockText(&CQuelmoLyric::m_pText, &CQuelmoLyric::m_nTextSize, psz);
}
BOOL CQuelmoDoc::RemoveLyricDataByte(int p, int s, int t, int m, int i, int nIndex)
{
    // RemoveByte answers false for an index outside the data, and that answer becomes the
    // callback's.
    return LYRIC_EDIT.ChangeList([&](CQuelmoLyric& e) { return RemoveByte(e.m_arData, nIndex); });
}

BOOL CQuelmoDoc::AppendLyricDataByte(int p, int s, int t, int m, int i, BYTE b)
{
    return LYRIC_EDIT.ChangeList([&](CQuelmoLyric& e) {
        e.m_arData.Add(b);
        return true;
    });
}

#undef MEASURE_EDIT
#undef SYMBOL_EDIT
#undef LYRIC_EDIT
