// The playback document's play tables, transport and play switches.
#include <algorithm>

#include "plat/msgbox.h"
#include "playback/polvane.h"
#include "playback/qo_performer.h"
#include "playback/qo_playdoc.h"

namespace {

// Fills the play tables of the click, main and wave objects from the blocks already built, and
// controls the object that leads the play. A measure is turned into a block, its place in playing
// order, and runs of blocks become table entries. StartPlay builds the data, then the tables, then
// picks the leader in m_pStarted: the click object when the metronome or the silent click is on,
// else the main object. Status, stop, rewind and tempo all work on that leader, so it must be
// chosen before they are used.
constexpr const char* kNoPlayTable = "指定した場所に演奏テーブルがありません";
// Clicking goes on up to this many measures when it continues after the score.
constexpr int kContinuedClicks = 256;

} // namespace

// ---------------------------------------------------------------------------
// Play tables

void CQoPlayDoc::ClearPlayTables()
{
    for (void* p : {m_pClick, m_pMain, m_pWave})
        if (p && vmiMidiIsObj(p))
            vmiMidiPtTblRemoveAll(p);
}

BOOL CQoPlayDoc::GetRangeMeasures(int nRange, int& nFirst, int& nLast)
{
    // Both ends are inclusive ordinals of measures in the score. They may have been written even
    // when the result is FALSE, so use them only on TRUE.
    const tagMEASURE_RANGE* g = m_pPerformer->GetRange(nRange);
    if (!g)
        return FALSE;
    nFirst = m_pPerformer->GetMeasureOrdinal(g->nStartPage, g->nStartSystem, g->nStartMeasure);
    nLast = m_pPerformer->GetMeasureOrdinal(g->nEndPage, g->nEndSystem, g->nEndMeasure);
    return nFirst >= 0 && nLast >= nFirst;
}

int CQoPlayDoc::BlockOfMeasure(int nMeasure, int* pRange)
{
    CQoPerformer& perf = *m_pPerformer;
    const int nBlocks = GetBlockCount();
    if (pRange)
        *pRange = -1;
    // Without ranges the block equals the measure. With ranges the lengths of the earlier ones are
    // added up: for ranges 0-3 and 2-5, measure 4 is block 4 + 4 - 2 = 6. A measure held by two
    // ranges gives its first block.
    if (nMeasure < 0)
        return -1;
    if (perf.GetRangeCount() == 0)
        return nMeasure < nBlocks ? nMeasure : -1;
    int nBefore = 0;
    for (int r = 0, a = 0, b = 0; r < perf.GetRangeCount(); ++r) {
        // An unusable range adds nothing to the count. BuildPlayTable counts by the same rule, and
        // the two must agree or sections would point at the wrong blocks.
        if (!GetRangeMeasures(r, a, b))
            continue;
        if (nMeasure >= a && nMeasure <= b) {
            if (pRange)
                *pRange = r;
            const int nBlock = nBefore + nMeasure - a;
            return nBlock < nBlocks ? nBlock : -1;
        }
        nBefore += b - a + 1;
    }
    return -1;
}

BOOL CQoPlayDoc::AddSection(int nFirst, int nLast, BOOL bClick)
{
    // A section outside the blocks is passed over and still gives TRUE; FALSE means that the
    // manager refused an entry.
    if (nFirst < 0 || nLast < nFirst || nLast >= GetBlockCount())
        return TRUE;
    // One entry covers the whole run, from the first packet of block nFirst to the last packet of
    // block nLast.
    const size_t a = size_t(nFirst), b = size_t(nLast);
    if (bClick)
        return vmiMidiPtTblAdd(m_pClick, m_arClickFirst[a], m_arClickLast[b]) >= 0;
    if (vmiMidiPtTblAdd(m_pMain, m_arMainFirst[a], m_arMainLast[b]) < 0)
        return FALSE;
    if (m_bWaveTrackOff && !m_bWaveTones)
        return TRUE;
    return vmiMidiPtTblAdd(m_pWave, m_arWaveFirst[a], m_arWaveLast[b]) >= 0;
}

