// The score document with playback: it builds the play data from the score
// (the performance builder writes the playback sequence; the generator here
// turns it, measure by measure, into packets of three MIDI manager objects),
// builds the play tables in performance order and drives the transport. It
// also talks to the MIDI ports directly: device connection, per-part channel
// set-up, controller resets, GM System On, the device initialisation and the
// note preview.
//
// Packets of the main object carry a tagPLAY_LOCATION each; the play view
// reads them back through the manager's reading functions. The click object
// holds one click measure per block, the wave object (a child of the main
// object) the score's wave items.
//
// Everything here belongs to the user-interface thread. The manager plays the
// objects from its clock; this document fills only stopped objects.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midimgr/vmi.h"
#include "plat/types.h"
#include "score/containers/containers.h"
#include "score/quelmo_doc.h"

class CPolvane;
class CPolvaneStep;
class CQoPerformer;

// The caller block of every packet of the main object.
struct tagPLAY_LOCATION {
    // 0 none; 1 a note or measure position; 2 the next system's rectangle;
    // 3 a measure start.
    BYTE byType;
    // Type 1: 1 note-on or measure location, 0 note-off.
    BYTE byFlag;
    WORD wReserved;
    // Type 1: page, system, part, measure, symbol (-1 the whole measure);
    // type 2: page, left, top, right, bottom; type 3: page, system,
    // measure, x, y.
    int32_t nLocation[5];
};
static_assert(sizeof(tagPLAY_LOCATION) == 24);

class CQoPlayDoc : public CQuelmoDoc {
public:
    // Play flags.
    static constexpr WORD kPlayRange = 0x0001;
    static constexpr WORD kPlayStep = 0x0002;
    static constexpr WORD kPlayStepLog = 0x0004;
    static constexpr WORD kRecordStepLog = 0x0008;

    // Generator results.
    enum { kGenNeedBuilder = 0, kGenFinished = 2, kGenPacket = 3, kGenConsumed = 4 };

    CQoPlayDoc();
    ~CQoPlayDoc() override;

    BOOL OnNewDocument() override;
    void Serialize(CArchive& ar) override;
    void DeleteContents() override;

    CQoPerformer* GetPerformer() const { return m_pPerformer.get(); }
    CPolvane* GetSequence() const { return m_pSequence.get(); }
    void* GetMainObject() const { return m_pMain; }
    void* GetClickObject() const { return m_pClick; }
    void* GetWaveObject() const { return m_pWave; }
    void* GetStartedObject() const { return m_pStarted; }
    // The window that gets the main object's notices (the play view).
    void SetPostWindow(HWND hWnd) { m_hPostWnd = hWnd; }

    // ---- Transport and note preview ----
    virtual BOOL StartPlay(int nVelocityOffset, int nKeyOffset);
    virtual void StopPlay();
    virtual void RewindPlay(BOOL bResetControllers);
    virtual void PreviewNote(int nPage, int nSystem, int nPart, int nMeasure, int nSymbol, int nKind);
    virtual void PreviewNoteOn(int nKey, int nChannel, int nVelocity, DWORD dwDurationMs);
    virtual void PreviewNoteOff();
    virtual void ResumePlay();

    // ---- Play switches ----
    virtual BOOL IsNotePreviewOn() { return m_bNotePreview; }
    virtual void SetNotePreview(BOOL bOn) { m_bNotePreview = bOn; }
    virtual WORD GetPlayFlags() { return m_wPlayFlags; }
    virtual BOOL IsMetronomeOn() { return m_bMetronome; }
    virtual BOOL IsClickContinued() { return m_bClickContinued; }
    virtual void SetClickContinued(BOOL bOn) { m_bClickContinued = bOn; }
    virtual void SetCountInMeasures(int n) { m_nCountIn = n < 0 ? 0 : n; }
    virtual int GetCountInMeasures() { return m_nCountIn; }
    virtual DWORD GetFirstTempo() { return m_dwFirstTempo ? m_dwFirstTempo : kDefaultTempo; }
    virtual int GetClickSound() { return m_nClickSound; }
    virtual void SetClickSound(int nSound) { m_nClickSound = nSound; }
    virtual BOOL HasCountIn() { return m_bMetronome && m_nCountIn > 0; }
    virtual int IsSilentClickOn() { return m_nSilentClick; }
    virtual void SetSilentClick(int nMode);
    virtual BOOL IsPlayWhileBuilding() { return m_bPlayWhileBuilding; }
    virtual void SetPlayWhileBuilding(BOOL bOn) { m_bPlayWhileBuilding = bOn; }
    virtual int GetOutDevice() { return m_nOutPort; }

