// Runs the qdf command line inside a test and keeps what it printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "qdf_cli.h"

namespace qdf::test {

struct Result {
    int code;
    std::string out, err;
};

inline Result Qdf(std::vector<std::string> args)
{
    std::ostringstream out, err;
    int code = qdf::Run(args, out, err);
    return {code, out.str(), err.str()};
}

} // namespace qdf::test
