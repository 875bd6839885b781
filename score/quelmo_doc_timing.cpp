// Score timing: note values, measure lengths, the timing passes and the two
// reorderings of a measure's symbols.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "score/quelmo_doc_protocol.h"

using namespace quelmo;

namespace {

constexpr WORD kWholeTicks = 384;

constexpr WORD kKindDoubleWholeRest = 14;
constexpr WORD kKindWholeRest = 15;
constexpr WORD kKindMultiRest = 22;
constexpr WORD kKindTuplet = 23;
constexpr WORD kKindMeasureRepeat = 24;
constexpr WORD kKindVolta = 128;
constexpr WORD kKindTieEnd = 167;

bool IsNote(WORD k) { return k >= 1 && k <= 8; }
bool IsGrace(WORD k) { return k >= 9 && k <= 13; }
bool IsRest(WORD k) { return k >= 14 && k <= 21; }
bool IsNoteOrRest(WORD k) { return IsNote(k) || IsRest(k); }
bool IsAccidental(WORD k) { return k >= 25 && k <= 29; }

// Symbols that stand directly before the one they belong to.
bool IsDependent(WORD k)
{
    return IsGrace(k) || IsAccidental(k) || k == kKindTie || k == 134 || (k >= 135 && k <= 137) || k == kKindTieEnd ||
           k == kKindTremolo;
}

// Notes and grace notes keep their dots in option byte 2 and the tuplet
// number in byte 13; every other kind in bytes 1 and 3.
bool HasNoteOptions(WORD k) { return k >= 1 && k <= 13; }
BYTE DotsOf(const CQuelmoSymbol& s) { return s.m_byOption[HasNoteOptions(s.m_nKind) ? 2 : 1]; }
BYTE TupletOf(const CQuelmoSymbol& s) { return s.m_byOption[HasNoteOptions(s.m_nKind) ? 13 : 3]; }
// The staff of a grand staff: option byte 9 of a note, byte 2 of a rest.
BYTE StaffOf(const CQuelmoSymbol& s) { return s.m_byOption[IsNote(s.m_nKind) ? 9 : 2]; }

bool IsTwoNoteTremolo(const CQuelmoSymbol& s) { return s.m_nKind == kKindTremolo && s.m_byOption[1] == 2; }

LONG XOf(const CQuelmoSymbol& s) { return s.GetPosition(0).x; }

int NoteValue(int nKind)
{
    switch (nKind) {
    case 1: case 14: return 768;
    case 2: case 15: return 384;
    case 3: case 16: return 192;
    case 4: case 9: case 17: return 96;
    case 5: case 10: case 18: return 48;
    case 6: case 11: case 19: return 24;
    case 7: case 12: case 20: return 12;
    case 8: case 13: case 21: return 6;
    default: return 0;
    }
}

bool IsCommonOrCut(BYTE byDen) { return byDen == 128 || byDen == 129; }

bool OverWhole(const CQuelmoMeasure& m)
{
    return !IsCommonOrCut(m.m_byTimeSigDen) && m.m_byTimeSigDen < m.m_byTimeSigNum;
}

bool OverDoubleWhole(const CQuelmoMeasure& m)
{
    return !IsCommonOrCut(m.m_byTimeSigDen) && 2 * int(m.m_byTimeSigDen) < int(m.m_byTimeSigNum);
}

WORD LengthOf(const CQuelmoMeasure& m)
{
    const BYTE den = m.m_byTimeSigDen;
    if (den == 0 || IsCommonOrCut(den))
        return kWholeTicks;
    return WORD(unsigned(m.m_byTimeSigNum) * kWholeTicks / den);
}

// A whole rest in a measure not over a whole note, a double whole rest in one
// not over two: the rest fills the measure.
bool IsWholeMeasureRest(const CQuelmoMeasure& m, const CQuelmoSymbol& s)
{
    return (s.m_nKind == kKindWholeRest && !OverWhole(m)) || (s.m_nKind == kKindDoubleWholeRest && !OverDoubleWhole(m));
}

// The base value of a symbol: its note value, the two longest rests taken
// from the measure.
unsigned BaseValue(const CQuelmoMeasure& m, const CQuelmoSymbol& s)
{
    const unsigned nLength = LengthOf(m);
    const bool bCommon = IsCommonOrCut(m.m_byTimeSigDen);
    if (s.m_nKind == kKindWholeRest)
        return bCommon || m.m_byTimeSigDen >= m.m_byTimeSigNum ? nLength : std::min(nLength, 384u);
    if (s.m_nKind == kKindDoubleWholeRest)
        return bCommon || int(m.m_byTimeSigNum) <= 2 * int(m.m_byTimeSigDen) ? nLength : std::min(nLength, 768u);
    return unsigned(NoteValue(s.m_nKind));
}

// The span of b tuplet notes of value a, in halves of a: simple and compound
// metre by the tuplet number.
struct TupletRow {
    int nLast;      // the row holds the numbers up to this one
    int nSimple;    // span in halves of a
    int nCompound;
};
constexpr TupletRow kTupletRows[] = {
    {2, 3, 3},      {3, 4, 4},      {4, 6, 6},      {5, 8, 6},      {6, 8, 8},       {7, 8, 12},
    {8, 12, 12},    {11, 16, 12},   {12, 16, 16},   {15, 16, 24},   {16, 24, 24},    {23, 32, 24},
    {24, 32, 32},   {31, 32, 48},   {32, 48, 48},   {47, 64, 48},   {48, 64, 64},    {63, 64, 96},
    {64, 96, 96},   {95, 128, 96},  {127, 128, 192}, {255, 256, 192},
};

const TupletRow& TupletRowOf(int b)
{
    for (const TupletRow& r : kTupletRows)
        if (b <= r.nLast)
            return r;
    return kTupletRows[std::size(kTupletRows) - 1];
}

// The ticks a timing pass has given so far, by symbol index. Outside a pass
// the stored ticks stand for them.
struct PassTicks {
    explicit PassTicks(int n) : start(size_t(n), 0), end(size_t(n), 0), timed(size_t(n), 0) {}
    std::vector<WORD> start;
    std::vector<WORD> end;
    std::vector<char> timed;
};

// The tuplet remainder: the last member of a tuplet takes what its span
// leaves after the members before it. The symbol's own ticks and those of
// the members come from the pass when one runs, and a member the pass has
// not reached yet counts as later when it stands further right, else as
// starting with the symbol: so the first pass over a measure already gives
// what a second one would, whatever ticks the measure held before.
WORD TupletRemainder(const CQuelmoMeasure& m, const CQuelmoSymbol& s, int nIndex, unsigned nBase, unsigned nSpan,
                     WORD q, const PassTicks* pPass)
{
    auto ticksOf = [&](int i, const CQuelmoSymbol& sym, WORD& start, WORD& end) {
        if (!pPass) {
            start = sym.m_nTick[0];
            end = sym.m_nTick[1];
            return true;
        }
        if (i < 0 || size_t(i) >= pPass->timed.size() || !pPass->timed[size_t(i)])
            return false;
        start = pPass->start[size_t(i)];
        end = pPass->end[size_t(i)];
        return true;
    };
    WORD nOwnStart = 0, nOwnEnd = 0;
    if (!ticksOf(nIndex, s, nOwnStart, nOwnEnd))
        return q;
    const BYTE byOwnId = s.m_byOption[0];
    const int n = m.m_arSymbols.GetSize();
    for (int t = 0; t < n; ++t) {
        const CQuelmoSymbol* pTuplet = m.GetSymbol(t);
        if (!pTuplet || pTuplet->m_nKind != kKindTuplet)
            continue;
        struct Member {
            LONG x;
            int nIndex;
        };
        std::vector<Member> members;
        bool bOwn = false;
        for (int r = 0; r < pTuplet->m_arRefs.GetSize(); ++r) {
            const BYTE byId = pTuplet->m_arRefs.GetAt(r);
            const int i = m.FindSymbolById(byId);
            if (i < 0)
                break;
            bOwn = bOwn || byId == byOwnId;
            members.push_back({XOf(*m.GetSymbol(i)), i});
        }
        if (!bOwn)
            continue;
        std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.x < b.x; });
        unsigned nSmallest = nBase;
        bool bSeen = false, bAbandon = false;
        WORD nLast = 0;
        unsigned nGap = 0;
        for (const Member& mem : members) {
            const CQuelmoSymbol& sym = *m.GetSymbol(mem.nIndex);
            WORD nStart, nEnd;
            if (!ticksOf(mem.nIndex, sym, nStart, nEnd)) {
                if (mem.x > XOf(s)) {
                    bAbandon = true;
                    break;
                }
                nStart = nEnd = nOwnStart;
            }
            nSmallest = std::min(nSmallest, unsigned(NoteValue(sym.m_nKind)));
            if (!bSeen || nStart != nLast) {
                if (nStart != nOwnStart)
                    nGap += WORD(nEnd - nStart);
                nLast = nStart;
                bSeen = true;
            }
            if (nStart > nOwnStart) {
                bAbandon = true;
                break;
            }
        }
        if (bAbandon)
            continue;
        unsigned long long nM = nBase ? (unsigned long long)nSmallest * nSpan / nBase : 0;
        if (nGap != 0)
            while (nM / 2 >= nGap)
                nM /= 2;
        // A gap beyond the span (a member that is no note) leaves nothing.
        return WORD(nM > nGap ? nM - nGap : 0);
    }
    return q;
}

