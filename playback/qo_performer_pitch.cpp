// Pitch: clefs, key signatures, accidentals, octava lines and
// transposition; the pitch of a note for the preview.
#include <algorithm>

#include "playback/qo_kinds.h"
#include "playback/qo_performer.h"
#include "score/quelmo_doc.h"

using namespace qo;

namespace {

// Semitones above C for the letters C to B, so letter 0 is C and letter 6 is B.
constexpr int kLetterSemitone[7] = {0, 2, 4, 5, 7, 9, 11};
// The letter of each semitone, black keys written as sharps or as flats.
constexpr int kSharpLetter[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
constexpr int kFlatLetter[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
constexpr bool kBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};

// Rounds down where C++ division rounds toward zero, for a positive b. FloorDiv(-1, 7) is -1 and
// FloorMod(-1, 7) is 6, so steps and keys below zero still find the right letter and octave.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int FloorMod(int a, int b) { return a - FloorDiv(a, b) * b; }

// The staff step of a note is a signed byte.
int StaffStep(const CQuelmoSymbol& s) { return int(static_cast<signed char>(s.GetOption(1))); }
int StaffOf(const CQuelmoSymbol& s) { return s.GetOption(9) == 1 ? 1 : 0; }

// Order of letters taking sharps (flats) in a key signature.
constexpr int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6}; // F C G D A E B
constexpr int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};  // B E A D G C F

} // namespace

// Moves by whole octaves until the key fits 0 to 127: 130 becomes 118 and -3 becomes 9.
int CQoPerformer::FoldKey(int nKey)
{
    // A key beyond the MIDI range keeps its pitch class an octave inside.
    while (nKey > 127)
        nKey -= 12;
    while (nKey < 0)
        nKey += 12;
    return nKey;
}

// Sharps are taken from the front of kSharpOrder for a positive key and flats from kFlatOrder for
// a negative one: 2 raises F and C, -3 lowers B, E and A. The old alterations are cleared first,
// so a state can be set again.
void CQoPerformer::SetKeySignature(tagPITCH_STATE& ps, int nKey)
{
    // The order tables have seven entries, so a larger count would index past them.
    nKey = std::clamp(nKey, -7, 7);
    ps.nKeySignature = nKey;
    for (int l = 0; l < 7; ++l)
        ps.nAlter[l] = 0;
    for (int i = 0; i < nKey; ++i)
        ps.nAlter[kSharpOrder[i]] = 1;
    for (int i = 0; i < -nKey; ++i)
        ps.nAlter[kFlatOrder[i]] = -1;
    // The sum is left unreduced: C flat is -1, which falls into the octave below once the octave
    // is added.
    for (int l = 0; l < 7; ++l)
        ps.nSemitone[l] = ps.nAlter[l] + kLetterSemitone[l];
}

// Turns the clef codes into the staff step on which a C lies and the octave of that C. Codes run
// in threes, G, F and C clef, then the same an octave up (3 to 5) and an octave down (6 to 8). It
// must run again after a change to byClef or byClefPosition, since pitches are read from the
// derived pair.
void CQoPerformer::SetClefs(tagPITCH_STATE& ps)
{
    for (int st = 0; st < 2; ++st) {
        const int nPosition = ps.byClefPosition[st];
        int r = 5, o = 1;
        switch (ps.byClef[st]) {
        case 1: r = 3; o = -1; break;
        // A C clef has C at its own position, so the reference follows the clef.
        case 2: r = nPosition; o = 0; break;
        case 3: r = 5; o = 2; break;
        case 4: r = 3; o = 0; break;
        case 5: r = nPosition; o = 1; break;
        case 6: r = 5; o = 0; break;
        case 7: r = 3; o = -2; break;
        case 8: r = nPosition; o = -1; break;
        default: break; // 0, and codes the table lacks: the G clef
        }
        ps.nClefRef[st] = r;
        ps.nClefOctave[st] = o;
    }
}