    // ---- Devices and immediate MIDI ----
    // Messages go out at once through the main object (so that stop and
    // rewind silence them); nothing is sent without a connected output port.
    virtual BOOL ConnectOutDevice(int nPort, BOOL bShowErrors);
    virtual BOOL ReconnectOutDevice(BOOL bShowErrors);
    virtual BOOL DisconnectOutDevice();
    virtual BOOL DisconnectOutDeviceIf(int nPort, BOOL bShowErrors);
    virtual BOOL ConnectFirstOutDevice();
    virtual int GetInDevice() { return m_nInPort; }
    virtual BOOL ConnectInDevice(int nPort, BOOL bShowErrors);
    virtual BOOL ReconnectInDevice(BOOL bShowErrors);
    virtual BOOL DisconnectInDeviceIf(int nPort, BOOL bShowErrors);
    virtual BOOL DisconnectInDevice();
    // Opens every input port not open yet; the number of input ports.
    virtual int ConnectAllInDevices();
    virtual void SetRelativeTempo(int nValue);
    virtual void SendPartVolume(int nPart, int nValue, DWORD dwDelayMs);
    virtual void SendPartExpression(int nPart, int nValue, DWORD dwDelayMs);
    virtual void SendPartCoarseTune(int nPart, int nValue, DWORD dwDelayMs);
    virtual void SendPartProgram(int nPart, int nProgram, DWORD dwDelayMs);
    // The part's output channel (its flag set for sustained programs); -1
    // for a part that does not exist.
    virtual int MarkSustainedProgram(int nPart, int nProgram);
    virtual void SendAllNotesOff(DWORD dwDelayMs, int nChannel);
    virtual void SendResetControllers(DWORD dwDelayMs, int nChannel);
    virtual void SendAllPartPrograms();
    virtual void MarkAllSustainedPrograms();
    virtual void SendGMSystemOn(DWORD dwDelayMs);
    virtual void SendDeviceInit(BOOL bWait);
    // Arms note preview again and ends a preview note whose time is up (the
    // play view's timer).
    virtual void CheckPreviewNoteOff();

    // ---- Rhythm channel, waves and play flags ----
    virtual void SetExpressionFolding(BOOL bOn) { m_bExpressionFolding = bOn; }
    virtual BOOL IsExpressionFolding() { return m_bExpressionFolding; }
    virtual void SetRhythmChannel(int nChannel) { m_nRhythmChannel = nChannel & 0x0F; }
    virtual int GetRhythmChannel() { return m_nRhythmChannel; }
    virtual void EnableDrumKeyMap(BOOL bOn) { m_bDrumKeyMap = bOn; }
    // 128 bytes, kept by pointer (not copied).
    virtual void SetDrumKeyMap(const BYTE* pTable) { m_pDrumKeyMap = pTable; }
    virtual void SetWaveTones(BOOL bOn) { m_bWaveTones = bOn; }
    virtual BOOL IsWaveTonesOn() { return m_bWaveTones; }
    virtual void SetDrumWave(int nKey, HWAVE hWave);
    virtual void ClearDrumWaves();
    virtual void PlayWaveOneShot(HWAVE hWave, WORD wLevel, DWORD dwDurationMs);
    virtual void StopWaveOneShot();
    virtual BOOL IsWaveTrackOff() { return m_bWaveTrackOff; }
    virtual void SetWaveTrackOff(BOOL bOff) { m_bWaveTrackOff = bOff; }
    virtual void SetClearWavesOnReset(BOOL bOn) { m_bClearWavesOnReset = bOn; }
    virtual BOOL HasStepLog();
    virtual void SetPlayFlags(UINT uFlags);
    virtual void SetCallbackDelay(UINT uMs);
    virtual UINT GetCallbackDelay() { return m_uCallbackDelay; }
    virtual void SetClickUsesMeasureLength(BOOL bOn);
    virtual void SetMetronome(BOOL bOn);
    // 0 outside the blocks.
    virtual DWORD GetClickMeasureLength(int nBlock);
    // Measures are 0-based places in score order; nLast -1 plays to the end.
    virtual void SetPlayRange(int nFirst, int nLast);
    virtual void GetPlayRange(int& nFirst, int& nLast) { nFirst = m_nRangeFirst, nLast = m_nRangeLast; }
    virtual BOOL SetStartMeasure(int nMeasure);
    virtual int GetStartMeasure() { return m_nStartMeasure; }

