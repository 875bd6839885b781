// The build: its states, the preparation of measures and tracks, the walk
// that collects the marks, and the cursor that steps through the symbols.
#include "playback/qo_performer.h"

#include <algorithm>
#include <climits>

#include "plat/encoding.h"
#include "plat/msgbox.h"
#include "playback/polvane.h"
#include "playback/qo_alloc.h"
#include "playback/qo_kinds.h"
#include "score/quelmo_doc.h"

using namespace qo;

namespace {

// Findings beyond this many are not listed: a broken score need not fill
// memory with its faults.
constexpr int kMaxFindings = 4096;

// The five accompaniment tracks after the parts.
constexpr int kAcmpTracks = 5;

} // namespace

// With no sequence given, the builder creates and owns one; otherwise it only borrows the
// caller's. The default engine is owned through m_pDocEngine while m_pAcmpEngine is a plain
// pointer to it, so SetAccompanimentEngine can swap the engine without freeing anything.
CQoPerformer::CQoPerformer(CQuelmoDoc* pDoc, CPolvane* pSequence) : m_pDoc(pDoc), m_pSequence(pSequence)
{
    if (!m_pSequence) {
        m_pOwnSequence = std::make_unique<CPolvane>();
        m_pSequence = m_pOwnSequence.get();
    }
    m_pDocEngine = MakeDocEngine();
    m_pAcmpEngine = m_pDocEngine.get();
}

// The findings list leaves its entries to its owner.
CQoPerformer::~CQoPerformer()
{
    m_errors.RemoveAll();
    // Reset still empties the sequence, so a sequence passed in by the caller must outlive the
    // builder.
    Reset();
}

void CQoPerformer::ShowNoMemory() { m_pDoc->ShowMessageBox(quelmo::MsgNoMemory(), MB_SYSTEMMODAL, 0); }

void CQoPerformer::Report(const char* pszUtf8, int p, int s, int t, int m)
{
    if (m_errors.GetCount() < kMaxFindings)
        m_errors.Add(AnsiText(pszUtf8), p, s, t, m, 1);
}

void CQoPerformer::SetBudget(long long nBlocks, long long nSteps, long long nItems)
{
    m_nMaxBlocks = std::min(nBlocks, kMaxBlocks);
    m_nMaxSteps = std::min(nSteps, kMaxSteps);
    m_nMaxItems = std::min(nItems, kMaxItems);
}

// The amount stays charged even when it is refused, so once a budget is exceeded every further
// charge of it fails too, until Reset sets the counts back to zero.
BOOL CQoPerformer::Charge(long long& nCharged, long long nMax, long long n)
{
    nCharged += n;
    if (nCharged <= nMax)
        return TRUE;
    ShowNoMemory();
    return FALSE;
}

BOOL CQoPerformer::AddTrackState() { return Append(m_arTrackStates, tagTRACK_STATE{}); }

// Leaves m_nState, the cursor and the findings as they are; PrepareMeasures and Prepare set those
// themselves.
void CQoPerformer::Reset()
{
    m_pSequence->RemoveAllTracks();
    m_arTempoEvents.clear();
    m_arFermatas.clear();
    m_arDynamics.clear();
    m_arTrackStates.clear();
    ClearRepeats();
    m_nPlayedMeasures = 0;
    m_nBlock = 0;
    m_nBlocksCharged = m_nStepsCharged = m_nItemsCharged = 0;
}

const std::vector<tagDYNAMIC_ITEM>& CQoPerformer::GetDynamicItems(int nPart) const
{
    // One shared empty list lets the method return a reference for a part outside the range as
    // well.
    static const std::vector<tagDYNAMIC_ITEM> kNone;
    return nPart >= 0 && size_t(nPart) < m_arDynamics.size() ? m_arDynamics[size_t(nPart)] : kNone;
}

