// A short piano piece laid out as the editor stores it: one page, a title and
// a composer, three systems of a grand staff in G major and 4/4, a melody
// with beamed eighths, a tie, a slur, a dotted note and rests over chords in
// the left hand, a tempo mark, a dynamic, a hairpin, lyrics and a final bar.
// Positions, stems and widths come from the document's own geometry, so the
// music font's engine must be started before it is built.
#pragma once

#include "score/quelmo_doc.h"

namespace quelmo::testing {

// What the piece is made of, for tests that check it.
struct DemoLayout {
    static constexpr int kSystems = 3;
    static constexpr int kMeasuresPerSystem = 3;
    static constexpr int kStaffHeight = 48;
    static constexpr int kStaffDistance = 140; // upper staff top to lower staff top
};

// Replaces the document's contents with the piece (through the document
// interface); false when an insert fails.
bool BuildDemoScore(CQuelmoDoc& doc);

} // namespace quelmo::testing
