// Dynamics: the levels of dynamic marks, dynamic words and hairpins per
// part, and the expression ramps that rendering writes for them.
#include <algorithm>

#include "playback/polvane.h"
#include "playback/qo_kinds.h"
#include "playback/qo_performer.h"
#include "score/quelmo_doc.h"

using namespace qo;

namespace {

// Keeps a level within the MIDI data range, so callers may scale past it: 88 at 150 percent is 132
// and becomes 127.
BYTE Level(long long n) { return BYTE(std::clamp<long long>(n, 0, 127)); }

// The longest a ramp step writes one expression value for.
constexpr DWORD kRampStep = 24;

} // namespace

// Kinds not listed get 88, the level ResolveDynamics starts each part with. The degree then scales
// the base: kind 109 at 110 percent gives 96 * 110 / 100 = 105.
BYTE CQoPerformer::GetDynamicVelocity(WORD nKind, BYTE byDegree)
{
    int n;
    switch (nKind) {
    case 103: n = 8; break;
    case 104: n = 24; break;
    case 105: n = 40; break;
    case 106: n = 64; break;
    case 107: n = 78; break;
    case 109: n = 96; break;
    case 110: n = 104; break;
    case 111: n = 112; break;
    case 112: n = 120; break;
    case 113: n = 127; break;
    default: n = 88; break;
    }
    return Level(n * DegreePercent(byDegree, 100, 110, 120, 80, 90) / 100);
}

// Kind 83 raises the current level and any other kind lowers it: from 88, 67 percent gives 58.
BYTE CQoPerformer::GetDynamicWordTarget(WORD nKind, BYTE byDegree, int nLevel)
{
    if (nKind == 83)
        return Level(nLevel * DegreePercent(byDegree, 150, 175, 200, 120, 133) / 100);
    return Level(nLevel * DegreePercent(byDegree, 67, 57, 50, 83, 75) / 100);
}

// SetHairpinRamp falls back on this when no following mark settles the target. Kinds 117 and 119
// rise, 121 falls steeply and the rest fall less: from 88, the first percentages listed give 117,
// 44 and 66.
BYTE CQoPerformer::GetHairpinTarget(WORD nKind, BYTE byDegree, int nLevel)
{
    if (nKind == 117 || nKind == 119)
        return Level(nLevel * DegreePercent(byDegree, 133, 150, 175, 110, 120) / 100);
    if (nKind == 121)
        return Level(nLevel * DegreePercent(byDegree, 50, 40, 33, 75, 67) / 100);
    return Level(nLevel * DegreePercent(byDegree, 75, 67, 57, 91, 83) / 100);
}

// ChargeItem comes last in the test so that an invalid symbol or part is not charged. A dynamic
// mark gets its level here already, because SetHairpinRamp looks ahead at later marks; the other
// kinds wait for ResolveDynamics.
BOOL CQoPerformer::AddDynamicItem(int p, int s, int t, int m, int i)
{
    const CQuelmoSymbol* pSymbol = m_pDoc->GetSymbol(p, s, t, m, i);
    if (!pSymbol || t < 0 || size_t(t) >= m_arDynamics.size() || !ChargeItem())
        return FALSE;
    tagDYNAMIC_ITEM item{pSymbol->m_nKind, p, s, t, m, i, GetMeasureOrdinal(p, s, m), 0, 0, 0, false};
    if (IsDynamicMark(item.nKind)) {
        item.byLevel = GetDynamicVelocity(item.nKind, pSymbol->GetOption(1));
        item.bResolved = true;
    }
    return Append(m_arDynamics[size_t(t)], item);
}

