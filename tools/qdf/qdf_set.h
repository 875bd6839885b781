// qdf set: one header, tune, measure or symbol attribute changed through the
// score document's interface.
#pragma once

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

class CQuelmoDoc;

namespace qdf {

// A target, field or value that qdf set does not take.
struct SetUsageError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// target: "header", "tune", "P.S.T.M" (a measure) or "P.S.T.M.I" (a symbol);
// field: a name of the list below, with ".N" for an indexed one. Answers
// what the setter answered and prints the field's value as it now reads
// ("clef.1: TRUE, now 2"), so a value the score refused shows.
bool SetAttribute(CQuelmoDoc& doc, const std::string& target, const std::string& field, const std::string& value,
                  std::ostream& out);

// The fields, one line per target.
std::string SetFieldList();

} // namespace qdf
