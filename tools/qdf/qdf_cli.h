// The qdf command line: dump, info, check, convert and sample.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qdf {

// Runs one command; answers the exit code. Arguments are UTF-8 (file names
// included); what the command prints goes to out, reasons of failure to err.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace qdf