const tagTRACK_STATE* CQoPerformer::GetTrackState(int nTrack) const
{
    return nTrack >= 1 && size_t(nTrack) < m_arTrackStates.size() ? &m_arTrackStates[size_t(nTrack)] : nullptr;
}

void CQoPerformer::CountTracks()
{
    CQuelmoDoc& doc = *m_pDoc;
    m_nMostParts = 0;
    m_bAcmpPart = FALSE;
    for (int p = 0; p < doc.GetPageCount(); ++p) {
        for (int s = 0; s < doc.GetSystemCount(p); ++s) {
            const int nParts = doc.GetPartCount(p, s);
            m_nMostParts = std::max(m_nMostParts, nParts);
            for (int t = 0; t < nParts && !m_bAcmpPart; ++t)
                m_bAcmpPart = doc.GetPartStaffKind(p, s, t) == quelmo::kStaffAcmp;
        }
    }
    // Track 0 carries the measure, meter and location steps, the parts follow, and the
    // accompaniment tracks come last. Three parts, one of them an accompaniment part, give 3 + 1 +
    // 5 = 9 tracks: 0, 1..3 and 4..8.
    m_nTrackCount = m_nMostParts + 1 + (m_bAcmpPart ? kAcmpTracks : 0);
}

// ---------------------------------------------------------------------------
// Steps

int CQoPerformer::AppendStep(int nTrack, int nBlock, BYTE byStatus, BYTE byData1, BYTE byData2, DWORD dwTick,
                             DWORD dwValue, const int32_t* pLocation, bool bInsert)
{
    CPolvane& seq = *m_pSequence;
    // The charge is the last test, so a call with a bad track or block costs nothing from the step
    // budget.
    if (nTrack < 0 || nTrack >= seq.GetTrackCount() || nBlock < 0 || nBlock >= seq.GetBlockCount(nTrack) ||
        !seq.GetBlock(nTrack, nBlock) || !ChargeSteps())
        return -1;
    const int i = bInsert ? seq.InsertStep(nTrack, nBlock, dwTick) : seq.AddStep(nTrack, nBlock);
    if (i < 0)
        return -1;
    CPolvaneStep* step = seq.GetStep(nTrack, nBlock, i);
    step->SetStatus(byStatus);
    step->SetData1(byData1);
    step->SetData2(byData2);
    step->SetTick(dwTick);
    step->SetValue(dwValue);
    // A step whose location cannot be stored is taken out again, so a failed call leaves no
    // half-written step in the block.
    if (pLocation && !SetStepLocation(*step, pLocation)) {
        seq.RemoveStep(nTrack, nBlock, i);
        return -1;
    }
    return i;
}

BOOL CQoPerformer::SetStepLocation(CPolvaneStep& step, const int32_t* pLocation)
{
    BYTE bytes[kLocationSize];
    // Each value is stored with its lowest byte first: 258 becomes 2, 1, 0, 0. The cast to DWORD
    // keeps the shift well defined for negative values, and -1 becomes four bytes of 255.
    for (int k = 0; k < 5; ++k)
        for (int b = 0; b < 4; ++b)
            bytes[4 * k + b] = BYTE(DWORD(pLocation[k]) >> (8 * b));
    return step.SetVarData(kLocationSize, bytes);
}

// ---------------------------------------------------------------------------
// Preparation

