// What every part of the MIDI manager shares: the object lock, the
// library's message texts and the way out to the MIDI ports.
#pragma once

#include <mutex>

#include "plat/types.h"

class CGolvinMidiTable;

namespace pexa {

// One lock keeps the host's thread, the clock's thread and the MIDI-input
// thread apart on data objects, their packet stores and the object list.
// It is recursive: an operation may call others (a rewind stops and
// silences). Whoever holds it must not wait for the clock thread, nor close
// a MIDI input port (its callback may be waiting for the lock). The clock
// only tries it for a moment and skips a tick it cannot have, so it never
// waits for the host.
using ObjectMutex = std::recursive_mutex;
ObjectMutex& ObjectLock();
using Guard = std::lock_guard<ObjectMutex>;

// The library's caption, which heads its message boxes and names the
// section of the saved port connections: "Golvin32 ver " with strings 2304
// and 2305.
LPCSTR Caption();
// The library's string resources (CP932); "" for an id it has not.
//   1026 the version refusal (one %d), 2304 the version "5.00", 2305 the
//   release "14".
LPCSTR StringResource(UINT uID);

// Message 1056 (system-modal) with its code: 0 a block cannot be allocated,
// 1 the link slot is not in the last block, 2 a packet would run past its
// block, 3 a copy would, 4 the store is closed.
void ShowMemoryAccessError(int nCode);
// Message 1089 (system-modal): the object has no play table.
void ShowNoPlayTable();
// Message 1090 (system-modal) with its code.
void ShowDataAccessError(int nCode);
// The out-of-memory message (plain box).
void ShowOutOfMemory();
// A notice for the user that needs no answer: a text or an error text of the
// information window (a box while no client is registered).
void ShowInformation(LPCSTR pszText);
void ShowErrorInformation(LPCSTR pszText);

// The MIDI ports as data objects reach them: sends go through the port
// table (CGolvinDLL::MidiOut). Until a port layer is installed there are no
// ports and every send answers -1.
class CPortOutput {
public:
    virtual ~CPortOutput() = default;
    // 0 or an error code; -10 means the port refused because the host's
    // thread is sending on it.
    virtual int MidiOut(DWORD dwMsg, int nPort, int nMode, CGolvinMidiTable* pTable) = 0;
    virtual int GetOutPortCount() = 0;
    virtual int GetInPortCount() = 0;
    // Routes one message that came in on an input port (thru).
    virtual void Thru(DWORD /*dwMsg*/, int /*nInPort*/) {}
};
void SetPortOutput(CPortOutput* pPorts);
CPortOutput* GetPortOutput();

// Posts a notice of the manager to a host window, through the posting gate;
// FALSE when it was not posted. Safe from any thread.
BOOL PostNotice(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

} // namespace pexa
