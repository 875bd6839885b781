// Helpers for tests of every area.
#pragma once

#include <string>
#include <vector>

#include "plat/types.h"

namespace plat::test {

// The running test's own platform root (a fresh temporary folder).
std::string TestRoot();
// A scratch path (UTF-8) inside the test's root.
std::string TempPath(const std::string& name);
// The source tree (for fixture files kept in the repository).
std::string SourceDir();

std::vector<BYTE> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<BYTE>& bytes);

// The pages of a PDF file counted from its bytes: the page objects
// ("/Type /Page" dictionaries); -1 for a file that is not a PDF.
int CountPdfPageObjects(const std::string& path);
// The pages poppler reads from the file: -1 when it cannot read it, -2 when
// the build has no poppler.
int ReadPdfPageCount(const std::string& path);

} // namespace plat::test