// The key of a staff step before signature, accidentals, octava and transposition. Adding 35, five
// octaves of seven steps, sets the base: with the G clef (reference 5, octave 1) step 5 gives n =
// 35 and key 12 * (1 + 5) = 72. The result is not folded, because it serves to index the
// accidental memory.
int CQoPerformer::GetNaturalKey(const tagPITCH_STATE& ps, int nStep, int nStaff)
{
    const int st = nStaff == 1 ? 1 : 0;
    const int n = nStep + 35 - ps.nClefRef[st];
    return 12 * (ps.nClefOctave[st] + FloorDiv(n, 7)) + kLetterSemitone[FloorMod(n, 7)];
}

// Maps a key to a count of letter steps, seven to an octave: 60 gives 35, and 61 gives 35 with a
// sharp or 36 with a flat. A natural key gives the same step in both spellings.
int CQoPerformer::KeyToStep(int nKey, bool bFlat, int* pAccidental)
{
    const int pc = FloorMod(nKey, 12);
    if (pAccidental)
        *pAccidental = kBlack[pc] ? (bFlat ? -1 : 1) : 0;
    return (bFlat ? kFlatLetter : kSharpLetter)[pc] + 7 * FloorDiv(nKey, 12);
}

// Works out the sounding key of a note, or of its neighbour d staff steps away. The alteration a
// picks between signature plus remembered accidental (0), a fixed alteration of the natural key (1
// to 5) and the signature alone (other values). Octava and transposition come last, since the
// memory is indexed by written pitch.
int CQoPerformer::GetNoteKey(const tagPITCH_STATE& ps, int nPart, const CQuelmoSymbol& note, const int* pOctava,
                             int d, int a) const
{
    if (ps.byStaffKind == 2 || ps.byStaffKind == 3) {
        // On these staff kinds clef, neighbour and alteration play no part. Option 14 holds a key
        // plus one, so that 0 can mean none, and the part's own rhythm note then stands in.
        const BYTE byRhythm = note.GetOption(14);
        if (byRhythm != 0)
            return FoldKey(byRhythm - 1);
        return FoldKey(m_pDoc->GetScorePartRhythmNote(nPart, StaffStep(note) == 5 ? 0 : 2));
    }
    const int st = StaffOf(note);
    const int s = StaffStep(note) + d;
    const int n = s + 35 - ps.nClefRef[st];
    const int nOctave = ps.nClefOctave[st] + FloorDiv(n, 7);
    const int nLetter = FloorMod(n, 7);
    const int nNatural = 12 * nOctave + kLetterSemitone[nLetter];
    const int nKeyed = 12 * nOctave + ps.nSemitone[nLetter];
    // A null pOctava leaves the octava out; GetNotePitch passes null and adds the shift itself.
    const int nShift = 12 * (pOctava ? pOctava[st] : 0) + ps.nTranspose;
    int nKey;
    switch (a) {
    case 0: {
        const int i = KeyToStep(nNatural, false);
        // The memory holds the difference from the key signature: in G major a natural on F stores
        // -1, so the keyed 66 sounds as 65. Outside the memory the signature alone applies.
        nKey = nKeyed + (i >= 0 && i < tagPITCH_STATE::kSteps ? ps.chMemory[i] : 0);
        break;
    }
    case 1: nKey = nNatural + 1; break;
    case 2: nKey = nNatural - 1; break;
    case 3: nKey = nNatural; break;
    case 4: nKey = nNatural + 2; break;
    case 5: nKey = nNatural - 2; break;
    default: nKey = nKeyed; break;
    }
    return FoldKey(nKey + nShift);
}

// Resets the state to the start of a measure. The assignment also wipes the accidental memory, so
// an accidental lasts no longer than its measure.
void CQoPerformer::SetUpPitch(tagPITCH_STATE& ps, int p, int s, int t, int m) const
{
    CQuelmoDoc& doc = *m_pDoc;
    ps = tagPITCH_STATE{};
    ps.byStaffKind = doc.GetPartStaffKind(p, s, t);
    ps.nTranspose = doc.GetScorePartTranspose(t);
    SetKeySignature(ps, doc.GetMeasureKeySignature(p, s, t, m));
    for (int st = 0; st < 2; ++st) {
        ps.byClef[st] = doc.GetMeasureClef(p, s, t, m, st);
        ps.byClefPosition[st] = doc.GetMeasureClefPosition(p, s, t, m, st);
    }
    SetClefs(ps);
}

