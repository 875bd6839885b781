// The part attribute table, the score-part getters, the percussion map and
// program names.
#include <cstring>

#include "plat/archive.h"
#include "plat/msgbox.h"
#include "score/quelmo_buffer.h"
#include "score/quelmo_doc_protocol.h"
#include "score/quelmo_stream.h"

using namespace quelmo;

IMPLEMENT_SERIAL(CQuelmoPartAttrib, CObject, kSerialSchema)

// ---------------------------------------------------------------------------
// CQuelmoPartAttrib

CQuelmoPartAttrib::CQuelmoPartAttrib() = default;

CQuelmoPartAttrib::~CQuelmoPartAttrib()
{
    // The name is the one part of an entry held in a separate heap block; the entries themselves
    // are members of the table.
    for (Entry& e : m_entries)
        FreeHeapBlock(e.pszName, e.nNameSize);
}

CQuelmoPartAttrib::Entry* CQuelmoPartAttrib::Find(int nEntry)
{
    return nEntry >= 0 && nEntry < kEntries ? &m_entries[nEntry] : nullptr;
}

const CQuelmoPartAttrib::Entry* CQuelmoPartAttrib::GetEntry(int nEntry) const
{
    return nEntry >= 0 && nEntry < kEntries ? &m_entries[nEntry] : nullptr;
}

// Puts a copy of at most nMax characters of the text into the entry, while null text just drops
// the name. The length test and the new block come before the old name is freed, so when either of
// them throws, the entry still has its old name.
void CQuelmoPartAttrib::ReplaceName(Entry& e, LPCSTR pszText, size_t nMax)
{
    if (!pszText) {
        FreeHeapBlock(e.pszName, e.nNameSize);
        return;
    }
    // The search for the end stops at nMax, so text without a terminator is not read beyond the
    // size the caller gives.
    const size_t n = strnlen(pszText, nMax);
    if (n > size_t(kMaxBufferSize))
        AfxThrowMemoryException();
    LPSTR pNew = nullptr;
    int nNew = 0;
    // The text may be the entry's own name: copy before the old one goes.
    SetHeapBlock(pNew, nNew, int(n));
    if (n > 0)
        std::memcpy(pNew, pszText, n);
    FreeHeapBlock(e.pszName, e.nNameSize);
    // If no block was made, as can happen for empty text, a single zero byte takes its place, so
    // that an empty name is still a valid string and not a null pointer.
    e.pszName = pNew ? pNew : new char[1]{};
    e.nNameSize = nNew;
}

namespace {

// Getters answer 0 and setters FALSE outside the table.
template <class F>
auto GetOf(const CQuelmoPartAttrib::Entry* e, F CQuelmoPartAttrib::Entry::*m) -> F
{
    // Outside the table the result is a zero of the field's type, so a caller can't tell a missing
    // entry from a stored 0.
    return e ? e->*m : F();
}

template <class F, class V>
BOOL SetOf(CQuelmoPartAttrib::Entry* e, F CQuelmoPartAttrib::Entry::*m, V v)
{
    if (!e)
        return FALSE;
    // The value is converted to the field's own type and written without comparing; TRUE means
    // that the entry exists, not that its value changed.
    e->*m = F(v);
    return TRUE;
}

// One value of a small array of the entry; FALSE outside it too.
template <size_t N>
BOOL SetIn(CQuelmoPartAttrib::Entry* e, BYTE (CQuelmoPartAttrib::Entry::*m)[N], int i, BYTE v)
{
    // N is deduced from the array member, so the limit follows the declaration in Entry and needs
    // no change here if the array is resized.
    if (!e || i < 0 || i >= int(N))
        return FALSE;
    (e->*m)[i] = v;
    return TRUE;
}

} // namespace

