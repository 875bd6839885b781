// The qdf verbs of timing, playing order, the playback sequence and
// accompaniment: ticks, order, events, midi and acc.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qdf {

class ToolDoc;

// Each measure of every part with its time signature, length and filled
// length, and the start and end ticks of its notes and rests; with bRetime
// after the timing pass of the measure (and a count of the measures whose
// stored ticks it changed).
int PrintTicks(ToolDoc& doc, const std::string& name, bool bRetime, std::ostream& out, std::ostream& err);

// The repeat ranges, the measures in playing order (by their numbers) and
// the findings of the repeat checks.
int PrintPlayingOrder(ToolDoc& doc, const std::string& name, std::ostream& out, std::ostream& err);

// args: acc FILE [STYLE VARIATION ROOT CHORD]. The styles, variations and
// chord types of a pattern file with each style's sections and tracks; with
// the four numbers the accompaniment generated for one chord, step by step.
int PrintAccompaniment(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The score built into the playback sequence, one step per line: track,
// tick from the start of the piece (and within its block), the status and
// data bytes in hex and what the step is; then the findings.
int PrintEvents(ToolDoc& doc, const std::string& name, std::ostream& out, std::ostream& err);

// The built sequence written to outName (CP932) as a Standard MIDI File.
int WriteMidiFile(ToolDoc& doc, const std::string& name, const std::string& outName, std::ostream& out,
                  std::ostream& err);

} // namespace qdf
