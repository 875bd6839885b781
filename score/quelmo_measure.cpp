/*
 * Holds the contents of one measure: its symbols, lyrics and other items, their owned buffers, and
 * the code that reads and writes them. A measure owns its items through lists, and its Serialize
 * writes its own settings and then lets the lists run through their elements in a fixed file
 * order. The version of the archive decides which fields and lists exist, and some symbol values
 * are converted for older files. Symbols carry a one-byte id in option byte 0, which the measure
 * uses to find a symbol or to pick an unused id.
 */
#include "score/quelmo_measure.h"

#include <algorithm>
#include <cstring>

#include "score/quelmo_list.h"
#include "score/quelmo_stream.h"
#include "score/quelmo_version.h"

using namespace quelmo;

IMPLEMENT_SERIAL(CQuelmoSymbol, CObject, kSerialSchema)
IMPLEMENT_SERIAL(CQuelmoLyric, CObject, kSerialSchema)
IMPLEMENT_SERIAL(CQuelmoAcmp, CObject, kSerialSchema)
IMPLEMENT_SERIAL(CQuelmoWave, CObject, kSerialSchema)
IMPLEMENT_SERIAL(CQuelmoAnnAlias, CObject, kSerialSchema)
IMPLEMENT_SERIAL(CQuelmoChordName, CObject, kSerialSchema)
IMPLEMENT_SERIAL(CQuelmoRehearsalMark, CObject, kSerialSchema)
IMPLEMENT_SERIAL(CQuelmoMeasure, CObject, kSerialSchema)

// ---------------------------------------------------------------------------
// CQuelmoSymbol

CQuelmoSymbol::CQuelmoSymbol() { Reset(); }

CQuelmoSymbol::~CQuelmoSymbol() = default;

// The constructor relies on this for all its start values, and Copy calls it first, so a new field
// has to be added here, in Copy and, if it belongs in the file, in Serialize.
void CQuelmoSymbol::Reset()
{
    m_nKind = 0;
    std::fill(std::begin(m_nPos), std::end(m_nPos), 0);
    m_arRefs.RemoveAll();
    std::fill(std::begin(m_byOption), std::end(m_byOption), BYTE(0));
    m_nTick[0] = m_nTick[1] = 0;
    m_crColor = 0;
    m_crMark = 0;
    m_arWork.RemoveAll();
    m_nWork1 = 0;
    m_nWork2 = 0;
}

void CQuelmoSymbol::Copy(const CQuelmoSymbol& src)
{
    // Without this test, Reset would empty the source before anything was copied from it.
    if (&src == this)
        return;
    Reset();
    m_nKind = src.m_nKind;
    std::copy(std::begin(src.m_nPos), std::end(src.m_nPos), m_nPos);
    m_arRefs.Copy(src.m_arRefs);
    std::copy(std::begin(src.m_byOption), std::end(src.m_byOption), m_byOption);
    m_nTick[0] = src.m_nTick[0];
    m_nTick[1] = src.m_nTick[1];
    m_crColor = src.m_crColor;
    m_crMark = src.m_crMark;
    // The work values and m_crMark are copied with the symbol although Serialize does not write
    // them.
    m_arWork.Copy(src.m_arWork);
    m_nWork1 = src.m_nWork1;
    m_nWork2 = src.m_nWork2;
}

POINT CQuelmoSymbol::GetPosition(int nIndex) const
{
    // A bad index gives the same result as a stored position of 0, 0, so callers who need to tell
    // them apart must check the index themselves.
    if (nIndex < 0 || nIndex > 3)
        return POINT{0, 0};
    // One LONG holds both coordinates, x in the low and y in the high 16 bits. The SHORT casts
    // bring back the sign: 0x000AFFFB gives x = -5 and y = 10.
    DWORD v = DWORD(m_nPos[nIndex]);
    return POINT{LONG(SHORT(LOWORD(v))), LONG(SHORT(HIWORD(v)))};
}

BOOL CQuelmoSymbol::SetPosition(int nIndex, int x, int y)
{
    if (nIndex < 0 || nIndex > 3)
        return FALSE;
    // The WORD casts stop the sign bits of a negative x from running into y. Each coordinate must
    // fit 16 signed bits: 40000 would come back as -25536.
    m_nPos[nIndex] = LONG(DWORD(WORD(x)) | (DWORD(WORD(y)) << 16));
    return TRUE;
}