// Estimates a symbol's tick from its x position, interpolating between the nearest note or rest on
// either side: halfway between ticks 0 and 480 gives 240. Without a neighbour, x 0 at tick 0
// stands in on the left, the measure's width and filled length on the right.
DWORD CQoPerformer::GetTickAtSymbol(int p, int s, int t, int m, int i)
{
    CQuelmoDoc& doc = *m_pDoc;
    const CQuelmoMeasure* pMeasure = doc.GetMeasure(p, s, t, m);
    const CQuelmoSymbol* pSymbol = pMeasure ? pMeasure->GetSymbol(i) : nullptr;
    if (!pSymbol)
        return 0;
    const long long x = pSymbol->GetPosition(0).x;
    long long x0 = 0, t0 = 0;
    for (int j = i - 1; j >= 0; --j) {
        const CQuelmoSymbol* q = pMeasure->GetSymbol(j);
        if (!IsNoteOrRest(q->m_nKind))
            continue;
        x0 = q->GetPosition(0).x;
        t0 = q->GetTick(0);
        // A whole-measure rest to the right stands for the whole measure.
        if ((q->m_nKind == 14 || q->m_nKind == 15) && x0 > x)
            return 0;
        break;
    }
    long long x1 = doc.GetMeasureWidth(p, s, t, m), t1 = doc.GetMeasureFilledLength(p, s, t, m);
    for (int j = i + 1; j < pMeasure->m_arSymbols.GetSize(); ++j) {
        const CQuelmoSymbol* q = pMeasure->GetSymbol(j);
        if (IsNoteOrRest(q->m_nKind)) {
            x1 = q->GetPosition(0).x;
            t1 = q->GetTick(0);
            break;
        }
    }
    // Equal x positions would divide by zero, so the left tick is taken. A symbol placed left of
    // its left neighbour can come out negative, which the clamp turns into 0.
    const long long n = x1 == x0 ? t0 : t0 + (t1 - t0) * (x - x0) / (x1 - x0);
    return DWORD(std::clamp<long long>(n, 0, 0xFFFF));
}

// Adds the measures from the given one up to, but not including, ordinal nTo. A start already at
// or past nTo gives 0.
DWORD CQoPerformer::SumMeasureLengths(int p, int s, int m, int t, int nTo, bool bFilled)
{
    CQuelmoDoc& doc = *m_pDoc;
    unsigned long long n = 0;
    for (int o = GetMeasureOrdinal(p, s, m); o >= 0 && o < nTo;) {
        n += bFilled ? doc.GetMeasureFilledLength(p, s, t, m) : doc.GetMeasureLength(p, s, t, m);
        if (!NextMeasure(p, s, m))
            break;
        o = GetMeasureOrdinal(p, s, m);
    }
    return DWORD(std::min<unsigned long long>(n, kValueMask));
}

// Both ticks count from their own measure, so the measures between are added: from tick 240 to
// tick 480 two measures of 1920 later is 3840 + 480 - 240 = 4080. Filled lengths match the scale
// GetTickAtSymbol uses. An end before its start gives 0.
DWORD CQoPerformer::GetSpanTicks(const tagDYNAMIC_ITEM& start, const tagDYNAMIC_ITEM& end)
{
    const long long n = (long long)SumMeasureLengths(start.nPage, start.nSystem, start.nMeasure, start.nPart,
                                                     end.nOrdinal, true) +
                        end.dwTick - start.dwTick;
    return DWORD(std::clamp<long long>(n, 0, kValueMask));
}

void CQoPerformer::SetHairpinRamp(std::vector<tagDYNAMIC_ITEM>& items, size_t i, int& nLevel, int& nOpen)
{
    tagDYNAMIC_ITEM& start = items[i];
    const BYTE byEndId = GetSymbolOption(start.nPage, start.nSystem, start.nPart, start.nMeasure, start.nSymbol, 1);
    // The start stores how many measures on its end lies; together with the id this tells the ends
    // of several hairpins apart.
    const int nEndOrdinal = start.nOrdinal + GetSymbolOption(start.nPage, start.nSystem, start.nPart,
                                                             start.nMeasure, start.nSymbol, 2);
    start.dwTick = GetTickAtSymbol(start.nPage, start.nSystem, start.nPart, start.nMeasure, start.nSymbol);
    size_t j = i + 1;
    for (; j < items.size(); ++j) {
        const tagDYNAMIC_ITEM& e = items[j];
        if (IsHairpinEnd(e.nKind) && e.nOrdinal == nEndOrdinal &&
            GetSymbolOption(e.nPage, e.nSystem, e.nPart, e.nMeasure, e.nSymbol, 0) == byEndId)
            break;
    }
    // Without its end the hairpin has no ramp, and the level stays.
    if (j >= items.size()) {
        // bResolved stays false, which keeps FindNextRamp from starting a ramp here.
        start.byLevel = Level(nLevel);
        return;
    }
    tagDYNAMIC_ITEM& end = items[j];
    end.dwTick = GetTickAtSymbol(end.nPage, end.nSystem, end.nPart, end.nMeasure, end.nSymbol);
    start.dwSpan = GetSpanTicks(start, end);
    const bool bLouder = start.nKind == 117 || start.nKind == 119;
    int nTarget = -1;
    // The first mark or hairpin start after the end decides. A mark counts only if it lies in the
    // hairpin's direction: a crescendo from 64 takes a following 96 but not a 40.
    for (size_t k = j + 1; k < items.size(); ++k) {
        const tagDYNAMIC_ITEM& next = items[k];
        if (!IsDynamicMark(next.nKind) && !IsHairpinStart(next.nKind))
            continue;
        if (IsDynamicMark(next.nKind) && (bLouder ? next.byLevel > nLevel : next.byLevel < nLevel))
            nTarget = next.byLevel;
        break;
    }
    if (nTarget < 0) {
        const BYTE byDegree = GetSymbolOption(start.nPage, start.nSystem, start.nPart, start.nMeasure, start.nSymbol, 3);
        nTarget = GetHairpinTarget(start.nKind, byDegree, nLevel);
    }
    start.byLevel = end.byLevel = BYTE(nTarget);
    start.bResolved = true;
    ++nOpen;
    nLevel = nTarget;
}

