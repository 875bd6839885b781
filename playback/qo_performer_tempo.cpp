// Tempo: the tempo events of tempo words, metronome marks, relative and
// gradual changes and fermatas, resolved and written into track 0.
#include <algorithm>

#include "playback/polvane.h"
#include "playback/qo_kinds.h"
#include "playback/qo_performer.h"
#include "score/quelmo_doc.h"

using namespace qo;

namespace {

// A tempo fits the 24 bits of a step's value and is never 0 (0 means
// none).
DWORD ClampTempo(unsigned long long n) { return DWORD(std::clamp<unsigned long long>(n, 1, kValueMask)); }

// The product is taken in 64 bits and rounded down, then held to the step's range: 500000 at 67
// percent gives 335000.
DWORD Percent(DWORD dw, int nPercent) { return ClampTempo((unsigned long long)dw * unsigned(nPercent) / 100); }

} // namespace

// Falls back to 0 when the symbol is not there, so callers need no null test of their own.
BYTE CQoPerformer::GetSymbolOption(int p, int s, int t, int m, int i, int nByte)
{
    const CQuelmoSymbol* pSymbol = m_pDoc->GetSymbol(p, s, t, m, i);
    return pSymbol ? pSymbol->GetOption(nByte) : 0;
}

// The degree scales the kind's beats per minute by whole percents, rounding down: kind 74 at 110
// percent gives 84 * 110 / 100 = 92. AddTempoEvent divides by the result, so it must not become 0.
int CQoPerformer::GetTempoWordBpm(WORD nKind, BYTE byDegree)
{
    int n;
    switch (nKind) {
    case 68: n = 46; break;
    case 69: n = 52; break;
    case 70: n = 58; break;
    case 71: n = 60; break;
    case 72: n = 66; break;
    case 74: n = 84; break;
    case 76: n = 108; break;
    case 77: n = 132; break;
    case 78: n = 184; break;
    default: n = 120; break;
    }
    n = n * DegreePercent(byDegree, 100, 110, 120, 80, 90) / 100;
    return std::min(n, 255);
}

DWORD CQoPerformer::GetMetronomeTempo(BYTE byNoteValue, BYTE byCount)
{
    // A count of 0 gives no tempo.
    if (byCount == 0)
        return 0;
    // q is one counted beat in microseconds, and each case converts it to the length of a quarter
    // note. At a count of 120, q is 500000: value 4 keeps it, value 6 doubles it to 1000000 and
    // value 5 gives 333333. Slow marks can outgrow 24 bits, such as a count of 10 with value 8,
    // 24000000, and are cut to the limit.
    const unsigned long long q = 60000000u / byCount;
    switch (byNoteValue) {
    case 0: return ClampTempo(q / 4);
    case 1: return ClampTempo(q / 6);
    case 2: return ClampTempo(q / 2);
    case 3: return ClampTempo(q / 3);
    case 4: return ClampTempo(q);
    case 5: return ClampTempo(q * 2 / 3);
    case 6: return ClampTempo(q * 2);
    case 7: return ClampTempo(q * 4 / 3);
    case 8: return ClampTempo(q * 4);
    case 9: return ClampTempo(q * 8 / 3);
    default: return kDefaultTempo;
    }
}

// Tempos are beat lengths, so percents below 100 speed up and those above slow down: from 500000,
// 67 percent gives 335000 and 150 percent gives 750000.
DWORD CQoPerformer::GetGradualTempoTarget(WORD nKind, BYTE byDegree, DWORD dwBefore)
{
    if (nKind == 80)
        return Percent(dwBefore, DegreePercent(byDegree, 67, 57, 50, 83, 75));
    if (nKind == 82)
        return dwBefore;
    return Percent(dwBefore, DegreePercent(byDegree, 150, 175, 200, 120, 133));
}

// The two rows are near reciprocals, so opposite changes of one degree about cancel: 500000 at 80
// percent is 400000, and that at 125 percent is 500000 again.
DWORD CQoPerformer::GetTempoChangeTarget(WORD nKind, BYTE byDegree, DWORD dwBefore)
{
    if (nKind == 92)
        return Percent(dwBefore, DegreePercent(byDegree, 80, 75, 67, 86, 83));
    return Percent(dwBefore, DegreePercent(byDegree, 125, 133, 150, 116, 120));
}

// Searches backwards from the event before nBefore and passes over events whose tempo is still 0.
DWORD CQoPerformer::GetLastTempo(size_t nBefore) const
{
    for (size_t i = std::min(nBefore, m_arTempoEvents.size()); i-- > 0;)
        if (m_arTempoEvents[i].dwTempo != 0)
            return m_arTempoEvents[i].dwTempo;
    return kDefaultTempo;
}