    // ---- Building the play data ----
    // 1 the data is current, 3 built (or failed, after its message).
    virtual int BuildPlayData();
    // 0 cancelled, 1 nothing to do, 2 busy, 3 finished.
    virtual int BuildPlayDataOnIdle();
    virtual void ClearStepLog();
    virtual BOOL EnsurePlayData();
    virtual int GetBuildProgress();
    virtual void OnBuildMeasure(int /*nBlock*/) {}
    virtual BOOL BuildPlayTable();
    virtual int GenerateNextEvent();
    virtual void ResetGenerator();
    virtual BOOL QueueNoteOff(const CPolvaneStep& note, BYTE byKey);
    virtual int EndMeasure();
    virtual BOOL BuildClickMeasure(int nPage, int nSystem, int nMeasure);
    virtual BOOL BuildWaveMeasure(int nPage, int nSystem, int nMeasure);
    virtual void ResetMeasureOffsets();
    virtual void ClearPlayTables();
    // The step log: 8 bytes per step-marked packet of the main object (its
    // recorded head and velocity) in the score's "PLAY_STEPLOG" block.
    virtual void ApplyStepLog();
    virtual void SaveStepLog();
    virtual int GetLastClickMeasure(int nFirst, int nLast);
    virtual int GetScoreErrorCount();
    virtual BOOL GetScoreError(int nIndex, int& nPage, int& nSystem, int& nPart, int& nMeasure, const char*& pszText);
    virtual void ClearScoreErrors();

    // 0 while a rebuild waits or nothing is started; else 0x8000 ended,
    // 0x4000 caught up, 1 playing, 3 paused, 2 stopped.
    virtual UINT GetPlayStatus();
    // Output devices by technology: MIDI ports, square-wave and FM
    // synthesizers, others, the mapper. Each list holds the 52-byte
    // capability records; the parallel arrays the port numbers.
    static void GroupOutDevices(CArrayTulv& ports, std::vector<int>& portNumbers, CArrayTulv& fm,
                                std::vector<int>& fmNumbers, CArrayTulv& others, std::vector<int>& otherNumbers,
                                CArrayTulv& mappers, std::vector<int>& mapperNumbers);

    // The channel a part plays on: its channel with 9 and the rhythm channel
    // swapped.
    int GetPartOutChannel(int nPart);
    // Accompaniment track 0..4: channels 9, 12, 13, 14, 15, swapped.
    int GetAccompanimentChannel(int nTrack);
    // A channel message's status with the channel swapped; others as they are.
    BYTE MapOutStatus(BYTE byStatus) const;
    int SwapChannel(int nChannel) const;
    // The maker's byte of the device-initialisation message.
    void SetDeviceInitMaker(BYTE byMaker) { m_byInitMaker = byMaker & 0x7F; }
    // Blocks of the play data (measures played).
    int GetBlockCount() const { return int(m_arMainFirst.size()); }
    // The main object's first and last packet of a block (-1 none).
    DWORD GetMainFirstPacket(int nBlock) const;
    DWORD GetMainLastPacket(int nBlock) const;

protected:
    static constexpr DWORD kDefaultTempo = 500000;

    BOOL CreateMidiObjects();
    void DeleteMidiObjects();
    int GenerateStep();
    int RunBuilderStep();
    BOOL HandOffPacket();
    void OnBuildError();
    BOOL FinishBuild();
    BOOL WriteEndOfTrack(void* pObj, DWORD& dwPacket);
    BOOL WriteTransportMark(void* pObj, BYTE byValue, DWORD& dwPacket);
    void ApplyPlayMode();
    // Polls the tick count until the time has passed (holds this thread).
    static void BusyWait(DWORD dwMs);
    // A short message through the main object to the output port.
    void SendShort(BYTE byStatus, BYTE byData1, BYTE byData2);
    void SendControl(int nChannel, BYTE byController, BYTE byValue, DWORD dwDelayMs);
    BYTE PortByte() const { return BYTE(m_nOutPort); }
    BOOL PartExists(int nPart);
    // The played length of a block (track 0's); 0 outside the sequence.
    DWORD GetPlayedLength(int nBlock) const;
    // The block of a 0-based measure in playing order; -1 when no range
    // holds it. pRange: the range found.
    int BlockOfMeasure(int nMeasure, int* pRange = nullptr);
    BOOL AddSection(int nFirstBlock, int nLastBlock, BOOL bClick);
    // The places (0-based, score order) of a measure range's first and last
    // measure; FALSE for a range that cannot be placed.
    BOOL GetRangeMeasures(int nRange, int& nFirst, int& nLast);
    // Records an object's first and last packet of the block being built.
    void NoteBlockPackets(std::vector<DWORD>& arFirst, std::vector<DWORD>& arLast, int& nBlockNoted, DWORD dwFirst,
                          DWORD dwLast);
    BOOL AddEndSections();
    void ShowMessage(const char* pszUtf8, UINT nType);

