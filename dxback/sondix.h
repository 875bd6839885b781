// The synthesizer back-end's exports (libSondix.so): plain C names, found by
// name at run time by the MIDI manager, its only caller. The signatures are
// the manager's own list (PEXA_SDX_FUNCTIONS), so both sides agree.
//
// Threads: SdxMidiOut and SdxWaveMidiOut may come from the manager's clock
// thread; the rest from the thread that called SdxInit, whose message loop
// runs the timer that plays delayed sounds.
#pragma once

#include "midimgr/backends.h"

#define SDX_API extern "C" __attribute__((visibility("default")))

#define SDX_DECLARE(name, result, params, args) SDX_API result name params;
PEXA_SDX_FUNCTIONS(SDX_DECLARE)
#undef SDX_DECLARE
