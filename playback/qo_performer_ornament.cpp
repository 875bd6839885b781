// The notes a note adds: rolled chords, grace notes, turns, mordents,
// trills and tremolos.
#include <algorithm>

#include "playback/polvane.h"
#include "playback/qo_kinds.h"
#include "playback/qo_performer.h"
#include "score/quelmo_doc.h"

using namespace qo;

namespace {

// The product is taken before the division, so little is lost to rounding, and the clamp keeps a
// velocity within 7 bits: 100 at 11/10 gives 110, 100 at 2/3 gives 66, and 120 at 4/3 stops at
// 127.
BYTE Scale(int v, int nNum, int nDen) { return BYTE(std::clamp(v * nNum / nDen, 0, 127)); }

int X(const CQuelmoSymbol& s) { return s.GetPosition(0).x; }

} // namespace

// Writes a NoteStep back over the step RenderNote has already added, so an ornament can shift the
// main note without adding a second one. The step keeps its place in the block even when its tick
// moves past later steps; SortBlock restores time order at the end of the measure.
void CQoPerformer::MoveNote(const NoteStep& note)
{
    CPolvaneStep* step = PartStep(note.nStep);
    if (!step)
        return;
    step->SetTick(note.dwTick);
    // The end tick shares the value word with the flags in bits 24 to 31, so it is capped at
    // kValueMask before they are or-ed in. An end not after the start becomes one tick after it.
    step->SetValue(std::min(std::max(note.dwEnd, note.dwTick + 1), kValueMask) | DWORD(note.byFlags) << 24);
    step->SetData1(BYTE(note.byKey & 0x7F));
    step->SetData2(BYTE(note.byVelocity & 0x7F));
}

// Runs once for a linked chord note, and slot.nCounter carries the place in the roll from call to
// call. With 4 links and 96 ticks of sound the spacing is 48 / 4 = 12, so an upward roll delays
// the notes by 0, 12, 24 and 36 in the order they are rendered, a downward one by 36, 24, 12 and
// 0.
void CQoPerformer::RenderArpeggio(const CQuelmoMeasure& measure, Slot& slot, NoteStep& note)
{
    const CQuelmoSymbol& arp = *measure.GetSymbol(slot.nSymbol);
    const int nLinks = std::max(arp.m_arRefs.GetSize(), 1);
    const bool bUp = arp.GetOption(1) != 0;
    const DWORD D = note.dwEnd - note.dwTick;
    // The roll spreads over at most a sixteenth, and over at most 8 notes.
    DWORD f = std::min<DWORD>(D, 48) / DWORD(std::min(nLinks, 8));
    // Read as signed bytes, 254 and 255 are -2 and -1. The degree stretches or tightens the roll:
    // a spacing of 12 becomes 14, 18, 6 or 9 in the order of the cases.
    switch (arp.GetOption(2)) {
    case 1: f = f * 12 / 10; break;
    case 2: f = f * 15 / 10; break;
    case 254: f = f * 5 / 10; break;
    case 255: f = f * 8 / 10; break;
    default: break;
    }
    const int j = std::max(bUp ? slot.nCounter : nLinks - slot.nCounter - 1, 0);
    // A stretched roll could pass the end of a short note, so the start stops a tick before dwEnd.
    // The end itself stays, and the chord is released as it would be without the roll.
    note.dwTick = std::min(note.dwTick + f * DWORD(j), note.dwEnd - 1);
    // The note that starts the roll keeps the step mark, downward too.
    if (j > 0)
        note.byFlags |= kFlagNoStepMark;
    MoveNote(note);
    // After the last linked note the slot is emptied, so a later sign in the measure can take it.
    if (++slot.nCounter >= nLinks)
        slot = Slot{};
}

BOOL CQoPerformer::AddOrnamentNote(const NoteStep& note, BYTE byKey, BYTE byVelocity, DWORD dwTick, DWORD dwEnd,
                                   BYTE byFlags, int nSymbol)
{
    (void)note;
    // The note goes in as a secondary one (bMain is false), so inside a measure repeat Location
    // gives it no place in the score.
    return AddNoteStep(byKey, byVelocity, dwTick, dwEnd, byFlags, nSymbol, false, nullptr) >= 0;
}

