// The ten 32 x 32 monochrome cursors of the browse view: pencil, cross with
// paint pot, sheet, pointing hand, open hand, grabbing hand, magnifier with
// plus and with minus, play and stop; black outlines, white fill.
#pragma once

#include "plat/types.h"

namespace disp {

inline constexpr int kBrowseCursorCount = 10;
inline constexpr int kCursorSide = 32;
// Bytes of one plane: 32 rows of 32 bits, the leftmost pixel in the high bit.
inline constexpr int kCursorPlaneBytes = kCursorSide * kCursorSide / 8;

struct CursorImage {
    POINT hotSpot;
    BYTE andPlane[kCursorPlaneBytes]; // 1: transparent
    BYTE xorPlane[kCursorPlaneBytes]; // where opaque, 1: white, 0: black
};

// nIndex 0..9; made once for the process.
const CursorImage& GetBrowseCursorImage(int nIndex);

} // namespace disp