    // Packet buffer.
    void ResetPacket() { m_arPacket.assign(2, 0); }
    void SetPacketTime(DWORD dwTime) { m_arPacket[0] = (m_arPacket[0] & 0x80000000) | (dwTime & 0x7FFFFFFF); }
    void SetPacketMessage(DWORD dwMessage) { m_arPacket[1] = dwMessage; }
    void MakeLongPacket(int n);
    void SetLongPacketMessage(int i, DWORD dwMessage) { m_arPacket[size_t(i) + 2] = dwMessage; }
    void SetLongPacketValue(int i, DWORD dwValue) { m_arPacket[size_t(i) + 2] = dwValue; }
    tagMIDI_DATAPACK* Packet() { return reinterpret_cast<tagMIDI_DATAPACK*>(m_arPacket.data()); }
    DWORD Message(BYTE byStatus, BYTE byData1, BYTE byData2) const
    {
        return DWORD(byStatus) | DWORD(byData1) << 8 | DWORD(byData2) << 16 | DWORD(PortByte()) << 24;
    }
    // The location block from a step's variable data (type 0 without).
    void SetLocation(const CPolvaneStep& step, BYTE byType, BYTE byFlag);

    // A queued note-off: a copy of what its note-on left to end.
    struct NoteOff {
        DWORD dwTick;
        BYTE byStatus, byKey, byFlags;
        bool bLocation;
        int32_t nLocation[5];
    };
    // The earliest queued note-off into the packet buffer, at its time (or
    // now, when that has passed).
    void WriteNoteOff();

    std::unique_ptr<CPolvane> m_pSequence;
    std::unique_ptr<CQoPerformer> m_pPerformer;
    void* m_pMain = nullptr;
    void* m_pClick = nullptr;
    void* m_pWave = nullptr;
    void* m_pStarted = nullptr;

    WORD m_wPlayFlags = 0;
    BOOL m_bMetronome = FALSE;
    BOOL m_bClickContinued = FALSE;
    int m_nCountIn = 0;
    int m_nClickSound = 0;
    int m_nSilentClick = 0;
    BOOL m_bClickUsesMeasureLength = TRUE;
    BOOL m_bNotePreview = TRUE;
    BOOL m_bPlayWhileBuilding = FALSE;
    int m_nRangeFirst = 0;
    int m_nRangeLast = 0;
    int m_nStartMeasure = 0;
    int m_nRelativeTempo = 60;
    UINT m_uCallbackDelay = 0;
    HWND m_hPostWnd = nullptr;

    int m_nOutPort = -1;
    int m_nInPort = -1;
    int m_nLastOutPort = -1;
    int m_nLastInPort = -1;
    std::vector<int> m_arOpenedInPorts;

    int m_nRhythmChannel = 9;
    BOOL m_bDrumKeyMap = FALSE;
    const BYTE* m_pDrumKeyMap = nullptr;
    BOOL m_bExpressionFolding = TRUE;
    BYTE m_bySustained[16] = {};
    BYTE m_byExpression[16] = {};
    BYTE m_byInitMaker = 0x7D;

    BOOL m_bWaveTones = FALSE;
    HWAVE m_hDrumWaves[128] = {};
    BOOL m_bWaveTrackOff = FALSE;
    BOOL m_bClearWavesOnReset = TRUE;

    // Per block: packet numbers in the three objects, click lengths.
    std::vector<DWORD> m_arMainFirst, m_arMainLast, m_arClickFirst, m_arClickLast, m_arWaveFirst, m_arWaveLast;
    std::vector<DWORD> m_arClickLengths;
    DWORD m_dwMainEnd = 0, m_dwClickEnd = 0, m_dwWaveEnd = 0;
    DWORD m_dwMainMark = 0, m_dwClickMark = 0;

    // The generator.
    std::vector<DWORD> m_arPacket;
    tagPLAY_LOCATION m_location{};
    int m_nGenBlock = 0;
    std::vector<int> m_arCursors;
    int m_nGenTrack = 0;
    DWORD m_dwCurTime = 0, m_dwPrevTime = 0, m_dwLastStepMark = 0;
    // Whether the block has a step mark yet (at m_dwLastStepMark).
    bool m_bStepMarked = false;
    // The block of the last click and wave measure written.
    int m_nClickBlock = -1, m_nWaveBlock = -1;
    DWORD m_dwCurTempo = kDefaultTempo, m_dwFirstTempo = 0;
    std::vector<NoteOff> m_arNoteOffs;
    bool m_bTrailing = false;
    int m_nHandOffBlock = 0;

    int m_nLastGenResult = 0;
    bool m_bIdleBuild = false;
    bool m_bRebuildPending = false;
    DWORD m_dwPendingSince = 0;
    bool m_bObjectsValid = false;

    BOOL m_bStepLogPresent = FALSE, m_bStepLogPending = FALSE, m_bStepLogRecorded = FALSE;

    // The preview note: its message (status, key, velocity), start and length.
    DWORD m_dwPreviewMsg = 0;
    DWORD m_dwPreviewStart = 0;
    DWORD m_dwPreviewLength = 0;
    BOOL m_bPreviewArmed = TRUE;
};