// Plays the grace notes RenderSymbol collected since the last note; the list must not be empty.
// Types 0 and 1 start at the main note's tick and push it later, types 2 and 3 take their time
// from its end. The anchor's options decide for the whole group.
BOOL CQoPerformer::RenderGraceNotes(const CQuelmoMeasure& measure, NoteStep& note, const CQuelmoSymbol& main)
{
    MeasureState& ms = m_ms;
    const CQuelmoSymbol* pAnchor = measure.GetSymbol(ms.nGraceAnchor >= 0 ? ms.nGraceAnchor : ms.arGraces.front());
    const BYTE byType = pAnchor->GetOption(11);
    if (byType > 3)
        return TRUE;
    const BYTE byShort = pAnchor->GetOption(12);
    // Lengths in ticks, with 48 to a sixteenth: 6, 24 or 12.
    const DWORD dwShort = byShort == 1 ? 6 : byShort == 2 ? 24 : 12;
    const Cursor& c = m_cursor;
    const DWORD G = m_pDoc->GetSymbolDuration(&measure, pAnchor, TRUE);
    const bool bDotted = main.GetOption(2) == 1;
    BYTE meter[2] = {4, 4};
    m_pDoc->GetMeasureMeter(c.nPage, c.nSystem, c.nPart, c.nMeasure, meter);
    // Numerators divisible by 3 over 8 or 16 count as compound, so 6/8 and 3/8 do and 3/4 does
    // not.
    const bool bCompound = (meter[1] == 8 || meter[1] == 16) && meter[0] % 3 == 0 && meter[0] != 0;
    const DWORD cStart = note.dwTick;
    // The written time still left. A rolled chord may have moved dwTick already, and the test
    // keeps the unsigned subtraction from wrapping.
    const DWORD T = note.dwNotated > cStart ? note.dwNotated - cStart : 0;
    const DWORD n = DWORD(ms.arGraces.size());
    const int V = note.byVelocity;
    // A stored key of -1 means none was worked out, and the grace note then falls back on the main
    // note's key.
    auto key = [&](size_t k) {
        const int nKey = ms.arGraceKeys[size_t(ms.arGraces[k])];
        return BYTE(nKey >= 0 ? nKey : note.byKey);
    };
    // The gate shortens the sound but not the spacing: at gate 90 a 12-tick note sounds for 10
    // ticks, and the next one still starts 12 ticks later.
    auto gated = [&](DWORD m) { return DWORD(unsigned(note.nGate) * m / 100); };

    if (byType <= 1) {
        // Before the beat of the main note.
        DWORD m;
        BYTE byGraceVelocity = BYTE(V);
        if (byType == 1) {
            m = dwShort;
        } else if (n == 1) {
            // A single long grace note takes half of a plain note, a third of a dotted one, or two
            // thirds of a dotted one in compound time. Of 192 plain ticks it gets 96; of 288
            // dotted ticks it gets 192 in 6/8 and 96 in 4/4.
            m = byShort == 1 ? std::min(G, T) : !bDotted ? T / 2 : bCompound ? T * 2 / 3 : T / 3;
            byGraceVelocity = Scale(V, 11, 10);
        } else {
            m = byShort == 1 ? std::min(G, T / n) : std::max<DWORD>(G / n, 8);
        }
        DWORD s = cStart;
        for (DWORD k = 0; k < n; ++k) {
            if (!AddOrnamentNote(note, key(k), byGraceVelocity, s, s + gated(m), k == 0 ? 0 : kFlagNoStepMark,
                                 ms.arGraces[k]))
                return FALSE;
            s += m;
        }
        // The main note starts where the last grace note's time is over. RenderSymbol reads
        // dwGraceEnd to place pedal and instrument steps that follow, and the first grace note has
        // taken over the step mark.
        note.dwTick = s;
        ms.dwGraceEnd = s;
        note.byFlags |= kFlagNoStepMark;
        // Grace notes may use up the main note's whole sound; it then still gets one tick.
        note.dwEnd = std::max(note.dwEnd, s + 1);
        if (byType == 1)
            note.byVelocity = Scale(V, 11, 10);
    } else {
        // After the main note, ending its time.
        DWORD m;
        BYTE byGraceVelocity = BYTE(V);
        if (n == 1 && byType == 2)
            m = byShort != 1 ? (!bDotted ? T / 2 : bCompound ? T * 2 / 3 : T / 3) : std::min(G, T);
        else if (n == 1)
            m = dwShort;
        else
            m = std::min(dwShort, T / n);
        if (n == 1 && byType == 3)
            byGraceVelocity = Scale(V, 9, 10);
        // Capping the total at T keeps the group from starting ahead of the main note. For T = 192
        // and two notes of 12 the total is 24, and they start at offsets 168 and 180.
        const DWORD dwTotal = std::min(m * n, T);
        for (DWORD k = 0; k < n; ++k) {
            const DWORD s = cStart + T - dwTotal + std::min(k * m, dwTotal);
            if (!AddOrnamentNote(note, key(k), byGraceVelocity, s, s + gated(m), kFlagNoStepMark, ms.arGraces[k]))
                return FALSE;
        }
        // The main note gives up the grace notes' time before the gate applies: 192 - 24 = 168
        // ticks at gate 90 sound for 151.
        note.dwEnd = std::max(cStart + gated(T - dwTotal), cStart + 1);
    }
    MoveNote(note);
    return TRUE;
}

