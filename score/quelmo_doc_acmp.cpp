// Accompaniment marks of measures, the header's application-data blocks and
// their fonts, and the comparisons of score positions. Accompaniment marks
// ask CanModify with their measure's path, application data with the
// header's; both raise only the modified flag.
#include <algorithm>
#include <cstring>

#include "score/quelmo_doc_protocol.h"
#include "score/quelmo_header.h"
#include "score/quelmo_measure.h"

using namespace quelmo;

namespace {

// Setters that write without comparing and never reach playback.
constexpr SetterRule kModifiedUncompared{false, false};

// Page, system, then measure; the part does not count.
int ComparePos(const int* a, const int* b)
{
    // The list holds the path indexes that decide the order, leaving out index 2. The first
    // difference settles it: {0, 1, 4, 2} comes before {0, 2, 0, 0} because the systems differ,
    // and the measures are not looked at.
    for (int level : {0, 1, 3})
        if (a[level] != b[level])
            return a[level] < b[level] ? -1 : 1;
    // Zero means the same page, system and measure, not the same path: {0, 1, 0, 5} and {0, 1, 2,
    // 5} compare equal.
    return 0;
}

// All four numbers go over, including the part that ComparePos skips, so both pointers must refer
// to four ints.
void CopyPos(int* pOut, const int* pIn) { std::copy(pIn, pIn + 4, pOut); }

// A null path gives a null mark, so the getters and setters below pass their path on without
// testing it first.
CQuelmoAcmp* AcmpAt(CQuelmoDoc& doc, const int* pPath, int nIndex)
{
    return pPath ? doc.GetAcmp(pPath[0], pPath[1], pPath[2], pPath[3], nIndex) : nullptr;
}

ElementPath MeasurePath(const int* pPath)
{
    return pPath ? ElementPath{pPath[0], pPath[1], pPath[2], pPath[3]} : ElementPath{};
}

} // namespace

// The path argument is expanded twice, once to find the mark and once to name its measure, so pass
// an expression without side effects.
#define ACMP_EDIT(path, i) Edit(*this, AcmpAt(*this, path, i), MeasurePath(path), kModifiedOnly)
// Picks up nIndex from the calling method by name, so it works only where that variable is the
// index of the block.
#define APPDATA_EDIT(rule) Edit(*this, GetAppData(nIndex), {}, rule)
#define HEADER_EDIT Edit(*this, m_pHeader.get(), {}, kModifiedOnly)

// ---------------------------------------------------------------------------
// Positions

int CQuelmoDoc::GetPartSpan(const int* a, const int* b) { return CalcPartSpan(a[2], b[2]); }
int CQuelmoDoc::GetSystemSpan(const int* a, const int* b) { return CalcSystemSpan(a[0], a[1], b[0], b[1]); }

// On a tie this copies a while GetLaterPos copies b. With a = {0, 1, 2, 5} and b = {0, 1, 0, 5}
// the two calls give a and b, so both ends survive although their parts were not compared.
void CQuelmoDoc::GetEarlierPos(int* pOut, const int* a, const int* b)
{
    CopyPos(pOut, ComparePos(b, a) < 0 ? b : a);
}

void CQuelmoDoc::GetLaterPos(int* pOut, const int* a, const int* b)
{
    CopyPos(pOut, ComparePos(a, b) > 0 ? a : b);
}

// Parts need limits of their own because the position order ignores them: of {0, 0, 3, 1} and {0,
// 0, 1, 4} the earlier position has part 3, yet the lowest part is 1.
int CQuelmoDoc::GetMinPart(const int* a, const int* b) { return std::min(a[2], b[2]); }
int CQuelmoDoc::GetMaxPart(const int* a, const int* b) { return std::max(a[2], b[2]); }

int CQuelmoDoc::GetMeasureSpan(const int* a, const int* b)
{
    return CalcMeasureSpan(a[0], a[1], a[3], b[0], b[1], b[3]);
}

// ---------------------------------------------------------------------------
// Accompaniment marks and application data