// Changes the clef of one staff from this symbol on; a staff number above 1 changes nothing.
// Accidentals already remembered stay.
void CQoPerformer::ApplyPrecedingSymbol(tagPITCH_STATE& ps, const CQuelmoSymbol& clef)
{
    const int st = clef.GetOption(3);
    if (st > 1)
        return;
    // Capping the variant at 2 keeps the code within 0 to 8; an F clef of variant 1 becomes 1 + 3
    // = 4.
    const int nVariant = std::min<int>(clef.GetOption(1), 2);
    switch (clef.m_nKind) {
    case kKindClefG:
        ps.byClef[st] = BYTE(3 * nVariant);
        ps.byClefPosition[st] = 2;
        break;
    case kKindClefF:
        ps.byClef[st] = BYTE(1 + 3 * nVariant);
        ps.byClefPosition[st] = 6;
        break;
    default:
        ps.byClef[st] = BYTE(2 + 3 * nVariant);
        ps.byClefPosition[st] = clef.GetOption(2);
        break;
    }
    SetClefs(ps);
}

// Remembers an accidental for later notes on the same staff step of the measure. It must run
// before the note it belongs to is rendered, as GetNoteKey reads the memory at that moment.
void CQoPerformer::ApplyAccidental(tagPITCH_STATE& ps, int nPart, const CQuelmoMeasure& measure, int i,
                                   std::vector<int>* pGraceKeys, const int* pOctava) const
{
    const CQuelmoSymbol* pAcc = measure.GetSymbol(i);
    if (!pAcc || pAcc->m_arRefs.GetSize() == 0)
        return;
    const int j = measure.FindSymbolById(pAcc->GetLinkId(0));
    const CQuelmoSymbol* pNote = measure.GetSymbol(j);
    if (!pNote || !(IsNote(pNote->m_nKind) || IsGrace(pNote->m_nKind)))
        return;
    const int nNatural = GetNaturalKey(ps, StaffStep(*pNote), StaffOf(*pNote));
    // Indexed by step including the octave, so a sharp on one F leaves the F an octave higher
    // alone.
    const int nIndex = KeyToStep(nNatural, false);
    // A step outside the memory has no accidental to remember.
    if (nIndex < 0 || nIndex >= tagPITCH_STATE::kSteps)
        return;
    const int nAlter = ps.nAlter[kSharpLetter[FloorMod(nNatural, 12)]];
    int v;
    // The value is relative to the signature, because GetNoteKey adds it to the keyed pitch. In G
    // major a sharp on F stores 1 - 1 = 0 and a natural 0 - 1 = -1.
    switch (pAcc->m_nKind) {
    case 25: v = 1 - nAlter; break;
    case 26: v = -1 - nAlter; break;
    case 27: v = -nAlter; break;
    case 28: v = 2 - nAlter; break;
    default: v = -2 - nAlter; break;
    }
    signed char& cell = ps.chMemory[nIndex];
    const BYTE byType = pNote->GetOption(11);
    if (IsGrace(pNote->m_nKind) && (byType == 2 || byType == 3)) {
        // A grace note after the beat takes the accidental alone.
        const signed char old = cell;
        cell = static_cast<signed char>(v);
        // The key is fixed now, while the cell holds the accidental. RenderSymbol keeps a key
        // already stored for these grace types, since the cell is back to its old value when it
        // reaches the grace note.
        if (pGraceKeys && size_t(j) < pGraceKeys->size())
            (*pGraceKeys)[size_t(j)] = GetNoteKey(ps, nPart, *pNote, pOctava, 0, 0);
        cell = old;
        return;
    }
    cell = static_cast<signed char>(v);
}

