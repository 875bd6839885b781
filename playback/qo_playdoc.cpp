// The playback document's life and the build of its play data: the
// generator that turns the playback sequence into packets of the main, click
// and wave objects.
#include "playback/qo_playdoc.h"

#include <algorithm>
#include <cstring>

#include "plat/archive.h"
#include "plat/encoding.h"
#include "plat/msgbox.h"
#include "plat/time.h"
#include "playback/polvane.h"
#include "playback/qo_alloc.h"
#include "playback/qo_performer.h"
#include "score/quelmo_header.h"
#include "score/quelmo_measure.h"

namespace {

constexpr const char* kStepLogName = "PLAY_STEPLOG";
constexpr DWORD kNone = DWORD(-1);

// Only the closing call of WriteEndOfTrack is judged this way; the other writes test for -1.
bool IsPlaySuccess(int r) { return r == MDK_END || r == MDK_ENDCLOSED; }

} // namespace

// The performer receives the sequence's raw pointer, so the sequence must be initialised first,
// which depends on the order of the members in the class.
CQoPlayDoc::CQoPlayDoc()
    : m_pSequence(std::make_unique<CPolvane>()),
      m_pPerformer(std::make_unique<CQoPerformer>(this, m_pSequence.get()))
{
    // 127 is the neutral expression: folding computes 127 * velocity / 127, which leaves the
    // velocity as it was.
    std::fill(std::begin(m_byExpression), std::end(m_byExpression), BYTE(127));
    ResetPacket();
    SetScoreChanged(TRUE);
}

// The preview note is ended while the output port is still connected, and the ports are let go
// before the MIDI objects are deleted.
CQoPlayDoc::~CQoPlayDoc()
{
    if (m_dwPreviewMsg)
        PreviewNoteOff();
    if (m_nOutPort >= 0)
        DisconnectOutDevice();
    if (m_nInPort >= 0)
        DisconnectInDevice();
    for (int port : m_arOpenedInPorts)
        vmiMidiIndevDisconnect(UINT(port));
    m_arNoteOffs.clear();
    ClearPlayTables();
    DeleteMidiObjects();
}

BOOL CQoPlayDoc::OnNewDocument()
{
    if (!CQuelmoDoc::OnNewDocument())
        return FALSE;
    CreateMidiObjects();
    m_bStepLogPresent = m_bStepLogPending = m_bStepLogRecorded = FALSE;
    return TRUE;
}

void CQoPlayDoc::Serialize(CArchive& ar)
{
    // A pending log lives only in the main object's packets. It has to reach the header's
    // application data before the base class stores the document.
    if (ar.IsStoring() && m_bStepLogPending)
        SaveStepLog();
    CQuelmoDoc::Serialize(ar);
    if (ar.IsLoading()) {
        CreateMidiObjects();
        m_bStepLogPresent = FALSE;
        if (CQuelmoHeader* pHeader = GetHeader())
            for (int i = 0; i < pHeader->m_arAppData.GetSize(); ++i)
                if (std::strncmp(pHeader->m_arAppData[i]->m_szName, kStepLogName, 32) == 0)
                    m_bStepLogPresent = TRUE;
        // A log found in the file counts as recorded, and nothing is pending until a new one is
        // made.
        m_bStepLogRecorded = m_bStepLogPresent;
        m_bStepLogPending = FALSE;
    }
}

void CQoPlayDoc::DeleteContents()
{
    CQuelmoDoc::DeleteContents();
    if (m_nOutPort >= 0)
        for (int ch = 0; ch < 16; ++ch) {
            // Controller 7 is the channel volume; all 16 channels go back to 100 before the
            // document's contents are forgotten.
            SendShort(BYTE(0xB0 | ch), 7, 100);
            BusyWait(1);
        }
    m_wPlayFlags = 0;
    SetScoreChanged(FALSE);
    m_bIdleBuild = m_bRebuildPending = false;
    m_nStartMeasure = 0;
    m_pPerformer->Reset();
    DeleteMidiObjects();
}

void CQoPlayDoc::ShowMessage(const char* pszUtf8, UINT nType) { ShowMessageBox(AnsiText(pszUtf8), nType, 0); }

// ---------------------------------------------------------------------------
// The MIDI manager's objects

BOOL CQoPlayDoc::CreateMidiObjects()
{
    // Only missing objects are made, so repeated calls are harmless to existing ones. The main
    // object comes before the wave object, which is created with a pointer to it, and it reserves
    // room for one tagPLAY_LOCATION per event.
    if (!vmiMidiIsObj(m_pMain))
        vmiMidiMakeObj(&m_pMain, 'P', m_hPostWnd, sizeof(tagPLAY_LOCATION), 1, nullptr);
    if (!vmiMidiIsObj(m_pClick))
        vmiMidiMakeObj(&m_pClick, 'P', nullptr, 0, 0, nullptr);
    if (!vmiMidiIsObj(m_pWave))
        vmiWaveMakeObj(&m_pWave, 'W', nullptr, 0, 0, m_pMain);
    // With the metronome or a silent click in use, playback is started through the click object,
    // otherwise through the main one.
    m_pStarted = (m_bMetronome || m_nSilentClick) ? m_pClick : m_pMain;
    return m_pMain && m_pClick && m_pWave;
}

void CQoPlayDoc::DeleteMidiObjects()
{
    m_arNoteOffs.clear();
    // Reverse order of creation: the wave object was made with the main one and goes before it.
    // The pointers are cleared so that CreateMidiObjects makes new ones.
    for (void** pp : {&m_pWave, &m_pClick, &m_pMain}) {
        if (*pp && vmiMidiIsObj(*pp))
            vmiMidiDelObj(*pp);
        *pp = nullptr;
    }
    m_pStarted = nullptr;
    m_arClickLengths.clear();
}

