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
#include "midimgr/vmi.h"

class ClkMaster;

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
    // The wait of the packet now due again (a new tempo), from the remainder
    // that went into it, not from the one it left.
    void RecomputeWait();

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
    // A port without a table (the wave path, a number out of range) is sent
    // to without one, so the port layer answers for it.
    int SendThroughTable(DWORD dwMsg, int nPort, int nMode);

    // Packet reading and editing (the host's thread). The reading functions
    // fill the result set through the pointers given (any may be NULL) and
    // answer the type letter, or 0 when nothing was reported.
    // The next packet output and not yet reported; bNext 1 moves on.
    UINT GetAfterData(UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize, void** ppGrow, DWORD* pdwCount,
                      UINT bNext);
    // The packet output last.
    UINT GetNowData(UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize, void** ppGrow, DWORD* pdwCount);
    // The packets in play order from the last rewind; bNext 1 moves on.
    UINT GetEditData(UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize, void** ppGrow, DWORD* pdwCount,
                     UINT bNext);
    // Private data of a stored packet into pOut (kinds 1, 2) or the last
    // step-play note (100), when cbOut holds it.
    void GetVarietyData(int nKind, const BYTE* pPacket, void* pOut, int cbOut);
    // 1, or 0 for an object without blocks, a variety it has not or a packet
    // that is not its own.
    int SetVarietyData(int nKind, BYTE* pPacket, const void* pIn);
    // Overwrites a stored packet with one of the same size and kind (head
    // and events) and its caller bytes; 1 or 0.
    int SetPacketData(BYTE* pDst, const BYTE* pSrc, const void* pGrow);
    // Changes one parameter of stored events (VMI_PARA_*); the count of changes.
    DWORD SetEventPara(UINT uKind, DWORD dwValue, DWORD dwIndex, BYTE* pPacket);
    // The deltas before the end packet; -1 without one.
    DWORD GetDeltatimeSum();
    // Lengthens deltas of a and b so that they reach each pair of
    // corresponding sync markers at the same tick; both are stopped and rewound.
    static void Arrange(CGolvinData* a, CGolvinData* b);

    // Calls fn for every object whose parent this is (no allocation: the
    // clock's thread walks children too).
    template <class Fn>
    void ForEachChild(Fn fn) const;

    // The steps the clock runs (on its thread, holding pexa::ObjectLock()).
    // DataOut outputs the packets of a play object that are due; nMode bit 15
    // asks for one packet at a time, bits 0-11 for immediate port output
    // (clock mode), else the host's mode is used. The number of packets
    // handled in this call.
    int DataOut(int nMode);
    // As DataOut for a wave object: short channel events go to the wave path.
    int WaveDataOut(int nMode);
    // The record step: (-1, 0) from each tick, (port, message) from MIDI
    // input. TRUE when it filled a slot or consumed a packet.
    int RecordIn(int nPort, DWORD dwMsg);
    // The step-play advance (a start, or a note in step play taking
    // velocities): outputs until the object stops, ends or catches up, then
    // leaves it started with no wait pending.
    int StepAdvance(int nMode);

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
    BYTE* hpAfterBoundary = nullptr; // where a reading walk stopped at a block end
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
    std::vector<std::unique_ptr<CGolvinMidiTable>> m_OutTables; // one per output port
    std::vector<std::unique_ptr<CGolvinMidiTable>> m_InTables;  // one per input port
    int nInDev = -1;
    UINT uiCallbackDelay = 0;

    // Private data variety 1 (flag bit 0 at creation); variety 2 is always there.
    void SetPrivateData(BOOL bVariety1);
    void SetGrowSize(WORD wSize);

    ClkMaster* m_pClock;
    // The clock's object list (parents before children).
    const CPtrArray& ClockObjects() const;

private:
    int BeginStore();
    void ExtendLastSection(BYTE* pPacket, int nBlock);
    bool FamilyHasRecordObject(bool bPlayingOnly) const;
    DWORD ClockPeriod() const;

    // The step engine.
    int Output(int nMode, bool bWave);
    // One channel or system event dword, transformed and sent; -10 when the
    // port refused it.
    int EventOut(DWORD dwEvent, int nPortMode, bool bWave);
    // Meta events of a packet or a long packet's dword (other types do nothing).
    void MetaEvent(DWORD dwEvent);
    // The packet that plays after p: the next section's first at a section
    // end, else the next stored packet; NULL when none (yet).
    BYTE* NextToPlay(BYTE* p);
    // The loop at the end of data: the cursor's section and count start
    // over; the first packet of the play table.
    BYTE* LoopToStart();
    BYTE* Variety1(BYTE* p) const;
    BYTE* Variety2(BYTE* p) const;
    // Fills the reading functions' result set from the packet p.
    UINT Report(BYTE* p, UINT* puKind, tagMIDI_DATAPACK** ppPacket, UINT* puGrowSize, void** ppGrow,
                DWORD* pdwCount) const;
    // FALSE (and the posted flag cleared, a 'P' posted to a stopped object
    // so that its host comes back) while the callback delay has not passed
    // since p was output.
    BOOL IsDue(BYTE* p);
    // The packet after p in play order for a reading cursor.
    BYTE* NextInPlayOrder(BYTE* p, int& nTblNo, BYTE*& hpTblEnd, BYTE*& hpBoundary);
    void LogStepTime(BYTE* p);
    DWORD SystemTime() const;

    int m_nStockBlock = 0;        // block of hpStockBottom
    DWORD m_dwCarryIn = 0;        // the remainder the current wait started from
    ULONGLONG m_qwRecordedUs = 0; // recording: microseconds turned into deltas (dwIntervalNum shows it)
};

template <class Fn>
void CGolvinData::ForEachChild(Fn fn) const
{
    if (!m_pClock)
        return;
    const CPtrArray& list = ClockObjects();
    for (int i = 0; i < list.GetSize(); i++) {
        auto* o = static_cast<CGolvinData*>(list.GetAt(i));
        if (o->m_pParent == this)
            fn(o);
    }
}