// Decides by height which staff of a grand staff an octava line belongs to. Between the staves the
// type decides: with height 40 and distance 100, a line at y = 60 goes to staff 1 if it is of an
// upward type and to staff 0 otherwise. A finding is text for a misplaced line; a staff is
// returned in either case.
int CQoPerformer::OctavaStaff(bool bGrand, int nHeight, int nDistance, BYTE byType, int y, const char** ppFinding)
{
    const char* pszFinding = nullptr;
    int nStaff = 0;
    const bool bUp = byType <= 1;
    if (!bGrand) {
        // One staff only.
    } else if (y < nHeight) {
        if (byType >= 2 && byType <= 4)
            pszFinding = "オッターヴァ(Bassa)の位置が違います";
    } else if (y < nDistance) {
        nStaff = bUp ? 1 : 0;
    } else {
        if (bUp && y >= nHeight + nDistance)
            pszFinding = "オッターヴァの位置が違います";
        nStaff = 1;
    }
    if (ppFinding)
        *ppFinding = pszFinding;
    return nStaff;
}

// Applies OctavaStaff to the part measure being played, with the staff sizes BeginPartMeasure
// stored. A null pReportAt keeps the finding quiet, which ApplyOctava uses for the end of a line.
int CQoPerformer::GetOctavaStaff(BYTE byType, int y, const Cursor* pReportAt)
{
    const char* pszFinding = nullptr;
    const int nStaff = OctavaStaff(m_pitch.byStaffKind == quelmo::kStaffGrand, m_nStaffHeight, m_nStaffDistance,
                                   byType, y, &pszFinding);
    if (pszFinding && pReportAt)
        Report(pszFinding, pReportAt->nPage, pReportAt->nSystem, pReportAt->nPart, pReportAt->nMeasure);
    return nStaff;
}

// Types 0 and 1 shift up, 2 to 4 down, others not at all; the 15 kinds shift by two octaves
// instead of one.
int CQoPerformer::OctavaShift(const CQuelmoSymbol& line)
{
    const BYTE byType = line.GetOption(3);
    const int n = byType <= 1 ? 1 : byType <= 4 ? -1 : 0;
    return line.m_nKind == kKindOctava15 ? 2 * n : n;
}

