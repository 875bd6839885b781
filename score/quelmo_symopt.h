// The structured view of a symbol's option block.
//
// A symbol keeps its options as 16 raw bytes whose meaning depends on its
// kind. CSymOptInfo unpacks them by kind into named fields, together with the
// symbol's reference ids and positions, and packs them back. It lives on the
// stack of the operation that reads a symbol.
#pragma once

#include <cstdint>
#include <type_traits>

#include "plat/collections.h"
#include "score/quelmo_measure.h"

// The fields of the view, in their fixed order.
struct tagSYMOPTION {
    BYTE byId;          // option byte 0 of every kind: the id within the measure
    BYTE byStaff;       // grand staff: 0 upper, 1 lower, 2 both
    BYTE byParam1;      // the meanings of byParam1..8 depend on the kind
    BYTE byParam2;
    BYTE byParam3;
    BYTE byParam4;
    BYTE byParam5;
    BYTE byParam6;
    BYTE byParam7;
    BYTE byParam8;
    WORD wStemLength;   // notes and grace notes: the stem length in dots
    WORD wKind;         // selects the unpacking
    CUIntArray arLinks; // the reference ids
    CDWordArray arPositions; // the four positions: x low, y high 16 bits, signed
    int32_t nValue1;
    int32_t nValue2;
    int32_t nValue3;
};

static_assert(std::is_same_v<decltype(tagSYMOPTION::byId), BYTE> && sizeof(BYTE) == 1);
static_assert(std::is_same_v<decltype(tagSYMOPTION::byParam8), BYTE>);
static_assert(std::is_same_v<decltype(tagSYMOPTION::wStemLength), WORD> && sizeof(WORD) == 2);
static_assert(std::is_same_v<decltype(tagSYMOPTION::wKind), WORD>);
static_assert(sizeof(tagSYMOPTION::nValue1) == 4 && sizeof(DWORD) == 4 && sizeof(UINT) == 4);
static_assert(sizeof(CQuelmoSymbol::m_byOption) == 16);

// The four option bytes of a note or grace note that the fields do not hold:
// value 0 is option byte 1, 1 byte 3, 2 byte 4, 3 byte 14. Unpacking
// sign-extends the byte, packing stores the value's low byte.
struct tagSYMOPTION_EXTRA {
    int32_t nValue[4];
};
static_assert(sizeof(tagSYMOPTION_EXTRA) == 16);

namespace quelmo {

// What callers put into the extra values before loading (a value no byte
// unpacks to).
inline constexpr int32_t kExtraUnset = 0x8000;

// Kinds of the view.
inline bool IsNoteKind(int nKind) { return nKind >= 1 && nKind <= 8; }
inline bool IsGraceKind(int nKind) { return nKind >= 9 && nKind <= 13; }
inline bool IsNoteOrGraceKind(int nKind) { return nKind >= 1 && nKind <= 13; }
// Spanning symbols: their end lies byParam6 measures on (129 has no end of
// its own to measure to).
inline bool IsSpanningKind(int nKind)
{
    return (nKind >= 117 && nKind <= 121) || nKind == 128 || (nKind >= 130 && nKind <= 134);
}
inline bool IsSpanEndKind(int nKind) { return nKind >= 159 && nKind <= 170; }
inline constexpr WORD kKindTremolo = 181;

} // namespace quelmo

class CSymOptInfo : public tagSYMOPTION {
public:
    // Loads the symbol (NULL: the defaults of kind 0).
    CSymOptInfo(CQuelmoSymbol* pSymbol, tagSYMOPTION_EXTRA* pExtra);
    virtual ~CSymOptInfo();
    CSymOptInfo(const CSymOptInfo&) = delete;
    CSymOptInfo& operator=(const CSymOptInfo&) = delete;

    // The symbol into the view: the defaults of its kind, its reference ids
    // (each non-zero id at its own index; zeros after the last one are not
    // copied), its positions, then the option bytes by kind. FALSE for a NULL
    // symbol and as Convert answers.
    virtual BOOL Load(CQuelmoSymbol* pSymbol, tagSYMOPTION_EXTRA* pExtra);
    // The view into the symbol: its kind, its reference list resized to
    // arLinks (low bytes), positions 0..3 from the first entries of
    // arPositions, then the option bytes by kind.
    virtual BOOL Store(CQuelmoSymbol* pSymbol, tagSYMOPTION_EXTRA* pExtra);
    // Option bytes to fields (bUnpack) or back, by wKind. FALSE for a kind
    // the view does not know (byId is copied all the same) and for a note or
    // grace note without the extra record (the other fields are copied).
    virtual BOOL Convert(BOOL bUnpack, CQuelmoSymbol* pSymbol, tagSYMOPTION_EXTRA* pExtra);

    // Empties the lists and sets the defaults of the current wKind.
    void Reset();
    BOOL HasLink(UINT nId) const;
};
