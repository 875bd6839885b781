// Note rendering: one symbol of a part's measure into the part's track.
#include <algorithm>

#include "playback/polvane.h"
#include "playback/qo_kinds.h"
#include "playback/qo_performer.h"
#include "score/quelmo_doc.h"

using namespace qo;

namespace {

// How far back from a note the symbols attached to it are looked for, and
// how far ties are followed: regrouping puts them right before their note.
constexpr int kAttachWindow = 256;

// A sign over a chord carries a reference for its notes, so the whole list is searched and not
// just the first link.
bool HasLink(const CQuelmoSymbol& s, BYTE byId)
{
    for (int i = 0; i < s.m_arRefs.GetSize(); ++i)
        if (s.m_arRefs.GetAt(i) == byId)
            return true;
    return false;
}

int X(const CQuelmoSymbol& s) { return s.GetPosition(0).x; }

} // namespace

// ---------------------------------------------------------------------------
// Steps of the part's track

tagTRACK_STATE& CQoPerformer::TrackState() { return m_arTrackStates[size_t(m_cursor.nPart) + 1]; }

// Masked to 4 bits because callers or it into the low half of a status byte.
BYTE CQoPerformer::Channel() const { return BYTE(m_pDoc->GetScorePartChannel(m_cursor.nPart) & 0x0F); }

// Part n writes to track n + 1. Numbers outside the block give null, including the -1 of a failed
// add.
CPolvaneStep* CQoPerformer::PartStep(int nStep) const
{
    const int nTrack = m_cursor.nPart + 1;
    if (nStep < 0 || nStep >= m_pSequence->GetStepCount(nTrack, m_nBlock))
        return nullptr;
    return m_pSequence->GetStep(nTrack, m_nBlock, nStep);
}

// Appends to the current part's block. A failed append returns a negative number and leaves
// m_nLastStep at the last good step.
int CQoPerformer::AddPartStep(BYTE byStatus, BYTE byData1, BYTE byData2, DWORD dwTick, DWORD dwValue,
                              const int32_t* pLocation)
{
    const int i = AppendStep(m_cursor.nPart + 1, m_nBlock, byStatus, byData1, byData2, dwTick, dwValue, pLocation,
                             false);
    if (i >= 0)
        m_nLastStep = i;
    return i;
}

BOOL CQoPerformer::AddControl(BYTE byController, BYTE byValue, DWORD dwTick)
{
    return AddPartStep(BYTE(0xB0 | Channel()), byController, byValue, dwTick, 0, nullptr) >= 0;
}

// Fills in the score position for a step and returns false if it should have none. In a measure
// repeat the notes played are not written where the sign stands, so main notes point to the sign
// and rests and ornament notes get no position.
bool CQoPerformer::Location(int nSymbol, bool bMain, const CQuelmoSymbol* pNote, int32_t* pOut)
{
    if (m_bInMeasureRepeat) {
        if (!bMain || !pNote)
            return false;
        WriteRepeatedLocation(*pNote, pOut);
        return true;
    }
    const int32_t loc[5] = {m_cursor.nPage, m_cursor.nSystem, m_cursor.nPart, m_cursor.nMeasure, nSymbol};
    std::copy(loc, loc + 5, pOut);
    return true;
}

// One step describes a whole note: its value word holds the end tick below the flag byte, the same
// layout MoveNote writes. The step number returned stays valid until SortBlock reorders the block.
int CQoPerformer::AddNoteStep(BYTE byKey, BYTE byVelocity, DWORD dwTick, DWORD dwEnd, BYTE byFlags, int nSymbol,
                              bool bMain, const CQuelmoSymbol* pNote)
{
    int32_t loc[5];
    const bool bLocated = Location(nSymbol, bMain, pNote, loc);
    // A note sounds for at least a tick.
    dwEnd = std::max(dwEnd, dwTick + 1);
    const DWORD dwValue = (std::min(dwEnd, kValueMask)) | DWORD(byFlags) << 24;
    return AddPartStep(BYTE(0x90 | Channel()), BYTE(byKey & 0x7F), BYTE(byVelocity & 0x7F), dwTick, dwValue,
                       bLocated ? loc : nullptr);
}