// kNone stands for a measure outside the table. A measure inside it that has no packets yet gives
// 0, the value ResetMeasureOffsets fills in.
DWORD CQoPlayDoc::GetMainFirstPacket(int nBlock) const
{
    return nBlock >= 0 && nBlock < int(m_arMainFirst.size()) ? m_arMainFirst[size_t(nBlock)] : kNone;
}

DWORD CQoPlayDoc::GetMainLastPacket(int nBlock) const
{
    return nBlock >= 0 && nBlock < int(m_arMainLast.size()) ? m_arMainLast[size_t(nBlock)] : kNone;
}

// ---------------------------------------------------------------------------
// Building

int CQoPlayDoc::BuildPlayData()
{
    // BuildPlayDataOnIdle lowers the changed flag while it waits. Raising it again keeps the test
    // below from taking the old data for current.
    if (m_bRebuildPending)
        SetScoreChanged(TRUE);
    if (!m_bIdleBuild && !IsScoreChanged() && vmiMidiIsObj(m_pMain))
        return 1;
    if (!m_bIdleBuild) {
        m_pPerformer->SetState(2);
        DeleteMidiObjects();
        m_bStepLogPending = FALSE;
        // A recorded step log belongs to the packets of the unedited score.
        if (IsModified())
            m_bStepLogRecorded = FALSE;
        if (!CreateMidiObjects()) {
            OnBuildError();
            return 3;
        }
        m_bRebuildPending = false;
        // With the flag up, GenerateNextEvent asks for the builder before it makes a packet.
        SetScoreChanged(TRUE);
    }
    int nBlock = m_nGenBlock;
    m_nLastGenResult = 0;
    while (GenerateStep() == 1) {
        if (m_nGenBlock != nBlock)
            OnBuildMeasure(nBlock = m_nGenBlock);
        if (m_nLastGenResult == kGenFinished) {
            m_bIdleBuild = m_bRebuildPending = false;
            if (!FinishBuild())
                break;
            return 3;
        }
    }
    OnBuildError();
    return 3;
}

// The transport marks go in before the ends of track, since nothing can follow those. The first
// failure stops the chain.
BOOL CQoPlayDoc::FinishBuild()
{
    return WriteTransportMark(m_pClick, 2, m_dwClickMark) && WriteTransportMark(m_pMain, 1, m_dwMainMark) &&
           WriteEndOfTrack(m_pClick, m_dwClickEnd) && WriteEndOfTrack(m_pMain, m_dwMainEnd) &&
           WriteEndOfTrack(m_pWave, m_dwWaveEnd);
}

// Half-built objects are dropped and the score is marked as changed, so the next request builds
// from the start.
void CQoPlayDoc::OnBuildError()
{
    m_bIdleBuild = m_bRebuildPending = false;
    ShowMessage("ＭＩＤＩデータ作成でエラーがありました。", MB_OK);
    DeleteMidiObjects();
    SetScoreChanged(TRUE);
}

// Does a small piece of the build per call: first a wait of two seconds, then one generator step
// each time. It returns 1 when nothing is to be done, 2 while under way, 3 when the build has
// ended, with or without success, and 0 when an edit broke it off.
int CQoPlayDoc::BuildPlayDataOnIdle()
{
    if (m_bIdleBuild) {
        // In state 2 the flag is up because this build raised it itself. From a later state on, a
        // raised flag means a new edit, and the data begun is out of date.
        if (m_pPerformer->GetState() > 2 && IsScoreChanged()) {
            m_bIdleBuild = false;
            return 0;
        }
        if (GenerateStep() != 1) {
            OnBuildError();
            return 3;
        }
        if (m_nLastGenResult == kGenFinished) {
            m_bIdleBuild = false;
            if (!FinishBuild())
                OnBuildError();
            return 3;
        }
        return 2;
    }
    if (!m_bRebuildPending) {
        if (!IsScoreChanged())
            return 1;
        m_pPerformer->SetState(1);
        m_dwPendingSince = GetTickCount();
        m_bRebuildPending = true;
        // Lowered so that an edit during the wait shows up as a raised flag.
        SetScoreChanged(FALSE);
        return 2;
    }
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
    // is 512. An edit during the wait ends it, and the next call starts a new one, so building
    // begins only after two seconds of rest.
    if (GetTickCount() - m_dwPendingSince < 2000) {
        if (!IsScoreChanged())
            return 2;
        m_bRebuildPending = false;
        return 0;
    }
    m_pPerformer->SetState(2);
    DeleteMidiObjects();
    m_bStepLogPending = FALSE;
    if (!CreateMidiObjects()) {
        OnBuildError();
        return 3;
    }
    m_bIdleBuild = true;
    m_bRebuildPending = false;
    SetScoreChanged(TRUE);
    return 2;
}

BOOL CQoPlayDoc::EnsurePlayData()
{
    BuildPlayData();
    return TRUE;
}

int CQoPlayDoc::GetBuildProgress()
{
    const int n = m_pPerformer->GetPlayedMeasureCount();
    return n > 0 ? int(static_cast<long long>(m_nGenBlock) * 100 / n) : 0;
}

