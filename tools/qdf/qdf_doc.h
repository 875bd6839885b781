// The qdf verbs that go through the score document: open, title, creator,
// parts, header, set, marks and runtext.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qdf {

// The exit code of a document verb, or nothing when args name none.
std::optional<int> RunDocumentVerb(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Their lines of the usage text.
std::string DocumentUsage();

} // namespace qdf