WORD Duration(const CQuelmoMeasure& m, const CQuelmoSymbol& s, int nIndex, bool bMetreAware, const PassTicks* pPass)
{
    const unsigned nBase = BaseValue(m, s);
    unsigned a = nBase;
    for (unsigned nHalf = nBase, n = DotsOf(s); n > 0; --n) {
        nHalf /= 2;
        a += nHalf;
    }
    const int b = TupletOf(s);
    if (b <= 1)
        return WORD(a);

    unsigned nBeat = 96;
    bool bCompound = false;
    if (bMetreAware) {
        const BYTE den = m.m_byTimeSigDen;
        const unsigned d = den == 0 || den == 128 ? 4 : den == 129 ? 2 : den;
        nBeat = kWholeTicks / d;
        bCompound = (den == 8 || den == 16) && m.m_byTimeSigNum % 3 == 0;
    }
    const TupletRow& row = TupletRowOf(b);
    unsigned nSpan = unsigned(row.nSimple) * a / 2;
    if (bCompound && unsigned(row.nCompound) * a / 2 >= nBeat)
        nSpan = unsigned(row.nCompound) * a / 2;
    const WORD q = WORD(nSpan / unsigned(b));
    if (nSpan % unsigned(b) == 0)
        return q;
    return TupletRemainder(m, s, nIndex, nBase, nSpan, q, pPass);
}