// Finds the repeat sign a note played from a measure repeat should point to. The sign may stand in
// another measure of the group than the one being played, so its type and place give the distance
// to step back.
void CQoPerformer::WriteRepeatedLocation(const CQuelmoSymbol& note, int32_t* pOut)
{
    CQuelmoDoc& doc = *m_pDoc;
    const Cursor& sign = m_repeatSign;
    const CQuelmoSymbol* pSign = doc.GetSymbol(sign.nPage, sign.nSystem, sign.nPart, sign.nMeasure, 0);
    const BYTE byType = pSign ? pSign->GetOption(1) : 1, byPlace = pSign ? pSign->GetOption(2) : 0;
    int nBack;
    switch (byType) {
    case 1: nBack = 0; break;
    case 2: nBack = byPlace; break;
    // Place 2 gives 1 and place 3 gives 2 measures back; place 0 gives -1, which the negated
    // offset below turns into one measure forward.
    case 4: nBack = byPlace != 1 ? byPlace - 1 : 0; break;
    default: nBack = byPlace; break;
    }
    int p = sign.nPage, s = sign.nSystem, m = sign.nMeasure;
    // If no such measure exists, the position falls back to the sign's own measure.
    if (nBack != 0 && !doc.OffsetMeasure(sign.nPage, sign.nSystem, sign.nPart, sign.nMeasure, -nBack, &p, &s, &m)) {
        p = sign.nPage;
        s = sign.nSystem;
        m = sign.nMeasure;
    }
    int nIndex = 0;
    const CQuelmoSymbol* pSecond = doc.GetSymbol(p, s, sign.nPart, m, 1);
    // When two signs stand in the measure, a note on another staff than the first sign's points to
    // the second.
    if (pSecond && pSecond->m_nKind == kKindMeasureRepeat && pSign && note.GetOption(9) != pSign->GetOption(3))
        nIndex = 1;
    const int32_t loc[5] = {p, s, sign.nPart, m, nIndex};
    std::copy(loc, loc + 5, pOut);
}

// ---------------------------------------------------------------------------
// Measures

void CQoPerformer::BeginPartMeasure(const CQuelmoMeasure& measure)
{
    CQuelmoDoc& doc = *m_pDoc;
    const Cursor& c = m_cursor;
    // Clears what belongs to one measure: pending signs, grace notes, slots and memos. Octavas,
    // slurs, pedal and dynamics live in the track state and carry over.
    m_ms = MeasureState{};
    m_ms.nChordX = measure.m_arSymbols.GetSize() > 0 ? X(*measure.GetSymbol(0)) : 0;
    // Both lists are indexed by symbol number, so they need an entry for each symbol of the
    // measure; -1 marks a key not yet known.
    m_ms.arGraceKeys.assign(size_t(measure.m_arSymbols.GetSize()), -1);
    m_ms.arTieChains.assign(size_t(measure.m_arSymbols.GetSize()), TieChain{});
    SetUpPitch(m_pitch, c.nPage, c.nSystem, c.nPart, c.nMeasure);
    m_nStaffHeight = doc.GetPartStaffHeight(c.nPage, c.nSystem, c.nPart);
    m_nStaffDistance = doc.GetPartStaffDistance(c.nPage, c.nSystem, c.nPart);
    m_nLastStep = m_pSequence->GetStepCount(c.nPart + 1, m_nBlock) - 1;
    // The bar lines of the measure played: a measure-repeat sign's own.
    const Cursor& here = Played();
    const BYTE byStart = doc.GetMeasureBar(here.nPage, here.nSystem, 0, here.nMeasure, 0);
    // Bar value 6 triggers the span check here and again in EndPartMeasure, 4 only at the start
    // and 5 only at the end.
    if (byStart == 4 || byStart == 6)
        CheckSpansAtRepeat();
}

// Closes the part's measure. The ramp and the pedal release still add steps, so they must come
// before SortBlock.
BOOL CQoPerformer::EndPartMeasure()
{
    tagTRACK_STATE& ts = TrackState();
    // A measure-repeat sign's measure lasts as long as the one it repeats.
    DWORD dwLength = m_pSequence->GetBlockLength(m_cursor.nPart + 1, m_nBlock);
    if (m_bInMeasureRepeat)
        dwLength = std::max<DWORD>(dwLength, m_pDoc->GetMeasureFilledLength(m_cursor.nPage, m_cursor.nSystem,
                                                                            m_cursor.nPart, m_cursor.nMeasure));
    if ((ts.bRampActive || ts.bRampTail) && !AdvanceExpressionRamp(m_ms.dwLastNoteTick, dwLength))
        return FALSE;
    // A release that no later note of the measure carried out happens at the measure's end.
    if (m_ms.bPedalRelease) {
        if (!AddControl(kControlSustain, 0, dwLength))
            return FALSE;
        m_ms.bPedalRelease = false;
        ts.bPedalDown = false;
    }
    SortBlock();
    const Cursor& here = Played();
    const BYTE byEnd = m_pDoc->GetMeasureBar(here.nPage, here.nSystem, 0, here.nMeasure, 1);
    if (m_ms.bJump || byEnd == 5 || byEnd == 6)
        CheckSpansAtRepeat();
    return TRUE;
}

