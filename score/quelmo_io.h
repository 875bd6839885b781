// A whole score in memory: the header and then the tune, read from or
// written to one block of bytes, as the document does with its file.
#pragma once

#include <string>
#include <vector>

#include "plat/exceptions.h"
#include "score/quelmo_header.h"
#include "score/quelmo_tune.h"

namespace quelmo {

// Reads the header and the tune. The tune's pages are replaced; header fields
// that an older file does not carry keep their values. Throws what the
// records throw; what was read before a failure stays in the tree.
void LoadScore(const BYTE* pData, size_t nSize, CQuelmoHeader& header, CQuelmoTune& tune);
// Reads the header alone, without the Macintosh conversion.
void LoadScoreHeader(const BYTE* pData, size_t nSize, CQuelmoHeader& header);

// Writes the header and the tune at the store version.
std::vector<BYTE> StoreScore(CQuelmoHeader& header, CQuelmoTune& tune);
// The same at the given version; the store version is put back afterwards.
std::vector<BYTE> StoreScoreAtVersion(CQuelmoHeader& header, CQuelmoTune& tune, const char* pszVersion);

// A one-line reason for a failed load or store, for tools and logs.
std::string DescribeScoreError(const CException& e);

} // namespace quelmo