BOOL CQoPlayDoc::AddEndSections()
{
    // The click's end entry goes in only when a click is used, while the wave table gets its own
    // even if AddSection left the wave sections out.
    const bool bClick = m_bMetronome || m_nSilentClick;
    return (!bClick || vmiMidiPtTblAdd(m_pClick, m_dwClickEnd, m_dwClickEnd) >= 0) &&
           vmiMidiPtTblAdd(m_pMain, m_dwMainEnd, m_dwMainEnd) >= 0 &&
           vmiMidiPtTblAdd(m_pWave, m_dwWaveEnd, m_dwWaveEnd) >= 0;
}

BOOL CQoPlayDoc::BuildPlayTable()
{
    if (!vmiMidiIsObj(m_pMain))
        return FALSE;
    // Entries are appended in playing order, so the old ones must go first, and below the count-in
    // comes before the music and the end entries last.
    ClearPlayTables();
    CQoPerformer& perf = *m_pPerformer;
    const int nBlocks = GetBlockCount();
    if (m_nStartMeasure >= nBlocks)
        m_nStartMeasure = 0;
    const bool bClick = m_bMetronome || m_nSilentClick;
    const int nLastBlock = nBlocks - 1;
    int nRange0 = -1, nRange1 = -1;
    int b0 = 0, b1 = nLastBlock;
    const bool bRangeMode = (m_wPlayFlags & kPlayRange) != 0;
    if (bRangeMode) {
        int nFirst = m_nRangeFirst, nLast = m_nRangeLast;
        // A last measure of -1 leaves the end open. A reversed range shrinks to its last measure:
        // 8 to 5 becomes 5 to 5.
        if (nLast >= 0 && nFirst > nLast)
            nFirst = nLast;
        b0 = BlockOfMeasure(nFirst, &nRange0);
        if (nLast >= 0) {
            b1 = BlockOfMeasure(nLast, &nRange1);
            if (b1 < 0)
                b1 = nLastBlock;
        }
    } else {
        b0 = BlockOfMeasure(m_nStartMeasure, &nRange0);
        if (b0 >= 0 && nRange0 >= 0) {
            // Up to the first final range from the start's range on.
            int nBefore = 0;
            for (int r = 0, a = 0, b = 0; r < perf.GetRangeCount(); ++r) {
                if (!GetRangeMeasures(r, a, b))
                    continue;
                nBefore += b - a + 1;
                if (r >= nRange0 && perf.GetRange(r)->nFinal) {
                    // With ranges of 4, 4 and 2 measures, the second one final and a start in the
                    // first, nBefore reaches 8 and play ends at block 7. If no final range
                    // follows, it runs to the last block.
                    b1 = std::min(nLastBlock, nBefore - 1);
                    break;
                }
            }
        }
    }
    if (b0 < 0 || nBlocks == 0) {
        ShowMessage(kNoPlayTable, MB_OK);
        AddEndSections();
        return FALSE;
    }
    // b0 is a valid block here, so the lower limit can't pass the upper one, as std::clamp
    // requires.
    b1 = std::clamp(b1, b0, nLastBlock);

    // The count-in repeats the click of the first block to be played, so it has that measure's
    // beats.
    if (HasCountIn())
        for (int i = 0; i < m_nCountIn; ++i)
            if (!AddSection(b0, b0, TRUE))
                return FALSE;
    if (bClick && m_nCountIn > 0 && vmiMidiPtTblAdd(m_pClick, m_dwClickMark, m_dwClickMark) < 0)
        return FALSE;
    if (HasCountIn() && vmiMidiPtTblAdd(m_pMain, m_dwMainMark, m_dwMainMark) < 0)
        return FALSE;

    if (bClick) {
        // A silent click runs as far as the music; an audible one stops after the last block that
        // has any length.
        const int nClickLast = m_nSilentClick ? b1 : GetLastClickMeasure(b0, b1);
        if (!AddSection(b0, nClickLast, TRUE))
            return FALSE;
        int p = 0, s = 0, m = 0;
        // Without an end mark the last block's click is repeated: after 100 blocks it is added 156
        // times, after 256 or more not at all.
        if (m_bClickContinued && !GetEndMarkPos(&p, &s, &m))
            for (int i = nBlocks; i < kContinuedClicks; ++i)
                if (!AddSection(nLastBlock, nLastBlock, TRUE))
                    return FALSE;
    }

    // In range mode across ranges the sections follow score order.
    if (bRangeMode && nRange0 >= 0 && nRange1 >= 0 && nRange0 != nRange1) {
        // The block of a range's first measure.
        auto firstBlock = [&](int nRange) {
            int n = 0;
            for (int r = 0, a = 0, b = 0; r < nRange; ++r)
                if (GetRangeMeasures(r, a, b))
                    n += b - a + 1;
            return n;
        };
        int a = 0, nEnd = 0;
        GetRangeMeasures(nRange0, a, nEnd);
        // The first section runs from the start block to the end of the start's own range.
        if (!AddSection(b0, firstBlock(nRange0) + nEnd - a, FALSE))
            return FALSE;
        // Then each range that goes on from where the previous one ended,
        // up to the one that holds the last measure.
        const int nLastMeasure = m_nRangeLast;
        // Ranges that repeat earlier measures are passed over. With ranges 0-3, 0-3 and 4-7 and a
        // play range of 1 to 5, the sections are blocks 1-3 and 8-9: the third range begins at
        // block 8, and measure 5 is one further. The search ends when no range starts right after
        // nEnd.
        for (int n = 0; n < perf.GetRangeCount() && !(nLastMeasure >= a && nLastMeasure <= nEnd); ++n) {
            int r = 0, ra = 0, rb = 0;
            while (r < perf.GetRangeCount() && !(GetRangeMeasures(r, ra, rb) && ra == nEnd + 1))
                ++r;
            if (r >= perf.GetRangeCount())
                break;
            a = ra, nEnd = rb;
            const int f = firstBlock(r);
            const bool bLast = nLastMeasure >= a && nLastMeasure <= nEnd;
            if (!AddSection(f, f + (bLast ? nLastMeasure : nEnd) - a, FALSE))
                return FALSE;
        }
    } else if (!AddSection(b0, b1, FALSE)) {
        // Here the blocks run on in playing order, repeats included.
        return FALSE;
    }
    return AddEndSections();
}