// Brings the block into time order after ornaments have moved the main note or added steps behind
// it. Step numbers taken before this call no longer hold, so nothing may keep a NoteStep across
// it.
void CQoPerformer::SortBlock()
{
    CPolvaneBlock* pBlock = m_pSequence->GetBlock(m_cursor.nPart + 1, m_nBlock);
    if (!pBlock)
        return;
    COwningArray<CPolvaneStep>& steps = pBlock->m_arSteps;
    const int n = steps.GetSize();
    bool bOrdered = true;
    for (int i = 1; i < n && bOrdered; ++i)
        bOrdered = steps[i - 1]->GetTick() <= steps[i]->GetTick();
    // Steps appended out of time order are put in order; equal ticks keep
    // theirs, but an expression controller goes before the markers of its
    // tick.
    if (bOrdered && !m_ms.bSort)
        return;
    std::vector<std::unique_ptr<CPolvaneStep>> all;
    all.reserve(size_t(n));
    // Detaching from the end avoids shifting the rest of the array; the reversal then restores the
    // original order, which the stable sort relies on for equal ticks.
    while (steps.GetSize() > 0)
        all.push_back(steps.DetachAt(steps.GetSize() - 1));
    std::reverse(all.begin(), all.end());
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->GetTick() < b->GetTick(); });
    auto isExpression = [](const CPolvaneStep& s) {
        return (s.GetStatus() & 0xF0) == 0xB0 && s.GetData1() == kControlExpression;
    };
    // Moves an expression controller forward past markers, which have a status below 0x40, while
    // the tick is the same. Notes at that tick are not passed.
    for (size_t i = 1; i < all.size(); ++i)
        for (size_t j = i; j > 0 && isExpression(*all[j]) && all[j - 1]->GetStatus() < 0x40 &&
                           all[j - 1]->GetTick() == all[j]->GetTick();
             --j)
            std::swap(all[j], all[j - 1]);
    for (auto& p : all)
        steps.Add(std::move(p));
    m_nLastStep = n - 1;
}

// ---------------------------------------------------------------------------
// Symbols