// A note under a two-note tremolo sounds for half its value: the first
// tremolo of the measure that names it claims one of the pending links.
WORD TremoloHalved(const CQuelmoMeasure& m, const CQuelmoSymbol& s, WORD d, int& nTremoloNotes)
{
    if (!IsNote(s.m_nKind) || nTremoloNotes <= 0)
        return d;
    for (const auto& p : m.m_arSymbols) {
        if (!p || !IsTwoNoteTremolo(*p))
            continue;
        for (int r = 0; r < p->m_arRefs.GetSize(); ++r) {
            if (p->m_arRefs.GetAt(r) == s.m_byOption[0]) {
                --nTremoloNotes;
                return WORD(d / 2);
            }
        }
    }
    return d;
}

// One timing pass over the measure's list. take(i, symbol) says whether a
// note or rest belongs to the pass (the others are passed over like any
// symbol); give(i, start, end) receives each tick pair. Symbols at the x of
// a group's first note or rest join the group; the next group starts at the
// earliest end still pending. FALSE for a missing symbol.
template <class Take, class Give>
bool RunPass(const CQuelmoMeasure& m, PassTicks& ticks, Take&& take, Give&& give)
{
    const int n = m.m_arSymbols.GetSize();
    const WORD nLength = LengthOf(m);
    // The distinct ends not yet used as a start, ascending.
    std::vector<WORD> pending{0};
    int nTremoloNotes = 0;
    auto note = [&](int i, WORD nStart, WORD nEnd) {
        ticks.start[size_t(i)] = nStart;
        ticks.end[size_t(i)] = nEnd;
        ticks.timed[size_t(i)] = 1;
    };
    auto record = [&](int i, WORD nStart, WORD nEnd) {
        note(i, nStart, nEnd);
        give(i, nStart, nEnd);
    };
    // The start goes in before the duration is asked: a tuplet member's
    // remainder depends on it.
    auto time = [&](int i, const CQuelmoSymbol& s, WORD nStart) {
        note(i, nStart, nStart);
        const WORD d = TremoloHalved(m, s, Duration(m, s, i, true, &ticks), nTremoloNotes);
        const WORD nEnd = WORD(nStart + d);
        record(i, nStart, nEnd);
        return nEnd;
    };
    // A note or rest of this pass; counts two-note tremolos on the way.
    auto member = [&](int i, const CQuelmoSymbol& s) {
        if (IsTwoNoteTremolo(s))
            nTremoloNotes += s.m_arRefs.GetSize();
        return IsNoteOrRest(s.m_nKind) && take(i, s);
    };

    int i = 0;
    while (i < n) {
        const CQuelmoSymbol* pLead = m.GetSymbol(i);
        if (!pLead)
            return false;
        if (!member(i, *pLead)) {
            ++i;
            continue;
        }
        if (IsWholeMeasureRest(m, *pLead)) {
            record(i, 0, nLength);
            ++i;
            continue;
        }
        const WORD nStart = pending.front();
        pending.front() = time(i, *pLead, nStart);
        const LONG x = XOf(*pLead);
        int j = i + 1;
        for (; j < n; ++j) {
            const CQuelmoSymbol* p = m.GetSymbol(j);
            if (!p)
                return false;
            if (!member(j, *p))
                continue;
            if (XOf(*p) != x)
                break;
            if (IsWholeMeasureRest(m, *p)) {
                record(j, 0, nLength);
                continue;
            }
            const WORD nEnd = time(j, *p, nStart);
            if (std::find(pending.begin(), pending.end(), nEnd) == pending.end())
                pending.push_back(nEnd);
        }
        std::sort(pending.begin(), pending.end());
        pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
        i = j;
    }
    return true;
}

