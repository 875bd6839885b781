// A data object: one sequencer track that a host makes in the MIDI manager
// (play 'P', record 'R' or wave 'W'), with its packet store, transport,
// tempo, transforms, MIDI tables and parent.
//
// Threads: every public operation takes pexa::ObjectLock(), so the host's
// thread, the clock's thread and the MIDI input see each object whole.
#pragma once

#include <memory>
#include <vector>

#include "midimgr/miditable.h"
#include "midimgr/packetstore.h"

class ClkMaster;

// Status word bits.
inline constexpr UINT GOS_STARTED = 0x0001;
inline constexpr UINT GOS_STOPPED = 0x0002;
inline constexpr UINT GOS_STEPPLAY = 0x0100;
inline constexpr UINT GOS_STEPVELOCITY = 0x0200;
inline constexpr UINT GOS_HISTORY = 0x0400;
inline constexpr UINT GOS_LOOP = 0x0800;
inline constexpr UINT GOS_BUILDING = 0x1000;
inline constexpr UINT GOS_CAUGHTUP = 0x4000;
inline constexpr UINT GOS_ENDED = 0x8000;

class CGolvinData : public CGolvinPacketStore {
public:
    // Made by ClkMaster::MakeObject; nOutPorts and nInPorts size the tables.
    CGolvinData(ClkMaster* pClock, BYTE bType, DWORD dwBlockSize, int nOutPorts, int nInPorts);
    ~CGolvinData() override;

    BOOL IsPlayType() const { return m_bType == 'P' || m_bType == 'W'; }
    BOOL IsRecType() const { return m_bType == 'R'; }
    // Started, and neither stopped nor ended.
    BOOL IsPlaying() const { return (wStatus & GOS_STARTED) && !(wStatus & (GOS_STOPPED | GOS_ENDED)); }

    // Packets.
    // Appends count copies of a packet (at least one is written; with count
    // 0 it is not kept). uMode 0 leaves the play table, 1 extends its last
    // section, 2 opens a new one. 0, the kind of an end packet (0x8021), 0x8022
    // for an end packet offered to a closed store, or -1.
    int AppendPacket(tagMIDI_DATAPACK* pPacket, DWORD* pdwFirst, DWORD* pdwLast, const void* pGrow, UINT uMode,
                     DWORD dwCount);
    int PtTblAdd(DWORD dwFirst, DWORD dwLast);
    int PtTblGetAt(UINT nIndex, DWORD* pdwFirst, DWORD* pdwLast);
    UINT PtTblGetSize();
    void PtTblRemoveAll();
    // Lays out a record object: optional start mark, dwCount empty slots,
    // the end packet. 1 on success.
    int SetRecFormat(DWORD dwCount, BOOL bStartMark, const void* pGrow);

    // Transport.
    void Start(BOOL bSilence = TRUE, BOOL bChildren = TRUE);
    void Stop(BOOL bSilence = TRUE, BOOL bChildren = TRUE);
    void Rewind(BOOL bFlagA = TRUE, BOOL bChildren = TRUE);
    int SetStartPos(DWORD dwPos);
    UINT GetStatus();
    void Silence();

    // Tempo.
    void SetTempo(DWORD dwTempo, UINT uTimebase, BOOL bForced = FALSE);
    void SetRelTempo(BYTE bValue);
    // The wait before a packet with this delta: dwIntervalNum clock ticks,
    // the remainder carried in wIntervalNumMod.
    void ComputeWait(DWORD dwDelta);

    // Transforms; channel 0xFF means all sixteen.
    void SetVelocityLock(BYTE bVelocity, BYTE bChannel);
    void SetVelocityOffset(int nOffset, BYTE bChannel);
    void SetKeyOffset(int nOffset, BYTE bChannel);
    void SetControlRate(int nController, int nPercent);

    void SetPlayMode(UINT uMode);
    UINT SetType(UINT uType);
    UINT GetType();
    HWND SetPostWnd(HWND hWnd);
    void SetCallbackDelay(UINT uMs);
    void SelectIndev(int nPort);
    // FALSE (nothing changes) for a parent that is not a live object, the
    // object itself or one of its descendants.
    BOOL SetParent(CGolvinData* pParent);
    CGolvinData* GetParent();
    DWORD GetPacketNum();
    DWORD GetStartPos();

    // The output-port table, or NULL for a port that has none.
    CGolvinMidiTable* GetOutTable(int nPort);
    CGolvinMidiTable* GetInTable(int nPort);
    // Sends one message to a port through this object's table of it (mode
    // as CGolvinDLL::MidiOut); the table records it unless the port refused.
    int SendThroughTable(DWORD dwMsg, int nPort, int nMode);

    // Outputs at once everything up to the next step stop (the step engine).
    virtual int StepAdvance(int nMode);

    // Fields, in the order the maintenance dump shows them.
    BYTE m_bType;
    int m_nStepGuard = 0;
    HWND hPostWnd = nullptr;
    CGolvinData* m_pParent = nullptr;
    BYTE* hpStockBottom = nullptr;
    BYTE* hpOutTop = nullptr;
    BYTE* hpOutBoundary = nullptr;
    int wOutTblNo = 0;
    BYTE* hpOutTblEnd = nullptr;
    BYTE* hpAfterBottom = nullptr;
    BYTE* hpAfterTop = nullptr;
    int wAfterTblNo = 0;
    BYTE* hpAfterTblEnd = nullptr;
    BYTE* hpEditTop = nullptr;
    BYTE* hpEditBoundary = nullptr;
    int wEditTblNo = 0;
    BYTE* hpEditTblEnd = nullptr;
    WORD wGrowSize = 0;
    WORD wPrivateSize = 4;
    WORD fPrivateData = 2;
    WORD wTimebase = 96;
    BYTE bRelTempo = 60;
    DWORD dwStdInterval = 0;
    UINT wStatus = GOS_BUILDING;
    DWORD dwStockCounter = 0;
    DWORD dwEventCounter = 0;
    BYTE bStepSw = 0;
    int bSyncSw = -1; // a full int: a sync number per measure must not wrap
    BYTE m_bVelocityLock[16];
    int m_nVelocityOffset[16] = {};
    int m_nKeyOffset[16] = {};
    int m_nControlRate[128];
    DWORD MidiMsg = 0;
    DWORD DeltaTime = 0;
    DWORD m_dwHistoryA = 0;
    DWORD m_dwHistoryB = 0;
    DWORD dwIntervalNum = 0;
    DWORD dwIntervalCounter = 0;
    DWORD wIntervalNumMod = 0;
    WORD wPostedFlg = 0;
    DWORD dwStepLogCounter = 0;
    std::vector<std::unique_ptr<CGolvinMidiTable>> m_OutTables; // ports 0 .. count
    std::vector<std::unique_ptr<CGolvinMidiTable>> m_InTables;
    int nInDev = -1;
    UINT uiCallbackDelay = 0;

    // Private data variety 1 (flag bit 0 at creation); variety 2 is always there.
    void SetPrivateData(BOOL bVariety1);
    void SetGrowSize(WORD wSize);

    ClkMaster* m_pClock;

private:
    int BeginStore();
    void ExtendLastSection(BYTE* pPacket, int nBlock);
    // This object and every descendant, parents first.
    std::vector<CGolvinData*> Children() const;
    bool FamilyHasRecordObject(bool bPlayingOnly) const;
    DWORD ClockPeriod() const;

    int m_nStockBlock = 0; // block of hpStockBottom
};