// Kinds 67 to 79 act from the head of the measure wherever they stand; kinds 90 to 93 and 102 do
// so when closer to it than 5 mm. Other positions scale linearly: x 100 in a measure 400 wide with
// a filled length of 1920 gives tick 480.
DWORD CQoPerformer::GetSymbolTick(int p, int s, int t, int m, int i)
{
    CQuelmoDoc& doc = *m_pDoc;
    const CQuelmoSymbol* pSymbol = doc.GetSymbol(p, s, t, m, i);
    if (!pSymbol)
        return 0;
    const int k = pSymbol->m_nKind;
    if (k >= 67 && k <= 79)
        return 0;
    const int x = pSymbol->GetPosition(0).x;
    if (((k >= 90 && k <= 93) || k == 102) && x < doc.MMToDots(5.0))
        return 0;
    RECT rc{};
    doc.GetMeasureRectInPart(&rc, p, s, t, m);
    const long long nWidth = (long long)rc.right - rc.left;
    if (x <= 0 || nWidth <= 0)
        return 0;
    return DWORD((long long)x * doc.GetMeasureFilledLength(p, s, t, m) / nWidth);
}

BOOL CQoPerformer::AddTempoEvent(int p, int s, int m, int i, int nBlock)
{
    const CQuelmoSymbol* pSymbol = m_pDoc->GetSymbol(p, s, 0, m, i);
    if (!pSymbol || !ChargeItem())
        return FALSE;
    const WORD k = pSymbol->m_nKind;
    tagTEMPO_EVENT ev{k, p, s, 0, m, i, 0, GetSymbolTick(p, s, 0, m, i), 0, nBlock};
    if (k >= 67 && k <= 79) {
        ev.dwTempo = 60000000u / DWORD(GetTempoWordBpm(k, pSymbol->GetOption(1)));
        // The word's tick is 0, so an event of this block at a later tick already stands before it
        // in the list. That is only reported; the word is still added.
        if (!m_arTempoEvents.empty() && m_arTempoEvents.back().nBlock == nBlock &&
            m_arTempoEvents.back().dwTick != 0)
            Report("小節の先頭から働く速度標語より前に、別の速度記号があります。", p, s, 0, m);
    } else if (k == 90) {
        // Changes not yet resolved hold 0 here, so this picks up the last event that has a tempo.
        ev.dwTempo = GetLastTempo();
    } else if (k == 91) {
        ev.dwTempo = m_arTempoEvents.empty() || m_arTempoEvents.front().dwTempo == 0 ? kDefaultTempo
                                                                                     : m_arTempoEvents.front().dwTempo;
    } else if (k == 102) {
        ev.dwTempo = GetMetronomeTempo(pSymbol->GetOption(1), pSymbol->GetOption(2));
    }
    // The other kinds, the gradual and relative changes until resolved, have
    // no tempo of their own.
    return Append(m_arTempoEvents, ev);
}

// Only collects the span of the held note; ApplyFermatas turns the list into tempo events.
BOOL CQoPerformer::AddFermata(int p, int s, int t, int m, int i)
{
    CQuelmoDoc& doc = *m_pDoc;
    const CQuelmoSymbol* pSymbol = doc.GetSymbol(p, s, t, m, i);
    const CQuelmoMeasure* pMeasure = doc.GetMeasure(p, s, t, m);
    if (!pSymbol || !pMeasure)
        return FALSE;
    // A fermata that holds no note of the measure holds nothing.
    const CQuelmoSymbol* pNote = pMeasure->GetSymbol(pMeasure->FindSymbolById(pSymbol->GetLinkId(0)));
    if (pSymbol->m_arRefs.GetSize() == 0 || !pNote)
        return TRUE;
    return Append(m_arFermatas, Fermata{pSymbol->GetOption(2), pNote->GetTick(0), pNote->GetTick(1)});
}

// A new event lands behind those of the same block and tick: with ticks 0, 480, 480 and 960 in the
// block, another 480 goes to index 3.
size_t CQoPerformer::FindTempoInsertPos(int nBlock, DWORD dwTick) const
{
    size_t n = m_arTempoEvents.size();
    while (n > 0 && (m_arTempoEvents[n - 1].nBlock > nBlock ||
                     (m_arTempoEvents[n - 1].nBlock == nBlock && m_arTempoEvents[n - 1].dwTick > dwTick)))
        --n;
    return n;
}

