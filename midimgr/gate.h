// The posting gate the MIDI manager's notices go through (the vpi functions
// of the interface), and the mouse hook that shuts the gate while the user drags a
// scroll bar (so that play notices do not move the view under the hand).
//
// Threads: vpiPostMessage may be called from any thread (the clock's, the
// MIDI input's); the gate's flags are atomics. The hook runs on the thread
// that delivers mouse input; everything else belongs to the host's thread.
#pragma once

#include "midimgr/vmi.h"

namespace pexa {

// The load's reset: posting allowed, the lock off, the windows cleared.
void ResetGate();
// Installs the mouse hook of this process (TRUE when one is set) / removes it.
BOOL InstallMouseHook();
BOOL RemoveMouseHook();
BOOL IsPostingAllowed();
int IsRestrictLocked();
DWORD RestrictCounter();

} // namespace pexa