// Fetches one event and hands it on; 1 means go on, 0 means failure. The end of the build also
// gives 1, so callers have to look at m_nLastGenResult to notice it.
int CQoPlayDoc::GenerateStep()
{
    ResetPacket();
    const int r = GenerateNextEvent();
    m_nLastGenResult = r;
    switch (r) {
    case kGenNeedBuilder:
        return RunBuilderStep();
    case kGenFinished:
        SetScoreChanged(FALSE);
        m_bIdleBuild = false;
        return 1;
    case kGenConsumed:
        return 1;
    case kGenPacket:
        return HandOffPacket() ? 1 : 0;
    default:
        return 0;
    }
}

// On result 2 the order matters: programs are marked before Prepare, the tables are sized from the
// performer's measure count after it, and the generator's cursors follow the sequence's tracks.
int CQoPlayDoc::RunBuilderStep()
{
    const int r = m_pPerformer->RunStep();
    if (r == 2) {
        MarkAllSustainedPrograms();
        if (!m_pPerformer->Prepare())
            return 0;
        ResetMeasureOffsets();
        ResetGenerator();
        return 1;
    }
    return r != 0 ? 1 : 0;
}

void CQoPlayDoc::ResetMeasureOffsets()
{
    const size_t n = size_t(std::max(0, m_pPerformer->GetPlayedMeasureCount()));
    for (auto* v : {&m_arMainFirst, &m_arMainLast, &m_arClickFirst, &m_arClickLast, &m_arWaveFirst, &m_arWaveLast})
        v->assign(n, 0);
}

// Starts again at the first block with one cursor per track. A first tempo of 0 means not met yet,
// and -1 for the click and wave blocks makes NoteBlockPackets take the first measure as new.
void CQoPlayDoc::ResetGenerator()
{
    m_nGenBlock = 0;
    m_nGenTrack = 0;
    m_arCursors.assign(size_t(std::max(0, m_pSequence->GetTrackCount())), 0);
    m_dwCurTime = m_dwPrevTime = m_dwLastStepMark = 0;
    m_bStepMarked = false;
    m_dwCurTempo = kDefaultTempo;
    m_dwFirstTempo = 0;
    m_bTrailing = false;
    m_arNoteOffs.clear();
    std::fill(std::begin(m_byExpression), std::end(m_byExpression), BYTE(127));
    m_nClickBlock = -1;
    m_nWaveBlock = -1;
    if (m_bClearWavesOnReset)
        ClearDrumWaves();
}

DWORD CQoPlayDoc::GetPlayedLength(int nBlock) const
{
    const bool bIn = m_pSequence->GetTrackCount() > 0 && nBlock >= 0 && nBlock < m_pSequence->GetBlockCount(0);
    return bIn ? m_pSequence->GetBlockLength(0, nBlock) : 0;
}

// Word 0 is the head, word 1 the count, and the n data words follow. The caller has to set the
// head's time first, because the long flag is only added to it; setting the head afterwards would
// wipe it out.
void CQoPlayDoc::MakeLongPacket(int n)
{
    m_arPacket.resize(size_t(n) + 2, 0);
    m_arPacket[0] |= MDP_LONG;
    m_arPacket[1] = DWORD(n);
}

// The place is copied only when the step carries enough data for it. Otherwise type 0 marks the
// location as empty, and the old numbers left in it do not count.
void CQoPlayDoc::SetLocation(const CPolvaneStep& step, BYTE byType, BYTE byFlag)
{
    const LPBYTE p = step.GetVarData();
    if (p && step.GetVarLength() >= int(sizeof m_location.nLocation)) {
        m_location.byType = byType;
        std::memcpy(m_location.nLocation, p, sizeof m_location.nLocation);
    } else {
        m_location.byType = 0;
    }
    m_location.byFlag = byFlag;
    m_location.wReserved = 0;
}