CQuelmoAcmp* CQuelmoDoc::GetAcmp(int p, int s, int t, int m, int nIndex)
{
    return ChildOf(GetMeasure(p, s, t, m), &CQuelmoMeasure::m_arAcmp, nIndex);
}

CQuelmoAppData* CQuelmoDoc::GetAppData(int nIndex) { return ChildOf(m_pHeader.get(), &CQuelmoHeader::m_arAppData, nIndex); }

// Points at the font inside the header, not at a copy, so it must not be used after that header is
// gone. The header has to exist, as it is dereferenced without a test.
const LOGFONT* CQuelmoDoc::GetAcmpLogFont() { return &m_pHeader->m_lfAcmp; }
COLORREF CQuelmoDoc::GetAcmpFontColor() { return m_pHeader->m_crAcmp; }
const LOGFONT* CQuelmoDoc::GetInstrumentMarkLogFont() { return &m_pHeader->m_lfInstrumentMark; }
COLORREF CQuelmoDoc::GetInstrumentMarkFontColor() { return m_pHeader->m_crInstrumentMark; }
int CQuelmoDoc::GetAppDataCount() { return CountOf(m_pHeader.get(), &CQuelmoHeader::m_arAppData); }

BOOL CQuelmoDoc::InsertAppData(int nIndex, LPCSTR pszName)
{
    // The lambda turns the new block's pointer into a success value: null means that nothing was
    // inserted.
    return HEADER_EDIT.ChangeList([&](CQuelmoHeader& h) { return h.InsertAppData(nIndex, pszName) != nullptr; });
}

BOOL CQuelmoDoc::DeleteAppData(int nIndex) { return HEADER_EDIT.Delete(&CQuelmoHeader::DeleteAppData, nIndex); }

BOOL CQuelmoDoc::DeleteAllAppData()
{
    return HEADER_EDIT.DeleteAll(&CQuelmoHeader::m_arAppData, &CQuelmoHeader::DeleteAllAppData);
}

BOOL CQuelmoDoc::InsertAcmp(int p, int s, int t, int m, int nIndex)
{
    // Inserting and deleting edit the measure that owns the list, whereas the setters below edit
    // the mark itself; both name the same measure path.
    return Edit(*this, GetMeasure(p, s, t, m), {p, s, t, m}, kModifiedOnly).Insert(&CQuelmoMeasure::InsertAcmp, nIndex);
}

BOOL CQuelmoDoc::DeleteAcmp(int p, int s, int t, int m, int nIndex)
{
    return Edit(*this, GetMeasure(p, s, t, m), {p, s, t, m}, kModifiedOnly).Delete(&CQuelmoMeasure::DeleteAcmp, nIndex);
}

BOOL CQuelmoDoc::DeleteAllAcmp(int p, int s, int t, int m)
{
    return Edit(*this, GetMeasure(p, s, t, m), {p, s, t, m}, kModifiedOnly)
        .DeleteAll(&CQuelmoMeasure::m_arAcmp, &CQuelmoMeasure::DeleteAllAcmp);
}

int CQuelmoDoc::GetAcmpCount(int p, int s, int t, int m) { return CountOf(GetMeasure(p, s, t, m), &CQuelmoMeasure::m_arAcmp); }

POINT* CQuelmoDoc::GetAcmpPosition(POINT* pPoint, const int* pPath, int nIndex)
{
    const CQuelmoAcmp* p = AcmpAt(*this, pPath, nIndex);
    // A missing mark gives (0, 0), which a mark at the origin gives too. A null pPoint is allowed
    // and comes back as null.
    if (pPoint)
        *pPoint = p ? POINT{p->m_nPosX, p->m_nPosY} : POINT{0, 0};
    return pPoint;
}

