// The loaded score tree as JSON: every stored field under its member name.
#pragma once

#include <nlohmann/json.hpp>

#include "score/quelmo.h"

namespace qdf {

using Json = nlohmann::ordered_json;

// {"header": {...}, "tune": {...}}; run-time fields are left out.
Json DumpScore(const CQuelmoHeader& header, const CQuelmoTune& tune);

// Helpers of the dump, for tests: a fixed text up to its first NUL (CP932
// decoded), and bytes as lowercase hex.
std::string FieldText(const char* p, size_t nMax);
std::string Hex(const BYTE* p, size_t n);

} // namespace qdf