BOOL CQoPerformer::RenderSymbol()
{
    // One call handles one symbol. With nothing left to advance to, it reports success.
    if (!AdvanceCursor())
        return TRUE;
    CQuelmoDoc& doc = *m_pDoc;
    Cursor& c = m_cursor;
    const CQuelmoMeasure* pMeasure = doc.GetMeasure(c.nPage, c.nSystem, c.nPart, c.nMeasure);
    if (doc.GetPartStaffKind(c.nPage, c.nSystem, c.nPart) == quelmo::kStaffAcmp) {
        const BOOL bOk = RenderAccompaniment(*pMeasure);
        // The accompaniment of a measure is rendered in one go, so the cursor jumps to its end.
        c.nSymbol = pMeasure->m_arAcmp.GetSize();
        return bOk;
    }
    const CQuelmoMeasure& measure = *pMeasure;
    if (c.nSymbol == 0)
        BeginPartMeasure(measure);
    const int i = c.nSymbol;
    const CQuelmoSymbol& sym = *measure.GetSymbol(i);
    const int k = sym.m_nKind;
    tagTRACK_STATE& ts = TrackState();
    MeasureState& ms = m_ms;
    const std::vector<tagDYNAMIC_ITEM>& items = GetDynamicItems(c.nPart);
    auto itemAt = [&](int n) -> const tagDYNAMIC_ITEM* {
        return n >= 0 && size_t(n) < items.size() ? &items[size_t(n)] : nullptr;
    };
    // Starts a ramp only if none is running and the item is a resolved ramp start; a number
    // outside the list does nothing.
    auto startRampAt = [&](int n) {
        const tagDYNAMIC_ITEM* it = itemAt(n);
        if (!ts.bRampActive && it && IsRampStart(it->nKind) && it->bResolved)
            StartExpressionRamp(*it, ms.dwLastNoteTick, false);
    };
    // Pedal and instrument steps go to the last note's tick, or behind its grace notes if those
    // end later.
    const DWORD dwMarkTick = std::max(ms.dwLastNoteTick, ms.dwGraceEnd);

    // Articulations, accents and note dynamics apply to notes at one x. A symbol at a new x ends
    // them, but the kinds listed here may stand at another x without doing so.
    if (X(sym) != ms.nChordX && !IsGrace(k) && !IsAccidental(k) && k != kKindTie && !(k >= 134 && k <= 137) &&
        k != kKindTieEnd) {
        ms.bArticulation = ms.bNoteDynamic = ms.bAccent = false;
        ms.nChordX = X(sym);
    }

    BOOL bOk = TRUE;
    if (IsNote(k)) {
        bOk = RenderNote(measure, i);
    } else if (IsGrace(k)) {
        // Grace notes wait here until the next note, whose RenderNote plays them and empties the
        // list.
        ms.arGraces.push_back(i);
        ms.bSort = true;
        const BYTE byType = sym.GetOption(11);
        // The last grace note with a type other than 0 leads the group; one of type 0 leads only
        // if nothing came before it.
        if (byType != 0 || ms.nGraceAnchor < 0 || ms.arGraces.size() == 1)
            ms.nGraceAnchor = i;
        int& key = ms.arGraceKeys[size_t(i)];
        // Types 2 and 3 keep a key ApplyAccidental has fixed; others take the pitch that applies
        // now.
        if (!((byType == 2 || byType == 3) && key >= 0))
            key = GetNoteKey(m_pitch, c.nPart, sym, ts.nOctava, 0, 0);
    } else if (IsRest(k)) {
        bOk = RenderRest(sym, i);
    } else if (k == kKindMultiRest) {
        bOk = RenderMultiRest(sym, i);
    } else if (IsArticulation(k)) {
        ms.bArticulation = true;
        ms.nGate = GetArticulationGate(sym);
    } else if (k == kKindAccent) {
        ms.bAccent = true;
        ms.nAccentPercent = GetAccentPercent(sym.GetOption(2));
    } else if (IsDynamicTempoWord(k)) {
        // The index must step once for each dynamic item, started or not, to stay in line with the
        // list from GetDynamicItems. A measure repeat plays symbols already counted, so it leaves
        // the index alone.
        if (!m_bInMeasureRepeat)
            startRampAt(++ts.nDynamicIndex);
    } else if (IsDynamicMark(k)) {
        ts.byVelocity = GetDynamicVelocity(WORD(k), sym.GetOption(1));
        if (!m_bInMeasureRepeat)
            ++ts.nDynamicIndex;
    } else if (IsNoteDynamic(k)) {
        ms.bNoteDynamic = true;
        ms.nDynamicVelocity = GetDynamicVelocity(WORD(k), sym.GetOption(1));
    } else if (IsHairpinStart(k)) {
        if (!m_bInMeasureRepeat) {
            ++ts.nOpenHairpins;
            startRampAt(++ts.nDynamicIndex);
        }
        ms.bSort = true;
    } else if (IsJumpSign(k)) {
        ms.bJump = true;
    } else if (k == kKindSlur) {
        ++ts.nSlurDepth;
    } else if (k == kKindSlurEnd) {
        ts.nSlurDepth = std::max(ts.nSlurDepth - 1, 0);
    } else if (k == kKindTie) {
        // The first tie is kept, but a later one that leads to the next measure played replaces
        // it.
        if (ms.nTie < 0 || TieReachesNextMeasure(sym))
            ms.nTie = i;
    } else if (k == kKindOctava || k == kKindOctava15 || k == kKindOctavaEnd || k == kKindOctava15End) {
        ApplyOctava(sym, i);
    } else if (k == kKindTrill) {
        ms.nTrill = i;
        ms.bSort = true;
    } else if (k >= kKindTurn && k <= kKindMordentLong) {
        ms.nOrnament = i;
        ms.bSort = true;
    } else if (k == kKindArpeggio || k == kKindTremolo) {
        Slot* slots = k == kKindArpeggio ? ms.arpeggio : ms.tremolo;
        // Two signs of a kind can be open at once; a further one is reported and not played.
        Slot* pFree = !slots[0].bActive ? &slots[0] : !slots[1].bActive ? &slots[1] : nullptr;
        if (pFree)
            *pFree = Slot{true, i, 0};
        else
            Report(k == kKindArpeggio ? "アルペジオは同時に三組以上使えません" : "トレモロは同時に三組以上使えません",
                   c.nPage, c.nSystem, c.nPart, c.nMeasure);
    } else if (k == kKindPedalDown) {
        // A pedal already down is let up first at the same tick, so the new press takes effect.
        // This also carries out a release still pending, which is why the flag is cleared.
        if (ts.bPedalDown)
            bOk = AddControl(kControlSustain, 0, dwMarkTick);
        bOk = bOk && AddControl(kControlSustain, 127, dwMarkTick);
        ts.bPedalDown = true;
        ms.bPedalRelease = false;
    } else if (k == kKindPedalUp) {
        ms.bPedalRelease = true;
    } else if (k == kKindBreath) {
        ApplyBreath(measure, i);
    } else if (IsHairpinEnd(k)) {
        if (!m_bInMeasureRepeat) {
            // A hairpin end without a start must not push the count below zero.
            ts.nOpenHairpins = std::max(ts.nOpenHairpins - 1, 0);
            const tagDYNAMIC_ITEM* it = itemAt(++ts.nDynamicIndex);
            // Once the hairpin is over, the following notes take the level it was resolved to.
            if (it && it->bResolved)
                ts.byVelocity = it->byLevel;
        }
    } else if (k == kKindTieEnd) {
        ms.nTieEnd = i;
    } else if (k == kKindInstrument) {
        bOk = AddPartStep(BYTE(0xC0 | Channel()), BYTE(sym.GetOption(1) & 0x7F), 0, dwMarkTick, 0, nullptr) >= 0;
    }

    // Applied after the symbol's own handling and before the next symbol, so notes that follow see
    // the new accidental or clef.
    if (IsAccidental(k))
        ApplyAccidental(m_pitch, c.nPart, measure, i, &ms.arGraceKeys, ts.nOctava);
    else if (k >= kKindClefG && k <= kKindClefC)
        ApplyPrecedingSymbol(m_pitch, sym);

    // The measure is closed with its last symbol; after a failure it is not.
    if (++c.nSymbol >= measure.m_arSymbols.GetSize() && bOk)
        bOk = EndPartMeasure();
    return bOk;
}

// Compares how many measures the tie spans with the distance to the measure played next. When
// playback jumps back or skips ahead, the distance differs and the answer is false.
bool CQoPerformer::TieReachesNextMeasure(const CQuelmoSymbol& tie)
{
    const Cursor& here = Played();
    int p = here.nPage, s = here.nSystem, m = here.nMeasure;
    if (!NextPlayedMeasure(p, s, m, FALSE))
        return false;
    return GetMeasureOrdinal(p, s, m) - GetMeasureOrdinal(here.nPage, here.nSystem, here.nMeasure) ==
           tie.GetOption(2);
}