BOOL CQoPerformer::PrepareMeasures()
{
    CQuelmoDoc& doc = *m_pDoc;
    CPolvane& seq = *m_pSequence;
    Reset();
    m_errors.RemoveAll();
    // A pipeline that fails leaves the score played straight through, unless
    // the measures could not even be counted.
    if (!RunRepeatPipeline() && !m_bMeasuresIndexed)
        return FALSE;

    // Everything that rendering carries from one step to the next starts afresh here, since the
    // same builder can prepare again after a score change. The -1 values match no real style,
    // chord or step.
    m_cursor = Cursor{};
    m_bCursorStarted = false;
    m_bInMeasureRepeat = false;
    m_nBlock = 0;
    m_nLastStep = -1;
    m_nTempoCursor = 0;
    m_nPrevStyle = m_nPrevVariation = m_nPrevChordType = m_nPrevRoot = -1;
    m_nPatternBar = 0;
    m_dwCurrentTempo = kDefaultTempo;
    if (m_pAcmpEngine)
        m_pAcmpEngine->SetReferenceNote(60);

    CountTracks();
    const int nBlocks = std::max(m_nPlayedMeasures, 0);
    // The whole grid is charged before any of it is made, so an oversized score fails early. Nine
    // tracks of 100 measures cost 900 blocks; the product is taken in 64 bits so that it cannot
    // overflow an int.
    if (!ChargeBlocks((long long)m_nTrackCount * nBlocks))
        return FALSE;
    for (int t = 0; t < m_nTrackCount; ++t) {
        // The rest of the build addresses tracks and blocks by number, so each new one must get
        // exactly the index expected here.
        if (seq.AddTrack() != t || !seq.SetBlockCount(t, nBlocks))
            return FALSE;
        for (int b = 0; b < nBlocks; ++b)
            if (seq.NewBlockAt(t, b) != b)
                return FALSE;
        // The two lists are indexed differently: track 0 gets a state but no dynamic list. Part 2
        // therefore has its state at index 3 and its dynamics at index 2.
        if (t <= m_nMostParts && !AddTrackState())
            return FALSE;
        if (t >= 1 && t <= m_nMostParts && !Append(m_arDynamics, std::vector<tagDYNAMIC_ITEM>{}))
            return FALSE;
    }

    // The meter the sequence starts in: the tune's.
    BYTE meter[2];
    doc.GetTuneTimeSignature(meter);
    // Only a lower value of 0, 128 or 129 is replaced, by 4/4 or 2/2; any other meter is used as
    // it stands.
    if (meter[1] == 128 || meter[1] == 0)
        meter[0] = meter[1] = 4;
    else if (meter[1] == 129)
        meter[0] = meter[1] = 2;

    int p, s, m;
    m_nRangeIndex = 0;
    if (!FirstMeasure(p, s, m))
        return TRUE;
    for (int b = 0; b < nBlocks; ++b) {
        WORD nPlayed = 0;
        bool bRepeatSign = false;
        const int nParts = std::min(doc.GetPartCount(p, s), m_nMostParts);
        for (int t = 0; t < nParts; ++t) {
            const WORD nFilled = doc.GetMeasureFilledLength(p, s, t, m);
            const WORD nNominal = doc.GetMeasureLength(p, s, t, m);
            // An accompaniment part lasts its nominal length, any other part what its symbols
            // fill. An overfull measure is reported but not cut: with 384 ticks nominal and 400
            // filled, the block of an ordinary part is 400 long.
            const WORD nLength = doc.GetPartStaffKind(p, s, t) == quelmo::kStaffAcmp ? nNominal : nFilled;
            if (nNominal < nFilled)
                Report("小節の中の音符(休符)が多すぎます", p, s, t, m);
            seq.SetBlockLength(t + 1, b, nLength);
            nPlayed = std::max(nPlayed, nLength);
            // A measure holding just a repeat sign can have length 0 and still sound later, so it
            // needs its rectangle like a filled one.
            if (nLength == 0 && doc.GetSymbolCount(p, s, t, m) > 0 &&
                doc.GetSymbolKind(p, s, t, m, 0) == kKindMeasureRepeat)
                bRepeatSign = true;
        }
        // Track 0 lasts as long as the longest part of the measure.
        seq.SetBlockLength(0, b, nPlayed);

        RECT rc{};
        if (nPlayed != 0 || m_bAcmpPart || bRepeatSign)
            doc.GetMeasureRect(&rc, p, s, 0, m);
        // The block number is split over the two data bytes: block 300 gives 44 and 1.
        const BYTE byLow = BYTE(b), byHigh = BYTE(b >> 8);
        const int32_t start[5] = {p, s, m, rc.left, rc.top};
        const int32_t where[5] = {p, s, 0, m, -1};
        if (AppendStep(0, b, kStepMeasureStart, byLow, byHigh, 0, 0, start, false) < 0 ||
            AppendStep(0, b, kStepMeasureLocation, byLow, byHigh, 0, 0, where, false) < 0)
            return FALSE;

        // Looks ahead on copies and without moving the range index; the real move is the call at
        // the end of the loop.
        int np = p, ns = s, nm = m;
        const bool bNext = NextPlayedMeasure(np, ns, nm, FALSE) != FALSE;
        // The rectangle is that of the measure heard next, so after a repeat or jump at the end of
        // a system it lies where playing goes on, not on the system below.
        if (m + 1 == doc.GetMeasureCount(p, s, 0) && nPlayed != 0 && bNext) {
            RECT next{};
            doc.GetMeasureRect(&next, np, ns, 0, nm);
            const int32_t sys[5] = {np, next.left, next.top, next.right, next.bottom};
            if (AppendStep(0, b, kStepNextSystem, 0, 0, 0, 0, sys, false) < 0)
                return FALSE;
        }
        BYTE here[2];
        // The comparison is with the measure heard before, not the one printed before, so a repeat
        // back into another meter writes the change again. 3/4 is packed as 3 + 4 * 256 = 1027.
        if (doc.GetMeasureMeter(p, s, 0, m, here) && (here[0] != meter[0] || here[1] != meter[1])) {
            if (AppendStep(0, b, kStepMeta, kMetaMeter, 0, 0, DWORD(here[0]) | DWORD(here[1]) << 8, nullptr,
                           false) < 0)
                return FALSE;
            meter[0] = here[0];
            meter[1] = here[1];
        }
        if (!NextPlayedMeasure(p, s, m, TRUE))
            break;
    }
    return TRUE;
}

