// The playback sequence: the MIDI data that playback renders from a score
// before anything reaches the MIDI manager.
//
// Tracks hold blocks, blocks hold timed steps. Block j of every track is the
// j-th measure in playing order, and a step's tick counts from the start of
// its block. Everything here belongs to the user-interface thread.
//
// An out-of-memory shows "メモリが足りません。" (with MB_OK for tracks, blocks
// and steps, system-modal for variable data and step copies) and leaves the
// sequence as it was; the operation answers -1 or FALSE. A track, block or
// step index outside its array raises CInvalidArgException.
#pragma once

#include <memory>
#include <vector>

#include "plat/collections.h"
#include "plat/object.h"
#include "plat/types.h"

// One timed event. Its value keeps the step's value (a note's end tick, a
// tempo, a meter) in the low 24 bits and the flag byte on top.
class CPolvaneStep : public CObject {
public:
    // A new step is all zeros, without variable data.
    CPolvaneStep();
    ~CPolvaneStep() override;
    CPolvaneStep(const CPolvaneStep&) = delete;
    // Tick, value, status, both data bytes and a copy of the variable data.
    // Without memory for the copy the box is shown and this step stays as
    // it was.
    CPolvaneStep& operator=(const CPolvaneStep& src);

    virtual BYTE GetStatus() const;
    virtual BYTE GetData1() const;
    virtual BYTE GetData2() const;
    virtual DWORD GetTick() const;
    // The whole value, flags included.
    virtual DWORD GetValue() const;
    virtual BYTE GetFlags() const;
    // The low 24 bits of the value.
    virtual DWORD GetEndTick() const;
    virtual void SetStatus(BYTE byStatus);
    virtual void SetData1(BYTE byData);
    virtual void SetData2(BYTE byData);
    virtual void SetTick(DWORD dwTick);
    virtual void SetValue(DWORD dwValue);
    // Replaces the flag byte; the low 24 bits stay.
    virtual void SetFlags(BYTE byFlags);
    // Replaces the low 24 bits (a larger value is cut to them); the flag
    // byte stays.
    virtual void SetEndTick(DWORD dwEnd);
    virtual int GetVarLength() const;
    // NULL when the length is 0.
    virtual LPBYTE GetVarData() const;
    // Element i of the variable data as a byte, a 16-bit or a 32-bit value
    // (little-endian); 0 for an element that is not all inside the data.
    virtual BYTE GetVarByte(int i) const;
    virtual WORD GetVarWord(int i) const;
    virtual DWORD GetVarDword(int i) const;
    virtual void FreeVarData();
    // Frees the data and allocates nLength zero bytes (none for 0). The
    // length is one byte: a length outside 0..255 is refused with FALSE and
    // changes nothing. Out of memory leaves length 0.
    virtual BOOL AllocVarData(int nLength);
    // AllocVarData, then a copy of nLength bytes of pSource (which may be
    // NULL only for length 0).
    virtual BOOL SetVarData(int nLength, const void* pSource);
    // Element i as above; FALSE, nothing written, outside the data.
    virtual BOOL SetVarByte(int i, BYTE v);
    virtual BOOL SetVarWord(int i, WORD v);
    virtual BOOL SetVarDword(int i, DWORD v);

private:
    DWORD m_dwTick = 0;
    DWORD m_dwValue = 0;
    BYTE m_byStatus = 0;
    BYTE m_byData1 = 0;
    BYTE m_byData2 = 0;
    BYTE m_byVarLength = 0;
    std::unique_ptr<BYTE[]> m_pVarData;
};

// One measure of one track: its steps in time order and its length in ticks.
class CPolvaneBlock : public CObject {
public:
    COwningArray<CPolvaneStep> m_arSteps;
    WORD m_nLength = 0;
};

// A track's block slots; a slot is empty (NULL) until NewBlockAt fills it.
class CPolvaneTrack : public CObject {
public:
    std::vector<std::unique_ptr<CPolvaneBlock>> m_arBlocks;
};

class CPolvane : public CObject {
public:
    // Resolution 96 ticks per quarter note, no tracks.
    CPolvane();
    // Removes every track, the last first.
    ~CPolvane() override;
    CPolvane(const CPolvane&) = delete;
    CPolvane& operator=(const CPolvane&) = delete;

    virtual void SetResolution(WORD nTicks);
    // Ticks per quarter note.
    virtual WORD GetResolution() const;

    virtual CPolvaneTrack* GetTrack(int nTrack) const;
    // The block in the slot; NULL for an empty slot.
    virtual CPolvaneBlock* GetBlock(int nTrack, int nBlock) const;
    virtual CPolvaneStep* GetStep(int nTrack, int nBlock, int nStep) const;