int CQoPlayDoc::GenerateNextEvent()
{
    CQoPerformer& perf = *m_pPerformer;
    const int nState = perf.GetState();
    // A block is read only once the performer is done with it. In states 5 and 6 its own block
    // must be ahead: with the performer at block 3, block 2 can be generated, but block 3 has to
    // wait.
    if (IsScoreChanged() || nState <= 4 || (nState <= 6 && perf.GetBlock() <= m_nGenBlock))
        return kGenNeedBuilder;
    const int nBlocks = m_pSequence->GetTrackCount() > 0 ? m_pSequence->GetBlockCount(0) : 0;
    if (m_nGenBlock >= nBlocks)
        return kGenFinished;

    // The earliest unread step of the block; ties go to the lower track.
    int nTrack = -1;
    CPolvaneStep* pStep = nullptr;
    if (!m_bTrailing) {
        const int nTracks = std::min(m_pSequence->GetTrackCount(), int(m_arCursors.size()));
        for (int t = 0; t < nTracks; ++t) {
            if (m_nGenBlock >= m_pSequence->GetBlockCount(t))
                continue;
            const int c = m_arCursors[size_t(t)];
            if (c >= m_pSequence->GetStepCount(t, m_nGenBlock))
                continue;
            CPolvaneStep* s = m_pSequence->GetStep(t, m_nGenBlock, c);
            if (!pStep || s->GetTick() < pStep->GetTick()) {
                pStep = s;
                nTrack = t;
            }
        }
    }
    // A note-off due at the same tick as the next step goes first, so a repeated key is released
    // before it is struck again. With no step left, the remaining ones are sent in order.
    if (!m_arNoteOffs.empty() && (!pStep || m_arNoteOffs.front().dwTick <= pStep->GetTick())) {
        WriteNoteOff();
        return kGenPacket;
    }
    if (!pStep) {
        // From here on the steps are not searched again until EndMeasure moves to the next block.
        m_bTrailing = true;
        return EndMeasure();
    }

    // Time does not run backwards: a step earlier than the current time is sent now, with a delta
    // of 0.
    const DWORD t = std::max(pStep->GetTick(), m_dwCurTime);
    const DWORD d = t - m_dwCurTime;
    m_dwPrevTime = m_dwCurTime;
    m_dwCurTime = t;
    m_nGenTrack = nTrack;
    m_arCursors[size_t(nTrack)]++;
    // A step that makes no packet gives its time back, or its ticks would be lost. At time 480,
    // with a skipped step at 600 and the next at 960, the next delta is 480 and not 360. The
    // cursor stays past the skipped step.
    auto stepBack = [&] {
        m_dwCurTime = m_dwPrevTime;
        return kGenConsumed;
    };

    const BYTE byStatus = pStep->GetStatus();
    const int nChannel = byStatus & 0x0F;
    const bool bSustained = m_bySustained[nChannel] != 0;
    if (byStatus >= 0x90 && byStatus <= 0x9F) {
        BYTE byKey = pStep->GetData1();
        BYTE byVelocity = pStep->GetData2();
        const BYTE byFlags = pStep->GetFlags();
        const bool bRest = byKey == 0 && byVelocity == 0;
        if (nChannel == 9 && m_bDrumKeyMap && m_pDrumKeyMap)
            byKey = m_pDrumKeyMap[byKey & 0x7F] & 0x7F;
        // The channel's expression is worked into the velocity: 64 with a velocity of 100 gives
        // 6400 / 127 = 50. Channels marked as sustained keep their controller instead.
        if (m_bExpressionFolding && !bSustained)
            byVelocity = BYTE(m_byExpression[nChannel] * byVelocity / 127);
        // One step mark per time: the first note of a chord stops step play.
        if (pStep->GetData2() == 0 || (byFlags & 0x20) || (m_bStepMarked && t == m_dwLastStepMark)) {
            SetPacketTime(d);
        } else {
            m_arPacket[0] = MDP_STEPSTOP | (d & MDP_DELTA);
            m_dwLastStepMark = t;
            m_bStepMarked = true;
        }
        // Status 0 keeps the packet with its time and location but makes it sound no note.
        const BYTE byOut = (byFlags & 0x40) || bRest ? 0 : MapOutStatus(byStatus);
        SetPacketMessage(Message(byOut, byKey, byVelocity));
        SetLocation(*pStep, 1, 1);
        // Passes the mapped key, so the note-off ends the key that was really struck.
        if (!QueueNoteOff(*pStep, byKey))
            return 1;
        return kGenPacket;
    }
    if (byStatus >= 0x80 && byStatus < 0xF0) {
        // Controller 11 is expression. It has to be swallowed when folded, or it would act twice,
        // once in the velocity and once as a controller.
        if (m_bExpressionFolding && !bSustained && (byStatus & 0xF0) == 0xB0 && pStep->GetData1() == 11) {
            m_byExpression[nChannel] = pStep->GetData2() & 0x7F;
            return stepBack();
        }
        SetPacketTime(d);
        SetPacketMessage(Message(MapOutStatus(byStatus), pStep->GetData1(), pStep->GetData2()));
        SetLocation(*pStep, 0, 0);
        return kGenPacket;
    }
    if (byStatus == 0xFF) {
        if (pStep->GetData1() != 0x51)
            return stepBack();
        // For tempo and measure-start steps the end tick field holds the tempo.
        m_dwCurTempo = pStep->GetEndTick();
        if (m_nGenBlock == 0 && m_dwFirstTempo == 0)
            m_dwFirstTempo = m_dwCurTempo;
        SetPacketTime(d);
        MakeLongPacket(2);
        SetLongPacketMessage(0, Message(0xFF, 0x51, pStep->GetData2()));
        SetLongPacketValue(1, m_dwCurTempo);
        SetLocation(*pStep, 0, 0);
        m_location.byType = 0;
        return kGenPacket;
    }
    switch (byStatus) {
    case 16: {
        const int p = int(pStep->GetVarDword(0)), s = int(pStep->GetVarDword(1)), m = int(pStep->GetVarDword(2));
        // Click and wave measures are made together with the main object's measure start. Each
        // begins with a sync packet, as this one does, so the three objects meet at every measure.
        if (!BuildClickMeasure(p, s, m) || !BuildWaveMeasure(p, s, m))
            return -1;
        // The builder leaves the measure's tempo in the step's value.
        if (pStep->GetEndTick() != 0)
            m_dwCurTempo = pStep->GetEndTick();
        if (m_nGenBlock == 0 && m_dwFirstTempo == 0)
            m_dwFirstTempo = m_dwCurTempo;
        m_arPacket[0] = MDP_SYNC | (d & MDP_DELTA);
        MakeLongPacket(2);
        // Status 16 is only a marker for HandOffPacket, which records the measure's first packet
        // by it and turns the message into a tempo event.
        SetLongPacketMessage(0, Message(16, pStep->GetData1(), pStep->GetData2()));
        SetLongPacketValue(1, m_dwCurTempo);
        SetLocation(*pStep, 3, 0);
        return kGenPacket;
    }
    case 17:
        SetPacketTime(d);
        SetPacketMessage(Message(17, 0, 0));
        SetLocation(*pStep, 2, 0);
        return kGenPacket;
    case 18:
        SetPacketTime(d);
        SetPacketMessage(Message(18, pStep->GetData1(), pStep->GetData2()));
        SetLocation(*pStep, 1, 1);
        return kGenPacket;
    case 19: {
        // Here the measure is the fourth number of the step's data, not the third. The step gets a
        // click measure and a bare sync packet, without a wave measure.
        const int p = int(pStep->GetVarDword(0)), s = int(pStep->GetVarDword(1)), m = int(pStep->GetVarDword(3));
        if (!BuildClickMeasure(p, s, m))
            return -1;
        m_arPacket[0] = MDP_SYNC | (d & MDP_DELTA);
        SetPacketMessage(0);
        m_location.byType = 0;
        return kGenPacket;
    }
    default:
        return stepBack();
    }
}