BYTE CQuelmoSymbol::GetOption(int nIndex) const
{
    return nIndex >= 0 && nIndex < 16 ? m_byOption[nIndex] : 0;
}

WORD CQuelmoSymbol::GetTick(int nIndex) const { return nIndex >= 0 && nIndex < 2 ? m_nTick[nIndex] : 0; }

// An index past the references gives 0, the value that FindFreeSymbolId also uses for no id.
BYTE CQuelmoSymbol::GetLinkId(int nIndex) const
{
    return nIndex >= 0 && nIndex < m_arRefs.GetSize() ? m_arRefs.GetAt(nIndex) : 0;
}

namespace {

// Slurs and ties of files before 1.72 kept option byte 3 doubled.
BYTE DoubleSaturated(BYTE b)
{
    // The byte is a signed number and the result is held within -128 to 127. So 63 becomes 126, 64
    // becomes 127 and -65 becomes -128, where plain doubling would wrap and flip the sign.
    int v = int8_t(b);
    if (v < -64)
        return BYTE(int8_t(-128));
    if (v > 63)
        return 127;
    return BYTE(int8_t(v * 2));
}

// The shift keeps the sign and rounds down: 7 gives 3 and -3 gives -2. Values from -64 to 63 come
// back unchanged after doubling and halving, while 100 was stored as 127 and returns as 63.
BYTE HalveSigned(BYTE b) { return BYTE(int8_t(int8_t(b) >> 1)); }

// A counted run of values of which the first N are kept and the rest read
// past. The usual count of N reads as one block (the file is little-endian,
// like the host).
template <class T, size_t N>
void LoadKeptValues(CArchive& ar, T (&values)[N])
{
    // The count in the file rules how much is read. With N = 4, a count of 2 sets the first two
    // values and leaves the others as they were; a count of 6 keeps four and drops two.
    const int n = LoadValueCount(ar, int(N), sizeof(T));
    if (n == int(N)) {
        LoadBytes(ar, values, sizeof values);
        return;
    }
    for (int i = 0; i < n; ++i) {
        T v;
        // Values beyond N are read as well, so that the archive stands at the next field
        // afterwards.
        ar >> v;
        if (i < int(N))
            values[i] = v;
    }
}

} // namespace

void CQuelmoSymbol::Serialize(CArchive& ar)
{
    const double dVersion = ArchiveVersion(ar);
    // This is meaningful for storing only: on loading, m_nKind has not been read yet and still
    // holds the old value.
    const bool bOldSlur = dVersion < kVer172 && (m_nKind == kKindSlur || m_nKind == kKindTie);
    if (ar.IsStoring()) {
        ar << m_nKind;
        ar << SHORT(4);
        for (LONG v : m_nPos)
            ar << v;
        SerializeByteList(ar, m_arRefs);
        ar << SHORT(16);
        if (bOldSlur) {
            // The doubling is done on a copy, so storing for an older version leaves the symbol in
            // memory unchanged.
            BYTE by[16];
            std::copy(std::begin(m_byOption), std::end(m_byOption), by);
            by[3] = DoubleSaturated(by[3]);
            ar.Write(by, sizeof by);
        } else {
            ar.Write(m_byOption, sizeof m_byOption);
        }
        ar << SHORT(2) << m_nTick[0] << m_nTick[1];
        if (dVersion >= kVer172)
            ar << m_crColor;
        return;
    }

    ar >> m_nKind;
    // Counts of positions, options and ticks may differ from what this
    // system writes: the first ones are kept, the rest skipped.
    LoadKeptValues(ar, m_nPos);
    SerializeByteList(ar, m_arRefs);
    // The options follow the same rule as positions and ticks: a count of 20 keeps 16 and skips 4,
    // a count of 10 sets only the first ten.
    int n = LoadValueCount(ar, 16, 1);
    UINT nKeep = UINT(std::min(n, 16));
    LoadBytes(ar, m_byOption, nKeep);
    if (UINT(n) > nKeep)
        SkipBytes(ar, ULONGLONG(n) - nKeep);
    // The test is made again here because the kind is now the one from the file. It undoes the
    // doubling done on storing.
    if (dVersion < kVer172 && (m_nKind == kKindSlur || m_nKind == kKindTie))
        m_byOption[3] = HalveSigned(m_byOption[3]);
    LoadKeptValues(ar, m_nTick);
    if (dVersion >= kVer172)
        ar >> m_crColor;
}