// A rest is a note step with key 0 and velocity 0. A running ramp is advanced to it first, since
// its controllers lie before this tick.
BOOL CQoPerformer::RenderRest(const CQuelmoSymbol& rest, int i)
{
    const DWORD t = rest.GetTick(0), e = std::max<DWORD>(rest.GetTick(1), t);
    if ((TrackState().bRampActive || TrackState().bRampTail) && !AdvanceExpressionRamp(m_ms.dwLastNoteTick, t))
        return FALSE;
    int32_t loc[5];
    const bool bLocated = Location(i, false, nullptr, loc);
    if (AddPartStep(BYTE(0x90 | Channel()), 0, 0, t, std::min(e, kValueMask), bLocated ? loc : nullptr) < 0)
        return FALSE;
    m_ms.dwLastNoteTick = t;
    return TRUE;
}

// Writes a rest of several measures into a single block. With 3 measures of 768 ticks, rests start
// at 0, 768 and 1536, and measure marks stand at 768 and 1536. A count of 0 or 1 gives a single
// rest.
BOOL CQoPerformer::RenderMultiRest(const CQuelmoSymbol& rest, int i)
{
    const Cursor& c = m_cursor;
    const DWORD dwLength = m_pDoc->GetMeasureLength(c.nPage, c.nSystem, c.nPart, c.nMeasure);
    const int n = rest.GetOption(1);
    int32_t loc[5];
    const bool bLocated = Location(i, false, nullptr, loc);
    const BYTE byStatus = BYTE(0x90 | Channel());
    if (AddPartStep(byStatus, 0, 0, 0, dwLength, bLocated ? loc : nullptr) < 0)
        return FALSE;
    for (int k = 1; k < n; ++k) {
        const DWORD dwAt = DWORD(k) * dwLength;
        if (AddPartStep(kStepMeasureMark, 0, 0, dwAt, dwLength, bLocated ? loc : nullptr) < 0 ||
            AddPartStep(byStatus, 0, 0, dwAt, std::min(dwAt + dwLength, kValueMask), bLocated ? loc : nullptr) < 0)
            return FALSE;
    }
    m_ms.dwLastNoteTick = 0;
    return TRUE;
}

// The percentage of the written length that sounds. In RenderNote it takes the place of the part's
// own gate time.
int CQoPerformer::GetArticulationGate(const CQuelmoSymbol& s)
{
    const BYTE d = s.GetOption(1);
    switch (s.m_nKind) {
    case 57: return DegreePercent(d, 50, 55, 60, 40, 45);
    case 58: return DegreePercent(d, 95, 98, 100, 90, 93);
    case 59: return DegreePercent(d, 75, 80, 85, 65, 70);
    case 60: return DegreePercent(d, 25, 30, 35, 15, 20);
    default: return 90;
    }
}

int CQoPerformer::GetAccentPercent(BYTE byDegree) { return DegreePercent(byDegree, 130, 150, 180, 105, 120); }

// Looks backwards for a sign of the given kinds linked to the note. Other notes of the same chord
// share its x and are passed over; a note or rest at another x ends the search, as signs beyond it
// belong elsewhere.
int CQoPerformer::FindAttached(const CQuelmoMeasure& measure, int nNote, int nFirstKind, int nLastKind)
{
    const CQuelmoSymbol& note = *measure.GetSymbol(nNote);
    const BYTE byId = note.GetOption(0);
    for (int j = nNote - 1; j >= 0 && j >= nNote - kAttachWindow; --j) {
        const CQuelmoSymbol& q = *measure.GetSymbol(j);
        if (IsNoteOrRest(q.m_nKind) && X(q) != X(note))
            break;
        if (q.m_nKind >= nFirstKind && q.m_nKind <= nLastKind && HasLink(q, byId))
            return j;
    }
    return -1;
}