int CQoPlayDoc::GetLastClickMeasure(int nFirst, int nLast)
{
    int p = 0, s = 0, m = 0;
    if (GetEndMarkPos(&p, &s, &m))
        return nLast;
    // Empty blocks at the end get no click. If all are empty the first one is kept, so the section
    // stays valid.
    for (int b = nLast; b >= nFirst; --b)
        if (GetPlayedLength(b) != 0)
            return b;
    return nFirst;
}

// ---------------------------------------------------------------------------
// Transport

UINT CQoPlayDoc::GetPlayStatus()
{
    // Callers compare the result with ==, so exactly one value comes back: 0 to 3, GOS_ENDED or
    // GOS_CAUGHTUP. Ended wins over caught up, and a pending rebuild gives 0.
    if (m_bRebuildPending || !m_pStarted || !vmiMidiIsObj(m_pStarted))
        return 0;
    const UINT w = vmiMidiGetStatus(m_pStarted);
    if (w & GOS_ENDED)
        return GOS_ENDED;
    if (w & GOS_CAUGHTUP)
        return GOS_CAUGHTUP;
    if (w & GOS_BUILDING)
        return 0;
    return w & 3;
}

void CQoPlayDoc::ApplyPlayMode()
{
    UINT uMode = 0;
    // If several flags are set the first one tested wins. The mode for recording, 514, is 512 and
    // 2 together.
    if (m_wPlayFlags & kPlayStep) {
        uMode = 2;
    } else if (m_wPlayFlags & kPlayStepLog) {
        vmiMidiSetVelocityLock(m_pMain, 255, 255);
        uMode = 512;
    } else if (m_wPlayFlags & kRecordStepLog) {
        uMode = 514;
    } else {
        vmiMidiSetVelocityLock(m_pMain, 255, 255);
    }
    vmiMidiSetPlayMode(m_pMain, uMode);
}