BOOL CQoPerformer::ApplyFermatas(int p, int s, int m, int nBlock)
{
    // Of two fermatas with one start the longer sorts first, so the backward walk below meets the
    // shorter one first and leaves the longer out.
    std::stable_sort(m_arFermatas.begin(), m_arFermatas.end(), [](const Fermata& a, const Fermata& b) {
        return a.dwStart != b.dwStart ? a.dwStart < b.dwStart : a.dwEnd > b.dwEnd;
    });
    // Read once before anything is inserted; read later, it could return a fermata's own slowed
    // tempo, and the factors would pile up.
    const DWORD c = GetLastTempo();
    // One past the block's length, so a fermata that lasts to the end of the block still gets its
    // return tempo there.
    DWORD dwBound = DWORD(m_pSequence->GetBlockLength(0, nBlock)) + 1;
    auto insert = [&](DWORD dwTick, DWORD dwTempo) {
        if (!ChargeItem())
            return FALSE;
        const tagTEMPO_EVENT ev{WORD(kKindFermata), p, s, 0, m, -1, dwTempo, dwTick, 0, nBlock};
        try {
            qo::ReserveOrThrow(m_arTempoEvents, m_arTempoEvents.size() + 1);
        } catch (const CMemoryException&) {
            ShowNoMemory();
            return FALSE;
        }
        m_arTempoEvents.insert(m_arTempoEvents.begin() + std::ptrdiff_t(FindTempoInsertPos(nBlock, dwTick)), ev);
        return TRUE;
    };
    for (size_t i = m_arFermatas.size(); i-- > 0;) {
        const Fermata& f = m_arFermatas[i];
        // dwBound is the start of the fermata handled just before, the next one in time. A fermata
        // that ends after it overlaps and is left out.
        if (dwBound >= f.dwEnd) {
            unsigned long long n;
            switch (f.byType) {
            case 1: n = 3ull * c; break;
            case 2: n = 5ull * c; break;
            case 254: n = 3ull * c / 2; break;
            case 255: n = 7ull * c / 4; break;
            default: n = 2ull * c; break;
            }
            if (!insert(f.dwStart, ClampTempo(n)))
                return FALSE;
            // Where the next fermata starts at this very end, its tempo takes over and no return
            // is written: of 0 to 480 and 480 to 960, only the second gets one, at 960.
            if (f.dwEnd < dwBound && !insert(f.dwEnd, c))
                return FALSE;
        }
        dwBound = f.dwStart;
    }
    return TRUE;
}

// Counts the ticks up to the next event or, for the last event, to the end of track 0. From tick
// 480 of block 0 to tick 240 of block 2, with blocks of 1920, it is 1920 + 240 - 480 + 1920 =
// 3600.
DWORD CQoPerformer::GetTempoSpan(size_t nEvent)
{
    const CPolvane& seq = *m_pSequence;
    const tagTEMPO_EVENT& ev = m_arTempoEvents[nEvent];
    const int nBlocks = seq.GetTrackCount() > 0 ? seq.GetBlockCount(0) : 0;
    auto length = [&](int b) { return b >= 0 && b < nBlocks ? (unsigned long long)seq.GetBlockLength(0, b) : 0ull; };
    unsigned long long n;
    if (nEvent + 1 < m_arTempoEvents.size()) {
        const tagTEMPO_EVENT& next = m_arTempoEvents[nEvent + 1];
        if (next.nBlock == ev.nBlock) {
            n = next.dwTick > ev.dwTick ? next.dwTick - ev.dwTick : 0;
        } else {
            n = length(ev.nBlock) + next.dwTick;
            n = n > ev.dwTick ? n - ev.dwTick : 0;
            for (int b = ev.nBlock + 1; b < next.nBlock && b < nBlocks; ++b)
                n += length(b);
        }
    } else {
        n = 0;
        for (int b = ev.nBlock; b < nBlocks; ++b)
            n += length(b);
        n = n > ev.dwTick ? n - ev.dwTick : 0;
    }
    return DWORD(std::min<unsigned long long>(n, 0xFFFFFFFFu));
}