int CQuelmoPartAttrib::IsEntryUsed(int n) const { return GetOf(GetEntry(n), &Entry::nUsed); }
BOOL CQuelmoPartAttrib::SetEntryUsed(int n, int v) { return SetOf(Find(n), &Entry::nUsed, v); }
// Part 0 and an entry outside the table both give 0; check the entry number where the difference
// matters.
int CQuelmoPartAttrib::GetPartIndex(int n) const { return GetOf(GetEntry(n), &Entry::nPartIndex); }
BOOL CQuelmoPartAttrib::SetPartIndex(int n, int v) { return SetOf(Find(n), &Entry::nPartIndex, v); }
BOOL CQuelmoPartAttrib::SetFlag(int n, BYTE v) { return SetOf(Find(n), &Entry::byFlag, v); }
BOOL CQuelmoPartAttrib::IsAudible(int n) const { return GetOf(GetEntry(n), &Entry::bAudible); }
BOOL CQuelmoPartAttrib::SetAudible(int n, BOOL v) { return SetOf(Find(n), &Entry::bAudible, v); }
BYTE CQuelmoPartAttrib::GetProgram(int n) const { return GetOf(GetEntry(n), &Entry::byProgram); }
BOOL CQuelmoPartAttrib::SetProgram(int n, BYTE v) { return SetOf(Find(n), &Entry::byProgram, v); }
BOOL CQuelmoPartAttrib::SetStaffKind(int n, BYTE v) { return SetOf(Find(n), &Entry::byStaffKind, v); }
BOOL CQuelmoPartAttrib::SetTranspose(int n, int8_t v) { return SetOf(Find(n), &Entry::chTranspose, v); }
BOOL CQuelmoPartAttrib::SetLyricLineCount(int n, WORD v) { return SetOf(Find(n), &Entry::nLyricLineCount, v); }
BYTE CQuelmoPartAttrib::GetVolume(int n) const { return GetOf(GetEntry(n), &Entry::byVolume); }
BOOL CQuelmoPartAttrib::SetVolume(int n, BYTE v) { return SetOf(Find(n), &Entry::byVolume, v); }
BOOL CQuelmoPartAttrib::SetGateTime(int n, BYTE v) { return SetOf(Find(n), &Entry::byGateTime, v); }

BOOL CQuelmoPartAttrib::SetRhythmNote(int n, int i, BYTE v) { return SetIn(Find(n), &Entry::byRhythmNote, i, v); }
BOOL CQuelmoPartAttrib::SetClef(int n, int nStaff, BYTE v) { return SetIn(Find(n), &Entry::byClef, nStaff, v); }
BOOL CQuelmoPartAttrib::SetClefPosition(int n, int nStaff, BYTE v) { return SetIn(Find(n), &Entry::byClefPosition, nStaff, v); }

BOOL CQuelmoPartAttrib::SetName(int n, LPCSTR pszName)
{
    Entry* e = Find(n);
    // ReplaceName would take null as a request to drop the name, so null is refused here. To blank
    // a name, pass an empty string.
    if (!e || !pszName)
        return FALSE;
    try {
        ReplaceName(*e, pszName, size_t(kMaxBufferSize));
    } catch (const CMemoryException&) {
        // Text that is too long also ends up here, because ReplaceName throws the same exception
        // for it as for a failed allocation.
        AfxMessageBox(MsgNoMemory(), MB_SYSTEMMODAL);
        return FALSE;
    }
    return TRUE;
}