// Adds the ornament's leading notes from the main note's tick on, then moves the main note behind
// them as the closing note. It runs after RenderGraceNotes, so the start may already be later than
// written while dwNotated still marks the written end.
BOOL CQoPerformer::RenderOrnament(const CQuelmoMeasure& measure, NoteStep& note, const CQuelmoSymbol& main)
{
    const CQuelmoSymbol& orn = *measure.GetSymbol(m_ms.nOrnament);
    const int* pOctava = TrackState().nOctava;
    const int t = m_cursor.nPart;
    // The neighbours lie one staff step up and down; options 1 and 2 pass to GetNoteKey as the
    // alteration, where 0 follows the key signature and the measure's accidentals.
    const BYTE byUpper = BYTE(GetNoteKey(m_pitch, t, main, pOctava, 1, orn.GetOption(1)));
    const BYTE byLower = BYTE(GetNoteKey(m_pitch, t, main, pOctava, -1, orn.GetOption(2)));
    const BYTE byInversion = orn.GetOption(3), byVariant = orn.GetOption(4);
    const DWORD E = note.dwNotated;
    DWORD b = note.dwTick;
    const DWORD T = E > b ? E - b : 0;
    const DWORD e = std::min(DWORD(unsigned(note.nGate) * T / 100), T);
    const BYTE V = note.byVelocity;
    bool bFirst = true;
    // Each call advances b, so b ends up as the main note's new start. The first note added keeps
    // the step mark.
    auto add = [&](BYTE byKey, DWORD dwLength) {
        const BOOL bOk = AddOrnamentNote(note, byKey, V, b, b + dwLength, bFirst ? 0 : kFlagNoStepMark, note.nSymbol);
        bFirst = false;
        b += dwLength;
        return bOk;
    };

    if (orn.m_nKind == kKindTurn) {
        // For T = 192 at gate 90, e is 172 and a turn note lasts 21, 19 or 34 ticks for variant 1,
        // variant 2 and the rest.
        const DWORD dwLength = byVariant == 1 ? e / 8 : byVariant == 2 ? T / 10 : e / 5;
        const BYTE byFirst = byInversion == 2 ? byLower : byUpper, bySecond = byInversion == 2 ? byUpper : byLower;
        const BYTE keys[4] = {note.byKey, byFirst, note.byKey, bySecond};
        // Variant 1 leaves out the opening main note and starts on the neighbour, so three notes
        // precede the main note instead of four.
        for (int k = byVariant == 1 ? 1 : 0; k < 4; ++k)
            if (!add(keys[k], dwLength))
                return FALSE;
        note.dwTick = b;
        note.dwEnd = std::min(std::max(note.dwEnd, b + DWORD(unsigned(note.nGate) * dwLength / 100)), E);
    } else {
        const bool bLong = orn.m_nKind == kKindMordentLong;
        if (byInversion == 0) {
            const bool bExtra = (byVariant & 4) != 0;
            const DWORD n = (bLong ? 4 : 2) + (bExtra ? 1 : 0);
            // Dividing by n + 1 leaves a share for the main note, and the cap holds the figure to
            // 24 ticks, or 48 for the long kind. The extra note makes it start on the upper key;
            // either way the upper key comes last before the main note.
            const DWORD dwLength = std::min(e / (n + 1), DWORD(bLong ? 48 : 24) / n);
            for (DWORD k = 0; k < n; ++k)
                if (!add((k % 2 == 0) != bExtra ? note.byKey : byUpper, dwLength))
                    return FALSE;
        } else {
            const DWORD n = bLong ? 4 : 2;
            const DWORD dwLength = std::min(e / (n + 1), DWORD(12));
            for (DWORD k = 0; k < n; ++k)
                if (!add(k % 2 == 0 ? note.byKey : byLower, dwLength))
                    return FALSE;
        }
        note.dwTick = b;
    }
    note.byFlags |= kFlagNoStepMark;
    MoveNote(note);
    return TRUE;
}