// The ticks of one note or rest in the timing of one staff of a grand staff.
struct StaffTicks {
    int nIndex;
    int nStaff; // 0 upper, 1 lower
    WORD nStart;
    WORD nEnd;
};

// The pass once for each staff: the upper staff takes the notes and rests
// whose staff byte is not 1, the lower those whose byte is not 0. FALSE for a
// missing symbol or out of memory.
bool TimeStaves(const CQuelmoMeasure& m, std::vector<StaffTicks>& records)
{
    try {
        for (int nStaff = 0; nStaff < 2; ++nStaff) {
            PassTicks ticks(m.m_arSymbols.GetSize());
            const BYTE byOther = BYTE(1 - nStaff);
            if (!RunPass(
                    m, ticks, [&](int, const CQuelmoSymbol& s) { return StaffOf(s) != byOther; },
                    [&](int i, WORD nStart, WORD nEnd) { records.push_back({i, nStaff, nStart, nEnd}); }))
                return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Moves the symbol at nFrom to nTo (nTo <= nFrom), the ones between one on.
// The list keeps its capacity, so nothing is allocated.
void MoveSymbol(CQuelmoMeasure& m, int nFrom, int nTo)
{
    if (nFrom != nTo)
        m.m_arSymbols.InsertAt(nTo, m.m_arSymbols.DetachAt(nFrom));
}

// For each position, every later symbol that goes before the one there
// moves to it.
template <class Before>
bool SelectionOrder(CQuelmoMeasure& m, Before&& before)
{
    bool bMoved = false;
    const int n = m.m_arSymbols.GetSize();
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const CQuelmoSymbol* pA = m.GetSymbol(i);
            const CQuelmoSymbol* pB = m.GetSymbol(j);
            if (pA && pB && before(*pB, *pA)) {
                MoveSymbol(m, j, i);
                bMoved = true;
            }
        }
    }
    return bMoved;
}

void MarkChanged(CQuelmoDoc& doc)
{
    doc.SetScoreChanged(TRUE);
    doc.SetModifiedFlag(TRUE);
}

} // namespace