// Stores or loads the entries one after another with no tags or count, so the order and width of
// the fields are the file format. Moving, adding or dropping one here makes existing files
// unreadable. Loading overwrites the table in place, so an exception halfway leaves the earlier
// entries already replaced.
void CQuelmoPartAttrib::Serialize(CArchive& ar)
{
    for (Entry& e : m_entries) {
        SerializeShort(ar, e.nUsed);
        SerializeShort(ar, e.nPartIndex);
        SerializeByte(ar, e.byFlag);
        if (ar.IsStoring())
            ar << e.bAudible;
        else
            ar >> e.bAudible;
        SerializeByte(ar, e.byProgram);
        for (BYTE& b : e.byRhythmNote)
            SerializeByte(ar, b);
        SerializeByte(ar, e.byStaffKind);
        SerializeByte(ar, e.byClef[0]);
        SerializeByte(ar, e.byClef[1]);
        SerializeByte(ar, e.byClefPosition[0]);
        SerializeByte(ar, e.byClefPosition[1]);
        SerializeByte(ar, e.chTranspose);
        SerializeShort(ar, e.nLyricLineCount);
        SerializeByte(ar, e.byVolume);
        SerializeByte(ar, e.byGateTime);
        if (ar.IsStoring()) {
            // The length is stored as a SHORT. A size of 32768 would turn into -32768, which the
            // loading branch refuses, so storing stops with an error instead.
            if (e.nNameSize > 0x7FFF)
                ThrowStoreError();
            ar << SHORT(e.nNameSize);
            if (e.nNameSize > 0)
                ar.Write(e.pszName, UINT(e.nNameSize));
        } else {
            SHORT nLength;
            ar >> nLength;
            // The length is checked against what is left in the archive before the old name is
            // freed or a block allocated, so a damaged length can't ask for memory that the file
            // could never fill.
            if (nLength < 0 || ULONGLONG(nLength) > ar.GetBytesRemaining())
                ThrowEndOfFile();
            // The old name goes even when the length is 0, so that an entry loaded without a name
            // does not keep the one it had.
            FreeHeapBlock(e.pszName, e.nNameSize);
            if (nLength > 0) {
                SetHeapBlock(e.pszName, e.nNameSize, nLength);
                ar.Read(e.pszName, UINT(nLength));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Score parts: part n of system 0 of page 0

SHORT CQuelmoDoc::GetScorePartAttribIndex(int n) { return GetPartAttribIndex(0, 0, n); }
BOOL CQuelmoDoc::GetScorePartFlag0(int n) { return GetPartFlag0(0, 0, n); }
BOOL CQuelmoDoc::IsScorePartAudible(int n) { return IsPartAudible(0, 0, n); }
BYTE CQuelmoDoc::GetScorePartChannel(int n) { return GetPartChannel(0, 0, n); }
BYTE CQuelmoDoc::GetScorePartProgram(int n) { return GetPartProgram(0, 0, n); }
BYTE CQuelmoDoc::GetScorePartRhythmNote(int n, int i) { return GetPartRhythmNote(0, 0, n, i); }
int8_t CQuelmoDoc::GetScorePartTranspose(int n) { return GetPartTranspose(0, 0, n); }
BYTE CQuelmoDoc::GetScorePartStaffKind(int n) { return GetPartStaffKind(0, 0, n); }
WORD CQuelmoDoc::GetScorePartLyricLineCount(int n) { return GetPartLyricLineCount(0, 0, n); }
BYTE CQuelmoDoc::GetScorePartVolume(int n) { return GetPartVolume(0, 0, n); }
BYTE CQuelmoDoc::GetScorePartGateTime(int n) { return GetPartGateTime(0, 0, n); }

// Both output pointers are optional. The return value is the clef position, not the clef, which is
// available only through pClef.
BYTE CQuelmoDoc::GetScorePartClef(int n, int nStaff, BYTE* pClef, BYTE* pPosition)
{
    const BYTE byClef = GetPartClef(0, 0, n, nStaff);
    const BYTE byPosition = GetPartClefPosition(0, 0, n, nStaff);
    if (pClef)
        *pClef = byClef;
    if (pPosition)
        *pPosition = byPosition;
    return byPosition;
}

// Copies each score part into the table entry that its attribute index names. Entries that no part
// names are left as they were, so a reused table keeps old data there. If two parts share an
// index, the later one overwrites the earlier. On FALSE, the parts handled before the failure stay
// filled in.
BOOL CQuelmoDoc::FillPartAttrib(CQuelmoPartAttrib* pTable)
{
    if (!pTable)
        return FALSE;
    const int nParts = GetPartCount(0, 0);
    try {
        for (int i = 0; i < nParts; ++i) {
            // As a WORD a negative index becomes large, -1 turning into 65535, so the single
            // comparison below covers both ends of the table.
            const WORD nEntry = WORD(GetScorePartAttribIndex(i));
            if (nEntry >= CQuelmoPartAttrib::kEntries)
                return FALSE;
            CQuelmoPartAttrib::Entry& e = pTable->m_entries[nEntry];
            e.nUsed = 1;
            e.nPartIndex = i;
            e.bAudible = IsScorePartAudible(i);
            e.byFlag = GetScorePartFlag0(i) ? 1 : 0;
            e.byProgram = GetScorePartProgram(i);
            for (int j = 0; j < 3; ++j)
                e.byRhythmNote[j] = GetScorePartRhythmNote(i, j);
            e.byStaffKind = GetScorePartStaffKind(i);
            for (int nStaff = 0; nStaff < 2; ++nStaff)
                GetScorePartClef(i, nStaff, &e.byClef[nStaff], &e.byClefPosition[nStaff]);
            e.chTranspose = GetScorePartTranspose(i);
            e.nLyricLineCount = GetScorePartLyricLineCount(i);
            e.byVolume = GetScorePartVolume(i);
            e.byGateTime = GetScorePartGateTime(i);
            // A name block read from a file need not be terminated.
            const int nSize = GetPartNameTextSize(0, 0, i, 0);
            // The block's size limits the copy, and a size of zero or less becomes 0 instead of a
            // huge size_t.
            pTable->ReplaceName(e, GetPartNameText(0, 0, i, 0), size_t(nSize > 0 ? nSize : 0));
        }
    } catch (const CMemoryException&) {
        // The numeric fields of the current entry are already written by now; only its name and
        // the remaining parts are not done.
        ShowMessageBox(MsgNoMemory(), MB_SYSTEMMODAL, 0);
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Percussion map of rhythm staves

namespace {

constexpr int kDrumStaffKind = 3;
constexpr WORD kDrumWildcard = 0x8000;

// Compares in 16 bits, with the wildcard counting on either side. A wanted 65535 matches a stored
// -1, as both are 0xFFFF, and a wanted -32768 acts as the wildcard because its low 16 bits are
// 0x8000.
bool DrumFieldMatches(int nWanted, int nStored)
{
    const WORD w = WORD(nWanted);
    const WORD s = WORD(nStored);
    return w == kDrumWildcard || s == kDrumWildcard || SHORT(w) == SHORT(s);
}

} // namespace

void CQuelmoDoc::ClearDrumMap(int nStaffKind)
{
    if (nStaffKind == kDrumStaffKind)
        m_arDrumMap.RemoveAll();
}

// Staff kinds without a map give -1, which differs from the 0 of an empty map and also keeps the
// loop in FindDrumMapEntry from running.
int CQuelmoDoc::GetDrumMapCount(int nStaffKind) { return nStaffKind == kDrumStaffKind ? m_arDrumMap.GetSize() : -1; }

int CQuelmoDoc::AddDrumMapEntry(int nStaffKind, const tagDRUMMAP_ENTRY* pEntry)
{
    if (nStaffKind != kDrumStaffKind || !pEntry)
        return -1;
    try {
        return m_arDrumMap.Add(pEntry, int(sizeof *pEntry));
    } catch (const CMemoryException&) {
        // Running out of memory gives the same -1 as a wrong staff kind or a null entry, with no
        // message box.
        return -1;
    }
}

int CQuelmoDoc::SetDrumMapEntry(int nStaffKind, int nIndex, const tagDRUMMAP_ENTRY* pEntry)
{
    tagDRUMMAP_ENTRY* p = GetDrumMapEntry(nStaffKind, nIndex);
    if (!p || !pEntry)
        return -1;
    // The source may be a pointer obtained from GetDrumMapEntry, even for this same entry, so the
    // copy has to allow overlapping memory.
    std::memmove(p, pEntry, sizeof *p);
    return nIndex;
}

tagDRUMMAP_ENTRY* CQuelmoDoc::GetDrumMapEntry(int nStaffKind, int nIndex)
{
    if (nStaffKind != kDrumStaffKind || nIndex < 0 || nIndex >= m_arDrumMap.GetSize())
        return nullptr;
    // The pool keeps the 16-byte entries at multiples of 16 of an allocated
    // block, so they are aligned for the record.
    return static_cast<tagDRUMMAP_ENTRY*>(m_arDrumMap.GetAt(nIndex));
}

// All four fields must match, and the lowest index wins. Since stored wildcards match too, a
// general entry placed before a specific one hides it, so the order of adding matters.
int CQuelmoDoc::FindDrumMapEntry(int nStaffKind, int nStep, int nHead, int nVariant, int nKey)
{
    const int n = GetDrumMapCount(nStaffKind);
    for (int i = 0; i < n; ++i) {
        const tagDRUMMAP_ENTRY* e = GetDrumMapEntry(nStaffKind, i);
        if (DrumFieldMatches(nStep, e->nStep) && DrumFieldMatches(nHead, e->nHead) &&
            DrumFieldMatches(nVariant, e->nVariant) && DrumFieldMatches(nKey, e->nKey))
            return i;
    }
    return -1;
}

void CQuelmoDoc::BuildDefaultDrumMap(int nStaffKind, int nStyle)
{
    if (nStaffKind != kDrumStaffKind)
        return;
    static constexpr tagDRUMMAP_ENTRY kSnare[] = {{10, 4, 4, 52}};
    static constexpr tagDRUMMAP_ENTRY kKit[] = {
        {10, 3, 4, 52}, {10, 5, 4, 50}, {9, 3, 20, 43}, {9, 3, 12, 47}, {7, 2, 0, 49}, {6, 2, 0, 46},
        {5, 5, 4, 38},  {5, 2, 0, 39},  {3, 2, 0, 44},  {1, 2, 1, 37},  {-1, 3, 5, 45},
    };
    // The old map is cleared before the style is looked at, so style 1 ends with an empty map.
    // Styles 2 and 3 then get the single snare entry, and any other number gets the eleven entries
    // of the kit.
    ClearDrumMap(nStaffKind);
    if (nStyle == 1)
        return;
    if (nStyle == 2 || nStyle == 3) {
        for (const tagDRUMMAP_ENTRY& e : kSnare)
            AddDrumMapEntry(nStaffKind, &e);
        return;
    }
    for (const tagDRUMMAP_ENTRY& e : kKit)
        AddDrumMapEntry(nStaffKind, &e);
}

BOOL CQuelmoDoc::GetProgramName(int nProgram, CString& strName)
{
    // The number is used as given, with no offset and no range check: 0 gives "Program 0".
    strName.Format("Program %d", nProgram);
    return TRUE;
}