SHORT CQuelmoDoc::GetAcmpStyle(const int* pPath, int i) { return ValueOf(AcmpAt(*this, pPath, i), &CQuelmoAcmp::m_nStyle); }
SHORT CQuelmoDoc::GetAcmpVariation(const int* pPath, int i) { return ValueOf(AcmpAt(*this, pPath, i), &CQuelmoAcmp::m_nVariation); }
SHORT CQuelmoDoc::GetAcmpChordType(const int* pPath, int i) { return ValueOf(AcmpAt(*this, pPath, i), &CQuelmoAcmp::m_nChordType); }
SHORT CQuelmoDoc::GetAcmpRootStep(const int* pPath, int i) { return ValueOf(AcmpAt(*this, pPath, i), &CQuelmoAcmp::m_nRootStep); }

SHORT CQuelmoDoc::GetAcmpRootAccidental(const int* pPath, int i)
{
    return ValueOf(AcmpAt(*this, pPath, i), &CQuelmoAcmp::m_nRootAccidental);
}

// Zero stands both for a missing mark and for a mark without data.
int CQuelmoDoc::GetAcmpDataSize(const int* pPath, int nIndex)
{
    const CQuelmoAcmp* p = AcmpAt(*this, pPath, nIndex);
    return p ? p->m_arData.GetSize() : 0;
}

BYTE CQuelmoDoc::GetAcmpDataByte(const int* pPath, int nIndex, int i)
{
    const CQuelmoAcmp* p = AcmpAt(*this, pPath, nIndex);
    return p ? ByteAt(p->m_arData, i) : 0;
}

BOOL CQuelmoDoc::SetAcmpPosition(const int* pPath, int nIndex, int x, int y)
{
    // The first lambda tells whether the mark already stands at x and y, the second does the
    // write. Both coordinates count as one value, so a change of either one is a single edit.
    return ACMP_EDIT(pPath, nIndex)
        .Apply([&](CQuelmoAcmp& e) { return e.m_nPosX == x && e.m_nPosY == y; },
               [&](CQuelmoAcmp& e) {
                   e.m_nPosX = x;
                   e.m_nPosY = y;
               });
}

BOOL CQuelmoDoc::SetAcmpStyle(const int* pPath, int i, SHORT n) { return ACMP_EDIT(pPath, i).Field(&CQuelmoAcmp::m_nStyle, n); }
BOOL CQuelmoDoc::SetAcmpVariation(const int* pPath, int i, SHORT n) { return ACMP_EDIT(pPath, i).Field(&CQuelmoAcmp::m_nVariation, n); }
BOOL CQuelmoDoc::SetAcmpChordType(const int* pPath, int i, SHORT n) { return ACMP_EDIT(pPath, i).Field(&CQuelmoAcmp::m_nChordType, n); }
BOOL CQuelmoDoc::SetAcmpRootStep(const int* pPath, int i, SHORT n) { return ACMP_EDIT(pPath, i).Field(&CQuelmoAcmp::m_nRootStep, n); }

BOOL CQuelmoDoc::SetAcmpRootAccidental(const int* pPath, int i, SHORT n)
{
    return ACMP_EDIT(pPath, i).Field(&CQuelmoAcmp::m_nRootAccidental, n);
}

BOOL CQuelmoDoc::SetAcmpDataSize(const int* pPath, int nIndex, int nCount)
{
    if (nCount < 0)
        return FALSE;
    // Only the size is compared, so asking for the present size counts as no change, whatever the
    // bytes hold.
    return ACMP_EDIT(pPath, nIndex)
        .Apply([&](CQuelmoAcmp& e) { return e.m_arData.GetSize() == nCount; },
               [&](CQuelmoAcmp& e) { ResizeBytes(e.m_arData, nCount); });
}

BOOL CQuelmoDoc::ResetAcmpData(const int* pPath, int nIndex, int nCount)
{
    if (nCount < 0)
        return FALSE;
    // Unlike SetAcmpDataSize this does not compare sizes: the lambda answers TRUE even when the
    // count stays the same, because the bytes are reset as well.
    return ACMP_EDIT(pPath, nIndex).ChangeList([&](CQuelmoAcmp& e) {
        ResetBytes(e.m_arData, nCount);
        return TRUE;
    });
}

