// The handle of a wave image: a moveable global memory block that holds a
// RIFF/WAVE file image whole, so that it can be written out or handed to
// another library unchanged.
#pragma once

#include "plat/types.h"

PLAT_DECLARE_HANDLE(HWAVE);