// Sends the front of the queue, which is the earliest since the queue is kept sorted. Flag 0x80
// turns it into a silent packet that still carries its time.
void CQoPlayDoc::WriteNoteOff()
{
    const NoteOff off = m_arNoteOffs.front();
    m_arNoteOffs.erase(m_arNoteOffs.begin());
    const DWORD t = std::max(off.dwTick, m_dwCurTime);
    SetPacketTime(t - m_dwCurTime);
    m_dwPrevTime = m_dwCurTime;
    m_dwCurTime = t;
    const BYTE byStatus = (off.byFlags & 0x80) ? 0 : off.byStatus;
    SetPacketMessage(Message(byStatus, off.byKey, 0));
    if (off.bLocation) {
        m_location.byType = 1;
        std::memcpy(m_location.nLocation, off.nLocation, sizeof off.nLocation);
    } else {
        m_location.byType = 0;
    }
    m_location.byFlag = 0;
}

BOOL CQoPlayDoc::QueueNoteOff(const CPolvaneStep& note, BYTE byKey)
{
    NoteOff off{};
    const bool bRest = note.GetData1() == 0 && note.GetData2() == 0;
    off.byStatus = bRest ? 0 : MapOutStatus(BYTE(0x80 | (note.GetStatus() & 0x0F)));
    off.byKey = bRest ? 0 : byKey;
    const DWORD dwEnd = note.GetEndTick();
    // An end before the start becomes one tick after it: a note at 480 with an end of 0 is
    // released at 481.
    off.dwTick = dwEnd < note.GetTick() ? note.GetTick() + 1 : dwEnd;
    off.byFlags = note.GetFlags();
    const LPBYTE p = note.GetVarData();
    off.bLocation = p && note.GetVarLength() >= int(sizeof off.nLocation);
    if (off.bLocation)
        std::memcpy(off.nLocation, p, sizeof off.nLocation);
    // The upper bound keeps notes that end together in the order they were started.
    const auto at = std::upper_bound(m_arNoteOffs.begin(), m_arNoteOffs.end(), off.dwTick,
                                     [](DWORD t, const NoteOff& o) { return t < o.dwTick; });
    // The position is kept as an index because reserving may move the array and make the iterator
    // invalid.
    const size_t nAt = size_t(at - m_arNoteOffs.begin());
    try {
        qo::ReserveOrThrow(m_arNoteOffs, m_arNoteOffs.size() + 1);
    } catch (const CMemoryException&) {
        ShowMessage("メモリが足りません。", MB_SYSTEMMODAL);
        return FALSE;
    }
    m_arNoteOffs.insert(m_arNoteOffs.begin() + ptrdiff_t(nAt), off);
    return TRUE;
}

// Called until the block is filled: remaining note-offs first, then one silent packet up to the
// block's length, then the move to the next block. With the last event at 1440 and a length of
// 1920, the filler is 480 ticks.
int CQoPlayDoc::EndMeasure()
{
    if (!m_arNoteOffs.empty()) {
        WriteNoteOff();
        return kGenPacket;
    }
    const DWORD dwLength = GetPlayedLength(m_nGenBlock);
    if (m_dwCurTime >= dwLength) {
        // Steps count their ticks from the start of their block, so the time starts again at 0.
        m_dwCurTime = m_dwPrevTime = m_dwLastStepMark = 0;
        m_bStepMarked = false;
        std::fill(m_arCursors.begin(), m_arCursors.end(), 0);
        m_bTrailing = false;
        ++m_nGenBlock;
        // Hands control to the performer between blocks, so it can work on while the next one is
        // generated.
        return m_nGenBlock >= m_pSequence->GetBlockCount(0) ? kGenFinished : kGenNeedBuilder;
    }
    SetPacketTime(dwLength - m_dwCurTime);
    SetPacketMessage(Message(0, 0, 0));
    m_location.byType = 0;
    m_dwPrevTime = m_dwCurTime;
    m_dwCurTime = dwLength;
    return kGenPacket;
}

