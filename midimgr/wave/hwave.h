// The handle of a wave image (waveimage.h): the id of the global memory
// block that holds the RIFF/WAVE file image whole. On its own for the
// manager's interface, which hands images on without looking inside.
#pragma once

#include "plat/types.h"

PLAT_DECLARE_HANDLE(HWAVE);