BOOL CQoPerformer::CollectMarks()
{
    CQuelmoDoc& doc = *m_pDoc;
    int p, s, m;
    // The walk in PrepareMeasures moved the range index along, so it is rewound. Both walks must
    // take the same path, because block b here has to be the measure that got block b there.
    m_nRangeIndex = 0;
    if (!FirstMeasure(p, s, m))
        return TRUE;
    const int nBlocks = m_pSequence->GetTrackCount() > 0 ? m_pSequence->GetBlockCount(0) : 0;
    for (int b = 0; b < nBlocks; ++b) {
        m_arFermatas.clear();
        bool bFermatas = false;
        const int nParts = std::min(doc.GetPartCount(p, s), m_nMostParts);
        for (int t = 0; t < nParts; ++t) {
            const int nSymbols = doc.GetSymbolCount(p, s, t, m);
            for (int i = 0; i < nSymbols; ++i) {
                const int k = doc.GetSymbolKind(p, s, t, m, i);
                // Tempo marks count only in the first part, while fermatas and dynamics are taken
                // from all of them.
                if (t == 0 && IsTempoKind(k) && !AddTempoEvent(p, s, m, i, b))
                    return FALSE;
                if (k == kKindFermata) {
                    if (!AddFermata(p, s, t, m, i))
                        return FALSE;
                    bFermatas = true;
                }
                if (IsDynamicItemKind(k) && !AddDynamicItem(p, s, t, m, i))
                    return FALSE;
            }
        }
        // Fermatas are applied once per measure, after all parts have been read, so that those of
        // different parts can be weighed together.
        if (bFermatas && !ApplyFermatas(p, s, m, b))
            return FALSE;
        if (!NextPlayedMeasure(p, s, m, TRUE))
            break;
    }
    return TRUE;
}