// Follows the ties from a note and returns the end of the whole sound in ticks counted from the
// start of the note's own measure. pLastEnd gets the last note's end within its own measure,
// nLastOrdinal that measure's number. Without a tie both ends are the note's own.
DWORD CQoPerformer::GetTieEnd(int nSymbol, int& nLastOrdinal, DWORD* pLastEnd)
{
    CQuelmoDoc& doc = *m_pDoc;
    const Cursor& c = m_cursor;
    int p = c.nPage, s = c.nSystem, m = c.nMeasure;
    const int t = c.nPart;
    const CQuelmoMeasure* pMeasure = doc.GetMeasure(p, s, t, m);
    const CQuelmoSymbol* pNote = pMeasure ? pMeasure->GetSymbol(nSymbol) : nullptr;
    nLastOrdinal = GetMeasureOrdinal(p, s, m);
    if (pLastEnd)
        *pLastEnd = 0;
    if (!pNote)
        return 0;
    // The result is remembered per symbol for the length of the measure, because
    // LatestTieEndBefore asks for the same notes again and again.
    TieChain* pMemo = size_t(nSymbol) < m_ms.arTieChains.size() ? &m_ms.arTieChains[size_t(nSymbol)] : nullptr;
    if (pMemo && pMemo->bKnown) {
        nLastOrdinal = pMemo->nLastOrdinal;
        if (pLastEnd)
            *pLastEnd = pMemo->dwLastEnd;
        return pMemo->dwEnd;
    }
    long long nValue = pNote->GetTick(1);
    int nFrom = nSymbol;      // where the search for the next tie starts
    int nFromX = X(*pNote);   // and the x it passes over
    for (int nHops = 0; nHops < kMaxTieHops; ++nHops) {
        int j = nFrom - 1;
        const CQuelmoSymbol* pTie = nullptr;
        for (; j >= 0 && j >= nFrom - kAttachWindow; --j) {
            const CQuelmoSymbol& q = *pMeasure->GetSymbol(j);
            if (q.m_nKind == kKindTie && q.GetLinkId(0) == pNote->GetOption(0)) {
                pTie = &q;
                break;
            }
            // Ties stand close before their note; another symbol further left ends the search.
            if (q.m_nKind != kKindTie && q.m_nKind != kKindTieEnd && X(q) < nFromX)
                break;
        }
        int ep, es, et, em, ei;
        if (!pTie || !doc.FindSpanEnd(p, s, t, m, j, &ep, &es, &et, &em, &ei))
            break;
        const CQuelmoMeasure* pNext = doc.GetMeasure(ep, es, et, em);
        const CQuelmoSymbol* pCont = pNext->GetSymbol(pNext->FindSymbolById(pTie->GetLinkId(1)));
        if (!pCont)
            break;
        // Ticks restart in a new measure, so a tie into the next one adds the whole end tick: 768
        // plus a note ending at 192 gives 960. Within a measure the difference counts: ends of 192
        // and 384 give 384.
        if (pTie->GetOption(2) == 1)
            nValue += pCont->GetTick(1);
        else
            nValue += (long long)pCont->GetTick(1) - pNote->GetTick(1);
        nLastOrdinal = GetMeasureOrdinal(ep, es, em);
        p = ep;
        s = es;
        m = em;
        pMeasure = pNext;
        pNote = pCont;
        // The next tie is looked for from the tie end's place, which stands before the note tied
        // to.
        nFrom = ei;
        nFromX = X(*pNext->GetSymbol(ei));
    }
    const DWORD dw = DWORD(std::clamp<long long>(nValue, 0, kValueMask));
    if (pMemo)
        *pMemo = TieChain{true, dw, nLastOrdinal, pNote->GetTick(1)};
    if (pLastEnd)
        *pLastEnd = pNote->GetTick(1);
    return dw;
}

// The latest end among the notes before this symbol, ties included; 0 if there are none.
DWORD CQoPerformer::LatestTieEndBefore(int nSymbol)
{
    const CQuelmoMeasure* pMeasure = m_pDoc->GetMeasure(m_cursor.nPage, m_cursor.nSystem, m_cursor.nPart,
                                                       m_cursor.nMeasure);
    DWORD dwLatest = 0;
    int nOrdinal;
    for (int j = 0; pMeasure && j < nSymbol && j < pMeasure->m_arSymbols.GetSize(); ++j)
        if (IsNote(pMeasure->GetSymbol(j)->m_nKind))
            dwLatest = std::max(dwLatest, GetTieEnd(j, nOrdinal));
    return dwLatest;
}