// ---------------------------------------------------------------------------
// Values and lengths

int CQuelmoDoc::GetNoteValueTicks(int nKind) { return NoteValue(nKind); }

WORD CQuelmoDoc::GetMeasureLengthOf(const CQuelmoMeasure* pMeasure) { return pMeasure ? LengthOf(*pMeasure) : 0; }

WORD CQuelmoDoc::GetMeasureLength(int p, int s, int t, int m) { return GetMeasureLengthOf(GetMeasure(p, s, t, m)); }

WORD CQuelmoDoc::GetMeasureFilledLengthOf(const CQuelmoMeasure* pMeasure)
{
    if (!pMeasure)
        return 0;
    WORD nFilled = 0;
    for (const auto& p : pMeasure->m_arSymbols) {
        if (!p)
            continue;
        if (p->m_nKind == kKindMultiRest)
            return LengthOf(*pMeasure);
        if (IsNoteOrRest(p->m_nKind))
            nFilled = std::max(nFilled, p->m_nTick[1]);
    }
    return nFilled;
}

WORD CQuelmoDoc::GetMeasureFilledLength(int p, int s, int t, int m)
{
    return GetMeasureFilledLengthOf(GetMeasure(p, s, t, m));
}

WORD CQuelmoDoc::GetSymbolDuration(const CQuelmoMeasure* pMeasure, const CQuelmoSymbol* pSymbol, BOOL bMetreAware)
{
    if (!pMeasure || !pSymbol)
        return 0;
    return Duration(*pMeasure, *pSymbol, -1, bMetreAware != FALSE, nullptr);
}

BOOL CQuelmoDoc::IsMeasureOverWhole(const int* pPath)
{
    const CQuelmoMeasure* pMeasure = GetMeasureByPath(pPath);
    return pMeasure && OverWhole(*pMeasure) ? TRUE : FALSE;
}