BOOL CQoPlayDoc::StartPlay(int nVelocityOffset, int nKeyOffset)
{
    if ((m_wPlayFlags & kPlayStepLog) && HasStepLog()) {
        const WORD wFlags = m_wPlayFlags;
        BuildPlayData();
        // The table is built without flags, so that it follows the start measure and not a play
        // range. The flags are put back on success and on failure alike.
        m_wPlayFlags = 0;
        const BOOL bTable = BuildPlayTable();
        if (bTable)
            ApplyStepLog();
        m_wPlayFlags = wFlags;
        if (!bTable)
            return FALSE;
    } else if (!(m_bIdleBuild && m_bPlayWhileBuilding)) {
        // Skipped when the document is built in idle time and may play meanwhile; the tables are
        // then used as they stand.
        BuildPlayData();
        if (!BuildPlayTable())
            return FALSE;
    }
    if (!vmiMidiIsObj(m_pMain))
        return FALSE;
    if (m_bMetronome) {
        m_pStarted = m_pClick;
        // Only m_pStarted is started below, so the main object is tied to the click as its parent.
        // The next branch does the same with the click's velocity locked to 0.
        vmiMidiSetParentObj(m_pMain, m_pClick);
        vmiMidiSetVelocityLock(m_pClick, 255, 255);
    } else if (m_nSilentClick) {
        m_pStarted = m_pClick;
        vmiMidiSetParentObj(m_pMain, m_pClick);
        vmiMidiSetVelocityLock(m_pClick, 0, 255);
    } else {
        m_pStarted = m_pMain;
        vmiMidiSetParentObj(m_pMain, nullptr);
    }
    const UINT uStatus = GetPlayStatus();
    // Must come after the choice of m_pStarted, since both the status and the rewind work on it.
    if (uStatus == 2 || uStatus == GOS_ENDED)
        RewindPlay(FALSE);
    // Must follow the rewind, which sets the main object's play mode back to 0.
    ApplyPlayMode();
    vmiMidiSetVelocityOffset(m_pMain, nVelocityOffset, 255);
    vmiMidiSetKeyOffset(m_pMain, nKeyOffset, 255);
    vmiMidiSetCallbackDelay(m_pMain, m_uCallbackDelay);
    vmiMidiSetPostWnd(m_pMain, m_hPostWnd);
    vmiMidiSetRelTempo(m_pStarted, BYTE(m_nRelativeTempo));
    if (m_wPlayFlags & kRecordStepLog) {
        m_bStepLogPending = m_bStepLogRecorded = TRUE;
        m_bStepLogPresent = FALSE;
        SetModifiedFlag(TRUE);
    }
    // When the click leads, the first tempo is set on it directly; a first tempo of 0 leaves it as
    // it is.
    if (m_pStarted == m_pClick && m_dwFirstTempo)
        vmiMidiSetTempo(m_pClick, m_dwFirstTempo, m_pSequence->GetResolution());
    vmiMidiStart(m_pStarted);
    return TRUE;
}

void CQoPlayDoc::StopPlay()
{
    if (!vmiMidiIsPlayObj(m_pStarted))
        return;
    vmiMidiStop(m_pStarted);
    if (m_pStarted == m_pMain)
        vmiMidiSetPlayMode(m_pMain, 0);
}

void CQoPlayDoc::RewindPlay(BOOL bResetControllers)
{
    if (!vmiMidiIsPlayObj(m_pStarted))
        return;
    const UINT uStatus = GetPlayStatus();
    if (uStatus == 1 || uStatus == 3 || uStatus == GOS_ENDED)
        vmiMidiStop(m_pStarted);
    if (bResetControllers) {
        // Sent after the stop, so that events still playing can't undo the reset. The 48 messages
        // with 1 ms each hold the caller for about 50 ms or more.
        SendResetControllers(1, -1);
        SendAllNotesOff(1, -1);
    }
    vmiMidiRew(m_pStarted);
    if (m_pStarted == m_pMain)
        vmiMidiSetPlayMode(m_pMain, 0);
}