BOOL CQoPlayDoc::HandOffPacket()
{
    const int nBlock = m_nGenBlock;
    bool bMeasureStart = false;
    if ((m_arPacket[0] & MDP_LONG) && m_arPacket.size() > 2 && EventStatus(m_arPacket[2]) == 16) {
        // Word 2 is the first data word of a long packet. Its top byte is kept, and the marker 16
        // becomes a tempo event; the tempo itself already stands in word 3.
        m_arPacket[2] = 0xFF | 0x51u << 8 | (m_arPacket[2] & 0xFF000000);
        bMeasureStart = true;
    }
    DWORD dwFirst = 0, dwLast = 0;
    if (vmiMidiSetPlayData(m_pMain, Packet(), &dwFirst, &dwLast, &m_location, 1) == -1)
        return FALSE;
    if (m_bWaveTones && !(m_arPacket[0] & MDP_LONG)) {
        const DWORD ev = m_arPacket[1];
        const BYTE byKind = EventStatus(ev) & 0xF0;
        if ((byKind == 0x80 || byKind == 0x90) && (EventStatus(ev) & 0x0F) == m_nRhythmChannel &&
            m_hDrumWaves[EventData1(ev) & 0x7F])
            vmiMidiSetEventPara(int(VMI_PARA_PORT), m_pMain, DWORD(-2), dwFirst);
    }
    if (m_bWaveTones) {
        // The wave object gets the same head and so the same timing, but no event: a long packet
        // is cut down to a count of 0. This overwrites the packet, so the main object must have
        // taken it before.
        m_arPacket[1] = (m_arPacket[0] & MDP_LONG) ? 0 : DWORD(PortByte());
        if (m_arPacket[0] & MDP_LONG)
            m_arPacket.resize(2);
        DWORD w1 = 0, w2 = 0;
        if (vmiMidiSetPlayData(m_pWave, Packet(), &w1, &w2, nullptr, 1) == -1)
            return FALSE;
        if (nBlock < int(m_arWaveLast.size()))
            m_arWaveLast[size_t(nBlock)] = w2;
    }
    if (nBlock < int(m_arMainLast.size())) {
        if (bMeasureStart)
            m_arMainFirst[size_t(nBlock)] = dwFirst;
        // Rewritten with every packet, so the block's last one remains.
        m_arMainLast[size_t(nBlock)] = dwLast;
    }
    return TRUE;
}

void CQoPlayDoc::NoteBlockPackets(std::vector<DWORD>& arFirst, std::vector<DWORD>& arLast, int& nBlockNoted,
                                  DWORD dwFirst, DWORD dwLast)
{
    // A block may get two click measures (a measure start and a measure
    // mark): the first packet is the first one's.
    if (size_t(m_nGenBlock) < arFirst.size()) {
        if (nBlockNoted != m_nGenBlock)
            arFirst[size_t(m_nGenBlock)] = dwFirst;
        arLast[size_t(m_nGenBlock)] = dwLast;
    }
    nBlockNoted = m_nGenBlock;
}

BOOL CQoPlayDoc::BuildClickMeasure(int nPage, int nSystem, int nMeasure)
{
    const DWORD r = m_pSequence->GetResolution();
    BYTE meter[2] = {4, 4};
    GetMeasureMeter(nPage, nSystem, 0, nMeasure, meter);
    // A lower number of 129 is taken as 2, while 0 and the others from 128 up become 4.
    if (meter[1] == 0 || meter[1] >= 128)
        meter[1] = meter[1] == 129 ? 2 : 4;
    if (meter[1] == 2 && meter[0] == 0)
        meter[0] = 2;
    // At least 1, since a beat of 0 would keep the loop below from advancing. With a resolution of
    // 480, 6/8 gives beats of 240 and a length of 1440.
    const DWORD b = std::max<DWORD>(1, r * 4 / meter[1]);
    const DWORD L = m_bClickUsesMeasureLength ? GetPlayedLength(m_nGenBlock) : b * meter[0];
    try {
        qo::AppendOrThrow(m_arClickLengths, L);
    } catch (const CMemoryException&) {
        ShowMessage("メモリが足りません。", MB_SYSTEMMODAL);
        return FALSE;
    }
    BYTE byFirst = 67, byOther = 68;
    if (m_nClickSound == 2)
        byFirst = 22, byOther = 21;
    else if (m_nClickSound == 1)
        byFirst = 34, byOther = 33;
    const BYTE byOn = BYTE(0x90 | m_nRhythmChannel), byOff = BYTE(0x80 | m_nRhythmChannel);
    DWORD dwFirst = 0, dwLast = 0;
    // Writes one packet and notes its number as the last; the sync packet's number is also kept as
    // the measure's first. The head carries the ticks before the event.
    auto put = [&](DWORD head, BYTE byStatus, BYTE byKey, BYTE byVelocity) {
        DWORD pk[2] = {head, Message(byStatus, byKey, byVelocity)};
        DWORD f = 0;
        if (vmiMidiSetPlayData(m_pClick, reinterpret_cast<tagMIDI_DATAPACK*>(pk), &f, &dwLast, nullptr, 1) == -1)
            return false;
        if (head & MDP_SYNC)
            dwFirst = f;
        return true;
    };
    // The first click sounds on the sync itself. If the played measure is shorter than a beat, its
    // release moves up to the measure's end.
    bool ok = put(MDP_SYNC, byOn, byFirst, 127) &&
              put((m_bClickUsesMeasureLength && L <= b) ? L : b, byOff, byFirst, 0);
    // Each later beat starts where the one before was released, and the last is cut so that the
    // deltas add up to L: with a beat of 480 and L = 1200 the releases come after 480, 480 and
    // 240.
    for (DWORD v = b; ok && v < L; v += b)
        ok = put(0, byOn, byOther, 100) && put(std::min(b, L - v), byOff, byOther, 0);
    if (!ok)
        return FALSE;
    NoteBlockPackets(m_arClickFirst, m_arClickLast, m_nClickBlock, dwFirst, dwLast);
    return TRUE;
}