BOOL CQuelmoDoc::IsMeasureOverDoubleWhole(const int* pPath)
{
    const CQuelmoMeasure* pMeasure = GetMeasureByPath(pPath);
    return pMeasure && OverDoubleWhole(*pMeasure) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Timing passes

BOOL CQuelmoDoc::CalcSymbolTimes(int p, int s, int t, int m, BOOL bGrandStaff, RECT* pChanged)
{
    CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    if (!pMeasure)
        return FALSE;
    if (pChanged)
        *pChanged = RECT{};
    bool bChanged = false;
    bool bDone = false;
    try {
        PassTicks ticks(pMeasure->m_arSymbols.GetSize());
        bDone = RunPass(
        *pMeasure, ticks, [](int, const CQuelmoSymbol&) { return true; },
        [&](int i, WORD nStart, WORD nEnd) {
            CQuelmoSymbol& sym = *pMeasure->GetSymbol(i);
            bChanged = bChanged || sym.m_nTick[0] != nStart || sym.m_nTick[1] != nEnd;
            sym.m_nTick[0] = nStart;
            sym.m_nTick[1] = nEnd;
        });
    } catch (const std::bad_alloc&) {
    }
    if (bChanged)
        MarkChanged(*this);
    if (!bDone)
        return FALSE;
    if (bGrandStaff && GetPartStaffKind(p, s, t) == 1) {
        const int path[4] = {p, s, t, m};
        return CalcGrandStaffTimes(path, pChanged);
    }
    return TRUE;
}

BOOL CQuelmoDoc::CalcGrandStaffTimes(const int* pPath, RECT* pChanged)
{
    CQuelmoMeasure* pMeasure = GetMeasureByPath(pPath);
    if (!pMeasure)
        return FALSE;
    const WORD nLength = LengthOf(*pMeasure);
    int nNotes = 0;
    for (const auto& p : pMeasure->m_arSymbols) {
        if (!p)
            return FALSE;
        nNotes += IsNoteOrRest(p->m_nKind) ? 1 : 0;
    }
    if (nNotes < 2)
        return TRUE;

    std::vector<StaffTicks> records;
    if (!TimeStaves(*pMeasure, records))
        return FALSE;
    WORD nLatest[2] = {0, 0};
    for (const StaffTicks& r : records)
        nLatest[r.nStaff] = std::max(nLatest[r.nStaff], r.nEnd);
    // A staff byte other than 0 and 1 put a symbol into both staves.
    if (int(records.size()) != nNotes)
        return FALSE;
    if (nLatest[0] != nLength || nLatest[1] != nLength)
        return TRUE;

    int nChanged = 0;
    for (const StaffTicks& r : records) {
        CQuelmoSymbol& sym = *pMeasure->GetSymbol(r.nIndex);
        nChanged += (sym.m_nTick[0] != r.nStart) + (sym.m_nTick[1] != r.nEnd);
        sym.m_nTick[0] = r.nStart;
        sym.m_nTick[1] = r.nEnd;
    }
    if (nChanged == 0)
        return TRUE;
    MarkChanged(*this);
    SelectionOrder(*pMeasure, [](const CQuelmoSymbol& b, const CQuelmoSymbol& a) {
        return IsNoteOrRest(a.m_nKind) && IsNoteOrRest(b.m_nKind) && b.m_nTick[0] < a.m_nTick[0];
    });
    RegroupSymbols(pPath);
    OnMeasureRetimed(pPath, pChanged, TRUE, TRUE, TRUE, FALSE);
    return TRUE;
}

BOOL CQuelmoDoc::OnMeasureRetimed(const int*, RECT*, BOOL, BOOL, BOOL, BOOL) { return TRUE; }

// ---------------------------------------------------------------------------
// Order of the symbols

BOOL CQuelmoDoc::SortSymbols(int p, int s, int t, int m)
{
    CQuelmoMeasure* pMeasure = GetMeasure(p, s, t, m);
    if (!pMeasure)
        return FALSE;
    if (pMeasure->m_arSymbols.GetSize() < 2)
        return TRUE;
    const bool bMoved = SelectionOrder(*pMeasure, [](const CQuelmoSymbol& b, const CQuelmoSymbol& a) {
        const POINT pa = a.GetPosition(0), pb = b.GetPosition(0);
        if (pb.x != pa.x)
            return pb.x < pa.x;
        const bool bNoteA = IsNoteOrRest(a.m_nKind), bNoteB = IsNoteOrRest(b.m_nKind);
        if (bNoteA && !bNoteB)
            return true;
        if (bNoteA && bNoteB)
            return pb.y < pa.y;
        if (a.m_nKind == kKindVolta && b.m_nKind == kKindVolta)
            return b.m_byOption[3] < a.m_byOption[3];
        return false;
    });
    if (bMoved)
        MarkChanged(*this);
    const int path[4] = {p, s, t, m};
    return RegroupSymbols(path);
}

BOOL CQuelmoDoc::RegroupSymbols(const int* pPath)
{
    CQuelmoMeasure* pMeasure = GetMeasureByPath(pPath);
    if (!pMeasure)
        return FALSE;
    CQuelmoMeasure& measure = *pMeasure;
    const int n = measure.m_arSymbols.GetSize();
    if (n < 2)
        return TRUE;
    for (const auto& p : measure.m_arSymbols)
        if (!p)
            return FALSE;
    auto sym = [&](int i) -> const CQuelmoSymbol& { return *measure.GetSymbol(i); };

    std::vector<int> order, held, placed;
    try {
        order.reserve(size_t(n));
        held.reserve(size_t(n));
        bool bFront = false;
        for (int i = 0; i < n; ++i) {
            const CQuelmoSymbol& s = sym(i);
            if (IsDependent(s.m_nKind)) {
                held.push_back(i);
            } else if (IsWholeMeasureRest(measure, s) || s.m_nKind == kKindMeasureRepeat) {
                order.insert(order.begin(), i);
                bFront = true;
            } else {
                order.push_back(i);
            }
        }
        if (held.empty() && !bFront)
            return TRUE;

        auto placeOf = [&](int i) -> int {
            auto it = std::find(order.begin(), order.end(), i);
            return it == order.end() ? -1 : int(it - order.begin());
        };
        // The place in the new order of the symbol the id names, -1 when
        // none or when it is not placed (yet).
        auto placeOfId = [&](BYTE byId) {
            const int i = measure.FindSymbolById(byId);
            return i < 0 ? -1 : placeOf(i);
        };
        std::vector<char> bPlaced(size_t(n), 0);
        auto put = [&](int nAt, int i) {
            order.insert(order.begin() + nAt, i);
            bPlaced[size_t(i)] = 1;
        };

        // Grace notes, ties, trill lines, turns, mordents and tremolos go
        // before their anchor; a dependent anchored on another dependent
        // waits until that one is placed.
        auto isBefore = [](WORD k) { return !IsAccidental(k) && k != kKindTieEnd; };
        for (bool bProgress = true; bProgress;) {
            bProgress = false;
            for (int i : held) {
                const CQuelmoSymbol& s = sym(i);
                if (bPlaced[size_t(i)] || !isBefore(s.m_nKind) || s.m_arRefs.IsEmpty())
                    continue;
                int nAt = -1;
                const int nRefs = s.m_nKind == kKindTremolo ? s.m_arRefs.GetSize() : 1;
                for (int r = 0; r < nRefs; ++r) {
                    const int k = placeOfId(s.m_arRefs.GetAt(r));
                    if (k >= 0 && (nAt < 0 || k < nAt))
                        nAt = k;
                }
                if (nAt >= 0) {
                    put(nAt, i);
                    bProgress = true;
                }
            }
        }

        // Tie ends before the note the tie ends on: the second reference of
        // the tie end, or of the tie that starts it.
        for (int i : held) {
            const CQuelmoSymbol& s = sym(i);
            if (s.m_nKind != kKindTieEnd)
                continue;
            const CQuelmoSymbol* pRefs = &s;
            if (s.m_arRefs.GetSize() != 2) {
                pRefs = FindSpanStart(pPath[0], pPath[1], pPath[2], pPath[3], i, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
                if (!pRefs)
                    return FALSE;
            }
            if (pRefs->m_arRefs.GetSize() < 2)
                continue;
            const int nAt = placeOfId(pRefs->m_arRefs.GetAt(1));
            if (nAt >= 0)
                put(nAt, i);
        }

        // Accidentals before their note, and before the grace notes that lead
        // into it (option byte 11 is 2 or 3) and a chord mate at its place.
        for (int i : held) {
            const CQuelmoSymbol& s = sym(i);
            if (!IsAccidental(s.m_nKind) || s.m_arRefs.IsEmpty())
                continue;
            const int nAnchor = measure.FindSymbolById(s.m_arRefs.GetAt(0));
            int nAt = nAnchor < 0 ? -1 : placeOf(nAnchor);
            if (nAt < 0)
                continue;
            const LONG nAnchorPos = sym(nAnchor).m_nPos[0];
            for (int k = nAt - 1; k >= 0; --k) {
                const CQuelmoSymbol& o = sym(order[size_t(k)]);
                if (IsGrace(o.m_nKind) && (o.m_byOption[11] == 2 || o.m_byOption[11] == 3)) {
                    nAt = k;
                } else if (IsNote(o.m_nKind)) {
                    if (o.m_nPos[0] == nAnchorPos)
                        nAt = k;
                    break;
                }
            }
            put(nAt, i);
        }

        // What found no anchor stays in the measure, at its end.
        for (int i : held)
            if (!bPlaced[size_t(i)])
                order.push_back(i);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }

    bool bSame = true;
    for (int k = 0; k < n; ++k)
        bSame = bSame && order[size_t(k)] == k;
    if (bSame)
        return TRUE;
    // The list keeps its capacity while it is emptied and refilled.
    std::vector<std::unique_ptr<CQuelmoSymbol>> symbols;
    try {
        symbols.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    for (int k = n - 1; k >= 0; --k)
        symbols[size_t(k)] = measure.m_arSymbols.DetachAt(k);
    for (int k = 0; k < n; ++k)
        measure.m_arSymbols.InsertAt(k, std::move(symbols[size_t(order[size_t(k)])]));
    MarkChanged(*this);
    return TRUE;
}