    virtual int GetTrackCount() const;
    // The new track's index, or -1.
    virtual int AddTrack();
    virtual void RemoveTrack(int nTrack);
    virtual void RemoveAllTracks();

    virtual int GetBlockCount(int nTrack) const;
    // Resizes the track's slots: new ones are empty, removed ones destroy
    // their blocks. FALSE for a negative count or out of memory.
    virtual BOOL SetBlockCount(int nTrack, int nCount);
    // 0 for an empty slot.
    virtual WORD GetBlockLength(int nTrack, int nBlock) const;
    // Nothing for an empty slot.
    virtual void SetBlockLength(int nTrack, int nBlock, WORD nLength);
    // Puts a new empty block of length 0 into the slot (replacing what was
    // there); answers the slot, or -1.
    virtual int NewBlockAt(int nTrack, int nBlock);
    // Appends a new empty block; its index, or -1.
    virtual int AddBlock(int nTrack);
    virtual void RemoveBlock(int nTrack, int nBlock);
    // Every block, the last first.
    virtual void RemoveAllBlocks(int nTrack);

    // 0 for an empty slot.
    virtual int GetStepCount(int nTrack, int nBlock) const;
    // Appends a zeroed step whatever its tick: callers that append out of
    // order sort the block themselves. Its index, or -1 (also for an empty
    // slot).
    virtual int AddStep(int nTrack, int nBlock);
    // A zeroed step before the first step whose tick is greater than dwTick
    // (unsigned), so steps of equal ticks keep the order of insertion. The
    // caller sets the tick. Its index, or -1.
    virtual int InsertStep(int nTrack, int nBlock, DWORD dwTick);
    virtual void RemoveStep(int nTrack, int nBlock, int nStep);
    // Every step, the last first; nothing for an empty slot.
    virtual void RemoveAllSteps(int nTrack, int nBlock);

    // The step's own operations by index (track, block, step).
    virtual BYTE GetStepStatus(int nTrack, int nBlock, int nStep) const;
    virtual BYTE GetStepData1(int nTrack, int nBlock, int nStep) const;
    virtual BYTE GetStepData2(int nTrack, int nBlock, int nStep) const;
    virtual DWORD GetStepTick(int nTrack, int nBlock, int nStep) const;
    virtual DWORD GetStepValue(int nTrack, int nBlock, int nStep) const;
    virtual BYTE GetStepFlags(int nTrack, int nBlock, int nStep) const;
    virtual DWORD GetStepEndTick(int nTrack, int nBlock, int nStep) const;
    virtual void SetStepStatus(int nTrack, int nBlock, int nStep, BYTE byStatus);
    virtual void SetStepData1(int nTrack, int nBlock, int nStep, BYTE byData);
    virtual void SetStepData2(int nTrack, int nBlock, int nStep, BYTE byData);
    virtual void SetStepTick(int nTrack, int nBlock, int nStep, DWORD dwTick);
    virtual void SetStepValue(int nTrack, int nBlock, int nStep, DWORD dwValue);
    virtual void SetStepFlags(int nTrack, int nBlock, int nStep, BYTE byFlags);
    virtual void SetStepEndTick(int nTrack, int nBlock, int nStep, DWORD dwEnd);
    virtual int GetStepVarLength(int nTrack, int nBlock, int nStep) const;
    virtual LPBYTE GetStepVarData(int nTrack, int nBlock, int nStep) const;
    virtual BYTE GetStepVarByte(int nTrack, int nBlock, int nStep, int i) const;
    virtual WORD GetStepVarWord(int nTrack, int nBlock, int nStep, int i) const;
    virtual DWORD GetStepVarDword(int nTrack, int nBlock, int nStep, int i) const;
    virtual BOOL SetStepVarData(int nTrack, int nBlock, int nStep, int nLength, const void* pSource);
    virtual BOOL SetStepVarByte(int nTrack, int nBlock, int nStep, int i, BYTE v);
    virtual BOOL SetStepVarWord(int nTrack, int nBlock, int nStep, int i, WORD v);
    virtual BOOL SetStepVarDword(int nTrack, int nBlock, int nStep, int i, DWORD v);

private:
    // The slot of the block (it may be empty).
    std::unique_ptr<CPolvaneBlock>& Slot(int nTrack, int nBlock) const;
    // A new step into the existing block at nIndex; -1 (the box shown) when
    // out of memory, -1 without it for an empty slot.
    int PutStep(int nTrack, int nBlock, int nIndex);

    WORD m_nResolution = 96;
    COwningArray<CPolvaneTrack> m_arTracks;
};