BOOL CQoPlayDoc::BuildWaveMeasure(int nPage, int nSystem, int nMeasure)
{
    // With wave tones on, HandOffPacket fills the wave object instead.
    if (m_bWaveTrackOff || m_bWaveTones)
        return TRUE;
    // Written even for a measure without waves, so that the object still has its sync point.
    DWORD pk[2] = {MDP_SYNC, 0};
    DWORD dwFirst = 0, dwLast = 0;
    if (vmiMidiSetPlayData(m_pWave, reinterpret_cast<tagMIDI_DATAPACK*>(pk), &dwFirst, &dwLast, nullptr, 1) == -1)
        return FALSE;
    // The wave items of every part's measure, by the middle of their icons.
    struct Item {
        int x;
        HWAVE hWave;
    };
    std::vector<Item> items;
    for (int t = 0; t < GetPartCount(nPage, nSystem); ++t) {
        const CQuelmoMeasure* pMeasure = GetMeasure(nPage, nSystem, t, nMeasure);
        if (!pMeasure)
            continue;
        for (int i = 0; i < pMeasure->m_arWaves.GetSize(); ++i) {
            const CQuelmoWave& w = *pMeasure->m_arWaves[i];
            if (!w.m_hData)
                continue;
            const int x = std::max(0, int(w.m_rcIcon.left + (w.m_rcIcon.right - w.m_rcIcon.left) / 2));
            items.push_back({x, plat::MakeHandle<HWAVE>(plat::HandleId(w.m_hData))});
        }
    }
    // The deltas below are unsigned differences between neighbours, so the items must run from
    // left to right.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.x < b.x; });
    const long long nWidth = GetMeasureWidth(nPage, nSystem, 0, nMeasure);
    const long long nLength = GetPlayedLength(m_nGenBlock);
    DWORD dwPrev = 0;
    for (const Item& it : items) {
        // The icon's place is scaled to the played length: x 150 in a width of 300 with 1920 ticks
        // gives 960. Icons beyond the width are held at the measure's end.
        const DWORD dwTick = nWidth > 0 ? DWORD(std::min<long long>(it.x, nWidth) * nLength / nWidth) : 0;
        const WORD wKey = vmiWaveSetWaveTone(it.hWave);
        DWORD on[2] = {dwTick - dwPrev, Message(0x90, BYTE(wKey & 0x7F), 127)};
        if (vmiMidiSetPlayData(m_pWave, reinterpret_cast<tagMIDI_DATAPACK*>(on), nullptr, &dwLast, nullptr, 1) == -1)
            return FALSE;
        dwPrev = dwTick;
    }
    NoteBlockPackets(m_arWaveFirst, m_arWaveLast, m_nWaveBlock, dwFirst, dwLast);
    return TRUE;
}

// Meta event 0x2F closes the object's data. The main object was made with room for locations, so
// it is given an empty one.
BOOL CQoPlayDoc::WriteEndOfTrack(void* pObj, DWORD& dwPacket)
{
    DWORD pk[2] = {0, Message(0xFF, 0x2F, 0)};
    tagPLAY_LOCATION none{};
    DWORD dwFirst = 0;
    const int r = vmiMidiSetPlayData(pObj, reinterpret_cast<tagMIDI_DATAPACK*>(pk), &dwFirst, &dwPacket,
                                     pObj == m_pMain ? &none : nullptr, 2);
    return IsPlaySuccess(r);
}

BOOL CQoPlayDoc::WriteTransportMark(void* pObj, BYTE byValue, DWORD& dwPacket)
{
    DWORD pk[2] = {0, Message(0xFF, 0x70, byValue)};
    tagPLAY_LOCATION none{};
    DWORD dwFirst = 0;
    return vmiMidiSetPlayData(pObj, reinterpret_cast<tagMIDI_DATAPACK*>(pk), &dwFirst, &dwPacket,
                              pObj == m_pMain ? &none : nullptr, 1) != -1;
}

// ---------------------------------------------------------------------------
// The step log: 8 bytes per step-marked packet of the main object.

BOOL CQoPlayDoc::HasStepLog()
{
    if (m_bRebuildPending || IsScoreChanged())
        return FALSE;
    return m_bStepLogPresent;
}

void CQoPlayDoc::ClearStepLog()
{
    if (vmiMidiIsObj(m_pMain)) {
        vmiMidiRew(m_pMain);
        UINT uKind = 0;
        tagMIDI_DATAPACK* p = nullptr;
        DWORD n = 0;
        while (_vmiMidiGetEditData(m_pMain, &uKind, &p, nullptr, nullptr, &n, 1) != 0) {
            DWORD dwDelta = 0;
            _vmiMidiGetPacketData(m_pMain, p, nullptr, &dwDelta, nullptr, nullptr, nullptr, nullptr, nullptr);
            // Resets each packet to its own delta and a velocity of 255, the value ApplyStepLog
            // also starts from.
            tagPRIVATE_VARIETY1 v{dwDelta, 255, {}};
            _vmiMidiSetVarietyData(m_pMain, VMI_VARIETY_STEP, p, &v);
        }
        vmiMidiRew(m_pMain);
    }
    m_bStepLogPresent = m_bStepLogPending = m_bStepLogRecorded = FALSE;
}