// The main note's own step becomes the first trill note, and AddOrnamentNote supplies the rest,
// alternating every h ticks. With an articulation the trill fills the gated length, otherwise the
// written one.
BOOL CQoPerformer::RenderTrill(const CQuelmoMeasure& measure, NoteStep& note, const CQuelmoSymbol& main,
                               bool bArticulation)
{
    const CQuelmoSymbol& trill = *measure.GetSymbol(m_ms.nTrill);
    const BYTE byUpper = BYTE(GetNoteKey(m_pitch, m_cursor.nPart, main, TrackState().nOctava, 1, trill.GetOption(3)));
    const BYTE byVariant = trill.GetOption(4);
    const BYTE byMain = note.byKey, F = note.byFlags;
    const DWORD b = note.dwTick;
    const DWORD D0 = note.dwNotated > b ? note.dwNotated - b : 0;
    const DWORD D = bArticulation ? DWORD(unsigned(note.nGate) * D0 / 100) : D0;
    const DWORD h = (byVariant & 3) == 2 ? 6 : (byVariant & 3) == 1 ? 24 : 12;
    const bool bUpperFirst = (byVariant & 4) != 0;
    note.byFlags = 0;
    note.dwEnd = b + h;
    if (bUpperFirst)
        note.byKey = byUpper;
    MoveNote(note);
    // The notes alternate from the other one.
    bool bUpper = !bUpperFirst;
    DWORD dwPrev = b;
    for (DWORD o = b + h; o < b + D; o += h) {
        BYTE byFlags = kFlagNoStepMark;
        // Hands the main note's saved flags to the last added note on the main key. With b = 0, D
        // = 96 and h = 12 the main key returns at 24, 48 and 72; the note before 72 starts at 60,
        // which reaches 96 - 36 = 60, while the one before 48 starts at 36. The signed arithmetic
        // allows a limit below zero.
        if (!bUpper && !((long long)dwPrev < (long long)b + D - 3 * (long long)h))
            byFlags = BYTE((F & 0x3F) | kFlagNoStepMark);
        if (!AddOrnamentNote(note, bUpper ? byUpper : byMain, note.byVelocity, o, o + h, byFlags, note.nSymbol))
            return FALSE;
        dwPrev = o;
        bUpper = !bUpper;
    }
    return TRUE;
}