// ---------------------------------------------------------------------------
// CQuelmoLyric

CQuelmoLyric::CQuelmoLyric()
    : m_nPosX(0), m_nPosY(0), m_nLineIndex(0), m_nTextSize(0), m_pText(nullptr), m_nHyphenOffset(0)
{
}

CQuelmoLyric::~CQuelmoLyric() { FreeHeapBlock(m_pText, m_nTextSize); }

BOOL CQuelmoLyric::SetTextSize(int nSize) { return SetHeapBlock(m_pText, m_nTextSize, nSize); }

// The position, line index, data bytes and text have the same layout in all versions. Only the
// hyphen offset at the end depends on the version, and a lyric from an older file keeps the value
// it had.
void CQuelmoLyric::Serialize(CArchive& ar)
{
    SerializeShort(ar, m_nPosX);
    SerializeShort(ar, m_nPosY);
    SerializeShort(ar, m_nLineIndex);
    SerializeByteList(ar, m_arData);
    SerializeHeapBuffer(ar, m_pText, m_nTextSize);
    if (ArchiveVersion(ar) >= kVer171)
        SerializeShort(ar, m_nHyphenOffset);
}

// ---------------------------------------------------------------------------
// Measure items

CQuelmoAcmp::CQuelmoAcmp()
    : m_nPosX(0), m_nPosY(0), m_nStyle(-1), m_nVariation(-1), m_nChordType(-1), m_nRootStep(-1),
      m_nRootAccidental(-1)
{
}

void CQuelmoAcmp::Serialize(CArchive& ar)
{
    SerializeShort(ar, m_nPosX);
    SerializeShort(ar, m_nPosY);
    SerializeShort(ar, m_nStyle);
    SerializeShort(ar, m_nVariation);
    SerializeShort(ar, m_nChordType);
    SerializeShort(ar, m_nRootStep);
    SerializeShort(ar, m_nRootAccidental);
    SerializeByteList(ar, m_arData);
}

CQuelmoWave::CQuelmoWave() : m_nId(0), m_rcIcon{}, m_nDataSize(0), m_pData(nullptr), m_hData(nullptr) {}

CQuelmoWave::~CQuelmoWave() { FreeGlobalBlock(m_hData, m_pData, m_nDataSize); }

BOOL CQuelmoWave::SetDataSize(int nSize) { return SetGlobalBlock(m_hData, m_pData, m_nDataSize, nSize); }

void CQuelmoWave::Serialize(CArchive& ar)
{
    SerializeShort(ar, m_nId);
    SerializeRect(ar, m_rcIcon);
    SerializeGlobalBuffer(ar, m_hData, m_pData, m_nDataSize);
    // The wave image is handed on by handle; the block does not move here,
    // so the pointer stays good for reading.
    if (ar.IsLoading() && m_hData)
        GlobalUnlock(m_hData);
}

CQuelmoAnnAlias::CQuelmoAnnAlias() : m_nType(-1), m_nId(0), m_nAliasValue1(0), m_nAliasValue2(0), m_nPage(0) {}

// m_nPage is not part of the file, so loading leaves it as it was, 0 in a new alias.
void CQuelmoAnnAlias::Serialize(CArchive& ar)
{
    SerializeShort(ar, m_nType);
    SerializeShort(ar, m_nId);
    SerializeShort(ar, m_nAliasValue1);
    SerializeShort(ar, m_nAliasValue2);
}

namespace {

// Chord names and rehearsal marks share this layout, so a change here alters the file format of
// both. The text pointer and its size go in by reference because loading replaces them together.
void SerializeBoxedText(CArchive& ar, int& nId, RECT& rc, LPSTR& pText, int& nTextSize)
{
    SerializeShort(ar, nId);
    SerializeRect(ar, rc);
    SerializeHeapBuffer(ar, pText, nTextSize);
}

} // namespace

