// A bridge that records its calls and answers 0 (or what the test sets).
#include "fake_library.h"
#include "midimgr/backends.h"

#ifdef FAKE_BRIDGE_WITHOUT_START
// Built under another name: this bridge lacks one of its functions.
#define thk32MidiStart thk32MidiStartMissing
#endif

PEXA_THK32_FUNCTIONS(FAKE_FUNCTION)