// Sets or clears the octave shift of one staff, which GetNoteKey reads for the notes that follow.
// An overlapping line is reported, and the newer one replaces the older.
void CQoPerformer::ApplyOctava(const CQuelmoSymbol& line, int i)
{
    tagTRACK_STATE& ts = TrackState();
    const Cursor& c = m_cursor;
    const int y = line.GetPosition(0).y;
    if (line.m_nKind == kKindOctava || line.m_nKind == kKindOctava15) {
        const int st = GetOctavaStaff(line.GetOption(3), y, &c);
        if (ts.nOctava[st] != 0)
            Report("オッターヴァが重複しています", c.nPage, c.nSystem, c.nPart, c.nMeasure);
        ts.nOctava[st] = OctavaShift(line);
        return;
    }
    const CQuelmoSymbol* pStart =
        m_pDoc->FindSpanStart(c.nPage, c.nSystem, c.nPart, c.nMeasure, i, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The end is assigned with the type of the line's start, so that a mark between the staves
    // clears the staff the start had set.
    ts.nOctava[GetOctavaStaff(pStart ? pStart->GetOption(3) : 0, y, nullptr)] = 0;
}

// Shortens the notes already added so that silence precedes the next note, or the end of the
// filled measure if no note follows. Notes added later are not touched, so this has to run at the
// sign's place in the order of symbols.
void CQoPerformer::ApplyBreath(const CQuelmoMeasure& measure, int i)
{
    const Cursor& c = m_cursor;
    long long a = -1;
    for (int j = i + 1; j < measure.m_arSymbols.GetSize() && a < 0; ++j)
        if (IsNote(measure.GetSymbol(j)->m_nKind))
            a = measure.GetSymbol(j)->GetTick(0);
    if (a < 0)
        a = m_pDoc->GetMeasureFilledLength(c.nPage, c.nSystem, c.nPart, c.nMeasure);
    const long long b = DegreePercent(measure.GetSymbol(i)->GetOption(2), 48, 57, 72, 24, 38);
    const long long nCut = std::max(a - b, 0LL);
    const int n = m_pSequence->GetStepCount(c.nPart + 1, m_nBlock);
    for (int j = 0; j < n; ++j) {
        CPolvaneStep* step = PartStep(j);
        if ((step->GetStatus() & 0xF0) != 0x90)
            continue;
        const long long nEnd = step->GetEndTick();
        // With the next note at 192 and a breath of 48, the cut is at 144. A note from 96 to 192
        // then ends at 144, while one starting at 140 keeps 8 ticks and ends at 148.
        if (nEnd > nCut)
            step->SetEndTick(DWORD(std::max(nCut, std::min<long long>(nEnd, (long long)step->GetTick() + 8))));
    }
}

// ---------------------------------------------------------------------------
// A note

BOOL CQoPerformer::RenderNote(const CQuelmoMeasure& measure, int i)
{
    CQuelmoDoc& doc = *m_pDoc;
    const Cursor& c = m_cursor;
    const CQuelmoSymbol& sym = *measure.GetSymbol(i);
    tagTRACK_STATE& ts = TrackState();
    MeasureState& ms = m_ms;
    // An end before the start is raised to the start, so the unsigned length below cannot wrap.
    const DWORD t = sym.GetTick(0), E = std::max<DWORD>(sym.GetTick(1), t);

    // 1. The expression ramp up to the note, or one that starts under it.
    if (ts.bRampActive || ts.bRampTail) {
        // Uses the previous note's tick as the start of the stretch, so dwLastNoteTick may only be
        // updated further down.
        if (!AdvanceExpressionRamp(ms.dwLastNoteTick, t))
            return FALSE;
    } else {
        // A ramp that begins while this note sounds must be started now, with its first expression
        // value at the note's tick; waiting for its symbol would be too late.
        const int j = FindNextRamp(i);
        if (j >= 0) {
            const BYTE byFirst = StartExpressionRamp(GetDynamicItems(c.nPart)[size_t(j)], t, true);
            if (!WriteExpression(byFirst, t))
                return FALSE;
            ms.bSort = true;
        }
    }
    // 2. A pending pedal release.
    if (ms.bPedalRelease) {
        if (!AddControl(kControlSustain, 0, t))
            return FALSE;
        ms.bPedalRelease = false;
        ts.bPedalDown = false;
    }
    // A tie end continues the sound of the note it is tied from only when
    // that note was played just before.
    const CQuelmoSymbol* pTieEnd = nullptr;
    if (ms.nTieEnd >= 0) {
        // A tie end is valid for one playing: DisarmTie finds it only if ArmTie entered it for
        // this block, and removes it.
        if (DisarmTie(ms.nTieEnd))
            pTieEnd = measure.GetSymbol(ms.nTieEnd);
        ms.nTieEnd = -1;
    }
    // 3. The key.
    const BYTE byKey = BYTE(pTieEnd ? FoldKey(pTieEnd->GetOption(3)) : GetNoteKey(m_pitch, c.nPart, sym, ts.nOctava, 0, 0));
    // 4. The velocity.
    int v = ts.byVelocity;
    // During a ramp the note is struck at the louder of the two levels, and the expression
    // controllers shape the change between them.
    if (ts.bRampActive || ts.bRampTail)
        v = std::max(ts.byRampStartLevel, ts.byRampTargetLevel);
    if (ms.bNoteDynamic) {
        // The flag says only that such a sign stands at this x. In a chord it may belong to
        // another note, so the link is checked.
        const int j = FindNoteDynamic(measure, i);
        if (j >= 0)
            v = GetDynamicVelocity(measure.GetSymbol(j)->m_nKind, measure.GetSymbol(j)->GetOption(1));
    }
    if (ms.bAccent) {
        const int j = FindAccent(measure, i);
        // The floor of 64 keeps a soft accented note audible as such: 130 percent of 40 is 52 and
        // becomes 64, while 150 percent of 100 stops at 127.
        if (j >= 0)
            v = std::clamp(GetAccentPercent(measure.GetSymbol(j)->GetOption(2)) * v / 100, 64, 127);
    }
    if (sym.GetOption(12) == 1)
        v = 0;
    // Comes last so that a continued note keeps the velocity ArmTie stored, over dynamics and
    // accents of its own.
    if (pTieEnd)
        v = pTieEnd->GetOption(4) & 0x7F;
    // 5. The length.
    int nGate = doc.GetScorePartGateTime(c.nPart);
    DWORD D = E - t;
    const int nArticulation = ms.bArticulation ? FindArticulation(measure, i) : -1;
    // An articulation decides the length even under a slur. Under a slur without one the note
    // keeps its full written length, otherwise the part's gate time applies.
    if (nArticulation >= 0) {
        nGate = GetArticulationGate(*measure.GetSymbol(nArticulation));
        D = DWORD(unsigned(nGate) * D / 100);
    } else if (ts.nSlurDepth <= 0) {
        D = DWORD(unsigned(nGate) * D / 100);
    }
    ms.dwLastNoteTick = t;
    // 6. Ties.
    BYTE byFlags = 0;
    if (ms.nTie >= 0) {
        // The note-off is suppressed only if the tie could be armed; otherwise the note ends
        // normally and the next one is struck anew.
        if (ArmTie(ms.nTie, byKey, BYTE(v)))
            byFlags |= kFlagSilentOff;
        ms.nTie = -1;
    }
    if (pTieEnd)
        byFlags |= kFlagSilentOn;
    // 7. The step with its location.
    const int nStep = AddNoteStep(byKey, BYTE(v), t, t + D, byFlags, i, true, &sym);
    if (nStep < 0)
        return FALSE;
    // The working copy the ornaments change and write back with MoveNote. It keeps both ends: the
    // gated one to sound and the written one to divide up.
    NoteStep note{nStep, t, std::max(t + D, t + 1), E, byKey, BYTE(v), byFlags, nGate, i};
    // 8. Rolled chords.
    for (Slot& slot : ms.arpeggio)
        if (slot.bActive && HasLink(*measure.GetSymbol(slot.nSymbol), sym.GetOption(0)))
            RenderArpeggio(measure, slot, note);
    // 9. Grace notes, then an ornament, a trill or tremolos.
    BOOL bOk = TRUE;
    if (!ms.arGraces.empty())
        bOk = RenderGraceNotes(measure, note, sym);
    // An ornament takes precedence over a trill, and a trill over tremolos. Grace notes come
    // before them because they change the start and length that remain.
    if (bOk && ms.nOrnament >= 0)
        bOk = RenderOrnament(measure, note, sym);
    else if (bOk && ms.nTrill >= 0)
        bOk = RenderTrill(measure, note, sym, nArticulation >= 0);
    else if (bOk)
        for (Slot& slot : ms.tremolo)
            if (bOk && slot.bActive && HasLink(*measure.GetSymbol(slot.nSymbol), sym.GetOption(0)))
                bOk = RenderTremolo(measure, slot, note, sym);
    // These signs are used up by the first note after them, so further notes of a chord do not
    // repeat them. They are cleared after a failure too.
    ms.nOrnament = ms.nTrill = -1;
    ms.arGraces.clear();
    ms.nGraceAnchor = -1;
    return bOk;
}

// Prepares the note at the far end of a tie to continue this one, and returns TRUE if the note-off
// may be dropped.
BOOL CQoPerformer::ArmTie(int nTie, BYTE byKey, BYTE byVelocity)
{
    CQuelmoDoc& doc = *m_pDoc;
    const Cursor& c = m_cursor;
    int ep, es, et, em, ei;
    CQuelmoSymbol* pEnd = doc.FindSpanEnd(c.nPage, c.nSystem, c.nPart, c.nMeasure, nTie, &ep, &es, &et, &em, &ei);
    if (!pEnd)
        return FALSE;
    // The note-off is left out only where the note tied to follows: in this
    // measure or in the next one played.
    int nBlock = m_nBlock;
    if (ep != c.nPage || es != c.nSystem || em != c.nMeasure) {
        const Cursor& here = Played();
        int p = here.nPage, s = here.nSystem, m = here.nMeasure;
        // Within a measure repeat, or when a jump leads elsewhere, the tied note does not follow.
        // Dropping the note-off would then leave the sound with nothing to end it.
        if (m_bInMeasureRepeat || !NextPlayedMeasure(p, s, m, FALSE) || p != ep || s != es || m != em)
            return FALSE;
        nBlock = m_nBlock + 1;
    }
    // Scratch values of the build: the document's flags stay as they are.
    pEnd->m_byOption[3] = byKey;
    // RenderNote reads options 3 and 4 of the tie end as key and velocity, so both sides of the
    // tie match even if octava or dynamics changed between them.
    pEnd->m_byOption[4] = byVelocity;
    std::vector<tagTRACK_STATE::ArmedTie>& armed = TrackState().arArmedTies;
    // Ties armed for blocks already past can no longer match, so they are dropped and the list
    // stays short.
    std::erase_if(armed, [&](const auto& a) { return a.nBlock < m_nBlock; });
    if (!Append(armed, tagTRACK_STATE::ArmedTie{nBlock, ep, es, em, ei}))
        return FALSE;
    return TRUE;
}

// Returns TRUE if the tie end was armed for this very playing of the measure, and uses the entry
// up.
BOOL CQoPerformer::DisarmTie(int nTieEnd)
{
    const Cursor& c = m_cursor;
    std::vector<tagTRACK_STATE::ArmedTie>& armed = TrackState().arArmedTies;
    for (size_t k = 0; k < armed.size(); ++k) {
        const auto& a = armed[k];
        // The block number is part of the match because the same measure can be played more than
        // once; an entry from another pass must not count.
        if (a.nBlock == m_nBlock && a.nPage == c.nPage && a.nSystem == c.nSystem && a.nMeasure == c.nMeasure &&
            a.nIndex == nTieEnd) {
            armed.erase(armed.begin() + std::ptrdiff_t(k));
            return TRUE;
        }
    }
    return FALSE;
}
