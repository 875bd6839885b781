// A synthesizer back-end that answers 1 to everything and records its calls.
#define FAKE_DEFAULT_ANSWER 1
#include "fake_library.h"
#include "midimgr/backends.h"

PEXA_SDX_FUNCTIONS(FAKE_FUNCTION)
