// Installing the music font into the platform root, for tests and tools: what
// the control's installation does on a real machine (copy the file into the
// fonts folder, add the font resource), without its registry entries.
#pragma once

#include <string>

namespace disp {

// The built font: Nimb.ttf beside the running program (build/bin).
std::string BuiltNimbFontPath();
// Copies the font file into the platform root's fonts folder and adds it as a
// font resource of this process; false, with the reason on stderr, on failure.
bool InstallNimbFont(const std::string& sourcePath = BuiltNimbFontPath());

} // namespace disp