CQuelmoChordName::CQuelmoChordName() : m_nId(0), m_rcBox{}, m_nTextSize(0), m_pText(nullptr) {}
CQuelmoChordName::~CQuelmoChordName() { FreeHeapBlock(m_pText, m_nTextSize); }
BOOL CQuelmoChordName::SetTextSize(int nSize) { return SetHeapBlock(m_pText, m_nTextSize, nSize); }
void CQuelmoChordName::Serialize(CArchive& ar) { SerializeBoxedText(ar, m_nId, m_rcBox, m_pText, m_nTextSize); }

CQuelmoRehearsalMark::CQuelmoRehearsalMark() : m_nId(0), m_rcBox{}, m_nTextSize(0), m_pText(nullptr) {}
CQuelmoRehearsalMark::~CQuelmoRehearsalMark() { FreeHeapBlock(m_pText, m_nTextSize); }
BOOL CQuelmoRehearsalMark::SetTextSize(int nSize) { return SetHeapBlock(m_pText, m_nTextSize, nSize); }
void CQuelmoRehearsalMark::Serialize(CArchive& ar)
{
    SerializeBoxedText(ar, m_nId, m_rcBox, m_pText, m_nTextSize);
}

// ---------------------------------------------------------------------------
// CQuelmoMeasure

CQuelmoMeasure::CQuelmoMeasure()
    : m_nNumber(0), m_nX(0), m_byBarLine{1, 1}, m_nBarSetting{1, 1}, m_byClef{0, 1}, m_byClefPosition{2, 6},
      m_nKeySignature(0), m_byKeySetting(1), m_byTimeSigNum(4), m_byTimeSigDen(4)
{
}

// The lists are emptied in the reverse of their order in the file, each from its last element to
// its first.
CQuelmoMeasure::~CQuelmoMeasure()
{
    DeleteAllRehearsalMarks();
    DeleteAllChordNames();
    DeleteAllAnnAliases();
    DeleteAllWaves();
    DeleteAllAcmp();
    DeleteAllLyrics();
    DeleteAllSymbols();
}

// An index from 0 to the count is accepted, where the count itself appends; another index returns
// NULL. The measure keeps ownership, so the pointer is good only until the symbol or the measure
// is deleted.
CQuelmoSymbol* CQuelmoMeasure::InsertSymbol(int nIndex) { return InsertElement(m_arSymbols, nIndex); }
BOOL CQuelmoMeasure::DeleteSymbol(int nIndex) { return DeleteElement(m_arSymbols, nIndex); }
BOOL CQuelmoMeasure::DeleteAllSymbols() { return DeleteAllElements(m_arSymbols); }
CQuelmoLyric* CQuelmoMeasure::InsertLyric(int nIndex) { return InsertElement(m_arLyrics, nIndex); }
BOOL CQuelmoMeasure::DeleteLyric(int nIndex) { return DeleteElement(m_arLyrics, nIndex); }
BOOL CQuelmoMeasure::DeleteAllLyrics() { return DeleteAllElements(m_arLyrics); }
CQuelmoAcmp* CQuelmoMeasure::InsertAcmp(int nIndex) { return InsertElement(m_arAcmp, nIndex); }
BOOL CQuelmoMeasure::DeleteAcmp(int nIndex) { return DeleteElement(m_arAcmp, nIndex); }
BOOL CQuelmoMeasure::DeleteAllAcmp() { return DeleteAllElements(m_arAcmp); }
BOOL CQuelmoMeasure::DeleteWave(int nIndex) { return DeleteElement(m_arWaves, nIndex); }
BOOL CQuelmoMeasure::DeleteAllWaves() { return DeleteAllElements(m_arWaves); }
BOOL CQuelmoMeasure::DeleteAnnAlias(int nIndex) { return DeleteElement(m_arAnnAliases, nIndex); }
BOOL CQuelmoMeasure::DeleteAllAnnAliases() { return DeleteAllElements(m_arAnnAliases); }
BOOL CQuelmoMeasure::DeleteChordName(int nIndex) { return DeleteElement(m_arChordNames, nIndex); }
BOOL CQuelmoMeasure::DeleteAllChordNames() { return DeleteAllElements(m_arChordNames); }
BOOL CQuelmoMeasure::DeleteRehearsalMark(int nIndex) { return DeleteElement(m_arRehearsalMarks, nIndex); }
BOOL CQuelmoMeasure::DeleteAllRehearsalMarks() { return DeleteAllElements(m_arRehearsalMarks); }

