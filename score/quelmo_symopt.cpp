/*
 * Translates between a symbol's raw option bytes and the named fields of the view, driven by a
 * table that gives each family of kinds its own byte positions. Load sets defaults for the kind,
 * copies references and positions, then lets Convert fill the fields; Store writes the kind,
 * references and positions back and runs the same Convert the other way. Because both directions
 * walk one table, a changed position moves for reading and writing together. wKind must be right
 * before Reset or Convert runs, since both choose by it.
 */
#include "score/quelmo_symopt.h"

#include <algorithm>
#include <array>

using namespace quelmo;

namespace {

// Where the fields live in the option bytes of a family of kinds: byStaff,
// then byParam1..8; kNone for a field the family does not use.
constexpr int8_t kNone = -1;
// byParam1 of a note is bit 0 (stem down) of option byte 4.
constexpr int8_t kStemBit = -2;
constexpr int kStemByte = 4;

// The kind range includes both ends. Entry k of byte belongs to kFields[k], so the two orders must
// stay in step: for kind 22, {2, 1, ...} puts byStaff in option byte 2 and byParam1 in byte 1.
struct OptionRow {
    int nFirst, nLast;
    std::array<int8_t, 9> byte;
};

// The tremolo's byParam2 is read from option byte 3 and written back there,
// so that what is stored reads back the same.
constexpr OptionRow kRows[] = {
    {1, 13, {9, kStemBit, 2, 11, kNone, 10, 13, 7, 8}},
    {14, 21, {2, kNone, 1, kNone, kNone, kNone, 3, kNone, kNone}},
    {22, 22, {2, 1, kNone, kNone, kNone, kNone, kNone, kNone, kNone}},
    {24, 24, {3, kNone, kNone, 1, 2, kNone, kNone, kNone, kNone}},
    {25, 29, {kNone, kNone, kNone, 1, kNone, kNone, kNone, kNone, kNone}},
    {51, 53, {3, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}},
    {117, 121, {kNone, 1, 3, kNone, kNone, kNone, 2, kNone, kNone}},
    {128, 128, {kNone, 1, 3, 4, kNone, kNone, 2, kNone, kNone}},
    {130, 133, {kNone, 1, kNone, 3, kNone, kNone, 2, kNone, kNone}},
    {134, 134, {kNone, 1, 4, kNone, 3, kNone, 2, kNone, kNone}},
    {135, 137, {kNone, kNone, 4, 3, 1, 2, kNone, kNone, kNone}},
    {180, 180, {kNone, 1, kNone, kNone, kNone, kNone, kNone, kNone, kNone}},
    {181, 181, {kNone, 2, 3, 1, kNone, kNone, kNone, kNone, kNone}},
    {182, 182, {kNone, 2, 3, 4, 5, 6, kNone, kNone, kNone}},
};

constexpr BYTE tagSYMOPTION::*kFields[9] = {
    &tagSYMOPTION::byStaff,  &tagSYMOPTION::byParam1, &tagSYMOPTION::byParam2,
    &tagSYMOPTION::byParam3, &tagSYMOPTION::byParam4, &tagSYMOPTION::byParam5,
    &tagSYMOPTION::byParam6, &tagSYMOPTION::byParam7, &tagSYMOPTION::byParam8,
};

// The option bytes of the extra values of a note.
constexpr int kExtraBytes[4] = {1, 3, 4, 14};

// The ranges do not overlap, so the order of rows has no effect. Kinds in the gaps, such as 23 or
// 129, give a null pointer.
const OptionRow* FindRow(int nKind)
{
    for (const OptionRow& r : kRows)
        if (nKind >= r.nFirst && nKind <= r.nLast)
            return &r;
    return nullptr;
}

} // namespace

CSymOptInfo::CSymOptInfo(CQuelmoSymbol* pSymbol, tagSYMOPTION_EXTRA* pExtra) : tagSYMOPTION()
{
    // Load returns at once for a null symbol, so the defaults have to be in place before it is
    // called.
    Reset();
    Load(pSymbol, pExtra);
}

CSymOptInfo::~CSymOptInfo() = default;

void CSymOptInfo::Reset()
{
    arLinks.RemoveAll();
    arPositions.RemoveAll();
    const bool bNote = IsNoteOrGraceKind(wKind);
    byId = 0;
    byStaff = 2;
    byParam1 = bNote ? 2 : wKind == kKindTremolo ? 1 : 0;
    byParam2 = 0;
    byParam3 = wKind == 24 ? 1 : 0;
    byParam4 = byParam5 = byParam6 = byParam7 = byParam8 = 0;
    // Convert replaces this for notes and grace notes. The three nValue fields have no place in
    // the option bytes and keep their 1 after a load.
    wStemLength = bNote ? 0x7FFF : 0;
    nValue1 = nValue2 = nValue3 = 1;
}

