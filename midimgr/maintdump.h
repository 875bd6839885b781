// The MIDI manager's diagnostic dumps: the clock, the data objects, their
// MIDI tables and packet lists as texts (the maintenance dialog and the
// vmiMidiCheck probe show them), and the packet memory as the file
// "mnt_data.txt".
//
// Every dump is formatted into a bounded text: what does not fit is cut,
// and the length it would have had is kept, so a caller can tell. Dumps
// read the objects under pexa::ObjectLock() and read packet bytes only
// inside the object's own blocks. The host's thread.
#pragma once

#include <string>
#include <vector>

#include "plat/types.h"

class ClkMaster;
class CGolvinData;

namespace pexa {

class CDumpText {
public:
    // Holds at most nCapacity - 1 characters.
    explicit CDumpText(size_t nCapacity) : m_nCapacity(nCapacity) {}
    void Add(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    const char* c_str() const { return m_text.c_str(); }
    size_t size() const { return m_text.size(); }
    // The length the text would have without the bound.
    size_t Needed() const { return m_nNeeded; }
    BOOL Overflowed() const { return m_nNeeded >= m_nCapacity; }

private:
    std::string m_text;
    size_t m_nCapacity;
    size_t m_nNeeded = 0;
};

// Object dump flags.
inline constexpr UINT GDF_POINTER = 0x01;
inline constexpr UINT GDF_STATUS = 0x02;
inline constexpr UINT GDF_CURSORS = 0x04;
inline constexpr UINT GDF_COUNTERS = 0x08;
inline constexpr UINT GDF_PACKET = 0x10;
inline constexpr UINT GDF_TEMPO = 0x20;
inline constexpr UINT GDF_SETUP = 0x40;
inline constexpr UINT GDF_NAME = 0x80;
inline constexpr UINT GDF_PLAYTABLE = 0x100;
inline constexpr UINT GDF_ALL = 0x1FF;

// "◆ClkMaster pointer = ...◆" (pClock may be NULL).
void DumpClockPointer(ClkMaster* pClock, CDumpText& out);
// The timer block, the counters and the objects with their sync numbers.
void DumpClock(ClkMaster* pClock, CDumpText& out);
// The parts of uFlags; pObj NULL gives the pointer line with 0 only.
void DumpObject(CGolvinData* pObj, UINT uFlags, CDumpText& out);
// The object's MIDI table of output port nPort for one channel (0..15).
void DumpMidiTable(CGolvinData* pObj, int nPort, int nChannel, CDumpText& out);
// The object's short packets in play order from a rewind, one line each,
// at most nMaxLines: the object is stopped and rewound first.
std::vector<std::string> PacketList(CGolvinData* pObj, size_t nMaxLines);

// Every block of every object into the file (created or emptied; a link in
// its place is not followed). FALSE when it cannot be written.
BOOL WritePacketMemory(ClkMaster* pClock, const char* pszPath);

// The probe's text when no buffer is given: at most this many bytes.
inline constexpr size_t GOLVIN_CHECK_TEXT = 4096;
void MidiCheck(int nCode, void* pBuffer);

// The dump of object n (from 1, in the clock's list), or NULL.
CGolvinData* ObjectNumber(ClkMaster* pClock, int n);

// How the clock is ticked: 0 not at all, 1 its multimedia timer, 2 the
// external mode; SetClockTimerMode goes back to one of them.
int ClockTimerMode(ClkMaster* pClock);
void SetClockTimerMode(ClkMaster* pClock, int nMode);

// Up to 200 clock ticks until some play or wave object outputs; TRUE when
// one did. The clock's timer should be stopped.
BOOL RunUntilOutput(ClkMaster* pClock);

} // namespace pexa