CQuelmoSymbol* CQuelmoMeasure::GetSymbol(int nIndex) const { return m_arSymbols.Find(nIndex); }
// Only staffs 0 and 1 exist. The 0 returned for others is also the start value of the first clef,
// so it does not mark an error.
BYTE CQuelmoMeasure::GetClef(int nStaff) const { return nStaff >= 0 && nStaff < 2 ? m_byClef[nStaff] : 0; }
BYTE CQuelmoMeasure::GetClefPosition(int nStaff) const
{
    return nStaff >= 0 && nStaff < 2 ? m_byClefPosition[nStaff] : 0;
}
BYTE CQuelmoMeasure::GetBarLine(int nIndex) const { return nIndex >= 0 && nIndex < 2 ? m_byBarLine[nIndex] : 0; }
int CQuelmoMeasure::GetBarSetting(int nIndex) const
{
    return nIndex >= 0 && nIndex < 2 ? m_nBarSetting[nIndex] : 0;
}

int CQuelmoMeasure::FindSymbolById(int nId) const
{
    // Ids are compared as single bytes, so 257 finds the same symbol as 1. If several symbols
    // share an id, the first index is returned.
    const BYTE byId = BYTE(nId);
    for (int i = 0; i < m_arSymbols.GetSize(); ++i) {
        const CQuelmoSymbol* p = m_arSymbols.GetAt(i);
        if (!p)
            break;
        if (p->m_byOption[0] == byId)
            return i;
    }
    return -1;
}

// Marks the ids in use and returns the lowest free one: with 1, 2 and 4 taken the result is 3.
// Nothing is reserved, so a second call gives the same id until a symbol has stored it.
int CQuelmoMeasure::FindFreeSymbolId() const
{
    bool used[256] = {};
    for (const auto& p : m_arSymbols)
        if (p)
            used[p->m_byOption[0]] = true;
    // The search starts at 1, which leaves 0 to report that all 255 ids are taken.
    for (int id = 1; id <= 255; ++id)
        if (!used[id])
            return id;
    return 0;
}

void CQuelmoMeasure::Serialize(CArchive& ar)
{
    const double dVersion = ArchiveVersion(ar);
    SerializeShort(ar, m_nNumber);
    SerializeShort(ar, m_nX);
    SerializeByte(ar, m_byBarLine[0]);
    SerializeByte(ar, m_byBarLine[1]);
    if (dVersion >= kVer180) {
        SerializeByte(ar, m_nBarSetting[0]);
        SerializeByte(ar, m_nBarSetting[1]);
    }
    // Storing for an older version needs two passes, since the count stands before the elements
    // and must match what is written. Five symbols with two fingerings give a count of 3.
    if (ar.IsStoring() && dVersion < kVer400) {
        // Fingerings came with 4.0: older files leave them out.
        int n = 0;
        for (const auto& p : m_arSymbols) {
            // The first pass refuses an empty slot before the count is written, so the second pass
            // can use each pointer without a test.
            if (!p)
                ThrowStoreError();
            if (p->m_nKind != kKindFingering)
                ++n;
        }
        StoreListCount(ar, n);
        for (const auto& p : m_arSymbols)
            if (p->m_nKind != kKindFingering)
                p->Serialize(ar);
    } else {
        SerializeList(ar, m_arSymbols, 10);
    }
    SerializeList(ar, m_arLyrics, 12);
    SerializeByte(ar, m_byClef[0]);
    SerializeByte(ar, m_byClef[1]);
    SerializeByte(ar, m_byClefPosition[0]);
    SerializeByte(ar, m_byClefPosition[1]);
    SerializeShort(ar, m_nKeySignature);
    SerializeByte(ar, m_byKeySetting);
    SerializeByte(ar, m_byTimeSigNum);
    SerializeByte(ar, m_byTimeSigDen);
    // Lists that a version lacks are not touched on loading, so a measure that is reused keeps its
    // old items there. On storing for such a version they are left out of the file.
    if (dVersion >= kVer170)
        SerializeList(ar, m_arAcmp, 16);
    if (dVersion >= kVer180) {
        SerializeList(ar, m_arWaves, 14);
        SerializeList(ar, m_arAnnAliases, 8);
        SerializeList(ar, m_arChordNames, 14);
        SerializeList(ar, m_arRehearsalMarks, 14);
    }
}
