// What the exported functions share inside the library.
#pragma once

#include "midimgr/backends.h"

class ClkMaster;
class CGolvinData;

namespace pexa {

// The bridge's functions in bridge mode, else NULL.
tagTHK32_BINDING* Bridge();
// The clock (NULL before the first registration).
ClkMaster* Clock();
// The live data object behind a handle; NULL without a clock, for NULL and
// for anything that is not an object of the clock (a stale handle).
CGolvinData* Object(void* pObj);

} // namespace pexa