// Repeats one note, or interleaves the two sides of a pair, each side rendered by its own calls.
// The main note's step ends up as the last repetition. The slot counts the linked notes and is
// freed by close after the last.
BOOL CQoPerformer::RenderTremolo(const CQuelmoMeasure& measure, Slot& slot, NoteStep& note, const CQuelmoSymbol& main)
{
    const CQuelmoSymbol& trem = *measure.GetSymbol(slot.nSymbol);
    const bool bPair = trem.GetOption(1) == 2;
    const BYTE byBeams = trem.GetOption(2), byFlagBits = trem.GetOption(3);
    const bool bAccented = (byFlagBits & 4) != 0;
    DWORD h;
    switch (byFlagBits & 3) {
    case 1: h = 6; break;
    case 2:
    case 3: h = 12; break;
    // More beams halve the repetition further: two beams give 96 >> 2 = 24 or 48 >> 2 = 12. The
    // limit of 31 keeps the shift within the width of a DWORD.
    default: h = DWORD(main.m_nKind <= 4 ? 96 : 48) >> std::min<int>(byBeams, 31); break;
    }
    // A repetition lasts at least a tick.
    h = std::max<DWORD>(h, 1);
    const DWORD b = note.dwTick, E = note.dwNotated;
    const DWORD dwOwn = E > b ? E - b : 0;
    DWORD L = dwOwn;
    bool bSecond = false;
    if (bPair) {
        const CQuelmoSymbol* pFirst = measure.GetSymbol(measure.FindSymbolById(trem.GetLinkId(0)));
        // A note at another x than the sign's first linked note belongs to the second side of the
        // pair.
        bSecond = pFirst && X(*pFirst) != X(main);
        // Both sides share the time of both notes, so a pair written as 96 + 96 ticks alternates
        // over 192.
        L *= 2;
    }
    auto close = [&]() {
        if (++slot.nCounter >= std::max(trem.m_arRefs.GetSize(), 1))
            slot = Slot{};
    };
    // Too short for a repetition: the note plays as written.
    if ((bPair && L <= 2 * h) || (!bPair && L <= h)) {
        // The note still counts as handled; without this the slot would stay occupied after its
        // last note.
        close();
        return TRUE;
    }
    // The second side begins one repetition after the first side's start. With the first at 0, the
    // second written at 96 and h = 12, this gives 96 + 12 - 96 = 12.
    long long pos = bSecond ? std::max<long long>((long long)b + h - dwOwn, 0) : b;

    // Under a fermata the repetitions keep their speed in time.
    const tagTEMPO_EVENT* pSlow = nullptr;
    const tagTEMPO_EVENT* pRestore = nullptr;
    for (const tagTEMPO_EVENT& ev : m_arTempoEvents) {
        if (ev.nBlock != m_nBlock || ev.nKind != kKindFermata || ev.dwTick < b || ev.dwTick > b + L)
            continue;
        if (!pSlow)
            pSlow = &ev;
        else if (!pRestore)
            pRestore = &ev;
    }
    auto adjusted = [&](long long p) -> DWORD {
        if (!pSlow || !pRestore || pSlow->dwTempo == 0)
            return h;
        // The second side tests the upper bound one repetition earlier, at the place of its
        // partner on the first side.
        const bool bIn = bSecond ? (long long)pSlow->dwTick <= p && p - (long long)h <= (long long)pRestore->dwTick
                                 : (long long)pSlow->dwTick <= p && p <= (long long)pRestore->dwTick;
        if (!bIn)
            return h;
        // If the fermata's tempo value is twice the restored one, 12 ticks become 6. The minimum
        // of 1 keeps the loop below moving forward.
        return std::max<DWORD>(DWORD((unsigned long long)pRestore->dwTempo * h / pSlow->dwTempo), 1);
    };

    const int V = note.byVelocity;
    DWORD hh = h;
    long long w = 0;
    for (bool bFirst = true;; bFirst = false) {
        hh = adjusted(pos);
        // The start assumed a spacing of h; under a fermata it moves to the adjusted spacing after
        // the first side.
        if (bSecond && hh != h && bFirst)
            pos = std::max<long long>(pos + (long long)hh - (long long)h, 0);
        const long long nStep = bPair ? 2LL * hh : hh;
        BYTE byVelocity = BYTE(V);
        // A velocity of 90 gives 120 for the opening stroke and 60 for the others; the second side
        // has no opening stroke.
        if (bAccented)
            byVelocity = bFirst && !bSecond ? Scale(V, 4, 3) : Scale(V, 2, 3);
        const BYTE byFlags = bFirst && !bSecond ? 0 : kFlagNoStepMark;
        if (!AddOrnamentNote(note, note.byKey, byVelocity, DWORD(pos), DWORD(pos + std::min<long long>(hh, L)),
                             byFlags, note.nSymbol))
            return FALSE;
        // For a single note with L = 96 and h = 12 the loop adds seven repetitions, stops at w =
        // 84, and leaves the eighth to the main note.
        w += nStep;
        pos += nStep;
        // The last repetition's time is the note's own.
        if (!(w + nStep < (long long)L))
            break;
    }
    // The first side may sound on into the second note's written time, because its last repetition
    // falls there.
    const DWORD dwLimit = bPair && !bSecond ? E + dwOwn : E;
    note.dwTick = DWORD(pos);
    note.dwEnd = std::min(std::max<DWORD>(note.dwEnd, DWORD(pos) + DWORD(unsigned(note.nGate) * hh / 100)), dwLimit);
    note.dwEnd = std::max(note.dwEnd, note.dwTick + 1);
    note.byFlags |= kFlagNoStepMark;
    if (bAccented)
        note.byVelocity = Scale(V, 2, 3);
    MoveNote(note);
    close();
    return TRUE;
}
