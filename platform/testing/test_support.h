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

} // namespace plat::test