void CQoPlayDoc::ResumePlay()
{
    const UINT uStatus = GetPlayStatus();
    if (uStatus == 1 || uStatus == 3)
        vmiMidiStart(m_pStarted);
}

void CQoPlayDoc::SetRelativeTempo(int nValue)
{
    // Limited because it goes out as a byte: 300 would otherwise become 44. The value is kept even
    // with nothing started, and StartPlay applies it.
    m_nRelativeTempo = std::clamp(nValue, 0, 255);
    if (m_pStarted && vmiMidiIsObj(m_pStarted))
        vmiMidiSetRelTempo(m_pStarted, BYTE(m_nRelativeTempo));
}

// ---------------------------------------------------------------------------
// Play switches

void CQoPlayDoc::SetSilentClick(int nMode)
{
    if (nMode == m_nSilentClick)
        return;
    m_nSilentClick = nMode;
    // Mode 1 clicks on after the score and doesn't use the measure lengths; the other modes do the
    // reverse. This call also marks the score as changed, which the early return above avoids for
    // an unchanged mode.
    SetClickUsesMeasureLength(nMode != 1);
    SetClickContinued(nMode == 1);
    m_pStarted = (m_bMetronome || m_nSilentClick) ? m_pClick : m_pMain;
}

void CQoPlayDoc::SetClickUsesMeasureLength(BOOL bOn)
{
    m_bClickUsesMeasureLength = bOn;
    SetScoreChanged(TRUE);
}

void CQoPlayDoc::SetMetronome(BOOL bOn)
{
    m_bMetronome = bOn;
    m_pStarted = (m_bMetronome || m_nSilentClick) ? m_pClick : m_pMain;
}

void CQoPlayDoc::SetPlayFlags(UINT uFlags)
{
    m_wPlayFlags = WORD(uFlags);
    ApplyPlayMode();
}

void CQoPlayDoc::SetCallbackDelay(UINT uMs)
{
    // Set here without an object; StartPlay sets the stored value on the main object.
    vmiMidiSetCallbackDelay(nullptr, uMs);
    m_uCallbackDelay = uMs;
}

DWORD CQoPlayDoc::GetClickMeasureLength(int nBlock)
{
    // 0 also stands for a block that doesn't exist.
    return nBlock >= 0 && nBlock < int(m_arClickLengths.size()) ? m_arClickLengths[size_t(nBlock)] : 0;
}

void CQoPlayDoc::SetPlayRange(int nFirst, int nLast)
{
    // These are measures in score order, not blocks, and -1 as the last one means to the end. The
    // tables change only when BuildPlayTable next runs.
    m_nRangeFirst = nFirst;
    m_nRangeLast = nLast;
    RewindPlay(FALSE);
}

BOOL CQoPlayDoc::SetStartMeasure(int nMeasure)
{
    if (nMeasure < 0)
        return FALSE;
    // There is no upper check here: BuildPlayTable goes back to measure 0 when the number is past
    // the last block.
    m_nStartMeasure = nMeasure;
    return TRUE;
}

int CQoPlayDoc::GetScoreErrorCount() { return m_pPerformer->GetFindings().GetCount(); }

BOOL CQoPlayDoc::GetScoreError(int nIndex, int& nPage, int& nSystem, int& nPart, int& nMeasure, const char*& pszText)
{
    // On FALSE the output arguments are left untouched.
    if (nIndex < 0 || nIndex >= GetScoreErrorCount())
        return FALSE;
    return m_pPerformer->GetFindings().GetAt(nIndex, nPage, nSystem, nPart, nMeasure, pszText);
}

void CQoPlayDoc::ClearScoreErrors() { m_pPerformer->GetFindings().RemoveAll(); }