void CQoPlayDoc::SaveStepLog()
{
    CQuelmoHeader* pHeader = GetHeader();
    if (!pHeader || !vmiMidiIsObj(m_pMain))
        return;
    int nAt = pHeader->m_arAppData.GetSize();
    for (int i = 0; i < pHeader->m_arAppData.GetSize(); ++i)
        if (std::strncmp(pHeader->m_arAppData[i]->m_szName, kStepLogName, 32) == 0) {
            pHeader->DeleteAppData(i);
            // The new log takes the old one's place in the list; without an old one it goes to the
            // end.
            nAt = i;
            break;
        }
    std::vector<tagPRIVATE_VARIETY1> log;
    _vmiMidiObjFix(m_pMain, TRUE, nullptr);
    vmiMidiRew(m_pMain);
    UINT uKind = 0;
    tagMIDI_DATAPACK* p = nullptr;
    DWORD n = 0, dwSum = 0;
    while (_vmiMidiGetEditData(m_pMain, &uKind, &p, nullptr, nullptr, &n, 1) != 0) {
        DWORD dwStatus = 0, dwDelta = 0;
        _vmiMidiGetPacketData(m_pMain, p, &dwStatus, &dwDelta, nullptr, nullptr, nullptr, nullptr, nullptr);
        tagPRIVATE_VARIETY1 v{};
        _vmiMidiGetVarietyData(m_pMain, VMI_VARIETY_STEP, p, &v, sizeof v);
        // Only step stops are logged, so ticks of the packets between are added to the following
        // stop: recorded deltas of 0 at a stop, 240 at a plain packet and 240 at the next stop
        // become entries of 0 and 480. Bits outside the delta are kept.
        if (dwStatus & MDP_STEPSTOP) {
            v.dwRecHead = (v.dwRecHead & ~MDP_DELTA) | ((v.dwRecHead + dwSum) & MDP_DELTA);
            log.push_back(v);
            dwSum = 0;
        } else {
            dwSum += v.dwRecHead & MDP_DELTA;
        }
    }
    vmiMidiRew(m_pMain);
    _vmiMidiObjFix(m_pMain, FALSE, nullptr);
    CQuelmoAppData* pData = pHeader->InsertAppData(nAt, kStepLogName);
    if (pData && pData->SetDataSize(int(log.size() * sizeof(tagPRIVATE_VARIETY1))) && !log.empty())
        pData->WriteData(log.data(), DWORD(log.size() * sizeof(tagPRIVATE_VARIETY1)), 0);
    m_bStepLogPending = FALSE;
}

// Spreads the saved entries over the packets again, the reverse of SaveStepLog: an entry's ticks
// are shared between its step stop and the plain packets before it.
void CQoPlayDoc::ApplyStepLog()
{
    CQuelmoHeader* pHeader = GetHeader();
    if (!pHeader || !vmiMidiIsObj(m_pMain))
        return;
    const CQuelmoAppData* pData = nullptr;
    for (int i = 0; i < pHeader->m_arAppData.GetSize() && !pData; ++i)
        if (std::strncmp(pHeader->m_arAppData[i]->m_szName, kStepLogName, 32) == 0)
            pData = pHeader->m_arAppData[i];
    if (!pData || !pData->m_pData || pData->m_nDataSize < 0)
        return;
    const size_t nEntries = size_t(pData->m_nDataSize) / sizeof(tagPRIVATE_VARIETY1);
    auto entry = [&](size_t i) {
        tagPRIVATE_VARIETY1 v{};
        // Copied out byte by byte, so the stored data needs no particular alignment.
        std::memcpy(&v, pData->m_pData + i * sizeof v, sizeof v);
        return v;
    };
    _vmiMidiObjFix(m_pMain, TRUE, nullptr);
    vmiMidiRew(m_pMain);
    UINT uKind = 0;
    tagMIDI_DATAPACK* p = nullptr;
    DWORD n = 0, dwSum = 0;
    size_t nNext = 0;
    BYTE byLastVelocity = 255;
    while (_vmiMidiGetEditData(m_pMain, &uKind, &p, nullptr, nullptr, &n, 1) != 0) {
        DWORD dwStatus = 0, dwDelta = 0;
        BYTE byStatus = 0, byData2 = 0;
        _vmiMidiGetPacketData(m_pMain, p, &dwStatus, &dwDelta, nullptr, &byStatus, nullptr, &byData2, nullptr);
        // The ticks available up to the next step stop. Once the entries run out, the largest
        // delta serves as the limit.
        const DWORD dwEntryTicks = nNext < nEntries ? entry(nNext).dwRecHead & MDP_DELTA : MDP_DELTA;
        tagPRIVATE_VARIETY1 v{};
        if ((dwStatus & MDP_STEPSTOP) && nNext < nEntries) {
            const tagPRIVATE_VARIETY1 e = entry(nNext++);
            // The stop gets what the packets before it left over: of an entry of 480 after a plain
            // packet of 240, 240 remain.
            v.dwRecHead = (e.dwRecHead & ~MDP_DELTA) | (dwEntryTicks > dwSum ? dwEntryTicks - dwSum : 0);
            v.bRecVelocity = byLastVelocity = e.bRecVelocity;
            dwSum = 0;
        } else {
            DWORD dwOut = dwDelta;
            // Plain packets may not use more than the entry holds: with an entry of 300 and two
            // packets of 200, the second is cut to 100 and the stop gets 0.
            if (dwSum + dwDelta >= dwEntryTicks)
                dwOut = dwEntryTicks > dwSum ? dwEntryTicks - dwSum : 0;
            dwSum += dwOut;
            v.dwRecHead = dwStatus | dwOut;
            // Further notes of a chord take the velocity of the step stop before them; packets
            // that are not note-ons keep their own second data byte.
            v.bRecVelocity = (byStatus & 0xF0) == 0x90 ? byLastVelocity : byData2;
        }
        _vmiMidiSetVarietyData(m_pMain, VMI_VARIETY_STEP, p, &v);
    }
    vmiMidiRew(m_pMain);
    _vmiMidiObjFix(m_pMain, FALSE, nullptr);
    m_bStepLogRecorded = TRUE;
}
