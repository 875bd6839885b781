// Short lines of music drawn through the drawing interface, as a score view
// would: staves, clefs, key and time signatures, notes of several values with
// stems both ways, ledger lines, accidentals, dots, rests and every bar-line
// type; beamed groups, slurs and ties, articulations, dynamics and hairpins,
// ornaments, an octave line, endings, a tuplet, tempo and metronome marks,
// chord names and a rehearsal mark. nimb-sheet shows them; the display tests compare them with stored
// pictures.
#pragma once

#include "display/drawswitcher.h"

namespace disp::sample {

inline constexpr int kLineCount = 5;

// Draws line n (0: treble in D major, 1: bass in E flat with repeats, 2: a
// grand staff with a brace, 3: beams, slurs and marks in G, 4: endings and
// ornaments in C) through the switcher, which is created and
// selected on the DC for it and given back afterwards. (x, top) is the top
// line's left end in the DC's logical units, H the staff height. Answers the
// right end of the line, or -1 when the engine did not take the DC.
int DrawLine(CDrawSwitcher& sw, CDC& dc, int nLine, int x, int top, int H);

// The room a line takes above its top line and below it, in staff heights.
int AboveStaffHeights(int nLine);
int BelowStaffHeights(int nLine);

// Line n drawn alone on a white picture just large enough for it, at staff
// height H dots and nDotsPerPixel dots per device pixel (the score view's
// mapping is 2 at 100 percent), its size in pixels in *pSize. The caller
// deletes the DC; null on failure.
HDC RenderLine(int nLine, int H, int nDotsPerPixel, SIZE* pSize);

// The pictures the display tests compare with those stored under
// display/tests/data (written by nimb-sheet --snapshots DIR).
struct Snapshot {
    int nLine;
    int nStaffHeight;
    int nDotsPerPixel;
    const char* pszFile;
};
inline constexpr Snapshot kSnapshots[] = {
    {0, 48, 2, "line0-h48.png"},
    {1, 48, 2, "line1-h48.png"},
    {2, 48, 2, "line2-h48.png"},
    {0, 96, 2, "line0-h96.png"},
    {3, 48, 2, "line3-h48.png"},
    {4, 48, 2, "line4-h48.png"},
};

} // namespace disp::sample