BOOL CSymOptInfo::HasLink(UINT nId) const
{
    for (int i = 0; i < arLinks.GetSize(); ++i)
        if (arLinks[i] == nId)
            return TRUE;
    return FALSE;
}

BOOL CSymOptInfo::Load(CQuelmoSymbol* pSymbol, tagSYMOPTION_EXTRA* pExtra)
{
    if (!pSymbol)
        return FALSE;
    Reset();
    // Reset picks its defaults by wKind, so it has to run again once the symbol's kind has been
    // taken over.
    if (pSymbol->m_nKind == 0 || pSymbol->m_nKind != wKind) {
        wKind = pSymbol->m_nKind;
        Reset();
    }
    // References 0, 5, 0, 7, 0, 0 give nLast 3 and the links 0, 5, 0, 7: inner zeros stay so that
    // each id keeps its index. With nothing but zeros nLast stays -1 and the list is empty.
    int nLast = -1;
    for (int i = 0; i < pSymbol->m_arRefs.GetSize(); ++i)
        if (pSymbol->m_arRefs[i] != 0)
            nLast = i;
    for (int i = 0; i <= nLast; ++i)
        arLinks.Add(pSymbol->m_arRefs[i]);
    for (LONG nPos : pSymbol->m_nPos)
        arPositions.Add(DWORD(nPos));
    return Convert(TRUE, pSymbol, pExtra);
}

BOOL CSymOptInfo::Store(CQuelmoSymbol* pSymbol, tagSYMOPTION_EXTRA* pExtra)
{
    if (!pSymbol)
        return FALSE;
    pSymbol->m_nKind = wKind;
    pSymbol->m_arRefs.SetSize(arLinks.GetSize());
    for (int i = 0; i < arLinks.GetSize(); ++i)
        pSymbol->m_arRefs[i] = BYTE(arLinks[i]);
    // With fewer than four entries in the view, the symbol's remaining positions keep their old
    // values.
    for (int i = 0; i < std::min(4, arPositions.GetSize()); ++i)
        pSymbol->m_nPos[i] = LONG(arPositions[i]);
    return Convert(FALSE, pSymbol, pExtra);
}

BOOL CSymOptInfo::Convert(BOOL bUnpack, CQuelmoSymbol* pSymbol, tagSYMOPTION_EXTRA* pExtra)
{
    if (!pSymbol)
        return FALSE;
    BYTE* const opt = pSymbol->m_byOption;
    auto copy = [&](BYTE& field, int nByte) {
        if (bUnpack)
            field = opt[nByte];
        else
            opt[nByte] = field;
    };
    copy(byId, 0);
    const OptionRow* pRow = FindRow(wKind);
    if (!pRow)
        return FALSE;
    // A kNone field matches no branch: unpacking leaves the default set by Reset, and packing
    // leaves the option bytes alone.
    for (size_t k = 0; k < pRow->byte.size(); ++k) {
        const int nByte = pRow->byte[k];
        BYTE& field = this->*kFields[k];
        if (nByte >= 0)
            copy(field, nByte);
        else if (nByte == kStemBit && bUnpack)
            field = opt[kStemByte] & 1;
        else if (nByte == kStemBit)
            opt[kStemByte] = BYTE((opt[kStemByte] & ~1) | (field & 1));
    }
    if (!IsNoteOrGraceKind(wKind))
        return TRUE;
    if (bUnpack) {
        // Low byte first: the default 0x7FFF is held as FF in byte 5 and 7F in byte 6.
        wStemLength = WORD(opt[5] | (opt[6] << 8));
    } else {
        opt[5] = BYTE(wStemLength & 0xFF);
        opt[6] = BYTE(wStemLength >> 8);
    }
    if (!pExtra)
        return FALSE;
    for (int k = 0; k < 4; ++k) {
        // The int8_t cast carries the sign, so byte FF unpacks to -1. Packing keeps the low byte,
        // so values outside -128..127 come back changed.
        if (bUnpack)
            pExtra->nValue[k] = int8_t(opt[kExtraBytes[k]]);
        else
            opt[kExtraBytes[k]] = BYTE(pExtra->nValue[k]);
    }
    return TRUE;
}