// Needs the complete list in order, since a span reaches to the following event and each change
// builds on the tempo before it.
void CQoPerformer::ResolveTempoEvents()
{
    DWORD a = kDefaultTempo;
    for (size_t i = 0; i < m_arTempoEvents.size(); ++i) {
        tagTEMPO_EVENT& ev = m_arTempoEvents[i];
        // A fermata already has its tempo, has no symbol to ask (index -1), and must not become
        // the base of a later change.
        if (ev.nKind == kKindFermata)
            continue;
        const BYTE byDegree = GetSymbolOption(ev.nPage, ev.nSystem, 0, ev.nMeasure, ev.nSymbol, 1);
        if (IsGradualTempo(ev.nKind)) {
            ev.dwSpan = GetTempoSpan(i);
            ev.dwTempo = GetGradualTempoTarget(ev.nKind, byDegree, a);
        } else if (ev.nKind == 92 || ev.nKind == 93) {
            ev.dwTempo = GetTempoChangeTarget(ev.nKind, byDegree, a);
        }
        // A mark without a tempo leaves the running tempo as it was.
        if (ev.dwTempo != 0)
            a = ev.dwTempo;
    }
}

BOOL CQoPerformer::WriteTempo(int nBlock, DWORD dwTick, DWORD dwTempo)
{
    if (AppendStep(0, nBlock, kStepMeta, kMetaTempo, 2, dwTick, dwTempo, nullptr, true) < 0)
        return FALSE;
    // WriteTempoRamp takes its starting tempo from here, so events must be written in list order.
    m_dwCurrentTempo = dwTempo;
    return TRUE;
}

BOOL CQoPerformer::WriteTempoRamp(const tagTEMPO_EVENT& ev)
{
    const DWORD t0 = m_dwCurrentTempo, t1 = ev.dwTempo, n = ev.dwSpan;
    const CPolvane& seq = *m_pSequence;
    const int nBlocks = seq.GetTrackCount() > 0 ? seq.GetBlockCount(0) : 0;
    int b = ev.nBlock;
    unsigned long long t = ev.dwTick;
    // One step every 24 ticks; a span of 0 writes nothing.
    for (unsigned long long k = 0; k < n && b < nBlocks; k += 24) {
        // Past the end of its block the ramp goes on in the next one; it
        // ends with the last block.
        bool bPast = false;
        while (t >= seq.GetBlockLength(0, b) && !bPast) {
            if (b + 1 >= nBlocks)
                bPast = true;
            else
                t -= seq.GetBlockLength(0, b++);
        }
        if (bPast)
            break;
        // Moves from t0 towards t1 in multiples of 100. From 500000 to 750000 over 480 ticks, k =
        // 240 gives 2500 * 240 / 480 = 1250, so 625000. The two branches keep the unsigned
        // difference from going below 0.
        const DWORD dwTempo = t1 > t0 ? DWORD(t0 + ((t1 - t0) / 100 * k / n) * 100)
                                      : DWORD(t0 - ((t0 - t1) / 100 * k / n) * 100);
        if (AppendStep(0, b, kStepMeta, kMetaTempo, 2, DWORD(t), ClampTempo(dwTempo), nullptr, true) < 0)
            return FALSE;
        t += 24;
    }
    m_dwCurrentTempo = t1;
    return TRUE;
}

// Writes one event per call. State 4 asks for another call, 5 means the list is done; an empty
// list goes straight to 5.
BOOL CQoPerformer::RunTempoStep()
{
    if (m_nTempoCursor < m_arTempoEvents.size()) {
        const tagTEMPO_EVENT& ev = m_arTempoEvents[m_nTempoCursor];
        if (IsGradualTempo(ev.nKind)) {
            if (ev.dwTempo != 0 && !WriteTempoRamp(ev))
                return FALSE;
        } else if (ev.dwTempo != 0 && !WriteTempo(ev.nBlock, ev.dwTick, ev.dwTempo)) {
            return FALSE;
        }
        ++m_nTempoCursor;
    }
    m_nState = m_nTempoCursor >= m_arTempoEvents.size() ? 5 : 4;
    return TRUE;
}

void CQoPerformer::PropagateTempo()
{
    CPolvane& seq = *m_pSequence;
    if (seq.GetTrackCount() == 0)
        return;
    DWORD a = kDefaultTempo;
    for (int b = 0; b < seq.GetBlockCount(0); ++b) {
        const int n = seq.GetStepCount(0, b);
        for (int i = 0; i < n; ++i) {
            CPolvaneStep* step = seq.GetStep(0, b, i);
            // A measure start takes the tempo in force when the walk reaches it; a tempo step
            // further on in the block first counts for the next measure start. CQoPlayDoc sends
            // this value with the measure.
            if (step->GetStatus() == kStepMeasureStart)
                step->SetValue(a);
            else if (step->GetStatus() == kStepMeta && step->GetData1() == kMetaTempo)
                a = step->GetValue();
        }
    }
}