BOOL CQoPerformer::Prepare()
{
    // Set first, so that a failed preparation leaves the builder asking to be prepared again.
    m_nState = 2;
    if (!PrepareMeasures() || !CollectMarks()) {
        Reset();
        return FALSE;
    }
    // Both resolve steps need the complete lists. Tempo goes first because a dynamic word can take
    // its span from a tempo event.
    ResolveTempoEvents();
    ResolveDynamics();
    m_pDoc->SetScoreChanged(FALSE);
    m_nRangeIndex = 0;
    // Without tempo events there is nothing to write in states 3 and 4, so they are skipped.
    m_nState = m_arTempoEvents.empty() ? 5 : 3;
    return TRUE;
}

int CQoPerformer::RunStep()
{
    // Tested before every step, since positions and counts gathered by Prepare no longer hold once
    // the score has been edited.
    if (m_pDoc->IsScoreChanged())
        return 2;
    switch (m_nState) {
    case 3:
    case 4:
        if (!RunTempoStep())
            return 0;
        // The state is read after the call, because the step itself may have moved it on; the same
        // holds for rendering, where AdvanceCursor sets 7 at the end.
        return m_nState;
    case 5:
        PropagateTempo();
        m_nState = 6;
        return 6;
    case 6:
        return RenderSymbol() ? m_nState : 0;
    case 7:
        return 7;
    default:
        return 0;
    }
}

BOOL CQoPerformer::Build()
{
    if (!Prepare())
        return FALSE;
    for (;;) {
        const int n = RunStep();
        if (n == 7)
            return TRUE;
        // Covers both a failed step (0) and a score changed during the build (2); the caller sees
        // FALSE for either.
        if (n < 3)
            return FALSE;
    }
}

// ---------------------------------------------------------------------------
// The cursor

BOOL CQoPerformer::AdvanceCursor()
{
    CQuelmoDoc& doc = *m_pDoc;
    const int nBlocks = m_pSequence->GetTrackCount() > 0 ? m_pSequence->GetBlockCount(0) : 0;
    if (!m_bCursorStarted) {
        m_bCursorStarted = true;
        m_nRangeIndex = 0;
        m_nBlock = 0;
        m_cursor = Cursor{};
        if (nBlocks == 0 || !FirstMeasure(m_cursor.nPage, m_cursor.nSystem, m_cursor.nMeasure))
            return FALSE;
    }
    // The loop only tests the symbol under the cursor and never steps past a playable one; the
    // caller must raise nSymbol after rendering it. When a measure is used up, the next part
    // follows, then the next measure in playing order.
    for (;;) {
        Cursor& c = m_cursor;
        const bool bAcmp = doc.GetPartStaffKind(c.nPage, c.nSystem, c.nPart) == quelmo::kStaffAcmp;
        const CQuelmoMeasure* pMeasure = doc.GetMeasure(c.nPage, c.nSystem, c.nPart, c.nMeasure);
        // A missing measure counts as empty and is passed over. Accompaniment parts keep their
        // symbols in a list of their own.
        const int nCount = !pMeasure ? 0 : bAcmp ? pMeasure->m_arAcmp.GetSize() : pMeasure->m_arSymbols.GetSize();
        if (c.nPart < m_nMostParts && c.nSymbol < nCount) {
            if (bAcmp || c.nSymbol != 0 || m_bInMeasureRepeat ||
                pMeasure->GetSymbol(0)->m_nKind != kKindMeasureRepeat)
                return TRUE;
            if (EnterMeasureRepeat())
                continue;
            // The sign plays nothing: on to the next part.
        } else if (m_bInMeasureRepeat) {
            m_bInMeasureRepeat = false;
            // The repeated measure is finished, so the cursor returns to the sign. As c refers to
            // m_cursor, the lines below go on from the sign's part and measure.
            m_cursor = m_savedCursor;
        }
        c.nSymbol = 0;
        if (++c.nPart < std::min(doc.GetPartCount(c.nPage, c.nSystem), m_nMostParts))
            continue;
        c.nPart = 0;
        if (m_nBlock + 1 >= nBlocks || !NextPlayedMeasure(c.nPage, c.nSystem, c.nMeasure, TRUE)) {
            m_nState = 7;
            return FALSE;
        }
        // The block moves together with the measure, so every symbol lands in the block prepared
        // for the measure heard.
        ++m_nBlock;
    }
}