BOOL CQuelmoDoc::SetAcmpDataByte(const int* pPath, int nIndex, int i, BYTE byValue)
{
    return ACMP_EDIT(pPath, nIndex)
        .Apply([&](CQuelmoAcmp& e) { return ByteAt(e.m_arData, i) == byValue; },
               [&](CQuelmoAcmp& e) {
                   // The write tests the range itself, so an index outside the data leaves the
                   // bytes as they are and the array does not grow.
                   if (i >= 0 && i < e.m_arData.GetSize())
                       e.m_arData[i] = byValue;
               });
}

BOOL CQuelmoDoc::RemoveAcmpDataByte(const int* pPath, int nIndex, int i)
{
    return ACMP_EDIT(pPath, nIndex).ChangeList([&](CQuelmoAcmp& e) {
        // The range can be tested only here, once the mark has been found; FALSE reports that
        // nothing was removed.
        if (i < 0 || i >= e.m_arData.GetSize())
            return FALSE;
        // Later bytes move down by one: removing index 1 from 7, 8, 9 leaves 7, 9. A caller
        // removing several should go from the highest index to the lowest.
        e.m_arData.RemoveAt(i);
        return TRUE;
    });
}

BOOL CQuelmoDoc::AddAcmpDataByte(const int* pPath, int nIndex, BYTE byValue)
{
    return ACMP_EDIT(pPath, nIndex).ChangeList([&](CQuelmoAcmp& e) {
        e.m_arData.Add(byValue);
        return TRUE;
    });
}

LPCSTR CQuelmoDoc::GetAppDataName(int nIndex)
{
    const CQuelmoAppData* p = GetAppData(nIndex);
    // The text belongs to the block, so a caller who needs it beyond the next change of the block
    // should copy it.
    return p ? p->m_szName : nullptr;
}

SHORT CQuelmoDoc::GetAppDataWord(int nIndex) { return ValueOf(GetAppData(nIndex), &CQuelmoAppData::m_nWord); }
int CQuelmoDoc::GetAppDataSize(int nIndex) { return ValueOf(GetAppData(nIndex), &CQuelmoAppData::m_nDataSize); }

LPBYTE CQuelmoDoc::GetAppDataAddress(int nIndex, int nOffset)
{
    const CQuelmoAppData* p = GetAppData(nIndex);
    // The sign is tested before the cast, since an offset of -1 would become 4294967295 as a
    // DWORD.
    return p && nOffset >= 0 ? p->GetData(DWORD(nOffset)) : nullptr;
}

BOOL CQuelmoDoc::SetAppDataName(int nIndex, LPCSTR pszName)
{
    if (!pszName)
        return FALSE;
    return APPDATA_EDIT(kModifiedUncompared).ChangeList([&](CQuelmoAppData& e) {
        e.SetName(pszName);
        return TRUE;
    });
}

BOOL CQuelmoDoc::SetAppDataWord(int nIndex, SHORT nValue)
{
    return APPDATA_EDIT(kModifiedOnly).Field(&CQuelmoAppData::m_nWord, nValue);
}

BOOL CQuelmoDoc::SetAppDataSize(int nIndex, int nSize)
{
    return APPDATA_EDIT(kModifiedUncompared).BlockSize(&CQuelmoAppData::SetDataSize, nSize);
}

BOOL CQuelmoDoc::WriteAppData(int nIndex, const void* pSource, int nCount, int nOffset)
{
    // A negative offset or count would reach before the block or copy far
    // past both ends; no source has nothing to copy from.
    if (nOffset < 0 || nCount < 0 || (!pSource && nCount > 0))
        return FALSE;
    // Both casts rely on the test above having ruled out negative numbers. A null source with a
    // count of 0 does get here, and the result of WriteData decides whether the edit counts as
    // done.
    return APPDATA_EDIT(kModifiedUncompared).ChangeList([&](CQuelmoAppData& e) {
        return e.WriteData(pSource, DWORD(nCount), DWORD(nOffset));
    });
}