// Finds program and key from the document without the running playback state. It follows ties back
// if asked, replays clefs and accidentals from the measure's start, then searches backwards for
// the octava and the instrument. The two results are written only when it returns TRUE.
BOOL CQoPerformer::GetNotePitch(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int& nProgram, int& nKey,
                                BOOL bFollowTies)
{
    CQuelmoDoc& doc = *m_pDoc;
    int p = nPage, s = nSystem, m = nMeasure, i = nSymbol;
    const int t = nPart;
    const CQuelmoMeasure* pMeasure = doc.GetMeasure(p, s, t, m);
    const CQuelmoSymbol* pSymbol = pMeasure ? pMeasure->GetSymbol(i) : nullptr;
    if (!pSymbol)
        return FALSE;
    // For an accidental the pitch of the note it is linked to is given.
    if (IsAccidental(pSymbol->m_nKind)) {
        i = pMeasure->FindSymbolById(pSymbol->GetLinkId(0));
        pSymbol = pMeasure->GetSymbol(i);
    }
    if (!pSymbol || !(IsNote(pSymbol->m_nKind) || IsGrace(pSymbol->m_nKind)))
        return FALSE;

    // A tied-to note sounds as the note it is tied from; a chain of ties is
    // followed back as far as it goes (a tie cannot lead back to itself
    // more often than there are ties).
    for (int nHops = 0; bFollowTies && IsNote(pSymbol->m_nKind) && nHops < kMaxTieHops; ++nHops) {
        // The tie end belonging to this note stands before it in the symbol list and names it by
        // its second link.
        int j = i - 1;
        for (; j >= 0; --j) {
            const CQuelmoSymbol* q = pMeasure->GetSymbol(j);
            if (q->m_nKind == kKindTieEnd && q->GetLinkId(1) == pSymbol->GetOption(0))
                break;
        }
        int sp, ss, st, sm, si;
        const CQuelmoSymbol* pTie = j >= 0 ? doc.FindSpanStart(p, s, t, m, j, &sp, &ss, &st, &sm, &si) : nullptr;
        const CQuelmoMeasure* pFrom = pTie ? doc.GetMeasure(sp, ss, st, sm) : nullptr;
        const int k = pFrom ? pFrom->FindSymbolById(pTie->GetLinkId(0)) : -1;
        const CQuelmoSymbol* pNote = pFrom ? pFrom->GetSymbol(k) : nullptr;
        // Stops when the tie has no usable start note or leads back to the very same symbol.
        if (!pNote || !IsNote(pNote->m_nKind) || (sp == p && ss == s && sm == m && k == i))
            break;
        p = sp;
        s = ss;
        m = sm;
        i = k;
        pMeasure = pFrom;
        pSymbol = pNote;
    }

    tagPITCH_STATE ps;
    SetUpPitch(ps, p, s, t, m);
    std::vector<int> graceKeys(size_t(pMeasure->m_arSymbols.GetSize()), -1);
    // Follows the same order as RenderSymbol, so the preview hears the accidentals and clefs that
    // apply at this note. Symbols after the note have no effect.
    for (int j = 0; j < i; ++j) {
        const CQuelmoSymbol* q = pMeasure->GetSymbol(j);
        if (IsAccidental(q->m_nKind))
            ApplyAccidental(ps, t, *pMeasure, j, &graceKeys, nullptr);
        else if (q->m_nKind >= kKindClefG && q->m_nKind <= kKindClefC)
            ApplyPrecedingSymbol(ps, *q);
    }
    // A grace note of type 2 or 3 may have had its key fixed by its accidental; that key wins over
    // the restored memory.
    nKey = graceKeys[size_t(i)] >= 0 ? graceKeys[size_t(i)] : GetNoteKey(ps, t, *pSymbol, nullptr, 0, 0);

    // Back through the part: the latest octava line of the note's staff
    // that no end has closed, and the latest instrument mark.
    const int nStaff = StaffOf(*pSymbol);
    const bool bGrand = ps.byStaffKind == quelmo::kStaffGrand;
    const SHORT nHeight = doc.GetPartStaffHeight(p, s, t);
    const SHORT nDistance = doc.GetPartStaffDistance(p, s, t);
    auto staffOf = [&](BYTE byType, int y) { return OctavaStaff(bGrand, nHeight, nDistance, byType, y, nullptr); };
    int nShift = 0;
    bool bOctavaKnown = false;
    nProgram = -1;
    int qp = p, qs = s, qm = m, j = i - 1;
    for (;;) {
        const CQuelmoMeasure* q = doc.GetMeasure(qp, qs, t, qm);
        // Going backwards, the first match is the latest one, so each search closes at its first
        // hit and the loop ends when both have one.
        for (; q && j >= 0 && (!bOctavaKnown || nProgram < 0); --j) {
            const CQuelmoSymbol* r = q->GetSymbol(j);
            const int k = r->m_nKind;
            if (k == kKindInstrument && nProgram < 0)
                nProgram = r->GetOption(1);
            if (bOctavaKnown)
                continue;
            if (k == kKindOctava || k == kKindOctava15) {
                if (staffOf(r->GetOption(3), r->GetPosition(0).y) == nStaff) {
                    nShift = OctavaShift(*r);
                    bOctavaKnown = true;
                }
            } else if (k == kKindOctavaEnd || k == kKindOctava15End) {
                const CQuelmoSymbol* pStart = doc.FindSpanStart(qp, qs, t, qm, j, nullptr, nullptr, nullptr,
                                                                nullptr, nullptr);
                // An end found before a start means the line is closed and the shift stays 0. The
                // staff is judged by the type of the line's start, as OctavaStaff needs it;
                // without a start type 0 is taken.
                if (staffOf(pStart ? pStart->GetOption(3) : 0, r->GetPosition(0).y) == nStaff)
                    bOctavaKnown = true;
            }
        }
        if (bOctavaKnown && nProgram >= 0)
            break;
        int np, ns, nm;
        // With no measure further back, what is still unknown keeps its default: no shift, and the
        // part's own program below.
        if (!doc.OffsetMeasure(qp, qs, t, qm, -1, &np, &ns, &nm))
            break;
        qp = np;
        qs = ns;
        qm = nm;
        j = doc.GetSymbolCount(qp, qs, t, qm) - 1;
    }
    if (nProgram < 0)
        nProgram = doc.GetPartProgram(p, s, t);
    nKey = FoldKey(nKey + 12 * nShift);
    return TRUE;
}