BOOL CQoPerformer::EnterMeasureRepeat()
{
    CQuelmoDoc& doc = *m_pDoc;
    const Cursor sign = m_cursor;
    const int t = sign.nPart;
    int p = sign.nPage, s = sign.nSystem, m = sign.nMeasure;
    // Each hop lands on another measure; a chain longer than the score
    // loops.
    const int nMaxHops = std::max(m_nMeasureTotal, 1);
    const char* pszFinding = nullptr;
    // Follows signs that point at further signs: from measure 8 with a distance of 1 to 7, and if
    // that also starts with a sign of distance 1, on to 6. A distance of 0 would stay in place and
    // counts as invalid.
    for (int nHops = 0;; ++nHops) {
        const CQuelmoSymbol* pSign = doc.GetSymbol(p, s, t, m, 0);
        const int nBack = pSign ? pSign->GetOption(1) : 0;
        int tp, ts, tm;
        if (nBack == 0 || nHops >= nMaxHops || !doc.OffsetMeasure(p, s, t, m, -nBack, &tp, &ts, &tm)) {
            pszFinding = "略号の位置が無効です";
            break;
        }
        p = tp;
        s = ts;
        m = tm;
        const int nSymbols = doc.GetSymbolCount(p, s, t, m);
        if (nSymbols == 0) {
            pszFinding = "略号の親の小節に記号がありません";
            break;
        }
        const WORD nFirst = doc.GetSymbolKind(p, s, t, m, 0);
        if (nFirst == kKindMultiRest) {
            pszFinding = "略号の直前に長休符があります";
            break;
        }
        if (nFirst != kKindMeasureRepeat)
            break;
    }
    // The search ran on local copies, so on failure the cursor still stands on the sign, and the
    // finding names the sign's measure rather than its target.
    if (pszFinding) {
        Report(pszFinding, sign.nPage, sign.nSystem, t, sign.nMeasure);
        return FALSE;
    }
    m_savedCursor = sign;
    m_repeatSign = sign;
    m_bInMeasureRepeat = true;
    // Only the reading position jumps; m_nBlock stays, so the repeated notes are written into the
    // sign's own block.
    m_cursor = Cursor{p, s, t, m, 0};
    CPolvane& seq = *m_pSequence;
    const WORD nFilled = doc.GetMeasureFilledLength(p, s, t, m);
    // The block may have been prepared with length 0, as the sign fills no time. It is only ever
    // lengthened, for example from 0 to 384, so a longer part keeps its length.
    if (seq.GetBlockLength(0, m_nBlock) < nFilled)
        seq.SetBlockLength(0, m_nBlock, nFilled);
    return TRUE;
}

void CQoPerformer::CheckSpansAtRepeat()
{
    // The index is valid because AdvanceCursor stops only on parts below m_nMostParts, and each of
    // those has a state at its number plus one.
    tagTRACK_STATE& ts = m_arTrackStates[size_t(m_cursor.nPart) + 1];
    // Inside a measure repeat this is the place of the sign, so the finding points at the measure
    // heard, not the one copied.
    const Cursor& c = Played();
    if (ts.nOpenHairpins > 0) {
        Report("(デ)クレシェンドの途中にくり返しがあります", c.nPage, c.nSystem, c.nPart, c.nMeasure);
        ts.nOpenHairpins = 0;
    } else if (ts.nOctava[0] != 0 || ts.nOctava[1] != 0) {
        Report("オッターヴァの途中にくり返しがあります", c.nPage, c.nSystem, c.nPart, c.nMeasure);
        ts.nOctava[ts.nOctava[0] != 0 ? 0 : 1] = 0;
    }
}