void CQoPerformer::SetDynamicWordRamp(tagDYNAMIC_ITEM& item, int nLevel, size_t& nTempoSearch)
{
    // The word takes the length of the first part's matching tempo change.
    const BYTE byDegree = GetSymbolOption(item.nPage, item.nSystem, item.nPart, item.nMeasure, item.nSymbol, 1);
    // The running level is passed by value, so items after the word do not build on its target.
    item.byLevel = GetDynamicWordTarget(item.nKind, byDegree, nLevel);
    item.dwTick = GetTickAtSymbol(item.nPage, item.nSystem, item.nPart, item.nMeasure, item.nSymbol);
    item.dwSpan = 0;
    // nTempoSearch carries over between the words of a part, so the second word takes the second
    // matching event. When none is left the span stays 0, and AdvanceExpressionRamp drops the
    // ramp.
    for (; nTempoSearch < m_arTempoEvents.size(); ++nTempoSearch) {
        if (IsDynamicTempoWord(m_arTempoEvents[nTempoSearch].nKind)) {
            item.dwSpan = m_arTempoEvents[nTempoSearch++].dwSpan;
            break;
        }
    }
    item.bResolved = true;
}

// Carries a running level through each part's items, so they must stand in score order, and the
// spans of the tempo events must be set before this runs.
void CQoPerformer::ResolveDynamics()
{
    for (std::vector<tagDYNAMIC_ITEM>& items : m_arDynamics) {
        int nLevel = 88, nOpen = 0;
        size_t nTempoSearch = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            tagDYNAMIC_ITEM& item = items[i];
            if (IsDynamicMark(item.nKind)) {
                nLevel = item.byLevel;
                if (nOpen > 0)
                    Report("(デ)クレシェンドと強弱記号が重なっています", item.nPage, item.nSystem, item.nPart,
                           item.nMeasure);
            } else if (IsDynamicTempoWord(item.nKind)) {
                SetDynamicWordRamp(item, nLevel, nTempoSearch);
            } else if (IsHairpinStart(item.nKind)) {
                SetHairpinRamp(items, i, nLevel, nOpen);
            } else if (IsHairpinEnd(item.nKind)) {
                item.byLevel = Level(nLevel);
                item.bResolved = true;
                // An end without a counted start must not push the count below zero, or a later
                // overlap would go unreported.
                nOpen = std::max(nOpen - 1, 0);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Expression ramps while rendering

BYTE CQoPerformer::StartExpressionRamp(const tagDYNAMIC_ITEM& item, DWORD dwTick, bool bRetouch)
{
    tagTRACK_STATE& ts = TrackState();
    const Cursor& here = Played();
    ts.byRampStartLevel = ts.byVelocity;
    ts.byRampTargetLevel = item.byLevel;
    // The ramp may begin in a later measure than the one being played, so the lengths of the
    // measures up to the item are added to its tick.
    ts.dwRampStart = DWORD(std::min<unsigned long long>(
        (unsigned long long)item.dwTick +
            SumMeasureLengths(here.nPage, here.nSystem, here.nMeasure, here.nPart, item.nOrdinal, false),
        kValueMask));
    ts.dwRampLength = item.dwSpan;
    ts.dwRampPosition = dwTick;
    ts.bRampActive = true;
    ts.bRampTail = false;
    if (bRetouch) {
        // The chord mates already written at the tick sound as the notes
        // after them will: at the louder level of the ramp.
        const BYTE byLevel = std::max(ts.byRampStartLevel, ts.byRampTargetLevel);
        for (int i = m_nLastStep; i >= 0; --i) {
            CPolvaneStep* step = PartStep(i);
            if (!step || step->GetTick() != dwTick)
                break;
            // A note-on with velocity 0 is a note-off in MIDI and must stay one.
            if ((step->GetStatus() & 0xF0) == 0x90 && step->GetData2() != 0)
                step->SetData2(byLevel);
        }
    }
    // Expression is relative to the louder level: a crescendo from 64 to 96 begins at 64 * 127 /
    // 96 = 84, a decrescendo at 127. The target is above the start here, so the divisor cannot be
    // zero.
    if (ts.byRampStartLevel < ts.byRampTargetLevel)
        return BYTE(unsigned(ts.byRampStartLevel) * 127 / ts.byRampTargetLevel);
    return 127;
}

BOOL CQoPerformer::WriteExpression(BYTE byValue, DWORD dwTick)
{
    const DWORD dwPlayed = m_pSequence->GetBlockLength(0, m_nBlock);
    return AddControl(kControlExpression, BYTE(byValue & 0x7F), std::min(dwTick, dwPlayed));
}

// Writes the ramp's values for ticks a up to b of the current block. dwRampPosition keeps the
// ramp's own count and moves by the same steps as a, so the stretches passed in must follow each
// other without gaps. A ramp of zero length is dropped first, because the length is a divisor
// below.
BOOL CQoPerformer::AdvanceExpressionRamp(DWORD a, DWORD b)
{
    tagTRACK_STATE& ts = TrackState();
    if (ts.bRampActive && ts.dwRampLength == 0) {
        ts.bRampActive = false;
        return TRUE;
    }
    if ((!ts.bRampActive && !ts.bRampTail) || b < a)
        return TRUE;
    const unsigned long long nStart = ts.dwRampStart, nLength = ts.dwRampLength, nEnd = nStart + nLength;
    const unsigned nFrom = ts.byRampStartLevel, nTo = ts.byRampTargetLevel;
    const bool bCrescendo = nTo >= nFrom;
    while (a < b) {
        const DWORD dwStep = std::min(kRampStep, b - a);
        const unsigned long long pos = ts.dwRampPosition;
        if (ts.bRampActive && pos >= nStart && pos <= nEnd) {
            unsigned long long v;
            // Halfway from 64 to 96 the level is 80, written as 80 * 127 / 96 = 105. A decrescendo
            // divides by its start instead, so the louder end is 127 in both.
            if (bCrescendo) {
                const unsigned long long level = nFrom + (pos - nStart) * (nTo - nFrom) / nLength;
                v = nTo == 0 ? 127 : level * 127 / nTo;
            } else {
                const unsigned long long level = nFrom - (pos - nStart) * (nFrom - nTo) / nLength;
                v = nFrom == 0 ? 127 : level * 127 / nFrom;
            }
            if (!WriteExpression(BYTE(std::min<unsigned long long>(v, 127)), a))
                return FALSE;
        }
        ts.dwRampPosition = DWORD(std::min<unsigned long long>(pos + dwStep, 0xFFFFFFFFu));
        a += dwStep;
        if (ts.bRampActive && ts.dwRampPosition >= nEnd) {
            ts.bRampActive = false;
            if (bCrescendo)
                return WriteExpression(127, a);
            // A decrescendo holds its level until the notes sounding end.
            const DWORD dwLatest = LatestTieEndBefore(m_cursor.nSymbol);
            ts.bRampTail = true;
            ts.dwTailLength = dwLatest > a ? dwLatest - a : 0;
        }
        // Expression persists on a MIDI channel, so it returns to full for the notes that follow.
        // If no note sounds past a, the tail is 0 and this happens in the same pass.
        if (ts.bRampTail && ts.dwRampPosition >= nEnd + ts.dwTailLength) {
            ts.bRampTail = false;
            return WriteExpression(127, a);
        }
    }
    return TRUE;
}

// Returns the index of the next ramp that begins under the note and its ties, or -1. A mark, a
// hairpin end or an unresolved start next in line stops the search, so a ramp behind it is not
// started early.
int CQoPerformer::FindNextRamp(int nSymbol)
{
    const std::vector<tagDYNAMIC_ITEM>& items = GetDynamicItems(m_cursor.nPart);
    // An item of the chain's last measure starts under the note when it
    // comes before the last tied note ends, both counted in that measure.
    int nLastOrdinal = -1;
    DWORD dwChainEnd = 0;
    GetTieEnd(nSymbol, nLastOrdinal, &dwChainEnd);
    for (size_t j = size_t(TrackState().nDynamicIndex + 1); j < items.size(); ++j) {
        const tagDYNAMIC_ITEM& it = items[j];
        if (!IsRampStart(it.nKind) || !it.bResolved || it.nOrdinal > nLastOrdinal)
            return -1;
        if (it.nOrdinal < nLastOrdinal || it.dwTick < dwChainEnd)
            return int(j);
    }
    return -1;
}
