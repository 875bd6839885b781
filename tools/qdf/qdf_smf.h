// A playback sequence as a Standard MIDI File.
#pragma once

#include <vector>

#include "plat/types.h"

class CPolvane;

namespace qdf {

// Format 1 with the sequence's resolution as the division, one track chunk
// per sequence track. Block b of every track starts at the sum of the played
// lengths (track 0) of the blocks before it. A note-on step gives a note-on
// at its tick and a note-off at its end tick: flag 0x40 leaves out the
// note-on and flag 0x80 the note-off (the two halves of a tie), and rests
// and silent notes (velocity 0) give neither. Other channel messages are
// copied; tempo steps become tempo events and meter steps time signatures
// (a denominator that is no power of two has none); each measure start
// becomes a marker "page P system S measure M". At one time note-offs come
// first, else the sequence's order holds. Every track ends at the end of the
// last block, or after its last event.
std::vector<BYTE> SequenceToSmf(const CPolvane& seq);

} // namespace qdf
